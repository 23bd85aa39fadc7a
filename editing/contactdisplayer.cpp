#include "editing/contactdisplayer.h"

#include "dialogkit/messagebox.h"
#include "dialogkit/modalseam.h"
#include "presentation/contactformatter.h"
#include "presentation/contactphoto.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {

constexpr int PhotoSize = 128;
const char PhotoName[] = "imgPhoto";
// A contact of any size shows at once, though a corrupt or hostile phone may hand over thousands
// of numbers or a name of a megabyte: laying out a label costs in step with its text, and the
// panel with its number of labels.
constexpr ContactShownLimits ShownLimits{100, 1000};

// `whole`, when not empty, is the text that `text` shortens: a tip says so, and the label's
// context menu copies it.
QLabel *newTextLabel(const QString &objectName, const QString &text, Qt::TextFormat format,
                     QWidget *parent, const QString &whole = QString())
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(format);
    label->setText(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    if (!whole.isEmpty()) {
        label->setToolTip(ContactDisplayer::tr("IDS_SHORTENED_TEXT_TIP_%1").arg(whole.size()));
        auto *copy = new QAction(ContactDisplayer::tr("IDS_COPY_WHOLE_TEXT"), label);
        copy->setObjectName(QStringLiteral("actCopyWholeText"));
        QObject::connect(copy, &QAction::triggered, label,
                         [whole] { QGuiApplication::clipboard()->setText(whole); });
        label->addAction(copy);
        label->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    return label;
}

// A file name may not hold a folder separator; the name is only a proposal.
QString proposedPhotoPath(const QString &fullName)
{
    QString name = fullName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QDir::home().filePath(name + QStringLiteral(".jpg"));
}

} // namespace

ContactDisplayer::ContactDisplayer(QWidget *parent) : QScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clearContact();
}

void ContactDisplayer::clearContact()
{
    m_contact = Contact();
    m_layout = nullptr;
    replaceContent(new QWidget(this));
}

void ContactDisplayer::showContact(const Contact &contact)
{
    m_contact = contact;
    auto *content = new QWidget(this);
    m_layout = new QVBoxLayout(content);
    m_layout->setContentsMargins(15, 0, 15, 15);
    m_layout->addWidget(buildHeader(content), 0, Qt::AlignTop);

    for (const ContactSection &section : ContactFormatter().sections(contact, ShownLimits))
        addSection(section);

    replaceContent(content);
}

QWidget *ContactDisplayer::buildHeader(QWidget *content)
{
    auto *header = new QWidget(content);
    header->setObjectName(QStringLiteral("wdHeader"));
    auto *layout = new QHBoxLayout(header);

    auto *photo = new QLabel(header);
    photo->setObjectName(QLatin1String(PhotoName));
    photo->setAccessibleName(QLatin1String(PhotoName));
    photo->setFixedSize(PhotoSize, PhotoSize);
    photo->setStyleSheet(QStringLiteral("border:1px solid #A9A9A9;"));
    const QImage image = contactPhoto(m_contact, PhotoSize);
    if (!image.isNull()) {
        photo->setPixmap(QPixmap::fromImage(image));
        photo->installEventFilter(this);
        photo->setCursor(Qt::PointingHandCursor);
    } else {
        photo->setPixmap(QPixmap(QStringLiteral(":res/empty_contact.png")));
    }
    layout->addWidget(photo, 0, Qt::AlignTop);

    const ContactFormatter formatter;
    const QString nameBlock = formatter.nameBlock(m_contact, ShownLimits.charsPerValue);
    const QString wholeNameBlock = formatter.nameBlock(m_contact);
    QLabel *name = newTextLabel(QStringLiteral("lbName"), nameBlock, Qt::PlainText, header,
                                nameBlock == wholeNameBlock ? QString() : wholeNameBlock);
    name->setStyleSheet(QStringLiteral("font-size:21px;font-weight:bold;font-style:italic"));
    layout->addWidget(name, 1, Qt::AlignTop);
    return header;
}

void ContactDisplayer::addSection(const ContactSection &shown)
{
    if (shown.lines.isEmpty())
        return;
    auto *section = new QWidget(m_layout->parentWidget());
    section->setObjectName(QStringLiteral("wd") + shown.key);
    section->setStyleSheet(QStringLiteral("font-size:16px;"));
    auto *layout = new QVBoxLayout(section);

    auto *title = new QLabel(shown.caption, section);
    title->setObjectName(QStringLiteral("lbCaption"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-size:18px;font-style:italic;font-weight:bold;"));
    layout->addWidget(title, 0, Qt::AlignTop);
    for (qsizetype i = 0; i < shown.lines.size(); ++i)
        layout->addWidget(newTextLabel(QStringLiteral("lbLine"), shown.lines.at(i), shown.format,
                                       section, shown.wholeTexts.value(i)),
                          0, Qt::AlignTop);
    if (shown.hidden > 0) {
        auto *more = new QLabel(tr("IDS_MORE_ENTRIES_%1").arg(shown.hidden), section);
        more->setObjectName(QStringLiteral("lbMore"));
        more->setTextFormat(Qt::PlainText);
        more->setStyleSheet(QStringLiteral("font-style:italic;"));
        layout->addWidget(more, 0, Qt::AlignTop);
    }
    m_layout->addWidget(section, 0, Qt::AlignTop);
}

void ContactDisplayer::replaceContent(QWidget *content)
{
    // setWidget() would delete the old content at once; take it out and let the event loop
    // delete it instead.
    if (QWidget *old = takeWidget())
        old->deleteLater();
    m_content = content;
    setWidget(content);
    fitContentWidth();
}

void ContactDisplayer::fitContentWidth()
{
    if (!m_content)
        return;
    // The viewport's width, so that no text hides under the vertical scroll bar; the height
    // follows the width, since word-wrapped lines grow taller as the panel narrows.
    const int width = viewport()->width();
    const int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(width)
                                                      : m_content->sizeHint().height();
    m_content->resize(width, qMax(height, m_content->minimumSizeHint().height()));
}

void ContactDisplayer::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fitContentWidth();
}

bool ContactDisplayer::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (event->type() == QEvent::MouseButtonPress && widget &&
        widget->accessibleName() == QLatin1String(PhotoName)) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            savePhoto();
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

void ContactDisplayer::savePhoto()
{
    // Taken before the dialog runs: the panel may show another contact when it closes.
    const QByteArray bytes = contactPhotoBytes(m_contact);
    QFileDialog dialog(nullptr, QString(), proposedPhotoPath(m_contact.full_name), QString());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        showWarning(file.errorString());
}
