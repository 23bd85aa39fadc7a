/*
 * Applies the change set of an edit to the local database inside one transaction, then reloads the
 * contact. Each name's full text is composed before anything is written, so the contact row and
 * the name row carry the same text.
 */
#include "store/contactchangeapply.h"

#include "store/localdb.h"

void applyContactChanges(LocalDb &db, Contact &contact, ContactChanges &changes)
{
    // A name keeps its composed form in data1, as every producer of names stores it.
    for (ContactChange &change : changes) {
        // Runs before the insert below, so a new contact is named from the composed text.
        if (change.type == pim::ENTITY_NAME && change.action != ContactChange::ACTION_DELETED)
            change.entity.setValue(pim::dataColumn(1), composeFullName(change.entity));
    }
    LocalDbTransaction transaction(db);
    if (contact._id == 0) {
        for (const ContactChange &change : std::as_const(changes)) {
            if (change.type == pim::ENTITY_NAME && change.action == ContactChange::ACTION_ADDED)
                contact.full_name = change.entity.text(pim::dataColumn(1));
        }
        db.insertContact(contact);
    }
    // Non-const, so insertEntity can give the change the _id of its new row.
    for (ContactChange &change : changes) {
        switch (change.action) {
        case ContactChange::ACTION_ADDED:
            db.insertEntity(contact._id, change.type, change.entity);
            break;
        case ContactChange::ACTION_UPDATED:
            db.updateEntity(change.type, change.entity);
            if (change.type == pim::ENTITY_NAME) {
                contact.full_name = change.entity.text(pim::dataColumn(1));
                db.updateContact(contact);
            }
            break;
        case ContactChange::ACTION_DELETED:
            db.deleteEntity(change.entity._id);
            break;
        }
    }
    transaction.commit();
    // Read again after the commit, so the caller holds row ids and values as stored.
    contact = db.readContact(contact._id);
}
