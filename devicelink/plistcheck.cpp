/*
 * Checks property lists without building them. BinaryChecker reads a binary list's 32-byte trailer
 * and checks that the offset table and sizes fit the bytes. It then walks depth first from the top
 * object, checking the bytes of each reachable object once and remembering each object's height
 * and tree size, so shared objects are counted without being walked again. xmlNestingFault counts
 * tag depth by scanning for '<', and treeFault serialises an already parsed tree to binary and
 * runs the binary check on it.
 */
#include "devicelink/plistcheck.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plistcheck {

namespace {

constexpr char binaryMagic[] = "bplist00";
// 8: the magic without its terminating zero.
constexpr qsizetype headerSize = sizeof binaryMagic - 1;
constexpr qsizetype trailerSize = 32;

// Reads `size` bytes as one unsigned big-endian number: bytes 01 02 give 0x0102, which is 258.
// Every caller keeps `size` between 1 and 8.
quint64 readBigEndian(const unsigned char *at, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | at[i];
    return value;
}

// What one object is, as far as the walk needs it.
struct Object
{
    int type = 0;
    // Arrays and dictionaries: where the references start and how many there are (for a
    // dictionary, the keys' references followed by the values').
    quint64 refsAt = 0;
    quint64 refCount = 0;
};

class BinaryChecker
{
public:
    BinaryChecker(const unsigned char *data, quint64 size)
        : m_data(data), m_size(size), m_maxNodes(std::min<quint64>(maxNodes, 2 * size + 1024))
    {}

    QString check()
    {
        if (m_size < quint64(headerSize + trailerSize) ||
            std::memcmp(m_data, binaryMagic, headerSize) != 0)
            return QStringLiteral("not a binary property list");
        // In the trailer, byte 6 is the offset size and byte 7 the reference size, followed by the
        // 8-byte big-endian object count, top object index and offset-table position.
        const unsigned char *trailer = m_data + m_size - trailerSize;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_objectCount = readBigEndian(trailer + 8, 8);
        const quint64 top = readBigEndian(trailer + 16, 8);
        m_offsetTable = readBigEndian(trailer + 24, 8);
        const quint64 tableEnd = m_size - trailerSize;
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return QStringLiteral("invalid offset or reference size");
        if (m_objectCount == 0 || top >= m_objectCount)
            return QStringLiteral("invalid object count or top object");
        // Divides rather than multiplies, so a huge object count cannot overflow; the table must
        // lie between the header and the trailer.
        if (m_offsetTable < quint64(headerSize) || m_offsetTable > tableEnd ||
            m_objectCount > (tableEnd - m_offsetTable) / m_offsetSize)
            return QStringLiteral("offset table out of bounds");
        // A reference of n bytes names at most 2^(8n) objects, which is 256 for one byte; 8-byte
        // references skip the test, because shifting by 64 bits is undefined.
        if (m_refSize < 8 && m_objectCount > (quint64(1) << (8 * m_refSize)))
            return QStringLiteral("more objects than references can name");
        return walk(top);
    }

private:
    // Reads the object `index` and checks its bytes; empty on success.
    QString readObject(quint64 index, Object &object) const
    {
        const quint64 offset =
            readBigEndian(m_data + m_offsetTable + index * m_offsetSize, m_offsetSize);
        // Every object must start after the header and before the offset table, and fits() keeps
        // its whole body there too; `at` never passes `end`, so `end - at` cannot wrap.
        if (offset < quint64(headerSize) || offset >= m_offsetTable)
            return QStringLiteral("object offset out of bounds");
        const unsigned char marker = m_data[offset];
        object.type = marker >> 4;
        const int info = marker & 0x0f;
        quint64 at = offset + 1;
        const quint64 end = m_offsetTable;
        auto fits = [&](quint64 length) { return length <= end - at; };

        switch (object.type) {
        case 0x0: // booleans only; null and fill bytes are no values
            return info == 0x8 || info == 0x9 ? QString() : QStringLiteral("unknown object");
        // The low nibble is the power of two of the size: 0 to 4 give 1 to 16 bytes.
        case 0x1: // integers of 1, 2, 4, 8 or 16 bytes
            return info <= 4 && fits(quint64(1) << info) ? QString()
                                                         : QStringLiteral("invalid integer");
        case 0x2: // reals of 4 or 8 bytes
            return (info == 2 || info == 3) && fits(quint64(1) << info)
                       ? QString()
                       : QStringLiteral("invalid real");
        case 0x3:
            return info == 3 && fits(8) ? QString() : QStringLiteral("invalid date");
        case 0x4:
        case 0x5:
        case 0x6:
        case 0xa:
        // Data, ASCII string, UTF-16 string, array and dictionary carry a length that is checked
        // below.
        case 0xd:
            break;
        default:
            return QStringLiteral("unsupported object type %1").arg(object.type);
        }

        quint64 count = info;
        // Nibble 0xf means the length follows as an integer object: marker 0x11 announces a 2-byte
        // length.
        if (info == 0xf) {
            if (!fits(1))
                return QStringLiteral("object length out of bounds");
            const unsigned char lengthMarker = m_data[at++];
            const int lengthSize = 1 << (lengthMarker & 0x0f);
            if ((lengthMarker >> 4) != 0x1 || lengthSize > 8 || !fits(quint64(lengthSize)))
                return QStringLiteral("invalid object length");
            count = readBigEndian(m_data + at, lengthSize);
            at += quint64(lengthSize);
        }
        switch (object.type) {
        case 0x4:
            return fits(count) ? QString() : QStringLiteral("data out of bounds");
        case 0x5:
            if (!fits(count))
                return QStringLiteral("string out of bounds");
            if (std::memchr(m_data + at, 0, count))
                return QStringLiteral("a string holds U+0000");
            return QString();
        case 0x6:
            // The count is in 2-byte units, so half the remaining bytes bound it.
            if (count > (end - at) / 2)
                return QStringLiteral("string out of bounds");
            return utf16Fault(m_data + at, count);
        default: // array, dictionary
            // A dictionary holds its keys' references followed by its values', two per entry: 3
            // entries with 1-byte references need 6 bytes.
            const quint64 refs = object.type == 0xd ? 2 : 1;
            if (count > (end - at) / m_refSize / refs)
                return QStringLiteral("container out of bounds");
            object.refsAt = at;
            object.refCount = count * refs;
            return QString();
        }
    }

    static QString utf16Fault(const unsigned char *at, quint64 count)
    {
        for (quint64 i = 0; i < count; ++i) {
            const quint64 unit = readBigEndian(at + 2 * i, 2);
            if (unit == 0)
                return QStringLiteral("a string holds U+0000");
            // A high surrogate must be followed by a low one, and the two are consumed together;
            // at the end of the string `low` is 0, which fails.
            if (unit >= 0xd800 && unit <= 0xdbff) {
                const quint64 low = i + 1 < count ? readBigEndian(at + 2 * (i + 1), 2) : 0;
                if (low < 0xdc00 || low > 0xdfff)
                    return QStringLiteral("a string holds an unpaired surrogate");
                ++i;
            } else if (unit >= 0xdc00 && unit <= 0xdfff) {
                return QStringLiteral("a string holds an unpaired surrogate");
            }
        }
        return QString();
    }

    quint64 reference(const Object &object, quint64 n) const
    {
        return readBigEndian(m_data + object.refsAt + n * m_refSize, m_refSize);
    }

    // Depth-first over the references, without recursion, each object read once. The depth
    // and the number of nodes of the tree libplist would build are counted per object
    // (a shared object counts once per place it appears).
    QString walk(quint64 top)
    {
        enum State : unsigned char { Unseen, Open, Done };
        // Indexed by object: its place in the walk and, once it is Done, the height and tree size
        // of its subtree, reused whenever another container references it.
        std::vector<unsigned char> state(m_objectCount, Unseen);
        std::vector<int> height(m_objectCount, 0);
        std::vector<quint32> nodes(m_objectCount, 0);
        struct Frame
        {
            quint64 index;
            Object object;
            quint64 next;
            int height;
            quint64 nodes;
        };
        std::vector<Frame> stack;

        auto open = [&](quint64 index) -> QString {
            Object object;
            const QString fault = readObject(index, object);
            if (!fault.isEmpty())
                return fault;
            // Refused when maxDepth frames are already open, before the object is pushed.
            if (int(stack.size()) >= maxDepth)
                return QStringLiteral("nested too deeply");
            state[index] = Open;
            // A new frame counts the object itself as one node, with height 0 until its children
            // are done.
            stack.push_back({index, object, 0, 0, 1});
            return QString();
        };

        QString fault = open(top);
        while (fault.isEmpty() && !stack.empty()) {
            Frame &frame = stack.back();
            // All references are handled, so the subtree is finished and its figures flow into the
            // parent.
            if (frame.next == frame.object.refCount) {
                const quint64 index = frame.index;
                height[index] = frame.height + 1;
                // Clamped to m_maxNodes + 1, so it fits in quint32 and still exceeds the limit
                // when summed again.
                nodes[index] = quint32(std::min<quint64>(frame.nodes, m_maxNodes + 1));
                state[index] = Done;
                stack.pop_back();
                if (stack.empty())
                    break;
                Frame &parent = stack.back();
                parent.height = std::max(parent.height, height[index]);
                parent.nodes += nodes[index];
                if (parent.nodes > m_maxNodes)
                    fault = QStringLiteral("too many objects");
                continue;
            }
            // In a dictionary, the first half of the references are keys.
            const bool isKey = frame.object.type == 0xd && frame.next < frame.object.refCount / 2;
            const quint64 child = reference(frame.object, frame.next++);
            if (child >= m_objectCount) {
                fault = QStringLiteral("reference out of bounds");
            } else if (isKey && !isStringObject(child)) {
                fault = QStringLiteral("a dictionary key is not a string");
            } else if (state[child] == Open) {
                fault = QStringLiteral("an object contains itself");
            } else if (state[child] == Done) {
                // A shared subtree is not walked again, but its depth and size are added: with 3
                // frames open, a child of height 2 reaches depth 5. Arrays that each reference the
                // next one twice double the count at every level, and this catches that without
                // exponential work.
                if (int(stack.size()) + height[child] > maxDepth)
                    fault = QStringLiteral("nested too deeply");
                frame.height = std::max(frame.height, height[child]);
                frame.nodes += nodes[child];
                if (frame.nodes > m_maxNodes)
                    fault = QStringLiteral("too many objects");
            } else {
                fault = open(child);
            }
        }
        return fault;
    }

    bool isStringObject(quint64 index) const
    {
        // The key's offset is read and bounded here because the key may not have been visited yet;
        // its bytes are checked fully when it is opened.
        const quint64 offset =
            readBigEndian(m_data + m_offsetTable + index * m_offsetSize, m_offsetSize);
        if (offset < quint64(headerSize) || offset >= m_offsetTable)
            return false;
        const int type = m_data[offset] >> 4;
        return type == 0x5 || type == 0x6;
    }

    const unsigned char *m_data;
    quint64 m_size;
    quint64 m_maxNodes;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_offsetTable = 0;
};

} // namespace

QString binaryFault(const char *data, qsizetype size)
{
    // A null pointer or empty input is not a list.
    if (!data || size <= 0)
        return QStringLiteral("not a binary property list");
    const QString fault =
        BinaryChecker(reinterpret_cast<const unsigned char *>(data), quint64(size)).check();
    return fault.isEmpty() ? fault : QStringLiteral("malformed property list: %1").arg(fault);
}

QString binaryFault(const QByteArray &bytes)
{
    return binaryFault(bytes.constData(), bytes.size());
}

QString xmlNestingFault(const QByteArray &bytes)
{
    // Counted generously: every start tag that does not close itself opens a level, so a
    // count too high only refuses a strange file, never lets a deep one through.
    int depth = 0;
    qsizetype at = 0;
    const qsizetype size = bytes.size();
    while ((at = bytes.indexOf('<', at)) >= 0) {
        const QByteArray rest = QByteArray::fromRawData(bytes.constData() + at, size - at);
        qsizetype end = -1;
        // Comments and CDATA sections are skipped whole, because they may hold '<' and '>' without
        // being tags.
        if (rest.startsWith("<!--")) {
            end = bytes.indexOf("-->", at + 4);
            end = end < 0 ? -1 : end + 3;
        } else if (rest.startsWith("<![CDATA[")) {
            end = bytes.indexOf("]]>", at + 9);
            end = end < 0 ? -1 : end + 3;
        } else {
            end = bytes.indexOf('>', at + 1);
            if (end >= 0) {
                end += 1;
                // Closing tags lower the depth, while declarations (<? and <!) and self-closing
                // tags (…/>) leave it unchanged. For <plist><dict><key>a</key></dict></plist> the
                // depth peaks at 3.
                const char second = at + 1 < size ? bytes.at(at + 1) : '\0';
                if (second == '/')
                    --depth;
                else if (second != '?' && second != '!' && bytes.at(end - 2) != '/')
                    ++depth;
                if (depth > maxDepth)
                    return QStringLiteral("malformed property list: nested too deeply");
            }
        }
        // An unterminated tag, comment or section ends the scan and returns no fault.
        if (end < 0)
            break;
        at = end;
    }
    return QString();
}

QString treeFault(plist_t root)
{
    if (!root)
        return QString();
    if (plist_get_parent(root))
        return QStringLiteral("malformed property list: not a root");
    char *bin = nullptr;
    uint32_t length = 0;
    // The buffer is freed with std::free whether or not a fault was found; a null buffer means the
    // tree could not be serialised.
    plist_to_bin(root, &bin, &length);
    const QString fault = bin ? binaryFault(bin, qsizetype(length))
                              : QStringLiteral("malformed property list: cannot be serialised");
    std::free(bin);
    return fault;
}

} // namespace plistcheck
