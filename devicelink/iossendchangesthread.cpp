/*
 * Sends one contact's pending changes, plus deletions of whole contacts, to a phone over a sync
 * session. Afterwards it brings the store and cache in line with the identifiers and values the
 * phone now holds. run builds the item records first, and when neither they nor a contact record
 * are needed it succeeds without connecting. Otherwise it sends the contact record first when
 * needed, and rebuilds the items if that send gave the contact its phone identifier, since the
 * items name their contact. storedEntity ties each change to its stored entity; buildItemRecords
 * and needsContactRecord each keep their own matched list for it.
 */
#include "devicelink/iossendchangesthread.h"

#include "devicelink/ioscacheupdate.h"
#include "devicelink/iosrecordformat.h"
#include "devicelink/iosrecordwriter.h"
#include "devicelink/iossynccontacthandler.h"
#include "devicelink/iossyncsession.h"
#include "devicelink/plistnode.h"
#include "reporting/jobreporter.h"
#include "store/localdb.h"

#include <QDateTime>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

// The SyncServices value that, in place of a record, asks the phone to delete it.
const QString kDeleteRecord = QStringLiteral("___EmptyParameterString___");

// A kind has item records exactly when the format table gives it an entity name.
bool isItemKind(int kind)
{
    return !iosrecord::itemEntityName(kind).isEmpty();
}

// Kinds whose values the phone keeps in the contact record, whatever their values.
bool isContactKind(int kind)
{
    return kind == pim::ENTITY_NAME || kind == pim::ENTITY_PHOTO || kind == pim::ENTITY_NOTE ||
           kind == pim::ENTITY_ORGANIZATION || kind == pim::ENTITY_NICKNAME;
}

bool sameValues(int kind, const Entity &a, const Entity &b)
{
    for (const QString &column : pim::entityColumns(kind)) {
        if (a.text(column) != b.text(column))
            return false;
    }
    return true;
}

} // namespace

IOSSendChangesThread::IOSSendChangesThread(const QString &udid, LocalDb *db, const Contact *contact,
                                           const ContactChanges &changes,
                                           const QList<Contact> &deletedContacts,
                                           JobReporter *reporter)
    : m_udid(udid), m_db(db), m_contact(contact ? std::optional<Contact>(*contact) : std::nullopt),
      m_changes(changes), m_deletedContacts(deletedContacts), m_reporter(reporter)
{}

void IOSSendChangesThread::run()
{
    m_reporter->progress(tr("IDS_SENGING_CHANGES_TO_DEVICE"), 99);

    // The session is declared outside the try, so it lives until run returns, including after a
    // failure has been reported.
    std::unique_ptr<IOSSyncSession> session;
    try {
        QList<SentItem> items;
        PlistNode itemRecords = buildItemRecords(items);
        const bool contactRecord = needsContactRecord(items);
        // With nothing to send, success is reported without opening a session.
        if (!contactRecord && itemRecords.dictSize() == 0) {
            m_reporter->succeed();
            return;
        }
        const IOSSyncAnchors anchors{QStringLiteral("com.apple.Contacts"), QStringLiteral("---"),
                                     QDateTime::currentDateTime().toString(Qt::ISODate)};
        session = std::make_unique<IOSSyncSession>(m_udid, anchors);
        session->connect();
        session->ping();
        if (contactRecord) {
            // This value shows whether sendContactRecord assigned the phone's identifier. Items
            // built before that name the contact "-<_id>".
            const QString known = m_contact->src_id;
            sendContactRecord(*session);
            // The items name the contact by the identifier the phone just gave it.
            if (m_contact->src_id != known) {
                items.clear();
                itemRecords = buildItemRecords(items);
            }
        }
        if (itemRecords.dictSize() > 0)
            sendItemRecords(*session, itemRecords, items);
    } catch (const std::exception &e) {
        m_reporter->fail(QString::fromUtf8(e.what()));
        return;
    }
    m_reporter->succeed();
}

Entity IOSSendChangesThread::storedEntity(const ContactChange &change, QList<qint64> &matched) const
{
    if (change.action == ContactChange::ACTION_DELETED || !m_contact)
        return change.entity;
    for (const Entity &stored : m_contact->entitiesOf(change.type)) {
        // A change with an _id matches the stored entity with that _id. A change without one (_id
        // 0) takes the first stored entity that the phone does not know yet, that matched does not
        // already hold, and whose columns equal the change's. This way two identical new entities
        // map to two different stored ones.
        if (change.entity._id != 0 ? stored._id == change.entity._id
                                   : stored.src_id.isEmpty() && !matched.contains(stored._id) &&
                                         sameValues(change.type, stored, change.entity)) {
            matched.append(stored._id);
            return stored;
        }
    }
    return change.entity;
}

bool IOSSendChangesThread::touchesContactRecord(const ContactChange &change) const
{
    const Entity &entity = change.entity;
    // An entity whose src_id equals the contact's was received as part of the contact record.
    // m_contact must be set when this is called.
    const bool keptInRecord = !entity.src_id.isEmpty() && entity.src_id == m_contact->src_id;
    const bool goesInRecord =
        change.action != ContactChange::ACTION_DELETED && inContactRecord(change.type, entity);
    return isContactKind(change.type) || keptInRecord || goesInRecord;
}

bool IOSSendChangesThread::needsContactRecord(const QList<SentItem> &items) const
{
    if (!m_contact)
        return false;
    // A contact the phone does not know yet must be there before its items can name it.
    if (m_contact->src_id.isEmpty() && !items.isEmpty())
        return true;
    QList<qint64> matched;
    for (const ContactChange &change : m_changes) {
        // The stored copy can carry an _id and src_id that the change's own entity lacks, and
        // touchesContactRecord needs them.
        const ContactChange stored(change.type, change.action, storedEntity(change, matched));
        if (touchesContactRecord(stored))
            return true;
    }
    return false;
}

void IOSSendChangesThread::sendContactRecord(IOSSyncSession &session)
{
    PlistNode records = PlistNode::newDict();
    makePersonRecord(records, *m_contact);
    const QString recordId = personRecordId(*m_contact);
    // remap maps each temporary identifier to the one the phone assigned. It is only read when the
    // contact had no src_id before.
    const QMap<QString, QString> remap = session.processChanges(records, true);
    if (m_contact->src_id.isEmpty()) {
        const QString newId = remap.value(recordId);
        // When no identifier was assigned, the store and the contact's entities are left as they
        // were.
        if (newId.isEmpty())
            return;
        qDebug("IOS Sync, cid:%lld => %s", m_contact->_id, newId.toLocal8Bit().constData());
        m_db->setContactSrcId(m_contact->_id, newId);
        m_contact->src_id = newId;
    }
    // The cache keeps what the contact record carries as a download gives it back: under the
    // record's identifier, a birthday at the hour it went, and so on.
    const auto sent = contactRecordEntities(m_contact->src_id, records.value(recordId));
    // Only kinds whose stored entities include one held in the contact record are rewritten. The
    // database is updated only when the column text or the src_id differs from what the record
    // carried.
    for (const auto &[kind, fromRecord] : sent) {
        QList<Entity> &stored = m_contact->entities[kind];
        const auto held =
            std::find_if(stored.begin(), stored.end(),
                         [kind = kind](const Entity &e) { return inContactRecord(kind, e); });
        if (held == stored.end())
            continue;
        Entity kept = fromRecord;
        kept._id = held->_id;
        if (!sameValues(kind, kept, *held))
            m_db->updateEntity(kind, kept);
        if (kept.src_id != held->src_id)
            m_db->setEntitySrcId(kept._id, kept.src_id);
        *held = kept;
    }
}

PlistNode IOSSendChangesThread::buildItemRecords(QList<SentItem> &items)
{
    PlistNode records = PlistNode::newDict();
    // For a known item, this gives every contact src_id that holds a copy of it, each once. When
    // there is none, it gives the given contactId alone, which is an empty string when rewriting a
    // deleted item's remaining copy.
    const auto holdersOf = [this](int kind, const Entity &item, const QString &contactId) {
        QStringList holders;
        for (const LocalDb::ItemCopy &copy : m_db->itemCopies(kind, item.src_id)) {
            if (!copy.contactSrcId.isEmpty() && !holders.contains(copy.contactSrcId))
                holders.append(copy.contactSrcId);
        }
        return holders.isEmpty() ? QStringList{contactId} : holders;
    };

    QList<qint64> matched;
    for (const ContactChange &change : m_changes) {
        // Without a contact, only the deleted contacts further down are sent.
        if (!m_contact)
            break;
        const int kind = change.type;
        Entity entity = storedEntity(change, matched);
        const bool keptInRecord = !entity.src_id.isEmpty() && entity.src_id == m_contact->src_id;
        if (change.action == ContactChange::ACTION_DELETED) {
            // Never on the phone, or gone with the contact record sent without it.
            if (entity.src_id.isEmpty() || keptInRecord || !isItemKind(kind))
                continue;
            // The phone keeps one record for an item of several contacts: it stays for the others.
            const QList<LocalDb::ItemCopy> others = m_db->itemCopies(kind, entity.src_id);
            // When no copy of the item remains in the store, the phone's record is deleted.
            // Otherwise the record is rewritten from the first remaining copy with that copy's
            // holders, and this rewrite is not added to items.
            if (others.isEmpty()) {
                records.insert(entity.src_id, PlistNode::fromString(kDeleteRecord));
                continue;
            }
            const Contact holder = m_db->readContact(others.first().contactId);
            for (const Entity &copy : holder.entitiesOf(kind)) {
                if (copy._id == others.first().entityId)
                    makeEntityRecord(records, holdersOf(kind, copy, QString()), kind, -copy._id,
                                     copy);
            }
            continue;
        }
        if (inContactRecord(kind, entity)) {
            // Moved into the contact record from an item record of its own.
            if (isItemKind(kind) && !entity.src_id.isEmpty() && !keptInRecord)
                records.insert(entity.src_id, PlistNode::fromString(kDeleteRecord));
            continue;
        }
        // Moved out of the contact record: a new item for the phone.
        if (keptInRecord)
            entity.src_id.clear();
        const QString contactId = personRecordId(*m_contact);
        const QStringList holders =
            entity.src_id.isEmpty() ? QStringList{contactId} : holdersOf(kind, entity, contactId);
        const QString recordId = makeEntityRecord(records, holders, kind, -entity._id, entity);
        if (!recordId.isEmpty())
            items.append({kind, entity, recordId, entity.src_id.isEmpty()});
    }
    // Whole contacts are deleted by their identifier. A contact the phone never knew needs
    // nothing.
    for (const Contact &contact : m_deletedContacts) {
        if (!contact.src_id.isEmpty())
            records.insert(contact.src_id, PlistNode::fromString(kDeleteRecord));
    }
    return records;
}

void IOSSendChangesThread::sendItemRecords(IOSSyncSession &session, PlistNode &records,
                                           const QList<SentItem> &items)
{
    const QMap<QString, QString> remap = session.processChanges(records, true);
    // item is a copy, so the assigned src_id reaches keepItemAsSent without changing items.
    for (SentItem item : items) {
        if (item.isNew) {
            const QString newId = remap.value(item.recordId);
            if (newId.isEmpty())
                continue;
            qDebug("IOS Sync, ent:%s => %s", item.recordId.toLocal8Bit().constData(),
                   newId.toLocal8Bit().constData());
            m_db->setEntitySrcId(item.entity._id, newId);
            item.entity.src_id = newId;
        } else {
            updateItemCopies(*m_db, item.kind, item.entity);
        }
        // This runs for every known item and for each new item that got an identifier, with the
        // record exactly as it was sent.
        keepItemAsSent(*m_db, item.kind, item.entity, records.value(item.recordId));
    }
}
