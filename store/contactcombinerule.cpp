/*
 * Builds the local and per-device merge rule tables as lazily built statics, which
 * TableCombineRule copies and then answers from by type code. It also defines the value equality
 * that merges use and an index that finds matching entities quickly. combineValuesEqual decides
 * equality for one column, and combineEqualOn applies it across a column list. CombineMatchIndex
 * reaches the same decision through a hashed text key for entities whose values are all text or
 * absent, and falls back to combineEqualOn for the rest. It returns the earliest matching
 * position.
 */
#include "store/contactcombinerule.h"

#include <optional>

namespace {

using RuleTable = QHash<int, CombineRuleRow>;

// Column lists written as the tables read, for instance cols({1, 5, 4}) is data1, data5, data4.
QStringList cols(std::initializer_list<int> numbers)
{
    QStringList l;
    for (int n : numbers)
        l << pim::dataColumn(n);
    return l;
}

const RuleTable &localTable()
{
    // Each row gives significant, match, compare and merge columns, then single. An address
    // matches on its whole text in data1 but counts as changed when any part, its label included,
    // differs.
    static const RuleTable table = [] {
        using namespace pim;
        RuleTable t;
        t[ENTITY_PHOTO] = {cols({4}), cols({4}), cols({4}), cols({4, 15}), true};
        t[ENTITY_PHONE] = {cols({1}), cols({1}), cols({1, 2, 3}), cols({1, 2, 3}), false};
        t[ENTITY_EMAIL] = {cols({1}), cols({1}), cols({1, 2, 3}), cols({1, 2, 3}), false};
        t[ENTITY_NICKNAME] = {cols({1}), cols({1}), cols({1}), cols({1}), true};
        t[ENTITY_EVENT] = {cols({1}), cols({1}), cols({1, 2, 3}), cols({1, 2, 3}), false};
        t[ENTITY_GROUP] = {cols({1}), cols({1}), cols({1}), cols({1, 2}), true};
        t[ENTITY_IM] = {cols({1}), cols({1, 5, 6}), cols({1, 5, 6, 2, 3}), cols({1, 5, 6, 2, 3}),
                        false};
        t[ENTITY_NOTE] = {cols({1}), cols({1}), cols({1}), cols({1}), false};
        t[ENTITY_ORGANIZATION] = {cols({1, 5, 4}), cols({1, 5, 4}), cols({1, 5, 4}),
                                  cols({1, 5, 4}), true};
        t[ENTITY_RELATION] = {cols({1}), cols({1}), cols({1, 2, 3}), cols({1, 2, 3}), false};
        t[ENTITY_ADDRESS] = {cols({1}), cols({1}), cols({10, 11, 8, 7, 4, 9, 2, 3}),
                             cols({1, 10, 11, 8, 7, 4, 9, 2, 3}), false};
        t[ENTITY_WEBSITE] = {cols({1}), cols({1}), cols({1, 2, 3}), cols({1, 2, 3}), false};
        return t;
    }();
    return table;
}

const RuleTable &deviceTable()
{
    static const RuleTable table = [] {
        using namespace pim;
        // Starts from a copy of the local table, so only differing rows are restated.
        RuleTable t = localTable();
        // What differs on a phone: no groups; the nickname carries data2 and data3; one note;
        // an IM account is user plus service code; events and relations keep their label apart.
        t.remove(ENTITY_GROUP);
        t[ENTITY_NICKNAME] = {cols({1}), cols({1}), cols({1}), cols({1, 2, 3}), true};
        t[ENTITY_NOTE] = {cols({1}), cols({1}), cols({1}), cols({1}), true};
        t[ENTITY_IM] = {cols({1}), cols({1, 5}), cols({1, 5, 2, 3}), cols({1, 5, 2, 3}), false};
        t[ENTITY_EVENT] = {cols({1}), cols({1, 2}), cols({1, 2, 3}), cols({1, 2, 3}), false};
        t[ENTITY_RELATION] = {cols({1}), cols({1, 2}), cols({1, 2, 3}), cols({1, 2, 3}), false};
        return t;
    }();
    return table;
}

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// The values of `columns` as one text: "-" for an absent value, else the length, ":" and the
// text. For an incoming entity the text is any value's text form, which is how a stored text
// compares with it (combineValuesEqual); a stored entity holding anything but text gets none.
std::optional<QString> matchKey(const Entity &entity, const QStringList &columns, bool incoming)
{
    QString key;
    for (const QString &column : columns) {
        const auto it = entity.values.constFind(column);
        // An invalid stored value counts as absent, as in combineValuesEqual. Absent "-" and empty
        // text "0:" stay distinct.
        if (it == entity.values.cend() || !it->isValid()) {
            key += QLatin1Char('-');
            continue;
        }
        // A stored non-text value gets no key. For example, a stored int 5 equals an incoming "05"
        // after conversion, yet their keys "1:5" and "2:05" differ. Such entities are compared one
        // by one.
        if (!incoming && it->typeId() != QMetaType::QString)
            return std::nullopt;
        const QString text = it->toString();
        // The length prefix keeps column boundaries apart: "ab","c" gives "2:ab1:c" and "a","bc"
        // gives "1:a2:bc".
        key += QString::number(text.size()) + QLatin1Char(':') + text;
    }
    return key;
}

bool isIntegral(const QVariant &v)
{
    // Doubles and floats are excluded so that two integers compare exactly as 64-bit values, while
    // 5 against 5.0 compares as doubles.
    return isNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

} // namespace

AbsContactCombineRule::~AbsContactCombineRule() = default;

TableCombineRule::TableCombineRule(QHash<int, CombineRuleRow> rows) : m_rows(std::move(rows)) {}

const CombineRuleRow &TableCombineRule::rowOf(int type) const
{
    // One shared empty row answers codes without an entry: empty lists, single false.
    static const CombineRuleRow none;
    const auto it = m_rows.constFind(type);
    return it == m_rows.cend() ? none : *it;
}

QStringList TableCombineRule::significantColumns(int type) const
{
    return rowOf(type).significant;
}

QStringList TableCombineRule::matchColumns(int type) const
{
    return rowOf(type).match;
}

QStringList TableCombineRule::compareColumns(int type) const
{
    return rowOf(type).compare;
}

QStringList TableCombineRule::mergeColumns(int type, bool &single) const
{
    const CombineRuleRow &row = rowOf(type);
    single = row.single;
    return row.merge;
}

LocalDbCombineRule::LocalDbCombineRule() : TableCombineRule(localTable()) {}

IOSContactCombineRule::IOSContactCombineRule() : TableCombineRule(deviceTable()) {}

bool combineValuesEqual(const QVariant &existing, const QVariant &incoming)
{
    // Both absent gives true and exactly one absent gives false, so an absent column never equals
    // empty text.
    if (!existing.isValid() || !incoming.isValid())
        return existing.isValid() == incoming.isValid();
    // The common case, text against text (every value read from a database), without copies.
    if (existing.typeId() == QMetaType::QString && incoming.typeId() == QMetaType::QString)
        return *static_cast<const QString *>(existing.constData()) ==
               *static_cast<const QString *>(incoming.constData());
    if (isNumber(existing) && isNumber(incoming)) {
        if (isIntegral(existing) && isIntegral(incoming))
            return existing.toLongLong() == incoming.toLongLong();
        return existing.toDouble() == incoming.toDouble();
    }
    switch (existing.typeId()) {
    case QMetaType::QString:
        return incoming.toString() == existing.toString();
    case QMetaType::QByteArray:
        return incoming.toByteArray() == existing.toByteArray();
    default: {
        // Any other stored type is matched by converting a copy of the incoming value to it; a
        // failed conversion means unequal.
        QVariant converted = incoming;
        return converted.convert(existing.metaType()) && converted == existing;
    }
    }
}

bool combineEqualOn(const Entity &existing, const Entity &incoming, const QStringList &columns)
{
    // Compared in place: merges run this for every column of every incoming entity.
    static const QVariant absent;
    // Returns a reference into the map, or to the shared invalid value, so no QVariant is copied
    // per column.
    const auto valueOf = [](const Entity &e, const QString &column) -> const QVariant & {
        const auto it = e.values.constFind(column);
        return it == e.values.cend() ? absent : *it;
    };
    for (const QString &column : columns) {
        if (!combineValuesEqual(valueOf(existing, column), valueOf(incoming, column)))
            return false;
    }
    return true;
}

bool combineHasText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return false;
    case QMetaType::QString:
        return !value.toString().isEmpty();
    case QMetaType::QByteArray:
        return !value.toByteArray().isEmpty();
    default:
        // Numbers go through their text form, so an integer 0 reads "0" and counts as text.
        return !value.toString().isEmpty();
    }
}

bool combineIsEmpty(const Entity &entity, const QStringList &columns)
{
    // With an empty column list the loop never runs, and every entity counts as empty.
    for (const QString &column : columns) {
        if (combineHasText(entity.value(column)))
            return false;
    }
    return true;
}

CombineMatchIndex::CombineMatchIndex(QStringList columns, const QList<Entity> &list)
    : m_columns(std::move(columns))
{
    m_firstByKey.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        add(list.at(i), i);
}

void CombineMatchIndex::add(const Entity &entity, qsizetype position)
{
    if (const std::optional<QString> key = matchKey(entity, m_columns, false)) {
        if (!m_firstByKey.contains(*key)) // the first of equal entities is the one merged into
            m_firstByKey.insert(*key, position);
    } else {
        m_others.append(position);
    }
}

qsizetype CombineMatchIndex::find(const QList<Entity> &list, const Entity &incoming) const
{
    // matchKey always returns a key for an incoming entity, so the dereference has a value; a key
    // missing from the hash gives -1.
    qsizetype first = m_firstByKey.value(*matchKey(incoming, m_columns, true), -1);
    // m_others is ascending because positions arrive in order, and a keyed match earlier than any
    // remaining position wins. With a keyed match at 4 and others at 2 and 7, only 2 is compared.
    for (const qsizetype position : m_others) {
        if (first >= 0 && position > first)
            break;
        if (combineEqualOn(list.at(position), incoming, m_columns))
            return position;
    }
    return first;
}
