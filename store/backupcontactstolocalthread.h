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

    // What the run did, read after it ended: contacts stored as new, and merged into a stored one.
    int addedCount() const { return m_added; }
    int mergedCount() const { return m_merged; }

protected:
    void run() override;

private:
    int m_added = 0;
    int m_merged = 0;
    const QList<Contact> m_contacts;
    LocalDb *const m_db;
    JobReporter *const m_reporter;
};
