#include "platform/platform.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTcpSocket>

namespace {
// Fixed identifier of the application inside the vendor folder; stored databases live below it,
// so it never changes between versions.
constexpr const char *kVendorFolder = "Velmorandix";
constexpr const char *kApplicationId = "4D3E7A91C2B84F06A5D19E3C7B2F8064";
constexpr const char *kSystemUsbmuxdSocket = "/var/run/usbmuxd";
} // namespace

QString roamingAppDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString applicationDataDir()
{
    static const QString dir = [] {
        const QString path = QDir(roamingAppDataDir())
                                 .filePath(QStringLiteral("%1/%2").arg(QLatin1String(kVendorFolder),
                                                                       QLatin1String(kApplicationId)));
        QDir().mkpath(path);
        return QDir::cleanPath(path);
    }();
    return dir;
}

bool isPhoneSupportAvailable()
{
    constexpr int timeoutMs = 1000;
    const QString address = qEnvironmentVariable("USBMUXD_SOCKET_ADDRESS");
    if (!address.isEmpty() && !address.startsWith(QLatin1String("UNIX:"))) {
        const int colon = address.lastIndexOf(QLatin1Char(':'));
        QTcpSocket socket;
        socket.connectToHost(address.left(colon), address.mid(colon + 1).toUShort());
        return socket.waitForConnected(timeoutMs);
    }
    QLocalSocket socket;
    socket.connectToServer(address.isEmpty() ? QString::fromLatin1(kSystemUsbmuxdSocket) : address.mid(5));
    return socket.waitForConnected(timeoutMs);
}
