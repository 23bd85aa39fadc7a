#pragma once

#include "devicelink/plistnode.h"
#include "store/contact.h"

#include <QStringList>

class LocalDb;

// After an upload a phone's cache holds what a fresh load of the phone would give, so that the
// window shows the phone as it is.

// Writes an item the phone knows (its src_id) to every other contact of the cache holding it, as
// the phone keeps one record for all of them. Returns the device identifiers of the contacts
// holding it, each once.
QStringList updateItemCopies(LocalDb &db, int kind, const Entity &item);

// Stores the item as the phone will give back the record sent for it (`record`): a label code
// without a device string comes back as "other", a type under a custom label as "other", and so
// on. Writes nothing when the stored item already reads so.
void keepItemAsSent(LocalDb &db, int kind, const Entity &item, const PlistNode &record);
