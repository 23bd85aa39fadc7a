#pragma once

#include "store/contact.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThread>

class IOSSyncSession;
class LocalDb;
class JobReporter;

// Copies contacts to a phone: merges them into the phone's cache database, then uploads what the
// merges wrote (a contact record for every contact whose contact-level data changed or that the
// phone does not know yet, and a record for every item added or changed) in batches of 20
// contacts, and stores the identifiers the phone assigns, so that the cache stays what a fresh
// load of the phone would give. Several incoming contacts may merge into one stored contact: each
// record goes once, with its last values. An item the phone lists under several contacts is sent
// naming all of them. The cache changes are one transaction, committed after the last batch.
// Reports through its JobReporter by the job protocol; a cancel ends it without a report.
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
    // One run's state.
    struct Pending
    {
        int processed = 0;
        int merged = 0;
        // Device identifier of every contact the merges wrote to, by `_id`: its src_id, or the
        // one the phone assigns.
        QMap<qint64, QString> contactDeviceIds;
        // What the merges wrote, by contact `_id`, each entity once with its last values. An
        // item the phone knows (src_id) is pending under one contact only, whichever holder's
        // merge wrote it last.
        QMap<qint64, EntityMap> changes;
        QHash<QPair<int, QString>, qint64> knownItems; // (kind, src_id) -> contact _id
        // (kind, src_id) -> device identifiers of every contact holding the item
        QHash<QPair<int, QString>, QStringList> holders;
        // The stored contacts whose contact record is sent, each once and as last merged.
        QList<Contact> personList;
        QHash<qint64, qsizetype> personIndex; // contact _id -> position in personList
    };

    // Each returns false when the user cancelled.
    bool mergeAll(Pending &pending);
    bool sendContactRecords(IOSSyncSession &session, Pending &pending);
    bool sendItemRecords(IOSSyncSession &session, Pending &pending);

    void recordMerge(Pending &pending, const Contact &target, const EntityMap &written);

    const QString m_udid;
    LocalDb *const m_db;
    const QList<Contact> m_contacts;
    JobReporter *const m_reporter;
};
