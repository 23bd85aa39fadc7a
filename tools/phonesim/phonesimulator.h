#pragma once

#include "tools/phonesim/phoneconfig.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

// A fake usbmuxd daemon on a private Unix socket that plays one or more iPhones, each with
// lockdownd and the contacts sync service "com.apple.mobilesync". Point libimobiledevice at it
// with USBMUXD_SOCKET_ADDRESS=UNIX:<socket> (see usbmuxdAddress()).
//
// It serves every connection on threads of its own, so a test may make blocking
// libimobiledevice calls on its own thread without running an event loop. Every method is
// thread-safe. Methods naming a phone throw PhoneSimError when the UDID is unknown.
//
//   phonesim::PhoneSimulator sim;
//   sim.start(dir.filePath("usbmuxd.sock"));
//   qputenv("USBMUXD_SOCKET_ADDRESS", sim.usbmuxdAddress());
//   sim.addPhone(phonesim::PhoneConfig::loadSeed(":/seed.json"));

namespace phonesim {

class Server;

class PhoneSimulator
{
public:
    PhoneSimulator();
    // Stops: closes the socket and every connection, even mid-conversation, and joins the threads.
    ~PhoneSimulator();
    PhoneSimulator(const PhoneSimulator &) = delete;
    PhoneSimulator &operator=(const PhoneSimulator &) = delete;

    // Listens on a Unix socket at `socketPath` (a socket left there by an earlier run is
    // replaced). Throws PhoneSimError when it cannot.
    void start(const QString &socketPath);
    void stop();
    QString socketPath() const;
    // "UNIX:<socketPath>", the value for USBMUXD_SOCKET_ADDRESS.
    QByteArray usbmuxdAddress() const;

    // Adds a phone (replacing one with the same UDID) and plugs it in when `plugged`.
    void addPhone(const PhoneConfig &config, bool plugged = true);
    void removePhone(const QString &udid);
    QStringList phones() const;
    // The phone's configuration now, with the records it holds now.
    PhoneConfig phone(const QString &udid) const;

    // Attach and detach: listeners get "Attached" / "Detached"; every attach gives a new
    // DeviceID; unplugging closes the phone's open connections.
    void plug(const QString &udid);
    void unplug(const QString &udid);
    bool isPlugged(const QString &udid) const;
    // The current usbmuxd DeviceID, 0 while unplugged.
    quint32 deviceId(const QString &udid) const;

    // The address book.
    RecordMap records(const QString &udid) const;
    void setRecords(const QString &udid, const RecordMap &records);
    // Serialises the phone's download batches now (as the current behaviour cuts them), so that
    // a later download sends them without building them; kept until the records change.
    void prepareDownload(const QString &udid);

    // Behaviour, changeable at any time; a conversation reads it at each step.
    void setSyncBehaviour(const QString &udid, const SyncBehaviour &behaviour);
    void setDeviceLinkVersion(const QString &udid, int major);
    void setPaired(const QString &udid, bool paired, const QString &pairError = QString());
    void setFailingServices(const QString &udid, const QStringList &services);

    // Every message the phone received on its sync service, oldest first, as QVariant trees
    // (array -> QVariantList, dict -> QVariantMap, date -> QDateTime UTC, data -> QByteArray,
    // integer -> qint64, string -> QString, bool -> bool, real -> double).
    QVariantList receivedMessages(const QString &udid) const;
    // The "Request" of every lockdownd request the phone received, oldest first.
    QStringList lockdownRequests(const QString &udid) const;
    // Departures from the protocol the phone noticed (a message out of order, an item naming a
    // contact it does not know, a malformed message). Empty when the computer behaved.
    QStringList protocolErrors(const QString &udid) const;
    void clearLog(const QString &udid);

    // Waits until no lockdownd or sync service connection is open (the computer has hung up and
    // the phone has handled everything it was sent). False on timeout.
    bool waitForIdle(int timeoutMs = 5000) const;

    // Called on a simulator thread when a sync connection that changed a phone's address book
    // has ended (hung up by either side, or closed by unplug() or stop()): once per connection,
    // however many batches it uploaded.
    void setChangeCallback(std::function<void(const QString &udid)> callback);

private:
    std::unique_ptr<Server> m_server;
};

} // namespace phonesim
