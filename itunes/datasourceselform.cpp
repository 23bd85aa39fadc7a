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
    : QDialog(parent), lbSelDevice_(new QLabel(this)), cbDevice_(new QComboBox(this)),
      btnOpenOther_(new QLabel(this)), mover_(this)
{
    setObjectName(QStringLiteral("DataSourceSelForm"));
    setFixedSize(421, 152);
    setWindowTitle(QStringLiteral("Dialog")); // never shown: the window is frameless

    lbSelDevice_->setObjectName(QStringLiteral("lbSelDevice"));
    lbSelDevice_->setGeometry(10, 20, 401, 16);
    lbSelDevice_->setText(tr("请选择一个 iTunes 备份:"));

    cbDevice_->setObjectName(QStringLiteral("cbDevice"));
    cbDevice_->setGeometry(10, 50, 401, 22);
    cbDevice_->setEditable(false);

    btnOpenOther_->setObjectName(QStringLiteral("btnOpenOther"));
    btnOpenOther_->setGeometry(10, 76, 391, 16);
    btnOpenOther_->setTextFormat(Qt::RichText);
    btnOpenOther_->setText(
        QStringLiteral(R"((To manually select iTunes Backup, click <a href=\"#\">HERE</a>.))"));

    const OkCancelRow buttons = addOkCancelRow(this, {100, 110, 211, 25}, tr("确定"), tr("取消"));
    connect(buttons.ok, &QPushButton::pressed, this, &DataSourceSelForm::onBtnOkPressed);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(loadStyleSheet());
}

bool DataSourceSelForm::selectITunesBackup(ITunesBackup &result)
{
    btnOpenOther_->show();
    lbSelDevice_->setText(tr("IDS_TITLE_SEL_ONE_ITUNES_BACKUP"));
    connect(btnOpenOther_, &QLabel::linkActivated, this, &DataSourceSelForm::onBtnOpenOtherItunesDb,
            Qt::UniqueConnection);

    const QList<ITunesBackup> backups = listITunesBackups(iTunesBackupRoot());
    for (const ITunesBackup &backup : backups)
        cbDevice_->addItem(QIcon(), backupCaption(backup), QVariant::fromValue(backup));
    cbDevice_->setCurrentIndex(backups.size() == 1 ? 0 : -1);
    if (backups.isEmpty()) {
        lbSelDevice_->setText(QStringLiteral("Fond no iTunes Backup"));
        cbDevice_->setEnabled(false);
    }

    if (execDialog(*this) != QDialog::Accepted)
        return false;
    if (!pickedFolder_.isEmpty())
        result = ITunesBackup{pickedFolder_, readBackupDeviceName(pickedFolder_)};
    else
        result = cbDevice_->currentData().value<ITunesBackup>();
    return true;
}

qint64 DataSourceSelForm::selectDataSource(const QString &title, const QList<DataSourceItem> &items)
{
    btnOpenOther_->hide();
    lbSelDevice_->setText(title);
    for (const DataSourceItem &item : items)
        cbDevice_->addItem(QIcon(item.icon), item.label, item.value);
    if (execDialog(*this) != QDialog::Accepted)
        return 0;
    return cbDevice_->currentData().toLongLong();
}

void DataSourceSelForm::onBtnOkPressed()
{
    if (cbDevice_->currentIndex() >= 0)
        accept();
    else
        showWarning(tr("IDS_PLEASE_SELECT_ONE_DATASOURCE"));
}

void DataSourceSelForm::onBtnOpenOtherItunesDb(const QString &)
{
    QFileDialog chooser(this);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    if (execDialog(chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    pickedFolder_ = chooser.selectedFiles().constFirst();
    accept();
}
