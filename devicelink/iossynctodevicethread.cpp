/*
 * Uploads a list of contacts to a phone in three phases that share one Pending: mergeAll merges
 * each contact into the cache and records what it wrote, sendContactRecords sends contact records,
 * then sendItemRecords sends item records. Contact records must go first, because new contacts get
 * the phone's identifiers only in that phase, and items name their holders by those identifiers.
 * Every cache write, both the merges and the identifiers the phone assigns, sits in one
 * transaction that is committed only after both phases. Progress runs 0–33 while merging, 33–66
 * for contacts and 67–100 for items.
 */
#include "devicelink/iossynctodevicethread.h"

#include "devicelink/ioscacheupdate.h"
#include "devicelink/iosrecordformat.h"
#include "devicelink/iosrecordwriter.h"
#include "devicelink/iossyncsession.h"
#include "devicelink/plistnode.h"
#include "reporting/jobreporter.h"
#include "store/localdb.h"

#include <QDateTime>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

// Kinds the phone keeps in the contact record itself rather than in item records.
bool writesContactLevelData(const EntityMap &written)
{
    // True when the merge wrote any of these kinds, or events that hasBirthday accepts; only then
    // does a contact the phone already knows get a fresh contact record.
    for (const int type : {pim::ENTITY_NAME, pim::ENTITY_PHOTO, pim::ENTITY_NOTE,
                           pim::ENTITY_ORGANIZATION, pim::ENTITY_NICKNAME}) {
        if (!written.value(type).isEmpty())
            return true;
    }
    return hasBirthday(written.value(pim::ENTITY_EVENT));
}

// Kinds the phone keeps in item records of their own.
bool isItemKind(int kind)
{
    // A kind counts as an item kind exactly when iosrecord names an item entity for it.
    return !iosrecord::itemEntityName(kind).isEmpty();
}

// Takes the copy of a known item out of a contact's pending writes.
void removeItem(QList<Entity> &items, const QString &srcId)
{
    // Erases every entry carrying `srcId`, so an item moved to a later holder leaves nothing
    // behind at the earlier one.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&srcId](const Entity &e) { return e.src_id == srcId; }),
                items.end());
}

int phasePercent(int done, int total, int base)
{
    // Maps progress onto a 33-point band starting at `base`: 10 of 20 done with base 33 gives 0.5
    // * 33 + 33 = 49.5, truncated to 49. It is called only from loops that run when `total` is
    // above zero.
    return static_cast<int>(static_cast<double>(done) / total * 33 + base);
}

} // namespace

IOSSyncToDeviceThread::IOSSyncToDeviceThread(const QString &udid, LocalDb *db,
                                             const QList<Contact> &contacts, JobReporter *reporter)
    : m_udid(udid), m_db(db), m_contacts(contacts), m_reporter(reporter)
{}

void IOSSyncToDeviceThread::run()
{
    m_reporter->progress(tr("IDS_SENDING_CONTACTS"), 0);

    Pending pending;
    std::unique_ptr<IOSSyncSession> session;
    try {
        // Held for the whole run and committed only at the end; a cancel or a throw returns before
        // the commit, so nothing from this run is committed.
        LocalDbTransaction transaction(*m_db);
        if (!mergeAll(pending))
            return;
        // No session is opened when no merge wrote anything, so a list that changes nothing never
        // connects to the phone.
        if (!pending.personList.isEmpty() || !pending.changes.isEmpty()) {
            const IOSSyncAnchors anchors{QStringLiteral("com.apple.Contacts"),
                                         QStringLiteral("---"),
                                         QDateTime::currentDateTime().toString(Qt::ISODate)};
            session = std::make_unique<IOSSyncSession>(m_udid, anchors);
            session->connect();
            session->ping();
            // sendItemRecords reads the device identifiers that sendContactRecords stores. A false
            // return means a cancel, which ends the job with no report.
            if (!sendContactRecords(*session, pending) || !sendItemRecords(*session, pending))
                return;
        }
        transaction.commit();
    } catch (const std::exception &e) {
        m_reporter->fail(QString::fromUtf8(e.what()));
        return;
    }

    // Merged contacts are counted apart from the rest: 10 processed with 3 merged reports 7 and 3.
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
        // Counted before reporting, so the last contact reports the full band: 20 of 20 gives 33.
        ++pending.processed;
        m_reporter->progress(tr("IDS_MERGING_CONTACTS"), phasePercent(pending.processed, total, 0),
                             tr("Contacts:%1/%2").arg(pending.processed).arg(total));
        Contact target;
        bool isMerged = false;
        // mergeContact returns what it wrote, by kind; an empty map means this contact adds
        // nothing to the upload.
        const EntityMap written = m_db->mergeContact(contact, target, isMerged);
        if (isMerged)
            ++pending.merged;
        if (!written.isEmpty())
            recordMerge(pending, target, written);
    }
    return true;
}

void IOSSyncToDeviceThread::recordMerge(Pending &pending, const Contact &target,
                                        const EntityMap &written)
{
    // The src_id is empty for a contact the phone does not know; sendContactRecords later replaces
    // it with the identifier the phone assigns.
    pending.contactDeviceIds.insert(target._id, target.src_id);
    EntityMap &changes = pending.changes[target._id];
    for (auto kind = written.cbegin(); kind != written.cend(); ++kind) {
        const bool item = isItemKind(kind.key());
        for (const Entity &entity : kind.value()) {
            // Only items the phone already knows have holders to track; a new item (empty src_id)
            // belongs to this contact alone.
            if (item && !entity.src_id.isEmpty()) {
                const QPair<int, QString> key(kind.key(), entity.src_id);
                pending.holders.insert(key, updateItemCopies(*m_db, kind.key(), entity));
                // Written before through another holder: sent once, from here.
                const qint64 earlier = pending.knownItems.value(key, target._id);
                const auto earlierChanges = pending.changes.find(earlier);
                if (earlier != target._id && earlierChanges != pending.changes.end())
                    removeItem((*earlierChanges)[kind.key()], entity.src_id);
                pending.knownItems.insert(key, target._id);
            }
            // Several incoming contacts can merge into one stored contact and write the same
            // entity; keeping one entry per _id, with the later values, sends it once.
            QList<Entity> &list = changes[kind.key()];
            const auto same = std::find_if(list.begin(), list.end(), [&entity](const Entity &e) {
                return e._id == entity._id;
            });
            if (same != list.end())
                *same = entity;
            else
                list.append(entity);
        }
    }
    // Sent once, as the last merge left it. A contact the phone does not know yet needs its
    // contact record even when no contact-level data was written: its items name it, and would
    // otherwise be lost.
    const auto known = pending.personIndex.constFind(target._id);
    // A contact that is already listed takes its latest state in place and keeps its position.
    if (known != pending.personIndex.cend()) {
        pending.personList[*known] = target;
    } else if (target.src_id.isEmpty() || writesContactLevelData(written)) {
        pending.personIndex.insert(target._id, pending.personList.size());
        pending.personList.append(target);
    }
}

bool IOSSyncToDeviceThread::sendContactRecords(IOSSyncSession &session, Pending &pending)
{
    const int total = static_cast<int>(pending.personList.size());
    for (int first = 0; first < total; first += kBatchSize) {
        if (m_reporter->isCancelled())
            return false;
        PlistNode batch = PlistNode::newDict();
        QHash<QString, qint64> temporaryIds; // record identifier -> contact _id
        const int end = qMin(first + kBatchSize, total);
        for (int i = first; i < end; ++i) {
            const Contact &contact = pending.personList.at(i);
            // Contacts without a src_id are keyed by the temporary identifier their record
            // carries, so the phone's reply can be matched back to them.
            makePersonRecord(batch, contact);
            if (contact.src_id.isEmpty())
                temporaryIds.insert(personRecordId(contact), contact._id);
        }
        // The phone answers with the identifiers it assigned, keyed by the identifier each record
        // was sent under; replies for contacts that already had a src_id are skipped below.
        const QMap<QString, QString> remap = session.processChanges(batch, true);
        for (auto it = remap.cbegin(); it != remap.cend(); ++it) {
            const auto temporary = temporaryIds.constFind(it.key());
            if (temporary == temporaryIds.cend())
                continue;
            const qint64 contactId = *temporary;
            qDebug("IOS Sync, cid:%lld => %s", contactId, it.value().toLocal8Bit().constData());
            // Stored both in the cache and in Pending, so the item phase of this run can name the
            // new contact.
            m_db->setContactSrcId(contactId, it.value());
            pending.contactDeviceIds.insert(contactId, it.value());
        }
        // What the merges wrote into the contact record carries the record's identifier, as a
        // download gives it.
        for (int i = first; i < end; ++i) {
            const qint64 contactId = pending.personList.at(i)._id;
            const QString deviceId = pending.contactDeviceIds.value(contactId);
            const EntityMap written = pending.changes.value(contactId);
            for (auto kind = written.cbegin(); kind != written.cend(); ++kind) {
                for (const Entity &entity : kind.value()) {
                    // Only entities without a src_id that inContactRecord places in the contact
                    // record take the contact's identifier; a contact with no device identifier
                    // leaves them untouched.
                    if (entity.src_id.isEmpty() && !deviceId.isEmpty() &&
                        inContactRecord(kind.key(), entity))
                        m_db->setEntitySrcId(entity._id, deviceId);
                }
            }
        }
        m_reporter->progress(tr("IDS_SEND_CHANGES_TO_IOS"), phasePercent(end, total, 33));
    }
    return true;
}

bool IOSSyncToDeviceThread::sendItemRecords(IOSSyncSession &session, Pending &pending)
{
    // Every contact the merges wrote to, in ascending _id order, including those whose contact
    // record was not sent; a batch holds the items of up to 20 contacts, not 20 items.
    const QList<qint64> contactIds = pending.changes.keys();
    const int total = static_cast<int>(contactIds.size());
    for (int first = 0; first < total; first += kBatchSize) {
        if (m_reporter->isCancelled())
            return false;
        PlistNode batch = PlistNode::newDict();
        QHash<QString, qint64> temporaryIds; // record identifier -> entity _id
        const int end = qMin(first + kBatchSize, total);
        for (int i = first; i < end; ++i) {
            const qint64 contactId = contactIds.at(i);
            const QString deviceId = pending.contactDeviceIds.value(contactId);
            // A known item names every contact holding it; a new item, or one the cache names no
            // holder for, the contact it was written to.
            const auto holdersOf = [&pending, &deviceId](int kind, const Entity &item) {
                const QStringList holders = pending.holders.value(qMakePair(kind, item.src_id));
                return holders.isEmpty() ? QStringList{deviceId} : holders;
            };
            const EntityMap written = pending.changes.value(contactId);
            for (auto kind = written.cbegin(); kind != written.cend(); ++kind) {
                if (!isItemKind(kind.key()))
                    continue;
                for (const Entity &entity : kind.value()) {
                    const QString recordId = makeEntityRecord(batch, holdersOf(kind.key(), entity),
                                                              kind.key(), -entity._id, entity);
                    // An empty record identifier means makeEntityRecord added no record for this
                    // entity, so it is skipped.
                    if (recordId.isEmpty())
                        continue;
                    // The cache keeps the record exactly as it went into the batch.
                    keepItemAsSent(*m_db, kind.key(), entity, batch.value(recordId));
                    if (entity.src_id.isEmpty())
                        temporaryIds.insert(recordId, entity._id);
                }
            }
        }
        const QMap<QString, QString> remap = session.processChanges(batch, true);
        for (auto it = remap.cbegin(); it != remap.cend(); ++it) {
            const auto temporary = temporaryIds.constFind(it.key());
            if (temporary == temporaryIds.cend())
                continue;
            qDebug("IOS Sync, ent:%s => %s", it.key().toLocal8Bit().constData(),
                   it.value().toLocal8Bit().constData());
            m_db->setEntitySrcId(*temporary, it.value());
        }
        m_reporter->progress(tr("IDS_SEND_CHANGES_TO_IOS"), phasePercent(end, total, 67));
    }
    return true;
}
