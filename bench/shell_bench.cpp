// merivane-bench shell: the main window's everyday work, driven through its own slots on the
// offscreen platform with every dialog answered in-process:
//   select_store_10k  choosing a local database of 10 000 generated contacts (list filled)
//   show_contact      choosing one contact of that list (details panel built), mean of 200
//   backup_10k        "Backup Contacts" of a phone holding those 10 000 contacts into a new
//   database transfer_1k       "Restore Contacts to iPhone" of 1 000 new contacts to a simulated
//   phone
#include "benchmark.h"
#include "contactgenerator.h"
#include "phonerecords.h"

#include "dialogkit/modalseam.h"
#include "dialogkit/progressform.h"
#include "app/mainwindow.h"
#include "app/models/mytreeview.h"
#include "platform/platform.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"
#include "tools/phonesim/phonesimulator.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLoggingCategory>
#include <QPushButton>

#include <memory>
#include <stdexcept>

namespace {

constexpr quint64 kSeed = 20240611;
const QString kUdid = QStringLiteral("00008030-001A2B3C4D5E6F70");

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

// Answers the window's dialogs as a user: OK on the connection tips, progress forms run until
// their job reports, `databaseName` in the database picker, the first phone in the phone chooser;
// message boxes are closed.
void answer(QDialog &dialog, const QString &databaseName)
{
    const QString name = dialog.objectName();
    if (qobject_cast<ProgressForm *>(&dialog)) {
        dialog.exec();
    } else if (name == QLatin1String("ConnectionTips")) {
        dialog.accept();
    } else if (name == QLatin1String("LocalDbSelForm")) {
        dialog.findChild<QComboBox *>(QStringLiteral("cbLocalDbNames"))->setEditText(databaseName);
        dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    } else if (name == QLatin1String("DataSourceSelForm")) {
        dialog.findChild<QComboBox *>(QStringLiteral("cbDevice"))->setCurrentIndex(0);
        dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    }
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

void run(const QString &folder)
{
    QString databaseName;
    ModalSeam seam([&databaseName](QDialog &dialog) { answer(dialog, databaseName); });

    ContactGenerator generator(kSeed);
    const QList<Contact> tenThousand = generator.generate(10000);
    fillDatabase(QStringLiteral("book.db"), tenThousand);
    fillDatabase(QStringLiteral("new.db"), ContactGenerator(kSeed + 1).generate(1000));

    phonesim::PhoneSimulator simulator;
    simulator.start(folder + QStringLiteral("/usbmuxd.sock"));
    qputenv("USBMUXD_SOCKET_ADDRESS", simulator.usbmuxdAddress());
    phonesim::PhoneConfig phone;
    phone.udid = kUdid;
    phone.deviceName = QStringLiteral("Bench iPhone");
    phone.records = deviceRecords(tenThousand);
    phone.sync.batchSize = 250;
    simulator.addPhone(phone);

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
    while (model->deviceRoot()->childCount() == 0)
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

    select(model->deviceRoot(), phone.deviceName);
    databaseName = QStringLiteral("phone-backup");
    printFigure("backup_10k", timeSeconds([&] { window.miTreeBackup(); }), "s");
    // Contacts whose names become equal once the phone composed them merge into one.
    require(list->model()->rowCount() > 9900, "the backup does not list the phone's contacts");

    const qsizetype before = simulator.records(kUdid).size();
    select(model->localDbRoot(), QStringLiteral("new.db"));
    printFigure("transfer_1k", timeSeconds([&] { window.miTreeDB2I(); }), "s");
    require(simulator.waitForIdle(), "the phone did not finish");
    require(simulator.records(kUdid).size() > before + 1000,
            "the phone did not receive the contacts");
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
