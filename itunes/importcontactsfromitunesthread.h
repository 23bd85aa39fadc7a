#pragma once

#include "store/contact.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QThread>

class JobReporter;
class LocalDb;
class Sqlite3DB;

// Reads the address book of an iTunes backup folder and merges its contacts into a local
// database. Reports through its JobReporter by the job protocol: reading is the first half of
// the progress, merging the second; the merge is one transaction, so a failure or a cancel keeps
// nothing of the run.
//
// The backup is never changed: its databases are opened read-only and immutable, so SQLite
// neither rolls back a journal nor checks a write-ahead log into them, and creates no file
// beside them. An encrypted backup is refused.
class ImportContactsFromiTunesThread : public QThread
{
    Q_OBJECT

public:
    // The address book and the full-size pictures, by the hashed names the backup keeps them
    // under.
    static const char *const kAddressBookFile;
    static const char *const kPicturesFile;

    // `db` and `reporter` are not owned; both must outlive the job.
    ImportContactsFromiTunesThread(const QString &backupDir, LocalDb *db, JobReporter *reporter,
                                   QObject *parent = nullptr);

    // The path of a backup file: the name itself, the name with ".mddata" (older backups), or
    // the name in the sub-folder named by its first two characters (iOS 10 and later); empty
    // when none exists.
    static QString findBackupFile(const QString &backupDir, const QString &name);
    // Whether the backup's "Manifest.plist" says it is encrypted.
    static bool isEncrypted(const QString &backupDir);
    // The stored date text of a date in an address book: seconds since 2001-01-01 00:00:00 UTC.
    static QString addressBookDateText(double seconds);

protected:
    void run() override;

private:
    // The multi-valued properties of every person, by the person's row id, in value order.
    struct MultiValue
    {
        qint64 uid;
        int property;
        QString value;
        QString label; // empty when the value has no label
    };
    using MultiValues = QHash<qint64, QList<MultiValue>>;
    // The key → value entries of every address and IM value, by the value's UID.
    using Entries = QHash<qint64, QList<std::pair<QString, QString>>>;

    QList<Contact> readContacts(Sqlite3DB &book, Sqlite3DB *pictures);
    static MultiValues readMultiValues(Sqlite3DB &book);
    static Entries readEntries(Sqlite3DB &book);
    static void addMultiValue(const MultiValue &value, const Entries &entries, Contact &contact);
    void writeContacts(const QList<Contact> &contacts);

    const QString m_backupDir;
    LocalDb *const m_db;
    JobReporter *const m_reporter;
};
