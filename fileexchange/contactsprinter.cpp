/*
 * Lays contacts out as cards, two columns by four rows on each A4 page, and paints them into
 * either a print preview or a PDF file. printContacts and exportPdf both store the list in
 * m_contacts and end in paint(). paint() places each card and has drawCard fill it with the photo,
 * name, job, birthday, up to four phones, one e-mail address and one postal address. m_count
 * counts the cards painted and is what exportPdf returns. exportPdf reports file failures by
 * throwing ExportError.
 */
#include "fileexchange/contactsprinter.h"

#include "dialogkit/modalseam.h"
#include "fileexchange/exporterror.h"
#include "presentation/contactphoto.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>

#include <algorithm>

namespace {

const QString &col(int n)
{
    return pim::dataColumn(n);
}

constexpr int kColumns = 2;
constexpr int kRows = 4;
constexpr int kCardsPerPage = kColumns * kRows;
constexpr qreal kMarginPoints = 20;
// Sharp enough for photos on paper; text and lines are vectors at any resolution.
constexpr int kPdfResolution = 300;

// A bold italic label, then the text beside it: on one line, elided to the box, or wrapped at
// word boundaries below the label's top. Returns the height taken.
int labelledText(QPainter &painter, QFont font, int x, int y, int width, const QString &label,
                 const QString &text, bool wrapped)
{
    font.setBold(true);
    font.setItalic(true);
    painter.setFont(font);
    QRect labelBox;
    // With no label, a zero-width box one line high stands in for it. The text then starts at x,
    // and a single line still reports a full line's height.
    if (label.isEmpty())
        labelBox = QRect(x, y, 0, painter.fontMetrics().height());
    else
        painter.drawText(QRect(x, y, width, painter.fontMetrics().height()),
                         Qt::AlignLeft | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(label, Qt::ElideRight, width), &labelBox);
    if (text.isEmpty())
        return labelBox.height();

    font.setBold(false);
    font.setItalic(false);
    painter.setFont(font);
    // A space's width between label and text, at any resolution.
    const int left =
        label.isEmpty()
            ? x
            : labelBox.right() + painter.fontMetrics().horizontalAdvance(QLatin1Char(' '));
    // qMax keeps the width at least 1 when a long label fills the whole box.
    const int textWidth = qMax(1, x + width - left);
    if (!wrapped) {
        const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, textWidth);
        painter.drawText(QRect(left, y, textWidth, labelBox.height()),
                         Qt::AlignLeft | Qt::TextSingleLine, shown);
        return labelBox.height();
    }
    QRect bounds;
    // The height of 10000 leaves wrapped text room to grow downward. bounds receives the height
    // actually taken, and the card's clip rect cuts anything that runs past the card.
    painter.drawText(QRect(left, y, textWidth, 10000), Qt::AlignLeft | Qt::TextWordWrap, text,
                     &bounds);
    return qMax(labelBox.height(), bounds.height());
}

QImage cardPhoto(const Contact &contact, int side)
{
    // A contact without a photo gets the bundled placeholder image. An image that matches side in
    // neither width nor height is scaled to fit within side by side, keeping its aspect ratio.
    QImage photo = contactPhoto(contact, side);
    if (photo.isNull())
        photo = QImage(QStringLiteral(":/res/empty_contact.png"));
    if (photo.width() != side && photo.height() != side)
        photo = photo.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    else if (photo.height() > side)
        photo = photo.scaledToHeight(side, Qt::SmoothTransformation);
    return photo;
}

} // namespace

ContactsPrinter::ContactsPrinter(QWidget *parent) : QObject(parent), m_parentWidget(parent) {}

void ContactsPrinter::printContacts(const QList<Contact> &contacts)
{
    m_contacts = contacts;
    // Sizes follow the page, so the printer's full resolution only makes photos sharper.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // When there is no usable named printer, the output switches to PDF so the preview can still
    // render.
    if (!printer.isValid() || printer.printerName().isEmpty())
        printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageMargins(QMarginsF(kMarginPoints, kMarginPoints, kMarginPoints, kMarginPoints),
                           QPageLayout::Point);
    QPrintPreviewDialog preview(&printer, m_parentWidget);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    // Large enough to read a page of cards.
    if (m_parentWidget) {
        const QRect window = m_parentWidget->window()->geometry();
        // Example: in a 1000 by 800 window, the preview becomes 900 by 720 and is centred on the
        // window.
        preview.resize(window.size() * 0.9);
        preview.move(window.center() - preview.rect().center());
    }
    preview.setWindowTitle(tr("IDS_PRINT_CONTACTS"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            &ContactsPrinter::onPaintRequested);
    // The preview asks for its pages through paintRequested, which paint() serves.
    execDialog(preview);
}

int ContactsPrinter::exportPdf(const QList<Contact> &contacts, const QString &path)
{
    m_contacts = contacts;
    {
        // A read-only file must stop the export, also for root (see the export job).
        QFile existing(path);
        // Opening in append mode tests whether the file is writable without truncating it.
        if (existing.exists() && !existing.open(QIODevice::WriteOnly | QIODevice::Append))
            throw ExportError(existing.errorString());
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed export
    // therefore leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportError(file.errorString());
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(kPdfResolution);
        pdf.setCreator(QCoreApplication::translate("QObject", "Merivane"));
        pdf.setTitle(QFileInfo(path).completeBaseName());
        pdf.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                        QMarginsF(kMarginPoints, kMarginPoints, kMarginPoints, kMarginPoints),
                        QPageLayout::Point));
        // The writer lives only inside this block, so it is gone before the file is committed.
        paint(pdf);
    }
    if (!file.commit())
        throw ExportError(file.errorString());
    // This is 0 when the painter could not begin on the writer, since paint() then returns before
    // the loop.
    return m_count;
}

void ContactsPrinter::onPaintRequested(QPrinter *printer)
{
    paint(*printer);
}

void ContactsPrinter::paint(QPagedPaintDevice &device)
{
    // The count is reset on each run, so it reflects only the most recent painting.
    m_count = 0;
    QPainter painter;
    if (!painter.begin(&device))
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setFont(QApplication::font());

    // The painter's origin is the top left of the area inside the margins.
    const int width = device.width();
    const int height = device.height();
    // Example: a width of 4000 device pixels gives gapX 97 and cards 1951 by 1219. The row gap is
    // then min(315, (height - 4876) / 3), and never below 0.
    const int gapX = width / 41;
    const int cardW = (width - gapX) / kColumns;
    const int cardH = cardW * 10 / 16;
    // The gap between rows as the card proportions ask, or less where the page is shorter.
    const int gapY = qMax(0, qMin(width * 45 / 570, (height - kRows * cardH) / (kRows - 1)));
    const int x1 = gapX + cardW;

    int y = 0;
    for (const Contact &contact : std::as_const(m_contacts)) {
        // Every eighth card opens a new page: cards 0 to 7 fill page one, and card 8 starts page
        // two at the top.
        if (m_count > 0 && m_count % kCardsPerPage == 0) {
            device.newPage();
            y = 0;
        }
        painter.save();
        // Even counts go in the left column at x 0 and odd counts at x1. y moves down only after
        // the right-hand card, so each pair of cards shares a row.
        painter.translate(m_count % kColumns == 0 ? 0 : x1, y);
        drawCard(painter, contact, cardW, cardH);
        painter.restore();
        if (m_count % kColumns == 1)
            y += cardH + gapY;
        ++m_count;
    }
    painter.end();
}

void ContactsPrinter::drawCard(QPainter &painter, const Contact &contact, int w, int h)
{
    // About 10 points on an A4 card, the name a third larger.
    const int fontSize = qMax(6, w * 13 / 339);
    const int lineGap = qMax(1, w / 100);
    // Example: a card 1951 wide gets font size 74, line gap 19, padding 48 and border 9.
    const int pad = w * 10 / 399;
    const int border = qMax(1, w * 2 / 399);

    // Clipping to the card keeps long or wrapped text from painting into neighbouring cards. The
    // clip is switched off at the end of the method.
    painter.setClipRect(QRect(0, 0, w, h));
    painter.fillRect(QRect(0, 0, w, h), Qt::white);
    QPen pen(QColor(185, 185, 187), border, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The rectangle is inset by half the pen width, so the whole border falls inside the card.
    painter.drawRect(QRectF(border / 2.0, border / 2.0, w - border, h - border));

    const int side = w / 3;
    const QImage photo = cardPhoto(contact, side);
    // The photo is centred horizontally in its column of width side and aligned to the top at pad.
    const QRect photoBox(pad + (side - photo.width()) / 2, pad, photo.width(), photo.height());
    painter.drawImage(photoBox.topLeft(), photo);
    painter.setPen(QPen(QColor(169, 169, 169), qMax(1, border / 2)));
    painter.drawRect(photoBox.adjusted(0, 0, -1, -1));

    // The text column starts one pad to the right of the photo column and ends one pad before the
    // card's edge.
    const int x = 2 * pad + side;
    const int textWidth = w - x - pad;
    painter.setPen(Qt::black);
    QFont font = QApplication::font();
    int y = pad;

    // The name in a larger bold italic font, wrapped onto a second line rather than cut.
    QFont nameFont = font;
    nameFont.setPixelSize(fontSize + fontSize / 3);
    nameFont.setBold(true);
    nameFont.setItalic(true);
    painter.setFont(nameFont);
    if (!contact.full_name.isEmpty()) {
        QRect nameBox;
        // The name gets a box at most two lines of the name font tall, and y then moves down by
        // the height the name actually took.
        painter.drawText(QRect(x, y, textWidth, 2 * painter.fontMetrics().height()),
                         Qt::AlignLeft | Qt::TextWordWrap, contact.full_name, &nameBox);
        y += nameBox.height() + lineGap;
    }
    font.setPixelSize(fontSize);

    const QList<Entity> organizations = contact.entitiesOf(pim::ENTITY_ORGANIZATION);
    if (!organizations.isEmpty()) {
        const Entity &org = organizations.first();
        // Example: data4 "Engineer", an empty data5 and data1 "Sales" make "Engineer Sales". Empty
        // parts add no space, and only the first organization is used.
        QString job = org.text(col(4));
        for (const QString &part : {org.text(col(5)), org.text(col(1))}) {
            if (!part.isEmpty())
                job += QLatin1Char(' ') + part;
        }
        job = job.trimmed();
        if (!job.isEmpty())
            y += labelledText(painter, font, x, y, textWidth, QString(), job, false) + lineGap;
    }

    for (const Entity &event : contact.entitiesOf(pim::ENTITY_EVENT)) {
        // Only the first event with code 3 is printed, under the label "Birthday:", with its date
        // in the system locale's short format.
        if (event.code(col(2)) != 3)
            continue;
        const QDate date = storedDateTime(event.text(col(1))).date();
        y += labelledText(painter, font, x, y, textWidth, QStringLiteral("Birthday:"),
                          QLocale::system().toString(date, QLocale::ShortFormat), true) +
             lineGap;
        break;
    }

    QList<Entity> phones = contact.entitiesOf(pim::ENTITY_PHONE);
    // stable_sort keeps the stored order among phones that phoneLessThan ranks equal, and only the
    // first four phones are printed.
    std::stable_sort(phones.begin(), phones.end(), phoneLessThan);
    for (const Entity &phone : phones.mid(0, 4)) {
        y += labelledText(painter, font, x, y, textWidth,
                          entityLabel(pim::ENTITY_PHONE, phone) + QLatin1Char(':'),
                          phone.text(col(1)), false) +
             lineGap;
    }

    const QList<Entity> emails = contact.entitiesOf(pim::ENTITY_EMAIL);
    if (!emails.isEmpty())
        y += labelledText(painter, font, x, y, textWidth, QStringLiteral("E-Mail:"),
                          emails.first().text(col(1)), false) +
             lineGap;

    const QList<Entity> addresses = contact.entitiesOf(pim::ENTITY_ADDRESS);
    // The address comes last and may wrap. Its height is not added to y because nothing is drawn
    // after it.
    if (!addresses.isEmpty())
        labelledText(painter, font, x, y, textWidth, QStringLiteral("Address:"),
                     formatAddress(addresses.first()), true);
    painter.setClipping(false);
}
