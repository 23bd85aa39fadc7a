/*
 * Implements the commands of merivane-cli. run picks the command, parse builds that command's
 * options, and each command method checks its arguments, throwing UsageError for wrong usage
 * (kUsage) or another exception for a failure (kFailure); run catches both and prints one line on
 * the error stream. Long work runs as a QThread through runCliJob, and requireSuccess turns its
 * outcome into a message or a JobFailure or JobCancelled. A phone is read by loading it into a
 * temporary cache database. A database that is written goes through TargetDatabase, which locks it
 * and creates it when missing. Results go to m_out.
 */
#include "cli/merivanecli.h"

#include "cli/clijob.h"
#include "cli/databaselock.h"
#include "devicelink/iosdevicelist.h"
#include "fileexchange/contactsprinter.h"
#include "fileexchange/exporttofilethread.h"
#include "fileexchange/importcontactstolocalthread.h"
#include "itunes/importcontactsfromitunesthread.h"
#include "itunes/itunesbackup.h"
#include "devicelink/iossynctodevicethread.h"
#include "devicelink/iossynctopcthread.h"
#include "reporting/jobreporter.h"
#include "store/backupcontactstolocalthread.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <exception>

namespace {

// Prefixes every error line and stands in as argv[0] for the option parser.
constexpr const char *kProgram = "merivane-cli";

// Used as a printf format whose one %s receives the data folder in run; any other percent sign in
// this text would have to be written as %%.
const char *const kMainHelp = R"(Usage: merivane-cli COMMAND [OPTIONS] [ARGUMENTS]

Backs up and restores the address books of iPhones without a window, using the same local
databases as Merivane, in %s

Commands:
  devices                      the phones connected now: UDID, name, paired, trusted
  dbs                          the local databases with their contact counts
  backup [UDID|--all] [--to NAME]
                               load phones and merge their contacts into a local database
  restore NAME --to UDID       merge a local database into a phone
  list STORE [--search WORD]   the contacts of a database or of a phone (by UDID)
  import FILE --to NAME        merge a vCard or CSV file into a local database
  import-itunes [BACKUP] --to NAME
                               merge the address book of an iTunes backup into a database
  export STORE --format vcf|csv|txt|html|pdf -o FILE [--group GROUP]
                               write the contacts of a database or a phone to a file

Options of every command:
  -q, --quiet   no progress on standard error
  -h, --help    what the command does and its options

Results go to standard output, progress and errors to standard error: a bar on a terminal,
plain lines otherwise. Exit status: 0 on success, 1 on a failure (one line on standard error
says what and why), 2 on wrong usage. Ctrl-C cancels a running job as the window's Cancel
button does. A database written by one process is not written by another at the same time: the
second waits a few seconds, then fails saying that the database is in use.

Run 'merivane-cli COMMAND --help' for a command's options.
)";

// One entry per command: name is matched against the command given, synopsis and text make up its
// --help page.
struct CommandHelp
{
    const char *name;
    const char *synopsis;
    const char *text;
};

// Also the list of known commands: parse rejects any command not named here.
const CommandHelp kCommands[] = {
    {"devices", "devices [--json]",
     "Lists the phones usbmuxd sees now, one per line: UDID, name, whether this computer is\n"
     "paired with the phone, and whether the phone trusts it (a phone that does not shows\n"
     "\"Trust This Computer?\" when unlocked). Columns are separated by tabs. A phone that is\n"
     "not paired is not asked to pair.\n"},
    {"dbs", "dbs [--json]",
     "Lists the local databases, one per line: the name and the number of contacts, separated\n"
     "by a tab.\n"},
    {"backup", "backup [UDID|--all] [--to NAME]",
     "Loads a phone's contacts and merges them into the local database NAME (created when\n"
     "missing; \".db\" is added to a name without it), as the window's Backup does: a contact\n"
     "whose name is already stored is merged into it. Without --to, each phone goes into\n"
     "\"<phone name>-backup.db\". Without UDID the one connected phone is backed up; --all\n"
     "backs up every connected phone, going on with the others when one fails. Prints, per\n"
     "phone, how many contacts were new and how many merged. On Ctrl-C the database keeps\n"
     "the contacts backed up before it; on a failure it is left as it was.\n"},
    {"restore", "restore NAME --to UDID",
     "Merges the contacts of the local database NAME into the phone UDID, as the window's\n"
     "Restore does: a contact whose name the phone already holds is merged into it, the others\n"
     "are added. The phone is loaded first, so that what it holds is known.\n"},
    {"list", "list STORE [--search WORD] [--json]",
     "Lists the contacts of STORE, a local database name or a connected phone's UDID, one per\n"
     "line: name, first phone number and first e-mail address, separated by tabs. --search\n"
     "keeps the contacts with WORD in any of their values (\"%\" and \"_\" are wildcards).\n"},
    {"import", "import FILE --to NAME",
     "Merges the contacts of a vCard (.vcf) or CSV (.csv) file into the local database NAME,\n"
     "created when missing: a contact whose name is already stored is merged into it. The\n"
     "kind of file is told by its suffix, else by its content. The import is all or nothing:\n"
     "on a failure or Ctrl-C the database keeps nothing of it, and a database made for it is\n"
     "removed.\n"},
    {"import-itunes", "import-itunes [BACKUP] --to NAME",
     "Merges the address book of an iTunes backup into the local database NAME, created when\n"
     "missing. BACKUP is a backup folder, or the name of one in the folder iTunes keeps them\n"
     "in; without it the newest backup there is read. The backup itself is never changed.\n"
     "Encrypted backups cannot be read.\n"},
    {"export", "export STORE --format vcf|csv|txt|html|pdf -o FILE [--group GROUP]",
     "Writes the contacts of STORE (a local database name, or a connected phone's UDID) to\n"
     "FILE: a vCard file, a CSV file, a text list, an HTML page with the photos, or a PDF of\n"
     "contact cards. --group writes only the members of that group. FILE is replaced only\n"
     "when the whole export succeeded. For html, FILE becomes a folder holding the page of the\n"
     "same name and its \"photos\" folder.\n"},
};

// Returns nullptr for an unknown name, which run also uses to decide whether its "Try …" hint
// names a command.
const CommandHelp *findCommand(const QString &name)
{
    for (const CommandHelp &command : kCommands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

QString failureText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// A database name as the user gives it, with ".db" added when missing, checked as the window
// checks the names typed into its picker.
QString databaseFileName(const QString &name)
{
    // The suffix test ignores case: "Work.DB" stays as it is, while "work" becomes "work.db". The
    // problem text is tested on the final name, and a non-empty one becomes a UsageError quoting
    // the name as given.
    QString file = name;
    if (!file.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        file += QLatin1String(".db");
    const QString problem = LocalDb::fileNameProblem(file);
    if (!problem.isEmpty())
        throw MerivaneCli::UsageError(
            QStringLiteral("\"%1\" cannot name a database: %2").arg(name, problem).toStdString());
    return file;
}

QString databasePath(const QString &fileName)
{
    // Joins the name to the data folder without checking it; callers validate the name with
    // databaseFileName first.
    return QDir(LocalDb::dataFolder()).filePath(fileName);
}

QString firstValue(const Contact &contact, int type)
{
    const QList<Entity> entities = contact.entitiesOf(type);
    // The first entity of that type, read from its first data column; empty when the contact has
    // none.
    return entities.isEmpty() ? QString() : entities.first().text(pim::dataColumn(1));
}

QJsonArray values(const Contact &contact, int type)
{
    QJsonArray array;
    for (const Entity &entity : contact.entitiesOf(type))
        array.append(entity.text(pim::dataColumn(1)));
    return array;
}

// Tabs and line breaks inside a value would break the columns of a listing.
QString column(QString value)
{
    // Works on its own copy, so the caller's value is untouched. Example: "a\tb\nc" becomes "a b
    // c".
    return value.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Separate exception types let backup tell one phone's failure, which it counts before going on,
// from a cancel, which ends the whole run.
class JobFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class JobCancelled : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Turns a job's outcome into its message, or throws what the user must be told.
QString requireSuccess(const JobOutcome &outcome, const QString &what)
{
    // Succeeded returns the job's message. Failed throws "<what> failed: <reason>". Cancelled, and
    // any state the switch does not list, falls through to the JobCancelled throw below.
    switch (outcome.state) {
    case JobOutcome::State::Succeeded:
        return outcome.message;
    case JobOutcome::State::Failed:
        throw JobFailure(QStringLiteral("%1 failed: %2").arg(what, outcome.message).toStdString());
    case JobOutcome::State::Cancelled:
        break;
    }
    throw JobCancelled(QStringLiteral("%1 cancelled.").arg(what).toStdString());
}

} // namespace

// A database a job writes into, locked against other processes for as long as this lives, and
// made from the template when it did not exist.
struct MerivaneCli::TargetDatabase
{
    // Members are built in declaration order: the lock is taken (or its constructor has thrown)
    // before the database is opened, and created is tested after the LocalDb constructor has run.
    explicit TargetDatabase(const QString &fileName)
        : path(databasePath(fileName)), lock(path),
          db(path, std::make_shared<LocalDbCombineRule>()), created(!QFileInfo::exists(path))
    {
        if (created)
            db.createFromTemplate();
    }
    // A database made for a job that did not succeed goes again.
    void removeIfCreated()
    {
        // Only a database this object created is removed; one that existed before is never
        // touched.
        if (created)
            db.closeAndRemove();
    }

    const QString path;
    const DatabaseLock lock;
    LocalDb db;
    const bool created;
};

struct MerivaneCli::OpenedStore
{
    // Declared before db, so db is destroyed first and the folder, removed with the QTemporaryDir,
    // goes after it. Null for a local database.
    std::unique_ptr<QTemporaryDir> cacheFolder; // for a phone: where its cache lives
    std::shared_ptr<LocalDb> db;
};

MerivaneCli::MerivaneCli(FILE *out, FILE *err) : m_out(out), m_err(err) {}

MerivaneCli::~MerivaneCli() = default;

int MerivaneCli::run(const QStringList &arguments)
{
    // Element 0 is the program; value(1) is empty when no command is given.
    const QString command = arguments.value(1);
    const QStringList rest = arguments.mid(2);
    try {
        if (command.isEmpty() || command == QLatin1String("help") ||
            command == QLatin1String("--help") || command == QLatin1String("-h")) {
            // A bare "merivane-cli" is wrong usage, while "help", "--help" and "-h" print the main
            // help and succeed.
            if (command.isEmpty())
                throw UsageError("no command given.");
            std::fprintf(m_out, kMainHelp,
                         QDir::toNativeSeparators(LocalDb::dataFolder()).toUtf8().constData());
            return kSuccess;
        }
        if (command == QLatin1String("--version")) {
            print(QStringLiteral("%1 %2").arg(QLatin1String(kProgram),
                                             QCoreApplication::applicationVersion()));
            return kSuccess;
        }
        QCommandLineParser parser;
        // parse returns false after printing a command's --help page; that counts as success.
        if (!parse(parser, command, rest))
            return kSuccess;
        if (command == QLatin1String("devices"))
            return devices(parser);
        if (command == QLatin1String("dbs"))
            return dbs(parser);
        if (command == QLatin1String("backup"))
            return backup(parser);
        if (command == QLatin1String("restore"))
            return restore(parser);
        if (command == QLatin1String("import"))
            return importFile(parser);
        if (command == QLatin1String("import-itunes"))
            return importITunes(parser);
        if (command == QLatin1String("export"))
            return exportStore(parser);
        // Falls through to list: only "list" passes parse and matches none of the names above.
        return list(parser);
    } catch (const UsageError &e) {
        // Example: "list" without a store prints "merivane-cli: missing the store to list." then
        // "Try 'merivane-cli list --help'."; for an unknown command the hint is just "merivane-cli
        // --help".
        std::fprintf(m_err, "%s: %s\nTry '%s%s%s --help'.\n", kProgram, e.what(), kProgram,
                     findCommand(command) ? " " : "",
                     findCommand(command) ? command.toUtf8().constData() : "");
        return kUsage;
    } catch (const std::exception &e) {
        std::fprintf(m_err, "%s: %s\n", kProgram, e.what());
        return kFailure;
    }
}

bool MerivaneCli::parse(QCommandLineParser &parser, const QString &command,
                        const QStringList &arguments)
{
    const CommandHelp *help = findCommand(command);
    if (!help)
        throw UsageError(QStringLiteral("unknown command \"%1\".").arg(command).toStdString());

    // Each single-dash word is read as a long option, so "-json" works like "--json", while "-q"
    // and "-h" still match because those names exist; combined letters such as "-qh" are not
    // split.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption({{QStringLiteral("q"), QStringLiteral("quiet")}, QString()});
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QString()});
    if (command == QLatin1String("devices") || command == QLatin1String("dbs") ||
        command == QLatin1String("list"))
        parser.addOption({QStringLiteral("json"), QString()});
    if (command == QLatin1String("backup")) {
        parser.addOption({QStringLiteral("all"), QString()});
        parser.addOption({QStringLiteral("to"), QString(), QStringLiteral("NAME")});
    }
    if (command == QLatin1String("restore"))
        parser.addOption({QStringLiteral("to"), QString(), QStringLiteral("UDID")});
    if (command == QLatin1String("list"))
        parser.addOption({QStringLiteral("search"), QString(), QStringLiteral("WORD")});
    // Matches both "import" and "import-itunes", which both take --to NAME.
    if (command.startsWith(QLatin1String("import")))
        parser.addOption({QStringLiteral("to"), QString(), QStringLiteral("NAME")});
    if (command == QLatin1String("export")) {
        parser.addOption({QStringLiteral("format"), QString(), QStringLiteral("FORMAT")});
        parser.addOption({{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                          QStringLiteral("FILE")});
        parser.addOption({QStringLiteral("group"), QString(), QStringLiteral("GROUP")});
    }

    // QCommandLineParser takes the first element as the program name, so one is put before the
    // arguments.
    if (!parser.parse(QStringList{QLatin1String(kProgram)} + arguments))
        throw UsageError(parser.errorText().toStdString());
    // --help is only honoured once the arguments parse: an unknown option still fails as wrong
    // usage.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fprintf(m_out, "Usage: %s %s\n\n%s\nOptions:\n  -q, --quiet   no progress on "
                            "standard error\n  -h, --help    this text\n",
                     kProgram, help->synopsis, help->text);
        return false;
    }
    // Read later by progressPrinter, so parse must run before any job starts.
    m_quiet = parser.isSet(QStringLiteral("quiet"));
    return true;
}

QString MerivaneCli::onePositional(const QCommandLineParser &parser, const char *what)
{
    const QStringList positional = parser.positionalArguments();
    // Exactly one positional argument: none names what is missing, more than one quotes the
    // second.
    if (positional.isEmpty())
        throw UsageError(QStringLiteral("missing %1.").arg(QLatin1String(what)).toStdString());
    if (positional.size() > 1)
        throw UsageError(
            QStringLiteral("unexpected argument \"%1\".").arg(positional.at(1)).toStdString());
    return positional.first();
}

int MerivaneCli::devices(QCommandLineParser &parser)
{
    if (!parser.positionalArguments().isEmpty())
        throw UsageError("devices takes no argument.");
    const QList<ConnectedPhone> phones = connectedPhones();
    if (parser.isSet(QStringLiteral("json"))) {
        QJsonArray array;
        for (const ConnectedPhone &phone : phones)
            array.append(QJsonObject{{QStringLiteral("udid"), phone.udid},
                                     {QStringLiteral("name"), phone.name},
                                     {QStringLiteral("paired"), phone.paired},
                                     {QStringLiteral("trusted"), phone.trusted}});
        printJson(array);
        return kSuccess;
    }
    // Only the paired column uses this; the trusted column is spelled out in the loop.
    const auto yesNo = [](bool value) {
        return value ? QStringLiteral("paired") : QStringLiteral("not-paired");
    };
    for (const ConnectedPhone &phone : phones)
        print(QStringList{phone.udid, column(phone.name), yesNo(phone.paired),
                          phone.trusted ? QStringLiteral("trusted")
                                        : QStringLiteral("not-trusted")}
                  .join(QLatin1Char('\t')));
    return kSuccess;
}

int MerivaneCli::dbs(QCommandLineParser &parser)
{
    if (!parser.positionalArguments().isEmpty())
        throw UsageError("dbs takes no argument.");
    QJsonArray array;
    // Every *.db file directly in the data folder, sorted by name regardless of case.
    const QFileInfoList files = QDir(LocalDb::dataFolder())
                                    .entryInfoList({QStringLiteral("*.db")}, QDir::Files,
                                                   QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        LocalDb db(file.filePath(), std::make_shared<LocalDbCombineRule>());
        // A default QJsonValue is null, so an unreadable database shows "contacts": null in JSON
        // and "unreadable: <reason>" in the text listing.
        QJsonValue count;
        QString countText;
        try {
            const int contacts = db.countContacts();
            count = contacts;
            countText = QString::number(contacts);
        } catch (const std::exception &e) {
            // One unreadable file must not hide the others.
            countText = QStringLiteral("unreadable: ") + failureText(e);
        }
        array.append(QJsonObject{{QStringLiteral("name"), file.fileName()},
                                 {QStringLiteral("path"), file.filePath()},
                                 {QStringLiteral("contacts"), count}});
        if (!parser.isSet(QStringLiteral("json")))
            print(file.fileName() + QLatin1Char('\t') + column(countText));
    }
    if (parser.isSet(QStringLiteral("json")))
        printJson(array);
    return kSuccess;
}

int MerivaneCli::backup(QCommandLineParser &parser)
{
    const QStringList positional = parser.positionalArguments();
    const bool all = parser.isSet(QStringLiteral("all"));
    // At most one UDID, and never a UDID together with --all.
    if (positional.size() > 1 || (all && !positional.isEmpty()))
        throw UsageError("name one phone by its UDID, or use --all.");
    const QString name = parser.value(QStringLiteral("to"));
    // Checks the name now so that a bad --to fails before any phone is loaded; the result is
    // dropped and backupPhone checks it again.
    if (parser.isSet(QStringLiteral("to")))
        databaseFileName(name);

    QStringList udids;
    if (!positional.isEmpty()) {
        udids.append(positional.first());
    } else {
        // Without a UDID: no phone is a failure, several phones without --all are wrong usage, and
        // one phone is backed up alone.
        for (const ConnectedPhone &phone : connectedPhones())
            udids.append(phone.udid);
        if (udids.isEmpty())
            throw std::runtime_error("no phone is connected.");
        if (udids.size() > 1 && !all)
            throw UsageError("several phones are connected: name one by its UDID, or use --all.");
    }

    int failures = 0;
    for (const QString &udid : udids) {
        try {
            backupPhone(udid, name);
        } catch (const UsageError &) {
            // A usage error, such as a UDID that is not acceptable, ends the run with the usage
            // status.
            throw;
        } catch (const JobCancelled &) {
            // A cancel ends the whole run; a failure of one phone does not stop the others.
            throw;
        } catch (const JobFailure &e) {
            // The job's message already names the phone and the database, so it is printed as it
            // is; other errors get the UDID in front.
            std::fprintf(m_err, "%s: %s\n", kProgram, e.what());
            ++failures;
        } catch (const std::exception &e) {
            std::fprintf(m_err, "%s: %s: %s\n", kProgram, udid.toUtf8().constData(), e.what());
            ++failures;
        }
    }
    // A failure of any one phone fails the run, even when the others were backed up.
    return failures == 0 ? kSuccess : kFailure;
}

void MerivaneCli::backupPhone(const QString &udid, const QString &name)
{
    // The UDID is checked before anything is loaded or created.
    if (!isAcceptableUdid(udid))
        throw UsageError(QStringLiteral("\"%1\" is not a phone's UDID.").arg(udid).toStdString());
    // The phone's cache lives in this folder, removed on return together with everything in it.
    const QTemporaryDir cacheFolder;
    QString deviceName;
    const std::shared_ptr<LocalDb> cache = loadPhone(udid, cacheFolder, deviceName);
    // Group 0 and an empty search select every contact the phone holds.
    const QList<Contact> contacts = cache->listContacts(0, QString());

    // The name the window proposes for a backup of the phone.
    const QString fileName =
        name.isEmpty()
            ? LocalDb::fileNameFrom(deviceName.isEmpty() ? udid : deviceName,
                                    QStringLiteral("-backup.db"))
            : databaseFileName(name);
    // Created only after the phone has loaded, so a phone that cannot be read leaves no new
    // database behind.
    TargetDatabase target(fileName);
    JobReporter reporter;
    BackupContactsToLocalThread job(contacts, &target.db, &reporter);
    ProgressPrinter printer = progressPrinter();
    const JobOutcome outcome = runCliJob(job, reporter, printer);
    // A cancelled backup keeps what it merged.
    if (outcome.state == JobOutcome::State::Failed)
        target.removeIfCreated();
    const QString what = QStringLiteral("backing up %1 into %2")
                             .arg(deviceName.isEmpty() ? udid : deviceName, fileName);
    if (outcome.state == JobOutcome::State::Cancelled)
        std::fprintf(m_err, "%s: cancelled; %s keeps the %d contacts backed up before.\n",
                     kProgram, fileName.toUtf8().constData(), job.addedCount() + job.mergedCount());
    requireSuccess(outcome, what);
    print(QStringLiteral("%1\t%2\t%3 new\t%4 merged")
              .arg(udid, fileName)
              .arg(job.addedCount())
              .arg(job.mergedCount()));
}

int MerivaneCli::restore(QCommandLineParser &parser)
{
    // The name is validated, then the file must exist; restoring never creates a database.
    const QString fileName = databaseFileName(onePositional(parser, "the database to restore"));
    const QString udid = parser.value(QStringLiteral("to"));
    if (udid.isEmpty())
        throw UsageError("name the phone to restore to with --to UDID.");
    if (!isAcceptableUdid(udid))
        throw UsageError(QStringLiteral("\"%1\" is not a phone's UDID.").arg(udid).toStdString());

    const QString path = databasePath(fileName);
    if (!QFileInfo::exists(path))
        throw std::runtime_error(
            QStringLiteral("there is no database \"%1\" ('merivane-cli dbs' lists them).")
                .arg(fileName)
                .toStdString());
    LocalDb source(path, std::make_shared<LocalDbCombineRule>());
    const QList<Contact> contacts = source.listContacts(0, QString());
    // The contacts are in memory from here; the file is closed before the phone is loaded.
    source.close();

    const QTemporaryDir cacheFolder;
    QString deviceName;
    // The phone is loaded first so that the restore job, given this cache, knows what the phone
    // already holds.
    const std::shared_ptr<LocalDb> cache = loadPhone(udid, cacheFolder, deviceName);
    JobReporter reporter;
    IOSSyncToDeviceThread job(udid, cache.get(), contacts, &reporter);
    ProgressPrinter printer = progressPrinter();
    const QString tips = requireSuccess(runCliJob(job, reporter, printer),
                                        QStringLiteral("restoring %1 to %2").arg(fileName, udid));
    print(tips);
    return kSuccess;
}

int MerivaneCli::list(QCommandLineParser &parser)
{
    OpenedStore store = openStore(onePositional(parser, "the store to list"));
    const QList<Contact> contacts =
        store.db->listContacts(0, parser.value(QStringLiteral("search")));
    if (parser.isSet(QStringLiteral("json"))) {
        QJsonArray array;
        for (const Contact &contact : contacts)
            array.append(QJsonObject{{QStringLiteral("id"), contact._id},
                                     {QStringLiteral("name"), contact.full_name},
                                     {QStringLiteral("phones"), values(contact, pim::ENTITY_PHONE)},
                                     {QStringLiteral("emails"), values(contact, pim::ENTITY_EMAIL)}});
        printJson(array);
        return kSuccess;
    }
    for (const Contact &contact : contacts)
        print(QStringList{column(contact.full_name),
                          column(firstValue(contact, pim::ENTITY_PHONE)),
                          column(firstValue(contact, pim::ENTITY_EMAIL))}
                  .join(QLatin1Char('\t')));
    return kSuccess;
}

int MerivaneCli::importFile(QCommandLineParser &parser)
{
    const QString path = onePositional(parser, "the file to import");
    if (!parser.isSet(QStringLiteral("to")))
        throw UsageError("name the database to import into with --to NAME.");
    const QString fileName = databaseFileName(parser.value(QStringLiteral("to")));
    const QFileInfo file(path);
    if (!file.isFile())
        throw std::runtime_error(
            QStringLiteral("cannot read \"%1\": there is no such file.").arg(path).toStdString());

    // CSV unless told otherwise: "vcf" or "vcard" means vCard, "csv" means CSV, and any other
    // suffix makes the content decide.
    int kind = ImportContactsToLocalThread::KindCsv;
    const QString suffix = file.suffix().toLower();
    if (suffix == QLatin1String("vcf") || suffix == QLatin1String("vcard")) {
        kind = ImportContactsToLocalThread::KindVCard;
    } else if (suffix != QLatin1String("csv")) {
        // By content: a vCard file starts with its first card, after an optional byte-order mark.
        QFile head(path);
        if (head.open(QIODevice::ReadOnly)) {
            // The first 64 bytes, trimmed and upper-cased, are checked for the card header with or
            // without a UTF-8 byte-order mark; a file that cannot be opened, or starts otherwise,
            // stays CSV.
            const QByteArray start = head.read(64).trimmed().toUpper();
            if (start.startsWith("BEGIN:VCARD") || start.startsWith("\xEF\xBB\xBF" "BEGIN:VCARD"))
                kind = ImportContactsToLocalThread::KindVCard;
        }
    }

    // Opened only after every check above, so a missing file or a bad name creates no database.
    TargetDatabase target(fileName);
    JobReporter reporter;
    ImportContactsToLocalThread job(file.absoluteFilePath(), kind, &target.db, &reporter);
    runImport(job, reporter, target,
              QStringLiteral("importing %1 into %2").arg(file.fileName(), fileName));
    return kSuccess;
}

int MerivaneCli::importITunes(QCommandLineParser &parser)
{
    if (parser.positionalArguments().size() > 1)
        throw UsageError(QStringLiteral("unexpected argument \"%1\".")
                             .arg(parser.positionalArguments().at(1))
                             .toStdString());
    if (!parser.isSet(QStringLiteral("to")))
        throw UsageError("name the database to import into with --to NAME.");
    const QString fileName = databaseFileName(parser.value(QStringLiteral("to")));

    // The one positional argument, if any; empty asks for the newest backup.
    QString backupDir = parser.positionalArguments().value(0);
    const QString root = iTunesBackupRoot();
    if (backupDir.isEmpty()) {
        // The newest backup: the one whose folder changed last.
        QDateTime newest;
        for (const ITunesBackup &backup : listITunesBackups(root)) {
            const QDateTime changed = QFileInfo(backup.dir).lastModified();
            // The first backup is always taken, and a later one replaces it only when its folder
            // changed strictly later; with equal times the earlier one stays.
            if (backupDir.isEmpty() || changed > newest) {
                backupDir = backup.dir;
                newest = changed;
            }
        }
        if (backupDir.isEmpty())
            throw std::runtime_error(
                QStringLiteral("there is no iTunes backup in %1.").arg(root).toStdString());
    } else if (!QFileInfo(backupDir).isDir() && QFileInfo(QDir(root).filePath(backupDir)).isDir()) {
        backupDir = QDir(root).filePath(backupDir);
    }
    // Whatever was chosen must be a folder before any database is created.
    if (!QFileInfo(backupDir).isDir())
        throw std::runtime_error(
            QStringLiteral("there is no iTunes backup \"%1\".").arg(backupDir).toStdString());

    TargetDatabase target(fileName);
    JobReporter reporter;
    ImportContactsFromiTunesThread job(backupDir, &target.db, &reporter);
    runImport(job, reporter, target,
              QStringLiteral("importing the iTunes backup %1 into %2")
                  .arg(QDir(backupDir).dirName(), fileName));
    return kSuccess;
}

void MerivaneCli::runImport(QThread &job, JobReporter &reporter, TargetDatabase &target,
                            const QString &what)
{
    ProgressPrinter printer = progressPrinter();
    const JobOutcome outcome = runCliJob(job, reporter, printer);
    // An import keeps nothing on a cancel: the database made for it goes too.
    if (outcome.state != JobOutcome::State::Succeeded)
        target.removeIfCreated();
    // On success the job's message is printed; otherwise requireSuccess throws.
    print(requireSuccess(outcome, what));
}

int MerivaneCli::exportStore(QCommandLineParser &parser)
{
    // The PDF has no ExportToFileThread format: its 0 sends it to ContactsPrinter instead of a job
    // thread.
    struct Format
    {
        const char *name;
        int job; // ExportToFileThread's format; 0 for the PDF of cards
    };
    static const Format kFormats[] = {{"vcf", ExportToFileThread::VCard},
                                      {"csv", ExportToFileThread::Csv},
                                      {"txt", ExportToFileThread::Text},
                                      {"html", ExportToFileThread::Html},
                                      {"pdf", 0}};
    const QString storeName = onePositional(parser, "the store to export");
    // Lower-cased, so "PDF" and "pdf" both match.
    const QString formatName = parser.value(QStringLiteral("format")).toLower();
    const Format *format = nullptr;
    for (const Format &candidate : kFormats) {
        if (formatName == QLatin1String(candidate.name))
            format = &candidate;
    }
    if (!format)
        throw UsageError("choose the file's format with --format vcf, csv, txt, html or pdf.");
    const QString output = parser.value(QStringLiteral("output"));
    // Checked before the store is opened, so wrong usage never loads a phone.
    if (output.isEmpty())
        throw UsageError("name the file to write with -o FILE.");

    OpenedStore store = openStore(storeName);
    qint64 groupId = 0;
    if (parser.isSet(QStringLiteral("group"))) {
        const QString groupName = parser.value(QStringLiteral("group"));
        // Group names are matched regardless of case; when several match, the last listed wins.
        for (const ContactGroup &group : store.db->listGroups()) {
            if (group.name.compare(groupName, Qt::CaseInsensitive) == 0)
                groupId = group._id;
        }
        // An id still 0 means no group matched.
        if (groupId == 0)
            throw std::runtime_error(QStringLiteral("there is no group \"%1\" in %2.")
                                         .arg(groupName, storeName)
                                         .toStdString());
    }
    // Without --group, groupId stays 0 and every contact is exported.
    const QList<Contact> contacts = store.db->listContacts(groupId, QString());
    // The path is made absolute before it is handed to the writer and printed.
    const QString path = QFileInfo(output).absoluteFilePath();
    if (format->job == 0) {
        ContactsPrinter printer;
        try {
            // Runs in this thread without runCliJob: no progress is shown and Ctrl-C is not turned
            // into a cancel.
            const int written = printer.exportPdf(contacts, path);
            print(QStringLiteral("%1 contact cards written to %2").arg(written).arg(path));
        } catch (const std::exception &e) {
            // The writer's error is wrapped with the store and the output file, as the job's
            // errors are.
            throw std::runtime_error(QStringLiteral("exporting %1 to %2 failed: %3")
                                         .arg(storeName, output, failureText(e))
                                         .toStdString());
        }
        return kSuccess;
    }
    JobReporter reporter;
    ExportToFileThread job(contacts, format->job, path, &reporter);
    ProgressPrinter printer = progressPrinter();
    print(requireSuccess(runCliJob(job, reporter, printer),
                         QStringLiteral("exporting %1 to %2").arg(storeName, output)));
    return kSuccess;
}

std::shared_ptr<LocalDb> MerivaneCli::loadPhone(const QString &udid, const QTemporaryDir &folder,
                                                QString &deviceName)
{
    if (!folder.isValid())
        throw std::runtime_error(
            QStringLiteral("no temporary folder for the phone's contacts: %1")
                .arg(folder.errorString())
                .toStdString());
    // The cache file is named after the UDID inside the temporary folder and combines contacts by
    // the phone's rule, not the local one.
    auto cache = std::make_shared<LocalDb>(folder.filePath(udid),
                                           std::make_shared<IOSContactCombineRule>());
    JobReporter reporter;
    IOSSyncToPCThread job(udid, cache.get(), &reporter);
    ProgressPrinter printer = progressPrinter();
    // Throws on a failure or a cancel; deviceName is only set once the phone has loaded.
    requireSuccess(runCliJob(job, reporter, printer),
                   QStringLiteral("loading the phone %1").arg(udid));
    deviceName = job.deviceName();
    return cache;
}

MerivaneCli::OpenedStore MerivaneCli::openStore(const QString &nameOrUdid)
{
    OpenedStore store;
    // "work" becomes "work.db" and is looked up in the data folder first; a name with '/' is never
    // taken as a database.
    const QString fileName = nameOrUdid.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)
                                 ? nameOrUdid
                                 : nameOrUdid + QLatin1String(".db");
    if (!nameOrUdid.contains(QLatin1Char('/')) && QFileInfo::exists(databasePath(fileName))) {
        // databaseFileName still validates the name and may throw a UsageError, even though the
        // file exists.
        store.db = std::make_shared<LocalDb>(databasePath(databaseFileName(fileName)),
                                             std::make_shared<LocalDbCombineRule>());
        return store;
    }
    // Anything that is not an existing database must be an acceptable UDID of a phone connected
    // now.
    if (!isAcceptableUdid(nameOrUdid))
        throw std::runtime_error(
            QStringLiteral("\"%1\" is neither a database ('merivane-cli dbs' lists them) nor a "
                           "phone's UDID.")
                .arg(nameOrUdid)
                .toStdString());
    bool connected = false;
    for (const ConnectedPhone &phone : connectedPhones())
        connected = connected || phone.udid == nameOrUdid;
    if (!connected)
        throw std::runtime_error(
            QStringLiteral("there is no database \"%1\" and no connected phone with that UDID.")
                .arg(fileName)
                .toStdString());
    // Held through a pointer so that returning the store hands over the folder that loadPhone was
    // given; it is removed when the store is destroyed.
    store.cacheFolder = std::make_unique<QTemporaryDir>();
    QString deviceName;
    store.db = loadPhone(nameOrUdid, *store.cacheFolder, deviceName);
    return store;
}

void MerivaneCli::print(const QString &line)
{
    // Every line is written as UTF-8 with a newline added.
    std::fprintf(m_out, "%s\n", line.toUtf8().constData());
}

void MerivaneCli::printJson(const QJsonValue &value)
{
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    std::fputs(document.toJson(QJsonDocument::Indented).constData(), m_out);
}

ProgressPrinter MerivaneCli::progressPrinter() const
{
    // Each job gets a printer of its own on the error stream, styled by m_quiet as parse set it.
    return ProgressPrinter(ProgressPrinter::styleFor(m_quiet, m_err), m_err);
}
