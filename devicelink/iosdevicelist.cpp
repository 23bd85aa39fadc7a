/*
 * Lists the phones attached through usbmuxd and describes each one. connectedPhones first collects
 * the distinct acceptable UDIDs of USB connections and frees usbmuxd's list. Only then does it
 * call describePhone for each UDID. describePhone opens its own device handle, reads the name over
 * a client without a handshake, and asks usbmuxd for a pair record. Only with a pair record does
 * it try a handshaked session, whose success sets trusted.
 */
#include "devicelink/iosdevicelist.h"

#include "devicelink/iosdevicelinkchannel.h"
#include "devicelink/plistnode.h"

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <usbmuxd.h>

#include <QRegularExpression>

#include <cstdlib>
#include <stdexcept>

namespace {

ConnectedPhone describePhone(const QString &udid)
{
    ConnectedPhone phone;
    phone.udid = udid;
    idevice_t newDevice = nullptr;
    // A phone that cannot be opened still appears, with only its udid set and paired and trusted
    // false.
    if (idevice_new_with_options(&newDevice, udid.toUtf8().constData(), IDEVICE_LOOKUP_USBMUX) !=
        IDEVICE_E_SUCCESS)
        return phone;
    const IdeviceHandle device(newDevice);

    // The name is readable before any pairing.
    lockdownd_client_t plain = nullptr;
    if (lockdownd_client_new(device.get(), &plain, "merivane-cli") == LOCKDOWN_E_SUCCESS) {
        const LockdownClientHandle client(plain);
        PlistNode name;
        if (lockdownd_get_value(client.get(), nullptr, "DeviceName", name.nodeSlot()) ==
                LOCKDOWN_E_SUCCESS &&
            name.isString())
            phone.name = name.toString();
    }

    char *record = nullptr;
    uint32_t recordSize = 0;
    // Only the result code is used. The record is freed at once, and std::free on the null pointer
    // left by a failed read does nothing.
    phone.paired = usbmuxd_read_pair_record(udid.toUtf8().constData(), &record, &recordSize) == 0;
    std::free(record);
    // Only a paired phone is asked for a session: the handshake would otherwise start pairing
    // and show the Trust question on the phone.
    if (phone.paired) {
        lockdownd_client_t session = nullptr;
        phone.trusted = lockdownd_client_new_with_handshake(device.get(), &session,
                                                            "merivane-cli") == LOCKDOWN_E_SUCCESS;
        // The temporary handle frees the session straight away. When the handshake failed, session
        // may be null, and unique_ptr does not call its deleter on null.
        LockdownClientHandle(session).reset();
    }
    return phone;
}

} // namespace

QList<ConnectedPhone> connectedPhones()
{
    idevice_info_t *devices = nullptr;
    int count = 0;
    if (idevice_get_device_list_extended(&devices, &count) != IDEVICE_E_SUCCESS)
        throw std::runtime_error("usbmuxd cannot be reached: no phone can be seen.");
    QStringList udids;
    for (int i = 0; i < count; ++i) {
        if (devices[i]->conn_type != CONNECTION_USBMUXD)
            continue;
        const QString udid = QString::fromUtf8(devices[i]->udid);
        if (isAcceptableUdid(udid) && !udids.contains(udid))
            udids.append(udid);
    }
    idevice_device_list_extended_free(devices);

    QList<ConnectedPhone> phones;
    for (const QString &udid : udids)
        phones.append(describePhone(udid));
    return phones;
}

bool isAcceptableUdid(const QString &udid)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]+$"));
    return pattern.match(udid).hasMatch();
}
