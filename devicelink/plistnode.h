#pragma once

#include <plist/plist.h>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>

#include <utility>

// One libplist node and whether it must be freed with it. Shared by every copy of a PlistNode.
struct PlistNodeHolder
{
    PlistNodeHolder(plist_t node, bool owned);
    ~PlistNodeHolder();
    PlistNodeHolder(const PlistNodeHolder &) = delete;
    PlistNodeHolder &operator=(const PlistNodeHolder &) = delete;

    plist_t node = nullptr;
    bool owned = true;
};

// A property-list value. Copies share one node; the node is freed when the last copy goes,
// unless a container (or the code that gave it) owns it. An empty PlistNode is valid
// everywhere: its tests are false (isNone true), its getters give empty values and its
// mutators do nothing.
class PlistNode
{
public:
    // An empty owning holder, typically filled by a receive call through nodeSlot().
    PlistNode();

    static PlistNode wrap(plist_t node, bool owned = true);
    static PlistNode copyOf(const PlistNode &other, bool owned = true);
    static PlistNode newDict(bool owned = true);
    static PlistNode newArray(bool owned = true);
    static PlistNode fromString(const QString &value, bool owned = true);
    static PlistNode fromDateTime(const QDateTime &value, bool owned = true);
    static PlistNode fromByteArray(const QByteArray &value, bool owned = true);
    static PlistNode fromReal(double value, bool owned = true);
    static PlistNode fromUint(quint64 value, bool owned = true);
    static PlistNode fromBool(bool value, bool owned = true);
    // Parses a binary ("bplist00") or XML property list; empty when the bytes are not one, or
    // are one libplist cannot be trusted with (see plistcheck.h).
    static PlistNode fromBytes(const QByteArray &bytes, bool owned = true);
    // The same, saying in `fault` why the bytes were refused (empty when they were parsed).
    static PlistNode parse(const QByteArray &bytes, QString &fault);

    bool isDict() const;
    bool isArray() const;
    bool isString() const;
    bool isDate() const;
    bool isData() const;
    bool isReal() const;
    bool isUint() const;
    bool isBool() const;
    bool isNone() const;

    QString toString() const;
    QString toXml() const;
    QByteArray toByteArray() const;
    // Local time; null when this is not a date.
    QDateTime toDateTime() const;
    double toReal() const;
    quint64 toUint() const;
    bool toBool() const;
    int dictSize() const;
    int arraySize() const;

    plist_t node() const;
    // Where a library call stores a root it hands over; the node becomes this holder's.
    plist_t *nodeSlot();

    // Arrays only. The array takes the item's node over: the item keeps referring to it.
    PlistNode &append(const PlistNode &item);
    PlistNode item(int index) const;
    PlistNode value(const QString &key) const;
    // The same with a key already in UTF-8 (saves a conversion per lookup).
    PlistNode value(const char *key) const;
    // Dictionaries only. Replaces the value of an existing key; the dictionary takes the
    // item's node over.
    PlistNode &insert(const QString &key, const PlistNode &item);
    // Owning copies of every value of a dictionary.
    QMap<QString, PlistNode> toMap() const;
    // Every entry of a dictionary in libplist's order, the values referring to the nodes inside
    // it (valid while the dictionary lives); empty when not a dictionary.
    QList<std::pair<QString, PlistNode>> entries() const;

private:
    explicit PlistNode(plist_t node, bool owned);
    plist_type type() const;
    // The node that goes into a container: the item's own root, or a copy when the item
    // already sits in a container.
    static plist_t adopt(const PlistNode &item);

    QSharedPointer<PlistNodeHolder> m_holder;
};
