#include "app/models/itemmodelcontacts.h"

#include "presentation/contactformatter.h"
#include "presentation/contactphoto.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPixmapCache>
#include <QSize>

namespace {

constexpr int ColumnCount = 4;
constexpr int ThumbnailWidth = 18;
constexpr int RowHeight = 25;
// Phone entities whose data column 2 holds this code are preferred by phoneCell.
constexpr int MobileCode = 2;
// More than a row shows even on a wide screen. Laying out a cell's text costs in step with its
// length, and a corrupt phone may hand over a name of a megabyte: the view gets the start only.
constexpr qsizetype MaxCellChars = 300;

const QString &data1()
{
    return pim::dataColumn(1);
}

QVariant firstData1(const Contact &contact, int type)
{
    const QList<Entity> entities = contact.entitiesOf(type);
    // An invalid QVariant when the contact has no entity of the type, which data() passes on
    // unshortened; otherwise the first entity's text, even when that text is empty.
    if (entities.isEmpty())
        return QVariant();
    return entities.first().text(data1());
}

// The Mobile number when there is one, else the first number.
QVariant phoneCell(const Contact &contact)
{
    const QList<Entity> phones = contact.entitiesOf(pim::ENTITY_PHONE);
    if (phones.isEmpty())
        return QVariant();
    for (const Entity &phone : phones) {
        if (phone.code(pim::dataColumn(2)) == MobileCode)
            return phone.text(data1());
    }
    return phones.first().text(data1());
}

bool hasName(const Contact &contact)
{
    return !contact.full_name.trimmed().isEmpty();
}

// What a contact without a name is listed by: its company, else its first phone number, else its
// first e-mail address; empty when it has none of them.
QString standInName(const Contact &contact)
{
    // The loop order sets the priority: a contact with both a company and a phone shows the
    // company. Entities with blank text are skipped, so a whitespace-only company falls through to
    // the phone.
    for (const int type : {pim::ENTITY_ORGANIZATION, pim::ENTITY_PHONE, pim::ENTITY_EMAIL}) {
        for (const Entity &entity : contact.entitiesOf(type)) {
            const QString text = entity.text(data1()).trimmed();
            if (!text.isEmpty())
                return text;
        }
    }
    return QString();
}

QVariant cellText(const Contact &contact, int column)
{
    switch (column) {
    case 0:
        return hasName(contact) ? contact.full_name : standInName(contact);
    case 1:
        return phoneCell(contact);
    case 2:
        return firstData1(contact, pim::ENTITY_EMAIL);
    case 3:
        return firstData1(contact, pim::ENTITY_ADDRESS);
    default:
        return QVariant();
    }
}

QPixmap emptyContactThumbnail()
{
    const QString key = QStringLiteral("merivane-empty-contact-thumbnail");
    QPixmap thumbnail;
    // Loaded and scaled once while the cache keeps the entry; after an eviction the next call
    // loads the file again.
    if (!QPixmapCache::find(key, &thumbnail)) {
        thumbnail = QPixmap(QStringLiteral(":res/empty_contact.png"))
                        .scaledToWidth(ThumbnailWidth, Qt::FastTransformation);
        QPixmapCache::insert(key, thumbnail);
    }
    return thumbnail;
}

} // namespace

ItemModelContacts::ItemModelContacts(QObject *parent) : QAbstractItemModel(parent) {}

int ItemModelContacts::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

int ItemModelContacts::rowCount(const QModelIndex &parent) const
{
    // Only the invisible root has rows, which keeps the model flat: any valid parent has zero
    // children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QModelIndex ItemModelContacts::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    // The pointer aims into the deque element, so it stays valid while rows are appended.
    Contact *contact = column == 0 ? &m_rows[static_cast<size_t>(row)].contact : nullptr;
    return createIndex(row, column, contact);
}

QModelIndex ItemModelContacts::parent(const QModelIndex &) const
{
    return QModelIndex();
}

QVariant ItemModelContacts::data(const QModelIndex &index, int role) const
{
    // Checks that the index belongs to this model and is still in range, since a view may keep an
    // index across a reset.
    if (!index.isValid() || index.model() != this || index.row() >= rowCount())
        return QVariant();
    const Row &row = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        const QVariant text = cellText(row.contact, index.column());
        // Display and tooltip share one text, cut to MaxCellChars; an invalid cell stays invalid
        // instead of becoming an empty string.
        return text.isValid() ? QVariant(ContactFormatter::shortened(text.toString(), MaxCellChars))
                              : text;
    }
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(thumbnailOf(index.row())) : QVariant();
    case Qt::FontRole: {
        // A stand-in for a missing name is set apart, so that it does not read as a name.
        if (index.column() != 0 || hasName(row.contact) || standInName(row.contact).isEmpty())
            return QVariant();
        QFont italic;
        italic.setItalic(true);
        return italic;
    }
    case Qt::BackgroundRole:
        // Even rows are a light grey (250, 250, 250) and odd rows white, so row 0 is grey and row
        // 1 is white.
        return QBrush(index.row() % 2 == 0 ? QColor(250, 250, 250) : QColor(255, 255, 255));
    case Qt::SizeHintRole:
        // A width of 0 leaves the width to the view; only the height is fixed.
        return QSize(0, RowHeight);
    default:
        return QVariant();
    }
}

QVariant ItemModelContacts::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return QStringLiteral("Name");
    case 1:
        return QStringLiteral("Phone");
    case 2:
        return QStringLiteral("E-Mail");
    case 3:
        return QStringLiteral("Address");
    default:
        return QVariant();
    }
}

void ItemModelContacts::setContacts(const QList<Contact> &contacts)
{
    beginResetModel();
    m_rows.clear();
    for (const Contact &contact : contacts)
        m_rows.push_back(Row{contact, QPixmap(), false});
    endResetModel();
}

void ItemModelContacts::clearContacts()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ItemModelContacts::appendContact(const Contact &contact)
{
    // The new row goes at the end, so its number is the current count: with 5 rows, row 5 is
    // inserted.
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.push_back(Row{contact, QPixmap(), false});
    endInsertRows();
}

void ItemModelContacts::replaceContact(int row, const Contact &contact)
{
    if (row < 0 || row >= rowCount())
        return;
    // The whole Row is replaced, which drops the old thumbnail, so the new contact's photo is
    // decoded on the next request.
    m_rows[static_cast<std::size_t>(row)] = Row{contact, QPixmap(), false};
    // Signals all four columns of the row, from 0 to columnCount() - 1.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

QModelIndex ItemModelContacts::rowIndex(int row) const
{
    return index(row, 0);
}

const Contact *ItemModelContacts::contactAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || index.parent().isValid() ||
        index.row() >= rowCount())
        return nullptr;
    return &m_rows[static_cast<size_t>(index.row())].contact;
}

QPixmap ItemModelContacts::thumbnailOf(int rowNumber) const
{
    // No range check here: data() has already checked the row it passes.
    Row &row = m_rows[static_cast<size_t>(rowNumber)];
    if (!row.thumbnailDecoded) {
        const QImage photo = contactPhoto(row.contact, ThumbnailWidth);
        // A null image falls back to the shared empty-contact picture, and the flag is set either
        // way, so the decode is never repeated for this row.
        row.thumbnail = photo.isNull() ? emptyContactThumbnail() : QPixmap::fromImage(photo);
        row.thumbnailDecoded = true;
    }
    return row.thumbnail;
}
