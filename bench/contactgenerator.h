#pragma once

#include "store/contact.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

// Deterministic generator of realistic contacts for benchmarks: names in several scripts (Latin
// with diacritics, Cyrillic, Greek, Chinese, Japanese, Korean, Arabic, Hebrew, Devanagari), 1-4
// phones with labels, e-mails, addresses, organizations, birthdays, notes, the odd nickname,
// website, IM account or relation, and JPEG photos of 5-20 KB on about one contact in five.
//
// The same seed gives the same contacts, byte for byte. Every contact's full name is unique
// (ignoring ASCII letter case), so merging a generated list into an empty database adds every
// contact. Entities carry every column their kind stores (empty text where there is no value),
// as contacts read from another database do.
//
// The phone profile gathers what an iPhone's own book collects over the years on top of that:
// more numbers, work e-mails and addresses, anniversaries and other dates, web pages, IM
// accounts and relations, about six records per contact on the wire instead of four.
class ContactGenerator
{
public:
    enum class Profile { AddressBook, Phone };
    explicit ContactGenerator(quint64 seed = 1, Profile profile = Profile::AddressBook);

    Contact next();
    QList<Contact> generate(int count);
    // The next contact with `phoneCount` numbers of its own in place of its few, each unique, as
    // a corrupt or hostile phone may hand over.
    Contact wide(int phoneCount);

private:
    quint64 random();
    int below(int n); // uniform in [0, n)
    bool chance(int percent);
    template <typename List> const auto &pick(const List &list)
    {
        return list[below(int(std::size(list)))];
    }

    QString uniqueName(Entity &name, int script);
    QByteArray photo();
    QString phoneNumber(const char *dialPrefix);
    // An IM account named after the person, numbered from `numberBase`.
    Entity imAccount(const QString &fullName, int numberBase);
    Entity relation();
    // A postal address in the script's country, under the label code.
    Entity address(int script, int label);
    void addPhoneItems(Contact &c, int script);

    quint64 m_state;
    Profile m_profile;
    int m_index = 0;
    QSet<QString> m_usedNames; // ASCII-lower-cased full names
    QList<QByteArray> m_photoBases;
};
