/*
 * Test fixtures for the device link tests: phone UDIDs, records in the simulator's format,
 * conversions between QVariant trees and plist nodes, contact sync anchors and a text dump of a
 * local database. The record builders copy the given keys and add the entity name, and item
 * records also list their owning contacts. SimulatedPhones starts the phone simulator on a socket
 * inside its own temporary folder. For the object's lifetime it points USBMUXD_SOCKET_ADDRESS at
 * that socket, so phones added with addPhone are what device code finds.
 */
#include "tests/support/devicelinktestsupport.h"

#include "store/localdb.h"
#include "tools/phonesim/addressbook.h"
#include "tools/phonesim/plist.h"

#include <QDateTime>

namespace devicelinktest {

QString udid(int n)
{
    // Field width 40, base 16, padded with '0': udid(255) gives 38 zeros followed by "ff".
    return QStringLiteral("%1").arg(n, 40, 16, QLatin1Char('0'));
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
    // The "contact" key is always written, as an empty list when `contacts` is empty.
    record.insert(QStringLiteral("contact"), owners);
    return record;
}

PlistNode toPlistNode(const QVariant &value)
{
    // release() takes the plist out of the temporary holder so that it outlives this expression
    // and is handed to wrap.
    return PlistNode::wrap(phonesim::Plist::fromVariant(value).release());
}

QVariant toVariant(const PlistNode &node)
{
    return phonesim::toVariant(node.node());
}

IOSSyncAnchors contactAnchors()
{
    // The third anchor is the current local time as ISO 8601 text, so two calls can differ.
    return {QStringLiteral("com.apple.Contacts"), QStringLiteral("---"),
            QDateTime::currentDateTime().toString(Qt::ISODate)};
}

QStringList describe(LocalDb &db, bool withIds)
{
    // With ids, "abc" becomes " [abc]"; without them every id adds nothing, so lines compare
    // across runs that assign new ids.
    const auto id = [withIds](const QString &srcId) {
        return withIds ? QStringLiteral(" [%1]").arg(srcId) : QString();
    };
    QStringList lines;
    for (const Contact &contact : db.listContacts(0, QString())) {
        lines << contact.full_name + id(contact.src_id);
        QStringList entities;
        for (auto kind = contact.entities.cbegin(); kind != contact.entities.cend(); ++kind) {
            for (const Entity &entity : kind.value()) {
                QString line = QStringLiteral("  %1%2").arg(kind.key()).arg(id(entity.src_id));
                // Columns data1 to data14 print as text when not empty. data15 is read as bytes
                // and printed only by size: a 1024-byte value adds " data15=<1024 bytes>".
                for (int n = 1; n <= 15; ++n) {
                    const QVariant value = entity.value(pim::dataColumn(n));
                    if (n == 15 && !value.toByteArray().isEmpty())
                        line +=
                            QStringLiteral(" data15=<%1 bytes>").arg(value.toByteArray().size());
                    else if (n != 15 && !value.toString().isEmpty())
                        line += QStringLiteral(" data%1=%2").arg(n).arg(value.toString());
                }
                entities << line;
            }
        }
        // Sorting the finished lines makes the output independent of the order of the entity map
        // and its lists.
        entities.sort();
        lines << entities;
    }
    return lines;
}

SimulatedPhones::SimulatedPhones()
{
    // The socket sits in the temporary folder, so it is removed with this object.
    sim.start(dir.filePath(QStringLiteral("usbmuxd.sock")));
    // The variable is process-wide: a second live instance would replace it, and whichever
    // instance is destroyed first unsets it.
    qputenv("USBMUXD_SOCKET_ADDRESS", sim.usbmuxdAddress());
}

SimulatedPhones::~SimulatedPhones()
{
    // The simulator stops before the variable is cleared, so nothing started through it is left
    // pointing at a closed socket.
    sim.stop();
    qunsetenv("USBMUXD_SOCKET_ADDRESS");
}

void SimulatedPhones::addPhone(const QString &udid, const QString &name,
                               const phonesim::RecordMap &records,
                               const phonesim::SyncBehaviour &behaviour)
{
    phonesim::PhoneConfig config;
    config.udid = udid;
    config.deviceName = name;
    config.records = records;
    config.sync = behaviour;
    sim.addPhone(config);
}

// The returned path lies inside the temporary folder, which is deleted with this object.
QString SimulatedPhones::path(const QString &fileName) const
{
    return dir.filePath(fileName);
}

} // namespace devicelinktest
