// merivane-bench device: a simulated phone holding 10 000 generated contacts, about 60 000
// records sent in batches of 250, is downloaded through the sync session into a fresh cache
// database inside one transaction, as the load job does. The phone runs beside the benchmark in
// its own process, as a real phone does, so that only the computer's work and memory count.
#include "benchmark.h"
#include "benchphone.h"

#include "devicelink/iossynccontacthandler.h"
#include "devicelink/iossyncsession.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>

namespace {

// The figure is the fastest of this many downloads (each into a fresh cache database), which
// filters out what other programs on a shared machine take from it.
constexpr int kRuns = 3;

std::runtime_error failure(const QString &what)
{
    return std::runtime_error(what.toStdString());
}

// CPU time of every thread of this process (the phone's process is not counted).
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void run(const QString &folder)
{
    const QString seed = folder + QStringLiteral("/bench-phone.json");
    const QString socket = folder + QStringLiteral("/usbmuxd.sock");
    {
        // Written by a worker process, so that this process's memory holds what the download
        // needs and not what the generator needed.
        ChildWorker<qint64> seedWriter([&] { return qint64(writeBenchPhoneSeed(seed)); },
                                       ChildMemory::NotCounted);
        std::printf("records: %lld\n", static_cast<long long>(seedWriter.run()));
    }
    BenchPhoneProcess phone(socket, seed);
    qputenv("USBMUXD_SOCKET_ADDRESS", QByteArray("UNIX:") + QFile::encodeName(socket));

    double fastest = std::numeric_limits<double>::infinity();
    double fastestCpu = fastest;
    for (int run = 0; run < kRuns; ++run) {
        LocalDb db(folder + QStringLiteral("/cache.db"),
                   std::make_shared<IOSContactCombineRule>());
        db.createFromTemplate();
        const double cpuBefore = processCpuSeconds();
        const double seconds = timeSeconds([&] {
            IOSSyncContactHandler handler(&db);
            IOSSyncSession session(kBenchPhoneUdid,
                                   {QStringLiteral("com.apple.Contacts"), QStringLiteral("---"),
                                    QDateTime::currentDateTime().toString(Qt::ISODate)});
            session.connect();
            db.beginTransaction();
            session.getAllRecords(handler);
            db.endTransaction(true);
        });
        fastest = std::min(fastest, seconds);
        fastestCpu = std::min(fastestCpu, processCpuSeconds() - cpuBefore);

        const qsizetype stored = db.listContacts(0, QString()).size();
        if (stored != kBenchPhoneContacts)
            throw failure(QStringLiteral("the download stored %1 contacts").arg(stored));
    }
    printFigure("download_10k", fastest, "s");
    // On a shared machine the wall time depends on the neighbours; the CPU time does not.
    printFigure("download_10k_cpu", fastestCpu, "s");
}

} // namespace

void runDeviceBench(const QString &folder)
{
    run(folder);
}
