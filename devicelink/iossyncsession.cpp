/*
 * Drives the mobilesync conversation with one phone. connect opens the device, lockdown client,
 * service and channel, then frees the lockdown client; the sync operations then run over that
 * channel. getAllRecords, processChanges and clearAllRecords each begin with startExchange, which
 * asks to sync the data class with the stored anchors and throws unless the phone agrees. send and
 * receive wrap every channel call and turn a non-zero result into a std::runtime_error naming the
 * message involved, so callers deal with one exception type.
 */
#include "devicelink/iossyncsession.h"

#include "devicelink/iossyncsettings.h"

#include <libimobiledevice/mobilesync.h>

#include <stdexcept>

namespace {

// Fills the last parameter of messages that have nothing to put there.
constexpr char emptyParameter[] = "___EmptyParameterString___";

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toUtf8().toStdString());
}

[[noreturn]] void failWithCode(const char *what, int code)
{
    // Gives messages such as "failed to send DLMessagePing, error:N.".
    fail(QStringLiteral("%1, error:%2.").arg(QLatin1String(what)).arg(code));
}

PlistNode str(const QString &text)
{
    return PlistNode::fromString(text);
}

PlistNode str(const char *text)
{
    return PlistNode::fromString(QLatin1String(text));
}

} // namespace

IOSSyncHandler::~IOSSyncHandler() = default;

void IOSSyncHandler::recordsComplete() {}

IOSSyncXMLSaverEntryHandler::IOSSyncXMLSaverEntryHandler(const QString &fileName) : m_file(fileName)
{
    // Truncate discards whatever an earlier run left in the file.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write %1: %2").arg(fileName, m_file.errorString()));
}

void IOSSyncXMLSaverEntryHandler::handleRecords(PlistNode records)
{
    // A short write throws, so a partly written file is reported rather than kept silently.
    const QByteArray bytes = records.toXml().toUtf8() + "\r\n";
    if (m_file.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString()));
}

IOSSyncSession::IOSSyncSession(const QString &udid, const IOSSyncAnchors &anchors)
    : m_udid(udid), m_dataClass(anchors.dataClass), m_deviceAnchor(anchors.deviceAnchor),
      m_computerAnchor(anchors.computerAnchor)
{}

IOSSyncSession::~IOSSyncSession() = default;

QString IOSSyncSession::deviceName() const
{
    return m_deviceName;
}

void IOSSyncSession::connect()
{
    // A second connect starts afresh; the channel goes before the device it runs on.
    m_mobilesync.close();
    m_service.reset();
    m_lockdown.reset();
    m_device.reset();
    // Cleared so that a failed reconnect does not keep reporting the previous phone's name.
    m_deviceName.clear();

    openLockdownSession(m_udid, "eds-to-idevice", m_device, m_lockdown);

    // A phone without a name still syncs; its name simply stays empty.
    PlistNode values;
    // Null domain and key ask for the whole top-level dictionary; the result code is ignored
    // because a failed read leaves values not a dictionary, which the check below handles.
    lockdownd_get_value(m_lockdown.get(), nullptr, nullptr, values.nodeSlot());
    if (values.isDict())
        m_deviceName = values.value(QStringLiteral("DeviceName")).toString();

    lockdownd_service_descriptor_t descriptor = nullptr;
    const int serviceResult =
        lockdownd_start_service(m_lockdown.get(), MOBILESYNC_SERVICE_NAME, &descriptor);
    if (serviceResult != LOCKDOWN_E_SUCCESS)
        throw lockdownError("failed to start com.apple.mobilesync service", serviceResult);
    // The descriptor is given to its handle right after it exists, so a later throw still frees
    // it.
    m_service.reset(descriptor);

    const int channelResult = m_mobilesync.open(m_device.get(), m_service.get());
    if (channelResult != 0)
        failWithCode("failed to create mobilesync client", channelResult);

    // The channel runs on the device and the service; the lockdown client is freed once the
    // service is started.
    m_lockdown.reset();
}

void IOSSyncSession::send(const PlistNode &message, const char *name)
{
    const int result = m_mobilesync.send(message);
    if (result != 0)
        failWithCode(QByteArray("failed to send ").append(name).constData(), result);
}

PlistNode IOSSyncSession::receive(const char *afterName)
{
    PlistNode message;
    const int result = m_mobilesync.receive(message);
    // A fault text means the phone's message could not be parsed; it is reported before the bare
    // result code.
    if (result != 0 && !m_mobilesync.fault().isEmpty())
        fail(QStringLiteral("The device sent a malformed message after %1: %2.")
                 .arg(QLatin1String(afterName), m_mobilesync.fault()));
    if (result != 0)
        failWithCode(QByteArray("failed to get response after sent ").append(afterName).constData(),
                     result);
    return message;
}

// The message [name, dataClass].
PlistNode IOSSyncSession::request(const char *name)
{
    return IOSDeviceLinkChannel::message({str(name), str(m_dataClass)});
}

void IOSSyncSession::ping()
{
    send(IOSDeviceLinkChannel::message(
             {str("DLMessagePing"), str("Preparing to get changes for device")}),
         "DLMessagePing");
}

void IOSSyncSession::startExchange()
{
    send(IOSDeviceLinkChannel::message({str("SDMessageSyncDataClassWithDevice"), str(m_dataClass),
                                        str(m_deviceAnchor), str(m_computerAnchor),
                                        PlistNode::fromUint(106)}),
         "SDMessageSyncDataClassWithDevice");
    // The reply's name decides: a refusal carries its reason at index 2, and any other unexpected
    // name fails without one.
    const PlistNode reply = receive("SDMessageSyncDataClassWithDevice");
    const QString name = IOSDeviceLinkChannel::messageName(reply);
    if (name == QLatin1String("SDMessageRefuseToSyncDataClassWithComputer"))
        fail(QStringLiteral("Device refused synchronization. Reason: %1.")
                 .arg(reply.item(2).toString()));
    if (name != QLatin1String("SDMessageSyncDataClassWithComputer"))
        fail(QStringLiteral("Device refused synchronization."));
}

void IOSSyncSession::getAllRecords(IOSSyncHandler &handler)
{
    startExchange();
    send(request("SDMessageGetAllRecordsFromDevice"), "SDMessageGetAllRecordsFromDevice");
    // Each batch is acknowledged before the next is received; the loop ends only at
    // DeviceReadyToReceiveChanges, and any other name throws, in which case recordsComplete is not
    // called.
    for (;;) {
        const PlistNode batch = receive("SDMessageGetAllRecordsFromDevice");
        const QString name = IOSDeviceLinkChannel::messageName(batch);
        if (name == QLatin1String("SDMessageDeviceReadyToReceiveChanges"))
            break;
        if (name != QLatin1String("SDMessageProcessChanges"))
            fail(QStringLiteral("Unhandle message:%1.").arg(name));
        const PlistNode records = batch.item(2);
        // A payload that is not a dictionary is skipped but still acknowledged, so the phone goes
        // on.
        if (records.isDict())
            handler.handleRecords(records);
        send(request("SDMessageAcknowledgeChangesFromDevice"),
             "SDMessageAcknowledgeChangesFromDevice");
    }
    handler.recordsComplete();
}

QMap<QString, QString> IOSSyncSession::processChanges(PlistNode records, bool isLast)
{
    // Each batch opens its own exchange, so every call repeats the startExchange handshake.
    startExchange();
    // The message gets a copy: the caller's records stay its own.
    send(IOSDeviceLinkChannel::message({str("SDMessageProcessChanges"), str(m_dataClass),
                                        PlistNode::copyOf(records), PlistNode::fromBool(!isLast),
                                        str(emptyParameter)}),
         "SDMessageProcessChanges");
    const PlistNode reply = receive("SDMessageProcessChanges");
    const QString name = IOSDeviceLinkChannel::messageName(reply);
    if (name == QLatin1String("SDMessageCancelSession"))
        fail(QStringLiteral("SDMessageCancelSession, reason:%1.").arg(reply.item(2).toString()));
    // A phone with contact sync turned off hangs up on a computer that sends it records.
    if (name == QLatin1String("DLMessageDisconnect"))
        fail(tr("IDS_IOS_CONTACT_SYNC_NOT_ALLOWED"));
    if (name != QLatin1String("SDMessageRemapRecordIdentifiers"))
        fail(QStringLiteral("Unhandle message:%1.").arg(name));

    QMap<QString, QString> remap;
    // Keys are the identifiers sent, values the identifiers the phone gave those records.
    const QMap<QString, PlistNode> assigned = reply.item(2).toMap();
    for (auto it = assigned.cbegin(); it != assigned.cend(); ++it)
        remap.insert(it.key(), it.value().toString());

    // Only the last batch finishes the session; earlier ones were sent with the flag telling the
    // phone more follow.
    if (isLast) {
        send(request("SDMessageFinishSessionOnDevice"), "SDMessageFinishSessionOnDevice");
        // The phone's answer carries nothing the computer needs, and a missing one changes
        // nothing: the batch has been applied.
        PlistNode finished;
        m_mobilesync.receive(finished);
    }
    return remap;
}

void IOSSyncSession::clearAllRecords()
{
    startExchange();
    send(IOSDeviceLinkChannel::message(
             {str("SDMessageClearAllRecordsOnDevice"), str(m_dataClass), str(emptyParameter)}),
         "SDMessageClearAllRecordsOnDevice");
    const PlistNode reply = receive("SDMessageClearAllRecordsOnDevice");
    const QString name = IOSDeviceLinkChannel::messageName(reply);
    // Only the phone's acknowledgement is checked; nothing waits for the clearing itself.
    if (name != QLatin1String("SDMessageDeviceWillClearAllRecords"))
        fail(QStringLiteral("Unhandle message:%1.").arg(name));
}
