#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

#include <plist/plist.h>

// Owning libplist nodes and their conversion to and from Qt values.

namespace phonesim {

// Owns one libplist root node and frees it.
class Plist
{
public:
    Plist() = default;
    explicit Plist(plist_t node) : m_node(node) {}
    ~Plist();
    Plist(Plist &&other) noexcept;
    Plist &operator=(Plist &&other) noexcept;
    Plist(const Plist &) = delete;
    Plist &operator=(const Plist &) = delete;

    plist_t get() const { return m_node; }
    plist_t release();
    explicit operator bool() const { return m_node != nullptr; }

    // A tree of Qt values (see toVariant) as a plist. Throws PhoneSimError for a value that has
    // no plist form.
    static Plist fromVariant(const QVariant &value);
    // XML or binary plist bytes; empty when they do not parse.
    static Plist parse(const QByteArray &bytes);

    QByteArray toXml() const;
    QByteArray toBinary() const;
    QVariant toVariant() const;

private:
    plist_t m_node = nullptr;
};

// array -> QVariantList, dict -> QVariantMap, date -> QDateTime (UTC), data -> QByteArray,
// uint -> qint64 (quint64 above its range), string and key -> QString, bool, real -> double.
QVariant toVariant(plist_t node);
// A new, unowned node. Throws PhoneSimError for a value that has no plist form.
plist_t newNode(const QVariant &value);

// Date nodes over the full range: libplist's own setter and getter hold 32-bit seconds since
// 2001 and clamp everything outside 1932-2069, so such dates travel through the XML form.
plist_t newDateNode(const QDateTime &when);
QDateTime dateValue(plist_t node);

} // namespace phonesim
