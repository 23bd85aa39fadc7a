/*
 * Two fuzz entry points check the vCard reading code, and each returns 0. fuzzVCardTokenizer runs
 * the tokenizer twice over the same bytes: once in a single feed and once in small pieces whose
 * size comes from the first byte. Its callbacks tally each run into a Counts reached through the
 * user-data pointer, and it traps when the two tallies differ. fuzzVCardImport parses the cards,
 * converts each one to a contact and reads one text column of every entity.
 */
#include "tests/fuzz/vcardfuzz.h"

#include "fileexchange/vcard.h"
#include "fileexchange/vcardimport.h"
#include "fileexchange/vcardtokenizer.h"

#include <QByteArray>

namespace {

// valueBytes sums the low bit of each byte it sees, not the byte count.
struct Counts
{
    std::size_t properties = 0;
    std::size_t valueBytes = 0;
};

void onProperty(void *user, const char *name, const VCardTokenizer::Param *params)
{
    auto *counts = static_cast<Counts *>(user);
    ++counts->properties;
    // Touch every string handed out, so that a dangling pointer shows.
    for (const char *c = name; *c; ++c)
        counts->valueBytes += static_cast<unsigned char>(*c) & 1;
    // The params array ends at the entry whose name is null, and a param's value may be null.
    for (const VCardTokenizer::Param *p = params; p->name; ++p) {
        for (const char *c = p->name; *c; ++c)
            counts->valueBytes += static_cast<unsigned char>(*c) & 1;
        for (const char *c = p->value; c && *c; ++c)
            counts->valueBytes += static_cast<unsigned char>(*c) & 1;
    }
}

void onValue(void *user, const char *bytes, std::size_t length)
{
    auto *counts = static_cast<Counts *>(user);
    for (std::size_t i = 0; i < length; ++i)
        counts->valueBytes += static_cast<unsigned char>(bytes[i]) & 1;
}

// The input is fed in pieces of the given size, and the last one is shorter: size 10 with piece 4
// gives 4, 4 and 2. A false return from feed ends the run early, without the closing feed.
Counts tokenize(const uint8_t *data, size_t size, size_t piece)
{
    Counts counts;
    VCardTokenizer tokenizer;
    tokenizer.setUserData(&counts);
    tokenizer.setPropertyHandler(&onProperty);
    tokenizer.setValueHandler(&onValue);
    const char *bytes = reinterpret_cast<const char *>(data);
    for (size_t at = 0; at < size; at += piece) {
        const size_t length = at + piece <= size ? piece : size - at;
        if (!tokenizer.feed(bytes + at, length, false))
            return counts;
    }
    // The closing null feed with true marks the end of the input.
    tokenizer.feed(nullptr, 0, true);
    return counts;
}

} // namespace

int fuzzVCardTokenizer(const uint8_t *data, size_t size)
{
    // For empty input the piece size is 1 only so the step is not zero; the loop then does
    // nothing, and only the closing feed runs.
    const Counts whole = tokenize(data, size, size > 0 ? size : 1);
    // Pieces hold 1 to 7 bytes: a first byte of 66 gives 66 % 7 = 3, so pieces of 4.
    const Counts pieces = tokenize(data, size, size > 0 ? (data[0] % 7) + 1 : 1);
    // Line ends are resolved one byte late: how the bytes arrive must not change what is read.
    if (whole.properties != pieces.properties || whole.valueBytes != pieces.valueBytes)
        __builtin_trap();
    return 0;
}

int fuzzVCardImport(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const VCard &card : parseVCards(bytes)) {
        const Contact contact = contactFromVCard(card);
        for (const QList<Entity> &entities : contact.entities) {
            for (const Entity &entity : entities)
                (void)entity.text(pim::dataColumn(1));
        }
    }
    return 0;
}
