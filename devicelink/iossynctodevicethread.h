#pragma once

#include "store/contact.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QThread>

class IOSSyncSession;
class LocalDb;
class JobReporter;

// Copies contacts to a phone: merges them into the phone's cache database, then uploads what the
// merges wrote (a contact record for every contact whose contact-level data changed or that the
// phone does not know yet, and a record for every item added or changed) in batches of 20
// contacts, and stores the identifiers the phone assigns. The cache changes are one transaction,
// committed after the last batch. Reports through its JobReporter by the job protocol; a cancel ends
// it without a report.
class IOSSyncToDeviceThread : public QThread
{
    Q_OBJECT

public:
    // `db` and `reporter` are not owned; both must outlive the job.
    IOSSyncToDeviceThread(const QString &udid, LocalDb *db, const QList<Contact> &contacts,
                          JobReporter *reporter);

    static constexpr int kBatchSize = 20;

protected:
    void run() override;

private:
    // One run's state: what the merges wrote, per contact `_id`.
    struct Pending
    {
        int processed = 0;
        int merged = 0;
        QMap<qint64, QString> contactDeviceIds;
        QMap<qint64, EntityMap> changes;
        QList<Contact> personList;
    };

    // Each returns false when the user cancelled.
    bool mergeAll(Pending &pending);
    bool sendContactRecords(IOSSyncSession &session, Pending &pending);
    bool sendItemRecords(IOSSyncSession &session, Pending &pending);

    const QString m_udid;
    LocalDb *const m_db;
    const QList<Contact> m_contacts;
    JobReporter *const m_reporter;
};
