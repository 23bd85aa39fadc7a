// Faults the simulated phone injects into the sync conversation on request (refusals,
// cancellations, unexpected answers, dropped connections at each step), how it reports a
// computer that breaks the protocol, and unplugging or stopping it mid-conversation.

#include "syncchannel.h"

#include <QElapsedTimer>

using namespace phonetest;
using phonesim::SyncStep;

class TestPhoneSimFaults : public QObject
{
    Q_OBJECT

private slots:
    void conversationFaults_data();
    void conversationFaults();
    void computerMistakesAreReported_data();
    void computerMistakesAreReported();
    void unusableReplyHangsUp();
    void contactSyncTurnedOff_data();
    void contactSyncTurnedOff();
    void unplugDuringDownload();
    void shutdownDuringConversation();
};

void TestPhoneSimFaults::conversationFaults_data()
{
    // behaviour is the phone's fault setup. answers holds the expected names of the phone's
    // answers in order, with "<closed>" where the connection ended. lastAnswer is the last real
    // answer in full and is checked only when valid. recordsAfter is the phone's record count at
    // the end.
    QTest::addColumn<phonesim::SyncBehaviour>("behaviour");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QVariant>("lastAnswer");
    QTest::addColumn<int>("recordsAfter");

    const QString ready = QStringLiteral("DLMessageDeviceReady");
    const QString started = QStringLiteral("SDMessageSyncDataClassWithComputer");
    const QString batch = QStringLiteral("SDMessageProcessChanges");
    const QString readyToReceive = QStringLiteral("SDMessageDeviceReadyToReceiveChanges");
    const QString remap = QStringLiteral("SDMessageRemapRecordIdentifiers");
    const QString finished = QStringLiteral("SDMessageDeviceFinishedSession");
    const QString cleared = QStringLiteral("SDMessageDeviceWillClearAllRecords");
    const QString closed = QStringLiteral("<closed>");
    const QString cancel = QStringLiteral("SDMessageCancelSession");
    const QString refuse = QStringLiteral("SDMessageRefuseToSyncDataClassWithComputer");
    // With batchSize 2, the five records of the small book come down as three ProcessChanges
    // batches of 2, 2 and 1. The phone then says it is ready to receive.
    const QStringList downloaded = {ready, started, batch, batch, batch, readyToReceive};

    phonesim::SyncBehaviour base;
    base.batchSize = 2;
    // Returns a copy of base whose answer at step is replaced by reply. afterBatches, used with
    // the Download step, lets that many batches go out first.
    const auto with = [&](SyncStep step, const QVariant &reply, int afterBatches = 0) {
        phonesim::SyncBehaviour b = base;
        b.replies.insert(step, reply);
        b.afterBatches = afterBatches;
        return b;
    };
    // Returns a copy of base that closes the connection at step instead of answering.
    const auto dropping = [&](SyncStep step, int afterBatches = 0) {
        phonesim::SyncBehaviour b = base;
        b.dropAt = step;
        b.afterBatches = afterBatches;
        return b;
    };

    // With no fault the whole conversation runs, and the final clear leaves no records.
    QTest::newRow("no fault") << base << downloaded + QStringList{remap, finished, started, cleared}
                              << QVariant() << 0;
    // Every fault before the upload leaves all five records in place.
    QTest::newRow("drop at version exchange")
        << dropping(SyncStep::VersionExchange) << QStringList{closed} << QVariant() << 5;
    const QVariantList busy = {refuse, kContacts, QStringLiteral("Busy")};
    QTest::newRow("refused with reason")
        << with(SyncStep::Start, busy) << QStringList{ready, refuse} << QVariant(busy) << 5;
    const QVariantList noReason = {refuse, kContacts};
    QTest::newRow("refused without reason")
        << with(SyncStep::Start, noReason) << QStringList{ready, refuse} << QVariant(noReason) << 5;
    QTest::newRow("start answered with a string")
        << with(SyncStep::Start, QStringLiteral("nonsense"))
        << QStringList{ready, QStringLiteral("<not an array>")} << QVariant() << 5;
    QTest::newRow("drop at start")
        << dropping(SyncStep::Start) << QStringList{ready, closed} << QVariant() << 5;
    QTest::newRow("drop after one download batch")
        << dropping(SyncStep::Download, 1) << QStringList{ready, started, batch, closed}
        << QVariant() << 5;
    // The malformed batch at index 0 is sent in addition and does not count towards afterBatches,
    // so two batch messages arrive before the drop.
    phonesim::SyncBehaviour malformedFirst = dropping(SyncStep::Download, 1);
    malformedFirst.malformedBatches.insert(0, kEmpty);
    QTest::newRow("drop after one batch, a malformed one not counted")
        << malformedFirst << QStringList{ready, started, batch, batch, closed} << QVariant() << 5;
    // After all three batches, the connection closes at the point where
    // DeviceReadyToReceiveChanges would come.
    QTest::newRow("drop instead of the ready message")
        << dropping(SyncStep::Download, 3)
        << QStringList{ready, started, batch, batch, batch, closed} << QVariant() << 5;
    const QVariantList locked = {cancel, kContacts, QStringLiteral("Phone locked")};
    QTest::newRow("unexpected message during download")
        << with(SyncStep::Download, locked, 1) << QStringList{ready, started, batch, cancel}
        << QVariant(locked) << 5;
    const QVariantList full = {cancel, kContacts, QStringLiteral("Out of space")};
    QTest::newRow("upload cancelled")
        << with(SyncStep::Upload, full) << downloaded + QStringList{cancel} << QVariant(full) << 5;
    QTest::newRow("drop at upload")
        << dropping(SyncStep::Upload) << downloaded + QStringList{closed} << QVariant() << 5;
    // The upload has already added Dee, so six records remain.
    QTest::newRow("drop at finish")
        << dropping(SyncStep::Finish) << downloaded + QStringList{remap, closed} << QVariant() << 6;
    QTest::newRow("drop at clear")
        << dropping(SyncStep::Clear) << downloaded + QStringList{remap, finished, started, closed}
        << QVariant() << 6;
    const QVariantList odd = {QStringLiteral("SDMessageSomethingElse"), kContacts};
    // An answer with an unknown name is recorded as it is and ends the conversation.
    QTest::newRow("unexpected answer to clear")
        << with(SyncStep::Clear, odd)
        << downloaded + QStringList{remap, finished, started, odd.first().toString()}
        << QVariant(odd) << 6;
}

// Runs a whole conversation (download, one upload, finish, clear) and notes the name of every
// answer, stopping at the first one that is not the normal answer.
void TestPhoneSimFaults::conversationFaults()
{
    QFETCH(phonesim::SyncBehaviour, behaviour);
    QFETCH(QStringList, answers);
    QFETCH(QVariant, lastAnswer);
    QFETCH(int, recordsAfter);

    SimulatedPhones phones;
    phones.sim.addPhone(smallBookPhone(behaviour));
    SyncChannel channel(kUdidA);
    QVERIFY(channel.isConnected());

    QStringList names;
    QVariant last;
    // Records the answer's name, or "<closed>" when there is none, and keeps the last real answer.
    // It returns whether the name was the expected one, so the && chains below stop at the first
    // mismatch.
    const auto note = [&](const std::optional<QVariant> &answer, const QString &expected) {
        names.append(answer ? nameOf(*answer) : QStringLiteral("<closed>"));
        if (answer) {
            last = *answer;
        }
        return names.last() == expected;
    };
    const auto step = [&](const QVariantList &message, const QString &expected) {
        // A failed send counts as a closed connection, and nothing is received.
        return note(channel.send(message) ? channel.receiveAny() : std::nullopt, expected);
    };
    const QVariantList start = {QStringLiteral("SDMessageSyncDataClassWithDevice"), kContacts,
                                QStringLiteral("---"), QStringLiteral("2026-12-12T10:00:00"), 106};
    const QVariantList ack = {QStringLiteral("SDMessageAcknowledgeChangesFromDevice"), kContacts};

    // The version offer itself is not recorded; the answer to accepting it is the first name in
    // the list.
    const std::optional<QVariantList> offer = channel.versionOffer();
    QVERIFY(offer);
    if (note(channel.acceptVersion(*offer), QStringLiteral("DLMessageDeviceReady")) &&
        step(start, QStringLiteral("SDMessageSyncDataClassWithComputer"))) {
        // GetAllRecords brings the first batch, and each acknowledgement asks for the next one.
        // The loop ends when the phone answers with anything else, normally
        // DeviceReadyToReceiveChanges.
        bool more = step({QStringLiteral("SDMessageGetAllRecordsFromDevice"), kContacts},
                         QStringLiteral("SDMessageProcessChanges"));
        while (more) {
            more = step(ack, QStringLiteral("SDMessageProcessChanges"));
        }
        // The upload goes ahead only if the download ended normally. Record id "-9" is new, so the
        // phone answers with a remap.
        if (names.last() == QLatin1String("SDMessageDeviceReadyToReceiveChanges") &&
            step(processChanges({{QStringLiteral("-9"), contact(QStringLiteral("Dee"))}}),
                 QStringLiteral("SDMessageRemapRecordIdentifiers")) &&
            step({QStringLiteral("SDMessageFinishSessionOnDevice"), kContacts},
                 QStringLiteral("SDMessageDeviceFinishedSession")) &&
            step(start, QStringLiteral("SDMessageSyncDataClassWithComputer"))) {
            step({QStringLiteral("SDMessageClearAllRecordsOnDevice"), kContacts, kEmpty},
                 QStringLiteral("SDMessageDeviceWillClearAllRecords"));
        }
    }
    QCOMPARE(names, answers);
    if (lastAnswer.isValid()) {
        QCOMPARE(last, lastAnswer);
    }
    // The record count shows whether the phone applied the upload and the clear.
    QCOMPARE(phones.sim.records(kUdidA).size(), recordsAfter);
}

void TestPhoneSimFaults::computerMistakesAreReported_data()
{
    // started says whether startSync runs before the message. An empty answer means no reply is
    // read. problem is the single protocol error the phone should record.
    QTest::addColumn<bool>("started");
    QTest::addColumn<QVariant>("message");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("problem");

    const QString cancel = QStringLiteral("SDMessageCancelSession");
    QTest::newRow("records asked before the start")
        << false
        << QVariant(QVariantList{QStringLiteral("SDMessageGetAllRecordsFromDevice"), kContacts})
        << cancel << "SDMessageGetAllRecordsFromDevice before SDMessageSyncDataClassWithDevice";
    QTest::newRow("upload before the start")
        << false
        << QVariant(processChanges({{QStringLiteral("-1"), contact(QStringLiteral("Al"))}}))
        << cancel << "SDMessageProcessChanges before SDMessageSyncDataClassWithDevice";
    // A start for another data class is refused, and the refusal is recorded as a problem.
    QTest::newRow("another data class")
        << false
        << QVariant(QVariantList{QStringLiteral("SDMessageSyncDataClassWithDevice"),
                                 QStringLiteral("com.apple.Calendars"), QStringLiteral("---"),
                                 QStringLiteral("now"), 106})
        << "SDMessageRefuseToSyncDataClassWithComputer"
        << "sync of the data class \"com.apple.Calendars\"";
    // These rows are sent after a proper start, and the phone's answer is not read.
    QTest::newRow("not an array") << true << QVariant(QStringLiteral("hello")) << QString()
                                  << "a message that is not an array with a name";
    QTest::newRow("unknown message")
        << true << QVariant(QVariantList{QStringLiteral("SDMessageBogus")}) << QString()
        << "unexpected message SDMessageBogus";
    // The phone still answers with a remap, but it records the item that names contact 9 as a
    // problem.
    QTest::newRow("item of an unknown contact")
        << true
        << QVariant(processChanges({{QStringLiteral("3/9/-1"),
                                     phoneNumber(QStringLiteral("555"), {QStringLiteral("9")})}}))
        << "SDMessageRemapRecordIdentifiers"
        << "item 3/9/-1 names unknown contact 9";
    QTest::newRow("deletion of an unknown record")
        << true << QVariant(processChanges({{QStringLiteral("77"), kEmpty}}))
        << "SDMessageRemapRecordIdentifiers"
        << "deletion of unknown record 77";
}

// The phone answers a computer that breaks the protocol as a phone would, and notes what was
// wrong so that a test of the program can insist on a clean conversation.
void TestPhoneSimFaults::computerMistakesAreReported()
{
    QFETCH(bool, started);
    QFETCH(QVariant, message);
    QFETCH(QString, answer);
    QFETCH(QString, problem);

    SimulatedPhones phones;
    phones.sim.addPhone(phoneConfig(kUdidA, QStringLiteral("Phone")));
    SyncChannel channel(kUdidA);
    QVERIFY(channel.open());
    if (started) {
        QVERIFY(channel.startSync());
    }
    QVERIFY(channel.send(message));
    if (!answer.isEmpty()) {
        const std::optional<QVariant> reply = channel.receiveAny();
        QVERIFY(reply);
        QCOMPARE(nameOf(*reply), answer);
    }
    // The disconnect ends the conversation, so the phone's side finishes.
    QVERIFY(
        channel.send(QVariantList{QStringLiteral("DLMessageDisconnect"), QStringLiteral("bye")}));
    // Waiting until the simulator is idle means the problem is recorded before it is read.
    QVERIFY(phones.sim.waitForIdle());
    // The list must hold exactly the one problem; the disconnect itself adds none.
    QCOMPARE(phones.sim.protocolErrors(kUdidA), QStringList{problem});
}

// A reply a test sets up wrongly ends the conversation visibly instead of hanging the test.
void TestPhoneSimFaults::unusableReplyHangsUp()
{
    SimulatedPhones phones;
    phonesim::PhoneConfig config = phoneConfig(kUdidA, QStringLiteral("Phone"));
    // A QSize is not a type a plist can hold, so the phone cannot send this reply.
    config.sync.replies.insert(SyncStep::Start, QVariant(QSize(1, 2)));
    phones.sim.addPhone(config);
    SyncChannel channel(kUdidA);
    QVERIFY(channel.open());
    // The start fails because the phone hangs up, rather than leaving the channel waiting.
    QVERIFY(!channel.startSync());
    QVERIFY(phones.sim.waitForIdle());
    const QStringList problems = phones.sim.protocolErrors(kUdidA);
    // The hang-up is the only problem recorded, with its reason after the prefix.
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.first().startsWith(QStringLiteral("the phone hung up: ")),
             qPrintable(problems.first()));
}

void TestPhoneSimFaults::contactSyncTurnedOff_data()
{
    QTest::addColumn<QVariant>("disableTethered"); // invalid: the phone has no such setting
    // changes is the record map of the upload, answer is the name of the phone's reply, and
    // recordsAfter lists the record keys right after that reply.
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("recordsAfter");

    const QString remap = QStringLiteral("SDMessageRemapRecordIdentifiers");
    const QString disconnect = QStringLiteral("DLMessageDisconnect");
    const QVariantMap newContact = {{QStringLiteral("-9"), contact(QStringLiteral("Dee"))}};
    const QVariantMap changedContact = {{QStringLiteral("2"), contact(QStringLiteral("Bob"))}};
    const QVariantMap deletion = {{QStringLiteral("1"), kEmpty}};
    const QStringList before = smallBook().keys();
    // The new contact "-9" becomes record "3". Sorting is needed because "3" belongs ahead of keys
    // such as "3/2/0", not at the end.
    QStringList added = before + QStringList{QStringLiteral("3")};
    added.sort();
    const QStringList deleted = {QStringLiteral("2"), QStringLiteral("3/2/0"),
                                 QStringLiteral("3/2/1")};

    QTest::newRow("no setting") << QVariant() << newContact << remap << added;
    QTest::newRow("allowed") << QVariant(false) << newContact << remap << added;
    // An older phone stores the flag as an integer instead of a bool, and 0 and 1 act like false
    // and true.
    QTest::newRow("allowed, older phone") << QVariant(qint64(0)) << newContact << remap << added;
    QTest::newRow("turned off, new contact")
        << QVariant(true) << newContact << disconnect << before;
    QTest::newRow("turned off on an older phone")
        << QVariant(qint64(1)) << newContact << disconnect << before;
    QTest::newRow("turned off, changed contact")
        << QVariant(true) << changedContact << disconnect << before;
    // Deleting still works while sync is off; removing record 1 leaves only the three keys listed.
    QTest::newRow("turned off, deletion") << QVariant(true) << deletion << remap << deleted;
}

// While contact sync with a computer is turned off, the phone hangs up on an upload that writes
// records and applies none of it; deleting still works.
void TestPhoneSimFaults::contactSyncTurnedOff()
{
    QFETCH(QVariant, disableTethered);
    QFETCH(QVariantMap, changes);
    QFETCH(QString, answer);
    QFETCH(QStringList, recordsAfter);

    SimulatedPhones phones;
    phonesim::PhoneConfig config = smallBookPhone();
    // The setting is stored only when the row gives DisableTethered; otherwise the phone has no
    // tethered_sync domain at all.
    QVariantMap setting = {{QStringLiteral("SyncingOS"), QStringLiteral("Windows")}};
    if (disableTethered.isValid()) {
        setting.insert(QStringLiteral("DisableTethered"), disableTethered);
        config.domains[QStringLiteral("com.apple.mobile.tethered_sync")] = {
            {QStringLiteral("Contacts"), setting}};
    }
    phones.sim.addPhone(config);
    SyncChannel channel(kUdidA);
    QVERIFY(channel.open());
    QVERIFY(channel.startSync());

    const std::optional<QVariantList> reply = channel.ask(processChanges(changes));
    QVERIFY(reply);
    QCOMPARE(nameOf(*reply), answer);
    // Checked straight after the reply, so a refused upload shows here as an unchanged set of
    // keys.
    QCOMPARE(phones.sim.records(kUdidA).keys(), recordsAfter);
    if (answer == QLatin1String("DLMessageDisconnect")) {
        // After DLMessageDisconnect the phone closes the connection, so nothing more arrives, and
        // the records still equal the small book.
        QVERIFY(!channel.receiveAny());
        QCOMPARE(phones.sim.records(kUdidA), smallBook());
    }
    // Hanging up here is how the phone behaves, not a protocol error by the computer.
    QCOMPARE(phones.sim.protocolErrors(kUdidA), QStringList());
}

void TestPhoneSimFaults::unplugDuringDownload()
{
    SimulatedPhones phones;
    phonesim::PhoneConfig config = smallBookPhone();
    // With one record per batch, the phone is still in the middle of the download after the first
    // answer.
    config.sync.batchSize = 1;
    phones.sim.addPhone(config);
    SyncChannel channel(kUdidA);
    QVERIFY(channel.open());
    QVERIFY(channel.startSync());
    std::optional<QVariantList> answer =
        channel.ask({QStringLiteral("SDMessageGetAllRecordsFromDevice"), kContacts});
    QVERIFY(answer);
    // The phone is unplugged while it waits for the acknowledgement.
    phones.sim.unplug(kUdidA);
    QElapsedTimer timer;
    timer.start();
    answer = channel.ask({QStringLiteral("SDMessageAcknowledgeChangesFromDevice"), kContacts});
    QVERIFY(!answer);
    // The next request must fail promptly instead of waiting for a timeout.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

void TestPhoneSimFaults::shutdownDuringConversation()
{
    auto phones = std::make_unique<SimulatedPhones>();
    phones->sim.addPhone(smallBookPhone());
    SyncChannel channel(kUdidA);
    QVERIFY(channel.open());
    QVERIFY(channel.startSync());
    // The phone now waits for the next message; destroying the simulator must not wait for it.
    QElapsedTimer timer;
    timer.start();
    phones.reset();
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    // The conversation is gone, so asking for the records fails.
    QVERIFY(!channel.ask({QStringLiteral("SDMessageGetAllRecordsFromDevice"), kContacts}));
}

QTEST_GUILESS_MAIN(TestPhoneSimFaults)
#include "tst_phonesimfaults.moc"
