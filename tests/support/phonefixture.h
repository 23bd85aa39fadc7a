#pragma once

// Phones in tests: the simulated phones reached through the real libimobiledevice, builders of
// the records a phone holds, what a phone holds and received, and the simulator's seed files.

#include "devicelink/iossyncsession.h"
#include "devicelink/plistnode.h"
#include "tools/phonesim/phonesimulator.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

namespace phonefixture {

inline const QString kPhoneEntity = QStringLiteral("com.apple.contacts.Phone Number");

// A phone UDID of 40 hex digits.
QString udid(int n);

// A plugged, paired phone named `name` with an empty address book.
phonesim::PhoneConfig phoneConfig(const QString &udid, const QString &name);

phonesim::Record contactRecord(const QVariantMap &keys);
phonesim::Record itemRecord(const QString &entityName, const QVariantMap &keys,
                            const QStringList &contacts);

PlistNode toPlistNode(const QVariant &value);
QVariant toVariant(const PlistNode &node);

IOSSyncAnchors contactAnchors();

// A download message written byte by byte (for SyncBehaviour::rawBatches): one contact record
// named "Eve" under the identifier `recordId`, which may hold what no QVariant tree carries to
// the wire, such as U+0000.
QByteArray handWrittenBatch(const QString &recordId);

// The full names ("<first name> <last name>", trimmed) of the contact records a phone holds,
// sorted.
QStringList contactNamesOn(const phonesim::PhoneSimulator &sim, const QString &udid);

// The SDMessageProcessChanges messages the phone received, as the number of records each held.
QList<int> uploadedBatchSizes(const phonesim::PhoneSimulator &sim, const QString &udid);

// The simulator's seed file `name` in the source tree (tools/phonesim/seeds).
QString seedFile(const QString &name);

// The simulator, listening in a temporary folder, with USBMUXD_SOCKET_ADDRESS pointing at it.
class SimulatedPhones
{
public:
    SimulatedPhones();
    ~SimulatedPhones();
    SimulatedPhones(const SimulatedPhones &) = delete;
    SimulatedPhones &operator=(const SimulatedPhones &) = delete;

    phonesim::PhoneSimulator sim;

    // Adds a plugged, paired phone named `name` holding `records`.
    void addPhone(const QString &udid, const QString &name, const phonesim::RecordMap &records,
                  const phonesim::SyncBehaviour &behaviour = phonesim::SyncBehaviour());
    QString path(const QString &fileName) const;

private:
    QTemporaryDir m_dir;
};

} // namespace phonefixture

// Behaviours travel in test data tables.
Q_DECLARE_METATYPE(phonesim::SyncBehaviour)
