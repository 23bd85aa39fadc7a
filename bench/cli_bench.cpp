// merivane-bench cli: the whole merivane-cli process backing the benchmarks' phone of 10 000
// contacts up into a new database, from start to exit, against what its two steps take inside
// one process in the same run: loading the phone into a cache (the load job) and merging the
// loaded contacts into a new database (the backup job). The figure to hold: the process takes
// at most 1.3 times the sum of the two.
#include "benchmark.h"
#include "benchphone.h"

#include "devicelink/iossynctopcthread.h"
#include "reporting/jobreporter.h"
#include "store/backupcontactstolocalthread.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"

#include <QDir>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

constexpr int kRuns = 3;
constexpr int kCliTimeoutMs = 300000;

// Runs a job on its own thread to its end; throws when it failed.
void runJob(QThread &job, JobReporter &reporter)
{
    QString failed;
    QObject::connect(&reporter, &JobReporter::failed, [&](const QString &message) {
        failed = message;
    });
    job.start();
    job.wait();
    if (!failed.isEmpty())
        throw benchphone::failure(failed);
}

double cliBackupSeconds(const QString &dataHome, const QString &name)
{
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    cli.setProcessEnvironment(environment);
    const double seconds = timeSeconds([&] {
        cli.start(QStringLiteral(MERIVANE_CLI_PATH),
                  {QStringLiteral("backup"), benchphone::kUdid, QStringLiteral("--to"), name,
                   QStringLiteral("--quiet")});
        if (!cli.waitForFinished(kCliTimeoutMs) || cli.exitStatus() != QProcess::NormalExit ||
            cli.exitCode() != 0)
            throw benchphone::failure(QStringLiteral("merivane-cli failed: %1")
                              .arg(QString::fromLocal8Bit(cli.readAllStandardError())));
    });
    // "<udid>\t<database>\t<n> new\t<m> merged": generated names repeat, so some merge.
    const QStringList fields = QString::fromUtf8(cli.readAllStandardOutput()).trimmed().split('\t');
    const int done = fields.value(2).section(' ', 0, 0).toInt() +
                     fields.value(3).section(' ', 0, 0).toInt();
    if (done != benchphone::kContacts)
        throw benchphone::failure(QStringLiteral("merivane-cli backed up %1 contacts").arg(done));
    return seconds;
}

void run(const QString &folder)
{
    const QString seed = folder + QStringLiteral("/bench-phone.json");
    const QString socket = folder + QStringLiteral("/usbmuxd.sock");
    benchphone::writeSeed(seed);
    const benchphone::PhoneProcess phone(socket, seed);

    double download = std::numeric_limits<double>::infinity();
    double merge = download;
    double cli = download;
    for (int run = 0; run < kRuns; ++run) {
        const QString runFolder = QStringLiteral("%1/run%2").arg(folder).arg(run);
        QDir().mkpath(runFolder);
        LocalDb cache(runFolder + QStringLiteral("/cache.db"),
                      std::make_shared<IOSContactCombineRule>());
        download = std::min(download, timeSeconds([&] {
                                JobReporter reporter;
                                IOSSyncToPCThread job(benchphone::kUdid, &cache, &reporter);
                                runJob(job, reporter);
                            }));
        const QList<Contact> contacts = cache.listContacts(0, QString());
        LocalDb target(runFolder + QStringLiteral("/backup.db"),
                       std::make_shared<LocalDbCombineRule>());
        target.createFromTemplate();
        merge = std::min(merge, timeSeconds([&] {
                             JobReporter reporter;
                             BackupContactsToLocalThread job(contacts, &target, &reporter);
                             runJob(job, reporter);
                         }));
        cli = std::min(cli, cliBackupSeconds(runFolder + QStringLiteral("/data-home"),
                                             QStringLiteral("Bench")));
    }
    printFigure("download_10k", download, "s");
    printFigure("merge_10k", merge, "s");
    printFigure("cli_backup_10k", cli, "s");
    printFigure("cli_backup_ratio", cli / (download + merge), "x");
}

} // namespace

void runCliBench(const QString &folder)
{
    run(folder);
}
