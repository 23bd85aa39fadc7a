// merivane-bench import: the CSV file import and the iTunes backup import of 10 000 contacts.
#include "itunes_import_bench.h"

#include "benchmark.h"

#include "fileexchange/importcontactstolocalthread.h"
#include "itunes/importcontactsfromitunesthread.h"
#include "reporting/jobreporter.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"
#include "tools/itunesbackup/itunesbackupwriter.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <ctime>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

// Both figures import this many contacts, and fastestImport looks up the last of them by name to
// tell that the job went through to the end.
constexpr int kContacts = 10000;
constexpr int kRuns = 3;

std::runtime_error failure(const QString &what)
{
    return std::runtime_error(what.toStdString());
}

void writeCsv(const QString &path)
{
    // Each row fills every column of this header; the street and the note are quoted because one
    // holds a comma and the other a line break.
    QByteArray csv(
        "First Name,Last Name,Tel:Mobile,Tel:Home,Email:Work,Company,Job Title,"
        "Addr:Home:Street,Addr:Home:City,Addr:Home:Postcode,Addr:Home:Country,Notes\r\n");
    for (int i = 0; i < kContacts; ++i) {
        csv += QStringLiteral("Given%1,Family%1,+1 555 1%2,+1 555 2%2,given%1@example.org,"
                              "Company %3,Engineer,\"%1 Main Street, Apt 4\",Springfield,%4,USA,"
                              "\"Met at the fair\nin %5\"\r\n")
                   .arg(i)
                   .arg(i, 6, 10, QLatin1Char('0'))
                   .arg(i % 97)
                   .arg(10000 + i % 90000)
                   .arg(1990 + i % 30)
                   .toUtf8();
    }
    QFile file(path);
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size())
        throw failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

struct Timing
{
    // Starts at the largest double so the first run's figure always replaces it through std::min.
    double wall = std::numeric_limits<double>::max();
    // Processor time of the whole process: on a shared, busy machine the wall time counts the
    // time other programs had the processor, this does not.
    double cpu = std::numeric_limits<double>::max();
};

// Runs the job made by `makeJob` into a fresh database `kRuns` times; the fastest run counts.
template <typename MakeJob> Timing fastestImport(const QString &folder, MakeJob makeJob)
{
    Timing best;
    for (int run = 0; run < kRuns; ++run) {
        // Each run has its own database file; closeAndRemove at the end of a passing run deletes
        // it.
        const QString path = QDir(folder).filePath(QStringLiteral("import%1.db").arg(run));
        LocalDb db(path, std::make_shared<LocalDbCombineRule>());
        db.createFromTemplate();
        JobReporter reporter;
        QString error;
        // Only failure is caught here; success is judged afterwards by looking the last contact
        // up.
        QObject::connect(&reporter, &JobReporter::failed,
                         [&error](const QString &message) { error = message; });
        // Declared after db and reporter, so the job, which keeps pointers to both, is destroyed
        // first.
        const std::unique_ptr<QThread> job = makeJob(db, reporter);
        // std::clock counts processor time of the whole process, so the job's own thread is
        // included.
        const std::clock_t cpuBefore = std::clock();
        best.wall = std::min(best.wall, timeSeconds([&] {
                                 job->start();
                                 job->wait();
                             }));
        best.cpu = std::min(best.cpu, double(std::clock() - cpuBefore) / CLOCKS_PER_SEC);
        // The checks come after both timings so that they add nothing to the figures.
        if (!error.isEmpty())
            throw failure(error);
        // An id of 0 is taken as "not found".
        if (db.findContactIdByName(QStringLiteral("Given%1 Family%1").arg(kContacts - 1)) == 0)
            throw failure(QStringLiteral("the last contact was not imported"));
        db.closeAndRemove();
    }
    return best;
}

void printTiming(const char *name, const Timing &timing)
{
    printFigure(name, timing.wall, "s");
    printFigure((QByteArray(name) + "_cpu").constData(), timing.cpu, "s");
}

} // namespace

void runCsvImportFigure(const QString &folder)
{
    const QString csv = QDir(folder).filePath(QStringLiteral("contacts.csv"));
    writeCsv(csv);
    // Called once per run, each time with that run's fresh database and reporter; the CSV file is
    // written once and shared by every run.
    printTiming("import_csv_10k", fastestImport(folder, [&csv](LocalDb &db, JobReporter &reporter) {
                    return std::make_unique<ImportContactsToLocalThread>(
                        csv, ImportContactsToLocalThread::KindCsv, &db, &reporter);
                }));
}

void runITunesImportFigure(const QString &folder)
{
    const QString backup = QDir(folder).filePath(QStringLiteral("backup"));
    writeITunesBackup(backup, generatedPersons(kContacts));
    printTiming("import_itunes_10k",
                fastestImport(folder, [&backup](LocalDb &db, JobReporter &reporter) {
                    return std::make_unique<ImportContactsFromiTunesThread>(backup, &db, &reporter);
                }));
}
