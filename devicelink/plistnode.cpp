/*
 * Wraps libplist nodes in PlistNode, a value handle whose copies share one PlistNodeHolder that
 * records the raw node and whether destroying the last copy frees it. Factory functions build
 * nodes from Qt values, and parse() screens binary and XML input through plistcheck before
 * libplist builds a tree. Getters convert back and return empty or zero values on a type mismatch.
 * Containers take nodes through adopt(), which hands over an unparented root or copies a node that
 * already has a parent. Dates outside the 32-bit second range go through a hand-built one-object
 * binary list so the full double survives.
 */
#include "devicelink/plistnode.h"

#include "devicelink/plistcheck.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Property-list dates count seconds from 2001-01-01T00:00:00 UTC.
constexpr qint64 referenceMSecs = 978307200LL * 1000;
// The binary header: parse() uses it to tell binary input from XML, and both date helpers expect
// the date object right after it, at offset 8.
constexpr char binaryMagic[] = "bplist00";
constexpr int binaryMagicSize = sizeof binaryMagic - 1;
constexpr char binaryDateMarker = 0x33;

// Division rounding toward negative infinity: for floorDiv(-1500, 1000) the division gives -1, the
// remainder is nonzero and the value negative, so the result is -2; plain truncation would move
// times before the reference forward.
qint64 floorDiv(qint64 value, qint64 divisor)
{
    qint64 q = value / divisor;
    if (value % divisor != 0 && value < 0)
        --q;
    return q;
}

// Appends the low `size` bytes of value, most significant first; with size 8 the shifts run 56, 48
// and on down to 0.
void appendBigEndian(QByteArray &out, quint64 value, int size)
{
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

// libplist 2.2 passes dates through 32-bit seconds (plist_new_date, plist_get_date_val), which
// clamps everything before 1932-12-13 or after 2069-01-19. Its binary form keeps the exact
// double, so dates outside that window are built from and read through a one-object binary list.
plist_t newExactDate(double seconds)
{
    // Layout built here: 8 magic bytes, the marker at offset 8, the double's bits at offsets 9 to
    // 16, a one-entry offset table at 17 holding 8, then the 32-byte trailer.
    QByteArray bin(binaryMagic, binaryMagicSize);
    bin.append(binaryDateMarker);
    quint64 bits = 0;
    // The bit pattern is copied, not converted, so the double is stored bit for bit.
    std::memcpy(&bits, &seconds, sizeof bits);
    appendBigEndian(bin, bits, 8);
    const int offsetTable = bin.size();
    bin.append(char(binaryMagicSize)); // offset of the only object
    bin.append(QByteArray(6, '\0'));   // trailer: unused bytes and sort version
    bin.append(char(1));               // offset size
    bin.append(char(1));               // object reference size
    appendBigEndian(bin, 1, 8);        // object count
    appendBigEndian(bin, 0, 8);        // top object
    appendBigEndian(bin, quint64(offsetTable), 8);
    plist_t node = nullptr;
    plist_from_bin(bin.constData(), uint32_t(bin.size()), &node);
    return node;
}

bool readExactDate(plist_t node, double *seconds)
{
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bin, &length);
    const int valueAt = binaryMagicSize + 1;
    // Requires the marker at offset 8 and the 8 value bytes after it; any other layout returns
    // false and leaves *seconds untouched.
    const bool ok = bin && length >= uint32_t(valueAt + 8) && bin[valueAt - 1] == binaryDateMarker;
    if (ok) {
        quint64 bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | quint8(bin[valueAt + i]);
        std::memcpy(seconds, &bits, sizeof bits);
    }
    // The serialised buffer is freed whether or not it held a date.
    std::free(bin);
    return ok;
}

// Takes a buffer libplist allocated, converts it and frees it, so callers hold nothing afterwards.
QString fromUtf8Buffer(char *buffer)
{
    const QString text = QString::fromUtf8(buffer);
    std::free(buffer);
    return text;
}

// Calls visit(key, value) for every entry of a dictionary, in libplist's order.
template <typename Visit> void forEachEntry(plist_t dict, Visit &&visit)
{
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(dict, &iter);
    for (;;) {
        char *key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, iter, &key, &value);
        // A null value marks the end; the key handed out with it is still freed here.
        if (!value) {
            std::free(key);
            break;
        }
        // fromUtf8Buffer frees each key after converting it.
        visit(fromUtf8Buffer(key), value);
    }
    std::free(iter);
}

} // namespace

PlistNodeHolder::PlistNodeHolder(plist_t node, bool owned) : node(node), owned(owned) {}

PlistNodeHolder::~PlistNodeHolder()
{
    // A non-owning holder leaves the node to its container or to the code that gave it.
    if (owned && node)
        plist_free(node);
}

PlistNode::PlistNode() : m_holder(QSharedPointer<PlistNodeHolder>::create(nullptr, true)) {}

PlistNode::PlistNode(plist_t node, bool owned)
    : m_holder(QSharedPointer<PlistNodeHolder>::create(node, owned))
{}

PlistNode PlistNode::wrap(plist_t node, bool owned)
{
    return PlistNode(node, owned);
}

PlistNode PlistNode::copyOf(const PlistNode &other, bool owned)
{
    // A deep copy, independent of any container the original sits in; a null node stays null.
    return PlistNode(other.node() ? plist_copy(other.node()) : nullptr, owned);
}

PlistNode PlistNode::newDict(bool owned)
{
    return PlistNode(plist_new_dict(), owned);
}

PlistNode PlistNode::newArray(bool owned)
{
    return PlistNode(plist_new_array(), owned);
}

PlistNode PlistNode::fromString(const QString &value, bool owned)
{
    return PlistNode(plist_new_string(value.toUtf8().constData()), owned);
}

PlistNode PlistNode::fromDateTime(const QDateTime &value, bool owned)
{
    if (!value.isValid())
        return PlistNode(nullptr, owned);
    // Example: 2000-12-31T23:59:59.500 UTC is -500 ms from the reference, which floors to -1
    // second; the millisecond part is dropped.
    const qint64 seconds = floorDiv(value.toMSecsSinceEpoch() - referenceMSecs, 1000);
    const bool fits = seconds >= std::numeric_limits<int32_t>::min() &&
                      seconds <= std::numeric_limits<int32_t>::max();
    // Seconds beyond int32 would be clamped by plist_new_date, so they take the exact binary
    // route.
    return PlistNode(fits ? plist_new_date(int32_t(seconds), 0) : newExactDate(double(seconds)),
                     owned);
}

PlistNode PlistNode::fromByteArray(const QByteArray &value, bool owned)
{
    return PlistNode(plist_new_data(value.constData(), uint64_t(value.size())), owned);
}

PlistNode PlistNode::fromReal(double value, bool owned)
{
    return PlistNode(plist_new_real(value), owned);
}

PlistNode PlistNode::fromUint(quint64 value, bool owned)
{
    return PlistNode(plist_new_uint(value), owned);
}

PlistNode PlistNode::fromBool(bool value, bool owned)
{
    return PlistNode(plist_new_bool(value), owned);
}

PlistNode PlistNode::fromBytes(const QByteArray &bytes, bool owned)
{
    QString fault;
    PlistNode root = parse(bytes, fault);
    // parse() always returns an owning node; the requested ownership is applied afterwards and the
    // fault text is discarded.
    root.m_holder->owned = owned;
    return root;
}

PlistNode PlistNode::parse(const QByteArray &bytes, QString &fault)
{
    plist_t root = nullptr;
    // The eight magic bytes with nothing after them take the XML branch.
    if (bytes.size() > binaryMagicSize && bytes.startsWith(binaryMagic)) {
        // Checked before libplist reads it: parsing alone can exhaust the stack or the memory.
        fault = plistcheck::binaryFault(bytes);
        if (fault.isEmpty())
            plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    } else {
        // The XML parser refuses a character reference to U+0000 but keeps the nesting it is
        // given; what it built is checked through the binary form.
        fault = plistcheck::xmlNestingFault(bytes);
        if (fault.isEmpty())
            plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
        if (root) {
            fault = plistcheck::treeFault(root);
            if (!fault.isEmpty()) {
                plist_free(root);
                root = nullptr;
            }
        }
    }
    // Either branch can end with no root and no fault when libplist itself refuses the bytes; this
    // names that case.
    if (!root && fault.isEmpty())
        fault = QStringLiteral("not a property list");
    // Always owning; a null root gives an empty node.
    return PlistNode(root, true);
}

plist_type PlistNode::type() const
{
    // A null node reads as PLIST_NONE, which makes every isX test false on an empty PlistNode.
    return m_holder->node ? plist_get_node_type(m_holder->node) : PLIST_NONE;
}

bool PlistNode::isDict() const
{
    return type() == PLIST_DICT;
}
bool PlistNode::isArray() const
{
    return type() == PLIST_ARRAY;
}
bool PlistNode::isString() const
{
    return type() == PLIST_STRING;
}
bool PlistNode::isDate() const
{
    return type() == PLIST_DATE;
}
bool PlistNode::isData() const
{
    return type() == PLIST_DATA;
}
bool PlistNode::isReal() const
{
    return type() == PLIST_REAL;
}
bool PlistNode::isUint() const
{
    return type() == PLIST_UINT;
}
bool PlistNode::isBool() const
{
    return type() == PLIST_BOOLEAN;
}
bool PlistNode::isNone() const
{
    return type() == PLIST_NONE;
}

QString PlistNode::toString() const
{
    if (!isString())
        return QString();
    uint64_t length = 0;
    const char *text = plist_get_string_ptr(m_holder->node, &length);
    // The length is passed, so the text is not cut at an embedded zero byte.
    return QString::fromUtf8(text, qsizetype(length));
}

QString PlistNode::toXml() const
{
    // An empty node gives an empty string without calling into libplist.
    if (isNone())
        return QString();
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(m_holder->node, &xml, &length);
    return fromUtf8Buffer(xml);
}

QByteArray PlistNode::toByteArray() const
{
    if (!isData())
        return QByteArray();
    uint64_t length = 0;
    const char *bytes = plist_get_data_ptr(m_holder->node, &length);
    return QByteArray(bytes, qsizetype(length));
}

QDateTime PlistNode::toDateTime() const
{
    if (!isDate())
        return QDateTime();
    int32_t seconds = 0;
    int32_t micros = 0;
    plist_get_date_val(m_holder->node, &seconds, &micros);
    qint64 totalMicros = 0;
    // Positive in-range seconds come back exactly, and so do whole seconds before 2001 (the
    // usual dates: birthdays, anniversaries). Other negative ones lose the sign of their
    // fraction and out-of-range ones are clamped, so those are read exactly instead.
    if (seconds > std::numeric_limits<int32_t>::min() &&
        seconds < std::numeric_limits<int32_t>::max() && (seconds > 0 || micros == 0)) {
        totalMicros = qint64(seconds) * 1000000 + micros;
    } else {
        double exact = 0;
        // Non-finite values or magnitudes beyond 1e13 seconds give a null QDateTime instead of a
        // date.
        if (!readExactDate(m_holder->node, &exact) || !std::isfinite(exact) ||
            std::fabs(exact) > 1e13)
            return QDateTime();
        totalMicros = std::llround(exact * 1e6);
    }
    // Flooring keeps a negative fraction on the earlier millisecond: -250500 micros become -251
    // ms.
    return QDateTime::fromMSecsSinceEpoch(referenceMSecs + floorDiv(totalMicros, 1000));
}

double PlistNode::toReal() const
{
    double value = 0;
    if (isReal())
        plist_get_real_val(m_holder->node, &value);
    return value;
}

quint64 PlistNode::toUint() const
{
    uint64_t value = 0;
    if (isUint())
        plist_get_uint_val(m_holder->node, &value);
    return value;
}

bool PlistNode::toBool() const
{
    uint8_t value = 0;
    if (isBool())
        plist_get_bool_val(m_holder->node, &value);
    return value != 0;
}

int PlistNode::dictSize() const
{
    return isDict() ? int(plist_dict_get_size(m_holder->node)) : 0;
}

int PlistNode::arraySize() const
{
    return isArray() ? int(plist_array_get_size(m_holder->node)) : 0;
}

plist_t PlistNode::node() const
{
    return m_holder->node;
}

plist_t *PlistNode::nodeSlot()
{
    // Points into the shared holder, so a node written through it is seen by every copy and freed
    // under the holder's ownership flag.
    return &m_holder->node;
}

plist_t PlistNode::adopt(const PlistNode &item)
{
    // A parented node already belongs to its container, so a deep copy goes in instead.
    if (plist_get_parent(item.m_holder->node))
        return plist_copy(item.m_holder->node);
    // Ownership passes to the container: every copy of item still refers to the node, but none
    // frees it.
    item.m_holder->owned = false;
    return item.m_holder->node;
}

PlistNode &PlistNode::append(const PlistNode &item)
{
    // Null items and the array itself are ignored; appending a node to itself would make it its
    // own child.
    if (isArray() && item.node() && item.node() != m_holder->node)
        plist_array_append_item(m_holder->node, adopt(item));
    return *this;
}

PlistNode PlistNode::item(int index) const
{
    // arraySize() is 0 for a non-array, so every index is out of range there.
    if (index < 0 || index >= arraySize())
        return PlistNode(nullptr, false);
    // Non-owning: the result is valid only while the array keeps the node.
    return PlistNode(plist_array_get_item(m_holder->node, uint32_t(index)), false);
}

PlistNode PlistNode::value(const QString &key) const
{
    return value(key.toUtf8().constData());
}

PlistNode PlistNode::value(const char *key) const
{
    if (!isDict())
        return PlistNode(nullptr, false);
    // A missing key gives a null node, hence an empty PlistNode.
    return PlistNode(plist_dict_get_item(m_holder->node, key), false);
}

PlistNode &PlistNode::insert(const QString &key, const PlistNode &item)
{
    if (!isDict() || !item.node() || item.node() == m_holder->node)
        return *this;
    const QByteArray utf8 = key.toUtf8();
    const plist_t existing = plist_dict_get_item(m_holder->node, utf8.constData());
    // Storing the value already under this key again is a no-op, so that node is not removed while
    // item still refers to it.
    if (existing == item.node())
        return *this;
    // The old entry is removed before the new node goes in.
    if (existing)
        plist_dict_remove_item(m_holder->node, utf8.constData());
    plist_dict_set_item(m_holder->node, utf8.constData(), adopt(item));
    return *this;
}

QMap<QString, PlistNode> PlistNode::toMap() const
{
    QMap<QString, PlistNode> map;
    if (isDict()) {
        forEachEntry(m_holder->node, [&map](const QString &key, plist_t value) {
            // Each copy owns its node, so the map stays usable after the dictionary is freed.
            map.insert(key, PlistNode(plist_copy(value), true));
        });
    }
    return map;
}

QList<std::pair<QString, PlistNode>> PlistNode::entries() const
{
    QList<std::pair<QString, PlistNode>> list;
    // dictSize() is 0 for a non-dictionary, so nothing is reserved there.
    list.reserve(dictSize());
    if (isDict()) {
        forEachEntry(m_holder->node, [&list](const QString &key, plist_t value) {
            // Values are non-owning views of the dictionary's own nodes.
            list.append({key, PlistNode(value, false)});
        });
    }
    return list;
}
