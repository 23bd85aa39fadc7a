#pragma once

#include "fileexchange/absimport.h"
#include "fileexchange/vcard.h"

#include <QList>
#include <QtGlobal>

// Reads a vCard file (".vcf") and hands out one Contact per card, in file order.
//
// Besides the program's own dialect it reads the files of other programs without losing data:
// property names in any letter case and with a group prefix ("item1.TEL"), "X-ABLabel" custom
// labels of the same group, "TYPE" as a set of tokens, escaped text values, "N" written family
// name first, cards named only by "FN", basic-form and year-less dates, and vCard 4.0 values
// (data: URIs, "tel:" URIs, "KIND", "IMPP", "RELATED", "ANNIVERSARY").
class VCardImport : public AbsImport
{
public:
    // Larger files are refused. The whole file is read into memory and its cards are held while
    // they convert, so an import needs about three times the file's size; an address book of
    // 40 000 contacts with photos is well under 100 MB, so a larger file is no address book.
    static constexpr qint64 kMaxFileSize = 256LL * 1024 * 1024;

    // Throws std::runtime_error with the reason when the file cannot be opened or read, or is
    // larger than kMaxFileSize.
    void open(const QString &path) override;
    int count() const override;
    bool hasNext() const override;
    Contact next() override;
    void close() override;

private:
    int m_cursor = 0;
    QList<VCard> m_cards;
};

// The contact of one card (what next() returns for it).
Contact contactFromVCard(const VCard &card);

// The stored date text (storedDateText) of a vCard date: "1965-04-12", "19650412", either with a
// time and zone (the day and time are kept as written), or year-less ("--0412", "--04-12"), which
// gets the year 1604 as phones keep such birthdays. Empty when the text is no date.
QString vcardDateText(const QString &text);
