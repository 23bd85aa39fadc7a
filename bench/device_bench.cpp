// merivane-bench device: a simulated phone (in this process) holding 10 000 generated contacts,
// about 60 000 records sent in batches of 250, is downloaded through the sync session into a
// fresh cache database inside one transaction, as the load job does.
#include "benchmark.h"
#include "contactgenerator.h"
#include "phonerecords.h"

#include "devicelink/iossynccontacthandler.h"
#include "devicelink/iossyncsession.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"
#include "tools/phonesim/phonesimulator.h"

#include <QDateTime>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>

namespace {

constexpr quint64 kSeed = 20240611;
constexpr int kContacts = 10000;
constexpr int kBatchSize = 250;
const QString kUdid = QStringLiteral("00008030-001A2B3C4D5E6F70");

// The generated contacts as the phone's address book.
phonesim::RecordMap addressBook()
{
    ContactGenerator generator(kSeed, ContactGenerator::Profile::Phone);
    PlistNode records = PlistNode::newDict();
    for (int i = 1; i <= kContacts; ++i)
        addDeviceRecords(records, generator.next(), i);
    return toRecordMap(records);
}

// CPU time of every thread of the process, the simulated phone's included.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void run(const QString &folder)
{
    phonesim::PhoneSimulator simulator;
    simulator.start(folder + QStringLiteral("/usbmuxd.sock"));
    qputenv("USBMUXD_SOCKET_ADDRESS", simulator.usbmuxdAddress());
    {
        phonesim::PhoneConfig phone;
        phone.udid = kUdid;
        phone.deviceName = QStringLiteral("Bench iPhone");
        phone.records = addressBook();
        phone.sync.batchSize = kBatchSize;
        std::printf("records: %lld\n", static_cast<long long>(phone.records.size()));
        simulator.addPhone(phone);
        // A phone has its records at hand; serialising them is not the computer's work.
        simulator.prepareDownload(kUdid);
    }

    LocalDb db(folder + QStringLiteral("/cache.db"), std::make_shared<IOSContactCombineRule>());
    db.createFromTemplate();
    const double cpuBefore = processCpuSeconds();
    const double seconds = timeSeconds([&] {
        IOSSyncContactHandler handler(&db);
        IOSSyncSession session(kUdid, {QStringLiteral("com.apple.Contacts"), QStringLiteral("---"),
                                       QDateTime::currentDateTime().toString(Qt::ISODate)});
        session.connect();
        db.beginTransaction();
        session.getAllRecords(handler);
        db.endTransaction(true);
    });
    printFigure("download_10k", seconds, "s");
    // On a shared machine the wall time depends on the neighbours; the CPU time does not.
    printFigure("download_10k_cpu", processCpuSeconds() - cpuBefore, "s");

    const qsizetype stored = db.listContacts(0, QString()).size();
    if (stored != kContacts)
        throw std::runtime_error("the download stored " + std::to_string(stored) + " contacts");
}

} // namespace

void runDeviceBench(const QString &folder)
{
    run(folder);
}
