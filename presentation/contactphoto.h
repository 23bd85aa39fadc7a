#pragma once

#include "store/contact.h"

#include <QByteArray>
#include <QImage>

// The bytes of the contact's first photo entity (data15), empty when it has none.
QByteArray contactPhotoBytes(const Contact &contact);

// The contact's first photo decoded as JPEG, failing that as PNG, scaled to `width` pixels wide
// with its aspect ratio kept. A null image when the contact has no photo or its bytes are in
// neither format. Large JPEG photos are decoded directly at the reduced size, which keeps
// thumbnails cheap.
QImage contactPhoto(const Contact &contact, int width);
