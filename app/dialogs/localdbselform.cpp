#include "app/dialogs/localdbselform.h"

#include "dialogkit/messagebox.h"
#include "dialogkit/modalseam.h"
#include "dialogkit/okcancelrow.h"
#include "dialogkit/stylesheet.h"
#include "store/localdb.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

LocalDbSelForm::LocalDbSelForm(QWidget *parent, const QString &proposedName)
    : QDialog(parent), cbLocalDbNames_(new QComboBox(this)), mover_(this)
{
    setObjectName(QStringLiteral("LocalDbSelForm"));
    resize(423, 156);
    setMinimumSize(423, 156);
    setMaximumSize(423, 156);
    setWindowTitle(tr("选择要备份到哪个数据库"));

    auto *label = new QLabel(tr("选择或输入新的数据库名称:"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(10, 20, 401, 16);

    cbLocalDbNames_->setObjectName(QStringLiteral("cbLocalDbNames"));
    cbLocalDbNames_->setGeometry(10, 40, 401, 22);
    cbLocalDbNames_->setEditable(true);
    cbLocalDbNames_->setToolTip(
        tr("选择现有的数据库会将短信息附加到里面,输入新的名字会创建新的本地数据库."));

    const OkCancelRow buttons = addOkCancelRow(this, {100, 120, 211, 25}, tr("确定"), tr("取消"));
    connect(buttons.ok, &QPushButton::pressed, this, &LocalDbSelForm::onBtnOkPress);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(loadStyleSheet());

    cbLocalDbNames_->addItem(QString());
    const QStringList files =
        QDir(LocalDb::dataFolder())
            .entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QString &file : files)
        cbLocalDbNames_->addItem(file);
    cbLocalDbNames_->setCurrentIndex(-1);
    if (!proposedName.isEmpty())
        cbLocalDbNames_->setEditText(proposedName);
}

void LocalDbSelForm::onBtnOkPress()
{
    static const QRegularExpression forbidden(QStringLiteral(R"([\\/:\*\?\"<>|]+)"));
    chosenName_ = cbLocalDbNames_->currentText();
    if (chosenName_.trimmed().isEmpty()) {
        showWarning(tr("IDS_PLEASE_SELECT_DATABASE_OR_INPUT_NEW_NAME"));
        return;
    }
    if (forbidden.match(chosenName_).hasMatch()) {
        showWarning(tr("IDS_INVALID_LOCALDB_NAME"));
        return;
    }
    accept();
}

QString LocalDbSelForm::chooseName()
{
    if (execDialog(*this) != QDialog::Accepted || chosenName_.isEmpty())
        return QString();
    if (!chosenName_.endsWith(QLatin1String(".db")))
        return chosenName_ + QLatin1String(".db");
    return chosenName_;
}
