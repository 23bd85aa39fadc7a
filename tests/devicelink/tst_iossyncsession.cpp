/*
 * Drives IOSSyncSession and IOSSyncSettings against a simulated phone, checking both what the
 * computer gets back and what the phone received. init() adds a phone holding addressBook() before
 * every test. Tests that need other conduct either add the phone again under the same UDID with a
 * SyncBehaviour that scripts replies, hang-ups, batch sizes or malformed batches, or build a
 * PhoneConfig with lockdown settings. Errors are compared as the exact runtime_error text that
 * errorOf() catches. Message checks go through messages(), which waits for the simulator to go
 * idle, so most of them run after the session has been destroyed and has sent its disconnect.
 */
#include "devicelink/iossyncsession.h"
#include "devicelink/iossyncsettings.h"
#include "tests/support/english.h"
#include "tests/support/phonefixture.h"

#include "tools/phonesim/addressbook.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <memory>
#include <optional>

using namespace phonefixture;
using phonesim::RecordMap;
using phonesim::SyncBehaviour;
using phonesim::SyncStep;

// Needed so that ContactSync values can be placed in a QTest data column.
Q_DECLARE_METATYPE(IOSSyncSettings::ContactSync)

namespace {

// The data class named in every sync message and expected back in the phone's answers.
const QString contacts = QStringLiteral("com.apple.Contacts");
// The lockdown domains used here: the contact sync permission is kept under Contacts in
// tetheredSync, and the accounts read by contactsInICloud() are kept under Contacts in dataSync.
const QString tetheredSync = QStringLiteral("com.apple.mobile.tethered_sync");
const QString dataSync = QStringLiteral("com.apple.mobile.data_sync");

// What the user reads after a lockdownd failure (English table).
const QString lockedAdvice = QStringLiteral(
    "The iPhone is locked with its passcode. Unlock it, then unplug it and plug it in again.");
const QString trustDialogAdvice =
    QStringLiteral("The iPhone is asking whether to trust this computer. Tap Trust on the "
                   "iPhone, then unplug it and plug it in again.");
const QString trustDeniedAdvice =
    QStringLiteral("Trust in this computer was denied on the iPhone. Unplug it, plug it in "
                   "again and tap Trust when it asks whether to trust this computer.");
const QString notPairedAdvice = QStringLiteral(
    "This computer is not paired with the iPhone: its pairing record is missing or no longer "
    "valid. Unplug the iPhone, plug it in again and tap Trust when it asks whether to trust "
    "this computer.");
// Expected when the phone's setting has DisableTethered on and contacts are uploaded; unlike the
// lockdown texts, this is the whole error, with no code line in front of it.
const QString syncNotAllowed = QStringLiteral(
    "The iPhone does not allow this computer to sync contacts, so it refused the contacts sent "
    "to it. To allow it, quit Merivane, start it again with the iPhone plugged in and answer Yes "
    "when Merivane asks whether to allow this computer to sync contacts.");

// Two contacts and three phone numbers.
RecordMap addressBook()
{
    // The keys sort as 1, 2, 3/1/0, 3/2/1, 4/2/0, and the several-batches row shows batches
    // following that order: with size 2 they come as two, two and one.
    return {
        {"1", contactRecord({{"first name", "Ann"}, {"last name", "Lee"}})},
        {"2", contactRecord({{"first name", "Bob"}})},
        {"3/1/0", itemRecord(kPhoneEntity, {{"value", "555-0101"}, {"type", "mobile"}}, {"1"})},
        {"3/2/1", itemRecord(kPhoneEntity, {{"value", "555-0102"}, {"type", "home"}}, {"2"})},
        {"4/2/0",
         itemRecord("com.apple.contacts.Email Address", {{"value", "bob@example.com"}}, {"2"})},
    };
}

SyncBehaviour batchesOf(int size)
{
    // Only the batch size is set; with size 0, as the malformed-array row uses, all five records
    // come in one batch.
    SyncBehaviour behaviour;
    behaviour.batchSize = size;
    return behaviour;
}

SyncBehaviour replying(SyncStep step, const QVariant &reply, int size = 0, int afterBatches = 0)
{
    // afterBatches holds the reply back until that many batches have gone out, as in the
    // interrupted download, where one batch of two arrives before the cancel.
    SyncBehaviour behaviour = batchesOf(size);
    behaviour.replies.insert(step, reply);
    behaviour.afterBatches = afterBatches;
    return behaviour;
}

// Regular batches of `size` records, with an extra batch whose records element is `records`
// (not a dictionary) at `position` among them.
SyncBehaviour withMalformedBatch(int size, int position, const QVariant &records)
{
    SyncBehaviour behaviour = batchesOf(size);
    behaviour.malformedBatches.insert(position, records);
    return behaviour;
}

SyncBehaviour dropping(SyncStep step, int size = 0, int afterBatches = 0)
{
    // The phone hangs up at step; in the mid-download rows, afterBatches batches of size arrive
    // first.
    SyncBehaviour behaviour = batchesOf(size);
    behaviour.dropAt = step;
    behaviour.afterBatches = afterBatches;
    return behaviour;
}

QString json(const QVariant &value)
{
    // Compact JSON turns a nested variant into one string, so a failed QCOMPARE prints the whole
    // message.
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

// Returns the what() text of a std::runtime_error thrown by call, or an empty string when call
// returns normally; any other exception passes on to the test.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Ann's phone holding addressBook(), with `value` at `key` of `domain` when it is valid.
phonesim::PhoneConfig phoneWithSetting(const QString &domain, const QVariant &value)
{
    phonesim::PhoneConfig config;
    config.udid = udid(1);
    config.deviceName = QStringLiteral("Ann's iPhone");
    config.records = addressBook();
    // An invalid value leaves the Contacts key out of the domain, which the never-synced rows rely
    // on.
    if (value.isValid())
        config.domains[domain].insert(QStringLiteral("Contacts"), value);
    return config;
}

// Keeps the key list of each batch, sorted because toMap() gives a QVariantMap, and counts
// recordsComplete() calls, so tests can check batch boundaries and that completion came exactly
// once or not at all.
struct RecordingHandler : IOSSyncHandler
{
    void handleRecords(PlistNode records) override { batches << records.toMap().keys(); }
    void recordsComplete() override { ++completions; }

    QList<QStringList> batches;
    int completions = 0;
};

} // namespace

// Each private slot runs as one test with init() before it; the simulator lives for the whole run,
// and only the phone is added again for each test.
class TestIOSSyncSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void connect_data();
    void connect();
    void closingSaysGoodbye();
    void connectingAgainStartsAfresh();
    void ping();
    void download_data();
    void download();
    void downloadMessagesOnTheWire();
    void xmlSaverWritesEveryBatch();
    void downloadFailures_data();
    void downloadFailures();
    void callsAfterTheConnectionDroppedFail();
    void upload_data();
    void upload();
    void uploadKeepsTheCallersRecords();
    void uploadFailures_data();
    void uploadFailures();
    void clear();
    void clearFailures_data();
    void clearFailures();
    void severalConversationsOnOneConnection();
    void lockdownRefusals_data();
    void lockdownRefusals();
    void uploadRefusedWhileContactSyncIsOff_data();
    void uploadRefusedWhileContactSyncIsOff();
    void settingsReadContactSync_data();
    void settingsReadContactSync();
    void settingsAllowContactSync_data();
    void settingsAllowContactSync();
    void settingsContactsInICloud_data();
    void settingsContactsInICloud();

private:
    // The messages the phone received on its sync service since init(), without the version
    // exchange answer, once the computer is done.
    QVariantList messages();
    QStringList messageNames();
    QString connectedError(const std::function<void(IOSSyncSession &)> &call);

    // Created in initTestCase() and destroyed in cleanupTestCase(), so all tests share one
    // simulator.
    std::unique_ptr<SimulatedPhones> phones;
    const QString phone = udid(1);
};

void TestIOSSyncSession::initTestCase()
{
    // The expected errors are in English, so the English table is installed before any session or
    // phone exists.
    installEnglish();
    phones = std::make_unique<SimulatedPhones>();
}

void TestIOSSyncSession::init()
{
    // Adding the phone again under the same UDID gives every test the default phone, whatever an
    // earlier test left behind.
    phones->addPhone(phone, "Ann's iPhone", addressBook());
}

void TestIOSSyncSession::cleanupTestCase()
{
    phones.reset();
}

QVariantList TestIOSSyncSession::messages()
{
    // Without this wait, messages still on their way from the session would be missed.
    phones->sim.waitForIdle();
    QVariantList list = phones->sim.receivedMessages(phone);
    // The version answer is recognised by DLVersionsOk in element 1, and it is dropped only when
    // it comes first.
    if (!list.isEmpty() && list.first().toList().value(1) == QLatin1String("DLVersionsOk"))
        list.removeFirst();
    return list;
}

QStringList TestIOSSyncSession::messageNames()
{
    QStringList names;
    for (const QVariant &message : messages())
        names << message.toList().value(0).toString();
    return names;
}

// Connects a fresh session and returns the error text of call on it; a failing connect() throws
// out of this helper instead of being returned.
QString TestIOSSyncSession::connectedError(const std::function<void(IOSSyncSession &)> &call)
{
    IOSSyncSession session(phone, contactAnchors());
    session.connect();
    return errorOf([&] { call(session); });
}

void TestIOSSyncSession::connect_data()
{
    QTest::addColumn<QString>("udid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("failingServices");
    // Optional, so rows that keep the connection up can pass none.
    QTest::addColumn<std::optional<SyncStep>>("dropAt");
    QTest::addColumn<bool>("paired");
    QTest::addColumn<QString>("error");

    const std::optional<SyncStep> none;
    QTest::newRow("named phone") << phone << "Ann's iPhone" << 400 << QStringList() << none << true
                                 << "";
    QTest::newRow("phone without a name")
        << phone << "" << 400 << QStringList() << none << true << "";
    // The phone's DeviceLink version must be echoed back in the computer's answer, 300 as well as
    // 400.
    QTest::newRow("DeviceLink 300") << phone << "Old" << 300 << QStringList() << none << true << "";
    // An unknown UDID fails at connect, with the error code reported as given.
    QTest::newRow("unknown UDID") << udid(99) << "" << 400 << QStringList() << none << true
                                  << "failed to connect to device, error:-3.";
    // Naming a service in failingServices makes starting that service fail.
    QTest::newRow("service that cannot be started")
        << phone << "Ann's iPhone" << 400 << QStringList{"com.apple.mobilesync"} << none << true
        << "failed to start com.apple.mobilesync service, error:-27.";
    // A hang-up at the version exchange surfaces as a failure to create the mobilesync client.
    QTest::newRow("phone hangs up instead of being ready")
        << phone << "Ann's iPhone" << 400 << QStringList()
        << std::optional(SyncStep::VersionExchange) << true
        << "failed to create mobilesync client, error:-256.";
    // Lockdown refusals add advice for the user after a newline; here the unpaired phone answers
    // PasswordProtected.
    QTest::newRow("locked phone that was never paired")
        << phone << "Ann's iPhone" << 400 << QStringList() << none << false
        << "failed to create lockdownd client, error:-17.\n" + lockedAdvice;
}

void TestIOSSyncSession::connect()
{
    QFETCH(QString, udid);
    QFETCH(QString, name);
    QFETCH(int, version);
    QFETCH(QStringList, failingServices);
    QFETCH(std::optional<SyncStep>, dropAt);
    QFETCH(bool, paired);
    QFETCH(QString, error);

    SyncBehaviour behaviour;
    behaviour.dropAt = dropAt;
    // Adding the phone again under the same UDID applies this row's name and behaviour in place of
    // the phone from init().
    phones->addPhone(phone, name, addressBook(), behaviour);
    phones->sim.setDeviceLinkVersion(phone, version);
    phones->sim.setFailingServices(phone, failingServices);
    // The last argument is the pairing error that the phone gives while it is unpaired.
    phones->sim.setPaired(phone, paired, "PasswordProtected");

    IOSSyncSession session(udid, contactAnchors());
    // The name stays empty until connect() succeeds.
    QCOMPARE(session.deviceName(), QString());
    QCOMPARE(errorOf([&] { session.connect(); }), error);
    if (!error.isEmpty())
        return;
    QCOMPARE(session.deviceName(), name);
    // The lockdown session is over once the sync service runs.
    phones->sim.waitForIdle(500);
    QCOMPARE(phones->sim.lockdownRequests(phone).last(), QStringLiteral("StopSession"));
    // Message 0 is the computer's answer to the version exchange, which carries the phone's
    // version back.
    QCOMPARE(json(phones->sim.receivedMessages(phone).value(0)),
             json(QVariantList{"DLMessageVersionExchange", "DLVersionsOk", version}));
}

void TestIOSSyncSession::closingSaysGoodbye()
{
    {
        IOSSyncSession session(phone, contactAnchors());
        session.connect();
    }
    // A session that did nothing but connect sends exactly one message when it is destroyed: the
    // disconnect.
    QCOMPARE(json(messages()), json(QVariantList{QVariantList{
                                   "DLMessageDisconnect", "All done, thanks for the memories"}}));
    QVERIFY(phones->sim.protocolErrors(phone).isEmpty());
}

void TestIOSSyncSession::connectingAgainStartsAfresh()
{
    IOSSyncSession session(phone, contactAnchors());
    session.connect();
    // The phone is replaced by one without a name before the second connect.
    phones->addPhone(phone, "", addressBook());
    session.connect();
    // The second connect() reads the new phone's empty name instead of keeping the old one, and a
    // full download still works over the new connection.
    QCOMPARE(session.deviceName(), QString());
    RecordingHandler handler;
    session.getAllRecords(handler);
    QCOMPARE(handler.batches, QList<QStringList>{addressBook().keys()});
}

void TestIOSSyncSession::ping()
{
    // A ping before connect fails with a send error instead of touching a connection.
    IOSSyncSession unconnected(phone, contactAnchors());
    QCOMPARE(errorOf([&] { unconnected.ping(); }),
             QStringLiteral("failed to send DLMessagePing, error:-1."));

    {
        IOSSyncSession session(phone, contactAnchors());
        session.connect();
        session.ping();
        // An empty change dictionary gets an empty remap back; the ping must still be the first
        // message after the version answer.
        QCOMPARE(session.processChanges(PlistNode::newDict(), true), (QMap<QString, QString>()));
    }
    QCOMPARE(json(messages().value(0)),
             json(QVariantList{"DLMessagePing", "Preparing to get changes for device"}));
    QVERIFY(phones->sim.protocolErrors(phone).isEmpty());
}

void TestIOSSyncSession::download_data()
{
    // The columns are the key lists the handler must see and the number of acknowledgements the
    // phone must receive.
    QTest::addColumn<RecordMap>("records");
    QTest::addColumn<SyncBehaviour>("behaviour");
    QTest::addColumn<QList<QStringList>>("batches");
    QTest::addColumn<int>("acknowledgements");

    // With no records, the handler still gets one empty batch, and that batch is acknowledged.
    QTest::newRow("no records") << RecordMap() << SyncBehaviour() << QList<QStringList>{{}} << 1;
    // When the phone answers the download request with ready-to-receive, no batch arrives and none
    // is acknowledged, yet recordsComplete() still runs once, as in every row.
    QTest::newRow("ready at once")
        << addressBook()
        << replying(SyncStep::Download,
                    QVariantList{"SDMessageDeviceReadyToReceiveChanges", contacts})
        << QList<QStringList>() << 0;
    QTest::newRow("one batch") << addressBook() << SyncBehaviour()
                               << QList<QStringList>{addressBook().keys()} << 1;
    // Batches of 2 split the five sorted keys into two, two and one, and each batch is
    // acknowledged.
    QTest::newRow("several batches")
        << addressBook() << batchesOf(2)
        << QList<QStringList>{{"1", "2"}, {"3/1/0", "3/2/1"}, {"4/2/0"}} << 3;

    // A batch whose records are not a dictionary is acknowledged without reaching the handler,
    // and the batches after it still arrive.
    QTest::newRow("a string for records between batches")
        << addressBook() << withMalformedBatch(2, 1, "___EmptyParameterString___")
        << QList<QStringList>{{"1", "2"}, {"3/1/0", "3/2/1"}, {"4/2/0"}} << 4;
    // Position 0 puts the malformed array before the only regular batch, giving one batch handled
    // and two acknowledgements.
    QTest::newRow("an array of records first")
        << addressBook()
        << withMalformedBatch(0, 0, QVariantList{contactRecord({{"first name", "Cleo"}})})
        << QList<QStringList>{addressBook().keys()} << 2;
    // Position 3 comes after the third and last regular batch; it is still acknowledged, which
    // makes four acknowledgements.
    QTest::newRow("a string after the last batch")
        << addressBook() << withMalformedBatch(2, 3, "none")
        << QList<QStringList>{{"1", "2"}, {"3/1/0", "3/2/1"}, {"4/2/0"}} << 4;
}

void TestIOSSyncSession::download()
{
    QFETCH(RecordMap, records);
    QFETCH(SyncBehaviour, behaviour);
    QFETCH(QList<QStringList>, batches);
    QFETCH(int, acknowledgements);
    phones->addPhone(phone, "Ann's iPhone", records, behaviour);

    RecordingHandler handler;
    {
        IOSSyncSession session(phone, contactAnchors());
        session.connect();
        session.getAllRecords(handler);
    }
    QCOMPARE(handler.batches, batches);
    QCOMPARE(handler.completions, 1);
    // Each batch, well formed or not, is acknowledged once, and a download on its own never sends
    // the finish message.
    QCOMPARE(messageNames().count("SDMessageAcknowledgeChangesFromDevice"), acknowledgements);
    QVERIFY(!messageNames().contains("SDMessageFinishSessionOnDevice"));
    QVERIFY(phones->sim.protocolErrors(phone).isEmpty());
}

void TestIOSSyncSession::downloadMessagesOnTheWire()
{
    phones->addPhone(phone, "Ann's iPhone", addressBook(), batchesOf(3));
    // The anchors' data class and both anchor strings must reach the start message unchanged.
    const IOSSyncAnchors anchors{contacts, "---", "2012-05-17T14:03:59"};
    {
        RecordingHandler handler;
        IOSSyncSession session(phone, anchors);
        session.connect();
        session.getAllRecords(handler);
    }
    const QVariantList start{"SDMessageSyncDataClassWithDevice", contacts, "---",
                             "2012-05-17T14:03:59", 106};
    const QVariantList acknowledge{"SDMessageAcknowledgeChangesFromDevice", contacts};
    // Five records in batches of 3 make two batches, so two acknowledgements lie between the
    // get-all request and the disconnect.
    QCOMPARE(json(messages()),
             json(QVariantList{
                 start, QVariantList{"SDMessageGetAllRecordsFromDevice", contacts}, acknowledge,
                 acknowledge,
                 QVariantList{"DLMessageDisconnect", "All done, thanks for the memories"}}));
}

void TestIOSSyncSession::xmlSaverWritesEveryBatch()
{
    phones->addPhone(phone, "Ann's iPhone", addressBook(), batchesOf(3));
    const QString file = phones->path("records.xml");
    {
        IOSSyncXMLSaverEntryHandler saver(file);
        IOSSyncSession session(phone, contactAnchors());
        session.connect();
        session.getAllRecords(saver);
    }
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Each batch is written as an XML plist followed by CR LF, so two batches split at CR give
    // three pieces: the first plist, the second plist led by LF, and a lone LF.
    const QList<QByteArray> batches = saved.readAll().split('\r');
    QCOMPARE(batches.size(), 3);
    QVariantMap records;
    for (int i = 0; i < 2; ++i) {
        QVERIFY(batches[i].startsWith(i == 0 ? "<?xml" : "\n<?xml"));
        // trimmed() drops that leading LF before parsing, and the two dictionaries are merged so
        // they can be compared with the whole address book.
        records.insert(toVariant(PlistNode::fromBytes(batches[i].trimmed())).toMap());
    }
    QCOMPARE(batches[2], QByteArray("\n"));
    QVariantMap expected;
    const RecordMap book = addressBook();
    for (auto it = book.cbegin(); it != book.cend(); ++it)
        expected.insert(it.key(), it.value());
    QCOMPARE(json(records), json(expected));

    // The saver opens its file when it is built, so a path inside a missing folder throws from the
    // constructor.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             IOSSyncXMLSaverEntryHandler(phones->path("no/such/dir/x.xml")));
}

void TestIOSSyncSession::downloadFailures_data()
{
    QTest::addColumn<SyncBehaviour>("behaviour");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<QStringList>>("batches");

    const QString refuse = QStringLiteral("SDMessageRefuseToSyncDataClassWithComputer");
    QTest::newRow("refused with a reason")
        << replying(SyncStep::Start, QVariantList{refuse, contacts, "Busy"})
        << "Device refused synchronization. Reason: Busy." << QList<QStringList>();
    QTest::newRow("refused without a reason")
        << replying(SyncStep::Start, QVariantList{refuse, contacts})
        << "Device refused synchronization. Reason: ." << QList<QStringList>();
    // A start answer that is not a list beginning with a name string counts as a refusal, and the
    // error then has no reason part.
    QTest::newRow("start answered by a string")
        << replying(SyncStep::Start, QString("SDMessageSyncDataClassWithComputer"))
        << "Device refused synchronization." << QList<QStringList>();
    QTest::newRow("start answered by an array without a name")
        << replying(SyncStep::Start, QVariantList{42, contacts})
        << "Device refused synchronization." << QList<QStringList>();
    // The cancel comes after one batch of two, and that batch reached the handler before the
    // error.
    QTest::newRow("interrupted by an unexpected message")
        << replying(SyncStep::Download, QVariantList{"SDMessageCancelSession", contacts, "Locked"},
                    2, 1)
        << "Unhandle message:SDMessageCancelSession." << QList<QStringList>{{"1", "2"}};
    // libplist 2.2 would fail an assertion walking such a key and abort the program.
    SyncBehaviour nulKey = batchesOf(2);
    // Batch index 1 is written by hand with a record key holding U+0000; the first batch of two is
    // handed over before the parse error.
    nulKey.rawBatches.insert(1, handWrittenBatch(QString::fromUtf16(u"5\0x", 3)));
    QTest::newRow("record identifier holding U+0000")
        << nulKey
        << "The device sent a malformed message after SDMessageGetAllRecordsFromDevice: "
           "malformed property list: a string holds U+0000."
        << QList<QStringList>{{"1", "2"}};
    // A hang-up is reported as a failure to get a response, naming the last message sent.
    QTest::newRow("phone hangs up before the start answer")
        << dropping(SyncStep::Start)
        << "failed to get response after sent SDMessageSyncDataClassWithDevice, error:-256."
        << QList<QStringList>();
    QTest::newRow("phone hangs up in the middle of the download")
        << dropping(SyncStep::Download, 2, 1)
        << "failed to get response after sent SDMessageGetAllRecordsFromDevice, error:-256."
        << QList<QStringList>{{"1", "2"}};
}

void TestIOSSyncSession::downloadFailures()
{
    QFETCH(SyncBehaviour, behaviour);
    QFETCH(QString, error);
    QFETCH(QList<QStringList>, batches);
    phones->addPhone(phone, "Ann's iPhone", addressBook(), behaviour);

    RecordingHandler handler;
    QCOMPARE(connectedError([&](IOSSyncSession &session) { session.getAllRecords(handler); }),
             error);
    QCOMPARE(handler.batches, batches);
    // recordsComplete() never runs when the download fails, even after batches were handed over.
    QCOMPARE(handler.completions, 0);
}

void TestIOSSyncSession::callsAfterTheConnectionDroppedFail()
{
    // The phone hangs up after one batch of two, so that batch is handed over before the first
    // call throws.
    phones->addPhone(phone, "Ann's iPhone", addressBook(), dropping(SyncStep::Download, 2, 1));
    IOSSyncSession session(phone, contactAnchors());
    session.connect();
    RecordingHandler handler;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, session.getAllRecords(handler));
    // Writing into the closed connection neither kills the process nor pretends to work.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(errorOf([&] { session.ping(); }),
                 QStringLiteral("failed to send DLMessagePing, error:-3."));
        QCOMPARE(errorOf([&] { session.getAllRecords(handler); }),
                 QStringLiteral("failed to send SDMessageSyncDataClassWithDevice, error:-3."));
    }
    // Only the batch from before the drop reached the handler; the failed retries added none.
    QCOMPARE(handler.batches.size(), 1);
}

void TestIOSSyncSession::upload_data()
{
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<bool>("isLast");
    QTest::addColumn<SyncBehaviour>("behaviour");
    // remapped is the key list of the map that processChanges returns, heldCount is the number of
    // records the phone holds afterwards, and firstNameOfOne is the first name of record 1 on the
    // phone.
    QTest::addColumn<QStringList>("remapped");
    QTest::addColumn<QStringList>("messageNames");
    QTest::addColumn<int>("heldCount");
    QTest::addColumn<QString>("firstNameOfOne");

    // New records use negative keys, and the item names the new contact by its negative key; both
    // keys are expected in the remap.
    const QVariantMap newContact{
        {"-7", contactRecord({{"first name", "Cleo"}})},
        {"3/-7/-9", itemRecord(kPhoneEntity, {{"value", "555-0199"}, {"type", "work"}}, {"-7"})},
    };
    const QStringList finished{"SDMessageSyncDataClassWithDevice", "SDMessageProcessChanges",
                               "SDMessageFinishSessionOnDevice", "DLMessageDisconnect"};
    const QStringList unfinished{"SDMessageSyncDataClassWithDevice", "SDMessageProcessChanges",
                                 "DLMessageDisconnect"};
    // The five records of the address book plus the new contact and its phone make 7 records on
    // the phone.
    QTest::newRow("new records, last batch")
        << newContact << true << SyncBehaviour() << QStringList{"-7", "3/-7/-9"} << finished << 7
        << "Ann";
    QTest::newRow("more batches follow")
        << newContact << false << SyncBehaviour() << QStringList{"-7", "3/-7/-9"} << unfinished << 7
        << "Ann";
    // The value ___EmptyParameterString___ for 3/2/1 deletes that record: with one change and one
    // deletion, the phone keeps 4 records and no identifier is remapped.
    QTest::newRow("a changed and a deleted record")
        << QVariantMap{{"1", contactRecord({{"first name", "Anne"}})},
                       {"3/2/1", "___EmptyParameterString___"}}
        << true << SyncBehaviour() << QStringList() << finished << 4 << "Anne";
    // An empty remap answer yields no remapped keys, and the phone holds only its 5 records.
    QTest::newRow("empty remap answer")
        << newContact << true
        << replying(SyncStep::Upload, QVariantList{"SDMessageRemapRecordIdentifiers", contacts,
                                                   "___EmptyParameterString___"})
        << QStringList() << finished << 5 << "Ann";
    // A hang-up at the finish step raises no error: the remap still comes back, and only the
    // disconnect is missing from the messages.
    QTest::newRow("phone hangs up instead of finishing")
        << newContact << true << dropping(SyncStep::Finish) << QStringList{"-7", "3/-7/-9"}
        << QStringList{"SDMessageSyncDataClassWithDevice", "SDMessageProcessChanges",
                       "SDMessageFinishSessionOnDevice"}
        << 7 << "Ann";
}

void TestIOSSyncSession::upload()
{
    QFETCH(QVariantMap, changes);
    QFETCH(bool, isLast);
    QFETCH(SyncBehaviour, behaviour);
    QFETCH(QStringList, remapped);
    QFETCH(QStringList, messageNames);
    QFETCH(int, heldCount);
    QFETCH(QString, firstNameOfOne);
    phones->addPhone(phone, "Ann's iPhone", addressBook(), behaviour);

    QMap<QString, QString> remap;
    {
        IOSSyncSession session(phone, contactAnchors());
        session.connect();
        remap = session.processChanges(toPlistNode(changes), isLast);
    }
    QCOMPARE(remap.keys(), remapped);
    QCOMPARE(this->messageNames(), messageNames);
    // Message 1 is the process-changes message, sent with five elements; its element 3 is true
    // when more batches follow, the inverse of isLast.
    const QVariantList sent = messages().value(1).toList();
    QCOMPARE(sent.size(), 5);
    QCOMPARE(json(sent.mid(0, 2)), json(QVariantList{"SDMessageProcessChanges", contacts}));
    QCOMPARE(sent.value(3), QVariant(!isLast));
    QCOMPARE(sent.value(4), QVariant("___EmptyParameterString___"));

    // What the phone holds now: every assigned identifier, the change, not the deleted record.
    const RecordMap held = phones->sim.records(phone);
    QCOMPARE(held.size(), heldCount);
    // Each identifier the phone assigned must name a record the phone now holds.
    for (const QString &id : remap)
        QVERIFY2(held.contains(id), qPrintable(id));
    QCOMPARE(held.value("1").value("first name").toString(), firstNameOfOne);
    QVERIFY(phones->sim.protocolErrors(phone).isEmpty());
}

void TestIOSSyncSession::uploadKeepsTheCallersRecords()
{
    PlistNode records = toPlistNode(QVariantMap{{"-1", contactRecord({{"first name", "Dee"}})}});
    IOSSyncSession session(phone, contactAnchors());
    session.connect();
    QCOMPARE(session.processChanges(records, false).keys(), QStringList{"-1"});
    // The caller's node is not rewritten: the negative key and its record are still there after
    // the call.
    QCOMPARE(records.value("-1").value("first name").toString(), QStringLiteral("Dee"));
    QCOMPARE(session.processChanges(records, true).size(), 1); // sent again, a second new contact
}

void TestIOSSyncSession::uploadFailures_data()
{
    QTest::addColumn<SyncBehaviour>("behaviour");
    QTest::addColumn<QString>("error");

    QTest::newRow("cancelled by the phone")
        << replying(SyncStep::Upload,
                    QVariantList{"SDMessageCancelSession", contacts, "Out of space"})
        << "SDMessageCancelSession, reason:Out of space.";
    QTest::newRow("answered by an unexpected message")
        << replying(SyncStep::Upload,
                    QVariantList{"SDMessageDeviceReadyToReceiveChanges", contacts})
        << "Unhandle message:SDMessageDeviceReadyToReceiveChanges.";
    // A refusal at the start step fails an upload with the same text as a download.
    QTest::newRow("refused") << replying(SyncStep::Start,
                                         QVariantList{"SDMessageRefuseToSyncDataClassWithComputer",
                                                      contacts, "Busy"})
                             << "Device refused synchronization. Reason: Busy.";
    QTest::newRow("phone hangs up in the middle of the upload")
        << dropping(SyncStep::Upload)
        << "failed to get response after sent SDMessageProcessChanges, error:-256.";
}

void TestIOSSyncSession::uploadFailures()
{
    QFETCH(SyncBehaviour, behaviour);
    QFETCH(QString, error);
    phones->addPhone(phone, "Ann's iPhone", addressBook(), behaviour);

    // The change deletes record 1; after any failure, the phone must still hold the whole address
    // book, and no finish message may have been sent.
    const PlistNode changes = toPlistNode(QVariantMap{{"1", "___EmptyParameterString___"}});
    QCOMPARE(
        connectedError([&](IOSSyncSession &session) { session.processChanges(changes, true); }),
        error);
    QCOMPARE(phones->sim.records(phone).keys(), addressBook().keys());
    QVERIFY(!messageNames().contains("SDMessageFinishSessionOnDevice"));
}

void TestIOSSyncSession::clear()
{
    {
        IOSSyncSession session(phone, contactAnchors());
        session.connect();
        session.clearAllRecords();
    }
    QVERIFY(phones->sim.records(phone).isEmpty());
    // The clear message carries the data class and the empty-parameter string.
    QCOMPARE(json(messages().value(1)), json(QVariantList{"SDMessageClearAllRecordsOnDevice",
                                                          contacts, "___EmptyParameterString___"}));
}

void TestIOSSyncSession::clearFailures_data()
{
    QTest::addColumn<SyncBehaviour>("behaviour");
    QTest::addColumn<QString>("error");
    QTest::newRow("answered by an unexpected message")
        << replying(SyncStep::Clear, QVariantList{"SDMessageCancelSession", contacts, "No"})
        << "Unhandle message:SDMessageCancelSession.";
    QTest::newRow("phone hangs up")
        << dropping(SyncStep::Clear)
        << "failed to get response after sent SDMessageClearAllRecordsOnDevice, error:-256.";
}

void TestIOSSyncSession::clearFailures()
{
    QFETCH(SyncBehaviour, behaviour);
    QFETCH(QString, error);
    phones->addPhone(phone, "Ann's iPhone", addressBook(), behaviour);
    // A failed clear must leave every record on the phone.
    QCOMPARE(connectedError([](IOSSyncSession &session) { session.clearAllRecords(); }), error);
    QCOMPARE(phones->sim.records(phone).keys(), addressBook().keys());
}

// One connection serves a ping, two uploads and a download in turn, with no protocol errors.
void TestIOSSyncSession::severalConversationsOnOneConnection()
{
    IOSSyncSession session(phone, contactAnchors());
    session.connect();
    session.ping();
    // The new contact's identifier on the phone is read from the first remap.
    const QMap<QString, QString> first = session.processChanges(
        toPlistNode(QVariantMap{{"-1", contactRecord({{"first name", "Eve"}})}}), true);
    // Deleting contact 2 also takes its items 3/2/1 and 4/2/0 out of the download below.
    session.processChanges(toPlistNode(QVariantMap{{"2", "___EmptyParameterString___"}}), true);
    RecordingHandler handler;
    session.getAllRecords(handler);
    QStringList expected{"1", first.value("-1"), "3/1/0"};
    // Sorted because the handler's key lists come in QVariantMap order.
    expected.sort();
    QCOMPARE(handler.batches, QList<QStringList>{expected});
    QVERIFY(phones->sim.protocolErrors(phone).isEmpty());
}

void TestIOSSyncSession::lockdownRefusals_data()
{
    // paired decides which refusal the phone gives: the pairing error when it is unpaired, or the
    // session error when it is paired.
    QTest::addColumn<bool>("paired");
    QTest::addColumn<QString>("pairError");
    QTest::addColumn<QString>("sessionError");
    QTest::addColumn<QString>("error");

    const QString failed = QStringLiteral("failed to create lockdownd client, error:%1.");
    QTest::newRow("locked, never paired") << false << "PasswordProtected"
                                          << "" << failed.arg(-17) + "\n" + lockedAdvice;
    QTest::newRow("trust dialog still open") << false << "PairingDialogResponsePending"
                                             << "" << failed.arg(-19) + "\n" + trustDialogAdvice;
    QTest::newRow("trust denied") << false << "UserDeniedPairing"
                                  << "" << failed.arg(-18) + "\n" + trustDeniedAdvice;
    QTest::newRow("locked, paired") << true << ""
                                    << "PasswordProtected" << failed.arg(-17) + "\n" + lockedAdvice;
    QTest::newRow("pairing forgotten by the phone")
        << true << ""
        << "InvalidHostID" << failed.arg(-21) + "\n" + notPairedAdvice;
    // A refusal the user cannot act on gets the error line with no advice after it.
    QTest::newRow("nothing a person can do") << true << ""
                                             << "SessionActive" << failed.arg(-22);
}

// The load, the transfers and the settings all meet the same refusals with the same words.
void TestIOSSyncSession::lockdownRefusals()
{
    QFETCH(bool, paired);
    QFETCH(QString, pairError);
    QFETCH(QString, sessionError);
    QFETCH(QString, error);

    // No Contacts value is set, because the refusal comes before any domain would be read.
    phonesim::PhoneConfig config = phoneWithSetting(tetheredSync, QVariant());
    config.paired = paired;
    config.pairError = pairError;
    config.sessionError = sessionError;
    phones->sim.addPhone(config);

    IOSSyncSession session(phone, contactAnchors());
    QCOMPARE(errorOf([&] { session.connect(); }), error);
    // Reading the settings must fail with the same text as connecting.
    QCOMPARE(errorOf([&] { IOSSyncSettings settings(phone); }), error);
    // Neither path may get far enough to start a service.
    QVERIFY(!phones->sim.lockdownRequests(phone).contains(QStringLiteral("StartService")));
}

void TestIOSSyncSession::uploadRefusedWhileContactSyncIsOff_data()
{
    QTest::addColumn<QVariant>("disableTethered");
    // DisableTethered on blocks uploads whether it is stored as a boolean or, as on an older
    // phone, as the integer 1.
    QTest::newRow("boolean") << QVariant(true);
    QTest::newRow("integer, older phone") << QVariant(qint64(1));
}

void TestIOSSyncSession::uploadRefusedWhileContactSyncIsOff()
{
    QFETCH(QVariant, disableTethered);
    phones->sim.addPhone(phoneWithSetting(
        tetheredSync, QVariantMap{{"DisableTethered", disableTethered}, {"SyncingOS", "Windows"}}));

    const PlistNode newContact =
        toPlistNode(QVariantMap{{"-1", contactRecord({{"first name", "Dee"}})}});
    QCOMPARE(
        connectedError([&](IOSSyncSession &session) { session.processChanges(newContact, true); }),
        syncNotAllowed);
    // The refused upload leaves the phone's records as they were.
    QCOMPARE(phones->sim.records(phone), addressBook());
}

void TestIOSSyncSession::settingsReadContactSync_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<IOSSyncSettings::ContactSync>("expected");

    using ContactSync = IOSSyncSettings::ContactSync;
    // No Contacts value reads as NotSet.
    QTest::newRow("never synced with a computer") << QVariant() << ContactSync::NotSet;
    QTest::newRow("allowed") << QVariant(QVariantMap{{"DisableTethered", false},
                                                     {"SyncingOS", "Windows"}})
                             << ContactSync::Allowed;
    QTest::newRow("turned off") << QVariant(QVariantMap{{"DisableTethered", true},
                                                        {"SyncingOS", "Windows"}})
                                << ContactSync::Disabled;
    // An older phone stores the flag as an integer, with 0 allowing sync and 1 disabling it.
    QTest::newRow("allowed, older phone")
        << QVariant(QVariantMap{{"DisableTethered", qint64(0)}}) << ContactSync::Allowed;
    QTest::newRow("turned off, older phone")
        << QVariant(QVariantMap{{"DisableTethered", qint64(1)}}) << ContactSync::Disabled;
    // A missing flag, a flag that is neither a boolean nor an integer, and a value that is not a
    // dictionary all read as NotSet.
    QTest::newRow("without the flag")
        << QVariant(QVariantMap{{"SyncingOS", "Windows"}}) << ContactSync::NotSet;
    QTest::newRow("a flag of another type")
        << QVariant(QVariantMap{{"DisableTethered", "yes"}}) << ContactSync::NotSet;
    QTest::newRow("not a dictionary") << QVariant("DisableTethered") << ContactSync::NotSet;
}

void TestIOSSyncSession::settingsReadContactSync()
{
    QFETCH(QVariant, setting);
    QFETCH(IOSSyncSettings::ContactSync, expected);
    phones->sim.addPhone(phoneWithSetting(tetheredSync, setting));

    QCOMPARE(IOSSyncSettings(phone).contactSync(), expected);
}

void TestIOSSyncSession::settingsAllowContactSync_data()
{
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("after");

    const QVariantMap windows = {{"SyncingOS", "Windows"}, {"LastSync", "2019-03-02"}};
    // Builds a setting with the same other keys and only the flag changed, so the test can check
    // that allowContactSync() rewrites only the flag and keeps its type.
    const auto with = [&windows](const QVariant &flag) {
        QVariantMap setting = windows;
        setting.insert(QStringLiteral("DisableTethered"), flag);
        return QVariant(setting);
    };
    QTest::newRow("turned off") << with(true) << with(false);
    QTest::newRow("turned off, older phone") << with(qint64(1)) << with(qint64(0));
    QTest::newRow("allowed already") << with(false) << with(false);
    QTest::newRow("allowed already, older phone") << with(qint64(0)) << with(qint64(0));
    // Without a setting nothing is written, and the setting stays absent.
    QTest::newRow("never synced with a computer") << QVariant() << QVariant();
}

void TestIOSSyncSession::settingsAllowContactSync()
{
    QFETCH(QVariant, before);
    QFETCH(QVariant, after);
    phonesim::PhoneConfig config = phoneWithSetting(tetheredSync, before);
    // A Calendars entry with DisableTethered on sits in the same domain and must be left as it
    // was.
    const QVariantMap calendars = {{"DisableTethered", true}};
    config.domains[tetheredSync].insert(QStringLiteral("Calendars"), calendars);
    phones->sim.addPhone(config);

    IOSSyncSettings(phone).allowContactSync();

    // JSON tells a boolean from an integer.
    const QVariantMap domain = phones->sim.phone(phone).domains.value(tetheredSync);
    QCOMPARE(json(QVariantList{domain.value(QStringLiteral("Contacts"))}),
             json(QVariantList{after}));
    QCOMPARE(domain.value(QStringLiteral("Calendars")), QVariant(calendars));
    // SetValue is sent only when the setting actually changes.
    QCOMPARE(phones->sim.lockdownRequests(phone).contains(QStringLiteral("SetValue")),
             before != after);
    // Allowed after the call, unless the phone never had a setting, which still reads NotSet.
    QCOMPARE(IOSSyncSettings(phone).contactSync(), after.isValid()
                                                       ? IOSSyncSettings::ContactSync::Allowed
                                                       : IOSSyncSettings::ContactSync::NotSet);

    // Contacts can be sent to the phone now.
    const PlistNode newContact =
        toPlistNode(QVariantMap{{"-1", contactRecord({{"first name", "Dee"}})}});
    IOSSyncSession session(phone, contactAnchors());
    session.connect();
    QCOMPARE(session.processChanges(newContact, true).size(), 1);
}

void TestIOSSyncSession::settingsContactsInICloud_data()
{
    QTest::addColumn<QVariant>("sources");
    QTest::addColumn<bool>("inICloud");

    QTest::newRow("no value") << QVariant() << false;
    QTest::newRow("iCloud account")
        << QVariant(QVariantMap{{"AccountNames", QVariantList{"iCloud"}},
                                {"Sources", QVariantList{"com.apple.AddressBook.iCloud"}}})
        << true;
    // A plain iCloud entry among other sources counts.
    QTest::newRow("iCloud among other sources")
        << QVariant(QVariantMap{{"Sources", QVariantList{"On My iPhone", "iCloud"}}}) << true;
    // Matching ignores case and accepts a single string for AccountNames.
    QTest::newRow("account name as a single string")
        << QVariant(QVariantMap{{"AccountNames", "ICLOUD"}}) << true;
    QTest::newRow("other accounts only")
        << QVariant(QVariantMap{{"AccountNames", QVariantList{"Gmail", "Exchange"}},
                                {"Sources", QVariantList{"On My iPhone"}}})
        << false;
    // Only Sources and AccountNames are searched; iCloud under any other key does not count.
    QTest::newRow("iCloud outside sources and accounts")
        << QVariant(QVariantMap{{"Sources", QVariantList{"On My iPhone"}}, {"Note", "iCloud"}})
        << false;
}

void TestIOSSyncSession::settingsContactsInICloud()
{
    QFETCH(QVariant, sources);
    QFETCH(bool, inICloud);
    phones->sim.addPhone(phoneWithSetting(dataSync, sources));

    QCOMPARE(IOSSyncSettings(phone).contactsInICloud(), inICloud);
}

QTEST_GUILESS_MAIN(TestIOSSyncSession)
#include "tst_iossyncsession.moc"
