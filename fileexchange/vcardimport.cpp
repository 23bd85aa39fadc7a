/*
 * Turns the cards of a vCard file into Contacts, one per call. VCardImport::open reads the file
 * under a size bound, parses it with parseVCards into m_cards and resets the cursor; next converts
 * the card at the cursor with contactFromVCard. Each conversion uses a fresh CardReader, which
 * first collects group labels, "X-ABADR" country codes, the first "FN" and "KIND", and then sends
 * every property by its upper-case base name to a reader that either appends an entity or fills
 * the one entity of its type. Other programs' property names for relations, IM services and
 * anniversaries map onto the codes the program's own lines use.
 */
#include "fileexchange/vcardimport.h"

#include "fileexchange/vcardlabels.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <stdexcept>

namespace {

using pim::dataColumn;

// Phones keep a birthday without a year in this year.
constexpr int kYearlessYear = 1604;

// The group is lower-cased so that "ITEM1.X-ABLabel" and "item1.TEL" match; the base is
// upper-cased for the comparisons in readProperty.
struct PropertyName
{
    QString group; // lower case, empty when none
    QString base;  // upper case
};

PropertyName splitName(const QString &name)
{
    // The last dot splits the name, so "a.b.TEL" has the group "a.b"; a name without a dot has an
    // empty group.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {QString(), name.toUpper()};
    return {name.left(dot).toLower(), name.mid(dot + 1).toUpper()};
}

// The first parameter named `key` in any letter case, or empty.
QString paramValue(const VCardProperty &property, const char *key)
{
    // params is a QMap, so keys are visited in sorted order: of "TYPE" and "type", the upper-case
    // key comes first and wins.
    for (auto it = property.params.cbegin(); it != property.params.cend(); ++it) {
        if (it.key().compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return QString();
}

// Every "TYPE" token of a line, from "TYPE" parameters in any letter case and from bare vCard
// 2.1 parameters ("TEL;CELL;VOICE"), lower case.
QSet<QString> typeTokensOf(const VCardProperty &property)
{
    QSet<QString> tokens;
    for (auto it = property.params.cbegin(); it != property.params.cend(); ++it) {
        // A bare parameter has an empty value and becomes a token itself ("CELL" gives "cell");
        // other parameters that have a value, such as CHARSET, add nothing.
        if (it.key().compare(QLatin1String("TYPE"), Qt::CaseInsensitive) == 0)
            tokens.unite(vcardlabels::typeTokens(it.value()));
        else if (it.value().isEmpty())
            tokens.insert(it.key().toLower());
    }
    return tokens;
}

QString textOf(const VCardProperty &property)
{
    // The value is decoded by its charset first and unescaped after, so "\," reads as a comma.
    // Structured values go through propertyComponents instead.
    return vcardlabels::unescapeText(propertyText(property));
}

// The bytes of a "data:" URI, or empty when the text is none.
QByteArray dataUriBytes(const QByteArray &value)
{
    // Only the first five bytes are lower-cased, so "DATA:" also counts. For
    // "data:image/png;base64,AAAA" the header is "image/png;base64" and the payload is
    // base64-decoded; without ";base64" it is percent-decoded. A URI with no comma gives empty
    // bytes, the same as no URI.
    if (!value.left(5).toLower().startsWith("data:"))
        return QByteArray();
    const qsizetype comma = value.indexOf(',');
    if (comma < 0)
        return QByteArray();
    const QByteArray header = value.mid(5, comma - 5).toLower();
    const QByteArray payload = value.mid(comma + 1);
    if (header.endsWith(";base64"))
        return QByteArray::fromBase64(payload);
    return QByteArray::fromPercentEncoding(payload);
}

Entity newEntity(const QString &data1)
{
    Entity e;
    e.setValue(dataColumn(1), data1);
    return e;
}

// composeFullName of the name the components give in one order, without building the entity.
QString composed(const QStringList &components, bool familyFirst)
{
    // The components are in "N" order, with the prefix at index 3 first. For
    // ["Lee","Ann","","Dr",""], familyFirst gives indices 1,2,0,4 and "Dr Ann Lee"; otherwise
    // 0,2,1,4 gives "Dr Lee Ann". simplified() removes the space left by an empty prefix.
    QString name = components.value(3);
    for (const int i : {familyFirst ? 1 : 0, 2, familyFirst ? 0 : 1, 4}) {
        const QString part = components.value(i);
        if (!part.isEmpty())
            name += QLatin1Char(' ') + part;
    }
    return name.simplified();
}

// Other programs write "N" family name first; the program writes the first name first. The
// display name tells them apart: it reads like the name composed in the other order.
bool isFamilyNameFirst(const QStringList &components, const QString &displayName)
{
    // Example: "N" is "Lee;Ann" and "FN" is "Ann Lee". The family-first reading composes "Ann
    // Lee", so this returns true. The program's own "Ann;Lee" composes "Ann Lee" given-first and
    // returns false. A one-part name reads the same both ways and stays given-first.
    const QString shown = displayName.simplified();
    const QString familyFirst = composed(components, true);
    const QString givenFirst = composed(components, false);
    if (shown.isEmpty() || familyFirst == givenFirst || shown == givenFirst)
        return false;
    if (shown == familyFirst)
        return true;
    // A display name with more in it ("Ann Lee (work)") holds the name in its reading order.
    return shown.contains(familyFirst) && !shown.contains(givenFirst);
}

// Other programs' names for relations, by property name.
int relationCodeOfProperty(const QString &base)
{
    // Keys are upper case because splitName upper-cases the base. Unknown names give -1, and
    // readProperty then moves on to the "ADR" branch and those after it.
    static const QHash<QString, int> codes{
        {QStringLiteral("X-MS-SPOUSE"), 14},
        {QStringLiteral("X-SPOUSE"), 14},
        {QStringLiteral("X-EVOLUTION-SPOUSE"), 14},
        {QStringLiteral("X-KADDRESSBOOK-X-SPOUSESNAME"), 14},
        {QStringLiteral("X-MS-MANAGER"), 7},
        {QStringLiteral("X-MANAGER"), 7},
        {QStringLiteral("X-EVOLUTION-MANAGER"), 7},
        {QStringLiteral("X-KADDRESSBOOK-X-MANAGERSNAME"), 7},
        {QStringLiteral("X-MS-ASSISTANT"), 1},
        {QStringLiteral("X-ASSISTANT"), 1},
        {QStringLiteral("X-EVOLUTION-ASSISTANT"), 1},
        {QStringLiteral("X-KADDRESSBOOK-X-ASSISTANTSNAME"), 1},
        {QStringLiteral("X-MS-CHILD"), 3},
    };
    return codes.value(base, -1);
}

// Instant-messaging properties named after their service ("X-SKYPE"): the service code, 0 for an
// account of no known service, -1 for no such property.
int imServiceOfProperty(const QString &base)
{
    static const QHash<QString, int> services{
        {QStringLiteral("X-AIM"), 1},         {QStringLiteral("X-MSN"), 2},
        {QStringLiteral("X-YAHOO"), 3},       {QStringLiteral("X-SKYPE"), 4},
        {QStringLiteral("X-SKYPE-USERNAME"), 4}, {QStringLiteral("X-QQ"), 5},
        {QStringLiteral("X-GOOGLE-TALK"), 6}, {QStringLiteral("X-GTALK"), 6},
        {QStringLiteral("X-ICQ"), 7},         {QStringLiteral("X-JABBER"), 8},
        {QStringLiteral("X-GADUGADU"), 10},   {QStringLiteral("X-FACEBOOK"), 11},
        {QStringLiteral("X-MS-IMADDRESS"), 0},
    };
    return services.value(base, -1);
}

// vCard 4.0 "ANNIVERSARY" and the vendor spellings all become an event with code 1 in
// readProperty.
bool isAnniversaryProperty(const QString &base)
{
    return base == QLatin1String("ANNIVERSARY") || base == QLatin1String("X-ANNIVERSARY") ||
           base == QLatin1String("X-MS-ANNIVERSARY") ||
           base == QLatin1String("X-EVOLUTION-ANNIVERSARY");
}

class CardReader
{
public:
    explicit CardReader(const VCard &card) : m_card(card) {}

    Contact read();

private:
    // The first call creates an empty entity, so "NICKNAME", "TITLE", "ORG", the phonetic names
    // and "N" write into one shared entity. A second line of the same kind overwrites the same
    // columns.
    Entity &single(int type)
    {
        QList<Entity> &list = m_contact.entities[type];
        if (list.isEmpty())
            list.append(Entity());
        return list.first();
    }
    // Repeatable properties ("TEL", "EMAIL", "ADR" and others) each append their own entity, in
    // file order.
    void add(int type, const Entity &e) { m_contact.entities[type].append(e); }
    // The "X-ABLabel" of the property's group, when it has one, replaces the label code.
    void applyGroupLabel(int type, const QString &group, Entity &e) const;

    void readName(const VCardProperty &property);
    void readPhoto(const VCardProperty &property);
    void readPhone(const VCardProperty &property, const QString &group);
    void readEvent(const VCardProperty &property, const QString &group, int code);
    void readImpp(const VCardProperty &property, const QString &group);
    void readAddress(const VCardProperty &property, const QString &group);
    void readProperty(const VCardProperty &property, const PropertyName &name);

    // The reader keeps a reference, so the card must outlive it; contactFromVCard builds the
    // reader and calls read in one expression.
    const VCard &m_card;
    Contact m_contact;
    // The group label and country-code maps are keyed by lower-case group. They, m_displayName and
    // m_kind are filled in read's first pass, before any property is read.
    QHash<QString, QString> m_groupLabels;
    QHash<QString, QString> m_groupCountryCodes;
    QString m_displayName;
    QString m_kind;
};

void CardReader::applyGroupLabel(int type, const QString &group, Entity &e) const
{
    if (group.isEmpty())
        return;
    const QString text = m_groupLabels.value(group);
    // A blank label leaves the code that "TYPE" gave.
    if (text.trimmed().isEmpty())
        return;
    const vcardlabels::Label label = vcardlabels::labelFromText(type, text);
    // The label's code replaces the one from "TYPE". Column 3 is written only when the label is
    // custom text.
    e.setValue(dataColumn(2), label.code);
    if (!label.custom.isEmpty())
        e.setValue(dataColumn(3), label.custom);
}

void CardReader::readName(const VCardProperty &property)
{
    const QStringList components = propertyComponents(property);
    const bool familyFirst = isFamilyNameFirst(components, m_displayName);
    Entity &name = single(pim::ENTITY_NAME);
    // Family-first input swaps the first two targets. For "Lee;Ann;;Dr;" read that way, "Lee" goes
    // to column 3, "Ann" to column 2 and "Dr" to column 5. Only the components present are
    // written, up to five.
    const int columns[] = {familyFirst ? 3 : 2, familyFirst ? 2 : 3, 4, 5, 6};
    for (int i = 0; i < 5 && i < components.size(); ++i)
        name.setValue(dataColumn(columns[i]), components.at(i));
    // The full name is composed from the entity, so it also reflects columns set earlier by other
    // lines.
    const QString fullName = composeFullName(name);
    name.setValue(dataColumn(1), fullName);
    m_contact.full_name = fullName;
}

void CardReader::readPhoto(const VCardProperty &property)
{
    QByteArray bytes = property.value;
    // A value that decodes as a data URI replaces the bytes. Otherwise the parser's decoded value
    // is kept unless "VALUE" marks it as a link.
    const QByteArray uri = dataUriBytes(bytes.trimmed());
    if (!uri.isEmpty())
        bytes = uri;
    else if (paramValue(property, "VALUE").compare(QLatin1String("uri"), Qt::CaseInsensitive) ==
                 0 ||
             paramValue(property, "VALUE").compare(QLatin1String("url"), Qt::CaseInsensitive) ==
                 0)
        return; // a picture on the web is not fetched
    // An empty photo stores nothing, so an earlier picture stays. A later non-empty one replaces
    // it through single().
    if (bytes.isEmpty())
        return;
    single(pim::ENTITY_PHOTO).setValue(dataColumn(15), bytes);
}

void CardReader::readPhone(const VCardProperty &property, const QString &group)
{
    QString number = textOf(property).trimmed();
    // The vCard 4.0 URI form "tel:+15550100" becomes "+15550100".
    if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
        number = number.mid(4);
    Entity phone = newEntity(number);
    phone.setValue(dataColumn(2), vcardlabels::phoneCode(typeTokensOf(property)));
    applyGroupLabel(pim::ENTITY_PHONE, group, phone);
    add(pim::ENTITY_PHONE, phone);
}

void CardReader::readEvent(const VCardProperty &property, const QString &group, int code)
{
    const QString date = vcardDateText(textOf(property));
    // A date vcardDateText cannot read drops the whole line.
    if (date.isEmpty())
        return;
    Entity event = newEntity(date);
    event.setValue(dataColumn(2), code);
    applyGroupLabel(pim::ENTITY_EVENT, group, event);
    add(pim::ENTITY_EVENT, event);
}

void CardReader::readImpp(const VCardProperty &property, const QString &group)
{
    // "skype:ann.lee", with the service named by "X-SERVICE-TYPE" or by the URI scheme.
    QString account = textOf(property).trimmed();
    QString service = paramValue(property, "X-SERVICE-TYPE");
    const qsizetype colon = account.indexOf(QLatin1Char(':'));
    // colon > 0, so a leading ":" is not a scheme. "X-SERVICE-TYPE" wins over the scheme:
    // "aim:ann%20lee" with no parameter gives the service "aim" and the account "ann lee" after
    // percent-decoding.
    if (colon > 0) {
        if (service.isEmpty())
            service = account.left(colon);
        account = account.mid(colon + 1);
    }
    Entity im = newEntity(QUrl::fromPercentEncoding(account.toUtf8()));
    const int code = vcardlabels::imServiceCode(service);
    if (code >= 0)
        im.setValue(dataColumn(5), code);
    else if (!service.isEmpty()) {
        // An unknown service is stored as code 0, with its name as custom text in column 6.
        im.setValue(dataColumn(5), 0);
        im.setValue(dataColumn(6), service);
    }
    const QSet<QString> tokens = typeTokensOf(property);
    // "work" gives 2, "other" gives 0 and anything else 1, the same mapping the exporter writes as
    // work, other and home.
    im.setValue(dataColumn(2), tokens.contains(QStringLiteral("work"))    ? 2
                               : tokens.contains(QStringLiteral("other")) ? 0
                                                                          : 1);
    applyGroupLabel(pim::ENTITY_IM, group, im);
    add(pim::ENTITY_IM, im);
}

void CardReader::readAddress(const VCardProperty &property, const QString &group)
{
    const QStringList components = propertyComponents(property);
    Entity address;
    // The post-office box and the extended address ("Apt 4") go on lines of the street.
    QStringList street;
    // Order 2,1,0 puts the street first: "PO Box 5;Apt 4;1 Main St" gives "1 Main St\nApt 4\nPO
    // Box 5".
    for (const int i : {2, 1, 0}) {
        if (!components.value(i).isEmpty())
            street.append(components.at(i));
    }
    // A value of one or two components with no street part leaves column 4 unset.
    if (components.size() > 2 || !street.isEmpty())
        address.setValue(dataColumn(4), street.join(QLatin1Char('\n')));
    const int columns[] = {7, 8, 9, 10};
    // Components 3 to 6 (locality, region, postal code, country) go to columns 7 to 10, each only
    // when present.
    for (int i = 0; i < 4; ++i) {
        if (components.size() > i + 3)
            address.setValue(dataColumn(columns[i]), components.at(i + 3));
    }
    address.setValue(dataColumn(2), vcardlabels::addressCode(typeTokensOf(property)));
    applyGroupLabel(pim::ENTITY_ADDRESS, group, address);
    const QString countryCode = m_groupCountryCodes.value(group);
    // The country code comes only from the "X-ABADR" of the same named group. An ungrouped address
    // never takes one.
    if (!group.isEmpty() && !countryCode.isEmpty())
        address.setValue(dataColumn(11), countryCode);
    // The formatted address is built last, after every column it reads has been set.
    address.setValue(dataColumn(1), formatAddress(address));
    add(pim::ENTITY_ADDRESS, address);
}

void CardReader::readProperty(const VCardProperty &property, const PropertyName &name)
{
    // Exact names are tested before the table lookups, and names matching no branch are ignored,
    // including "FN", "KIND", "X-ABLABEL" and "X-ABADR", which read's first pass handles.
    const QString &base = name.base;
    const QString &group = name.group;
    if (base == QLatin1String("N")) {
        readName(property);
    } else if (base == QLatin1String("PHOTO")) {
        readPhoto(property);
    } else if (base == QLatin1String("TEL")) {
        readPhone(property, group);
    } else if (base == QLatin1String("EMAIL")) {
        Entity email = newEntity(textOf(property).trimmed());
        email.setValue(dataColumn(2), vcardlabels::emailCode(typeTokensOf(property)));
        applyGroupLabel(pim::ENTITY_EMAIL, group, email);
        add(pim::ENTITY_EMAIL, email);
    } else if (base == QLatin1String("NICKNAME")) {
        single(pim::ENTITY_NICKNAME).setValue(dataColumn(1), textOf(property));
    } else if (base == QLatin1String("BDAY")) {
        // "BDAY" is code 3 with no group, so no "X-ABLabel" can relabel it; the exporter writes
        // code 3 back as "BDAY".
        readEvent(property, QString(), 3);
    } else if (isAnniversaryProperty(base)) {
        readEvent(property, group, 1);
    } else if (base == QLatin1String("X-EVENT")) {
        readEvent(property, group, vcardlabels::eventCode(typeTokensOf(property)));
    } else if (base == QLatin1String("X-ABDATE")) {
        // "X-ABDATE" is code 0 and usually grouped, so its "X-ABLabel" supplies the label.
        readEvent(property, group, 0);
    } else if (base == QLatin1String("CATEGORIES")) {
        // The whole text goes to column 2, the same column the exporter writes as "CATEGORIES".
        single(pim::ENTITY_GROUP).setValue(dataColumn(2), textOf(property));
    } else if (base == QLatin1String("X-IM")) {
        Entity im = newEntity(textOf(property));
        im.setValue(dataColumn(2), 1);
        // Every token that names a known service sets column 5. This line takes no group label.
        for (const QString &token : typeTokensOf(property)) {
            const int code = vcardlabels::imServiceCode(token);
            if (code >= 0)
                im.setValue(dataColumn(5), code);
        }
        add(pim::ENTITY_IM, im);
    } else if (base == QLatin1String("IMPP")) {
        readImpp(property, group);
    } else if (const int service = imServiceOfProperty(base); service >= 0) {
        Entity im = newEntity(textOf(property).trimmed());
        im.setValue(dataColumn(5), service);
        const QSet<QString> tokens = typeTokensOf(property);
        // These lines have no "other" case: only "work" gives 2, anything else 1.
        im.setValue(dataColumn(2), tokens.contains(QStringLiteral("work")) ? 2 : 1);
        applyGroupLabel(pim::ENTITY_IM, group, im);
        add(pim::ENTITY_IM, im);
    } else if (base == QLatin1String("NOTE")) {
        single(pim::ENTITY_NOTE).setValue(dataColumn(1), textOf(property));
    } else if (base == QLatin1String("ORG")) {
        const QStringList components = propertyComponents(property);
        Entity &organization = single(pim::ENTITY_ORGANIZATION);
        // Component 0 is the company and component 1 goes to column 5, matching the two components
        // the exporter writes; any further ones are ignored.
        if (!components.isEmpty())
            organization.setValue(dataColumn(1), components.at(0));
        if (components.size() > 1)
            organization.setValue(dataColumn(5), components.at(1));
    } else if (base == QLatin1String("TITLE")) {
        single(pim::ENTITY_ORGANIZATION).setValue(dataColumn(4), textOf(property));
    } else if (base == QLatin1String("X-REL") || base == QLatin1String("X-ABRELATEDNAMES") ||
               base == QLatin1String("RELATED")) {
        QString related = textOf(property).trimmed();
        Entity relation = newEntity(related);
        const QSet<QString> tokens = typeTokensOf(property);
        const int code = vcardlabels::relationCode(tokens);
        relation.setValue(dataColumn(2), code);
        // vCard 4.0 relations the table does not know ("sibling") keep their word.
        if (code == 0 && base == QLatin1String("RELATED")) {
            QStringList words = QStringList(tokens.cbegin(), tokens.cend());
            words.removeAll(QStringLiteral("pref"));
            words.sort();
            if (!words.isEmpty())
                relation.setValue(dataColumn(3), words.join(QLatin1Char(',')));
        }
        applyGroupLabel(pim::ENTITY_RELATION, group, relation);
        add(pim::ENTITY_RELATION, relation);
    } else if (const int relationCode = relationCodeOfProperty(base); relationCode >= 0) {
        // Vendor relation lines carry their code in the name and take no group label.
        Entity relation = newEntity(textOf(property).trimmed());
        relation.setValue(dataColumn(2), relationCode);
        add(pim::ENTITY_RELATION, relation);
    } else if (base == QLatin1String("ADR")) {
        readAddress(property, group);
    } else if (base == QLatin1String("URL")) {
        Entity website = newEntity(textOf(property).trimmed());
        website.setValue(dataColumn(2), vcardlabels::websiteCode(typeTokensOf(property)));
        applyGroupLabel(pim::ENTITY_WEBSITE, group, website);
        add(pim::ENTITY_WEBSITE, website);
    } else if (base == QLatin1String("X-PHONETIC-FIRST-NAME")) {
        // If "N" comes later, readName writes the same entity through single(), so the phonetic
        // columns remain.
        single(pim::ENTITY_NAME).setValue(dataColumn(7), textOf(property));
    } else if (base == QLatin1String("X-PHONETIC-LAST-NAME")) {
        single(pim::ENTITY_NAME).setValue(dataColumn(8), textOf(property));
    }
}

Contact CardReader::read()
{
    QList<PropertyName> names;
    names.reserve(m_card.size());
    for (const VCardProperty &property : m_card)
        names.append(splitName(property.name));
    // Labels, the display name and the kind first: they decide how other lines are read.
    for (qsizetype i = 0; i < m_card.size(); ++i) {
        const VCardProperty &property = m_card.at(i);
        const PropertyName &name = names.at(i);
        if (name.base == QLatin1String("X-ABLABEL") && !name.group.isEmpty())
            m_groupLabels.insert(name.group, textOf(property));
        else if (name.base == QLatin1String("X-ABADR") && !name.group.isEmpty())
            m_groupCountryCodes.insert(name.group, textOf(property).trimmed());
        else if (name.base == QLatin1String("FN") && m_displayName.isEmpty())
            m_displayName = textOf(property).trimmed();
        else if (name.base == QLatin1String("KIND"))
            m_kind = textOf(property).trimmed().toLower();
    }
    for (qsizetype i = 0; i < m_card.size(); ++i)
        readProperty(m_card.at(i), names.at(i));

    if (m_contact.full_name.isEmpty()) {
        // A card without a usable "N" (a company, or a program that writes only "FN") is named
        // by its display name, an organisation card by its company.
        QString name = m_displayName;
        // For an organisation card, value(0) gives an empty entity when there is no organisation,
        // so the name stays empty and nothing is set.
        if (name.isEmpty() && (m_kind == QLatin1String("org") ||
                               m_kind == QLatin1String("organization")))
            name = m_contact.entitiesOf(pim::ENTITY_ORGANIZATION).value(0).text(dataColumn(1));
        if (!name.isEmpty()) {
            m_contact.full_name = name;
            single(pim::ENTITY_NAME).setValue(dataColumn(1), name);
        }
    }
    return m_contact;
}

} // namespace

QString vcardDateText(const QString &text)
{
    // The pattern accepts "19850412", "1985-04-12" and the yearless "--0412" or "--04-12". An
    // optional time may carry seconds, a fraction and a zone, which are matched and then dropped.
    static const QRegularExpression form(QStringLiteral(
        "^(?:(\\d{4})-?|--)(\\d{2})-?(\\d{2})"
        "(?:T(\\d{2}):?(\\d{2})(?::?(\\d{2}))?(?:[.,]\\d+)?(?:Z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return QString();
    // A yearless date takes kYearlessYear. 1604 is a leap year, so "--0229" gives a valid 29
    // February.
    const int year = match.capturedLength(1) > 0 ? match.captured(1).toInt() : kYearlessYear;
    const QDate date(year, match.captured(2).toInt(), match.captured(3).toInt());
    // The time is kept as written, the zone dropped: a birthday is the same day everywhere.
    const QTime time = match.capturedLength(4) > 0
                           ? QTime(match.captured(4).toInt(), match.captured(5).toInt(),
                                   match.captured(6).toInt())
                           : QTime(0, 0);
    // Out-of-range parts such as month 13 or hour 25 give an empty result, and the line is
    // dropped.
    if (!date.isValid() || !time.isValid())
        return QString();
    // The date and time are stored as UTC, so the written day does not move.
    return storedDateText(QDateTime(date, time, Qt::UTC));
}

Contact contactFromVCard(const VCard &card)
{
    // Each card gets a new reader, so labels and the display name never carry over from one card
    // to the next.
    return CardReader(card).read();
}

void VCardImport::open(const QString &path)
{
    QFile file(path);
    // Failures are thrown as std::runtime_error with Qt's error text. m_cards and m_cursor keep
    // their old values.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toUtf8().toStdString());
    const auto tooLarge = [] {
        return std::runtime_error(
            QCoreApplication::translate("VCardImport", "IDS_IMPORT_FILE_TOO_LARGE_%1_MB")
                .arg(kMaxFileSize / (1024 * 1024))
                .toUtf8()
                .toStdString());
    };
    // A regular file is refused up front by its size. A sequential device is checked only in the
    // loop below.
    if (!file.isSequential() && file.size() > kMaxFileSize)
        throw tooLarge();
    // Read in pieces with a bound: a device or pipe reports no size and may never end.
    QByteArray bytes;
    if (!file.isSequential())
        bytes.reserve(file.size());
    for (;;) {
        // read returns empty both at the end and on error; the error is told apart after the loop.
        const QByteArray piece = file.read(4 * 1024 * 1024);
        if (piece.isEmpty())
            break;
        bytes.append(piece);
        // The check runs after each piece is appended, so up to one 4 MiB piece past the limit is
        // held before the throw.
        if (bytes.size() > kMaxFileSize)
            throw tooLarge();
    }
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(file.errorString().toUtf8().toStdString());
    file.close();
    m_cards = parseVCards(bytes);
    // The cursor is reset so that a second open starts at the first card of the new file.
    m_cursor = 0;
}

int VCardImport::count() const
{
    // This counts parsed cards, not contacts yet converted.
    return static_cast<int>(m_cards.size());
}

bool VCardImport::hasNext() const
{
    return m_cursor < m_cards.size();
}

Contact VCardImport::next()
{
    // Cards are converted lazily, one per call. Callers must check hasNext first, because at()
    // needs a valid index.
    return contactFromVCard(m_cards.at(m_cursor++));
}

void VCardImport::close() {}
