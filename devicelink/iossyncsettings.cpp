/*
 * Reads and changes the phone's lockdown settings that decide whether contacts sync with a
 * computer. contactSync and allowContactSync read the DisableTethered flag of the tethered-sync
 * Contacts setting, and allowContactSync writes it back cleared when it is set; contactsInICloud
 * searches the data-sync Contacts setting for any string naming iCloud. Every read goes through
 * value, which gives an empty node when the read fails or the tree is malformed.
 * openLockdownSession and lockdownError also serve the sync session, to open the device and to add
 * user advice to lockdown failures.
 */
#include "devicelink/iossyncsettings.h"

#include "devicelink/plistcheck.h"

namespace {

constexpr char tetheredSyncDomain[] = "com.apple.mobile.tethered_sync";
constexpr char dataSyncDomain[] = "com.apple.mobile.data_sync";
constexpr char contactsKey[] = "Contacts";
constexpr char disableTetheredKey[] = "DisableTethered";

// DisableTethered as the phone keeps it: a boolean, or an integer on older phones. Empty when
// the setting is not there or holds something else.
PlistNode disableTethered(const PlistNode &setting)
{
    const PlistNode flag = setting.value(disableTetheredKey);
    // Any other type, such as a string, gives an empty node, which contactSync reports as NotSet.
    return flag.isBool() || flag.isUint() ? flag : PlistNode();
}

bool namesICloud(const PlistNode &node)
{
    if (node.isString())
        return node.toString().contains(QLatin1String("icloud"), Qt::CaseInsensitive);
    // Arrays and dictionaries are searched to any depth; any other leaf type names nothing.
    for (int i = 0; i < node.arraySize(); ++i) {
        if (namesICloud(node.item(i)))
            return true;
    }
    for (const auto &entry : node.entries()) {
        if (namesICloud(entry.second))
            return true;
    }
    return false;
}

} // namespace

QString lockdownAdvice(int code)
{
    switch (code) {
    case LOCKDOWN_E_PASSWORD_PROTECTED:
        return QCoreApplication::translate("IOSSyncSettings", "IDS_IOS_LOCKED_UNLOCK_IT");
    case LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING:
        return QCoreApplication::translate("IOSSyncSettings", "IDS_IOS_TRUST_DIALOG_TAP_TRUST");
    case LOCKDOWN_E_USER_DENIED_PAIRING:
        return QCoreApplication::translate("IOSSyncSettings", "IDS_IOS_TRUST_DENIED_PLUG_AGAIN");
    case LOCKDOWN_E_MISSING_HOST_ID:
    case LOCKDOWN_E_INVALID_HOST_ID:
    case LOCKDOWN_E_MISSING_PAIR_RECORD:
    case LOCKDOWN_E_INVALID_PAIR_RECORD:
        return QCoreApplication::translate("IOSSyncSettings", "IDS_IOS_NOT_PAIRED_PLUG_AGAIN");
    default:
        // For other codes lockdownError gives only the bare code.
        return QString();
    }
}

std::runtime_error lockdownError(const char *what, int code)
{
    QString message = QStringLiteral("%1, error:%2.").arg(QLatin1String(what)).arg(code);
    const QString advice = lockdownAdvice(code);
    // The advice goes on its own line after "what, error:N.".
    if (!advice.isEmpty())
        message += QLatin1Char('\n') + advice;
    return std::runtime_error(message.toUtf8().toStdString());
}

void openLockdownSession(const QString &udid, const char *label, IdeviceHandle &device,
                         LockdownClientHandle &lockdown)
{
    idevice_t newDevice = nullptr;
    const int deviceResult = idevice_new(&newDevice, udid.toUtf8().constData());
    if (deviceResult != IDEVICE_E_SUCCESS)
        throw std::runtime_error(QStringLiteral("failed to connect to device, error:%1.")
                                     .arg(deviceResult)
                                     .toUtf8()
                                     .toStdString());
    // Handed to the caller's handle before the lockdown step, so a failure there still frees the
    // device.
    device.reset(newDevice);

    lockdownd_client_t client = nullptr;
    const int lockdownResult = lockdownd_client_new_with_handshake(device.get(), &client, label);
    if (lockdownResult != LOCKDOWN_E_SUCCESS)
        throw lockdownError("failed to create lockdownd client", lockdownResult);
    lockdown.reset(client);
}

IOSSyncSettings::IOSSyncSettings(const QString &udid)
{
    openLockdownSession(udid, "merivane-settings", m_device, m_lockdown);
}

PlistNode IOSSyncSettings::value(const char *domain, const char *key) const
{
    PlistNode result;
    // A failed read is treated the same as a setting that is not there.
    if (lockdownd_get_value(m_lockdown.get(), domain, key, result.nodeSlot()) != LOCKDOWN_E_SUCCESS)
        return PlistNode();
    // Walked below (namesICloud): a value libplist would fail an assertion on reads as absent.
    if (!plistcheck::treeFault(result.node()).isEmpty())
        return PlistNode();
    return result;
}

IOSSyncSettings::ContactSync IOSSyncSettings::contactSync() const
{
    // The flag refers into the setting, which must outlive it.
    const PlistNode setting = value(tetheredSyncDomain, contactsKey);
    const PlistNode flag = disableTethered(setting);
    if (flag.isBool())
        return flag.toBool() ? ContactSync::Disabled : ContactSync::Allowed;
    if (flag.isUint())
        return flag.toUint() != 0 ? ContactSync::Disabled : ContactSync::Allowed;
    return ContactSync::NotSet;
}

void IOSSyncSettings::allowContactSync()
{
    const PlistNode setting = value(tetheredSyncDomain, contactsKey);
    const PlistNode flag = disableTethered(setting);
    // An integer flag of 1 counts as disabled, as does a boolean true.
    const bool disabled = flag.isBool() ? flag.toBool() : flag.toUint() != 0;
    // Nothing is written when the flag is absent or already allows syncing.
    if (flag.isNone() || !disabled)
        return;

    // lockdownd_set_value takes the value over: it goes into the request, which the library
    // frees. The copy is therefore not owned here.
    PlistNode allowed = PlistNode::copyOf(setting, false);
    // The flag keeps its type, false for a boolean and 0 for an integer; the setting's other keys
    // stay as the copy holds them.
    allowed.insert(QLatin1String(disableTetheredKey),
                   flag.isBool() ? PlistNode::fromBool(false) : PlistNode::fromUint(0));
    const int result =
        lockdownd_set_value(m_lockdown.get(), tetheredSyncDomain, contactsKey, allowed.node());
    if (result != LOCKDOWN_E_SUCCESS)
        throw lockdownError("failed to allow contact sync on the device", result);
}

bool IOSSyncSettings::contactsInICloud() const
{
    const PlistNode sources = value(dataSyncDomain, contactsKey);
    // A name in either key counts; a missing setting gives empty nodes, which name nothing.
    return namesICloud(sources.value("Sources")) || namesICloud(sources.value("AccountNames"));
}
