#pragma once

// The contact the editor tests load: an entity of every kind, several rows in the repeatable
// sections, custom labels, a date before 1932, and columns the editor does not show (a phonetic
// name, an address's country code), stored in a real database so that every column reads back
// as the program reads it.

#include "store/localdb.h"
#include "tests/support/builders.h"

#include <QStringList>

namespace samplecontact {

inline Contact unsaved()
{
    Entity name = entity({{2, "Ann"}, {3, "Lee"}, {4, "Q"}, {5, "Dr."}, {6, "Jr."}, {7, "An"}});
    name.setValue(pim::dataColumn(1), composeFullName(name));
    Contact c(0, QString(), composeFullName(name));
    const QList<std::pair<int, Entity>> entities{
        {pim::ENTITY_NAME, name},
        {pim::ENTITY_PHOTO, entity({{15, encodedImage({40, 40}, "JPEG")}})},
        {pim::ENTITY_PHONE, phoneEntity("555-0101", 2)},
        {pim::ENTITY_PHONE, phoneEntity("555-0102", 17)},
        {pim::ENTITY_PHONE, entity({{1, "555-0103"}, {2, 0}, {3, "Boat"}})},
        {pim::ENTITY_EMAIL, entity({{1, "ann@example.com"}, {2, 1}})},
        {pim::ENTITY_EMAIL, entity({{1, "ann@work.example"}, {2, 2}})},
        {pim::ENTITY_NICKNAME, entity({{1, "Annie"}})},
        {pim::ENTITY_EVENT, entity({{1, "1928-03-01T00:00:00"}, {2, 3}})},
        {pim::ENTITY_EVENT, entity({{1, "2001-06-30T00:00:00"}, {2, 0}, {3, "Wedding"}})},
        {pim::ENTITY_IM, entity({{1, "ann.lee"}, {2, 1}, {5, 4}})},
        {pim::ENTITY_IM, entity({{1, "annl"}, {2, 2}, {5, 0}, {6, "Signal"}})},
        {pim::ENTITY_NOTE, entity({{1, "Line one\nLine two"}})},
        {pim::ENTITY_ORGANIZATION, entity({{1, "Acme"}, {2, 1}, {4, "Engineer"}, {5, "R&D"}})},
        {pim::ENTITY_RELATION, entity({{1, "Bob"}, {2, 14}})},
        {pim::ENTITY_ADDRESS, entity({{2, 2},
                                      {4, "1 Main St"},
                                      {7, "Springfield"},
                                      {8, "IL"},
                                      {9, "62701"},
                                      {10, "USA"},
                                      {11, "us"}})},
        {pim::ENTITY_WEBSITE, entity({{1, "https://example.com"}, {2, 1}})},
    };
    for (const auto &[type, e] : entities) {
        Entity item = e;
        if (type == pim::ENTITY_ADDRESS)
            item.setValue(pim::dataColumn(1), formatAddress(item));
        c.entities[type].append(item);
    }
    return c;
}

// Stores the sample, a member of the group "Family", and returns it as the database reads it.
inline Contact stored(LocalDb &db)
{
    Contact c = unsaved();
    db.insertContact(c);
    for (auto kind = c.entities.begin(); kind != c.entities.end(); ++kind) {
        for (Entity &e : kind.value())
            db.insertEntity(c._id, kind.key(), e);
    }
    const QString group = QStringLiteral("Family");
    db.setContactGroup(c._id, db.groupIdForName(group), group);
    return db.readContact(c._id);
}

} // namespace samplecontact
