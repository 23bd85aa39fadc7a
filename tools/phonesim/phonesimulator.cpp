#include "tools/phonesim/phonesimulator.h"

#include "tools/phonesim/server.h"

namespace phonesim {

PhoneSimulator::PhoneSimulator() : server_(std::make_unique<Server>()) {}

PhoneSimulator::~PhoneSimulator() = default;

void PhoneSimulator::start(const QString &socketPath)
{
    server_->start(socketPath);
}

void PhoneSimulator::stop()
{
    server_->stop();
}

QString PhoneSimulator::socketPath() const
{
    return server_->socketPath();
}

QByteArray PhoneSimulator::usbmuxdAddress() const
{
    return "UNIX:" + server_->socketPath().toLocal8Bit();
}

void PhoneSimulator::addPhone(const PhoneConfig &config, bool plugged)
{
    server_->addPhone(config, plugged);
}

void PhoneSimulator::removePhone(const QString &udid)
{
    server_->removePhone(udid);
}

QStringList PhoneSimulator::phones() const
{
    std::lock_guard<std::mutex> lock(server_->mutex());
    QStringList udids;
    for (const auto &entry : server_->phonesLocked()) {
        udids.append(entry.first);
    }
    return udids;
}

PhoneConfig PhoneSimulator::phone(const QString &udid) const
{
    std::lock_guard<std::mutex> lock(server_->mutex());
    const auto state = server_->phoneLocked(udid);
    PhoneConfig config = state->config;
    config.records = state->book.records();
    return config;
}

void PhoneSimulator::plug(const QString &udid)
{
    server_->plug(udid);
}

void PhoneSimulator::unplug(const QString &udid)
{
    server_->unplug(udid);
}

bool PhoneSimulator::isPlugged(const QString &udid) const
{
    return deviceId(udid) != 0;
}

quint32 PhoneSimulator::deviceId(const QString &udid) const
{
    std::lock_guard<std::mutex> lock(server_->mutex());
    return server_->phoneLocked(udid)->deviceId;
}

RecordMap PhoneSimulator::records(const QString &udid) const
{
    std::lock_guard<std::mutex> lock(server_->mutex());
    return server_->phoneLocked(udid)->book.records();
}

void PhoneSimulator::setRecords(const QString &udid, const RecordMap &records)
{
    std::lock_guard<std::mutex> lock(server_->mutex());
    const auto state = server_->phoneLocked(udid);
    state->book.setRecords(records);
    ++state->changeCount;
}

void PhoneSimulator::prepareDownload(const QString &udid)
{
    std::lock_guard<std::mutex> lock(server_->mutex());
    const auto state = server_->phoneLocked(udid);
    state->book.prepareDownload(state->config.sync);
}

void PhoneSimulator::setSyncBehaviour(const QString &udid, const SyncBehaviour &behaviour)
{
    std::lock_guard<std::mutex> lock(server_->mutex());
    server_->phoneLocked(udid)->config.sync = behaviour;
}

void PhoneSimulator::setDeviceLinkVersion(const QString &udid, int major)
{
    if (major != 300 && major != 400) {
        throw PhoneSimError(QStringLiteral("DeviceLink version %1 is not played").arg(major));
    }
    std::lock_guard<std::mutex> lock(server_->mutex());
    server_->phoneLocked(udid)->config.deviceLinkVersion = major;
}

void PhoneSimulator::setPaired(const QString &udid, bool paired, const QString &pairError)
{
    std::lock_guard<std::mutex> lock(server_->mutex());
    const auto state = server_->phoneLocked(udid);
    state->config.paired = paired;
    state->config.pairError = pairError;
    state->pairRecord = paired ? server_->defaultPairRecord() : QByteArray();
}

void PhoneSimulator::setFailingServices(const QString &udid, const QStringList &services)
{
    std::lock_guard<std::mutex> lock(server_->mutex());
    server_->phoneLocked(udid)->config.failingServices = services;
}

QVariantList PhoneSimulator::receivedMessages(const QString &udid) const
{
    std::lock_guard<std::mutex> lock(server_->mutex());
    return server_->phoneLocked(udid)->received;
}

QStringList PhoneSimulator::lockdownRequests(const QString &udid) const
{
    std::lock_guard<std::mutex> lock(server_->mutex());
    return server_->phoneLocked(udid)->lockdownLog;
}

QStringList PhoneSimulator::protocolErrors(const QString &udid) const
{
    std::lock_guard<std::mutex> lock(server_->mutex());
    return server_->phoneLocked(udid)->problems;
}

void PhoneSimulator::clearLog(const QString &udid)
{
    std::lock_guard<std::mutex> lock(server_->mutex());
    const auto state = server_->phoneLocked(udid);
    state->received.clear();
    state->lockdownLog.clear();
    state->problems.clear();
}

bool PhoneSimulator::waitForIdle(int timeoutMs) const
{
    return server_->waitForIdle(timeoutMs);
}

void PhoneSimulator::setChangeCallback(std::function<void(const QString &udid)> callback)
{
    server_->setChangeCallback(std::move(callback));
}

} // namespace phonesim
