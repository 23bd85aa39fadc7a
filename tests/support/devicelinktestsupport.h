#pragma once

#include "devicelink/iossyncsession.h"
#include "devicelink/plistnode.h"
#include "tools/phonesim/phonesimulator.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

class LocalDb;

// Shared fixture of the device link tests: simulated phones reached through the real
// libimobiledevice, record builders, and a readable dump of a local database.
namespace devicelinktest {

// A phone UDID of 40 hex digits.
QString udid(int n);

phonesim::Record contactRecord(const QVariantMap &keys);
phonesim::Record itemRecord(const QString &entityName, const QVariantMap &keys,
                            const QStringList &contacts);

PlistNode toPlistNode(const QVariant &value);
QVariant toVariant(const PlistNode &node);

IOSSyncAnchors contactAnchors();

// One line per contact ("<full name> [<src_id>]") followed by its entities' lines in text order
// ("  <type> [<src_id>] data1=… data2=…", non-empty columns only, photo bytes by size), contacts
// by full name. Without ids the src_ids are left out.
QStringList describe(LocalDb &db, bool withIds = true);

// The simulator, listening in a temporary folder, with USBMUXD_SOCKET_ADDRESS pointing at it.
class SimulatedPhones
{
public:
    SimulatedPhones();
    ~SimulatedPhones();
    phonesim::PhoneSimulator sim;

    // Adds a plugged, paired phone named `name` holding `records`.
    void addPhone(const QString &udid, const QString &name, const phonesim::RecordMap &records,
                  const phonesim::SyncBehaviour &behaviour = phonesim::SyncBehaviour());
    QString path(const QString &fileName) const;

private:
    QTemporaryDir dir;
};

} // namespace devicelinktest
