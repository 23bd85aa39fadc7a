/*
 * Keeps the simulated phone's records in a map keyed by identifier and handles both directions of
 * a sync. For downloads, downloadBatches splits the identifiers into batches, downloadMessage
 * builds one message per batch, and prepareDownload caches the binary form of each message by
 * batch and flag. setRecords, clear and apply all drop that cache. For uploads, apply sorts a
 * batch into contacts, items and deletions and stores new records under identifiers it allocates:
 * numbers from m_nextContactNumber for contacts and newItemId for items. It reports those
 * identifiers in remap and sessionRemap and runs the deletions through deleteRecord last.
 */
#include "tools/phonesim/addressbook.h"

#include <QSet>

namespace phonesim {

namespace {

// Record field listing the identifiers of the contacts an item belongs to.
const QString kContactKey = QStringLiteral("contact");

// The number a phone puts first in the identifiers of each kind of item.
int propertyNumber(const QString &entityName)
{
    // Entity names not listed give 0, so such items get identifiers starting with "0/".
    static const QMap<QString, int> numbers = {
        {QStringLiteral("com.apple.contacts.Phone Number"), 3},
        {QStringLiteral("com.apple.contacts.Email Address"), 4},
        {QStringLiteral("com.apple.contacts.Street Address"), 5},
        {QStringLiteral("com.apple.contacts.Date"), 12},
        {QStringLiteral("com.apple.contacts.IM"), 13},
        {QStringLiteral("com.apple.contacts.URL"), 22},
        {QStringLiteral("com.apple.contacts.Related Name"), 23},
    };
    return numbers.value(entityName, 0);
}

// Cache key for one batch: the ids joined by newlines, followed by '+' when more batches follow
// and '-' otherwise; e.g. ids "1" and "3/1/0" with more give "1\n3/1/0+".
QString preparedKey(const QStringList &ids, bool more)
{
    return ids.join(u'\n') + (more ? u'+' : u'-');
}

} // namespace

bool isContactRecord(const Record &record)
{
    return record.value(kEntityNameKey).toString() == kContactEntity;
}

// Batches from behaviour.batchPlan come first, in plan order. They keep only identifiers that
// exist and were not planned earlier, and a plan left empty is dropped. The remaining identifiers
// follow in behaviour.order, cut into chunks of batchSize, or into one chunk when batchSize is
// zero or less; e.g. 5 remaining ids with batchSize 2 give chunks of 2, 2 and 1.
QList<QStringList> downloadBatches(const RecordMap &records, const SyncBehaviour &behaviour)
{
    QStringList contacts;
    QStringList items;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        (isContactRecord(it.value()) ? contacts : items).append(it.key());
    }
    QStringList ordered;
    switch (behaviour.order) {
    case RecordOrder::ContactsFirst:
        ordered = contacts + items;
        break;
    case RecordOrder::ItemsFirst:
        ordered = items + contacts;
        break;
    case RecordOrder::ByIdentifier:
        ordered = records.keys();
        break;
    }

    QList<QStringList> batches;
    QSet<QString> planned;
    for (const QStringList &plan : behaviour.batchPlan) {
        QStringList batch;
        for (const QString &id : plan) {
            if (records.contains(id) && !planned.contains(id)) {
                planned.insert(id);
                batch.append(id);
            }
        }
        if (!batch.isEmpty()) {
            batches.append(batch);
        }
    }
    QStringList rest;
    for (const QString &id : ordered) {
        if (!planned.contains(id)) {
            rest.append(id);
        }
    }
    const qsizetype size = behaviour.batchSize > 0 ? behaviour.batchSize : rest.size();
    for (qsizetype start = 0; start < rest.size(); start += size) {
        batches.append(rest.mid(start, size));
    }
    // An empty book, or one with no records, still yields one empty batch, so a sync always has a
    // message to send.
    if (batches.isEmpty()) {
        batches.append(QStringList());
    }
    return batches;
}

// Built by hand: the records go out in the batch's order, which QVariantMap would sort.
Plist downloadMessage(const QStringList &ids, const RecordMap &records, bool more)
{
    // Entries are added in the order of ids.
    Plist batch(plist_new_dict());
    for (const QString &id : ids) {
        plist_dict_set_item(batch.get(), id.toUtf8().constData(), newNode(records.value(id)));
    }
    // A five-element array: message name, data class, the batch, the more flag and the
    // empty-parameter placeholder. batch.release() hands the dictionary to the array, which then
    // owns it.
    Plist message(plist_new_array());
    plist_array_append_item(message.get(), plist_new_string("SDMessageProcessChanges"));
    plist_array_append_item(message.get(), newNode(QStringLiteral("com.apple.Contacts")));
    plist_array_append_item(message.get(), batch.release());
    plist_array_append_item(message.get(), plist_new_bool(more ? 1 : 0));
    plist_array_append_item(message.get(), newNode(kEmptyParameter));
    return message;
}

void AddressBook::prepareDownload(const SyncBehaviour &behaviour)
{
    m_preparedMessages.clear();
    const QList<QStringList> batches = downloadBatches(m_records, behaviour);
    // Malformed batches sent after the regular ones would change the last flag; a batch whose
    // flag differs is simply built when sent.
    const bool trailing = !behaviour.malformedBatches.isEmpty() || !behaviour.rawBatches.isEmpty();
    // Without trailing batches, three batches get the flags +, + and -; with trailing batches, all
    // of them get +.
    for (qsizetype i = 0; i < batches.size(); ++i) {
        const bool more = trailing || i + 1 < batches.size();
        m_preparedMessages.insert(preparedKey(batches.at(i), more),
                                  downloadMessage(batches.at(i), m_records, more).toBinary());
    }
}

// Returns empty both when nothing was prepared and when no batch with exactly these ids, in this
// order, and this flag was prepared.
QByteArray AddressBook::preparedMessage(const QStringList &ids, bool more) const
{
    return m_preparedMessages.isEmpty() ? QByteArray()
                                        : m_preparedMessages.value(preparedKey(ids, more));
}

// Replaces the records and raises m_nextContactNumber above every purely numeric identifier, never
// lowering it, so numbers handed out earlier are not reused. E.g. for keys "7" and "3/7/0" only
// "7" parses, so the next new contact gets 8 if the counter was at most 8.
void AddressBook::setRecords(const RecordMap &records)
{
    m_preparedMessages.clear();
    m_records = records;
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
        bool numeric = false;
        const qint64 number = it.key().toLongLong(&numeric);
        if (numeric && number >= m_nextContactNumber) {
            m_nextContactNumber = number + 1;
        }
    }
}

// Keeps m_nextContactNumber, so contacts added after a clear do not reuse earlier numbers.
void AddressBook::clear()
{
    m_preparedMessages.clear();
    m_records.clear();
}

// Picks the smallest free n for "<property>/<contact>/<n>", using contact "0" when none is given;
// e.g. a phone number of contact 7 gets "3/7/1" while "3/7/0" exists.
QString AddressBook::newItemId(const Record &record, const QString &contactId) const
{
    const QString prefix = QStringLiteral("%1/%2/")
                               .arg(propertyNumber(record.value(kEntityNameKey).toString()))
                               .arg(contactId.isEmpty() ? QStringLiteral("0") : contactId);
    for (int n = 0;; ++n) {
        const QString id = prefix + QString::number(n);
        if (!m_records.contains(id)) {
            return id;
        }
    }
}

// An unknown id only records a problem. Deleting a contact also removes its id from the contact
// field of every record and erases the records left with no contact; records without that field
// are untouched.
void AddressBook::deleteRecord(const QString &id, UploadResult &result)
{
    if (!m_records.contains(id)) {
        result.problems.append(QStringLiteral("deletion of unknown record %1").arg(id));
        return;
    }
    const bool contact = isContactRecord(m_records.value(id));
    m_records.remove(id);
    result.changed = true;
    if (!contact) {
        return;
    }
    for (auto it = m_records.begin(); it != m_records.end();) {
        QVariantList owners = it.value().value(kContactKey).toList();
        if (!owners.removeAll(id)) {
            ++it;
            continue;
        }
        if (owners.isEmpty()) {
            // erase returns the next iterator, which keeps the loop valid after a removal.
            it = m_records.erase(it);
        } else {
            it.value().insert(kContactKey, owners);
            ++it;
        }
    }
}

// changes is a QVariantMap, so entries are classified in key order. Classifying first lets every
// contact be stored before any item is resolved. Deletions run last, after all items of the batch
// are stored.
UploadResult AddressBook::apply(const QVariantMap &changes, QMap<QString, QString> &sessionRemap)
{
    m_preparedMessages.clear();
    UploadResult result;
    QStringList contacts;
    QStringList items;
    QStringList deletions;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QVariantMap) {
            (isContactRecord(it.value().toMap()) ? contacts : items).append(it.key());
        } else if (it.value().toString() == kEmptyParameter) {
            deletions.append(it.key());
        } else {
            result.problems.append(
                QStringLiteral("record %1 is neither a dictionary nor a deletion").arg(it.key()));
        }
    }

    // Contacts first, so that items of the same batch can name new contacts.
    for (const QString &id : contacts) {
        // An existing id is replaced whole. A new contact takes the next number, e.g. the
        // computer's "C1" with the counter at 8 becomes "8" in both remaps.
        if (m_records.contains(id)) {
            m_records.insert(id, changes.value(id).toMap());
        } else {
            const QString newId = QString::number(m_nextContactNumber++);
            m_records.insert(newId, changes.value(id).toMap());
            result.remap.insert(id, newId);
            sessionRemap.insert(id, newId);
        }
        result.changed = true;
    }
    for (const QString &id : items) {
        Record record = changes.value(id).toMap();
        QVariantList owners;
        for (const QVariant &owner : record.value(kContactKey).toList()) {
            // Owners are mapped through sessionRemap, so an item can name a contact added earlier
            // in this batch or conversation by the computer's identifier; an owner that is not a
            // contact is reported but still stored as given.
            const QString contactId = sessionRemap.value(owner.toString(), owner.toString());
            if (!isContactRecord(m_records.value(contactId))) {
                result.problems.append(
                    QStringLiteral("item %1 names unknown contact %2").arg(id, owner.toString()));
            }
            owners.append(contactId);
        }
        // An item without owners is reported but still stored, under an identifier of the form
        // "<property>/0/<n>" when it is new.
        if (owners.isEmpty()) {
            result.problems.append(QStringLiteral("item %1 names no contact").arg(id));
        }
        // The contact field is rewritten only when the upload had one, so an item sent without it
        // stays without it.
        if (record.contains(kContactKey)) {
            record.insert(kContactKey, owners);
        }
        if (m_records.contains(id)) {
            m_records.insert(id, record);
        } else {
            const QString newId =
                newItemId(record, owners.isEmpty() ? QString() : owners.first().toString());
            m_records.insert(newId, record);
            result.remap.insert(id, newId);
            sessionRemap.insert(id, newId);
        }
        result.changed = true;
    }
    // Each deletion succeeds or adds a problem on its own; the changes applied above stay either
    // way.
    for (const QString &id : deletions) {
        deleteRecord(id, result);
    }
    return result;
}

} // namespace phonesim
