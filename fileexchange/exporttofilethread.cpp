/*
 * Runs one contact export on its own thread. run() checks the format, calls exportContacts(), and
 * turns its outcome into a report: fail on an exception, nothing on cancel, and succeed otherwise.
 * exportContacts() picks the exporter for the format, then writes its header, one chunk per
 * contact, and its footer through a QSaveFile. It checks for cancel before each contact and
 * commits only after the footer.
 */
#include "fileexchange/exporttofilethread.h"

#include "fileexchange/exporterror.h"
#include "fileexchange/htmlexport.h"
#include "fileexchange/textexport.h"
#include "fileexchange/vcardexport.h"
#include "reporting/jobreporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <exception>
#include <memory>

namespace {

void write(QSaveFile &file, const QByteArray &bytes)
{
    // An empty chunk is skipped, so an exporter may return nothing for a part; a short write
    // throws with the file's error text.
    if (!bytes.isEmpty() && file.write(bytes) != bytes.size())
        throw ExportError(file.errorString());
}

// QSaveFile replaces a file by renaming over it, which a read-only file does not stop, and its own
// check asks access(), which says yes to root whatever the capabilities. Opening the file for
// appending, which changes nothing, asks the file system as a write would.
void checkReplaceable(const QString &path)
{
    QFile existing(path);
    if (existing.exists() && !existing.open(QIODevice::WriteOnly | QIODevice::Append))
        throw ExportError(existing.errorString());
}

} // namespace

ExportToFileThread::ExportToFileThread(const QList<Contact> &contacts, int format,
                                       const QString &path, JobReporter *reporter,
                                       QObject *parent)
    : QThread(parent), m_contacts(contacts), m_format(format), m_path(path), m_reporter(reporter)
{}

void ExportToFileThread::run()
{
    if (m_format < VCard || m_format > Html) {
        m_reporter->fail(QString());
        return;
    }
    try {
        if (!exportContacts())
            return;
    } catch (const std::exception &e) {
        m_reporter->fail(QString::fromUtf8(e.what()));
        return;
    }
    m_reporter->succeed(tr("IDS_SUC_EXPORT_%1_CONTACTS_TO_FILE").arg(m_contacts.size()));
}

bool ExportToFileThread::exportContacts()
{
    QString path = m_path;
    std::unique_ptr<AbsExport> exporter;
    switch (m_format) {
    case VCard:
        exporter = std::make_unique<VCardExport>();
        break;
    case Csv:
        exporter = std::make_unique<CSVExport>();
        break;
    case Text:
        exporter = std::make_unique<TxtExport>();
        break;
    default: {
        // The HTML exporter gets the chosen path as its folder, and its constructor creates the
        // photos folder there. Only then is the page path moved inside that folder: a chosen
        // /tmp/out.html becomes /tmp/out.html/out.html.
        exporter = std::make_unique<HtmlExport>(path);
        const QFileInfo chosen(path);
        path = QDir(chosen.absoluteFilePath()).filePath(chosen.fileName());
        break;
    }
    }

    // This runs before the QSaveFile opens, so a target that cannot be written fails the job
    // before any data is written.
    checkReplaceable(path);
    QSaveFile file(path);
    const QIODevice::OpenMode mode =
        m_format == Text ? QIODevice::WriteOnly | QIODevice::Text : QIODevice::WriteOnly;
    if (!file.open(mode))
        throw ExportError(file.errorString());

    write(file, exporter->header(m_contacts));
    const int total = static_cast<int>(m_contacts.size());
    int done = 0;
    for (const Contact &contact : m_contacts) {
        if (m_reporter->isCancelled())
            return false; // the temporary file goes with `file`
        ++done;
        m_reporter->progress(tr("IDS_EXPORTING_CONTACTS_TO_FILE"),
                             static_cast<int>(static_cast<double>(done) / total * 100),
                             tr("Contacts:%1/%2").arg(done).arg(total));
        write(file, exporter->contactBytes(contact));
    }
    write(file, exporter->footer());
    if (!file.commit())
        throw ExportError(file.errorString());
    return true;
}
