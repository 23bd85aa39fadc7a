/*
 * Offers the writable database files of the data folder in an editable combo box and checks the
 * name the user confirms. The list starts with a blank item at index 0, then the files oldest
 * first, with no item preselected. A proposed name is only placed in the edit field. onBtnOkPress
 * keeps the dialog open on an empty or rejected name. chooseName runs the dialog and returns the
 * accepted name with its extension.
 */
#include "app/dialogs/localdbselform.h"

#include "dialogkit/messagebox.h"
#include "dialogkit/modalseam.h"
#include "dialogkit/okcancelrow.h"
#include "dialogkit/stylesheet.h"
#include "store/localdb.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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

    // The blank item takes index 0; onBtnOkPress relies on this, since real files start at index
    // 1.
    m_cbLocalDbNames->addItem(QString());
    const QFileInfoList files =
        QDir(LocalDb::dataFolder())
            .entryInfoList({QStringLiteral("*.db")}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo &file : files) {
        // Contacts are written into the chosen database: a read-only one is no choice.
        if (LocalDb::isWritableFile(file.absoluteFilePath()))
            m_cbLocalDbNames->addItem(file.fileName());
    }
    // Index -1 leaves the edit text empty, so nothing is chosen until the user picks or types, or
    // a proposed name is set below.
    m_cbLocalDbNames->setCurrentIndex(-1);
    if (!proposedName.isEmpty())
        m_cbLocalDbNames->setEditText(proposedName);
}

namespace {

QString withExtension(const QString &name)
{
    // Example: "work" gives "work.db", while "work.db" is returned unchanged.
    return name.endsWith(QLatin1String(".db")) ? name : name + QLatin1String(".db");
}

} // namespace

void LocalDbSelForm::onBtnOkPress()
{
    m_chosenName = m_cbLocalDbNames->currentText();
    if (m_chosenName.trimmed().isEmpty()) {
        showWarning(tr("IDS_PLEASE_SELECT_DATABASE_OR_INPUT_NEW_NAME"));
        return;
    }
    // A listed database is taken as it is, whoever named it; a new name must make a file that
    // is listed afterwards.
    const QString fileName = withExtension(m_chosenName);
    // A result below 1 means not found (-1) or only the blank item; e.g. "work" looks up
    // "work.db", which at index 2 skips the check, while an unlisted "new" must pass
    // fileNameProblem.
    if (m_cbLocalDbNames->findText(fileName, Qt::MatchExactly | Qt::MatchCaseSensitive) < 1) {
        const QString problem = LocalDb::fileNameProblem(fileName);
        if (!problem.isEmpty()) {
            showWarning(problem);
            return;
        }
    }
    accept();
}

QString LocalDbSelForm::chooseName()
{
    // m_chosenName was set by the OK handler and passed the non-blank check there, so the empty
    // test mainly covers a cancelled dialog.
    if (execDialog(*this) != QDialog::Accepted || m_chosenName.isEmpty())
        return QString();
    return withExtension(m_chosenName);
}
