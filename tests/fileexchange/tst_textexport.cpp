/*
 * Checks the two plain-text exporters by building whole outputs the way a caller does: the header
 * over the full contact list, then one chunk per contact, then the footer. The CSV tests compare
 * exact bytes for small lists and check the header's column order for a sample that holds every
 * kind of value. They also read one record back with a small quote-aware splitter, so each value
 * can be found under its own column. The text-table test checks fixed-width padding, and that a
 * cell wider than its column pushes the rest of its line to the right.
 */
#include "fileexchange/textexport.h"

#include "tests/fileexchange/samplecontacts.h"
#include "tests/support/builders.h"

#include <QtTest>

#include <memory>

namespace {

// The tests keep this order: header with the whole list first, then each contact, then the footer.
// The columns an exporter reports are read right after the header call (see
// columnsFollowTheirRanks). With an empty list, only the header and footer bytes remain.
QByteArray exportAll(AbsTextExport &exporter, const QList<Contact> &contacts)
{
    QByteArray bytes = exporter.header(contacts);
    for (const Contact &c : contacts)
        bytes += exporter.contactBytes(c);
    return bytes + exporter.footer();
}

// A fresh exporter per call, so the columns chosen for one data row never carry over into another.
QByteArray csvOf(const QList<Contact> &contacts)
{
    CSVExport exporter;
    return exportAll(exporter, contacts);
}

// One name and one phone; the "name and mobile" row expects that phone under Tel:Mobile.
Contact johnDoe()
{
    return contact("John Doe",
                   {{pim::ENTITY_NAME, nameEntity("John", "Doe")}, {pim::ENTITY_PHONE, phoneEntity("123")}});
}

// The cells of one CSV record: quoted cells unquoted, their doubled quotes made single.
QStringList csvCells(const QString &record)
{
    // Starts with one empty cell, so the first character always has a cell to go to, and an empty
    // record yields one empty cell rather than none.
    QStringList cells(1);
    bool quoted = false;
    for (qsizetype i = 0; i < record.size(); ++i) {
        const QChar c = record.at(i);
        // Inside quotes, a doubled quote adds one quote and skips the second: "say ""hi""" gives
        // say "hi".
        if (quoted && c == QLatin1Char('"') && i + 1 < record.size() &&
            record.at(i + 1) == QLatin1Char('"')) {
            cells.last() += c;
            ++i;
        } else if (c == QLatin1Char('"')) {
            // Any other quote toggles the quoted state and is not kept in the cell.
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            cells.append(QString());
        } else if (c == QLatin1Char('\n') && !quoted) {
            // Only the first record is read: an unquoted line feed ends it, while a line feed
            // inside quotes stays in the cell and a carriage return is kept as an ordinary
            // character.
            break;
        } else {
            cells.last() += c;
        }
    }
    return cells;
}

} // namespace

class TestTextExport : public QObject
{
    Q_OBJECT

private slots:
    void csvFiles_data();
    void csvFiles();
    void columnsFollowTheirRanks();
    void everyValueHasItsColumn();
    void textTable();
};

// Each row pairs contacts with the exact CSV bytes. With no contacts, the header has no columns
// and the output is a lone line end.
void TestTextExport::csvFiles_data()
{
    QTest::addColumn<QList<Contact>>("contacts");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("no contacts") << QList<Contact>() << QByteArray("\n");
    QTest::newRow("name and mobile")
        << QList<Contact>{johnDoe()} << QByteArray("First Name,Last Name,Tel:Mobile\nJohn,Doe,123\n");
    // Values holding a comma, a quote or a line feed are quoted, with inner quotes doubled; a
    // value with only a bare carriage return is written unquoted.
    QTest::newRow("quoting") << QList<Contact>{
        contact("x", {{pim::ENTITY_NOTE, entity({{1, "a,b"}})}}),
        contact("y", {{pim::ENTITY_NOTE, entity({{1, "say \"hi\""}})}}),
        contact("z", {{pim::ENTITY_NOTE, entity({{1, "one\ntwo"}})}}),
        contact("w", {{pim::ENTITY_NOTE, entity({{1, "cr\ronly"}})}})}
                             << QByteArray("Notes\n\"a,b\"\n\"say \"\"hi\"\"\"\n\"one\ntwo\"\ncr\ronly\n");
    // A column used by one contact still gets a cell in every row: "Acme," ends with an empty
    // Department.
    QTest::newRow("column only some contacts use")
        << QList<Contact>{contact("a", {{pim::ENTITY_ORGANIZATION, entity({{1, "Acme"}})}}),
                          contact("b", {{pim::ENTITY_ORGANIZATION,
                                         entity({{1, "Bolt"}, {5, "Sales"}})}})}
        << QByteArray("Company,Department\nAcme,\nBolt,Sales\n");
    // Two emails with the same label code give one Email:Home column holding the second value
    // only.
    QTest::newRow("same label twice keeps the last")
        << QList<Contact>{contact("a", {{pim::ENTITY_EMAIL, samples::labelled("one@x", 1)},
                                        {pim::ENTITY_EMAIL, samples::labelled("two@x", 1)}})}
        << QByteArray("Email:Home\ntwo@x\n");
    // Compared as UTF-8 bytes; the note with a line break is quoted like any other.
    QTest::newRow("non-ASCII, right to left")
        << QList<Contact>{samples::rightToLeft()}
        << QString("First Name,Last Name,Tel:Mobile,Notes\nسارة,خان,+971 4 555 0100,\"مرحبا\nשלום\"\n")
               .toUtf8();
}

void TestTextExport::csvFiles()
{
    QFETCH(QList<Contact>, contacts);
    QFETCH(QByteArray, expected);
    QCOMPARE(csvOf(contacts), expected);
}

// The expected list fixes the order: name parts, nickname, category and company fields first.
// Phones, emails and dates follow, each sorted by label text. Address columns are grouped by part
// (country, state, city, street, postcode), with Home before Work inside each part. There is no
// Addr:Work:State, so only filled parts get a column.
void TestTextExport::columnsFollowTheirRanks()
{
    CSVExport exporter;
    exporter.header({samples::everything()});
    QCOMPARE(exporter.columns(),
             (QStringList{"Prefix", "First Name", "Middle Name", "Last Name", "Suffix", "Nickname",
                          "Category", "Company", "Department", "Job Title", "Tel:Car",
                          "Tel:Home", "Tel:Home Fax", "Tel:ISDN", "Tel:Mobile", "Tel:Other",
                          "Tel:Other Fax", "Tel:Pager", "Tel:Work", "Tel:Work Fax",
                          "Email:Home", "Email:Other", "Date:Anniversary", "Date:Birthday",
                          "Addr:Home:Country", "Addr:Work:Country", "Addr:Home:State",
                          "Addr:Home:City", "Addr:Work:City", "Addr:Home:Street",
                          "Addr:Work:Street", "Addr:Home:Postcode", "Addr:Work:Postcode",
                          "IM:Skype", "Rel:Spouse", "Url:Home page", "Notes"}));
}

void TestTextExport::everyValueHasItsColumn()
{
    // Every value of the sample (but the photo, which has no column) is in its row under its
    // column; the row is the header's length.
    const Contact ann = samples::everything();
    CSVExport exporter;
    exporter.header({ann});
    const QStringList columns = exporter.columns();
    // The header must come first, so contactBytes writes under the same columns; the size check
    // catches a missing or extra separator.
    const QStringList cells = csvCells(QString::fromUtf8(exporter.contactBytes(ann)));
    QCOMPARE(cells.size(), columns.size());
    const auto cell = [&](const QString &column) {
        // A column missing from the header gives indexOf -1, and value(-1, …) returns the "<no
        // column>" marker instead of an empty cell that could pass by accident.
        return cells.value(columns.indexOf(column), QStringLiteral("<no column>"));
    };
    QCOMPARE(cell("Prefix"), QStringLiteral("Dr."));
    QCOMPARE(cell("Middle Name"), QStringLiteral("Marie"));
    QCOMPARE(cell("Suffix"), QStringLiteral("Jr."));
    QCOMPARE(cell("Tel:ISDN"), QStringLiteral("+1 555 0111"));
    QCOMPARE(cell("Tel:Other"), QStringLiteral("+1 555 0199"));
    QCOMPARE(cell("Date:Birthday"), QStringLiteral("1980-05-17T00:00:00"));
    QCOMPARE(cell("Addr:Home:City"), QStringLiteral("Zürich"));
    QCOMPARE(cell("Addr:Work:Postcode"), QStringLiteral("12345"));
    QCOMPARE(cell("IM:Skype"), QStringLiteral("ann.lee"));
    QCOMPARE(cell("Rel:Spouse"), QStringLiteral("Bob Lee"));
    // Groups are joined with ", ", and the cell must be quoted so that csvCells does not split it
    // at the comma.
    QCOMPARE(cell("Category"), QStringLiteral("Friends, Family"));
    QCOMPARE(cell("Nickname"), QStringLiteral("Annie, \"the Bee\""));
    // The line feeds survive only because the exporter quotes the cell and csvCells keeps a line
    // feed inside quotes.
    QCOMPARE(cell("Notes"),
             QStringLiteral("First line; with a semicolon,\nsecond line \\ with a backslash\n"
                            "third: ünïcødé"));
}

void TestTextExport::textTable()
{
    TxtExport exporter;
    const QList<Contact> contacts{
        contact("a", {{pim::ENTITY_ORGANIZATION,
                       entity({{1, QString(30, QLatin1Char('C'))}, {5, "Dept"}})},
                      {pim::ENTITY_NOTE, entity({{1, "two\r\nlines"}})}}),
        contact("b", {{pim::ENTITY_ORGANIZATION, entity({{1, "Bolt"}})}})};
    const QList<QByteArray> lines = exportAll(exporter, contacts).split('\n');
    // Splitting on '\n' after three line ends gives four parts, the last one empty.
    QCOMPARE(lines.size(), 4); // three lines and nothing after the last line end
    // Company and Department are padded to 25 bytes each and Notes to 100.
    QCOMPARE(lines.at(0), QByteArray("Company").leftJustified(25) +
                              QByteArray("Department").leftJustified(25) +
                              QByteArray("Notes").leftJustified(100));
    // A text wider than its column is written whole and shifts the rest of its line.
    QCOMPARE(lines.at(1), QByteArray(30, 'C') + QByteArray("Dept").leftJustified(25) +
                              QByteArray("two  lines").leftJustified(100));
    // An absent Department is padded like any cell: "Bolt" padded to 50 covers both columns, and
    // the empty note gives 100 spaces. The CR LF in the first note above was written as two
    // spaces.
    QCOMPARE(lines.at(2), QByteArray("Bolt").leftJustified(50) + QByteArray(100, ' '));

    TxtExport empty;
    // With no contacts the text table, like the CSV, is a single line end.
    QCOMPARE(exportAll(empty, {}), QByteArray("\n"));
}

QTEST_MAIN(TestTextExport)
#include "tst_textexport.moc"
