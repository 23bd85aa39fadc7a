/*
 * Downloads every contact of a phone into a freshly recreated cache. The cache and its record
 * handler are set up first; then the session connects, and getAllRecords feeds the phone's records
 * to the handler inside one transaction. Each stage reports its own failure, and the first two add
 * a prefix naming the stage.
 */
#include "devicelink/iossynctopcthread.h"

#include "devicelink/iossynccontacthandler.h"
#include "devicelink/iossyncsession.h"
#include "reporting/jobreporter.h"
#include "store/localdb.h"

#include <QDateTime>

#include <exception>
#include <memory>

IOSSyncToPCThread::IOSSyncToPCThread(const QString &udid, LocalDb *db, JobReporter *reporter)
    : m_db(db), m_udid(udid), m_reporter(reporter)
{}

void IOSSyncToPCThread::run()
{
    const auto fail = [this](const QString &message) { m_reporter->fail(message); };

    m_reporter->progress(tr("IDS_RECEIVING_CONTACTS_FROM_IOS"), 99);

    std::unique_ptr<IOSSyncContactHandler> handler;
    try {
        m_db->createFromTemplate();
        handler = std::make_unique<IOSSyncContactHandler>(m_db);
    } catch (const std::exception &e) {
        fail(QStringLiteral("Create db file failed:") + QString::fromUtf8(e.what()));
        return;
    }

    const IOSSyncAnchors anchors{QStringLiteral("com.apple.Contacts"), QStringLiteral("---"),
                                 QDateTime::currentDateTime().toString(Qt::ISODate)};
    IOSSyncSession session(m_udid, anchors);
    try {
        session.connect();
    } catch (const std::exception &e) {
        fail(QStringLiteral("Protocol error:") + QString::fromUtf8(e.what()));
        return;
    }
    // Set only once the connection has succeeded, so deviceName() stays empty when it failed.
    m_deviceName = session.deviceName();

    try {
        LocalDbTransaction transaction(*m_db);
        session.getAllRecords(*handler);
        // Committed only when the whole download went through.
        transaction.commit();
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        return;
    }
    m_reporter->succeed();
}
