/*
 * Keeps a phone's cache matching what the phone will report after an upload. updateItemCopies
 * copies one item's values onto every other cached row with the same src_id. keepItemAsSent first
 * rewrites the item as its sent record will read back, then spreads that through updateItemCopies.
 */
#include "devicelink/ioscacheupdate.h"

#include "devicelink/iossynccontacthandler.h"
#include "store/localdb.h"

#include <algorithm>

QStringList updateItemCopies(LocalDb &db, int kind, const Entity &item)
{
    QStringList holders;
    for (const LocalDb::ItemCopy &copy : db.itemCopies(kind, item.src_id)) {
        if (!copy.contactSrcId.isEmpty() && !holders.contains(copy.contactSrcId))
            holders.append(copy.contactSrcId);
        // The item's own row is skipped, but its contact was already counted as a holder above;
        // each other row keeps its own id and takes the item's values.
        if (copy.entityId == item._id)
            continue;
        Entity other = item;
        other._id = copy.entityId;
        db.updateEntity(kind, other);
    }
    return holders;
}

void keepItemAsSent(LocalDb &db, int kind, const Entity &item, const PlistNode &record)
{
    Entity sent = itemEntity(kind, record);
    const QStringList &columns = pim::entityColumns(kind);
    // Every column of the kind must match for the write to be skipped; one differing column
    // rewrites the item and all its copies.
    if (std::all_of(columns.cbegin(), columns.cend(),
                    [&](const QString &column) { return sent.text(column) == item.text(column); }))
        return;
    sent._id = item._id;
    sent.src_id = item.src_id;
    db.updateEntity(kind, sent);
    updateItemCopies(db, kind, sent);
}
