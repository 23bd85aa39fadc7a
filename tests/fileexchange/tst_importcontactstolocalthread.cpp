// The file import job, run without a window as a terminal front end would run it, against real
// database files and the vCard files of the program and of other programs.

#include "fileexchange/importcontactstolocalthread.h"
#include "fileexchange/vcardimport.h"
#include "reporting/jobreporter.h"
#include "tests/support/builders.h"
#include "tests/support/english.h"
#include "tests/support/jobrunner.h"
#include "tests/support/storefixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Joins the folder named by the MERIVANE_FIXTURES macro at build time with the vcard subfolder and
// the file name.
QString fixture(const QString &name)
{
    return QStringLiteral(MERIVANE_FIXTURES "/vcard/") + name;
}

// kind is passed to the job unchanged; every call here passes 1, except one row that passes 3 and
// expects failure with an empty box. progressTexts, when given, collects the text of each report.
jobrunner::Outcome importFile(const QString &path, LocalDb &db, int kind = 1,
                              QStringList *progressTexts = nullptr)
{
    JobReporter reporter;
    if (progressTexts) {
        // Connected without a context object, so the lambda is called directly on whichever thread
        // emits; the list is read only after run returns.
        QObject::connect(&reporter, &JobReporter::progressed,
                         [progressTexts](const QString &, int, const QString &text) {
                             progressTexts->append(text);
                         });
    }
    ImportContactsToLocalThread job(path, kind, &db, &reporter);
    return jobrunner::run(job, reporter);
}

} // namespace

class TestImportJob : public QObject
{
    Q_OBJECT

private slots:
    // English texts, so the success and error boxes compare word for word.
    void initTestCase() { installEnglish(); }

    void dialects_data();
    void dialects();
    void reportsImportedAndMergedContacts();
    void cancelKeepsNothing();
    void databaseFailureKeepsNothing();
    void unreadableFilesLeaveTheDatabaseAlone_data();
    void unreadableFilesLeaveTheDatabaseAlone();
};

void TestImportJob::dialects_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("contacts");
    // Each expected list is describe(db, false) output: a name line per contact, then its stored
    // rows as kind number and non-empty dataN columns. Rows come in text order, so kind 10
    // precedes kind 2.
    QTest::newRow("icloud") << "icloud.vcf"
        << QStringList{
            "Acme Corporation",
            "  1 data1=Acme Corporation",
            "  10 data1=Acme Corporation",
            "  3 data1=+1 800 555 0199 data2=3",
            "Dr. Johnny Q. Appleseed Jr.",
            "  1 data1=Dr. Johnny Q. Appleseed Jr. data2=Johnny data3=Appleseed data4=Q. data5=Dr. data6=Jr. data7=Jonny",
            "  10 data1=Apple Inc. data4=Engineer data5=Engineering",
            "  11 data1=Jane Appleseed data2=14",
            "  12 data1=1 Infinite Loop\nBuilding 2\nCupertino, CA 95014\nUnited States data2=1 data4=1 Infinite Loop\nBuilding 2 data7=Cupertino data8=CA data9=95014 data10=United States data11=us",
            "  13 data1=https://www.apple.com data2=1",
            "  2 data4=t7oe/GAi6e0nLwC4gx4m5g== data15=<120 bytes>",
            "  3 data1=+1 (408) 555-0101 data2=2",
            "  3 data1=+1 408 555 0102 data2=2",
            "  3 data1=+1 408 555 0103 data2=5",
            "  3 data1=+1 408 555 0104 data2=6",
            "  3 data1=+1 408 555 0105 data2=0 data3=Boat",
            "  4 data1=j.a@example.com data2=0 data3=School",
            "  4 data1=johnny@icloud.com data2=1",
            "  5 data1=Jay",
            "  6 data1=1604-04-12T00:00:00 data2=3",
            "  6 data1=2001-06-09T00:00:00 data2=1",
            "  8 data1=+14085550101 data2=1 data5=0 data6=Signal",
            "  8 data1=johnny.appleseed data2=1 data5=4",
            "  9 data1=First line\nSecond line, with a comma; and a semicolon"};
    QTest::newRow("google") << "google.vcf"
        << QStringList{
            "María José García",
            "  1 data1=María José García data2=María José data3=García",
            "  10 data1=Ejemplo S.L. data4=Directora",
            "  11 data1=Luis García data2=2",
            "  12 data1=Calle Mayor 1\nMadrid, 28013\nEspaña data2=1 data4=Calle Mayor 1 data7=Madrid data9=28013 data10=España",
            "  13 data1=https://example.org/maria data2=3",
            "  3 data1=+34 600 000 001 data2=2",
            "  3 data1=+34 910 000 002 data2=3",
            "  3 data1=+34 910 000 003 data2=2",
            "  4 data1=maria@gmail.com data2=1",
            "  4 data1=mjgarcia@example.org data2=2",
            "  5 data1=Majo",
            "  6 data1=1980-02-29T00:00:00 data2=3",
            "  6 data1=2010-05-15T00:00:00 data2=0 data3=First date",
            "  7 data1=1 data2=myContacts,Friends",
            "  9 data1=Met at the conference in Valencia, where she gave a talk about databases and their indexes.\nLikes green tea.",
            "Zoë",
            "  1 data1=Zoë data3=Zoë",
            "  4 data1=zoe@example.com data2=1"};
    // This file's note keeps a \r\n line break in the stored text, while the iCloud and Google
    // notes hold \n.
    QTest::newRow("outlook") << "outlook.vcf"
        << QStringList{
            "John Doe",
            "  1 data1=John Doe data2=John data3=Doe",
            "  10 data1=Contoso Ltd. data4=Account Manager data5=Sales",
            "  11 data1=Jane Doe data2=14",
            "  11 data1=Mary Smith data2=7",
            "  12 data1=One Microsoft Way\nRedmond, WA 98052\nUnited States of America data2=2 data4=One Microsoft Way data7=Redmond data8=WA data9=98052 data10=United States of America",
            "  13 data1=http://www.contoso.com data2=5",
            "  3 data1=(425) 555-0100 data2=3",
            "  3 data1=(425) 555-0101 data2=1",
            "  3 data1=(425) 555-0102 data2=2",
            "  3 data1=(425) 555-0103 data2=4",
            "  3 data1=(425) 555-0104 data2=6",
            "  4 data1=john.doe@contoso.com data2=1",
            "  6 data1=1970-01-15T00:00:00 data2=3",
            "  6 data1=1995-06-10T00:00:00 data2=1",
            "  8 data1=john.doe@im.contoso.com data2=1 data5=0",
            "  9 data1=Prefers calls in the morning.\r\nAsk about the new contract."};
    QTest::newRow("android21") << "android21.vcf"
        << QStringList{
            "Jürgen Müller",
            "  1 data1=Jürgen Müller data2=Jürgen data3=Müller",
            "  12 data1=Grüne Straße 1\nBerlin, 10115\nDeutschland data2=1 data4=Grüne Straße 1 data7=Berlin data9=10115 data10=Deutschland",
            "  2 data4=t7oe/GAi6e0nLwC4gx4m5g== data15=<120 bytes>",
            "  3 data1=+49 151 0000001 data2=2",
            "  3 data1=+49 30 0000002 data2=1",
            "  3 data1=+49 30 0000003 data2=3",
            "  4 data1=juergen@example.de data2=1",
            "  6 data1=1975-08-23T00:00:00 data2=3",
            "  9 data1=Schöne Grüße an die Familie",
            "Pizzeria Roma",
            "  1 data1=Pizzeria Roma",
            "  3 data1=+49 30 0000099 data2=3"};
    QTest::newRow("thunderbird40") << "thunderbird40.vcf"
        << QStringList{
            "Ada Lovelace",
            "  1 data1=Ada Lovelace data2=Ada data3=Lovelace",
            "  10 data1=Analytical Engines data4=Countess data5=Research",
            "  11 data1=Augusta data2=0 data3=sibling",
            "  11 data1=William King data2=14",
            "  12 data1=12 St James's Square\nLondon, SW1Y 4JH\nUnited Kingdom data2=2 data4=12 St James's Square data7=London data9=SW1Y 4JH data10=United Kingdom",
            "  13 data1=https://ada.example data2=4",
            "  2 data4=t7oe/GAi6e0nLwC4gx4m5g== data15=<120 bytes>",
            "  3 data1=+44 20 0000 0001 data2=2",
            "  3 data1=+44-20-0000-0002 data2=1",
            "  4 data1=ada@analytical.example data2=2",
            "  4 data1=ada@example.com data2=1",
            "  6 data1=1604-07-08T00:00:00 data2=1",
            "  6 data1=1815-12-10T00:00:00 data2=3",
            "  8 data1=ada@jabber.example data2=1 data5=8",
            "  9 data1=Wrote the first program.\nMathematician.",
            "Babbage & Co.",
            "  1 data1=Babbage & Co.",
            "  10 data1=Babbage & Co.",
            "  3 data1=+44 20 0000 0009 data2=3"};
    // The program's own export dialect, read back through the same job as other programs' files.
    QTest::newRow("merivane") << "merivane.vcf"
        << QStringList{
            "John Doe",
            "  1 data1=John Doe data2=John data3=Doe",
            "  10 data1=Doe;Sons data4=Boss data5=Board",
            "  11 data1=Jane Doe data2=14",
            "  12 data1=Main St\nTown, ST 12345\nLand data2=2 data4=Main St data7=Town data8=ST data9=12345 data10=Land",
            "  13 data1=http://example.com data2=1",
            "  2 data4=t7oe/GAi6e0nLwC4gx4m5g== data15=<120 bytes>",
            "  3 data1=555-0100 data2=2",
            "  3 data1=555-0101 data2=4",
            "  3 data1=555-0102 data2=1",
            "  4 data1=john@example.com data2=1",
            "  5 data1=Johnny",
            "  6 data1=1980-05-17T00:00:00 data2=3",
            "  6 data1=2005-06-01T00:00:00 data2=1",
            "  7 data1=1 data2=Friends",
            "  8 data1=john.doe data2=1 data5=4",
            "  9 data1=Line 1\r\nLine 2",
            "Smith John",
            "  1 data1=Smith John data2=Smith data3=John"};
}

void TestImportJob::dialects()
{
    QFETCH(QString, file);
    QFETCH(QStringList, contacts);
    TempDb target;
    // A fresh TempDb per row, so the listing holds only what this one file brought in.
    const jobrunner::Outcome outcome = importFile(fixture(file), *target.db);
    QVERIFY(outcome.succeeded);
    QCOMPARE(describe(*target.db, false), contacts);
}

void TestImportJob::reportsImportedAndMergedContacts()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("three.vcf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Three cards: a named one with a phone, one with only a phone, and a named one without
    // phones. Two imports are expected, so the nameless card is not stored, yet progress still
    // counts all three.
    file.write("BEGIN:VCARD\r\nN:Ann;Lee\r\nTEL:1\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nTEL:2\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nN:Bob;Ray\r\nEND:VCARD\r\n");
    file.close();
    TempDb target;

    QStringList progress;
    jobrunner::Outcome outcome = importFile(path, *target.db, 1, &progress);
    QVERIFY(outcome.succeeded);
    QCOMPARE(outcome.boxes, QStringList{"Successfully imported 2 contacts."});
    QCOMPARE(progress.last(), QStringLiteral("Contacts:3/3"));

    // The same file again: every named contact is found and merged, nothing is added.
    outcome = importFile(path, *target.db);
    QVERIFY(outcome.succeeded);
    // Second run: both named contacts merge and none is added. The listing shows phone 1 once, so
    // merging adds no duplicate row.
    QCOMPARE(outcome.boxes,
             QStringList{"Successfully imported 0 contacts, with 2 repeated contacts merged."});
    QCOMPARE(describe(*target.db, false),
             QStringList({"Ann Lee", "  1 data1=Ann Lee data2=Ann data3=Lee",
                          "  3 data1=1 data2=2", "Bob Ray",
                          "  1 data1=Bob Ray data2=Bob data3=Ray"}));
}

void TestImportJob::cancelKeepsNothing()
{
    TempDb target;
    Contact stored;
    bool merged = false;
    // A contact stored before the import; its listing is the state a cancelled import must leave
    // behind.
    target.db->mergeContact(person(QStringLiteral("Kept"), QStringLiteral("Before")), stored,
                            merged);
    const QStringList before = describe(*target.db, false);
    JobReporter reporter;
    int reports = 0;
    QObject::connect(&reporter, &JobReporter::progressed,
                     [&](const QString &, int, const QString &) {
                         // Cancels on the second progress report, part way through the five cards.
                         if (++reports == 2)
                             reporter.cancel();
                     });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("five.vcf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 5; ++i)
        file.write(QStringLiteral("BEGIN:VCARD\nN:Person%1;Lee\nEND:VCARD\n").arg(i).toLatin1());
    file.close();
    ImportContactsToLocalThread job(path, 1, target.db.get(), &reporter);
    const jobrunner::Outcome outcome = jobrunner::run(job, reporter);
    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.boxes, QStringList{});
    // The database matches its listing from before the import, so no contact read before the
    // cancel is kept.
    QCOMPARE(describe(*target.db, false), before);
}

void TestImportJob::databaseFailureKeepsNothing()
{
    TempDb target;
    // The trigger aborts any insert once contact holds a row: the first contact of icloud.vcf goes
    // in and the next fails with this message.
    target.execute(QStringLiteral(
        "CREATE TRIGGER full BEFORE INSERT ON contact WHEN (SELECT count(*) FROM contact) >= 1 "
        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    const jobrunner::Outcome outcome =
        importFile(fixture(QStringLiteral("icloud.vcf")), *target.db);
    QVERIFY(!outcome.succeeded);
    // The database error text must reach the single box shown.
    QCOMPARE(outcome.boxes.size(), 1);
    QVERIFY2(outcome.boxes.first().contains(QLatin1String("database or disk is full")),
             qPrintable(outcome.boxes.first()));
    // A count of 0 shows the first contact's insert was undone as well, not only the failing one.
    QCOMPARE(target.scalar(QStringLiteral("SELECT count(*) FROM contact")), 0);
}

void TestImportJob::unreadableFilesLeaveTheDatabaseAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing file") << "missing.vcf" << 1 << "No such file or directory";
    QTest::newRow("a folder") << "folder" << 1 << "file to open is a directory";
    // The size-limit row expects the whole message; the last row expects one box with empty text.
    QTest::newRow("too large") << "huge.vcf" << 1
                               << "This file is larger than 256 MB, far larger than any address "
                                  "book, and is not imported.";
    QTest::newRow("no importer for the kind") << "small.vcf" << 3 << "";
}

void TestImportJob::unreadableFilesLeaveTheDatabaseAlone()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QString, error);
    QTemporaryDir dir;
    // The folder and both files are made for every row, so rows differ only in the name and kind
    // they pass.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QFile huge(dir.filePath(QStringLiteral("huge.vcf")));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // Sparse: no disk is filled for it.
    QVERIFY(huge.resize(VCardImport::kMaxFileSize + 1));
    huge.close();
    QFile small(dir.filePath(QStringLiteral("small.vcf")));
    QVERIFY(small.open(QIODevice::WriteOnly));
    small.write("BEGIN:VCARD\nN:A;B\nEND:VCARD\n");
    small.close();

    TempDb target;
    const jobrunner::Outcome outcome = importFile(dir.filePath(name), *target.db, kind);
    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.boxes, QStringList{error});
    // Whatever the failure, no contact row is written.
    QCOMPARE(target.scalar(QStringLiteral("SELECT count(*) FROM contact")), 0);
}

// QTEST_GUILESS_MAIN builds a QCoreApplication, so nothing in these tests may need a window
// system.
QTEST_GUILESS_MAIN(TestImportJob)
#include "tst_importcontactstolocalthread.moc"
