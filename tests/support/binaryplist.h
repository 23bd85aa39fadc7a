#pragma once

// Binary property lists written byte by byte, for input no property-list library would write:
// keys and strings holding U+0000, unpaired surrogates, nesting thousands deep, objects that
// contain themselves. Header only.
//
//   BinaryPlist list;
//   const int records = list.dict({{list.utf16(QString("5\0x", 3)), list.ascii("record")}});
//   const QByteArray bytes = list.bytes(records);

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

class BinaryPlist
{
public:
    int ascii(const QByteArray &text) { return add(withCount(0x5, text.size()) + text); }
    // UTF-16 code units as the string holds them, unpaired surrogates and U+0000 included.
    int utf16(const QString &text)
    {
        QByteArray units;
        for (const QChar c : text) {
            units.append(char(c.unicode() >> 8));
            units.append(char(c.unicode() & 0xff));
        }
        return add(withCount(0x6, text.size()) + units);
    }
    int boolean(bool value) { return add(QByteArray(1, value ? '\x09' : '\x08')); }
    int array(const QList<int> &items) { return add(withCount(0xa, items.size()), items); }
    int dict(const QList<std::pair<int, int>> &entries)
    {
        QList<int> refs;
        for (const auto &entry : entries)
            refs.append(entry.first);
        for (const auto &entry : entries)
            refs.append(entry.second);
        return add(withCount(0xd, entries.size()), refs);
    }
    // An empty array to be filled later (an object may then refer to itself).
    int placeholder() { return add(QByteArray(1, '\xa0')); }
    void setArray(int object, const QList<int> &items)
    {
        m_objects[object] = {withCount(0xa, items.size()), items};
    }

    QByteArray bytes(int top) const
    {
        const int refSize = m_objects.size() < 0x100 ? 1 : m_objects.size() < 0x10000 ? 2 : 4;
        QByteArray out("bplist00");
        QList<qint64> offsets;
        for (const Object &object : m_objects) {
            offsets.append(out.size());
            out.append(object.head);
            for (const int ref : object.refs)
                appendBigEndian(out, quint64(ref), refSize);
        }
        const qint64 table = out.size();
        for (const qint64 offset : offsets)
            appendBigEndian(out, quint64(offset), 8);
        out.append(QByteArray(6, '\0'));
        out.append(char(8));
        out.append(char(refSize));
        appendBigEndian(out, quint64(m_objects.size()), 8);
        appendBigEndian(out, quint64(top), 8);
        appendBigEndian(out, quint64(table), 8);
        return out;
    }

private:
    struct Object
    {
        QByteArray head;
        QList<int> refs;
    };

    int add(const QByteArray &head, const QList<int> &refs = {})
    {
        m_objects.append({head, refs});
        return int(m_objects.size() - 1);
    }
    static QByteArray withCount(int type, qsizetype count)
    {
        QByteArray head;
        if (count < 15) {
            head.append(char(type << 4 | int(count)));
        } else {
            head.append(char(type << 4 | 0xf));
            head.append('\x13');
            appendBigEndian(head, quint64(count), 8);
        }
        return head;
    }
    static void appendBigEndian(QByteArray &out, quint64 value, int size)
    {
        for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
            out.append(char((value >> shift) & 0xff));
    }

    QList<Object> m_objects;
};
