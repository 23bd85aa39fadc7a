#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTcpSocket>

#include <cerrno>
#include <sys/stat.h>

namespace {
// Fixed identifier of the application inside the vendor folder; stored databases live below it,
// so it never changes between versions.
constexpr const char *kVendorFolder = "Velmorandix";
constexpr const char *kApplicationId = "4D3E7A91C2B84F06A5D19E3C7B2F8064";
constexpr const char *kSystemUsbmuxdSocket = "/var/run/usbmuxd";
constexpr const char *kUsbmuxdExecutable = "usbmuxd";
constexpr int kConnectTimeoutMs = 1000;

bool canConnectLocal(const QString &path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    return socket.waitForConnected(kConnectTimeoutMs);
}

// "host:port", "[v6 host]:port"; false when the port is missing or out of range.
bool canConnectTcp(const QString &address)
{
    const int colon = address.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    bool ok = false;
    const uint port = address.mid(colon + 1).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return false;
    QString host = address.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty())
        return false;
    QTcpSocket socket;
    socket.connectToHost(host, quint16(port));
    return socket.waitForConnected(kConnectTimeoutMs);
}
} // namespace

QString roamingAppDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString applicationDataDir()
{
    static const QString dir = [] {
        const QString path = QDir(roamingAppDataDir())
                                 .filePath(QStringLiteral("%1/%2").arg(
                                     QLatin1String(kVendorFolder), QLatin1String(kApplicationId)));
        makePrivatePath(path);
        // Everything Merivane keeps is below this folder, so closing it to other users hides
        // the rest, whatever an earlier version created.
        constexpr QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner |
                                             QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                                             QFile::ExeUser;
        const QFile::Permissions permissions = QFile::permissions(path);
        if (permissions & ~owner)
            QFile::setPermissions(path, permissions & owner);
        return QDir::cleanPath(path);
    }();
    return dir;
}

bool makePrivatePath(const QString &path)
{
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    for (QString folder = target; !QFileInfo::exists(folder); folder = QFileInfo(folder).path())
        missing.prepend(folder);
    for (const QString &folder : missing) {
        // Another process may make the same folder meanwhile; that one is left as it is.
        if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(target).isDir();
}

bool isUsbmuxdReachable()
{
    const QString address = qEnvironmentVariable("USBMUXD_SOCKET_ADDRESS");
    if (address.isEmpty())
        return canConnectLocal(QString::fromLatin1(kSystemUsbmuxdSocket));
    if (address.startsWith(QLatin1String("UNIX:")))
        return canConnectLocal(address.mid(5));
    return canConnectTcp(address);
}

QStringList usbmuxdSearchFolders()
{
    QStringList folders =
        qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    folders << QStringLiteral("/usr/sbin") << QStringLiteral("/sbin");
    folders.removeDuplicates();
    return folders;
}

bool isUsbmuxdInstalled(const QStringList &folders)
{
    // findExecutable searches PATH when given no folders; no folders here means none.
    if (folders.isEmpty())
        return false;
    return !QStandardPaths::findExecutable(QLatin1String(kUsbmuxdExecutable), folders).isEmpty();
}

bool isPhoneSupportAvailable(const QStringList &folders)
{
    return isUsbmuxdReachable() || isUsbmuxdInstalled(folders);
}
