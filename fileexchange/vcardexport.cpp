#include "fileexchange/vcardexport.h"

#include <QImageReader>
#include <QBuffer>
#include <QMap>

#include <utility>

namespace {

const QString &col(int n)
{
    return pim::dataColumn(n);
}

using Params = QList<std::pair<QByteArray, QByteArray>>;

// The "TYPE" tokens written for a label code; an empty text writes no "TYPE".
QByteArray phoneType(int code)
{
    static const QMap<int, QByteArray> tokens{
        {1, "home,voice"}, {2, "cell"},  {3, "work,voice"}, {4, "work,fax"}, {5, "home,fax"},
        {6, "pager"},      {9, "car"},   {11, "isdn"},      {13, "fax"},
    };
    return tokens.value(code);
}

QByteArray imServiceType(int code)
{
    static const QMap<int, QByteArray> tokens{
        {1, "aim"}, {2, "msn"},        {3, "yahoo"}, {4, "skype"},       {5, "qq"},
        {6, "googletalk"}, {7, "icq"}, {8, "jabber"}, {9, "netmetting"}, {10, "gadugadu"},
        {11, "facebook"},
    };
    return tokens.value(code);
}

QByteArray relationType(int code)
{
    static const QMap<int, QByteArray> tokens{
        {1, "assistant"}, {2, "brother"}, {3, "child"},     {4, "dompartner"}, {5, "father"},
        {6, "friend"},    {7, "manager"}, {8, "mother"},    {9, "parent"},     {10, "partner"},
        {11, "ref"},      {12, "relative"}, {13, "sister"}, {14, "spouse"},
    };
    return tokens.value(code);
}

QByteArray websiteType(int code)
{
    static const QMap<int, QByteArray> tokens{
        {1, "homepage"}, {2, "blog"}, {3, "profile"}, {4, "home"}, {5, "work"}, {6, "ftp"},
    };
    return tokens.value(code, "other");
}

QByteArray addressType(int code)
{
    return code == 1 ? "home" : code == 2 ? "work" : "intl";
}

// A text value escaped as vCard 3.0 requires: backslash, comma and semicolon get a backslash,
// every line break (CR LF, CR or LF) becomes "\n".
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\\':
        case ',':
        case ';':
            out += QLatin1Char('\\');
            out += c;
            break;
        case '\r':
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("\\n");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray textValue(const QString &text)
{
    return escaped(text).toUtf8();
}

// A structured value: each component escaped, joined by ";".
QByteArray componentsValue(const QStringList &components)
{
    QStringList parts;
    parts.reserve(components.size());
    for (const QString &component : components)
        parts.append(escaped(component));
    return parts.join(QLatin1Char(';')).toUtf8();
}

// A value that is not text (a number, a URL, a date): written as it is, only its line breaks
// escaped so the line stays whole.
QByteArray plainValue(const QString &text)
{
    QString value = text;
    value.replace(QLatin1String("\r\n"), QLatin1String("\\n"))
        .replace(QLatin1Char('\r'), QLatin1String("\\n"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return value.toUtf8();
}

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

QByteArray photoType(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer).toUpper();
    return format.isEmpty() ? QByteArray("JPEG") : format;
}

class CardWriter
{
public:
    explicit CardWriter(QByteArray &out) : m_out(out) {}

    // One property line, folded. `group` is empty or the group name without the dot.
    void line(const QByteArray &group, const QByteArray &name, const Params &params,
              const QByteArray &value)
    {
        QByteArray text;
        text.reserve(name.size() + value.size() + 32);
        if (!group.isEmpty())
            text += group + '.';
        text += name;
        for (const auto &[key, val] : params)
            text += ';' + key + '=' + val;
        text += ':';
        text += value;
        fold(text);
    }

    // A text property with CHARSET=UTF-8 before its other parameters when the value is not
    // ASCII (or always, when `charset` says so).
    void text(const QByteArray &name, Params params, const QByteArray &value, bool charset = true)
    {
        if (charset || !isAscii(value))
            params.prepend({"CHARSET", "UTF-8"});
        line(QByteArray(), name, params, value);
    }

    // A labelled item: with a custom label it is grouped with an X-ABLabel line carrying it.
    void labelled(const QByteArray &name, Params params, const QByteArray &value,
                  const QString &customLabel, bool charset)
    {
        if (charset || !isAscii(value))
            params.prepend({"CHARSET", "UTF-8"});
        if (customLabel.isEmpty()) {
            line(QByteArray(), name, params, value);
            return;
        }
        const QByteArray group = "item" + QByteArray::number(++m_groups);
        line(group, name, params, value);
        line(group, "X-ABLabel", {{"CHARSET", "UTF-8"}}, textValue(customLabel));
    }

private:
    // Lines longer than 75 octets go on in continuation lines that begin with a space; a cut
    // never falls inside a UTF-8 sequence.
    void fold(const QByteArray &text)
    {
        constexpr qsizetype kWidth = 75;
        qsizetype start = 0;
        qsizetype width = kWidth;
        while (text.size() - start > width) {
            qsizetype cut = start + width;
            while (cut > start && (static_cast<unsigned char>(text.at(cut)) & 0xC0) == 0x80)
                --cut;
            m_out.append(text.constData() + start, cut - start);
            m_out.append("\r\n ");
            start = cut;
            width = kWidth - 1;
        }
        m_out.append(text.constData() + start, text.size() - start);
        m_out.append("\r\n");
    }

    QByteArray &m_out;
    int m_groups = 0;
};

Params typeParam(const QByteArray &type)
{
    return type.isEmpty() ? Params() : Params{{"TYPE", type}};
}

void writeEntity(CardWriter &card, int type, const Entity &e)
{
    const QString custom = e.text(col(3));
    switch (type) {
    case pim::ENTITY_NAME:
        card.text("N", {},
                  componentsValue({e.text(col(2)), e.text(col(3)), e.text(col(4)), e.text(col(5)),
                                   e.text(col(6))}));
        break;
    case pim::ENTITY_PHOTO: {
        const QByteArray bytes = e.value(col(15)).toByteArray();
        card.line(QByteArray(), "PHOTO", {{"ENCODING", "b"}, {"TYPE", photoType(bytes)}},
                  bytes.toBase64());
        break;
    }
    case pim::ENTITY_PHONE:
        card.labelled("TEL", typeParam(phoneType(e.code(col(2)))), plainValue(e.text(col(1))),
                      custom, false);
        break;
    case pim::ENTITY_EMAIL:
        card.labelled("EMAIL", {{"TYPE", "internet"}}, textValue(e.text(col(1))), custom, false);
        break;
    case pim::ENTITY_NICKNAME:
        card.text("NICKNAME", {}, textValue(e.text(col(1))));
        break;
    case pim::ENTITY_EVENT:
        if (e.code(col(2)) == 3)
            card.labelled("BDAY", {}, plainValue(e.text(col(1))), custom, false);
        else
            card.labelled("X-EVENT", {{"TYPE", e.code(col(2)) == 1 ? "anniversary" : "other"}},
                          plainValue(e.text(col(1))), custom, false);
        break;
    case pim::ENTITY_GROUP:
        card.text("CATEGORIES", {}, textValue(e.text(col(2))));
        break;
    case pim::ENTITY_IM:
        card.labelled("X-IM", typeParam(imServiceType(e.code(col(5)))),
                      textValue(e.text(col(1))), custom, true);
        break;
    case pim::ENTITY_NOTE:
        card.text("NOTE", {}, textValue(e.text(col(1))));
        break;
    case pim::ENTITY_ORGANIZATION:
        card.text("TITLE", {}, textValue(e.text(col(4))));
        card.text("ORG", {}, componentsValue({e.text(col(1)), e.text(col(5))}));
        break;
    case pim::ENTITY_RELATION:
        card.labelled("X-REL", typeParam(relationType(e.code(col(2)))),
                      textValue(e.text(col(1))), custom, true);
        break;
    case pim::ENTITY_ADDRESS:
        card.labelled("ADR", {{"TYPE", addressType(e.code(col(2)))}},
                      componentsValue({QString(), QString(), e.text(col(4)), e.text(col(7)),
                                       e.text(col(8)), e.text(col(9)), e.text(col(10))}),
                      custom, true);
        break;
    case pim::ENTITY_WEBSITE:
        card.labelled("URL", {{"TYPE", websiteType(e.code(col(2)))}}, plainValue(e.text(col(1))),
                      custom, false);
        break;
    default:
        break;
    }
}

} // namespace

QByteArray VCardExport::header(const QList<Contact> &)
{
    return QByteArray();
}

QByteArray VCardExport::contactBytes(const Contact &contact)
{
    QByteArray out;
    out.reserve(1024);
    out += "BEGIN:VCARD\r\n";
    CardWriter card(out);
    card.line(QByteArray(), "VERSION", {}, "3.0");
    card.text("FN", {}, textValue(contact.full_name));
    for (auto it = contact.entities.cbegin(); it != contact.entities.cend(); ++it) {
        if (it.key() < pim::ENTITY_FIRST || it.key() > pim::ENTITY_LAST)
            continue;
        for (const Entity &e : it.value())
            writeEntity(card, it.key(), e);
    }
    out += "END:VCARD\r\n";
    return out;
}

QByteArray VCardExport::footer()
{
    return QByteArray();
}
