#include "store/backupcontactstolocalthread.h"

#include "app/dialogs/progressform.h"
#include "store/localdb.h"

#include <QMetaObject>

#include <exception>

BackupContactsToLocalThread::BackupContactsToLocalThread(const QList<Contact> &contacts,
                                                         LocalDb *db, ProgressForm *form,
                                                         QObject *parent)
    : QThread(parent), contacts(contacts), db(db), form(form)
{}

void BackupContactsToLocalThread::run()
{
    const int total = static_cast<int>(contacts.size());
    int done = 0;
    int merged = 0;
    try {
        LocalDbTransaction transaction(*db);
        for (const Contact &contact : contacts) {
            if (form->isRejected())
                break;
            ++done;
            const int percent = static_cast<int>(static_cast<double>(done) / total * 100);
            QMetaObject::invokeMethod(
                form, "updateProgress", Q_ARG(QString, tr("IDS_IMPORTING_CONTACTS_TO_LOCALDB")),
                Q_ARG(int, percent), Q_ARG(QString, tr("Contacts:%1/%2").arg(done).arg(total)));
            Contact target;
            bool isMerged = false;
            db->mergeContact(contact, target, isMerged);
            if (isMerged)
                ++merged;
        }
        transaction.commit();
    } catch (const std::exception &e) {
        QMetaObject::invokeMethod(form, "errorOccurred",
                                  Q_ARG(QString, QString::fromUtf8(e.what())));
        return;
    }

    const QString tips =
        merged > 0 ? tr("IDS_SUC_IMPORT_%1_TO_LOCALDB_%2_MERGED").arg(done - merged).arg(merged)
                   : tr("IDS_SUC_IMPORT_%1_TO_LOCALDB").arg(done);
    QMetaObject::invokeMethod(form, "succeed", Q_ARG(QString, tips));
}
