/*
 * Builds the form that edits one contact and turns what the user typed back into entities. The
 * constructor lays out the photo panel, three grids of single line edits, one EntitiesEditor per
 * repeatable kind, and the note. setContact fills the form once, keeping the first entity of each
 * single-field kind. The *Entity() getters later copy those loaded entities and overwrite only the
 * columns the form edits, so ids and unedited columns carry through. The photo is tracked as raw
 * bytes in m_photoBytes. Clicking the picture replaces those bytes with a re-encoded JPEG, and the
 * delete link clears them.
 */
#include "editing/contacteditor.h"

#include "dialogkit/modalseam.h"
#include "editing/entitieseditors.h"
#include "store/contactcombinerule.h"

#include <QBuffer>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int PhotoSize = 64;
constexpr int StoredPhotoSize = 320;
const char PhotoName[] = "lbPhoto";

// Shorthand for the entity column name of number n. The numbers used here must match the ones
// ContactFormatter and the edit dialog use for the same parts.
const QString &col(int n)
{
    return pim::dataColumn(n);
}

// Only the first entity of the kind is edited; any further ones are left out of the form. A
// contact without one gives an empty Entity, so the getters then build on a blank entity.
Entity firstOf(const Contact &contact, int type)
{
    const QList<Entity> list = contact.entitiesOf(type);
    return list.isEmpty() ? Entity() : list.first();
}

// As the sections do: an empty value leaves a column the entity never had absent.
void assign(Entity &e, int column, const QString &value)
{
    // For example, an empty Suffix field on a name loaded without column 6 adds nothing. If the
    // loaded name had a suffix, the empty text is written, which clears it.
    if (!e.hasValue(col(column)) && value.isEmpty())
        return;
    e.setValue(col(column), value);
}

QImage decodePhoto(const QByteArray &bytes)
{
    // Stored bytes are tried as JPEG, then as PNG. Bytes in any other format give a null image,
    // and showPhoto then leaves the current picture.
    QImage image = QImage::fromData(bytes, "JPEG");
    if (image.isNull())
        image = QImage::fromData(bytes, "PNG");
    return image;
}

QImage readPhotoFile(const QString &path)
{
    // Automatic detection is off, so a file decodes only if its content really is JPEG or PNG,
    // whatever its extension. If neither reader can read it, the null image makes takePhotoFile
    // refuse the file.
    for (const char *format : {"JPEG", "PNG"}) {
        QImageReader reader(path, format);
        reader.setAutoDetectImageFormat(false);
        if (!reader.canRead())
            continue;
        const QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    return QImage();
}

// A panel of single fields: a caption column as wide as the sections' label boxes, so that every
// field of the form starts at the same place, and the fields ending where the sections' fields
// end, left of their buttons.
QWidget *newPanel(const char *objectName, QWidget *content, QGridLayout *&layout)
{
    auto *panel = new QWidget(content);
    panel->setObjectName(QLatin1String(objectName));
    layout = new QGridLayout(panel);
    // The right margin leaves room for the sections' button column, and column 0 is held at the
    // sections' label width. Together these keep the single fields' left and right edges in line
    // with the section rows.
    layout->setContentsMargins(0, 6, EntitiesEditor::ButtonColumnWidth, 6);
    layout->setHorizontalSpacing(EntitiesEditor::ColumnSpacing);
    layout->setVerticalSpacing(4);
    layout->setColumnMinimumWidth(0, EntitiesEditor::LabelWidth);
    layout->setColumnStretch(1, 1);
    return panel;
}

} // namespace

// The form is built once; setContact only fills it. Every pointer member below is therefore set
// before any getter can run.
ContactEditor::ContactEditor(QWidget *parent) : QScrollArea(parent), m_content(nullptr)
{
    setObjectName(QStringLiteral("wdEditContact"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // One style sheet for the whole form, set before its widgets exist: a sheet set later, or
    // one per widget, restyles every widget again. The form lies on the dialog's background.
    setStyleSheet(QStringLiteral("#wdEditContact, #wdEditContent { background: transparent; }"
                                 "QLabel#lbCaption { font-weight: bold; }"
                                 "QLabel#lbFieldCaption { color: #555555; }"
                                 "QLabel#lbPhoto { border: 1px solid #A9A9A9; }"));
    // With the viewport unfilled and the content transparent, the dialog's background shows
    // through the scroll area.
    viewport()->setAutoFillBackground(false);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("wdEditContent"));
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->setSpacing(3);

    // resetPhoto runs inside buildPhotoPanel, so the form starts with the empty picture and no
    // photo bytes.
    layout->addWidget(buildPhotoPanel(m_content));

    QGridLayout *panelLayout = nullptr;
    layout->addWidget(newPanel("wdName", m_content, panelLayout));
    m_prefix = addLineEdit(panelLayout, "txtPrefix", tr("Prefix"));
    m_firstName = addLineEdit(panelLayout, "txtFirstName", tr("First Name"));
    m_middleName = addLineEdit(panelLayout, "txtMiddleName", tr("Middle Name"));
    m_lastName = addLineEdit(panelLayout, "txtLastName", tr("Last Name"));
    m_suffix = addLineEdit(panelLayout, "txtSuffix", tr("Suffix"));

    layout->addWidget(newPanel("wdNickname", m_content, panelLayout));
    m_nickname = addLineEdit(panelLayout, "txtNickname", tr("Nickname"));

    layout->addWidget(newPanel("wdOrganization", m_content, panelLayout));
    m_jobTitle = addLineEdit(panelLayout, "txtJobTitle", tr("Job Title"));
    m_department = addLineEdit(panelLayout, "txtDepartment", tr("Department"));
    m_company = addLineEdit(panelLayout, "txtCompany", tr("Company"));

    // The order of this list is the order of the sections on screen and of sectionEntities().
    // getChanges sorts its own copy by type, so the order of its changes does not rest on this
    // list.
    m_sections = {
        {pim::ENTITY_PHONE, new GenericEntitiesEditor(QStringLiteral("wdPhone"), tr("Phone:"),
                                                      tr("Phone Number"), phoneLabels(), 2)},
        {pim::ENTITY_EMAIL, new GenericEntitiesEditor(QStringLiteral("wdEmail"), tr("E-Mail:"),
                                                      tr("E-Mail Address"), emailLabels(), 1)},
        {pim::ENTITY_EVENT, new DateEntitiesEditor(QStringLiteral("wdDate"), tr("Date:"), 3)},
        {pim::ENTITY_IM, new IMEntitiesEditor(QStringLiteral("wdIM"), tr("IM:"))},
        {pim::ENTITY_RELATION,
         new GenericEntitiesEditor(QStringLiteral("wdRelation"), tr("Relationshp:"), tr("Name"),
                                   relationLabels(), 1)},
        {pim::ENTITY_ADDRESS, new AddrEntitiesEditor(QStringLiteral("wdAddress"), tr("Address:"))},
        {pim::ENTITY_WEBSITE, new GenericEntitiesEditor(QStringLiteral("wdWebsite"), tr("Url:"),
                                                        tr("Url"), websiteLabels(), 1)},
    };
    // The sections are created without a parent; m_content takes them so they are deleted with the
    // form.
    for (const auto &[type, section] : m_sections) {
        section->setParent(m_content);
        layout->addWidget(section);
    }

    layout->addWidget(newPanel("wdNote", m_content, panelLayout));
    auto *noteCaption = new QLabel(tr("Notes:"), m_content);
    noteCaption->setObjectName(QStringLiteral("lbCaption"));
    // The caption spans both columns so the note field below can use the panel's full width.
    panelLayout->addWidget(noteCaption, 0, 0, 1, 2);
    m_note = new QPlainTextEdit(m_content);
    m_note->setObjectName(QStringLiteral("txtNote"));
    m_note->setTabChangesFocus(true);
    m_note->setMaximumHeight(80);
    panelLayout->addWidget(m_note, 1, 0, 1, 2);
    // The stretch takes any spare height, so the panels stay packed at the top of a tall dialog.
    layout->addStretch(1);

    setWidget(m_content);
}

QWidget *ContactEditor::buildPhotoPanel(QWidget *content)
{
    auto *panel = new QWidget(content);
    panel->setObjectName(QStringLiteral("wdPhoto"));
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(12);

    m_photo = new QLabel(panel);
    m_photo->setObjectName(QLatin1String(PhotoName));
    m_photo->setAccessibleName(QLatin1String(PhotoName));
    m_photo->setFixedSize(PhotoSize, PhotoSize);
    m_photo->setAlignment(Qt::AlignCenter);
    m_photo->setCursor(Qt::PointingHandCursor);
    m_photo->installEventFilter(this);
    layout->addWidget(m_photo);

    auto *link = new QLabel(tr("<a href=\"#\">Delete Photo</a>"), panel);
    link->setObjectName(QStringLiteral("lbDeletePhoto"));
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(link, &QLabel::linkActivated, this, &ContactEditor::resetPhoto);
    layout->addWidget(link, 0, Qt::AlignBottom);
    layout->addStretch(1);

    // Clearing here means a contact without a photo entity keeps the empty picture after
    // setContact.
    resetPhoto();
    return panel;
}

QLineEdit *ContactEditor::addLineEdit(QGridLayout *layout, const char *objectName,
                                      const QString &placeholder)
{
    // A filled field shows no placeholder any more: the caption beside it says what it holds.
    const int row = layout->rowCount();
    auto *caption = new QLabel(placeholder, layout->parentWidget());
    caption->setTextFormat(Qt::PlainText);
    caption->setObjectName(QStringLiteral("lbFieldCaption"));
    // rowCount() grows with each added row, so each call puts its caption and field on a new row
    // below the last.
    layout->addWidget(caption, row, 0);
    auto *edit = new QLineEdit(layout->parentWidget());
    edit->setObjectName(QLatin1String(objectName));
    edit->setPlaceholderText(placeholder);
    caption->setBuddy(edit);
    layout->addWidget(edit, row, 1);
    return edit;
}

void ContactEditor::setContact(const Contact &contact)
{
    // Only the first photo entity is used. Its bytes are kept even when they fail to decode, so
    // hasPhoto() stays true and the same bytes are written back.
    const QList<Entity> photos = contact.entitiesOf(pim::ENTITY_PHOTO);
    if (!photos.isEmpty()) {
        m_loadedPhoto = photos.first();
        m_photoBytes = m_loadedPhoto.value(col(15)).toByteArray();
        showPhoto();
    }

    // Each loaded entity is kept whole; the getters below start from these copies.
    m_loadedName = firstOf(contact, pim::ENTITY_NAME);
    m_prefix->setText(m_loadedName.text(col(5)));
    m_firstName->setText(m_loadedName.text(col(2)));
    m_middleName->setText(m_loadedName.text(col(4)));
    m_lastName->setText(m_loadedName.text(col(3)));
    m_suffix->setText(m_loadedName.text(col(6)));

    m_loadedNickname = firstOf(contact, pim::ENTITY_NICKNAME);
    m_nickname->setText(m_loadedNickname.text(col(1)));

    m_loadedOrganization = firstOf(contact, pim::ENTITY_ORGANIZATION);
    m_jobTitle->setText(m_loadedOrganization.text(col(4)));
    m_department->setText(m_loadedOrganization.text(col(5)));
    m_company->setText(m_loadedOrganization.text(col(1)));

    m_loadedNote = firstOf(contact, pim::ENTITY_NOTE);
    m_note->setPlainText(m_loadedNote.text(col(1)));

    // Each section gets every entity of its kind, one row each.
    for (const auto &[type, section] : m_sections)
        section->addEntities(contact.entitiesOf(type));
}

Entity ContactEditor::nameEntity() const
{
    // Fields are trimmed before assign, so a field of blanks counts as empty.
    Entity e = m_loadedName;
    assign(e, 5, m_prefix->text().trimmed());
    assign(e, 2, m_firstName->text().trimmed());
    assign(e, 4, m_middleName->text().trimmed());
    assign(e, 3, m_lastName->text().trimmed());
    assign(e, 6, m_suffix->text().trimmed());
    // The full-name column is recomputed from the edited parts on every call, even when the name
    // was loaded without one.
    e.setValue(col(1), composeFullName(e));
    return e;
}

Entity ContactEditor::nicknameEntity() const
{
    Entity e = m_loadedNickname;
    assign(e, 1, m_nickname->text().trimmed());
    // Column 2 is written with 1 on every call, even when the nickname is empty. getChanges
    // decides emptiness from the rule's significant columns alone.
    e.setValue(col(2), 1);
    return e;
}

Entity ContactEditor::organizationEntity() const
{
    Entity e = m_loadedOrganization;
    assign(e, 4, m_jobTitle->text().trimmed());
    assign(e, 5, m_department->text().trimmed());
    assign(e, 1, m_company->text().trimmed());
    return e;
}

Entity ContactEditor::noteEntity() const
{
    Entity e = m_loadedNote;
    // A note keeps its line breaks and inner spaces as typed.
    assign(e, 1, m_note->toPlainText());
    return e;
}

Entity ContactEditor::photoEntity() const
{
    Entity e = m_loadedPhoto;
    // The digest is computed from the current bytes, so a newly chosen photo gets a digest that
    // matches it.
    e.setValue(col(15), m_photoBytes);
    e.setValue(col(4), photoDigest(m_photoBytes));
    return e;
}

QList<std::pair<int, QList<Entity>>> ContactEditor::sectionEntities() const
{
    QList<std::pair<int, QList<Entity>>> list;
    // One pair per section, in m_sections order, each with the section's current rows.
    list.reserve(m_sections.size());
    for (const auto &[type, section] : m_sections)
        list.append({type, section->entities()});
    return list;
}

QString ContactEditor::firstName() const
{
    // Untrimmed; onBtnSavePressed trims both names before its check.
    return m_firstName->text();
}

QString ContactEditor::lastName() const
{
    return m_lastName->text();
}

void ContactEditor::resetPhoto(const QString &)
{
    // Once the bytes are cleared, hasPhoto() is false, and getChanges deletes a stored photo.
    m_photoBytes.clear();
    m_photo->setPixmap(QPixmap(QStringLiteral(":res/empty_contact.png"))
                           .scaledToWidth(PhotoSize, Qt::SmoothTransformation));
}

void ContactEditor::showPhoto()
{
    // If decoding fails, the label keeps whatever picture it showed before.
    const QImage image = decodePhoto(m_photoBytes);
    if (!image.isNull())
        m_photo->setPixmap(
            QPixmap::fromImage(image.scaledToWidth(PhotoSize, Qt::SmoothTransformation)));
}

bool ContactEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Every press on the picture is consumed, but only a left press opens the chooser.
    if (watched == m_photo && event->type() == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            choosePhoto();
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

void ContactEditor::choosePhoto()
{
    QFileDialog dialog(nullptr, QString(), QString(), tr("Images (*.png *.jpg)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (execDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The result is ignored: an unreadable file leaves the current photo as it was.
    takePhotoFile(dialog.selectedFiles().first());
}

bool ContactEditor::takePhotoFile(const QString &path)
{
    const QImage image = readPhotoFile(path);
    if (image.isNull())
        return false;
    const QImage scaled =
        image.scaled(StoredPhotoSize, StoredPhotoSize, Qt::KeepAspectRatio, Qt::FastTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The JPEG is encoded into memory first, so a failed save leaves the old bytes untouched.
    if (!buffer.open(QIODevice::WriteOnly) || !scaled.save(&buffer, "JPEG"))
        return false;
    m_photoBytes = bytes;
    showPhoto();
    return true;
}

void ContactEditor::resizeEvent(QResizeEvent *event)
{
    // After the base class has resized the viewport, the content's minimum width follows the
    // area's width. For example, a 520-pixel-wide area gives a minimum width of 480.
    QScrollArea::resizeEvent(event);
    // The form follows the dialog's width and scrolls vertically only.
    m_content->setMinimumWidth(width() - 40);
}
