// merivane-bench shell: the main window's everyday work, driven through its own slots on the
// offscreen platform with every dialog answered in-process:
//   select_store_10k  choosing a local database of 10 000 generated contacts (list filled)
//   show_contact      choosing one contact of that list (details panel built), mean of 200
//   show_wide_contact showing a contact of 10 000 phone numbers in the details panel, laid out,
//                     fastest of 5
//   show_long_name    the same for a contact whose full name is 1 MB of text
//   backup_10k        "Backup Contacts" of a phone holding those 10 000 contacts into a new
//                     database
//   merge_10k         the bare merge of the same contacts into a new database, no job or window
//   backup_over_merge backup_10k / merge_10k: what the job and its progress dialog add
//   transfer_1k       "Restore Contacts to iPhone" of 1 000 new contacts to a simulated phone
//   transfer_10k      the same for 10 000 new contacts to an empty phone (batches and identifier
//                     write-back included)
//   download_after_transfer_10k  loading that phone again into a fresh cache
//   transfer_over_download       transfer_10k / download_after_transfer_10k
#include "benchmark.h"
#include "contactgenerator.h"
#include "phonerecords.h"

#include "app/mainwindow.h"
#include "app/models/mytreeview.h"
#include "devicelink/iossynctopcthread.h"
#include "dialogkit/modalseam.h"
#include "dialogkit/progressform.h"
#include "editing/contactdisplayer.h"
#include "platform/platform.h"
#include "reporting/jobreporter.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"
#include "tools/phonesim/phonesimulator.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLoggingCategory>
#include <QPushButton>

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

constexpr quint64 kSeed = 20240611;
const QString kUdid = QStringLiteral("00008030-001A2B3C4D5E6F70");
const QString kEmptyUdid = QStringLiteral("00008030-0011223344556677");

QtMessageHandler previousHandler = nullptr;

// Drops two notes about this machine rather than the program: the font database lists every
// installed font that lacks a script the generated names use (Devanagari has no font here), and
// the offscreen platform cannot pass size hints on. Every other message goes on as before.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("  OpenType support missing for ")) ||
        message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    previousHandler(type, context, message);
}

void require(bool condition, const char *what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// What the user answers: the database to back up into, the phone to restore to.
struct Answers
{
    QString databaseName;
    QString phoneName;
};

// Answers the window's dialogs as a user: OK on the connection tips, progress forms run until
// their job reports, the database picker and the phone chooser as `answers` say; message boxes
// are closed.
void answer(QDialog &dialog, const Answers &answers)
{
    const QString name = dialog.objectName();
    if (qobject_cast<ProgressForm *>(&dialog)) {
        dialog.exec();
    } else if (name == QLatin1String("ConnectionTips")) {
        dialog.accept();
    } else if (name == QLatin1String("LocalDbSelForm")) {
        dialog.findChild<QComboBox *>(QStringLiteral("cbLocalDbNames"))
            ->setEditText(answers.databaseName);
        dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    } else if (name == QLatin1String("DataSourceSelForm")) {
        auto *phones = dialog.findChild<QComboBox *>(QStringLiteral("cbDevice"));
        phones->setCurrentIndex(phones->findText(answers.phoneName));
        dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    }
}

// Seconds to show `contact` in the details panel and lay it out, as the window does when the
// contact is chosen: the fastest of five showings, each after an empty panel.
double showInPanel(ContactDisplayer &panel, const Contact &contact)
{
    double fastest = std::numeric_limits<double>::infinity();
    for (int run = 0; run < 5; ++run) {
        panel.clearContact();
        QApplication::processEvents();
        fastest = std::min(fastest, timeSeconds([&] {
                               panel.showContact(contact);
                               QApplication::processEvents();
                           }));
    }
    return fastest;
}

// A contact whose full name, as a corrupt phone may hand it over, is 1 MB of text.
Contact longNameContact()
{
    Contact contact = ContactGenerator(kSeed + 3).next();
    QString name;
    name.reserve(1 << 20);
    while (name.size() < (1 << 20))
        name += contact.full_name + QLatin1Char(' ');
    name.truncate(1 << 20);
    contact.full_name = name;
    return contact;
}

// `contacts` as the records of a phone.
phonesim::RecordMap deviceRecords(const QList<Contact> &contacts)
{
    PlistNode records = PlistNode::newDict();
    for (int i = 0; i < contacts.size(); ++i)
        addDeviceRecords(records, contacts[i], i + 1);
    return toRecordMap(records);
}

// A local database named `fileName` holding `contacts`.
void fillDatabase(const QString &fileName, const QList<Contact> &contacts)
{
    LocalDb db(QDir(LocalDb::dataFolder()).filePath(fileName),
               std::make_shared<LocalDbCombineRule>());
    db.createFromTemplate();
    db.beginTransaction();
    for (const Contact &contact : contacts) {
        Contact stored;
        bool merged = false;
        db.mergeContact(contact, stored, merged);
    }
    db.endTransaction(true);
}

// Seconds to merge the contacts of the cache `cacheFile` into a new database, in one
// transaction, as the backup job does without its job, dialog or window.
double bareMerge(const QString &cacheFile, const QString &folder)
{
    LocalDb cache(cacheFile, std::make_shared<IOSContactCombineRule>());
    const QList<Contact> contacts = cache.listContacts(0, QString());
    LocalDb db(QDir(folder).filePath(QStringLiteral("bare-merge.db")),
               std::make_shared<LocalDbCombineRule>());
    db.createFromTemplate();
    return timeSeconds([&] {
        LocalDbTransaction transaction(db);
        for (const Contact &contact : contacts) {
            Contact stored;
            bool merged = false;
            db.mergeContact(contact, stored, merged);
        }
        transaction.commit();
    });
}

// Seconds to load phone `udid` into a fresh cache; the number of contacts stored in `stored`.
double download(const QString &udid, const QString &folder, int *stored)
{
    LocalDb cache(QDir(folder).filePath(QStringLiteral("download.db")),
                  std::make_shared<IOSContactCombineRule>());
    JobReporter reporter;
    bool succeeded = false;
    QObject::connect(&reporter, &JobReporter::succeeded, [&succeeded] { succeeded = true; });
    IOSSyncToPCThread job(udid, &cache, &reporter);
    const double seconds = timeSeconds([&] {
        job.start();
        job.wait();
    });
    require(succeeded, "the phone did not load");
    *stored = static_cast<int>(cache.listContacts(0, QString()).size());
    return seconds;
}

void run(const QString &folder)
{
    Answers answers;
    ModalSeam seam([&answers](QDialog &dialog) { answer(dialog, answers); });

    ContactGenerator generator(kSeed);
    const QList<Contact> tenThousand = generator.generate(10000);
    fillDatabase(QStringLiteral("book.db"), tenThousand);
    fillDatabase(QStringLiteral("new.db"), ContactGenerator(kSeed + 1).generate(1000));
    fillDatabase(QStringLiteral("new10k.db"), ContactGenerator(kSeed + 2).generate(10000));

    phonesim::PhoneSimulator simulator;
    simulator.start(folder + QStringLiteral("/usbmuxd.sock"));
    qputenv("USBMUXD_SOCKET_ADDRESS", simulator.usbmuxdAddress());
    phonesim::PhoneConfig phone;
    phone.udid = kUdid;
    phone.deviceName = QStringLiteral("Bench iPhone");
    phone.records = deviceRecords(tenThousand);
    phone.sync.batchSize = 250;
    simulator.addPhone(phone);
    phonesim::PhoneConfig empty;
    empty.udid = kEmptyUdid;
    empty.deviceName = QStringLiteral("Empty iPhone");
    empty.sync.batchSize = 250;
    simulator.addPhone(empty);

    MainWindow window;
    window.resize(1280, 800);
    window.show();
    auto *tree = window.findChild<MyTreeView *>(QStringLiteral("treeMain"));
    auto *list = window.findChild<MyTreeView *>(QStringLiteral("treeContacts"));
    auto *model = static_cast<ItemModelMainTree *>(tree->model());
    const auto select = [&](ItemModelMainTree::ItemNode *root, const QString &caption) {
        for (int row = 0; row < root->childCount(); ++row) {
            if (root->child(row)->caption == caption)
                tree->setCurrentIndex(model->indexOfNode(root->child(row)));
        }
        QApplication::processEvents();
    };
    // The phone arrives through the device events and is loaded into its cache.
    while (model->deviceRoot()->childCount() < 2)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    printFigure("select_store_10k",
                timeSeconds([&] { select(model->localDbRoot(), QStringLiteral("book.db")); }), "s");
    require(list->model()->rowCount() == 10000, "the database did not list 10 000 contacts");

    constexpr int shows = 200;
    const double showing = timeSeconds([&] {
        for (int row = 0; row < shows; ++row) {
            list->setCurrentIndex(list->model()->index(row * 37 % 10000, 0));
            QApplication::processEvents();
        }
    });
    printFigure("show_contact", showing / shows, "s");

    auto *panel = window.findChild<ContactDisplayer *>(QStringLiteral("wdContactInfo"));
    require(panel != nullptr, "the window has no contact panel");
    printFigure("show_wide_contact", showInPanel(*panel, ContactGenerator(kSeed + 3).wide(10000)),
                "s");
    printFigure("show_long_name", showInPanel(*panel, longNameContact()), "s");

    select(model->deviceRoot(), phone.deviceName);
    answers.databaseName = QStringLiteral("phone-backup");
    const double backup = timeSeconds([&] { window.miTreeBackup(); });
    printFigure("backup_10k", backup, "s");
    // Contacts whose names become equal once the phone composed them merge into one.
    require(list->model()->rowCount() > 9900, "the backup does not list the phone's contacts");
    const double merge = bareMerge(
        QDir(applicationDataDir()).filePath(QStringLiteral("ios_cache/") + kUdid), folder);
    printFigure("merge_10k", merge, "s");
    printFigure("backup_over_merge", backup / merge, "");

    const qsizetype before = simulator.records(kUdid).size();
    select(model->localDbRoot(), QStringLiteral("new.db"));
    answers.phoneName = phone.deviceName;
    printFigure("transfer_1k", timeSeconds([&] { window.miTreeDB2I(); }), "s");
    require(simulator.waitForIdle(), "the phone did not finish");
    require(simulator.records(kUdid).size() > before + 1000,
            "the phone did not receive the contacts");

    select(model->localDbRoot(), QStringLiteral("new10k.db"));
    answers.phoneName = empty.deviceName;
    const double transfer = timeSeconds([&] { window.miTreeDB2I(); });
    printFigure("transfer_10k", transfer, "s");
    require(simulator.waitForIdle(), "the phone did not finish");
    int loaded = 0;
    const double reload = download(kEmptyUdid, folder, &loaded);
    require(loaded > 9900, "the phone did not receive the 10 000 contacts");
    printFigure("download_after_transfer_10k", reload, "s");
    printFigure("transfer_over_download", transfer / reload, "");
}

} // namespace

void runShellBench(const QString &folder)
{
    // The transfer's per-record diagnostic lines would drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    previousHandler = qInstallMessageHandler(quietHandler);
    // Every file the window keeps goes to the temporary folder.
    qputenv("XDG_DATA_HOME", QDir(folder).filePath(QStringLiteral("xdg")).toUtf8());
    run(folder);
}
