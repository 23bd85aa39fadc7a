#pragma once

#include "tools/phonesim/phoneconfig.h"
#include "tools/phonesim/plist.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// A phone's address book as its sync service sees it: the download batches it sends, and the
// changes the computer uploads, with the identifiers the phone assigns to new records.

namespace phonesim {

inline const QString kEntityNameKey = QStringLiteral("com.apple.syncservices.RecordEntityName");
inline const QString kContactEntity = QStringLiteral("com.apple.contacts.Contact");
// The SyncServices placeholder for "no value"; as a record's value in an upload it deletes it.
inline const QString kEmptyParameter = QStringLiteral("___EmptyParameterString___");

bool isContactRecord(const Record &record);

// The record identifiers of each download batch, in wire order (never empty: an empty address
// book is one empty batch).
QList<QStringList> downloadBatches(const RecordMap &records, const SyncBehaviour &behaviour);

// The SDMessageProcessChanges message carrying the records `ids` (in that order) and the flag
// telling whether more batches follow.
Plist downloadMessage(const QStringList &ids, const RecordMap &records, bool more);

struct UploadResult
{
    // Identifier the computer used -> identifier the phone assigned, for every new record.
    QMap<QString, QString> remap;
    // What the phone found wrong with the batch (it applies the rest).
    QStringList problems;
    bool changed = false;
};

class AddressBook
{
public:
    const RecordMap &records() const { return m_records; }
    void setRecords(const RecordMap &records);
    void clear();

    // Applies one uploaded batch: a record under an identifier the phone holds replaces it; any
    // other identifier is a new record, stored under an identifier of the phone's own (contacts
    // "<n>", items "<property>/<contact>/<n>"); the value kEmptyParameter deletes. Items name
    // their contacts by the computer's identifiers or by ones remapped earlier in the
    // conversation (`sessionRemap`, extended here). Deleting a contact takes it out of its items
    // and deletes the items left without a contact. A record that would replace one of the other
    // kind (a contact under an item's identifier, or the reverse) is not applied.
    UploadResult apply(const QVariantMap &changes, QMap<QString, QString> &sessionRemap);

    // Serialises the download messages of the batches `behaviour` gives, as a phone has its
    // records at hand, so that a sync sends them without building them. Kept until the records
    // change.
    void prepareDownload(const SyncBehaviour &behaviour);
    // The binary download message of the batch `ids` with this "more" flag, when prepared;
    // empty otherwise.
    QByteArray preparedMessage(const QStringList &ids, bool more) const;

private:
    QString newItemId(const Record &record, const QString &contactId) const;
    void deleteRecords(const QStringList &ids, UploadResult &result);

    RecordMap m_records;
    qint64 m_nextContactNumber = 1;
    QHash<QString, QByteArray> m_preparedMessages; // by preparedKey()
};

} // namespace phonesim
