/*
 * Writes a backup of generated contacts into the current user's backup folder, then drives the
 * window's backup import through the User seam: the backup chooser, the database picker and the
 * progress form. Afterwards each test checks the database list, the names listed, and the message
 * or error boxes. init() clears the application data and the backup root, so each test sees only
 * the backup it wrote. Failed or cancelled imports must remove a database they made, and must keep
 * one that was already there.
 */
#include "itunes/itunesbackup.h"
#include "tests/support/builders.h"
#include "tests/support/english.h"
#include "tests/support/windowfixture.h"
#include "tools/itunesbackup/itunesbackupwriter.h"

#include <QtTest>

using namespace windowfixture;

namespace {

// A fixed UDID names the backup's folder, so every test writes to the same place and init()
// removes it.
const QString kUdid = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f901234567");

// A backup of `count` generated contacts in the current user's backup folder.
void makeBackup(const QString &deviceName, int count, bool encrypted = false)
{
    BackupOptions options;
    options.deviceName = deviceName;
    options.encrypted = encrypted;
    // The contacts come from generatedPersons(count, 0). The tests expect them listed as "Given0
    // Family0", "Given1 Family1" and so on.
    writeITunesBackup(QDir(iTunesBackupRoot()).filePath(kUdid), generatedPersons(count, 0),
                      options);
}

void makeLocalDatabase(const QString &fileName, const QList<Contact> &contacts)
{
    makeDatabase(QDir(LocalDb::dataFolder()).filePath(fileName), contacts);
}

} // namespace

// File > Import from iTunes: the backup chooser, the database picker, the import behind a
// progress form, and the database shown afterwards or removed again.
class TestMainWindowITunes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(installEnglish()); }
    void init()
    {
        clearApplicationData();
        QDir(iTunesBackupRoot()).removeRecursively();
    }

    void importsIntoANewDatabaseNamedAfterThePhone_data()
    {
        QTest::addColumn<QString>("deviceName");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("caption");
        QTest::newRow("named phone") << "Ann's iPhone"
                                     << "Ann's iPhone-backup.db"
                                     << "Ann's iPhone-backup.db";
        QTest::newRow("name with a slash") << "Ann/Bob"
                                           << "Ann-Bob-backup.db"
                                           << "Ann-Bob-backup.db";
        // A named phone gets "-backup.db" appended, with a slash turned into a hyphen. With no
        // device name the proposal is "Unknown Device", without suffix, and the caption then gains
        // ".db".
        QTest::newRow("no device name") << ""
                                        << "Unknown Device"
                                        << "Unknown Device.db";
    }
    void importsIntoANewDatabaseNamedAfterThePhone()
    {
        QFETCH(QString, deviceName);
        QFETCH(QString, proposed);
        QFETCH(QString, caption);
        makeBackup(deviceName, 3);
        User user;
        Window w;
        QVERIFY(w.action("IDS_MI_FROM_ITUNES")->isEnabled());

        w.action("IDS_MI_FROM_ITUNES")->trigger();

        QCOMPARE(user.names().first(), QStringLiteral("DataSourceSelForm"));
        QCOMPARE(user.proposedName, proposed);
        QCOMPARE(w.captions(w.databases()), QStringList{caption});
        QCOMPARE(w.window->currentSelection().dbNode, w.store(w.databases(), 0));
        QCOMPARE(w.listedNames(),
                 (QStringList{"Given0 Family0", "Given1 Family1", "Given2 Family2"}));
        QCOMPARE(user.boxTexts(),
                 QStringList{"Successfully imported 3 contacts from iTunes Backup."});
    }

    void failedOrCancelledImportRemovesTheDatabaseItMade_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("failed") << false;
        QTest::newRow("cancelled") << true;
    }
    void failedOrCancelledImportRemovesTheDatabaseItMade()
    {
        QFETCH(bool, cancel);
        // The failing row writes an encrypted backup (encrypted = !cancel), which the import
        // rejects with an error. The cancelling row uses a readable backup and rejects the
        // progress form instead.
        makeBackup(QStringLiteral("Phone"), 3, !cancel);
        User user;
        if (cancel)
            user.handleNextProgress = [](ProgressForm &form) { form.reject(); };
        Window w;

        w.window->miFromiTunes();

        QCOMPARE(w.databases()->childCount(), 0);
        QVERIFY(!QFile::exists(QDir(LocalDb::dataFolder()).filePath("Phone-backup.db")));
        // Cancelling reports no error. Failing reports exactly one, which names the encryption.
        QCOMPARE(user.errors().size(), cancel ? 0 : 1);
        if (!cancel)
            QVERIFY2(
                user.errors().first().contains(QLatin1String("This iTunes Backup is encrypted.")),
                qPrintable(user.errors().first()));
    }

    void failedImportKeepsADatabaseThatExisted()
    {
        makeLocalDatabase(QStringLiteral("book.db"), {localPerson("Ann", "Lee")});
        makeBackup(QStringLiteral("Phone"), 3, true);
        User user;
        // The existing book.db is picked as the target. The encrypted backup fails, and book.db
        // must stay with its single contact unchanged.
        user.databaseName = QStringLiteral("book.db");
        Window w;

        w.window->miFromiTunes();

        QCOMPARE(w.captions(w.databases()), QStringList{"book.db"});
        QCOMPARE(user.errors().size(), 1);
        w.select(w.databases()->child(0));
        QCOMPARE(w.listedNames(), QStringList{"Ann Lee"});
    }

    void cancelledChoiceChangesNothing()
    {
        makeBackup(QStringLiteral("Phone"), 3);
        User user;
        user.targetChoice = 99; // the chooser is left open, then closed by the seam: Cancel
        Window w;
        w.window->miFromiTunes();
        // No database is made and the picker is never shown, so the chooser's cancel ends the
        // command.
        QCOMPARE(w.databases()->childCount(), 0);
        QVERIFY(!user.names().contains(QStringLiteral("LocalDbSelForm")));
    }
};

QTEST_MAIN(TestMainWindowITunes)
#include "tst_mainwindow_itunes.moc"
