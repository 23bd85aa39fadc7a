// Phones coming and going: the device-event subscription, the arrival sequence that loads a
// phone's contacts into its cache, and the removal of its node.

#include "app/mainwindow.h"

#include "app/models/mytreeview.h"
#include "devicelink/iosdevicelist.h"
#include "devicelink/iossyncsettings.h"
#include "devicelink/iossynctopcthread.h"
#include "dialogkit/messagebox.h"
#include "dialogkit/modalseam.h"
#include "dialogkit/progressform.h"
#include "dialogkit/stylesheet.h"
#include "dialogkit/winmovable.h"
#include "platform/platform.h"
#include "reporting/jobreporter.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"

#include <libimobiledevice/libimobiledevice.h>

#include <QDir>
#include <QMessageBox>
#include <QMetaObject>

#include <exception>
#include <memory>

namespace {

// Runs on libimobiledevice's event thread: it touches nothing of the window and only posts the
// event to the window's thread. A "paired" event changes nothing the window shows.
void postDeviceEvent(const idevice_event_t *event, void *window)
{
    auto *target = static_cast<MainWindow *>(window);
    const QString udid = QString::fromUtf8(event->udid);
    if (event->event == IDEVICE_DEVICE_ADD)
        QMetaObject::invokeMethod(target, [target, udid] { target->iosDeviceConnected(udid); });
    else if (event->event == IDEVICE_DEVICE_REMOVE)
        QMetaObject::invokeMethod(target, [target, udid] { target->iosDeviceDisconnected(udid); });
}

} // namespace

void MainWindow::subscribeDeviceEvents()
{
    m_subscribed = idevice_event_subscribe(&postDeviceEvent, this) == IDEVICE_E_SUCCESS;
}

void MainWindow::unsubscribeDeviceEvents()
{
    if (m_subscribed)
        idevice_event_unsubscribe();
    m_subscribed = false;
}

void MainWindow::showConnectionTips()
{
    QMessageBox box(QMessageBox::Information, QObject::tr("Merivane"),
                    tr("IDS_IPHONE_CONNECTIONS_CONTACTS_SYNC_TIPS"), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ConnectionTips"));
    box.setTextFormat(Qt::RichText);
    WinMovable mover(&box);
    box.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    box.setStyleSheet(loadStyleSheet() + QStringLiteral("\r\nQMessageBox{background:#FAFAFA;}"));
    execDialog(box);
}

void MainWindow::checkContactSyncSettings(const QString &udid)
{
    IOSSyncSettings::ContactSync contactSync = IOSSyncSettings::ContactSync::NotSet;
    bool inICloud = false;
    try {
        const IOSSyncSettings settings(udid);
        contactSync = settings.contactSync();
        inICloud = settings.contactsInICloud();
    } catch (const std::exception &) {
        // A phone that cannot be reached now (locked, not trusted yet) fails its load the same
        // way, and the load's error box says what to do.
        return;
    }

    if (contactSync == IOSSyncSettings::ContactSync::Disabled &&
        !m_askedContactSync.contains(udid)) {
        m_askedContactSync.insert(udid);
        // The answer may take a while: the settings are opened again to change them.
        if (askYesNo(tr("IDS_ALLOW_CONTACT_SYNC_WITH_THIS_COMPUTER"))) {
            try {
                IOSSyncSettings(udid).allowContactSync();
            } catch (const std::exception &e) {
                showError(QString::fromUtf8(e.what()));
            }
        }
    }
    if (inICloud)
        showInformation(tr("IDS_IOS_CONTACTS_IN_ICLOUD"));
}

void MainWindow::iosDeviceConnected(const QString &devId)
{
    if (!isAcceptableUdid(devId)) {
        showError(tr("A device was ignored because its identifier is not valid: a device "
                     "identifier holds only letters, digits and \"-\"."));
        return;
    }
    if (m_busyPhones.contains(devId)) {
        m_arrivedWhileBusy.insert(devId);
        return;
    }

    showConnectionTips();
    checkContactSyncSettings(devId);

    const QDir cacheFolder(QDir(applicationDataDir()).filePath(QStringLiteral("ios_cache")));
    auto store = std::make_shared<LocalDb>(cacheFolder.filePath(devId),
                                           std::make_shared<IOSContactCombineRule>());
    try {
        // A folder that cannot be made fails the copy below, which says why.
        makePrivatePath(cacheFolder.path());
        store->createFromTemplate();
    } catch (const std::exception &e) {
        showError(QString::fromUtf8(e.what()));
        return;
    }

    iosDeviceDisconnected(devId);

    ProgressForm form;
    JobReporter reporter;
    IOSSyncToPCThread job(devId, store.get(), &reporter);
    const bool loaded = runPhoneJob(devId, job, reporter, form);

    if (loaded) {
        // A phone without a name is shown by its identifier.
        const QString caption = job.deviceName().isEmpty() ? devId : job.deviceName();
        ItemModelMainTree::DBItemNode *node =
            m_treeModel.addDeviceNode(store, caption, devId, ItemModelMainTree::SubtypeIPhone);
        try {
            m_treeModel.reloadGroups(node);
        } catch (const std::exception &e) {
            showError(QString::fromUtf8(e.what()));
        }
        const QModelIndex index = m_treeModel.indexOfNode(node);
        m_treeMain->expand(index);
        m_treeMain->setCurrentIndex(index);
    }

    arriveAgainIfDeferred(devId);
}

bool MainWindow::runPhoneJob(const QString &udid, QThread &job, JobReporter &reporter,
                             ProgressForm &form)
{
    m_busyPhones.insert(udid);
    const bool succeeded = runJob(job, reporter, form);
    m_busyPhones.remove(udid);
    return succeeded;
}

void MainWindow::arriveAgainIfDeferred(const QString &udid)
{
    if (m_arrivedWhileBusy.remove(udid))
        QMetaObject::invokeMethod(
            this, [this, udid] { iosDeviceConnected(udid); }, Qt::QueuedConnection);
}

void MainWindow::iosDeviceDisconnected(const QString &devId)
{
    m_treeModel.removeDeviceNode(devId);
    // The transfers to phones depend on how many phones are left.
    updateActions(currentSelection());
}
