#include "devicelink/iossynctodevicethread.h"

#include "devicelink/iosrecordwriter.h"
#include "devicelink/iossyncsession.h"
#include "devicelink/plistnode.h"
#include "reporting/jobreporter.h"
#include "store/localdb.h"

#include <QDateTime>
#include <QRegularExpression>

#include <exception>
#include <memory>

namespace {

// Kinds the phone keeps in the contact record itself rather than in item records.
bool writesContactLevelData(const EntityMap &written)
{
    for (const int type : {pim::ENTITY_NAME, pim::ENTITY_PHOTO, pim::ENTITY_NOTE,
                           pim::ENTITY_ORGANIZATION, pim::ENTITY_NICKNAME}) {
        if (!written.value(type).isEmpty())
            return true;
    }
    return hasBirthday(written.value(pim::ENTITY_EVENT));
}

int phasePercent(int done, int total, int base)
{
    return static_cast<int>(static_cast<double>(done) / total * 33 + base);
}

} // namespace

IOSSyncToDeviceThread::IOSSyncToDeviceThread(const QString &udid, LocalDb *db,
                                             const QList<Contact> &contacts,
                                             JobReporter *reporter)
    : m_udid(udid), m_db(db), m_contacts(contacts), m_reporter(reporter)
{}

void IOSSyncToDeviceThread::run()
{
    m_reporter->progress(tr("IDS_SENDING_CONTACTS"), 0);

    Pending pending;
    std::unique_ptr<IOSSyncSession> session;
    try {
        LocalDbTransaction transaction(*m_db);
        if (!mergeAll(pending))
            return;
        if (!pending.personList.isEmpty() || !pending.changes.isEmpty()) {
            const IOSSyncAnchors anchors{QStringLiteral("com.apple.Contacts"),
                                         QStringLiteral("---"),
                                         QDateTime::currentDateTime().toString(Qt::ISODate)};
            session = std::make_unique<IOSSyncSession>(m_udid, anchors);
            session->connect();
            session->ping();
            if (!sendContactRecords(*session, pending) || !sendItemRecords(*session, pending))
                return;
        }
        transaction.commit();
    } catch (const std::exception &e) {
        m_reporter->fail(QString::fromUtf8(e.what()));
        return;
    }

    const QString tips = pending.merged > 0
                             ? tr("IDS_SUC_TRANSFER_%1_CONTACTS_TO_IOS_MERGED_%2")
                                   .arg(pending.processed - pending.merged)
                                   .arg(pending.merged)
                             : tr("IDS_SUC_TRANSFER_%1_CONTACTS_TO_IOS").arg(pending.processed);
    m_reporter->succeed(tips);
}

bool IOSSyncToDeviceThread::mergeAll(Pending &pending)
{
    const int total = static_cast<int>(m_contacts.size());
    for (const Contact &contact : m_contacts) {
        if (m_reporter->isCancelled())
            return false;
        ++pending.processed;
        m_reporter->progress(tr("IDS_MERGING_CONTACTS"), phasePercent(pending.processed, total, 0),
                       tr("Contacts:%1/%2").arg(pending.processed).arg(total));
        Contact target;
        bool isMerged = false;
        const EntityMap written = m_db->mergeContact(contact, target, isMerged);
        if (isMerged)
            ++pending.merged;
        if (written.isEmpty())
            continue;
        pending.contactDeviceIds.insert(target._id, target.src_id);
        pending.changes.insert(target._id, written);
        // A contact the phone does not know yet needs its contact record even when no
        // contact-level data was written: its items name it, and would otherwise be lost.
        if (target.src_id.isEmpty() || writesContactLevelData(written))
            pending.personList.append(target);
    }
    return true;
}

bool IOSSyncToDeviceThread::sendContactRecords(IOSSyncSession &session, Pending &pending)
{
    static const QRegularExpression temporaryContactId(QStringLiteral("^-(\\d+)$"));
    const int total = static_cast<int>(pending.personList.size());
    for (int first = 0; first < total; first += kBatchSize) {
        if (m_reporter->isCancelled())
            return false;
        PlistNode batch = PlistNode::newDict();
        const int end = qMin(first + kBatchSize, total);
        for (int i = first; i < end; ++i)
            makePersonRecord(batch, pending.personList.at(i));
        const QMap<QString, QString> remap = session.processChanges(batch, true);
        for (auto it = remap.cbegin(); it != remap.cend(); ++it) {
            const QRegularExpressionMatch match = temporaryContactId.match(it.key());
            if (!match.hasMatch())
                continue;
            const qint64 contactId = static_cast<qint64>(match.captured(1).toULongLong());
            qDebug("IOS Sync, cid:%lld => %s", contactId, it.value().toLocal8Bit().constData());
            m_db->setContactSrcId(contactId, it.value());
            pending.contactDeviceIds.insert(contactId, it.value());
        }
        m_reporter->progress(tr("IDS_SEND_CHANGES_TO_IOS"), phasePercent(end, total, 33));
    }
    return true;
}

bool IOSSyncToDeviceThread::sendItemRecords(IOSSyncSession &session, Pending &pending)
{
    static const QRegularExpression temporaryItemId(QStringLiteral("\\d+/\\d+/\\-(\\d+)"));
    const QList<qint64> contactIds = pending.changes.keys();
    const int total = static_cast<int>(contactIds.size());
    for (int first = 0; first < total; first += kBatchSize) {
        if (m_reporter->isCancelled())
            return false;
        PlistNode batch = PlistNode::newDict();
        const int end = qMin(first + kBatchSize, total);
        for (int i = first; i < end; ++i) {
            const qint64 contactId = contactIds.at(i);
            const QString deviceId = pending.contactDeviceIds.value(contactId);
            const EntityMap &written = pending.changes[contactId];
            for (auto kind = written.cbegin(); kind != written.cend(); ++kind) {
                for (const Entity &entity : kind.value())
                    makeEntityRecord(batch, deviceId, kind.key(), -entity._id, entity);
            }
        }
        const QMap<QString, QString> remap = session.processChanges(batch, true);
        for (auto it = remap.cbegin(); it != remap.cend(); ++it) {
            const QRegularExpressionMatch match = temporaryItemId.match(it.key());
            if (!match.hasMatch())
                continue;
            qDebug("IOS Sync, ent:%s => %s", it.key().toLocal8Bit().constData(),
                   it.value().toLocal8Bit().constData());
            m_db->setEntitySrcId(static_cast<qint64>(match.captured(1).toULongLong()), it.value());
        }
        m_reporter->progress(tr("IDS_SEND_CHANGES_TO_IOS"), phasePercent(end, total, 67));
    }
    return true;
}
