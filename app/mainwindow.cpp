/*
 * Builds and drives the main window. A navigation tree lists device and local-database stores with
 * their groups, a searchable contact list sits beside it, and a panel shows the contact in focus.
 * Selecting a store or group in the tree asks that node's store for its contacts, filtered by
 * group id and keyword, and fills the list model. Menu, toolbar and context-menu entries are
 * enabled from the current selection and from the number of phone devices. Entries with no slot
 * are disabled through the kHasCommand property.
 */
#include "app/mainwindow.h"

#include "app/models/mytreeview.h"
#include "dialogkit/messagebox.h"
#include "dialogkit/stylesheet.h"
#include "editing/contactdisplayer.h"
#include "platform/platform.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace {

// Fixed pixel width of the navigation pane; resizeEvent splits the rest of the window between the
// list and the contact panel.
constexpr int kNavigationWidth = 220;
// Dynamic property of the window's actions: true when a command is connected to the action.
constexpr const char *kHasCommand = "merivaneHasCommand";
constexpr const char *kNewsUrl = "https://www.velmorandix.com/merivane/news";

QIcon resourceIcon(const QString &name)
{
    // An empty name gives a null icon, so entries such as Feedback and About get no icon; any
    // other name is read from the ":/res/" resource prefix.
    return name.isEmpty() ? QIcon() : QIcon(QStringLiteral(":/res/") + name);
}

bool isDeviceNode(const ItemModelMainTree::ItemNode *node)
{
    // A null node gives false, so the callers can pass selection.dbNode without checking it first.
    return node && node->kind == ItemModelMainTree::KindDevice;
}

bool isLocalDbNode(const ItemModelMainTree::ItemNode *node)
{
    return node && node->kind == ItemModelMainTree::KindLocalDb;
}

bool isIPhoneNode(const ItemModelMainTree::ItemNode *node)
{
    return isDeviceNode(node) && node->subtype == ItemModelMainTree::SubtypeIPhone;
}

// Adds, edits and deletes are offered for phones and local databases; other devices are read only.
bool isEditableStore(const ItemModelMainTree::ItemNode *node)
{
    return isIPhoneNode(node) || isLocalDbNode(node);
}

QFileInfoList databaseFiles(const QString &folder, QDir::SortFlags sort)
{
    // Only regular files matching "*.db" are returned, ordered by `sort`; a folder that does not
    // exist yields an empty list.
    return QDir(folder).entryInfoList({QStringLiteral("*.db")}, QDir::Files, sort);
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    // The widgets must exist before the models are attached and the signals connected below.
    buildWidgets();
    setStyleSheet(loadStyleSheet());

    m_treeMain->setModel(&m_treeModel);
    m_treeContacts->setModel(&m_contactsModel);
    // The keyword banner appears only after a search with a non-empty keyword.
    m_lbDisplayKeyword->hide();

    setWindowTitle(QObject::tr("Merivane"));

    connect(m_treeMain, &MyTreeView::onSelectionChanged, this, &MainWindow::onMainTreeItemSelected);
    connect(m_treeMain, &QTreeView::clicked, this, &MainWindow::onMainTreeItemClicked);
    connect(m_treeContacts, &MyTreeView::onSelectionChanged, this,
            &MainWindow::onContactsTreeItemSelected);
    connect(m_btnSearch, &QToolButton::pressed, this, &MainWindow::onBtnSearchPressed);
    connect(m_txtKeyword, &QLineEdit::returnPressed, this, &MainWindow::onBtnSearchPressed);
    connect(m_treeMain, &MyTreeView::createContextMenu, this, &MainWindow::treeCreateContextMenu);
    connect(m_treeContacts, &MyTreeView::createContextMenu, this,
            &MainWindow::contactCreateContextMenu);

    auto *news = new QLabel(QStringLiteral("<a style=\"color:#FF8B00;text-decoration:none\" "
                                           "href=\"%1\">%2</a>")
                                .arg(QLatin1String(kNewsUrl), tr("What's new in Merivane")),
                            statusBar());
    news->setObjectName(QStringLiteral("lbNews"));
    news->setTextFormat(Qt::RichText);
    news->setOpenExternalLinks(true);
    statusBar()->addWidget(news);
    // Removes the frame the status bar draws around each added item, such as the news link.
    statusBar()->setStyleSheet(QStringLiteral("QStatusBar::item{border: 0px}"));

    // Menus and toolbar are built before any store is loaded, because loading sets the tree's
    // current index and updateActions needs the actions to exist.
    buildMenusAndToolBar();
    subscribeDeviceEvents();
    loadVirtualDevices();
    loadLocalDatabases();
    m_treeMain->expandAll();
}

MainWindow::~MainWindow()
{
    unsubscribeDeviceEvents();
    // The views go before the models they show, and the panel before the contact it refers to.
    delete takeCentralWidget();
}

// Lays out a horizontal splitter with the navigation tree on the left. The middle pane holds the
// search bar, keyword banner, contact list and total label, and the contact panel is on the right.
// The menu bar, status bar and a fixed top toolbar are added after it.
void MainWindow::buildWidgets()
{
    setObjectName(QStringLiteral("MainWindow"));
    resize(1000, 600);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    centralLayout->setSpacing(2);
    centralLayout->setContentsMargins(0, 0, 0, 0);

    m_splitter = new QSplitter(Qt::Horizontal, central);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setHandleWidth(1);
    // Panes cannot be dragged down to zero width and vanish.
    m_splitter->setChildrenCollapsible(false);
    centralLayout->addWidget(m_splitter);

    m_treeMain = new MyTreeView(m_splitter);
    m_treeMain->setObjectName(QStringLiteral("treeMain"));
    // One selected node at a time: currentSelection and every handler work from a single current
    // index.
    m_treeMain->setSelectionMode(QAbstractItemView::SingleSelection);
    m_treeMain->setHeaderHidden(true);

    auto *listPane = new QWidget(m_splitter);
    listPane->setObjectName(QStringLiteral("widget_2"));
    auto *listLayout = new QVBoxLayout(listPane);
    listLayout->setObjectName(QStringLiteral("verticalLayout"));
    listLayout->setSpacing(0);
    listLayout->setContentsMargins(0, 0, 0, 0);

    auto *searchBar = new QWidget(listPane);
    searchBar->setObjectName(QStringLiteral("widget"));
    searchBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *searchLayout = new QHBoxLayout(searchBar);
    searchLayout->setObjectName(QStringLiteral("horizontalLayout"));
    searchLayout->setSpacing(0);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    m_txtKeyword = new QLineEdit(searchBar);
    m_txtKeyword->setObjectName(QStringLiteral("txtKeyword"));
    m_txtKeyword->setPlaceholderText(tr("Search contacts"));
    m_txtKeyword->setClearButtonEnabled(true);
    searchLayout->addWidget(m_txtKeyword);
    m_btnSearch = new QToolButton(searchBar);
    m_btnSearch->setObjectName(QStringLiteral("btnSearch"));
    m_btnSearch->setIcon(resourceIcon(QStringLiteral("search.png")));
    m_btnSearch->setText(QStringLiteral("..."));
    searchLayout->addWidget(m_btnSearch);
    listLayout->addWidget(searchBar);

    m_lbDisplayKeyword = new QLabel(listPane);
    m_lbDisplayKeyword->setObjectName(QStringLiteral("lbDisplayKeyword"));
    m_lbDisplayKeyword->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_lbDisplayKeyword->setStyleSheet(
        QStringLiteral("background-color:#FFFFDE;\npadding:2px 10px;"));
    m_lbDisplayKeyword->setWordWrap(true);
    // Shows what the user typed, never as markup.
    m_lbDisplayKeyword->setTextFormat(Qt::PlainText);
    listLayout->addWidget(m_lbDisplayKeyword);

    m_treeContacts = new MyTreeView(listPane);
    m_treeContacts->setObjectName(QStringLiteral("treeContacts"));
    // Extended selection lets several contacts be selected; the contact context menu counts them
    // to enable Edit only for exactly one.
    m_treeContacts->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No indentation, as the contacts form a flat list.
    m_treeContacts->setIndentation(0);
    // Every row of the list is equally high, so a long list is laid out without measuring rows.
    m_treeContacts->setUniformRowHeights(true);
    listLayout->addWidget(m_treeContacts);

    m_lbTotal = new QLabel(listPane);
    m_lbTotal->setObjectName(QStringLiteral("lbTotal"));
    m_lbTotal->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_lbTotal->setMinimumSize(25, 25);
    m_lbTotal->setSizeIncrement(25, 25);
    m_lbTotal->setStyleSheet(QStringLiteral("border-top:none;"));
    m_lbTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lbTotal->setText(tr("Total:%1").arg(0));
    listLayout->addWidget(m_lbTotal);

    m_wdContactInfo = new ContactDisplayer(m_splitter);
    m_wdContactInfo->setObjectName(QStringLiteral("wdContactInfo"));
    m_wdContactInfo->setStyleSheet(QStringLiteral("background-color:#F1F5FB;"));

    // The widgets already have the splitter as parent; adding them fixes the order navigation,
    // list, panel that resizeEvent's setSizes relies on.
    m_splitter->addWidget(m_treeMain);
    m_splitter->addWidget(listPane);
    m_splitter->addWidget(m_wdContactInfo);
    setCentralWidget(central);

    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menuBar"));
    bar->setGeometry(0, 0, 999, 20);
    setMenuBar(bar);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("statusBar"));
    setStatusBar(status);

    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("toolBar"));
    tools->setMovable(false);
    tools->setAllowedAreas(Qt::TopToolBarArea);
    tools->setFloatable(false);
    tools->setIconSize(QSize(58, 58));
    addToolBar(Qt::TopToolBarArea, tools);
}

// Translates textId for the visible text and keeps the raw id as object name. The action is
// enabled and connected only when a slot is given, and the kHasCommand property records that for
// enableAction.
QAction *MainWindow::newAction(const char *textId, const QString &icon, Slot slot)
{
    auto *action = new QAction(resourceIcon(icon), tr(textId), this);
    action->setObjectName(QString::fromLatin1(textId));
    // An entry whose command is not built yet stays disabled: a button that does nothing looks
    // broken.
    action->setProperty(kHasCommand, slot != nullptr);
    action->setEnabled(slot != nullptr);
    if (slot)
        connect(action, &QAction::triggered, this, slot);
    return action;
}

void MainWindow::enableAction(QAction *action, bool enabled)
{
    // The property keeps slotless actions off: m_actNewContact has no slot, so it stays disabled
    // even when its selection rule says true.
    action->setEnabled(enabled && action->property(kHasCommand).toBool());
}

// Creates every action once, adds them to the File and Help menus and the toolbar, then disables
// everything that depends on the selection.
void MainWindow::buildMenusAndToolBar()
{
    // Import, export, print, edit and delete are reached through these actions; their commands
    // connect to them where they are implemented.
    m_actBackup = newAction(QT_TR_NOOP("IDS_MI_BACKUP_CONTACTS"), QStringLiteral("backup.png"),
                            &MainWindow::miFileBackup);
    m_actI2I = newAction(QT_TR_NOOP("IDS_MI_TRANSFER_TO_OTHER_IOS_FROM_IOS"),
                         QStringLiteral("i2i.png"), &MainWindow::miFileI2I);
    m_actDB2I = newAction(QT_TR_NOOP("IDS_MI_TRANSFER_TO_IOS_FROM_LOCALDB"),
                          QStringLiteral("db2i.png"), &MainWindow::miFileDB2I);
    m_actExport = newAction(QT_TR_NOOP("IDS_MI_EXPORT_CONTACTS"), QStringLiteral("export.png"),
                            &MainWindow::miFileExport);
    m_actExport->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    m_actPrint = newAction(QT_TR_NOOP("IDS_MI_PRINT_CONTACTS"), QStringLiteral("print.png"),
                           &MainWindow::miFilePrint);
    m_actPrint->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    m_actNewContact =
        newAction(QT_TR_NOOP("IDS_MI_NEW_CONTACT"), QStringLiteral("new_ct.png"), nullptr);
    m_actNewContact->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    QAction *import = newAction(QT_TR_NOOP("IDS_MI_IMPORT_FROM_FILE"),
                                QStringLiteral("import.png"), &MainWindow::miImport);
    import->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    QAction *fromItunes = newAction(QT_TR_NOOP("IDS_MI_FROM_ITUNES"),
                                    QStringLiteral("from_itunes.png"), &MainWindow::miFromiTunes);
    m_actDelete = newAction(QT_TR_NOOP("IDS_MI_DEL_CONTACTS"), QStringLiteral("del.png"), nullptr);
    QAction *openFolder =
        newAction(QT_TR_NOOP("IDS_MI_OPEN_LOCALDB_FOLDER"), QStringLiteral("open_db_folder.png"),
                  &MainWindow::miOpenFolder);
    // Exit is made without a slot and wired by hand to close(); its kHasCommand stays false, but
    // updateActions never touches it, so setEnabled(true) keeps it usable.
    QAction *exitAction = newAction(QT_TR_NOOP("Exit"), QStringLiteral("exit.png"), nullptr);
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
    exitAction->setEnabled(true);

    QMenu *file = menuBar()->addMenu(tr("File"));
    file->setObjectName(QStringLiteral("menuFile"));
    file->addAction(m_actBackup);
    QMenu *phoneToPhone = file->addMenu(tr("IDS_MI_PHONE_TO_PHONE"));
    phoneToPhone->addAction(m_actI2I);
    file->addAction(m_actDB2I);
    file->addSeparator();
    file->addAction(m_actExport);
    file->addAction(m_actPrint);
    file->addAction(m_actNewContact);
    QMenu *importMenu = file->addMenu(tr("IDS_MI_IMPORT"));
    importMenu->addAction(import);
    importMenu->addAction(fromItunes);
    file->addAction(m_actDelete);
    file->addSeparator();
    file->addAction(openFolder);
    file->addAction(exitAction);

    QMenu *help = menuBar()->addMenu(tr("Help"));
    help->setObjectName(QStringLiteral("menuHelp"));
    help->addAction(
        newAction(QT_TR_NOOP("IDS_MI_HELP"), QStringLiteral("help.png"), &MainWindow::miHelpHelp));
    help->addAction(
        newAction(QT_TR_NOOP("IDS_MI_FEEDBACK"), QString(), &MainWindow::miHelpFeedback));
    help->addAction(newAction(QT_TR_NOOP("IDS_MI_ABOUT"), QString(), &MainWindow::miHelpAbout));

    // Relies on the object name set in buildWidgets; renaming the toolbar there would make this
    // lookup return null.
    QToolBar *tools = findChild<QToolBar *>(QStringLiteral("toolBar"));
    tools->addActions({m_actBackup, m_actI2I, m_actDB2I});
    tools->addSeparator();
    tools->addActions({m_actExport, m_actPrint, m_actNewContact, import, fromItunes, m_actDelete});

    // An empty selection has no dbNode, so each selection-dependent action starts disabled.
    updateActions(NavigationSelection());
}

// Each "*.db" file of the "ios_virtual" folder under the application data folder becomes a phone
// device node with IOSContactCombineRule. It is named by its base name, expanded and made current.
// The files go in name order, so the last one ends up current.
void MainWindow::loadVirtualDevices()
{
    const QString folder = QDir(applicationDataDir()).filePath(QStringLiteral("ios_virtual"));
    // No folder means no virtual devices; the tree then keeps only the stores added later.
    if (!QFileInfo(folder).isDir())
        return;
    for (const QFileInfo &file : databaseFiles(folder, QDir::Name)) {
        auto store = std::make_shared<LocalDb>(file.absoluteFilePath(),
                                               std::make_shared<IOSContactCombineRule>());
        auto *node = m_treeModel.addDeviceNode(store, file.completeBaseName(), file.fileName(),
                                               ItemModelMainTree::SubtypeIPhone);
        const QModelIndex index = m_treeModel.indexOfNode(node);
        m_treeMain->expand(index);
        m_treeMain->setCurrentIndex(index);
    }
}

void MainWindow::loadLocalDatabases()
{
    // QDir::Time with Reversed adds the databases oldest first, each with LocalDbCombineRule.
    for (const QFileInfo &file :
         databaseFiles(LocalDb::dataFolder(), QDir::Time | QDir::Reversed)) {
        auto store = std::make_shared<LocalDb>(file.absoluteFilePath(),
                                               std::make_shared<LocalDbCombineRule>());
        m_treeModel.addLocalDbNode(store, file.fileName());
    }
}

NavigationSelection MainWindow::currentSelection() const
{
    NavigationSelection selection;
    // nodeOf gives null for an invalid index, e.g. when nothing is current.
    ItemModelMainTree::ItemNode *node = ItemModelMainTree::nodeOf(m_treeMain->currentIndex());
    selection.currentNode = node;
    if (!node)
        return selection;
    // Device and local-database nodes are stores themselves; a group node's store is its parent
    // node. Root nodes set only currentNode.
    if (node->kind == ItemModelMainTree::KindDevice ||
        node->kind == ItemModelMainTree::KindLocalDb) {
        selection.dbNode = static_cast<ItemModelMainTree::DBItemNode *>(node);
    } else if (node->kind == ItemModelMainTree::KindGroup) {
        selection.groupNode = static_cast<ItemModelMainTree::GroupItemNode *>(node);
        selection.dbNode = static_cast<ItemModelMainTree::DBItemNode *>(node->parentNode());
    }
    return selection;
}

int MainWindow::iPhoneCount() const
{
    return m_treeModel.countDevices(ItemModelMainTree::SubtypeIPhone);
}

void MainWindow::updateActions(const NavigationSelection &selection)
{
    const ItemModelMainTree::DBItemNode *db = selection.dbNode;
    // Counts phone device nodes; transfers need a target phone other than a selected source.
    const int iPhones = iPhoneCount();
    enableAction(m_actBackup, isDeviceNode(db));
    // Example: with one phone selected and no other, iPhones is 1 and phone-to-phone stays off; a
    // second phone enables it.
    enableAction(m_actI2I, isIPhoneNode(db) && iPhones > 1);
    enableAction(m_actDB2I, isLocalDbNode(db) && iPhones > 0);
    enableAction(m_actExport, db != nullptr);
    enableAction(m_actPrint, db != nullptr);
    enableAction(m_actNewContact, isEditableStore(db));
    enableAction(m_actDelete, isEditableStore(db));
}

void MainWindow::fillContactList(const QList<Contact> &contacts)
{
    m_contactsModel.setContacts(contacts);
    m_lbTotal->setText(tr("Total:%1").arg(contacts.size()));
    // The first row becomes current so the list has a keyboard focus point after every refill.
    m_treeContacts->setCurrentIndex(m_contactsModel.rowIndex(0));
}

void MainWindow::onMainTreeItemSelected(const QItemSelection &, const QItemSelection &)
{
    // Clearing the selection after a store failed must not ask the same store again.
    if (m_clearingTreeSelection)
        return;
    const NavigationSelection selection = currentSelection();
    if (!selection.dbNode) {
        updateActions(selection);
        // With no store selected (a root node or nothing), the list, total and panel are emptied
        // instead of showing the previous store.
        m_contactsModel.clearContacts();
        m_lbTotal->setText(tr("Total:%1").arg(0));
        m_wdContactInfo->clearContact();
        return;
    }
    updateActions(selection);
    m_txtKeyword->clear();
    m_lbDisplayKeyword->hide();
    try {
        // Groups are loaded only for a store node that has no children yet, so a store without
        // groups is asked again each time it is selected.
        if (selection.dbNode->childCount() == 0)
            m_treeModel.reloadGroups(selection.dbNode);
        m_treeMain->expand(m_treeModel.indexOfNode(selection.dbNode));
        // Group id 0 asks for the whole store; a group node narrows the list to that group.
        const qint64 groupId = selection.groupNode ? selection.groupNode->group._id : 0;
        fillContactList(selection.dbNode->store->listContacts(groupId, QString()));
        m_treeContacts->clearSelection();
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
        // The flag is set only around clearSelection, so the selection signal that clearing emits
        // returns at once instead of querying the failing store again.
        m_clearingTreeSelection = true;
        m_treeMain->clearSelection();
        m_clearingTreeSelection = false;
    }
}

void MainWindow::onMainTreeItemClicked(const QModelIndex &)
{
    // A click in the navigation tree clears the contact selection, even when the same node is
    // clicked again.
    m_treeContacts->clearSelection();
}

void MainWindow::onBtnSearchPressed()
{
    const NavigationSelection selection = currentSelection();
    if (!selection.dbNode)
        return;
    // The keyword is trimmed, so a keyword of spaces lists the whole group and hides the banner.
    const QString keyword = m_txtKeyword->text().trimmed();
    const qint64 groupId = selection.groupNode ? selection.groupNode->group._id : 0;
    try {
        fillContactList(selection.dbNode->store->listContacts(groupId, keyword));
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
        return;
    }
    if (keyword.isEmpty()) {
        m_lbDisplayKeyword->hide();
    } else {
        // The label's text format is plain, so the keyword is shown literally whatever characters
        // it contains.
        m_lbDisplayKeyword->setText(tr("IDS_SEARCH_KEYWORKD_%1").arg(keyword));
        m_lbDisplayKeyword->show();
    }
}

void MainWindow::onContactsTreeItemSelected(const QItemSelection &selected, const QItemSelection &)
{
    // Only the first newly selected index is shown; with several rows selected, the panel follows
    // the first index of the latest change.
    const Contact *contact = selected.indexes().isEmpty()
                                 ? nullptr
                                 : m_contactsModel.contactAt(selected.indexes().first());
    if (contact)
        m_wdContactInfo->showContact(*contact);
    else
        m_wdContactInfo->clearContact();
}

QMenu *MainWindow::newContextMenu()
{
    auto *menu = new QMenu(this);
    // Each menu deletes itself once closed, so a new one can be built per right-click without
    // piling up.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(loadStyleSheet());
    return menu;
}

void MainWindow::addContextEntry(QMenu *menu, const char *textId, const QString &icon, Slot slot,
                                 bool enabled)
{
    QAction *action = menu->addAction(resourceIcon(icon), tr(textId));
    action->setObjectName(QString::fromLatin1(textId));
    // An entry is usable only when it has a slot and its condition holds; entries without a slot
    // show as disabled.
    action->setEnabled(enabled && slot != nullptr);
    if (slot)
        connect(action, &QAction::triggered, this, slot);
}

void MainWindow::treeCreateContextMenu()
{
    const NavigationSelection selection = currentSelection();
    const ItemModelMainTree::ItemNode *node = selection.currentNode;
    // The device root and empty space get no menu; the local-database root gets folder and import
    // entries.
    if (!node || node->kind == ItemModelMainTree::KindDeviceRoot)
        return;

    QMenu *menu = newContextMenu();
    const int iPhones = iPhoneCount();
    if (node->kind == ItemModelMainTree::KindLocalDbRoot) {
        addContextEntry(menu, QT_TR_NOOP("IDS_MI_OPEN_LOCALDB_FOLDER"),
                        QStringLiteral("open_db_folder.png"), &MainWindow::miOpenFolder);
        addContextEntry(menu, QT_TR_NOOP("IDS_MI_FROM_ITUNES"), QStringLiteral("from_itunes.png"),
                        &MainWindow::miFromiTunes);
        addContextEntry(menu, QT_TR_NOOP("IDS_MI_IMPORT_FROM_FILE"), QStringLiteral("import.png"),
                        &MainWindow::miImport);
    } else if (isDeviceNode(selection.dbNode)) {
        const bool iPhone = isIPhoneNode(selection.dbNode);
        addContextEntry(menu, QT_TR_NOOP("IDS_MI_BACKUP_CONTACTS"), QStringLiteral("backup.png"),
                        &MainWindow::miTreeBackup);
        if (iPhone)
            addContextEntry(menu, QT_TR_NOOP("IDS_MI_TRANSFER_TO_OTHER_IOS_FROM_IOS"),
                            QStringLiteral("i2i.png"), &MainWindow::miTreeI2I, iPhones > 1);
        menu->addSeparator();
        addContextEntry(menu, QT_TR_NOOP("IDS_MI_EXPORT_CONTACTS"), QStringLiteral("export.png"),
                        &MainWindow::miTreeExport);
        addContextEntry(menu, QT_TR_NOOP("IDS_MI_PRINT_CONTACTS"), QStringLiteral("print.png"),
                        &MainWindow::miTreePrint);
        if (iPhone) {
            addContextEntry(menu, QT_TR_NOOP("IDS_MI_NEW_CONTACT"), QStringLiteral("new_ct.png"),
                            nullptr);
            addContextEntry(menu, QT_TR_NOOP("IDS_MI_DEL_CONTACTS"), QStringLiteral("del.png"),
                            nullptr);
        }
        menu->addSeparator();
        // Unmount is offered on the device node itself, not on one of its groups.
        if (!selection.groupNode)
            addContextEntry(menu, QT_TR_NOOP("IDS_MI_UNMOUNT_DEVICE"),
                            QStringLiteral("unmount.png"), &MainWindow::miTreeUnmount);
    } else if (isLocalDbNode(selection.dbNode)) {
        addContextEntry(menu, QT_TR_NOOP("IDS_MI_TRANSFER_TO_IOS_FROM_LOCALDB"),
                        QStringLiteral("db2i.png"), &MainWindow::miTreeDB2I, iPhones >= 1);
        menu->addSeparator();
        addContextEntry(menu, QT_TR_NOOP("IDS_MI_EXPORT_CONTACTS"), QStringLiteral("export.png"),
                        &MainWindow::miTreeExport);
        addContextEntry(menu, QT_TR_NOOP("IDS_MI_PRINT_CONTACTS"), QStringLiteral("print.png"),
                        &MainWindow::miTreePrint);
        addContextEntry(menu, QT_TR_NOOP("IDS_MI_NEW_CONTACT"), QStringLiteral("new_ct.png"),
                        nullptr);
        // On a group the entry deletes its contacts; on the database node it removes the database.
        addContextEntry(menu,
                        selection.groupNode ? QT_TR_NOOP("IDS_MI_DEL_CONTACTS")
                                            : QT_TR_NOOP("IDS_MI_REMOVE_LOCAL_DB"),
                        QStringLiteral("del.png"), nullptr);
    }
    menu->popup(QCursor::pos());
}

bool MainWindow::hasSelectedContacts() const
{
    // selectedRows counts rows selected across all columns; an empty list means no contact is
    // selected.
    return !m_treeContacts->selectionModel()->selectedRows().isEmpty();
}

void MainWindow::contactCreateContextMenu()
{
    const NavigationSelection selection = currentSelection();
    const int rows = static_cast<int>(m_treeContacts->selectionModel()->selectedRows().size());
    // No menu appears without a selected row or a store behind the list.
    if (rows == 0 || !selection.dbNode)
        return;

    QMenu *menu = newContextMenu();
    const int iPhones = iPhoneCount();
    if (isDeviceNode(selection.dbNode)) {
        addContextEntry(menu, QT_TR_NOOP("IDS_MI_BACKUP_SELECTIONS"), QStringLiteral("backup.png"),
                        &MainWindow::miContactBackup);
        if (isIPhoneNode(selection.dbNode))
            addContextEntry(menu, QT_TR_NOOP("IDS_MI_TRANSFER_SELECTIONS_TO_OTHER_IOS_FROM_IOS"),
                            QStringLiteral("i2i.png"), &MainWindow::miContactI2I, iPhones > 1);
    } else {
        addContextEntry(menu, QT_TR_NOOP("IDS_MI_TRANSFER_SELECTIONS_TO_IOS_FROM_DB"),
                        QStringLiteral("db2i.png"), &MainWindow::miContactDB2I, iPhones >= 1);
    }
    menu->addSeparator();
    addContextEntry(menu, QT_TR_NOOP("IDS_MI_EXPORT_SELECTIONS"), QStringLiteral("export.png"),
                    &MainWindow::miContactExport);
    addContextEntry(menu, QT_TR_NOOP("IDS_MI_PRINT_SELECTIONS"), QStringLiteral("print.png"),
                    &MainWindow::miContactPrint);
    if (isEditableStore(selection.dbNode)) {
        // Editing takes exactly one contact, so the entry is disabled for a multi-row selection.
        addContextEntry(menu, QT_TR_NOOP("IDS_MI_EDIT_CONTACT"), QStringLiteral("edit.png"),
                        nullptr, rows == 1);
        addContextEntry(menu, QT_TR_NOOP("IDS_MI_SET_GROUP"), QStringLiteral("group.png"), nullptr);
        addContextEntry(menu, QT_TR_NOOP("IDS_MI_DEL_SELECTIONS"), QStringLiteral("del.png"),
                        nullptr);
    }
    menu->popup(QCursor::pos());
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    // Example: width 1000 gives half = (1000 - 220) * 0.5 = 390, so the panes become 220, 390 and
    // 390.
    const double half = (event->size().width() - kNavigationWidth) * 0.5;
    m_splitter->setSizes({kNavigationWidth, static_cast<int>(half), static_cast<int>(half)});
    // With half 390, listWidth is 367, so column 0 gets 146 and columns 1 to 3 get 73 each, after
    // truncation.
    const int listWidth = static_cast<int>(half - 23);
    m_treeContacts->setColumnWidth(0, static_cast<int>(listWidth * 0.4));
    for (int column = 1; column <= 3; ++column)
        m_treeContacts->setColumnWidth(column, static_cast<int>(listWidth * 0.2));
}
