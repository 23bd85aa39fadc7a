// merivane-bench device: the simulated phone of 10 000 generated contacts (benchphone.h), about
// 60 000 records sent in batches of 250, is downloaded through the sync session into a fresh
// cache database inside one transaction, as the load job does.
#include "benchmark.h"
#include "benchphone.h"

#include "store/contactcombinerule.h"
#include "store/localdb.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <sys/resource.h>

namespace {

// The figure is the fastest of this many downloads (each into a fresh cache database), which
// filters out what other programs on a shared machine take from it.
constexpr int kRuns = 3;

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
    std::printf("records: %lld\n", static_cast<long long>(benchphone::writeSeed(seed)));
    benchphone::PhoneProcess phone(folder + QStringLiteral("/usbmuxd.sock"), seed);

    double fastest = std::numeric_limits<double>::infinity();
    double fastestCpu = fastest;
    for (int run = 0; run < kRuns; ++run) {
        LocalDb db(folder + QStringLiteral("/cache.db"), std::make_shared<IOSContactCombineRule>());
        db.createFromTemplate();
        const double cpuBefore = processCpuSeconds();
        const double seconds = timeSeconds([&] { benchphone::download(db); });
        fastest = std::min(fastest, seconds);
        fastestCpu = std::min(fastestCpu, processCpuSeconds() - cpuBefore);

        const qsizetype stored = db.listContacts(0, QString()).size();
        if (stored != benchphone::kContacts)
            throw benchphone::failure(
                QStringLiteral("the download stored %1 contacts").arg(stored));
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
