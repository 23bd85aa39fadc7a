#include "fileexchange/vcardexport.h"

#include "fileexchange/vcardlabels.h"

#include <QBuffer>
#include <QImageReader>
#include <QMap>
#include <QUrl>

#include <utility>

namespace {

const QString &col(int n)
{
    return pim::dataColumn(n);
}

using Params = QList<std::pair<QByteArray, QByteArray>>;

QByteArray textValue(const QString &text)
{
    return vcardlabels::escapeText(text).toUtf8();
}

// A structured value: each component escaped, joined by ";".
QByteArray componentsValue(const QStringList &components)
{
    QStringList parts;
    parts.reserve(components.size());
    for (const QString &component : components)
        parts.append(vcardlabels::escapeText(component));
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

    // A labelled item. With a label text (a custom label, or a table label its "TYPE" cannot
    // carry) it is grouped with an X-ABLabel line carrying it, and with `extra` lines.
    void labelled(const QByteArray &name, Params params, const QByteArray &value,
                  const QString &label, bool charset,
                  const QList<std::pair<QByteArray, QByteArray>> &extra = {})
    {
        if (charset || !isAscii(value))
            params.prepend({"CHARSET", "UTF-8"});
        if (label.isEmpty() && extra.isEmpty()) {
            line(QByteArray(), name, params, value);
            return;
        }
        const QByteArray group = "item" + QByteArray::number(++m_groups);
        line(group, name, params, value);
        if (!label.isEmpty())
            line(group, "X-ABLabel", {{"CHARSET", "UTF-8"}}, textValue(label));
        for (const auto &[extraName, extraValue] : extra)
            line(group, extraName, {}, extraValue);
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

Params typeParam(const QString &type)
{
    return type.isEmpty() ? Params() : Params{{"TYPE", type.toLatin1()}};
}

// The label an item carries in its X-ABLabel line: its custom label, or its table label when
// the "TYPE" text written for it reads back as another code; empty when "TYPE" says it all.
QString labelLine(int type, const Entity &e, const QString &typeText,
                  int (*codeOf)(const QSet<QString> &))
{
    const QString custom = e.text(pim::dataColumn(3));
    if (!custom.isEmpty())
        return custom;
    const int code = e.code(pim::dataColumn(2));
    if (codeOf(vcardlabels::typeTokens(typeText)) == code)
        return QString();
    const QMap<int, QString> *table = labelTableFor(type);
    return table ? table->value(code) : QString();
}

// A parameter value as written: quoted when it holds a separator; double quotes cannot be
// written and are left out.
QByteArray paramText(const QString &text)
{
    QString value = text;
    value.remove(QLatin1Char('"'));
    value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (value.contains(QLatin1Char(';')) || value.contains(QLatin1Char(':')) ||
        value.contains(QLatin1Char(',')))
        value = QLatin1Char('"') + value + QLatin1Char('"');
    return value.toUtf8();
}

// An IM account as an IMPP line (RFC 4770): the service in X-SERVICE-TYPE and as the URI's
// scheme, the account percent-encoded after it; home, work or other in TYPE.
void writeIm(CardWriter &card, const Entity &e)
{
    const int code = e.code(col(2));
    const QByteArray kind = code == 2 ? "work" : code == 0 ? "other" : "home";
    Params params{{"TYPE", kind}};
    QByteArray value;
    // Code 0 names no service ("Other"): the account goes without one.
    const QString service = e.text(col(6)).isEmpty() && e.code(col(5)) == 0 ? QString()
                                                                           : imServiceLabel(e);
    if (!service.isEmpty()) {
        params.prepend({"X-SERVICE-TYPE", paramText(service)});
        const QString scheme = vcardlabels::imServiceTypeText(e.code(col(5)));
        value = (e.text(col(6)).isEmpty() && !scheme.isEmpty() ? scheme.toLatin1()
                                                                : QByteArray("x-apple")) +
                ':';
    }
    value += QUrl::toPercentEncoding(e.text(col(1)), "@+");
    const QString custom = e.text(col(3));
    card.labelled("IMPP", params, value, custom, !isAscii(paramText(service)));
}

void writeEntity(CardWriter &card, int type, const Entity &e)
{
    const int code = e.code(col(2));
    switch (type) {
    case pim::ENTITY_NAME:
        card.text("N", {},
                  componentsValue({e.text(col(2)), e.text(col(3)), e.text(col(4)), e.text(col(5)),
                                   e.text(col(6))}));
        if (!e.text(col(7)).isEmpty())
            card.text("X-PHONETIC-FIRST-NAME", {}, textValue(e.text(col(7))));
        if (!e.text(col(8)).isEmpty())
            card.text("X-PHONETIC-LAST-NAME", {}, textValue(e.text(col(8))));
        break;
    case pim::ENTITY_PHOTO: {
        const QByteArray bytes = e.value(col(15)).toByteArray();
        card.line(QByteArray(), "PHOTO", {{"ENCODING", "b"}, {"TYPE", photoType(bytes)}},
                  bytes.toBase64());
        break;
    }
    case pim::ENTITY_PHONE: {
        const QString typeText = vcardlabels::phoneTypeText(code);
        card.labelled("TEL", typeParam(typeText), plainValue(e.text(col(1))),
                      labelLine(type, e, typeText, &vcardlabels::phoneCode), false);
        break;
    }
    case pim::ENTITY_EMAIL: {
        const QString typeText = code == 1   ? QStringLiteral("internet,home")
                                 : code == 2 ? QStringLiteral("internet,work")
                                             : QStringLiteral("internet,other");
        card.labelled("EMAIL", typeParam(typeText), textValue(e.text(col(1))),
                      labelLine(type, e, typeText, &vcardlabels::emailCode), false);
        break;
    }
    case pim::ENTITY_NICKNAME:
        card.text("NICKNAME", {}, textValue(e.text(col(1))));
        break;
    case pim::ENTITY_EVENT:
        if (code == 3) {
            card.text("BDAY", {}, plainValue(e.text(col(1))), false);
        } else {
            const QString typeText = vcardlabels::eventTypeText(code);
            card.labelled("X-EVENT", typeParam(typeText), plainValue(e.text(col(1))),
                          labelLine(type, e, typeText, &vcardlabels::eventCode), false);
        }
        break;
    case pim::ENTITY_GROUP:
        card.text("CATEGORIES", {}, textValue(e.text(col(2))));
        break;
    case pim::ENTITY_IM:
        writeIm(card, e);
        break;
    case pim::ENTITY_NOTE:
        card.text("NOTE", {}, textValue(e.text(col(1))));
        break;
    case pim::ENTITY_ORGANIZATION:
        card.text("TITLE", {}, textValue(e.text(col(4))));
        card.text("ORG", {}, componentsValue({e.text(col(1)), e.text(col(5))}));
        break;
    case pim::ENTITY_RELATION: {
        const QString typeText = vcardlabels::relationTypeText(code);
        card.labelled("X-REL", typeParam(typeText), textValue(e.text(col(1))),
                      labelLine(type, e, typeText, &vcardlabels::relationCode), true);
        break;
    }
    case pim::ENTITY_ADDRESS: {
        const QString typeText = vcardlabels::addressTypeText(code);
        QList<std::pair<QByteArray, QByteArray>> extra;
        if (!e.text(col(11)).isEmpty())
            extra.append({"X-ABADR", textValue(e.text(col(11)))});
        card.labelled("ADR", typeParam(typeText),
                      componentsValue({QString(), QString(), e.text(col(4)), e.text(col(7)),
                                       e.text(col(8)), e.text(col(9)), e.text(col(10))}),
                      labelLine(type, e, typeText, &vcardlabels::addressCode), true, extra);
        break;
    }
    case pim::ENTITY_WEBSITE: {
        const QString typeText = vcardlabels::websiteTypeText(code);
        card.labelled("URL", typeParam(typeText), plainValue(e.text(col(1))),
                      labelLine(type, e, typeText, &vcardlabels::websiteCode), false);
        break;
    }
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
