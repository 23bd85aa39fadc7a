#include "tools/phonesim/plist.h"

#include "tools/phonesim/phoneconfig.h"

#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace phonesim {

namespace {

// Seconds between the Unix epoch and the plist epoch, 2001-01-01T00:00:00Z.
constexpr qint64 kPlistEpochOffset = 978307200;

// Frees memory libplist hands out (strings, data, keys, serialised plists).
struct MallocDeleter
{
    void operator()(char *p) const { std::free(p); }
};

QString takeString(char *text)
{
    std::unique_ptr<char, MallocDeleter> owned(text);
    return owned ? QString::fromUtf8(owned.get()) : QString();
}

} // namespace

Plist::~Plist()
{
    if (m_node) {
        plist_free(m_node);
    }
}

Plist::Plist(Plist &&other) noexcept : m_node(other.release()) {}

Plist &Plist::operator=(Plist &&other) noexcept
{
    if (this != &other) {
        if (m_node) {
            plist_free(m_node);
        }
        m_node = other.release();
    }
    return *this;
}

plist_t Plist::release()
{
    plist_t node = m_node;
    m_node = nullptr;
    return node;
}

Plist Plist::fromVariant(const QVariant &value)
{
    return Plist(newNode(value));
}

Plist Plist::parse(const QByteArray &bytes)
{
    plist_t node = nullptr;
    if (bytes.startsWith("bplist00")) {
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &node);
    } else if (!bytes.isEmpty()) {
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &node);
    }
    return Plist(node);
}

QByteArray Plist::toXml() const
{
    char *text = nullptr;
    uint32_t length = 0;
    plist_to_xml(m_node, &text, &length);
    QByteArray result(text, int(length));
    plist_to_xml_free(text);
    return result;
}

QByteArray Plist::toBinary() const
{
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(m_node, &bytes, &length);
    QByteArray result(bytes, int(length));
    plist_to_bin_free(bytes);
    return result;
}

QVariant Plist::toVariant() const
{
    return phonesim::toVariant(m_node);
}

QVariant toVariant(plist_t node)
{
    if (!node) {
        return QVariant();
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        if (value > uint64_t(std::numeric_limits<qint64>::max())) {
            return quint64(value);
        }
        return qint64(value);
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return quint64(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        char *text = nullptr;
        plist_get_string_val(node, &text);
        return takeString(text);
    }
    case PLIST_KEY: {
        char *text = nullptr;
        plist_get_key_val(node, &text);
        return takeString(text);
    }
    case PLIST_DATA: {
        char *bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        std::unique_ptr<char, MallocDeleter> owned(bytes);
        return QByteArray(bytes, int(length));
    }
    case PLIST_DATE:
        return dateValue(node);
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size; ++i) {
            list.append(toVariant(plist_array_get_item(node, i)));
        }
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!value) {
                std::free(key);
                break;
            }
            map.insert(takeString(key), toVariant(value));
        }
        std::free(iter);
        return map;
    }
    case PLIST_NONE:
        break;
    }
    return QVariant();
}

plist_t newNode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::LongLong:
        if (value.toLongLong() < 0) {
            throw PhoneSimError(QStringLiteral("negative integers have no plist form here: %1")
                                    .arg(value.toLongLong()));
        }
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return plist_new_uint(value.toULongLong());
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime:
        return newDateNode(value.toDateTime());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : value.toList()) {
            try {
                plist_array_append_item(array, newNode(item));
            } catch (...) {
                plist_free(array);
                throw;
            }
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            try {
                plist_dict_set_item(dict, it.key().toUtf8().constData(), newNode(it.value()));
            } catch (...) {
                plist_free(dict);
                throw;
            }
        }
        return dict;
    }
    default:
        break;
    }
    throw PhoneSimError(
        QStringLiteral("a value of type %1 has no plist form").arg(value.typeName()));
}

plist_t newDateNode(const QDateTime &when)
{
    const qint64 msecs = when.toMSecsSinceEpoch() - kPlistEpochOffset * 1000;
    const qint64 secs = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
    const qint64 usecs = (msecs - secs * 1000) * 1000;
    // INT32_MIN is what the getter returns for every clamped date, so it is kept out too.
    if (secs > std::numeric_limits<int32_t>::min() && secs <= std::numeric_limits<int32_t>::max()) {
        return plist_new_date(int32_t(secs), int32_t(usecs));
    }
    const QByteArray xml =
        "<plist version=\"1.0\"><date>" +
        when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toLatin1() +
        "</date></plist>";
    plist_t node = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &node);
    if (!node) {
        throw PhoneSimError(QStringLiteral("cannot express the date %1 as a plist date")
                                .arg(when.toString(Qt::ISODate)));
    }
    return node;
}

QDateTime dateValue(plist_t node)
{
    int32_t secs = 0;
    int32_t usecs = 0;
    plist_get_date_val(node, &secs, &usecs);
    if (secs != std::numeric_limits<int32_t>::min()) {
        // The getter truncates toward zero and drops the sign of the fraction before 2001.
        const qint64 fraction = secs < 0 ? -qint64(usecs / 1000) : qint64(usecs / 1000);
        return QDateTime::fromMSecsSinceEpoch((kPlistEpochOffset + secs) * 1000 + fraction,
                                              Qt::UTC);
    }
    // Out of the getter's range: the binary form keeps the full value, a big-endian double of
    // seconds after the 8-byte header and the date marker. (The XML writer does not: it writes
    // years before 1000 without their leading zeros.)
    const QByteArray bin = Plist(plist_copy(node)).toBinary();
    constexpr int valueAt = 9;
    if (bin.size() < valueAt + 8 || quint8(bin.at(valueAt - 1)) != 0x33)
        return QDateTime();
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | quint8(bin.at(valueAt + i));
    double seconds = 0;
    std::memcpy(&seconds, &bits, sizeof seconds);
    return QDateTime::fromMSecsSinceEpoch(
        kPlistEpochOffset * 1000 + qint64(std::llround(seconds * 1000)), Qt::UTC);
}

} // namespace phonesim
