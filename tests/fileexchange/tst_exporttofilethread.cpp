/*
 * Runs the export job through jobrunner with a JobReporter and checks, per output format, what
 * lands on disk and which message boxes and progress reports come back. Each test works in its own
 * QTemporaryDir and often seeds the target path with older bytes first. That lets it compare the
 * target's bytes and the folder listing, hidden files included, against what must remain after
 * success, failure or cancel. initTestCase installs English texts first, since box and progress
 * strings are compared word for word.
 */
#include "fileexchange/exporttofilethread.h"

#include "reporting/jobreporter.h"
#include "tests/fileexchange/samplecontacts.h"
#include "tests/support/builders.h"
#include "tests/support/english.h"
#include "tests/support/jobrunner.h"
#include "tests/support/storefixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file never equals expected
// non-empty contents such as "kept".
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY inside a void helper returns only from this helper on failure; the calling test carries
// on with whatever was written.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The reporter and job live only for this call, so the returned Outcome (success flag and box
// texts) is all a test sees.
jobrunner::Outcome exportTo(const QList<Contact> &contacts, int format, const QString &path)
{
    JobReporter reporter;
    ExportToFileThread job(contacts, format, path, &reporter);
    return jobrunner::run(job, reporter);
}

} // namespace

class TestExportToFileThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(installEnglish()); }
    void writesEveryFormat_data();
    void writesEveryFormat();
    void htmlGoesIntoAFolderOfTheChosenName();
    void reportsProgressPerContact();
    void failuresKeepWhatWasThere_data();
    void failuresKeepWhatWasThere();
    void cancelHalfWayKeepsTheOldFile_data();
    void cancelHalfWayKeepsTheOldFile();
    void unknownFormatFailsWithoutText();
};

void TestExportToFileThread::writesEveryFormat_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QList<Contact>>("contacts");
    QTest::addColumn<QByteArray>("begins");

    // Each row names the bytes the written file must begin with; the CSV of no contacts is
    // expected to begin with a newline.
    QTest::newRow("vCard") << int(ExportToFileThread::VCard) << samples::all()
                           << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    QTest::newRow("CSV") << int(ExportToFileThread::Csv) << samples::all()
                         << QByteArray("Prefix,First Name,");
    QTest::newRow("CSV of nothing") << int(ExportToFileThread::Csv) << QList<Contact>()
                                    << QByteArray("\n");
    QTest::newRow("text") << int(ExportToFileThread::Text) << samples::all()
                          << QByteArray("Prefix                   First Name");
}

void TestExportToFileThread::writesEveryFormat()
{
    QFETCH(int, format);
    QFETCH(QList<Contact>, contacts);
    QFETCH(QByteArray, begins);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.file"));
    // Seeded with older bytes: since the file must then begin with the format's own bytes, the
    // export has to replace them rather than append.
    writeFile(path, "an older export");

    const jobrunner::Outcome outcome = exportTo(contacts, format, path);
    QVERIFY(outcome.succeeded);
    // The count is the number of contacts passed in, so the CSV-of-nothing row expects
    // "Successfully exported 0 contacts to File.".
    QCOMPARE(outcome.boxes, QStringList{QStringLiteral("Successfully exported %1 contacts to File.")
                                            .arg(contacts.size())});
    QVERIFY2(fileBytes(path).startsWith(begins), fileBytes(path).left(80).constData());
    // Only the target may remain; any temporary or backup file left beside it, hidden or not,
    // fails this comparison.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.file"});
}

void TestExportToFileThread::htmlGoesIntoAFolderOfTheChosenName()
{
    QTemporaryDir dir;
    // The chosen file name is used as a folder: the page is expected at chosen/contacts.html and
    // the pictures in chosen/photos.
    const QString chosen = dir.filePath(QStringLiteral("out/contacts.html"));
    const QList<Contact> contacts = samples::all();
    const jobrunner::Outcome outcome = exportTo(contacts, ExportToFileThread::Html, chosen);
    QVERIFY(outcome.succeeded);
    const QByteArray page = fileBytes(chosen + QStringLiteral("/contacts.html"));
    QVERIFY(page.startsWith("<!DOCTYPE html"));
    QVERIFY(page.endsWith("</body></html>"));
    QCOMPARE(QDir(chosen + QStringLiteral("/photos")).entryList(QDir::Files),
             (QStringList{"7.jpg", "9.png", "contact.png"}));
}

void TestExportToFileThread::reportsProgressPerContact()
{
    QTemporaryDir dir;
    JobReporter reporter;
    QStringList texts;
    QList<int> percents;
    // Thinned reports would hide counts; recorded on the job's thread, read after it ended.
    connect(&reporter, &JobReporter::progressed, &reporter,
            [&](const QString &status, int percent, const QString &text) {
                // Every report carries the same status text; only the percent and the count text
                // change from contact to contact.
                QCOMPARE(status, QStringLiteral("Exporting contacts to File now..."));
                texts << text;
                percents << percent;
            },
            Qt::DirectConnection);
    // Three contacts make the percents easy to trace: 1 of 3 gives 33, 3 of 3 gives 100.
    ExportToFileThread job(numberedPeople(3), ExportToFileThread::Csv,
                           dir.filePath(QStringLiteral("a.csv")), &reporter);
    QVERIFY(jobrunner::run(job, reporter).succeeded);
    // Only the first and last reports are checked, so the test does not depend on how many reports
    // lie between.
    QCOMPARE(texts.last(), QStringLiteral("Contacts:3/3"));
    QCOMPARE(percents.last(), 100);
    QCOMPARE(texts.first(), QStringLiteral("Contacts:1/3"));
    QCOMPARE(percents.first(), 33);
}

void TestExportToFileThread::failuresKeepWhatWasThere_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");

    // Missing-folder rows expect the system's open error and no file created; read-only rows
    // expect the old bytes to stay.
    QTest::newRow("missing folder, vCard")
        << int(ExportToFileThread::VCard) << false << QStringLiteral("missing/out.vcf")
        << QStringLiteral("No such file or directory");
    QTest::newRow("missing folder, text")
        << int(ExportToFileThread::Text) << false << QStringLiteral("missing/out.txt")
        << QStringLiteral("No such file or directory");
    QTest::newRow("read-only file, CSV") << int(ExportToFileThread::Csv) << true
                                         << QStringLiteral("out.csv")
                                         << QStringLiteral("Permission denied");
    QTest::newRow("read-only file, vCard") << int(ExportToFileThread::VCard) << true
                                           << QStringLiteral("out.vcf")
                                           << QStringLiteral("Permission denied");
}

void TestExportToFileThread::failuresKeepWhatWasThere()
{
    QFETCH(int, format);
    QFETCH(bool, readOnly);
    QFETCH(QString, name);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    jobrunner::Outcome outcome;
    if (readOnly) {
        writeFile(path, "kept");
        // Owner read only; the test is skipped when the ObeyFilePermissions object built next
        // reports active() as false.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        ObeyFilePermissions obey;
        if (!obey.active())
            QSKIP("file permissions cannot be enforced here");
        outcome = exportTo(samples::all(), format, path);
    } else {
        outcome = exportTo(samples::all(), format, path);
    }

    // A failure yields exactly one box, and its text must include the system error message.
    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.boxes.size(), 1);
    QVERIFY2(outcome.boxes.first().contains(error), qPrintable(outcome.boxes.first()));
    if (readOnly)
        QCOMPARE(fileBytes(path), QByteArray("kept"));
    // After a failure the folder holds only what was there before: the read-only file, or nothing
    // when the folder was missing.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             readOnly ? QStringList{name} : QStringList());
}

void TestExportToFileThread::cancelHalfWayKeepsTheOldFile_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("vCard") << int(ExportToFileThread::VCard);
    QTest::newRow("CSV") << int(ExportToFileThread::Csv);
    QTest::newRow("text") << int(ExportToFileThread::Text);
}

void TestExportToFileThread::cancelHalfWayKeepsTheOldFile()
{
    QFETCH(int, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.file"));
    writeFile(path, "kept");

    JobReporter reporter;
    // Cancels from inside the report for contact 5 of 10; the direct connection makes the call on
    // the job's own thread, mid-way through the writing.
    connect(&reporter, &JobReporter::progressed, &reporter,
            [&](const QString &, int, const QString &text) {
                if (text == QLatin1String("Contacts:5/10"))
                    reporter.cancel();
            },
            Qt::DirectConnection);
    ExportToFileThread job(numberedPeople(10), format, path, &reporter);
    const jobrunner::Outcome outcome = jobrunner::run(job, reporter);
    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.boxes, QStringList()); // a cancel reports nothing
    // The seeded bytes survive a cancel, so the target must not be emptied or overwritten before
    // the job finishes.
    QCOMPARE(fileBytes(path), QByteArray("kept"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.file"});
}

void TestExportToFileThread::unknownFormatFailsWithoutText()
{
    // 5 is passed as the format; the test expects failure with exactly one box whose text is
    // empty.
    const jobrunner::Outcome outcome = exportTo(samples::all(), 5, QStringLiteral("/nowhere"));
    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.boxes, QStringList{QString()});
}

QTEST_MAIN(TestExportToFileThread)
#include "tst_exporttofilethread.moc"
