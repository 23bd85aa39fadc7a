/*
 * Checks the HTML exporter by joining its header, per-contact bytes and footer into one page in
 * memory, then inspecting that text and the photo files written beside it. Each exporter gets a
 * target path inside a QTemporaryDir and, where dates matter, an explicit US English locale.
 * Escaping is checked twice: the raw page must hold no live tags, and QTextDocument, parsing it,
 * must give back the original text. Expected contact lines are rebuilt from ContactFormatter, so
 * the page must match what the formatter produces.
 */
#include "fileexchange/htmlexport.h"

#include "presentation/contactformatter.h"
#include "tests/fileexchange/samplecontacts.h"
#include "tests/support/builders.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

namespace {

// Joins the parts in the order a file would be written: header sees the whole list, then each
// contact adds its own bytes.
QString pageOf(HtmlExport &exporter, const QList<Contact> &contacts)
{
    QByteArray bytes = exporter.header(contacts);
    for (const Contact &c : contacts)
        bytes += exporter.contactBytes(c);
    // Decoded as UTF-8, the charset the page declares in its meta tag.
    return QString::fromUtf8(bytes + exporter.footer());
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pictures the page refers to, in order.
QStringList imageSources(const QString &page)
{
    QStringList sources;
    // Captures the src of each photo img in page order; static, so the pattern is built once for
    // all calls.
    static const QRegularExpression img(QStringLiteral("<img class=\"photo\" src=\"([^\"]*)\""));
    for (const QRegularExpressionMatch &m : img.globalMatch(page))
        sources << m.captured(1);
    return sources;
}

} // namespace

class TestHtmlExport : public QObject
{
    Q_OBJECT

private slots:
    void pageFrame();
    void contactTextsAreEscaped_data();
    void contactTextsAreEscaped();
    void linesAreThePanelsLines();
    void photosAreWrittenAndReferenced();
};

void TestHtmlExport::pageFrame()
{
    QTemporaryDir dir;
    // The path ends in page.html, yet the placeholder is expected under out/page.html/photos, so
    // the given path is treated as a folder.
    HtmlExport exporter(dir.filePath(QStringLiteral("out/page.html")));
    const QString page = pageOf(exporter, {});
    QVERIFY(page.startsWith(QStringLiteral(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n<head>\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n")));
    QVERIFY(page.contains(QStringLiteral("<title>Merivane</title>\r\n")));
    QVERIFY(page.contains(
        QStringLiteral("</style></head>\r\n<body style=\"background-color:#F1F5FB\">\r\n")));
    QVERIFY(page.endsWith(QStringLiteral("</body></html>")));
    // Even with no contacts the placeholder picture is copied out of the resources, byte for byte,
    // and must be writable afterwards.
    const QString placeholder = dir.filePath(QStringLiteral("out/page.html/photos/contact.png"));
    QCOMPARE(fileBytes(placeholder), fileBytes(QStringLiteral(":/res/empty_contact.png")));
    QVERIFY(QFileInfo(placeholder).isWritable());
}

void TestHtmlExport::contactTextsAreEscaped_data()
{
    QTest::addColumn<Contact>("contact");
    QTest::addColumn<QString>("text");

    // One string with a tag, an ampersand and quotes, reused in every row; each row names the text
    // the parsed page must contain, e.g. the nickname in quotes or the phone after "Mobile:".
    const QString hostile = QStringLiteral("<script>alert(1)</script> & \"Co\"");
    QTest::newRow("name") << contact(hostile) << hostile;
    QTest::newRow("nickname") << contact("x", {{pim::ENTITY_NICKNAME, entity({{1, hostile}})}})
                              << QStringLiteral("\"%1\"").arg(hostile);
    QTest::newRow("company") << contact("x", {{pim::ENTITY_ORGANIZATION, entity({{1, hostile}})}})
                             << hostile;
    QTest::newRow("phone") << contact("x", {{pim::ENTITY_PHONE, samples::labelled(hostile, 2)}})
                           << QStringLiteral("Mobile:") + hostile;
    QTest::newRow("custom label")
        << contact("x", {{pim::ENTITY_EMAIL, samples::labelled("a@b", 0, "<i>x</i>")}})
        << QStringLiteral("<i>x</i>:a@b");
    QTest::newRow("address") << contact("x", {{pim::ENTITY_ADDRESS,
                                               samples::address(1, hostile, "", "", "", "")}})
                             << hostile;
    QTest::newRow("note") << contact("x", {{pim::ENTITY_NOTE, entity({{1, hostile}})}})
                          << hostile;
}

void TestHtmlExport::contactTextsAreEscaped()
{
    QFETCH(Contact, contact);
    QFETCH(QString, text);
    QTemporaryDir dir;
    HtmlExport exporter(dir.path());
    const QString page = pageOf(exporter, {contact});
    QVERIFY2(!page.contains(QLatin1String("<script>")), qPrintable(page));
    // The custom label <i>x</i> must be escaped as well, not only the contact values.
    QVERIFY2(!page.contains(QLatin1String("<i>")), qPrintable(page));
    // Read as a browser reads it, the text is there as written.
    QTextDocument document;
    // Parsing undoes the escaping, so the text must come back exactly as written and not as
    // entities.
    document.setHtml(page);
    QVERIFY2(document.toPlainText().contains(text), qPrintable(document.toPlainText()));
}

void TestHtmlExport::linesAreThePanelsLines()
{
    const Contact ann = samples::everything();
    QTemporaryDir dir;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    HtmlExport exporter(dir.path(), english);
    const QString page = pageOf(exporter, {ann});

    const ContactFormatter formatter(english);
    QString expected;
    for (const ContactSection &section : formatter.sections(ann)) {
        // Each section becomes a heading, a list, a closing div and a spacer div. Plain-text lines
        // are escaped, with newlines turned into <br/>; rich-text lines go in unchanged.
        expected += QStringLiteral("<h2 class=\"ent_group\">%1</h2>\r\n<ul class=\"ent_list\">\r\n")
                        .arg(section.caption);
        for (QString line : section.lines) {
            if (section.format == Qt::PlainText)
                line = line.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br/>"));
            expected += QStringLiteral("<li>%1</li>\r\n").arg(line);
        }
        expected += QStringLiteral("</ul>\r\n</div>\r\n<div style=\"margin-bottom:20px;\">\r\n");
    }
    // The last spacer is dropped, so the expected text ends with the last section's closing div.
    expected.chop(QStringLiteral("<div style=\"margin-bottom:20px;\">\r\n").size());
    QVERIFY2(page.contains(expected), qPrintable(page));
    // Quotes and ampersands from the sample data must appear as &quot; and &amp; in the name
    // block, with <br/> between its parts.
    QVERIFY(page.contains(QStringLiteral(
        "<div class=\"ct_name\">\r\nDr. Ann Marie Lee Jr.<br/>&quot;Annie, &quot;the "
        "Bee&quot;&quot;<br/>Engineer - R&amp;D, Tools<br/>Acme; Inc.\r\n</div>")));
    // The birthday in the locale's short format, the same day wherever the program runs.
    QVERIFY(page.contains(QStringLiteral("<li>Birthday:5/17/80</li>")));
}

void TestHtmlExport::photosAreWrittenAndReferenced()
{
    const QByteArray jpeg = encodedImage(QSize(30, 20), "JPEG");
    const QByteArray png = encodedImage(QSize(12, 12), "PNG");
    QList<Contact> contacts{contactWithPhoto("jpeg", jpeg), contactWithPhoto("png", png),
                            contactWithPhoto("broken", QByteArray("\xFF\xD8not a picture")),
                            contact("none"), contactWithPhoto("unsaved", jpeg)};
    // Only the first four contacts get row ids, 21 to 24; the fifth stays unsaved and its photo is
    // expected as new-1.jpg.
    for (int i = 0; i < 4; ++i)
        contacts[i]._id = 21 + i;

    QTemporaryDir dir;
    HtmlExport exporter(dir.path());
    const QString page = pageOf(exporter, contacts);
    // Photos are named by row id and by the picture's own format, e.g. id 21 with JPEG bytes gives
    // 21.jpg; unreadable bytes and a missing photo both point at the placeholder.
    QCOMPARE(imageSources(page),
             (QStringList{"photos/21.jpg", "photos/22.png", "photos/contact.png",
                          "photos/contact.png", "photos/new-1.jpg"}));
    const QDir photos(dir.filePath(QStringLiteral("photos")));
    QCOMPARE(fileBytes(photos.filePath(QStringLiteral("21.jpg"))), jpeg);
    QCOMPARE(fileBytes(photos.filePath(QStringLiteral("22.png"))), png);
    QCOMPARE(fileBytes(photos.filePath(QStringLiteral("new-1.jpg"))), jpeg);
    // The broken picture leaves no file of its own: only the three good photos and the placeholder
    // exist.
    QCOMPARE(photos.entryList(QDir::Files),
             (QStringList{"21.jpg", "22.png", "contact.png", "new-1.jpg"}));
}

QTEST_MAIN(TestHtmlExport)
#include "tst_htmlexport.moc"
