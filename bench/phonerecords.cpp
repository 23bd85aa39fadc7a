/*
 * Turns generated contacts into a phone's own records: addDeviceRecords gives a contact and each
 * of its items identifiers and writes them into a plist dictionary with the program's record
 * writer, and toRecordMap turns that dictionary into the map the simulated phone holds.
 */
#include "phonerecords.h"

#include "devicelink/iosrecordformat.h"
#include "devicelink/iosrecordwriter.h"
#include "tools/phonesim/plist.h"

void addDeviceRecords(PlistNode &records, Contact contact, int number)
{
    contact.src_id = QString::number(number);
    makePersonRecord(records, contact);
    int item = 0;
    // `item` runs on across every kind, so each item's last number differs within the contact.
    for (auto kind = contact.entities.begin(); kind != contact.entities.end(); ++kind) {
        for (Entity &entity : kind.value()) {
            entity.src_id = QStringLiteral("%1/%2/%3")
                                .arg(iosrecord::propertyNumber(kind.key()))
                                .arg(number)
                                .arg(item++);
            makeEntityRecord(records, contact.src_id, kind.key(), 0, entity);
        }
    }
}

phonesim::RecordMap toRecordMap(const PlistNode &records)
{
    phonesim::RecordMap book;
    const QVariantMap all = phonesim::toVariant(records.node()).toMap();
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        book.insert(it.key(), it.value().toMap());
    return book;
}
