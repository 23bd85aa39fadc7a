/*
 * Turns a contact's stored entities into the texts the panel and the exports show. nameBlock
 * builds the header from the full name, the first nickname and the first organization. sections()
 * builds titled ContactSection blocks in a fixed order, with one line builder for each entity
 * kind. Each builder gives the line as shown and, when shortened() had to cut it, its whole text.
 * The limits cap both the lines per section and the characters per value; the only state held is
 * the locale used for event dates.
 */
#include "presentation/contactformatter.h"

#include <algorithm>

namespace {

// Short form of pim::dataColumn(n), the column name an entity's text is read by.
const QString &col(int n)
{
    return pim::dataColumn(n);
}

} // namespace

ContactFormatter::ContactFormatter(const QLocale &locale) : m_locale(locale) {}

QString ContactFormatter::shortened(const QString &text, qsizetype maxChars)
{
    if (maxChars < 0 || text.size() <= maxChars)
        return text;
    // One character is kept back for the ellipsis: "abcdef" with maxChars 4 keeps 3 and gives
    // "abc…". If the third character is a high surrogate, only 2 are kept ("ab…"). maxChars 0
    // gives the ellipsis alone.
    qsizetype kept = std::max<qsizetype>(maxChars - 1, 0);
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QChar(0x2026);
}

QString ContactFormatter::labelValueLine(int type, const Entity &entity)
{
    return QStringLiteral("%1:%2").arg(entityLabel(type, entity), entity.text(col(1)));
}

QString ContactFormatter::eventLine(const Entity &entity) const
{
    // The stored data1 text is parsed by storedDateTime; only its date part is written, in the
    // locale's short format.
    const QDate date = storedDateTime(entity.text(col(1))).date();
    return QStringLiteral("%1:%2").arg(entityLabel(pim::ENTITY_EVENT, entity),
                                       m_locale.toString(date, QLocale::ShortFormat));
}

QString ContactFormatter::imLine(const Entity &entity)
{
    return QStringLiteral("%1:%2(%3)")
        .arg(entityLabel(pim::ENTITY_IM, entity), entity.text(col(1)), imServiceLabel(entity));
}

QString ContactFormatter::organizationLine(const Entity &entity)
{
    // Starts from data4, then appends data5 and data1 with a space before each that has text.
    // trimmed() drops the leading space left when data4 is empty: "", "Sales", "Acme" gives "Sales
    // Acme".
    QString text = entity.text(col(4));
    for (const QString &part : {entity.text(col(5)), entity.text(col(1))}) {
        if (!part.isEmpty())
            text += QLatin1Char(' ') + part;
    }
    return QStringLiteral("%1:%2").arg(entityLabel(pim::ENTITY_ORGANIZATION, entity),
                                       text.trimmed());
}

QString ContactFormatter::addressText(const Entity &entity)
{
    return entityLabel(pim::ENTITY_ADDRESS, entity) + QLatin1Char('\n') + formatAddress(entity);
}

QString ContactFormatter::addressHtml(const Entity &entity, qsizetype maxChars)
{
    // Shortening comes before escaping, so the limit counts the contact's characters and not
    // entities such as "&amp;". Newlines become "<br/>" only after escaping, so those tags stay
    // markup.
    const QString address = shortened(formatAddress(entity), maxChars)
                                .toHtmlEscaped()
                                .replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return QStringLiteral("<b>%1</b><br/>%2")
        .arg(shortened(entityLabel(pim::ENTITY_ADDRESS, entity), maxChars).toHtmlEscaped(),
             address);
}

QString ContactFormatter::nameBlock(const Contact &contact, qsizetype maxChars) const
{
    QString text = shortened(contact.full_name, maxChars);
    const QList<Entity> nicknames = contact.entitiesOf(pim::ENTITY_NICKNAME);
    // Only the first nickname is looked at; when its data1 is empty, no nickname line is written
    // even if later nicknames have text.
    if (!nicknames.isEmpty() && !nicknames.first().text(col(1)).isEmpty())
        text += QStringLiteral("\n\"%1\"").arg(shortened(nicknames.first().text(col(1)), maxChars));
    const QList<Entity> organizations = contact.entitiesOf(pim::ENTITY_ORGANIZATION);
    if (!organizations.isEmpty()) {
        const Entity &org = organizations.first();
        QStringList position;
        // data4 and data5 are shortened each on its own and joined with " - " only when both have
        // text; a single one stands alone on its line.
        for (const QString &part : {org.text(col(4)), org.text(col(5))}) {
            if (!part.isEmpty())
                position.append(shortened(part, maxChars));
        }
        if (!position.isEmpty())
            text += QLatin1Char('\n') + position.join(QStringLiteral(" - "));
        if (!org.text(col(1)).isEmpty())
            text += QLatin1Char('\n') + shortened(org.text(col(1)), maxChars);
    }
    return text;
}

QList<ContactSection> ContactFormatter::sections(const Contact &contact,
                                                 const ContactShownLimits &limits) const
{
    // A line as shown, and its whole text when it had to be shortened.
    struct Line
    {
        QString shown;
        QString whole;
    };
    const qsizetype maxChars = limits.charsPerValue;
    // Wraps a formatter into a Line maker. whole stays empty unless shortening changed the length,
    // which happens exactly when the text exceeded maxChars.
    const auto plain = [maxChars](auto format) {
        return [maxChars, format](const Entity &e) {
            const QString whole = format(e);
            const QString shown = shortened(whole, maxChars);
            return Line{shown, shown.size() == whole.size() ? QString() : whole};
        };
    };
    const auto labelled = [&plain](int type) {
        return plain([type](const Entity &e) { return labelValueLine(type, e); });
    };
    // The shown line is HTML, so its length cannot tell whether it was cut. The same tests
    // shortened() applies to the label and the address text are repeated here on the plain texts.
    const auto address = [maxChars](const Entity &e) {
        const bool cut = maxChars >= 0 && (entityLabel(pim::ENTITY_ADDRESS, e).size() > maxChars ||
                                           formatAddress(e).size() > maxChars);
        return Line{addressHtml(e, maxChars), cut ? addressText(e) : QString()};
    };

    QList<ContactSection> result;
    // skip drops leading entities; the organization section uses it because the first organization
    // already appears in the name block. Example: 5 phones with linesPerSection 3 give 3 lines and
    // hidden 2; a negative limit shows all 5. A single organization with skip 1 leaves 0 available
    // and no section.
    const auto add = [&](const QString &key, const QString &caption, int type, const auto &line,
                         Qt::TextFormat textFormat = Qt::PlainText, qsizetype skip = 0) {
        const QList<Entity> entities = contact.entitiesOf(type);
        const qsizetype available = std::max<qsizetype>(entities.size() - skip, 0);
        const qsizetype shown =
            limits.linesPerSection < 0 ? available : std::min(available, limits.linesPerSection);
        ContactSection section{key, caption, {}, textFormat, {}, available - shown};
        for (qsizetype i = skip; i < skip + shown; ++i) {
            const Line made = line(entities.at(i));
            section.lines.append(made.shown);
            section.wholeTexts.append(made.whole);
        }
        // Kinds with no entities, or with only skipped ones, add no section at all.
        if (!section.lines.isEmpty())
            result.append(section);
    };

    add(QStringLiteral("Phone"), QStringLiteral("Phone:"), pim::ENTITY_PHONE,
        labelled(pim::ENTITY_PHONE));
    add(QStringLiteral("Email"), QStringLiteral("E-Mail:"), pim::ENTITY_EMAIL,
        labelled(pim::ENTITY_EMAIL));
    add(QStringLiteral("Date"), QStringLiteral("Date:"), pim::ENTITY_EVENT,
        plain([this](const Entity &e) { return eventLine(e); }));
    add(QStringLiteral("IM"), QStringLiteral("IM:"), pim::ENTITY_IM, plain(&imLine));
    add(QStringLiteral("Organization"), QStringLiteral("Organization:"), pim::ENTITY_ORGANIZATION,
        plain(&organizationLine), Qt::PlainText, 1);
    add(QStringLiteral("Relationship"), QStringLiteral("Relationship:"), pim::ENTITY_RELATION,
        labelled(pim::ENTITY_RELATION));
    add(QStringLiteral("Address"), QStringLiteral("Address:"), pim::ENTITY_ADDRESS, address,
        Qt::RichText);
    add(QStringLiteral("Website"), QStringLiteral("Website:"), pim::ENTITY_WEBSITE,
        labelled(pim::ENTITY_WEBSITE));
    add(QStringLiteral("Notes"), QStringLiteral("Notes:"), pim::ENTITY_NOTE,
        plain([](const Entity &e) { return e.text(col(1)); }));
    return result;
}
