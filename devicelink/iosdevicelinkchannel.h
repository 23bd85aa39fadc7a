#pragma once

#include "devicelink/plistnode.h"

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/property_list_service.h>
#include <libimobiledevice/service.h>

#include <initializer_list>
#include <memory>
#include <type_traits>

// Owning handles of libimobiledevice objects, freed with the library's own calls.
struct IdeviceDeleter
{
    void operator()(idevice_t device) const { idevice_free(device); }
};
struct LockdownClientDeleter
{
    void operator()(lockdownd_client_t client) const { lockdownd_client_free(client); }
};
struct ServiceDescriptorDeleter
{
    void operator()(lockdownd_service_descriptor_t service) const
    {
        lockdownd_service_descriptor_free(service);
    }
};
using IdeviceHandle = std::unique_ptr<std::remove_pointer_t<idevice_t>, IdeviceDeleter>;
using LockdownClientHandle =
    std::unique_ptr<std::remove_pointer_t<lockdownd_client_t>, LockdownClientDeleter>;
using ServiceDescriptorHandle =
    std::unique_ptr<std::remove_pointer_t<lockdownd_service_descriptor_t>,
                    ServiceDescriptorDeleter>;

// A DeviceLink channel on a started service: it opens the service, holds the version exchange
// (DeviceLink 300 and 400), then moves whole property lists. Closing it says DLMessageDisconnect
// to the phone. Results are property_list_service codes: 0 for success, negative for a failure.
//
// It frames the lists itself (a 4-byte big-endian length, then the list) rather than through
// property_list_service_receive_plist, so that what a phone sends is checked before libplist
// parses it (plistcheck.h): a refused message gives PROPERTY_LIST_SERVICE_E_PLIST_ERROR and
// fault() says why.
class IOSDeviceLinkChannel
{
public:
    IOSDeviceLinkChannel() = default;
    ~IOSDeviceLinkChannel();
    IOSDeviceLinkChannel(const IOSDeviceLinkChannel &) = delete;
    IOSDeviceLinkChannel &operator=(const IOSDeviceLinkChannel &) = delete;

    // Connects to the service and waits until the phone is ready. A failure leaves the channel
    // closed.
    int open(idevice_t device, lockdownd_service_descriptor_t service);
    bool isOpen() const { return m_client != nullptr; }
    // Sends one message in binary form.
    int send(const PlistNode &message);
    // Receives one message into an owning node (empty on failure).
    int receive(PlistNode &message);
    // Why the last message received was refused; empty when it was not.
    QString fault() const { return m_fault; }
    void close();

    // The message in the bytes of one frame (binary or XML), checked before libplist parses
    // it; empty, with the reason in `fault`, when it is refused.
    static PlistNode parseMessage(QByteArray bytes, QString &fault);
    // A message array built from its elements.
    static PlistNode message(std::initializer_list<PlistNode> elements);
    // Element 0 of a message as a string; empty when the message is not an array or element 0
    // is not a string.
    static QString messageName(const PlistNode &message);

private:
    int exchangeVersions();
    int receiveBytes(char *into, uint32_t size);

    service_client_t m_client = nullptr;
    QString m_fault;
};
