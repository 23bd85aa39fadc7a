// The device link's jobs (loading a phone, transferring contacts to it), run without a window
// against real database files and the simulated phone.

#include "devicelink/iossynctodevicethread.h"
#include "devicelink/iossynctopcthread.h"
#include "reporting/jobreporter.h"
#include "tests/support/builders.h"
#include "tests/support/english.h"
#include "tests/support/jobrunner.h"
#include "tests/support/phonefixture.h"
#include "tests/support/storefixture.h"
#include "tools/phonesim/addressbook.h"

#include <QTest>

using namespace phonefixture;
using phonesim::Record;
using phonesim::RecordMap;
using phonesim::SyncBehaviour;
using phonesim::SyncStep;

// Registers RecordMap with Qt's meta-type system, so the data-driven tests can use it as a QTest
// column and read it back with QFETCH.
Q_DECLARE_METATYPE(RecordMap)

namespace {

// The baseline phone holds two contact records, keyed "1" and "2", and two item records. The last
// argument of each item record lists its owners: "1" for the number and "2" for the e-mail.
// loadStoresThePhoneInItsCache expects this to load as Ann Lee with her mobile number and Bob with
// his e-mail address.
RecordMap twoContacts()
{
    return {
        {"1", contactRecord({{"first name", "Ann"}, {"last name", "Lee"}})},
        {"2", contactRecord({{"first name", "Bob"}})},
        {"3/1/0", itemRecord(kPhoneEntity, {{"value", "555-0101"}, {"type", "mobile"}}, {"1"})},
        {"4/2/0",
         itemRecord("com.apple.contacts.Email Address", {{"value", "bob@example.com"}}, {"2"})},
    };
}

// A phone where Ann and Bob share one number, listed under both of them.
RecordMap sharedNumber()
{
    // The one item lists both contact records as owners, so a transfer that touches either contact
    // must keep both keys on it. transferKeepsASharedItemWithEveryContact checks that the owner
    // list is still {"1", "2"}.
    return {
        {"1", contactRecord({{"first name", "Ann"}, {"last name", "Lee"}})},
        {"2", contactRecord({{"first name", "Bob"}})},
        {"3/1/0",
         itemRecord(kPhoneEntity, {{"value", "555-0100"}, {"type", "mobile"}}, {"1", "2"})},
    };
}

// The phone's items (as "value type") that name the contact record called `fullName`.
QStringList itemsOf(const RecordMap &records, const QString &fullName)
{
    // First pass: collects the key of every contact record whose joined first and last name equals
    // fullName, ignoring case. So "Ann Lee", "ann lee" and "ANN LEE" all find record "1", and
    // several matching records add several keys.
    QStringList owners;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const Record &record = it.value();
        // A record without a last name joins to "Bob ", and trimmed() turns that into "Bob". Item
        // records carry no names, so they join to an empty string, and isContactRecord excludes
        // them anyway.
        const QString name =
            QStringList{record.value("first name").toString(), record.value("last name").toString()}
                .join(QLatin1Char(' '))
                .trimmed();
        // The case-insensitive compare is what lets the merge rows check that differently cased
        // names ended up on one phone contact.
        if (phonesim::isContactRecord(record) && name.compare(fullName, Qt::CaseInsensitive) == 0)
            owners << it.key();
    }
    // Second pass: a record contributes "value type" for each owner key its "contact" list holds.
    // An item that names two matching owners is therefore listed twice.
    QStringList items;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const QVariantList holders = it.value().value(QStringLiteral("contact")).toList();
        for (const QString &owner : std::as_const(owners)) {
            if (holders.contains(owner))
                items << it.value().value("value").toString() + QLatin1Char(' ') +
                             it.value().value("type").toString();
        }
    }
    // Sorting makes the result independent of the map's key order, so the data rows can give their
    // expected items in plain order.
    items.sort();
    return items;
}

} // namespace

// Every slot builds its own SimulatedPhones and TempDb, so no phone or cache state carries from
// one test to the next. The private helpers wrap the two jobs and a fresh reload used for
// comparison.
class TestDeviceJobs : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any slot. The message-box texts the slots expect are English sentences.
    void initTestCase() { installEnglish(); }

    void loadStoresThePhoneInItsCache();
    void loadFailureLeavesAnEmptyCache_data();
    void loadFailureLeavesAnEmptyCache();

    void transferWritesNewContactsWithThePhonesIdentifiers();
    void transferSendsNothingForKnownContacts();
    void transferSendsBatchesOfTwenty();
    void transferCancelledByThePhoneKeepsTheCache();
    void transferKeepsASharedItemWithEveryContact_data();
    void transferKeepsASharedItemWithEveryContact();
    void transferSendsTheItemsOfEveryMerge_data();
    void transferSendsTheItemsOfEveryMerge();
    void transferLeavesTheCacheAsTheReloadedPhone_data();
    void transferLeavesTheCacheAsTheReloadedPhone();
    void copyKeepsServicesTheLabelTableDoesNotKnow();

private:
    // Loads the phone into a fresh cache and returns the job's outcome.
    jobrunner::Outcome load(const QString &udid, LocalDb &cache, QString *deviceName = nullptr)
    {
        // A reporter made for this call alone collects the boxes of this job only.
        JobReporter reporter;
        IOSSyncToPCThread job(udid, &cache, &reporter);
        const jobrunner::Outcome outcome = jobrunner::run(job, reporter);
        // The name is read after the job has run, so it is whatever the job learned before it
        // finished or failed. The "not connected" row expects it to stay empty.
        if (deviceName)
            *deviceName = job.deviceName();
        return outcome;
    }

    jobrunner::Outcome transfer(const QString &udid, LocalDb &cache, const QList<Contact> &contacts)
    {
        JobReporter reporter;
        IOSSyncToDeviceThread job(udid, &cache, contacts, &reporter);
        return jobrunner::run(job, reporter);
    }

    // What a fresh load of the phone stores, as describe() writes it.
    QStringList reloaded(const QString &udid)
    {
        // A second cache for the same phone. Comparing its description with the transferred cache
        // shows whether the transfer left the cache as a new load would build it.
        TempDb fresh(std::make_shared<IOSContactCombineRule>());
        // On a failed reload, the caller's QCOMPARE fails and shows this text rather than
        // comparing two descriptions.
        if (!load(udid, *fresh.db).succeeded)
            return {QStringLiteral("the reload failed")};
        return describe(*fresh.db);
    }
};

void TestDeviceJobs::loadStoresThePhoneInItsCache()
{
    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"), twoContacts());
    TempDb cache(std::make_shared<IOSContactCombineRule>());

    QString name;
    const jobrunner::Outcome outcome = load(udid(1), *cache.db, &name);

    QVERIFY(outcome.succeeded);
    QCOMPARE(outcome.boxes, QStringList());
    QCOMPARE(name, QStringLiteral("Ann's iPhone"));
    // Each contact's first data row holds full, first and last name. The mobile type arrives as
    // data2=2. Bracketed values are the phone's record keys, kept for later transfers.
    QCOMPARE(describe(*cache.db), (QStringList{
                                      "Ann Lee [1]",
                                      "  1 [1] data1=Ann Lee data2=Ann data3=Lee",
                                      "  3 [3/1/0] data1=555-0101 data2=2",
                                      "Bob [2]",
                                      "  1 [2] data1=Bob data2=Bob",
                                      "  4 [4/2/0] data1=bob@example.com",
                                  }));
}

void TestDeviceJobs::loadFailureLeavesAnEmptyCache_data()
{
    // When plugged is false, the phone is unplugged before the load. error is a substring the
    // single box must contain. deviceName is the name the job reports even though it fails.
    QTest::addColumn<bool>("plugged");
    QTest::addColumn<SyncBehaviour>("behaviour");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("deviceName");

    SyncBehaviour refusing;
    // The phone answers the start step with a refusal whose last element is the reason. The box
    // quotes it as "Reason: Busy."
    refusing.replies.insert(
        SyncStep::Start,
        QVariantList{"SDMessageRefuseToSyncDataClassWithComputer", "com.apple.Contacts", "Busy"});
    QTest::newRow("refused") << true << refusing << "Device refused synchronization. Reason: Busy."
                             << "Ann's iPhone";

    // The first batch is stored before the connection drops: the whole download goes.
    SyncBehaviour dropping;
    // With batches of one record and afterBatches = 1, exactly one record arrives before the drop
    // at the download step. The empty cache afterwards therefore shows that stored rows were
    // removed.
    dropping.batchSize = 1;
    dropping.dropAt = SyncStep::Download;
    dropping.afterBatches = 1;
    // An empty expected error matches any text under contains(), so this row only checks that
    // exactly one box appears.
    QTest::newRow("dropped after a batch") << true << dropping << QString() << "Ann's iPhone";

    // A record identifier libplist 2.2 would abort on, after a batch that was stored: the job
    // fails with the reason and the whole download goes.
    SyncBehaviour nulKey;
    nulKey.batchSize = 1;
    // Replaces the batch at index 1 with a hand-written one whose record key is "5", U+0000, "x".
    // The explicit length 3 matters: without it, fromUtf16 would stop reading at the U+0000.
    nulKey.rawBatches.insert(1, handWrittenBatch(QString::fromUtf16(u"5\0x", 3)));
    QTest::newRow("record identifier holding U+0000")
        << true << nulKey << "malformed property list: a string holds U+0000"
        << "Ann's iPhone";

    // With no phone reachable, the box only needs to contain "Protocol error:", and the job never
    // learns a device name.
    QTest::newRow("not connected") << false << SyncBehaviour() << "Protocol error:" << QString();
}

void TestDeviceJobs::loadFailureLeavesAnEmptyCache()
{
    QFETCH(bool, plugged);
    QFETCH(SyncBehaviour, behaviour);
    QFETCH(QString, error);
    QFETCH(QString, deviceName);

    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"), twoContacts(), behaviour);
    // The phone is still registered with the simulator, but it cannot be reached once unplugged.
    if (!plugged)
        phones.sim.unplug(udid(1));
    TempDb cache(std::make_shared<IOSContactCombineRule>());

    QString name;
    const jobrunner::Outcome outcome = load(udid(1), *cache.db, &name);

    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.boxes.size(), 1);
    // contains() lets a row give only the stable part of the message. On a mismatch, the actual
    // box text is printed.
    QVERIFY2(outcome.boxes.first().contains(error), qPrintable(outcome.boxes.first()));
    QCOMPARE(name, deviceName);
    // Both the contact and data tables must be empty. A failure after a stored batch therefore has
    // to remove rows, not just stop adding them.
    QCOMPARE(cache.scalar(QStringLiteral("SELECT count(*) FROM contact")), 0);
    QCOMPARE(cache.scalar(QStringLiteral("SELECT count(*) FROM data")), 0);
}

void TestDeviceJobs::transferWritesNewContactsWithThePhonesIdentifiers()
{
    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"), twoContacts());
    TempDb cache(std::make_shared<IOSContactCombineRule>());
    // Loading first gives the cache Ann and Bob with the phone's identifiers, which the transfer
    // then matches against.
    QVERIFY(load(udid(1), *cache.db).succeeded);

    // A new person, a number added to a known contact, and a contact without any name: the last
    // needs a contact record of its own, or its number would name no contact on the phone.
    Contact nameless(0, QString(), QString());
    // Holds a single phone number and no name at all.
    nameless.entities[pim::ENTITY_PHONE] = {phoneEntity(QStringLiteral("555-0199"), 3)};
    const QList<Contact> contacts{
        person(QStringLiteral("Cleo"), QStringLiteral("Park"),
               {{pim::ENTITY_EMAIL, {entity({{1, "cleo@example.com"}, {2, 1}})}}}),
        person(QStringLiteral("Bob"), QString(), {{pim::ENTITY_PHONE, {phoneEntity("555-0102")}}}),
        nameless,
    };
    const jobrunner::Outcome outcome = transfer(udid(1), *cache.db, contacts);

    QVERIFY(outcome.succeeded);
    // Cleo and the nameless contact are new, and Bob matches the cached Bob. That gives "2
    // contacts" transferred and "1 repeated" merged.
    QCOMPARE(
        outcome.boxes,
        QStringList{
            "Successfully transferred 2 contacts to device, with 1 repeated contacts merged."});
    QVERIFY(phones.sim.waitForIdle());
    // The simulator recorded nothing malformed in the whole exchange.
    QCOMPARE(phones.sim.protocolErrors(udid(1)), QStringList());

    // Every item on the phone names a contact record the phone holds.
    const RecordMap onPhone = phones.sim.records(udid(1));
    // 4 records from twoContacts, plus 2 new contact records (Cleo and the nameless one), plus 3
    // new items (Cleo's e-mail, Bob's second number and the nameless number).
    QCOMPARE(onPhone.size(), 4 + 2 + 3);
    for (auto it = onPhone.cbegin(); it != onPhone.cend(); ++it) {
        if (!phonesim::isContactRecord(it.value())) {
            // Only the first owner is checked. An item with no owner yields an empty key, whose
            // looked-up record is not a contact, so the check fails for that item.
            const QString owner =
                it.value().value(QStringLiteral("contact")).toList().value(0).toString();
            QVERIFY2(phonesim::isContactRecord(onPhone.value(owner)), qPrintable(it.key()));
        }
    }
    // The cache keeps the identifiers the phone assigned, for contacts and items alike.
    for (const Contact &contact : cache.db->listContacts(0, QString())) {
        // Contacts and items must carry keys that exist on the phone, so a later transfer can
        // address the same records.
        QVERIFY2(onPhone.contains(contact.src_id), qPrintable(contact.full_name));
        for (const Entity &item :
             contact.entitiesOf(pim::ENTITY_PHONE) + contact.entitiesOf(pim::ENTITY_EMAIL))
            QVERIFY2(onPhone.contains(item.src_id), qPrintable(item.text(QStringLiteral("data1"))));
    }
}

void TestDeviceJobs::transferSendsNothingForKnownContacts()
{
    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"), twoContacts());
    TempDb cache(std::make_shared<IOSContactCombineRule>());
    QVERIFY(load(udid(1), *cache.db).succeeded);
    // Waiting for idle before clearing the log keeps the load's own exchange out of it. The
    // empty-log checks below then see only the transfer.
    QVERIFY(phones.sim.waitForIdle());
    phones.sim.clearLog(udid(1));

    // Sends back exactly what was loaded, so both contacts match cached ones: "0 contacts" and "2
    // repeated".
    const jobrunner::Outcome outcome =
        transfer(udid(1), *cache.db, cache.db->listContacts(0, QString()));

    QVERIFY(outcome.succeeded);
    QCOMPARE(
        outcome.boxes,
        QStringList{
            "Successfully transferred 0 contacts to device, with 2 repeated contacts merged."});
    // With nothing new to send, the job made no lockdown request and sent the phone no message.
    QCOMPARE(phones.sim.lockdownRequests(udid(1)), QStringList());
    QCOMPARE(phones.sim.receivedMessages(udid(1)), QVariantList());
}

void TestDeviceJobs::transferSendsBatchesOfTwenty()
{
    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"), {});
    TempDb cache(std::make_shared<IOSContactCombineRule>());
    QVERIFY(load(udid(1), *cache.db).succeeded);
    QVERIFY(phones.sim.waitForIdle());
    phones.sim.clearLog(udid(1));

    // 45 contacts are split 20 + 20 + 5 per record kind.
    QVERIFY(transfer(udid(1), *cache.db, numberedPeople(45)).succeeded);

    QVERIFY(phones.sim.waitForIdle());
    // Three batches of contact records, then three of their numbers.
    QCOMPARE(uploadedBatchSizes(phones.sim, udid(1)), (QList<int>{20, 20, 5, 20, 20, 5}));
    // 45 contact records plus 45 number items, so each numbered person carries one number.
    QCOMPARE(phones.sim.records(udid(1)).size(), 90);
    QCOMPARE(phones.sim.protocolErrors(udid(1)), QStringList());
}

void TestDeviceJobs::transferCancelledByThePhoneKeepsTheCache()
{
    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"), twoContacts());
    TempDb cache(std::make_shared<IOSContactCombineRule>());
    QVERIFY(load(udid(1), *cache.db).succeeded);
    // Snapshot of the loaded cache, compared after the cancelled transfer.
    const QStringList before = describe(*cache.db);

    SyncBehaviour cancelling;
    // The phone cancels at the upload step, and the box must quote the reason "Out of space".
    cancelling.replies.insert(SyncStep::Upload, QVariantList{"SDMessageCancelSession",
                                                             "com.apple.Contacts", "Out of space"});
    phones.sim.setSyncBehaviour(udid(1), cancelling);
    const jobrunner::Outcome outcome = transfer(udid(1), *cache.db, numberedPeople(3));

    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.boxes.size(), 1);
    QVERIFY2(outcome.boxes.first().contains(QLatin1String("Out of space")),
             qPrintable(outcome.boxes.first()));
    // The cache is unchanged, so none of the three contacts from the cancelled transfer reached
    // it.
    QCOMPARE(describe(*cache.db), before);
}

void TestDeviceJobs::transferKeepsASharedItemWithEveryContact_data()
{
    QTest::addColumn<QList<Contact>>("contacts");
    QTest::addColumn<QString>("type");

    // code is the label code sent with the shared number. The rows expect code 1 through Ann to
    // end as "home" and code 3 through Bob to end as "work".
    const auto withNumber = [](const QString &first, const QString &last, int code) {
        return person(first, last, {{pim::ENTITY_PHONE, {phoneEntity("555-0100", code)}}});
    };
    QTest::newRow("relabelled through the first contact")
        << QList<Contact>{withNumber("Ann", "Lee", 1)} << "home";
    QTest::newRow("relabelled through the second contact")
        << QList<Contact>{withNumber("Bob", "", 3)} << "work";
    // Both contacts relabel the same item, and the order of the list decides the result: Ann comes
    // last, so the type ends as "home".
    QTest::newRow("relabelled through both, the last one holds")
        << QList<Contact>{withNumber("Bob", "", 3), withNumber("Ann", "Lee", 1)} << "home";
}

void TestDeviceJobs::transferKeepsASharedItemWithEveryContact()
{
    QFETCH(QList<Contact>, contacts);
    QFETCH(QString, type);

    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"), sharedNumber());
    TempDb cache(std::make_shared<IOSContactCombineRule>());
    QVERIFY(load(udid(1), *cache.db).succeeded);

    QVERIFY(transfer(udid(1), *cache.db, contacts).succeeded);

    QVERIFY(phones.sim.waitForIdle());
    QCOMPARE(phones.sim.protocolErrors(udid(1)), QStringList());
    const RecordMap onPhone = phones.sim.records(udid(1));
    // No new record appears, so relabelling the shared number never splits it into a copy for one
    // contact.
    QCOMPARE(onPhone.keys(), (QStringList{"1", "2", "3/1/0"}));
    QCOMPARE(onPhone.value("3/1/0").value("contact").toList(), (QVariantList{"1", "2"}));
    QCOMPARE(onPhone.value("3/1/0").value("type").toString(), type);
    QCOMPARE(reloaded(udid(1)), describe(*cache.db));
}

void TestDeviceJobs::transferSendsTheItemsOfEveryMerge_data()
{
    QTest::addColumn<RecordMap>("phone");
    QTest::addColumn<QList<Contact>>("contacts");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("contactsOnPhone");

    // The default code 2 is what the rows expect to see as "mobile" on the phone.
    const auto withNumber = [](const QString &first, const QString &last, const QString &number,
                               int code = 2) {
        return person(first, last, {{pim::ENTITY_PHONE, {phoneEntity(number, code)}}});
    };
    // Ann is already on the phone. Both transferred contacts differ from her only in case, so they
    // must merge into record "1", leaving one contact with both numbers.
    const RecordMap ann{{"1", contactRecord({{"first name", "Ann"}, {"last name", "Lee"}})}};
    QTest::newRow("into a contact on the phone")
        << ann
        << QList<Contact>{withNumber("ann", "lee", "555-0001"),
                          withNumber("ANN", "LEE", "555-0002")}
        << QStringList{"555-0001 mobile", "555-0002 mobile"} << 1;
    QTest::newRow("into a new contact") << RecordMap()
                                        << QList<Contact>{withNumber("Ann", "Lee", "555-0001"),
                                                          withNumber("ann", "lee", "555-0002")}
                                        << QStringList{"555-0001 mobile", "555-0002 mobile"} << 1;
    // The 25 numbered people put the two Anns at positions 1 and 27, in different batches of
    // twenty, so the merge must reach across batches. That gives 1 + 25 = 26 contacts.
    QTest::newRow("into a new contact, batches apart")
        << RecordMap()
        << QList<Contact>{withNumber("Ann", "Lee", "555-0001")} + numberedPeople(25) +
               QList<Contact>{withNumber("ANN", "lee", "555-0002")}
        << QStringList{"555-0001 mobile", "555-0002 mobile"} << 26;
    // The second contact carries the same number with code 3. One item remains, relabelled to
    // "work".
    QTest::newRow("the same number added, then relabelled")
        << RecordMap()
        << QList<Contact>{withNumber("Ann", "Lee", "555-0001"),
                          withNumber("ann", "lee", "555-0001", 3)}
        << QStringList{"555-0001 work"} << 1;
}

void TestDeviceJobs::transferSendsTheItemsOfEveryMerge()
{
    QFETCH(RecordMap, phone);
    QFETCH(QList<Contact>, contacts);
    QFETCH(QStringList, items);
    QFETCH(int, contactsOnPhone);

    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"), phone);
    TempDb cache(std::make_shared<IOSContactCombineRule>());
    QVERIFY(load(udid(1), *cache.db).succeeded);

    QVERIFY(transfer(udid(1), *cache.db, contacts).succeeded);

    QVERIFY(phones.sim.waitForIdle());
    QCOMPARE(phones.sim.protocolErrors(udid(1)), QStringList());
    const RecordMap onPhone = phones.sim.records(udid(1));
    QCOMPARE(itemsOf(onPhone, QStringLiteral("Ann Lee")), items);
    // isContactRecord as the predicate counts contact records only and ignores items.
    QCOMPARE(std::count_if(onPhone.cbegin(), onPhone.cend(), phonesim::isContactRecord),
             contactsOnPhone);
    QCOMPARE(reloaded(udid(1)), describe(*cache.db));
}

void TestDeviceJobs::transferLeavesTheCacheAsTheReloadedPhone_data()
{
    QTest::addColumn<RecordMap>("phone");
    QTest::addColumn<QList<Contact>>("contacts");

    // Ann already holds a nickname, company and note on the phone, and annNew replaces each of
    // these contact-level values.
    const RecordMap ann{{"1", contactRecord({{"first name", "Ann"},
                                             {"last name", "Lee"},
                                             {"nickname", "Annie"},
                                             {"company name", "Acme"},
                                             {"notes", "Old note"}})}};
    const Contact annNew =
        person("Ann", "Lee",
               {{pim::ENTITY_NOTE, {entity({{1, "New note"}})}},
                {pim::ENTITY_NICKNAME, {entity({{1, "Nan"}, {3, 1}})}},
                {pim::ENTITY_ORGANIZATION, {entity({{1, "Globex"}, {2, 1}, {4, "CEO"}})}}});
    const Contact cleo =
        person("Cleo", "Park",
               {{pim::ENTITY_NOTE, {entity({{1, "Met in 1999"}})}},
                {pim::ENTITY_ORGANIZATION, {entity({{1, "Initech"}, {2, 1}})}},
                {pim::ENTITY_PHOTO, {entity({{15, QByteArray("\x89PNG\r\n", 6)}})}},
                {pim::ENTITY_EVENT, {entity({{1, "1815-12-10T12:00:00"}, {2, 3}})}},
                {pim::ENTITY_PHONE, {phoneEntity("555-0003")}}});
    // Bob has no note on the phone, so this contact adds a contact-level value rather than
    // changing one.
    const Contact bob = person("Bob", "", {{pim::ENTITY_NOTE, {entity({{1, "First note"}})}}});

    // A label code without a device string, a code under a custom label, an e-mail without a
    // label code and an IM account's own name for a known service go as "other" or by the code.
    const Contact dee =
        person("Dee", "Ray",
               {{pim::ENTITY_PHONE,
                 {phoneEntity("555-0004", 17), entity({{1, "555-0005"}, {2, 2}, {3, "Boat"}})}},
                {pim::ENTITY_EMAIL, {entity({{1, "dee@example.com"}})}},
                {pim::ENTITY_IM, {entity({{1, "dee"}, {5, 4}, {6, "Work Skype"}})}}});

    QTest::newRow("new contact") << RecordMap() << QList<Contact>{cleo};
    QTest::newRow("values the phone keeps otherwise") << RecordMap() << QList<Contact>{dee};
    QTest::newRow("contact-level values changed") << ann << QList<Contact>{annNew};
    QTest::newRow("contact-level values added")
        << RecordMap{{"1", contactRecord({{"first name", "Bob"}})}} << QList<Contact>{bob};
}

void TestDeviceJobs::transferLeavesTheCacheAsTheReloadedPhone()
{
    QFETCH(RecordMap, phone);
    QFETCH(QList<Contact>, contacts);

    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"), phone);
    TempDb cache(std::make_shared<IOSContactCombineRule>());
    QVERIFY(load(udid(1), *cache.db).succeeded);

    QVERIFY(transfer(udid(1), *cache.db, contacts).succeeded);

    QVERIFY(phones.sim.waitForIdle());
    QCOMPARE(phones.sim.protocolErrors(udid(1)), QStringList());
    // The one check every row shares: the cache after a transfer equals what a fresh load stores.
    // The transfer must therefore record what the phone actually kept, including converted labels.
    QCOMPARE(reloaded(udid(1)), describe(*cache.db));
}

void TestDeviceJobs::copyKeepsServicesTheLabelTableDoesNotKnow()
{
    SimulatedPhones phones;
    // The source phone holds two IM items for Kim, with services spelled "Signal" and "skype".
    phones.addPhone(
        udid(1), QStringLiteral("Source"),
        {{"1", contactRecord({{"first name", "Kim"}})},
         {"13/1/0",
          itemRecord("com.apple.contacts.IM",
                     {{"user", "kim.s"}, {"service", "Signal"}, {"type", "home"}}, {"1"})},
         {"13/1/1",
          itemRecord("com.apple.contacts.IM",
                     {{"user", "kim.k"}, {"service", "skype"}, {"type", "work"}}, {"1"})}});
    phones.addPhone(udid(2), QStringLiteral("Target"), {});
    TempDb source(std::make_shared<IOSContactCombineRule>(), QStringLiteral("source.db"));
    TempDb target(std::make_shared<IOSContactCombineRule>(), QStringLiteral("target.db"));
    QVERIFY(load(udid(1), *source.db).succeeded);
    // The empty target is loaded first, so its cache exists before the transfer compares against
    // it.
    QVERIFY(load(udid(2), *target.db).succeeded);

    QVERIFY(transfer(udid(2), *target.db, source.db->listContacts(0, QString())).succeeded);

    QVERIFY(phones.sim.waitForIdle());
    QStringList services;
    const RecordMap onPhone = phones.sim.records(udid(2));
    for (const Record &record : onPhone) {
        if (!phonesim::isContactRecord(record))
            services << record.value("user").toString() + QLatin1Char(' ') +
                            record.value("service").toString();
    }
    services.sort();
    // Sorted, with each service spelled exactly as on the source phone, case included.
    QCOMPARE(services, (QStringList{"kim.k skype", "kim.s Signal"}));
    QCOMPARE(reloaded(udid(2)), describe(*target.db));
    // In describe's form with false, the target cache must read the same as the source cache, so
    // the copied services came through unchanged.
    QCOMPARE(describe(*target.db, false), describe(*source.db, false));
}

QTEST_GUILESS_MAIN(TestDeviceJobs)
#include "tst_devicejobs.moc"
