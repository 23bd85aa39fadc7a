#pragma once

#include "store/contact.h"
#include "store/contactchange.h"

class LocalDb;

// Applies the change set of an edit of `contact` to `db` in one transaction (rolled back, and the
// failure rethrown, when a statement fails). A new contact (`_id` 0) is inserted first, named by
// the name its change set adds; a name's data1 is its composed full name. An added entity receives
// in `changes` the `_id` of its new row, so that the phone link can name it; an updated name
// renames the contact. Afterwards `contact` is the contact as now stored, with all its entities.
void applyContactChanges(LocalDb &db, Contact &contact, ContactChanges &changes);
