/*
 * Holds the tables that link the store's entity kinds to the phone's item records: the entity
 * name, the property number that starts a temporary item identifier, and the "type" strings of
 * each label code. It also holds the IM service codes. Every lookup scans one static seven-row
 * table that is built on first use. A kind without a row gets 0, an empty name or an empty map.
 */
#include "devicelink/iosrecordformat.h"

#include "store/contact.h"

#include <array>

namespace iosrecord {

namespace {

// One item kind's row. kind is a pim::ENTITY_* value and entityName is the record's entity name.
// property leads a temporary identifier, and types maps "type" strings to label codes.
struct ItemFormat
{
    int kind;
    QString entityName;
    int property;
    QMap<QString, int> types;
};

const std::array<ItemFormat, 7> &itemFormats()
{
    // The table is built once, on the first call, and never changed, so references and pointers
    // into it stay valid for the whole run.
    static const std::array<ItemFormat, 7> formats{{
        {pim::ENTITY_PHONE,
         QStringLiteral("com.apple.contacts.Phone Number"),
         3,
         {{QStringLiteral("mobile"), 2},
          {QStringLiteral("home"), 1},
          {QStringLiteral("work"), 3},
          {QStringLiteral("main"), 12},
          {QStringLiteral("home fax"), 5},
          {QStringLiteral("work fax"), 4},
          {QStringLiteral("pager"), 6},
          {QStringLiteral("other"), 0}}},
        {pim::ENTITY_EMAIL,
         QStringLiteral("com.apple.contacts.Email Address"),
         4,
         {{QStringLiteral("home"), 1}, {QStringLiteral("work"), 2}, {QStringLiteral("other"), 0}}},
        {pim::ENTITY_ADDRESS,
         QStringLiteral("com.apple.contacts.Street Address"),
         5,
         {{QStringLiteral("home"), 1}, {QStringLiteral("work"), 2}, {QStringLiteral("other"), 0}}},
        {pim::ENTITY_EVENT,
         QStringLiteral("com.apple.contacts.Date"),
         12,
         {{QStringLiteral("anniversary"), 1}, {QStringLiteral("other"), 0}}},
        {pim::ENTITY_IM,
         QStringLiteral("com.apple.contacts.IM"),
         13,
         {{QStringLiteral("home"), 1}, {QStringLiteral("work"), 2}, {QStringLiteral("other"), 0}}},
        {pim::ENTITY_WEBSITE,
         QStringLiteral("com.apple.contacts.URL"),
         22,
         {{QStringLiteral("home page"), 1},
          {QStringLiteral("home"), 4},
          {QStringLiteral("work"), 5},
          {QStringLiteral("other"), 0}}},
        {pim::ENTITY_RELATION,
         QStringLiteral("com.apple.contacts.Related Name"),
         23,
         {{QStringLiteral("assistant"), 1},
          {QStringLiteral("brother"), 2},
          {QStringLiteral("child"), 3},
          {QStringLiteral("father"), 5},
          {QStringLiteral("friend"), 6},
          {QStringLiteral("manager"), 7},
          {QStringLiteral("mother"), 8},
          {QStringLiteral("parent"), 9},
          {QStringLiteral("partner"), 10},
          {QStringLiteral("sister"), 13},
          {QStringLiteral("spouse"), 14},
          {QStringLiteral("other"), 0}}},
    }};
    return formats;
}

// The result points into the static table. It is nullptr for a kind without an item record, such
// as pim::ENTITY_NAME.
const ItemFormat *formatOf(int kind)
{
    for (const ItemFormat &format : itemFormats()) {
        if (format.kind == kind)
            return &format;
    }
    return nullptr;
}

} // namespace

const QString &entityNameKey()
{
    static const QString key = QStringLiteral("com.apple.syncservices.RecordEntityName");
    return key;
}

const QString &contactEntityName()
{
    static const QString name = QStringLiteral("com.apple.contacts.Contact");
    return name;
}

int itemKind(const QString &entityName)
{
    for (const ItemFormat &format : itemFormats()) {
        if (format.entityName == entityName)
            return format.kind;
    }
    return 0;
}

QString itemEntityName(int kind)
{
    const ItemFormat *format = formatOf(kind);
    return format ? format->entityName : QString();
}

int propertyNumber(int kind)
{
    const ItemFormat *format = formatOf(kind);
    return format ? format->property : 0;
}

const QMap<QString, int> &typeCodes(int kind)
{
    // The static empty map lets the function return a reference that outlives the call when the
    // kind has no row.
    static const QMap<QString, int> none;
    const ItemFormat *format = formatOf(kind);
    return format ? format->types : none;
}

QString typeString(int kind, int code)
{
    // QMap::key gives the first key, in key order, whose value equals code. A code missing from
    // the kind's map, e.g. 9 for a phone, gives "other", and so does 0.
    return typeCodes(kind).key(code, QStringLiteral("other"));
}

const QMap<QString, int> &serviceCodes()
{
    static const QMap<QString, int> codes{
        {QStringLiteral("aim"), 1},       {QStringLiteral("msn"), 2},
        {QStringLiteral("yahoo"), 3},     {QStringLiteral("skype"), 4},
        {QStringLiteral("qq"), 5},        {QStringLiteral("googletalk"), 6},
        {QStringLiteral("icq"), 7},       {QStringLiteral("jabber"), 8},
        {QStringLiteral("gadugadu"), 10}, {QStringLiteral("facebook"), 11},
    };
    return codes;
}

QString serviceString(int code)
{
    // There is no default here, so a code with no service string, e.g. 9, gives an empty string.
    return serviceCodes().key(code);
}

} // namespace iosrecord
