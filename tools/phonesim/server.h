#pragma once

#include "tools/phonesim/addressbook.h"
#include "tools/phonesim/phoneconfig.h"
#include "tools/phonesim/socketio.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// The simulator's engine: the usbmuxd socket, the phones' state, and one thread per connection.
// Every member is guarded by mutex(); conversations lock it only between reads and writes.

namespace phonesim {

struct PhoneState
{
    PhoneConfig config; // config.records is unused: the address book lives in `book`
    AddressBook book;
    quint32 deviceId = 0; // 0 while unplugged
    // Service ports handed out by StartService during the current attach, each good for one
    // Connect: port -> service name.
    QMap<quint16, QString> servicePorts;
    QByteArray pairRecord; // empty while not paired
    int changeCount = 0;
    QVariantList received;
    QStringList lockdownLog;
    QStringList problems;
};

class Server
{
public:
    static constexpr quint16 kLockdownPort = 62078;

    Server();
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    void start(const QString &socketPath);
    void stop();
    QString socketPath() const;

    std::mutex &mutex() const { return m_mutex; }
    // The phone with this UDID; throws PhoneSimError when there is none. Caller holds mutex().
    std::shared_ptr<PhoneState> phoneLocked(const QString &udid) const;
    // Caller holds mutex().
    const std::map<QString, std::shared_ptr<PhoneState>> &phonesLocked() const { return m_phones; }

    void addPhone(const PhoneConfig &config, bool plugged);
    void removePhone(const QString &udid);
    void plug(const QString &udid);
    void unplug(const QString &udid);
    // A new pair record for this simulator's host, as a paired phone holds it.
    QByteArray defaultPairRecord() const;
    QString systemBuid() const { return m_systemBuid; }
    QString hostId() const { return m_hostId; }

    bool waitForIdle(int timeoutMs) const;
    void setChangeCallback(std::function<void(const QString &udid)> callback);
    // Reports that a sync connection changed a phone's address book. Call without holding
    // mutex().
    void notifyChanged(const QString &udid);

    // Hands out a port for a started service of the phone. Caller holds mutex().
    quint16 allocateServicePort(PhoneState &phone, const QString &service);

private:
    void acceptLoop();
    void spawn(int fd);
    void reapFinished();
    void serveClient(int fd);
    void serveListener(SocketIo &io, uint32_t tag);
    void serveConnect(SocketIo &io, uint32_t tag, const QVariantMap &request);
    void endDeviceConnection();
    void unplugLocked(PhoneState &phone);
    void plugLocked(PhoneState &phone);
    // Sends an event to every Listen connection. Caller holds mutex().
    void broadcastLocked(const QVariantMap &event);
    QVariantMap attachedEvent(const PhoneState &phone) const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_idle;
    std::map<QString, std::shared_ptr<PhoneState>> m_phones;
    std::function<void(const QString &)> m_changeCallback;

    QString m_socketPath;
    QString m_systemBuid;
    QString m_hostId;
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    std::thread m_acceptThread;
    std::map<std::thread::id, std::thread> m_threads;
    std::vector<std::thread::id> m_finished;
    // Open sockets: fd -> UDID of the phone it talks to (empty for usbmuxd requests).
    QMap<int, QString> m_sockets;
    QSet<int> m_listeners;
    int m_deviceConnections = 0;
    quint32 m_nextDeviceId = 1;
    quint16 m_nextServicePort = 49152;
};

// The two device-side services; each runs until the computer hangs up, the phone is unplugged
// or the simulator stops.
void serveLockdown(Server &server, SocketIo &io, const std::shared_ptr<PhoneState> &phone);
void serveSync(Server &server, SocketIo &io, const std::shared_ptr<PhoneState> &phone);

} // namespace phonesim
