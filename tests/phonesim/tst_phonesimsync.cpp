// The simulated phone's contacts sync service, driven through libimobiledevice's
// property_list_service calls (and once through its own mobilesync client): version exchange,
// download batches and their order, uploads with identifier remapping and deletions, clearing,
// and what the phone logs.

#include "syncchannel.h"
#include "tests/support/dates.h"

#include <libimobiledevice/mobilesync.h>

using namespace phonetest;
using phonesim::RecordMap;

namespace {
using MalformedBatches = QMap<int, QVariant>;
}

// Tests the sync service of phones run in-process by SimulatedPhones. Each test adds a phone built
// by the phonetest helpers and connects a SyncChannel to it by UDID. It then exchanges DeviceLink
// and SDMessage lists and checks both the answers and what the simulator reports through records,
// protocolErrors, receivedMessages and lockdownRequests. Most tests call open and startSync before
// asking, and download gathers every batch of one download into a Download value. One test drives
// the same service through libimobiledevice's mobilesync client instead, so the library's own
// checks of the protocol also run. Protocol mistakes go into a per-phone log that the tests
// compare, usually with an empty list, and that clearLog empties.
class TestPhoneSimSync : public QObject
{
    Q_OBJECT

private slots:
    void versionExchange_data();
    void versionExchange();
    void librarysOwnClient();
    void downloadBatches_data();
    void downloadBatches();
    void emptyAddressBook();
    void valuesSurviveBothWays_data();
    void valuesSurviveBothWays();
    void uploadAssignsIdentifiers();
    void uploadWithNothingNew();
    void deletingAContactTakesItsItems();
    void editsUnderKnownIdentifiers();
    void clearAllRecords();
    void receivedMessagesAreLogged();
};

void TestPhoneSimSync::versionExchange_data()
{
    // The major version decides the minor one in the offer: 400 goes with 0 and 300 with 100.
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::newRow("current phone") << 400 << 0;
    QTest::newRow("older phone") << 300 << 100;
}

void TestPhoneSimSync::versionExchange()
{
    QFETCH(int, major);
    QFETCH(int, minor);

    SimulatedPhones phones;
    phones.sim.addPhone(phoneConfig(kUdidA, QStringLiteral("Phone")));
    // Changing the version after addPhone changes the offer sent on the next connection.
    phones.sim.setDeviceLinkVersion(kUdidA, major);
    SyncChannel channel(kUdidA);
    // isConnected rather than open, because this test performs the version exchange itself with
    // versionOffer and acceptVersion.
    QVERIFY(channel.isConnected());
    const std::optional<QVariantList> offer = channel.versionOffer();
    QVERIFY(offer);
    QCOMPARE(*offer, QVariantList({QStringLiteral("DLMessageVersionExchange"), qint64(major),
                                   qint64(minor)}));
    const std::optional<QVariant> ready = channel.acceptVersion(*offer);
    QVERIFY(ready);
    QCOMPARE(*ready, QVariant(QVariantList{QStringLiteral("DLMessageDeviceReady")}));

    // waitForIdle lets the simulator finish handling the disconnect before the error log is read,
    // so a complaint about it would not be missed.
    QVERIFY(channel.send(QVariantList{QStringLiteral("DLMessageDisconnect"),
                                      QStringLiteral("All done, thanks for the memories")}));
    QVERIFY(phones.sim.waitForIdle());
    QCOMPARE(phones.sim.protocolErrors(kUdidA), QStringList());
}

// libimobiledevice's own mobilesync client checks every answer of a whole sync against its
// idea of the protocol. It only speaks DeviceLink 300, and refuses a phone that offers 400.
void TestPhoneSimSync::librarysOwnClient()
{
    SimulatedPhones phones;
    phonesim::PhoneConfig config = smallBookPhone();
    // With two records per batch, the five records of the small book go out as 2, 2 and 1, which
    // is why the loop below expects three batches.
    config.sync.batchSize = 2;
    phones.sim.addPhone(config);
    const Device device = openDevice(kUdidA);
    // Each call opens a fresh lockdown connection and starts the service again, because the failed
    // first client attempt and the second attempt each need their own service.
    const auto startService = [&] {
        const Lockdown lockdown = openLockdown(device.get());
        lockdownd_service_descriptor_t descriptor = nullptr;
        lockdownd_start_service(lockdown.get(), "com.apple.mobilesync", &descriptor);
        return ServiceDescriptor(descriptor);
    };

    mobilesync_client_t client = nullptr;
    // The phone still offers 400, so the library refuses it with MOBILESYNC_E_BAD_VERSION and
    // leaves client null. The simulator logs that its offer was not answered with DLVersionsOk
    // 400. The log is then cleared so the second attempt starts from an empty log.
    QCOMPARE(mobilesync_client_new(device.get(), startService().get(), &client),
             MOBILESYNC_E_BAD_VERSION);
    QVERIFY(!client);
    QVERIFY(phones.sim.waitForIdle());
    QCOMPARE(
        phones.sim.protocolErrors(kUdidA),
        QStringList{QStringLiteral("the version exchange was not answered with DLVersionsOk 400")});
    phones.sim.clearLog(kUdidA);

    phones.sim.setDeviceLinkVersion(kUdidA, 300);
    QCOMPARE(mobilesync_client_new(device.get(), startService().get(), &client),
             MOBILESYNC_E_SUCCESS);
    // owned frees the client on every way out of the test, including a failed QCOMPARE that
    // returns early.
    const std::unique_ptr<mobilesync_client_private, decltype(&mobilesync_client_free)> owned(
        client, &mobilesync_client_free);
    const std::unique_ptr<mobilesync_anchors, decltype(&mobilesync_anchors_free)> anchors(
        mobilesync_anchors_new(nullptr, "2026-12-12T10:00:00"), &mobilesync_anchors_free);
    mobilesync_sync_type_t type = MOBILESYNC_SYNC_TYPE_FAST;
    uint64_t version = 0;
    char *reason = nullptr;
    QCOMPARE(mobilesync_start(client, "com.apple.Contacts", anchors.get(), 106, &type, &version,
                              &reason),
             MOBILESYNC_E_SUCCESS);
    // reason comes from the library and is freed whether or not it was set; free of a null pointer
    // does nothing.
    free(reason);
    // The phone answers the fast sync request with a slow one and echoes the class version 106 it
    // was sent.
    QCOMPARE(type, MOBILESYNC_SYNC_TYPE_SLOW);
    QCOMPARE(version, uint64_t(106));

    QCOMPARE(mobilesync_get_all_records_from_device(client), MOBILESYNC_E_SUCCESS);
    int batches = 0;
    int records = 0;
    uint8_t isLast = 0;
    // isLast is set by each receive. Every batch is acknowledged before the loop reads the next,
    // and the entity counts add up to the book's five records.
    while (!isLast) {
        plist_t entities = nullptr;
        plist_t actions = nullptr;
        QCOMPARE(mobilesync_receive_changes(client, &entities, &isLast, &actions),
                 MOBILESYNC_E_SUCCESS);
        records += int(plist_dict_get_size(entities));
        plist_free(entities);
        plist_free(actions);
        ++batches;
        QCOMPARE(mobilesync_acknowledge_changes_from_device(client), MOBILESYNC_E_SUCCESS);
    }
    QCOMPARE(batches, 3);
    QCOMPARE(records, 5);

    QCOMPARE(mobilesync_ready_to_send_changes_from_computer(client), MOBILESYNC_E_SUCCESS);
    // -7 is a temporary id for a new contact. Contacts 1 and 2 already exist on the phone, and the
    // comparison below expects it to become 3.
    const phonesim::Plist changes = phonesim::Plist::fromVariant(
        QVariantMap{{QStringLiteral("-7"), contact(QStringLiteral("Eve"))}});
    // 1 marks this as the last batch of changes, and no actions are sent.
    QCOMPARE(mobilesync_send_changes(client, changes.get(), 1, nullptr), MOBILESYNC_E_SUCCESS);
    plist_t mapping = nullptr;
    QCOMPARE(mobilesync_remap_identifiers(client, &mapping), MOBILESYNC_E_SUCCESS);
    const phonesim::Plist ownedMapping(mapping);
    QCOMPARE(ownedMapping.toVariant(),
             QVariant(QVariantMap{{QStringLiteral("-7"), QStringLiteral("3")}}));
    QCOMPARE(mobilesync_finish(client), MOBILESYNC_E_SUCCESS);
    QCOMPARE(phones.sim.protocolErrors(kUdidA), QStringList());
}

void TestPhoneSimSync::downloadBatches_data()
{
    // Each row gives the phone's behaviour, the record ids expected in each received batch in
    // order, and the malformed batches keyed by their position among all received batches.
    QTest::addColumn<phonesim::SyncBehaviour>("behaviour");
    QTest::addColumn<QList<QStringList>>("batches");
    QTest::addColumn<MalformedBatches>("malformed");

    // The small book holds two contacts and three items. An item id names its owning contact in
    // the middle, so 3/2/0 and 3/2/1 belong to contact 2.
    const QStringList contacts = {QStringLiteral("1"), QStringLiteral("2")};
    const QStringList items = {QStringLiteral("3/1/0"), QStringLiteral("3/2/0"),
                               QStringLiteral("3/2/1")};
    phonesim::SyncBehaviour b;
    QTest::newRow("one batch, contacts first")
        << b << QList<QStringList>{contacts + items} << MalformedBatches();
    b.order = phonesim::RecordOrder::ItemsFirst;
    QTest::newRow("one batch, items before their contacts")
        << b << QList<QStringList>{items + contacts} << MalformedBatches();
    // Items first, two per batch: the sequence 3/1/0, 3/2/0, 3/2/1, 1, 2 splits into pairs,
    // leaving 2 alone in the third batch.
    b.batchSize = 2;
    QTest::newRow("items in earlier batches than their contacts")
        << b
        << QList<QStringList>{{QStringLiteral("3/1/0"), QStringLiteral("3/2/0")},
                              {QStringLiteral("3/2/1"), QStringLiteral("1")},
                              {QStringLiteral("2")}}
        << MalformedBatches();
    b.order = phonesim::RecordOrder::ContactsFirst;
    // Contacts first, one per batch: five single-record batches in the sequence 1, 2, 3/1/0,
    // 3/2/0, 3/2/1.
    b.batchSize = 1;
    QTest::newRow("one record per batch") << b
                                          << QList<QStringList>{{QStringLiteral("1")},
                                                                {QStringLiteral("2")},
                                                                {QStringLiteral("3/1/0")},
                                                                {QStringLiteral("3/2/0")},
                                                                {QStringLiteral("3/2/1")}}
                                          << MalformedBatches();
    b.batchSize = 0;
    // Ids not in the book, like missing, are skipped, so the first planned batch holds 3/2/1 and
    // 3/1/0 in plan order and the second holds 2. With batchSize 0, the unplanned 1 and 3/2/0
    // follow together in one final batch, contacts first.
    b.batchPlan = {{QStringLiteral("3/2/1"), QStringLiteral("missing"), QStringLiteral("3/1/0")},
                   {QStringLiteral("2")}};
    QTest::newRow("planned batches, then the rest")
        << b
        << QList<QStringList>{{QStringLiteral("3/2/1"), QStringLiteral("3/1/0")},
                              {QStringLiteral("2")},
                              {QStringLiteral("1"), QStringLiteral("3/2/0")}}
        << MalformedBatches();

    // Batches whose records are not a dictionary go out among the regular ones, which follow
    // unchanged; one past the end goes out just before the ready message.
    b.batchPlan.clear();
    b.batchSize = 2;
    // The malformed batch takes position 1. The regular pairs [1, 2], [3/1/0, 3/2/0] and [3/2/1]
    // arrive at positions 0, 2 and 3, and the malformed batch appears as an empty id list.
    b.malformedBatches = {{1, kEmpty}};
    QTest::newRow("a string for records between batches")
        << b
        << QList<QStringList>{{QStringLiteral("1"), QStringLiteral("2")},
                              {},
                              {QStringLiteral("3/1/0"), QStringLiteral("3/2/0")},
                              {QStringLiteral("3/2/1")}}
        << MalformedBatches{{1, kEmpty}};
    b.batchSize = 0;
    const QVariant array = QVariantList{contact(QStringLiteral("Cy"))};
    // With batchSize 0 there is a single regular batch. The array at 0 comes first, the regular
    // batch second, and the string keyed 5, being past the end, is received third and so expected
    // at position 2.
    b.malformedBatches = {{0, array}, {5, QStringLiteral("end")}};
    QTest::newRow("an array first, a string after the last batch")
        << b << QList<QStringList>{{}, contacts + items, {}}
        << MalformedBatches{{0, array}, {2, QStringLiteral("end")}};
}

void TestPhoneSimSync::downloadBatches()
{
    QFETCH(phonesim::SyncBehaviour, behaviour);
    QFETCH(QList<QStringList>, batches);
    QFETCH(MalformedBatches, malformed);

    SimulatedPhones phones;
    phones.sim.addPhone(smallBookPhone(behaviour));
    SyncChannel channel(kUdidA);
    QVERIFY(channel.open());
    QVERIFY(channel.startSync());
    const Download result = download(channel);
    QVERIFY(result.complete);
    QCOMPARE(result.batches, batches);
    // Every batch except the last says more follow, malformed ones included.
    QList<bool> more(batches.size(), true);
    more.last() = false;
    QCOMPARE(result.more, more);
    QCOMPARE(result.malformed, malformed);
    // Whatever the batching, the records received add up to the whole small book.
    QCOMPARE(result.records, asVariantMap(smallBook()));
    QCOMPARE(phones.sim.protocolErrors(kUdidA), QStringList());
}

void TestPhoneSimSync::emptyAddressBook()
{
    SimulatedPhones phones;
    phones.sim.addPhone(phoneConfig(kUdidA, QStringLiteral("Phone")));
    SyncChannel channel(kUdidA);
    QVERIFY(channel.open());
    QVERIFY(channel.startSync());
    const Download result = download(channel);
    QVERIFY(result.complete);
    // An empty book still sends one empty batch marked as the last, rather than none.
    QCOMPARE(result.batches, QList<QStringList>{QStringList()});
    QCOMPARE(result.more, QList<bool>{false});
}

void TestPhoneSimSync::valuesSurviveBothWays_data()
{
    QTest::addColumn<QDateTime>("birthday");
    QTest::newRow("1815") << utc(1815, 12, 10);
    QTest::newRow("1928") << utc(1928, 3, 4);
    QTest::newRow("1965") << utc(1965, 7, 1);
    QTest::newRow("2100") << utc(2100, 1, 1, 12, 30);
}

void TestPhoneSimSync::valuesSurviveBothWays()
{
    QFETCH(QDateTime, birthday);

    // The name holds quotes, angle brackets and an ampersand entity, characters that need escaping
    // in XML. The image bytes include zero and 0xff and are given with an explicit length of 10.
    phonesim::Record person = contact(QStringLiteral("Zoë “Zed” <b>&amp;"));
    person.insert(QStringLiteral("birthday"), birthday);
    person.insert(QStringLiteral("image"), QByteArray("\x89PNG\r\n\x1a\n\0\xff", 10));
    // addYears(20) moves each row's date twenty years on, so an item's date spans the same wide
    // range as the contact's.
    phonesim::Record anniversary = {{kEntity, QStringLiteral("com.apple.contacts.Date")},
                                    {QStringLiteral("value"), birthday.addYears(20)},
                                    {QStringLiteral("type"), QStringLiteral("anniversary")},
                                    {QStringLiteral("contact"), QVariantList{QStringLiteral("1")}}};
    const RecordMap book = {{QStringLiteral("1"), person}, {QStringLiteral("12/1/0"), anniversary}};

    SimulatedPhones phones;
    phonesim::PhoneConfig config = phoneConfig(kUdidA, QStringLiteral("Phone"));
    config.records = book;
    phones.sim.addPhone(config);
    SyncChannel channel(kUdidA);
    QVERIFY(channel.open());
    QVERIFY(channel.startSync());
    const Download result = download(channel);
    QCOMPARE(result.records, asVariantMap(book));

    // Uploaded back as a new contact, the phone stores exactly what it sent.
    phones.sim.setRecords(kUdidA, {});
    // With the book emptied, the person comes back as a new contact. The answer's third element
    // maps -1 to the id it was stored under, and the stored record must equal what was sent.
    const std::optional<QVariantList> remap =
        channel.ask(processChanges({{QStringLiteral("-1"), person}}));
    QVERIFY(remap);
    const QString newId = remap->value(2).toMap().value(QStringLiteral("-1")).toString();
    QCOMPARE(phones.sim.records(kUdidA).value(newId), person);
}

void TestPhoneSimSync::uploadAssignsIdentifiers()
{
    SimulatedPhones phones;
    phones.sim.addPhone(smallBookPhone());
    SyncChannel channel(kUdidA);
    QVERIFY(channel.open());
    QVERIFY(channel.startSync());
    // A ping inside the session, before the changes, must not disturb the remap that follows.
    QVERIFY(channel.send(QVariantList{QStringLiteral("DLMessagePing"),
                                      QStringLiteral("Preparing to get changes for device")}));

    // One batch holds new contact -42, an item for it, a new item on existing contact 1, a
    // replacement of contact 1, and the deletion of item 3/2/1, sent as kEmpty.
    const QVariantMap changes = {
        {QStringLiteral("-42"), contact(QStringLiteral("Cy"))},
        {QStringLiteral("3/-42/-456"),
         phoneNumber(QStringLiteral("555-0142"), {QStringLiteral("-42")})},
        {QStringLiteral("3/1/-457"),
         phoneNumber(QStringLiteral("555-0143"), {QStringLiteral("1")})},
        {QStringLiteral("1"), contact(QStringLiteral("Annie"))},
        {QStringLiteral("3/2/1"), kEmpty},
    };
    // Only temporary ids appear in the map. -42 becomes 3, its item becomes 3/3/0 as contact 3's
    // first item, and the new item on contact 1 becomes 3/1/1 because 3/1/0 is taken.
    std::optional<QVariantList> answer = channel.ask(processChanges(changes, true));
    QVERIFY(answer);
    QCOMPARE(*answer,
             QVariantList({QStringLiteral("SDMessageRemapRecordIdentifiers"), kContacts,
                           QVariantMap{{QStringLiteral("-42"), QStringLiteral("3")},
                                       {QStringLiteral("3/-42/-456"), QStringLiteral("3/3/0")},
                                       {QStringLiteral("3/1/-457"), QStringLiteral("3/1/1")}}}));

    // A later batch of the same conversation may still name the new contact by its old identifier.
    answer = channel.ask(processChanges(
        {{QStringLiteral("4/-42/-9"),
          phonesim::Record{{kEntity, QStringLiteral("com.apple.contacts.Email Address")},
                           {QStringLiteral("value"), QStringLiteral("cy@example.org")},
                           {QStringLiteral("contact"), QVariantList{QStringLiteral("-42")}}}}}));
    QVERIFY(answer);
    // The email item for -42 is renamed with the contact's final id and index 0, the first item of
    // that entity for contact 3.
    QCOMPARE(answer->value(2).toMap(),
             QVariantMap({{QStringLiteral("4/-42/-9"), QStringLiteral("4/3/0")}}));
    answer = channel.ask({QStringLiteral("SDMessageFinishSessionOnDevice"), kContacts});
    QVERIFY(answer);
    QCOMPARE(nameOf(*answer), QStringLiteral("SDMessageDeviceFinishedSession"));

    const RecordMap records = phones.sim.records(kUdidA);
    // 3/2/1 is gone, and the new contact's phone item now names 3 as its owner rather than -42.
    QCOMPARE(records.keys(),
             QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                          QStringLiteral("3/1/0"), QStringLiteral("3/1/1"), QStringLiteral("3/2/0"),
                          QStringLiteral("3/3/0"), QStringLiteral("4/3/0")}));
    QCOMPARE(records.value(QStringLiteral("1")), contact(QStringLiteral("Annie")));
    QCOMPARE(records.value(QStringLiteral("3/3/0")).value(QStringLiteral("contact")).toList(),
             QVariantList{QStringLiteral("3")});
    QCOMPARE(phones.sim.protocolErrors(kUdidA), QStringList());
}

void TestPhoneSimSync::uploadWithNothingNew()
{
    SimulatedPhones phones;
    phones.sim.addPhone(smallBookPhone());
    SyncChannel channel(kUdidA);
    QVERIFY(channel.open());
    QVERIFY(channel.startSync());
    const std::optional<QVariantList> answer =
        channel.ask(processChanges({{QStringLiteral("2"), contact(QStringLiteral("Bob"))}}));
    QVERIFY(answer);
    QCOMPARE(*answer,
             QVariantList({QStringLiteral("SDMessageRemapRecordIdentifiers"), kContacts, kEmpty}));
    QCOMPARE(phones.sim.records(kUdidA).value(QStringLiteral("2")), contact(QStringLiteral("Bob")));
}

void TestPhoneSimSync::deletingAContactTakesItsItems()
{
    SimulatedPhones phones;
    phonesim::PhoneConfig config = smallBookPhone();
    // 3/1/1 belongs to both contacts. Deleting contact 2 removes its own items 3/2/0 and 3/2/1 but
    // keeps the shared one.
    config.records.insert(
        QStringLiteral("3/1/1"),
        phoneNumber(QStringLiteral("555-0100"), {QStringLiteral("1"), QStringLiteral("2")}));
    phones.sim.addPhone(config);
    SyncChannel channel(kUdidA);
    QVERIFY(channel.open());
    QVERIFY(channel.startSync());
    QVERIFY(channel.ask(processChanges({{QStringLiteral("2"), kEmpty}})));

    const RecordMap records = phones.sim.records(kUdidA);
    QCOMPARE(records.keys(),
             QStringList({QStringLiteral("1"), QStringLiteral("3/1/0"), QStringLiteral("3/1/1")}));
    // The shared number stays with the contact that is left.
    QCOMPARE(records.value(QStringLiteral("3/1/1")).value(QStringLiteral("contact")).toList(),
             QVariantList{QStringLiteral("1")});
}

// An edit sent back: records the phone holds are replaced where they are, items and contacts are
// deleted, and a record is never replaced by one of the other kind.
void TestPhoneSimSync::editsUnderKnownIdentifiers()
{
    SimulatedPhones phones;
    phones.sim.addPhone(smallBookPhone());
    SyncChannel channel(kUdidA);
    QVERIFY(channel.open());
    QVERIFY(channel.startSync());
    const phonesim::Record edited = phoneNumber(QStringLiteral("555-0199"), {QStringLiteral("1")});
    // In one batch, an item is replaced, an item is deleted, contact 2 is sent an item record, and
    // contact 1 is replaced. Nothing is new, so the remap map is empty.
    const std::optional<QVariantList> answer =
        channel.ask(processChanges({{QStringLiteral("3/1/0"), edited},
                                    {QStringLiteral("3/2/1"), kEmpty},
                                    {QStringLiteral("2"), phoneNumber(QStringLiteral("555"), {})},
                                    {QStringLiteral("1"), contact(QStringLiteral("Annie"))}}));
    QVERIFY(answer);
    QCOMPARE(*answer,
             QVariantList({QStringLiteral("SDMessageRemapRecordIdentifiers"), kContacts, kEmpty}));

    RecordMap records = phones.sim.records(kUdidA);
    QCOMPARE(records.keys(), QStringList({QStringLiteral("1"), QStringLiteral("2"),
                                          QStringLiteral("3/1/0"), QStringLiteral("3/2/0")}));
    QCOMPARE(records.value(QStringLiteral("1")), contact(QStringLiteral("Annie")));
    // Contact 2 keeps its seed value because the change that would turn it into an item is refused
    // and only logged.
    QCOMPARE(records.value(QStringLiteral("2")), contact(QStringLiteral("Bo")));
    QCOMPARE(records.value(QStringLiteral("3/1/0")), edited);
    QCOMPARE(phones.sim.protocolErrors(kUdidA),
             QStringList{QStringLiteral(
                 "record 2 would turn from com.apple.contacts.Contact into an item")});

    // Deleting contact 2 with kEmpty is accepted and also takes its remaining item 3/2/0.
    QVERIFY(channel.ask(processChanges({{QStringLiteral("2"), kEmpty}})));
    records = phones.sim.records(kUdidA);
    QCOMPARE(records.keys(), QStringList({QStringLiteral("1"), QStringLiteral("3/1/0")}));
}

void TestPhoneSimSync::clearAllRecords()
{
    SimulatedPhones phones;
    phones.sim.addPhone(smallBookPhone());
    QStringList changed;
    std::mutex mutex;
    // The callback and the final read both take the mutex. The lock taken below is held to the end
    // of the test.
    phones.sim.setChangeCallback([&](const QString &udid) {
        std::lock_guard<std::mutex> lock(mutex);
        changed.append(udid);
    });
    SyncChannel channel(kUdidA);
    QVERIFY(channel.open());
    QVERIFY(channel.startSync());
    const std::optional<QVariantList> answer =
        channel.ask({QStringLiteral("SDMessageClearAllRecordsOnDevice"), kContacts, kEmpty});
    QVERIFY(answer);
    QCOMPARE(*answer,
             QVariantList({QStringLiteral("SDMessageDeviceWillClearAllRecords"), kContacts}));
    // The book is already empty when the answer arrives, and the callback has run exactly once,
    // with this phone's UDID.
    QVERIFY(phones.sim.records(kUdidA).isEmpty());
    std::lock_guard<std::mutex> lock(mutex);
    QCOMPARE(changed, QStringList{kUdidA});
}

void TestPhoneSimSync::receivedMessagesAreLogged()
{
    SimulatedPhones phones;
    phones.sim.addPhone(phoneConfig(kUdidA, QStringLiteral("Phone")));
    {
        // Scoped so that leaving the block closes the channel before the log is read.
        SyncChannel channel(kUdidA);
        QVERIFY(channel.open());
        QVERIFY(
            channel.send(QVariantList{QStringLiteral("DLMessagePing"), QStringLiteral("hello")}));
        QVERIFY(channel.startSync());
        QVERIFY(channel.send(
            QVariantList{QStringLiteral("DLMessageDisconnect"), QStringLiteral("bye")}));
    }
    // waitForIdle lets the simulator log the disconnect before receivedMessages is read.
    QVERIFY(phones.sim.waitForIdle());
    const QVariantList received = phones.sim.receivedMessages(kUdidA);
    // Four messages are logged: the version answer, the ping, the sync start, whose fifth element
    // is the class version 106, and the disconnect.
    QCOMPARE(received.size(), 4);
    QCOMPARE(received.at(0), QVariant(QVariantList{QStringLiteral("DLMessageVersionExchange"),
                                                   QStringLiteral("DLVersionsOk"), qint64(400)}));
    QCOMPARE(nameOf(received.at(1)), QStringLiteral("DLMessagePing"));
    QCOMPARE(received.at(2).toList().value(4), QVariant(qint64(106)));
    QCOMPARE(nameOf(received.at(3)), QStringLiteral("DLMessageDisconnect"));

    // clearLog empties both the received messages and the lockdown requests of this phone.
    phones.sim.clearLog(kUdidA);
    QVERIFY(phones.sim.receivedMessages(kUdidA).isEmpty());
    QVERIFY(phones.sim.lockdownRequests(kUdidA).isEmpty());
}

QTEST_GUILESS_MAIN(TestPhoneSimSync)
#include "tst_phonesimsync.moc"
