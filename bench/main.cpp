// merivane-bench: speed and memory figures, measured by hand on Release builds.
// Usage: merivane-bench <command> [args…]; each command prints "name: value unit" lines.
#include "benchmark.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <iterator>
#include <memory>

void runDeviceBench(const QString &folder); // device_bench.cpp
void runShellBench(const QString &folder);  // shell_bench.cpp
void runEditBench(const QString &folder);   // edit_bench.cpp
void runExportBench(const QString &folder); // export_bench.cpp
void runCliBench(const QString &folder);    // cli_bench.cpp
void runImportBench(const QString &folder); // import_bench.cpp

namespace {
// Add a command here and its source file in CMakeLists.txt.
const BenchCommand kCommands[] = {
    {"store", "merging, listing and searching contacts in a local database", runStoreBench},
    {"device", "downloading a phone of 10 000 contacts into its cache database", runDeviceBench},
    {"shell", "the main window: choosing stores and contacts, backup and restore", runShellBench},
    {"edit", "editing and deleting the contacts of a phone of 10 000 contacts", runEditBench},
    {"import",
     "reading vCard files of 10 000 and 40 000 contacts, a CSV file and an iTunes backup of "
     "10 000 into a local database",
     runImportBench},
    {"export", "writing 10 000 contacts to vCard, CSV, text and HTML, 1 000 to PDF",
     runExportBench},
    {"cli", "merivane-cli backing a phone of 10 000 contacts up, start to exit", runCliBench},
};

int usage()
{
    std::fprintf(stderr, "usage: merivane-bench <command> [args...]\ncommands:\n");
    for (const BenchCommand &command : kCommands)
        std::fprintf(stderr, "  %-10s %s\n", command.name, command.summary);
    return 2;
}

int runCommand(const BenchCommand &command, const QStringList &args)
{
    if (!args.isEmpty()) {
        std::fprintf(stderr, "merivane-bench %s takes no arguments\n", command.name);
        return 2;
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder: %s\n",
                     qPrintable(folder.errorString()));
        return 1;
    }
    try {
        command.run(folder.path());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "merivane-bench %s failed: %s\n", command.name, e.what());
        return 1;
    }
    printFigure("peak_rss", peakRssMb(), "MB");
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    // Image plugins and temporary folders need an application object; the shell and edit
    // benchmarks drive widgets and the export benchmark draws printed cards, on the offscreen
    // platform unless another one is asked for.
    const bool widgets = argc > 1 && (qstrcmp(argv[1], "shell") == 0 ||
                                      qstrcmp(argv[1], "edit") == 0 ||
                                      qstrcmp(argv[1], "export") == 0);
    if (widgets && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a runtime folder Qt warns on stderr among the figures; a private temporary one
    // (made with owner-only access, as Qt requires) serves the run.
    QTemporaryDir runtimeDir;
    if (widgets && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    const std::unique_ptr<QCoreApplication> app(widgets ? new QApplication(argc, argv)
                                                        : new QCoreApplication(argc, argv));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString name = args.takeFirst();
    for (const BenchCommand &command : kCommands) {
        if (name == QLatin1String(command.name))
            return runCommand(command, args);
    }
    return usage();
}
