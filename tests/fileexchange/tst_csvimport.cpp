/*
 * Tests CSV import at three levels. CsvReader splits raw bytes into records of string fields,
 * handling encoding, byte-order mark, quoting and the separator chosen from the header. CsvLayout
 * maps a header and a row to a Contact, whose entities are compared as text lines built by
 * entityLines. CSVImport opens a file, counts its records and yields contacts through hasNext and
 * next. Those contacts are merged into a TempDb and compared with a ".expected" file.
 * installEnglish runs before any test, and the error messages compared later are English text.
 */
#include "fileexchange/csvimport.h"
#include "fileexchange/csvlayout.h"
#include "fileexchange/csvreader.h"
#include "tests/support/english.h"
#include "tests/support/storefixture.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using Records = QList<QStringList>;

namespace {

QString dataFile(const QString &name)
{
    // The data directory macro is pasted next to "/" as adjacent string literals, so the path
    // prefix is fixed when the file is compiled.
    return QStringLiteral(MERIVANE_TEST_DATA "/") + name;
}

// Every entity of the contact as "<type> data1=… data2=…" (non-empty columns only), kinds in
// code order, each kind in the order the importer made them.
QStringList entityLines(const Contact &contact)
{
    QStringList lines;
    for (auto kind = contact.entities.cbegin(); kind != contact.entities.cend(); ++kind) {
        for (const Entity &e : kind.value()) {
            QString line = QString::number(kind.key());
            // Only columns 1 to 14 are read and empty ones are skipped. A name entity holding
            // "John Doe", "John" and "Doe" becomes "1 data1=John Doe data2=John data3=Doe".
            for (int n = 1; n <= 14; ++n) {
                const QString text = e.text(pim::dataColumn(n));
                if (!text.isEmpty())
                    line += QStringLiteral(" data%1=%2").arg(n).arg(text);
            }
            lines << line;
        }
    }
    return lines;
}

QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("contacts.csv"));
    QFile file(path);
    // The function returns an empty path when the file cannot be opened or is not written in full.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace

class TestCsvImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(installEnglish()); }

    void readerSplitsRecords_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Records>("records");

        QTest::newRow("line feeds") << QByteArray("a,b\n1,2\n") << Records{{"a", "b"}, {"1", "2"}};
        QTest::newRow("CR LF, carriage returns outside quotes vanish")
            << QByteArray("a,b\r\n1\r,2\r\n") << Records{{"a", "b"}, {"1", "2"}};
        QTest::newRow("last record without a line break")
            << QByteArray("a,b\n1,2") << Records{{"a", "b"}, {"1", "2"}};
        QTest::newRow("empty last field without a line break")
            << QByteArray("a,b\n1,") << Records{{"a", "b"}, {"1", ""}};
        QTest::newRow("leading byte-order mark dropped") << QByteArray("\xEF\xBB\xBF"
                                                                       "a\n1\n")
                                                         << Records{{"a"}, {"1"}};
        // Only a byte-order mark at the very start is dropped. One at the start of a later record
        // stays in the field text.
        QTest::newRow("byte-order mark of a later record kept")
            << QByteArray("a\n\xEF\xBB\xBF"
                          "1\n")
            << Records{{"a"},
                       {QString::fromUtf8("\xEF\xBB\xBF"
                                          "1")}};
        QTest::newRow("quoted separator, line break and doubled quote")
            << QByteArray("a,b\n\"x,y\",\"line\r\nbreak \"\"q\"\"\"\n")
            << Records{{"a", "b"}, {"x,y", "line\r\nbreak \"q\""}};
        // A quote in mid-field opens a quoted section, so "ab\"c,d\"e" reads as "abc,de". The
        // comma inside the quotes does not split the field.
        QTest::newRow("a quote inside a field opens a quoted section")
            << QByteArray("ab\"c,d\"e,f\n") << Records{{"abc,de", "f"}};
        // After a quoted section has closed, a lone quote is ordinary text.
        QTest::newRow("a quote after the quoted section is text")
            << QByteArray("\"a\"b\"c,d\n") << Records{{"ab\"c", "d"}};
        QTest::newRow("unterminated quote runs to the end")
            << QByteArray("a\n\"open,\nstill") << Records{{"a"}, {"open,\nstill"}};
        // The separator is chosen from the header. A header using semicolons makes ';' split every
        // record, so "1,5" stays a single field.
        QTest::newRow("semicolons in the header") << QByteArray("a;b;c\n1,5;2;\"x;y\"\n")
                                                  << Records{{"a", "b", "c"}, {"1,5", "2", "x;y"}};
        // With commas in the header, semicolons in later records are plain text: "1;2,3" gives
        // "1;2" and "3".
        QTest::newRow("commas in the header, semicolons in fields")
            << QByteArray("a,b\n1;2,3\n") << Records{{"a", "b"}, {"1;2", "3"}};
        QTest::newRow("quoted semicolons do not count")
            << QByteArray("\"a;b;c\",d\n1,2\n") << Records{{"a;b;c", "d"}, {"1", "2"}};
        QTest::newRow("UTF-8") << QByteArray("n\n\xC3\xA9\xE2\x82\xAC\n")
                               << Records{{"n"}, {QString::fromUtf8("é€")}};
        // Bytes that are not valid UTF-8 are read as Windows-1252. 0x81 has no character there and
        // comes through as U+0081.
        QTest::newRow("not UTF-8: Windows-1252")
            << QByteArray("n\n\xE9\x80\x96\x93q\x94\x81\n")
            << Records{{"n"}, {QString::fromUtf8("é€–“q”") + QChar(0x81)}};
        QTest::newRow("a NUL byte ends the field's text")
            << QByteArray("a,b\nx\0y,z\n", 10) << Records{{"a", "b"}, {"x", "z"}};
        QTest::newRow("empty input") << QByteArray() << Records{};
        QTest::newRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF") << Records{};
        // Empty input and a lone byte-order mark give no records, but a single line break gives
        // one record with one empty field.
        QTest::newRow("one empty line") << QByteArray("\n") << Records{{""}};
    }
    void readerSplitsRecords()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Records, records);
        CsvReader reader(bytes);
        Records read;
        QStringList fields;
        while (reader.readRecord(fields))
            read.append(fields);
        QCOMPARE(read, records);
        // readRecord must return false at the end and leave fields empty, so a caller cannot
        // mistake stale fields for a record.
        QVERIFY(fields.isEmpty());
    }

    void recordToContact_data()
    {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QStringList>("entities");

        // Mobile is the earlier column, yet Home (code 1) comes before Mobile (code 2). The name
        // entity's column 1 is composed as "John Doe".
        QTest::newRow("own layout: phones in label text order")
            << QStringList{"First Name", "Last Name", "Tel:Mobile", "Tel:Home"}
            << QStringList{"John", "Doe", "111", "222"} << "John Doe"
            << QStringList{"1 data1=John Doe data2=John data3=Doe", "3 data1=222 data2=1",
                           "3 data1=111 data2=2"};
        // Columns of the same kind and label merge: "111" and "222" give one phone "111 222". The
        // two street cells likewise give one address whose column 1 equals the joined street.
        QTest::newRow("columns of one kind and label join with a space")
            << QStringList{"Home Phone", "Home Phone 2", "Home Street", "Home Street 2"}
            << QStringList{"111", "222", "Main St 1", "Floor 2"} << ""
            << QStringList{"3 data1=111 222 data2=1",
                           "12 data1=Main St 1 Floor 2 data2=1 data4=Main St 1 Floor 2"};
        // Street, then a line break, then "city, postcode" forms the formatted address in column
        // 1.
        QTest::newRow("address formatted")
            << QStringList{"Addr:Work:Street", "Addr:Work:City", "Addr:Work:Postcode"}
            << QStringList{"Road 1", "Town", "123"} << ""
            << QStringList{"12 data1=Road 1\nTown, 123 data2=2 data4=Road 1 data7=Town data9=123"};
        QTest::newRow("IM service and type")
            << QStringList{"IM:Skype", "IM:Other"} << QStringList{"sky", "oth"} << ""
            << QStringList{"8 data1=oth data2=1", "8 data1=sky data2=1 data5=4"};
        // "first name" does not match in this lower case, so "ignored" is dropped. "Notes" has no
        // cell in the two-cell row, so no note entity is made.
        QTest::newRow("short row, wrong case, extra cells")
            << QStringList{"first name", "Last Name", "Notes"} << QStringList{"ignored", "Lee"}
            << "Lee" << QStringList{"1 data1=Lee data3=Lee"};
        // Cells keep their spaces, and "\n" stays two literal characters. The full name and column
        // 1 read "Ann", while column 2 keeps " Ann ".
        QTest::newRow("cells are kept as they are")
            << QStringList{"First Name", "Notes"} << QStringList{" Ann ", " a\\nb "} << "Ann"
            << QStringList{"1 data1=Ann data2= Ann ", "9 data1= a\\nb "};
        // "5/17/1980" is read month first, giving 1980-05-17. The all-zero date "0/0/00" produces
        // no entity at all.
        QTest::newRow("Outlook dates")
            << QStringList{"First Name", "Birthday", "Anniversary"}
            << QStringList{"A", "5/17/1980", "0/0/00"} << "A"
            << QStringList{"1 data1=A data2=A", "6 data1=1980-05-17T00:00:00 data2=3"};
        // "17/5/07" cannot be month first, so it is read day first, and 07 becomes 2007. "1/2/45"
        // stays month first, and 45 becomes 1945. The anniversary (code 1) is listed before the
        // birthday (code 3) although its column comes later.
        QTest::newRow("two-digit years and day-first dates")
            << QStringList{"Birthday", "Anniversary"} << QStringList{"17/5/07", "1/2/45"} << ""
            << QStringList{"6 data1=1945-01-02T00:00:00 data2=1",
                           "6 data1=2007-05-17T00:00:00 data2=3"};
        // "--12-24" is not parsed as a date and is stored unchanged.
        QTest::newRow("text that is no date stays")
            << QStringList{"Birthday"} << QStringList{"--12-24"} << ""
            << QStringList{"6 data1=--12-24 data2=3"};
        // "* Mobile" is a Mobile type with a primary mark. "1 ::: 2" splits into two phones, each
        // with code 2. The type "Boat" becomes code 0 with data3=Boat, and the empty e-mail type
        // gives code 0 with no data3.
        QTest::newRow("Google: several values, primary mark, custom label")
            << QStringList{"Given Name",      "Family Name",     "Phone 1 - Type",
                           "Phone 1 - Value", "Phone 2 - Type",  "Phone 2 - Value",
                           "E-mail 1 - Type", "E-mail 1 - Value"}
            << QStringList{"Ann", "Lee", "* Mobile", "1 ::: 2", "Boat", "3", "", "a@b.c"}
            << "Ann Lee"
            << QStringList{"1 data1=Ann Lee data2=Ann data3=Lee", "3 data1=1 data2=2",
                           "3 data1=2 data2=2", "3 data1=3 data2=0 data3=Boat",
                           "4 data1=a@b.c data2=0"};
        // Group numbers sort as numbers, so group 2 comes before group 10. The label "home page"
        // gives code 1, and group 10, with no type, gives 0.
        QTest::newRow("Google: groups numbered above nine keep their order")
            << QStringList{"Website 10 - Value", "Website 2 - Label", "Website 2 - Value"}
            << QStringList{"ten", "home page", "two"} << ""
            << QStringList{"13 data1=two data2=1", "13 data1=ten data2=0"};
        // Street and region form "S 1\n R". A group with only a Formatted cell keeps that text as
        // column 1 and sets no parts.
        QTest::newRow("Google: address parts, or the formatted text alone")
            << QStringList{"Address 1 - Type", "Address 1 - Street", "Address 1 - Region",
                           "Address 2 - Type", "Address 2 - Formatted"}
            << QStringList{"Home", "S 1", "R", "Work", "All\nin one"} << ""
            << QStringList{"12 data1=S 1\n R data2=1 data4=S 1 data8=R",
                           "12 data1=All\nin one data2=2"};
        // The service Skype sets data5=4, while the unmatched "Signal" gives data5=0 and keeps its
        // name in data6. The event date gains "T00:00:00", and the relation type Spouse becomes
        // code 14.
        QTest::newRow("Google: organization, event, relation, IM")
            << QStringList{"Organization 1 - Name", "Organization 1 - Title",
                           "Event 1 - Type",        "Event 1 - Value",
                           "Relation 1 - Type",     "Relation 1 - Value",
                           "IM 1 - Type",           "IM 1 - Service",
                           "IM 1 - Value",          "IM 2 - Service",
                           "IM 2 - Value"}
            << QStringList{"Acme", "Boss",  "Anniversary", "2010-06-01", "Spouse", "Kim",
                           "Work", "Skype", "k.sky",       "Signal",     "+1"}
            << ""
            << QStringList{"6 data1=2010-06-01T00:00:00 data2=1", "8 data1=k.sky data2=2 data5=4",
                           "8 data1=+1 data2=0 data5=0 data6=Signal", "10 data1=Acme data4=Boss",
                           "11 data1=Kim data2=14"};
        // The display name fills in when the name parts are empty. Groups starting with "* " are
        // dropped, so only "Work" becomes a group entity.
        QTest::newRow("Google: display name when the parts are empty, user group")
            << QStringList{"Name", "Given Name", "Group Membership"}
            << QStringList{"Acme Support", "", "* myContacts ::: * starred ::: Work"}
            << "Acme Support"
            << QStringList{"1 data1=Acme Support data2=Acme Support", "7 data2=Work"};
        // Labels holding only "myContacts" adds no group line.
        QTest::newRow("Google: the name parts win over the display name")
            << QStringList{"Name", "First Name", "Last Name", "Labels"}
            << QStringList{"Boss", "Kim", "Park", "myContacts"} << "Kim Park"
            << QStringList{"1 data1=Kim Park data2=Kim data3=Park"};
    }
    void recordToContact()
    {
        QFETCH(QStringList, header);
        QFETCH(QStringList, row);
        QFETCH(QString, fullName);
        QFETCH(QStringList, entities);
        const Contact contact = CsvLayout(header).toContact(row);
        QCOMPARE(contact.full_name, fullName);
        QCOMPARE(entityLines(contact), entities);
        // toContact leaves the id at 0 and src_id empty.
        QCOMPARE(contact._id, 0);
        QVERIFY(contact.src_id.isEmpty());
    }

    // Each fixture, imported into an empty database, gives what its ".expected" file lists (the
    // stored contacts as storefixture's describe() writes them).
    void importsFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("count");
        QTest::newRow("Google, older export") << "google-old.csv" << 3;
        QTest::newRow("Google, current export, no final line break") << "google-new.csv" << 2;
        QTest::newRow("Outlook in Windows-1252") << "outlook-1252.csv" << 2;
        QTest::newRow("own layout, semicolons, byte-order mark") << "own-semicolons.csv" << 2;
    }
    void importsFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, count);
        CSVImport importer;
        importer.open(dataFile(file));
        QCOMPARE(importer.count(), count);
        TempDb target;
        int read = 0;
        while (importer.hasNext()) {
            Contact stored;
            bool merged = false;
            // The test requires that each imported contact is stored as new rather than merged
            // with an earlier one from the same file.
            target.db->mergeContact(importer.next(), stored, merged);
            QVERIFY(!merged);
            ++read;
        }
        importer.close();
        QCOMPARE(read, count);

        // The trailing newline is added because describe's lines are joined without one at the
        // end, while the expected file ends with a line break.
        const QString actual = describe(*target.db, false).join(QLatin1Char('\n')) + '\n';
        QFile expected(dataFile(file + QStringLiteral(".expected")));
        QVERIFY2(expected.open(QIODevice::ReadOnly), qPrintable(expected.fileName()));
        QCOMPARE(actual, QString::fromUtf8(expected.readAll()));
    }

    void countsRecordsAfterTheHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        QTest::newRow("empty file") << QByteArray() << 0;
        QTest::newRow("header only") << QByteArray("First Name\n") << 0;
        QTest::newRow("header without a line break") << QByteArray("First Name") << 0;
        // The blank line, the cells holding only spaces and the lone "\r\n" are all skipped. Only
        // "A,x" and "B," count, giving 2.
        QTest::newRow("blank records skipped")
            << QByteArray("First Name,Notes\n\nA,x\n , \n\r\nB,\n\n") << 2;
        // A record counts even with no name, as long as some cell has text.
        QTest::newRow("a record without a name still counts")
            << QByteArray("First Name,Notes\n,note") << 1;
    }
    void countsRecordsAfterTheHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        QTemporaryDir dir;
        CSVImport importer;
        importer.open(writeFile(dir, bytes));
        QCOMPARE(importer.count(), count);
        int read = 0;
        for (; importer.hasNext(); ++read)
            importer.next();
        QCOMPARE(read, count);
    }

    void refusesFilesAboveTheLimit()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, "First Name\nA\n");
        // The file is resized to one byte past the limit. open() must throw before reading, and
        // count() must stay 0.
        QVERIFY(QFile::resize(path, CSVImport::kMaxFileSize + 1));
        CSVImport importer;
        try {
            importer.open(path);
            QFAIL("a file above the limit was read");
        } catch (const std::exception &e) {
            QCOMPARE(what(e),
                     QStringLiteral("This CSV file is larger than 64 MB, too large to import."));
        }
        QCOMPARE(importer.count(), 0);
    }

    void unreadableFileThrowsItsError()
    {
        QTemporaryDir dir;
        CSVImport importer;
        try {
            importer.open(dir.filePath(QStringLiteral("missing.csv")));
            QFAIL("a missing file was read");
        } catch (const std::exception &e) {
            // The message is the system's text for a missing file.
            QCOMPARE(what(e), QStringLiteral("No such file or directory"));
        }
    }

    // Bytes that matter to the reader and the layouts, in random order: never an exception, never
    // a crash.
    void malformedRecordsNeverFail()
    {
        // The bytes hit quoting, both separators, line breaks, the byte-order mark, NUL, invalid
        // UTF-8 and the punctuation used by dates and label headers.
        const QByteArray alphabet("\",;\r\n\xEF\xBB\xBF\0a \x80\xC3-:/1", 18);
        const QStringList header{
            "First Name", "Tel:Mobile", "Phone 1 - Value", "Phone 1 - Type", "Address 1 - Street",
            "Birthday",   "Name",       "Labels"};
        const CsvLayout layout(header);
        // A fixed seed makes every run use the same inputs, so a failure repeats.
        QRandomGenerator random(20261213);
        int records = 0;
        for (int round = 0; round < 500; ++round) {
            QByteArray bytes;
            // Lengths run from 0 to 299 bytes.
            const int length = random.bounded(300);
            for (int i = 0; i < length; ++i)
                bytes.append(alphabet.at(random.bounded(alphabet.size())));
            CsvReader reader(bytes);
            QStringList fields;
            while (reader.readRecord(fields)) {
                layout.toContact(fields);
                ++records;
            }
        }
        // Requiring more than 500 records over 500 rounds shows that records were actually
        // produced and passed to toContact, not just skipped.
        QVERIFY(records > 500);
    }
};

QTEST_GUILESS_MAIN(TestCsvImport)
#include "tst_csvimport.moc"
