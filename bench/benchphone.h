#pragma once

#include <QProcess>
#include <QString>

#include <stdexcept>

class LocalDb;

// The phone the phone benchmarks talk to: 10 000 generated contacts (about 60 000 records) on a
// simulated phone that runs beside the benchmark in its own process, as a real phone does, so
// that only the computer's work and memory count.
namespace benchphone {

inline constexpr int kContacts = 10000;
inline const QString kUdid = QStringLiteral("00008030-001A2B3C4D5E6F70");

std::runtime_error failure(const QString &what);

// Writes the generated phone as a seed file, in a worker process so that this process's memory
// holds what the benchmark needs and not what the generator needed. Returns how many records
// it holds.
qsizetype writeSeed(const QString &path);

// The simulated phone's program on its own socket, USBMUXD_SOCKET_ADDRESS pointing at it, holding
// what the seed file holds; stopped when this ends.
class PhoneProcess
{
public:
    PhoneProcess(const QString &socket, const QString &seed);
    ~PhoneProcess();
    PhoneProcess(const PhoneProcess &) = delete;
    PhoneProcess &operator=(const PhoneProcess &) = delete;

private:
    QProcess m_process;
};

// Downloads the phone into `db` (a fresh cache) inside one transaction, as the load job does.
void download(LocalDb &db);

} // namespace benchphone
