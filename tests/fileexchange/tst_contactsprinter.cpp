/*
 * Tests ContactsPrinter by reading its output back. exportPdf writes a PDF and returns how many
 * contacts it wrote. The tests inspect that file with the poppler command-line tools pdfinfo and
 * pdftotext, run through QProcess, and skip when pdftotext is not found. They check eight cards
 * per page, which four phones a card shows and in what order, and that names with markup come out
 * as literal text. They also check that a failed export throws and leaves the existing file as it
 * was. Finally, they check that printContacts opens a parented preview dialog, caught through
 * ModalSeam.
 */
#include "fileexchange/contactsprinter.h"

#include "dialogkit/modalseam.h"
#include "tests/fileexchange/samplecontacts.h"
#include "tests/support/builders.h"
#include "tests/support/storefixture.h"

#include <QApplication>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // An unopenable file gives an empty array, so a later comparison fails instead of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a poppler tool on `path` and returns what it printed; empty when the tool is missing.
QString poppler(const char *tool, const QStringList &args)
{
    QProcess process;
    process.start(QLatin1String(tool), args);
    // A program that cannot start, a run longer than 30 seconds, a crash or a non-zero exit all
    // return an empty string. Callers then see zero pages or no text.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPages(const QString &path)
{
    // The regex is compiled once. pdfinfo prints a line like "Pages:          2", which yields 2.
    // A failed match captures nothing and toInt turns that into 0.
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(poppler("pdfinfo", {path})).captured(1).toInt();
}

// The text of each page, in order.
// The text of each page, in order: laid out as on the page, or each card's text by itself.
QStringList pdfText(const QString &path, bool layout = true)
{
    QStringList args{path, QStringLiteral("-")};
    // Options go ahead of the input file and the "-" that sends the text to standard output.
    if (layout)
        args.prepend(QStringLiteral("-layout"));
    QStringList pages = poppler("pdftotext", args).split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so splitting "A\fB\f" gives ["A", "B", ""] and
    // the empty tail is dropped. Empty output becomes an empty list.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

bool hasPoppler()
{
    // Only pdftotext is looked up on PATH, although pdfPages also runs pdfinfo.
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

} // namespace

class TestContactsPrinter : public QObject
{
    Q_OBJECT

private slots:
    void pdfHoldsOneCardPerContact_data();
    void pdfHoldsOneCardPerContact();
    void cardShowsTheFourFirstPhones();
    void namesAreWrittenAsText();
    void unwritablePdfKeepsTheOldFile();
    void printShowsThePreview();
};

void TestContactsPrinter::pdfHoldsOneCardPerContact_data()
{
    QTest::addColumn<int>("contacts");
    QTest::addColumn<int>("pages");
    // Pages follow ceil(contacts / 8) with a minimum of one. No contacts still gives one blank
    // page, 9 gives 2, and 17 gives 3.
    QTest::newRow("none") << 0 << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("a full page") << 8 << 1;
    QTest::newRow("nine") << 9 << 2;
    QTest::newRow("three pages") << 17 << 3;
}

void TestContactsPrinter::pdfHoldsOneCardPerContact()
{
    if (!hasPoppler())
        QSKIP("poppler-utils is not installed (scripts/packages-test.txt)");
    QFETCH(int, contacts);
    QFETCH(int, pages);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cards.pdf"));
    const QList<Contact> people = numberedPeople(contacts);
    ContactsPrinter printer;
    QCOMPARE(printer.exportPdf(people, path), contacts);
    // Every PDF starts with the "%PDF-" header, so a missing or foreign file fails here before any
    // poppler parsing.
    QVERIFY(fileBytes(path).startsWith("%PDF-"));
    QCOMPARE(pdfPages(path), pages);

    // Each name on the page of its card: eight to a page, in list order.
    const QStringList text = pdfText(path);
    QCOMPARE(text.size(), pages);
    // Contact i must be on page i / 8; for example, the seventeenth contact (i = 16) is on the
    // third page.
    for (int i = 0; i < contacts; ++i)
        QVERIFY2(text.at(i / 8).contains(people.at(i).full_name),
                 qPrintable(people.at(i).full_name));
}

void TestContactsPrinter::cardShowsTheFourFirstPhones()
{
    if (!hasPoppler())
        QSKIP("poppler-utils is not installed (scripts/packages-test.txt)");
    // Work, Home, Main and Mobile come first, in that order reversed; Pager and Car are left out.
    const Contact many =
        contact("Six Phones", {{pim::ENTITY_PHONE, samples::labelled("600", 6)},
                               {pim::ENTITY_PHONE, samples::labelled("300", 3)},
                               {pim::ENTITY_PHONE, samples::labelled("900", 9)},
                               {pim::ENTITY_PHONE, samples::labelled("100", 1)},
                               {pim::ENTITY_PHONE, samples::labelled("120", 12)},
                               {pim::ENTITY_PHONE, samples::labelled("200", 2)}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cards.pdf"));
    ContactsPrinter printer;
    QCOMPARE(printer.exportPdf({many}, path), 1);
    // Pages are joined into one string so the regex can scan the whole card text.
    const QString text = pdfText(path).join(QString());
    QStringList shown;
    // The regex takes a run of word characters and spaces, a colon, optional space, then one of
    // the six test numbers. `\d00` covers 600, 300, 900, 100 and 200, and 120 is listed alone. For
    // example, "Mobile: 200" becomes "Mobile:200".
    static const QRegularExpression phone(QStringLiteral("(\\w[\\w ]*):\\s*(\\d00|120)"));
    for (const QRegularExpressionMatch &m : phone.globalMatch(text))
        shown << m.captured(1) + QLatin1Char(':') + m.captured(2);
    // Traced from the inputs, codes 2, 12, 1 and 3 become Mobile, Main, Home and Work, while the
    // phones with codes 6 and 9 (600 and 900) do not appear.
    QCOMPARE(shown, (QStringList{"Mobile:200", "Main:120", "Home:100", "Work:300"}));
}

void TestContactsPrinter::namesAreWrittenAsText()
{
    if (!hasPoppler())
        QSKIP("poppler-utils is not installed (scripts/packages-test.txt)");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cards.pdf"));
    QList<Contact> contacts = samples::all();
    // The name holds angle brackets, an ampersand and quotes, and must appear in the PDF exactly
    // as written.
    contacts << contact(QStringLiteral("<script>alert(1)</script> & \"Co\""));
    ContactsPrinter printer;
    QCOMPARE(printer.exportPdf(contacts, path), 4);
    // A name may wrap onto a second line of its card.
    const QString text = pdfText(path, false).join(QString()).simplified();
    for (const QString &name : {QStringLiteral("Dr. Ann Marie Lee Jr."),
                                QStringLiteral("<script>alert(1)</script> & \"Co\""),
                                QStringLiteral("ann@home.example"), QStringLiteral("Zürich")})
        QVERIFY2(text.contains(name), qPrintable(text));
}

void TestContactsPrinter::unwritablePdfKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cards.pdf"));
    {
        // The inner scope closes the file, so "kept" is on disk before the permissions change.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    ObeyFilePermissions obey;
    // When file permissions cannot be enforced, the read-only bit would not block the write and
    // the checks below would mean nothing.
    if (!obey.active())
        QSKIP("file permissions cannot be enforced here");
    ContactsPrinter printer;
    QVERIFY_THROWS_EXCEPTION(std::exception, printer.exportPdf(samples::all(), path));
    QCOMPARE(fileBytes(path), QByteArray("kept"));
    // Hidden files are listed too, so a temporary or partial file left by the failed export would
    // show up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cards.pdf"});
    // A path whose parent directory does not exist must throw as well.
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             printer.exportPdf(samples::all(), dir.filePath("no/cards.pdf")));
}

void TestContactsPrinter::printShowsThePreview()
{
    QWidget window;
    ContactsPrinter printer(&window);
    int pages = 0;
    // The callback receives the dialog the printer shows. It checks the dialog's type, parent and
    // title, renders the preview, records its page count and rejects it.
    ModalSeam seam([&](QDialog &dialog) {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(&dialog);
        QVERIFY(preview);
        QCOMPARE(preview->parentWidget(), &window);
        // The expected title is the raw IDS_ key string.
        QCOMPARE(preview->windowTitle(), QStringLiteral("IDS_PRINT_CONTACTS"));
        auto *widget = preview->findChild<QPrintPreviewWidget *>();
        QVERIFY(widget);
        widget->updatePreview();
        // The events are processed after updatePreview so pageCount reflects the rendered pages.
        // Nine contacts give 2 pages, matching the PDF layout.
        QCoreApplication::processEvents();
        pages = widget->pageCount();
        dialog.reject();
    });
    printer.printContacts(numberedPeople(9));
    QCOMPARE(seam.shown().size(), 1);
    QCOMPARE(pages, 2);
    // count() still reports the 9 contacts handed in, even though the preview was rejected.
    QCOMPARE(printer.count(), 9);
}

QTEST_MAIN(TestContactsPrinter)
#include "tst_contactsprinter.moc"
