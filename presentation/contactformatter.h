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
    // Under limits (ContactShownLimits): for each line, its whole text when the line
    // is shortened (an address as addressText), else empty; and how many entities of the kind
    // have no line. Without limits every line is whole and nothing is left out.
    QStringList wholeTexts;
    qsizetype hidden = 0;
};

// How much of a contact is shown at most, so that a contact of any size (a corrupt or hostile
// phone's) can be laid out at once: lines per section, and characters per value (a longer value
// is cut and ends in "…"). A negative number sets no limit.
struct ContactShownLimits
{
    qsizetype linesPerSection = -1;
    qsizetype charsPerValue = -1;
};

// The texts a contact is shown with, without any widget: the name block of the panel's header
// and the titled sections below it. Dates are written in the given locale's short format.
class ContactFormatter
{
public:
    explicit ContactFormatter(const QLocale &locale = QLocale::system());

    // `text` when it holds at most `maxChars` characters (or `maxChars` is negative), else its
    // first characters (never half a surrogate pair) followed by "…", `maxChars` in all.
    static QString shortened(const QString &text, qsizetype maxChars);

    // Full name, the first nickname in double quotes, then from the first organization the line
    // "title - department" and the company line, each only when it has text; lines joined by "\n".
    // With a character limit, each of those texts is shortened on its own.
    QString nameBlock(const Contact &contact, qsizetype maxChars = -1) const;
    // The sections in the panel's order; sections without lines are left out. The first
    // organization belongs to the name block and is not repeated. Under `limits` each section
    // lists the first entities of its kind, each line shortened to the character limit.
    QList<ContactSection> sections(const Contact &contact,
                                   const ContactShownLimits &limits = {}) const;

    // Single lines. "label:value" with the entity's label and data1.
    static QString labelValueLine(int type, const Entity &entity);
    QString eventLine(const Entity &entity) const;
    static QString imLine(const Entity &entity);
    static QString organizationLine(const Entity &entity);
    // The label, a line break, then the address lines.
    static QString addressText(const Entity &entity);
    // The same as markup: the label in bold, "<br/>" between lines, every text escaped; the label
    // and the address lines each shortened to `maxChars`.
    static QString addressHtml(const Entity &entity, qsizetype maxChars = -1);

private:
    QLocale m_locale;
};
