#pragma once

#include "dialogkit/winmovable.h"
#include "itunes/itunesbackup.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;

// One choice offered by DataSourceSelForm::selectDataSource().
struct DataSourceItem
{
    QString icon; // resource path of the item's icon
    QString label;
    qint64 value = 0; // handed back when the item is chosen
};

// The chooser of a data source: an iTunes backup of the current user (with a link to pick any
// other backup folder by hand), or, in general, one of a list of items. One form serves one
// choice; construct it, then call one of the select functions.
class DataSourceSelForm : public QDialog
{
    Q_OBJECT

public:
    explicit DataSourceSelForm(QWidget *parent = nullptr);

    // Lists the backups below iTunesBackupRoot() and runs the dialog. On Confirm fills `result`
    // (the folder picked through the link wins over the list) and returns true; on Cancel
    // returns false and leaves `result` unchanged.
    bool selectITunesBackup(ITunesBackup &result);

    // Lists `items` under the prompt `title` and runs the dialog. Returns the value of the item
    // chosen, or 0 when the dialog was cancelled.
    qint64 selectDataSource(const QString &title, const QList<DataSourceItem> &items);

public slots:
    void onBtnOkPressed();
    void onBtnOpenOtherItunesDb(const QString &link);

private:
    QLabel *m_lbSelDevice;
    QComboBox *m_cbDevice;
    QLabel *m_btnOpenOther;
    WinMovable m_mover;
    QString m_pickedFolder;
};
