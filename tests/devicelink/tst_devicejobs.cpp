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
using phonesim::RecordMap;
using phonesim::SyncBehaviour;
using phonesim::SyncStep;

namespace {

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

} // namespace

class TestDeviceJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installEnglish(); }

    void loadStoresThePhoneInItsCache();
    void loadFailureLeavesAnEmptyCache_data();
    void loadFailureLeavesAnEmptyCache();

    void transferWritesNewContactsWithThePhonesIdentifiers();
    void transferSendsNothingForKnownContacts();
    void transferSendsBatchesOfTwenty();
    void transferCancelledByThePhoneKeepsTheCache();

private:
    // Loads the phone into a fresh cache and returns the job's outcome.
    jobrunner::Outcome load(const QString &udid, LocalDb &cache, QString *deviceName = nullptr)
    {
        JobReporter reporter;
        IOSSyncToPCThread job(udid, &cache, &reporter);
        const jobrunner::Outcome outcome = jobrunner::run(job, reporter);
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
    QTest::addColumn<bool>("plugged");
    QTest::addColumn<SyncBehaviour>("behaviour");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("deviceName");

    SyncBehaviour refusing;
    refusing.replies.insert(
        SyncStep::Start,
        QVariantList{"SDMessageRefuseToSyncDataClassWithComputer", "com.apple.Contacts", "Busy"});
    QTest::newRow("refused") << true << refusing << "Device refused synchronization. Reason: Busy."
                             << "Ann's iPhone";

    // The first batch is stored before the connection drops: the whole download goes.
    SyncBehaviour dropping;
    dropping.batchSize = 1;
    dropping.dropAt = SyncStep::Download;
    dropping.afterBatches = 1;
    QTest::newRow("dropped after a batch") << true << dropping << QString() << "Ann's iPhone";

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
    if (!plugged)
        phones.sim.unplug(udid(1));
    TempDb cache(std::make_shared<IOSContactCombineRule>());

    QString name;
    const jobrunner::Outcome outcome = load(udid(1), *cache.db, &name);

    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.boxes.size(), 1);
    QVERIFY2(outcome.boxes.first().contains(error), qPrintable(outcome.boxes.first()));
    QCOMPARE(name, deviceName);
    QCOMPARE(cache.scalar(QStringLiteral("SELECT count(*) FROM contact")), 0);
    QCOMPARE(cache.scalar(QStringLiteral("SELECT count(*) FROM data")), 0);
}

void TestDeviceJobs::transferWritesNewContactsWithThePhonesIdentifiers()
{
    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"), twoContacts());
    TempDb cache(std::make_shared<IOSContactCombineRule>());
    QVERIFY(load(udid(1), *cache.db).succeeded);

    // A new person, a number added to a known contact, and a contact without any name: the last
    // needs a contact record of its own, or its number would name no contact on the phone.
    Contact nameless(0, QString(), QString());
    nameless.entities[pim::ENTITY_PHONE] = {phoneEntity(QStringLiteral("555-0199"), 3)};
    const QList<Contact> contacts{
        person(QStringLiteral("Cleo"), QStringLiteral("Park"),
               {{pim::ENTITY_EMAIL, {entity({{1, "cleo@example.com"}, {2, 1}})}}}),
        person(QStringLiteral("Bob"), QString(), {{pim::ENTITY_PHONE, {phoneEntity("555-0102")}}}),
        nameless,
    };
    const jobrunner::Outcome outcome = transfer(udid(1), *cache.db, contacts);

    QVERIFY(outcome.succeeded);
    QCOMPARE(
        outcome.boxes,
        QStringList{
            "Successfully transferred 2 contacts to device, with 1 repeated contacts merged."});
    QVERIFY(phones.sim.waitForIdle());
    QCOMPARE(phones.sim.protocolErrors(udid(1)), QStringList());

    // Every item on the phone names a contact record the phone holds.
    const RecordMap onPhone = phones.sim.records(udid(1));
    QCOMPARE(onPhone.size(), 4 + 2 + 3);
    for (auto it = onPhone.cbegin(); it != onPhone.cend(); ++it) {
        if (!phonesim::isContactRecord(it.value())) {
            const QString owner =
                it.value().value(QStringLiteral("contact")).toList().value(0).toString();
            QVERIFY2(phonesim::isContactRecord(onPhone.value(owner)), qPrintable(it.key()));
        }
    }
    // The cache keeps the identifiers the phone assigned, for contacts and items alike.
    for (const Contact &contact : cache.db->listContacts(0, QString())) {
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
    QVERIFY(phones.sim.waitForIdle());
    phones.sim.clearLog(udid(1));

    const jobrunner::Outcome outcome =
        transfer(udid(1), *cache.db, cache.db->listContacts(0, QString()));

    QVERIFY(outcome.succeeded);
    QCOMPARE(
        outcome.boxes,
        QStringList{
            "Successfully transferred 0 contacts to device, with 2 repeated contacts merged."});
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

    QVERIFY(transfer(udid(1), *cache.db, numberedPeople(45)).succeeded);

    QVERIFY(phones.sim.waitForIdle());
    // Three batches of contact records, then three of their numbers.
    QCOMPARE(uploadedBatchSizes(phones.sim, udid(1)), (QList<int>{20, 20, 5, 20, 20, 5}));
    QCOMPARE(phones.sim.records(udid(1)).size(), 90);
    QCOMPARE(phones.sim.protocolErrors(udid(1)), QStringList());
}

void TestDeviceJobs::transferCancelledByThePhoneKeepsTheCache()
{
    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"), twoContacts());
    TempDb cache(std::make_shared<IOSContactCombineRule>());
    QVERIFY(load(udid(1), *cache.db).succeeded);
    const QStringList before = describe(*cache.db);

    SyncBehaviour cancelling;
    cancelling.replies.insert(SyncStep::Upload, QVariantList{"SDMessageCancelSession",
                                                             "com.apple.Contacts", "Out of space"});
    phones.sim.setSyncBehaviour(udid(1), cancelling);
    const jobrunner::Outcome outcome = transfer(udid(1), *cache.db, numberedPeople(3));

    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.boxes.size(), 1);
    QVERIFY2(outcome.boxes.first().contains(QLatin1String("Out of space")),
             qPrintable(outcome.boxes.first()));
    QCOMPARE(describe(*cache.db), before);
}

QTEST_GUILESS_MAIN(TestDeviceJobs)
#include "tst_devicejobs.moc"
