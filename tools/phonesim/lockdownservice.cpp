/*
 * Serves one lockdown connection of a simulated phone. serveLockdown reads one framed XML plist
 * request, builds a reply dictionary that always echoes the request's name, and writes that reply
 * back, looping until a read or write fails. Each request is logged and handled while the server's
 * mutex is held; the reply is written after the lock is released. Session state belongs to the
 * connection: StartSession with the paired HostID opens it and StopSession closes it. Only an open
 * session may read or write values outside the global domain.
 */
#include "tools/phonesim/plist.h"
#include "tools/phonesim/server.h"

#include <QUuid>

// lockdownd on port 62078: one XML plist request per frame, one reply per request.

namespace phonesim {

namespace {

// The only service StartService will start.
const QString kMobileSync = QStringLiteral("com.apple.mobilesync");

// The public key a phone shows a computer it is not paired with; libimobiledevice builds the
// pairing certificates from it.
const QByteArray kDevicePublicKey =
    "-----BEGIN RSA PUBLIC KEY-----\n"
    "MIIBCgKCAQEA4KvWnjZ/OWa4srwhRz2nVW5gW66sc7hWvAq7sDecUfSKEa4MphJD\n"
    "cw1v/MLdPmpTMDZvD7IGKd8gd8eXjtHyICk87DvDnFD/k5G+HqEUzMQqYNxY6e4o\n"
    "M5CZ3zP2+a4R6Z+tzUGVpo+8edfbX9Q2WqXwIXk1vpzWGME6SqSbdvvTk3V8SdWh\n"
    "Q+SFaXpXsKxzlSXNM//rDQoxrSBwKu0wPEX7LeyeppAiE0+fhi9t2jzTUBIa0Si8\n"
    "vUXsQeMHUlo329aJZkpsn5i/3/M050GIZ2HM8/gJIF9mNkA8WLDFE/7VsUmEV5J3\n"
    "OhIujVJK5Mp3NMIsEPx2XvBGTsEh8dhlewIDAQAB\n"
    "-----END RSA PUBLIC KEY-----\n";

// Echoes the request's Domain and Key into the reply, as lockdownd does.
void echoDomainAndKey(const QVariantMap &request, QVariantMap &reply)
{
    // Empty or absent fields are not echoed.
    for (const QString &name : {QStringLiteral("Domain"), QStringLiteral("Key")}) {
        const QString value = request.value(name).toString();
        if (!value.isEmpty()) {
            reply.insert(name, value);
        }
    }
}

// Values outside the global domain are settings that only a session may read or write.
bool needsSession(const QVariantMap &request, bool inSession, QVariantMap &reply)
{
    // Returns true, after writing SessionInactive into the reply, only for a named domain outside
    // a session; requests for the global domain pass without a session.
    if (inSession || request.value(QStringLiteral("Domain")).toString().isEmpty()) {
        return false;
    }
    reply.insert(QStringLiteral("Error"), QStringLiteral("SessionInactive"));
    return true;
}

// An empty Key returns the whole domain. DevicePublicKey in the global domain is answered from the
// fixed key. An unknown key gives MissingValue, and so does any key in an unknown domain, because
// that domain reads as an empty map.
void getValue(const PhoneState &phone, const QVariantMap &request, QVariantMap &reply)
{
    const QString key = request.value(QStringLiteral("Key")).toString();
    const QString domain = request.value(QStringLiteral("Domain")).toString();
    echoDomainAndKey(request, reply);
    const QVariantMap values =
        domain.isEmpty() ? phone.config.lockdownValues() : phone.config.domains.value(domain);
    if (key.isEmpty()) {
        reply.insert(QStringLiteral("Value"), values);
    } else if (key == QLatin1String("DevicePublicKey") && domain.isEmpty()) {
        reply.insert(QStringLiteral("Value"), kDevicePublicKey);
    } else if (values.contains(key)) {
        reply.insert(QStringLiteral("Value"), values.value(key));
    } else {
        reply.insert(QStringLiteral("Error"), QStringLiteral("MissingValue"));
    }
}

void setValue(PhoneState &phone, const QVariantMap &request, QVariantMap &reply)
{
    const QString key = request.value(QStringLiteral("Key")).toString();
    const QString domain = request.value(QStringLiteral("Domain")).toString();
    echoDomainAndKey(request, reply);
    // The global domain holds the phone's identity, which a computer cannot change.
    if (domain.isEmpty() || key.isEmpty() || !request.contains(QStringLiteral("Value"))) {
        reply.insert(QStringLiteral("Error"), QStringLiteral("SetProhibited"));
        return;
    }
    // Creates the domain on its first write, so a later GetValue in the same domain reads the
    // value back.
    phone.config.domains[domain].insert(key, request.value(QStringLiteral("Value")));
    reply.insert(QStringLiteral("Result"), QStringLiteral("Success"));
}

// HostID from the stored pair record, which StartSession compares against the HostID in the
// request.
QString pairedHostId(const PhoneState &phone)
{
    return Plist::parse(phone.pairRecord)
        .toVariant()
        .toMap()
        .value(QStringLiteral("HostID"))
        .toString();
}

} // namespace

void serveLockdown(Server &server, SocketIo &io, const std::shared_ptr<PhoneState> &phone)
{
    bool inSession = false;
    for (;;) {
        const std::optional<QByteArray> frame = io.readFrame(SocketIo::kWaitForever);
        if (!frame) {
            return;
        }
        const QVariantMap request = Plist::parse(*frame).toVariant().toMap();
        const QString name = request.value(QStringLiteral("Request")).toString();
        // Every reply carries the request's name, errors included.
        QVariantMap reply = {{QStringLiteral("Request"), name}};
        const auto fail = [&reply](const char *error) {
            reply.insert(QStringLiteral("Error"), QString::fromLatin1(error));
        };
        {
            std::lock_guard<std::mutex> lock(server.mutex());
            // Logged before dispatch, so unknown requests appear in the log too.
            phone->lockdownLog.append(name);
            if (name == QLatin1String("QueryType")) {
                reply.insert(QStringLiteral("Type"), QStringLiteral("com.apple.mobile.lockdown"));
            } else if (name == QLatin1String("GetValue")) {
                if (!needsSession(request, inSession, reply)) {
                    getValue(*phone, request, reply);
                }
            } else if (name == QLatin1String("SetValue")) {
                if (!needsSession(request, inSession, reply)) {
                    setValue(*phone, request, reply);
                }
            } else if (name == QLatin1String("StartSession")) {
                const QString hostId = request.value(QStringLiteral("HostID")).toString();
                // A missing pair record, or a HostID other than the paired one, is refused before
                // any configured session error is considered.
                if (phone->pairRecord.isEmpty() || hostId != pairedHostId(*phone)) {
                    fail("InvalidHostID");
                } else if (!phone->config.sessionError.isEmpty()) {
                    reply.insert(QStringLiteral("Error"), phone->config.sessionError);
                } else {
                    // Each session gets a fresh uppercase UUID; SSL stays off, so the connection's
                    // traffic remains plain.
                    reply.insert(QStringLiteral("SessionID"),
                                 QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
                    reply.insert(QStringLiteral("EnableSessionSSL"), false);
                    inSession = true;
                }
            } else if (name == QLatin1String("StopSession")) {
                inSession = false;
                reply.insert(QStringLiteral("Result"), QStringLiteral("Success"));
            } else if (name == QLatin1String("StartService")) {
                const QString service = request.value(QStringLiteral("Service")).toString();
                // Refused unless the service is mobilesync, is not configured to fail and the
                // phone has a device id; otherwise the server allocates the port that the reply
                // returns.
                if (service != kMobileSync || phone->config.failingServices.contains(service) ||
                    !phone->deviceId) {
                    fail("InvalidService");
                } else {
                    reply.insert(QStringLiteral("Service"), service);
                    reply.insert(QStringLiteral("Port"),
                                 uint(server.allocateServicePort(*phone, service)));
                    reply.insert(QStringLiteral("EnableServiceSSL"), false);
                }
            } else if (name == QLatin1String("ValidatePair")) {
                // Succeeds for any stored pair record, without comparing host ids.
                if (phone->pairRecord.isEmpty()) {
                    fail("InvalidHostID");
                } else {
                    reply.insert(QStringLiteral("Result"), QStringLiteral("Success"));
                }
            } else if (name == QLatin1String("Pair")) {
                // A configured pairError is returned as the error; otherwise the reply carries a
                // fixed 32-byte escrow bag.
                if (!phone->config.pairError.isEmpty()) {
                    reply.insert(QStringLiteral("Error"), phone->config.pairError);
                } else {
                    reply.insert(QStringLiteral("EscrowBag"), QByteArray(32, '\x5a'));
                }
            } else {
                fail("InvalidRequest");
            }
        }
        // A failed write ends the connection, just as a failed read does.
        if (!io.writeFrame(Plist::fromVariant(reply).toXml())) {
            return;
        }
    }
}

} // namespace phonesim
