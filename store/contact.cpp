/*
 * Shared helpers of the contact model: column-name tables, typed reads of an entity's values,
 * label tables with their lookup by kind, and text forms built from entities (full name, address,
 * photo digest, stored dates). Every table is a function-local static built on first call and
 * returned by reference, so callers read shared data without copying it. entityLabel and
 * imServiceLabel read a custom text first. Only then do they fall back to a table through
 * Entity::code, whose 0 for an absent or non-numeric value lands on the "Other" entry that each
 * table holds.
 */
#include "store/contact.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <array>

namespace pim {

const QString &dataColumn(int n)
{
    // Slot 0 stays empty so that a column number indexes the array directly: names[3] is "data3".
    static const std::array<QString, 16> names = [] {
        std::array<QString, 16> a;
        for (int i = 1; i < 16; ++i)
            a[i] = QStringLiteral("data%1").arg(i);
        return a;
    }();
    // Callers must pass 1 … 15; Q_ASSERT checks this only in debug builds.
    Q_ASSERT(n >= 1 && n <= 15);
    return names[n];
}

const QStringList &entityColumns(int type)
{
    // Indexed by the type code itself, so slot 0 stays an empty list; a phone (3) reads lists[3],
    // {"data1", "data2", "data3"}.
    static const std::array<QStringList, ENTITY_LAST + 1> lists = [] {
        const auto cols = [](std::initializer_list<int> numbers) {
            QStringList l;
            for (int n : numbers)
                l << dataColumn(n);
            return l;
        };
        std::array<QStringList, ENTITY_LAST + 1> a;
        a[ENTITY_NAME] = cols({1, 2, 3, 4, 5, 6, 7, 8});
        a[ENTITY_PHOTO] = cols({4, 15});
        a[ENTITY_PHONE] = cols({1, 2, 3});
        a[ENTITY_EMAIL] = cols({1, 2, 3});
        a[ENTITY_NICKNAME] = cols({1, 2, 3});
        a[ENTITY_EVENT] = cols({1, 2, 3});
        a[ENTITY_GROUP] = cols({1, 2});
        a[ENTITY_IM] = cols({1, 2, 3, 5, 6});
        a[ENTITY_NOTE] = cols({1});
        a[ENTITY_ORGANIZATION] = cols({1, 2, 3, 4, 5, 6, 7, 9});
        a[ENTITY_RELATION] = cols({1, 2, 3});
        a[ENTITY_ADDRESS] = cols({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        a[ENTITY_WEBSITE] = cols({1, 2, 3});
        return a;
    }();
    static const QStringList none;
    // Codes outside ENTITY_FIRST … ENTITY_LAST, 0 included, get the shared empty list instead of
    // indexing the array.
    return (type >= ENTITY_FIRST && type <= ENTITY_LAST) ? lists[type] : none;
}

} // namespace pim

QString Entity::text(const QString &column) const
{
    // constFind reads without inserting a key. An absent column yields a null QString; a present
    // value yields its QVariant text form, so an integer 12 reads "12".
    const auto it = values.constFind(column);
    return it == values.cend() ? QString() : it->toString();
}

int Entity::code(const QString &column) const
{
    const auto it = values.constFind(column);
    if (it == values.cend())
        return 0;
    // "12" reads 12. An absent column or text like "abc" fails the conversion and reads 0, which
    // every label table maps to "Other".
    bool ok = false;
    const int v = it->toInt(&ok);
    return ok ? v : 0;
}

// Function-local statics: C++ guarantees one thread builds each table while others wait.
const QMap<int, QString> &phoneLabels()
{
    static const QMap<int, QString> t{
        {1, QStringLiteral("Home")},          {2, QStringLiteral("Mobile")},
        {3, QStringLiteral("Work")},          {4, QStringLiteral("Work Fax")},
        {5, QStringLiteral("Home Fax")},      {6, QStringLiteral("Pager")},
        {8, QStringLiteral("Callback")},      {9, QStringLiteral("Car")},
        {10, QStringLiteral("Company Main")}, {11, QStringLiteral("ISDN")},
        {12, QStringLiteral("Main")},         {13, QStringLiteral("Other Fax")},
        {14, QStringLiteral("Radio")},        {15, QStringLiteral("Telex")},
        {16, QStringLiteral("TTY TDD")},      {17, QStringLiteral("Work Mobile")},
        {18, QStringLiteral("Work Pager")},   {19, QStringLiteral("Assistant")},
        {20, QStringLiteral("MMS")},          {0, QStringLiteral("Other")}};
    return t;
}

const QMap<int, QString> &emailLabels()
{
    static const QMap<int, QString> t{{1, QStringLiteral("Home")},
                                      {2, QStringLiteral("Work")},
                                      {4, QStringLiteral("Mobile")},
                                      {0, QStringLiteral("Other")}};
    return t;
}

const QMap<int, QString> &imTypeLabels()
{
    static const QMap<int, QString> t{
        {1, QStringLiteral("Home")}, {2, QStringLiteral("Work")}, {0, QStringLiteral("Other")}};
    return t;
}

const QMap<int, QString> &imServiceLabels()
{
    static const QMap<int, QString> t{
        {1, QStringLiteral("AIM")},         {2, QStringLiteral("MSN")},
        {3, QStringLiteral("Yahoo")},       {4, QStringLiteral("Skype")},
        {5, QStringLiteral("QQ")},          {6, QStringLiteral("Google Talk")},
        {7, QStringLiteral("ICQ")},         {8, QStringLiteral("Jabber")},
        {9, QStringLiteral("Net Meeting")}, {10, QStringLiteral("Gadu Gadu")},
        {11, QStringLiteral("Facebook")},   {0, QStringLiteral("Other")}};
    return t;
}

const QMap<int, QString> &eventLabels()
{
    static const QMap<int, QString> t{{1, QStringLiteral("Anniversary")},
                                      {3, QStringLiteral("Birthday")},
                                      {0, QStringLiteral("Other")}};
    return t;
}

const QMap<int, QString> &websiteLabels()
{
    static const QMap<int, QString> t{{1, QStringLiteral("Home page")}, {2, QStringLiteral("Blog")},
                                      {3, QStringLiteral("Profile")},   {4, QStringLiteral("Home")},
                                      {5, QStringLiteral("Work")},      {6, QStringLiteral("FTP")},
                                      {0, QStringLiteral("Other")}};
    return t;
}

const QMap<int, QString> &addressLabels()
{
    static const QMap<int, QString> t{
        {1, QStringLiteral("Home")}, {2, QStringLiteral("Work")}, {0, QStringLiteral("Other")}};
    return t;
}

const QMap<int, QString> &relationLabels()
{
    static const QMap<int, QString> t{
        {1, QStringLiteral("Assistant")},    {2, QStringLiteral("Brother")},
        {3, QStringLiteral("Child")},        {4, QStringLiteral("Domestic Partner")},
        {5, QStringLiteral("Father")},       {6, QStringLiteral("Friend")},
        {7, QStringLiteral("Manager")},      {8, QStringLiteral("Mother")},
        {9, QStringLiteral("Parent")},       {10, QStringLiteral("Partner")},
        {11, QStringLiteral("Referred by")}, {12, QStringLiteral("Relative")},
        {13, QStringLiteral("Sister")},      {14, QStringLiteral("Spouse")},
        {0, QStringLiteral("Other")}};
    return t;
}

const QMap<int, QString> &organizationLabels()
{
    static const QMap<int, QString> t{{1, QStringLiteral("Work")}, {0, QStringLiteral("Other")}};
    return t;
}

// Name, photo, nickname, group and note get nullptr. For an IM this returns the type table; the
// service table is reached only through imServiceLabel.
const QMap<int, QString> *labelTableFor(int type)
{
    switch (type) {
    case pim::ENTITY_PHONE:
        return &phoneLabels();
    case pim::ENTITY_EMAIL:
        return &emailLabels();
    case pim::ENTITY_EVENT:
        return &eventLabels();
    case pim::ENTITY_IM:
        return &imTypeLabels();
    case pim::ENTITY_ORGANIZATION:
        return &organizationLabels();
    case pim::ENTITY_RELATION:
        return &relationLabels();
    case pim::ENTITY_ADDRESS:
        return &addressLabels();
    case pim::ENTITY_WEBSITE:
        return &websiteLabels();
    default:
        return nullptr;
    }
}

QString entityLabel(int type, const Entity &e)
{
    // A phone whose data3 is "Lab" reads "Lab" whatever its code. With no data3 and data2 2 it
    // reads "Mobile". With data2 7, which the phone table lacks, QMap::value gives an empty
    // string. With data2 absent, code 0 gives "Other".
    const QString custom = e.text(pim::dataColumn(3));
    if (!custom.isEmpty())
        return custom;
    const QMap<int, QString> *table = labelTableFor(type);
    return table ? table->value(e.code(pim::dataColumn(2))) : QString();
}

QString imServiceLabel(const Entity &e)
{
    // Same precedence as entityLabel, applied to the service columns data6 and data5.
    const QString custom = e.text(pim::dataColumn(6));
    if (!custom.isEmpty())
        return custom;
    return imServiceLabels().value(e.code(pim::dataColumn(5)));
}

QString composeFullName(const Entity &e)
{
    // Title "Dr", first "Ann" and last "Lee" give "Dr Ann Lee"; an empty title leaves a leading
    // space that trimmed() removes.
    QString name = e.text(pim::dataColumn(5));
    for (int n : {2, 4, 3, 6}) {
        const QString part = e.text(pim::dataColumn(n));
        if (!part.isEmpty())
            name += QLatin1Char(' ') + part;
    }
    return name.trimmed();
}

QString formatAddress(const Entity &e)
{
    QString text = e.text(pim::dataColumn(4));
    const QString city = e.text(pim::dataColumn(7));
    const QString region = e.text(pim::dataColumn(8));
    const QString postal = e.text(pim::dataColumn(9));
    const QString country = e.text(pim::dataColumn(10));
    // Street "1 Main St", city "Springfield" and postal "12345" give "1 Main St\nSpringfield,
    // 12345". A postal code with neither city nor region is not printed. The comma appears only
    // when something follows the city on its line.
    if (!city.isEmpty() || !region.isEmpty()) {
        text += QLatin1Char('\n');
        text += city;
        if (!city.isEmpty() && (!region.isEmpty() || !postal.isEmpty()))
            text += QLatin1Char(',');
        if (!region.isEmpty())
            text += QLatin1Char(' ') + region;
        if (!postal.isEmpty())
            text += QLatin1Char(' ') + postal;
    }
    if (!country.isEmpty())
        text += QLatin1Char('\n') + country;
    // An empty street leaves a leading newline, which trimming removes.
    return text.trimmed();
}

QString photoDigest(const QByteArray &bytes)
{
    // MD5 gives 16 bytes, which Base64 writes as 24 characters.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64());
}

int phoneRank(const Entity &phone)
{
    // Codes follow phoneLabels: 2 Mobile, 12 Main, 1 Home, 3 Work. Every other code, 0 included,
    // shares rank 100.
    switch (phone.code(pim::dataColumn(2))) {
    case 2:
        return 10;
    case 12:
        return 20;
    case 1:
        return 30;
    case 3:
        return 40;
    default:
        return 100;
    }
}

bool phoneLessThan(const Entity &a, const Entity &b)
{
    // Phones of equal rank compare equal, so only a stable sort keeps their given order.
    return phoneRank(a) < phoneRank(b);
}

bool contactLessThan(const Contact &a, const Contact &b)
{
    // QString's operator< compares UTF-16 code units, case-sensitively.
    return a.full_name < b.full_name;
}

QString storedDateText(const QDateTime &moment)
{
    if (!moment.isValid())
        return QString();
    // Converting to UTC first names the same moment from any zone: 2020-03-01 01:30 at +02:00
    // becomes "2020-02-29T23:30:00". The format drops milliseconds.
    const QDateTime utc = moment.toUTC();
    return utc.date().toString(Qt::ISODate) + QLatin1Char('T') +
           utc.time().toString(QStringLiteral("HH:mm:ss"));
}

QDateTime storedDateTime(const QString &text)
{
    // Matches a trailing "Z", "+02", "+0200" or "+02:00".
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d\\d(:?\\d\\d)?)$"));
    const QString trimmed = text.trimmed();
    const qsizetype t = trimmed.indexOf(QLatin1Char('T'));
    // The zone is sought only from the "T" on, because the whole of "1980-05-17" would match
    // through its trailing "-17". A text starting with "T" (t is 0) falls through and fails as a
    // date.
    if (t > 0 && zone.match(trimmed.mid(t)).hasMatch())
        return QDateTime::fromString(trimmed, Qt::ISODate);
    // Date and time are read apart and joined in UTC: read as a local time first, a moment that
    // the local zone skips (a change to summer time at midnight) would move.
    const QDate date = QDate::fromString(t > 0 ? trimmed.left(t) : trimmed, Qt::ISODate);
    // "1980-05-17" (t is -1) takes midnight; "1980-05-17T08:30:00" splits at index 10 into date
    // and time.
    const QTime time = t > 0 ? QTime::fromString(trimmed.mid(t + 1), Qt::ISODate) : QTime(0, 0);
    // Either part failing to parse, for instance month 13, makes the whole result invalid.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}
