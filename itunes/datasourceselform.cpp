/*
 * Builds a frameless fixed-size dialog with a prompt, a combo box and OK/Cancel buttons, and runs
 * it once for one of two kinds of choice. selectITunesBackup fills the combo with the user's
 * backups and shows a link that opens a folder chooser. selectDataSource fills it with
 * caller-given items and hides that link. Both run the dialog through execDialog and read the
 * result from the combo's current data, except when a folder was picked through the link: that
 * folder wins.
 */
#include "itunes/datasourceselform.h"

#include "dialogkit/messagebox.h"
#include "dialogkit/modalseam.h"
#include "dialogkit/okcancelrow.h"
#include "dialogkit/stylesheet.h"

#include <QComboBox>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

DataSourceSelForm::DataSourceSelForm(QWidget *parent)
    : QDialog(parent), m_lbSelDevice(new QLabel(this)), m_cbDevice(new QComboBox(this)),
      m_btnOpenOther(new QLabel(this)), m_mover(this)
{
    setObjectName(QStringLiteral("DataSourceSelForm"));
    setFixedSize(421, 152);
    setWindowTitle(QStringLiteral("Dialog")); // never shown: the window is frameless

    m_lbSelDevice->setObjectName(QStringLiteral("lbSelDevice"));
    m_lbSelDevice->setGeometry(10, 20, 401, 16);
    m_lbSelDevice->setText(tr("请选择一个 iTunes 备份:"));

    m_cbDevice->setObjectName(QStringLiteral("cbDevice"));
    m_cbDevice->setGeometry(10, 50, 401, 22);
    m_cbDevice->setEditable(false);

    m_btnOpenOther->setObjectName(QStringLiteral("btnOpenOther"));
    m_btnOpenOther->setGeometry(10, 76, 391, 16);
    m_btnOpenOther->setTextFormat(Qt::RichText);
    m_btnOpenOther->setText(
        QStringLiteral(R"((To manually select iTunes Backup, click <a href=\"#\">HERE</a>.))"));

    // Only OK is wired here; onBtnOkPressed decides whether the dialog is accepted.
    const OkCancelRow buttons = addOkCancelRow(this, {100, 110, 211, 25}, tr("确定"), tr("取消"));
    connect(buttons.ok, &QPushButton::pressed, this, &DataSourceSelForm::onBtnOkPressed);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(loadStyleSheet());
}

bool DataSourceSelForm::selectITunesBackup(ITunesBackup &result)
{
    m_btnOpenOther->show();
    m_lbSelDevice->setText(tr("IDS_TITLE_SEL_ONE_ITUNES_BACKUP"));
    // UniqueConnection keeps a second call on the same form from opening the folder chooser twice
    // per click.
    connect(m_btnOpenOther, &QLabel::linkActivated, this,
            &DataSourceSelForm::onBtnOpenOtherItunesDb, Qt::UniqueConnection);

    const QList<ITunesBackup> backups = listITunesBackups(iTunesBackupRoot());
    for (const ITunesBackup &backup : backups)
        m_cbDevice->addItem(QIcon(), backupCaption(backup), QVariant::fromValue(backup));
    // A single backup is preselected. With several, index -1 leaves none chosen, so OK only warns
    // until the user picks one.
    m_cbDevice->setCurrentIndex(backups.size() == 1 ? 0 : -1);
    if (backups.isEmpty()) {
        m_lbSelDevice->setText(QStringLiteral("Fond no iTunes Backup"));
        m_cbDevice->setEnabled(false);
    }

    if (execDialog(*this) != QDialog::Accepted)
        return false;
    // m_pickedFolder is set only by the link's chooser, which also accepts the dialog, so a manual
    // pick replaces the combo's choice.
    if (!m_pickedFolder.isEmpty())
        result = ITunesBackup{m_pickedFolder, readBackupDeviceName(m_pickedFolder)};
    else
        result = m_cbDevice->currentData().value<ITunesBackup>();
    return true;
}

qint64 DataSourceSelForm::selectDataSource(const QString &title, const QList<DataSourceItem> &items)
{
    m_btnOpenOther->hide();
    m_lbSelDevice->setText(title);
    for (const DataSourceItem &item : items)
        m_cbDevice->addItem(QIcon(item.icon), item.label, item.value);
    if (execDialog(*this) != QDialog::Accepted)
        return 0;
    // Reads the value stored with the item, not its row.
    return m_cbDevice->currentData().toLongLong();
}

void DataSourceSelForm::onBtnOkPressed()
{
    // Index -1 means nothing is chosen, for example several backups with none picked yet, or an
    // empty list.
    if (m_cbDevice->currentIndex() >= 0)
        accept();
    else
        showWarning(tr("IDS_PLEASE_SELECT_ONE_DATASOURCE"));
}

void DataSourceSelForm::onBtnOpenOtherItunesDb(const QString &)
{
    QFileDialog chooser(this);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    // A cancelled chooser, or one that returns no path, leaves the dialog open and unchanged.
    if (execDialog(chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    m_pickedFolder = chooser.selectedFiles().constFirst();
    // Accepts even when the combo has nothing chosen, because the chosen folder stands in for a
    // combo entry.
    accept();
}
