#pragma once

#include "store/contact.h"

#include <QList>
#include <QThread>

class LocalDb;
class JobReporter;

// Backs a list of contacts up into a local database, merging each into the stored contact of the
// same full name. The whole run is one transaction: a failure keeps nothing, a cancel keeps the
// contacts done so far. Reports through its JobReporter by the job protocol.
class BackupContactsToLocalThread : public QThread
{
    Q_OBJECT

public:
    // `db` and `reporter` are not owned; both must outlive the job.
    BackupContactsToLocalThread(const QList<Contact> &contacts, LocalDb *db, JobReporter *reporter,
                                QObject *parent = nullptr);

protected:
    void run() override;

private:
    const QList<Contact> m_contacts;
    LocalDb *const m_db;
    JobReporter *const m_reporter;
};
