/*
 * Runs one contact import on its own thread. run() gets an importer for the kind and opens the
 * file. It then pulls contacts one by one and merges each into the database inside a single
 * LocalDbTransaction, counting added and merged contacts for the success message. Only the vCard
 * kind has an importer here; any other kind fails the job with an empty message.
 */
#include "fileexchange/importcontactstolocalthread.h"

#include "fileexchange/vcardimport.h"
#include "reporting/jobreporter.h"
#include "store/localdb.h"

#include <exception>

ImportContactsToLocalThread::ImportContactsToLocalThread(const QString &path, int kind,
                                                         LocalDb *db, JobReporter *reporter,
                                                         QObject *parent)
    : QThread(parent), m_path(path), m_kind(kind), m_db(db), m_reporter(reporter)
{}

std::unique_ptr<AbsImport> ImportContactsToLocalThread::makeImporter(int kind)
{
    switch (kind) {
    case KindVCard:
        return std::make_unique<VCardImport>();
    default:
        // KindCsv joins here with the CSV importer.
        return nullptr;
    }
}

void ImportContactsToLocalThread::run()
{
    const std::unique_ptr<AbsImport> importer = makeImporter(m_kind);
    if (!importer) {
        m_reporter->fail(QString());
        return;
    }
    try {
        // An open failure is reported before any transaction starts, so the database is not
        // touched.
        importer->open(m_path);
    } catch (const std::exception &e) {
        m_reporter->fail(QString::fromUtf8(e.what()));
        return;
    }

    int added = 0;
    int merged = 0;
    try {
        LocalDbTransaction transaction(*m_db);
        // count() is read once as the progress total; the first of four contacts reports 1/4*100 =
        // 25 percent.
        const int total = importer->count();
        int handled = 0;
        while (importer->hasNext()) {
            if (m_reporter->isCancelled()) {
                // Leaving the scope rolls the transaction back: nothing of this import stays.
                importer->close();
                return;
            }
            const int number = handled + 1;
            m_reporter->progress(tr("IDS_IMPORTING_CONTACTS_TO_DB"),
                                 static_cast<int>(static_cast<double>(number) / total * 100),
                                 tr("Contacts:%1/%2").arg(number).arg(total));
            const Contact contact = importer->next();
            // A contact without a full name still advances the progress count but adds to neither
            // counter.
            if (!contact.full_name.isEmpty()) {
                Contact stored;
                bool wasMerged = false;
                m_db->mergeContact(contact, stored, wasMerged);
                // wasMerged tells whether an existing contact took the data; stored is not used
                // afterwards.
                ++(wasMerged ? merged : added);
            }
            handled = number;
        }
        importer->close();
        transaction.commit();
    } catch (const std::exception &e) {
        m_reporter->fail(QString::fromUtf8(e.what()));
        return;
    }
    m_reporter->succeed(merged > 0
                            ? tr("IDS_SUC_IMPORT_%1_CONTACTS_TO_DB_%2_MERGED").arg(added).arg(merged)
                            : tr("IDS_SUC_IMPORT_%1_CONTACTS_TO_DB").arg(added));
}
