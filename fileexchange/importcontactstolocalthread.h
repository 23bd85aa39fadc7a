#pragma once

#include <QString>
#include <QThread>

#include <memory>

class AbsImport;
class JobReporter;
class LocalDb;

// Reads a vCard or CSV file and merges its contacts into a local database, each into the stored
// contact of the same full name by the database's merging rule. The whole import is one
// transaction: a failure or a cancel keeps nothing of it. Contacts without a full name are
// skipped. Reports through its JobReporter by the job protocol.
class ImportContactsToLocalThread : public QThread
{
    Q_OBJECT

public:
    // The file kinds, chosen from the file type the user picked, not from the file's extension.
    enum Kind { KindVCard = 1, KindCsv = 2 };

    // `db` and `reporter` are not owned; both must outlive the job.
    ImportContactsToLocalThread(const QString &path, int kind, LocalDb *db, JobReporter *reporter,
                                QObject *parent = nullptr);

    // The importer of a kind, or null for a kind no importer reads.
    static std::unique_ptr<AbsImport> makeImporter(int kind);

protected:
    void run() override;

private:
    const QString m_path;
    const int m_kind;
    LocalDb *const m_db;
    JobReporter *const m_reporter;
};
