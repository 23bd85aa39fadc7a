#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

// The in-memory contact model. It mirrors the local database row for row: a Contact is a row of
// table "contact", each Entity a row of table "data", and an entity keeps its values under the
// database's column names "data1" … "data15". What a column means depends on the entity's kind.

namespace pim {
// Entity kinds, stored in the "type" column of table "data". No other codes exist.
inline constexpr int ENTITY_NAME = 1;  // data1 full name, data2 first, data3 last, data4 middle,
                                       // data5 title, data6 suffix, data7/data8 phonetic first/last
inline constexpr int ENTITY_PHOTO = 2; // data15 image bytes, data4 photoDigest(data15)
inline constexpr int ENTITY_PHONE = 3; // data1 number, data2 label code, data3 custom label
inline constexpr int ENTITY_EMAIL = 4; // data1 address, data2 label code, data3 custom label
inline constexpr int ENTITY_NICKNAME = 5; // data1 nickname (data2, data3 kept and copied)
inline constexpr int ENTITY_EVENT = 6; // data1 ISO date-time, data2 label code, data3 custom label
inline constexpr int ENTITY_GROUP = 7; // data1 group _id in decimal, data2 group name
inline constexpr int ENTITY_IM = 8;    // data1 user, data2 label, data3 custom label,
                                       // data5 service code, data6 custom service
inline constexpr int ENTITY_NOTE = 9;  // data1 note text
inline constexpr int ENTITY_ORGANIZATION =
    10;                                    // data1 company, data2 label, data3 custom label,
                                           // data4 job title, data5 department (data6, 7, 9 kept)
inline constexpr int ENTITY_RELATION = 11; // data1 name, data2 label code, data3 custom label
inline constexpr int ENTITY_ADDRESS = 12;  // data1 whole text, data2 label, data3 custom label,
                                           // data4 street, data7 city, data8 region, data9 postal
                                           // code, data10 country, data11 country code
inline constexpr int ENTITY_WEBSITE = 13;  // data1 URL, data2 label code, data3 custom label

inline constexpr int ENTITY_FIRST = ENTITY_NAME;
inline constexpr int ENTITY_LAST = ENTITY_WEBSITE;

// The columns a local database writes and reads for a kind, in ascending column order
// (for instance {"data1", "data2", "data3"} for phones). Empty for an unknown code.
const QStringList &entityColumns(int type);

// The column name "data<n>" for n in 1 … 15, shared (no allocation per call).
const QString &dataColumn(int n);
} // namespace pim

// One data item of a contact. Its kind is not a member: it is the key under which the entity
// sits in Contact::entities (and the "type" column of its row).
struct Entity
{
    Entity() = default;
    Entity(qint64 id, const QString &srcId) : _id(id), src_id(srcId) {}

    // The stored variant, or an invalid QVariant when the column is absent. Never inserts a key.
    QVariant value(const QString &column) const { return values.value(column); }
    // Inserts or replaces the column's value.
    void setValue(const QString &column, const QVariant &v) { values.insert(column, v); }
    bool hasValue(const QString &column) const { return values.contains(column); }
    // The column's text form: empty for an absent value, decimal text for a number.
    QString text(const QString &column) const;
    // The column read as a label code: integer conversion, 0 for absent or non-numeric text.
    int code(const QString &column) const;

    bool operator==(const Entity &o) const
    {
        return _id == o._id && src_id == o.src_id && values == o.values;
    }
    bool operator!=(const Entity &o) const { return !(*this == o); }

    qint64 _id = 0;                 // row id in table "data"; 0 while not stored
    QString src_id;                 // identifier of the item at its source; empty when none
    QMap<QString, QVariant> values; // "data1" … "data15"
};

using EntityMap = QMap<int, QList<Entity>>; // type code → entities of that kind, in insertion order

struct Contact
{
    Contact() = default;
    Contact(qint64 id, const QString &srcId, const QString &fullName)
        : _id(id), src_id(srcId), full_name(fullName)
    {}

    // The entities of one kind; empty when the contact has none (a missing key and an empty list
    // read alike).
    QList<Entity> entitiesOf(int type) const { return entities.value(type); }

    bool operator==(const Contact &o) const
    {
        return _id == o._id && src_id == o.src_id && full_name == o.full_name &&
               entities == o.entities;
    }
    bool operator!=(const Contact &o) const { return !(*this == o); }

    qint64 _id = 0;    // row id in table "contact"; 0 while not stored
    QString src_id;    // identifier of the record at its source; empty when none
    QString full_name; // display name, sort key and duplicate key
    EntityMap entities;
};

struct ContactGroup
{
    ContactGroup() = default;
    ContactGroup(qint64 id, const QString &groupName) : _id(id), name(groupName) {}

    bool operator==(const ContactGroup &o) const { return _id == o._id && name == o.name; }
    bool operator!=(const ContactGroup &o) const { return !(*this == o); }

    qint64 _id = 0;
    QString name;
};

Q_DECLARE_METATYPE(Entity)
Q_DECLARE_METATYPE(Contact)
Q_DECLARE_METATYPE(ContactGroup)

// Label tables: code → text, iterated in ascending code order (0 "Other" first). Built once on
// first use (safe when several threads ask at once) and read-only afterwards.
const QMap<int, QString> &phoneLabels();
const QMap<int, QString> &emailLabels();
const QMap<int, QString> &imTypeLabels();
const QMap<int, QString> &imServiceLabels();
const QMap<int, QString> &eventLabels();
const QMap<int, QString> &websiteLabels();
const QMap<int, QString> &addressLabels();
const QMap<int, QString> &relationLabels();
const QMap<int, QString> &organizationLabels();

// The label table of a kind (phone, e-mail, event, IM type, organization, relation, address,
// website), or nullptr for a kind without one.
const QMap<int, QString> *labelTableFor(int type);

// The label text of an entity of a labelled kind: data3 when non-empty, else the table's text for
// the code in data2, else empty (unknown code, or a kind without a table).
QString entityLabel(int type, const Entity &e);
// The service text of an IM entity: data6 when non-empty, else the IM service table's text for
// the code in data5, else empty.
QString imServiceLabel(const Entity &e);

// Dates (event data1) are stored as ISO 8601 text without a zone, "1980-05-17T00:00:00", and name
// that moment in UTC. Conversions never go through the local time zone, so a birthday is the
// same calendar day wherever the program runs, and a date read from a phone or a backup is
// stored exactly as it came. A date without a time of day is stored at midnight.
QString storedDateText(const QDateTime &moment);
// The moment a stored text names: a text without a zone is read as UTC; one with a zone ("Z",
// "+02:00") keeps it. A date alone is midnight. Invalid when the text is not a date.
QDateTime storedDateTime(const QString &text);

// Title, first, middle, last, suffix, single-space separated, trimmed. Phonetic names never take
// part.
QString composeFullName(const Entity &nameEntity);
// Up to three lines: street; "city, region postal"; country. Trimmed as a whole.
QString formatAddress(const Entity &addressEntity);
// MD5 of the bytes, Base64 encoded (24 characters).
QString photoDigest(const QByteArray &bytes);
// Print order of a phone by its label code: Mobile 10, Main 20, Home 30, Work 40, anything else
// 100.
int phoneRank(const Entity &phone);
bool phoneLessThan(const Entity &a, const Entity &b);
// Compares full names by UTF-16 code units, case-sensitively.
bool contactLessThan(const Contact &a, const Contact &b);
