#include "presentation/contactformatter.h"

namespace {

const QString &col(int n)
{
    return pim::dataColumn(n);
}

} // namespace

ContactFormatter::ContactFormatter(const QLocale &locale) : m_locale(locale) {}

QString ContactFormatter::labelValueLine(int type, const Entity &entity)
{
    return QStringLiteral("%1:%2").arg(entityLabel(type, entity), entity.text(col(1)));
}

QString ContactFormatter::eventLine(const Entity &entity) const
{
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

QString ContactFormatter::addressHtml(const Entity &entity)
{
    const QString address =
        formatAddress(entity).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return QStringLiteral("<b>%1</b><br/>%2")
        .arg(entityLabel(pim::ENTITY_ADDRESS, entity).toHtmlEscaped(), address);
}

QString ContactFormatter::nameBlock(const Contact &contact) const
{
    QString text = contact.full_name;
    const QList<Entity> nicknames = contact.entitiesOf(pim::ENTITY_NICKNAME);
    if (!nicknames.isEmpty() && !nicknames.first().text(col(1)).isEmpty())
        text += QStringLiteral("\n\"%1\"").arg(nicknames.first().text(col(1)));
    const QList<Entity> organizations = contact.entitiesOf(pim::ENTITY_ORGANIZATION);
    if (!organizations.isEmpty()) {
        const Entity &org = organizations.first();
        QStringList position;
        for (const QString &part : {org.text(col(4)), org.text(col(5))}) {
            if (!part.isEmpty())
                position.append(part);
        }
        if (!position.isEmpty())
            text += QLatin1Char('\n') + position.join(QStringLiteral(" - "));
        if (!org.text(col(1)).isEmpty())
            text += QLatin1Char('\n') + org.text(col(1));
    }
    return text;
}

QList<ContactSection> ContactFormatter::sections(const Contact &contact) const
{
    QList<ContactSection> result;
    const auto add = [&](const QString &key, const QString &caption, int type, const auto &format,
                         Qt::TextFormat textFormat = Qt::PlainText, qsizetype skip = 0) {
        QStringList lines;
        for (const Entity &e : contact.entitiesOf(type))
            lines.append(format(e));
        lines = lines.mid(skip);
        if (!lines.isEmpty())
            result.append({key, caption, lines, textFormat});
    };
    const auto labelled = [](int type) {
        return [type](const Entity &e) { return labelValueLine(type, e); };
    };

    add(QStringLiteral("Phone"), QStringLiteral("Phone:"), pim::ENTITY_PHONE,
        labelled(pim::ENTITY_PHONE));
    add(QStringLiteral("Email"), QStringLiteral("E-Mail:"), pim::ENTITY_EMAIL,
        labelled(pim::ENTITY_EMAIL));
    add(QStringLiteral("Date"), QStringLiteral("Date:"), pim::ENTITY_EVENT,
        [this](const Entity &e) { return eventLine(e); });
    add(QStringLiteral("IM"), QStringLiteral("IM:"), pim::ENTITY_IM, &imLine);
    add(QStringLiteral("Organization"), QStringLiteral("Organization:"), pim::ENTITY_ORGANIZATION,
        &organizationLine, Qt::PlainText, 1);
    add(QStringLiteral("Relationship"), QStringLiteral("Relationship:"), pim::ENTITY_RELATION,
        labelled(pim::ENTITY_RELATION));
    add(QStringLiteral("Address"), QStringLiteral("Address:"), pim::ENTITY_ADDRESS, &addressHtml,
        Qt::RichText);
    add(QStringLiteral("Website"), QStringLiteral("Website:"), pim::ENTITY_WEBSITE,
        labelled(pim::ENTITY_WEBSITE));
    add(QStringLiteral("Notes"), QStringLiteral("Notes:"), pim::ENTITY_NOTE,
        [](const Entity &e) { return e.text(col(1)); });
    return result;
}
