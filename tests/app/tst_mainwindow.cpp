// The main window without phones: what it lists at start, what it enables for each store,
// search, context menus, pane proportions, the start-up check and the pages it opens.

#include "app/startup.h"
#include "tests/support/builders.h"
#include "tests/support/english.h"
#include "tests/support/phonefixture.h"
#include "tests/support/storefixture.h"
#include "tests/support/windowfixture.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

using namespace windowfixture;

namespace {

// These are the actions whose enabled state follows the selection. enabledActions reports them in
// this order, and QStringList comparison is order-sensitive, so every expected list in the data
// tables follows this order too.
const QStringList kSwitchable{"IDS_MI_BACKUP_CONTACTS",
                              "IDS_MI_TRANSFER_TO_OTHER_IOS_FROM_IOS",
                              "IDS_MI_TRANSFER_TO_IOS_FROM_LOCALDB",
                              "IDS_MI_EXPORT_CONTACTS",
                              "IDS_MI_PRINT_CONTACTS",
                              "IDS_MI_NEW_CONTACT",
                              "IDS_MI_DEL_CONTACTS"};

// Returns the ids from kSwitchable whose action is enabled, in kSwitchable order. The Latin-1
// temporary lives until the end of the full expression, so the C string stays valid for the action
// lookup.
QStringList enabledActions(const Window &w)
{
    QStringList enabled;
    for (const QString &id : kSwitchable) {
        if (w.action(id.toLatin1().constData())->isEnabled())
            enabled << id;
    }
    return enabled;
}

// The entries of the context menu now open, "-" for a separator, a "!" before a disabled one;
// the menu is closed afterwards. Empty when no menu opened.
QStringList openMenuEntries()
{
    // activePopupWidget is null when no popup is open, and qobject_cast is null when the popup is
    // not a QMenu; either way the result is empty.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return {};
    QStringList entries;
    for (QAction *action : menu->actions()) {
        // Entries are identified by objectName, so expected lists use the action ids, not the
        // visible texts.
        if (action->isSeparator())
            entries << QStringLiteral("-");
        else
            entries << (action->isEnabled() ? QString() : QStringLiteral("!")) +
                           action->objectName();
    }
    // Closing here keeps a later call from finding this menu still open.
    menu->close();
    return entries;
}

// Records the addresses the program asks the desktop to open, instead of opening them.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Routes QDesktopServices::openUrl for the file and https schemes to the open slot of this
    // object. The slot is looked up by name, so it must remain a slot called open.
    UrlRecorder()
    {
        for (const char *scheme : {"file", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // Unregisters both schemes, so that opening URLs after this object is gone no longer reaches
    // it.
    ~UrlRecorder() override
    {
        for (const char *scheme : {"file", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    // Every URL requested while the recorder exists, in the order the requests were made.
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

// Builds a database in the local data folder and then backdates its modification time by
// ageSeconds; for example, 100 makes the file 100 s old. setFileTime needs an open file, hence the
// ReadWrite open. A failing QVERIFY only returns from this helper, and the calling test goes on.
void makeLocalDatabase(const QString &fileName, const QList<Contact> &contacts, int ageSeconds = 0,
                       const QString &group = QString(), const QStringList &members = {})
{
    const QString path = QDir(LocalDb::dataFolder()).filePath(fileName);
    makeDatabase(path, contacts, std::make_shared<LocalDbCombineRule>(), group, members);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                             QFileDevice::FileModificationTime));
}

// Builds a database in the virtual device folder with the iOS combine rule. The file time is left
// as created.
void makeVirtualDevice(const QString &fileName, const QList<Contact> &contacts,
                       const QString &group = QString(), const QStringList &members = {})
{
    makeDatabase(QDir(virtualFolder()).filePath(fileName), contacts,
                 std::make_shared<IOSContactCombineRule>(), group, members);
}

// Three contacts, the last with no phone number. Searching "Ann" matches Ann Lee and, through the
// surname, Cleo Annerley, while "0102" matches only Bob's number.
const QList<Contact> kFriends{localPerson("Ann", "Lee", "555-0101"),
                              localPerson("Bob", "Stone", "555-0102"),
                              localPerson("Cleo", "Annerley")};

// `iPhones` virtual devices with the group "Family" and one database with the group "Work".
void makeSelectionStores(int iPhones)
{
    // Creates files phone0.db, phone1.db and so on, each with the group Family holding Ann Lee.
    // With iPhones 0, only book.db exists, and its Work group holds Bob Stone.
    for (int i = 0; i < iPhones; ++i)
        makeVirtualDevice(QStringLiteral("phone%1.db").arg(i), kFriends, QStringLiteral("Family"),
                          {"Ann Lee"});
    makeLocalDatabase(QStringLiteral("book.db"), kFriends, 0, QStringLiteral("Work"),
                      {"Bob Stone"});
}

// Selects the node a selection table names: "device", "device group", "database",
// "database group", "devices root" or "databases root".
void selectNamedNode(Window &w, const QString &node)
{
    // child(0) of a store is its first group, which exists only after the store has been shown
    // once. Any name not matched falls to a root: index 0 for "devices root" and 1 for every other
    // string, so a misspelled name selects the databases root.
    if (node == QLatin1String("device"))
        w.select(w.devices()->child(0));
    else if (node == QLatin1String("device group"))
        w.select(w.devices()->child(0)->child(0));
    else if (node == QLatin1String("database"))
        w.select(w.databases()->child(0));
    else if (node == QLatin1String("database group"))
        w.select(w.databases()->child(0)->child(0));
    else
        w.selectRoot(node == QLatin1String("devices root") ? 0 : 1);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all test functions. The simulated phones stay alive for the whole run and
    // are released in cleanupTestCase.
    void initTestCase()
    {
        installEnglish();
        m_phones = std::make_unique<phonefixture::SimulatedPhones>();
    }
    // init runs before every test function and every data row, so each case starts from empty
    // application data and builds its own stores.
    void init() { clearApplicationData(); }
    void cleanupTestCase() { m_phones.reset(); }

    void startsEmptyWithoutStores();
    void listsStoresAtStart();
    void enablingFollowsTheSelection_data();
    void enablingFollowsTheSelection();
    void selectingARootClearsTheList();
    void searchFiltersAndShowsTheKeyword_data();
    void searchFiltersAndShowsTheKeyword();
    void unreadableStoreShowsTheError_data();
    void unreadableStoreShowsTheError();
    void navigationContextMenu_data();
    void navigationContextMenu();
    void contactContextMenu();
    void backupOfSelectedContacts();
    void backupIntoAnUnwritableFolderFails();
    void readOnlyDatabaseIsShownAndRead_data();
    void readOnlyDatabaseIsShownAndRead();
    void readOnlyVirtualDeviceReceivesNothing();
    void failedRestoreToAVirtualDeviceKeepsIt();
    void paneProportions();
    void startupCheckOffersUsbmuxd_data();
    void startupCheckOffersUsbmuxd();
    void opensFoldersAndPages();

private:
    std::unique_ptr<phonefixture::SimulatedPhones> m_phones;
};

// With no stores, the tree still has its two roots (devices, then databases), each with no
// children. Nothing is current, the list is empty with Total:0, no switchable action is enabled,
// and the keyword label is hidden.
void TestMainWindow::startsEmptyWithoutStores()
{
    User user;
    Window w;

    QCOMPARE(w.model()->rowCount(), 2);
    QCOMPARE(w.devices()->childCount(), 0);
    QCOMPARE(w.databases()->childCount(), 0);
    QVERIFY(!w.tree()->currentIndex().isValid());
    QCOMPARE(w.list()->model()->rowCount(), 0);
    QCOMPARE(w.total(), QStringLiteral("Total:0"));
    QCOMPARE(enabledActions(w), QStringList());
    QCOMPARE(w.window->windowTitle(), QStringLiteral("Merivane"));
    QVERIFY(w.label("lbDisplayKeyword")->isHidden());
    QCOMPARE(user.names(), QStringList());
}

void TestMainWindow::listsStoresAtStart()
{
    // Ages of 10 s and 100 s set the order of the databases; a non-database file sits alongside
    // them and must not be listed.
    makeLocalDatabase(QStringLiteral("newer.db"), kFriends, 10);
    makeLocalDatabase(QStringLiteral("older.db"), {}, 100);
    QFile(QDir(LocalDb::dataFolder()).filePath(QStringLiteral("notes.txt")))
        .open(QIODevice::WriteOnly);
    // beta.db is created before alpha.db, so the alphabetical device order below does not come
    // from creation order.
    makeVirtualDevice(QStringLiteral("beta.db"), kFriends);
    makeVirtualDevice(QStringLiteral("alpha.db"), {localPerson("Zed", "Moss")});

    User user;
    Window w;

    // Databases are listed oldest first by modification time, so older.db comes before newer.db.
    // Devices are listed by name without the .db suffix.
    QCOMPARE(w.captions(w.databases()), (QStringList{"older.db", "newer.db"}));
    QCOMPARE(w.captions(w.devices()), (QStringList{"alpha", "beta"}));
    // A device node's id is its file name, while a database node's id is empty.
    QCOMPARE(w.store(w.devices(), 0)->id, QStringLiteral("alpha.db"));
    QCOMPARE(w.store(w.devices(), 0)->subtype, int(ItemModelMainTree::SubtypeIPhone));
    QCOMPARE(w.store(w.databases(), 0)->id, QString());

    // The last virtual device is current: its contacts are listed, the first row is current but
    // not selected.
    QCOMPARE(ItemModelMainTree::nodeOf(w.tree()->currentIndex()), w.devices()->child(1));
    // beta is the last device, so its three contacts are listed rather than Zed Moss.
    QCOMPARE(w.listedNames(), (QStringList{"Ann Lee", "Bob Stone", "Cleo Annerley"}));
    QCOMPARE(w.total(), QStringLiteral("Total:3"));
    QCOMPARE(w.list()->currentIndex().row(), 0);
    QCOMPARE(w.selectedRows(), 0);
}

void TestMainWindow::enablingFollowsTheSelection_data()
{
    QTest::addColumn<int>("iPhones");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QStringList>("enabled");

    // Expected lists are assembled in kSwitchable order. Backup appears only on a device, and
    // transfer to another iPhone appears only when a second iPhone exists. Transfer from a
    // database needs at least one iPhone. Neither root enables anything.
    const QStringList exportPrint{"IDS_MI_EXPORT_CONTACTS", "IDS_MI_PRINT_CONTACTS"};
    const QStringList editing{"IDS_MI_NEW_CONTACT", "IDS_MI_DEL_CONTACTS"};
    const QStringList device = QStringList{"IDS_MI_BACKUP_CONTACTS"} + exportPrint + editing;
    QTest::newRow("one iPhone") << 1 << "device" << device;
    QTest::newRow("one iPhone, group") << 1 << "device group" << device;
    QTest::newRow("two iPhones") << 2 << "device"
                                 << QStringList{"IDS_MI_BACKUP_CONTACTS",
                                                "IDS_MI_TRANSFER_TO_OTHER_IOS_FROM_IOS"} +
                                        exportPrint + editing;
    QTest::newRow("database, no iPhone") << 0 << "database" << exportPrint + editing;
    QTest::newRow("database, one iPhone")
        << 1 << "database"
        << QStringList{"IDS_MI_TRANSFER_TO_IOS_FROM_LOCALDB"} + exportPrint + editing;
    QTest::newRow("database group")
        << 1 << "database group"
        << QStringList{"IDS_MI_TRANSFER_TO_IOS_FROM_LOCALDB"} + exportPrint + editing;
    QTest::newRow("devices root") << 2 << "devices root" << QStringList();
    QTest::newRow("databases root") << 2 << "databases root" << QStringList();
}

void TestMainWindow::enablingFollowsTheSelection()
{
    QFETCH(int, iPhones);
    QFETCH(QString, node);
    QFETCH(QStringList, enabled);

    makeSelectionStores(iPhones);
    User user;
    Window w;
    // Shown once, so that the groups are read.
    w.select(w.databases()->child(0));
    // The first device is shown too, so its Family group exists for the "device group" row and a
    // device is current before the named node is chosen.
    if (iPhones > 0)
        w.select(w.devices()->child(0));

    selectNamedNode(w, node);

    QCOMPARE(enabledActions(w), enabled);
}

// The keyword is typed but not submitted. Selecting the databases root (index 1) empties the list
// and resets the total, but the search box keeps its text.
void TestMainWindow::selectingARootClearsTheList()
{
    makeLocalDatabase(QStringLiteral("book.db"), kFriends);
    User user;
    Window w;
    w.select(w.databases()->child(0));
    QCOMPARE(w.total(), QStringLiteral("Total:3"));
    w.window->findChild<QLineEdit *>(QStringLiteral("txtKeyword"))->setText(QStringLiteral("Ann"));

    w.selectRoot(1);

    QCOMPARE(w.list()->model()->rowCount(), 0);
    QCOMPARE(w.total(), QStringLiteral("Total:0"));
    QCOMPARE(w.window->findChild<QLineEdit *>(QStringLiteral("txtKeyword"))->text(),
             QStringLiteral("Ann"));
}

void TestMainWindow::searchFiltersAndShowsTheKeyword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("keywordLabel");

    // "trimmed" drops the surrounding spaces in both the match and the label. "spaces only" counts
    // as no keyword, so every contact is listed and the empty keywordLabel means the label stays
    // hidden. "no match" still shows its label.
    QTest::newRow("keyword") << "Ann" << QStringList{"Ann Lee", "Cleo Annerley"} << "Keyword:Ann";
    QTest::newRow("trimmed") << "  0102 " << QStringList{"Bob Stone"} << "Keyword:0102";
    QTest::newRow("spaces only") << "   " << QStringList{"Ann Lee", "Bob Stone", "Cleo Annerley"}
                                 << QString();
    QTest::newRow("no match") << "Xavier" << QStringList() << "Keyword:Xavier";
}

void TestMainWindow::searchFiltersAndShowsTheKeyword()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, listed);
    QFETCH(QString, keywordLabel);

    makeLocalDatabase(QStringLiteral("book.db"), kFriends);
    User user;
    Window w;
    w.select(w.databases()->child(0));

    auto *keyword = w.window->findChild<QLineEdit *>(QStringLiteral("txtKeyword"));
    // The typed text is submitted with Return.
    QTest::keyClicks(keyword, typed);
    QTest::keyClick(keyword, Qt::Key_Return);

    QCOMPARE(w.listedNames(), listed);
    // The total follows the listed count; for example, "Ann" gives Total:2.
    QCOMPARE(w.total(), QStringLiteral("Total:%1").arg(listed.size()));
    // The first result is selected, so its details show.
    QCOMPARE(w.selectedRows(), listed.isEmpty() ? 0 : 1);
    // The label is hidden exactly when no keyword is expected.
    QCOMPARE(w.label("lbDisplayKeyword")->isHidden(), keywordLabel.isEmpty());
    if (!keywordLabel.isEmpty())
        QCOMPARE(w.label("lbDisplayKeyword")->text(), keywordLabel);
}

void TestMainWindow::unreadableStoreShowsTheError_data()
{
    // true makes a valid SQLite file holding only an unrelated notes table; false fills the file
    // with 4096 bytes of 'x'.
    QTest::addColumn<bool>("sqlite"); // an SQLite file of another program, else no database
    QTest::newRow("not a database") << false;
    QTest::newRow("another program's database") << true;
}

void TestMainWindow::unreadableStoreShowsTheError()
{
    QFETCH(bool, sqlite);
    // With a phone, restoring from a database is on: a failed database must turn it off.
    makeVirtualDevice(QStringLiteral("phone.db"), kFriends);
    makeLocalDatabase(QStringLiteral("book.db"), kFriends);
    const QString brokenPath = QDir(LocalDb::dataFolder()).filePath(QStringLiteral("broken.db"));
    // Either way the folder gets a file named broken.db that cannot be read as one of the
    // program's databases.
    if (sqlite) {
        Sqlite3DB other;
        other.openThrow(brokenPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        other.executeThrow("create table notes(body text)");
    } else {
        QFile broken(brokenPath);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'x'));
    }
    User user;
    Window w;
    // The node is found by caption, so the time ordering of the databases does not matter.
    w.select(w.databases()->child(w.captions(w.databases()).indexOf(QStringLiteral("book.db"))));
    QCOMPARE(w.total(), QStringLiteral("Total:3"));
    // With a phone present, restoring from the good database is enabled before the failure.
    QCOMPARE(enabledActions(w),
             (QStringList{"IDS_MI_TRANSFER_TO_IOS_FROM_LOCALDB", "IDS_MI_EXPORT_CONTACTS",
                          "IDS_MI_PRINT_CONTACTS", "IDS_MI_NEW_CONTACT", "IDS_MI_DEL_CONTACTS"}));
    // A selected contact row is left in place to show that switching to the failed store drops it.
    w.list()->selectionModel()->select(w.list()->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);

    w.select(w.databases()->child(w.captions(w.databases()).indexOf(QStringLiteral("broken.db"))));

    // Exactly one error is reported, and it names the failing file; the message is printed if the
    // check fails.
    QCOMPARE(user.errors().size(), 1);
    QVERIFY2(user.errors().first().contains(QLatin1String("broken.db")),
             qPrintable(user.errors().first()));
    // Nothing of the store shown before stays, and no command acts on the failed store.
    QCOMPARE(w.listedNames(), QStringList());
    QCOMPARE(w.total(), QStringLiteral("Total:0"));
    QCOMPARE(enabledActions(w), QStringList());
    QVERIFY(!w.tree()->selectionModel()->hasSelection());
    QVERIFY(!w.window->currentSelection().dbNode);
    // Invoking the restore command and the tree menu directly after the failure must open nothing:
    // no menu and no data source form.
    w.window->miFileDB2I();
    w.window->treeCreateContextMenu();
    QCOMPARE(openMenuEntries(), QStringList());
    QCOMPARE(user.names().count(QStringLiteral("DataSourceSelForm")), 0);
}

void TestMainWindow::navigationContextMenu_data()
{
    QTest::addColumn<int>("iPhones");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QStringList>("entries");

    // "!" marks a disabled entry and "-" a separator. The devices root opens no menu, and the
    // databases root offers the folder and import entries. With one iPhone, transfer to another
    // iPhone is listed but disabled. Only a device node ends with unmount, and its group ends with
    // a separator instead. A database node offers removal of the database where its group offers
    // deleting contacts.
    QTest::newRow("devices root") << 1 << "devices root" << QStringList();
    QTest::newRow("databases root") << 1 << "databases root"
                                    << QStringList{"IDS_MI_OPEN_LOCALDB_FOLDER",
                                                   "IDS_MI_FROM_ITUNES", "IDS_MI_IMPORT_FROM_FILE"};
    QTest::newRow("one iPhone") << 1 << "device"
                                << QStringList{"IDS_MI_BACKUP_CONTACTS",
                                               "!IDS_MI_TRANSFER_TO_OTHER_IOS_FROM_IOS",
                                               "-",
                                               "IDS_MI_EXPORT_CONTACTS",
                                               "IDS_MI_PRINT_CONTACTS",
                                               "IDS_MI_NEW_CONTACT",
                                               "IDS_MI_DEL_CONTACTS",
                                               "-",
                                               "IDS_MI_UNMOUNT_DEVICE"};
    QTest::newRow("two iPhones, group") << 2 << "device group"
                                        << QStringList{"IDS_MI_BACKUP_CONTACTS",
                                                       "IDS_MI_TRANSFER_TO_OTHER_IOS_FROM_IOS",
                                                       "-",
                                                       "IDS_MI_EXPORT_CONTACTS",
                                                       "IDS_MI_PRINT_CONTACTS",
                                                       "IDS_MI_NEW_CONTACT",
                                                       "IDS_MI_DEL_CONTACTS",
                                                       "-"};
    QTest::newRow("database, no iPhone") << 0 << "database"
                                         << QStringList{"!IDS_MI_TRANSFER_TO_IOS_FROM_LOCALDB",
                                                        "-",
                                                        "IDS_MI_EXPORT_CONTACTS",
                                                        "IDS_MI_PRINT_CONTACTS",
                                                        "IDS_MI_NEW_CONTACT",
                                                        "IDS_MI_REMOVE_LOCAL_DB"};
    QTest::newRow("database group") << 1 << "database group"
                                    << QStringList{"IDS_MI_TRANSFER_TO_IOS_FROM_LOCALDB",
                                                   "-",
                                                   "IDS_MI_EXPORT_CONTACTS",
                                                   "IDS_MI_PRINT_CONTACTS",
                                                   "IDS_MI_NEW_CONTACT",
                                                   "IDS_MI_DEL_CONTACTS"};
}

void TestMainWindow::navigationContextMenu()
{
    QFETCH(int, iPhones);
    QFETCH(QString, node);
    QFETCH(QStringList, entries);

    makeSelectionStores(iPhones);
    User user;
    Window w;
    w.window->show();
    w.select(w.databases()->child(0));
    if (iPhones > 0)
        w.select(w.devices()->child(0));

    selectNamedNode(w, node);

    w.window->treeCreateContextMenu();
    QCOMPARE(openMenuEntries(), entries);
}

void TestMainWindow::contactContextMenu()
{
    makeVirtualDevice(QStringLiteral("phone.db"), kFriends);
    makeLocalDatabase(QStringLiteral("book.db"), kFriends);
    User user;
    Window w;
    w.window->show();
    // Clears the selection first, so that exactly the first count rows are selected.
    const auto selectRows = [&](int count) {
        w.list()->clearSelection();
        for (int row = 0; row < count; ++row)
            w.list()->selectionModel()->select(w.list()->model()->index(row, 0),
                                               QItemSelectionModel::Select |
                                                   QItemSelectionModel::Rows);
    };
    const QStringList shared{"-", "IDS_MI_EXPORT_SELECTIONS", "IDS_MI_PRINT_SELECTIONS"};

    const QStringList phoneEntries =
        QStringList{"IDS_MI_BACKUP_SELECTIONS",
                    "!IDS_MI_TRANSFER_SELECTIONS_TO_OTHER_IOS_FROM_IOS"} +
        shared + QStringList{"IDS_MI_EDIT_CONTACT", "IDS_MI_SET_GROUP", "IDS_MI_DEL_SELECTIONS"};
    // Editing takes exactly one selected row.
    const QStringList databaseEntries =
        QStringList{"IDS_MI_TRANSFER_SELECTIONS_TO_IOS_FROM_DB"} + shared +
        QStringList{"!IDS_MI_EDIT_CONTACT", "IDS_MI_SET_GROUP", "IDS_MI_DEL_SELECTIONS"};

    // With no contact selected, the contact menu opens no menu at all.
    w.select(w.devices()->child(0));
    w.window->contactCreateContextMenu();
    QCOMPARE(openMenuEntries(), QStringList());

    // One phone only, so transfer to another iPhone is present but disabled.
    selectRows(1);
    w.window->contactCreateContextMenu();
    QCOMPARE(openMenuEntries(), phoneEntries);

    w.select(w.databases()->child(0));
    // Two rows are selected in the database list, which disables editing.
    selectRows(2);
    w.window->contactCreateContextMenu();
    QCOMPARE(openMenuEntries(), databaseEntries);
}

void TestMainWindow::backupOfSelectedContacts()
{
    // A store name holding characters a database name may not hold still gives a usable proposal.
    makeVirtualDevice(QStringLiteral("Ann: work.db"), kFriends);
    User user;
    Window w;
    // Rows 2 and 0 are selected out of order; the new database lists them in list order, Ann Lee
    // then Cleo Annerley.
    w.list()->selectionModel()->select(w.list()->model()->index(2, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.list()->selectionModel()->select(w.list()->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);

    w.window->miFileBackup();

    // The colon becomes '-' and ".db" becomes "-backup.db", so "Ann: work.db" gives "Ann-
    // work-backup.db".
    QCOMPARE(user.proposedName, QStringLiteral("Ann- work-backup.db"));
    QCOMPARE(w.captions(w.databases()), QStringList{"Ann- work-backup.db"});
    QCOMPARE(w.listedNames(), (QStringList{"Ann Lee", "Cleo Annerley"}));
    QCOMPARE(user.boxTexts(), QStringList{"Successfully backup 2 contacts to Local Database."});
}

void TestMainWindow::backupIntoAnUnwritableFolderFails()
{
    makeVirtualDevice(QStringLiteral("phone.db"), kFriends);
    const QString folder = LocalDb::dataFolder();
    User user;
    Window w;
    user.databaseName = QStringLiteral("copy");
    // Read and execute without write keeps new files from being created in the folder. The backup
    // runs only while the ObeyFilePermissions object is alive; if it is inactive, the test is
    // skipped.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    {
        ObeyFilePermissions obey;
        if (!obey.active())
            QSKIP("file permissions cannot be enforced here");
        w.window->miTreeBackup();
    }
    // Write permission is given back so the folder can be emptied for later tests.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // One error carries the creation-failure prefix, and neither a database node nor any file is
    // left behind.
    QCOMPARE(user.errors().size(), 1);
    QVERIFY2(
        user.errors().first().contains(QLatin1String("Failed to create Local Database. Error:")),
        qPrintable(user.errors().first()));
    QCOMPARE(w.databases()->childCount(), 0);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
}

void TestMainWindow::readOnlyDatabaseIsShownAndRead_data()
{
    // false protects only book.db (owner read); true makes the whole folder read and execute only.
    QTest::addColumn<bool>("protectFolder"); // the whole folder, as on a read-only medium
    QTest::newRow("write-protected file") << false;
    QTest::newRow("write-protected folder") << true;
}

void TestMainWindow::readOnlyDatabaseIsShownAndRead()
{
    // Viewing, searching and restoring only read a database; backing up into it would write.
    QFETCH(bool, protectFolder);
    makeVirtualDevice(QStringLiteral("phone.db"), kFriends);
    makeLocalDatabase(QStringLiteral("book.db"), kFriends);
    const QString folder = LocalDb::dataFolder();
    const QString path = QDir(folder).filePath(QStringLiteral("book.db"));
    // The file's bytes are kept so the end can show that nothing was written to it.
    const QByteArray before = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(QFile::setPermissions(protectFolder ? folder : path,
                                  protectFolder ? QFile::ReadOwner | QFile::ExeOwner
                                                : QFile::ReadOwner));
    User user;
    user.databaseName = QStringLiteral("book");
    QStringList listed;
    QStringList found;
    QStringList enabled;
    QVariant caption;
    QVariant tip;
    {
        ObeyFilePermissions obey;
        if (!obey.active())
            QSKIP("file permissions cannot be enforced here");
        // Most results are only collected inside this block and are compared after the permissions
        // are restored below.
        Window w;
        w.select(w.databases()->child(0));
        listed = w.listedNames();
        enabled = enabledActions(w);
        const QModelIndex index = w.model()->indexOfNode(w.databases()->child(0));
        caption = index.data(Qt::DisplayRole);
        tip = index.data(Qt::ToolTipRole);
        auto *keyword = w.window->findChild<QLineEdit *>(QStringLiteral("txtKeyword"));
        QTest::keyClicks(keyword, QStringLiteral("stone"));
        QTest::keyClick(keyword, Qt::Key_Return);
        found = w.listedNames();

        // Backing up the device under the name "book" targets the read-only book.db. The expected
        // message asks for another database, no progress form appears, and the node list stays
        // unchanged.
        w.select(w.devices()->child(0));
        w.window->miTreeBackup();
        QCOMPARE(w.captions(w.databases()), QStringList{"book.db"});
    }
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));

    QCOMPARE(user.errors(), QStringList());
    QCOMPARE(listed, (QStringList{"Ann Lee", "Bob Stone", "Cleo Annerley"}));
    QCOMPARE(found, QStringList{"Bob Stone"});
    // Viewing, searching, exporting and printing work; nothing writes.
    QCOMPARE(enabled, (QStringList{"IDS_MI_TRANSFER_TO_IOS_FROM_LOCALDB", "IDS_MI_EXPORT_CONTACTS",
                                   "IDS_MI_PRINT_CONTACTS"}));
    // The caption gains " (read-only)", and the tooltip begins with the same fact.
    QCOMPARE(caption.toString(), QStringLiteral("book.db (read-only)"));
    QVERIFY2(tip.toString().startsWith(QLatin1String("book.db is read-only")),
             qPrintable(tip.toString()));
    QCOMPARE(user.boxTexts(),
             QStringList{"The Local Database book.db is read-only: contacts can't be written "
                         "into it. Choose another Local Database."});
    QVERIFY(!user.names().contains(QStringLiteral("ProgressForm")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestMainWindow::readOnlyVirtualDeviceReceivesNothing()
{
    makeVirtualDevice(QStringLiteral("locked.db"), kFriends);
    makeVirtualDevice(QStringLiteral("phone.db"), kFriends);
    makeLocalDatabase(QStringLiteral("book.db"), {localPerson("Dan", "Moss")});
    // Only locked.db is made read-only. It sorts before phone and becomes child(0), so it is still
    // read and listed, and its caption gains " (read-only)".
    QVERIFY(QFile::setPermissions(QDir(virtualFolder()).filePath(QStringLiteral("locked.db")),
                                  QFile::ReadOwner));
    User user;
    {
        ObeyFilePermissions obey;
        if (!obey.active())
            QSKIP("file permissions cannot be enforced here");
        Window w;
        w.select(w.devices()->child(0));
        QCOMPARE(w.listedNames(), (QStringList{"Ann Lee", "Bob Stone", "Cleo Annerley"}));
        QCOMPARE(w.model()->indexOfNode(w.devices()->child(0)).data().toString(),
                 QStringLiteral("locked (read-only)"));
        w.select(w.databases()->child(0));
        // Restoring from the database offers only the writable device as a target.
        w.window->miTreeDB2I();
    }
    QCOMPARE(user.offeredTargets, QStringList{"phone"});
}

void TestMainWindow::failedRestoreToAVirtualDeviceKeepsIt()
{
    // A virtual device is offered as a target like any iPhone, but no phone answers for it: the
    // restore fails, its database is left as it was, and there is no phone to reload it from.
    makeVirtualDevice(QStringLiteral("phone.db"), kFriends);
    makeLocalDatabase(QStringLiteral("book.db"), {localPerson("Dan", "Moss")});
    User user;
    Window w;
    w.select(w.databases()->child(0));

    w.window->miTreeDB2I();

    // The failed restore reports one error and shows no connection tips. The device stays listed
    // and current, with its three contacts unchanged.
    QCOMPARE(user.offeredTargets, QStringList{"phone"});
    QCOMPARE(user.errors().size(), 1);
    QVERIFY(!user.names().contains(QStringLiteral("ConnectionTips")));
    QCOMPARE(w.captions(w.devices()), QStringList{"phone"});
    QCOMPARE(ItemModelMainTree::nodeOf(w.tree()->currentIndex()), w.devices()->child(0));
    QCOMPARE(w.listedNames(), (QStringList{"Ann Lee", "Bob Stone", "Cleo Annerley"}));
}

void TestMainWindow::paneProportions()
{
    User user;
    Window w;
    w.window->show();
    // QTRY_COMPARE waits until the window system has applied the new width.
    w.window->resize(1020, 600);
    QTRY_COMPARE(w.window->width(), 1020);

    auto *splitter = w.window->findChild<QSplitter *>(QStringLiteral("splitter"));
    // At 1020 wide, the first pane is 220 and the other two share the rest equally, about 400
    // each, with one pixel allowed for rounding.
    QCOMPARE(splitter->sizes().value(0), 220);
    QVERIFY2(qAbs(splitter->sizes().value(1) - 400) <= 1,
             qPrintable(QString::number(splitter->sizes().value(1))));
    QCOMPARE(splitter->sizes().value(1), splitter->sizes().value(2));
    QCOMPARE(w.list()->columnWidth(0), 150);
    QCOMPARE(w.list()->columnWidth(1), 75);
    QCOMPARE(w.list()->columnWidth(2), 75);
    // The last column takes whatever room is left.
    QVERIFY(w.list()->columnWidth(3) >= 75);
}

void TestMainWindow::startupCheckOffersUsbmuxd_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QList<QUrl>>("opened");

    // A reachable daemon, or an installed but unreachable one, shows no box and opens nothing. A
    // missing daemon shows the box: Yes opens kUsbmuxdProjectUrl and No opens nothing.
    QTest::newRow("usbmuxd running") << true << false << QMessageBox::Yes << QList<QUrl>();
    QTest::newRow("installed, waiting for a phone")
        << false << true << QMessageBox::Yes << QList<QUrl>();
    QTest::newRow("missing, yes") << false << false << QMessageBox::Yes
                                  << QList<QUrl>{QUrl(QString::fromLatin1(kUsbmuxdProjectUrl))};
    QTest::newRow("missing, no") << false << false << QMessageBox::No << QList<QUrl>();
}

void TestMainWindow::startupCheckOffersUsbmuxd()
{
    QFETCH(bool, reachable);
    QFETCH(bool, installed);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QList<QUrl>, opened);

    // The daemon is looked for in a folder of the test's own, never in the machine's.
    QTemporaryDir sbin;
    // "Installed" means an empty file named usbmuxd with the owner execute bit set, inside the
    // temporary folder.
    if (installed) {
        QFile daemon(sbin.filePath(QStringLiteral("usbmuxd")));
        QVERIFY(daemon.open(QIODevice::WriteOnly));
        daemon.close();
        QVERIFY(daemon.setPermissions(daemon.permissions() | QFileDevice::ExeOwner));
    }
    // The current socket address is saved and restored after the check. When it is unreachable, it
    // points at a socket path in the temp folder that does not exist; when it is reachable, the
    // address already in the environment is used.
    const QByteArray address = qgetenv("USBMUXD_SOCKET_ADDRESS");
    if (!reachable)
        qputenv("USBMUXD_SOCKET_ADDRESS",
                "UNIX:" + QDir::temp().filePath("no-such-usbmuxd.sock").toUtf8());
    UrlRecorder urls;
    // Every modal dialog raised during the check is answered by clicking the row's button.
    ModalSeam seam([answer](QDialog &dialog) { clickBoxButton(dialog, answer); });

    // The temporary folder is the only place searched for the daemon.
    checkPhoneSupport({sbin.path()});
    // The environment is restored before any comparison can return early.
    qputenv("USBMUXD_SOCKET_ADDRESS", address);

    QCOMPARE(
        windowfixture::boxTexts(seam),
        reachable || installed
            ? QStringList()
            : QStringList{"usbmuxd is required to connect iPhone. Open its download page now?"});
    QCOMPARE(urls.opened, opened);
}

void TestMainWindow::opensFoldersAndPages()
{
    User user;
    Window w;
    UrlRecorder urls;

    w.window->miOpenFolder();
    w.window->miHelpHelp();
    w.window->miHelpFeedback();

    // Three opens arrive in call order: the local data folder as a file URL, then help and
    // feedback as two different https pages.
    QCOMPARE(urls.opened.size(), 3);
    QCOMPARE(urls.opened.at(0), QUrl::fromLocalFile(LocalDb::dataFolder()));
    QCOMPARE(urls.opened.at(1).scheme(), QStringLiteral("https"));
    QCOMPARE(urls.opened.at(2).scheme(), QStringLiteral("https"));
    QVERIFY(urls.opened.at(1) != urls.opened.at(2));
}

// QTEST_MAIN creates the application object, runs every private slot of TestMainWindow and returns
// the result.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
