// Cards to contacts: the program's own dialect, the lines other programs write, labels, dates
// and the importer's file handling.

#include "fileexchange/vcard.h"
#include "fileexchange/vcardimport.h"
#include "tests/support/storefixture.h"
#include "tests/support/timezone.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Wraps the given body in BEGIN/END lines with CRLF ends, so "TEL:1" is parsed as
// "BEGIN:VCARD\r\nTEL:1\r\nEND:VCARD\r\n". Only the first parsed card is converted, and a default
// Contact stands in when parsing yields no card.
Contact contactOf(const QByteArray &lines)
{
    const QList<VCard> cards = parseVCards("BEGIN:VCARD\r\n" + lines + "\r\nEND:VCARD\r\n");
    return cards.isEmpty() ? Contact() : contactFromVCard(cards.first());
}

} // namespace

// Each check is a Qt data-driven pair: the _data slot fills named columns row by row, and the slot
// of the same name fetches them once per row.
class TestVCardImport : public QObject
{
    Q_OBJECT

private slots:
    void cards_data();
    void cards();
    void phoneLabels_data();
    void phoneLabels();
    void dates_data();
    void dates();
    void fileHandling();
};

// The "lines" column is a card body without BEGIN/END. The "contact" column is the expected result
// of describe(): the full name first, then one string per entity, made of two spaces, the kind
// number and its data columns. Columns missing from a string are expected to be unset. The entity
// strings are listed in plain string order, not card order, so "  11" comes before "  3".
void TestVCardImport::cards_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QStringList>("contact");

    // Names.
    QTest::newRow("own order: first name first")
        << QByteArray("FN:John Doe\r\nN:John;Doe;;;")
        << QStringList{"John Doe", "  1 data1=John Doe data2=John data3=Doe"};
    // With no FN, the N components keep card order: "Smith;John" gives data2=Smith, data3=John and
    // the full name "Smith John".
    QTest::newRow("own order without a display name")
        << QByteArray("N:Smith;John") << QStringList{"Smith John", "  1 data1=Smith John data2=Smith data3=John"};
    // The FN text reads prefix, given, middle, family, suffix, so N is taken as family first. Doe
    // goes to data3, John to data2, Q to data4, Dr. to data5 and Jr. to data6.
    QTest::newRow("family name first, told by the display name")
        << QByteArray("N:Doe;John;Q;Dr.;Jr.\r\nFN:Dr. John Q Doe Jr.")
        << QStringList{"Dr. John Q Doe Jr.",
                       "  1 data1=Dr. John Q Doe Jr. data2=John data3=Doe data4=Q data5=Dr. "
                       "data6=Jr."};
    // The FN only has to start with given-then-family to pick the order; the full name is rebuilt
    // from N as "John Doe", and " (work)" is dropped.
    QTest::newRow("family name first, display name with more")
        << QByteArray("N:Doe;John;;;\r\nFN:John Doe (work)")
        << QStringList{"John Doe", "  1 data1=John Doe data2=John data3=Doe"};
    // "Johnny" matches neither order, so N keeps card order and the full name becomes "Doe John".
    QTest::newRow("display name that reads neither way")
        << QByteArray("N:Doe;John;;;\r\nFN:Johnny")
        << QStringList{"Doe John", "  1 data1=Doe John data2=Doe data3=John"};
    // The second N sets data2 and data3 to Bea and Ray. It has no third component, so data4=Mid
    // from the first N survives, giving "Bea Mid Ray".
    QTest::newRow("second N overwrites what it has")
        << QByteArray("N:Ann;Lee;Mid\r\nN:Bea;Ray")
        << QStringList{"Bea Mid Ray", "  1 data1=Bea Mid Ray data2=Bea data3=Ray data4=Mid"};
    // "\," unescapes to a comma. With no N, only data1 is set from FN. A TEL without a type gets
    // the default data2=2.
    QTest::newRow("display name only")
        << QByteArray("FN:Acme\\, Inc.\r\nTEL:1")
        << QStringList{"Acme, Inc.", "  1 data1=Acme, Inc.", "  3 data1=1 data2=2"};
    // An N whose components are all empty counts as no name, so FN alone fills data1.
    QTest::newRow("empty N, display name")
        << QByteArray("N:;;;;\r\nFN:Acme") << QStringList{"Acme", "  1 data1=Acme"};
    // With KIND:org and no N or FN, the first ORG component names the contact. The second
    // component lands in data5 of the kind-10 entity.
    QTest::newRow("organisation card named by its company")
        << QByteArray("KIND:org\r\nORG:Acme;Sales")
        << QStringList{"Acme", "  1 data1=Acme", "  10 data1=Acme data5=Sales"};
    // With no name source at all, the full name is empty and there is no kind-1 entity.
    QTest::newRow("no name at all") << QByteArray("TEL:1")
                                    << QStringList{"", "  3 data1=1 data2=2"};
    // Property names and group prefixes match in any case. An EMAIL without a type gets data2=1,
    // and TYPE=work on TEL gives 3.
    QTest::newRow("names in any case, with a group")
        << QByteArray("n:Ann;Lee\r\nitem1.tel;type=work:1\r\nItem2.Email:a@b.c")
        << QStringList{"Ann Lee", "  1 data1=Ann Lee data2=Ann data3=Lee",
                       "  3 data1=1 data2=3", "  4 data1=a@b.c data2=1"};

    // Labels.
    QTest::newRow("custom label of the group")
        << QByteArray("N:A\r\nitem1.TEL:1\r\nitem1.X-ABLabel:Boat\r\nitem2.TEL;TYPE=HOME:2")
        << QStringList{"A", "  1 data1=A data2=A", "  3 data1=1 data2=0 data3=Boat",
                       "  3 data1=2 data2=1"};
    // An X-ABLabel applies to the property that shares its group. A value wrapped in _$!<...>!$_
    // is a standard label mapped to a code: HomeFAX gives phone 5, HomePage gives website 1,
    // Mother gives relation 8 and Other gives e-mail 0. The "ITEM2.x-ablabel" line shows that
    // group and name case are ignored here too.
    QTest::newRow("standard labels of the group")
        << QByteArray("N:A\r\nitem1.TEL:1\r\nitem1.X-ABLabel:_$!<HomeFAX>!$_\r\n"
                      "item2.URL:u\r\nITEM2.x-ablabel:_$!<HomePage>!$_\r\n"
                      "item3.X-ABRELATEDNAMES:B\r\nitem3.X-ABLabel:_$!<Mother>!$_\r\n"
                      "item4.EMAIL:e\r\nitem4.X-ABLabel:_$!<Other>!$_")
        << QStringList{"A",
                       "  1 data1=A data2=A",
                       "  11 data1=B data2=8",
                       "  13 data1=u data2=1",
                       "  3 data1=1 data2=5",
                       "  4 data1=e data2=0"};
    // A TYPE list with INTERNET,WORK gives 2, a bare HOME parameter gives 1, and no type gives 1.
    QTest::newRow("e-mail takes home and work")
        << QByteArray("N:A\r\nEMAIL;TYPE=INTERNET,WORK:w\r\nEMAIL;HOME:h\r\nEMAIL:x")
        << QStringList{"A", "  1 data1=A data2=A", "  4 data1=h data2=1",
                       "  4 data1=w data2=2", "  4 data1=x data2=1"};

    // Values.
    QTest::newRow("escapes undone")
        << QByteArray("N:A\r\nNOTE:a\\nb\\, c\\; d\\\\e\\:f\\x")
        << QStringList{"A", "  1 data1=A data2=A", "  9 data1=a\nb, c; d\\e:f\\x"};
    // Quoted-printable decoding turns "=20" into a space and "=0D=0A" into CRLF, and the CRLF is
    // kept in the note.
    QTest::newRow("own quoted-printable note")
        << QByteArray("N:A\r\nNOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Line=201=0D=0ALine=202")
        << QStringList{"A", "  1 data1=A data2=A", "  9 data1=Line 1\r\nLine 2"};
    // "AAECAw==" decodes to 4 bytes, stored in data15 of kind 2, which describe() shows as a byte
    // count.
    QTest::newRow("photo in base64")
        << QByteArray("N:A\r\nPHOTO;ENCODING=b:AAECAw==")
        << QStringList{"A", "  1 data1=A data2=A", "  2 data15=<4 bytes>"};
    // Only the text after "base64," is decoded: "AAECAwQ=" yields 5 bytes.
    QTest::newRow("photo as a data URI")
        << QByteArray("N:A\r\nPHOTO:data:image/png;base64,AAECAwQ=")
        << QStringList{"A", "  1 data1=A data2=A", "  2 data15=<5 bytes>"};
    // A photo given by VALUE=uri produces no kind-2 entity at all.
    QTest::newRow("photo on the web is not kept")
        << QByteArray("N:A\r\nPHOTO;VALUE=uri:https://example.com/a.jpg")
        << QStringList{"A", "  1 data1=A data2=A"};
    // The "tel:" scheme is stripped from the value. The quoted list "voice,work" reads like an
    // unquoted one and gives work (3).
    QTest::newRow("telephone URI")
        << QByteArray("N:A\r\nTEL;VALUE=uri;TYPE=\"voice,work\":tel:+1-555-0100")
        << QStringList{"A", "  1 data1=A data2=A", "  3 data1=+1-555-0100 data2=3"};
    // ADR components are PO box, extended, street, town, region, postal code and country. data4
    // joins street, extended and PO box on separate lines. data1 adds "Town, ST 123" and the
    // country. X-ABADR in the same group goes to data11, and the TYPE word picks data2 (work 2,
    // home 1) in any case.
    QTest::newRow("address with extended lines and labels")
        << QByteArray("N:A\r\nitem1.ADR;TYPE=WORK:PO Box 7;Suite 2;1 Main St;Town;ST;123;Land\r\n"
                      "item1.X-ABADR:us\r\nADR;TYPE=home:;;Elm St;Ville")
        << QStringList{"A", "  1 data1=A data2=A",
                       "  12 data1=1 Main St\nSuite 2\nPO Box 7\nTown, ST 123\nLand data2=2 "
                       "data4=1 Main St\nSuite 2\nPO Box 7 data7=Town data8=ST data9=123 "
                       "data10=Land data11=us",
                       "  12 data1=Elm St\nVille data2=1 data4=Elm St data7=Ville"};
    // TITLE and ORG merge into one kind-10 entity, with the company in data1 and the title in
    // data4.
    QTest::newRow("organisation and title")
        << QByteArray("N:A\r\nTITLE:Boss\r\nORG:Acme")
        << QStringList{"A", "  1 data1=A data2=A", "  10 data1=Acme data4=Boss"};
    // The service comes from the X-IM type, the IMPP scheme, X-SERVICE-TYPE or X-JABBER. An
    // unknown scheme like signal gives data5=0 with its name in data6, while "other" sets no
    // data5. "%40" in the IMPP value decodes to "@".
    QTest::newRow("instant messaging")
        << QByteArray("N:A\r\nX-IM;TYPE=skype:s\r\nX-IM;TYPE=other:o\r\n"
                      "IMPP;X-SERVICE-TYPE=\"Google Talk\";TYPE=work:xmpp:g%40x\r\n"
                      "IMPP:icq:7\r\nX-JABBER:j\r\nIMPP:signal:+1")
        << QStringList{"A",
                       "  1 data1=A data2=A",
                       "  8 data1=+1 data2=1 data5=0 data6=signal",
                       "  8 data1=7 data2=1 data5=7",
                       "  8 data1=g@x data2=2 data5=6",
                       "  8 data1=j data2=1 data5=8",
                       "  8 data1=o data2=1",
                       "  8 data1=s data2=1 data5=4"};
    // Known relation types map to codes (child 3, spouse 14, X-MS-MANAGER 7). An unknown one like
    // co-worker gets 0 with the text kept in data3.
    QTest::newRow("relations")
        << QByteArray("N:A\r\nX-REL;TYPE=spouse:S\r\nRELATED;TYPE=child;VALUE=text:C\r\n"
                      "RELATED;TYPE=co-worker;VALUE=text:W\r\nX-MS-MANAGER:M")
        << QStringList{"A",
                       "  1 data1=A data2=A",
                       "  11 data1=C data2=3",
                       "  11 data1=M data2=7",
                       "  11 data1=S data2=14",
                       "  11 data1=W data2=0 data3=co-worker"};
    // BDAY gives data2=3, while anniversary from X-EVENT or ANNIVERSARY gives 1 and other gives 0.
    // "--0708" has no year and is stored with year 1604. "BDAY:someday" cannot be read and adds no
    // entity.
    QTest::newRow("events")
        << QByteArray("N:A\r\nBDAY:19650412\r\nX-EVENT;TYPE=anniversary:2001-02-03\r\n"
                      "X-EVENT;TYPE=other:2002-03-04\r\nANNIVERSARY:--0708\r\nBDAY:someday")
        << QStringList{"A",
                       "  1 data1=A data2=A",
                       "  6 data1=1604-07-08T00:00:00 data2=1",
                       "  6 data1=1965-04-12T00:00:00 data2=3",
                       "  6 data1=2001-02-03T00:00:00 data2=1",
                       "  6 data1=2002-03-04T00:00:00 data2=0"};
    // A URL with TYPE=blog gives 2 and WORK (any case) gives 5. No type gives 0.
    QTest::newRow("websites")
        << QByteArray("N:A\r\nURL;TYPE=blog:b\r\nURL;TYPE=WORK:w\r\nURL:x")
        << QStringList{"A", "  1 data1=A data2=A", "  13 data1=b data2=2",
                       "  13 data1=w data2=5", "  13 data1=x data2=0"};
    // NICKNAME, NOTE and CATEGORIES each yield one entity holding the last line's value.
    // CATEGORIES is stored in data2 of kind 7.
    QTest::newRow("single-valued kinds keep the last line")
        << QByteArray("N:A\r\nNICKNAME:n1\r\nNICKNAME:n2\r\nNOTE:a\r\nNOTE:b\r\nCATEGORIES:G")
        << QStringList{"A", "  1 data1=A data2=A", "  5 data1=n2", "  7 data2=G",
                       "  9 data1=b"};
}

void TestVCardImport::cards()
{
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, contact);
    QCOMPARE(describe(contactOf(lines), false), contact);
}

// The code is data2 of the phone entity. No type or an unknown type falls back to 2, and pref,
// voice or IPHONE alone never decide it. Fax combines with work (4), home (5) or nothing (13), and
// work with cell gives 17. Words merge across repeated TYPE parameters and bare 2.1 parameters, in
// any order and case.
void TestVCardImport::phoneLabels_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("code");
    QTest::newRow("own home") << QByteArray("TEL;TYPE=home,voice") << 1;
    QTest::newRow("own cell") << QByteArray("TEL;TYPE=cell") << 2;
    QTest::newRow("own work") << QByteArray("TEL;TYPE=work,voice") << 3;
    QTest::newRow("own work fax") << QByteArray("TEL;TYPE=work,fax") << 4;
    QTest::newRow("own home fax") << QByteArray("TEL;TYPE=home,fax") << 5;
    QTest::newRow("own pager") << QByteArray("TEL;TYPE=pager") << 6;
    QTest::newRow("own car") << QByteArray("TEL;TYPE=car") << 9;
    QTest::newRow("own isdn") << QByteArray("TEL;TYPE=isdn") << 11;
    QTest::newRow("own fax") << QByteArray("TEL;TYPE=fax") << 13;
    QTest::newRow("none") << QByteArray("TEL") << 2;
    QTest::newRow("upper case") << QByteArray("TEL;TYPE=CELL") << 2;
    QTest::newRow("other order and case") << QByteArray("TEL;TYPE=VOICE,Home") << 1;
    QTest::newRow("repeated parameters") << QByteArray("TEL;type=FAX;type=WORK") << 4;
    QTest::newRow("bare 2.1 parameters") << QByteArray("TEL;HOME;FAX") << 5;
    QTest::newRow("pref does not decide") << QByteArray("TEL;TYPE=pref,work") << 3;
    QTest::newRow("voice alone does not decide") << QByteArray("TEL;TYPE=voice") << 2;
    QTest::newRow("quoted list") << QByteArray("TEL;TYPE=\"work,voice\"") << 3;
    QTest::newRow("iPhone") << QByteArray("TEL;type=IPHONE;type=CELL;type=VOICE") << 2;
    QTest::newRow("work mobile") << QByteArray("TEL;TYPE=WORK,CELL") << 17;
    QTest::newRow("main") << QByteArray("TEL;TYPE=MAIN") << 12;
    QTest::newRow("other") << QByteArray("TEL;TYPE=OTHER") << 0;
    QTest::newRow("textphone") << QByteArray("TEL;TYPE=textphone") << 16;
    QTest::newRow("unknown") << QByteArray("TEL;TYPE=x-boat") << 2;
}

void TestVCardImport::phoneLabels()
{
    QFETCH(QByteArray, header);
    QFETCH(int, code);
    // The header gets ":555" appended, and exactly one phone entity must come out of it.
    const Contact contact = contactOf(header + ":555");
    QCOMPARE(contact.entitiesOf(pim::ENTITY_PHONE).size(), 1);
    QCOMPARE(contact.entitiesOf(pim::ENTITY_PHONE).first().code(QStringLiteral("data2")), code);
}

// The "stored" column is both vcardDateText's result and the BDAY event's data1. An empty value
// means the text is rejected. Zones are dropped rather than converted: "23:30:00Z" stays 23:30 and
// "-0800" keeps 00:30. Year-less forms take year 1604, the same year the "1604-04-12" row uses.
void TestVCardImport::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::newRow("extended") << "1965-04-12" << "1965-04-12T00:00:00";
    QTest::newRow("basic") << "19650412" << "1965-04-12T00:00:00";
    QTest::newRow("own date-time") << "1980-05-17T00:00:00" << "1980-05-17T00:00:00";
    QTest::newRow("time in UTC") << "1965-04-12T23:30:00Z" << "1965-04-12T23:30:00";
    QTest::newRow("basic time with a zone") << "19650412T003000-0800" << "1965-04-12T00:30:00";
    QTest::newRow("year-less basic") << "--0412" << "1604-04-12T00:00:00";
    QTest::newRow("year-less extended") << "--04-12" << "1604-04-12T00:00:00";
    QTest::newRow("Apple's year-less") << "1604-04-12" << "1604-04-12T00:00:00";
    QTest::newRow("early") << "1815-12-10" << "1815-12-10T00:00:00";
    QTest::newRow("leap day") << "1980-02-29" << "1980-02-29T00:00:00";
    QTest::newRow("no such day") << "1981-02-29" << "";
    QTest::newRow("words") << "April 12" << "";
    QTest::newRow("empty") << "" << "";
}

void TestVCardImport::dates()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    // Each row runs under every test zone, so a stored value that shifted with the local zone,
    // such as 23:30 crossing midnight, would show up.
    for (const QByteArray &zone : testTimeZones()) {
        ScopedTimeZone inZone(zone);
        QCOMPARE(vcardDateText(text), stored);
        const Contact contact = contactOf("N:A\r\nBDAY:" + text.toUtf8());
        // value(0) gives a default Entity when no event was made, and the rows expecting an empty
        // string rely on that.
        QCOMPARE(contact.entitiesOf(pim::ENTITY_EVENT).value(0).text(QStringLiteral("data1")),
                 stored);
    }
}

void TestVCardImport::fileHandling()
{
    QTemporaryDir dir;
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(QStringLiteral("empty.vcf"), QByteArray());
    // The literal is split after the byte-order mark because \xBF followed directly by "BE" would
    // run on as hex digits. The file uses bare LF line ends, and its second card is empty.
    write(QStringLiteral("bom.vcf"),
          "\xEF\xBB\xBF" "BEGIN:VCARD\nN:Ann;Lee\nEND:VCARD\nBEGIN:VCARD\nEND:VCARD\n");

    // An empty file opens with no cards, so count() is 0 and hasNext() is false at once.
    VCardImport empty;
    empty.open(dir.filePath(QStringLiteral("empty.vcf")));
    QCOMPARE(empty.count(), 0);
    QVERIFY(!empty.hasNext());

    // The byte-order mark does not hide the first card; a card without a name still counts.
    VCardImport bom;
    bom.open(dir.filePath(QStringLiteral("bom.vcf")));
    // The nameless second card still counts, so there are 2 cards, and next() returns them in file
    // order.
    QCOMPARE(bom.count(), 2);
    QVERIFY(bom.hasNext());
    QCOMPARE(bom.next().full_name, QStringLiteral("Ann Lee"));
    QCOMPARE(bom.next().full_name, QString());
    QVERIFY(!bom.hasNext());
    bom.close();

    VCardImport missing;
    try {
        missing.open(dir.filePath(QStringLiteral("missing.vcf")));
        // This is reached only if open() returns normally on a path that does not exist.
        QFAIL("a missing file opened");
    } catch (const std::exception &e) {
        QCOMPARE(what(e), QStringLiteral("No such file or directory"));
    }
}

// The test runs under a core application with no GUI.
QTEST_GUILESS_MAIN(TestVCardImport)
#include "tst_vcardimport.moc"
