/*
 * Tests open devices and their lockdown sessions through these helpers and get owning handles
 * back, so every libimobiledevice object is released when its handle leaves scope, on failure
 * paths too. openDevice() and openLockdown() always return a handle, empty when opening failed,
 * and hand back the library's error code only when the caller asks for it.
 */
#pragma once

// Shared pieces of the simulated phone's tests: the UDIDs of the phones they talk to, and owning
// handles for the libimobiledevice objects the tests open. The running simulator is the one all
// tests share (tests/support/phonefixture.h).

#include "tests/support/phonefixture.h"
#include "tools/phonesim/phonesimulator.h"
#include "tools/phonesim/plist.h"

#include <QtTest>

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include <memory>

namespace phonetest {

using phonefixture::phoneConfig;
using phonefixture::SimulatedPhones;

// Two UDIDs of different shapes, one with a dash, one of 40 hexadecimal digits.
inline const QString kUdidA = QStringLiteral("00008110-001A2B3C4D5E801E");
inline const QString kUdidB = QStringLiteral("6c1f9a5e2b7d4e8f0a3c5b7d9e1f2a4c6b8d0e2f");

struct DeviceDeleter
{
    // Each deleter calls the library's own free function for its type.
    void operator()(idevice_private *device) const { idevice_free(device); }
};
using Device = std::unique_ptr<idevice_private, DeviceDeleter>;

struct LockdownDeleter
{
    void operator()(lockdownd_client_private *client) const { lockdownd_client_free(client); }
};
using Lockdown = std::unique_ptr<lockdownd_client_private, LockdownDeleter>;

struct ServiceDeleter
{
    void operator()(lockdownd_service_descriptor *service) const
    {
        lockdownd_service_descriptor_free(service);
    }
};
using ServiceDescriptor = std::unique_ptr<lockdownd_service_descriptor, ServiceDeleter>;

struct PlistDeleter
{
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

inline Device openDevice(const QString &udid, idevice_error_t *error = nullptr)
{
    idevice_t device = nullptr;
    // On failure `device` stays null, so the returned handle is empty.
    const idevice_error_t result = idevice_new(&device, udid.toUtf8().constData());
    if (error) {
        *error = result;
    }
    return Device(device);
}

inline Lockdown openLockdown(idevice_t device, lockdownd_error_t *error = nullptr)
{
    lockdownd_client_t client = nullptr;
    // The handshake is part of opening, so an empty handle also covers a failed handshake.
    const lockdownd_error_t result =
        lockdownd_client_new_with_handshake(device, &client, "merivane-phonesim-test");
    if (error) {
        *error = result;
    }
    return Lockdown(client);
}

} // namespace phonetest
