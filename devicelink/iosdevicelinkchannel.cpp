/*
 * Speaks DeviceLink over a lockdown service connection. Each message is a property list array
 * framed as a 4-byte big-endian length followed by the binary or XML list. open creates the
 * service client, then runs the handshake: the phone offers a version, the channel echoes it with
 * DLVersionsOk, and the phone answers DLMessageDeviceReady. A failed handshake closes the client
 * again. Results are property list service or mobilesync codes with 0 for success, and receive
 * also leaves a text in m_fault for framing and parse faults.
 */
#include "devicelink/iosdevicelinkchannel.h"

#include <libimobiledevice/mobilesync.h>

#include <QtEndian>

#include <cstdlib>

namespace {

// As long as the library's own receive waits.
constexpr unsigned receiveTimeoutMs = 30000;
// A larger announced message is refused rather than allocated.
constexpr quint32 maxMessageSize = 256u << 20;

// The service layer's codes as the property list service reports them.
int listServiceError(service_error_t error)
{
    // Callers then see one family of codes; any service code not listed becomes the unknown error.
    switch (error) {
    case SERVICE_E_SUCCESS:
        return PROPERTY_LIST_SERVICE_E_SUCCESS;
    case SERVICE_E_INVALID_ARG:
        return PROPERTY_LIST_SERVICE_E_INVALID_ARG;
    case SERVICE_E_MUX_ERROR:
        return PROPERTY_LIST_SERVICE_E_MUX_ERROR;
    case SERVICE_E_SSL_ERROR:
        return PROPERTY_LIST_SERVICE_E_SSL_ERROR;
    case SERVICE_E_NOT_ENOUGH_DATA:
        return PROPERTY_LIST_SERVICE_E_NOT_ENOUGH_DATA;
    case SERVICE_E_TIMEOUT:
        return PROPERTY_LIST_SERVICE_E_RECEIVE_TIMEOUT;
    default:
        return PROPERTY_LIST_SERVICE_E_UNKNOWN_ERROR;
    }
}

// DeviceLink majors this channel speaks: iOS 14 and later offer 400, older phones 300.
bool isSupportedVersion(quint64 major)
{
    // Any other major makes exchangeVersions fail with MOBILESYNC_E_BAD_VERSION before anything is
    // sent.
    return major == 300 || major == 400;
}

} // namespace

IOSDeviceLinkChannel::~IOSDeviceLinkChannel()
{
    close();
}

int IOSDeviceLinkChannel::open(idevice_t device, lockdownd_service_descriptor_t service)
{
    // Reopening first sends the old connection its disconnect and frees it.
    close();
    const service_error_t result = service_client_new(device, service, &m_client);
    if (result != SERVICE_E_SUCCESS) {
        // Cleared so that, after a failed open, send and receive return the invalid-argument code.
        m_client = nullptr;
        return listServiceError(result);
    }
    const int exchange = exchangeVersions();
    if (exchange != 0)
        close();
    return exchange;
}

int IOSDeviceLinkChannel::exchangeVersions()
{
    PlistNode offer;
    int result = receive(offer);
    if (result != 0)
        return result;
    // The offer must be an array that names the exchange first and holds an unsigned major second.
    if (messageName(offer) != QLatin1String("DLMessageVersionExchange") || !offer.item(1).isUint())
        return MOBILESYNC_E_PLIST_ERROR;
    const quint64 major = offer.item(1).toUint();
    if (!isSupportedVersion(major))
        return MOBILESYNC_E_BAD_VERSION;

    // The reply repeats the phone's own major, so each version is agreed to exactly as offered.
    result = send(message({PlistNode::fromString(QStringLiteral("DLMessageVersionExchange")),
                           PlistNode::fromString(QStringLiteral("DLVersionsOk")),
                           PlistNode::fromUint(major)}));
    if (result != 0)
        return result;

    PlistNode ready;
    result = receive(ready);
    if (result != 0)
        return result;
    // Any other third message means the phone did not finish the handshake.
    return messageName(ready) == QLatin1String("DLMessageDeviceReady") ? 0 : MOBILESYNC_E_NOT_READY;
}

int IOSDeviceLinkChannel::send(const PlistNode &message)
{
    if (!m_client || !message.node())
        return PROPERTY_LIST_SERVICE_E_INVALID_ARG;
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(message.node(), &bin, &length);
    // An empty serialization is freed and reported rather than framed as a zero-length message.
    if (!bin || length == 0) {
        std::free(bin);
        return PROPERTY_LIST_SERVICE_E_PLIST_ERROR;
    }
    // Length and list in one write: a phone reads the length with a single read.
    QByteArray frame(4, Qt::Uninitialized);
    // Example: a 300-byte list gets the header bytes 00 00 01 2C.
    qToBigEndian(length, frame.data());
    frame.append(bin, qsizetype(length));
    std::free(bin);
    // Judged by what went out, as the library's own send does: nothing is a connection
    // failure, part of it too little data.
    uint32_t sent = 0;
    service_send(m_client, frame.constData(), uint32_t(frame.size()), &sent);
    if (sent == 0)
        return PROPERTY_LIST_SERVICE_E_MUX_ERROR;
    return sent == uint32_t(frame.size()) ? PROPERTY_LIST_SERVICE_E_SUCCESS
                                          : PROPERTY_LIST_SERVICE_E_NOT_ENOUGH_DATA;
}

int IOSDeviceLinkChannel::receiveBytes(char *into, uint32_t size)
{
    uint32_t done = 0;
    // One receive may deliver only part of the wanted bytes, so reads repeat into the rest of the
    // buffer. A successful read of zero bytes ends the loop as a connection failure instead of
    // spinning.
    while (done < size) {
        uint32_t got = 0;
        const service_error_t result = service_receive_with_timeout(
            m_client, into + done, size - done, &got, receiveTimeoutMs);
        if (result != SERVICE_E_SUCCESS)
            return listServiceError(result);
        if (got == 0)
            return PROPERTY_LIST_SERVICE_E_MUX_ERROR;
        done += got;
    }
    return PROPERTY_LIST_SERVICE_E_SUCCESS;
}

int IOSDeviceLinkChannel::receive(PlistNode &message)
{
    // Reset first, so that a failed call leaves neither an earlier message nor an earlier fault
    // behind.
    m_fault.clear();
    message = PlistNode();
    if (!m_client)
        return PROPERTY_LIST_SERVICE_E_INVALID_ARG;
    char header[4];
    int result = receiveBytes(header, sizeof header);
    if (result != 0)
        return result;
    const quint32 length = qFromBigEndian<quint32>(header);
    // A length of zero, or more than 256 MiB, is refused before any buffer is allocated.
    if (length == 0 || length > maxMessageSize) {
        m_fault = QStringLiteral("message of %1 bytes").arg(length);
        return PROPERTY_LIST_SERVICE_E_PLIST_ERROR;
    }
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    result = receiveBytes(bytes.data(), length);
    if (result != 0)
        return result;
    message = parseMessage(bytes, m_fault);
    return message.node() ? PROPERTY_LIST_SERVICE_E_SUCCESS : PROPERTY_LIST_SERVICE_E_PLIST_ERROR;
}

PlistNode IOSDeviceLinkChannel::parseMessage(QByteArray bytes, QString &fault)
{
    // bytes is a copy, so the cleaning below does not touch the caller's data.
    if (bytes.startsWith("<?xml")) {
        // Phones have been seen to put control characters into XML lists; like the library,
        // read them as spaces.
        for (char &c : bytes) {
            // c >= 0 leaves bytes above 0x7F alone where char is signed, so UTF-8 text survives.
            if (c >= 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                c = ' ';
        }
    } else if (!bytes.startsWith("bplist00")) {
        fault = QStringLiteral("not a property list");
        return PlistNode();
    }
    return PlistNode::parse(bytes, fault);
}

void IOSDeviceLinkChannel::close()
{
    if (!m_client)
        return;
    // A phone that has already hung up cannot hear the goodbye; the channel is freed regardless.
    send(message({PlistNode::fromString(QStringLiteral("DLMessageDisconnect")),
                  PlistNode::fromString(QStringLiteral("All done, thanks for the memories"))}));
    service_client_free(m_client);
    m_client = nullptr;
}

PlistNode IOSDeviceLinkChannel::message(std::initializer_list<PlistNode> elements)
{
    PlistNode array = PlistNode::newArray();
    for (const PlistNode &element : elements)
        array.append(element);
    return array;
}

QString IOSDeviceLinkChannel::messageName(const PlistNode &message)
{
    // The first array element names the DeviceLink message, for example DLMessageDeviceReady.
    return message.item(0).toString();
}
