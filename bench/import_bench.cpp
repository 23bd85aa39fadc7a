// merivane-bench import: reading address-book files and importing them into an empty local
// database. The files are made from generated contacts and look like real ones: vCards as an
// iPhone exports them (vCard 3.0, grouped Apple labels, folded lines, base64 photos on about one
// contact in twenty) alternating with vCards as Android exports them (vCard 2.1, names and notes
// in quoted-printable with soft line breaks). Each figure is the fastest of five runs.
//
// Figures:
//   parse_vcf_10k            the file's bytes in memory to cards to contacts
//   import_vcf_10k           the whole import job into an empty database
//   import_vcf_40k           the same at 40 000 contacts
//   import_vcf_ratio_40k_10k how the job scales (4 would be linear)
//   import_csv_10k, import_itunes_10k  a CSV file and an iTunes backup (itunes_import_bench.cpp)
// Other file kinds join by making their file and calling importSeconds() with their kind.
#include "benchmark.h"
#include "contactgenerator.h"
#include "itunes_import_bench.h"

#include "fileexchange/importcontactstolocalthread.h"
#include "fileexchange/vcard.h"
#include "fileexchange/vcardimport.h"
#include "fileexchange/vcardlabels.h"
#include "reporting/jobreporter.h"
#include "store/localdb.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <ctime>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

constexpr quint64 kSeed = 20241213;
constexpr int kRuns = 5;

using pim::dataColumn;

// The generator makes names unique with a number after the composed name ("Ann Lee (4)"); the
// files carry it as a name suffix, so that every card names another person, as in a real book.
QString nameSuffix(const Contact &c, const Entity &name)
{
    const QString composedName = composeFullName(name);
    const QString suffix = name.text(dataColumn(6));
    if (!c.full_name.startsWith(composedName))
        return suffix;
    return (suffix + QLatin1Char(' ') + c.full_name.mid(composedName.size())).trimmed();
}

QByteArray utf8(const Entity &e, int column)
{
    return e.text(dataColumn(column)).toUtf8();
}

QByteArray escaped(const Entity &e, int column)
{
    return vcardlabels::escapeText(e.text(dataColumn(column))).toUtf8();
}

// A vCard 3.0 line folded at 75 bytes, as Apple writes them.
QByteArray folded(const QByteArray &line)
{
    if (line.size() <= 75)
        return line + "\r\n";
    QByteArray out = line.left(75);
    for (qsizetype at = 75; at < line.size(); at += 74)
        out += "\r\n " + line.mid(at, 74);
    return out + "\r\n";
}

// Quoted-printable with soft line breaks before 76 characters, as Android writes it.
QByteArray quotedPrintable(const QByteArray &bytes, qsizetype headerLength)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    qsizetype lineLength = headerLength;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        QByteArray piece;
        if (b >= 0x21 && b <= 0x7E && b != '=')
            piece = QByteArray(1, c);
        else
            piece = QByteArray("=") + hex[b >> 4] + hex[b & 15];
        if (lineLength + piece.size() > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
    }
    return out;
}

QByteArray appleCard(const Contact &c, bool withPhoto)
{
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.2//EN\r\n";
    const Entity name = c.entitiesOf(pim::ENTITY_NAME).value(0);
    card += folded("N:" + escaped(name, 3) + ';' + escaped(name, 2) + ';' + escaped(name, 4) + ';' +
                   escaped(name, 5) + ';' + vcardlabels::escapeText(nameSuffix(c, name)).toUtf8());
    card += folded("FN:" + vcardlabels::escapeText(c.full_name).toUtf8());
    int item = 0;
    const auto labelled = [&](const QByteArray &property, const QByteArray &value,
                              const QString &label) {
        const QByteArray group = "item" + QByteArray::number(++item);
        card += folded(group + '.' + property + ':' + value);
        card += folded(group + ".X-ABLabel:_$!<" + label.toUtf8() + ">!$_");
    };
    for (const Entity &phone : c.entitiesOf(pim::ENTITY_PHONE)) {
        const int code = phone.code(dataColumn(2));
        QString type = vcardlabels::phoneTypeText(code).toUpper();
        if (!type.isEmpty())
            card += folded(
                "TEL;type=" + type.replace(QLatin1Char(','), QLatin1String(";type=")).toUtf8() +
                ':' + utf8(phone, 1));
        else
            labelled("TEL", utf8(phone, 1), phoneLabels().value(code));
    }
    for (const Entity &email : c.entitiesOf(pim::ENTITY_EMAIL))
        card += folded("EMAIL;type=INTERNET;type=" +
                       QByteArray(email.code(dataColumn(2)) == 2 ? "WORK" : "HOME") + ':' +
                       utf8(email, 1));
    for (const Entity &address : c.entitiesOf(pim::ENTITY_ADDRESS)) {
        const QByteArray group = "item" + QByteArray::number(++item);
        card += folded(
            group + ".ADR;type=" + QByteArray(address.code(dataColumn(2)) == 2 ? "WORK" : "HOME") +
            ":;;" + escaped(address, 4) + ';' + escaped(address, 7) + ';' + escaped(address, 8) +
            ';' + escaped(address, 9) + ';' + escaped(address, 10));
        card += folded(group + ".X-ABADR:" + utf8(address, 11).toLower());
    }
    for (const Entity &org : c.entitiesOf(pim::ENTITY_ORGANIZATION)) {
        card += folded("ORG:" + escaped(org, 1) + ';' + escaped(org, 5));
        card += folded("TITLE:" + escaped(org, 4));
    }
    for (const Entity &event : c.entitiesOf(pim::ENTITY_EVENT))
        card += "BDAY:" + utf8(event, 1).left(10) + "\r\n";
    for (const Entity &note : c.entitiesOf(pim::ENTITY_NOTE))
        card += folded("NOTE:" + escaped(note, 1));
    for (const Entity &nickname : c.entitiesOf(pim::ENTITY_NICKNAME))
        card += folded("NICKNAME:" + escaped(nickname, 1));
    for (const Entity &website : c.entitiesOf(pim::ENTITY_WEBSITE))
        labelled("URL", utf8(website, 1), QStringLiteral("HomePage"));
    for (const Entity &im : c.entitiesOf(pim::ENTITY_IM))
        card += folded("IMPP;X-SERVICE-TYPE=" + imServiceLabel(im).toUtf8() +
                       ";type=HOME:x-apple:" + utf8(im, 1));
    if (withPhoto) {
        for (const Entity &photo : c.entitiesOf(pim::ENTITY_PHOTO))
            card += folded("PHOTO;ENCODING=b;TYPE=JPEG:" +
                           photo.value(dataColumn(15)).toByteArray().toBase64());
    }
    return card + "END:VCARD\r\n";
}

QByteArray androidCard(const Contact &c)
{
    QByteArray card = "BEGIN:VCARD\r\nVERSION:2.1\r\n";
    const Entity name = c.entitiesOf(pim::ENTITY_NAME).value(0);
    const QByteArray nHeader = "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";
    card += nHeader +
            quotedPrintable(utf8(name, 3) + ';' + utf8(name, 2) + ';' + utf8(name, 4) + ';' +
                                utf8(name, 5) + ';' + nameSuffix(c, name).toUtf8(),
                            nHeader.size()) +
            "\r\n";
    const QByteArray fnHeader = "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";
    card += fnHeader + quotedPrintable(c.full_name.toUtf8(), fnHeader.size()) + "\r\n";
    for (const Entity &phone : c.entitiesOf(pim::ENTITY_PHONE)) {
        QByteArray type = vcardlabels::phoneTypeText(phone.code(dataColumn(2))).toUpper().toUtf8();
        card += "TEL;" + (type.isEmpty() ? QByteArray("VOICE") : type.replace(',', ';')) + ':' +
                utf8(phone, 1) + "\r\n";
    }
    for (const Entity &email : c.entitiesOf(pim::ENTITY_EMAIL))
        card += "EMAIL;" + QByteArray(email.code(dataColumn(2)) == 2 ? "WORK" : "HOME") + ':' +
                utf8(email, 1) + "\r\n";
    for (const Entity &address : c.entitiesOf(pim::ENTITY_ADDRESS)) {
        const QByteArray header = "ADR;" +
                                  QByteArray(address.code(dataColumn(2)) == 2 ? "WORK" : "HOME") +
                                  ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";
        card +=
            header +
            quotedPrintable(";;" + utf8(address, 4) + ';' + utf8(address, 7) + ';' +
                                utf8(address, 8) + ';' + utf8(address, 9) + ';' + utf8(address, 10),
                            header.size()) +
            "\r\n";
    }
    for (const Entity &org : c.entitiesOf(pim::ENTITY_ORGANIZATION))
        card += "ORG;CHARSET=UTF-8:" + utf8(org, 1) + "\r\nTITLE;CHARSET=UTF-8:" + utf8(org, 4) +
                "\r\n";
    for (const Entity &event : c.entitiesOf(pim::ENTITY_EVENT))
        card += "BDAY:" + utf8(event, 1).left(10) + "\r\n";
    for (const Entity &note : c.entitiesOf(pim::ENTITY_NOTE)) {
        const QByteArray header = "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";
        card += header + quotedPrintable(utf8(note, 1), header.size()) + "\r\n";
    }
    return card + "END:VCARD\r\n";
}

// The file of `contacts`, iPhone and Android cards taking turns; one photo in four is kept, so
// that about one contact in twenty has one.
QByteArray vcardFile(const QList<Contact> &contacts)
{
    QByteArray file;
    int photos = 0;
    for (int i = 0; i < contacts.size(); ++i) {
        const Contact &c = contacts.at(i);
        const bool hasPhoto = !c.entitiesOf(pim::ENTITY_PHOTO).isEmpty();
        if (i % 2 == 0 || hasPhoto)
            file += appleCard(c, hasPhoto && photos++ % 4 == 0);
        else
            file += androidCard(c);
    }
    return file;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The fastest of the runs, in seconds of the clock and of processor time (which a busy shared
// machine does not inflate).
struct Timing
{
    double wall = std::numeric_limits<double>::infinity();
    double cpu = std::numeric_limits<double>::infinity();
};

template <typename Work> Timing fastestOf(Work &&work)
{
    Timing best;
    for (int run = 0; run < kRuns; ++run) {
        const double cpuBefore = processCpuSeconds();
        best.wall = std::min(best.wall, work());
        best.cpu = std::min(best.cpu, processCpuSeconds() - cpuBefore);
    }
    return best;
}

void printTiming(const char *name, const Timing &timing)
{
    printFigure(name, timing.wall, "s");
    printFigure((QByteArray(name) + "_cpu").constData(), timing.cpu, "s");
}

double parseSeconds(const QByteArray &bytes, int expected)
{
    int named = 0;
    const double seconds = timeSeconds([&] {
        for (const VCard &card : parseVCards(bytes)) {
            if (!contactFromVCard(card).full_name.isEmpty())
                ++named;
        }
    });
    if (named != expected)
        throw std::runtime_error("parsed " + std::to_string(named) + " named contacts of " +
                                 std::to_string(expected));
    return seconds;
}

} // namespace

// Seconds the import job takes to read `file` of `kind` into a new, empty database in `folder`,
// all of its `expected` contacts new.
double importSeconds(const QString &folder, const QString &file, int kind, int expected)
{
    const QString path = QDir(folder).filePath(QStringLiteral("import.db"));
    QFile::remove(path);
    LocalDb db(path, std::make_shared<LocalDbCombineRule>());
    db.createFromTemplate();
    JobReporter reporter;
    QString outcome;
    QObject::connect(&reporter, &JobReporter::succeeded,
                     [&](const QString &tips) { outcome = tips; });
    QObject::connect(&reporter, &JobReporter::failed, [&](const QString &message) {
        outcome = QStringLiteral("failed: ") + message;
    });
    ImportContactsToLocalThread job(file, kind, &db, &reporter);
    const double seconds = timeSeconds([&] {
        job.start();
        job.wait();
    });
    if (!outcome.contains(QString::number(expected)) || outcome.startsWith(QLatin1String("failed")))
        throw std::runtime_error("the import ended with: " + outcome.toStdString());
    db.close();
    return seconds;
}

void runImportBench(const QString &folder)
{
    const QList<Contact> contacts = ContactGenerator(kSeed).generate(40000);
    const QByteArray small = vcardFile(contacts.mid(0, 10000));
    const QByteArray large = vcardFile(contacts);
    const QString smallPath = QDir(folder).filePath(QStringLiteral("10k.vcf"));
    const QString largePath = QDir(folder).filePath(QStringLiteral("40k.vcf"));
    writeFile(smallPath, small);
    writeFile(largePath, large);
    printFigure("vcf_10k_size", double(small.size()) / (1024 * 1024), "MB");

    printTiming("parse_vcf_10k", fastestOf([&] { return parseSeconds(small, 10000); }));
    const Timing import10k = fastestOf([&] {
        return importSeconds(folder, smallPath, ImportContactsToLocalThread::KindVCard, 10000);
    });
    const Timing import40k = fastestOf([&] {
        return importSeconds(folder, largePath, ImportContactsToLocalThread::KindVCard, 40000);
    });
    printTiming("import_vcf_10k", import10k);
    printTiming("import_vcf_40k", import40k);
    printFigure("import_vcf_ratio_40k_10k", import40k.wall / import10k.wall, "");
    printFigure("import_vcf_ratio_40k_10k_cpu", import40k.cpu / import10k.cpu, "");

    runCsvImportFigure(folder);
    runITunesImportFigure(folder);
}
