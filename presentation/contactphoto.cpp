#include "presentation/contactphoto.h"

#include <QBuffer>
#include <QImageReader>

namespace {

QImage decodeScaled(const QByteArray &bytes, const char *format, int width)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer, format);
    // Only the named format: other formats are not accepted as a contact photo.
    reader.setAutoDetectImageFormat(false);
    // Checks the signature only, so bytes of another format are turned down without a decoder
    // warning.
    if (!reader.canRead())
        return QImage();
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0) {
        const int height = qMax(1, qRound(qreal(size.height()) * width / size.width()));
        reader.setScaledSize(QSize(width, height));
    }
    const QImage image = reader.read();
    if (image.isNull() || image.width() == width)
        return image;
    return image.scaledToWidth(width, Qt::FastTransformation);
}

} // namespace

QByteArray contactPhotoBytes(const Contact &contact)
{
    const QList<Entity> photos = contact.entitiesOf(pim::ENTITY_PHOTO);
    return photos.isEmpty() ? QByteArray()
                            : photos.first().value(pim::dataColumn(15)).toByteArray();
}

QImage contactPhoto(const Contact &contact, int width)
{
    const QByteArray bytes = contactPhotoBytes(contact);
    if (bytes.isEmpty())
        return QImage();
    QImage image = decodeScaled(bytes, "JPEG", width);
    if (image.isNull())
        image = decodeScaled(bytes, "PNG", width);
    return image;
}
