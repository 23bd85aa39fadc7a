#pragma once

#include "store/contact.h"

#include <QList>
#include <QString>
#include <QThread>

class JobReporter;

// Writes a list of contacts to a file in one of the export formats, reporting through its
// JobReporter by the job protocol ("Contacts:<n>/<total>" for each contact).
//
// The file is written through a temporary file beside it and put in place only when the whole
// export succeeded: a cancel or a failure leaves no partial file, and a file that was there
// before stays as it was.
//
// HTML: the chosen path becomes a folder holding the page of the same name and the "photos"
// folder; choosing out/contacts.html writes out/contacts.html/contacts.html. Photos already
// written stay when the export fails.
class ExportToFileThread : public QThread
{
    Q_OBJECT

public:
    enum Format { VCard = 1, Csv = 2, Text = 3, Html = 4 };

    // `reporter` is not owned and must outlive the job. A format outside Format fails the job
    // with an empty message.
    ExportToFileThread(const QList<Contact> &contacts, int format, const QString &path,
                       JobReporter *reporter, QObject *parent = nullptr);

protected:
    void run() override;

private:
    // Writes the file; returns false when cancelled. Throws on failure.
    bool exportContacts();

    const QList<Contact> m_contacts;
    const int m_format;
    const QString m_path;
    JobReporter *const m_reporter;
};
