// The main window with phones: plugging and unplugging simulated iPhones, backing a phone up into
// local databases, and restoring databases and phones to phones.

#include "tests/support/builders.h"
#include "tests/support/english.h"
#include "tests/support/phonefixture.h"
#include "tests/support/windowfixture.h"
#include "tools/phonesim/addressbook.h"

#include <QFileInfo>
#include <QJsonDocument>

using namespace windowfixture;
using phonefixture::contactNamesOn;
using phonefixture::contactRecord;
using phonefixture::itemRecord;
using phonefixture::kPhoneEntity;
using phonefixture::udid;
using phonesim::RecordMap;
using phonesim::SyncBehaviour;
using phonesim::SyncStep;

namespace {

// Name the tips form is recorded under in user.names(). Counting it tells how many phone loads
// have begun: one load after startup gives 1, and a second arrival of the same phone gives 2.
const QString kTips = QStringLiteral("ConnectionTips");
// The lockdownd domain whose "Contacts" value contactSyncIsAllowedOnRequest sets before the window
// starts and reads back afterwards.
const QString kTetheredSync = QStringLiteral("com.apple.mobile.tethered_sync");
// Exact text of the question about allowing contact sync. The tests count boxes with this text to
// check that it is asked at most once per run.
const QString kAllowContactSync = QStringLiteral(
    "Contacts sync with computers is turned off on this iPhone. Merivane can load its contacts, "
    "but the iPhone refuses contacts sent to it until this computer is allowed to sync "
    "contacts.\n\nAllow this computer to sync contacts with the iPhone?");

// Contacts "1" (Ann) and "2" (Bob), plus item "3/1/0", which holds a mobile number and names
// record "1". Only the two contact records become cache ids, as disconnectKeepsTheCache checks
// with {"1", "2"}.
RecordMap annAndBob()
{
    return {
        {"1", contactRecord({{"first name", "Ann"}, {"last name", "Lee"}})},
        {"2", contactRecord({{"first name", "Bob"}, {"last name", "Stone"}})},
        {"3/1/0", itemRecord(kPhoneEntity, {{"value", "555-0101"}, {"type", "mobile"}}, {"1"})},
    };
}

// Ann's phone holding annAndBob(), with `value` at `key` of lockdownd's `domain` when it is
// valid.
phonesim::PhoneConfig annsPhone(const QString &domain = QString(), const QString &key = QString(),
                                const QVariant &value = QVariant())
{
    phonesim::PhoneConfig config;
    config.udid = udid(1);
    config.deviceName = QStringLiteral("Ann's iPhone");
    config.records = annAndBob();
    // Only a valid value is stored. With no arguments, annsPhone() adds no domain entry, and the
    // empty default domain and key are never used.
    if (value.isValid())
        config.domains[domain].insert(key, value);
    return config;
}

// Opens the phone's cache database and returns the src_id of each contact in it, sorted so that
// comparisons do not depend on the order the cache lists them in.
QStringList cacheIds(const QString &phone)
{
    LocalDb cache(cacheFile(phone), std::make_shared<IOSContactCombineRule>());
    QStringList ids;
    for (const Contact &contact : cache.listContacts(0, QString()))
        ids << contact.src_id;
    // Without sorting, {"2", "1"} would not compare equal to {"1", "2"}.
    ids.sort();
    return ids;
}

} // namespace

// Each slot runs against fresh application data and a fresh set of simulated phones. Phones must
// be added before the Window is built for it to load them at startup; later arrivals are driven by
// calling iosDeviceConnected directly.
class TestMainWindowDevices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installEnglish(); }
    // Runs before every test, so caches and databases written by one test never show up in the
    // next.
    void init()
    {
        clearApplicationData();
        // A new simulator per test; phones, records and sync behaviours never carry over.
        m_phones = std::make_unique<phonefixture::SimulatedPhones>();
    }
    // Destroys the simulated phones after each test, before the next init builds new ones.
    void cleanup() { m_phones.reset(); }

    void pluggedPhoneIsLoadedAndShown();
    void arrivingAgainReplacesTheNode();
    void arrivalDuringItsLoadWaitsForIt();
    void failedLoadGivesNoNode_data();
    void failedLoadGivesNoNode();
    void unpluggingRemovesTheNode();
    void disconnectKeepsTheCache();
    void unsafeIdentifierIsRefused_data();
    void unsafeIdentifierIsRefused();
    void backupIntoNewThenExistingDatabase();
    void backupNameOfAPhoneIsListed_data();
    void backupNameOfAPhoneIsListed();
    void restoreDatabaseToPhone();
    void arrivalDuringATransferWaitsForIt();
    void transferPhoneToPhone();
    void failedTransferReloadsThePhone();
    void lockdownRefusalSaysWhatToDo_data();
    void lockdownRefusalSaysWhatToDo();
    void contactSyncIsAllowedOnRequest_data();
    void contactSyncIsAllowedOnRequest();
    void contactsInICloudAreExplainedBeforeTheLoad();

private:
    // A window that has loaded every plugged phone.
    void waitForPhones(const Window &w, int count)
    {
        // Loads finish only while the event loop runs, so this polls until the devices node has
        // `count` children. The test fails after 15 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(w.devices()->childCount(), count, 15000);
    }

    // Set in init and reset in cleanup; null outside a test.
    std::unique_ptr<phonefixture::SimulatedPhones> m_phones;
};

void TestMainWindowDevices::pluggedPhoneIsLoadedAndShown()
{
    m_phones->addPhone(udid(1), QStringLiteral("Ann's iPhone"), annAndBob());
    User user;
    Window w;
    waitForPhones(w, 1);

    QCOMPARE(w.captions(w.devices()), QStringList{"Ann's iPhone"});
    QCOMPARE(w.store(w.devices(), 0)->id, udid(1));
    QCOMPARE(ItemModelMainTree::nodeOf(w.tree()->currentIndex()), w.devices()->child(0));
    QCOMPARE(w.listedNames(), (QStringList{"Ann Lee", "Bob Stone"}));
    // One startup load shows the tips once and the progress form once, and no other dialog.
    QCOMPARE(user.names(), (QStringList{kTips, "ProgressForm"}));
    // The load writes the phone's cache file, named from its udid.
    QVERIFY(QFileInfo::exists(cacheFile(udid(1))));
    // A loaded, selected phone is what makes backup possible.
    QVERIFY(w.action("IDS_MI_BACKUP_CONTACTS")->isEnabled());
    // The cache folder names the user's phones: other users may not look into it.
    QCOMPARE(QFileInfo(QFileInfo(cacheFile(udid(1))).path()).permissions() &
                 ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestMainWindowDevices::arrivingAgainReplacesTheNode()
{
    m_phones->addPhone(udid(1), QStringLiteral("Ann's iPhone"), annAndBob());
    User user;
    Window w;
    waitForPhones(w, 1);
    // Changes the phone's contents behind the window's back; only a new load can show record "7".
    m_phones->sim.setRecords(udid(1), {{"7", contactRecord({{"first name", "Cleo"}})}});

    // The re-arrival is handled before the call returns: the checks below need no polling.
    w.window->iosDeviceConnected(udid(1));

    // Still one node: the second arrival replaced the first node rather than adding a second one.
    QCOMPARE(w.captions(w.devices()), QStringList{"Ann's iPhone"});
    QCOMPARE(w.listedNames(), QStringList{"Cleo"});
    // The cache was rewritten, not merged: Ann's and Bob's ids "1" and "2" are gone.
    QCOMPARE(cacheIds(udid(1)), QStringList{"7"});
    // Two loads: the one at startup and the re-arrival.
    QCOMPARE(user.names().count(kTips), 2);
}

void TestMainWindowDevices::arrivalDuringItsLoadWaitsForIt()
{
    m_phones->addPhone(udid(1), QStringLiteral("Ann's iPhone"), annAndBob());
    User user;
    Window w;
    waitForPhones(w, 1);
    // The phone arrives again while its contacts are being loaded: that arrival runs once the
    // load has ended, so the two loads never write the cache at the same time.
    user.whenProgressShows = [&] { w.window->iosDeviceConnected(udid(1)); };

    // Here the progress form of this load triggers the nested arrival above.
    w.window->iosDeviceConnected(udid(1));
    // Right after the call, only 2 loads have begun, so the nested arrival has not started yet.
    QCOMPARE(user.names().count(kTips), 2);
    // The queued arrival runs later from the event loop, so this polls until the third load
    // begins.
    QTRY_COMPARE(user.names().count(kTips), 3);

    // Three progress forms: startup, the explicit arrival and the queued one.
    QCOMPARE(user.names().count(QStringLiteral("ProgressForm")), 3);
    QCOMPARE(w.captions(w.devices()), QStringList{"Ann's iPhone"});
    QCOMPARE(w.listedNames(), (QStringList{"Ann Lee", "Bob Stone"}));
}

void TestMainWindowDevices::failedLoadGivesNoNode_data()
{
    QTest::addColumn<SyncBehaviour>("behaviour");
    QTest::addColumn<QString>("error");

    // The phone refuses at the start of the sync and gives "Busy" as its reason; the expected
    // error must quote that reason.
    SyncBehaviour refusing;
    refusing.replies.insert(
        SyncStep::Start,
        QVariantList{"SDMessageRefuseToSyncDataClassWithComputer", "com.apple.Contacts", "Busy"});
    QTest::newRow("refused") << refusing << "Device refused synchronization. Reason: Busy.";

    // The connection drops during download. The expected text is empty and contains(QString()) is
    // always true, so only the error count is checked.
    SyncBehaviour dropping;
    dropping.dropAt = SyncStep::Download;
    QTest::newRow("dropped") << dropping << QString();
}

void TestMainWindowDevices::failedLoadGivesNoNode()
{
    QFETCH(SyncBehaviour, behaviour);
    QFETCH(QString, error);

    m_phones->addPhone(udid(1), QStringLiteral("Ann's iPhone"), annAndBob());
    User user;
    Window w;
    waitForPhones(w, 1);
    // Set after the startup load, so only the re-arrival below meets the failure.
    m_phones->sim.setSyncBehaviour(udid(1), behaviour);

    // The phone arrives again and its load fails: the node it had is gone, and no new one comes.
    w.window->iosDeviceConnected(udid(1));

    QCOMPARE(w.devices()->childCount(), 0);
    QCOMPARE(user.errors().size(), 1);
    QVERIFY2(user.errors().first().contains(error), qPrintable(user.errors().first()));
    // With the node gone, the total shown drops back to zero.
    QCOMPARE(w.total(), QStringLiteral("Total:0"));
}

void TestMainWindowDevices::unpluggingRemovesTheNode()
{
    // A local database gives the restore action a source once it is selected.
    makeDatabase(QDir(LocalDb::dataFolder()).filePath(QStringLiteral("book.db")),
                 {localPerson("Cleo", "Park")});
    m_phones->addPhone(udid(1), QStringLiteral("Ann's iPhone"), annAndBob());
    m_phones->addPhone(udid(2), QStringLiteral("Bob's iPhone"), {});
    User user;
    Window w;
    waitForPhones(w, 2);
    // Restore needs both a selected database and at least one phone node.
    w.select(w.databases()->child(0));
    QVERIFY(w.action("IDS_MI_TRANSFER_TO_IOS_FROM_LOCALDB")->isEnabled());

    // Unplugging reaches the window asynchronously, hence the polled comparison.
    m_phones->sim.unplug(udid(1));
    QTRY_COMPARE(w.captions(w.devices()), QStringList{"Bob's iPhone"});
    // Removing the node keeps the phone's cache file on disk.
    QVERIFY(QFileInfo::exists(cacheFile(udid(1))));
    // One phone remains, so restore stays possible.
    QVERIFY(w.action("IDS_MI_TRANSFER_TO_IOS_FROM_LOCALDB")->isEnabled());

    // With the last phone gone there is nothing to restore to.
    m_phones->sim.unplug(udid(2));
    QTRY_COMPARE(w.devices()->childCount(), 0);
    QVERIFY(!w.action("IDS_MI_TRANSFER_TO_IOS_FROM_LOCALDB")->isEnabled());
}

void TestMainWindowDevices::disconnectKeepsTheCache()
{
    m_phones->addPhone(udid(1), QStringLiteral("Ann's iPhone"), annAndBob());
    User user;
    Window w;
    waitForPhones(w, 1);

    // Unmounting from the tree takes effect at once, without polling.
    w.window->miTreeUnmount();

    QCOMPARE(w.devices()->childCount(), 0);
    // The cache still holds the contacts from the load.
    QCOMPARE(cacheIds(udid(1)), (QStringList{"1", "2"}));
    // Unmounting only drops the node; the simulated phone stays plugged in.
    QVERIFY(m_phones->sim.isPlugged(udid(1)));
}

void TestMainWindowDevices::unsafeIdentifierIsRefused_data()
{
    // Each row is an identifier that must not become a file or folder name: it climbs out of the
    // data folder, is absolute, is a dot, is empty, has a space, has a non-ASCII letter, or ends
    // like a database file.
    QTest::addColumn<QString>("devId");
    QTest::newRow("parent folder") << "../../escaped";
    QTest::newRow("absolute") << "/tmp/escaped";
    QTest::newRow("dot") << ".";
    QTest::newRow("empty") << "";
    QTest::newRow("space") << "0000 1111";
    QTest::newRow("non-ASCII letter") << "00008030-\u00e9";
    QTest::newRow("database name") << "phone.db";
}

void TestMainWindowDevices::unsafeIdentifierIsRefused()
{
    QFETCH(QString, devId);
    User user;
    Window w;
    // Snapshot of the application data folder, compared after the arrival to prove nothing was
    // created in it.
    const QDir data(applicationDataDir());
    const QStringList before = data.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    w.window->iosDeviceConnected(devId);

    QCOMPARE(user.errors().size(), 1);
    // Only one message box and no tips or progress form, so the identifier is refused before any
    // load starts.
    QCOMPARE(user.names(), QStringList{"QMessageBox"});
    QCOMPARE(w.devices()->childCount(), 0);
    QCOMPARE(data.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // "../../escaped" and "/tmp/escaped" are the two rows aimed outside the folder; neither target
    // may exist afterwards.
    QVERIFY(!QFileInfo::exists(data.filePath(QStringLiteral("escaped"))));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/escaped")));
}

void TestMainWindowDevices::backupIntoNewThenExistingDatabase()
{
    m_phones->addPhone(udid(1), QStringLiteral("Ann's iPhone"), annAndBob());
    User user;
    Window w;
    waitForPhones(w, 1);
    // The name User gives when asked. The window adds ".db", so the caption is "Phone copy.db".
    user.databaseName = QStringLiteral("Phone copy");

    // Backs up the phone that is current after the load, into a new database that then becomes
    // current.
    w.window->miFileBackup();

    QCOMPARE(w.captions(w.databases()), QStringList{"Phone copy.db"});
    QCOMPARE(ItemModelMainTree::nodeOf(w.tree()->currentIndex()), w.databases()->child(0));
    QCOMPARE(w.listedNames(), (QStringList{"Ann Lee", "Bob Stone"}));
    QCOMPARE(user.boxTexts().last(),
             QStringLiteral("Successfully backup 2 contacts to Local Database."));

    // Again from the phone, into the database that exists now.
    w.select(w.devices()->child(0));
    // The same two contacts into the existing database: none are added, and both are reported as
    // merged.
    w.window->miTreeBackup();

    QCOMPARE(w.captions(w.databases()), QStringList{"Phone copy.db"});
    QCOMPARE(w.listedNames(), (QStringList{"Ann Lee", "Bob Stone"}));
    QCOMPARE(user.boxTexts().last(),
             QStringLiteral(
                 "Successfully backup 0 contacts to Local Database;2 repeated contacts merged."));
}

void TestMainWindowDevices::backupNameOfAPhoneIsListed_data()
{
    QTest::addColumn<QString>("phoneName");
    QTest::addColumn<QString>("proposed");
    // Proposed names derived from the phone's name: the leading dot is dropped, the line break
    // removed and the slash made a hyphen. 300 x's are cut to 237, which with the 10 characters of
    // "-backup.db" gives 247.
    QTest::newRow("hidden") << ".hidden"
                            << "hidden-backup.db";
    QTest::newRow("line break") << "Ann\nLee"
                                << "AnnLee-backup.db";
    QTest::newRow("slash") << "Ann/Lee"
                           << "Ann-Lee-backup.db";
    QTest::newRow("long") << QString(300, QLatin1Char('x'))
                          << QString(237, QLatin1Char('x')) + "-backup.db";
}

void TestMainWindowDevices::backupNameOfAPhoneIsListed()
{
    // Whatever its user named the phone, the proposed backup is a database that is listed
    // afterwards, in this window and the next.
    QFETCH(QString, phoneName);
    QFETCH(QString, proposed);
    m_phones->addPhone(udid(1), phoneName, annAndBob());
    User user;
    Window w;
    waitForPhones(w, 1);

    w.window->miFileBackup();

    // The name the window offered before User answered.
    QCOMPARE(user.proposedName, proposed);
    QCOMPARE(user.boxTexts().last(),
             QStringLiteral("Successfully backup 2 contacts to Local Database."));
    QCOMPARE(w.captions(w.databases()), QStringList{proposed});
    // Exactly one .db file exists on disk, and its name is the one listed, so the listing and the
    // file agree.
    QCOMPARE(QDir(LocalDb::dataFolder()).entryList({QStringLiteral("*.db")}, QDir::Files),
             QStringList{proposed});
}

void TestMainWindowDevices::restoreDatabaseToPhone()
{
    // Two people, only Cleo with a phone number, in the database to be restored.
    makeDatabase(QDir(LocalDb::dataFolder()).filePath(QStringLiteral("book.db")),
                 {localPerson("Cleo", "Park", "555-0103"), localPerson("Dan", "Moss")});
    m_phones->addPhone(udid(1), QStringLiteral("Ann's iPhone"), annAndBob());
    User user;
    Window w;
    waitForPhones(w, 1);
    w.select(w.databases()->child(0));

    // Restore from the menu; User picks from the phones offered.
    w.window->miFileDB2I();

    // Ann's is the only phone, so it is the only target.
    QCOMPARE(user.offeredTargets, QStringList{"Ann's iPhone"});
    QCOMPARE(user.boxTexts().last(),
             QStringLiteral("Successfully transferred 2 contacts to device."));
    // Reads the phone's records only after the simulator has handled everything sent to it.
    QVERIFY(m_phones->sim.waitForIdle());
    // Restore adds to the phone: its own two contacts stay beside the two restored ones.
    QCOMPARE(contactNamesOn(m_phones->sim, udid(1)),
             (QStringList{"Ann Lee", "Bob Stone", "Cleo Park", "Dan Moss"}));
    QCOMPARE(m_phones->sim.protocolErrors(udid(1)), QStringList());
    // The phone's node is current and lists the new contacts; its cache holds the phone's ids.
    QCOMPARE(ItemModelMainTree::nodeOf(w.tree()->currentIndex()), w.devices()->child(0));
    QCOMPARE(w.listedNames(), (QStringList{"Ann Lee", "Bob Stone", "Cleo Park", "Dan Moss"}));
    // Collects the phone's contact ids, skipping item records such as "3/1/0", to compare with the
    // cache.
    QStringList phoneIds;
    for (auto it = m_phones->sim.records(udid(1)).cbegin();
         it != m_phones->sim.records(udid(1)).cend(); ++it) {
        if (phonesim::isContactRecord(it.value()))
            phoneIds << it.key();
    }
    phoneIds.sort();
    // The cache holds the phone's own ids for all four contacts, restored ones included.
    QCOMPARE(cacheIds(udid(1)), phoneIds);
}

void TestMainWindowDevices::arrivalDuringATransferWaitsForIt()
{
    makeDatabase(QDir(LocalDb::dataFolder()).filePath(QStringLiteral("book.db")),
                 {localPerson("Cleo", "Park")});
    m_phones->addPhone(udid(1), QStringLiteral("Ann's iPhone"), annAndBob());
    User user;
    Window w;
    waitForPhones(w, 1);
    w.select(w.databases()->child(0));
    // Another arrival of the phone, made while the transfer's progress form is showing.
    user.whenProgressShows = [&] { w.window->iosDeviceConnected(udid(1)); };

    w.window->miTreeDB2I();
    // The transfer ran on the cache alone; the phone is loaded again after it.
    QCOMPARE(user.names().count(kTips), 1);
    // The deferred arrival starts once the transfer has ended; this polls for that second load.
    QTRY_COMPARE(user.names().count(kTips), 2);

    QCOMPARE(user.errors(), QStringList());
    QCOMPARE(w.captions(w.devices()), QStringList{"Ann's iPhone"});
    QCOMPARE(w.listedNames(), (QStringList{"Ann Lee", "Bob Stone", "Cleo Park"}));
    // Ann, Bob and Cleo, each under a non-empty id, so the restored contact got an id from the
    // phone.
    QCOMPARE(cacheIds(udid(1)).size(), 3);
    QVERIFY(!cacheIds(udid(1)).contains(QString()));
}

void TestMainWindowDevices::transferPhoneToPhone()
{
    m_phones->addPhone(udid(1), QStringLiteral("Ann's iPhone"), annAndBob());
    m_phones->addPhone(udid(2), QStringLiteral("Bob's iPhone"), {});
    m_phones->addPhone(udid(3), QStringLiteral("Spare iPhone"), {});
    User user;
    Window w;
    waitForPhones(w, 3);
    // Picks Ann's node by its caption, since the test does not rely on the order of three phones
    // in the tree.
    w.select(w.devices()->child(w.captions(w.devices()).indexOf(QStringLiteral("Ann's iPhone"))));
    // User picks the first phone offered.
    user.targetChoice = 0;

    w.window->miFileI2I();

    // Every other iPhone is offered, in tree order; the first offered is Bob's.
    QStringList others = w.captions(w.devices());
    others.removeAll(QStringLiteral("Ann's iPhone"));
    QCOMPARE(user.offeredTargets, others);
    // The first target offered decides which phone must receive the contacts.
    const QString target = others.first() == QLatin1String("Bob's iPhone") ? udid(2) : udid(3);
    QVERIFY(m_phones->sim.waitForIdle());
    // The target gets Ann's two contacts; it had none before.
    QCOMPARE(contactNamesOn(m_phones->sim, target), (QStringList{"Ann Lee", "Bob Stone"}));
    // Its cache was filled too, with a non-empty id for each contact.
    QCOMPARE(cacheIds(target).size(), 2);
    QVERIFY(!cacheIds(target).contains(QString()));
}

void TestMainWindowDevices::failedTransferReloadsThePhone()
{
    makeDatabase(QDir(LocalDb::dataFolder()).filePath(QStringLiteral("book.db")),
                 {localPerson("Cleo", "Park")});
    m_phones->addPhone(udid(1), QStringLiteral("Ann's iPhone"), annAndBob());
    User user;
    Window w;
    waitForPhones(w, 1);
    SyncBehaviour cancelling;
    // The phone cancels the session during upload and gives "Out of space" as its reason.
    cancelling.replies.insert(SyncStep::Upload, QVariantList{"SDMessageCancelSession",
                                                             "com.apple.Contacts", "Out of space"});
    m_phones->sim.setSyncBehaviour(udid(1), cancelling);
    w.select(w.databases()->child(0));

    w.window->miTreeDB2I();

    // One error box, quoting the phone's reason.
    QCOMPARE(user.errors().size(), 1);
    QVERIFY2(user.errors().first().contains(QLatin1String("Out of space")),
             qPrintable(user.errors().first()));
    // The phone was loaded again and shows what it really holds.
    QCOMPARE(user.names().count(kTips), 2);
    // Reloading kept a single node for the phone and made it current.
    QCOMPARE(w.captions(w.devices()), QStringList{"Ann's iPhone"});
    QCOMPARE(ItemModelMainTree::nodeOf(w.tree()->currentIndex()), w.devices()->child(0));
    // Cleo is absent: the list shows the phone's contents rather than what was sent.
    QCOMPARE(w.listedNames(), (QStringList{"Ann Lee", "Bob Stone"}));
}

void TestMainWindowDevices::lockdownRefusalSaysWhatToDo_data()
{
    // `paired` picks where lockdownd fails: a paired phone fails when the session starts, an
    // unpaired one when pairing. The expected text holds the library's code and the advice.
    QTest::addColumn<bool>("paired");
    QTest::addColumn<QString>("lockdownError");
    QTest::addColumn<QString>("shown");

    QTest::newRow("locked") << true << "PasswordProtected"
                            << "failed to create lockdownd client, error:-17.\nThe iPhone is "
                               "locked with its passcode. Unlock it, then unplug it and plug it "
                               "in again.";
    QTest::newRow("trust dialog open")
        << false << "PairingDialogResponsePending"
        << "failed to create lockdownd client, error:-19.\nThe iPhone is asking whether to trust "
           "this computer. Tap Trust on the iPhone, then unplug it and plug it in again.";
    QTest::newRow("trust denied")
        << false << "UserDeniedPairing"
        << "failed to create lockdownd client, error:-18.\nTrust in this computer was denied on "
           "the iPhone. Unplug it, plug it in again and tap Trust when it asks whether to trust "
           "this computer.";
    QTest::newRow("pairing forgotten")
        << true << "InvalidHostID"
        << "failed to create lockdownd client, error:-21.\nThis computer is not paired with the "
           "iPhone: its pairing record is missing or no longer valid. Unplug the iPhone, plug it "
           "in again and tap Trust when it asks whether to trust this computer.";
}

// The load of a phone that refuses lockdownd fails with the library's code and a line saying
// what to do; reading the phone's settings first adds no box of its own.
void TestMainWindowDevices::lockdownRefusalSaysWhatToDo()
{
    QFETCH(bool, paired);
    QFETCH(QString, lockdownError);
    QFETCH(QString, shown);

    phonesim::PhoneConfig config = annsPhone();
    config.paired = paired;
    (paired ? config.sessionError : config.pairError) = lockdownError;
    m_phones->sim.addPhone(config);
    User user;
    Window w;
    // No node ever appears, so this waits for the error instead of calling waitForPhones.
    QTRY_COMPARE_WITH_TIMEOUT(user.errors().size(), 1, 15000);

    QVERIFY2(user.errors().first().contains(shown), qPrintable(user.errors().first()));
    // Tips, progress, then exactly one message box: the error.
    QCOMPARE(user.names(), (QStringList{kTips, "ProgressForm", "QMessageBox"}));
    QCOMPARE(w.devices()->childCount(), 0);
}

void TestMainWindowDevices::contactSyncIsAllowedOnRequest_data()
{
    // `setting` is the phone's "Contacts" value in the tethered sync domain, `answer` User's
    // reply, `asked` whether the question appears, `settingAfter` the value expected afterwards
    // and `transferred` whether a restore then succeeds.
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QVariant>("settingAfter");
    QTest::addColumn<bool>("transferred");

    // Builds the domain value with the DisableTethered flag given.
    const auto windows = [](const QVariant &flag) {
        return QVariant(QVariantMap{{"DisableTethered", flag}, {"SyncingOS", "Windows"}});
    };
    // The rows cover: a bool flag flipped to false; an integer 1 flipped to integer 0, keeping its
    // type; a declined question that leaves true; false needing no question; and no entry at all,
    // which also asks nothing.
    QTest::newRow("turned off, allowed") << windows(true) << true << true << windows(false) << true;
    QTest::newRow("turned off on an older phone, allowed")
        << windows(qint64(1)) << true << true << windows(qint64(0)) << true;
    QTest::newRow("turned off, declined")
        << windows(true) << false << true << windows(true) << false;
    QTest::newRow("allowed already") << windows(false) << true << false << windows(false) << true;
    QTest::newRow("never synced with a computer")
        << QVariant() << true << false << QVariant() << true;
}

// A phone that refuses contacts from computers is allowed to take them when the user says so,
// asked once: a declined phone stays as it was, and a transfer to it says what to allow.
void TestMainWindowDevices::contactSyncIsAllowedOnRequest()
{
    QFETCH(QVariant, setting);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(QVariant, settingAfter);
    QFETCH(bool, transferred);

    makeDatabase(QDir(LocalDb::dataFolder()).filePath(QStringLiteral("book.db")),
                 {localPerson("Cleo", "Park")});
    // For the last row the setting is invalid, so annsPhone adds no entry to the domain.
    m_phones->sim.addPhone(annsPhone(kTetheredSync, QStringLiteral("Contacts"), setting));
    User user;
    // Set before the Window is built, since the question comes during the startup load.
    user.allowContactSync = answer;
    Window w;
    waitForPhones(w, 1);

    // Asked after the tips and before the load.
    QCOMPARE(user.names(), (asked ? QStringList{kTips, "QMessageBox", "ProgressForm"}
                                  : QStringList{kTips, "ProgressForm"}));
    // The question text appears in exactly one box when asked, and in none otherwise.
    QCOMPARE(user.boxTexts().count(kAllowContactSync), asked ? 1 : 0);
    // JSON tells a boolean from an integer.
    const QVariant now =
        m_phones->sim.phone(udid(1)).domains.value(kTetheredSync).value(QStringLiteral("Contacts"));
    // Each value is wrapped in a list because QJsonDocument::fromVariant gives an invalid document
    // for a bare bool or integer. In JSON, false and 0 differ, so an integer row that ends with
    // false fails.
    QCOMPARE(QJsonDocument::fromVariant(QVariantList{now}),
             QJsonDocument::fromVariant(QVariantList{settingAfter}));

    w.select(w.databases()->child(0));
    // The restore of Cleo to the phone shows whether the phone now takes contacts.
    w.window->miTreeDB2I();
    QVERIFY(m_phones->sim.waitForIdle());

    if (transferred) {
        QCOMPARE(user.errors(), QStringList());
        QCOMPARE(contactNamesOn(m_phones->sim, udid(1)),
                 (QStringList{"Ann Lee", "Bob Stone", "Cleo Park"}));
    } else {
        // A declined phone refuses the upload, and the single error tells the user how to allow
        // it.
        QCOMPARE(user.errors().size(), 1);
        QVERIFY2(user.errors().first().contains(QLatin1String(
                     "The iPhone does not allow this computer to sync contacts, so it refused the "
                     "contacts sent to it. To allow it, quit Merivane, start it again with the "
                     "iPhone plugged in and answer Yes when Merivane asks whether to allow this "
                     "computer to sync contacts.")),
                 qPrintable(user.errors().first()));
        // The refused contact is absent and the phone keeps only its own two.
        QCOMPARE(contactNamesOn(m_phones->sim, udid(1)), (QStringList{"Ann Lee", "Bob Stone"}));
        // The failed transfer loaded the phone again, without asking again.
        QCOMPARE(user.names().count(kTips), 2);
    }
    // The transfer and any reload did not show the question again.
    QCOMPARE(user.boxTexts().count(kAllowContactSync), asked ? 1 : 0);
    // Whether it accepts or refuses, the phone saw no protocol errors.
    QCOMPARE(m_phones->sim.protocolErrors(udid(1)), QStringList());
}

void TestMainWindowDevices::contactsInICloudAreExplainedBeforeTheLoad()
{
    // Like a real phone with its contacts in iCloud, the phone refuses the sync.
    phonesim::PhoneConfig config =
        annsPhone(QStringLiteral("com.apple.mobile.data_sync"), QStringLiteral("Contacts"),
                  QVariantMap{{"AccountNames", QVariantList{"iCloud"}},
                              {"Sources", QVariantList{"com.apple.AddressBook.iCloud"}}});
    // The refusal the phone gives at the start of the sync.
    config.sync.replies.insert(SyncStep::Start,
                               QVariantList{"SDMessageRefuseToSyncDataClassWithComputer",
                                            "com.apple.Contacts", "Contacts are in iCloud"});
    m_phones->sim.addPhone(config);
    User user;
    Window w;
    // No node appears, so this waits for the load's error box.
    QTRY_COMPARE_WITH_TIMEOUT(user.errors().size(), 1, 15000);

    // The information box comes before the progress form, and the error box after it.
    QCOMPARE(user.names(), (QStringList{kTips, "QMessageBox", "ProgressForm", "QMessageBox"}));
    // Index 1 is the first message box, the explanation shown before the load.
    const ModalSeam::Shown &told = user.seam.shown().at(1);
    QCOMPARE(told.icon, QMessageBox::Information);
    QCOMPARE(told.text,
             QStringLiteral(
                 "This iPhone keeps its contacts in iCloud, and an iPhone does not sync contacts "
                 "kept in iCloud with a computer, so Merivane will not be able to load them. To "
                 "load them here, turn off Contacts under Settings > [your name] > iCloud on the "
                 "iPhone and keep the contacts on the iPhone when it asks, then unplug it and "
                 "plug it in again."));
    // The error box quotes the phone's own reason.
    QVERIFY2(user.errors().first().contains(QLatin1String("Contacts are in iCloud")),
             qPrintable(user.errors().first()));
    QCOMPARE(w.devices()->childCount(), 0);
}

// Builds the application object and runs every private slot, with init and cleanup around each
// test.
QTEST_MAIN(TestMainWindowDevices)
#include "tst_mainwindow_devices.moc"
