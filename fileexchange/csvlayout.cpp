/*
 * Turns CSV columns into contact entities in two ways. buildColumns fills, once, a table from
 * exact column names to an entity kind, a label code and the entity columns that receive the label
 * and the text. CsvLayout's constructor matches each header name either against the numbered-group
 * pattern of Google's layouts or against that table, and keeps the column indexes. toContact then
 * merges the cells of named columns that share a kind and label into one entity. It also fills the
 * name and the group from Google's own columns and finishes names, addresses and IM entries. Last,
 * addGroupEntities turns each numbered group into entities.
 */
#include "fileexchange/csvlayout.h"

#include <QDate>
#include <QRegularExpression>

namespace {

const QString kData1 = QStringLiteral("data1");
const QString kData2 = QStringLiteral("data2");
const QString kData3 = QStringLiteral("data3");

// Separates the values of one Google cell ("555-0100 ::: 555-0101").
const QString kValueSeparator = QStringLiteral(" ::: ");

// QHash::insert replaces an existing entry, so a name added twice keeps only its last entry.
void add(QHash<QString, CsvColumn> &table, const QString &name, int type, int label,
         const QString &labelColumn, const QString &valueColumn)
{
    table.insert(name, CsvColumn{type, label, labelColumn, valueColumn});
}

// One column per entry of a label table: prefix + label text + suffix.
void addLabelled(QHash<QString, CsvColumn> &table, const QMap<int, QString> &labels,
                 const QString &prefix, const QString &suffix, int type, const QString &labelColumn,
                 const QString &valueColumn)
{
    // The column name comes from each label's text: with prefix "Tel:", a label code k whose text
    // is T gives the column "Tel:T", which carries label k.
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        add(table, prefix + it.value() + suffix, type, it.key(), labelColumn, valueColumn);
}

QHash<QString, CsvColumn> buildColumns()
{
    using namespace pim;
    const QString d1 = kData1, d2 = kData2;
    const QString none;
    QHash<QString, CsvColumn> t;

    // The program's own layout.
    add(t, QStringLiteral("Prefix"), ENTITY_NAME, 0, none, QStringLiteral("data5"));
    add(t, QStringLiteral("First Name"), ENTITY_NAME, 0, none, d2);
    add(t, QStringLiteral("Middle Name"), ENTITY_NAME, 0, none, QStringLiteral("data4"));
    add(t, QStringLiteral("Last Name"), ENTITY_NAME, 0, none, kData3);
    add(t, QStringLiteral("Suffix"), ENTITY_NAME, 0, none, QStringLiteral("data6"));
    addLabelled(t, phoneLabels(), QStringLiteral("Tel:"), none, ENTITY_PHONE, d2, d1);
    addLabelled(t, emailLabels(), QStringLiteral("Email:"), none, ENTITY_EMAIL, d2, d1);
    add(t, QStringLiteral("Nickname"), ENTITY_NICKNAME, 1, none, d1);
    addLabelled(t, eventLabels(), QStringLiteral("Date:"), none, ENTITY_EVENT, d2, d1);
    add(t, QStringLiteral("Category"), ENTITY_GROUP, 0, none, d2);
    addLabelled(t, imServiceLabels(), QStringLiteral("IM:"), none, ENTITY_IM,
                QStringLiteral("data5"), d1);
    add(t, QStringLiteral("Notes"), ENTITY_NOTE, 0, none, d1);
    // Label 0 is never written, so these three columns only share a key and fill one organization
    // entity: the company in data1, the department in data5 and the job title in data4.
    add(t, QStringLiteral("Company"), ENTITY_ORGANIZATION, 0, d2, d1);
    add(t, QStringLiteral("Department"), ENTITY_ORGANIZATION, 0, d2, QStringLiteral("data5"));
    add(t, QStringLiteral("Job Title"), ENTITY_ORGANIZATION, 0, d2, QStringLiteral("data4"));
    addLabelled(t, relationLabels(), QStringLiteral("Rel:"), none, ENTITY_RELATION, d2, d1);
    // Each of the five parts is added for every address label, giving names such as "Addr:<label
    // text>:City". The parts of one label share a key and so build one address entity.
    const QList<std::pair<const char *, const char *>> addressParts{{":Country", "data10"},
                                                                    {":State", "data8"},
                                                                    {":City", "data7"},
                                                                    {":Street", "data4"},
                                                                    {":Postcode", "data9"}};
    for (const auto &[suffix, column] : addressParts)
        addLabelled(t, addressLabels(), QStringLiteral("Addr:"), QLatin1String(suffix),
                    ENTITY_ADDRESS, d2, QLatin1String(column));
    addLabelled(t, websiteLabels(), QStringLiteral("Url:"), none, ENTITY_WEBSITE, d2, d1);

    // Outlook's layout.
    add(t, QStringLiteral("Title"), ENTITY_NAME, 0, none, QStringLiteral("data5"));
    add(t, QStringLiteral("Web Page"), ENTITY_WEBSITE, 1, d2, d1);
    add(t, QStringLiteral("Birthday"), ENTITY_EVENT, 3, d2, d1);
    add(t, QStringLiteral("Anniversary"), ENTITY_EVENT, 1, d2, d1);
    add(t, QStringLiteral("E-mail Address"), ENTITY_EMAIL, 1, d2, d1);
    add(t, QStringLiteral("E-mail 2 Address"), ENTITY_EMAIL, 2, d2, d1);
    add(t, QStringLiteral("E-mail 3 Address"), ENTITY_EMAIL, 0, d2, d1);
    const QList<std::pair<const char *, int>> phones{
        {"Primary Phone", 12}, {"Home Phone", 1},
        {"Home Phone 2", 1},   {"Mobile Phone", 2},
        {"Pager", 6},          {"Company Main Phone", 10},
        {"Business Phone", 3}, {"Business Phone 2", 17},
        {"Business Fax", 4},   {"Assistant's Phone", 19},
        {"Other Phone", 0},    {"Other Fax", 13},
        {"Home Fax", 5},       {"Callback", 8},
        {"Car Phone", 9},      {"ISDN", 11},
        {"Radio Phone", 14},   {"TTY/TDD Phone", 16},
        {"Telex", 15}};
    // Columns that repeat a type and code share a key and are joined. "Home Phone" holding
    // "555-0100" and "Home Phone 2" holding "555-0101" give one phone entity whose data1 is
    // "555-0100 555-0101".
    for (const auto &[name, code] : phones)
        add(t, QLatin1String(name), ENTITY_PHONE, code, d2, d1);
    const QList<std::pair<const char *, int>> addresses{{"Home", 1}, {"Business", 2}, {"Other", 0}};
    for (const auto &[prefix, code] : addresses) {
        const QString p = QLatin1String(prefix);
        // The three street columns of a prefix all write data4, so "1 Main St" and "Apt 4" become
        // "1 Main St Apt 4". A header with both country spellings joins them the same way.
        for (const char *street : {" Street", " Street 2", " Street 3"})
            add(t, p + QLatin1String(street), ENTITY_ADDRESS, code, d2, QStringLiteral("data4"));
        add(t, p + QStringLiteral(" City"), ENTITY_ADDRESS, code, d2, QStringLiteral("data7"));
        add(t, p + QStringLiteral(" State"), ENTITY_ADDRESS, code, d2, QStringLiteral("data8"));
        add(t, p + QStringLiteral(" Postal Code"), ENTITY_ADDRESS, code, d2,
            QStringLiteral("data9"));
        // Newer Outlook versions write "Country/Region".
        for (const char *country : {" Country", " Country/Region"})
            add(t, p + QLatin1String(country), ENTITY_ADDRESS, code, d2, QStringLiteral("data10"));
    }
    const QList<std::pair<const char *, int>> relations{{"Spouse", 14},
                                                        {"Children", 3},
                                                        {"Manager's Name", 7},
                                                        {"Assistant's Name", 1},
                                                        {"Referred By", 11}};
    for (const auto &[name, code] : relations)
        add(t, QLatin1String(name), ENTITY_RELATION, code, d2, d1);
    add(t, QStringLiteral("Categories"), ENTITY_GROUP, 0, none, d2);

    // Google's layouts: the older name columns, and the newer single organization.
    add(t, QStringLiteral("Given Name"), ENTITY_NAME, 0, none, d2);
    add(t, QStringLiteral("Additional Name"), ENTITY_NAME, 0, none, QStringLiteral("data4"));
    add(t, QStringLiteral("Family Name"), ENTITY_NAME, 0, none, kData3);
    add(t, QStringLiteral("Name Prefix"), ENTITY_NAME, 0, none, QStringLiteral("data5"));
    add(t, QStringLiteral("Name Suffix"), ENTITY_NAME, 0, none, QStringLiteral("data6"));
    add(t, QStringLiteral("Organization Name"), ENTITY_ORGANIZATION, 0, d2, d1);
    add(t, QStringLiteral("Organization Title"), ENTITY_ORGANIZATION, 0, d2,
        QStringLiteral("data4"));
    add(t, QStringLiteral("Organization Department"), ENTITY_ORGANIZATION, 0, d2,
        QStringLiteral("data5"));
    return t;
}

// An unknown kind name yields 0, the QHash default, and the constructor then drops the column.
// Letter case must match exactly.
int groupKind(const QString &name)
{
    using namespace pim;
    static const QHash<QString, int> kinds{{QStringLiteral("Phone"), ENTITY_PHONE},
                                           {QStringLiteral("E-mail"), ENTITY_EMAIL},
                                           {QStringLiteral("Address"), ENTITY_ADDRESS},
                                           {QStringLiteral("Website"), ENTITY_WEBSITE},
                                           {QStringLiteral("Relation"), ENTITY_RELATION},
                                           {QStringLiteral("IM"), ENTITY_IM},
                                           {QStringLiteral("Event"), ENTITY_EVENT},
                                           {QStringLiteral("Organization"), ENTITY_ORGANIZATION}};
    return kinds.value(name);
}

// "555-0100 ::: ::: 555-0101 " gives two trimmed values, and a cell of only blanks gives none. The
// separator needs its spaces, so "a:::b" stays one value.
QStringList splitValues(const QString &cell)
{
    QStringList values;
    for (const QString &value : cell.split(kValueSeparator)) {
        if (!value.trimmed().isEmpty())
            values.append(value.trimmed());
    }
    return values;
}

// Google marks a primary value's type and its system groups with "* ".
QString withoutStar(const QString &text)
{
    // "* Mobile" gives "Mobile", while "*Mobile", without the space, keeps its star.
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(QLatin1String("* ")) ? trimmed.mid(2).trimmed() : trimmed;
}

// Sets data2 from a label text: the table's code, or 0 with the text as custom label.
void setLabel(int type, const QString &text, Entity &e)
{
    // An empty text gives code 0 and no custom label. A text the table lacks, such as "Boat",
    // makes csvLabelCode return -1, so data2 becomes 0 and data3 keeps "Boat".
    const QString label = withoutStar(text);
    const int code = label.isEmpty() ? 0 : csvLabelCode(type, label);
    e.setValue(kData2, code < 0 ? 0 : code);
    if (code < 0)
        e.setValue(kData3, label);
}

// The first group that is not one of Google's own ("* myContacts", "* starred", "myContacts").
QString userGroup(const QString &cell)
{
    // "* myContacts ::: Friends ::: Family" gives "Friends", and the later groups are dropped.
    // Names starting with "*" are skipped whether or not a space follows.
    for (const QString &group : cell.split(kValueSeparator)) {
        const QString name = group.trimmed();
        if (!name.isEmpty() && !name.startsWith(QLatin1Char('*')) &&
            name.compare(QLatin1String("myContacts"), Qt::CaseInsensitive) != 0 &&
            name.compare(QLatin1String("starred"), Qt::CaseInsensitive) != 0)
            return name;
    }
    return QString();
}

} // namespace

const QHash<QString, CsvColumn> &csvColumns()
{
    // The local static is built on the first call only, and C++ runs that initialisation once even
    // when threads race.
    static const QHash<QString, CsvColumn> table = buildColumns();
    return table;
}

int csvLabelCode(int type, const QString &text)
{
    const QMap<int, QString> *labels = labelTableFor(type);
    if (!labels)
        return -1;
    const QString wanted = withoutStar(text);
    // The search runs in ascending code order, so when two codes share a text the smaller code
    // wins.
    for (auto it = labels->cbegin(); it != labels->cend(); ++it) {
        if (it.value().compare(wanted, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return -1;
}

QString csvDateText(const QString &cell)
{
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression slashed(
        QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})$"));
    const QString text = cell.trimmed();
    QDate date;
    if (const auto m = iso.match(text); m.hasMatch()) {
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    } else if (const auto m = slashed.match(text); m.hasMatch()) {
        int month = m.captured(1).toInt();
        int day = m.captured(2).toInt();
        int year = m.captured(3).toInt();
        // Only two zeros mean no date. "0/5/2000" goes on to an invalid QDate and comes back
        // unchanged.
        if (month == 0 && day == 0)
            return QString(); // Outlook's way of writing "no date"
        // Two-digit years pivot at 30: "1/2/29" is 2029 and "1/2/30" is 1930.
        if (m.captured(3).size() == 2)
            year += year < 30 ? 2000 : 1900;
        // "17/5/1980" is swapped to May 17, but an ambiguous "5/6/1980" stays month first as May
        // 6.
        if (month > 12 && day <= 12)
            std::swap(month, day); // written day first
        date = QDate(year, month, day);
    } else {
        return cell;
    }
    // An impossible date such as 1980-02-30 returns the original, untrimmed cell.
    if (!date.isValid())
        return cell;
    return storedDateText(QDateTime(date, QTime(0, 0), Qt::UTC));
}

// "Phone 1 - Value" matches with kind "Phone", number 1 and part Value. "Type" and "Label" both
// map to Part::Type, and "E-mail 2 - Value" matches because kind names may hold hyphens.
CsvLayout::CsvLayout(const QStringList &header)
{
    static const QRegularExpression grouped(
        QStringLiteral("^([A-Za-z-]+) (\\d+) - (Type|Label|Value|Street|City|Region|Postal Code|"
                       "Country|Formatted|Service|Name|Title|Department)$"));
    static const QHash<QString, Part> parts{{QStringLiteral("Type"), Part::Type},
                                            {QStringLiteral("Label"), Part::Type},
                                            {QStringLiteral("Value"), Part::Value},
                                            {QStringLiteral("Street"), Part::Street},
                                            {QStringLiteral("City"), Part::City},
                                            {QStringLiteral("Region"), Part::Region},
                                            {QStringLiteral("Postal Code"), Part::PostalCode},
                                            {QStringLiteral("Country"), Part::Country},
                                            {QStringLiteral("Formatted"), Part::Formatted},
                                            {QStringLiteral("Service"), Part::Service},
                                            {QStringLiteral("Name"), Part::OrgName},
                                            {QStringLiteral("Title"), Part::OrgTitle},
                                            {QStringLiteral("Department"), Part::OrgDepartment}};

    const QHash<QString, CsvColumn> &columns = csvColumns();
    for (int i = 0; i < header.size(); ++i) {
        const QString &name = header.at(i);
        // A name that fits the group pattern never reaches the named table, even when its kind is
        // unknown and the column is dropped.
        if (const auto m = grouped.match(name); m.hasMatch()) {
            if (const int type = groupKind(m.captured(1)))
                m_grouped.append({i, type, m.captured(2).toInt(), parts.value(m.captured(3))});
            continue;
        }
        // When "Name" or a group column appears more than once, the last one wins. Other names
        // missing from csvColumns() are ignored.
        if (name == QLatin1String("Name")) {
            m_displayName = i;
        } else if (name == QLatin1String("Group Membership") || name == QLatin1String("Labels")) {
            m_groups = i;
        } else if (const auto it = columns.constFind(name); it != columns.cend()) {
            // The key "<type>-<label>" is what merges cells in toContact. A header that repeats a
            // column name adds it twice, so both of its cells are joined.
            m_named.append({i, *it, QStringLiteral("%1-%2").arg(it->type).arg(it->label)});
        }
    }
}

Contact CsvLayout::toContact(const QStringList &row) const
{
    const auto cell = [&row](int index) {
        return index >= 0 && index < row.size() ? row.at(index) : QString();
    };

    QMap<QString, Entity> pending;
    for (const NamedCell &named : m_named) {
        QString value = cell(named.index);
        // Dates are converted before the emptiness check, so Outlook's "0/0/00" becomes empty and
        // creates no event.
        if (named.column.type == pim::ENTITY_EVENT)
            value = csvDateText(value);
        if (value.isEmpty())
            continue;
        Entity &e = pending[named.key];
        // A code of 0 is never written, and a column without a label column writes only its text.
        if (!named.column.labelColumn.isEmpty() && named.column.label != 0)
            e.setValue(named.column.labelColumn, named.column.label);
        // Texts for the same data column are joined with a space in header order.
        const QString held = e.text(named.column.valueColumn);
        e.setValue(named.column.valueColumn,
                   held.isEmpty() ? value : held + QLatin1Char(' ') + value);
    }

    const QString nameKey = QStringLiteral("%1-0").arg(pim::ENTITY_NAME);
    const QString displayName = cell(m_displayName).trimmed();
    // pending.value() reads without inserting, so a missing name entity counts as empty. The
    // display name is used only when the name parts compose no full name.
    if (!displayName.isEmpty() && composeFullName(pending.value(nameKey)).isEmpty())
        pending[nameKey].setValue(kData2, displayName);
    const QString groupKey = QStringLiteral("%1-0").arg(pim::ENTITY_GROUP);
    const QString group = userGroup(cell(m_groups));
    // Google's group cell counts only when no Category or Categories column gave the group entity
    // a text.
    if (!group.isEmpty() && pending.value(groupKey).text(kData2).isEmpty())
        pending[groupKey].setValue(kData2, group);

    Contact contact;
    // pending is ordered by its string key, so "12-0" comes before "2-1". The type is read back
    // from the text before the first hyphen.
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        const int type = it.key().section(QLatin1Char('-'), 0, 0).toInt();
        Entity &e = it.value();
        if (type == pim::ENTITY_NAME) {
            contact.full_name = composeFullName(e);
            e.setValue(kData1, contact.full_name);
        } else if (type == pim::ENTITY_ADDRESS) {
            e.setValue(kData1, formatAddress(e));
        } else if (type == pim::ENTITY_IM) {
            e.setValue(kData2, 1);
        }
        contact.entities[type].append(e);
    }

    QMap<GroupKey, QMap<Part, QString>> groups;
    for (const GroupCell &grouped : m_grouped) {
        const QString value = cell(grouped.index);
        // Blank cells are dropped, but kept values are not trimmed here. If two columns fill one
        // part, such as "Phone 1 - Type" and "Phone 1 - Label", the later column's value stays.
        if (!value.trimmed().isEmpty())
            groups[GroupKey{grouped.type, grouped.number}].insert(grouped.part, value);
    }
    // Group entities follow the named ones in each kind's list, ordered by kind and then group
    // number.
    addGroupEntities(groups, contact);
    return contact;
}

void CsvLayout::addGroupEntities(const QMap<GroupKey, QMap<Part, QString>> &groups,
                                 Contact &contact) const
{
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const int type = it.key().type;
        const QMap<Part, QString> &parts = it.value();
        const QString typeText = parts.value(Part::Type);
        QList<Entity> made;
        // An address group gives at most one entity. data1 takes the formatted parts, or the
        // Formatted cell when the parts format to nothing.
        if (type == pim::ENTITY_ADDRESS) {
            Entity e;
            const QList<std::pair<Part, const char *>> fields{{Part::Street, "data4"},
                                                              {Part::City, "data7"},
                                                              {Part::Region, "data8"},
                                                              {Part::PostalCode, "data9"},
                                                              {Part::Country, "data10"}};
            for (const auto &[part, column] : fields) {
                if (parts.contains(part))
                    e.setValue(QLatin1String(column), parts.value(part));
            }
            const QString formatted = formatAddress(e);
            e.setValue(kData1, formatted.isEmpty() ? parts.value(Part::Formatted) : formatted);
            // A group holding only a type, such as just "Address 1 - Type", makes no entity.
            if (e.text(kData1).isEmpty())
                continue;
            setLabel(type, typeText, e);
            made.append(e);
        } else if (type == pim::ENTITY_ORGANIZATION) {
            Entity e;
            const QList<std::pair<Part, const char *>> fields{{Part::OrgName, "data1"},
                                                              {Part::OrgTitle, "data4"},
                                                              {Part::OrgDepartment, "data5"}};
            for (const auto &[part, column] : fields) {
                if (parts.contains(part))
                    e.setValue(QLatin1String(column), parts.value(part).trimmed());
            }
            if (!e.values.isEmpty())
                made.append(e);
        } else {
            // Each value of the Value cell becomes its own entity with the group's label. "*
            // Mobile" with "555-0100 ::: 555-0101" gives two phone entities, and a group without a
            // Value cell gives none.
            for (QString value : splitValues(parts.value(Part::Value))) {
                if (type == pim::ENTITY_EVENT)
                    value = csvDateText(value);
                Entity e;
                e.setValue(kData1, value);
                setLabel(type, typeText, e);
                if (type == pim::ENTITY_IM) {
                    // The service text is matched by QMap::key with exact letter case, unlike
                    // csvLabelCode. An unknown text stores 0 in data5 and the text in data6, and
                    // an empty one leaves data5 unset.
                    const QString service = parts.value(Part::Service).trimmed();
                    const int code = service.isEmpty() ? -1 : imServiceLabels().key(service, -1);
                    if (code >= 0) {
                        e.setValue(QStringLiteral("data5"), code);
                    } else if (!service.isEmpty()) {
                        e.setValue(QStringLiteral("data5"), 0);
                        e.setValue(QStringLiteral("data6"), service);
                    }
                }
                made.append(e);
            }
        }
        contact.entities[type].append(made);
    }
}
