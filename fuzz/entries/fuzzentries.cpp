/*
 * Runs one fuzz input through each target's real parsing path: received sync messages, backup
 * Info.plist files, the vCard tokenizer, vCard import and CSV files. Message records go into a
 * single shared database, created on the first use, and every input's writes are discarded by
 * rolling back the transaction. The tokenizer target runs the same bytes twice, whole and in small
 * chunks, and aborts when the two tallies differ, so the fuzzer reports the mismatch as a crash.
 */
#include "fuzz/entries/fuzzentries.h"

#include "devicelink/iosdevicelinkchannel.h"
#include "devicelink/iossynccontacthandler.h"
#include "fileexchange/csvlayout.h"
#include "fileexchange/csvreader.h"
#include "fileexchange/vcard.h"
#include "fileexchange/vcardimport.h"
#include "fileexchange/vcardtokenizer.h"
#include "itunes/itunesbackup.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>

namespace fuzzentries {

namespace {

// One database for every input, made once: each input's writes are rolled back.
LocalDb &database()
{
    // Declared before db, so it is built first and destroyed last: the database file's folder
    // outlives the database.
    static QTemporaryDir dir;
    static const std::unique_ptr<LocalDb> db = [] {
        auto made = std::make_unique<LocalDb>(dir.filePath(QStringLiteral("fuzz.db")),
                                              std::make_shared<IOSContactCombineRule>());
        // Runs once, inside the lambda, so the template is applied a single time for the whole
        // fuzzing run.
        made->createFromTemplate();
        return made;
    }();
    return *db;
}

// What the tokenizer handed out, summed up; every string and value byte is read, so that a
// dangling pointer shows.
struct TokenCounts
{
    std::size_t properties = 0;
    std::size_t bytes = 0;

    // Adds only each byte's low bit, which forces every byte to be read; null text is skipped. For
    // "AB", 0x41 adds 1 and 0x42 adds 0.
    void touch(const char *text)
    {
        for (const char *c = text; c && *c; ++c)
            bytes += static_cast<unsigned char>(*c) & 1;
    }
};

TokenCounts tokenize(const QByteArray &input, qsizetype piece)
{
    // The tokenizer reaches this tally through the user-data pointer, so the tally must outlive
    // every feed call below.
    TokenCounts counts;
    VCardTokenizer tokenizer;
    tokenizer.setUserData(&counts);
    tokenizer.setPropertyHandler(
        [](void *user, const char *name, const VCardTokenizer::Param *params) {
            auto *seen = static_cast<TokenCounts *>(user);
            ++seen->properties;
            seen->touch(name);
            // The parameter array ends at the first entry whose name is null.
            for (const VCardTokenizer::Param *p = params; p->name; ++p) {
                seen->touch(p->name);
                seen->touch(p->value);
            }
        });
    tokenizer.setValueHandler([](void *user, const char *bytes, std::size_t length) {
        auto *seen = static_cast<TokenCounts *>(user);
        for (std::size_t i = 0; i < length; ++i)
            seen->bytes += static_cast<unsigned char>(bytes[i]) & 1;
    });
    // Size 10 with piece 3 is fed as chunks of 3, 3, 3 and 1 bytes.
    for (qsizetype at = 0; at < input.size(); at += piece) {
        const qsizetype length = std::min(piece, input.size() - at);
        // A refused chunk ends the run early and returns the tally so far, without the closing
        // feed.
        if (!tokenizer.feed(input.constData() + at, static_cast<std::size_t>(length), false))
            return counts;
    }
    // The final call passes no bytes and the end flag, so that any data still held back is handed
    // out.
    tokenizer.feed(nullptr, 0, true);
    return counts;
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
    // Each read below only exercises a conversion on whatever node the message holds; the results
    // are thrown away.
    message.item(1).toUint();
    const PlistNode element = message.item(2);
    element.toString();
    const QMap<QString, PlistNode> remap = element.toMap();
    for (const PlistNode &value : remap)
        value.toString();
    // Only a dictionary reaches the XML dump and the database.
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
    // Rolls back in every case, so no input sees rows left by an earlier one.
    db.endTransaction(false);
}

void backupInfo(const QByteArray &bytes)
{
    static QTemporaryDir dir;
    QFile info(QDir(dir.path()).filePath(QStringLiteral("Info.plist")));
    // Truncate keeps a longer earlier input from leaving bytes behind this one in the reused file.
    if (!info.open(QIODevice::WriteOnly | QIODevice::Truncate) || info.write(bytes) != bytes.size())
        return;
    info.close();
    readBackupDeviceName(dir.path());
}

void vcardTokenizer(const QByteArray &bytes)
{
    // Size 0 still gets a piece of 1; the loop then feeds nothing and only the closing call runs.
    const TokenCounts whole = tokenize(bytes, std::max<qsizetype>(bytes.size(), 1));
    // A first byte of 0x41 (65) gives 65 % 7 + 1 = 3-byte pieces.
    const TokenCounts pieces =
        tokenize(bytes, bytes.isEmpty() ? 1 : static_cast<unsigned char>(bytes.at(0)) % 7 + 1);
    if (whole.properties != pieces.properties || whole.bytes != pieces.bytes)
        std::abort();
}

void vcardImport(const QByteArray &bytes)
{
    for (const VCard &card : parseVCards(bytes)) {
        const Contact contact = contactFromVCard(card);
        for (const QList<Entity> &entities : contact.entities) {
            for (const Entity &entity : entities)
                entity.text(pim::dataColumn(1));
        }
    }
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
            // Aborts when an entity kind falls outside the known range, so a mapping bug shows up
            // as a crash.
            if (kind.key() < pim::ENTITY_FIRST || kind.key() > pim::ENTITY_LAST)
                std::abort();
        }
    }
}

} // namespace fuzzentries
