// The window's edit commands: adding and editing a contact, deleting contacts, groups and local
// databases, clearing a phone, and setting the contacts' group. A change is written to the store
// in one transaction and, for a phone, then sent to the phone.

#include "app/mainwindow.h"

#include "app/dialogs/groupform.h"
#include "app/models/mytreeview.h"
#include "devicelink/iossendchangesthread.h"
#include "dialogkit/messagebox.h"
#include "dialogkit/modalseam.h"
#include "dialogkit/progressform.h"
#include "editing/contactdisplayer.h"
#include "editing/editcontactform.h"
#include "reporting/jobreporter.h"
#include "store/contactchangeapply.h"
#include "store/localdb.h"

#include <QLabel>

#include <exception>

namespace {

// Local databases and iPhone device nodes accept edits; other device subtypes and a null node do
// not.
bool isEditableStore(const ItemModelMainTree::DBItemNode *node)
{
    return node && (node->kind == ItemModelMainTree::KindLocalDb ||
                    (node->kind == ItemModelMainTree::KindDevice &&
                     node->subtype == ItemModelMainTree::SubtypeIPhone));
}

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

// A node counts only if it still holds the same store: a phone that arrived again has a new store
// under the same id.
ItemModelMainTree::DBItemNode *MainWindow::findDeviceNode(const QString &id,
                                                          const std::shared_ptr<LocalDb> &store)
{
    ItemModelMainTree::ItemNode *root = m_treeModel.deviceRoot();
    for (int row = 0; row < root->childCount(); ++row) {
        auto *node = static_cast<ItemModelMainTree::DBItemNode *>(root->child(row));
        if (node->id == id && node->store == store)
            return node;
    }
    return nullptr;
}

bool MainWindow::sendChangesToPhone(ItemModelMainTree::DBItemNode *node, const Contact *contact,
                                    const ContactChanges &changes, const QList<Contact> &deleted)
{
    // Local databases and virtual devices have no phone to update, so their change counts as sent.
    if (node->kind != ItemModelMainTree::KindDevice || isVirtualDevice(node))
        return true;
    // The phone may be unplugged while the job runs, which deletes its node: the job shares the
    // store, and the node is looked up again afterwards.
    const QString udid = node->id;
    const std::shared_ptr<LocalDb> store = node->store;
    bool sent = false;
    {
        ProgressForm form(QString(), this);
        JobReporter reporter;
        IOSSendChangesThread job(udid, store.get(), contact, changes, deleted, &reporter);
        sent = runPhoneJob(udid, job, reporter, form);
    }
    ItemModelMainTree::DBItemNode *current = findDeviceNode(udid, store);
    // After a failed send the phone's contacts are loaded afresh, dropping the local change, and
    // the caller stops.
    if (!sent && current) {
        // The phone is the truth now; loading it again also serves an arrival meanwhile.
        m_arrivedWhileBusy.remove(udid);
        reloadDevice(current);
        return false;
    }
    arriveAgainIfDeferred(udid);
    // True only when the send worked and the node is still there; if the phone was unplugged
    // meanwhile, callers leave the list alone.
    return sent && current;
}

void MainWindow::editContact(const Contact &contact, int row)
{
    ItemModelMainTree::DBItemNode *node = currentSelection().dbNode;
    if (!node)
        return;
    const std::shared_ptr<LocalDb> store = node->store;
    // A negative row marks a contact that is not in the list yet.
    const bool isNew = row < 0;

    ContactChanges changes;
    {
        // Only a new contact gets the store passed to the form.
        EditContactForm form(&contact, isNew ? store.get() : nullptr);
        if (execDialog(form) != QDialog::Accepted)
            return;
        // The changes are read while the form still exists, against the store's combine rule.
        changes = form.getChanges(*store->rule(), contact);
    }
    if (changes.isEmpty())
        return;

    Contact edited = contact;
    try {
        // The changes go into a copy, so the list keeps its old record when writing fails.
        applyContactChanges(*store, edited, changes);
    } catch (const std::exception &e) {
        showError(errorText(e));
        return;
    }
    if (!sendChangesToPhone(node, &edited, changes, {}))
        return;

    try {
        // Reading the contact back gives the list the record as the store keeps it, including an
        // id given to a new contact.
        edited = store->readContact(edited._id);
    } catch (const std::exception &e) {
        showError(errorText(e));
        return;
    }
    if (isNew) {
        m_contactsModel.appendContact(edited);
        // A new contact becomes the last row: with 4 rows before the append, row becomes 4.
        row = m_contactsModel.rowCount() - 1;
        m_lbTotal->setText(tr("Total:%1").arg(m_contactsModel.rowCount()));
        m_treeContacts->setCurrentIndex(m_contactsModel.rowIndex(row));
    } else {
        m_contactsModel.replaceContact(row, edited);
    }
    // The panel is given the record the list now holds.
    if (const Contact *shown = m_contactsModel.contactAt(m_contactsModel.rowIndex(row)))
        m_wdContactInfo->showContact(*shown);
}

void MainWindow::editCurrentContact()
{
    onContactsTreeItemDoubleClicked(m_treeContacts->currentIndex());
}

bool MainWindow::deleteContacts(const QList<Contact> &contacts)
{
    ItemModelMainTree::DBItemNode *node = currentSelection().dbNode;
    if (!node)
        return false;
    LocalDb &store = *node->store;
    try {
        // The commit is reached only when every contact was deleted.
        LocalDbTransaction transaction(store);
        for (const Contact &contact : contacts)
            store.deleteContact(contact._id);
        transaction.commit();
    } catch (const std::exception &e) {
        showError(errorText(e));
        return false;
    }
    // The deleted contacts go to the phone as deletions, with no edited contact.
    if (!sendChangesToPhone(node, nullptr, {}, contacts))
        return false;

    // The list is emptied first, so it stays empty with a zero total when the store cannot be read
    // again.
    m_contactsModel.clearContacts();
    m_lbTotal->setText(tr("Total:%1").arg(0));
    QList<Contact> listed;
    if (readStoreContacts(currentSelection(), listed))
        fillContactList(listed);
    // The message is shown even when reading the list again failed.
    showInformation(tr("IDS_SUC_DEL_CONTACTS"));
    return true;
}

void MainWindow::onContactsTreeItemDoubleClicked(const QModelIndex &index)
{
    // Double-clicks in stores that cannot be edited are ignored.
    if (!isEditableStore(currentSelection().dbNode))
        return;
    if (const Contact *contact = m_contactsModel.contactAt(index))
        editContact(Contact(*contact), index.row());
}

void MainWindow::miNewContact()
{
    editContact(Contact(), -1);
}

void MainWindow::miContactEdit()
{
    const QModelIndexList rows = m_treeContacts->selectionModel()->selectedRows();
    // Editing needs exactly one selected row.
    if (rows.size() == 1)
        onContactsTreeItemDoubleClicked(rows.first());
}

void MainWindow::miContactDel()
{
    if (hasSelectedContacts() && askYesNo(tr("IDS_CONFIRM_DEL_SELECTIONS")))
        deleteContacts(selectedContacts());
}

void MainWindow::miContactSetGroup()
{
    const NavigationSelection selection = currentSelection();
    if (!selection.dbNode)
        return;
    LocalDb &store = *selection.dbNode->store;
    GroupForm form(store, this);
    if (!form.choose())
        return;

    try {
        LocalDbTransaction transaction(store);
        qint64 groupId = form.chosenId();
        QString name = form.chosenName();
        // Id 0 with a name picks a group by its text; id 0 with no name clears the group of each
        // selected contact.
        if (!name.isEmpty() && groupId == 0) {
            groupId = store.groupIdForName(name);
            // The name may differ from the stored group's in letter case: members carry the
            // group's own name.
            for (const ContactGroup &group : store.listGroups()) {
                if (group._id == groupId)
                    name = group.name;
            }
        }
        // Each selected contact gets the same group, or loses its group when the id is still 0.
        for (const Contact &contact : selectedContacts()) {
            if (groupId != 0)
                store.setContactGroup(contact._id, groupId, name);
            else
                store.clearContactGroup(contact._id);
        }
        transaction.commit();
    } catch (const std::exception &e) {
        showError(errorText(e));
        return;
    }
    // Reloading the node refreshes its groups and the contact list.
    showStoreNode(selection.dbNode);
    showInformation(tr("IDS_UPDATE_GROUP_SUC"));
}

void MainWindow::miTreeDel()
{
    const NavigationSelection selection = currentSelection();
    ItemModelMainTree::DBItemNode *node = selection.dbNode;
    if (!node)
        return;

    // A selected group is deleted with its members: the members go first, through deleteContacts,
    // and then the group itself.
    if (selection.groupNode) {
        if (!askYesNo(tr("IDS_CONFIRM_DEL_GROUP")))
            return;
        const qint64 groupId = selection.groupNode->group._id;
        const std::shared_ptr<LocalDb> store = node->store;
        QList<Contact> members;
        try {
            members = store->listContacts(groupId, QString());
        } catch (const std::exception &e) {
            showError(errorText(e));
            return;
        }
        // When the members cannot be deleted, the group stays.
        if (!deleteContacts(members))
            return;
        try {
            store->deleteGroup(groupId);
        } catch (const std::exception &e) {
            showError(errorText(e));
            return;
        }
        showStoreNode(node);
    } else if (node->kind == ItemModelMainTree::KindLocalDb) {
        if (!askYesNo(tr("IDS_CONFIRM_DEL_LOCALDB")))
            return;
        // The node leaves the tree only after its file has been closed and removed.
        if (!node->store->closeAndRemove()) {
            showError(tr("IDS_DELETE_LOCALDB_ERROR"));
            return;
        }
        ItemModelMainTree::ItemNode *root = m_treeModel.localDbRoot();
        for (int row = 0; row < root->childCount(); ++row) {
            if (root->child(row) == node) {
                m_treeModel.removeChildAt(root, row);
                break;
            }
        }
        showInformation(tr("IDS_DELETE_LOCALDB_SUC"));
    } else if (isEditableStore(node)) {
        if (!askYesNo(tr("IDS_CONFIRM_CLEAR_IOS_CONTACTS")))
            return;
        QList<Contact> all;
        try {
            // Group id 0 lists every contact in the phone's store.
            all = node->store->listContacts(0, QString());
        } catch (const std::exception &e) {
            showError(errorText(e));
            return;
        }
        deleteContacts(all);
    }
}

void MainWindow::miFileDelete()
{
    if (hasSelectedContacts())
        miContactDel();
    else
        miTreeDel();
}
