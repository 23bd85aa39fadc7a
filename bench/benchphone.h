#pragma once

#include <QProcess>
#include <QString>

// The benchmarks' phone: 10 000 generated contacts (about 60 000 records) played by the simulated
// phone's program beside the benchmark, in batches of 250, as a real phone would.

inline constexpr int kBenchPhoneContacts = 10000;
inline const QString kBenchPhoneUdid = QStringLiteral("00008030-001A2B3C4D5E6F70");

// Writes the generated contacts as the phone's seed file; returns how many records it holds.
qsizetype writeBenchPhoneSeed(const QString &path);

// The simulated phone's program, started on its own socket with the seed; ready when made,
// stopped when destroyed.
class BenchPhoneProcess
{
public:
    BenchPhoneProcess(const QString &socket, const QString &seed);
    ~BenchPhoneProcess();
    BenchPhoneProcess(const BenchPhoneProcess &) = delete;
    BenchPhoneProcess &operator=(const BenchPhoneProcess &) = delete;

private:
    QProcess m_process;
};
