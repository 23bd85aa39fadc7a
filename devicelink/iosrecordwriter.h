#pragma once

#include "devicelink/plistnode.h"
#include "store/contact.h"

#include <QList>
#include <QString>
#include <QStringList>

// Contacts to the phone's record format. Records the phone does not know yet get temporary
// identifiers: "-<contact _id>" for a contact, "<property>/<contact record>/-<entity _id>" for
// an item. The phone answers an upload with the identifiers it assigned to them.

// The identifier of a contact's record: its src_id, or the temporary "-<_id>".
QString personRecordId(const Contact &contact);

// Inserts (or replaces) the contact record of `contact` in the dictionary `records`.
void makePersonRecord(PlistNode &records, const Contact &contact);

// Inserts (or replaces) the item record of `entity`, of kind `kind` (pim::ENTITY_*), belonging
// to the contact records `contactIds` (an item may belong to several contacts; the first names a
// new item's temporary identifier). Kinds without item records, and entities without anything
// to send, insert nothing. `negatedEntityId` is the entity's _id negated. Returns the record's
// identifier, or an empty text when nothing was inserted.
QString makeEntityRecord(PlistNode &records, const QStringList &contactIds, int kind,
                         qint64 negatedEntityId, const Entity &entity);
// The same for an item of the one contact record `contactId`.
QString makeEntityRecord(PlistNode &records, const QString &contactId, int kind,
                         qint64 negatedEntityId, const Entity &entity);

// True when any of the events is a birthday (label code 3).
bool hasBirthday(const QList<Entity> &events);

// True when the phone keeps the entity of kind `kind` in its contact's record (a name, photo,
// note, organization, nickname, or a birthday without a label of its own) rather than in an
// item record: a download gives it the contact record's identifier.
bool inContactRecord(int kind, const Entity &entity);
