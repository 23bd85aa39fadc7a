/*
 * Builds fixed sample contacts from small builders. `labelled`, `fullName` and `address` fill
 * numbered data columns of an Entity through `entity()`. `named` wraps a name entity and a list of
 * (kind, entity) pairs into a Contact with a given id. `everything()` puts one or more of each
 * kind, with awkward text, into a single contact. `rightToLeft` and `cjk` add two small contacts
 * in other scripts, and `all()` returns the three in that order. Every function builds its values
 * anew on each call.
 */
#pragma once

// Contacts the export tests write: every entity kind, labels from every table and custom ones,
// texts that need escaping, non-ASCII and right-to-left names, multi-line notes and a photo.

#include "tests/support/builders.h"

#include <QList>

namespace samples {

inline Entity labelled(const QString &value, int code, const QString &custom = QString())
{
    // Column 1 holds the value and column 2 the label code. Column 3 is set only when a non-empty
    // custom label is given, so callers with no custom label leave it unset.
    Entity e = entity({{1, value}, {2, code}});
    if (!custom.isEmpty())
        e.setValue(pim::dataColumn(3), custom);
    return e;
}

inline Entity fullName(const QString &first, const QString &last, const QString &middle,
                       const QString &prefix, const QString &suffix)
{
    Entity e = entity({{2, first}, {3, last}, {4, middle}, {5, prefix}, {6, suffix}});
    // Column 1 is filled last because composeFullName reads the parts already stored in e.
    e.setValue(pim::dataColumn(1), composeFullName(e));
    return e;
}

inline Entity address(int code, const QString &street, const QString &city,
                      const QString &region, const QString &postcode, const QString &country,
                      const QString &custom = QString())
{
    Entity e =
        entity({{2, code}, {4, street}, {7, city}, {8, region}, {9, postcode}, {10, country}});
    if (!custom.isEmpty())
        e.setValue(pim::dataColumn(3), custom);
    // formatAddress runs after the parts and any custom label are in e, so column 1 is built from
    // the finished entity.
    e.setValue(pim::dataColumn(1), formatAddress(e));
    return e;
}

inline Contact named(qint64 id, const Entity &name, const QList<std::pair<int, Entity>> &rest)
{
    // The display name passed to `contact()` is column 1 of the name entity, so it is whatever
    // fullName or nameEntity composed.
    Contact c = contact(name.text(pim::dataColumn(1)), {{pim::ENTITY_NAME, name}});
    c._id = id;
    // Entities are appended per kind in list order, so several entries of one kind keep the order
    // the caller gave, and repeated kinds add rather than replace.
    for (const auto &[type, e] : rest)
        c.entities[type].append(e);
    return c;
}

// Everything one contact can hold.
inline Contact everything()
{
    QList<std::pair<int, Entity>> rest;
    rest.append({pim::ENTITY_PHOTO,
                 entity({{15, encodedImage(QSize(40, 30), "JPEG", QColor(Qt::darkRed))}})});
    // Each code yields its own number by substitution, e.g. code 2 gives "+1 555 012" and code 11
    // gives "+1 555 0111". The codes are appended in this listed order, not sorted.
    for (int code : {2, 1, 3, 4, 5, 6, 9, 11, 13})
        rest.append({pim::ENTITY_PHONE, labelled(QStringLiteral("+1 555 01%1").arg(code), code)});
    // Code 0 combined with the custom text "Boat" exercises the custom-label path of labelled.
    rest.append({pim::ENTITY_PHONE, labelled(QStringLiteral("+1 555 0199"), 0, "Boat")});
    rest.append({pim::ENTITY_EMAIL, labelled(QStringLiteral("ann@home.example"), 1)});
    rest.append({pim::ENTITY_EMAIL, labelled(QStringLiteral("ann@custom.example"), 0, "Club")});
    rest.append({pim::ENTITY_NICKNAME, entity({{1, QStringLiteral("Annie, \"the Bee\"")}})});
    rest.append({pim::ENTITY_EVENT, labelled(QStringLiteral("1980-05-17T00:00:00"), 3)});
    rest.append({pim::ENTITY_EVENT, labelled(QStringLiteral("2005-09-01T00:00:00"), 1)});
    rest.append({pim::ENTITY_GROUP, entity({{2, QStringLiteral("Friends, Family")}})});
    // Besides the type in column 2, this IM entity sets column 5 to 4.
    Entity skype = entity({{1, QStringLiteral("ann.lee")}, {2, 1}, {5, 4}});
    rest.append({pim::ENTITY_IM, skype});
    rest.append({pim::ENTITY_NOTE,
                 entity({{1, QStringLiteral("First line; with a semicolon,\nsecond line "
                                            "\\ with a backslash\nthird: ünïcødé")}})});
    rest.append({pim::ENTITY_ORGANIZATION,
                 entity({{1, QStringLiteral("Acme; Inc.")}, {4, QStringLiteral("Engineer")},
                         {5, QStringLiteral("R&D, Tools")}})});
    rest.append({pim::ENTITY_RELATION, labelled(QStringLiteral("Bob Lee"), 14)});
    rest.append({pim::ENTITY_ADDRESS,
                 address(1, QStringLiteral("1 Main St; Apt 2"), QStringLiteral("Zürich"),
                         QStringLiteral("ZH"), QStringLiteral("8001"),
                         QStringLiteral("Switzerland"))});
    // The region is passed empty, so formatAddress must build this address with one part absent,
    // and no custom label is given.
    rest.append({pim::ENTITY_ADDRESS,
                 address(2, QStringLiteral("9 Long Road, Unit 4"), QStringLiteral("Springfield"),
                         QString(), QStringLiteral("12345"), QStringLiteral("USA"))});
    rest.append({pim::ENTITY_WEBSITE, labelled(QStringLiteral("https://ann.example/?a=1,2"), 1)});
    // The name composed here from prefix, first, middle, last and suffix is what the printer test
    // later expects to read as "Dr. Ann Marie Lee Jr.".
    return named(7,
                 fullName(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Marie"),
                          QStringLiteral("Dr."), QStringLiteral("Jr.")),
                 rest);
}

inline Contact rightToLeft()
{
    // Id 8, with the name built by the nameEntity builder rather than fullName.
    return named(8, nameEntity(QStringLiteral("سارة"), QStringLiteral("خان")),
                 {{pim::ENTITY_PHONE, labelled(QStringLiteral("+971 4 555 0100"), 2)},
                  {pim::ENTITY_NOTE, entity({{1, QStringLiteral("مرحبا\nשלום")}})}});
}

inline Contact cjk()
{
    // Id 9. Its photo is a 24×24 PNG, unlike the 40×30 JPEG in everything().
    return named(9, nameEntity(QStringLiteral("美咲"), QStringLiteral("山田")),
                 {{pim::ENTITY_EMAIL, labelled(QStringLiteral("misaki@example.jp"), 2)},
                  {pim::ENTITY_PHOTO,
                   entity({{15, encodedImage(QSize(24, 24), "PNG", QColor(Qt::darkGreen))}})}});
}

inline QList<Contact> all()
{
    // Order matters to callers: the printer test appends a fourth contact to these three and
    // expects exportPdf to report 4.
    return {everything(), rightToLeft(), cjk()};
}

} // namespace samples
