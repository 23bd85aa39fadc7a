/*
 * Copies a list of contacts into the local database inside one transaction. mergeContact merges
 * each one into a matching stored contact where it finds one, and progress is reported per contact
 * through the JobReporter. Cancellation, checked between contacts and inside a merge, ends the
 * loop but still commits what was done. Any std::exception ends with fail() before commit is
 * reached; otherwise the added and merged counts are stored and reported in the success tips.
 */
#include "store/backupcontactstolocalthread.h"

#include "reporting/jobreporter.h"
#include "store/localdb.h"

#include <exception>

BackupContactsToLocalThread::BackupContactsToLocalThread(const QList<Contact> &contacts,
                                                         LocalDb *db, JobReporter *reporter,
                                                         QObject *parent)
    : QThread(parent), m_contacts(contacts), m_db(db), m_reporter(reporter)
{}

void BackupContactsToLocalThread::run()
{
    const int total = static_cast<int>(m_contacts.size());
    int done = 0;
    int merged = 0;
    // Asked within a contact too: one of many thousand entities takes a while to merge.
    const auto cancelled = [this] { return m_reporter->isCancelled(); };
    try {
        LocalDbTransaction transaction(*m_db);
        for (const Contact &contact : m_contacts) {
            if (m_reporter->isCancelled())
                break;
            ++done;
            // Example: the 1st of 3 contacts gives 33, the 3rd gives 100. An empty list never
            // enters the loop, so total is never a divisor of zero here.
            const int percent = static_cast<int>(static_cast<double>(done) / total * 100);
            m_reporter->progress(tr("IDS_IMPORTING_CONTACTS_TO_LOCALDB"), percent,
                                 tr("Contacts:%1/%2").arg(done).arg(total));
            Contact target;
            bool isMerged = false;
            try {
                m_db->mergeContact(contact, target, isMerged, cancelled);
            } catch (const MergeCancelled &) {
                // The contact was already counted for its progress report; taking it back keeps
                // m_added and the tips to contacts actually written.
                --done; // nothing of it was written
                break;
            }
            if (isMerged)
                ++merged;
        }
        transaction.commit();
    } catch (const std::exception &e) {
        m_reporter->fail(QString::fromUtf8(e.what()));
        return;
    }

    // Contacts processed but not merged were added as new: 10 processed with 3 merged gives 7
    // added.
    m_added = done - merged;
    m_merged = merged;
    const QString tips =
        merged > 0 ? tr("IDS_SUC_IMPORT_%1_TO_LOCALDB_%2_MERGED").arg(done - merged).arg(merged)
                   : tr("IDS_SUC_IMPORT_%1_TO_LOCALDB").arg(done);
    m_reporter->succeed(tips);
}
