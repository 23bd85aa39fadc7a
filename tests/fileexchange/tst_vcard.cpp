// The vCard tokenizer and card builder: bytes of small files to cards, and the two value
// operations.

#include "fileexchange/vcard.h"
#include "fileexchange/vcardtokenizer.h"

#include <QTest>

namespace {

// A value as the tests write it: printable ASCII as it is, other bytes as \xNN.
QString shown(const QByteArray &bytes)
{
    QString text;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // A backslash is shown as \x5C too, so a written "\x" is always an escape. Other bytes
        // become two upper-case hex digits, zero-padded: 0x0A gives \x0A.
        if (b >= 0x20 && b < 0x7F && b != '\\')
            text.append(QLatin1Char(c));
        else
            text.append(QLatin1String("\\x") +
                        QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0')));
    }
    return text;
}

// "card" for each card, then one line per property: name, "[key=value,…]" when it has
// parameters, ":" and the value.
QStringList describeCards(const QList<VCard> &cards)
{
    // Parameters are listed in the container's own iteration order and joined with '|'; a bare
    // parameter shows as "KEY=" with an empty value.
    QStringList lines;
    for (const VCard &card : cards) {
        lines << QStringLiteral("card");
        for (const VCardProperty &property : card) {
            QStringList params;
            for (auto it = property.params.cbegin(); it != property.params.cend(); ++it)
                params << it.key() + QLatin1Char('=') + it.value();
            lines << property.name +
                         (params.isEmpty() ? QString()
                                           : QLatin1Char('[') + params.join(QLatin1Char('|')) +
                                                 QLatin1Char(']')) +
                         QLatin1Char(':') + shown(property.value);
        }
    }
    return lines;
}

QByteArray card(const QByteArray &lines)
{
    // Wraps properties in BEGIN/END with LF line ends; the given lines must not end with a line
    // break.
    return "BEGIN:VCARD\n" + lines + "\nEND:VCARD\n";
}

} // namespace

class TestVCard : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void feedingInPiecesGivesTheSameCards();
    void components_data();
    void components();
    void text_data();
    void text();
};

void TestVCard::parse_data()
{
    // Each row gives raw file bytes and the expected description; an empty list means no card was
    // read.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("cards");

    // Lines and line ends.
    QTest::newRow("CR LF") << QByteArray("BEGIN:VCARD\r\nN:Doe;John\r\nEND:VCARD\r\n")
                           << QStringList{"card", "N:Doe;John"};
    QTest::newRow("LF") << card("N:Doe;John") << QStringList{"card", "N:Doe;John"};
    // The last card has neither END nor a final line break, yet its N:Lee property is still
    // returned.
    QTest::newRow("no final line break")
        << QByteArray("BEGIN:VCARD\nN:Doe;John\nEND:VCARD\nBEGIN:VCARD\nN:Lee")
        << QStringList{"card", "N:Doe;John", "card", "N:Lee"};
    QTest::newRow("empty lines vanish, CR LF ones too")
        << QByteArray("BEGIN:VCARD\r\n\r\nN:A\r\n\r\n\r\nTEL:1\r\n\r\nEND:VCARD\r\n")
        << QStringList{"card", "N:A", "TEL:1"};
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") + card("N:A")
                                     << QStringList{"card", "N:A"};
    // Lines before the first BEGIN, between END and BEGIN, and after the last END are all dropped.
    QTest::newRow("lines outside cards") << QByteArray("N:Before\n") + card("N:A") +
                                                "NOTE:between\n" + card("N:B") + "TEL:after\n"
                                         << QStringList{"card", "N:A", "card", "N:B"};
    QTest::newRow("begin and end in any case")
        << QByteArray("begin:vcard\nN:A\nend:vcard\nTEL:1\n")
        << QStringList{"card", "N:A"};
    QTest::newRow("line without colon dropped") << card("N:A\nGARBAGE\nTEL:1")
                                                << QStringList{"card", "N:A", "TEL:1"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // The group prefix stays part of the property name, and the name's case is left as written.
    QTest::newRow("group prefix and case kept")
        << card("item1.Tel:1") << QStringList{"card", "item1.Tel:1"};

    // Folding.
    QTest::newRow("fold without version: one space")
        << card("NOTE:first\n second") << QStringList{"card", "NOTE:first second"};
    // Without a version line, and in 2.1, a fold drops the line break but keeps the leading
    // whitespace (two spaces stay two). In 3.0 and 4.0, the break and one space or tab are
    // removed, so fir, st and line join into firstline.
    QTest::newRow("fold with two spaces") << card("NOTE:first\n  second")
                                          << QStringList{"card", "NOTE:first  second"};
    QTest::newRow("fold in 2.1 keeps the space")
        << card("VERSION:2.1\nNOTE:first\n second")
        << QStringList{"card", "VERSION:2.1", "NOTE:first second"};
    QTest::newRow("fold in 3.0 joins inside a word")
        << card("VERSION:3.0\nNOTE:fir\n st\n\tline")
        << QStringList{"card", "VERSION:3.0", "NOTE:firstline"};
    // Folds are joined on bytes before any decoding, so a UTF-8 sequence split across two lines
    // comes back whole.
    QTest::newRow("fold in 4.0 splitting a UTF-8 sequence")
        << card("VERSION:4.0\r\nFN:Caf\xC3\r\n \xA9")
        << QStringList{"card", "VERSION:4.0", "FN:Caf\\xC3\\xA9"};
    // Folding applies to the header as well: TY and PE join into the TYPE parameter.
    QTest::newRow("folded header") << card("VERSION:3.0\nTEL;TY\n PE=work:1")
                                   << QStringList{"card", "VERSION:3.0", "TEL[TYPE=work]:1"};

    // Quoted-printable.
    QTest::newRow("quoted-printable")
        << card("NOTE;ENCODING=QUOTED-PRINTABLE:caf=C3=A9")
        << QStringList{"card", "NOTE[ENCODING=QUOTED-PRINTABLE]:caf\\xC3\\xA9"};
    // A bare QUOTED-PRINTABLE parameter in any case turns decoding on; lower-case hex digits
    // decode too, and =0d=0A become raw CR and LF bytes in the value.
    QTest::newRow("quoted-printable, bare, lower-case digits")
        << card("NOTE;quoted-printable:a=0d=0Ab")
        << QStringList{"card", "NOTE[quoted-printable=]:a\\x0D\\x0Ab"};
    // A trailing '=' is a soft line break: the line end after it is dropped and decoding goes on
    // into the next line. The split sequences are rejoined, and the next property, TEL;CELL, is
    // read normally.
    QTest::newRow("soft line break splitting a UTF-8 sequence")
        << card("VERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E6=9D=\r\n=8E;=E5=B0=\r\n"
                "=8F\r\nTEL;CELL:1")
        << QStringList{"card", "VERSION:2.1",
                       "N[CHARSET=UTF-8|ENCODING=QUOTED-PRINTABLE]:\\xE6\\x9D\\x8E;\\xE5\\xB0\\x8F",
                       "TEL[CELL=]:1"};
    // After a soft line break, the next line's leading space is dropped as well: ab and cd give
    // abcd.
    QTest::newRow("soft line break before an indented line")
        << card("NOTE;ENCODING=QUOTED-PRINTABLE:ab=\n cd")
        << QStringList{"card", "NOTE[ENCODING=QUOTED-PRINTABLE]:abcd"};
    // A soft line break with no line after it simply ends the value, and the open card is still
    // returned.
    QTest::newRow("soft line break at the end of the file")
        << QByteArray("BEGIN:VCARD\nNOTE;QUOTED-PRINTABLE:abc=")
        << QStringList{"card", "NOTE[QUOTED-PRINTABLE=]:abc"};
    // An escape with a non-hex digit yields one zero byte and uses up both characters; an escape
    // cut off at the end of the value is dropped.
    QTest::newRow("broken escape") << card("NOTE;ENCODING=QUOTED-PRINTABLE:a=G1b=4")
                                   << QStringList{"card", "NOTE[ENCODING=QUOTED-PRINTABLE]:a\\x00b"};

    // Base64.
    QTest::newRow("base64 folded with spaces")
        << card("PHOTO;ENCODING=b;TYPE=JPEG:AAEC\n  AwQF\n   /w==")
        << QStringList{"card", "PHOTO[ENCODING=b|TYPE=JPEG]:\\x00\\x01\\x02\\x03\\x04\\x05\\xFF"};
    // A bare BASE64 parameter selects base64; three characters decode as if padded, giving two
    // bytes.
    QTest::newRow("base64 completed: three characters")
        << card("PHOTO;BASE64:AAE") << QStringList{"card", "PHOTO[BASE64=]:\\x00\\x01"};
    // Six characters: four make three bytes, and the remaining two make one more byte.
    QTest::newRow("base64 completed: two characters")
        << card("PHOTO;ENCODING=BASE64:AAECAA") << QStringList{"card", "PHOTO[ENCODING=BASE64]:\\x00\\x01\\x02\\x00"};
    // Five characters: the lone fifth one cannot form a byte and is dropped. The unindented N:A
    // line ends the value and is read as a property.
    QTest::newRow("base64: one character left is dropped")
        << card("PHOTO;ENCODING=BASE64:AAECA\nN:A")
        << QStringList{"card", "PHOTO[ENCODING=BASE64]:\\x00\\x01\\x02", "N:A"};
    // The empty CR LF line after the folded data ends the value without adding to it, and the
    // following card is read normally.
    QTest::newRow("base64 then an empty CR LF line (Android)")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nPHOTO;ENCODING=BASE64;JPEG:AAEC\r\n AwQF\r\n"
                      "\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:B\r\nEND:VCARD\r\n")
        << QStringList{"card", "VERSION:2.1",
                       "PHOTO[ENCODING=BASE64|JPEG=]:\\x00\\x01\\x02\\x03\\x04\\x05", "card",
                       "N:B"};
    // A character outside base64 stops all parsing: the photo keeps an empty value, and neither
    // TEL nor the second card appear.
    QTest::newRow("invalid base64 ends the parse")
        << card("N:A\nPHOTO;ENCODING=B:*AAA\nTEL:1") + card("N:B")
        << QStringList{"card", "N:A", "PHOTO[ENCODING=B]:"};

    // Parameters.
    QTest::newRow("type list") << card("TEL;TYPE=WORK,VOICE:1")
                               << QStringList{"card", "TEL[TYPE=WORK,VOICE]:1"};
    // Spaces around '=' and ',' in parameters are removed.
    QTest::newRow("spaces in parameters dropped")
        << card("TEL;TYPE = work , voice:1") << QStringList{"card", "TEL[TYPE=work,voice]:1"};
    // A repeated key keeps one entry, with its values joined by commas.
    QTest::newRow("repeated parameter keeps every value")
        << card("TEL;TYPE=HOME;TYPE=CELL:1") << QStringList{"card", "TEL[TYPE=HOME,CELL]:1"};
    QTest::newRow("bare parameters") << card("TEL;HOME;VOICE:1")
                                     << QStringList{"card", "TEL[HOME=|VOICE=]:1"};
    // In parameter values, "\;" becomes ';' and "\\" becomes one backslash.
    QTest::newRow("escaped semicolon and backslash in a value")
        << card("X-A;P=a\\;b\\\\c:1") << QStringList{"card", "X-A[P=a;b\\c]:1"};
    // Double quotes protect colons, semicolons and spaces, and the quotes themselves are removed.
    QTest::newRow("quoted values keep colons, semicolons and spaces")
        << card("TEL;TYPE=\"home,voice\";X-A=\"a:b;c d\":1")
        << QStringList{"card", "TEL[TYPE=home,voice|X-A=a:b;c d]:1"};
    // The header ends at the first colon outside quotes; everything after it, including further
    // colons and semicolons, is the value.
    QTest::newRow("value after the first colon kept whole")
        << card("PHOTO:data:image/png;base64,AAAA")
        << QStringList{"card", "PHOTO:data:image/png;base64,AAAA"};
    QTest::newRow("leading spaces of a value skipped") << card("N:   A B")
                                                       << QStringList{"card", "N:A B"};

    // Malformed headers end the parse; what was read stays.
    QTest::newRow("empty parameter value")
        << card("N:A\nTEL;TYPE=:123\nEMAIL:x") + card("N:B")
        << QStringList{"card", "N:A"};
    // Like an empty parameter value, an empty parameter after ';' stops the parse: N:A stays, and
    // the rest of the file, second card included, is lost.
    QTest::newRow("semicolon then colon") << card("N:A\nTEL;:123") + card("N:B")
                                          << QStringList{"card", "N:A"};
    // An open quote runs past the line end: the break is dropped, "N" joins the parameter value,
    // and the following colon ends the header.
    QTest::newRow("unterminated quote ends at the line end")
        << card("TEL;TYPE=\"home\nN:A") << QStringList{"card", "TEL[TYPE=homeN]:A"};
}

void TestVCard::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, cards);
    QCOMPARE(describeCards(parseVCards(bytes)), cards);
}

void TestVCard::feedingInPiecesGivesTheSameCards()
{
    // The tokenizer resolves line ends one byte late: a file fed byte by byte must read as fed
    // whole.
    const QByteArray bytes =
        card("VERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE:a=C3=\r\n=A9\r\nPHOTO;BASE64:AAEC\r\n "
             "AwQF\r\n\r\nTEL;TYPE=\"a:b\":1");
    QStringList names;
    // The handlers get state only through the user-data pointer, so the lambdas stay captureless
    // and cast it back to Seen.
    struct Seen
    {
        QStringList *names;
        QByteArray values;
    } seen{&names, {}};
    VCardTokenizer tokenizer;
    tokenizer.setUserData(&seen);
    tokenizer.setPropertyHandler([](void *user, const char *name, const VCardTokenizer::Param *) {
        static_cast<Seen *>(user)->names->append(QString::fromLatin1(name));
    });
    tokenizer.setValueHandler([](void *user, const char *bytes, std::size_t length) {
        static_cast<Seen *>(user)->values.append(bytes ? QByteArray(bytes, int(length)) : "|");
    });
    // Each byte is fed alone with final false, and every call must succeed.
    for (const char c : bytes)
        QVERIFY(tokenizer.feed(&c, 1, false));
    // The closing call with no bytes and final true resolves the last held-back line end.
    QVERIFY(tokenizer.feed(nullptr, 0, true));
    QCOMPARE(names, QStringList({"BEGIN", "VERSION", "N", "PHOTO", "TEL", "END"}));
    // The quoted-printable value is decoded across its soft break, and the photo is decoded from
    // base64. The empty CR LF line adds no property name.
    static const char expected[] = "VCARD|2.1|a\xC3\xA9|\x00\x01\x02\x03\x04\x05|1|VCARD|";
    // The expected bytes contain a zero byte, so the length comes from sizeof minus the
    // terminating zero rather than from the first zero byte.
    QCOMPARE(seen.values, QByteArray(expected, sizeof expected - 1));
}

void TestVCard::components_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("components");
    // Components split at unescaped semicolons. An empty component in the middle stays, but an
    // empty last one is dropped.
    QTest::newRow("two") << QByteArray("a;b") << QStringList{"a", "b"};
    QTest::newRow("empty middle") << QByteArray("a;;c") << QStringList{"a", "", "c"};
    QTest::newRow("empty last dropped") << QByteArray("a;b;") << QStringList{"a", "b"};
    // An empty value gives no components at all, not one empty component.
    QTest::newRow("empty value") << QByteArray() << QStringList{};
    QTest::newRow("escaped semicolon") << QByteArray("Doe\\;Jr;John")
                                       << QStringList{"Doe;Jr", "John"};
    QTest::newRow("escaped backslash") << QByteArray("a\\\\;b") << QStringList{"a\\", "b"};
    // "\n" becomes a line break and "\," a comma; commas alone never split a component.
    QTest::newRow("escaped line break and comma")
        << QByteArray("Main St\\nApt 4\\, rear;Town") << QStringList{"Main St\nApt 4, rear", "Town"};
    QTest::newRow("commas do not separate") << QByteArray("a,b;c") << QStringList{"a,b", "c"};
}

void TestVCard::components()
{
    QFETCH(QByteArray, value);
    QFETCH(QStringList, components);
    VCardProperty property;
    property.value = value;
    QCOMPARE(propertyComponents(property), components);
}

void TestVCard::text_data()
{
    QTest::addColumn<QString>("charsetKey");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("text");
    // The CHARSET key is matched in any case. An unknown or missing charset falls back to the
    // local 8-bit encoding, so the last two rows expect a locale whose encoding is UTF-8.
    QTest::newRow("UTF-8") << "CHARSET" << "UTF-8" << QByteArray("caf\xC3\xA9")
                           << QString::fromUtf8("café");
    QTest::newRow("Latin-1") << "CHARSET" << "ISO-8859-1" << QByteArray("caf\xE9")
                             << QString::fromUtf8("café");
    QTest::newRow("Windows code page, lower-case key")
        << "charset" << "windows-1252" << QByteArray("\x80 5") << QString::fromUtf8("€ 5");
    QTest::newRow("unknown codec: local encoding")
        << "CHARSET" << "X-NONE" << QByteArray("caf\xC3\xA9") << QString::fromUtf8("café");
    QTest::newRow("none: local encoding")
        << "" << "" << QByteArray("caf\xC3\xA9") << QString::fromUtf8("café");
}

void TestVCard::text()
{
    QFETCH(QString, charsetKey);
    QFETCH(QString, charset);
    QFETCH(QByteArray, value);
    QFETCH(QString, text);
    VCardProperty property;
    // An empty key inserts nothing, so the property has no CHARSET parameter at all.
    if (!charsetKey.isEmpty())
        property.params.insert(charsetKey, charset);
    property.value = value;
    QCOMPARE(propertyText(property), text);
}

QTEST_GUILESS_MAIN(TestVCard)
#include "tst_vcard.moc"
