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
class ContactGenerator
{
public:
    explicit ContactGenerator(quint64 seed = 1);

    Contact next();
    QList<Contact> generate(int count);

private:
    quint64 random();
    int below(int n); // uniform in [0, n)
    bool chance(int percent);
    template <typename List> const auto &pick(const List &list)
    {
        return list[below(int(std::size(list)))];
    }

    Entity makeEntity(int type);
    QString uniqueName(Entity &name, int script);
    QByteArray photo();

    quint64 m_state;
    int m_index = 0;
    QSet<QString> m_usedNames; // ASCII-lower-cased full names
    QList<QByteArray> m_photoBases;
};
