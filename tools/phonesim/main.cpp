// merivane-phonesim: the simulated phones as a program, for the demo and for manual checks.

#include "tools/phonesim/addressbook.h"
#include "tools/phonesim/phonesimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Self-pipe: onSignal writes the signal number as one byte to the write end, and the main loop
// polls the read end, so all real work for a signal happens outside the handler. Both ends stay -1
// until pipe2 in main.
int signalPipe[2] = {-1, -1};

// Only async-signal-safe work happens here: a single write() and errno put back, so the
// interrupted code sees its own errno. If the write fails, that signal is lost.
void onSignal(int number)
{
    const char byte = char(number);
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void say(const QString &line)
{
    // Flushed after every line so a process reading stdout through a pipe gets each line at once
    // instead of after a full buffer.
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

void dump(const phonesim::PhoneSimulator &simulator, const QString &dir, const QString &udid)
{
    if (dir.isEmpty()) {
        return;
    }
    QSaveFile file(QDir(dir).filePath(udid + QStringLiteral(".json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(simulator.phone(udid).toJson()) < 0 ||
        !file.commit()) {
        say(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
    }
}

void dumpAll(const phonesim::PhoneSimulator &simulator, const QString &dir)
{
    for (const QString &udid : simulator.phones()) {
        dump(simulator, dir, udid);
    }
}

void listPhones(const phonesim::PhoneSimulator &simulator)
{
    for (const QString &udid : simulator.phones()) {
        const phonesim::PhoneConfig phone = simulator.phone(udid);
        // Contacts are counted with isContactRecord and the total includes every record, giving
        // lines like "<udid>  Anna  2 contacts, 5 records  plugged".
        const auto contacts =
            std::count_if(phone.records.cbegin(), phone.records.cend(), phonesim::isContactRecord);
        say(QStringLiteral("%1  %2  %3 contacts, %4 records  %5")
                .arg(udid,
                     phone.deviceName.isEmpty() ? QStringLiteral("(no name)") : phone.deviceName)
                .arg(contacts)
                .arg(phone.records.size())
                .arg(simulator.isPlugged(udid) ? QStringLiteral("plugged")
                                               : QStringLiteral("unplugged")));
    }
}

// One command line from standard input. False when the program is to end.
bool runCommand(phonesim::PhoneSimulator &simulator, const QString &dumpDir, const QString &line)
{
    // Empty parts are dropped, so runs of spaces separate words just like one space; the caller
    // has already trimmed the line.
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return true;
    }
    const QString command = words.first();
    // Without arguments plug and unplug act on every phone; the other commands ignore targets.
    const QStringList targets = words.size() > 1 ? words.mid(1) : simulator.phones();
    // A PhoneSimError from any command is printed and the program keeps running; only quit returns
    // false.
    try {
        if (command == QLatin1String("quit")) {
            return false;
        } else if (command == QLatin1String("list")) {
            listPhones(simulator);
        } else if (command == QLatin1String("plug")) {
            for (const QString &udid : targets) {
                simulator.plug(udid);
            }
        } else if (command == QLatin1String("unplug")) {
            for (const QString &udid : targets) {
                simulator.unplug(udid);
            }
        } else if (command == QLatin1String("dump")) {
            dumpAll(simulator, dumpDir);
        } else {
            // Any unknown command prints the usage line and still returns true.
            say(QStringLiteral("commands: list | plug [udid...] | unplug [udid...] | dump | quit"));
        }
    } catch (const phonesim::PhoneSimError &e) {
        say(QString::fromUtf8(e.what()));
    }
    return true;
}

} // namespace

// Validates the options, loads every seed, starts the server, then runs a single-threaded poll
// loop over the signal pipe and standard input until quit, SIGINT or SIGTERM; after that the
// server is stopped and every phone is dumped. Usage errors exit with 2, runtime failures with 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("merivane-phonesim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated iPhones behind a private usbmuxd socket.\n"
        "Point libimobiledevice at it with USBMUXD_SOCKET_ADDRESS=UNIX:<socket>.\n\n"
        "Commands on standard input: list | plug [udid...] | unplug [udid...] | dump | quit\n"
        "Signals: SIGUSR1 unplugs every phone, SIGUSR2 plugs every phone,\n"
        "SIGINT and SIGTERM write the dumps and end the program."));
    parser.addHelpOption();
    const QCommandLineOption socketOption(QStringLiteral("socket"),
                                          QStringLiteral("Unix socket to listen on."),
                                          QStringLiteral("path"));
    const QCommandLineOption seedOption(
        QStringLiteral("seed"), QStringLiteral("Seed file of one phone (repeat for more phones)."),
        QStringLiteral("file"));
    const QCommandLineOption dumpOption(
        QStringLiteral("dump"),
        QStringLiteral("Folder receiving <udid>.json with what each phone holds, when a sync "
                       "session that changed it ends (unplugging ends it too) and at the end."),
        QStringLiteral("dir"));
    const QCommandLineOption batchOption(QStringLiteral("batch-size"),
                                         QStringLiteral("Records per download batch (0 = all)."),
                                         QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption orderOption(
        QStringLiteral("order"),
        QStringLiteral("Record order of downloads: contacts-first, items-first or by-id."),
        QStringLiteral("order"), QStringLiteral("contacts-first"));
    const QCommandLineOption versionOption(
        QStringLiteral("devicelink"),
        QStringLiteral("DeviceLink version every phone offers, 400 or 300 (default: the seed's)."),
        QStringLiteral("version"));
    const QCommandLineOption unpluggedOption(QStringLiteral("unplugged"),
                                             QStringLiteral("Start with every phone unplugged."));
    parser.addOptions({socketOption, seedOption, dumpOption, batchOption, orderOption,
                       versionOption, unpluggedOption});
    // process() handles --help itself and ends the program on unknown options before any of the
    // checks below.
    parser.process(app);

    const QMap<QString, phonesim::RecordOrder> orders = {
        {QStringLiteral("contacts-first"), phonesim::RecordOrder::ContactsFirst},
        {QStringLiteral("items-first"), phonesim::RecordOrder::ItemsFirst},
        {QStringLiteral("by-id"), phonesim::RecordOrder::ByIdentifier},
    };
    bool batchSizeOk = false;
    // The ok flag rejects text that is not a number; a negative number parses and is rejected
    // below.
    const int batchSize = parser.value(batchOption).toInt(&batchSizeOk);
    // 0 stands for "not given". A given value that is not a number also converts to 0 and then
    // fails the 300/400 check.
    const int version = parser.isSet(versionOption) ? parser.value(versionOption).toInt() : 0;
    if (!batchSizeOk || batchSize < 0 || !orders.contains(parser.value(orderOption)) ||
        (parser.isSet(versionOption) && version != 300 && version != 400)) {
        std::fprintf(stderr,
                     "merivane-phonesim: bad --batch-size, --order or --devicelink (see --help)\n");
        return 2;
    }

    if (!parser.isSet(socketOption)) {
        std::fprintf(stderr, "merivane-phonesim: --socket is required (see --help)\n");
        return 2;
    }
    const QString dumpDir = parser.value(dumpOption);
    // mkpath creates the missing parent folders and also succeeds when the folder already exists.
    if (!dumpDir.isEmpty() && !QDir().mkpath(dumpDir)) {
        std::fprintf(stderr, "merivane-phonesim: cannot create %s\n", qPrintable(dumpDir));
        return 1;
    }

    phonesim::PhoneSimulator simulator;
    try {
        // Each --seed adds one phone, in the order given; without any seed the server runs with no
        // phones. Batch size and order come only from the command line, because seed files carry
        // no sync behaviour.
        for (const QString &seed : parser.values(seedOption)) {
            phonesim::PhoneConfig config = phonesim::PhoneConfig::loadSeed(seed);
            config.sync.batchSize = batchSize;
            config.sync.order = orders.value(parser.value(orderOption));
            if (version) {
                config.deviceLinkVersion = version;
            }
            simulator.addPhone(config, !parser.isSet(unpluggedOption));
            // A phone has its records at hand: the download batches are built before anyone asks.
            simulator.prepareDownload(config.udid);
        }
        // Set after every phone is added and before start; the lambda holds simulator by
        // reference, which stays valid because simulator outlives the loop and stop().
        simulator.setChangeCallback(
            [&simulator, dumpDir](const QString &udid) { dump(simulator, dumpDir, udid); });
        simulator.start(parser.value(socketOption));
    } catch (const phonesim::PhoneSimError &e) {
        std::fprintf(stderr, "merivane-phonesim: %s\n", e.what());
        return 1;
    }

    // The handlers are installed only after the server has started, so until then SIGINT and
    // SIGTERM keep their default action and end the program without dumps. O_CLOEXEC keeps the
    // pipe out of any program started with exec.
    if (::pipe2(signalPipe, O_CLOEXEC) != 0) {
        std::perror("merivane-phonesim: pipe");
        return 1;
    }
    // sa_flags stays 0, so poll fails with EINTR when a signal arrives; the loop simply goes round
    // again and then finds the byte in the pipe.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) {
        sigaction(number, &action, nullptr);
    }

    say(QStringLiteral("listening on %1").arg(QString::fromLocal8Bit(simulator.usbmuxdAddress())));
    listPhones(simulator);

    QByteArray pending;
    bool stdinOpen = true;
    bool running = true;
    while (running) {
        // A descriptor of -1 makes poll skip the entry, so after end of input only signals are
        // watched; the timeout of -1 waits without limit.
        pollfd fds[2] = {{signalPipe[0], POLLIN, 0}, {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            char number = 0;
            // One byte is read per round; further pending signal bytes keep the pipe readable, so
            // the next poll returns at once.
            if (::read(signalPipe[0], &number, 1) == 1) {
                // USR1 and USR2 reuse the commands with no targets, that is every phone; any other
                // byte, from SIGINT or SIGTERM, ends the loop.
                if (number == SIGUSR1 || number == SIGUSR2) {
                    runCommand(simulator, dumpDir,
                               number == SIGUSR1 ? QStringLiteral("unplug")
                                                 : QStringLiteral("plug"));
                } else {
                    running = false;
                }
            }
        }
        // POLLHUP is included so a closed input pipe reaches read(), which then returns 0; a read
        // error also counts as end of input.
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            // Commands come line by line; at end of input the program keeps serving.
            char chunk[512];
            const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (got <= 0) {
                stdinOpen = false;
            } else {
                pending.append(chunk, got);
            }
            // Runs every complete line in pending; text after the last newline waits for the next
            // read, e.g. "list\nplu" runs "list" and keeps "plu". A last line without a newline at
            // end of input is never run, and lines after quit are dropped.
            for (qsizetype end = pending.indexOf('\n'); running && end >= 0;
                 end = pending.indexOf('\n')) {
                const QString line = QString::fromLocal8Bit(pending.left(end)).trimmed();
                pending.remove(0, end + 1);
                running = runCommand(simulator, dumpDir, line);
            }
        }
    }
    // The server is stopped first, so the final dumps show each phone as it is once no session can
    // change it any more.
    simulator.stop();
    dumpAll(simulator, dumpDir);
    return 0;
}
