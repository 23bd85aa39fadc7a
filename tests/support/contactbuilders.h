#pragma once

#include "store/contact.h"

#include <QList>
#include <QVariant>

#include <utility>

// Short ways to write contacts in tests: entity({{1, "Ann"}, {2, 3}}) sets data1 and data2;
// contact("Ann", {{pim::ENTITY_PHONE, phoneEntity}}) holds the given entities in that order.

using Values = QList<std::pair<int, QVariant>>;

inline Entity entity(const Values &values)
{
    Entity e;
    for (const auto &[column, value] : values)
        e.setValue(pim::dataColumn(column), value);
    return e;
}

inline Contact contact(const QString &name, const QList<std::pair<int, Entity>> &entities = {})
{
    Contact c(0, QString(), name);
    for (const auto &[type, e] : entities)
        c.entities[type].append(e);
    return c;
}
