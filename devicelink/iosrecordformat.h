#pragma once

#include <QMap>
#include <QString>

// The phone's contact record format, shared by the reader (records to contacts) and the writer
// (contacts to records): entity names, item kinds and the "type" / "service" vocabularies.
namespace iosrecord {

// A record key and the entity column ("data<column>") it fills.
struct KeyColumn
{
    const char *key;
    int column;
};

// Contact record keys of the name entity.
inline constexpr KeyColumn nameKeys[] = {
    {"first name", 2},     {"first name yomi", 7}, {"middle name", 4}, {"last name", 3},
    {"last name yomi", 8}, {"title", 5},           {"suffix", 6},
};
// Contact record keys of the organization entity.
inline constexpr KeyColumn organizationKeys[] = {
    {"company name", 1}, {"department", 5}, {"job title", 4}};
// Street address record keys besides "label", "type" and "contact".
inline constexpr KeyColumn addressKeys[] = {
    {"street", 4},      {"city", 7},     {"state", 8},
    {"postal code", 9}, {"country", 10}, {"country code", 11},
};

const QString &entityNameKey();     // "com.apple.syncservices.RecordEntityName"
const QString &contactEntityName(); // "com.apple.contacts.Contact"

// The entity kind (pim::ENTITY_*) of an item record's entity name; 0 for any other name.
int itemKind(const QString &entityName);
// The entity name of an item kind; empty for a kind that has no item record.
QString itemEntityName(int kind);
// The property number that starts a temporary item identifier ("3/12/-456" for a phone).
int propertyNumber(int kind);

// Device "type" string -> label code (data2) of an item kind; empty for other kinds.
const QMap<QString, int> &typeCodes(int kind);
// The "type" string for a label code; "other" for a code without one.
QString typeString(int kind, int code);

// IM "service" string -> service code (data5).
const QMap<QString, int> &serviceCodes();
// The "service" string for a service code; empty for a code without one.
QString serviceString(int code);

} // namespace iosrecord
