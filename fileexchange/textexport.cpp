/*
 * Turns contacts into a table for the CSV and plain-text exports. forEachCell maps each entity
 * type to named columns and texts, and forEachContactCell walks every entity of a contact through
 * it, dropping empty conditional cells. header() must run first: it collects every column name any
 * contact fills, orders them by columnRank and stores their indexes, which contactBytes() uses to
 * place each contact's texts. The subclasses only format, CSVExport by quoting cells and TxtExport
 * by padding to widths fixed in its formatHeader.
 */
#include "fileexchange/textexport.h"

#include <algorithm>
#include <functional>

namespace {

const QString &col(int n)
{
    return pim::dataColumn(n);
}

QString tableText(const QMap<int, QString> &table, const Entity &e, int column)
{
    // The label is looked up by the entity's code in that column; an unknown code gives an empty
    // label, so such a phone lands in column "Tel:".
    return table.value(e.code(col(column)));
}

// Calls `put(column, text, conditional)` for every cell an entity fills. A conditional cell
// exists only when its text is not empty.
void forEachCell(int type, const Entity &e,
                 const std::function<void(const QString &, const QString &, bool)> &put)
{
    switch (type) {
    case pim::ENTITY_NAME:
        put(QStringLiteral("Prefix"), e.text(col(5)), true);
        put(QStringLiteral("First Name"), e.text(col(2)), true);
        put(QStringLiteral("Middle Name"), e.text(col(4)), true);
        put(QStringLiteral("Last Name"), e.text(col(3)), true);
        put(QStringLiteral("Suffix"), e.text(col(6)), true);
        break;
    case pim::ENTITY_PHONE:
        // Phones, emails and the other single values are not conditional: an empty text still
        // creates its column and cell.
        put(QStringLiteral("Tel:") + tableText(phoneLabels(), e, 2), e.text(col(1)), false);
        break;
    case pim::ENTITY_EMAIL:
        put(QStringLiteral("Email:") + tableText(emailLabels(), e, 2), e.text(col(1)), false);
        break;
    case pim::ENTITY_NICKNAME:
        put(QStringLiteral("Nickname"), e.text(col(1)), false);
        break;
    case pim::ENTITY_EVENT:
        put(QStringLiteral("Date:") + tableText(eventLabels(), e, 2), e.text(col(1)), false);
        break;
    case pim::ENTITY_GROUP:
        put(QStringLiteral("Category"), e.text(col(2)), false);
        break;
    case pim::ENTITY_IM:
        put(QStringLiteral("IM:") + tableText(imServiceLabels(), e, 5), e.text(col(1)), false);
        break;
    case pim::ENTITY_NOTE:
        put(QStringLiteral("Notes"), e.text(col(1)), false);
        break;
    case pim::ENTITY_ORGANIZATION:
        put(QStringLiteral("Company"), e.text(col(1)), true);
        put(QStringLiteral("Department"), e.text(col(5)), true);
        put(QStringLiteral("Job Title"), e.text(col(4)), true);
        break;
    case pim::ENTITY_RELATION:
        put(QStringLiteral("Rel:") + tableText(relationLabels(), e, 2), e.text(col(1)), false);
        break;
    case pim::ENTITY_ADDRESS: {
        const QString prefix = QStringLiteral("Addr:") + tableText(addressLabels(), e, 2);
        put(prefix + QStringLiteral(":Country"), e.text(col(10)), true);
        put(prefix + QStringLiteral(":State"), e.text(col(8)), true);
        put(prefix + QStringLiteral(":City"), e.text(col(7)), true);
        put(prefix + QStringLiteral(":Street"), e.text(col(4)), true);
        put(prefix + QStringLiteral(":Postcode"), e.text(col(9)), true);
        break;
    }
    case pim::ENTITY_WEBSITE:
        put(QStringLiteral("Url:") + tableText(websiteLabels(), e, 2), e.text(col(1)), false);
        break;
    default:
        break;
    }
}

template <typename Visit> void forEachContactCell(const Contact &contact, Visit &&visit)
{
    for (auto it = contact.entities.cbegin(); it != contact.entities.cend(); ++it) {
        // A contact with two entities that give the same column, such as two mobile numbers,
        // visits that column twice.
        for (const Entity &e : it.value()) {
            forEachCell(it.key(), e,
                        [&](const QString &column, const QString &text, bool conditional) {
                            if (!conditional || !text.isEmpty())
                                visit(column, text);
                        });
        }
    }
}

int columnRank(const QString &name)
{
    // Ranks order the columns as follows: name parts first, then phones at 100, emails at 200,
    // dates at 300, address parts at 401 to 405, then IM, relations and URLs, notes at 800, and
    // unknown names last at 1000.
    static const QMap<QString, int> fixed{
        {QStringLiteral("Prefix"), 10},     {QStringLiteral("First Name"), 20},
        {QStringLiteral("Middle Name"), 30}, {QStringLiteral("Last Name"), 40},
        {QStringLiteral("Suffix"), 50},     {QStringLiteral("Nickname"), 51},
        {QStringLiteral("Category"), 60},   {QStringLiteral("Company"), 70},
        {QStringLiteral("Department"), 80}, {QStringLiteral("Job Title"), 90},
        {QStringLiteral("Notes"), 800},
    };
    if (const auto it = fixed.constFind(name); it != fixed.cend())
        return it.value();
    if (name.startsWith(QLatin1String("Tel:")))
        return 100;
    if (name.startsWith(QLatin1String("Email:")))
        return 200;
    if (name.startsWith(QLatin1String("Date:")))
        return 300;
    if (name.startsWith(QLatin1String("Addr:"))) {
        static const QStringList parts{QStringLiteral(":Country"), QStringLiteral(":State"),
                                       QStringLiteral(":City"), QStringLiteral(":Street"),
                                       QStringLiteral(":Postcode")};
        // An address part ranks by its position in parts, so Addr:Home:City ends with :City, index
        // 2, and ranks 403.
        for (int i = 0; i < parts.size(); ++i) {
            if (name.endsWith(parts.at(i)))
                return 401 + i;
        }
        return 1000;
    }
    if (name.startsWith(QLatin1String("IM:")))
        return 500;
    if (name.startsWith(QLatin1String("Rel:")))
        return 600;
    if (name.startsWith(QLatin1String("Url:")))
        return 700;
    return 1000;
}

int columnWidth(const QString &name)
{
    if (name.startsWith(QLatin1String("Date:")))
        return 20;
    if (name.startsWith(QLatin1String("Addr:")) && name.endsWith(QLatin1String(":Street")))
        return 50;
    if (name.startsWith(QLatin1String("Url:")))
        return 60;
    if (name == QLatin1String("Notes"))
        return 100;
    return 25;
}

QString csvCell(const QString &text)
{
    // Only commas, line feeds and quotes trigger quoting, so a"b becomes "a""b" while a carriage
    // return alone leaves the text bare.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('"')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray paddedLine(const QStringList &texts, const QList<int> &widths)
{
    QString line;
    for (int i = 0; i < texts.size(); ++i)
        line += texts.at(i).leftJustified(widths.value(i, 25));
    line += QLatin1Char('\n');
    return line.toUtf8();
}

} // namespace

QByteArray AbsTextExport::header(const QList<Contact> &contacts)
{
    // Each column's rank is computed once, the first time any contact fills that column.
    QMap<QString, int> ranks;
    for (const Contact &contact : contacts) {
        forEachContactCell(contact, [&](const QString &column, const QString &) {
            if (!ranks.contains(column))
                ranks.insert(column, columnRank(column));
        });
    }
    m_columns = ranks.keys();
    // Columns of one rank keep the order of their names, so a file is the same at every run.
    std::stable_sort(m_columns.begin(), m_columns.end(),
                     [&](const QString &a, const QString &b) { return ranks[a] < ranks[b]; });
    // The index is rebuilt, so a second header() call replaces the columns of the first.
    m_columnIndex.clear();
    for (int i = 0; i < m_columns.size(); ++i)
        m_columnIndex.insert(m_columns.at(i), i);
    return formatHeader(m_columns);
}

QByteArray AbsTextExport::contactBytes(const Contact &contact)
{
    // Every row has one cell per header column, empty where the contact fills nothing; a column
    // that header() never saw is dropped.
    QStringList cells(m_columns.size());
    forEachContactCell(contact, [&](const QString &column, const QString &text) {
        const auto it = m_columnIndex.constFind(column);
        // When a column is visited twice, the later text overwrites the earlier one in the row.
        if (it != m_columnIndex.cend())
            cells[it.value()] = text;
    });
    return formatRow(cells);
}

QByteArray AbsTextExport::footer()
{
    return QByteArray();
}

QByteArray CSVExport::formatHeader(const QStringList &columns)
{
    // Column names are joined as they are, without csvCell quoting.
    return (columns.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8();
}

QByteArray CSVExport::formatRow(const QStringList &cells)
{
    QStringList quoted;
    quoted.reserve(cells.size());
    for (const QString &cell : cells)
        quoted.append(csvCell(cell));
    return (quoted.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8();
}

QByteArray TxtExport::formatHeader(const QStringList &columns)
{
    // The widths are kept for formatRow, so rows align only after this header was formatted.
    m_widths.clear();
    for (const QString &column : columns)
        m_widths.append(columnWidth(column));
    return paddedLine(columns, m_widths);
}

QByteArray TxtExport::formatRow(const QStringList &cells)
{
    QStringList texts;
    texts.reserve(cells.size());
    // cell is a copy, so the caller's list stays as it was; "a\r\nb" becomes "a  b" with two
    // spaces.
    for (QString cell : cells)
        texts.append(cell.replace(QLatin1Char('\r'), QLatin1Char(' '))
                         .replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return paddedLine(texts, m_widths);
}
