// The window's export and print commands, driven like a user: which contacts they take from the
// selection, the save dialog with its types and proposed name, the suffixes, the PDF path with
// its message, failures shown to the user, and the print preview.

#include "tests/support/builders.h"
#include "tests/support/english.h"
#include "tests/support/windowfixture.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>

using namespace windowfixture;

namespace {

// Listed in the order Ann, Bob, Cleo. Row indexes given to selectRows refer to this order.
const QList<Contact> kFriends{localPerson("Ann", "Lee", "555-0101"),
                              localPerson("Bob", "Stone", "555-0102"),
                              localPerson("Cleo", "Annerley", "555-0103")};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives empty bytes, so startsWith checks fail and csvNames
    // returns no names.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A local database "book.db" holding kFriends, Bob in the group "Work".
void makeBook()
{
    // Bob is the only member of "Work", so exporting that group alone gives exactly him.
    makeDatabase(QDir(LocalDb::dataFolder()).filePath(QStringLiteral("book.db")), kFriends,
                 std::make_shared<LocalDbCombineRule>(), QStringLiteral("Work"), {"Bob Stone"});
}

// Answers the save dialog with a file name and a type, runs progress forms, and closes message
// boxes after the seam recorded them; records what the save dialog offered and how many pages
// the print preview showed.
struct Exporter
{
    // The seam calls answer() for each dialog shown. The test then reads the texts of the message
    // boxes it saw through boxTexts().
    Exporter() : seam([this](QDialog &dialog) { answer(dialog); }) {}

    QString fileName; // typed into the save dialog; empty: cancel it
    QString filter;   // the type chosen
    QStringList offeredFilters;
    QString proposedFile;
    // Stays -1 until a print preview is shown, which tells "no preview" apart from a page count.
    int previewPages = -1;
    ModalSeam seam;

    QStringList boxTexts() const { return windowfixture::boxTexts(seam); }

private:
    void answer(QDialog &dialog)
    {
        if (auto *files = qobject_cast<QFileDialog *>(&dialog)) {
            // The offered types and the proposed file are recorded before anything is changed, so
            // proposedFile is the window's own proposal. An empty fileName returns without
            // accepting.
            offeredFilters = files->nameFilters();
            proposedFile = files->selectedFiles().value(0);
            if (fileName.isEmpty())
                return;
            files->selectNameFilter(filter);
            files->selectFile(fileName);
            dialog.accept(); // QFileDialog::accept(), as the Save button does
        } else if (qobject_cast<ProgressForm *>(&dialog)) {
            // exec() returns only when the progress form closes.
            dialog.exec();
        } else if (auto *preview = qobject_cast<QPrintPreviewDialog *>(&dialog)) {
            auto *pages = preview->findChild<QPrintPreviewWidget *>();
            // Renders the preview first, so that pageCount() counts the pages actually laid out.
            pages->updatePreview();
            previewPages = pages->pageCount();
        }
    }
};

void selectRows(const Window &w, const QList<int> &rows)
{
    // Each row is added to the selection without clearing it. Export order follows the list, not
    // this order: rows {2, 0} give Ann and then Cleo.
    for (int row : rows)
        w.list()->selectionModel()->select(w.list()->model()->index(row, 0),
                                           QItemSelectionModel::Select |
                                               QItemSelectionModel::Rows);
}

// The full names in the rows of an exported CSV file (first and last name columns).
QStringList csvNames(const QString &path)
{
    QStringList names;
    const QList<QByteArray> lines = fileBytes(path).split('\n');
    // Skips the header line and any empty line. The first two fields are joined with a space, so
    // "Ann,Lee,555-0101" gives "Ann Lee".
    for (const QByteArray &line : lines.mid(1)) {
        if (!line.isEmpty())
            names << QString::fromUtf8(line).section(QLatin1Char(','), 0, 1).replace(
                QLatin1Char(','), QLatin1Char(' '));
    }
    return names;
}

} // namespace

class TestMainWindowExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(installEnglish()); }
    void init() { clearApplicationData(); }

    void menusShowTheShortcuts();
    void saveDialogOffersSixTypes();
    void exportTakesTheSelection_data();
    void exportTakesTheSelection();
    void suffixes_data();
    void suffixes();
    void pdfExportReportsTheCount();
    void failedExportShowsTheError();
    void cancelledDialogWritesNothing();
    void printShowsThePreview();
};

void TestMainWindowExport::menusShowTheShortcuts()
{
    Window w;
    QCOMPARE(w.action("IDS_MI_EXPORT_CONTACTS")->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    QCOMPARE(w.action("IDS_MI_PRINT_CONTACTS")->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    auto *file = w.window->findChild<QMenu *>(QStringLiteral("menuFile"));
    QVERIFY(file->actions().contains(w.action("IDS_MI_EXPORT_CONTACTS")));
    QVERIFY(file->actions().contains(w.action("IDS_MI_PRINT_CONTACTS")));
    // With no store selected in a fresh window, export is disabled.
    QVERIFY(!w.action("IDS_MI_EXPORT_CONTACTS")->isEnabled());
}

void TestMainWindowExport::saveDialogOffersSixTypes()
{
    makeBook();
    Exporter user;
    Window w;
    w.select(w.databases()->child(0));
    // Timestamps taken before and after the call bracket it. The proposed name must match one of
    // them, which still holds if the second changes during the call.
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    w.window->miFileExport();
    const QString after = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));

    QCOMPARE(user.offeredFilters,
             (QStringList{"VCard Files(*.vcf)", "CSV Files(*.csv)", "Text Files(*.txt)",
                          "HTML files(*.html)", "Word files(*.doc)", "PDF files(*.pdf)"}));
    const QFileInfo proposed(user.proposedFile);
    QCOMPARE(proposed.absolutePath(), QDir::homePath());
    QVERIFY2(proposed.fileName() == QStringLiteral("contacts(%1)").arg(before) ||
                 proposed.fileName() == QStringLiteral("contacts(%1)").arg(after),
             qPrintable(proposed.fileName()));
}

void TestMainWindowExport::exportTakesTheSelection_data()
{
    QTest::addColumn<bool>("group");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("names");

    // Rows are given out of order, and the expected names are in list order. With no row selected,
    // the whole store is exported. With no row selected but a group current, only the group is
    // exported.
    QTest::newRow("two rows") << false << QList<int>{2, 0}
                              << QStringList{"Ann Lee", "Cleo Annerley"};
    QTest::newRow("no row: the whole store")
        << false << QList<int>() << QStringList{"Ann Lee", "Bob Stone", "Cleo Annerley"};
    QTest::newRow("no row, a group: the group") << true << QList<int>() << QStringList{"Bob Stone"};
}

void TestMainWindowExport::exportTakesTheSelection()
{
    QFETCH(bool, group);
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, names);
    makeBook();
    Exporter user;
    Window w;
    w.select(w.databases()->child(0));
    if (group)
        w.select(w.databases()->child(0)->child(0));
    selectRows(w, rows);
    user.fileName = QDir::home().filePath(QStringLiteral("chosen"));
    user.filter = QStringLiteral("CSV Files(*.csv)");

    w.window->miFileExport();

    // "chosen" was typed without a suffix, so the CSV type adds ".csv".
    const QString path = user.fileName + QStringLiteral(".csv");
    QCOMPARE(csvNames(path), names);
    QCOMPARE(user.boxTexts(), QStringList{QStringLiteral("Successfully exported %1 contacts to File.")
                                              .arg(names.size())});
}

void TestMainWindowExport::suffixes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("begins");

    // HTML and Word write into a folder named after the file, holding the file and
    // photos/contact.png. A typed suffix such as ".txt" is kept for Word. A typed ".csv" is not
    // doubled.
    QTest::newRow("vCard") << "out" << "VCard Files(*.vcf)" << "out.vcf" << QByteArray("BEGIN:VCARD");
    QTest::newRow("text") << "out" << "Text Files(*.txt)" << "out.txt" << QByteArray("First Name");
    QTest::newRow("HTML") << "out" << "HTML files(*.html)" << "out.html/out.html"
                          << QByteArray("<!DOCTYPE html");
    QTest::newRow("Word without suffix") << "out" << "Word files(*.doc)" << "out.doc/out.doc"
                                         << QByteArray("<!DOCTYPE html");
    QTest::newRow("Word with a suffix of its own")
        << "out.txt" << "Word files(*.doc)" << "out.txt/out.txt" << QByteArray("<!DOCTYPE html");
    QTest::newRow("CSV keeps its suffix") << "out.csv" << "CSV Files(*.csv)" << "out.csv"
                                          << QByteArray("First Name");
}

void TestMainWindowExport::suffixes()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(QByteArray, begins);
    makeBook();
    Exporter user;
    Window w;
    w.select(w.databases()->child(0));
    user.fileName = QDir::home().filePath(typed);
    user.filter = filter;

    w.window->miFileExport();

    const QString path = QDir::home().filePath(written);
    QVERIFY2(fileBytes(path).startsWith(begins), qPrintable(path));
    QCOMPARE(user.boxTexts(),
             QStringList{QStringLiteral("Successfully exported 3 contacts to File.")});
    // For the folder outputs, the photo file must sit next to the written page.
    if (written.contains(QLatin1Char('/')))
        QVERIFY(QFileInfo(QFileInfo(path).absolutePath() + QStringLiteral("/photos/contact.png"))
                    .isFile());
    // Removes the output folder in the folder cases and the single file in the others, so one
    // row's output does not affect the next row.
    QDir(QDir::home().filePath(written.section(QLatin1Char('/'), 0, 0))).removeRecursively();
    QFile::remove(QDir::home().filePath(written));
}

void TestMainWindowExport::pdfExportReportsTheCount()
{
    makeBook();
    Exporter user;
    Window w;
    w.select(w.databases()->child(0));
    selectRows(w, {1});
    user.fileName = QDir::home().filePath(QStringLiteral("cards"));
    user.filter = QStringLiteral("PDF files(*.pdf)");

    w.window->miFileExport();

    const QString path = user.fileName + QStringLiteral(".pdf");
    // A written PDF begins with the "%PDF-" header.
    QVERIFY(fileBytes(path).startsWith("%PDF-"));
    QCOMPARE(user.boxTexts(),
             QStringList{QStringLiteral("Successfully exported 1 contacts to File.")});
    // The count message is shown with the information icon.
    QCOMPARE(user.seam.shown().last().icon, QMessageBox::Information);
    QFile::remove(path);
}

void TestMainWindowExport::failedExportShowsTheError()
{
    makeBook();
    Exporter user;
    Window w;
    w.select(w.databases()->child(0));
    // The folder "missing" does not exist under home, so both the vCard and the PDF write fail.
    // Each failure shows one box whose text carries the system error.
    for (const char *filter : {"VCard Files(*.vcf)", "PDF files(*.pdf)"}) {
        user.fileName = QDir::home().filePath(QStringLiteral("missing/out"));
        user.filter = QLatin1String(filter);
        w.window->miFileExport();
    }
    const QStringList texts = user.boxTexts();
    QCOMPARE(texts.size(), 2);
    for (const QString &text : texts)
        QVERIFY2(text.contains(QLatin1String("No such file or directory")), qPrintable(text));
    // A failed export does not create the missing folder.
    QVERIFY(!QFileInfo::exists(QDir::home().filePath(QStringLiteral("missing"))));
}

void TestMainWindowExport::cancelledDialogWritesNothing()
{
    makeBook();
    Exporter user;
    Window w;
    w.select(w.databases()->child(0));
    // Home's entries are listed before the export, so any file a cancelled export wrote would show
    // up as a difference.
    const QStringList before = QDir::home().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    w.window->miFileExport();
    // The file dialog is the only dialog shown: cancelling brings no message box.
    QCOMPARE(user.seam.shown().size(), 1);
    QCOMPARE(QDir::home().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

void TestMainWindowExport::printShowsThePreview()
{
    QList<Contact> many = numberedPeople(9);
    makeDatabase(QDir(LocalDb::dataFolder()).filePath(QStringLiteral("many.db")), many);
    Exporter user;
    Window w;
    w.select(w.databases()->child(0));
    w.window->miFilePrint();
    QCOMPARE(user.previewPages, 2); // eight cards and one

    // Rows 0 and 4 alone fit on one page. The two previews are the only dialogs the seam saw.
    selectRows(w, {0, 4});
    w.window->miFilePrint();
    QCOMPARE(user.previewPages, 1);
    QCOMPARE(user.seam.shown().size(), 2);
}

QTEST_MAIN(TestMainWindowExport)
#include "tst_mainwindow_export.moc"
