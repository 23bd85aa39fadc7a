/*
 * Maps vCard "TYPE" token sets and "X-ABLabel" texts to the program's numeric label codes, maps
 * codes back to the tokens the writer emits, and applies or undoes the backslash escapes of text
 * values. A reader first turns a "TYPE" text into a lower-case token set with typeTokens, then
 * passes that set to one of the per-field code functions. Most of these test tokens in a fixed
 * priority order, so when a set holds several tokens the first matching rule decides. The lookup
 * tables pair tokens with codes and are searched front to back in both directions, so their order
 * sets which entry wins. imServiceCode and labelFromText also compare against the tables from
 * imServiceLabels() and labelTableFor(), with case and white space folded away.
 */
#include "fileexchange/vcardlabels.h"

#include "store/contact.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <utility>

namespace vcardlabels {

namespace {

// Exact, case-sensitive lookup: the set must come from typeTokens (already lower case) and the
// token must be written in lower case.
bool has(const QSet<QString> &tokens, const char *token)
{
    return tokens.contains(QLatin1String(token));
}

// The first code whose token is in the set, else `fallback`.
template <std::size_t N>
int firstMatch(const std::array<std::pair<const char *, int>, N> &table,
               const QSet<QString> &tokens, int fallback)
{
    // Scans in table order, not set order: for {"home","work"} kWebsite gives 4, because "home"
    // comes before "work".
    for (const auto &[token, code] : table) {
        if (has(tokens, token))
            return code;
    }
    return fallback;
}

// Reverse lookup by code; the first entry with that code wins. An unknown code, such as 0 or one
// past the table, gives an empty string, which some callers replace with their own default.
template <std::size_t N>
QString tokenFor(const std::array<std::pair<const char *, int>, N> &table, int code)
{
    for (const auto &[token, c] : table) {
        if (c == code)
            return QString::fromLatin1(token);
    }
    return QString();
}

// Codes 1 to 6. The fallback 0 is not in the table, so websiteTypeText writes "other" for it.
constexpr std::array<std::pair<const char *, int>, 6> kWebsite{
    {{"homepage", 1}, {"blog", 2}, {"profile", 3}, {"home", 4}, {"work", 5}, {"ftp", 6}}};

// Numbered 1 to 14 in token order. relationCode falls back to 0, and relationTypeText gives empty
// text for 0 and for codes above 14.
constexpr std::array<std::pair<const char *, int>, 14> kRelation{
    {{"assistant", 1},
     {"brother", 2},
     {"child", 3},
     {"dompartner", 4},
     {"father", 5},
     {"friend", 6},
     {"manager", 7},
     {"mother", 8},
     {"parent", 9},
     {"partner", 10},
     {"ref", 11},
     {"relative", 12},
     {"sister", 13},
     {"spouse", 14}}};

// Written tokens first: the writer looks a code up in this order.
constexpr std::array<std::pair<const char *, int>, 11> kImService{
    {{"aim", 1},
     {"msn", 2},
     {"yahoo", 3},
     {"skype", 4},
     {"qq", 5},
     {"googletalk", 6},
     {"icq", 7},
     {"jabber", 8},
     {"netmetting", 9},
     {"gadugadu", 10},
     {"facebook", 11}}};

// What other programs call the same services (IMPP schemes, "X-SERVICE-TYPE" values, folded to
// lower case without spaces).
constexpr std::array<std::pair<const char *, int>, 11> kImServiceAliases{
    {{"aol", 1},
     {"msnim", 2},
     {"windowslive", 2},
     {"ymsgr", 3},
     {"gtalk", 6},
     {"google", 6},
     {"googlehangouts", 6},
     {"xmpp", 8},
     {"netmeeting", 9},
     {"gadu-gadu", 10},
     {"fbmessenger", 11}}};

// Drops every white space character, not only those at the ends, and lowers the case, so "Google
// Talk" and "googletalk" compare equal. Hyphens stay, so "gadu-gadu" matches only through its
// alias entry.
QString folded(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            out.append(c.toLower());
    }
    return out;
}

} // namespace

// Trimming after the split lets "WORK, voice" give {"work","voice"}. A part holding only spaces
// trims to empty and is dropped, and duplicates collapse in the set.
QSet<QString> typeTokens(const QString &typeText)
{
    QSet<QString> tokens;
    for (const QString &part : typeText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString token = part.trimmed().toLower();
        if (!token.isEmpty())
            tokens.insert(token);
    }
    return tokens;
}

// Fax, pager and mobile are checked before home and work, which only refine them: {"work","fax"}
// gives 4, {"home","fax"} 5, and {"fax"} alone 13. When home and work are both present, fax takes
// home (5) while pager and mobile take work (18, 17). An empty set, or one holding only "voice" or
// "pref", falls through to 2.
int phoneCode(const QSet<QString> &tokens)
{
    const bool fax = has(tokens, "fax");
    const bool home = has(tokens, "home");
    const bool work = has(tokens, "work");
    const bool mobile = has(tokens, "cell") || has(tokens, "mobile") || has(tokens, "iphone");
    const bool pager = has(tokens, "pager");
    if (fax)
        return home ? 5 : work ? 4 : 13;
    if (pager)
        return work ? 18 : 6;
    if (mobile)
        return work ? 17 : 2;
    if (has(tokens, "main"))
        return 12;
    if (has(tokens, "car"))
        return 9;
    if (has(tokens, "isdn"))
        return 11;
    if (has(tokens, "textphone") || has(tokens, "tty") || has(tokens, "tdd"))
        return 16;
    if (has(tokens, "x-assistant") || has(tokens, "assistant"))
        return 19;
    if (has(tokens, "callback") || has(tokens, "x-callback"))
        return 8;
    if (has(tokens, "radio") || has(tokens, "x-radio"))
        return 14;
    if (has(tokens, "telex") || has(tokens, "x-telex"))
        return 15;
    if (home)
        return 1;
    if (work)
        return 3;
    if (has(tokens, "other"))
        return 0;
    return 2;
}

// Only some codes get text. Codes such as 0, 12, 17 and 18 come back empty although phoneCode can
// produce them.
QString phoneTypeText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("home,voice");
    case 2:
        return QStringLiteral("cell");
    case 3:
        return QStringLiteral("work,voice");
    case 4:
        return QStringLiteral("work,fax");
    case 5:
        return QStringLiteral("home,fax");
    case 6:
        return QStringLiteral("pager");
    case 9:
        return QStringLiteral("car");
    case 11:
        return QStringLiteral("isdn");
    case 13:
        return QStringLiteral("fax");
    default:
        return QString();
    }
}

// Work is tested before home, so a set holding both gives 2.
int emailCode(const QSet<QString> &tokens)
{
    if (has(tokens, "work"))
        return 2;
    if (has(tokens, "home"))
        return 1;
    if (has(tokens, "other"))
        return 0;
    return 1;
}

// Unlike emailCode, home wins over work here: {"home","work"} gives 1.
int addressCode(const QSet<QString> &tokens)
{
    if (has(tokens, "home"))
        return 1;
    if (has(tokens, "work"))
        return 2;
    return 0;
}

QString addressTypeText(int code)
{
    return code == 1 ? QStringLiteral("home") : code == 2 ? QStringLiteral("work")
                                                          : QStringLiteral("intl");
}

int websiteCode(const QSet<QString> &tokens)
{
    return firstMatch(kWebsite, tokens, 0);
}

// Falls back to "other" for 0 and for unknown codes, so the result is never empty.
QString websiteTypeText(int code)
{
    const QString token = tokenFor(kWebsite, code);
    return token.isEmpty() ? QStringLiteral("other") : token;
}

int relationCode(const QSet<QString> &tokens)
{
    return firstMatch(kRelation, tokens, 0);
}

QString relationTypeText(int code)
{
    return tokenFor(kRelation, code);
}

int eventCode(const QSet<QString> &tokens)
{
    return has(tokens, "anniversary") ? 1 : 0;
}

QString eventTypeText(int code)
{
    return code == 1 ? QStringLiteral("anniversary") : QStringLiteral("other");
}

// Tries three sources in turn on the folded token: the written names, then the aliases, then the
// folded display texts of imServiceLabels(). For example, "Google Talk" folds to "googletalk" and
// is already found in the first table.
int imServiceCode(const QString &token)
{
    const QString name = folded(token);
    for (const auto &[known, code] : kImService) {
        if (name == QLatin1String(known))
            return code;
    }
    for (const auto &[known, code] : kImServiceAliases) {
        if (name == QLatin1String(known))
            return code;
    }
    // "Google Talk", "Net Meeting" and the like: the program's own service names.
    for (auto it = imServiceLabels().cbegin(); it != imServiceLabels().cend(); ++it) {
        // Key 0 is skipped, so that entry's text never yields a service code.
        if (it.key() != 0 && folded(it.value()) == name)
            return it.key();
    }
    return -1;
}

// Looks only at kImService, so each code writes its primary token and never an alias.
QString imServiceTypeText(int code)
{
    return tokenFor(kImService, code);
}

// Strips the wrapper only when both markers are present; they cannot overlap, so "_$!<>!$_" leaves
// an empty inner text. The inner text is then folded and compared with each text of the kind's
// table, and the first match returns its key with an empty custom text. When the kind has no table
// (null) or nothing matches, the trimmed, unwrapped text is kept as custom with code 0.
Label labelFromText(int kind, const QString &text)
{
    static const QLatin1String open("_$!<");
    static const QLatin1String close(">!$_");
    QString inner = text.trimmed();
    if (inner.startsWith(open) && inner.endsWith(close))
        inner = inner.mid(open.size(), inner.size() - open.size() - close.size());
    Label label;
    if (const QMap<int, QString> *table = labelTableFor(kind)) {
        const QString name = folded(inner);
        for (auto it = table->cbegin(); it != table->cend(); ++it) {
            if (folded(it.value()) == name) {
                label.code = it.key();
                return label;
            }
        }
    }
    label.custom = inner;
    return label;
}

// Returns the input unchanged when it holds no backslash. A backslash as the last character has
// nothing to escape and is copied as is. "a\,b" becomes "a,b", while "\t" stays two characters.
QString unescapeText(const QString &text)
{
    if (!text.contains(QLatin1Char('\\')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out.append(c);
            continue;
        }
        // The index moves past the escaped character, so in "\\n" the second backslash is used up
        // by the first and the "n" stays a letter.
        const QChar next = text.at(++i);
        switch (next.unicode()) {
        case 'n':
        case 'N':
            out.append(QLatin1Char('\n'));
            break;
        case '\\':
        case ',':
        case ';':
        case ':': // some programs escape colons in addresses ("https\://")
            out.append(next);
            break;
        default:
            out.append(c).append(next);
            break;
        }
    }
    return out;
}

// Colons are not escaped, though unescapeText accepts "\:". For a CR LF pair the CR is skipped and
// the LF writes the single "\n"; a lone CR also becomes "\n".
QString escapeText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\\':
            out.append(QLatin1String("\\\\"));
            break;
        case ',':
            out.append(QLatin1String("\\,"));
            break;
        case ';':
            out.append(QLatin1String("\\;"));
            break;
        case '\n':
            out.append(QLatin1String("\\n"));
            break;
        case '\r':
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                break;
            out.append(QLatin1String("\\n"));
            break;
        default:
            out.append(c);
            break;
        }
    }
    return out;
}

} // namespace vcardlabels
