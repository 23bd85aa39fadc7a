// The window's store commands: backing contacts up into a local database, copying contacts to a
// phone, importing an iTunes backup, disconnecting a device node, opening the database folder,
// help and About.

#include "app/mainwindow.h"

#include "app/dialogs/aboutusform.h"
#include "app/dialogs/localdbselform.h"
#include "app/models/mytreeview.h"
#include "devicelink/iossynctodevicethread.h"
#include "dialogkit/messagebox.h"
#include "dialogkit/modalseam.h"
#include "dialogkit/progressform.h"
#include "itunes/datasourceselform.h"
#include "itunes/importcontactsfromitunesthread.h"
#include "reporting/jobreporter.h"
#include "store/backupcontactstolocalthread.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

constexpr const char *kHelpUrl = "https://www.velmorandix.com/merivane/help";
constexpr const char *kSupportUrl = "https://www.velmorandix.com/merivane/support";

// The database name proposed for a backup of a store: its caption without the characters a
// database name may not hold.
QString proposedBackupName(const QString &caption)
{
    // Each character in the class becomes one "-": a caption "A:B/C" gives "A-B-C-backup.db". The
    // pattern is static, so it is compiled only once.
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|]"));
    return QStringLiteral("%1-backup.db")
        .arg(QString(caption).replace(forbidden, QStringLiteral("-")));
}

// A virtual device is a database file shown as a phone; its id is that file's name. A phone's
// UDID never holds a ".".
bool isVirtualDevice(const ItemModelMainTree::DBItemNode *node)
{
    return node->id.endsWith(QLatin1String(".db"));
}

} // namespace

// Copies each selected row's contact out of the list model; rows the model has no contact for are
// skipped.
QList<Contact> MainWindow::selectedContacts() const
{
    QList<Contact> contacts;
    // In the list's order, whatever order the rows were selected in.
    QModelIndexList rows = m_treeContacts->selectionModel()->selectedRows();
    // Model indexes compare by row first, so rows selected as 5, 2, 9 come out in the order 2, 5,
    // 9.
    std::sort(rows.begin(), rows.end());
    for (const QModelIndex &row : std::as_const(rows)) {
        if (const Contact *contact = m_contactsModel.contactAt(row))
            contacts.append(*contact);
    }
    return contacts;
}

bool MainWindow::readStoreContacts(const NavigationSelection &selection,
                                   QList<Contact> &contacts) const
{
    // With no store selected this returns false without a message and leaves contacts untouched.
    if (!selection.dbNode)
        return false;
    // Group id 0 asks the store for all of its contacts; a selected group narrows the list to that
    // group's members.
    const qint64 groupId = selection.groupNode ? selection.groupNode->group._id : 0;
    try {
        contacts = selection.dbNode->store->listContacts(groupId, QString());
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

ItemModelMainTree::DBItemNode *MainWindow::chooseLocalDb(const QString &proposedName)
{
    LocalDbSelForm picker(this, proposedName);
    // An empty name is how the picker reports that the user cancelled.
    const QString name = picker.chooseName();
    if (name.isEmpty())
        return nullptr;

    ItemModelMainTree::ItemNode *root = m_treeModel.localDbRoot();
    // A database already in the tree under the chosen caption is reused, so its open store is not
    // opened a second time.
    for (int row = 0; row < root->childCount(); ++row) {
        if (root->child(row)->caption == name)
            return static_cast<ItemModelMainTree::DBItemNode *>(root->child(row));
    }
    try {
        const QString path = QDir(LocalDb::dataFolder()).filePath(name);
        auto store = std::make_shared<LocalDb>(path, std::make_shared<LocalDbCombineRule>());
        // An existing file is opened as it is; only a new path is filled from the template.
        if (!QFileInfo::exists(path))
            store->createFromTemplate();
        ItemModelMainTree::DBItemNode *node = m_treeModel.addLocalDbNode(store, name);
        m_treeModel.refreshLayout();
        return node;
    } catch (const std::exception &e) {
        // Opening or creating the file, or adding its node, may throw; the error is shown and no
        // database is chosen.
        showError(tr("IDS_CREATE_DB_FAIL_%1").arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
}

void MainWindow::backupContacts(const QList<Contact> &contacts, const QString &proposedName)
{
    ItemModelMainTree::DBItemNode *target = chooseLocalDb(proposedName);
    if (!target)
        return;
    // Holding its own reference keeps the store alive for the job's whole run, whatever happens to
    // the node meanwhile.
    const std::shared_ptr<LocalDb> store = target->store;
    ProgressForm form(tr("IDS_STARTING_IMPORT_CONTACTS_FROM_DEVICE"));
    JobReporter reporter;
    BackupContactsToLocalThread job(contacts, store.get(), &reporter, this);
    // The database is refreshed and shown only when the job reports success.
    if (runJob(job, reporter, form))
        showStoreNode(target);
}

void MainWindow::transferToDevice(const QList<Contact> &contacts, const QString &excludedId)
{
    QList<ItemModelMainTree::DBItemNode *> candidates;
    QList<DataSourceItem> items;
    ItemModelMainTree::ItemNode *root = m_treeModel.deviceRoot();
    for (int row = 0; row < root->childCount(); ++row) {
        auto *node = static_cast<ItemModelMainTree::DBItemNode *>(root->child(row));
        if (node->subtype != ItemModelMainTree::SubtypeIPhone || node->id == excludedId)
            continue;
        // Appending first makes candidates.size() the new entry's position plus one: the first
        // phone gets 1, the second 2.
        candidates.append(node);
        // The value handed back is the candidate's position plus one: 0 means cancelled.
        items.append({QStringLiteral(":/res/icon_iPhone.png"), node->caption, candidates.size()});
    }
    DataSourceSelForm chooser(this);
    const qint64 chosen = chooser.selectDataSource(tr("IDS_SELECT_IOS_TO_TRANSFER"), items);
    // Any value outside 1 to the candidate count, including 0 for a cancel, ends the command.
    if (chosen <= 0 || chosen > candidates.size())
        return;
    const int choice = static_cast<int>(chosen - 1);

    // The phone may be unplugged while the job runs, which deletes its node: the job shares
    // the store, and the node is looked up again afterwards.
    const QString targetId = candidates.at(choice)->id;
    const std::shared_ptr<LocalDb> store = candidates.at(choice)->store;
    bool transferred = false;
    {
        // The form, reporter and job end with this block, so they are gone before the tree is
        // searched again.
        ProgressForm form(QString(), this);
        JobReporter reporter;
        IOSSyncToDeviceThread job(targetId, store.get(), contacts, &reporter);
        transferred = runPhoneJob(targetId, job, reporter, form);
    }
    for (int row = 0; row < root->childCount(); ++row) {
        auto *node = static_cast<ItemModelMainTree::DBItemNode *>(root->child(row));
        // Matching the store as well rejects a node made by a later arrival of the same phone,
        // which has a new store.
        if (node->id != targetId || node->store != store)
            continue;
        // After a success the target is shown; a virtual device is shown either way, since it has
        // no phone to read back from.
        if (transferred || isVirtualDevice(node)) {
            showStoreNode(node);
            break;
        }
        // Loading the phone again also serves an arrival that came during the transfer.
        m_arrivedWhileBusy.remove(targetId);
        reloadDevice(node);
        return;
    }
    // Reached when the target was shown or its node is gone; an arrival deferred during the job
    // then runs.
    arriveAgainIfDeferred(targetId);
}

void MainWindow::showStoreNode(ItemModelMainTree::DBItemNode *node)
{
    try {
        // A failure to list the groups is reported, but the node is still expanded and made
        // current.
        m_treeModel.reloadGroups(node);
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
    }
    const QModelIndex index = m_treeModel.indexOfNode(node);
    m_treeMain->expand(index);
    // Setting the index it already has would not change the selection, so the selection handler is
    // called directly to show the store again.
    if (m_treeMain->currentIndex() == index)
        onMainTreeItemSelected(QItemSelection(), QItemSelection());
    else
        m_treeMain->setCurrentIndex(index);
}

void MainWindow::reloadDevice(ItemModelMainTree::DBItemNode *node)
{
    const QString devId = node->id;
    // The cache is closed before the arrival sequence makes a new store on the same file and
    // copies the phone into it.
    node->store->close();
    iosDeviceConnected(devId);
}

void MainWindow::miContactBackup()
{
    const NavigationSelection selection = currentSelection();
    // The backup is named after the store the selected contacts come from.
    if (selection.dbNode)
        backupContacts(selectedContacts(), proposedBackupName(selection.dbNode->caption));
}

void MainWindow::miOpenFolder()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(LocalDb::dataFolder()));
}

void MainWindow::miTreeBackup()
{
    const NavigationSelection selection = currentSelection();
    QList<Contact> contacts;
    if (readStoreContacts(selection, contacts))
        backupContacts(contacts, proposedBackupName(selection.dbNode->caption));
}

void MainWindow::miTreeUnmount()
{
    const NavigationSelection selection = currentSelection();
    // This only takes the node out of the tree; a later arrival of the phone adds it again.
    if (selection.dbNode)
        m_treeModel.removeDeviceNode(selection.dbNode->id);
}

void MainWindow::miFileBackup()
{
    // Selected contacts are backed up on their own; otherwise the whole store or the selected
    // group is.
    if (hasSelectedContacts())
        miContactBackup();
    else
        miTreeBackup();
}

void MainWindow::miHelpHelp()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kHelpUrl)));
}

void MainWindow::miHelpFeedback()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kSupportUrl)));
}

void MainWindow::miHelpAbout()
{
    AboutUsForm about;
    execDialog(about);
}

void MainWindow::miFileI2I()
{
    if (hasSelectedContacts())
        miContactI2I();
    else
        miTreeI2I();
}

void MainWindow::miTreeI2I()
{
    const NavigationSelection selection = currentSelection();
    QList<Contact> contacts;
    if (readStoreContacts(selection, contacts))
        transferToDevice(contacts, selection.dbNode->id);
}

void MainWindow::miContactI2I()
{
    const NavigationSelection selection = currentSelection();
    if (selection.dbNode)
        transferToDevice(selectedContacts(), selection.dbNode->id);
}

void MainWindow::miFileDB2I()
{
    if (hasSelectedContacts())
        miContactDB2I();
    else
        miTreeDB2I();
}

void MainWindow::miTreeDB2I()
{
    const NavigationSelection selection = currentSelection();
    QList<Contact> contacts;
    if (readStoreContacts(selection, contacts))
        transferToDevice(contacts, QString());
}

void MainWindow::miContactDB2I()
{
    if (hasSelectedContacts())
        transferToDevice(selectedContacts(), QString());
}

void MainWindow::miFromiTunes()
{
    ITunesBackup backup;
    {
        DataSourceSelForm chooser(this);
        // The chooser closes before the database picker opens; a false return means the user
        // cancelled.
        if (!chooser.selectITunesBackup(backup))
            return;
    }
    const QString proposedName =
        backup.deviceName.isEmpty() ? tr("Unknown Device") : proposedBackupName(backup.deviceName);
    ItemModelMainTree::ItemNode *root = m_treeModel.localDbRoot();
    // Counting the databases first tells, after the picker, whether it added one.
    const int databasesBefore = root->childCount();
    ItemModelMainTree::DBItemNode *target = chooseLocalDb(proposedName);
    if (!target)
        return;
    // The picker appends a new database; one chosen from the list existed before.
    const bool created = root->childCount() > databasesBefore;

    const std::shared_ptr<LocalDb> store = target->store;
    bool imported = false;
    {
        ProgressForm form(QString(), this);
        JobReporter reporter;
        ImportContactsFromiTunesThread job(backup.dir, store.get(), &reporter);
        imported = runJob(job, reporter, form);
    }
    if (imported) {
        // The imported database is reloaded and selected.
        showStoreNode(target);
    } else if (created) {
        // A database made for this import only would stay behind empty.
        store->closeAndRemove();
        m_treeModel.removeChildAt(root, root->rowOf(target));
    }
}
