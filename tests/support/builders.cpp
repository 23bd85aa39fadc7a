/*
 * Builds entities and contacts for tests from compact column-number lists, turning each number
 * into a column name through pim::dataColumn. entity() is the base; phoneEntity and nameEntity
 * fill fixed columns, and person and localPerson both go through named(), which puts a composed
 * name entity ahead of the given ones and takes the contact's full name from it. numberedPeople
 * and contactWithPhoto build on these, and encodedImage yields image bytes for photo entities.
 */
#include "tests/support/builders.h"

#include <QBuffer>
#include <QImage>

Entity entity(const Values &values, const QString &srcId, qint64 id)
{
    Entity e(id, srcId);
    for (const auto &[column, value] : values)
        e.setValue(pim::dataColumn(column), value);
    return e;
}

Entity entityFromColumns(const Columns &columns, const QString &srcId)
{
    Entity e(0, srcId);
    // Replaces the values wholesale, so the entity holds exactly the given columns, already keyed
    // by name.
    e.values = columns;
    return e;
}

Entity phoneEntity(const QString &number, int code)
{
    return entity({{1, number}, {2, code}});
}

Entity nameEntity(const QString &first, const QString &last)
{
    Entity e = entity({{2, first}, {3, last}});
    // Set after data2 and data3 because composeFullName reads them from e.
    e.setValue(pim::dataColumn(1), composeFullName(e));
    return e;
}

Contact contact(const QString &fullName, const QList<std::pair<int, Entity>> &entities)
{
    Contact c(0, QString(), fullName);
    for (const auto &[type, e] : entities)
        c.entities[type].append(e);
    return c;
}

namespace {

Contact named(const QString &srcId, const QString &first, const QString &last,
              const EntityMap &entities)
{
    const Entity name = nameEntity(first, last);
    Contact c(0, srcId, name.text(pim::dataColumn(1)));
    c.entities = entities;
    // Prepended, so the composed name comes first in the name list even when entities already
    // holds name entities.
    c.entities[pim::ENTITY_NAME].prepend(name);
    return c;
}

} // namespace

Contact person(const QString &first, const QString &last, const EntityMap &entities)
{
    return named(QStringLiteral("src-") + first, first, last, entities);
}

Contact localPerson(const QString &first, const QString &last, const QString &mobile)
{
    EntityMap entities;
    if (!mobile.isEmpty())
        entities[pim::ENTITY_PHONE] << phoneEntity(mobile);
    return named(QString(), first, last, entities);
}

QList<Contact> numberedPeople(int count)
{
    QList<Contact> list;
    // The number is padded to four digits: i = 7 gives "555-0007".
    for (int i = 0; i < count; ++i)
        list << person(QStringLiteral("First%1").arg(i), QStringLiteral("Last"),
                       {{pim::ENTITY_PHONE,
                         {phoneEntity(QStringLiteral("555-%1").arg(i, 4, 10, QLatin1Char('0')))}}});
    return list;
}

QByteArray encodedImage(const QSize &size, const char *format, const QColor &color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

Contact contactWithPhoto(const QString &fullName, const QByteArray &bytes)
{
    return contact(fullName, {{pim::ENTITY_PHOTO, entity({{15, bytes}})}});
}
