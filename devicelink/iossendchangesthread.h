#pragma once

#include "store/contact.h"
#include "store/contactchange.h"

#include <QList>
#include <QString>
#include <QThread>

#include <optional>

class IOSSyncSession;
class JobReporter;
class LocalDb;
class PlistNode;

// Sends an edit of one contact, or the deletion of whole contacts, to the phone whose cache
// database already holds the change. An edit goes as at most two uploads: the contact record
// when contact-level data changed (or the phone does not know the contact yet), then the item
// records added or changed and the deletions of items. Deleted contacts go as one upload of
// deletions. What never reached the phone (an empty src_id) is not deleted there, and when
// nothing is left to send the phone is not contacted. The identifiers the phone assigns to new
// records are written into the cache at once (no transaction: the cache must name what the phone
// already holds), and the cache is left as a fresh load of the phone would give it.
// Reports through its JobReporter by the job protocol: one progress report, then success (no
// tips) or failure. After a failure the caller reloads the phone, which is then the truth.
class IOSSendChangesThread : public QThread
{
    Q_OBJECT

public:
    // `contact` is the edited contact as stored after the change (re-read), or null when only
    // whole contacts are deleted; it is copied. `changes` is its change set as applied: an added
    // entity carries the `_id` its insert gave it (one with `_id` 0 is looked up in `contact` by
    // its values). `deletedContacts` are contacts deleted as a whole. `db` and `reporter` are not
    // owned; both must outlive the job.
    IOSSendChangesThread(const QString &udid, LocalDb *db, const Contact *contact,
                         const ContactChanges &changes, const QList<Contact> &deletedContacts,
                         JobReporter *reporter);

    // The edited contact with the identifiers the phone assigned (after the job).
    const std::optional<Contact> &contact() const { return m_contact; }

protected:
    void run() override;

private:
    // One item change as it is sent: the entity as stored, and the record that went for it.
    struct SentItem
    {
        int kind = 0;
        Entity entity;
        QString recordId;
        bool isNew = false;
    };

    // Whether the contact record goes: contact-level data changed, or the phone does not know
    // the contact that the item records name.
    bool needsContactRecord(const QList<SentItem> &items) const;
    void sendContactRecord(IOSSyncSession &session);
    // The item records and deletions of the change set and the deleted contacts, naming the
    // edited contact by its current device identifier. Reads the cache, writes nothing.
    PlistNode buildItemRecords(QList<SentItem> &items);
    void sendItemRecords(IOSSyncSession &session, PlistNode &records, const QList<SentItem> &items);

    // The entity of a change as the cache holds it now.
    Entity storedEntity(const ContactChange &change, QList<qint64> &matched) const;
    // True when the phone keeps (or kept) the change's entity in the contact record.
    bool touchesContactRecord(const ContactChange &change) const;

    const QString m_udid;
    LocalDb *const m_db;
    std::optional<Contact> m_contact;
    const ContactChanges m_changes;
    const QList<Contact> m_deletedContacts;
    JobReporter *const m_reporter;
};
