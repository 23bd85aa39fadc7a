#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Cards as read from a vCard file: an ordered list of properties, each with its name, parameters
// and decoded (quoted-printable or base64) value bytes, not yet converted to text. The writer
// builds the same records before serialising them.
struct VCardProperty
{
    // The header name with its letter case and any group prefix ("item1.TEL"), byte for byte as
    // Latin-1.
    QString name;
    // Parameter name → value, byte for byte as Latin-1; empty text for a parameter without "=".
    // A parameter repeated on one line ("TYPE=HOME;TYPE=CELL") keeps every value, comma-joined.
    QMap<QString, QString> params;
    QByteArray value;

    bool operator==(const VCardProperty &o) const
    {
        return name == o.name && params == o.params && value == o.value;
    }
};

using VCard = QList<VCardProperty>;

// The cards of a whole file's bytes, in file order. A leading UTF-8 byte-order mark is skipped.
// Malformed input never fails: parsing stops at the first malformed header and the cards read so
// far, the one in progress included, are the result. Lines outside "BEGIN" … "END" are dropped.
QList<VCard> parseVCards(const QByteArray &bytes);

// The value converted to text by the "CHARSET" parameter (any letter case) when Qt knows that
// codec, otherwise from the local 8-bit encoding.
QString propertyText(const VCardProperty &property);

// propertyText split at unescaped ";". A backslash escapes the next character ("\;" a
// semicolon, "\\" a backslash, "\n" a line break). An empty last component is dropped, so "a;b;"
// gives two components and an empty value none.
QStringList propertyComponents(const VCardProperty &property);
