/*
 * Tests the code that turns stored contacts and their entities into phone-side records, each kept
 * in a dictionary under its record identifier. Each test writes into a fresh dictionary node and
 * compares it with an expected map, with both sides turned into JSON text. Data-driven tests cover
 * whole person records and one entity record per kind. Direct tests then check that writing twice
 * replaces a record, that an item shared by several contacts lists them all, and the birthday
 * check. A final test sends three contacts through a simulated phone, reads them back into a
 * second database and compares that with a database filled directly from the same contacts.
 */
#include "devicelink/iosrecordwriter.h"
#include "devicelink/iossynccontacthandler.h"
#include "tests/support/builders.h"
#include "tests/support/dates.h"
#include "tests/support/phonefixture.h"
#include "tests/support/storefixture.h"

#include "store/contactcombinerule.h"
#include "store/localdb.h"

#include <QJsonDocument>
#include <QTest>

using namespace phonefixture;

namespace {

// Builds a Contact from the id, the source id and an empty third argument, then attaches the
// entity map, so each test row can state a whole contact in one expression.
Contact contact(qint64 id, const QString &srcId, const EntityMap &entities)
{
    Contact c(id, srcId, QString());
    c.entities = entities;
    return c;
}

// Records as JSON text with sorted keys, dates in ISO 8601 and bytes in base64.
QString json(const QVariantMap &records)
{
    // Each record is converted on its own so dates and byte arrays become JSON-friendly values
    // before the whole map goes through QJsonDocument.
    QVariantMap converted;
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        converted.insert(it.key(), phonesim::recordToJson(it.value().toMap()));
    // Comparing text rather than maps makes a failing QCOMPARE print both complete record sets,
    // which shows exactly which key differs.
    return QString::fromUtf8(QJsonDocument::fromVariant(converted).toJson(QJsonDocument::Compact));
}

QString json(const PlistNode &records)
{
    // Written plist nodes go through the same conversion as the expected maps, so only the record
    // content can make the two strings differ.
    return json(toVariant(records).toMap());
}

// A contact record as the writer makes it: a person, never shown as a company.
QVariantMap contactRecordOf(const QVariantMap &keys)
{
    phonesim::Record record = contactRecord(keys);
    // Every expected contact record gets this key, because the writer adds it to each person
    // record it makes.
    record.insert(QStringLiteral("display as company"), QStringLiteral("person"));
    return record;
}

} // namespace

// QTest runs each private slot as a test; a slot ending in _data supplies the rows that the slot
// of the same name fetches.
class TestIOSRecordWriter : public QObject
{
    Q_OBJECT

private slots:
    void personRecords_data();
    void personRecords();
    void entityRecords_data();
    void entityRecords();
    void writingAgainReplacesTheRecord();
    void itemOfSeveralContactsNamesThemAll();
    void hasBirthday_data();
    void hasBirthday();
    void contactsSurviveARoundTripThroughThePhone();
};

// Each row pairs a contact with the complete dictionary the writer should produce. The key is the
// source id when one is set ("7") and otherwise the negated local id (42 gives "-42").
void TestIOSRecordWriter::personRecords_data()
{
    QTest::addColumn<Contact>("contact");
    QTest::addColumn<QVariantMap>("records");

    // Name column 1 holds the full name "Ann Lee", which the expected record leaves out; only
    // columns 2 and 3 become first and last name.
    const Entity annLee = entity({{1, "Ann Lee"}, {2, "Ann"}, {3, "Lee"}}, "", 1);
    QTest::newRow("new contact named Ann Lee")
        << contact(42, "", {{pim::ENTITY_NAME, {annLee}}})
        << QVariantMap{{"-42", contactRecordOf({{"first name", "Ann"}, {"last name", "Lee"}})}};
    QTest::newRow("known contact without entities")
        << contact(42, "7", {}) << QVariantMap{{"7", contactRecordOf({})}};
    // Name columns 2 to 8 map to first, last, middle, title, suffix and the two yomi names; column
    // 1 is not sent. Only the first organization appears, with columns 1, 4 and 5 as company, job
    // title and department. Two events are birthdays (codes 3 and "3"), and the record carries the
    // later one, 1815, at 12:00 UTC. The 1960 anniversary and the phone produce no keys here,
    // since they belong in entity records.
    QTest::newRow("every key")
        << contact(3, "",
                   {{pim::ENTITY_NAME,
                     {entity({{1, "x"},
                              {2, "F"},
                              {3, "L"},
                              {4, "M"},
                              {5, "T"},
                              {6, "S"},
                              {7, "FY"},
                              {8, "LY"}},
                             "", 1)}},
                    {pim::ENTITY_ORGANIZATION,
                     {entity({{1, "Acme"}, {2, 1}, {4, "Chef"}, {5, "R&D"}}, "", 2),
                      entity({{1, "Second Co"}}, "", 3)}},
                    {pim::ENTITY_NICKNAME, {entity({{1, "Fi"}, {3, 1}}, "", 4)}},
                    {pim::ENTITY_EVENT,
                     {entity({{1, "1928-02-29T00:00:00"}, {2, 3}}, "", 5),
                      entity({{1, "1960-01-01T00:00:00"}, {2, 1}}, "", 6),
                      entity({{1, "1815-06-18T00:00:00"}, {2, "3"}}, "", 7)}},
                    {pim::ENTITY_PHOTO, {entity({{15, QByteArray("\x89PNG", 4)}}, "", 8)}},
                    {pim::ENTITY_NOTE, {entity({{1, "Note"}}, "", 9)}},
                    {pim::ENTITY_PHONE, {entity({{1, "555"}}, "", 10)}}})
        << QVariantMap{{"-3", contactRecordOf({{"first name", "F"},
                                               {"last name", "L"},
                                               {"middle name", "M"},
                                               {"title", "T"},
                                               {"suffix", "S"},
                                               {"first name yomi", "FY"},
                                               {"last name yomi", "LY"},
                                               {"company name", "Acme"},
                                               {"department", "R&D"},
                                               {"job title", "Chef"},
                                               {"nickname", "Fi"},
                                               {"birthday", utc(1815, 6, 18, 12)},
                                               {"image", QByteArray("\x89PNG", 4)},
                                               {"notes", "Note"}})}};
    // Empty strings, an empty byte array and a birthday date that does not parse all add no keys,
    // so only the last name remains.
    QTest::newRow("empty columns and unreadable birthdays are left out")
        << contact(5, "5",
                   {{pim::ENTITY_NAME, {entity({{2, ""}, {3, "Lee"}}, "", 1)}},
                    {pim::ENTITY_NICKNAME, {entity({{1, ""}}, "", 2)}},
                    {pim::ENTITY_EVENT, {entity({{1, "garbage"}, {2, 3}}, "", 3)}},
                    {pim::ENTITY_PHOTO, {entity({{15, QByteArray()}}, "", 4)}},
                    {pim::ENTITY_NOTE, {entity({{1, ""}}, "", 5)}}})
        << QVariantMap{{"5", contactRecordOf({{"last name", "Lee"}})}};
}

void TestIOSRecordWriter::personRecords()
{
    QFETCH(Contact, contact);
    QFETCH(QVariantMap, records);
    // A fresh dictionary per row means the comparison sees only what this contact wrote.
    PlistNode written = PlistNode::newDict();
    makePersonRecord(written, contact);
    QCOMPARE(json(written), json(records));
}

void TestIOSRecordWriter::entityRecords_data()
{
    // Each row names an entity kind, the entity, and the records expected when it is written for
    // contact "12".
    QTest::addColumn<int>("kind");
    QTest::addColumn<Entity>("entity");
    QTest::addColumn<QVariantMap>("records");

    const QString phone = QStringLiteral("com.apple.contacts.Phone Number");
    const QString date = QStringLiteral("com.apple.contacts.Date");
    const QString im = QStringLiteral("com.apple.contacts.IM");
    // Wraps a single expected item record linked to contact "12" under its identifier, since each
    // row writes at most one record.
    const auto one = [](const QString &id, const QString &name, const QVariantMap &keys) {
        return QVariantMap{{id, itemRecord(name, keys, {"12"})}};
    };

    // A new item's identifier is the kind's leading number, the contact id and the negated entity
    // id: phone 456 on contact "12" gives "3/12/-456". Type code 2 becomes "mobile".
    QTest::newRow("new mobile phone")
        << pim::ENTITY_PHONE << entity({{1, "555"}, {2, 2}}, "", 456)
        << one("3/12/-456", phone, {{"value", "555"}, {"type", "mobile"}});
    // Code 17 has no counterpart on the phone side, so the item is typed "other".
    QTest::newRow("work mobile is sent as other")
        << pim::ENTITY_PHONE << entity({{1, "555"}, {2, 17}}, "", 456)
        << one("3/12/-456", phone, {{"value", "555"}, {"type", "other"}});
    // A custom label in column 3 overrides the type code: the label is sent and the type becomes
    // "other".
    QTest::newRow("custom label") << pim::ENTITY_PHONE
                                  << entity({{1, "555"}, {2, 2}, {3, "Boat"}}, "", 456)
                                  << one("3/12/-456", phone,
                                         {{"value", "555"}, {"label", "Boat"}, {"type", "other"}});
    // An entity that already has a source id is written under it unchanged. The type code given as
    // the text "12" still maps to "main".
    QTest::newRow("known item keeps its identifier")
        << pim::ENTITY_PHONE << entity({{1, "555"}, {2, "12"}}, "12/3/0", 456)
        << one("12/3/0", phone, {{"value", "555"}, {"type", "main"}});
    // Without a value in column 1 nothing is written.
    QTest::newRow("phone without a number")
        << pim::ENTITY_PHONE << entity({{2, 2}}, "", 456) << QVariantMap();
    QTest::newRow("e-mail at work") << pim::ENTITY_EMAIL << entity({{1, "a@b.c"}, {2, 2}}, "", 1)
                                    << one("4/12/-1", "com.apple.contacts.Email Address",
                                           {{"value", "a@b.c"}, {"type", "work"}});
    QTest::newRow("home page") << pim::ENTITY_WEBSITE << entity({{1, "http://a.b"}, {2, 1}}, "", 1)
                               << one("22/12/-1", "com.apple.contacts.URL",
                                      {{"value", "http://a.b"}, {"type", "home page"}});
    QTest::newRow("blog is sent as other")
        << pim::ENTITY_WEBSITE << entity({{1, "http://a.b"}, {2, 2}}, "", 1)
        << one("22/12/-1", "com.apple.contacts.URL", {{"value", "http://a.b"}, {"type", "other"}});
    QTest::newRow("spouse") << pim::ENTITY_RELATION << entity({{1, "Kim"}, {2, 14}}, "", 1)
                            << one("23/12/-1", "com.apple.contacts.Related Name",
                                   {{"value", "Kim"}, {"type", "spouse"}});
    // Column 5 holds the service code (11 gives "facebook") and column 2 the type (1 gives
    // "home").
    QTest::newRow("IM on facebook")
        << pim::ENTITY_IM << entity({{1, "kim"}, {2, 1}, {5, 11}}, "", 1)
        << one("13/12/-1", im, {{"user", "kim"}, {"service", "facebook"}, {"type", "home"}});
    // The service codes in this row and the next (0 and 9) take their service from the custom name
    // in column 6.
    QTest::newRow("IM on a custom service")
        << pim::ENTITY_IM << entity({{1, "kim"}, {5, 0}, {6, "Signal"}}, "", 1)
        << one("13/12/-1", im, {{"user", "kim"}, {"service", "Signal"}, {"type", "other"}});
    QTest::newRow("IM on a service without a device string, named")
        << pim::ENTITY_IM << entity({{1, "kim"}, {5, 9}, {6, "NetMeeting"}}, "", 1)
        << one("13/12/-1", im, {{"user", "kim"}, {"service", "NetMeeting"}, {"type", "other"}});
    // A known service code wins over the custom name, so code 4 is sent as "skype" and "Work
    // Skype" is dropped.
    QTest::newRow("IM on a known service under another name")
        << pim::ENTITY_IM << entity({{1, "kim"}, {5, 4}, {6, "Work Skype"}}, "", 1)
        << one("13/12/-1", im, {{"user", "kim"}, {"service", "skype"}, {"type", "other"}});
    // With no usable code and no custom name, the service key is left out entirely.
    QTest::newRow("IM without any service")
        << pim::ENTITY_IM << entity({{1, "kim"}, {5, 9}}, "", 1)
        << one("13/12/-1", im, {{"user", "kim"}, {"type", "other"}});
    // A midnight date is sent at 12:00 UTC, even for a year as early as 1815.
    QTest::newRow("anniversary in 1815")
        << pim::ENTITY_EVENT << entity({{1, "1815-06-18T00:00:00"}, {2, 1}}, "", 1)
        << one("12/12/-1", date, {{"value", utc(1815, 6, 18, 12)}, {"type", "anniversary"}});
    // A labelled birthday is sent as an "other" date carrying the label.
    QTest::newRow("labelled birthday")
        << pim::ENTITY_EVENT << entity({{1, "2100-01-01T00:00:00"}, {2, 3}, {3, "Party"}}, "", 1)
        << one("12/12/-1", date,
               {{"value", utc(2100, 1, 1, 12)}, {"label", "Party"}, {"type", "other"}});
    // An unlabelled birthday writes no item, because the birthday belongs on the person record
    // instead.
    QTest::newRow("unlabelled birthday")
        << pim::ENTITY_EVENT << entity({{1, "2000-01-01T00:00:00"}, {2, 3}}, "", 1)
        << QVariantMap();
    QTest::newRow("date that does not parse")
        << pim::ENTITY_EVENT << entity({{1, "garbage"}, {2, 1}}, "", 1) << QVariantMap();
    // Columns 1 (the full text) and 5 are not sent. The street, city, state, postal code, country
    // and country code come from columns 4 and 7 to 11, and code 2 gives "work".
    QTest::newRow("street address") << pim::ENTITY_ADDRESS
                                    << entity({{1, "ignored"},
                                               {2, 2},
                                               {4, "1 Main St"},
                                               {5, "unsent"},
                                               {7, "Springfield"},
                                               {8, "IL"},
                                               {9, "62701"},
                                               {10, "USA"},
                                               {11, "us"}},
                                              "", 1)
                                    << one("5/12/-1", "com.apple.contacts.Street Address",
                                           {{"street", "1 Main St"},
                                            {"city", "Springfield"},
                                            {"state", "IL"},
                                            {"postal code", "62701"},
                                            {"country", "USA"},
                                            {"country code", "us"},
                                            {"type", "work"}});
    // A postal code alone is not enough to produce an address record.
    QTest::newRow("address without anything to show")
        << pim::ENTITY_ADDRESS << entity({{5, "unsent"}, {9, "62701"}}, "", 1) << QVariantMap();
    // Name, note and group entities never produce item records; the first two are carried on the
    // person record.
    QTest::newRow("name") << pim::ENTITY_NAME << entity({{1, "Ann"}}, "", 1) << QVariantMap();
    QTest::newRow("note") << pim::ENTITY_NOTE << entity({{1, "Note"}}, "", 1) << QVariantMap();
    QTest::newRow("group") << pim::ENTITY_GROUP << entity({{1, "3"}, {2, "Friends"}}, "", 1)
                           << QVariantMap();
}

void TestIOSRecordWriter::entityRecords()
{
    QFETCH(int, kind);
    QFETCH(Entity, entity);
    QFETCH(QVariantMap, records);
    PlistNode written = PlistNode::newDict();
    // The local id is the negated entity id, matching the "-456" part of the expected identifiers.
    makeEntityRecord(written, "12", kind, -entity._id, entity);
    QCOMPARE(json(written), json(records));
}

void TestIOSRecordWriter::writingAgainReplacesTheRecord()
{
    PlistNode records = PlistNode::newDict();
    Contact ann = contact(1, "", {{pim::ENTITY_NAME, {entity({{2, "Ann"}}, "", 1)}}});
    // The second write uses the same contact id, so it must replace the first record, not add a
    // second one.
    makePersonRecord(records, ann);
    // Changing "data2" changes name column 2, which shows that the numbered columns are the
    // entity's dataN values.
    ann.entities[pim::ENTITY_NAME][0].setValue("data2", "Anne");
    makePersonRecord(records, ann);
    // Both item writes share kind, contact and local id, so the later number "556" replaces "555".
    // With no type code the phone is typed "other".
    makeEntityRecord(records, "-1", pim::ENTITY_PHONE, -2, entity({{1, "555"}}, "", 2));
    makeEntityRecord(records, "-1", pim::ENTITY_PHONE, -2, entity({{1, "556"}}, "", 2));
    QCOMPARE(
        json(records),
        json(QVariantMap{
            {"-1", contactRecordOf({{"first name", "Anne"}})},
            {"3/-1/-2", itemRecord(kPhoneEntity, {{"value", "556"}, {"type", "other"}}, {"-1"})}}));
}

void TestIOSRecordWriter::itemOfSeveralContactsNamesThemAll()
{
    PlistNode records = PlistNode::newDict();
    // With several contacts, the identifier is built from the first one ("12") and returned. A
    // known source id is returned as it stands.
    const QString known = makeEntityRecord(records, QStringList{"12", "15"}, pim::ENTITY_PHONE, -4,
                                           entity({{1, "555"}, {2, 1}}, "3/12/0", 4));
    const QString added = makeEntityRecord(records, QStringList{"12", "15"}, pim::ENTITY_EMAIL, -5,
                                           entity({{1, "a@b.c"}}, "", 5));
    // A phone without a number writes nothing and returns an empty string, so callers can tell
    // that no record was made.
    const QString nothing = makeEntityRecord(records, QStringList{"12"}, pim::ENTITY_PHONE, -6,
                                             entity({{2, 1}}, "", 6));
    QCOMPARE(known, QStringLiteral("3/12/0"));
    QCOMPARE(added, QStringLiteral("4/12/-5"));
    QCOMPARE(nothing, QString());
    QVariantMap expected{
        {"3/12/0", itemRecord("com.apple.contacts.Phone Number",
                              {{"value", "555"}, {"type", "home"}}, {"12"})},
        {"4/12/-5", itemRecord("com.apple.contacts.Email Address",
                               {{"value", "a@b.c"}, {"type", "other"}}, {"12"})},
    };
    // itemRecord links only contact "12", so the expected "contact" list is widened to both
    // contacts, as written.
    for (const QString id : {"3/12/0", "4/12/-5"}) {
        QVariantMap record = expected.value(id).toMap();
        record.insert(QStringLiteral("contact"), QVariantList{"12", "15"});
        expected.insert(id, record);
    }
    QCOMPARE(json(records), json(expected));
}

// Any event typed 3, given as a number or as the text "3", counts as a birthday, even when its
// date does not parse. An anniversary alone or an empty list does not count.
void TestIOSRecordWriter::hasBirthday_data()
{
    QTest::addColumn<QList<Entity>>("events");
    QTest::addColumn<bool>("expected");
    QTest::newRow("none") << QList<Entity>() << false;
    QTest::newRow("anniversary only") << QList<Entity>{entity({{2, 1}}, "", 1)} << false;
    QTest::newRow("birthday as text code")
        << QList<Entity>{entity({{2, 1}}, "", 1), entity({{2, "3"}}, "", 2)} << true;
    QTest::newRow("birthday that does not parse")
        << QList<Entity>{entity({{1, "x"}, {2, 3}}, "", 1)} << true;
}

void TestIOSRecordWriter::hasBirthday()
{
    QFETCH(QList<Entity>, events);
    QFETCH(bool, expected);
    // The leading :: reaches the free function, because the slot of the same name hides it inside
    // the class.
    QCOMPARE(::hasBirthday(events), expected);
}

void TestIOSRecordWriter::contactsSurviveARoundTripThroughThePhone()
{
    // Contacts as the phone's reader stores them, so that what comes back can be compared.
    const QList<Contact> contacts{
        contact(1, "",
                {{pim::ENTITY_NAME,
                  {entity({{1, "Dr Ann Lee"}, {2, "Ann"}, {3, "Lee"}, {5, "Dr"}}, "", 11)}},
                 {pim::ENTITY_PHONE,
                  {entity({{1, "555-0101"}, {2, 2}}, "", 12),
                   entity({{1, "555-0102"}, {2, 4}}, "", 13)}},
                 {pim::ENTITY_EMAIL, {entity({{1, "ann@example.com"}, {2, 1}}, "", 14)}},
                 {pim::ENTITY_EVENT,
                  {entity({{1, "1928-02-29T12:00:00"}, {2, 3}}, "", 15),
                   entity({{1, "1815-06-18T12:00:00"}, {2, 1}}, "", 16)}},
                 {pim::ENTITY_ADDRESS,
                  {entity({{1, "1 Main St\nSpringfield, IL 62701\nUSA"},
                           {2, 1},
                           {4, "1 Main St"},
                           {7, "Springfield"},
                           {8, "IL"},
                           {9, "62701"},
                           {10, "USA"},
                           {11, "us"}},
                          "", 17)}},
                 {pim::ENTITY_ORGANIZATION, {entity({{1, "Acme"}, {2, 1}, {4, "Chef"}}, "", 18)}},
                 {pim::ENTITY_PHOTO, {entity({{15, QByteArray("\x89PNG\r\n\x1a\n", 8)}}, "", 19)}},
                 {pim::ENTITY_NOTE, {entity({{1, "Met in 1999"}}, "", 20)}}}),
        contact(2, "",
                {{pim::ENTITY_NAME, {entity({{1, "Bob"}, {2, "Bob"}}, "", 21)}},
                 {pim::ENTITY_NICKNAME, {entity({{1, "Bobby"}, {3, 1}}, "", 22)}},
                 {pim::ENTITY_IM, {entity({{1, "bob.b"}, {2, 2}, {5, 11}}, "", 23)}},
                 {pim::ENTITY_WEBSITE, {entity({{1, "http://bob.example"}, {2, 1}}, "", 24)}},
                 {pim::ENTITY_RELATION, {entity({{1, "Kim"}, {2, 14}}, "", 25)}},
                 {pim::ENTITY_PHONE, {entity({{1, "555-0103"}, {2, 0}, {3, "Boat"}}, "", 26)}},
                 {pim::ENTITY_EVENT, {entity({{1, "2100-01-01T12:00:00"}, {2, 3}}, "", 27)}}}),
        contact(3, "",
                {{pim::ENTITY_NAME, {entity(Values{}, "", 31)}},
                 {pim::ENTITY_ORGANIZATION, {entity({{1, "Company Only"}, {2, 1}}, "", 32)}}}),
    };

    // Both databases share one combine rule, so the expected and downloaded contacts are stored
    // under the same rules.
    const auto rule = std::make_shared<IOSContactCombineRule>();
    TempDb expected(rule, "expected.db");
    PlistNode records = PlistNode::newDict();
    // The loop takes each contact by value, so setting full_name and inserting entities leaves the
    // source list unchanged.
    for (Contact c : contacts) {
        makePersonRecord(records, c);
        for (auto kind = c.entities.cbegin(); kind != c.entities.cend(); ++kind) {
            for (const Entity &e : kind.value())
                makeEntityRecord(records, personRecordId(c), kind.key(), -e._id, e);
        }
        // value(0) yields a default Entity for a contact without a name entity, so composeFullName
        // is always called.
        c.full_name = composeFullName(c.entities.value(pim::ENTITY_NAME).value(0));
        // The expected database is filled directly with what the phone's reader should store after
        // the round trip.
        expected.db->insertContact(c);
        for (auto kind = c.entities.begin(); kind != c.entities.end(); ++kind) {
            for (Entity &e : kind.value())
                expected.db->insertEntity(c._id, kind.key(), e);
        }
    }

    SimulatedPhones phones;
    phones.addPhone(udid(7), "Round trip", {});
    QMap<QString, QString> remap;
    {
        // The block ends the upload session before the download opens a new one for the same
        // device.
        IOSSyncSession session(udid(7), contactAnchors());
        session.connect();
        session.ping();
        // The returned map sends each record identifier written to the one the phone assigned, so
        // it must have one entry per record.
        remap = session.processChanges(records, true);
    }
    QCOMPARE(remap.size(), records.dictSize());
    QVERIFY(phones.sim.protocolErrors(udid(7)).isEmpty());

    TempDb downloaded(rule, "downloaded.db");
    {
        IOSSyncContactHandler handler(downloaded.db.get());
        IOSSyncSession session(udid(7), contactAnchors());
        session.connect();
        // The download runs inside one transaction, committed by passing true once all records
        // have arrived.
        downloaded.db->beginTransaction();
        session.getAllRecords(handler);
        downloaded.db->endTransaction(true);
    }
    // The two databases are compared through their text descriptions.
    QCOMPARE(describe(*downloaded.db, false), describe(*expected.db, false));
    // The contacts carry the identifiers the phone assigned to them.
    QStringList contactIds;
    for (const Contact &c : downloaded.db->listContacts(0, QString()))
        contactIds << c.src_id;
    // Both lists are sorted because the order in which the database lists contacts is not relied
    // on.
    contactIds.sort();
    QStringList assigned{remap.value("-1"), remap.value("-2"), remap.value("-3")};
    assigned.sort();
    QCOMPARE(contactIds, assigned);
}

// The test runs without a GUI application object; including the moc file is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestIOSRecordWriter)
#include "tst_iosrecordwriter.moc"
