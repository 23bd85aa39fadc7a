// merivane-bench export: writing 10 000 generated contacts (about one in twenty with a photo) to
// vCard, CSV, text and HTML files through the export job, as File > Export does, and 1 000 of
// them as printed cards into a PDF file. Each figure is the fastest of three runs.
#include "benchmark.h"
#include "contactgenerator.h"

#include "fileexchange/contactsprinter.h"
#include "fileexchange/exporttofilethread.h"
#include "reporting/jobreporter.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <ctime>
#include <limits>
#include <stdexcept>

namespace {

constexpr quint64 kSeed = 20240611;
constexpr int kRuns = 3;
constexpr int kContacts = 10000;
constexpr int kPdfContacts = 1000;

// The generator gives a photo to about one contact in five; an address book exported at once
// holds fewer. Every fourth of them keeps its photo. Row ids as a database gives them.
QList<Contact> addressBook()
{
    QList<Contact> contacts = ContactGenerator(kSeed).generate(kContacts);
    int photos = 0;
    for (int i = 0; i < contacts.size(); ++i) {
        Contact &c = contacts[i];
        c._id = i + 1;
        if (c.entities.contains(pim::ENTITY_PHOTO) && photos++ % 4 != 0)
            c.entities.remove(pim::ENTITY_PHOTO);
    }
    return contacts;
}

double exportOnce(const QList<Contact> &contacts, int format, const QString &path)
{
    JobReporter reporter;
    QString failure;
    bool succeeded = false;
    QObject::connect(&reporter, &JobReporter::failed, [&](const QString &m) { failure = m; });
    QObject::connect(&reporter, &JobReporter::succeeded,
                     [&](const QString &) { succeeded = true; });
    ExportToFileThread job(contacts, format, path, &reporter);
    const double seconds = timeSeconds([&] {
        job.start();
        job.wait();
    });
    if (!succeeded)
        throw std::runtime_error("export failed: " + failure.toStdString());
    return seconds;
}

// Processor time used by all threads of this process so far.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

void runExportBench(const QString &folder)
{
    const QList<Contact> contacts = addressBook();
    const QList<Contact> printed = contacts.mid(0, kPdfContacts);
    struct Figure
    {
        const char *name;
        int format; // 0: PDF
        const char *file;
        double best = std::numeric_limits<double>::infinity();
        double bestCpu = std::numeric_limits<double>::infinity();
    };
    Figure figures[] = {{"export_vcf_10k", ExportToFileThread::VCard, "contacts.vcf"},
                        {"export_csv_10k", ExportToFileThread::Csv, "contacts.csv"},
                        {"export_txt_10k", ExportToFileThread::Text, "contacts.txt"},
                        {"export_html_10k", ExportToFileThread::Html, "contacts.html"},
                        {"export_pdf_1k", 0, "contacts.pdf"}};
    for (int run = 0; run < kRuns; ++run) {
        for (Figure &figure : figures) {
            const QString path = QDir(folder).filePath(QString::number(run) + QLatin1Char('-') +
                                                       QLatin1String(figure.file));
            double seconds = 0;
            const double cpuBefore = processCpuSeconds();
            if (figure.format == 0) {
                ContactsPrinter printer;
                seconds = timeSeconds([&] {
                    if (printer.exportPdf(printed, path) != kPdfContacts)
                        throw std::runtime_error("the PDF holds another number of cards");
                });
            } else {
                seconds = exportOnce(contacts, figure.format, path);
            }
            figure.best = std::min(figure.best, seconds);
            figure.bestCpu = std::min(figure.bestCpu, processCpuSeconds() - cpuBefore);
        }
    }
    // The processor time beside the wall time: on a machine shared with other work the wall
    // time also counts the waits for a processor.
    for (const Figure &figure : figures) {
        printFigure(figure.name, figure.best, "s");
        printFigure((QByteArray(figure.name) + "_cpu").constData(), figure.bestCpu, "s");
    }
    const QFileInfo vcf(QDir(folder).filePath(QStringLiteral("0-contacts.vcf")));
    printFigure("export_vcf_10k_size", double(vcf.size()) / (1024 * 1024), "MB");
}
