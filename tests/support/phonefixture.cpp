/*
 * Fixtures for tests of simulated phones. They build UDIDs, phone configurations and records in
 * the simulator's format, and convert between QVariant trees and plist nodes. handWrittenBatch
 * assembles a download message with BinaryPlist. Other helpers read back what a simulated phone
 * holds and received, and locate the simulator's seed files. SimulatedPhones starts the simulator
 * in its own temporary folder and exports its socket through USBMUXD_SOCKET_ADDRESS for its
 * lifetime, and addPhone builds on phoneConfig.
 */
#include "tests/support/phonefixture.h"

#include "tests/support/binaryplist.h"

#include "tools/phonesim/addressbook.h"
#include "tools/phonesim/plist.h"

#include <QDateTime>

namespace phonefixture {

QString udid(int n)
{
    // Width 40, base 16, '0' fill: udid(10) is 39 zeros followed by "a".
    return QStringLiteral("%1").arg(n, 40, 16, QLatin1Char('0'));
}

phonesim::PhoneConfig phoneConfig(const QString &udid, const QString &name)
{
    // Only the UDID and the name are set; every other field keeps its default.
    phonesim::PhoneConfig config;
    config.udid = udid;
    config.deviceName = name;
    return config;
}

phonesim::Record contactRecord(const QVariantMap &keys)
{
    phonesim::Record record = keys;
    record.insert(phonesim::kEntityNameKey, phonesim::kContactEntity);
    return record;
}

phonesim::Record itemRecord(const QString &entityName, const QVariantMap &keys,
                            const QStringList &contacts)
{
    phonesim::Record record = keys;
    record.insert(phonesim::kEntityNameKey, entityName);
    QVariantList owners;
    for (const QString &contact : contacts)
        owners.append(contact);
    // Written even when `contacts` is empty, as an empty list.
    record.insert(QStringLiteral("contact"), owners);
    return record;
}

PlistNode toPlistNode(const QVariant &value)
{
    return PlistNode::wrap(phonesim::Plist::fromVariant(value).release());
}

QVariant toVariant(const PlistNode &node)
{
    return phonesim::toVariant(node.node());
}

QByteArray handWrittenBatch(const QString &recordId)
{
    // Each builder call adds an object to `list` and returns its index; these indices are what
    // dict and array take as members and what bytes takes as the root.
    BinaryPlist list;
    const int record = list.dict({{list.ascii("com.apple.syncservices.RecordEntityName"),
                                   list.ascii("com.apple.contacts.Contact")},
                                  {list.ascii("first name"), list.ascii("Eve")}});
    // The identifier is written as UTF-16 and is not passed through a QVariant, so any code unit
    // it holds reaches the bytes unchanged.
    const int records = list.dict({{list.utf16(recordId), record}});
    // A five-element array: the message name, the data class, the records dictionary, a boolean
    // true and a placeholder string.
    return list.bytes(
        list.array({list.ascii("SDMessageProcessChanges"), list.ascii("com.apple.Contacts"),
                    records, list.boolean(true), list.ascii("___EmptyParameterString___")}));
}

IOSSyncAnchors contactAnchors()
{
    return {QStringLiteral("com.apple.Contacts"), QStringLiteral("---"),
            QDateTime::currentDateTime().toString(Qt::ISODate)};
}

QStringList contactNamesOn(const phonesim::PhoneSimulator &sim, const QString &udid)
{
    QStringList names;
    // Names are trimmed after joining: first name "Ann" with no last name gives "Ann". A contact
    // with neither name still adds an empty entry.
    for (const phonesim::Record &record : sim.records(udid)) {
        if (phonesim::isContactRecord(record))
            names << QStringLiteral("%1 %2")
                         .arg(record.value(QStringLiteral("first name")).toString(),
                              record.value(QStringLiteral("last name")).toString())
                         .trimmed();
    }
    names.sort();
    return names;
}

QList<int> uploadedBatchSizes(const phonesim::PhoneSimulator &sim, const QString &udid)
{
    QList<int> sizes;
    for (const QVariant &message : sim.receivedMessages(udid)) {
        const QVariantList parts = message.toList();
        // The records map is element 2. A shorter message gives an invalid value there, which
        // counts as 0 records.
        if (!parts.isEmpty() && parts.first() == QLatin1String("SDMessageProcessChanges"))
            sizes << static_cast<int>(parts.value(2).toMap().size());
    }
    return sizes;
}

QString seedFile(const QString &name)
{
    // MERIVANE_SOURCE_DIR must be a string literal defined by the build; it is joined at compile
    // time, so seedFile("a.plist") gives "<source dir>/tools/phonesim/seeds/a.plist".
    return QStringLiteral(MERIVANE_SOURCE_DIR "/tools/phonesim/seeds/") + name;
}

SimulatedPhones::SimulatedPhones()
{
    sim.start(m_dir.filePath(QStringLiteral("usbmuxd.sock")));
    // Process-wide: a second live instance would replace the value, and the first one destroyed
    // unsets it.
    qputenv("USBMUXD_SOCKET_ADDRESS", sim.usbmuxdAddress());
}

SimulatedPhones::~SimulatedPhones()
{
    // The simulator stops before the variable is cleared.
    sim.stop();
    qunsetenv("USBMUXD_SOCKET_ADDRESS");
}

void SimulatedPhones::addPhone(const QString &udid, const QString &name,
                               const phonesim::RecordMap &records,
                               const phonesim::SyncBehaviour &behaviour)
{
    // phoneConfig supplies the UDID and name; the records and sync behaviour are then set on top.
    phonesim::PhoneConfig config = phoneConfig(udid, name);
    config.records = records;
    config.sync = behaviour;
    sim.addPhone(config);
}

QString SimulatedPhones::path(const QString &fileName) const
{
    return m_dir.filePath(fileName);
}

} // namespace phonefixture
