// merivane-phonesim as a program: options, seed files, plugging from standard input and by
// signal, dumps, and the real libimobiledevice tools reading its phones.

#include "syncchannel.h"
#include "tests/support/phonefixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// Starts the simulator program as a child process with a private socket and drives it from
// outside: command-line options, lines written to its standard input, POSIX signals, and the
// idevice_id and ideviceinfo tools pointed at its socket. SimulatorProcess owns one child, the
// temporary folder holding its socket, and the output read so far. Some tests also open a
// SyncChannel from this test process. They must set USBMUXD_SOCKET_ADDRESS with qputenv before
// building that channel. Dumps land in a temporary folder passed with --dump and are read back
// with PhoneConfig::loadSeed.
const QString kMaren = QStringLiteral("00008110-001A2B3C4D5E801E");
const QString kTobiah = QStringLiteral("6c1f9a5e2b7d4e8f0a3c5b7d9e1f2a4c6b8d0e2f");

// The simulator program on a socket of its own; stopped (and waited for) when it goes.
class SimulatorProcess
{
public:
    // start() returns without waiting, so callers must call waitUntilListening before anything
    // uses the socket. The extra arguments always follow --socket, so every instance listens
    // inside its own temporary folder.
    explicit SimulatorProcess(const QStringList &extraArguments)
    {
        process.setProgram(QStringLiteral(PHONESIM_EXECUTABLE));
        process.setArguments(QStringList{QStringLiteral("--socket"), socket()} + extraArguments);
        process.start();
    }

    // kill() sends SIGKILL, which the child cannot handle, so no dump is written here. Tests that
    // need a clean exit send quit or a signal themselves first. The wait keeps the child from
    // outliving dir, which is destroyed after this body.
    ~SimulatorProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QString socket() const { return dir.filePath(QStringLiteral("usbmuxd.sock")); }

    // Reads accumulate in output, so the start-up line is found even when it arrives split over
    // two reads. Returns false when ten seconds pass with no new output, which also happens if the
    // program exits before it listens.
    bool waitUntilListening()
    {
        while (!output.contains("listening on")) {
            if (!process.waitForReadyRead(10000)) {
                return false;
            }
            output += process.readAllStandardOutput();
        }
        return true;
    }

    // Runs a libimobiledevice tool against this simulator; its standard output.
    QString tool(const QString &name, const QStringList &arguments, int *exitCode = nullptr) const
    {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // USBMUXD_SOCKET_ADDRESS makes the tool talk to this simulator instead of the system
        // usbmuxd. The rest of the environment is inherited unchanged.
        environment.insert(QStringLiteral("USBMUXD_SOCKET_ADDRESS"),
                           QStringLiteral("UNIX:") + socket());
        run.setProcessEnvironment(environment);
        run.start(QStandardPaths::findExecutable(name), arguments);
        run.waitForFinished(30000);
        if (exitCode) {
            *exitCode = run.exitCode();
        }
        return QString::fromUtf8(run.readAllStandardOutput());
    }

    QStringList deviceIds() const
    {
        // idevice_id -l prints one identifier per line. Sorting makes comparisons independent of
        // the order in which the simulator lists its phones.
        QStringList ids = tool(QStringLiteral("idevice_id"), {QStringLiteral("-l")})
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ids.sort();
        return ids;
    }

    // Holds the socket file, which is removed together with the folder when the object goes.
    QTemporaryDir dir;
    QProcess process;
    // Standard output collected by waitUntilListening. Output that arrives later stays unread in
    // process.
    QByteArray output;
};

} // namespace

class TestPhoneSimProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void help();
    void refusesBadInvocations_data();
    void refusesBadInvocations();
    void servesTheLibimobiledeviceTools();
    void dumpsWhenASessionEnds_data();
    void dumpsWhenASessionEnds();
};

void TestPhoneSimProgram::initTestCase()
{
    // Stops the whole run early, naming the missing tool, because later tests start these tools by
    // name through findExecutable.
    for (const char *tool : {"ideviceinfo", "idevice_id"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
    }
}

void TestPhoneSimProgram::help()
{
    QProcess process;
    process.start(QStringLiteral(PHONESIM_EXECUTABLE), {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    // Each option, standard-input command and signal named here must appear in the help text on
    // standard output.
    for (const char *word : {"--socket", "--seed", "--dump", "--batch-size", "unplug", "SIGUSR1"}) {
        QVERIFY2(text.contains(QLatin1String(word)), word);
    }
}

void TestPhoneSimProgram::refusesBadInvocations_data()
{
    // Exit code 2 marks options the program rejects outright, as in the first two rows. Code 1
    // marks failures while setting up: a seed it cannot read, or a socket folder that does not
    // exist. Each message only has to occur somewhere in standard error.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("no socket") << QStringList{QStringLiteral("--seed"),
                                              phonefixture::seedFile(QStringLiteral("maren.json"))}
                               << 2 << "--socket is required";
    QTest::newRow("unknown download order")
        << QStringList{QStringLiteral("--socket"), QStringLiteral("/tmp/x.sock"),
                       QStringLiteral("--order"), QStringLiteral("random")}
        << 2 << "bad --batch-size, --order or --devicelink";
    // Only the path and its separator are pinned, so the wording of the read error that follows
    // may change.
    QTest::newRow("missing seed") << QStringList{QStringLiteral("--socket"),
                                                 QStringLiteral("/tmp/x.sock"),
                                                 QStringLiteral("--seed"),
                                                 QStringLiteral("/nonexistent/seed.json")}
                                  << 1 << "/nonexistent/seed.json: ";
    QTest::newRow("socket folder missing")
        << QStringList{QStringLiteral("--socket"),
                       QStringLiteral("/nonexistent/folder/usbmuxd.sock")}
        << 1 << "cannot listen on /nonexistent/folder/usbmuxd.sock";
}

void TestPhoneSimProgram::refusesBadInvocations()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QProcess process;
    process.start(QStringLiteral(PHONESIM_EXECUTABLE), arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), exitCode);
    const QString error = QString::fromUtf8(process.readAllStandardError());
    // The whole of standard error is printed on failure, so the real message can be compared with
    // the expected one.
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestPhoneSimProgram::servesTheLibimobiledeviceTools()
{
    QTemporaryDir dumps;
    // Two seeds become two plugged-in phones. --dump makes the program write each phone's book
    // into dumps as the UDID followed by .json.
    SimulatorProcess sim(
        {QStringLiteral("--seed"), phonefixture::seedFile(QStringLiteral("maren.json")),
         QStringLiteral("--seed"), phonefixture::seedFile(QStringLiteral("tobiah.json")),
         QStringLiteral("--dump"), dumps.path()});
    QVERIFY2(sim.waitUntilListening(), sim.process.readAllStandardError().constData());
    // deviceIds sorts, so this expected order is simply the sorted order of the two identifiers.
    QCOMPARE(sim.deviceIds(), QStringList({kMaren, kTobiah}));

    int exitCode = -1;
    const QString info =
        sim.tool(QStringLiteral("ideviceinfo"), {QStringLiteral("-u"), kMaren}, &exitCode);
    QCOMPARE(exitCode, 0);
    QVERIFY2(info.contains(QStringLiteral("DeviceName: Maren's iPhone\n")), qPrintable(info));
    QVERIFY(info.contains(QStringLiteral("ProductVersion: 17.5\n")));
    QVERIFY(info.contains(QStringLiteral("UniqueDeviceID: ") + kMaren + QLatin1Char('\n')));
    // With -k the tool prints only that key's value, so the whole output can be compared.
    QCOMPARE(sim.tool(QStringLiteral("ideviceinfo"),
                      {QStringLiteral("-u"), kTobiah, QStringLiteral("-k"),
                       QStringLiteral("ProductVersion")}),
             QStringLiteral("16.7.8\n"));

    // Standard-input commands name one phone by UDID. The change shows up asynchronously, so
    // QTRY_COMPARE retries until the list matches or it times out.
    sim.process.write(QStringLiteral("unplug %1\n").arg(kMaren).toUtf8());
    QTRY_COMPARE(sim.deviceIds(), QStringList{kTobiah});
    ::kill(pid_t(sim.process.processId()), SIGUSR1);
    QTRY_COMPARE(sim.deviceIds(), QStringList());
    ::kill(pid_t(sim.process.processId()), SIGUSR2);
    QTRY_COMPARE(sim.deviceIds(), QStringList({kMaren, kTobiah}));

    // A sync that changes a phone's address book writes its dump when it hangs up.
    qputenv("USBMUXD_SOCKET_ADDRESS", "UNIX:" + QFile::encodeName(sim.socket()));
    {
        // The channel reads the variable set just above. Leaving this block destroys it, which
        // hangs up and ends the sync session.
        phonetest::SyncChannel channel(kTobiah);
        QVERIFY(channel.open());
        QVERIFY(channel.startSync());
        const std::optional<QVariantList> answer =
            channel.ask({QStringLiteral("SDMessageClearAllRecordsOnDevice"), phonetest::kContacts,
                         phonetest::kEmpty});
        QVERIFY(answer);
        QCOMPARE(phonetest::nameOf(*answer), QStringLiteral("SDMessageDeviceWillClearAllRecords"));
    }
    const QString tobiahDump = dumps.filePath(kTobiah + QStringLiteral(".json"));
    // The program writes the dump after the hang-up on its own schedule, so the test polls for the
    // file.
    QTRY_VERIFY(QFile::exists(tobiahDump));
    // The dump has no records after the clear, so it holds the phone's state after the sync, not
    // its seed.
    QVERIFY(phonesim::PhoneConfig::loadSeed(tobiahDump).records.isEmpty());

    // quit ends the program normally with code 0. It also writes kMaren's dump, although no sync
    // touched that book, so the dump must equal its seed in records, name and values.
    sim.process.write("quit\n");
    QVERIFY(sim.process.waitForFinished(10000));
    QCOMPARE(sim.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process.exitCode(), 0);
    const phonesim::PhoneConfig maren =
        phonesim::PhoneConfig::loadSeed(phonefixture::seedFile(QStringLiteral("maren.json")));
    const phonesim::PhoneConfig dumped =
        phonesim::PhoneConfig::loadSeed(dumps.filePath(kMaren + QStringLiteral(".json")));
    QCOMPARE(dumped.records, maren.records);
    QCOMPARE(dumped.deviceName, maren.deviceName);
    QCOMPARE(dumped.values, maren.values);
    // Quitting does not overwrite the dump written at hang-up with the seed's records.
    QVERIFY(phonesim::PhoneConfig::loadSeed(tobiahDump).records.isEmpty());
}

void TestPhoneSimProgram::dumpsWhenASessionEnds_data()
{
    // Each row names one way a session ends: dropping the channel, unplugging the phone, the quit
    // command, or one of two signals.
    QTest::addColumn<QString>("ending");
    QTest::newRow("the computer hangs up") << QStringLiteral("hang up");
    QTest::newRow("unplugged") << QStringLiteral("unplug");
    QTest::newRow("quit") << QStringLiteral("quit");
    QTest::newRow("SIGINT") << QStringLiteral("SIGINT");
    QTest::newRow("SIGTERM") << QStringLiteral("SIGTERM");
}

void TestPhoneSimProgram::dumpsWhenASessionEnds()
{
    // A transfer uploads many batches in one session: the dump is written once that session
    // ends, not after every batch, and still holds the whole result however the session ends.
    QFETCH(QString, ending);
    QTemporaryDir dumps;
    SimulatorProcess sim({QStringLiteral("--seed"),
                          phonefixture::seedFile(QStringLiteral("tobiah.json")),
                          QStringLiteral("--dump"), dumps.path()});
    QVERIFY2(sim.waitUntilListening(), sim.process.readAllStandardError().constData());
    qputenv("USBMUXD_SOCKET_ADDRESS", "UNIX:" + QFile::encodeName(sim.socket()));
    const QString dump = dumps.filePath(kTobiah + QStringLiteral(".json"));

    // Held in a unique_ptr so the hang-up row can destroy the channel, and with it the connection,
    // at a chosen point.
    auto channel = std::make_unique<phonetest::SyncChannel>(kTobiah);
    QVERIFY(channel->open());
    QVERIFY(channel->startSync());
    const QStringList names{QStringLiteral("Ada"), QStringLiteral("Ben"), QStringLiteral("Cal")};
    // The three uploads use temporary ids -1, -2 and -3. The last argument, i + 1 < 3, gives true,
    // true, false, so only the third batch is sent as the last. Each batch is answered with a
    // remap.
    for (int i = 0; i < names.size(); ++i) {
        const std::optional<QVariantList> answer = channel->ask(phonetest::processChanges(
            {{QStringLiteral("-%1").arg(i + 1), phonetest::contact(names.at(i))}},
            i + 1 < names.size()));
        QVERIFY(answer);
        QCOMPARE(phonetest::nameOf(*answer), QStringLiteral("SDMessageRemapRecordIdentifiers"));
    }
    QVERIFY2(!QFile::exists(dump), "dumped while the session was still open");

    // Taken while the program is surely running, because QProcess reports 0 once it has exited.
    const qint64 pid = sim.process.processId();
    if (ending == QLatin1String("hang up")) {
        channel.reset();
    } else if (ending == QLatin1String("unplug")) {
        sim.process.write(QStringLiteral("unplug %1\n").arg(kTobiah).toUtf8());
    } else if (ending == QLatin1String("quit")) {
        sim.process.write("quit\n");
    } else {
        ::kill(pid_t(pid), ending == QLatin1String("SIGINT") ? SIGINT : SIGTERM);
    }
    // Only quit and the two signals stop the program. A normal exit with code 0 shows that SIGINT
    // and SIGTERM are caught and handled rather than killing it. After a hang-up or unplug, the
    // program keeps running until the destructor kills it.
    if (ending == QLatin1String("quit") || ending.startsWith(QLatin1String("SIG"))) {
        QVERIFY(sim.process.waitForFinished(10000));
        QCOMPARE(sim.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.process.exitCode(), 0);
    }

    QTRY_VERIFY(QFile::exists(dump));
    QStringList stored;
    // All three uploaded contacts must be in the dump, found by first name. Records from the seed
    // may be there too.
    for (const phonesim::Record &record : phonesim::PhoneConfig::loadSeed(dump).records) {
        stored << record.value(QStringLiteral("first name")).toString();
    }
    for (const QString &name : names) {
        QVERIFY2(stored.contains(name), qPrintable(stored.join(QLatin1Char(','))));
    }
}

QTEST_GUILESS_MAIN(TestPhoneSimProgram)
#include "tst_phonesimprogram.moc"
