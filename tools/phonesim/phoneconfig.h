#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

// What one simulated phone is: its identity, its lockdownd values, its address book in the
// device record format, and how its contacts sync service behaves (batches, order, faults).

namespace phonesim {

// Any failure of the simulator (bad seed file, socket trouble, unknown phone).
class PhoneSimError : public std::runtime_error
{
public:
    explicit PhoneSimError(const QString &message)
        : std::runtime_error(message.toUtf8().toStdString())
    {}
};

// One record: "com.apple.syncservices.RecordEntityName" and the keys of that entity.
// Strings are QString, dates QDateTime (UTC), image bytes QByteArray, "contact" a QVariantList
// of QString.
using Record = QVariantMap;
// Record identifier -> record: a phone's whole address book.
using RecordMap = QMap<QString, Record>;

// Steps of the sync conversation at which a fault can be injected.
enum class SyncStep {
    VersionExchange, // after the computer's DLVersionsOk, instead of DLMessageDeviceReady
    Start,           // answer to SDMessageSyncDataClassWithDevice
    Download,        // a batch of SDMessageGetAllRecordsFromDevice (see afterBatches)
    Upload,          // answer to an uploaded SDMessageProcessChanges batch (see afterBatches)
    Finish,          // answer to SDMessageFinishSessionOnDevice
    Clear,           // answer to SDMessageClearAllRecordsOnDevice
};

// Order of the records in a download.
enum class RecordOrder {
    ContactsFirst, // every contact record, then every item record (each by identifier)
    ItemsFirst,    // items before contacts: within a batch, or in earlier batches when split
    ByIdentifier,  // plain identifier order
};

struct SyncBehaviour
{
    // Records per download batch; 0 sends the whole address book in one batch.
    int batchSize = 0;
    RecordOrder order = RecordOrder::ContactsFirst;
    // Explicit download batches, each a list of record identifiers in wire order. They are sent
    // first; records they do not name follow in `order`, `batchSize` at a time. Unknown
    // identifiers are skipped.
    QList<QStringList> batchPlan;

    // Replaces the phone's answer at a step with this message (a QVariant tree: QVariantList for
    // an array, QString, ...), for example
    //   replies[SyncStep::Start] = QVariantList{"SDMessageRefuseToSyncDataClassWithComputer",
    //                                           "com.apple.Contacts", "Busy"};
    //   replies[SyncStep::Upload] = QVariantList{"SDMessageCancelSession", "com.apple.Contacts",
    //                                            "Out of space"};
    // An upload batch answered this way is not applied; a clear answered this way clears nothing.
    QMap<SyncStep, QVariant> replies;

    // Closes the connection at this step without answering (nothing is applied or cleared).
    std::optional<SyncStep> dropAt;

    // For Download: the reply override or drop takes the place of batch number afterBatches + 1
    // (0 = the first batch; one past the last batch = the closing
    // SDMessageDeviceReadyToReceiveChanges). For Upload: it hits uploaded batch number
    // afterBatches + 1 of the connection. Faults persist until the behaviour is changed.
    int afterBatches = 0;

    // Extra download batches whose records element (element 2 of SDMessageProcessChanges) is
    // the value given here instead of a record dictionary, for example a string or an array.
    // The key is the position: the batch goes out just before regular batch number key + 1
    // (0 = before the first; the number of regular batches or more = after the last, just before
    // SDMessageDeviceReadyToReceiveChanges). Each waits for its acknowledgement like any batch,
    // the regular batches follow unchanged, and the "more" flag of every batch says whether
    // another batch of either kind follows. afterBatches counts regular batches only.
    //   malformedBatches[1] = QStringLiteral("___EmptyParameterString___");
    QMap<int, QVariant> malformedBatches;
    // Extra download messages sent exactly as these bytes: a whole serialised message a test
    // wrote by hand, for faults a QVariant tree cannot carry (a key holding U+0000, a list
    // nested too deeply). Placed, acknowledged and counted like malformedBatches; the "more"
    // flag is whatever the bytes say.
    QMap<int, QByteArray> rawBatches;

    // Called on the simulator's thread just before the phone answers: for Download before each
    // regular batch goes out (`batch` counted from 0) and before the closing ready message
    // (`batch` = the number of regular batches); for Upload before an uploaded batch is answered
    // (`batch` counted from 0 on the connection). A test blocks in it to hold the phone at a
    // known point of the conversation; it must return before the simulator is stopped.
    std::function<void(SyncStep step, int batch)> beforeAnswer;
};

struct PhoneConfig
{
    // The UDID (SerialNumber in usbmuxd, UniqueDeviceID in lockdownd). Use 40 hex digits or
    // the newer 8-16 form with its "-": libusbmuxd inserts a "-" into 24-character serials.
    QString udid;
    // "DeviceName"; empty plays a phone that has no name value.
    QString deviceName;
    // lockdownd values added to or replacing the defaults (ProductVersion "17.5", DeviceClass
    // "iPhone", ProductType, UniqueDeviceID, BuildVersion, WiFiAddress, ...).
    QVariantMap values;
    RecordMap records;

    // DeviceLink major version the phone offers: 400 (current phones) or 300.
    int deviceLinkVersion = 400;
    // false plays a phone that was never paired with this computer: ReadPairRecord answers
    // Result 2 and a Pair request is answered with `pairError` (or accepted when it is empty).
    bool paired = true;
    QString pairError = QStringLiteral("PasswordProtected");
    // Services whose StartService is answered with Error "InvalidService".
    QStringList failingServices;
    // The Error a StartSession is answered with, for a paired phone that will not start a
    // session: "PasswordProtected" (locked), "InvalidHostID" (it forgot this computer), ...
    // Empty: sessions start.
    QString sessionError;
    // Values of lockdownd domains other than the global one: domain -> key -> value, read with
    // GetValue and written with SetValue (Domain and Key) during a session, for example
    //   domains["com.apple.mobile.tethered_sync"]["Contacts"] =
    //       QVariantMap{{"DisableTethered", true}, {"SyncingOS", "Windows"}};
    QMap<QString, QVariantMap> domains;

    SyncBehaviour sync;

    // Every lockdownd value the phone answers with (defaults, DeviceName, UniqueDeviceID, values).
    QVariantMap lockdownValues() const;
    // Whether contact sync with a computer is turned off on the phone: "DisableTethered" of
    // com.apple.mobile.tethered_sync / Contacts is true (or a non-zero integer, as older phones
    // keep it). The phone then refuses uploads that write records.
    bool contactSyncDisabled() const;

    // Seed files: JSON, see README.md. Throw PhoneSimError with the file name and the reason.
    static PhoneConfig fromJson(const QByteArray &json);
    static PhoneConfig loadSeed(const QString &path);
    // The identity, values and records in the seed format (sync behaviour is not written).
    QByteArray toJson() const;
};

// The device record format's dates and images are written in JSON as ISO 8601 text and base64;
// these convert one record between its JSON form and its Qt form.
QVariantMap recordToJson(const Record &record);
Record recordFromJson(const QVariantMap &json);

} // namespace phonesim
