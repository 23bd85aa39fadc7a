#pragma once

#include "devicelink/iosdevicelinkchannel.h"
#include "devicelink/plistnode.h"

#include <QCoreApplication>
#include <QString>

#include <stdexcept>

// Reaching a phone's lockdownd, and the settings on the phone that decide whether a computer may
// sync its contacts.

// What a person can do about a lockdownd failure, in one sentence: unlock the phone, tap Trust,
// plug it in again. Empty for a code nobody can act on.
QString lockdownAdvice(int code);

// The failure of a lockdownd call: "<what>, error:<code>." and, on a line of its own, the advice
// for the code when there is one.
std::runtime_error lockdownError(const char *what, int code);

// Opens `udid` and a lockdownd session on it, labelled `label`. Throws std::runtime_error with
// "failed to connect to device, error:%1." or "failed to create lockdownd client, error:%1."
// (followed, on a line of its own, by the advice for the code when there is one).
void openLockdownSession(const QString &udid, const char *label, IdeviceHandle &device,
                         LockdownClientHandle &lockdown);

// The phone's settings for syncing contacts with a computer, read and written in a lockdownd
// session of its own, held from construction to destruction:
// - com.apple.mobile.tethered_sync / Contacts, {"DisableTethered": bool (integer 0/1 on older
//   phones), "SyncingOS": ...}: while DisableTethered holds, the phone refuses a computer that
//   sends it contacts;
// - com.apple.mobile.data_sync / Contacts, {"Sources": ..., "AccountNames": ...}: where the
//   phone keeps its contacts; with iCloud there, it refuses to sync them with a computer.
// Failures throw std::runtime_error with a UTF-8 message. Used on one thread.
class IOSSyncSettings
{
    Q_DECLARE_TR_FUNCTIONS(IOSSyncSettings)

public:
    enum class ContactSync {
        NotSet,   // the phone holds no such setting (it never synced with a computer)
        Allowed,  // DisableTethered false or 0
        Disabled, // DisableTethered true or non-zero
    };

    // Connects as openLockdownSession() does.
    explicit IOSSyncSettings(const QString &udid);

    ContactSync contactSync() const;
    // Sets DisableTethered to false, in the type the phone keeps it in (false, or the integer 0)
    // and leaves every other entry of the setting as it was. Does nothing unless contactSync()
    // is Disabled.
    void allowContactSync();
    // Whether the phone keeps its contacts in iCloud: an entry of "Sources" or "AccountNames"
    // names iCloud.
    bool contactsInICloud() const;

private:
    // The value of `key` in `domain`; empty when the phone has none.
    PlistNode value(const char *domain, const char *key) const;

    // Freed in reverse: the lockdown client (which stops the session), then the device.
    IdeviceHandle m_device;
    LockdownClientHandle m_lockdown;
};
