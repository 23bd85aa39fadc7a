/*
 * Builds the HTML export page in pieces for the file writer: header() returns the document head
 * and stylesheet, contactBytes() returns one block per contact, and footer() returns the closing
 * tags, all as UTF-8. The constructor creates the photos folder. header() puts the placeholder
 * picture into that folder, and writePhoto() writes each contact's picture there while the
 * contact's block is built. m_unsaved counts contacts without a row id across calls, so their
 * picture names do not collide.
 */
#include "fileexchange/htmlexport.h"

#include "fileexchange/exporterror.h"
#include "presentation/contactformatter.h"
#include "presentation/contactphoto.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

// Plain text as markup: escaped, its line breaks kept.
QString htmlText(const QString &text)
{
    QString html = text.toHtmlEscaped();
    // "\r\n" is replaced first so that a Windows line break yields one <br/> and not two; a lone
    // "\r" or "\n" then gives one each.
    html.replace(QLatin1String("\r\n"), QLatin1String("<br/>"))
        .replace(QLatin1Char('\r'), QLatin1String("<br/>"))
        .replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    return html;
}

bool isJpeg(const QByteArray &bytes)
{
    return bytes.startsWith("\xFF\xD8");
}

} // namespace

HtmlExport::HtmlExport(const QString &folder, const QLocale &locale)
    : m_photosDir(QDir(folder).absoluteFilePath(QStringLiteral("photos"))), m_locale(locale)
{
    if (!QDir().mkpath(m_photosDir))
        throw ExportError(QCoreApplication::translate("HtmlExport", "Cannot create the folder %1.")
                              .arg(QDir::toNativeSeparators(m_photosDir)));
}

QByteArray HtmlExport::header(const QList<Contact> &)
{
    const QString placeholder = QDir(m_photosDir).filePath(QStringLiteral("contact.png"));
    // The placeholder is copied only when it is absent, so a second export into the same folder
    // keeps the file already there.
    if (!QFileInfo::exists(placeholder)) {
        QFile::copy(QStringLiteral(":/res/empty_contact.png"), placeholder);
        // Resources are read-only; the copy must not be.
        QFile::setPermissions(placeholder, QFile::ReadOwner | QFile::WriteOwner |
                                               QFile::ReadGroup | QFile::ReadOther);
    }

    QString html;
    html += QStringLiteral(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n"
        "<head>\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n");
    html += QStringLiteral("<title>%1</title>\r\n")
                .arg(QCoreApplication::translate("QObject", "Merivane").toHtmlEscaped());
    html += QStringLiteral(
        "<style type=\"text/css\">\r\n"
        ".photo{float:left;margin:5px;border:1px solid #A9A9A9;}\r\n"
        ".ct_name{font-size:24px;font-weight:bold;font-style:italic;margin-bottom:20px;}\r\n"
        ".ent_group{padding:0;margin:0;font-size:20px; font-weight:bold; font-style:italic}\r\n"
        ".ent_list{margin:0; padding:0; list-style:none; font-size:18px}\r\n"
        "</style></head>\r\n"
        "<body style=\"background-color:#F1F5FB\">\r\n");
    return html.toUtf8();
}

QString HtmlExport::writePhoto(const Contact &contact)
{
    // A photo is referenced only when it decodes; the bytes are written as they came (no second
    // JPEG compression), under the extension of their format.
    if (contactPhoto(contact, 128).isNull())
        return QStringLiteral("contact.png");
    const QByteArray bytes = contactPhotoBytes(contact);
    // Saved contacts are named by row id, so exporting the same contact again overwrites its
    // picture. Unsaved ones get new-1, new-2 and so on, in the order this exporter meets them.
    const QString base = contact._id > 0 ? QString::number(contact._id)
                                         : QStringLiteral("new-%1").arg(++m_unsaved);
    // Only the first two bytes decide the extension; any data that does not start like a JPEG is
    // named .png.
    const QString name = base + (isJpeg(bytes) ? QLatin1String(".jpg") : QLatin1String(".png"));
    QSaveFile file(QDir(m_photosDir).filePath(name));
    // Each picture goes through its own QSaveFile: a failed write throws and leaves no partial
    // picture, while pictures already committed stay.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ExportError(file.errorString());
    return name;
}

QByteArray HtmlExport::contactBytes(const Contact &contact)
{
    const ContactFormatter formatter(m_locale);
    QString html;
    html.reserve(1024);
    html += QStringLiteral("<div style=\"margin-bottom:50px;\">\r\n");
    // The returned name is escaped again for the attribute, although it is only contact.png, a row
    // id or new-N with an extension.
    html += QStringLiteral("<img class=\"photo\" src=\"photos/%1\" width=\"128\" />\r\n")
                .arg(writePhoto(contact).toHtmlEscaped());
    html += QStringLiteral("<div class=\"ct_name\">\r\n");
    html += htmlText(formatter.nameBlock(contact));
    html += QStringLiteral("\r\n</div><div style=\"clear:both\"></div>\r\n");
    for (const ContactSection &section : formatter.sections(contact)) {
        html += QStringLiteral("<div style=\"margin-bottom:20px;\">\r\n");
        html += QStringLiteral("<h2 class=\"ent_group\">%1</h2>\r\n")
                    .arg(section.caption.toHtmlEscaped());
        html += QStringLiteral("<ul class=\"ent_list\">\r\n");
        for (const QString &line : section.lines) {
            // Rich lines (addresses) come with their contact texts already escaped.
            html += QStringLiteral("<li>%1</li>\r\n")
                        .arg(section.format == Qt::RichText ? line : htmlText(line));
        }
        html += QStringLiteral("</ul>\r\n</div>\r\n");
    }
    html += QStringLiteral("</div>\r\n");
    return html.toUtf8();
}

QByteArray HtmlExport::footer()
{
    // No line break follows the closing tags.
    return QByteArrayLiteral("</body></html>");
}
