#include "fuzz/entries/fuzzentries.h"

#include "devicelink/iosdevicelinkchannel.h"
#include "devicelink/iossynccontacthandler.h"
#include "fileexchange/csvlayout.h"
#include "fileexchange/csvreader.h"
#include "itunes/itunesbackup.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <exception>
#include <memory>

namespace fuzzentries {

namespace {

// One database for every input, made once: each input's writes are rolled back.
LocalDb &database()
{
    static QTemporaryDir dir;
    static const std::unique_ptr<LocalDb> db = [] {
        auto made = std::make_unique<LocalDb>(dir.filePath(QStringLiteral("fuzz.db")),
                                              std::make_shared<IOSContactCombineRule>());
        made->createFromTemplate();
        return made;
    }();
    return *db;
}

} // namespace

void receivedMessage(const QByteArray &bytes)
{
    QString fault;
    const PlistNode message = IOSDeviceLinkChannel::parseMessage(bytes, fault);
    if (message.isNone())
        return;

    // What the session reads of the messages it gets: names, versions, reasons, a remap.
    IOSDeviceLinkChannel::messageName(message);
    message.item(1).toUint();
    const PlistNode element = message.item(2);
    element.toString();
    const QMap<QString, PlistNode> remap = element.toMap();
    for (const PlistNode &value : remap)
        value.toString();
    if (!element.isDict())
        return;
    element.toXml();

    LocalDb &db = database();
    db.beginTransaction();
    try {
        IOSSyncContactHandler handler(&db);
        handler.handleRecords(element);
        handler.recordsComplete();
    } catch (const std::exception &) {
        // A database refusal is the handler's normal way to fail.
    }
    db.endTransaction(false);
}

void backupInfo(const QByteArray &bytes)
{
    static QTemporaryDir dir;
    QFile info(QDir(dir.path()).filePath(QStringLiteral("Info.plist")));
    if (!info.open(QIODevice::WriteOnly | QIODevice::Truncate) || info.write(bytes) != bytes.size())
        return;
    info.close();
    readBackupDeviceName(dir.path());
}

void csvFile(const QByteArray &bytes)
{
    CsvReader reader(bytes);
    QStringList header;
    reader.readRecord(header);
    const CsvLayout layout(header);
    QStringList fields;
    while (reader.readRecord(fields)) {
        const Contact contact = layout.toContact(fields);
        for (auto kind = contact.entities.cbegin(); kind != contact.entities.cend(); ++kind) {
            if (kind.key() < pim::ENTITY_FIRST || kind.key() > pim::ENTITY_LAST)
                std::abort();
        }
    }
}

} // namespace fuzzentries
