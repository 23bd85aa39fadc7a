#pragma once

#include "cli/progressprinter.h"

#include <QCommandLineParser>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <stdexcept>

class JobReporter;
class LocalDb;
class QThread;
class QTemporaryDir;
struct Contact;

// merivane-cli: the window's stores and jobs from a command line, for scripts and timers.
// Results go to standard output, progress and errors to standard error. Exit status: 0 success,
// 1 failure (one line on standard error says what and why), 2 wrong usage.
class MerivaneCli
{
public:
    enum ExitStatus { kSuccess = 0, kFailure = 1, kUsage = 2 };

    MerivaneCli(FILE *out = stdout, FILE *err = stderr);
    ~MerivaneCli();

    // `arguments` as the process got them, the program's name first.
    int run(const QStringList &arguments);

    // Wrong usage: reported with a pointer to --help, exit status 2.
    class UsageError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

private:
    // A store to read: a local database, or a phone loaded into a temporary cache.
    struct OpenedStore;
    // A database a job writes into.
    struct TargetDatabase;

    int devices(QCommandLineParser &parser);
    int dbs(QCommandLineParser &parser);
    int backup(QCommandLineParser &parser);
    int restore(QCommandLineParser &parser);
    int list(QCommandLineParser &parser);
    int importFile(QCommandLineParser &parser);
    int importITunes(QCommandLineParser &parser);
    int exportStore(QCommandLineParser &parser);

    // Reads `arguments` of `command` with its options; returns false when --help was shown.
    bool parse(QCommandLineParser &parser, const QString &command, const QStringList &arguments);
    // The one positional argument of a command, or the usage error naming what is missing.
    static QString onePositional(const QCommandLineParser &parser, const char *what);

    // Loads the phone `udid` into a new cache in `folder`; returns the cache and sets the
    // phone's name. Throws on a failure or a cancel.
    std::shared_ptr<LocalDb> loadPhone(const QString &udid, const QTemporaryDir &folder,
                                       QString &deviceName);
    OpenedStore openStore(const QString &nameOrUdid);
    // Backs one phone up into the database file named `name` (default: from the phone's name).
    void backupPhone(const QString &udid, const QString &name);
    // Runs an import `job` into `target`: a database made for an import that fails or is
    // cancelled is removed again. Prints the result.
    void runImport(QThread &job, JobReporter &reporter, TargetDatabase &target,
                   const QString &what);

    void print(const QString &line);
    void printJson(const QJsonValue &value);
    ProgressPrinter progressPrinter() const;

    FILE *m_out;
    FILE *m_err;
    bool m_quiet = false;
};
