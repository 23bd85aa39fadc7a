/*
 * Checks PlistNode, a wrapper over libplist nodes, through data-driven Qt Test slots. Each slot
 * ending in _data fills rows, and its partner fetches them with QFETCH and checks one behaviour.
 * The helpers in the anonymous namespace build inputs the wrapper cannot make itself: binary lists
 * written object by object with BinaryPlist, dates with exact fractional seconds, and deeply
 * nested arrays. They also read results back by a path that is independent of the getter under
 * test. The tests cover type predicates, scalar round trips, the empty values of empty or
 * mismatched nodes, parsing and refusing lists, the full range of dates, and who owns a node after
 * append, insert, toMap, entries, copyOf and nodeSlot.
 */
#include "devicelink/plistnode.h"
#include "tests/support/binaryplist.h"
#include "tests/support/dates.h"

#include <QTest>
#include <QtEndian>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Serialises a node to libplist's binary form. plist_to_bin hands back a malloc'd buffer, which is
// copied into the QByteArray and then released with std::free.
QByteArray binaryOf(const PlistNode &node)
{
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(node.node(), &bin, &length);
    const QByteArray bytes(bin, int(length));
    std::free(bin);
    return bytes;
}

// A date node holding exactly `seconds` after 2001-01-01, made from its binary form.
PlistNode binaryDate(double seconds)
{
    // A binary list holding one date is laid out as the 8-byte "bplist00" header, the date's
    // marker byte at offset 8, then the date as a big-endian 64-bit double at offset 9.
    // Overwriting those 8 bytes makes the stored double exactly `seconds`, fraction included.
    QByteArray bin = binaryOf(PlistNode::wrap(plist_new_date(0, 0)));
    quint64 bits = 0;
    // memcpy takes the double's bit pattern without any numeric conversion, and qToBigEndian then
    // puts it in the byte order the binary format stores.
    std::memcpy(&bits, &seconds, sizeof bits);
    bits = qToBigEndian(bits);
    bin.replace(9, 8, QByteArray(reinterpret_cast<const char *>(&bits), sizeof bits));
    return PlistNode::fromBytes(bin);
}

// The instant a date node holds, read through its XML form (independent of the date getter).
QString xmlDate(const PlistNode &node)
{
    const QString xml = node.toXml();
    // Adding 6, the length of "<date>", starts the slice just after the opening tag, and the slice
    // ends before "</date>", giving text such as "2001-01-01T00:00:00Z".
    const int begin = xml.indexOf(QLatin1String("<date>")) + 6;
    return xml.mid(begin, xml.indexOf(QLatin1String("</date>")) - begin);
}

// A list of `depth` arrays, each holding the next.
QByteArray nestedArrays(int depth)
{
    // Depth 3 builds an empty array, then an array holding it, then an array holding that; the
    // last one made is the top object. Depth 1 gives a single empty array.
    BinaryPlist list;
    int inner = list.array({});
    for (int i = 1; i < depth; ++i)
        inner = list.array({inner});
    return list.bytes(inner);
}

QByteArray nestedXmlArrays(int depth)
{
    // Depth 2 gives "<plist><array><array></array></array></plist>", with all opening tags first
    // and all closing tags after.
    return "<plist>" + QByteArray("<array>").repeated(depth) +
           QByteArray("</array>").repeated(depth) + "</plist>";
}

// A dictionary with one entry, written by hand: `key` and `value` are objects of the list.
QByteArray oneEntry(BinaryPlist &list, int key, int value)
{
    return list.bytes(list.dict({{key, value}}));
}

} // namespace

// Holds one private slot per behaviour. Each slot ending in _data supplies the rows for the slot
// of the same name without that suffix.
class TestPlistNode : public QObject
{
    Q_OBJECT

private slots:
    void typeTests_data();
    void typeTests();
    void scalarsRoundTrip();
    void emptyAndMismatchedNodesGiveEmptyValues_data();
    void emptyAndMismatchedNodesGiveEmptyValues();
    void fromBytes_data();
    void fromBytes();
    void untrustedLists_data();
    void untrustedLists();
    void datesKeepTheirWholeRange_data();
    void datesKeepTheirWholeRange();
    void dateFractions_data();
    void dateFractions();
    void fromDateTimeSendsWholeUtcSeconds();
    void insertReplacesAnExistingKey();
    void appendedNodesStayUsable();
    void nodesFromAnotherContainerAreCopied();
    void toMapCopiesEveryEntry();
    void entriesReferToTheDictionary();
    void copyOfIsIndependent();
    void nodeSlotTakesAReceivedRoot();
};

void TestPlistNode::typeTests_data()
{
    QTest::addColumn<PlistNode>("node");
    QTest::addColumn<QString>("type");
    QTest::newRow("dict") << PlistNode::newDict() << "dict";
    QTest::newRow("array") << PlistNode::newArray() << "array";
    QTest::newRow("string") << PlistNode::fromString("x") << "string";
    QTest::newRow("date") << PlistNode::fromDateTime(utc(2001, 1, 1)) << "date";
    QTest::newRow("data") << PlistNode::fromByteArray("x") << "data";
    QTest::newRow("real") << PlistNode::fromReal(1.5) << "real";
    QTest::newRow("uint") << PlistNode::fromUint(7) << "uint";
    QTest::newRow("bool") << PlistNode::fromBool(false) << "bool";
    QTest::newRow("empty") << PlistNode() << "none";
    QTest::newRow("wrapped null") << PlistNode::wrap(nullptr, false) << "none";
    QTest::newRow("invalid date") << PlistNode::fromDateTime(QDateTime()) << "none";
}

void TestPlistNode::typeTests()
{
    QFETCH(PlistNode, node);
    QFETCH(QString, type);
    // Each predicate is paired with its name so that a failing row names the predicate. Exactly
    // one predicate, the row's own type, must be true. The "none" rows show that empty,
    // null-wrapped and invalid-date nodes answer only isNone.
    const QMap<QString, bool> tests{
        {"dict", node.isDict()}, {"array", node.isArray()}, {"string", node.isString()},
        {"date", node.isDate()}, {"data", node.isData()},   {"real", node.isReal()},
        {"uint", node.isUint()}, {"bool", node.isBool()},   {"none", node.isNone()},
    };
    for (auto it = tests.cbegin(); it != tests.cend(); ++it)
        QCOMPARE(qMakePair(it.key(), it.value()), qMakePair(it.key(), it.key() == type));
}

void TestPlistNode::scalarsRoundTrip()
{
    // Mixes Latin, CJK and a character outside the BMP, which UTF-16 stores as a surrogate pair.
    const QString text = QStringLiteral("Zoë 李 \U0001F600");
    QCOMPARE(PlistNode::fromString(text).toString(), text);
    // The explicit length of 10 keeps the leading zero byte, where a C-string constructor would
    // stop.
    const QByteArray bytes("\x00\x01\xff binary", 10);
    QCOMPARE(PlistNode::fromByteArray(bytes).toByteArray(), bytes);
    QCOMPARE(PlistNode::fromReal(-2.25).toReal(), -2.25);
    // The largest 64-bit unsigned value must come back whole.
    QCOMPARE(PlistNode::fromUint(std::numeric_limits<quint64>::max()).toUint(),
             std::numeric_limits<quint64>::max());
    QCOMPARE(PlistNode::fromBool(true).toBool(), true);
    QCOMPARE(PlistNode::fromBool(false).toBool(), false);
}

void TestPlistNode::emptyAndMismatchedNodesGiveEmptyValues_data()
{
    QTest::addColumn<PlistNode>("node");
    QTest::newRow("empty") << PlistNode();
    // Each row is a getter miss: value() on an array, item() on a dict, indexes 1 and -1 of a
    // one-item array, and an absent key. Each must yield an empty node.
    QTest::newRow("value of an array")
        << PlistNode::newArray().append(PlistNode::fromString("a")).value("x");
    QTest::newRow("item of a dict")
        << PlistNode::newDict().insert("a", PlistNode::fromString("a")).item(0);
    QTest::newRow("item past the end")
        << PlistNode::newArray().append(PlistNode::fromString("a")).item(1);
    QTest::newRow("negative item")
        << PlistNode::newArray().append(PlistNode::fromString("a")).item(-1);
    QTest::newRow("missing key") << PlistNode::newDict().value("x");
}

void TestPlistNode::emptyAndMismatchedNodesGiveEmptyValues()
{
    QFETCH(PlistNode, node);
    QVERIFY(node.isNone());
    QVERIFY(!node.node());
    QCOMPARE(node.toString(), QString());
    QCOMPARE(node.toXml(), QString());
    QCOMPARE(node.toByteArray(), QByteArray());
    QVERIFY(node.toDateTime().isNull());
    QCOMPARE(node.toReal(), 0.0);
    QCOMPARE(node.toUint(), quint64(0));
    QCOMPARE(node.toBool(), false);
    QCOMPARE(node.dictSize(), 0);
    QCOMPARE(node.arraySize(), 0);
    QVERIFY(node.toMap().isEmpty());
    QVERIFY(node.value("x").isNone());
    QVERIFY(node.item(0).isNone());
    // Mutators do nothing and keep chaining.
    QVERIFY(
        node.append(PlistNode::fromString("a")).insert("k", PlistNode::fromString("v")).isNone());

    // A getter of another type gives the empty value of its own.
    const PlistNode text = PlistNode::fromString("12");
    // "12" stays a string, so toUint does not parse the text and gives 0 rather than 12.
    QCOMPARE(text.toUint(), quint64(0));
    QCOMPARE(text.toByteArray(), QByteArray());
    QVERIFY(text.toDateTime().isNull());
    QCOMPARE(PlistNode::fromUint(1).toString(), QString());
}

void TestPlistNode::fromBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expectedXml"); // empty: nothing parsed

    // The expected XML comes from this node itself, so the XML row and the binary row must both
    // parse back to the same tree.
    PlistNode dict = PlistNode::newDict();
    dict.insert("name", PlistNode::fromString("Ann"));
    dict.insert("list", PlistNode::newArray().append(PlistNode::fromUint(3)));
    const QString dictXml = dict.toXml();

    QTest::newRow("xml") << dict.toXml().toUtf8() << dictXml;
    QTest::newRow("binary") << binaryOf(dict) << dictXml;
    QTest::newRow("short xml") << QByteArray("<plist/>") << QString();
    // By the row names, exactly the 8 magic bytes go to the XML parser and one byte more goes to
    // the binary parser; either way nothing is parsed.
    QTest::newRow("magic alone goes to the xml parser") << QByteArray("bplist00") << QString();
    QTest::newRow("magic and one byte go to the binary parser")
        << QByteArray("bplist00x") << QString();
    // Keeps only the first 20 bytes of the binary form, so the list must be refused rather than
    // partly read.
    QTest::newRow("truncated binary") << binaryOf(dict).left(20) << QString();
    QTest::newRow("garbage") << QByteArray("not a property list at all") << QString();
    QTest::newRow("nothing") << QByteArray() << QString();
}

void TestPlistNode::fromBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expectedXml);
    const PlistNode node = PlistNode::fromBytes(bytes);
    QCOMPARE(node.toXml(), expectedXml);
    // Every row gives either a node with the expected XML or none at all.
    QCOMPARE(node.isNone(), expectedXml.isEmpty());
}

// libplist 2.2 fails an assertion (abort) when it walks a key holding U+0000, overflows its
// stack on deep nesting and expands shared objects without limit: such lists are refused before
// it parses or walks them, with the reason.
void TestPlistNode::untrustedLists_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fault"); // empty: parsed

    // Refusals made before libplist runs carry this prefix; the character-reference row expects a
    // reason without it.
    const QString prefix = QStringLiteral("malformed property list: ");
    const QString nul = prefix + QStringLiteral("a string holds U+0000");
    {
        BinaryPlist list;
        // QString::fromUtf16 with length 3 keeps the U+0000 between "5" and "x", which a
        // NUL-terminated read would stop at.
        QTest::newRow("UTF-16 key holding U+0000")
            << oneEntry(list, list.utf16(QString::fromUtf16(u"5\0x", 3)), list.ascii("v")) << nul;
    }
    {
        BinaryPlist list;
        QTest::newRow("ASCII key holding U+0000")
            << oneEntry(list, list.ascii(QByteArray("5\0x", 3)), list.ascii("v")) << nul;
    }
    {
        BinaryPlist list;
        QTest::newRow("string value holding U+0000")
            << oneEntry(list, list.ascii("k"), list.utf16(QString::fromUtf16(u"a\0b", 3))) << nul;
    }
    {
        BinaryPlist list;
        QTest::newRow("unpaired surrogate")
            << oneEntry(list, list.ascii("k"), list.utf16(QString(QChar(0xd800))))
            << prefix + QStringLiteral("a string holds an unpaired surrogate");
    }
    {
        BinaryPlist list;
        // The UTF-8 bytes of one emoji become a valid surrogate pair in UTF-16, which must be
        // accepted, unlike the lone 0xD800 above.
        QTest::newRow("surrogate pair")
            << oneEntry(list, list.ascii("k"), list.utf16(QString::fromUtf8("\xf0\x9f\x98\x80")))
            << QString();
    }
    {
        BinaryPlist list;
        QTest::newRow("key that is an array")
            << oneEntry(list, list.array({}), list.ascii("v"))
            << prefix + QStringLiteral("a dictionary key is not a string");
    }
    {
        BinaryPlist list;
        // A placeholder reserves the array's index before its contents are set, so the array can
        // list itself.
        const int self = list.placeholder();
        list.setArray(self, {self});
        QTest::newRow("array holding itself")
            << list.bytes(self) << prefix + QStringLiteral("an object contains itself");
    }
    {
        BinaryPlist list;
        // Object 7 is referenced, but the only object created here is this one array.
        list.setArray(list.placeholder(), {7});
        QTest::newRow("reference past the last object")
            << list.bytes(0) << prefix + QStringLiteral("reference out of bounds");
    }
    {
        // Thirty levels of two references to the same child: a billion nodes once expanded.
        BinaryPlist list;
        // Each level is an array holding the previous object twice, so 31 objects describe 2^30
        // leaf references once expanded.
        int inner = list.ascii("x");
        for (int i = 0; i < 30; ++i)
            inner = list.array({inner, inner});
        QTest::newRow("shared children expanding without limit")
            << list.bytes(inner) << prefix + QStringLiteral("too many objects");
    }
    {
        // Twelve levels: only four thousand nodes, yet far more than such a short list holds
        // (found by fuzzing: the XML form of a few such levels took seconds).
        BinaryPlist list;
        // Expanded, this gives 2^12 = 4096 leaves from only 13 objects.
        int inner = list.ascii("x");
        for (int i = 0; i < 12; ++i)
            inner = list.array({inner, inner});
        QTest::newRow("shared children in a short list")
            << list.bytes(inner) << prefix + QStringLiteral("too many objects");
    }
    {
        // Writers share equal strings: many references to one are no expansion.
        BinaryPlist list;
        const int shared = list.ascii("home");
        // Five thousand references all point at one string object, and the row expects the list to
        // parse.
        QTest::newRow("one string under many references")
            << list.bytes(list.array(QList<int>(5000, shared))) << QString();
    }
    const QString deep = prefix + QStringLiteral("nested too deeply");
    // 128 levels parse and 129 are refused, so the binary limit lies exactly between them; 200000
    // checks that a depth far past it is refused as well.
    QTest::newRow("binary nested 128 deep") << nestedArrays(128) << QString();
    QTest::newRow("binary nested 129 deep") << nestedArrays(129) << deep;
    QTest::newRow("binary nested 200000 deep") << nestedArrays(200000) << deep;
    // XML nesting of 100 levels parses, while a million levels is refused with the same reason as
    // the binary rows.
    QTest::newRow("xml nested 100 deep") << nestedXmlArrays(100) << QString();
    QTest::newRow("xml nested 1000000 deep") << nestedXmlArrays(1000000) << deep;
    // The XML parser keeps a raw zero byte inside a string (found by fuzzing libplist alone);
    // a key it cuts there, which is harmless.
    QTest::newRow("xml key holding a zero byte")
        << QByteArray("<plist><dict><key>a\0b</key><string>v</string></dict></plist>", 60)
        << QString();
    // A zero byte in a string value, unlike one in a key, is refused as U+0000. The explicit
    // lengths 60 and 50 keep the zero byte and everything after it.
    QTest::newRow("xml string holding a zero byte")
        << QByteArray("<plist><array><string>a\0b</string></array></plist>", 50) << nul;
    // The reference &#0; is rejected by XML parsing itself, hence a reason without the prefix.
    QTest::newRow("xml character reference to U+0000")
        << QByteArray("<plist><dict><key>a&#0;b</key><string>v</string></dict></plist>")
        << QStringLiteral("not a property list");
}

void TestPlistNode::untrustedLists()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fault);
    QString found;
    // parse reports the reason in `found` and leaves it empty on success. fromBytes must agree on
    // which inputs give no node.
    const PlistNode node = PlistNode::parse(bytes, found);
    QCOMPARE(found, fault);
    QCOMPARE(node.isNone(), !fault.isEmpty());
    QCOMPARE(PlistNode::fromBytes(bytes).isNone(), !fault.isEmpty());
    // What was parsed can be walked.
    for (const auto &entry : node.entries())
        QVERIFY(!entry.first.isEmpty());
}

void TestPlistNode::datesKeepTheirWholeRange_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("xml");
    // The reference instant is zero seconds. The other rows reach back to 1815 and forward to
    // 2100, and 1928-02-29 is a leap day.
    QTest::newRow("reference instant") << utc(2001, 1, 1) << "2001-01-01T00:00:00Z";
    QTest::newRow("1815") << utc(1815, 6, 18, 10) << "1815-06-18T10:00:00Z";
    QTest::newRow("1928") << utc(1928, 2, 29, 23, 59, 59) << "1928-02-29T23:59:59Z";
    QTest::newRow("1965") << utc(1965, 6, 1) << "1965-06-01T00:00:00Z";
    QTest::newRow("1970") << utc(1970, 1, 1) << "1970-01-01T00:00:00Z";
    QTest::newRow("2100") << utc(2100, 12, 31, 12) << "2100-12-31T12:00:00Z";
    // This row is 2^31 seconds before 2001-01-01 and "last 32-bit second" is 2^31 − 1 after it,
    // the bounds of a signed 32-bit count from that reference. The neighbouring rows lie one
    // second outside those bounds.
    QTest::newRow("first 32-bit second") << utc(1932, 12, 13, 20, 45, 52) << "1932-12-13T20:45:52Z";
    QTest::newRow("one before it") << utc(1932, 12, 13, 20, 45, 51) << "1932-12-13T20:45:51Z";
    QTest::newRow("last 32-bit second") << utc(2069, 1, 19, 3, 14, 7) << "2069-01-19T03:14:07Z";
    QTest::newRow("one after it") << utc(2069, 1, 19, 3, 14, 8) << "2069-01-19T03:14:08Z";
}

void TestPlistNode::datesKeepTheirWholeRange()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, xml);
    const PlistNode node = PlistNode::fromDateTime(when);
    // The XML text is checked apart from toDateTime, so matching errors in writing and reading
    // cannot cancel out.
    QCOMPARE(xmlDate(node), xml);
    QCOMPARE(node.toDateTime(), when);
    // The instant read back equals `when`, since QDateTime compares instants, but it comes back in
    // local time.
    QCOMPARE(node.toDateTime().timeSpec(), Qt::LocalTime);

    // The same instant read back from both serialised forms, and from inside a container.
    QCOMPARE(PlistNode::fromBytes(node.toXml().toUtf8()).toDateTime(), when);
    PlistNode record = PlistNode::newDict();
    record.insert("birthday", PlistNode::copyOf(node));
    // The binary round trip also nests the date in a dictionary through a copy.
    QCOMPARE(PlistNode::fromBytes(binaryOf(record)).value("birthday").toDateTime(), when);
}

void TestPlistNode::dateFractions_data()
{
    QTest::addColumn<PlistNode>("node");
    QTest::addColumn<QDateTime>("expected");
    // plist_new_date takes whole seconds and microseconds, and toDateTime keeps milliseconds:
    // 250999 us becomes 250 ms.
    QTest::newRow("0 s and 500000 us")
        << PlistNode::wrap(plist_new_date(0, 500000)) << utc(2001, 1, 1, 0, 0, 0, 500);
    QTest::newRow("3600 s and 250999 us")
        << PlistNode::wrap(plist_new_date(3600, 250999)) << utc(2001, 1, 1, 1, 0, 0, 250);
    // -0.5 s floors to -1 s, which is 2000-12-31T23:59:59, and the remaining 0.5 s counts forward
    // to .500.
    QTest::newRow("half a second before the reference")
        << binaryDate(-0.5) << utc(2000, 12, 31, 23, 59, 59, 500);
    // -5855119199.75 is -5855119200 s, which is 1815-06-18T10:00:00, plus 0.25 s.
    QTest::newRow("1815 and a quarter second")
        << binaryDate(-5855119199.75) << utc(1815, 6, 18, 10, 0, 0, 250);
}

void TestPlistNode::dateFractions()
{
    QFETCH(PlistNode, node);
    QFETCH(QDateTime, expected);
    QCOMPARE(node.toDateTime(), expected);
}

void TestPlistNode::fromDateTimeSendsWholeUtcSeconds()
{
    // 02:00 at UTC+2 (7200 s) is 00:00 UTC, and that is what the XML shows. Comparing with the
    // original still succeeds because both hold the same instant.
    const QDateTime inParis(QDate(1980, 5, 17), QTime(2, 0), Qt::OffsetFromUTC, 7200);
    const PlistNode node = PlistNode::fromDateTime(inParis);
    QCOMPARE(xmlDate(node), QStringLiteral("1980-05-17T00:00:00Z"));
    QCOMPARE(node.toDateTime(), inParis);
    // A fraction of a second is dropped towards the past.
    QCOMPARE(PlistNode::fromDateTime(utc(1965, 6, 1, 0, 0, 0, 700)).toDateTime(), utc(1965, 6, 1));
    QCOMPARE(PlistNode::fromDateTime(utc(2001, 1, 1, 0, 0, 0, 700)).toDateTime(), utc(2001, 1, 1));
}

void TestPlistNode::insertReplacesAnExistingKey()
{
    PlistNode dict = PlistNode::newDict();
    dict.insert("a", PlistNode::fromString("1")).insert("b", PlistNode::fromString("2"));
    // The same key gets a different type: the count stays at 2 and the uint replaces the string.
    dict.insert("a", PlistNode::fromUint(3));
    QCOMPARE(dict.dictSize(), 2);
    QCOMPARE(dict.value("a").toUint(), quint64(3));
    QCOMPARE(dict.value("b").toString(), QStringLiteral("2"));

    // Putting a value back under its own key changes nothing.
    dict.insert("b", dict.value("b"));
    QCOMPARE(dict.value("b").toString(), QStringLiteral("2"));
    QCOMPARE(dict.dictSize(), 2);

    // Keys cross in UTF-8.
    dict.insert(QStringLiteral("prénom"), PlistNode::fromString("Zoë"));
    QCOMPARE(dict.value(QStringLiteral("prénom")).toString(), QStringLiteral("Zoë"));
    QVERIFY(dict.toMap().contains(QStringLiteral("prénom")));
}

void TestPlistNode::appendedNodesStayUsable()
{
    PlistNode array = PlistNode::newArray();
    {
        // inner is declared inside a block so that its destructor runs before the checks below.
        PlistNode inner = PlistNode::newDict();
        array.append(inner).append(PlistNode::fromString("second"));
        // The caller's node now refers to the array's item; changing it changes the item.
        inner.insert("key", PlistNode::fromString("value"));
    } // Destroying it must not free the item inside the array.
    QCOMPARE(array.arraySize(), 2);
    QCOMPARE(array.item(0).value("key").toString(), QStringLiteral("value"));
    QCOMPARE(array.item(1).toString(), QStringLiteral("second"));
    // dictSize 1 shows that the insert made through inner reached the array's item exactly once.
    QCOMPARE(array.item(0).dictSize(), 1);
}

void TestPlistNode::nodesFromAnotherContainerAreCopied()
{
    PlistNode first = PlistNode::newArray();
    first.append(PlistNode::fromString("shared"));
    PlistNode second = PlistNode::newArray();
    // first.item(0) still belongs to the first array, so second and dict must get copies; after
    // the reassignment frees that array, both still read "shared".
    second.append(first.item(0));
    PlistNode dict = PlistNode::newDict();
    dict.insert("k", first.item(0));
    first = PlistNode(); // frees the first array and its item
    QCOMPARE(second.item(0).toString(), QStringLiteral("shared"));
    QCOMPARE(dict.value("k").toString(), QStringLiteral("shared"));
}

void TestPlistNode::toMapCopiesEveryEntry()
{
    QVERIFY(PlistNode::newDict().toMap().isEmpty());

    PlistNode dict = PlistNode::newDict();
    dict.insert("b", PlistNode::fromString("2"))
        .insert("a", PlistNode::newArray().append(PlistNode::fromUint(1)));
    QMap<QString, PlistNode> map = dict.toMap();
    // QMap orders its keys, so "a" comes before "b" although "b" was inserted first.
    QCOMPARE(map.keys(), QStringList({"a", "b"}));
    QCOMPARE(map.value("a").item(0).toUint(), quint64(1));
    dict = PlistNode(); // the map holds copies of its own
    QCOMPARE(map.value("b").toString(), QStringLiteral("2"));
    // Appending through the map's entry changes only the map's copy, since the dictionary is
    // already gone.
    map["a"].append(PlistNode::fromUint(2));
    QCOMPARE(map.value("a").arraySize(), 2);
}

void TestPlistNode::entriesReferToTheDictionary()
{
    // An empty dictionary and a non-dictionary both give no entries.
    QVERIFY(PlistNode::newDict().entries().isEmpty());
    QVERIFY(PlistNode::fromString("x").entries().isEmpty());

    PlistNode dict = PlistNode::newDict();
    dict.insert("b", PlistNode::newArray()).insert("a", PlistNode::fromString("1"));
    const QList<std::pair<QString, PlistNode>> entries = dict.entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].first, QStringLiteral("b")); // the dictionary's own order
    QCOMPARE(entries[1].second.toString(), QStringLiteral("1"));
    // Unlike toMap, an entry's node refers into the dictionary, so an append made through it shows
    // up under dict.value("b").
    PlistNode array = entries[0].second;
    array.append(PlistNode::fromUint(5));
    QCOMPARE(dict.value("b").item(0).toUint(), quint64(5));
}

void TestPlistNode::copyOfIsIndependent()
{
    PlistNode original = PlistNode::newDict();
    original.insert("a", PlistNode::fromString("1"));
    // copyOf makes a separate tree, so inserting into the copy leaves the original with one entry.
    // Copying an empty node gives an empty node.
    PlistNode copy = PlistNode::copyOf(original);
    copy.insert("b", PlistNode::fromString("2"));
    QCOMPARE(original.dictSize(), 1);
    QCOMPARE(copy.dictSize(), 2);
    QVERIFY(PlistNode::copyOf(PlistNode()).isNone());
}

void TestPlistNode::nodeSlotTakesAReceivedRoot()
{
    PlistNode received;
    // nodeSlot exposes the wrapper's node pointer so that plist_from_xml can write the parsed root
    // into it; 34 is the length of the literal.
    plist_from_xml("<plist><string>hi</string></plist>", 34, received.nodeSlot());
    QCOMPARE(received.toString(), QStringLiteral("hi"));
    // shared still reads "hi" after received is cleared, so dropping one copy does not free the
    // node.
    const PlistNode shared = received; // copies share the node, which is freed once
    received = PlistNode();
    QCOMPARE(shared.toString(), QStringLiteral("hi"));
}

// Runs the slots without a GUI application. The moc include is needed because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestPlistNode)
#include "tst_plistnode.moc"
