#include "devicelink/iossynctopcthread.h"

#include "app/dialogs/progressform.h"
#include "devicelink/iossynccontacthandler.h"
#include "devicelink/iossyncsession.h"
#include "store/localdb.h"

#include <QDateTime>
#include <QMetaObject>

#include <exception>
#include <memory>

IOSSyncToPCThread::IOSSyncToPCThread(const QString &udid, LocalDb *db, ProgressForm *form)
    : db(db), udid(udid), form(form)
{}

void IOSSyncToPCThread::run()
{
    const auto fail = [this](const QString &message) {
        QMetaObject::invokeMethod(form, "errorOccurred", Q_ARG(QString, message));
    };

    QMetaObject::invokeMethod(form, "updateProgress",
                              Q_ARG(QString, tr("IDS_RECEIVING_CONTACTS_FROM_IOS")), Q_ARG(int, 99),
                              Q_ARG(QString, QString()));

    std::unique_ptr<IOSSyncContactHandler> handler;
    try {
        db->createFromTemplate();
        handler = std::make_unique<IOSSyncContactHandler>(db);
    } catch (const std::exception &e) {
        fail(QStringLiteral("Create db file failed:") + QString::fromUtf8(e.what()));
        return;
    }

    const IOSSyncAnchors anchors{QStringLiteral("com.apple.Contacts"), QStringLiteral("---"),
                                 QDateTime::currentDateTime().toString(Qt::ISODate)};
    IOSSyncSession session(udid, anchors);
    try {
        session.connect();
    } catch (const std::exception &e) {
        fail(QStringLiteral("Protocol error:") + QString::fromUtf8(e.what()));
        return;
    }
    m_deviceName = session.deviceName();

    try {
        LocalDbTransaction transaction(*db);
        session.getAllRecords(*handler);
        transaction.commit();
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        return;
    }
    QMetaObject::invokeMethod(form, "succeed", Q_ARG(QString, QString()));
}
