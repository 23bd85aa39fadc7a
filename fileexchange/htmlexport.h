#pragma once

#include "fileexchange/absexport.h"

#include <QLocale>
#include <QString>

// One HTML page (UTF-8, XHTML 1.0 Transitional) showing every exported contact as the contact
// panel shows it: photo, name block and titled sections, each line formatted by the panel's own
// formatter. Every contact text is escaped where it enters markup, so a name such as
// "<b>Ann</b>" reads as written. Photos are written beside the page into the folder "photos"
// and referenced from it; a contact without a usable photo refers to the placeholder picture
// "photos/contact.png". The Word (".doc") choice writes this same page.
class HtmlExport : public AbsExport
{
public:
    // `folder` is where the page goes; its sub-folder "photos" is created (with missing parents).
    // Throws when it cannot be.
    explicit HtmlExport(const QString &folder, const QLocale &locale = QLocale::system());

    QByteArray header(const QList<Contact> &contacts) override;
    QByteArray contactBytes(const Contact &contact) override;
    QByteArray footer() override;

    QString photosDir() const { return m_photosDir; }

private:
    // The file name (below "photos") the contact's picture is written to and referenced by.
    QString writePhoto(const Contact &contact);

    QString m_photosDir;
    QLocale m_locale;
    int m_unsaved = 0; // contacts without a row id so far, to name their photo files
};
