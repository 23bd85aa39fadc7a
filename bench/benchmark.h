#pragma once

#include <QElapsedTimer>
#include <QStringList>

// What every merivane-bench subcommand shares: figures are printed one per line as
// "name: value unit"; a subcommand throws on failure, which ends the run with a message on
// stderr and exit code 1.

void printFigure(const char *name, double value, const char *unit);

// The process's peak resident set size so far, in MiB.
double peakRssMb();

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
