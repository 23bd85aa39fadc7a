// The simulated phone as libimobiledevice sees it: device list, device events, lockdownd
// handshake and values, pairing state, services, unplugging and shutting down.

#include "phonetestsupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace phonetest;

namespace {

// Returns the sorted UDIDs that libimobiledevice lists, so tests compare them without depending on
// the order of the device list. An error becomes the single entry "<error>", which no expected
// list contains, so a failed query fails the comparison instead of passing as an empty list.
QStringList deviceList()
{
    char **udids = nullptr;
    int count = 0;
    if (idevice_get_device_list(&udids, &count) != IDEVICE_E_SUCCESS) {
        return {QStringLiteral("<error>")};
    }
    QStringList list;
    for (int i = 0; i < count; ++i) {
        list.append(QString::fromUtf8(udids[i]));
    }
    // The strings were already copied into QStrings, so the list can be freed before sorting.
    idevice_device_list_free(udids);
    list.sort();
    return list;
}

// Reads from the global lockdown domain, because the domain argument is nullptr. A null key asks
// for the whole domain as a dictionary. The raw lockdownd result goes to error when a pointer is
// given. A failed read leaves value null, which converts to an invalid QVariant, as the
// unknown-key row of singleValues expects.
QVariant lockdownValue(lockdownd_client_t client, const char *key,
                       lockdownd_error_t *error = nullptr)
{
    plist_t value = nullptr;
    const lockdownd_error_t result = lockdownd_get_value(client, nullptr, key, &value);
    if (error) {
        *error = result;
    }
    // The node is wrapped even when it is null, so success and failure both go through the same
    // conversion.
    phonesim::Plist owned(value);
    return owned.toVariant();
}

// Device events as "add <udid>" / "remove <udid>", collected from libimobiledevice's thread.
struct EventLog
{
    // Runs on libimobiledevice's event thread. kinds is indexed by the event type, and
    // libimobiledevice numbers add, remove and paired from 1, so the empty first slot stays
    // unused. notify_all wakes a take that is waiting for this event.
    static void callback(const idevice_event_t *event, void *self)
    {
        auto *log = static_cast<EventLog *>(self);
        const char *kinds[] = {"", "add", "remove", "paired"};
        // The lock covers the append, because take may be reading or swapping events on the test
        // thread at the same moment.
        std::lock_guard<std::mutex> lock(log->mutex);
        log->events.append(QStringLiteral("%1 %2").arg(QLatin1String(kinds[event->event]),
                                                       QString::fromUtf8(event->udid)));
        log->arrived.notify_all();
    }
    // The events so far, once there are `count` of them (or after a few seconds).
    QStringList take(int count = 1)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits at most five seconds for count events, so a missing event fails the comparison
        // that follows instead of hanging the test. The predicate also guards against spurious
        // wakeups.
        arrived.wait_for(lock, std::chrono::seconds(5), [&] { return events.size() >= count; });
        // Hands over every event collected so far, possibly more than count, and leaves the log
        // empty, so the next take sees only later events.
        return std::exchange(events, {});
    }
    // Used at the end of a test to show that no event arrived after the last take.
    int size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(events.size());
    }

    // mutex guards events, and arrived is signalled after each append.
    std::mutex mutex;
    std::condition_variable arrived;
    QStringList events;
};

// Subscribed for its lifetime, so that a failing check never leaves the callback behind.
struct Subscription
{
    // Subscribes the callback with the log itself as user data, so the log must outlive the
    // subscription. Every test here declares the EventLog before the Subscription, so they are
    // destroyed in the right order.
    explicit Subscription(EventLog &log)
    {
        QCOMPARE_EQ(idevice_event_subscribe(&EventLog::callback, &log), IDEVICE_E_SUCCESS);
    }
    // Unsubscribing in the destructor means that an early return from a failed check still removes
    // the callback before the log on the stack goes away.
    ~Subscription() { idevice_event_unsubscribe(); }
};

} // namespace

class TestPhoneSimDevice : public QObject
{
    Q_OBJECT

private slots:
    void socketFileHandling();
    void listsPluggedPhones();
    void handshakeAndValues();
    void singleValues_data();
    void singleValues();
    void missingDeviceName();
    void startsOnlyItsService_data();
    void startsOnlyItsService();
    void unpairedPhoneRefusesPairing_data();
    void unpairedPhoneRefusesPairing();
    void unpairedPhoneAcceptsPairing();
    void pairedPhoneRefusesTheSession_data();
    void pairedPhoneRefusesTheSession();
    void settingsOfOtherDomains();
    void settingsNeedASession();
    void deviceEvents();
    void replugInvalidatesOldHandles();
    void unplugClosesOpenConnections();
    void shutdownEndsConversationsPromptly();
};

void TestPhoneSimDevice::socketFileHandling()
{
    // The socket lives in a fresh temporary directory, so the test never touches a real usbmuxd
    // socket.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usbmuxd.sock"));
    {
        phonesim::PhoneSimulator sim;
        sim.start(path);
        // A second start on a simulator that is already running throws PhoneSimError instead of
        // binding the path again.
        QVERIFY_THROWS_EXCEPTION(phonesim::PhoneSimError, sim.start(path));
    }
    // Destroying the simulator removes the socket file it created.
    QVERIFY(!QFile::exists(path));

    // A socket left behind by a killed run is taken over.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding a Unix socket without listening creates the socket file, and closing the descriptor
    // leaves that file behind with no server, as a killed run would.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // qstrncpy cuts the path to the size of sun_path and always terminates it.
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    QCOMPARE(::bind(stale, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(stale);
    {
        phonesim::PhoneSimulator sim;
        sim.start(path);
        // start takes over the leftover socket, and socketPath reports the same path.
        QCOMPARE(sim.socketPath(), path);
    }

    // Any other file is left alone.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("precious");
    file.close();
    phonesim::PhoneSimulator sim;
    // A regular file at the path makes start throw, and the content check below shows the file was
    // neither removed nor overwritten.
    QVERIFY_THROWS_EXCEPTION(phonesim::PhoneSimError, sim.start(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("precious"));
}

void TestPhoneSimDevice::listsPluggedPhones()
{
    SimulatedPhones phones;
    QCOMPARE(deviceList(), QStringList());
    phones.sim.addPhone(phoneConfig(kUdidA, QStringLiteral("Phone A")));
    phones.sim.addPhone(phoneConfig(kUdidB, QStringLiteral("Phone B")));
    // This phone is added with false, so it is not plugged in and is absent from the list below.
    phones.sim.addPhone(phoneConfig(QStringLiteral("00008030-000C11D22E33F44A"), QString()), false);
    QCOMPARE(deviceList(), QStringList({kUdidA, kUdidB}));

    phones.sim.unplug(kUdidA);
    QCOMPARE(deviceList(), QStringList({kUdidB}));
    // An unplugged phone has device id 0, and opening it by UDID fails with IDEVICE_E_NO_DEVICE.
    QCOMPARE(phones.sim.deviceId(kUdidA), 0u);
    idevice_error_t error = IDEVICE_E_SUCCESS;
    QVERIFY(!openDevice(kUdidA, &error));
    QCOMPARE(error, IDEVICE_E_NO_DEVICE);

    phones.sim.removePhone(kUdidB);
    QCOMPARE(deviceList(), QStringList());
    // removePhone forgets the phone entirely, so plugging it back in throws instead of adding it
    // again.
    QVERIFY_THROWS_EXCEPTION(phonesim::PhoneSimError, phones.sim.plug(kUdidB));
}

void TestPhoneSimDevice::handshakeAndValues()
{
    SimulatedPhones phones;
    // The name contains a non-ASCII apostrophe, which checks that UTF-8 survives the round trip
    // through lockdownd.
    phones.sim.addPhone(phoneConfig(kUdidA, QStringLiteral("Ada’s iPhone")));
    const Device device = openDevice(kUdidA);
    QVERIFY(device);
    lockdownd_error_t error = LOCKDOWN_E_UNKNOWN_ERROR;
    Lockdown lockdown = openLockdown(device.get(), &error);
    QCOMPARE(error, LOCKDOWN_E_SUCCESS);

    // A null key returns the whole global domain as one map.
    const QVariantMap all = lockdownValue(lockdown.get(), nullptr, &error).toMap();
    QCOMPARE(error, LOCKDOWN_E_SUCCESS);
    QCOMPARE(all.value(QStringLiteral("DeviceName")).toString(), QStringLiteral("Ada’s iPhone"));
    QCOMPARE(all.value(QStringLiteral("ProductVersion")).toString(), QStringLiteral("17.5"));
    QCOMPARE(all.value(QStringLiteral("DeviceClass")).toString(), QStringLiteral("iPhone"));
    QCOMPARE(all.value(QStringLiteral("UniqueDeviceID")).toString(), kUdidA);
    // ProductType is checked here only for presence; singleValues checks its default value.
    QVERIFY(all.contains(QStringLiteral("ProductType")));

    // StopSession must be answered, or freeing the client waits for libimobiledevice's timeout.
    QElapsedTimer timer;
    timer.start();
    // Resetting the Lockdown frees the client, which sends StopSession. If the phone did not
    // answer, this would block until libimobiledevice gave up, so the 3000 ms bound catches a
    // missing answer.
    lockdown.reset();
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    // Waits for the simulator to finish handling the connection, so the request log below already
    // holds StopSession.
    QVERIFY(phones.sim.waitForIdle());
    const QStringList requests = phones.sim.lockdownRequests(kUdidA);
    // The handshake opens with QueryType and closes with StopSession, with StartSession somewhere
    // between them.
    QCOMPARE(requests.first(), QStringLiteral("QueryType"));
    QVERIFY(requests.contains(QStringLiteral("StartSession")));
    QCOMPARE(requests.last(), QStringLiteral("StopSession"));
}

void TestPhoneSimDevice::singleValues_data()
{
    // error holds a lockdownd_error_t as an int, where 0 is LOCKDOWN_E_SUCCESS.
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<int>("error");

    QTest::newRow("default ProductType")
        << QVariantMap() << "ProductType" << QVariant(QStringLiteral("iPhone15,2")) << 0;
    QTest::newRow("seeded value replaces a default")
        << QVariantMap{{QStringLiteral("ProductVersion"), QStringLiteral("16.7.8")}}
        << "ProductVersion" << QVariant(QStringLiteral("16.7.8")) << 0;
    // The int 33040 is expected back as qint64, the type plist integers have after the round trip
    // through lockdownd.
    QTest::newRow("extra value") << QVariantMap{{QStringLiteral("ChipID"), 33040}} << "ChipID"
                                 << QVariant(qint64(33040)) << 0;
    // An unknown key gives an invalid QVariant together with LOCKDOWN_E_MISSING_VALUE.
    QTest::newRow("unknown key") << QVariantMap() << "NoSuchKey" << QVariant()
                                 << int(LOCKDOWN_E_MISSING_VALUE);
}

void TestPhoneSimDevice::singleValues()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    QFETCH(int, error);

    SimulatedPhones phones;
    phonesim::PhoneConfig config = phoneConfig(kUdidA, QStringLiteral("Phone"));
    // Seeded values are added to the phone's defaults, and a seeded key takes the place of a
    // default with the same key.
    config.values = values;
    phones.sim.addPhone(config);
    const Device device = openDevice(kUdidA);
    const Lockdown lockdown = openLockdown(device.get());
    QVERIFY(lockdown);
    lockdownd_error_t result = LOCKDOWN_E_UNKNOWN_ERROR;
    QCOMPARE(lockdownValue(lockdown.get(), key.toUtf8().constData(), &result), expected);
    QCOMPARE(int(result), error);
}

void TestPhoneSimDevice::missingDeviceName()
{
    SimulatedPhones phones;
    // An empty name means the phone has no DeviceName at all rather than an empty one: the key is
    // absent from the dictionary, and a single read reports LOCKDOWN_E_MISSING_VALUE.
    phones.sim.addPhone(phoneConfig(kUdidA, QString()));
    const Device device = openDevice(kUdidA);
    const Lockdown lockdown = openLockdown(device.get());
    QVERIFY(lockdown);
    QVERIFY(!lockdownValue(lockdown.get(), nullptr).toMap().contains(QStringLiteral("DeviceName")));
    lockdownd_error_t error = LOCKDOWN_E_SUCCESS;
    QVERIFY(!lockdownValue(lockdown.get(), "DeviceName", &error).isValid());
    QCOMPARE(error, LOCKDOWN_E_MISSING_VALUE);
}

void TestPhoneSimDevice::startsOnlyItsService_data()
{
    // failing lists services that the phone refuses to start, and error is the expected
    // lockdownd_error_t as an int.
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("error");

    QTest::newRow("contacts sync") << QStringList() << "com.apple.mobilesync" << 0;
    QTest::newRow("contacts sync refused")
        << QStringList{QStringLiteral("com.apple.mobilesync")} << "com.apple.mobilesync"
        << int(LOCKDOWN_E_INVALID_SERVICE);
    // com.apple.afc is not one of the phone's services, so starting it is refused with the same
    // error as a failing service.
    QTest::newRow("a service it does not play")
        << QStringList() << "com.apple.afc" << int(LOCKDOWN_E_INVALID_SERVICE);
}

void TestPhoneSimDevice::startsOnlyItsService()
{
    QFETCH(QStringList, failing);
    QFETCH(QString, service);
    QFETCH(int, error);

    SimulatedPhones phones;
    phones.sim.addPhone(phoneConfig(kUdidA, QStringLiteral("Phone")));
    phones.sim.setFailingServices(kUdidA, failing);
    const Device device = openDevice(kUdidA);
    const Lockdown lockdown = openLockdown(device.get());
    QVERIFY(lockdown);
    lockdownd_service_descriptor_t descriptor = nullptr;
    QCOMPARE(
        int(lockdownd_start_service(lockdown.get(), service.toUtf8().constData(), &descriptor)),
        error);
    // Wrapped straight after the call, so the descriptor is freed even if a check below fails.
    // When the start was refused, the wrapper holds null.
    const ServiceDescriptor owned(descriptor);
    if (error == 0) {
        // A started service has a real port and runs without SSL.
        QVERIFY(descriptor->port != 0);
        QVERIFY(!descriptor->ssl_enabled);
    }
}

void TestPhoneSimDevice::unpairedPhoneRefusesPairing_data()
{
    // pairError is the string the phone answers Pair with, and error is the lockdownd_error_t that
    // libimobiledevice turns it into.
    QTest::addColumn<QString>("pairError");
    QTest::addColumn<int>("error");

    QTest::newRow("passcode set") << "PasswordProtected" << int(LOCKDOWN_E_PASSWORD_PROTECTED);
    QTest::newRow("dialog pending")
        << "PairingDialogResponsePending" << int(LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING);
    QTest::newRow("user denied") << "UserDeniedPairing" << int(LOCKDOWN_E_USER_DENIED_PAIRING);
}

void TestPhoneSimDevice::unpairedPhoneRefusesPairing()
{
    QFETCH(QString, pairError);
    QFETCH(int, error);

    SimulatedPhones phones;
    phonesim::PhoneConfig config = phoneConfig(kUdidA, QStringLiteral("Phone"));
    // paired false makes the handshake ask to pair first, and pairError makes the phone refuse.
    config.paired = false;
    config.pairError = pairError;
    phones.sim.addPhone(config);
    const Device device = openDevice(kUdidA);
    lockdownd_error_t result = LOCKDOWN_E_SUCCESS;
    const Lockdown lockdown = openLockdown(device.get(), &result);
    QCOMPARE(int(result), error);
    QVERIFY(phones.sim.lockdownRequests(kUdidA).contains(QStringLiteral("Pair")));
    // The handshake ends at the failed Pair, so no session is ever requested.
    QVERIFY(!phones.sim.lockdownRequests(kUdidA).contains(QStringLiteral("StartSession")));
}

void TestPhoneSimDevice::unpairedPhoneAcceptsPairing()
{
    SimulatedPhones phones;
    phones.sim.addPhone(phoneConfig(kUdidA, QStringLiteral("Phone")));
    // The phone is unpaired but has no pairError, so it accepts the Pair request.
    phones.sim.setPaired(kUdidA, false);
    EventLog log;
    const Subscription subscription(log);
    // Subscribing reports the phone that is already plugged in as an add event. Taking that event
    // now leaves only the pairing event for the check below.
    QCOMPARE(log.take(), QStringList{QStringLiteral("add ") + kUdidA});

    const Device device = openDevice(kUdidA);
    lockdownd_error_t result = LOCKDOWN_E_UNKNOWN_ERROR;
    const Lockdown lockdown = openLockdown(device.get(), &result);
    QCOMPARE(result, LOCKDOWN_E_SUCCESS);
    // Pairing sets the phone's own state to paired, and libimobiledevice announces it as a paired
    // event.
    QVERIFY(phones.sim.phone(kUdidA).paired);
    QCOMPARE(log.take(), QStringList{QStringLiteral("paired ") + kUdidA});
}

void TestPhoneSimDevice::pairedPhoneRefusesTheSession_data()
{
    // sessionError is the string the phone answers StartSession with.
    QTest::addColumn<QString>("sessionError");
    QTest::addColumn<int>("error");

    QTest::newRow("locked") << "PasswordProtected" << int(LOCKDOWN_E_PASSWORD_PROTECTED);
    QTest::newRow("forgot this computer") << "InvalidHostID" << int(LOCKDOWN_E_INVALID_HOST_ID);
    QTest::newRow("trust dialog open")
        << "PairingDialogResponsePending" << int(LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING);
}

void TestPhoneSimDevice::pairedPhoneRefusesTheSession()
{
    QFETCH(QString, sessionError);
    QFETCH(int, error);

    SimulatedPhones phones;
    phonesim::PhoneConfig config = phoneConfig(kUdidA, QStringLiteral("Phone"));
    config.sessionError = sessionError;
    phones.sim.addPhone(config);
    const Device device = openDevice(kUdidA);
    lockdownd_error_t result = LOCKDOWN_E_SUCCESS;
    const Lockdown lockdown = openLockdown(device.get(), &result);
    QCOMPARE(int(result), error);
    // The phone is already paired, so the handshake goes straight to StartSession. That is the
    // last request, because its refusal ends the handshake.
    QVERIFY(!phones.sim.lockdownRequests(kUdidA).contains(QStringLiteral("Pair")));
    QCOMPARE(phones.sim.lockdownRequests(kUdidA).last(), QStringLiteral("StartSession"));
}

void TestPhoneSimDevice::settingsOfOtherDomains()
{
    const QString tethered = QStringLiteral("com.apple.mobile.tethered_sync");
    // The flag is a qint64, the type integers come back as from the phone, so the comparisons
    // below match.
    const QVariantMap contacts = {{QStringLiteral("DisableTethered"), qint64(1)},
                                  {QStringLiteral("SyncingOS"), QStringLiteral("Windows")}};
    SimulatedPhones phones;
    phonesim::PhoneConfig config = phoneConfig(kUdidA, QStringLiteral("Phone"));
    // The domain holds one key, Contacts, whose value is the whole contacts map.
    config.domains[tethered] = {{QStringLiteral("Contacts"), contacts}};
    phones.sim.addPhone(config);
    const Device device = openDevice(kUdidA);
    const Lockdown lockdown = openLockdown(device.get());
    QVERIFY(lockdown);

    // Works like lockdownValue but with an explicit domain, and the error pointer is required.
    const auto get = [&](const char *domain, const char *key, lockdownd_error_t *error) {
        plist_t value = nullptr;
        *error = lockdownd_get_value(lockdown.get(), domain, key, &value);
        return phonesim::Plist(value).toVariant();
    };
    lockdownd_error_t error = LOCKDOWN_E_UNKNOWN_ERROR;
    QCOMPARE(get(qPrintable(tethered), "Contacts", &error), QVariant(contacts));
    QCOMPARE(error, LOCKDOWN_E_SUCCESS);
    QCOMPARE(get(qPrintable(tethered), nullptr, &error),
             QVariant(QVariantMap{{QStringLiteral("Contacts"), contacts}}));
    // A missing key in an existing domain reports LOCKDOWN_E_MISSING_VALUE, just as a missing key
    // of the global domain does.
    QVERIFY(!get(qPrintable(tethered), "Calendars", &error).isValid());
    QCOMPARE(error, LOCKDOWN_E_MISSING_VALUE);
    // A domain's key is not a global value.
    QVERIFY(!get(nullptr, "Contacts", &error).isValid());
    QCOMPARE(error, LOCKDOWN_E_MISSING_VALUE);

    // A value set keeps its type, and the phone answers with it from then on.
    QVariantMap allowed = contacts;
    allowed.insert(QStringLiteral("DisableTethered"), qint64(0));
    // release() hands the node over to lockdownd_set_value, so the wrapper no longer holds it.
    QCOMPARE(lockdownd_set_value(lockdown.get(), qPrintable(tethered), "Contacts",
                                 phonesim::Plist::fromVariant(allowed).release()),
             LOCKDOWN_E_SUCCESS);
    QCOMPARE(get(qPrintable(tethered), "Contacts", &error), QVariant(allowed));
    // The write reaches the simulator's own record of the phone, not only later reads through
    // lockdownd.
    QCOMPARE(phones.sim.phone(kUdidA).domains.value(tethered).value(QStringLiteral("Contacts")),
             QVariant(allowed));
    // With DisableTethered now 0, the phone no longer counts contact sync as turned off.
    QVERIFY(!phones.sim.phone(kUdidA).contactSyncDisabled());

    // A new key of a new domain is kept; the global domain cannot be written.
    QCOMPARE(lockdownd_set_value(lockdown.get(), "com.example.domain", "Flag",
                                 phonesim::Plist::fromVariant(true).release()),
             LOCKDOWN_E_SUCCESS);
    QCOMPARE(get("com.example.domain", "Flag", &error), QVariant(true));
    QCOMPARE(lockdownd_set_value(lockdown.get(), nullptr, "DeviceName",
                                 phonesim::Plist::fromVariant(QStringLiteral("Mine")).release()),
             LOCKDOWN_E_SET_PROHIBITED);
    // The refused write leaves the name as configured.
    QCOMPARE(phones.sim.phone(kUdidA).lockdownValues().value(QStringLiteral("DeviceName")),
             QVariant(QStringLiteral("Phone")));
}

void TestPhoneSimDevice::settingsNeedASession()
{
    SimulatedPhones phones;
    phonesim::PhoneConfig config = phoneConfig(kUdidA, QStringLiteral("Phone"));
    config.domains[QStringLiteral("com.apple.mobile.tethered_sync")] = {
        {QStringLiteral("Contacts"), QVariantMap{{QStringLiteral("DisableTethered"), true}}}};
    phones.sim.addPhone(config);
    const Device device = openDevice(kUdidA);
    // lockdownd_client_new connects without the handshake, so no session is started on this
    // client.
    lockdownd_client_t client = nullptr;
    QCOMPARE(lockdownd_client_new(device.get(), &client, "merivane-phonesim-test"),
             LOCKDOWN_E_SUCCESS);
    const Lockdown lockdown(client);

    plist_t value = nullptr;
    QCOMPARE(
        lockdownd_get_value(lockdown.get(), "com.apple.mobile.tethered_sync", "Contacts", &value),
        LOCKDOWN_E_SESSION_INACTIVE);
    // The refused read returned nothing, so the wrapper stays empty.
    phonesim::Plist owned(value);
    QVERIFY(!owned.get());
    // This write would replace Contacts with an empty map. contactSyncDisabled staying true below
    // shows that the refused write was not applied.
    QCOMPARE(lockdownd_set_value(lockdown.get(), "com.apple.mobile.tethered_sync", "Contacts",
                                 phonesim::Plist::fromVariant(QVariantMap()).release()),
             LOCKDOWN_E_SESSION_INACTIVE);
    QVERIFY(phones.sim.phone(kUdidA).contactSyncDisabled());
    // The global domain answers without a session, as the handshake needs it to.
    QCOMPARE(lockdownValue(lockdown.get(), "ProductVersion"), QVariant(QStringLiteral("17.5")));
}

void TestPhoneSimDevice::deviceEvents()
{
    SimulatedPhones phones;
    // The phone is added before subscribing; the first take shows that the subscription reports it
    // as an add.
    phones.sim.addPhone(phoneConfig(kUdidA, QStringLiteral("Phone A")));
    EventLog log;
    const Subscription subscription(log);
    QCOMPARE(log.take(), QStringList{QStringLiteral("add ") + kUdidA});

    phones.sim.addPhone(phoneConfig(kUdidB, QStringLiteral("Phone B")));
    QCOMPARE(log.take(), QStringList{QStringLiteral("add ") + kUdidB});

    const quint32 firstId = phones.sim.deviceId(kUdidA);
    phones.sim.unplug(kUdidA);
    phones.sim.unplug(kUdidA); // already out: no second event
    // take returns every event so far, so a second remove would make this comparison fail.
    QCOMPARE(log.take(), QStringList{QStringLiteral("remove ") + kUdidA});
    phones.sim.plug(kUdidA);
    QCOMPARE(log.take(), QStringList{QStringLiteral("add ") + kUdidA});
    // Plugging the phone in again gives it a new device id.
    QVERIFY(phones.sim.deviceId(kUdidA) != firstId);

    // No event arrived after the last take.
    QCOMPARE(log.size(), 0);
}

void TestPhoneSimDevice::replugInvalidatesOldHandles()
{
    SimulatedPhones phones;
    phones.sim.addPhone(phoneConfig(kUdidA, QStringLiteral("Phone")));
    // stale keeps the device id from before the replug.
    const Device stale = openDevice(kUdidA);
    QVERIFY(stale);
    phones.sim.unplug(kUdidA);
    phones.sim.plug(kUdidA);

    lockdownd_error_t error = LOCKDOWN_E_SUCCESS;
    // The old id no longer names a device, so the connection fails with LOCKDOWN_E_MUX_ERROR,
    // while a handle opened after the replug works.
    QVERIFY(!openLockdown(stale.get(), &error));
    QCOMPARE(error, LOCKDOWN_E_MUX_ERROR);
    const Device fresh = openDevice(kUdidA);
    QVERIFY(openLockdown(fresh.get(), &error));
    QCOMPARE(error, LOCKDOWN_E_SUCCESS);
}

void TestPhoneSimDevice::unplugClosesOpenConnections()
{
    SimulatedPhones phones;
    phones.sim.addPhone(phoneConfig(kUdidA, QStringLiteral("Phone")));
    const Device device = openDevice(kUdidA);
    const Lockdown lockdown = openLockdown(device.get());
    QVERIFY(lockdown);
    phones.sim.unplug(kUdidA);
    // Lets the simulator finish closing the phone's connections before the read below.
    QVERIFY(phones.sim.waitForIdle());
    lockdownd_error_t error = LOCKDOWN_E_SUCCESS;
    // The client's connection was closed by the unplug, so the read fails and returns nothing.
    QVERIFY(!lockdownValue(lockdown.get(), "DeviceName", &error).isValid());
    QVERIFY(error != LOCKDOWN_E_SUCCESS);
}

void TestPhoneSimDevice::shutdownEndsConversationsPromptly()
{
    // Held through a pointer so the simulator can be destroyed while the device and the lockdown
    // client are still open.
    auto phones = std::make_unique<SimulatedPhones>();
    phones->sim.addPhone(phoneConfig(kUdidA, QStringLiteral("Phone")));
    EventLog log;
    const Subscription subscription(log);
    QCOMPARE(log.take(), QStringList{QStringLiteral("add ") + kUdidA});
    const Device device = openDevice(kUdidA);
    const Lockdown lockdown = openLockdown(device.get());
    QVERIFY(lockdown);

    QElapsedTimer timer;
    timer.start();
    // Destroying the simulator must end the open lockdown conversation within 2000 ms rather than
    // waiting on it.
    phones.reset();
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    lockdownd_error_t error = LOCKDOWN_E_SUCCESS;
    // The client outlives the simulator, and its next read fails.
    QVERIFY(!lockdownValue(lockdown.get(), "DeviceName", &error).isValid());
    QVERIFY(error != LOCKDOWN_E_SUCCESS);
}

QTEST_GUILESS_MAIN(TestPhoneSimDevice)
#include "tst_phonesimdevice.moc"
