// The window's file import command: a vCard or CSV file into a local database.

#include "app/mainwindow.h"

#include "dialogkit/modalseam.h"
#include "dialogkit/progressform.h"
#include "fileexchange/absimport.h"
#include "fileexchange/importcontactstolocalthread.h"
#include "reporting/jobreporter.h"
#include "store/localdb.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <utility>

// Asks for a vCard or CSV file, lets the user pick a local database for it, and runs the import
// job under a progress form. On success the target store is shown; on failure a database created
// only for this import is closed, removed and taken out of the tree again. A file type is offered
// only when makeImporter returns something for its kind, so a filter's position in filters always
// matches its entry in types.
void MainWindow::miImport()
{
    // The file types offered, each with the kind the import job reads it as; a kind appears
    // once an importer for it exists.
    QList<std::pair<QString, int>> types;
    const std::pair<QString, int> known[] = {
        {tr("VCard Files(*.vcf)"), ImportContactsToLocalThread::KindVCard},
        {tr("CSV Files(*.csv)"), ImportContactsToLocalThread::KindCsv}};
    QStringList filters;
    for (const auto &type : known) {
        if (ImportContactsToLocalThread::makeImporter(type.second)) {
            types.append(type);
            filters.append(type.first);
        }
    }

    QFileDialog dialog(this, QString(), QDir::homePath(), filters.join(QStringLiteral(";;")));
    dialog.setObjectName(QStringLiteral("ImportFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    // The chosen filter's position selects the kind from types, which holds the same entries in
    // the same order as filters; a filter that is not found gives -1 and ends the command.
    const int position = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    if (path.isEmpty() || position < 0)
        return;
    const int kind = types.at(position).second;

    // The local databases present before chooseLocalDb are recorded, so a target missing from this
    // list is known to be one that the choice has just created.
    QList<ItemModelMainTree::ItemNode *> before;
    ItemModelMainTree::ItemNode *root = m_treeModel.localDbRoot();
    for (int row = 0; row < root->childCount(); ++row)
        before.append(root->child(row));
    ItemModelMainTree::DBItemNode *target = chooseLocalDb(QFileInfo(path).fileName());
    if (!target)
        return;
    const bool created = !before.contains(target);

    bool imported = false;
    {
        // The form, reporter and job live only in this block, so all three are destroyed before
        // the tree is changed below.
        ProgressForm form(tr("IDS_STARTING_IMPORT_CONTACTS_FROM_FILE"));
        JobReporter reporter;
        ImportContactsToLocalThread job(path, kind, target->store.get(), &reporter, this);
        imported = runJob(job, reporter, form);
    }
    if (imported)
        showStoreNode(target);
    else if (created)
        removeLocalDbNode(target);
}

void MainWindow::removeLocalDbNode(ItemModelMainTree::DBItemNode *node)
{
    // The store is closed and removed before its node is erased, because erasing the node destroys
    // it along with its share of the store.
    node->store->closeAndRemove();
    ItemModelMainTree::ItemNode *root = m_treeModel.localDbRoot();
    m_treeModel.removeChildAt(root, root->rowOf(node));
    m_treeModel.refreshLayout();
}
