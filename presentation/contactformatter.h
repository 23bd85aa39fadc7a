#pragma once

#include "store/contact.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

// One titled block of a contact's data as the contact panel shows it, and as the text and HTML
// exports write it.
struct ContactSection
{
    QString key;     // "Phone", "Email", "Date", "IM", "Organization", "Relationship",
                     // "Address", "Website", "Notes"
    QString caption; // "Phone:", "E-Mail:", ...
    QStringList lines;
    // PlainText for every section but the addresses, whose lines carry markup of their own (the
    // label in bold over the address lines); contact texts inside that markup are escaped.
    Qt::TextFormat format = Qt::PlainText;
};

// The texts a contact is shown with, without any widget: the name block of the panel's header
// and the titled sections below it. Dates are written in the given locale's short format.
class ContactFormatter
{
public:
    explicit ContactFormatter(const QLocale &locale = QLocale::system());

    // Full name, the first nickname in double quotes, then from the first organization the line
    // "title - department" and the company line, each only when it has text; lines joined by "\n".
    QString nameBlock(const Contact &contact) const;
    // The sections in the panel's order; sections without lines are left out. The first
    // organization belongs to the name block and is not repeated.
    QList<ContactSection> sections(const Contact &contact) const;

    // Single lines. "label:value" with the entity's label and data1.
    static QString labelValueLine(int type, const Entity &entity);
    QString eventLine(const Entity &entity) const;
    static QString imLine(const Entity &entity);
    static QString organizationLine(const Entity &entity);
    // The label, a line break, then the address lines.
    static QString addressText(const Entity &entity);
    // The same as markup: the label in bold, "<br/>" between lines, every text escaped.
    static QString addressHtml(const Entity &entity);

private:
    QLocale m_locale;
};
