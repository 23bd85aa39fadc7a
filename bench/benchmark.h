#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>

#include <cstring>
#include <functional>
#include <type_traits>
#include <sys/types.h>

// What every merivane-bench subcommand shares: figures are printed one per line as
// "name: value unit"; a subcommand throws on failure, which ends the run with a message on
// stderr and exit code 1.

void printFigure(const char *name, double value, const char *unit);

// The peak resident set size so far, in MiB: of this process, or of an ended child made with
// ChildMemory::Counted when that was larger.
double peakRssMb();

// Whether a child's memory is part of what the benchmark measures.
enum class ChildMemory { Counted, NotCounted };

// A forked copy of this process that runs its work each time it is asked and sends the result
// back. It keeps its memory between runs, as a long-lived program does, and starts from the
// parent's memory at the time it was made, whatever the parent does afterwards; the runs of
// several workers can take turns, so that a busy spell of a shared machine does not fall on one
// of them only. A failure (an exception in the work) is reported on stderr by the worker and
// thrown again by run(). The destructor ends the worker and waits for it.
class ChildProcess
{
public:
    ChildProcess(std::function<QByteArray()> work, ChildMemory memory);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    QByteArray run();

private:
    [[noreturn]] void serve();
    void closePipes();

    std::function<QByteArray()> m_work;
    ChildMemory m_memory;
    pid_t m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
};

// The same for work whose result is a plain value.
template <typename Result> class ChildWorker
{
    static_assert(std::is_trivially_copyable_v<Result>, "the result is sent as bytes");

public:
    ChildWorker(std::function<Result()> work, ChildMemory memory)
        : m_process(
              [work = std::move(work)] {
                  const Result result = work();
                  return QByteArray(reinterpret_cast<const char *>(&result), sizeof result);
              },
              memory)
    {}

    Result run()
    {
        const QByteArray bytes = m_process.run();
        Result result;
        std::memcpy(&result, bytes.constData(), sizeof result);
        return result;
    }

private:
    ChildProcess m_process;
};

// Seconds taken by `work`.
template <typename Work> double timeSeconds(Work &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// One subcommand: `merivane-bench <name>` runs `run` with a fresh temporary folder for its files,
// then prints the peak memory.
struct BenchCommand
{
    const char *name;
    const char *summary;
    void (*run)(const QString &folder);
};

// Subcommands, each in its own source file.
void runStoreBench(const QString &folder);
