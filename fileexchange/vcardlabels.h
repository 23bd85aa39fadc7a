#pragma once

#include <QSet>
#include <QString>

// The vCard dialect's labels, shared by the reader and the writer: which "TYPE" tokens give which
// label code, which tokens the program writes for a code, Apple's "X-ABLabel" texts, and the
// backslash escapes of text values.
//
// Reading takes "TYPE" as a set of lower-case tokens, gathered from every "TYPE" parameter of a
// line, split at commas, and from bare vCard 2.1 parameters ("TEL;CELL;VOICE"). "pref" and
// "voice" never decide a label on their own.
namespace vcardlabels {

// The token set of a "TYPE" text such as "WORK,voice": split at commas, trimmed, lower case.
QSet<QString> typeTokens(const QString &typeText);

// Phone label code (phoneLabels()) for a token set; 2 (Mobile) when the set says
// nothing the table knows.
int phoneCode(const QSet<QString> &tokens);
// The "TYPE" text the program writes for a phone code, or empty for none.
QString phoneTypeText(int code);

// E-mail: "work" 2, "home" 1, "other" 0, anything else 1 (Home).
int emailCode(const QSet<QString> &tokens);

// Address: "home" 1, "work" 2, anything else 0. The writer writes "intl" for other codes.
int addressCode(const QSet<QString> &tokens);
QString addressTypeText(int code);

// Website: "homepage" 1, "blog" 2, "profile" 3, "home" 4, "work" 5, "ftp" 6, else 0.
int websiteCode(const QSet<QString> &tokens);
QString websiteTypeText(int code);

// Relation: "assistant" 1 … "spouse" 14, else 0; the writer writes no "TYPE" for 0 and codes
// above 14.
int relationCode(const QSet<QString> &tokens);
QString relationTypeText(int code);

// Event ("X-EVENT"): "anniversary" 1, else 0. The writer writes "other" for codes besides 1.
int eventCode(const QSet<QString> &tokens);
QString eventTypeText(int code);

// IM service code for one token ("skype" 4), or -1 when the token names no known service.
// Also knows the service names other programs write ("google talk", "gtalk", "xmpp").
int imServiceCode(const QString &token);
// The "TYPE" text the program writes for a service code, or empty for none.
QString imServiceTypeText(int code);

// A label read from an "X-ABLabel" line: a code of the kind's label table, and a custom text
// when the label is not one of the table's (then code is 0).
struct Label
{
    int code = 0;
    QString custom;
};
// Apple wraps its standard labels as "_$!<HomeFAX>!$_"; those, and plain texts that name a table
// entry (ignoring case and spaces, "PROFILE" for "Profile"), become that entry's code. Anything
// else is a custom label.
Label labelFromText(int kind, const QString &text);

// Text values: "\\", "\n" (or "\N"), "\,", "\;" and "\:" undone; a backslash before any other
// character is kept with it.
QString unescapeText(const QString &text);
// The reverse for a writer: backslash, line break, comma and semicolon escaped; a carriage
// return before a line feed is dropped.
QString escapeText(const QString &text);

} // namespace vcardlabels
