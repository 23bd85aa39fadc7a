// Phone support counts as available when the usbmuxd daemon is installed but not running: udev
// starts it only when a phone is plugged in. That holds only if a program that subscribed to
// device events before the daemon's socket existed still hears of the phone once the socket
// appears. These tests check it with the real libimobiledevice and the simulated phone.
//
// How libusbmuxd 2.0 waits for a missing socket: by default it watches /var/run with inotify
// for an entry named "usbmuxd" (then connects within a second or so), so it wakes for the system
// socket only; with inotify turned off it retries the connection once a second.

#include "tools/phonesim/phonesimulator.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QtTest>

#include <libimobiledevice/libimobiledevice.h>
#include <usbmuxd.h>

#include <cerrno>
#include <sched.h>
#include <sys/mount.h>

namespace {

constexpr const char *kUdid = "00008110-001A2B3C4D5E801E";
constexpr const char *kSystemSocket = "/var/run/usbmuxd";

// Gives this process a /var/run of its own: a private mount namespace with a fresh tmpfs there,
// so a test can create the system socket without touching the machine's. Must run before any
// thread starts (later threads inherit it). Needs root; returns why it failed, else empty.
QString mountPrivateRun()
{
    const QString run = QFileInfo(QStringLiteral("/var/run")).canonicalFilePath();
    if (run.isEmpty())
        return QStringLiteral("no /var/run");
    if (::unshare(CLONE_NEWNS) != 0)
        return QStringLiteral("unshare: %1").arg(qt_error_string(errno));
    // Mounts made below must not propagate back to the machine's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("making / private: %1").arg(qt_error_string(errno));
    if (::mount("tmpfs", QFile::encodeName(run).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                "mode=0755") != 0)
        return QStringLiteral("mounting a tmpfs on %1: %2").arg(run, qt_error_string(errno));
    return {};
}

// Device events as "add <udid>" / "remove <udid>" / "paired <udid>", from libimobiledevice's
// listener thread.
class EventLog
{
public:
    static void callback(const idevice_event_t *event, void *self)
    {
        auto *log = static_cast<EventLog *>(self);
        static const char *const kinds[] = {"", "add", "remove", "paired"};
        QMutexLocker lock(&log->m_mutex);
        log->m_events.append(QStringLiteral("%1 %2").arg(QLatin1String(kinds[event->event]),
                                                         QString::fromUtf8(event->udid)));
    }
    QStringList events() const
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_events;
};

// Subscribed for its lifetime (with libusbmuxd's inotify use as given), so that a failing check
// never leaves the callback or the setting behind.
class Subscription
{
public:
    Subscription(EventLog &log, bool useInotify)
    {
        libusbmuxd_set_use_inotify(useInotify ? 1 : 0);
        m_subscribed = idevice_event_subscribe(&EventLog::callback, &log) == IDEVICE_E_SUCCESS;
    }
    ~Subscription()
    {
        if (m_subscribed)
            idevice_event_unsubscribe();
        libusbmuxd_set_use_inotify(1);
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    bool isSubscribed() const { return m_subscribed; }

private:
    bool m_subscribed = false;
};

} // namespace

class TestUsbmuxdListener : public QObject
{
    Q_OBJECT

public:
    explicit TestUsbmuxdListener(QString privateRunError)
        : m_privateRunError(std::move(privateRunError))
    {}

private slots:
    void phoneOnALateSocketIsSeen_data();
    void phoneOnALateSocketIsSeen();

private:
    QString m_privateRunError;
};

void TestUsbmuxdListener::phoneOnALateSocketIsSeen_data()
{
    QTest::addColumn<bool>("systemSocket");
    QTest::addColumn<bool>("useInotify");

    // What the program meets on a desktop: usbmuxd started by udev, no USBMUXD_SOCKET_ADDRESS.
    QTest::newRow("system socket, default settings") << true << true;
    // A private socket is found only by retrying, which libusbmuxd does without inotify.
    QTest::newRow("private socket, inotify off") << false << false;
}

void TestUsbmuxdListener::phoneOnALateSocketIsSeen()
{
    QFETCH(bool, systemSocket);
    QFETCH(bool, useInotify);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString socket;
    if (systemSocket) {
        if (!m_privateRunError.isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs a private /var/run (run as root): %1")
                                 .arg(m_privateRunError)));
        socket = QString::fromLatin1(kSystemSocket);
        qunsetenv("USBMUXD_SOCKET_ADDRESS");
    } else {
        socket = dir.filePath(QStringLiteral("usbmuxd.sock"));
        qputenv("USBMUXD_SOCKET_ADDRESS", "UNIX:" + QFile::encodeName(socket));
    }
    QVERIFY(!QFileInfo::exists(socket));

    EventLog log;
    Subscription subscription(log, useInotify);
    QVERIFY(subscription.isSubscribed());
    // The listener finds no daemon, at least once, before it starts.
    QTest::qWait(1500);
    QCOMPARE(log.events(), QStringList());

    phonesim::PhoneSimulator sim;
    sim.start(socket);
    phonesim::PhoneConfig phone;
    phone.udid = QString::fromLatin1(kUdid);
    phone.deviceName = QStringLiteral("Late Phone");
    sim.addPhone(phone);

    // Within a second or two in practice; generous for a loaded machine.
    QTRY_COMPARE_WITH_TIMEOUT(log.events(), QStringList{QStringLiteral("add %1").arg(kUdid)},
                              30000);
}

int main(int argc, char **argv)
{
    // Before QCoreApplication and QtTest start any thread.
    QString privateRunError = mountPrivateRun();
    QCoreApplication app(argc, argv);
    TestUsbmuxdListener test(std::move(privateRunError));
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_usbmuxdlistener.moc"
