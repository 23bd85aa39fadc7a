#include "devicelink/iosdevicelinkchannel.h"

#include <libimobiledevice/mobilesync.h>

namespace {

// DeviceLink majors this channel speaks: iOS 14 and later offer 400, older phones 300.
bool isSupportedVersion(quint64 major)
{
    return major == 300 || major == 400;
}

} // namespace

IOSDeviceLinkChannel::~IOSDeviceLinkChannel()
{
    close();
}

int IOSDeviceLinkChannel::open(idevice_t device, lockdownd_service_descriptor_t service)
{
    close();
    const int result = property_list_service_client_new(device, service, &m_client);
    if (result != PROPERTY_LIST_SERVICE_E_SUCCESS) {
        m_client = nullptr;
        return result;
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
    if (messageName(offer) != QLatin1String("DLMessageVersionExchange") || !offer.item(1).isUint())
        return MOBILESYNC_E_PLIST_ERROR;
    const quint64 major = offer.item(1).toUint();
    if (!isSupportedVersion(major))
        return MOBILESYNC_E_BAD_VERSION;

    result = send(message({PlistNode::fromString(QStringLiteral("DLMessageVersionExchange")),
                           PlistNode::fromString(QStringLiteral("DLVersionsOk")),
                           PlistNode::fromUint(major)}));
    if (result != 0)
        return result;

    PlistNode ready;
    result = receive(ready);
    if (result != 0)
        return result;
    return messageName(ready) == QLatin1String("DLMessageDeviceReady") ? 0 : MOBILESYNC_E_NOT_READY;
}

int IOSDeviceLinkChannel::send(const PlistNode &message)
{
    if (!m_client)
        return PROPERTY_LIST_SERVICE_E_INVALID_ARG;
    return property_list_service_send_binary_plist(m_client, message.node());
}

int IOSDeviceLinkChannel::receive(PlistNode &message)
{
    if (!m_client)
        return PROPERTY_LIST_SERVICE_E_INVALID_ARG;
    return property_list_service_receive_plist(m_client, message.nodeSlot());
}

void IOSDeviceLinkChannel::close()
{
    if (!m_client)
        return;
    // A phone that has already hung up cannot hear the goodbye; the channel is freed regardless.
    send(message({PlistNode::fromString(QStringLiteral("DLMessageDisconnect")),
                  PlistNode::fromString(QStringLiteral("All done, thanks for the memories"))}));
    property_list_service_client_free(m_client);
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
    return message.item(0).toString();
}
