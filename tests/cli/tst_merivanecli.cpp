// merivane-cli as scripts use it: the real executable, run as a process against the simulated
// phones and the database files of this test's data folder.

#include "store/contactcombinerule.h"
#include "store/localdb.h"
#include "tests/support/phonefixture.h"
#include "tools/phonesim/addressbook.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace phonefixture;
using phonesim::RecordMap;
using phonesim::SyncBehaviour;
using phonesim::SyncStep;

namespace {

// The outcome of one CLI run. status is the exit code, or -1 when the process did not exit
// normally. out and err hold the whole output, decoded as UTF-8.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// Starts the executable at the MERIVANE_CLI path. If it overruns timeoutMs, it is killed and
// waited for, so a hung CLI fails the test instead of stalling it.
Run runCli(const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.start(QStringLiteral(MERIVANE_CLI), arguments);
    Run run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    // exitCode() means something only after a normal exit. A crash or a kill maps to -1, which no
    // test expects.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Each of the people contacts gets id i, first name prefix and last name i, plus one mobile phone
// item keyed "people+i/people+i/0" and linked to i. For example, addressBook(3) holds contacts 1
// to 3, named "Person 1" to "Person 3", and items "4/4/0" to "6/6/0" with numbers 555-0001 to
// 555-0003. The offset keeps item keys apart from contact ids.
RecordMap addressBook(int people, const QString &prefix = QStringLiteral("Person"))
{
    RecordMap records;
    for (int i = 1; i <= people; ++i) {
        const QString id = QString::number(i);
        records.insert(id, contactRecord({{"first name", prefix}, {"last name", id}}));
        records.insert(QStringLiteral("%1/%1/0").arg(people + i),
                       itemRecord(kPhoneEntity,
                                  {{"value", QStringLiteral("555-%1").arg(i, 4, 10, QChar('0'))},
                                   {"type", "mobile"}},
                                  {id}));
    }
    return records;
}

// Database files live in LocalDb's data folder, which init() empties before each test.
QString dbPath(const QString &fileName)
{
    return QDir(LocalDb::dataFolder()).filePath(fileName);
}

QStringList namesIn(const QString &fileName)
{
    LocalDb db(dbPath(fileName), std::make_shared<LocalDbCombineRule>());
    QStringList names;
    for (const Contact &contact : db.listContacts(0, QString()))
        names << contact.full_name;
    return names;
}

// A file that cannot be opened reads as an empty array, so comparing it with an existing file's
// bytes fails the check.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestMerivaneCli : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts with no database files and a new set of simulated phones. cleanup()
    // destroys the phones again.
    void init()
    {
        QDir(LocalDb::dataFolder()).removeRecursively();
        m_phones = std::make_unique<SimulatedPhones>();
    }
    void cleanup() { m_phones.reset(); }

    // Each row pairs a misuse with a fragment the error output must contain. The test also
    // requires a pointer to --help, exit status 2 and nothing on standard output. The last two
    // rows check that a database name starting with a dot and a path-like argument in place of a
    // UDID are both refused.
    void wrongUsageExitsTwo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("no command") << QStringList{} << "no command";
        QTest::newRow("unknown command") << QStringList{"bakcup"} << "unknown command";
        QTest::newRow("unknown option") << QStringList{"dbs", "--colour"} << "Unknown option";
        QTest::newRow("option without value") << QStringList{"backup", "--to"} << "Missing value";
        QTest::newRow("restore without database") << QStringList{"restore", "--to", udid(1)}
                                                  << "missing the database";
        QTest::newRow("restore without phone") << QStringList{"restore", "Family"} << "--to UDID";
        QTest::newRow("list two stores") << QStringList{"list", "a", "b"} << "unexpected argument";
        QTest::newRow("udid and --all") << QStringList{"backup", udid(1), "--all"} << "--all";
        QTest::newRow("hidden database name")
            << QStringList{"backup", udid(1), "--to", ".secret"} << "cannot name a database";
        QTest::newRow("not a udid") << QStringList{"backup", "../../etc"} << "not a phone's UDID";
    }
    void wrongUsageExitsTwo()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const Run run = runCli(arguments);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        QVERIFY2(run.err.contains("--help"), qPrintable(run.err));
        QCOMPARE(run.out, QString());
    }

    // For each of the five commands, the general help must mention it, and its own --help must
    // exit 0 with output starting "Usage: merivane-cli <command>".
    void helpDescribesEveryCommand()
    {
        const Run overview = runCli({"--help"});
        QCOMPARE(overview.status, 0);
        for (const char *command : {"devices", "dbs", "backup", "restore", "list"}) {
            QVERIFY(overview.out.contains(QLatin1String(command)));
            const Run help = runCli({command, "--help"});
            QCOMPARE(help.status, 0);
            QVERIFY2(help.out.startsWith(QStringLiteral("Usage: merivane-cli %1").arg(command)),
                     qPrintable(help.out));
        }
    }

    void devicesListsPhonesWithTheirTrust()
    {
        m_phones->addPhone(udid(1), "Ann's iPhone", addressBook(1));
        m_phones->addPhone(udid(2), "Bob's iPhone", addressBook(1));
        // Phone 2 is made unpaired. The text form is one tab-separated line per phone: UDID, name,
        // pairing word and trust word. The JSON form carries the same facts as keys.
        m_phones->sim.setPaired(udid(2), false);

        const Run text = runCli({"devices"});
        QCOMPARE(text.status, 0);
        QCOMPARE(text.out.split('\n', Qt::SkipEmptyParts),
                 QStringList({udid(1) + "\tAnn's iPhone\tpaired\ttrusted",
                              udid(2) + "\tBob's iPhone\tnot-paired\tnot-trusted"}));

        const Run json = runCli({"devices", "--json"});
        QCOMPARE(json.status, 0);
        const QJsonArray phones = QJsonDocument::fromJson(json.out.toUtf8()).array();
        QCOMPARE(phones.size(), 2);
        QCOMPARE(phones.at(1).toObject().value("udid").toString(), udid(2));
        QCOMPARE(phones.at(1).toObject().value("name").toString(), QString("Bob's iPhone"));
        QCOMPARE(phones.at(1).toObject().value("paired").toBool(), false);
        QCOMPARE(phones.at(0).toObject().value("trusted").toBool(), true);
        // Listing never starts pairing: the phone that is not paired was not asked to.
        QVERIFY(!m_phones->sim.lockdownRequests(udid(2)).contains("Pair"));
    }

    void backupMergesAndReportsCounts()
    {
        m_phones->addPhone(udid(1), "Ann's iPhone", addressBook(3));

        // With no UDID and one phone connected, backup takes that phone and names the database
        // after it with "-backup.db". In quiet mode the output is one line per phone: UDID,
        // database, new count, merged count. Standard error stays empty.
        const Run first = runCli({"backup", "--quiet"});
        QCOMPARE(first.status, 0);
        QCOMPARE(first.out, udid(1) + "\tAnn's iPhone-backup.db\t3 new\t0 merged\n");
        QCOMPARE(first.err, QString());

        // The database is named without ".db" and the suffix is added. The same three contacts now
        // count as merged rather than new.
        const Run second = runCli({"backup", udid(1), "--to", "Ann's iPhone-backup"});
        QCOMPARE(second.status, 0);
        QCOMPARE(second.out, udid(1) + "\tAnn's iPhone-backup.db\t0 new\t3 merged\n");
        // Progress goes to standard error, as lines when it is not a terminal.
        QVERIFY2(second.err.contains("100%"), qPrintable(second.err));
        QCOMPARE(namesIn("Ann's iPhone-backup.db"),
                 QStringList({"Person 1", "Person 2", "Person 3"}));

        const Run dbs = runCli({"dbs"});
        // dbs prints each database file with its contact count, tab-separated.
        QCOMPARE(dbs.out, QString("Ann's iPhone-backup.db\t3\n"));
        const QJsonArray parsed =
            QJsonDocument::fromJson(runCli({"dbs", "--json"}).out.toUtf8()).array();
        QCOMPARE(parsed.size(), 1);
        QCOMPARE(parsed.at(0).toObject().value("contacts").toInt(), 3);
        QCOMPARE(parsed.at(0).toObject().value("name").toString(),
                 QString("Ann's iPhone-backup.db"));
    }

    void backupAllGoesOnPastAFailingPhone()
    {
        m_phones->addPhone(udid(1), "Ann", addressBook(2, "Ann"));
        m_phones->addPhone(udid(2), "Bob", addressBook(2, "Bob"));
        // Phone 1 refuses at the start of the sync. With --all the run still backs up phone 2 into
        // the shared Everyone.db, exits 1 for the single failure, and writes one error line naming
        // phone 1.
        SyncBehaviour refusing;
        refusing.replies[SyncStep::Start] = QVariantList{
            "SDMessageRefuseToSyncDataClassWithComputer", "com.apple.Contacts", "Busy"};
        m_phones->sim.setSyncBehaviour(udid(1), refusing);

        const Run run = runCli({"backup", "--all", "--to", "Everyone", "-q"});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, udid(2) + "\tEveryone.db\t2 new\t0 merged\n");
        const QStringList errorLines = run.err.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(errorLines.size(), 1);
        QVERIFY2(errorLines.first().contains(udid(1)) && errorLines.first().contains("failed"),
                 qPrintable(run.err));
        QCOMPARE(namesIn("Everyone.db"), QStringList({"Bob 1", "Bob 2"}));
    }

    void aPhoneThatDropsLeavesTheDatabaseAsItWas()
    {
        m_phones->addPhone(udid(1), "Ann", addressBook(4));
        QCOMPARE(runCli({"backup", udid(1), "--to", "Ann", "-q"}).status, 0);
        const QByteArray before = fileBytes(dbPath("Ann.db"));

        // The phone sends the download in batches of 2 and drops after the first batch, so loading
        // four contacts fails partway. The existing Ann.db must stay byte-for-byte the same.
        SyncBehaviour dropping;
        dropping.batchSize = 2;
        dropping.dropAt = SyncStep::Download;
        dropping.afterBatches = 1;
        m_phones->sim.setSyncBehaviour(udid(1), dropping);
        const Run run = runCli({"backup", udid(1), "--to", "Ann", "-q"});
        QCOMPARE(run.status, 1);
        // Exactly one line on standard error, beginning with the prefix that names the phone.
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY2(run.err.startsWith("merivane-cli: loading the phone " + udid(1) + " failed: "),
                 qPrintable(run.err));
        QCOMPARE(fileBytes(dbPath("Ann.db")), before);

        // A database made for a backup that fails is not left behind.
        const Run fresh = runCli({"backup", udid(1), "--to", "Fresh", "-q"});
        QCOMPARE(fresh.status, 1);
        QVERIFY(!QFile::exists(dbPath("Fresh.db")));
    }

    void restoreCopiesADatabaseToAnotherPhone()
    {
        m_phones->addPhone(udid(1), "Ann", addressBook(3, "Ann"));
        m_phones->addPhone(udid(2), "Bob", addressBook(1, "Bob"));
        QCOMPARE(runCli({"backup", udid(1), "--to", "Ann", "-q"}).status, 0);

        // Ann.db holds "Ann 1" to "Ann 3". Restoring it to phone 2 adds them beside phone 2's own
        // "Bob 1", and the output mentions the count of 3.
        const Run run = runCli({"restore", "Ann.db", "--to", udid(2), "-q"});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains("3"), qPrintable(run.out));
        QCOMPARE(contactNamesOn(m_phones->sim, udid(2)),
                 QStringList({"Ann 1", "Ann 2", "Ann 3", "Bob 1"}));

        // "Nobody" is looked up as "Nobody.db". A missing database exits 1.
        const Run missing = runCli({"restore", "Nobody", "--to", udid(2)});
        QCOMPARE(missing.status, 1);
        QVERIFY2(missing.err.contains("no database \"Nobody.db\""), qPrintable(missing.err));
    }

    void listShowsADatabaseOrAPhone()
    {
        RecordMap records = addressBook(2);
        // One email item is linked to contact 1. Its key "9/1/0" cannot clash with
        // addressBook(2)'s item keys "3/3/0" and "4/4/0".
        records.insert("9/1/0", itemRecord("com.apple.contacts.Email Address",
                                           {{"value", "one@example.com"}, {"type", "home"}},
                                           {"1"}));
        m_phones->addPhone(udid(1), "Ann", records);
        QCOMPARE(runCli({"backup", udid(1), "--to", "Ann", "-q"}).status, 0);

        // Each contact prints as name, phone and email, tab-separated, with an empty column when
        // there is none. A database name, its file name and the phone's UDID must all give the
        // same listing, and --search 0002 matches Person 2 by phone number.
        const QString expected = "Person 1\t555-0001\tone@example.com\nPerson 2\t555-0002\t\n";
        QCOMPARE(runCli({"list", "Ann"}).out, expected);
        QCOMPARE(runCli({"list", udid(1), "-q"}).out, expected);
        QCOMPARE(runCli({"list", "Ann.db", "--search", "0002"}).out,
                 QString("Person 2\t555-0002\t\n"));

        const QJsonArray contacts =
            QJsonDocument::fromJson(runCli({"list", "Ann", "--json"}).out.toUtf8()).array();
        QCOMPARE(contacts.size(), 2);
        const QJsonObject first = contacts.at(0).toObject();
        QCOMPARE(first.value("name").toString(), QString("Person 1"));
        QCOMPARE(first.value("phones").toArray(), QJsonArray({"555-0001"}));
        QCOMPARE(first.value("emails").toArray(), QJsonArray({"one@example.com"}));

        const Run unknown = runCli({"list", "Nowhere"});
        QCOMPARE(unknown.status, 1);
        QVERIFY2(unknown.err.contains("no connected phone"), qPrintable(unknown.err));
    }

    void aDatabaseInUseIsNotWritten()
    {
        m_phones->addPhone(udid(1), "Ann", addressBook(1));
        QCOMPARE(runCli({"backup", udid(1), "--to", "Ann", "-q"}).status, 0);
        const QByteArray before = fileBytes(dbPath("Ann.db"));

        // The test holds "<database>.lock" itself. tryLock(0) fails at once if the lock is already
        // taken, and while it is held the CLI must refuse and leave the file unchanged.
        QLockFile held(dbPath("Ann.db") + ".lock");
        QVERIFY(held.tryLock(0));
        const Run run = runCli({"backup", udid(1), "--to", "Ann", "-q"});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains("is in use by another process"), qPrintable(run.err));
        QCOMPARE(fileBytes(dbPath("Ann.db")), before);
        held.unlock();

        // The window takes no lock file: its writing transaction keeps the file busy instead.
        m_phones->sim.setRecords(udid(1), addressBook(2));
        {
            // The inner scope ends the transaction and closes the database before the final
            // backup. Inside it, the open transaction with a group lookup is what the test relies
            // on to keep the file busy for the CLI.
            LocalDb window(dbPath("Ann.db"), std::make_shared<LocalDbCombineRule>());
            LocalDbTransaction writing(window);
            window.groupIdForName(QStringLiteral("Family"));
            const Run busy = runCli({"backup", udid(1), "--to", "Ann", "-q"});
            QCOMPARE(busy.status, 1);
            QVERIFY2(busy.err.contains("in use by another program"), qPrintable(busy.err));
        }
        // Both refused runs left the file unchanged. The final run sees the phone's two contacts:
        // one already stored, merged, and one new.
        QCOMPARE(fileBytes(dbPath("Ann.db")), before);
        QCOMPARE(runCli({"backup", udid(1), "--to", "Ann", "-q"}).out,
                 udid(1) + "\tAnn.db\t1 new\t1 merged\n");
    }

    void interruptCancelsLikeTheCancelButton()
    {
        // Held at the end of the download, the phone lets the interrupt arrive while loading:
        // the backup then stops before anything is written.
        m_phones->addPhone(udid(1), "Ann", addressBook(3));
        // The hook runs on the simulator's thread. atEnd tells the test the phone has reached the
        // first download batch, and the phone then waits on release until the test lets it answer.
        QSemaphore atEnd, release;
        SyncBehaviour holding;
        holding.beforeAnswer = [&](SyncStep step, int batch) {
            if (step == SyncStep::Download && batch == 1) {
                atEnd.release();
                release.acquire();
            }
        };
        m_phones->sim.setSyncBehaviour(udid(1), holding);
        QProcess process;
        process.start(QStringLiteral(MERIVANE_CLI), {"backup", udid(1), "--to", "Ann"});
        // SIGINT is sent while the phone is held. The 200 ms wait gives the signal time to arrive
        // before the load can finish, so the backup must report "cancelled", exit 1 and leave no
        // Ann.db.
        QVERIFY(atEnd.tryAcquire(1, 30000));
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        QTest::qWait(200);
        release.release();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains("cancelled"));
        QVERIFY(!QFile::exists(dbPath("Ann.db")));
    }

    void interruptDuringTheMergeKeepsWhatWasDone()
    {
        // 3000 contacts make the merge long enough to interrupt. Standard error is collected as it
        // arrives, because each read drains it, until a "Contacts:" progress line shows the merge
        // has begun.
        m_phones->addPhone(udid(1), "Ann", addressBook(3000));
        QProcess process;
        process.start(QStringLiteral(MERIVANE_CLI), {"backup", udid(1), "--to", "Ann"});
        QString err;
        QTRY_VERIFY_WITH_TIMEOUT(
            (err += QString::fromUtf8(process.readAllStandardError())).contains("Contacts:"),
            60000);
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(60000));
        err += QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 1);
        // An interrupt during the merge keeps what was merged, so the count must lie strictly
        // between 0 and 3000.
        QVERIFY2(err.contains("cancelled; Ann.db keeps the"), qPrintable(err));
        const qsizetype kept = namesIn("Ann.db").size();
        QVERIFY2(kept > 0 && kept < 3000, qPrintable(QString::number(kept)));
    }

    void importThenExportGivesTheSameContacts()
    {
        // The fixture holds two contacts. Importing it twice into Cards must still leave exactly
        // two.
        const QString fixture = QStringLiteral(MERIVANE_SOURCE_DIR "/tests/fixtures/vcard/icloud.vcf");
        const Run imported = runCli({"import", fixture, "--to", "Cards", "-q"});
        QCOMPARE(imported.status, 0);
        QVERIFY2(imported.out.contains("2"), qPrintable(imported.out));
        QCOMPARE(runCli({"import", fixture, "--to", "Cards", "-q"}).status, 0);
        QCOMPARE(namesIn("Cards.db").size(), 2);

        QTemporaryDir out;
        // Each of the five formats must be written to the temporary folder with status 0. The PDF
        // is also checked for its "%PDF-" header.
        for (const QString format : {"vcf", "csv", "txt", "html", "pdf"}) {
            const Run run = runCli({"export", "Cards", "--format", format, "-o",
                                    out.filePath("cards." + format), "-q"});
            QCOMPARE(run.status, 0);
            QVERIFY2(QFileInfo::exists(out.filePath("cards." + format)), qPrintable(format));
        }
        QVERIFY(fileBytes(out.filePath("cards.pdf")).startsWith("%PDF-"));

        // The vCard written reads back as the same contacts, with a suffix-less name as well.
        QFile::copy(out.filePath("cards.vcf"), out.filePath("cards-without-suffix"));
        QCOMPARE(runCli({"import", out.filePath("cards-without-suffix"), "--to", "Copy", "-q"})
                     .status,
                 0);
        // Ids differ between two databases, so each contact's "id" is removed. Everything else in
        // the JSON listing must match between the two databases.
        const auto listing = [](const QString &store) {
            QJsonArray contacts =
                QJsonDocument::fromJson(runCli({"list", store, "--json"}).out.toUtf8()).array();
            for (QJsonValueRef contact : contacts) {
                QJsonObject object = contact.toObject();
                object.remove("id");
                contact = object;
            }
            return contacts;
        };
        QCOMPARE(listing("Copy"), listing("Cards"));
    }

    void exportOfAGroupWritesItsMembers()
    {
        m_phones->addPhone(udid(1), "Ann", addressBook(3));
        QCOMPARE(runCli({"backup", udid(1), "--to", "Ann", "-q"}).status, 0);
        {
            LocalDb db(dbPath("Ann.db"), std::make_shared<LocalDbCombineRule>());
            const QList<Contact> contacts = db.listContacts(0, QString());
            const qint64 family = db.groupIdForName(QStringLiteral("Family"));
            // The second listed contact is put in "Family". The export asks for "family" and must
            // write exactly that one card, whose name parts "Person" and "2" may appear in either
            // order.
            db.setContactGroup(contacts.at(1)._id, family, QStringLiteral("Family"));
        }
        QTemporaryDir out;
        const Run run = runCli({"export", "Ann", "--group", "family", "--format", "vcf", "-o",
                                out.filePath("family.vcf"), "-q"});
        QCOMPARE(run.status, 0);
        const QByteArray written = fileBytes(out.filePath("family.vcf"));
        QCOMPARE(written.count("BEGIN:VCARD"), 1);
        QVERIFY(written.contains("Person;2") || written.contains("2;Person"));

        // A group the database does not have makes export exit 1 and name the group.
        const Run noGroup = runCli({"export", "Ann", "--group", "Work", "--format", "vcf", "-o",
                                    out.filePath("work.vcf")});
        QCOMPARE(noGroup.status, 1);
        QVERIFY2(noGroup.err.contains("no group \"Work\""), qPrintable(noGroup.err));
    }

    void importAndExportFailuresLeaveNothingBehind_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        // Runtime failures exit 1 and usage errors exit 2. Every row must leave no New.db behind.
        QTest::newRow("missing file") << QStringList{"import", "/nowhere/cards.vcf", "--to", "New"}
                                      << 1 << "no such file";
        QTest::newRow("import without database")
            << QStringList{"import", "/nowhere/cards.vcf"} << 2 << "--to NAME";
        QTest::newRow("unknown format") << QStringList{"export", "New", "--format", "xls", "-o",
                                                       "/tmp/x.xls"}
                                        << 2 << "--format vcf";
        QTest::newRow("export without file") << QStringList{"export", "New", "--format", "vcf"}
                                             << 2 << "-o FILE";
        QTest::newRow("no itunes backup") << QStringList{"import-itunes", "--to", "New"} << 1
                                          << "no iTunes backup";
    }
    void importAndExportFailuresLeaveNothingBehind()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, says);
        const Run run = runCli(arguments);
        QCOMPARE(run.status, status);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        QVERIFY(!QFile::exists(dbPath("New.db")));
    }

    void exportToAFolderThatDoesNotExistFails()
    {
        const QString fixture = QStringLiteral(MERIVANE_SOURCE_DIR "/tests/fixtures/vcard/icloud.vcf");
        QCOMPARE(runCli({"import", fixture, "--to", "Cards", "-q"}).status, 0);
        // For both vcf and pdf, writing into a folder that does not exist exits 1, with a message
        // that starts by naming the store and the target path.
        for (const QString format : {"vcf", "pdf"}) {
            const Run run =
                runCli({"export", "Cards", "--format", format, "-o", "/nowhere/cards." + format});
            QCOMPARE(run.status, 1);
            QVERIFY2(run.err.startsWith("merivane-cli: exporting Cards to /nowhere/cards." +
                                        format + " failed: "),
                     qPrintable(run.err));
        }
    }

private:
    std::unique_ptr<SimulatedPhones> m_phones;
};

// No GUI is needed here: the tests only start processes and open database files.
QTEST_GUILESS_MAIN(TestMerivaneCli)
#include "tst_merivanecli.moc"
