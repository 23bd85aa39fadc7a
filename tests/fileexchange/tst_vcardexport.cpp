/*
 * Tests the vCard writer by building one card per contact, or a whole file as header, cards and
 * footer. It checks exact bytes for a name-only contact and for a stored sample file. It also
 * unfolds the output back into logical lines to check escaping, folding at 75 octets without
 * splitting UTF-8 characters, and how labels become TYPE tokens or grouped label lines. Finally,
 * an external python3 script parses the written file, and its JSON output is compared field by
 * field with the contacts.
 */
#include "fileexchange/vcardexport.h"

#include "tests/fileexchange/samplecontacts.h"
#include "tests/support/builders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray cardOf(const Contact &contact)
{
    VCardExport exporter;
    return exporter.contactBytes(contact);
}

// Same order as a file export: header over the whole list, each card, then the footer.
QByteArray fileOf(const QList<Contact> &contacts)
{
    VCardExport exporter;
    QByteArray bytes = exporter.header(contacts);
    for (const Contact &c : contacts)
        bytes += exporter.contactBytes(c);
    return bytes + exporter.footer();
}

// The logical lines of a card: folded lines joined again.
QList<QByteArray> unfolded(const QByteArray &card)
{
    // Only the CR LF plus one space fold form is rejoined. Each line loses its trailing CR, and
    // empty lines (such as the part after the final CR LF) are removed.
    QByteArray text = card;
    text.replace("\r\n ", "");
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    lines.removeAll(QByteArray());
    return lines;
}

QByteArray dataFile(const char *name)
{
    QFile file(QStringLiteral(MERIVANE_TEST_DATA "/") + QLatin1String(name));
    // An unreadable data file gives empty bytes, so the comparison then fails with a written copy
    // instead of stopping early.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestVCardExport : public QObject
{
    Q_OBJECT

private slots:
    void contactWithOnlyAName();
    void writesTheSampleFileByteForByte();
    void escapesTextValues_data();
    void escapesTextValues();
    void foldsLongLinesWithoutSplittingCharacters_data();
    void foldsLongLinesWithoutSplittingCharacters();
    void labelTokens_data();
    void labelTokens();
    void customLabelsGoIntoAGroupedLabelLine();
    void anIndependentReaderReadsTheFile();
};

void TestVCardExport::contactWithOnlyAName()
{
    // A name-only contact gets VERSION 3.0 and an FN line with CHARSET=UTF-8, with CR LF line ends
    // and no N line.
    QCOMPARE(cardOf(contact(QStringLiteral("Ann Lee"))),
             QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN;CHARSET=UTF-8:Ann Lee\r\nEND:VCARD\r\n"));
    VCardExport exporter;
    // For an empty list, both header and footer are empty, so a file is just its cards in a row.
    QCOMPARE(exporter.header({}), QByteArray());
    QCOMPARE(exporter.footer(), QByteArray());
}

void TestVCardExport::writesTheSampleFileByteForByte()
{
    const QByteArray expected = dataFile("samples.vcf");
    const QByteArray actual = fileOf(samples::all());
    // On a mismatch the actual bytes go to the temp directory; the failure names that path even if
    // the write could not be opened.
    if (actual != expected) {
        // Left for a look with a diff tool.
        QFile out(QDir::temp().filePath(QStringLiteral("samples.vcf.actual")));
        if (out.open(QIODevice::WriteOnly))
            out.write(actual);
        QFAIL(qPrintable(QStringLiteral("differs from data/samples.vcf; written to ") +
                         out.fileName()));
    }
}

void TestVCardExport::escapesTextValues_data()
{
    // Each row pairs a contact with one logical line that must appear in its card.
    QTest::addColumn<Contact>("contact");
    QTest::addColumn<QByteArray>("line");

    // Semicolon, comma and backslash are escaped inside components; columns 2 and 3 land first and
    // second, and column 6 fifth.
    QTest::newRow("name components") << contact(
        "x", {{pim::ENTITY_NAME, entity({{2, "Jo;hn"}, {3, "D,oe"}, {6, "a\\b"}})}})
                                     << QByteArray("N;CHARSET=UTF-8:Jo\\;hn;D\\,oe;;;a\\\\b");
    // FN escapes commas and semicolons but leaves double quotes as they are.
    QTest::newRow("full name") << contact("Smith, Jane; \"JJ\"")
                               << QByteArray("FN;CHARSET=UTF-8:Smith\\, Jane\\; \"JJ\"");
    // Every line-end form (CR LF, LF, lone CR) becomes a single "\n" escape.
    QTest::newRow("note line breaks")
        << contact("x", {{pim::ENTITY_NOTE, entity({{1, "one\r\ntwo\nthree\rfour"}})}})
        << QByteArray("NOTE;CHARSET=UTF-8:one\\ntwo\\nthree\\nfour");
    // ORG holds columns 1 and 5 as two components, while column 4 goes to a separate TITLE line.
    QTest::newRow("organization")
        << contact("x", {{pim::ENTITY_ORGANIZATION,
                          entity({{1, "Acme; Inc."}, {4, "Boss, Chief"}, {5, "R&D"}})}})
        << QByteArray("ORG;CHARSET=UTF-8:Acme\\; Inc.;R&D");
    QTest::newRow("job title")
        << contact("x", {{pim::ENTITY_ORGANIZATION, entity({{4, "Boss, Chief"}})}})
        << QByteArray("TITLE;CHARSET=UTF-8:Boss\\, Chief");
    QTest::newRow("address") << contact("x", {{pim::ENTITY_ADDRESS,
                                               samples::address(1, "1 Main St\nFloor 2", "Zürich",
                                                                "ZH", "8001", "CH")}})
                             << QString("ADR;CHARSET=UTF-8;TYPE=home:;;1 Main St\\nFloor "
                                        "2;Zürich;ZH;8001;CH")
                                    .toUtf8();
    // Only column 2 is written, and its comma is escaped so a reader does not split it into two
    // categories.
    QTest::newRow("group name with a comma")
        << contact("x", {{pim::ENTITY_GROUP, entity({{1, "3"}, {2, "Friends, Family"}})}})
        << QByteArray("CATEGORIES;CHARSET=UTF-8:Friends\\, Family");
    // URL values are written unescaped and without CHARSET.
    QTest::newRow("web address kept whole")
        << contact("x", {{pim::ENTITY_WEBSITE, samples::labelled("https://a.example/?q=1,2;3", 5)}})
        << QByteArray("URL;TYPE=work:https://a.example/?q=1,2;3");
    // ASCII phone values carry no CHARSET (see labelTokens), while a non-ASCII one gets
    // CHARSET=UTF-8.
    QTest::newRow("non-ASCII phone value names its character set")
        << contact("x", {{pim::ENTITY_PHONE, samples::labelled("٠١٢٣", 2)}})
        << QString("TEL;CHARSET=UTF-8;TYPE=cell:٠١٢٣").toUtf8();
    QTest::newRow("birthday") << contact(
        "x", {{pim::ENTITY_EVENT, samples::labelled("1980-05-17T00:00:00", 3)}})
                              << QByteArray("BDAY:1980-05-17T00:00:00");
}

void TestVCardExport::escapesTextValues()
{
    QFETCH(Contact, contact);
    QFETCH(QByteArray, line);
    const QList<QByteArray> lines = unfolded(cardOf(contact));
    QVERIFY2(lines.contains(line), cardOf(contact).constData());
}

void TestVCardExport::foldsLongLinesWithoutSplittingCharacters_data()
{
    QTest::addColumn<Contact>("contact");
    QTest::addColumn<QByteArray>("line");

    // Mixes one- to three-byte UTF-8 characters and repeats them twelve times, so folds are bound
    // to fall next to multi-byte sequences.
    const QString note = QString(QStringLiteral("Grüße aus Zürich — 東京 ")).repeated(12);
    QTest::newRow("multi-byte note")
        << contact("x", {{pim::ENTITY_NOTE, entity({{1, note}})}})
        << (QByteArray("NOTE;CHARSET=UTF-8:") + note.toUtf8());
    // 10000 bytes give 13336 base64 characters, which forces many folds.
    const QByteArray photo = QByteArray(10000, '\x5A');
    QTest::newRow("photo") << contact("x", {{pim::ENTITY_PHOTO, entity({{15, photo}})}})
                           << (QByteArray("PHOTO;ENCODING=b;TYPE=JPEG:") + photo.toBase64());
}

void TestVCardExport::foldsLongLinesWithoutSplittingCharacters()
{
    QFETCH(Contact, contact);
    QFETCH(QByteArray, line);
    const QByteArray card = cardOf(contact);
    QVERIFY(card.endsWith("\r\n"));
    for (const QByteArray &physical : card.split('\n')) {
        // Splitting at LF leaves each piece's CR in place; after the final CR LF the last piece is
        // empty.
        QVERIFY2(physical.size() <= 76, physical.constData()); // 75 octets and the CR
        // Each physical line is valid UTF-8 on its own.
        QCOMPARE(QString::fromUtf8(physical).toUtf8(), physical);
    }
    QVERIFY(unfolded(card).contains(line));
}

void TestVCardExport::labelTokens_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Entity>("item");
    // Each row gives one entity, of the given type, and the exact logical lines it must produce in
    // order.
    QTest::addColumn<QByteArrayList>("lines");

    const struct
    {
        int code;
        const char *line;
    } phones[] = {{1, "TEL;TYPE=home,voice:1"}, {2, "TEL;TYPE=cell:1"},
                  {3, "TEL;TYPE=work,voice:1"}, {4, "TEL;TYPE=work,fax:1"},
                  {5, "TEL;TYPE=home,fax:1"},   {6, "TEL;TYPE=pager:1"},
                  {9, "TEL;TYPE=car:1"},        {11, "TEL;TYPE=isdn:1"},
                  {13, "TEL;TYPE=fax:1"}};
    // One row per phone code, named "phone N", each with its single expected TEL line.
    for (const auto &phone : phones)
        QTest::addRow("phone %d", phone.code) << pim::ENTITY_PHONE
                                              << samples::labelled("1", phone.code)
                                              << QByteArrayList{phone.line};
    // Labels "TYPE" has no token for travel in a label line.
    QTest::newRow("phone Main") << pim::ENTITY_PHONE << samples::labelled("1", 12)
                                << QByteArrayList{"item1.TEL:1",
                                                  "item1.X-ABLabel;CHARSET=UTF-8:Main"};
    // A code that is not in the table writes TEL with no TYPE parameter at all.
    QTest::newRow("phone of an unknown code") << pim::ENTITY_PHONE << samples::labelled("1", 7)
                                              << QByteArrayList{"TEL:1"};
    QTest::newRow("anniversary") << pim::ENTITY_EVENT << samples::labelled("2001-02-03T00:00:00", 1)
                                 << QByteArrayList{"X-EVENT;TYPE=anniversary:2001-02-03T00:00:00"};
    QTest::newRow("other date") << pim::ENTITY_EVENT << samples::labelled("2001-02-03T00:00:00", 0)
                                << QByteArrayList{"X-EVENT;TYPE=other:2001-02-03T00:00:00"};
    // The user value gets a scheme prefix and its colon becomes %3A; the service comes from column
    // 2 and the TYPE from column 5.
    QTest::newRow("im service") << pim::ENTITY_IM << entity({{1, "ann:1"}, {2, 2}, {5, 6}})
                                << QByteArrayList{
                                       "IMPP;X-SERVICE-TYPE=Google Talk;TYPE=work:googletalk:ann%3A1"};
    // When column 6 holds text, that text is used as the service type.
    QTest::newRow("im service of its own")
        << pim::ENTITY_IM << entity({{1, "ann"}, {2, 1}, {5, 0}, {6, "Signal"}})
        << QByteArrayList{"IMPP;X-SERVICE-TYPE=Signal;TYPE=home:x-apple:ann"};
    // With no service, no X-SERVICE-TYPE is written, and TYPE falls back to other.
    QTest::newRow("im without a service") << pim::ENTITY_IM << entity({{1, "ann"}, {2, 0}})
                                          << QByteArrayList{"IMPP;TYPE=other:ann"};
    QTest::newRow("relation") << pim::ENTITY_RELATION << samples::labelled("Bob", 4)
                              << QByteArrayList{"X-REL;CHARSET=UTF-8;TYPE=dompartner:Bob"};
    QTest::newRow("website") << pim::ENTITY_WEBSITE << samples::labelled("w", 2)
                             << QByteArrayList{"URL;TYPE=blog:w"};
    QTest::newRow("work address") << pim::ENTITY_ADDRESS << samples::address(2, "s", "", "", "", "")
                                  << QByteArrayList{"ADR;CHARSET=UTF-8;TYPE=work:;;s;;;;"};
    // A country code in column 11 puts the address into group item1 and adds an item1.X-ABADR
    // line.
    Entity coded = samples::address(1, "s", "", "", "", "");
    coded.setValue(pim::dataColumn(11), "ch");
    QTest::newRow("address with a country code")
        << pim::ENTITY_ADDRESS << coded
        << QByteArrayList{"item1.ADR;CHARSET=UTF-8;TYPE=home:;;s;;;;", "item1.X-ABADR:ch"};
    QTest::newRow("e-mail") << pim::ENTITY_EMAIL << samples::labelled("a@b", 2)
                            << QByteArrayList{"EMAIL;TYPE=internet,work:a@b"};
    // Code 4 has no e-mail token, so the line is written as other, with a grouped label line that
    // carries the text.
    QTest::newRow("mobile e-mail") << pim::ENTITY_EMAIL << samples::labelled("a@b", 4)
                                   << QByteArrayList{"item1.EMAIL;TYPE=internet,other:a@b",
                                                     "item1.X-ABLabel;CHARSET=UTF-8:Mobile"};
    // Columns 7 and 8 become separate phonetic lines that follow N.
    Entity phonetic = nameEntity("Ann", "Lee");
    phonetic.setValue(pim::dataColumn(7), "an");
    phonetic.setValue(pim::dataColumn(8), "li");
    QTest::newRow("phonetic names")
        << pim::ENTITY_NAME << phonetic
        << QByteArrayList{"N;CHARSET=UTF-8:Ann;Lee;;;", "X-PHONETIC-FIRST-NAME;CHARSET=UTF-8:an",
                          "X-PHONETIC-LAST-NAME;CHARSET=UTF-8:li"};
}

void TestVCardExport::labelTokens()
{
    QFETCH(int, type);
    QFETCH(Entity, item);
    QFETCH(QByteArrayList, lines);
    const QByteArray card = cardOf(contact("x", {{type, item}}));
    // The item's lines, in order, right after the name.
    const QList<QByteArray> written = unfolded(card);
    // Every card starts with BEGIN, VERSION and FN, so the item's lines begin at index 3.
    QCOMPARE(written.mid(3, lines.size()), lines);
    // The size check allows only the item's lines plus END, so nothing else may be written.
    QCOMPARE(written.size(), 3 + lines.size() + 1);
}

void TestVCardExport::customLabelsGoIntoAGroupedLabelLine()
{
    // A custom label (code 0 with its text) gets a group number counted in card order. The coded
    // phone in between needs no group and takes no number, and the label text is escaped like any
    // text value.
    const QByteArray card =
        cardOf(contact("x", {{pim::ENTITY_PHONE, samples::labelled("1", 0, "Boat")},
                             {pim::ENTITY_PHONE, samples::labelled("2", 2)},
                             {pim::ENTITY_EMAIL, samples::labelled("a@b", 0, "Club, Inc.")}}));
    const QList<QByteArray> lines = unfolded(card);
    QVERIFY(lines.contains("item1.TEL:1"));
    QVERIFY(lines.contains("item1.X-ABLabel;CHARSET=UTF-8:Boat"));
    QVERIFY(lines.contains("TEL;TYPE=cell:2"));
    QVERIFY(lines.contains("item2.EMAIL;TYPE=internet,other:a@b"));
    QVERIFY(lines.contains("item2.X-ABLabel;CHARSET=UTF-8:Club\\, Inc."));
}

void TestVCardExport::anIndependentReaderReadsTheFile()
{
    const QString python = QStringLiteral("/usr/bin/python3");
    // A fixed interpreter path is used; the test is skipped when that path is absent, not failed.
    if (!QFile::exists(python))
        QSKIP("python3 is not installed (scripts/packages-test.txt)");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("contacts.vcf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QList<Contact> contacts = samples::all();
    file.write(fileOf(contacts));
    file.close();

    QProcess reader;
    // The script gets the file path and must print a JSON array with one object per card; the run
    // may take up to 30 seconds.
    reader.start(python, {QStringLiteral(MERIVANE_TEST_DATA "/readvcard.py"), path});
    QVERIFY(reader.waitForFinished(30000));
    QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
    const QJsonArray cards = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    // Cards are expected in the same count and order as the contacts.
    QCOMPARE(cards.size(), contacts.size());

    for (int i = 0; i < contacts.size(); ++i) {
        const Contact &c = contacts.at(i);
        const QJsonObject card = cards.at(i).toObject();
        QCOMPARE(card.value("fn").toString(), c.full_name);
        const Entity name = c.entitiesOf(pim::ENTITY_NAME).first();
        // "N" holds the first name first, the last name second.
        QCOMPARE(card.value("n").toArray(),
                 (QJsonArray{name.text(pim::dataColumn(2)), name.text(pim::dataColumn(3))}));
        QStringList phones;
        for (const Entity &e : c.entitiesOf(pim::ENTITY_PHONE))
            phones << e.text(pim::dataColumn(1));
        QCOMPARE(card.value("tel").toVariant().toStringList(), phones);
        QStringList emails;
        for (const Entity &e : c.entitiesOf(pim::ENTITY_EMAIL))
            emails << e.text(pim::dataColumn(1));
        QCOMPARE(card.value("email").toVariant().toStringList(), emails);
        const QList<Entity> notes = c.entitiesOf(pim::ENTITY_NOTE);
        // Only the first note is compared, and a contact without notes expects an empty string.
        QCOMPARE(card.value("note").toString(),
                 notes.isEmpty() ? QString() : notes.first().text(pim::dataColumn(1)));
        QStringList photos;
        // Photos are compared as MD5 hex of the raw bytes, so the script must hash the decoded
        // photo data.
        for (const Entity &e : c.entitiesOf(pim::ENTITY_PHOTO))
            photos << QString::fromLatin1(
                QCryptographicHash::hash(e.value(pim::dataColumn(15)).toByteArray(),
                                         QCryptographicHash::Md5)
                    .toHex());
        QCOMPARE(card.value("photo").toVariant().toStringList(), photos);
    }
}

QTEST_MAIN(TestVCardExport)
#include "tst_vcardexport.moc"
