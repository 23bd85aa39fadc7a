// File > Import from File: a vCard file into a new or an existing local database, driven like a
// user through the file dialog, the database picker and the progress dialog.

#include "tests/support/builders.h"
#include "tests/support/english.h"
#include "tests/support/storefixture.h"
#include "tests/support/windowfixture.h"

#include <QFile>
#include <QFileDialog>
#include <QKeySequence>
#include <QTemporaryDir>

using namespace windowfixture;

namespace {

// Two cards: the first has structured name parts and a cell number, the second only a formatted
// name. The tests expect both to import and to be listed as "Acme" and "Ann Lee".
constexpr const char *kVCards = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\n"
                                "TEL;TYPE=CELL:555-0100\r\nEND:VCARD\r\n"
                                "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Acme\r\nEND:VCARD\r\n";

// Answers the open dialog with `path` and the file type `filter`; records the types offered.
struct FileChoice
{
    // An empty path makes answer() cancel the dialog. The default filter is the translated vCard
    // file type that the window is expected to offer.
    explicit FileChoice(const QString &chosen = QString(),
                        const QString &type = MainWindow::tr("VCard Files(*.vcf)"))
        : path(chosen), filter(type)
    {}

    QString path;
    QString filter;
    QStringList offered;
    bool opened = false;

    // Returns false for any dialog that is not a QFileDialog, so the User seam can handle it
    // another way. For a file dialog it records that it opened and which filters were offered
    // before answering, so a test can check the filters even when it cancels.
    bool answer(QDialog &dialog)
    {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return false;
        opened = true;
        offered = files->nameFilters();
        // An empty path stands for the user pressing Cancel. The dialog still counts as handled,
        // so true is returned.
        if (path.isEmpty()) {
            dialog.reject();
            return true;
        }
        files->selectNameFilter(filter);
        files->selectFile(path);
        dialog.accept();
        return true;
    }
};

} // namespace

class TestMainWindowImport : public QObject
{
    Q_OBJECT

private slots:
    // The vCard file is written once for the whole class, and the tests only read it. init()
    // clears the application data before each test.
    void initTestCase()
    {
        installEnglish();
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("people.vcf"));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // QFile closes at the end of this scope, which flushes the bytes before any test opens the
        // file.
        file.write(kVCards);
    }
    void init() { clearApplicationData(); }

    void entryIsAlwaysThere();
    void importIntoANewDatabase();
    void importingTwiceMergesEveryContact();
    void cancelRemovesTheDatabaseMadeForIt();
    void failedImportRemovesTheDatabaseMadeForIt();
    void cancelledFileDialogChangesNothing();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

void TestMainWindowImport::entryIsAlwaysThere()
{
    User user;
    Window w;
    QAction *import = w.action("IDS_MI_IMPORT_FROM_FILE");
    QVERIFY(import->isEnabled());
    QCOMPARE(import->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
    // Enabled whatever is selected, a store or nothing.
    w.selectRoot(1);
    QVERIFY(import->isEnabled());
}

void TestMainWindowImport::importIntoANewDatabase()
{
    User user;
    FileChoice choice(m_file);
    // The file dialog is routed to choice. databaseName is what the User gives the database
    // picker, and user.proposedName records what the picker proposed.
    user.answerFirst = [&](QDialog &dialog) { return choice.answer(dialog); };
    user.databaseName = QStringLiteral("people.db");
    Window w;

    w.action("IDS_MI_IMPORT_FROM_FILE")->trigger();

    QVERIFY(choice.opened);
    QVERIFY(choice.offered.contains(MainWindow::tr("VCard Files(*.vcf)")));
    // The picker proposes the chosen file's name, "people.vcf", yet the database created takes the
    // name the user typed, "people.db".
    QCOMPARE(user.proposedName, QStringLiteral("people.vcf"));
    QCOMPARE(user.boxTexts(), QStringList{"Successfully imported 2 contacts."});
    QCOMPARE(w.captions(w.databases()), QStringList{"people.db"});
    // The new database is shown.
    QCOMPARE(w.tree()->currentIndex(), w.model()->indexOfNode(w.store(w.databases(), 0)));
    QCOMPARE(w.listedNames(), (QStringList{"Acme", "Ann Lee"}));
}

void TestMainWindowImport::importingTwiceMergesEveryContact()
{
    User user;
    FileChoice choice(m_file);
    user.answerFirst = [&](QDialog &dialog) { return choice.answer(dialog); };
    user.databaseName = QStringLiteral("people.db");
    Window w;

    // The slot is called twice into the same database. The second run finds both cards already
    // present, so its message reports 0 new and 2 merged, and still only one database exists.
    w.window->miImport();
    w.window->miImport();

    QCOMPARE(user.boxTexts(),
             (QStringList{"Successfully imported 2 contacts.",
                          "Successfully imported 0 contacts, with 2 repeated contacts merged."}));
    QCOMPARE(w.captions(w.databases()), QStringList{"people.db"});
    QCOMPARE(w.listedNames(), (QStringList{"Acme", "Ann Lee"}));
    LocalDb db(QDir(LocalDb::dataFolder()).filePath(QStringLiteral("people.db")),
               std::make_shared<LocalDbCombineRule>());
    // A fresh LocalDb is opened on the file to show that merging duplicated no data. Acme has one
    // row and Ann Lee has two: a name row split into parts and a phone row.
    QCOMPARE(describe(db, false),
             (QStringList{"Acme", "  1 data1=Acme", "Ann Lee",
                          "  1 data1=Ann Lee data2=Ann data3=Lee", "  3 data1=555-0100 data2=2"}));
}

void TestMainWindowImport::cancelRemovesTheDatabaseMadeForIt()
{
    User user;
    FileChoice choice(m_file);
    user.answerFirst = [&](QDialog &dialog) { return choice.answer(dialog); };
    user.databaseName = QStringLiteral("people.db");
    // Clicking Cancel on the first progress form must make the window delete the database it
    // created, and report no error.
    user.handleNextProgress = [](ProgressForm &form) {
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("btnCancel")),
                          Qt::LeftButton);
    };
    Window w;

    w.window->miImport();

    QCOMPARE(w.captions(w.databases()), QStringList());
    QVERIFY(!QFile::exists(QDir(LocalDb::dataFolder()).filePath(QStringLiteral("people.db"))));
    QCOMPARE(user.errors(), QStringList());
}

void TestMainWindowImport::failedImportRemovesTheDatabaseMadeForIt()
{
    // An existing database is made first, so the second half of the test can show that a failed
    // import leaves it in place.
    const QString existing = QDir(LocalDb::dataFolder()).filePath(QStringLiteral("old.db"));
    makeDatabase(existing, {localPerson(QStringLiteral("Old"), QStringLiteral("Friend"))});
    User user;
    // The file is gone between the dialog and the import.
    const QString vanishing = m_dir.filePath(QStringLiteral("vanishing.vcf"));
    FileChoice choice(vanishing);
    // The file is created just before the dialog is answered, so the dialog can select an existing
    // file. It is removed before returning, so the import that follows finds it gone.
    user.answerFirst = [&](QDialog &dialog) {
        QFile(vanishing).open(QIODevice::WriteOnly);
        const bool answered = choice.answer(dialog);
        QFile::remove(vanishing);
        return answered;
    };
    Window w;

    user.databaseName = QStringLiteral("new.db");
    w.window->miImport();
    // Exactly one error box, which carries the system's message for the missing file. new.db must
    // be deleted, leaving old.db as the only database.
    QCOMPARE(user.errors().size(), 1);
    QVERIFY2(user.errors().first().contains(QLatin1String("No such file or directory")),
             qPrintable(user.errors().first()));
    QCOMPARE(w.captions(w.databases()), QStringList{"old.db"});
    QVERIFY(!QFile::exists(QDir(LocalDb::dataFolder()).filePath(QStringLiteral("new.db"))));

    // A database that was there before stays.
    user.databaseName = QStringLiteral("old.db");
    // The same vanishing file is now imported into old.db. The failure must not delete a database
    // that existed before the import.
    w.window->miImport();
    QCOMPARE(w.captions(w.databases()), QStringList{"old.db"});
    QVERIFY(QFile::exists(existing));
}

void TestMainWindowImport::cancelledFileDialogChangesNothing()
{
    User user;
    // A default FileChoice has an empty path, so it rejects the dialog. The database picker must
    // never appear and no database may be made.
    FileChoice choice;
    user.answerFirst = [&](QDialog &dialog) { return choice.answer(dialog); };
    Window w;

    w.window->miImport();

    QVERIFY(choice.opened);
    QVERIFY(!user.names().contains(QStringLiteral("LocalDbSelForm")));
    QCOMPARE(w.captions(w.databases()), QStringList());
}

QTEST_MAIN(TestMainWindowImport)
#include "tst_mainwindow_import.moc"
