#pragma once

// Short ways to write entities and contacts in tests.
//
// entity({{1, "555"}, {2, 2}}) sets data1 and data2. Tables whose rows also hold the expected
// stored columns keep them as `Columns` ("data1" → value, the form Entity holds them in), and
// entityFromColumns() makes the entity of such a row.
// contact("Ann Lee", {{pim::ENTITY_PHONE, phone}}) holds exactly the given entities, in that
// order; person("Ann", "Lee") holds a name entity composed as the program composes it.

#include "store/contact.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMap>
#include <QSize>
#include <QVariant>

#include <utility>

// Column number → value, set in this order.
using Values = QList<std::pair<int, QVariant>>;
// Column name → value, as Entity::values holds them.
using Columns = QMap<QString, QVariant>;

Entity entity(const Values &values, const QString &srcId = QString(), qint64 id = 0);
Entity entityFromColumns(const Columns &columns, const QString &srcId = QString());

// A phone number: data1 the number, data2 its label code (2, "Mobile", unless said otherwise).
Entity phoneEntity(const QString &number, int code = 2);

// data2 the first name, data3 the last name and data1 the full name composed from them.
Entity nameEntity(const QString &first, const QString &last);

// A contact named `fullName` holding `entities`, in the order given, and nothing else.
Contact contact(const QString &fullName, const QList<std::pair<int, Entity>> &entities = {});

// A contact as a phone or a file import hands it over: its name entity before the given ones,
// and the source identifier "src-<first>".
Contact person(const QString &first, const QString &last, const EntityMap &entities = {});

// A contact as a user types it into a database: a name entity and, when `mobile` is not empty,
// one mobile number; no source identifier.
Contact localPerson(const QString &first, const QString &last, const QString &mobile = QString());

// "First0 Last" … "First<count-1> Last", each with a mobile number of its own (555-0000 …), as
// person() makes them.
QList<Contact> numberedPeople(int count);

// A picture of one colour, encoded in `format` ("PNG", "JPEG", "BMP").
QByteArray encodedImage(const QSize &size, const char *format,
                        const QColor &color = QColor(Qt::darkCyan));

// A contact whose only entity is a photo holding `bytes`.
Contact contactWithPhoto(const QString &fullName, const QByteArray &bytes);
