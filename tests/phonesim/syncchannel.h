/*
 * Drives the contacts sync service of a simulated phone as the tests need it. SyncChannel opens
 * the service in its constructor, open() performs the version exchange, startSync() asks to sync
 * contacts, and download() then pulls the record batches until the phone says it is ready to
 * receive changes; each step needs the one before. receiveAny() notes the record identifiers of
 * every message it reads, and download() reads them after each batch before the next request
 * replaces them. The record builders and processChanges() produce the messages the computer sends.
 */
#pragma once

// The contacts sync service as the program opens it, for the sync tests: started through
// lockdownd, carried by property_list_service, DeviceLink version exchange held by hand. Also a
// small address book and builders of the messages the computer sends.

#include "phonetestsupport.h"

#include <libimobiledevice/property_list_service.h>

#include <optional>

namespace phonetest {

inline const QString kContacts = QStringLiteral("com.apple.Contacts");
inline const QString kEntity = QStringLiteral("com.apple.syncservices.RecordEntityName");
// Sent as the last element of processChanges().
inline const QString kEmpty = QStringLiteral("___EmptyParameterString___");

inline phonesim::Record contact(const QString &first)
{
    // A record is a map of field names to values; the entity name tells the record's kind.
    return {{kEntity, QStringLiteral("com.apple.contacts.Contact")},
            {QStringLiteral("first name"), first}};
}

inline phonesim::Record phoneNumber(const QString &number, const QStringList &contacts)
{
    // The owning contacts go in as a QVariantList so they become an array in the property list.
    return {{kEntity, QStringLiteral("com.apple.contacts.Phone Number")},
            {QStringLiteral("value"), number},
            {QStringLiteral("type"), QStringLiteral("mobile")},
            {QStringLiteral("contact"), QVariant(contacts).toList()}};
}

// Two contacts, "1" with one phone number and "2" with two.
inline phonesim::RecordMap smallBook()
{
    return {
        {QStringLiteral("1"), contact(QStringLiteral("Ann"))},
        {QStringLiteral("2"), contact(QStringLiteral("Bo"))},
        {QStringLiteral("3/1/0"), phoneNumber(QStringLiteral("555-0101"), {QStringLiteral("1")})},
        {QStringLiteral("3/2/0"), phoneNumber(QStringLiteral("555-0102"), {QStringLiteral("2")})},
        {QStringLiteral("3/2/1"), phoneNumber(QStringLiteral("555-0103"), {QStringLiteral("2")})}};
}

// The phone most sync tests talk to: kUdidA, named "Phone", holding smallBook().
inline phonesim::PhoneConfig smallBookPhone(const phonesim::SyncBehaviour &behaviour = {})
{
    // Starts from the shared fixture's configuration for kUdidA, then replaces the records and the
    // sync behaviour.
    phonesim::PhoneConfig config = phoneConfig(kUdidA, QStringLiteral("Phone"));
    config.records = smallBook();
    config.sync = behaviour;
    return config;
}

inline QString nameOf(const QVariant &message)
{
    // An empty array gives an empty name, since value(0) falls back to an empty QVariant.
    if (message.typeId() != QMetaType::QVariantList) {
        return QStringLiteral("<not an array>");
    }
    return message.toList().value(0).toString();
}

// The contacts sync service as the program opens it: started through lockdownd, carried by
// property_list_service, DeviceLink version exchange held by hand.
class SyncChannel
{
public:
    // Any failure leaves client_ null, which isConnected() reports; the lockdown client and the
    // service descriptor are released when the constructor returns.
    explicit SyncChannel(const QString &udid)
    {
        device_ = openDevice(udid);
        const Lockdown lockdown = openLockdown(device_.get());
        lockdownd_service_descriptor_t descriptor = nullptr;
        if (!lockdown ||
            lockdownd_start_service(lockdown.get(), "com.apple.mobilesync", &descriptor) != 0) {
            return;
        }
        const ServiceDescriptor owned(descriptor);
        property_list_service_client_new(device_.get(), descriptor, &client_);
    }

    // The service client is freed only if it was created.
    ~SyncChannel()
    {
        if (client_) {
            property_list_service_client_free(client_);
        }
    }

    bool isConnected() const { return client_ != nullptr; }

    // The phone's offer, or nothing when the channel closed.
    std::optional<QVariantList> versionOffer() { return receive(); }

    // Answers the offer and returns the phone's next message (DLMessageDeviceReady normally).
    std::optional<QVariant> acceptVersion(const QVariantList &offer)
    {
        // The reply repeats the version found at position 1 of the phone's offer.
        if (!send(QVariantList{QStringLiteral("DLMessageVersionExchange"),
                               QStringLiteral("DLVersionsOk"), offer.value(1)})) {
            return std::nullopt;
        }
        return receiveAny();
    }

    bool open()
    {
        const std::optional<QVariantList> offer = versionOffer();
        if (!offer) {
            return false;
        }
        const std::optional<QVariant> ready = acceptVersion(*offer);
        // True only when the phone answers the accepted version with DLMessageDeviceReady.
        return ready && nameOf(*ready) == QLatin1String("DLMessageDeviceReady");
    }

    bool send(const QVariant &message)
    {
        const phonesim::Plist node = phonesim::Plist::fromVariant(message);
        // Fails without a client as well as when sending fails.
        return client_ && property_list_service_send_binary_plist(client_, node.get()) == 0;
    }

    std::optional<QVariant> receiveAny()
    {
        plist_t node = nullptr;
        if (!client_ ||
            property_list_service_receive_plist_with_timeout(client_, &node, 5000) != 0 || !node) {
            return std::nullopt;
        }
        const phonesim::Plist owned(node);
        // Download batches: note the record identifiers in the order they came.
        plist_t records =
            plist_get_node_type(node) == PLIST_ARRAY ? plist_array_get_item(node, 2) : nullptr;
        // Cleared on every received message, so lastKeys() only ever holds the keys of the latest
        // one.
        lastKeys_.clear();
        if (records && plist_get_node_type(records) == PLIST_DICT) {
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(records, &iter);
            for (;;) {
                char *key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(records, iter, &key, &value);
                // A null value marks the end of the dictionary; the key is still freed.
                if (!value) {
                    free(key);
                    break;
                }
                // Keys are kept in the order the dictionary yields them, which is the order they
                // arrived.
                lastKeys_.append(QString::fromUtf8(key));
                free(key);
            }
            free(iter);
        }
        return owned.toVariant();
    }

    std::optional<QVariantList> receive()
    {
        const std::optional<QVariant> message = receiveAny();
        if (!message) {
            return std::nullopt;
        }
        return message->toList();
    }

    // Sends a message and returns the answer.
    std::optional<QVariantList> ask(const QVariantList &message)
    {
        if (!send(message)) {
            return std::nullopt;
        }
        return receive();
    }

    bool startSync()
    {
        // Five elements: the message name, the data class and three further values the service
        // expects.
        const std::optional<QVariantList> answer =
            ask({QStringLiteral("SDMessageSyncDataClassWithDevice"), kContacts,
                 QStringLiteral("---"), QStringLiteral("2026-12-12T10:00:00"), 106});
        return answer && nameOf(*answer) == QLatin1String("SDMessageSyncDataClassWithComputer");
    }

    QStringList lastKeys() const { return lastKeys_; }

private:
    Device device_;
    property_list_service_client_t client_ = nullptr;
    QStringList lastKeys_;
};

// The result of one full download, batch by batch.
struct Download
{
    QList<QStringList> batches; // identifiers in wire order
    // The "more" flag of each batch, at the same index as its identifiers.
    QList<bool> more;
    // All batches merged; a key seen again in a later batch keeps the later value.
    QVariantMap records;
    // Batch number (from 0) -> records element, for every batch whose records element is not a
    // dictionary.
    QMap<int, QVariant> malformed;
    // True only when the download ended in the phone's ready-to-receive message.
    bool complete = false;
};

inline Download download(SyncChannel &channel)
{
    Download result;
    std::optional<QVariantList> answer =
        channel.ask({QStringLiteral("SDMessageGetAllRecordsFromDevice"), kContacts});
    while (answer && nameOf(*answer) == QLatin1String("SDMessageProcessChanges")) {
        // Taken before the acknowledgement, whose reply would replace them.
        result.batches.append(channel.lastKeys());
        result.more.append(answer->value(3).toBool());
        // A records element that is not a dictionary is kept here and contributes nothing, as
        // toMap() then gives an empty map.
        if (answer->value(2).typeId() != QMetaType::QVariantMap) {
            result.malformed.insert(int(result.batches.size() - 1), answer->value(2));
        }
        const QVariantMap batch = answer->value(2).toMap();
        for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
            result.records.insert(it.key(), it.value());
        }
        answer = channel.ask({QStringLiteral("SDMessageAcknowledgeChangesFromDevice"), kContacts});
    }
    // A closed channel or any other reply leaves the download incomplete.
    result.complete =
        answer && nameOf(*answer) == QLatin1String("SDMessageDeviceReadyToReceiveChanges");
    return result;
}

inline QVariantMap asVariantMap(const phonesim::RecordMap &records)
{
    QVariantMap map;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        map.insert(it.key(), it.value());
    }
    return map;
}

inline QVariantList processChanges(const QVariantMap &records, bool more = false)
{
    // Records at position 2 and the flag at position 3, the same places download() reads them
    // from.
    return {QStringLiteral("SDMessageProcessChanges"), kContacts, records, more, kEmpty};
}

} // namespace phonetest
