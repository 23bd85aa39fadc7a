// The backup job, run without a window as a terminal front end would run it, against real
// database files.

#include "reporting/jobreporter.h"
#include "store/backupcontactstolocalthread.h"
#include "tests/support/builders.h"
#include "tests/support/english.h"
#include "tests/support/jobrunner.h"
#include "tests/support/storefixture.h"

#include <QTest>

class TestBackupJob : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installEnglish(); }

    void backupReportsAddedAndMergedContacts();
    void backupFailureKeepsNothing();
    void cancelKeepsTheContactsDoneSoFar();
    void cancelStopsWithinALongContact();
};

void TestBackupJob::backupReportsAddedAndMergedContacts()
{
    TempDb target;
    const auto backup = [&](const QList<Contact> &contacts) {
        JobReporter reporter;
        BackupContactsToLocalThread job(contacts, target.db.get(), &reporter);
        return jobrunner::run(job, reporter);
    };

    jobrunner::Outcome outcome = backup({});
    QVERIFY(outcome.succeeded);
    QCOMPARE(outcome.boxes, QStringList{"Successfully backup 0 contacts to Local Database."});

    outcome = backup(numberedPeople(3));
    QVERIFY(outcome.succeeded);
    QCOMPARE(outcome.boxes, QStringList{"Successfully backup 3 contacts to Local Database."});

    // The same contacts again, and one new: the three merge, nothing is duplicated.
    outcome = backup(numberedPeople(4));
    QVERIFY(outcome.succeeded);
    QCOMPARE(outcome.boxes,
             QStringList{
                 "Successfully backup 1 contacts to Local Database;3 repeated contacts merged."});
    QCOMPARE(target.db->listContacts(0, QString()).size(), 4);
}

void TestBackupJob::backupFailureKeepsNothing()
{
    TempDb target;
    // The disk "fills up" at the tenth contact.
    target.execute(QStringLiteral(
        "CREATE TRIGGER full BEFORE INSERT ON contact WHEN (SELECT count(*) FROM contact) >= 9 "
        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));

    JobReporter reporter;
    BackupContactsToLocalThread job(numberedPeople(12), target.db.get(), &reporter);
    const jobrunner::Outcome outcome = jobrunner::run(job, reporter);

    QVERIFY(!outcome.succeeded);
    QCOMPARE(outcome.boxes.size(), 1);
    QVERIFY2(outcome.boxes.first().contains(QLatin1String("database or disk is full")),
             qPrintable(outcome.boxes.first()));
    QCOMPARE(target.scalar(QStringLiteral("SELECT count(*) FROM contact")), 0);
}

void TestBackupJob::cancelKeepsTheContactsDoneSoFar()
{
    TempDb target;
    JobReporter reporter;
    // Cancelled at its fifth progress report, which comes before the fifth contact is merged.
    int reports = 0;
    QObject::connect(&reporter, &JobReporter::progressed,
                     [&](const QString &, int, const QString &) {
                         if (++reports == 5)
                             reporter.cancel();
                     });
    BackupContactsToLocalThread job(numberedPeople(12), target.db.get(), &reporter);
    const jobrunner::Outcome outcome = jobrunner::run(job, reporter);

    QVERIFY(!outcome.succeeded);
    QCOMPARE(target.scalar(QStringLiteral("SELECT count(*) FROM contact")), 5);
}

void TestBackupJob::cancelStopsWithinALongContact()
{
    TempDb target;
    JobReporter reporter;
    // Cancelled at the second report, once the check before the second contact has passed.
    int reports = 0;
    QObject::connect(&reporter, &JobReporter::progressed,
                     [&](const QString &, int, const QString &) {
                         if (++reports == 2)
                             reporter.cancel();
                     });
    QList<Contact> contacts = numberedPeople(3);
    for (int i = 0; i < 5000; ++i)
        contacts[1].entities[pim::ENTITY_PHONE].append(phoneEntity(QString::number(i)));
    BackupContactsToLocalThread job(contacts, target.db.get(), &reporter);
    const jobrunner::Outcome outcome = jobrunner::run(job, reporter);

    QVERIFY(!outcome.succeeded);
    // The first contact stays; nothing of the long one was written.
    QCOMPARE(target.scalar(QStringLiteral("SELECT count(*) FROM contact")), 1);
    QCOMPARE(target.scalar(QStringLiteral("SELECT count(*) FROM data WHERE type=3")), 1);
}

QTEST_GUILESS_MAIN(TestBackupJob)
#include "tst_backupcontactstolocalthread.moc"
