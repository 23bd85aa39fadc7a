#pragma once

#include "fileexchange/absexport.h"

// Writes each contact as one vCard 3.0 card in the program's own dialect (the property names and
// "TYPE" tokens of fileexchange/vcardlabels.h, which its vCard importer reads): a ".vcf" file is
// the cards of the exported contacts one after another, with nothing before, between or after.
//
// Everything is UTF-8. Text values are escaped as vCard 3.0 requires (backslash, comma,
// semicolon and line breaks), structured values ("N", "ORG", "ADR") per component, and every
// line longer than 75 octets is folded (CR LF and one space) without splitting a character.
// A label that "TYPE" cannot carry (a custom label, or "Main" for a phone) goes into an
// "X-ABLabel" line of the item's group ("item1.TEL", "item1.X-ABLabel"), as address books
// commonly do; IM accounts are written as "IMPP" lines with their service. "N" holds the first
// name first and the last name second: that is the order the program reads its own files in.
class VCardExport : public AbsExport
{
public:
    QByteArray header(const QList<Contact> &contacts) override;
    QByteArray contactBytes(const Contact &contact) override;
    QByteArray footer() override;
};
