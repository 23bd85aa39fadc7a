/*
 * Checks the platform helpers: the data folder placed under XDG_DATA_HOME, folder creation with
 * owner-only permissions, whether the usbmuxd address in USBMUXD_SOCKET_ADDRESS is reachable,
 * whether a usbmuxd executable is found in given folders or the search folders, and how these
 * combine into phone support. ScopedEnv changes an environment variable only while it lives, and
 * UsbmuxdAddress builds a Unix or TCP listener (or none) and points the variable at it.
 * initTestCase must run first, because the data folder tests depend on XDG_DATA_HOME pointing into
 * a fresh temporary home.
 */
#include "platform/platform.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Sets an environment variable for its lifetime and restores the earlier value.
class ScopedEnv
{
public:
    // The old value and whether it was set are read before qputenv overwrites them; qgetenv alone
    // gives an empty array for both an unset and an empty variable, so m_hadValue is what tells
    // them apart.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_hadValue(qEnvironmentVariableIsSet(name)), m_oldValue(qgetenv(name))
    {
        qputenv(m_name, value);
    }
    ~ScopedEnv()
    {
        // An unset variable is unset again rather than set to empty, so no test leaves an empty
        // PATH or USBMUXD_SOCKET_ADDRESS behind.
        if (m_hadValue)
            qputenv(m_name, m_oldValue);
        else
            qunsetenv(m_name);
    }
    // Copying is deleted because each copy's destructor would restore the variable again.
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char *m_name;
    bool m_hadValue;
    QByteArray m_oldValue;
};

// Owner read, write and execute only. Because the test user owns the files, Qt reports the same
// bits as the User flags, so both sets are expected.
constexpr QFileDevice::Permissions kPrivate = QFile::ReadOwner | QFile::WriteOwner |
                                              QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                                              QFile::ExeUser;

// The permission bits of a file, as the file system holds them.
QFileDevice::Permissions permissionsOf(const QString &path)
{
    return QFileInfo(path).permissions();
}

// A file at `path`, executable or not.
void writeFile(const QString &path, bool executable)
{
    // The contents are only a shell header; the test cares about the file's type and permission
    // bits.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    // Permissions are set explicitly after writing, so the umask does not decide them; a
    // non-executable file gets owner read and write only.
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        permissions |= QFileDevice::ExeOwner;
    QVERIFY(file.setPermissions(permissions));
}

// How a test's usbmuxd address is set up.
enum class Listener {
    UnixListening,
    UnixAbsent,
    UnixPlainFile,
    TcpListening,
    TcpV6Listening,
    TcpClosed,
    Malformed
};

// Something listening (or not) as `listener` says, and the USBMUXD_SOCKET_ADDRESS for it.
class UsbmuxdAddress
{
public:
    // A failing QVERIFY returns from this constructor only, leaving USBMUXD_SOCKET_ADDRESS unset;
    // callers therefore check QTest::currentTestFailed() right after constructing.
    UsbmuxdAddress(Listener listener, const QTemporaryDir &dir)
    {
        const QString path = dir.filePath(QStringLiteral("usbmuxd.sock"));
        switch (listener) {
        case Listener::UnixListening:
            QVERIFY(m_local.listen(path));
            m_address = "UNIX:" + QFile::encodeName(path);
            break;
        case Listener::UnixAbsent:
            m_address = "UNIX:" + QFile::encodeName(path);
            break;
        case Listener::UnixPlainFile:
            writeFile(path, false);
            m_address = "UNIX:" + QFile::encodeName(path);
            break;
        case Listener::TcpListening:
            QVERIFY(m_tcp.listen(QHostAddress::LocalHost));
            m_address = "127.0.0.1:" + QByteArray::number(m_tcp.serverPort());
            break;
        case Listener::TcpV6Listening:
            QVERIFY(m_tcp.listen(QHostAddress::LocalHostIPv6));
            m_address = "[::1]:" + QByteArray::number(m_tcp.serverPort());
            break;
        case Listener::TcpClosed: {
            // A port that was just free: nothing listens there once the server is closed.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            m_address = "127.0.0.1:" + QByteArray::number(probe.serverPort());
            break;
        }
        case Listener::Malformed:
            // A listening port, but the address lacks its "UNIX:" or ":port": not reachable.
            QVERIFY(m_local.listen(path));
            m_address = QFile::encodeName(path);
            break;
        }
        // The variable is set last and restored when the object dies; m_env is declared last, so
        // it is destroyed before the servers close.
        m_env = std::make_unique<ScopedEnv>("USBMUXD_SOCKET_ADDRESS", m_address);
    }

private:
    QLocalServer m_local;
    QTcpServer m_tcp;
    QByteArray m_address;
    std::unique_ptr<ScopedEnv> m_env;
};

} // namespace

// Lets Listener be used as a column type in addColumn and QFETCH.
Q_DECLARE_METATYPE(Listener)

class TestPlatform : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

private slots:
    // The "xdg" folder does not exist yet, so the following tests see only the folders that
    // applicationDataDir creates.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath("xdg")));
    }

    void applicationDataDirIsBelowTheXdgDataHome()
    {
        // roamingAppDataDir is expected to be exactly XDG_DATA_HOME.
        QCOMPARE(roamingAppDataDir(), m_home.filePath("xdg"));
        const QString dir = applicationDataDir();
        QVERIFY(QFileInfo(dir).isDir());
        const QString relative = QDir(m_home.filePath("xdg")).relativeFilePath(dir);
        // The folder must be "Velmorandix" followed by exactly 32 uppercase hex digits. On
        // failure, the relative path is printed.
        QVERIFY2(QRegularExpression("^Velmorandix/[0-9A-F]{32}$").match(relative).hasMatch(),
                 qPrintable(relative));
        // A second call must return the same folder.
        QCOMPARE(applicationDataDir(), dir);
    }

    void applicationDataDirIsPrivate()
    {
        // Every folder it made, the XDG data home included, since none existed.
        const QString dir = applicationDataDir();
        // Checks three levels: the data folder, its "Velmorandix" parent, and the XDG data home
        // itself.
        for (const QString &folder : {dir, QFileInfo(dir).path(), m_home.filePath("xdg")})
            QCOMPARE(permissionsOf(folder), kPrivate);
    }

    void makePrivatePath_data()
    {
        // Each row lists the folders it expects to end with kPrivate; every other folder under the
        // root must keep the open permissions.
        QTest::addColumn<QString>("existing"); // made beforehand, open to everyone
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("madePrivate");

        QTest::newRow("one new folder") << ""
                                        << "a" << QStringList{"a"};
        QTest::newRow("nested new folders") << ""
                                            << "a/b/c" << QStringList{"a", "a/b", "a/b/c"};
        QTest::newRow("below an existing folder") << "a"
                                                  << "a/b/c" << QStringList{"a/b", "a/b/c"};
        QTest::newRow("existing already") << "a/b"
                                          << "a/b" << QStringList{};
        // "a/./b/../c" cleans to "a/c", so only "a" and "a/c" are expected to become private.
        QTest::newRow("dots in the path") << ""
                                          << "a/./b/../c" << QStringList{"a", "a/c"};
    }

    void makePrivatePath()
    {
        QFETCH(QString, existing);
        QFETCH(QString, path);
        QFETCH(QStringList, madePrivate);
        QTemporaryDir root;
        // Roughly mode 0755: private plus group and other read and search.
        const QFileDevice::Permissions open =
            kPrivate | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        if (!existing.isEmpty()) {
            QVERIFY(QDir(root.path()).mkpath(existing));
            QString folder = existing;
            // Walks up from the existing folder to each ancestor and opens each one. For "a/b" it
            // visits "a/b", then "a", then stops at ".", which QFileInfo returns for a bare name.
            for (; !folder.isEmpty() && folder != QLatin1String(".");
                 folder = QFileInfo(folder).path())
                QVERIFY(QFile::setPermissions(root.filePath(folder), open));
        }

        QVERIFY(::makePrivatePath(root.filePath(path)));

        // The path is cleaned so that the dots row checks "a/c" rather than the raw string.
        QVERIFY(QFileInfo(QDir::cleanPath(root.filePath(path))).isDir());
        // Visits every folder under the root, recursively, so any change to a folder that already
        // existed would show up as a mismatch.
        QDirIterator all(root.path(), QDir::Dirs | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
        while (all.hasNext()) {
            const QString folder = QDir(root.path()).relativeFilePath(all.next());
            QCOMPARE(permissionsOf(root.filePath(folder)),
                     madePrivate.contains(folder) ? kPrivate : open);
        }
    }

    void makePrivatePathFails()
    {
        QTemporaryDir root;
        QFile file(root.filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Fails both when the path is an existing plain file and when the path lies below that
        // file.
        QVERIFY(!::makePrivatePath(root.filePath("file")));
        QVERIFY(!::makePrivatePath(root.filePath("file/below")));
    }

    void usbmuxdReachable_data()
    {
        QTest::addColumn<Listener>("listener");
        QTest::addColumn<bool>("reachable");

        QTest::newRow("unix socket listening") << Listener::UnixListening << true;
        QTest::newRow("unix socket absent") << Listener::UnixAbsent << false;
        QTest::newRow("unix path is a plain file") << Listener::UnixPlainFile << false;
        QTest::newRow("tcp port listening") << Listener::TcpListening << true;
        QTest::newRow("tcp port listening, IPv6") << Listener::TcpV6Listening << true;
        QTest::newRow("tcp port closed") << Listener::TcpClosed << false;
        QTest::newRow("address without UNIX: or port") << Listener::Malformed << false;
    }

    void usbmuxdReachable()
    {
        QFETCH(Listener, listener);
        QFETCH(bool, reachable);

        // A throwaway server probes the IPv6 loopback, so machines without one skip this row
        // instead of failing it.
        if (listener == Listener::TcpV6Listening &&
            !QTcpServer().listen(QHostAddress::LocalHostIPv6))
            QSKIP("this machine has no IPv6 loopback");
        QTemporaryDir dir;
        UsbmuxdAddress address(listener, dir);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(isUsbmuxdReachable(), reachable);
    }

    // Folders are named by index into three temporary folders: a holds an executable "usbmuxd",
    // b a plain file "usbmuxd", c a folder "usbmuxd".
    void usbmuxdInstalled_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<bool>("installed");

        QTest::newRow("executable in the only folder") << QStringList{"a"} << true;
        QTest::newRow("executable in a later folder") << QStringList{"b", "c", "a"} << true;
        QTest::newRow("file that is not executable") << QStringList{"b"} << false;
        QTest::newRow("folder named usbmuxd") << QStringList{"c"} << false;
        // "missing" is never created, so the folder itself does not exist.
        QTest::newRow("missing folder") << QStringList{"missing"} << false;
        // PATH below holds an executable usbmuxd: no folders must not mean PATH.
        QTest::newRow("no folders") << QStringList() << false;
    }

    void usbmuxdInstalled()
    {
        QFETCH(QStringList, folders);
        QFETCH(bool, installed);

        QTemporaryDir dir;
        for (const char *name : {"a", "b", "c"})
            QVERIFY(QDir(dir.path()).mkdir(QLatin1String(name)));
        writeFile(dir.filePath("a/usbmuxd"), true);
        writeFile(dir.filePath("b/usbmuxd"), false);
        QVERIFY(QDir(dir.path()).mkpath("c/usbmuxd"));
        if (QTest::currentTestFailed())
            return;
        // PATH points at the folder holding the executable, so any fallback to PATH would turn the
        // "no folders" row true.
        ScopedEnv path("PATH", QFile::encodeName(dir.filePath("a")));

        QStringList paths;
        for (const QString &folder : folders)
            paths << dir.filePath(folder);
        QCOMPARE(isUsbmuxdInstalled(paths), installed);
    }

    void searchFoldersArePathThenSbin_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QStringList>("folders");

        QTest::newRow("desktop PATH")
            << QByteArray("/usr/local/bin:/usr/bin:/bin")
            << QStringList{"/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"};
        // Empty entries are dropped, and "/sbin" is not appended again: ":/sbin::/opt/bin:" yields
        // "/sbin" and "/opt/bin", then only "/usr/sbin" is added.
        QTest::newRow("PATH with sbin and empty entries")
            << QByteArray(":/sbin::/opt/bin:") << QStringList{"/sbin", "/opt/bin", "/usr/sbin"};
        // With an empty PATH, only the two sbin folders remain.
        QTest::newRow("empty PATH") << QByteArray() << QStringList{"/usr/sbin", "/sbin"};
    }

    void searchFoldersArePathThenSbin()
    {
        QFETCH(QByteArray, path);
        QFETCH(QStringList, folders);

        ScopedEnv env("PATH", path);
        QCOMPARE(usbmuxdSearchFolders(), folders);
    }

    void daemonOnPathCountsAsInstalled()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("usbmuxd"), true);
        if (QTest::currentTestFailed())
            return;
        // The nonexistent first entry is passed over, and the executable is found in the second
        // entry through the search folders.
        ScopedEnv path("PATH", "/nonexistent:" + QFile::encodeName(dir.path()));
        QVERIFY(isUsbmuxdInstalled());
    }

    void phoneSupportAvailable_data()
    {
        QTest::addColumn<Listener>("listener");
        QTest::addColumn<bool>("daemonInstalled");
        // Support is expected whenever the daemon is reachable or installed, and only the row with
        // neither is false.
        QTest::addColumn<bool>("available");

        QTest::newRow("running") << Listener::UnixListening << true << true;
        QTest::newRow("running, not found on disk") << Listener::UnixListening << false << true;
        QTest::newRow("installed, waiting for a phone") << Listener::UnixAbsent << true << true;
        QTest::newRow("neither") << Listener::UnixAbsent << false << false;
    }

    void phoneSupportAvailable()
    {
        QFETCH(Listener, listener);
        QFETCH(bool, daemonInstalled);
        QFETCH(bool, available);

        QTemporaryDir dir;
        UsbmuxdAddress address(listener, dir);
        if (QTest::currentTestFailed())
            return;
        // The folder always exists, and it holds an executable "usbmuxd" only in the rows that say
        // the daemon is installed.
        const QString sbin = dir.filePath("sbin");
        QVERIFY(QDir().mkpath(sbin));
        if (daemonInstalled)
            writeFile(QDir(sbin).filePath("usbmuxd"), true);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(isPhoneSupportAvailable({sbin}), available);
    }
};

// Runs with a core application and no GUI, which is all the servers and file checks need.
QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
