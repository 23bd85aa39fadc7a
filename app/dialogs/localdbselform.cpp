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
    : QDialog(parent), m_cbLocalDbNames(new QComboBox(this)), m_mover(this)
{
    setObjectName(QStringLiteral("LocalDbSelForm"));
    resize(423, 156);
    setMinimumSize(423, 156);
    setMaximumSize(423, 156);
    setWindowTitle(tr("选择要备份到哪个数据库"));

    auto *label = new QLabel(tr("选择或输入新的数据库名称:"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(10, 20, 401, 16);

    m_cbLocalDbNames->setObjectName(QStringLiteral("cbLocalDbNames"));
    m_cbLocalDbNames->setGeometry(10, 40, 401, 22);
    m_cbLocalDbNames->setEditable(true);
    m_cbLocalDbNames->setToolTip(
        tr("选择现有的数据库会将短信息附加到里面,输入新的名字会创建新的本地数据库."));

    const OkCancelRow buttons = addOkCancelRow(this, {100, 120, 211, 25}, tr("确定"), tr("取消"));
    connect(buttons.ok, &QPushButton::pressed, this, &LocalDbSelForm::onBtnOkPress);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(loadStyleSheet());

    m_cbLocalDbNames->addItem(QString());
    const QStringList files =
        QDir(LocalDb::dataFolder())
            .entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QString &file : files)
        m_cbLocalDbNames->addItem(file);
    m_cbLocalDbNames->setCurrentIndex(-1);
    if (!proposedName.isEmpty())
        m_cbLocalDbNames->setEditText(proposedName);
}

void LocalDbSelForm::onBtnOkPress()
{
    static const QRegularExpression forbidden(QStringLiteral(R"([\\/:\*\?\"<>|]+)"));
    m_chosenName = m_cbLocalDbNames->currentText();
    if (m_chosenName.trimmed().isEmpty()) {
        showWarning(tr("IDS_PLEASE_SELECT_DATABASE_OR_INPUT_NEW_NAME"));
        return;
    }
    if (forbidden.match(m_chosenName).hasMatch()) {
        showWarning(tr("IDS_INVALID_LOCALDB_NAME"));
        return;
    }
    accept();
}

QString LocalDbSelForm::chooseName()
{
    if (execDialog(*this) != QDialog::Accepted || m_chosenName.isEmpty())
        return QString();
    if (!m_chosenName.endsWith(QLatin1String(".db")))
        return m_chosenName + QLatin1String(".db");
    return m_chosenName;
}
