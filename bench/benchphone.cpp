/*
 * Prepares and runs the benchmarks' simulated phone. writeBenchPhoneSeed turns phone-profile
 * generated contacts into device records and writes them as the phone's seed file.
 * BenchPhoneProcess starts the simulator program with its socket, that seed and a batch size, and
 * returns only once the program reports it is listening. Its destructor asks the program to quit
 * and kills it if it lingers.
 */
#include "benchphone.h"

#include "contactgenerator.h"
#include "phonerecords.h"

#include "tools/phonesim/phoneconfig.h"

#include <QFile>

#include <stdexcept>

namespace {

// A fixed seed, so every run writes the same contacts.
constexpr quint64 kSeed = 20240611;
constexpr int kBatchSize = 250;
// Each wait for output may take up to two minutes, and the wait starts again after every chunk
// read.
constexpr int kPhoneStartMs = 120000;

std::runtime_error failure(const QString &what)
{
    return std::runtime_error(what.toStdString());
}

} // namespace

qsizetype writeBenchPhoneSeed(const QString &path)
{
    ContactGenerator generator(kSeed, ContactGenerator::Profile::Phone);
    PlistNode records = PlistNode::newDict();
    // Contacts are numbered from 1 as they are added to the records dictionary.
    for (int i = 1; i <= kBenchPhoneContacts; ++i)
        addDeviceRecords(records, generator.next(), i);
    phonesim::PhoneConfig phone;
    phone.udid = kBenchPhoneUdid;
    phone.deviceName = QStringLiteral("Bench iPhone");
    phone.records = toRecordMap(records);
    QFile file(path);
    // The flush is checked too, so a failed write is reported here and not lost when the file
    // closes.
    if (!file.open(QIODevice::WriteOnly) || file.write(phone.toJson()) < 0 || !file.flush())
        throw failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    // Counts records, not contacts: one contact yields several records.
    return phone.records.size();
}

BenchPhoneProcess::BenchPhoneProcess(const QString &socket, const QString &seed)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral(MERIVANE_PHONESIM_PATH),
                    {QStringLiteral("--socket"), socket, QStringLiteral("--seed"), seed,
                     QStringLiteral("--batch-size"), QString::number(kBatchSize)});
    // The program says so once its phones are plugged in and ready.
    QByteArray said;
    // Output is gathered across reads because the marker may arrive split over several chunks.
    while (!said.contains("listening on")) {
        if (!m_process.waitForReadyRead(kPhoneStartMs))
            throw failure(QStringLiteral("the simulated phone did not start: %1 %2")
                              .arg(m_process.errorString(),
                                   QString::fromLocal8Bit(m_process.readAllStandardError())));
        said += m_process.readAllStandardOutput();
    }
}

BenchPhoneProcess::~BenchPhoneProcess()
{
    m_process.write("quit\n");
    // Waits up to 10 seconds for the quit command to end the program, then kills it; the last wait
    // collects the killed process.
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished();
}
