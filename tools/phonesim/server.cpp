#include "tools/phonesim/server.h"

#include "tools/phonesim/plist.h"

#include <QFile>
#include <QUuid>
#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace phonesim {

namespace {

const QString kMessageType = QStringLiteral("MessageType");
// libusbmuxd sends a request right after connecting.
constexpr int kRequestTimeoutMs = 10000;
constexpr uint32_t kMessagePlist = 8;
constexpr quint16 kFirstServicePort = 49152;

// Stand-in certificates: without TLS, libimobiledevice only reads the pair record's HostID.
const QByteArray kDummyCertificate = "-----BEGIN CERTIFICATE-----\n"
                                     "TWVyaXZhbmUgc2ltdWxhdGVkIHBob25lIGNlcnRpZmljYXRl\n"
                                     "-----END CERTIFICATE-----\n";
const QByteArray kDummyPrivateKey = "-----BEGIN RSA PRIVATE KEY-----\n"
                                    "TWVyaXZhbmUgc2ltdWxhdGVkIHBob25lIGtleQ==\n"
                                    "-----END RSA PRIVATE KEY-----\n";

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QVariantMap resultMessage(int number)
{
    return {{kMessageType, QStringLiteral("Result")}, {QStringLiteral("Number"), number}};
}

} // namespace

Server::Server() : m_systemBuid(newUuid()), m_hostId(newUuid()) {}

Server::~Server()
{
    stop();
}

void Server::start(const QString &socketPath)
{
    if (m_acceptThread.joinable()) {
        throw PhoneSimError(
            QStringLiteral("the simulator is already running on %1").arg(m_socketPath));
    }
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path) {
        throw PhoneSimError(QStringLiteral("unusable socket path: %1").arg(socketPath));
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    if (::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw PhoneSimError(
            QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    // A socket left behind by an earlier run is replaced; any other file stays untouched.
    struct stat existing = {};
    if (::lstat(path.constData(), &existing) == 0 && S_ISSOCK(existing.st_mode)) {
        ::unlink(path.constData());
    }
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0 ||
        ::bind(m_listenFd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 64) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        for (int *fd : {&m_listenFd, &m_wakePipe[0], &m_wakePipe[1]}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
        throw PhoneSimError(QStringLiteral("cannot listen on %1: %2").arg(socketPath, reason));
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_socketPath = socketPath;
    }
    m_acceptThread = std::thread(&Server::acceptLoop, this);
}

void Server::stop()
{
    if (m_wakePipe[1] >= 0) {
        // Never drained: from now on every poll of the simulator wakes at once.
        const char byte = 0;
        while (::write(m_wakePipe[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    if (m_acceptThread.joinable()) {
        m_acceptThread.join();
    }
    std::map<std::thread::id, std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_sockets.cbegin(); it != m_sockets.cend(); ++it) {
            ::shutdown(it.key(), SHUT_RDWR);
        }
        threads.swap(m_threads);
        m_finished.clear();
    }
    for (auto &entry : threads) {
        entry.second.join();
    }
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        ::unlink(QFile::encodeName(m_socketPath).constData());
    }
    // Under the lock: plug() and unplug() may still write events through the wake descriptor.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int &fd : m_wakePipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    for (auto &entry : m_phones) {
        entry.second->servicePorts.clear();
    }
}

QString Server::socketPath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_socketPath;
}

void Server::acceptLoop()
{
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno != EINTR) {
            qWarning("phonesim: poll on the usbmuxd socket failed: %s", std::strerror(errno));
            return;
        }
        if (fds[1].revents & POLLIN) {
            return;
        }
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                spawn(fd);
            }
        }
        reapFinished();
    }
}

void Server::spawn(int fd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sockets.insert(fd, QString());
    std::thread thread([this, fd] {
        try {
            serveClient(fd);
        } catch (const std::exception &e) {
            qWarning("phonesim: connection ended: %s", e.what());
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sockets.remove(fd);
        m_listeners.remove(fd);
        ::close(fd);
        m_finished.push_back(std::this_thread::get_id());
    });
    m_threads.emplace(thread.get_id(), std::move(thread));
}

void Server::reapFinished()
{
    std::vector<std::thread> done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::thread::id &id : m_finished) {
            auto it = m_threads.find(id);
            if (it != m_threads.end()) {
                done.push_back(std::move(it->second));
                m_threads.erase(it);
            }
        }
        m_finished.clear();
    }
    for (std::thread &thread : done) {
        thread.join();
    }
}

void Server::serveClient(int fd)
{
    SocketIo io(fd, m_wakePipe[0]);
    const std::optional<MuxPacket> packet = io.readMuxPacket(kRequestTimeoutMs);
    if (!packet) {
        return;
    }
    const QVariantMap request = Plist::parse(packet->payload).toVariant().toMap();
    const QString type = request.value(kMessageType).toString();
    const auto reply = [&](const QVariantMap &message) {
        io.writeMuxPacket(packet->tag, Plist::fromVariant(message).toXml());
    };
    if (packet->message != kMessagePlist || type.isEmpty()) {
        reply(resultMessage(1));
        return;
    }

    if (type == QLatin1String("Listen")) {
        serveListener(io, packet->tag);
    } else if (type == QLatin1String("Connect")) {
        serveConnect(io, packet->tag, request);
    } else if (type == QLatin1String("ListDevices")) {
        QVariantList devices;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            QMap<quint32, QVariant> byId;
            for (const auto &entry : m_phones) {
                if (entry.second->deviceId) {
                    byId.insert(entry.second->deviceId, attachedEvent(*entry.second));
                }
            }
            devices = byId.values();
        }
        reply({{QStringLiteral("DeviceList"), devices}});
    } else if (type == QLatin1String("ReadBUID")) {
        reply({{QStringLiteral("BUID"), m_systemBuid}});
    } else if (type == QLatin1String("ReadPairRecord")) {
        QByteArray record;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_phones.find(request.value(QStringLiteral("PairRecordID")).toString());
            if (it != m_phones.end()) {
                record = it->second->pairRecord;
            }
        }
        // A data reply without PairRecordData crashes libusbmuxd's caller: say "no such record".
        reply(record.isEmpty() ? resultMessage(2)
                               : QVariantMap{{QStringLiteral("PairRecordData"), record}});
    } else if (type == QLatin1String("SavePairRecord") ||
               type == QLatin1String("DeletePairRecord")) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_phones.find(request.value(QStringLiteral("PairRecordID")).toString());
            if (it != m_phones.end()) {
                PhoneState &phone = *it->second;
                const bool save = type == QLatin1String("SavePairRecord");
                phone.pairRecord =
                    save ? request.value(QStringLiteral("PairRecordData")).toByteArray()
                         : QByteArray();
                phone.config.paired = save;
                if (save && phone.deviceId) {
                    broadcastLocked({{kMessageType, QStringLiteral("Paired")},
                                     {QStringLiteral("DeviceID"), phone.deviceId}});
                }
            }
        }
        reply(resultMessage(0));
    } else {
        reply(resultMessage(1));
    }
}

void Server::serveListener(SocketIo &io, uint32_t tag)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!io.writeMuxPacket(tag, Plist::fromVariant(resultMessage(0)).toXml())) {
            return;
        }
        QMap<quint32, QVariantMap> byId;
        for (const auto &entry : m_phones) {
            if (entry.second->deviceId) {
                byId.insert(entry.second->deviceId, attachedEvent(*entry.second));
            }
        }
        for (const QVariantMap &event : byId) {
            io.writeMuxPacket(0, Plist::fromVariant(event).toXml());
        }
        m_listeners.insert(io.fd());
    }
    // The client sends nothing more: wait until it hangs up or the simulator stops.
    char ignored = 0;
    while (io.readExact(&ignored, 1, SocketIo::kWaitForever)) {
    }
}

void Server::serveConnect(SocketIo &io, uint32_t tag, const QVariantMap &request)
{
    const quint32 deviceId = request.value(QStringLiteral("DeviceID")).toUInt();
    // libusbmuxd sends the port in network byte order inside the integer.
    const quint32 wirePort = request.value(QStringLiteral("PortNumber")).toUInt();
    const quint16 port = quint16(((wirePort & 0xff) << 8) | ((wirePort >> 8) & 0xff));

    std::shared_ptr<PhoneState> phone;
    bool lockdown = false;
    int result = 2;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &entry : m_phones) {
            if (deviceId != 0 && entry.second->deviceId == deviceId) {
                phone = entry.second;
            }
        }
        if (phone) {
            lockdown = port == kLockdownPort;
            result = lockdown || phone->servicePorts.remove(port) ? 0 : 3;
        }
        if (result == 0) {
            m_sockets.insert(io.fd(), phone->config.udid);
            ++m_deviceConnections;
        }
    }
    if (!io.writeMuxPacket(tag, Plist::fromVariant(resultMessage(result)).toXml()) || result != 0) {
        if (result == 0) {
            endDeviceConnection();
        }
        return;
    }
    try {
        if (lockdown) {
            serveLockdown(*this, io, phone);
        } else {
            serveSync(*this, io, phone);
        }
    } catch (const std::exception &e) {
        // A reply a test set up that has no plist form, say: the phone hangs up, and says why.
        std::lock_guard<std::mutex> lock(m_mutex);
        phone->problems.append(
            QStringLiteral("the phone hung up: %1").arg(QString::fromUtf8(e.what())));
    }
    endDeviceConnection();
}

void Server::endDeviceConnection()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_deviceConnections;
    m_idle.notify_all();
}

std::shared_ptr<PhoneState> Server::phoneLocked(const QString &udid) const
{
    auto it = m_phones.find(udid);
    if (it == m_phones.end()) {
        throw PhoneSimError(QStringLiteral("no simulated phone has the UDID %1").arg(udid));
    }
    return it->second;
}

QVariantMap Server::attachedEvent(const PhoneState &phone) const
{
    const QVariantMap properties = {
        {QStringLiteral("ConnectionSpeed"), 480000000},
        {QStringLiteral("ConnectionType"), QStringLiteral("USB")},
        {QStringLiteral("DeviceID"), phone.deviceId},
        {QStringLiteral("LocationID"), quint32(0x14100000u + phone.deviceId)},
        {QStringLiteral("ProductID"), 0x12a8},
        {QStringLiteral("SerialNumber"), phone.config.udid},
        {QStringLiteral("USBSerialNumber"), phone.config.udid},
    };
    return {{kMessageType, QStringLiteral("Attached")},
            {QStringLiteral("DeviceID"), phone.deviceId},
            {QStringLiteral("Properties"), properties}};
}

void Server::broadcastLocked(const QVariantMap &event)
{
    const QByteArray payload = Plist::fromVariant(event).toXml();
    for (int fd : std::as_const(m_listeners)) {
        SocketIo(fd, m_wakePipe[0]).writeMuxPacket(0, payload);
    }
}

void Server::plugLocked(PhoneState &phone)
{
    phone.deviceId = m_nextDeviceId++;
    phone.servicePorts.clear();
    broadcastLocked(attachedEvent(phone));
}

void Server::unplugLocked(PhoneState &phone)
{
    const quint32 oldId = phone.deviceId;
    phone.deviceId = 0;
    phone.servicePorts.clear();
    broadcastLocked(
        {{kMessageType, QStringLiteral("Detached")}, {QStringLiteral("DeviceID"), oldId}});
    // Like usbmuxd: the cable is gone, so is every connection to the phone.
    for (auto it = m_sockets.cbegin(); it != m_sockets.cend(); ++it) {
        if (it.value() == phone.config.udid) {
            ::shutdown(it.key(), SHUT_RDWR);
        }
    }
}

void Server::addPhone(const PhoneConfig &config, bool plugged)
{
    if (config.udid.isEmpty()) {
        throw PhoneSimError(QStringLiteral("a simulated phone needs a UDID"));
    }
    auto phone = std::make_shared<PhoneState>();
    phone->config = config;
    phone->config.records.clear();
    phone->book.setRecords(config.records);
    phone->pairRecord = config.paired ? defaultPairRecord() : QByteArray();

    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_phones.find(config.udid);
    if (it != m_phones.end() && it->second->deviceId) {
        unplugLocked(*it->second);
    }
    m_phones[config.udid] = phone;
    if (plugged) {
        plugLocked(*phone);
    }
}

void Server::removePhone(const QString &udid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::shared_ptr<PhoneState> phone = phoneLocked(udid);
    if (phone->deviceId) {
        unplugLocked(*phone);
    }
    m_phones.erase(udid);
}

void Server::plug(const QString &udid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::shared_ptr<PhoneState> phone = phoneLocked(udid);
    if (!phone->deviceId) {
        plugLocked(*phone);
    }
}

void Server::unplug(const QString &udid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::shared_ptr<PhoneState> phone = phoneLocked(udid);
    if (phone->deviceId) {
        unplugLocked(*phone);
    }
}

QByteArray Server::defaultPairRecord() const
{
    const QVariantMap record = {
        {QStringLiteral("DeviceCertificate"), kDummyCertificate},
        {QStringLiteral("HostCertificate"), kDummyCertificate},
        {QStringLiteral("RootCertificate"), kDummyCertificate},
        {QStringLiteral("HostPrivateKey"), kDummyPrivateKey},
        {QStringLiteral("RootPrivateKey"), kDummyPrivateKey},
        {QStringLiteral("HostID"), m_hostId},
        {QStringLiteral("SystemBUID"), m_systemBuid},
        {QStringLiteral("WiFiMACAddress"), QStringLiteral("02:00:00:5e:00:01")},
    };
    return Plist::fromVariant(record).toXml();
}

bool Server::waitForIdle(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_deviceConnections == 0; });
}

void Server::setChangeCallback(std::function<void(const QString &)> callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_changeCallback = std::move(callback);
}

void Server::notifyChanged(const QString &udid)
{
    std::function<void(const QString &)> callback;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        callback = m_changeCallback;
    }
    if (callback) {
        callback(udid);
    }
}

quint16 Server::allocateServicePort(PhoneState &phone, const QString &service)
{
    const quint16 port = m_nextServicePort;
    m_nextServicePort =
        m_nextServicePort >= 65000 ? kFirstServicePort : quint16(m_nextServicePort + 1);
    phone.servicePorts.insert(port, service);
    return port;
}

} // namespace phonesim
