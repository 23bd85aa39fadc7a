#pragma once

#include "devicelink/iosdevicelinkchannel.h"
#include "devicelink/plistnode.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QString>

// What a sync conversation names: the data class and the two sync anchors.
struct IOSSyncAnchors
{
    QString dataClass;
    QString deviceAnchor;
    QString computerAnchor;
};

// Receives the records a phone sends during a download.
class IOSSyncHandler
{
public:
    virtual ~IOSSyncHandler();
    // One batch: a dictionary from record identifier to record dictionary. The node belongs to
    // the received message; nothing of it may be kept after the call.
    virtual void handleRecords(PlistNode records) = 0;
    // The download has delivered its last batch.
    virtual void recordsComplete();
};

// Writes every batch as XML, each followed by "\r\n", into a file (for looking at what a phone
// sends).
class IOSSyncXMLSaverEntryHandler : public IOSSyncHandler
{
public:
    // Creates or truncates the file; throws std::runtime_error when it cannot be written.
    explicit IOSSyncXMLSaverEntryHandler(const QString &fileName);
    void handleRecords(PlistNode records) override;

private:
    QFile m_file;
};

// The conversation with one phone's contacts sync service "com.apple.mobilesync". Every
// failure throws std::runtime_error with a UTF-8 message; nothing is retried. Used on one thread.
class IOSSyncSession
{
    Q_DECLARE_TR_FUNCTIONS(IOSSyncSession)

public:
    IOSSyncSession(const QString &udid, const IOSSyncAnchors &anchors);
    ~IOSSyncSession();
    IOSSyncSession(const IOSSyncSession &) = delete;
    IOSSyncSession &operator=(const IOSSyncSession &) = delete;

    // Opens the device, reads its name and starts the sync service.
    void connect();
    void ping();
    // Downloads every record of the data class, batch by batch, into the handler.
    void getAllRecords(IOSSyncHandler &handler);
    // Sends one batch (record identifier -> record dictionary, or the string
    // "___EmptyParameterString___" to delete that record). Returns the identifiers the phone
    // assigned: identifier sent -> new identifier. The last batch finishes the session.
    QMap<QString, QString> processChanges(PlistNode records, bool isLast);
    // Asks the phone to delete every record of the data class.
    void clearAllRecords();
    QString deviceName() const;

private:
    void startExchange();
    void send(const PlistNode &message, const char *name);
    PlistNode receive(const char *afterName);
    PlistNode request(const char *name);

    QString m_deviceName;
    QString m_udid;
    // Declared in the order they are opened, so they are freed in reverse: the sync channel,
    // the service, the lockdown client, then the device.
    IdeviceHandle m_device;
    LockdownClientHandle m_lockdown;
    ServiceDescriptorHandle m_service;
    IOSDeviceLinkChannel m_mobilesync;
    QString m_dataClass;
    QString m_deviceAnchor;
    QString m_computerAnchor;
};
