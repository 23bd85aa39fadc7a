#pragma once

#include "devicelink/iossyncsession.h"
#include "store/contact.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <utility>

class LocalDb;

// The entity an item record of kind `kind` (pim::ENTITY_*) gives: its values, without identifiers.
Entity itemEntity(int kind, const PlistNode &record);

// The entities a contact record gives, by kind, in the order they are stored: always a name, then
// whatever else the record holds. Each carries the record's identifier `recordId`.
QList<std::pair<int, Entity>> contactRecordEntities(const QString &recordId,
                                                    const PlistNode &record);

// Stores the records of a download as contacts and entities in a local database, keeping the
// phone's record identifiers in src_id. Contact records of a batch are stored before its item
// records, and an item whose contact has not arrived yet waits for it; items whose contact never
// arrives are dropped when the download ends. Database errors pass to the caller.
class IOSSyncContactHandler : public IOSSyncHandler
{
public:
    explicit IOSSyncContactHandler(LocalDb *db);

    void handleRecords(PlistNode records) override;
    void recordsComplete() override;

private:
    struct PendingItem
    {
        int kind;
        Entity entity;
    };

    void storeContact(const QString &recordId, const PlistNode &record);
    void storeItem(const QString &recordId, int kind, const PlistNode &record);
    void insertItem(qint64 contactId, int kind, const Entity &entity);

    LocalDb *m_db;
    // Device contact record identifier -> _id of the stored contact.
    QHash<QString, qint64> m_contactIds;
    // Device contact record identifier not seen yet -> items that belong to it.
    QHash<QString, QList<PendingItem>> m_pendingItems;
};
