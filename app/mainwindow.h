#pragma once

#include "app/models/itemmodelcontacts.h"
#include "app/models/itemmodelmaintree.h"
#include "store/contact.h"

#include <QList>
#include <QMainWindow>
#include <QSet>
#include <QString>

class ContactDisplayer;
class LocalDb;
class MyTreeView;
class JobReporter;
class ProgressForm;
class QAction;
class QItemSelection;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QSplitter;
class QThread;
class QToolButton;

// What the navigation tree's current item means to the commands: the item itself, the store it
// belongs to (a device or local database node) and the group it stands for, each null when absent.
struct NavigationSelection
{
    ItemModelMainTree::ItemNode *currentNode = nullptr;
    ItemModelMainTree::DBItemNode *dbNode = nullptr;
    ItemModelMainTree::GroupItemNode *groupNode = nullptr;
};

// The single main window: the navigation tree of phones and local databases, the contact list of
// the chosen store with its search box, and the chosen contact's details. It owns both models and
// reacts to phones being plugged in and out.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    NavigationSelection currentSelection() const;
    // Shows `contacts` in the list, updates the total line and makes the first row current.
    void fillContactList(const QList<Contact> &contacts);

public slots:
    void iosDeviceConnected(const QString &devId);
    void iosDeviceDisconnected(const QString &devId);

    void onMainTreeItemSelected(const QItemSelection &selected, const QItemSelection &deselected);
    void onMainTreeItemClicked(const QModelIndex &index);
    void onContactsTreeItemSelected(const QItemSelection &selected,
                                    const QItemSelection &deselected);
    void onBtnSearchPressed();
    void treeCreateContextMenu();
    void contactCreateContextMenu();

    void miContactBackup();
    void miOpenFolder();
    void miTreeBackup();
    void miTreeUnmount();
    void miFileBackup();
    void miHelpHelp();
    void miHelpFeedback();
    void miHelpAbout();
    void miFileI2I();
    void miTreeI2I();
    void miContactI2I();
    void miFileDB2I();
    void miTreeDB2I();
    void miContactDB2I();
    void miContactExport();
    void miContactPrint();
    void miTreeExport();
    void miTreePrint();
    void miFileExport();
    void miFilePrint();
    void miImport();
    void miFromiTunes();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    using Slot = void (MainWindow::*)();

    void buildWidgets();
    void buildMenusAndToolBar();
    // A command's action, named by its text identifier; disabled for good when `slot` is null.
    QAction *newAction(const char *textId, const QString &icon, Slot slot);
    // Enables an action made by newAction() when `enabled` and its command exists.
    void enableAction(QAction *action, bool enabled);
    QMenu *newContextMenu();
    // An entry without a slot is shown disabled.
    void addContextEntry(QMenu *menu, const char *textId, const QString &icon, Slot slot,
                         bool enabled = true);
    void subscribeDeviceEvents();
    void unsubscribeDeviceEvents();
    void showConnectionTips();
    // Before a phone is loaded: offers to allow contact sync where the phone turned it off, and
    // says so when the phone keeps its contacts in iCloud.
    void checkContactSyncSettings(const QString &udid);
    void loadVirtualDevices();
    void loadLocalDatabases();
    void updateActions(const NavigationSelection &selection);

    // Shared steps of the commands.
    QList<Contact> selectedContacts() const;
    // The contacts of the selected store or group; shows the error and returns false when the
    // store cannot be read or nothing is selected.
    bool readStoreContacts(const NavigationSelection &selection, QList<Contact> &contacts) const;
    ItemModelMainTree::DBItemNode *chooseLocalDb(const QString &proposedName);
    void backupContacts(const QList<Contact> &contacts, const QString &proposedName);
    void transferToDevice(const QList<Contact> &contacts, const QString &excludedId);
    void showStoreNode(ItemModelMainTree::DBItemNode *node);
    // Asks for a file and its type and writes `contacts` there.
    void exportContacts(const QList<Contact> &contacts);
    // Shows `contacts` as cards in a print preview.
    void printContacts(const QList<Contact> &contacts);
    // Closes and deletes a local database and takes its node out of the tree.
    void removeLocalDbNode(ItemModelMainTree::DBItemNode *node);
    void reloadDevice(ItemModelMainTree::DBItemNode *node);
    bool runPhoneJob(const QString &udid, QThread &job, JobReporter &reporter, ProgressForm &form);
    void arriveAgainIfDeferred(const QString &udid);
    bool hasSelectedContacts() const;
    int iPhoneCount() const;

    ItemModelMainTree m_treeModel;
    ItemModelContacts m_contactsModel;

    QSplitter *m_splitter = nullptr;
    MyTreeView *m_treeMain = nullptr;
    QLineEdit *m_txtKeyword = nullptr;
    QToolButton *m_btnSearch = nullptr;
    QLabel *m_lbDisplayKeyword = nullptr;
    MyTreeView *m_treeContacts = nullptr;
    QLabel *m_lbTotal = nullptr;
    ContactDisplayer *m_wdContactInfo = nullptr;

    // The File actions that follow the navigation selection.
    QAction *m_actBackup = nullptr;
    QAction *m_actI2I = nullptr;
    QAction *m_actDB2I = nullptr;
    QAction *m_actExport = nullptr;
    QAction *m_actPrint = nullptr;
    QAction *m_actNewContact = nullptr;
    QAction *m_actDelete = nullptr;

    bool m_subscribed = false;
    bool m_clearingTreeSelection = false;
    // Phones whose cache a job is writing (a load or a transfer), and those of them that arrived
    // again meanwhile: such an arrival runs once the job has ended, so that two jobs never write
    // one cache file.
    QSet<QString> m_busyPhones;
    QSet<QString> m_arrivedWhileBusy;
    // Phones whose user was asked whether to allow contact sync: asked once per run, whatever
    // the answer, since a phone arrives again after every transfer.
    QSet<QString> m_askedContactSync;
};
