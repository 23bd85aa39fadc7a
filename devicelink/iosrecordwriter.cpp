/*
 * Turns a contact and its entities into the phone's dictionary records. makePersonRecord writes
 * the contact record under personRecordId. makeEntityRecord writes one item record per entity:
 * fillItem fills the value keys, then it adds label or type, the owning contact identifiers and a
 * record key. For events with a valid date, fillItem refuses exactly the unlabelled birthdays that
 * inContactRecord assigns to the contact record.
 */
#include "devicelink/iosrecordwriter.h"

#include "devicelink/iosrecordformat.h"

#include <QDateTime>

namespace {

// The label code (data2) that marks an event as a birthday.
constexpr int birthdayCode = 3;

using iosrecord::KeyColumn;

QString column(const Entity &entity, int n)
{
    return entity.text(pim::dataColumn(n));
}

// Puts the columns that hold text under their keys.
template <std::size_t N>
void insertPresent(PlistNode &record, const Entity &entity, const KeyColumn (&keys)[N])
{
    for (const KeyColumn &key : keys) {
        const QString value = column(entity, key.column);
        if (!value.isEmpty())
            record.insert(QLatin1String(key.key), PlistNode::fromString(value));
    }
}

// The moment the phone gets for a stored date. A date without a time of day (stored at midnight:
// typed in, or read from a file) goes at 12:00 UTC, as phones keep birthdays, so that it shows
// the same day in whatever time zone the phone is.
QDateTime isoDateTime(const Entity &entity)
{
    // An invalid value from storedDateTime is returned unchanged, and every caller here then skips
    // the date. Example: a stored 1990-05-04 00:00 goes as 1990-05-04 12:00, while 1990-05-04
    // 08:30 is left as it is.
    QDateTime when = storedDateTime(column(entity, 1));
    if (when.isValid() && when.time() == QTime(0, 0))
        when.setTime(QTime(12, 0));
    return when;
}

bool isBirthday(const Entity &event)
{
    return event.code(pim::dataColumn(2)) == birthdayCode;
}

// Fills the keys of an item record; false when the entity has nothing the phone would keep.
bool fillItem(PlistNode &record, int kind, const Entity &entity)
{
    // value is data1. For addresses the columns are read through addressKeys instead.
    const QString value = column(entity, 1);
    switch (kind) {
    case pim::ENTITY_PHONE:
    case pim::ENTITY_EMAIL:
    case pim::ENTITY_WEBSITE:
    case pim::ENTITY_RELATION:
        if (value.isEmpty())
            return false;
        record.insert(QStringLiteral("value"), PlistNode::fromString(value));
        return true;
    case pim::ENTITY_IM: {
        if (value.isEmpty())
            return false;
        record.insert(QStringLiteral("user"), PlistNode::fromString(value));
        // A service without a device string goes by its own name, as the phone sent it.
        QString service = iosrecord::serviceString(entity.code(pim::dataColumn(5)));
        if (service.isEmpty())
            service = column(entity, 6);
        if (!service.isEmpty())
            record.insert(QStringLiteral("service"), PlistNode::fromString(service));
        return true;
    }
    case pim::ENTITY_EVENT: {
        const QDateTime when = isoDateTime(entity);
        // An unlabelled birthday travels in the contact record.
        if (!when.isValid() || (isBirthday(entity) && column(entity, 3).isEmpty()))
            return false;
        record.insert(QStringLiteral("value"), PlistNode::fromDateTime(when));
        return true;
    }
    case pim::ENTITY_ADDRESS:
        // formatAddress decides whether there is any address text. An empty result sends no
        // record.
        if (formatAddress(entity).isEmpty())
            return false;
        insertPresent(record, entity, iosrecord::addressKeys);
        return true;
    default:
        return false;
    }
}

} // namespace

QString personRecordId(const Contact &contact)
{
    // A contact the phone does not know yet, e.g. _id 42, gets "-42".
    return contact.src_id.isEmpty() ? QString::number(-contact._id) : contact.src_id;
}

void makePersonRecord(PlistNode &records, const Contact &contact)
{
    PlistNode record = PlistNode::newDict();
    record.insert(iosrecord::entityNameKey(),
                  PlistNode::fromString(iosrecord::contactEntityName()));
    record.insert(QStringLiteral("display as company"),
                  PlistNode::fromString(QStringLiteral("person")));

    // QList::value(0) gives a default-constructed Entity when the contact has none of that kind.
    // Because of this, nickname, photo and note are read without a check.
    const auto first = [&contact](int kind) { return contact.entitiesOf(kind).value(0); };
    if (!contact.entitiesOf(pim::ENTITY_NAME).isEmpty())
        insertPresent(record, first(pim::ENTITY_NAME), iosrecord::nameKeys);
    if (!contact.entitiesOf(pim::ENTITY_ORGANIZATION).isEmpty())
        insertPresent(record, first(pim::ENTITY_ORGANIZATION), iosrecord::organizationKeys);
    const QString nickname = column(first(pim::ENTITY_NICKNAME), 1);
    if (!nickname.isEmpty())
        record.insert(QStringLiteral("nickname"), PlistNode::fromString(nickname));
    // Every birthday event with a valid date writes "birthday", labelled or not, so when there are
    // several the last one wins. A labelled birthday is also sent as its own item record through
    // makeEntityRecord.
    for (const Entity &event : contact.entitiesOf(pim::ENTITY_EVENT)) {
        const QDateTime when = isoDateTime(event);
        if (isBirthday(event) && when.isValid())
            record.insert(QStringLiteral("birthday"), PlistNode::fromDateTime(when));
    }
    const QByteArray image = first(pim::ENTITY_PHOTO).value(pim::dataColumn(15)).toByteArray();
    if (!image.isEmpty())
        record.insert(QStringLiteral("image"), PlistNode::fromByteArray(image));
    const QString notes = column(first(pim::ENTITY_NOTE), 1);
    if (!notes.isEmpty())
        record.insert(QStringLiteral("notes"), PlistNode::fromString(notes));

    // Records are keyed by identifier, so a second call for the same contact replaces the earlier
    // record.
    records.insert(personRecordId(contact), record);
}

QString makeEntityRecord(PlistNode &records, const QStringList &contactIds, int kind,
                         qint64 negatedEntityId, const Entity &entity)
{
    const QString entityName = iosrecord::itemEntityName(kind);
    if (entityName.isEmpty())
        return QString();
    PlistNode record = PlistNode::newDict();
    record.insert(iosrecord::entityNameKey(), PlistNode::fromString(entityName));
    if (!fillItem(record, kind, entity))
        return QString();

    // A custom label always goes with type "other". Without one, the label code maps through
    // typeString: e.g. a phone with code 2 gets "mobile".
    const QString label = column(entity, 3);
    if (!label.isEmpty()) {
        record.insert(QStringLiteral("label"), PlistNode::fromString(label));
        record.insert(QStringLiteral("type"), PlistNode::fromString(QStringLiteral("other")));
    } else {
        record.insert(QStringLiteral("type"), PlistNode::fromString(iosrecord::typeString(
                                                  kind, entity.code(pim::dataColumn(2)))));
    }
    PlistNode owners = PlistNode::newArray();
    for (const QString &contactId : contactIds)
        owners.append(PlistNode::fromString(contactId));
    record.insert(QStringLiteral("contact"), owners);

    // Example: a new phone entity with _id 456, owned first by contact "-12" and passed
    // negatedEntityId -456, gets "3/-12/-456". An item the phone already knows keeps its src_id.
    const QString recordId = !entity.src_id.isEmpty()
                                 ? entity.src_id
                                 : QStringLiteral("%1/%2/%3")
                                       .arg(QString::number(iosrecord::propertyNumber(kind)),
                                            contactIds.value(0), QString::number(negatedEntityId));
    records.insert(recordId, record);
    return recordId;
}

QString makeEntityRecord(PlistNode &records, const QString &contactId, int kind,
                         qint64 negatedEntityId, const Entity &entity)
{
    return makeEntityRecord(records, QStringList{contactId}, kind, negatedEntityId, entity);
}

bool hasBirthday(const QList<Entity> &events)
{
    for (const Entity &event : events) {
        if (isBirthday(event))
            return true;
    }
    return false;
}

bool inContactRecord(int kind, const Entity &entity)
{
    switch (kind) {
    case pim::ENTITY_NAME:
    case pim::ENTITY_PHOTO:
    case pim::ENTITY_NOTE:
    case pim::ENTITY_ORGANIZATION:
    case pim::ENTITY_NICKNAME:
        return true;
    case pim::ENTITY_EVENT:
        // This is the same test that makes fillItem refuse a dated event. A labelled or undated
        // birthday therefore does not count as held by the contact record.
        return isBirthday(entity) && column(entity, 3).isEmpty() && isoDateTime(entity).isValid();
    default:
        return false;
    }
}
