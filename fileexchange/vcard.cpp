/*
 * Parses vCard text into cards of raw properties and decodes property values to text. parseVCards
 * drives a VCardTokenizer whose callbacks share a Builder. onProperty opens a card on BEGIN,
 * closes it on END and otherwise appends a property, and onValue stores the value that follows
 * into that property. propertyText decodes a stored value by its CHARSET parameter, and
 * propertyComponents splits the result at unescaped semicolons.
 */
#include "fileexchange/vcard.h"

#include "fileexchange/vcardtokenizer.h"

#include <QTextCodec>

namespace {

struct Builder
{
    VCardTokenizer *tokenizer = nullptr;
    QList<VCard> cards;
    // This points at the last element of cards and is reset right after each append, since
    // appending to a QList may move its elements.
    VCard *card = nullptr;
    VCardProperty *property = nullptr;
};

void onProperty(void *userData, const char *name, const VCardTokenizer::Param *params)
{
    auto *builder = static_cast<Builder *>(userData);
    // Other programs write these in any letter case too.
    if (qstricmp(name, "BEGIN") == 0) {
        // Every card starts with folding that keeps the space; onValue keeps this only when
        // VERSION is 2.1 and turns it off for any other version.
        builder->tokenizer->setFoldingKeepsSpace(true);
        builder->cards.append(VCard());
        builder->card = &builder->cards.last();
        builder->property = nullptr;
        return;
    }
    if (qstricmp(name, "END") == 0) {
        builder->card = nullptr;
        builder->property = nullptr;
        return;
    }
    // Properties outside BEGIN and END are dropped, and clearing property makes onValue drop their
    // values too.
    if (!builder->card) {
        builder->property = nullptr;
        return;
    }
    VCardProperty property;
    property.name = QString::fromLatin1(name);
    for (const VCardTokenizer::Param *p = params; p->name; ++p) {
        const QString key = QString::fromLatin1(p->name);
        const QString value = p->value ? QString::fromLatin1(p->value) : QString();
        auto it = property.params.find(key);
        // A repeated parameter joins its values with commas, so TYPE=HOME;TYPE=VOICE gives
        // HOME,VOICE; an empty repeat changes nothing.
        if (it == property.params.end())
            property.params.insert(key, value);
        else if (!value.isEmpty())
            *it = it->isEmpty() ? value : *it + QLatin1Char(',') + value;
    }
    builder->card->append(property);
    builder->property = &builder->card->last();
}

void onValue(void *userData, const char *bytes, std::size_t length)
{
    auto *builder = static_cast<Builder *>(userData);
    if (length == 0 || !builder->property)
        return;
    builder->property->value = QByteArray(bytes, static_cast<qsizetype>(length));
    if (builder->property->name.compare(QLatin1String("VERSION"), Qt::CaseInsensitive) == 0)
        builder->tokenizer->setFoldingKeepsSpace(builder->property->value.trimmed() == "2.1");
}

} // namespace

QList<VCard> parseVCards(const QByteArray &bytes)
{
    Builder builder;
    VCardTokenizer tokenizer;
    builder.tokenizer = &tokenizer;
    tokenizer.setUserData(&builder);
    tokenizer.setPropertyHandler(&onProperty);
    tokenizer.setValueHandler(&onValue);
    const char *data = bytes.constData();
    std::size_t size = static_cast<std::size_t>(bytes.size());
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        data += 3;
        size -= 3;
    }
    // A failure ends parsing; what was read so far is the result.
    tokenizer.feed(data, size, true);
    return builder.cards;
}

QString propertyText(const VCardProperty &property)
{
    for (auto it = property.params.cbegin(); it != property.params.cend(); ++it) {
        // Only the first CHARSET parameter counts; a charset name with no codec falls through to
        // local 8-bit decoding, as does a property without CHARSET.
        if (it.key().compare(QLatin1String("CHARSET"), Qt::CaseInsensitive) != 0)
            continue;
        // The common case without the codec registry's lookup.
        if (it.value().compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(property.value);
        if (QTextCodec *codec = QTextCodec::codecForName(it.value().toLatin1()))
            return codec->toUnicode(property.value);
        break;
    }
    return QString::fromLocal8Bit(property.value);
}

QStringList propertyComponents(const VCardProperty &property)
{
    const QString text = propertyText(property);
    QStringList components;
    QString current;
    bool escaped = false;
    for (const QChar c : text) {
        if (escaped) {
            // An escaped n or N is a line break, and any other escaped character is kept as
            // itself, so \; keeps a semicolon inside a component.
            current.append(c == QLatin1Char('n') || c == QLatin1Char('N') ? QChar(QLatin1Char('\n'))
                                                                          : c);
            escaped = false;
        } else if (c == QLatin1Char('\\')) {
            escaped = true;
        } else if (c == QLatin1Char(';')) {
            components.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // An empty last component is dropped, so "a;b;" gives a and b, while "a;;b" keeps the empty
    // middle one.
    if (!current.isEmpty())
        components.append(current);
    return components;
}
