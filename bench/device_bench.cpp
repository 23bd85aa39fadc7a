// merivane-bench device: a simulated phone holding 10 000 generated contacts, about 60 000
// records sent in batches of 250, is downloaded through the sync session into a fresh cache
// database inside one transaction, as the load job does. The phone runs beside the benchmark in
// its own process, as a real phone does, so that only the computer's work and memory count.
#include "benchmark.h"
#include "contactgenerator.h"
#include "phonerecords.h"

#include "devicelink/iossynccontacthandler.h"
#include "devicelink/iossyncsession.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"
#include "tools/phonesim/phoneconfig.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>

namespace {

constexpr quint64 kSeed = 20240611;
constexpr int kContacts = 10000;
constexpr int kBatchSize = 250;
constexpr int kPhoneStartMs = 120000;
// The figure is the fastest of this many downloads (each into a fresh cache database), which
// filters out what other programs on a shared machine take from it.
constexpr int kRuns = 3;
const QString kUdid = QStringLiteral("00008030-001A2B3C4D5E6F70");

std::runtime_error failure(const QString &what)
{
    return std::runtime_error(what.toStdString());
}

// Writes the generated contacts as the seed file of a phone; returns how many records it holds.
qsizetype writeSeed(const QString &path)
{
    ContactGenerator generator(kSeed, ContactGenerator::Profile::Phone);
    PlistNode records = PlistNode::newDict();
    for (int i = 1; i <= kContacts; ++i)
        addDeviceRecords(records, generator.next(), i);
    phonesim::PhoneConfig phone;
    phone.udid = kUdid;
    phone.deviceName = QStringLiteral("Bench iPhone");
    phone.records = toRecordMap(records);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(phone.toJson()) < 0 || !file.flush())
        throw failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return phone.records.size();
}

// The simulated phone's program, started on its own socket; stopped when this ends.
class PhoneProcess
{
public:
    PhoneProcess(const QString &socket, const QString &seed)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(MERIVANE_PHONESIM_PATH),
                        {QStringLiteral("--socket"), socket, QStringLiteral("--seed"), seed,
                         QStringLiteral("--batch-size"), QString::number(kBatchSize)});
        // The program says so once its phones are plugged in and ready.
        QByteArray said;
        while (!said.contains("listening on")) {
            if (!m_process.waitForReadyRead(kPhoneStartMs))
                throw failure(QStringLiteral("the simulated phone did not start: %1 %2")
                                  .arg(m_process.errorString(),
                                       QString::fromLocal8Bit(m_process.readAllStandardError())));
            said += m_process.readAllStandardOutput();
        }
    }
    ~PhoneProcess()
    {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }
    PhoneProcess(const PhoneProcess &) = delete;
    PhoneProcess &operator=(const PhoneProcess &) = delete;

private:
    QProcess m_process;
};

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
        ChildWorker<qint64> seedWriter([&] { return qint64(writeSeed(seed)); },
                                       ChildMemory::NotCounted);
        std::printf("records: %lld\n", static_cast<long long>(seedWriter.run()));
    }
    PhoneProcess phone(socket, seed);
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
            IOSSyncSession session(kUdid,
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
        if (stored != kContacts)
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
