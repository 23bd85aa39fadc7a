/*
 * Checks that IOSSyncContactHandler turns batches of phone contact records into rows of a
 * temporary LocalDb, by comparing describe() of the database with expected lines. In each
 * describe() list, a header line gives a contact's display name with its record key in brackets.
 * The indented lines below it give a row's leading number, the key of the record the row came
 * from, and its data fields. Every test feeds one or more plist batches through handleRecords()
 * and calls recordsComplete() once before describing, and init() gives each test an empty
 * database. The cases cover contact fields, item types, records that must be skipped, items that
 * arrive before their contacts, repeated contact references and a database path whose folder does
 * not exist.
 */
#include "devicelink/iossynccontacthandler.h"
#include "tests/support/dates.h"
#include "tests/support/phonefixture.h"
#include "tests/support/storefixture.h"

#include "store/contactcombinerule.h"
#include "store/localdb.h"

#include <QTest>

#include <memory>

using namespace phonefixture;
using phonesim::Record;
using phonesim::RecordMap;

// QTest runs each private slot as one test, calling init() before it and cleanup() after it, and
// feeds the rows of each _data slot into the slot of the same name.
class TestIOSSyncContactHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void contactRecords_data();
    void contactRecords();
    void itemRecords_data();
    void itemRecords();
    void skippedRecords_data();
    void skippedRecords();
    void itemsMeetTheirContactWhateverTheOrder_data();
    void itemsMeetTheirContactWhateverTheOrder();
    void contactNamedTwiceHoldsTheItemOnce_data();
    void contactNamedTwiceHoldsTheItemOnce();
    void databaseErrorsPassToTheCaller();

private:
    // Stores one batch holding `records` and describes the database.
    QStringList store(const RecordMap &records);

    // Owns the temporary database for one test; its db and dir members are used directly by the
    // tests.
    std::unique_ptr<TempDb> cache;
    // Points into cache and owns nothing, so it must not be used once cleanup() has run.
    LocalDb *db = nullptr;
};

void TestIOSSyncContactHandler::init()
{
    // A new database file for each test, built with an IOSContactCombineRule, so rows never carry
    // over from an earlier test.
    cache = std::make_unique<TempDb>(std::make_shared<IOSContactCombineRule>(), "cache.db");
    db = cache->db.get();
}

void TestIOSSyncContactHandler::cleanup()
{
    // Cleared before the reset so that no pointer into the destroyed database remains.
    db = nullptr;
    cache.reset();
}

QStringList TestIOSSyncContactHandler::store(const RecordMap &records)
{
    // The RecordMap entries are copied into a QVariantMap, the form every test hands to
    // toPlistNode for a batch.
    QVariantMap batch;
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        batch.insert(it.key(), it.value());
    // A fresh handler for each call, so nothing from an earlier call reaches this batch; the rows
    // are described only after recordsComplete().
    IOSSyncContactHandler handler(db);
    handler.handleRecords(toPlistNode(batch));
    handler.recordsComplete();
    return describe(*db);
}

void TestIOSSyncContactHandler::contactRecords_data()
{
    // Each row holds the keys of one contact record stored under key 5, so every expected header
    // ends in [5].
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QStringList>("stored");

    QTest::newRow("last name only") << QVariantMap{{"last name", "Smith"}}
                                    << QStringList{"Smith [5]", "  1 [5] data1=Smith data3=Smith"};
    // Worked example: title Dr, first name Ann, middle name B, last name Lee and suffix Jr join in
    // that order into the display name "Dr Ann B Lee Jr", and each part also lands in a data field
    // of its own.
    QTest::newRow("every name part")
        << QVariantMap{{"title", "Dr"},         {"first name", "Ann"}, {"middle name", "B"},
                       {"last name", "Lee"},    {"suffix", "Jr"},      {"first name yomi", "An"},
                       {"last name yomi", "Ri"}}
        << QStringList{
               "Dr Ann B Lee Jr [5]",
               "  1 [5] data1=Dr Ann B Lee Jr data2=Ann data3=Lee data4=B data5=Dr data6=Jr "
               "data7=An data8=Ri"};
    // With no name keys at all, the header holds an empty name and the first row carries no data
    // fields.
    QTest::newRow("no name at all")
        << QVariantMap{{"display as company", "person"}} << QStringList{" [5]", "  1 [5]"};
    QTest::newRow("job title only")
        << QVariantMap{{"last name", "Po"}, {"job title", "Chef"}}
        << QStringList{"Po [5]", "  1 [5] data1=Po data3=Po", "  10 [5] data2=1 data4=Chef"};
    QTest::newRow("company and department")
        << QVariantMap{{"last name", "Po"}, {"company name", "Acme"}, {"department", "R&D"}}
        << QStringList{"Po [5]", "  1 [5] data1=Po data3=Po",
                       "  10 [5] data1=Acme data2=1 data5=R&D"};
    // An empty nickname still produces a row, carrying only data3=1.
    QTest::newRow("empty nickname")
        << QVariantMap{{"last name", "Po"}, {"nickname", ""}}
        << QStringList{"Po [5]", "  1 [5] data1=Po data3=Po", "  5 [5] data3=1"};
    // Both birthdays fall before 1970, the first on a leap day, and each must come back as the
    // same date at midnight.
    QTest::newRow("birthday in 1928")
        << QVariantMap{{"last name", "Po"}, {"birthday", utc(1928, 2, 29)}}
        << QStringList{"Po [5]", "  1 [5] data1=Po data3=Po",
                       "  6 [5] data1=1928-02-29T00:00:00 data2=3"};
    QTest::newRow("birthday in 1815")
        << QVariantMap{{"last name", "Po"}, {"birthday", utc(1815, 6, 18)}}
        << QStringList{"Po [5]", "  1 [5] data1=Po data3=Po",
                       "  6 [5] data1=1815-06-18T00:00:00 data2=3"};
    // The image is kept as its photoDigest in data4, with data15 described by its size (six bytes
    // here), and the notes keep their line break.
    QTest::newRow("photo and notes")
        << QVariantMap{{"last name", "Po"},
                       {"image", QByteArray("\x89PNG\r\n", 6)},
                       {"notes", "Line 1\nLine 2"}}
        << QStringList{"Po [5]", "  1 [5] data1=Po data3=Po",
                       "  2 [5] data4=" + photoDigest(QByteArray("\x89PNG\r\n", 6)) +
                           " data15=<6 bytes>",
                       "  9 [5] data1=Line 1\nLine 2"};
}

void TestIOSSyncContactHandler::contactRecords()
{
    QFETCH(QVariantMap, keys);
    QFETCH(QStringList, stored);
    // This one contact record forms the whole batch.
    QCOMPARE(store({{"5", contactRecord(keys)}}), stored);
}

void TestIOSSyncContactHandler::itemRecords_data()
{
    // Each row is one item record under key 9 attached to contact 5; stored is the single item
    // line expected below that contact.
    QTest::addColumn<QString>("entityName");
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QString>("stored");

    // A type outside the known set leaves data2 unset instead of dropping the record.
    QTest::newRow("phone of an unknown type")
        << kPhoneEntity << QVariantMap{{"value", "555"}, {"type", "iPhone"}} << "3 [9] data1=555";
    QTest::newRow("phone, work fax")
        << kPhoneEntity << QVariantMap{{"value", "555"}, {"type", "work fax"}}
        << "3 [9] data1=555 data2=4";
    // The type "other" with a label gives data2=0 and keeps the label text in data3.
    QTest::newRow("phone with a custom label")
        << kPhoneEntity << QVariantMap{{"value", "555"}, {"type", "other"}, {"label", "Boat"}}
        << "3 [9] data1=555 data2=0 data3=Boat";
    // Type matching uses the exact spelling, so "Mobile" with a capital letter is treated like an
    // unknown type.
    QTest::newRow("type strings are case-sensitive")
        << kPhoneEntity << QVariantMap{{"value", "555"}, {"type", "Mobile"}} << "3 [9] data1=555";
    QTest::newRow("e-mail, work") << "com.apple.contacts.Email Address"
                                  << QVariantMap{{"value", "a@b.c"}, {"type", "work"}}
                                  << "4 [9] data1=a@b.c data2=2";
    QTest::newRow("home page") << "com.apple.contacts.URL"
                               << QVariantMap{{"value", "http://a.b"}, {"type", "home page"}}
                               << "13 [9] data1=http://a.b data2=1";
    QTest::newRow("spouse") << "com.apple.contacts.Related Name"
                            << QVariantMap{{"value", "Kim"}, {"type", "spouse"}}
                            << "11 [9] data1=Kim data2=14";
    QTest::newRow("anniversary in 2100")
        << "com.apple.contacts.Date"
        << QVariantMap{{"value", utc(2100, 1, 2)}, {"type", "anniversary"}}
        << "6 [9] data1=2100-01-02T00:00:00 data2=1";
    QTest::newRow("IM, facebook at work")
        << "com.apple.contacts.IM"
        << QVariantMap{{"user", "kim.l"}, {"service", "facebook"}, {"type", "work"}}
        << "8 [9] data1=kim.l data2=2 data5=11";
    // An unknown service sets data5=0 and keeps the service name in data6.
    QTest::newRow("IM, unknown service")
        << "com.apple.contacts.IM"
        << QVariantMap{{"user", "kim"}, {"service", "Signal"}, {"type", "home"}}
        << "8 [9] data1=kim data2=1 data5=0 data6=Signal";
    // With no type key no data2 is written, and the capital letter in "Skype" makes it an unknown
    // service.
    QTest::newRow("IM, service strings are case-sensitive")
        << "com.apple.contacts.IM" << QVariantMap{{"user", "kim"}, {"service", "Skype"}}
        << "8 [9] data1=kim data5=0 data6=Skype";
    // The parts are also joined into data1: the street, then city, state and postal code on one
    // line as "Springfield, IL 62701", then the country, separated by newlines.
    QTest::newRow("street address")
        << "com.apple.contacts.Street Address"
        << QVariantMap{{"street", "1 Main St"},  {"city", "Springfield"}, {"state", "IL"},
                       {"postal code", "62701"}, {"country", "USA"},      {"country code", "us"},
                       {"type", "home"}}
        << "12 [9] data1=1 Main St\nSpringfield, IL 62701\nUSA data2=1 data4=1 Main St "
           "data7=Springfield "
           "data8=IL data9=62701 data10=USA data11=us";
}

void TestIOSSyncContactHandler::itemRecords()
{
    QFETCH(QString, entityName);
    QFETCH(QVariantMap, keys);
    QFETCH(QString, stored);
    // Contact 5 is the same in every row, so only the final item line differs between rows.
    QCOMPARE(store({{"5", contactRecord({{"last name", "Po"}})},
                    {"9", itemRecord(entityName, keys, {"5"})}}),
             (QStringList{"Po [5]", "  1 [5] data1=Po data3=Po", "  " + stored}));
}

void TestIOSSyncContactHandler::skippedRecords_data()
{
    QTest::addColumn<QVariantMap>("records");
    QTest::addColumn<QStringList>("stored");

    const QVariantMap ann = contactRecord({{"first name", "Ann"}});
    const QVariantMap bob = contactRecord({{"first name", "Bob"}});
    // The expected result whenever every record other than contact a is skipped.
    const QStringList annOnly{"Ann [a]", "  1 [a] data1=Ann data2=Ann"};
    // The phone item names both a and b, so its row appears under each contact once.
    QTest::newRow("item of two contacts is stored for each")
        << QVariantMap{{"a", ann},
                       {"b", bob},
                       {"p", itemRecord(kPhoneEntity, {{"value", "1"}}, {"a", "b"})}}
        << QStringList{"Ann [a]", "  1 [a] data1=Ann data2=Ann", "  3 [p] data1=1",
                       "Bob [b]", "  1 [b] data1=Bob data2=Bob", "  3 [p] data1=1"};
    // This row and the ones below each add one record that cannot be stored: an item with no
    // contacts, with no contact key, with a contact that never arrives or with an unknown entity,
    // a value that is not a dictionary, or a record with no entity name. Only contact a's lines
    // may remain.
    QTest::newRow("item without contacts")
        << QVariantMap{{"a", ann}, {"p", itemRecord(kPhoneEntity, {{"value", "1"}}, {})}}
        << annOnly;
    QTest::newRow("item without a contact key")
        << QVariantMap{{"a", ann},
                       {"p", QVariantMap{{"com.apple.syncservices.RecordEntityName", kPhoneEntity},
                                         {"value", "1"}}}}
        << annOnly;
    QTest::newRow("item whose contact never arrives")
        << QVariantMap{{"a", ann}, {"p", itemRecord(kPhoneEntity, {{"value", "1"}}, {"zz"})}}
        << annOnly;
    QTest::newRow("unknown entity name")
        << QVariantMap{{"a", ann},
                       {"n", itemRecord("com.apple.contacts.Ringtone", {{"value", "1"}}, {"a"})}}
        << annOnly;
    QTest::newRow("record that is not a dictionary")
        << QVariantMap{{"a", ann}, {"s", "com.apple.contacts.Contact"}} << annOnly;
    QTest::newRow("record without an entity name")
        << QVariantMap{{"a", ann}, {"x", QVariantMap{{"first name", "Ghost"}}}} << annOnly;
}

void TestIOSSyncContactHandler::skippedRecords()
{
    QFETCH(QVariantMap, records);
    QFETCH(QStringList, stored);
    IOSSyncContactHandler handler(db);
    handler.handleRecords(toPlistNode(records));
    // A batch that is a plain string instead of a dictionary follows; it must add nothing and must
    // not throw.
    handler.handleRecords(toPlistNode(QStringLiteral("not a batch")));
    handler.recordsComplete();
    QCOMPARE(describe(*db), stored);
}

void TestIOSSyncContactHandler::itemsMeetTheirContactWhateverTheOrder_data()
{
    // Each list in batchPlan is one batch of record keys, in the order the simulated phone sends
    // them.
    QTest::addColumn<QList<QStringList>>("batchPlan");
    QTest::addColumn<QStringList>("stored");

    // Every plan must end in these same rows; item 3/5/0 names both contacts 5 and 10, so it
    // appears under both.
    const QStringList everything{
        "Ann [5]",
        "  1 [5] data1=Ann data2=Ann",
        "  3 [3/5/0] data1=555-0101",
        "  4 [4/5/1] data1=ann@example.com",
        "Bob [10]",
        "  1 [10] data1=Bob data2=Bob",
        "  3 [3/10/0] data1=555-0102",
        "  3 [3/5/0] data1=555-0101",
    };
    QTest::newRow("contacts first")
        << QList<QStringList>{{"5", "10", "3/5/0", "3/10/0", "4/5/1"}} << everything;
    QTest::newRow("items before their contacts in one batch")
        << QList<QStringList>{{"3/5/0", "4/5/1", "3/10/0", "10", "5"}} << everything;
    // Here items come one or more batches ahead of their contacts, and contact 5 arrives only in
    // the very last batch.
    QTest::newRow("items in earlier batches than their contacts")
        << QList<QStringList>{{"3/5/0"}, {"4/5/1", "10"}, {"3/10/0"}, {"5"}} << everything;
    // The shared item 3/5/0 meets contact 10 in the first batch but contact 5 only in the last
    // one.
    QTest::newRow("one contact of a shared item later")
        << QList<QStringList>{{"10", "3/5/0"}, {"4/5/1", "3/10/0"}, {"5"}} << everything;
}

void TestIOSSyncContactHandler::itemsMeetTheirContactWhateverTheOrder()
{
    QFETCH(QList<QStringList>, batchPlan);
    QFETCH(QStringList, stored);

    // Records reach the handler through a real IOSSyncSession talking to a simulated phone, so the
    // batch boundaries follow behaviour.batchPlan.
    SimulatedPhones phones;
    phonesim::SyncBehaviour behaviour;
    behaviour.batchPlan = batchPlan;
    phones.addPhone(udid(1), "Ann's iPhone",
                    {{"5", contactRecord({{"first name", "Ann"}})},
                     {"10", contactRecord({{"first name", "Bob"}})},
                     {"3/5/0", itemRecord(kPhoneEntity, {{"value", "555-0101"}}, {"5", "10"})},
                     {"3/10/0", itemRecord(kPhoneEntity, {{"value", "555-0102"}}, {"10"})},
                     {"4/5/1", itemRecord("com.apple.contacts.Email Address",
                                          {{"value", "ann@example.com"}}, {"5"})}},
                    behaviour);

    IOSSyncContactHandler handler(db);
    IOSSyncSession session(udid(1), contactAnchors());
    session.connect();
    // The download runs inside one transaction, which is ended with true after getAllRecords()
    // returns and before the rows are described.
    db->beginTransaction();
    session.getAllRecords(handler);
    db->endTransaction(true);
    QCOMPARE(describe(*db), stored);
}

void TestIOSSyncContactHandler::contactNamedTwiceHoldsTheItemOnce_data()
{
    // Each row is a list of batches handed one by one to the same handler.
    QTest::addColumn<QList<RecordMap>>("batches");

    const Record ann = contactRecord({{"first name", "Ann"}});
    const Record bob = contactRecord({{"first name", "Bob"}});
    // The phone item lists contacts a and b twice each, yet each contact must hold only one row
    // for it.
    const Record phone = itemRecord(kPhoneEntity, {{"value", "1"}}, {"a", "b", "a", "b"});
    QTest::newRow("contacts in the same batch")
        << QList<RecordMap>{{{"a", ann}, {"b", bob}, {"p", phone}}};
    // Here the item arrives first, and each contact comes later in a batch of its own.
    QTest::newRow("contacts in later batches")
        << QList<RecordMap>{{{"p", phone}}, {{"a", ann}}, {{"b", bob}}};
}

void TestIOSSyncContactHandler::contactNamedTwiceHoldsTheItemOnce()
{
    QFETCH(QList<RecordMap>, batches);
    // One handler takes every batch, so what it learned from earlier batches carries into later
    // ones; recordsComplete() is called once, after the last batch.
    IOSSyncContactHandler handler(db);
    for (const RecordMap &records : std::as_const(batches)) {
        QVariantMap batch;
        for (auto it = records.cbegin(); it != records.cend(); ++it)
            batch.insert(it.key(), it.value());
        handler.handleRecords(toPlistNode(batch));
    }
    handler.recordsComplete();
    QCOMPARE(describe(*db),
             (QStringList{"Ann [a]", "  1 [a] data1=Ann data2=Ann", "  3 [p] data1=1", "Bob [b]",
                          "  1 [b] data1=Bob data2=Bob", "  3 [p] data1=1"}));
}

void TestIOSSyncContactHandler::databaseErrorsPassToTheCaller()
{
    // The path lies inside a folder that does not exist.
    LocalDb missing(cache->dir.filePath("no/such/folder/cache.db"),
                    std::make_shared<IOSContactCombineRule>());
    IOSSyncContactHandler handler(&missing);
    // The failure must reach the caller as an exception thrown by handleRecords() itself.
    QVERIFY_THROWS_EXCEPTION(
        std::exception, handler.handleRecords(toPlistNode(QVariantMap{{"1", contactRecord({})}})));
}

QTEST_GUILESS_MAIN(TestIOSSyncContactHandler)
#include "tst_iossynccontacthandler.moc"
