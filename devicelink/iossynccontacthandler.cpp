/*
 * Turns the record batches of a phone download into stored contacts and entities. handleRecords
 * sorts each batch by record identifier, stores contact records at once through storeContact, and
 * keeps item records until the whole batch has been walked, so an item always finds a contact of
 * the same batch. storeItem attaches an item to each distinct contact its "contact" array names;
 * for a contact not stored yet the item waits in m_pendingItems, which storeContact drains when
 * that contact arrives and recordsComplete discards at the end. m_contactIds, filled by
 * storeContact, is the map from device identifier to local _id that these steps share.
 */
#include "devicelink/iossynccontacthandler.h"

#include "devicelink/iosrecordformat.h"
#include "store/localdb.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

using iosrecord::KeyColumn;

// Fields are read in place, straight from the batch's nodes: a download looks up some twenty
// keys per record, and a handle per lookup would cost more than the lookup itself.
plist_t field(const PlistNode &record, const char *key)
{
    // A record that is not a dictionary yields nullptr for every key, so every reader below sees
    // it as holding nothing.
    return record.isDict() ? plist_dict_get_item(record.node(), key) : nullptr;
}

bool has(const PlistNode &record, const char *key)
{
    return field(record, key) != nullptr;
}

// The text of a string node; empty for anything else.
QString nodeText(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return QString();
    uint64_t length = 0;
    const char *text = plist_get_string_ptr(node, &length);
    // The length comes from libplist rather than a search for a terminator; fromUtf8 makes its own
    // copy, so the QString does not depend on the node.
    return QString::fromUtf8(text, qsizetype(length));
}

QString text(const PlistNode &record, const char *key)
{
    return nodeText(field(record, key));
}

QString dateText(plist_t node)
{
    return storedDateText(PlistNode::wrap(node, false).toDateTime());
}

void setColumn(Entity &entity, int column, const QVariant &value)
{
    entity.setValue(pim::dataColumn(column), value);
}

// The value of a table entry as a label or service code; absent when the string is unknown.
void setCode(Entity &entity, int column, const QMap<QString, int> &table, plist_t node)
{
    // An absent or non-string type leaves the column unset rather than writing a code.
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return;
    const auto it = table.constFind(nodeText(node));
    if (it != table.cend())
        setColumn(entity, column, *it);
}

// An IM service by its code; one the table does not know ("Signal") is kept as the account's
// custom service, so that it shows and goes back to a phone as it came.
void setService(Entity &entity, plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return;
    const QString service = nodeText(node);
    const auto it = iosrecord::serviceCodes().constFind(service);
    if (it != iosrecord::serviceCodes().cend()) {
        setColumn(entity, 5, *it);
    } else {
        setColumn(entity, 5, 0);
        setColumn(entity, 6, service);
    }
}

} // namespace

IOSSyncContactHandler::IOSSyncContactHandler(LocalDb *db) : m_db(db) {}

void IOSSyncContactHandler::handleRecords(PlistNode records)
{
    // Visited in identifier order; the records stay inside the batch, nothing is copied.
    QList<std::pair<QString, PlistNode>> batch = records.entries();
    // Sorting makes the storing order, and so the order of local _ids, follow the record
    // identifiers rather than the order the dictionary yields its entries.
    std::sort(batch.begin(), batch.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    // Contacts first, so that items meet their contact whatever identifiers either has.
    struct Item
    {
        QString recordId;
        PlistNode record;
        int kind;
    };
    QList<Item> items;
    // Converted once; the static array outlives every call, so its constData stays valid.
    static const QByteArray entityNameKey = iosrecord::entityNameKey().toUtf8();
    for (const auto &[recordId, record] : std::as_const(batch)) {
        const QString entityName = text(record, entityNameKey.constData());
        if (entityName == iosrecord::contactEntityName()) {
            // Records whose entity name is neither the contact entity nor a known item kind
            // (itemKind gives 0) are skipped.
            storeContact(recordId, record);
        } else if (const int kind = iosrecord::itemKind(entityName); kind != 0) {
            items.append({recordId, record, kind});
        }
    }
    // Every contact of the batch is stored by now; an item whose contact comes in a later batch
    // goes to m_pendingItems.
    for (const Item &item : std::as_const(items))
        storeItem(item.recordId, item.kind, item.record);
}

void IOSSyncContactHandler::recordsComplete()
{
    // Counts all waiting items: two items waiting on one identifier and one on another give 3.
    int dropped = 0;
    for (const QList<PendingItem> &waiting : std::as_const(m_pendingItems))
        dropped += waiting.size();
    if (dropped > 0)
        qDebug("IOS Sync, dropped %d items of contacts the phone did not send", dropped);
    // Only the waiting items are cleared; m_contactIds keeps the contacts stored so far.
    m_pendingItems.clear();
}

QList<std::pair<int, Entity>> contactRecordEntities(const QString &recordId,
                                                    const PlistNode &record)
{
    QList<std::pair<int, Entity>> entities;
    // The name entity is always made, even when no name key is present, so each contact gets
    // exactly one.
    Entity name(0, recordId);
    for (const KeyColumn &key : iosrecord::nameKeys)
        setColumn(name, key.column, text(record, key.key));
    // composeFullName reads the name parts set just above, so it must follow the loop.
    setColumn(name, 1, composeFullName(name));
    entities.append({pim::ENTITY_NAME, name});

    // A presence test, not an emptiness test: a nickname key holding an empty string still gives a
    // nickname entity.
    if (has(record, "nickname")) {
        Entity nickname(0, recordId);
        setColumn(nickname, 3, 1);
        setColumn(nickname, 1, text(record, "nickname"));
        entities.append({pim::ENTITY_NICKNAME, nickname});
    }
    // One present key is enough; then every organization key is written, absent ones as empty
    // text, because text returns an empty string for a missing key.
    if (std::any_of(std::begin(iosrecord::organizationKeys), std::end(iosrecord::organizationKeys),
                    [&record](const KeyColumn &key) { return has(record, key.key); })) {
        Entity organization(0, recordId);
        setColumn(organization, 2, 1);
        for (const KeyColumn &key : iosrecord::organizationKeys)
            setColumn(organization, key.column, text(record, key.key));
        entities.append({pim::ENTITY_ORGANIZATION, organization});
    }
    if (has(record, "birthday")) {
        Entity birthday(0, recordId);
        setColumn(birthday, 2, 3);
        setColumn(birthday, 1, dateText(field(record, "birthday")));
        entities.append({pim::ENTITY_EVENT, birthday});
    }
    if (has(record, "image")) {
        Entity photo(0, recordId);
        // The image's bytes go into column 15 of the photo entity.
        setColumn(photo, 15, PlistNode::wrap(field(record, "image"), false).toByteArray());
        entities.append({pim::ENTITY_PHOTO, photo});
    }
    if (has(record, "notes")) {
        Entity note(0, recordId);
        setColumn(note, 1, text(record, "notes"));
        entities.append({pim::ENTITY_NOTE, note});
    }
    return entities;
}

void IOSSyncContactHandler::storeContact(const QString &recordId, const PlistNode &record)
{
    QList<std::pair<int, Entity>> entities = contactRecordEntities(recordId, record);
    // The contact's display name is column 1 of the first entity, which contactRecordEntities
    // always makes the name entity with its composed full name.
    Contact contact(0, recordId, entities.first().second.text(pim::dataColumn(1)));
    // contact._id is read right after, as the key for its entities and for m_contactIds.
    m_db->insertContact(contact);
    m_contactIds.insert(recordId, contact._id);
    for (auto &[kind, entity] : entities)
        m_db->insertEntity(contact._id, kind, entity);

    // take removes the queue, so pending items are inserted only once; an identifier nobody waited
    // for gives an empty list.
    for (const PendingItem &item : m_pendingItems.take(recordId))
        insertItem(contact._id, item.kind, item.entity);
}

Entity itemEntity(int kind, const PlistNode &record)
{
    Entity entity;
    if (kind == pim::ENTITY_IM) {
        if (has(record, "user"))
            setColumn(entity, 1, text(record, "user"));
        // The service is read even when "user" is missing.
        setService(entity, field(record, "service"));
    } else if (kind == pim::ENTITY_EVENT) {
        if (has(record, "value"))
            setColumn(entity, 1, dateText(field(record, "value")));
    } else if (kind != pim::ENTITY_ADDRESS && has(record, "value")) {
        setColumn(entity, 1, text(record, "value"));
    }
    if (has(record, "label"))
        setColumn(entity, 3, text(record, "label"));
    // A type string the kind's table does not know leaves column 2 unset.
    setCode(entity, 2, iosrecord::typeCodes(kind), field(record, "type"));
    if (kind == pim::ENTITY_ADDRESS) {
        for (const KeyColumn &key : iosrecord::addressKeys) {
            if (has(record, key.key))
                setColumn(entity, key.column, text(record, key.key));
        }
        // Runs after the parts are set and overwrites column 1 with the formatted address.
        setColumn(entity, 1, formatAddress(entity));
    }
    return entity;
}

void IOSSyncContactHandler::storeItem(const QString &recordId, int kind, const PlistNode &record)
{
    Entity entity = itemEntity(kind, record);
    // Set before any insert or queueing, so every copy carries the item record's identifier.
    entity.src_id = recordId;

    const plist_t owners = field(record, "contact");
    // A missing or non-array "contact" gives zero owners, and the item is stored nowhere.
    const uint32_t ownerCount =
        owners && plist_get_node_type(owners) == PLIST_ARRAY ? plist_array_get_size(owners) : 0;
    // A contact named twice holds the item once.
    QStringList seen;
    for (uint32_t i = 0; i < ownerCount; ++i) {
        const QString contactRecordId = nodeText(plist_array_get_item(owners, i));
        // Owners ["A", "B", "A"] store the item once for A and once for B.
        if (seen.contains(contactRecordId))
            continue;
        seen.append(contactRecordId);
        // 0 stands for a contact not stored yet, since value returns 0 for an unknown identifier.
        const qint64 contactId = m_contactIds.value(contactRecordId, 0);
        if (contactId != 0)
            insertItem(contactId, kind, entity);
        else
            m_pendingItems[contactRecordId].append({kind, entity});
    }
}

void IOSSyncContactHandler::insertItem(qint64 contactId, int kind, const Entity &entity)
{
    // insertEntity takes a non-const Entity; the copy leaves the caller's entity, reused for other
    // owners, unchanged.
    Entity stored = entity;
    m_db->insertEntity(contactId, kind, stored);
}
