/*
 * Front end for Server: PhoneSimulator owns one Server and forwards start, stop, adding, removing,
 * plugging and unplugging to it. Every read or change of one phone's state takes the server's
 * mutex and works on the state that phoneLocked returns for that udid, so these calls are
 * serialised with the server's own use of that state. The getters build their results under the
 * lock and return them by value.
 */
#include "tools/phonesim/phonesimulator.h"

#include "tools/phonesim/server.h"

namespace phonesim {

// The destructor is defaulted in this file because unique_ptr<Server> needs the complete Server
// type, which only server.h provides.
PhoneSimulator::PhoneSimulator() : m_server(std::make_unique<Server>()) {}

PhoneSimulator::~PhoneSimulator() = default;

void PhoneSimulator::start(const QString &socketPath)
{
    m_server->start(socketPath);
}

void PhoneSimulator::stop()
{
    m_server->stop();
}

QString PhoneSimulator::socketPath() const
{
    return m_server->socketPath();
}

QByteArray PhoneSimulator::usbmuxdAddress() const
{
    // A socket "/tmp/p.sock" gives "UNIX:/tmp/p.sock", the form USBMUXD_SOCKET_ADDRESS takes.
    return "UNIX:" + m_server->socketPath().toLocal8Bit();
}

void PhoneSimulator::addPhone(const PhoneConfig &config, bool plugged)
{
    m_server->addPhone(config, plugged);
}

void PhoneSimulator::removePhone(const QString &udid)
{
    m_server->removePhone(udid);
}

QStringList PhoneSimulator::phones() const
{
    std::lock_guard<std::mutex> lock(m_server->mutex());
    QStringList udids;
    for (const auto &entry : m_server->phonesLocked()) {
        udids.append(entry.first);
    }
    return udids;
}

PhoneConfig PhoneSimulator::phone(const QString &udid) const
{
    std::lock_guard<std::mutex> lock(m_server->mutex());
    const auto state = m_server->phoneLocked(udid);
    // The stored config with its records replaced by the address book's current ones, so the
    // result shows what syncs have changed and not the seed.
    PhoneConfig config = state->config;
    config.records = state->book.records();
    return config;
}

void PhoneSimulator::plug(const QString &udid)
{
    m_server->plug(udid);
}

void PhoneSimulator::unplug(const QString &udid)
{
    m_server->unplug(udid);
}

bool PhoneSimulator::isPlugged(const QString &udid) const
{
    // A device id of 0 counts as unplugged, any other value as plugged.
    return deviceId(udid) != 0;
}

quint32 PhoneSimulator::deviceId(const QString &udid) const
{
    std::lock_guard<std::mutex> lock(m_server->mutex());
    return m_server->phoneLocked(udid)->deviceId;
}

RecordMap PhoneSimulator::records(const QString &udid) const
{
    std::lock_guard<std::mutex> lock(m_server->mutex());
    return m_server->phoneLocked(udid)->book.records();
}

void PhoneSimulator::setRecords(const QString &udid, const RecordMap &records)
{
    std::lock_guard<std::mutex> lock(m_server->mutex());
    const auto state = m_server->phoneLocked(udid);
    state->book.setRecords(records);
    // Besides replacing the records, this increments the phone's changeCount.
    ++state->changeCount;
}

void PhoneSimulator::prepareDownload(const QString &udid)
{
    std::lock_guard<std::mutex> lock(m_server->mutex());
    const auto state = m_server->phoneLocked(udid);
    // The batches follow the sync behaviour at the time of this call; setSyncBehaviour does not
    // rebuild them.
    state->book.prepareDownload(state->config.sync);
}

void PhoneSimulator::setSyncBehaviour(const QString &udid, const SyncBehaviour &behaviour)
{
    std::lock_guard<std::mutex> lock(m_server->mutex());
    m_server->phoneLocked(udid)->config.sync = behaviour;
}

void PhoneSimulator::setDeviceLinkVersion(const QString &udid, int major)
{
    // Checked before the lock: any major version other than 300 or 400 throws and leaves the phone
    // unchanged.
    if (major != 300 && major != 400) {
        throw PhoneSimError(QStringLiteral("DeviceLink version %1 is not played").arg(major));
    }
    std::lock_guard<std::mutex> lock(m_server->mutex());
    m_server->phoneLocked(udid)->config.deviceLinkVersion = major;
}

void PhoneSimulator::setPaired(const QString &udid, bool paired, const QString &pairError)
{
    std::lock_guard<std::mutex> lock(m_server->mutex());
    const auto state = m_server->phoneLocked(udid);
    state->config.paired = paired;
    state->config.pairError = pairError;
    // A paired phone gets the server's default pair record; an unpaired one has its pair record
    // emptied.
    state->pairRecord = paired ? m_server->defaultPairRecord() : QByteArray();
}

void PhoneSimulator::setFailingServices(const QString &udid, const QStringList &services)
{
    std::lock_guard<std::mutex> lock(m_server->mutex());
    m_server->phoneLocked(udid)->config.failingServices = services;
}

QVariantList PhoneSimulator::receivedMessages(const QString &udid) const
{
    std::lock_guard<std::mutex> lock(m_server->mutex());
    return m_server->phoneLocked(udid)->received;
}

QStringList PhoneSimulator::lockdownRequests(const QString &udid) const
{
    std::lock_guard<std::mutex> lock(m_server->mutex());
    return m_server->phoneLocked(udid)->lockdownLog;
}

QStringList PhoneSimulator::protocolErrors(const QString &udid) const
{
    std::lock_guard<std::mutex> lock(m_server->mutex());
    return m_server->phoneLocked(udid)->problems;
}

void PhoneSimulator::clearLog(const QString &udid)
{
    std::lock_guard<std::mutex> lock(m_server->mutex());
    // Empties the three logs only; records, config and plug state stay as they are.
    const auto state = m_server->phoneLocked(udid);
    state->received.clear();
    state->lockdownLog.clear();
    state->problems.clear();
}

bool PhoneSimulator::waitForIdle(int timeoutMs) const
{
    return m_server->waitForIdle(timeoutMs);
}

void PhoneSimulator::setChangeCallback(std::function<void(const QString &udid)> callback)
{
    m_server->setChangeCallback(std::move(callback));
}

} // namespace phonesim
