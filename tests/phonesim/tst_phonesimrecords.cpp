// Seed files, the JSON form of records, full-range plist dates and the demo phones.

#include "tests/support/dates.h"
#include "tests/support/phonefixture.h"
#include "tools/phonesim/addressbook.h"
#include "tools/phonesim/phoneconfig.h"
#include "tools/phonesim/plist.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using phonefixture::seedFile;
using phonesim::PhoneConfig;
using phonesim::PhoneSimError;

namespace {

// Checks PhoneConfig and the plist layer on their own, with no running phone. It covers date nodes
// and their binary and XML wire forms, a seed written with toJson and read back with fromJson, the
// errors that fromJson and loadSeed raise, and the content of the two demo seed files. kEntity is
// the record key that names a record's entity. It is used both to build records and to count the
// kinds of record the demo phones hold.
const QString kEntity = QStringLiteral("com.apple.syncservices.RecordEntityName");

} // namespace

class TestPhoneSimRecords : public QObject
{
    Q_OBJECT

private slots:
    void datesKeepTheirFullRange_data();
    void datesKeepTheirFullRange();
    void seedRoundTrip();
    void badSeeds_data();
    void badSeeds();
    void demoPhones_data();
    void demoPhones();
};

void TestPhoneSimRecords::datesKeepTheirFullRange_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::newRow("1815") << utc(1815, 12, 10);
    QTest::newRow("1928") << utc(1928, 3, 4);
    QTest::newRow("the 32-bit limit itself") << utc(1932, 12, 13, 20, 45, 52);
    QTest::newRow("one second later") << utc(1932, 12, 13, 20, 45, 53);
    QTest::newRow("1965 with milliseconds") << utc(1965, 7, 1, 8, 15, 30, 250);
    QTest::newRow("plist epoch") << utc(2001, 1, 1);
    QTest::newRow("last 32-bit second") << utc(2069, 1, 19, 3, 14, 7);
    QTest::newRow("2100") << utc(2100, 1, 1, 12, 30);
}

void TestPhoneSimRecords::datesKeepTheirFullRange()
{
    QFETCH(QDateTime, when);
    // First the node is built directly, and dateValue must give back the same instant.
    const phonesim::Plist node(phonesim::newDateNode(when));
    QCOMPARE(phonesim::dateValue(node.get()), when);
    // Through both wire forms, inside a message as the phone sends it.
    const phonesim::Plist message = phonesim::Plist::fromVariant(QVariantList{when});
    QCOMPARE(phonesim::Plist::parse(message.toBinary()).toVariant().toList().value(0).toDateTime(),
             when);
    // libplist's XML form holds whole seconds only.
    if (when.time().msec() == 0) {
        QCOMPARE(phonesim::Plist::parse(message.toXml()).toVariant().toList().value(0).toDateTime(),
                 when);
    }
}

void TestPhoneSimRecords::seedRoundTrip()
{
    PhoneConfig config;
    config.udid = QStringLiteral("00008110-000A0B0C0D0E0F10");
    // Curly quotes in the name check that non-ASCII text survives the JSON round trip.
    config.deviceName = QStringLiteral("Round “Trip” Phone");
    config.values = {{QStringLiteral("ProductType"), QStringLiteral("iPhone12,1")}};
    // Every field gets a value, so a field that toJson drops or fromJson ignores would fail one of
    // the comparisons below.
    config.deviceLinkVersion = 300;
    config.paired = false;
    config.sessionError = QStringLiteral("PasswordProtected");
    // Older phones keep the flag as an integer, newer ones as a boolean: both come back as such.
    config.domains = {
        {QStringLiteral("com.apple.mobile.tethered_sync"),
         {{QStringLiteral("Contacts"),
           QVariantMap{{QStringLiteral("DisableTethered"), qint64(1)},
                       {QStringLiteral("SyncingOS"), QStringLiteral("Windows")}}},
          {QStringLiteral("Calendars"), QVariantMap{{QStringLiteral("DisableTethered"), true}}}}},
        {QStringLiteral("com.apple.mobile.data_sync"),
         {{QStringLiteral("Contacts"),
           QVariantMap{{QStringLiteral("AccountNames"), QVariantList{QStringLiteral("iCloud")}},
                       {QStringLiteral("Sources"),
                        QVariantList{QStringLiteral("com.apple.AddressBook.iCloud")}}}}}},
    };
    // The image bytes are given with an explicit length of 6 so the zero byte inside is kept; a
    // plain char pointer would end the array there. The second record's id contains slashes and
    // refers to record 1 through its contact list.
    config.records = {
        {QStringLiteral("1"),
         {{kEntity, QStringLiteral("com.apple.contacts.Contact")},
          {QStringLiteral("first name"), QStringLiteral("Édith")},
          {QStringLiteral("birthday"), utc(1815, 12, 10)},
          {QStringLiteral("image"), QByteArray("\x89PNG\0\x01", 6)}}},
        {QStringLiteral("12/1/0"),
         {{kEntity, QStringLiteral("com.apple.contacts.Date")},
          {QStringLiteral("value"), utc(2100, 2, 28, 6)},
          {QStringLiteral("contact"), QVariantList{QStringLiteral("1")}}}},
    };
    const PhoneConfig back = PhoneConfig::fromJson(config.toJson());
    QCOMPARE(back.udid, config.udid);
    QCOMPARE(back.deviceName, config.deviceName);
    QCOMPARE(back.values, config.values);
    QCOMPARE(back.deviceLinkVersion, 300);
    QCOMPARE(back.paired, false);
    QCOMPARE(back.sessionError, config.sessionError);
    QCOMPARE(back.domains, config.domains);
    // contactSyncDisabled must still report true after the round trip, computed from the domains
    // read back. The Contacts entry there carries the integer form of the flag.
    QVERIFY(back.contactSyncDisabled());
    QCOMPARE(back.records, config.records);

    // A date without time or zone is midnight UTC, whatever the machine's zone.
    const phonesim::Record day =
        phonesim::recordFromJson({{kEntity, QStringLiteral("com.apple.contacts.Contact")},
                                  {QStringLiteral("birthday"), QStringLiteral("1928-03-04")}});
    QCOMPARE(day.value(QStringLiteral("birthday")).toDateTime(), utc(1928, 3, 4));
}

void TestPhoneSimRecords::badSeeds_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");

    // Each message is compared as a prefix of the exception text, so whatever detail follows it
    // may change.
    QTest::newRow("not JSON") << QByteArray("{\"udid\": ") << "not JSON";
    QTest::newRow("not an object") << QByteArray("[1, 2]") << "the top level is not a JSON object";
    QTest::newRow("no UDID") << QByteArray("{\"records\": {}}") << "\"udid\" is missing";
    QTest::newRow("unknown DeviceLink version")
        << QByteArray("{\"udid\": \"x\", \"deviceLinkVersion\": 200}")
        << "\"deviceLinkVersion\" must be 300 or 400";
    QTest::newRow("domain not an object")
        << QByteArray("{\"udid\": \"x\", \"domains\": {\"com.apple.mobile.data_sync\": 1}}")
        << "domain com.apple.mobile.data_sync is not an object";
    QTest::newRow("record not an object")
        << QByteArray("{\"udid\": \"x\", \"records\": {\"1\": 5}}") << "record 1 is not an object";
    QTest::newRow("bad date")
        << QByteArray("{\"udid\": \"x\", \"records\": {\"1\": {\"birthday\": \"tomorrow\"}}}")
        << "record 1: \"birthday\" is not an ISO 8601 date: \"tomorrow\"";
    QTest::newRow("bad image")
        << QByteArray("{\"udid\": \"x\", \"records\": {\"1\": {\"image\": \"***\"}}}")
        << "record 1: \"image\" is not base64";
}

void TestPhoneSimRecords::badSeeds()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    try {
        // fromJson must throw PhoneSimError. Reaching QFAIL means it returned a config instead.
        PhoneConfig::fromJson(json);
        QFAIL("the seed was accepted");
    } catch (const PhoneSimError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(message), e.what());
    }

    // Loading a file names it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("seed.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
    file.close();
    // The same bytes go through a file. QVERIFY_THROWS_EXCEPTION proves that loadSeed throws, and
    // the try below only inspects the text, which must begin with the file's path and a colon.
    QVERIFY_THROWS_EXCEPTION(PhoneSimError, PhoneConfig::loadSeed(path));
    try {
        PhoneConfig::loadSeed(path);
    } catch (const PhoneSimError &e) {
        QVERIFY(QString::fromUtf8(e.what()).startsWith(path + QStringLiteral(": ")));
    }
}

void TestPhoneSimRecords::demoPhones_data()
{
    QTest::addColumn<QString>("seed");
    QTest::newRow("first phone") << "maren.json";
    QTest::newRow("second phone") << "tobiah.json";
}

// The demo phones are meant to show every kind of record, and a broken item would only show up
// as a missing line in the demo.
void TestPhoneSimRecords::demoPhones()
{
    QFETCH(QString, seed);
    const PhoneConfig config = PhoneConfig::loadSeed(seedFile(seed));
    QVERIFY(!config.deviceName.isEmpty());

    QSet<QString> entities;
    int contacts = 0;
    int photos = 0;
    int birthdays = 0;
    // Contacts are counted, with their photos and birthdays. Every other record must name at least
    // one owner in its contact list, and each owner must be a contact record in the same book. The
    // failing record's key is printed.
    for (auto it = config.records.cbegin(); it != config.records.cend(); ++it) {
        const phonesim::Record &record = it.value();
        entities.insert(record.value(kEntity).toString());
        if (phonesim::isContactRecord(record)) {
            ++contacts;
            // contains returns a bool, which adds one or zero.
            photos += record.contains(QStringLiteral("image"));
            birthdays += record.contains(QStringLiteral("birthday"));
            continue;
        }
        const QVariantList owners = record.value(QStringLiteral("contact")).toList();
        QVERIFY2(!owners.isEmpty(), qPrintable(it.key()));
        for (const QVariant &owner : owners) {
            QVERIFY2(phonesim::isContactRecord(config.records.value(owner.toString())),
                     qPrintable(it.key()));
        }
    }
    QVERIFY2(contacts >= 20 && contacts <= 40, qPrintable(QString::number(contacts)));
    QVERIFY(photos > 0);
    QVERIFY(birthdays > 0);
    QCOMPARE(entities.size(), 8);
}

QTEST_GUILESS_MAIN(TestPhoneSimRecords)
#include "tst_phonesimrecords.moc"
