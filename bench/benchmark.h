#pragma once

#include <QElapsedTimer>
#include <QStringList>

#include <functional>

// What every merivane-bench subcommand shares: figures are printed one per line as
// "name: value unit"; a subcommand throws on failure, which ends the run with a message on
// stderr and exit code 1.

void printFigure(const char *name, double value, const char *unit);

// The peak resident set size so far, in MiB: of this process, or of a child run with
// ChildMemory::Counted when that was larger.
double peakRssMb();

// Whether a child's memory is part of what the benchmark measures.
enum class ChildMemory { Counted, NotCounted };

// Runs `work` in a forked copy of this process and waits for it. A figure measured in a child
// starts from the same memory state as its siblings, whatever ran before it in the parent. What
// the child prints joins the output in order; a failure (an exception in `work`) is reported on
// stderr by the child and thrown again here.
void runInChild(const std::function<void()> &work, ChildMemory memory);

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
