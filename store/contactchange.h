#pragma once

#include "store/contact.h"

#include <QList>

// One entity added, updated or deleted by an edit of a contact. The editor computes a list of
// these against the contact as stored; the window applies it to the database and, for a phone's
// store, the same list is sent to the phone.
struct ContactChange
{
    enum Action { ACTION_ADDED = 1, ACTION_UPDATED = 2, ACTION_DELETED = 3 };

    ContactChange() = default;
    ContactChange(int entityType, int changeAction, const Entity &changed)
        : type(entityType), action(changeAction), entity(changed)
    {}

    bool operator==(const ContactChange &o) const
    {
        return type == o.type && action == o.action && entity == o.entity;
    }
    bool operator!=(const ContactChange &o) const { return !(*this == o); }

    int type = 0;   // entity kind (pim::ENTITY_*)
    int action = 0; // one of Action
    // Added and updated: the entity as edited (with the _id and src_id it was loaded with, 0 and
    // empty for a new item). Deleted: the entity as stored.
    Entity entity;
};

using ContactChanges = QList<ContactChange>;
