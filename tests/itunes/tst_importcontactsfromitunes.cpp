/*
 * Tests the import of contacts from an iTunes backup folder: a backup is written from sample
 * persons, the import job is run against a temporary database, and the outcome, the stored rows
 * and the untouched backup are compared. samplePersons() and sampleStored() are paired, the second
 * being the exact describe() output the first must produce. snapshot() is taken before and after
 * every import so any change to the backup folder, including a new file, fails the test. The two
 * import() helpers run the job through jobrunner and return whether it succeeded plus the texts of
 * the message boxes it showed.
 */
#include "itunes/importcontactsfromitunesthread.h"
#include "reporting/jobreporter.h"
#include "tests/support/dates.h"
#include "tests/support/english.h"
#include "tests/support/jobrunner.h"
#include "tests/support/storefixture.h"
#include "tests/support/timezone.h"
#include "tools/itunesbackup/itunesbackupwriter.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

using Layout = BackupOptions::Layout;
// Registered so the layout enum can be a QTest data column and be read back by QFETCH.
Q_DECLARE_METATYPE(Layout)

namespace {

// Wraps a name in the built-in label marker, so label("Mobile") gives "_$!<Mobile>!$_"; a plain
// string such as "Boat" stands for a custom label.
QString label(const char *name)
{
    return QStringLiteral("_$!<%1>!$_").arg(QLatin1String(name));
}

// Seconds from the fixed reference moment to `moment`, as the address book stores dates; a moment
// one day after the reference gives 86400, and earlier moments give negative numbers.
double addressBookSeconds(const QDateTime &moment)
{
    return double(utc(2001, 1, 1).secsTo(moment));
}

// The length is passed explicitly so the array holds exactly these 18 bytes.
const QByteArray kPicture("\x89PNG picture bytes", 18);

// Three persons: one with every kind of value (labelled, custom-labelled, without a label and of
// an unknown property), one with a company only, one plain.
QList<BackupPerson> samplePersons()
{
    // Ann fills every name, company and dated field so each one has an expected row in
    // sampleStored().
    BackupPerson ann;
    ann.first = QStringLiteral("Ann");
    ann.last = QStringLiteral("Lee");
    ann.middle = QStringLiteral("M");
    ann.prefix = QStringLiteral("Dr.");
    ann.suffix = QStringLiteral("Jr.");
    ann.organization = QStringLiteral("Acme");
    ann.department = QStringLiteral("R&D");
    ann.jobTitle = QStringLiteral("Chemist");
    ann.note = QStringLiteral("Line1\nLine2");
    ann.nickname = QStringLiteral("Annie");
    ann.birthday = addressBookSeconds(utc(1980, 5, 17));
    ann.picture = kPicture;
    // Each entry is a kind number, its text, an optional label and named parts; the entry of kind
    // 99 has no row in sampleStored(), so the import must drop it without failing.
    ann.values = {{3, QStringLiteral("111"), label("Mobile"), {}},
                  {3, QStringLiteral("222"), QStringLiteral("Boat"), {}},
                  {3, QStringLiteral("333"), std::nullopt, {}},
                  {4, QStringLiteral("a@x.example"), label("Other"), {}},
                  {5,
                   QString(),
                   label("Work"),
                   {{QStringLiteral("Street"), QStringLiteral("1 Road")},
                    {QStringLiteral("City"), QStringLiteral("Town")},
                    {QStringLiteral("State"), QStringLiteral("ST")},
                    {QStringLiteral("ZIP"), QStringLiteral("123")},
                    {QStringLiteral("Country"), QStringLiteral("Land")},
                    {QStringLiteral("CountryCode"), QStringLiteral("ld")}}},
                  {12,
                   QString::number(addressBookSeconds(utc(2010, 6, 1, 12)), 'f', 6),
                   label("Anniversary"),
                   {}},
                  {13,
                   QString(),
                   label("Home"),
                   {{QStringLiteral("username"), QStringLiteral("ann.sky")},
                    {QStringLiteral("service"), QStringLiteral("Skype")}}},
                  {13,
                   QString(),
                   std::nullopt,
                   {{QStringLiteral("username"), QStringLiteral("+1 555")},
                    {QStringLiteral("service"), QStringLiteral("Signal")}}},
                  {22, QStringLiteral("https://ann.example"), label("HomePage"), {}},
                  {23, QStringLiteral("Bob"), label("Spouse"), {}},
                  {99, QStringLiteral("not a property the program knows"), label("Other"), {}}};

    // With no first or last name this contact has an empty display name, which is what makes it
    // never count as a duplicate.
    BackupPerson company;
    company.organization = QStringLiteral("Solo Corp");

    BackupPerson carl;
    carl.first = QStringLiteral("Carl");
    carl.values = {{3, QStringLiteral("444"), label("Work"), {}}};
    return {ann, company, carl};
}

// Expected describe() rows for samplePersons(): a contact's display name, then its rows indented
// by two spaces, each a kind and its data columns.
QStringList sampleStored(bool withPicture)
{
    QStringList ann{
        "  1 data1=Dr. Ann M Lee Jr. data2=Ann data3=Lee data4=M data5=Dr. data6=Jr.",
        "  3 data1=111 data2=2",
        "  3 data1=222 data2=0 data3=Boat",
        "  3 data1=333 data2=0",
        "  4 data1=a@x.example data2=0",
        "  5 data1=Annie",
        "  6 data1=1980-05-17T00:00:00 data2=3",
        "  6 data1=2010-06-01T12:00:00 data2=1",
        "  8 data1=ann.sky data2=1 data5=4",
        "  8 data1=+1 555 data2=0 data5=0 data6=Signal",
        "  9 data1=Line1\nLine2",
        "  10 data1=Acme data4=Chemist data5=R&D",
        "  11 data1=Bob data2=14",
        "  12 data1=1 Road\nTown, ST 123\nLand data2=2 data4=1 Road data7=Town data8=ST data9=123"
        " data10=Land data11=ld",
        "  13 data1=https://ann.example data2=1"};
    // The picture row names the digest and size of kPicture rather than its bytes.
    if (withPicture)
        ann << QStringLiteral("  2 data4=%1 data15=<%2 bytes>")
                   .arg(photoDigest(kPicture))
                   .arg(kPicture.size());
    // Rows are in plain string order, so the appended "  2 ..." row lands after "  13 ..." and
    // before "  3 ...", and "  10" sorts right after "  1".
    ann.sort();
    // The nameless company comes first, then Carl, then Ann under her full display name.
    return QStringList{"", "  1", "  10 data1=Solo Corp"} +
           QStringList{"Carl", "  1 data1=Carl data2=Carl", "  3 data1=444 data2=3"} +
           QStringList{"Dr. Ann M Lee Jr."} + ann;
}

// Every file below `folder` with its bytes and modification time.
struct FileState
{
    // Both the content and the modification time must match, so rewriting a file with the same
    // bytes still counts as a change.
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState &o) const { return bytes == o.bytes && modified == o.modified; }
};
// Walks every file below `folder`, hidden and system ones included, keyed by path relative to
// `folder`.
QMap<QString, FileState> snapshot(const QString &folder)
{
    QMap<QString, FileState> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(folder).relativeFilePath(file.fileName()),
                     {file.readAll(), it.fileInfo().lastModified()});
    }
    return files;
}

// Runs the job on the given reporter so a test can watch its progress or cancel it.
jobrunner::Outcome import(const QString &folder, LocalDb &db, JobReporter &reporter)
{
    ImportContactsFromiTunesThread job(folder, &db, &reporter);
    return jobrunner::run(job, reporter);
}

// Uses a fresh reporter for tests that only need the outcome.
jobrunner::Outcome import(const QString &folder, LocalDb &db)
{
    JobReporter reporter;
    return import(folder, db, reporter);
}

} // namespace

class TestImportContactsFromiTunes : public QObject
{
    Q_OBJECT

private slots:
    // The expected message texts are the English ones, so the translation must be loaded first.
    void initTestCase() { QVERIFY(installEnglish()); }

    // Three layouts with the picture file, and the sub-folder layout once more without it.
    void importsEveryLayout_data()
    {
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<bool>("pictures");
        QTest::newRow("flat") << Layout::Flat << true;
        QTest::newRow(".mddata") << Layout::MdData << true;
        QTest::newRow("iOS 10 sub-folders") << Layout::SubFolders << true;
        QTest::newRow("without the picture file") << Layout::SubFolders << false;
    }
    void importsEveryLayout()
    {
        QFETCH(Layout, layout);
        QFETCH(bool, pictures);
        QTemporaryDir backup;
        BackupOptions options;
        options.layout = layout;
        options.pictureFile = pictures;
        // The backup is written before the snapshot so only the import can change the folder
        // afterwards.
        writeITunesBackup(backup.path(), samplePersons(), options);
        const auto before = snapshot(backup.path());

        TempDb target;
        const jobrunner::Outcome outcome = import(backup.path(), *target.db);
        QVERIFY(outcome.succeeded);
        QCOMPARE(outcome.boxes,
                 QStringList{"Successfully imported 3 contacts from iTunes Backup."});
        QCOMPARE(describe(*target.db, false), sampleStored(pictures));
        // The import must leave every file byte for byte and time for time as it found it.
        QCOMPARE(snapshot(backup.path()), before);
    }

    // A copy taken while the phone was writing: the file and its log stay as they were, and
    // nothing (no shared-memory file) is created beside them. Only what the file itself holds is
    // read.
    void leavesAPendingLogAlone()
    {
        QTemporaryDir backup;
        BackupOptions options;
        options.layout = Layout::Flat;
        options.pendingLog = true;
        writeITunesBackup(backup.path(), samplePersons(), options);
        const auto before = snapshot(backup.path());
        // Proves the log really exists, so the comparison below is about a pending log and not an
        // empty case.
        QVERIFY(before.contains(QLatin1String(ImportContactsFromiTunesThread::kAddressBookFile) +
                                QStringLiteral("-wal")));

        TempDb target;
        const jobrunner::Outcome outcome = import(backup.path(), *target.db);
        QCOMPARE(outcome.boxes,
                 QStringList{"Successfully imported 3 contacts from iTunes Backup."});
        QCOMPARE(describe(*target.db, false), sampleStored(true));
        QCOMPARE(snapshot(backup.path()), before);
    }

    // Each row gives the prefix of the only message box expected; the rest of the text may carry a
    // detail.
    void refusesBackupsItCannotRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("encrypted") << "encrypted"
                                   << "This iTunes Backup is encrypted. Turn off backup encryption "
                                      "in iTunes, back up again, then import.";
        QTest::newRow("empty folder") << "empty"
                                      << "Can not find 31bb7ba8914766d4ba40d6dfb6113c8b614be442.";
        QTest::newRow("address book that is no database") << "corrupt"
                                                          << "Cannot open the database";
    }
    void refusesBackupsItCannotRead()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir backup;
        // The empty case writes nothing, so the folder holds no address book at all.
        if (kind != QLatin1String("empty")) {
            BackupOptions options;
            options.encrypted = kind == QLatin1String("encrypted");
            writeITunesBackup(backup.path(), samplePersons(), options);
        }
        // Overwrites the address book found in the written backup with 4096 bytes of 'x', which no
        // database reader accepts.
        if (kind == QLatin1String("corrupt")) {
            QFile book(ImportContactsFromiTunesThread::findBackupFile(
                backup.path(), QLatin1String(ImportContactsFromiTunesThread::kAddressBookFile)));
            QVERIFY(book.open(QIODevice::WriteOnly | QIODevice::Truncate));
            book.write(QByteArray(4096, 'x'));
        }
        const auto before = snapshot(backup.path());
        TempDb target;
        const jobrunner::Outcome outcome = import(backup.path(), *target.db);
        QVERIFY(!outcome.succeeded);
        QCOMPARE(outcome.boxes.size(), 1);
        // On a mismatch the actual box text is printed.
        QVERIFY2(outcome.boxes.first().startsWith(message), qPrintable(outcome.boxes.first()));
        // A refused backup must add nothing to the target database.
        QCOMPARE(describe(*target.db), QStringList());
        QCOMPARE(snapshot(backup.path()), before);
    }

    void emptyAddressBookImportsNothing()
    {
        QTemporaryDir backup;
        // An address book without persons still succeeds, reporting 0 contacts.
        writeITunesBackup(backup.path(), {});
        TempDb target;
        const jobrunner::Outcome outcome = import(backup.path(), *target.db);
        QVERIFY(outcome.succeeded);
        QCOMPARE(outcome.boxes,
                 QStringList{"Successfully imported 0 contacts from iTunes Backup."});
    }

    // The second import finds the named contacts; a contact without a name is never a duplicate.
    void importingTwiceMergesNamedContacts()
    {
        QTemporaryDir backup;
        writeITunesBackup(backup.path(), samplePersons());
        TempDb target;
        QVERIFY(import(backup.path(), *target.db).succeeded);
        const jobrunner::Outcome again = import(backup.path(), *target.db);
        // The three contacts meet two named matches, Ann and Carl, and only the nameless company
        // is added again.
        QCOMPARE(again.boxes, QStringList{"Successfully imported 1 contacts from iTunes "
                                          "Backup,with 2 repeated contacts merged."});
        // Three from the first import plus one from the second gives 4.
        QCOMPARE(target.scalar(QStringLiteral("select count(*) from contact")), 4);
    }

    // Each zone gets a midnight, a noon on a leap day and a moment after the reference, so both
    // negative and positive second counts are covered.
    void datesAreTheSameDayInEveryZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("stored");
        for (const QByteArray &zone : testTimeZones()) {
            QTest::addRow("%s midnight", zone.constData())
                << zone << utc(1980, 5, 17) << "1980-05-17T00:00:00";
            QTest::addRow("%s noon", zone.constData())
                << zone << utc(1928, 2, 29, 12) << "1928-02-29T12:00:00";
            QTest::addRow("%s after the reference", zone.constData())
                << zone << utc(2024, 12, 31) << "2024-12-31T00:00:00";
        }
    }
    void datesAreTheSameDayInEveryZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, moment);
        QFETCH(QString, stored);
        // The process time zone is switched only for this scope, so the date text must not depend
        // on local time; a conversion through local time would move UTC midnight to the previous
        // evening in zones behind UTC.
        const ScopedTimeZone inZone(zone);
        QCOMPARE(ImportContactsFromiTunesThread::addressBookDateText(addressBookSeconds(moment)),
                 stored);

        BackupPerson person;
        person.first = QStringLiteral("Dated");
        person.birthday = addressBookSeconds(moment);
        QTemporaryDir backup;
        writeITunesBackup(backup.path(), {person});
        TempDb target;
        QVERIFY(import(backup.path(), *target.db).succeeded);
        // The stored birthday row must carry the same day and time as the UTC moment.
        QCOMPARE(describe(*target.db, false),
                 (QStringList{"Dated", "  1 data1=Dated data2=Dated",
                              QStringLiteral("  6 data1=%1 data2=3").arg(stored)}));
    }

    void cancelKeepsNothing_data()
    {
        // An empty status cancels before the job starts; the others cancel at the fifth of 20
        // contacts during the reading or the writing phase.
        QTest::addColumn<QString>("cancelWhile");
        QTest::newRow("before the start") << QString();
        QTest::newRow("reading") << "Loading contacts from iTunes Backup...";
        QTest::newRow("writing") << "Importing contacts from iTunes Backup now...";
    }
    void cancelKeepsNothing()
    {
        QFETCH(QString, cancelWhile);
        QTemporaryDir backup;
        writeITunesBackup(backup.path(), generatedPersons(20, 0));
        TempDb target;
        JobReporter reporter;
        // Cancelling before the job runs checks that the job looks at the reporter before doing
        // any work.
        if (cancelWhile.isEmpty())
            reporter.cancel();
        // Called on the job's thread, so the job sees the cancel before its next contact.
        QObject::connect(
            &reporter, &JobReporter::progressed, &reporter,
            [&](const QString &status, int, const QString &text) {
                if (status == cancelWhile && text == QLatin1String("Contacts:5/20"))
                    reporter.cancel();
            },
            Qt::DirectConnection);
        const jobrunner::Outcome outcome = import(backup.path(), *target.db, reporter);
        QVERIFY(!outcome.succeeded);
        QCOMPARE(outcome.boxes, QStringList());
        // Even a cancel in the middle of writing must leave no contact behind, and no message box
        // is shown.
        QCOMPARE(target.scalar(QStringLiteral("select count(*) from contact")), 0);
    }
};

QTEST_GUILESS_MAIN(TestImportContactsFromiTunes)
#include "tst_importcontactsfromitunes.moc"
