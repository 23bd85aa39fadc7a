/*
 * Converts a phone between its seed-file JSON and PhoneConfig, and derives the lockdownd answers
 * and the sync-disabled flag from a config. fromJson reads the top-level fields, turns integral
 * doubles back into integers inside values and domains with withIntegers, and converts each record
 * with recordFromJson, which makes dates and image bytes out of ISO 8601 and base64 text; toJson
 * goes back through recordToJson. loadSeed wraps fromJson and prefixes every error with the path,
 * so a record error reads "path: record id: reason". toJson writes neither the sync behaviour nor
 * pairError.
 */
#include "tools/phonesim/phoneconfig.h"

#include "tools/phonesim/addressbook.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace phonesim {

namespace {

const QString kDateEntity = QStringLiteral("com.apple.contacts.Date");

// Keys whose values are dates or bytes in the device record format; JSON carries them as
// ISO 8601 text and base64.
bool isDateKey(const QVariantMap &record, const QString &key)
{
    return key == QLatin1String("birthday") ||
           (key == QLatin1String("value") &&
            record.value(kEntityNameKey).toString() == kDateEntity);
}

bool isDataKey(const QString &key)
{
    return key == QLatin1String("image");
}

// Always written in UTC, with milliseconds only when they are non-zero: 12:00:00.250 gives
// "…T12:00:00.250Z" and 12:00:00.000 gives "…T12:00:00Z".
QString dateText(const QDateTime &when)
{
    const QDateTime utc = when.toUTC();
    return utc.toString(utc.time().msec() ? Qt::ISODateWithMs : Qt::ISODate);
}

QDateTime parseDate(const QString &text)
{
    // ISODateWithMs also accepts text without a fraction; only when that fails is a plain day
    // tried, so "1980-05-17" becomes midnight UTC of that day.
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid()) {
            when = QDateTime(day, QTime(0, 0), Qt::UTC);
        }
    }
    // Text carrying an offset such as "+02:00" keeps it and is shifted to UTC by the toUTC below;
    // invalid text stays invalid and the caller throws.
    if (when.isValid() && when.timeSpec() == Qt::LocalTime) {
        // Text without a zone means UTC: seed files must not depend on the machine's zone.
        when.setTimeSpec(Qt::UTC);
    }
    return when.toUTC();
}

// JSON has only doubles; lockdownd values such as ChipID are integers on a phone, also inside
// dictionaries and arrays (an older phone's "DisableTethered" 1).
QVariant withIntegers(const QVariant &value)
{
    // Walks maps and lists recursively; any double equal to its truncation to qint64 becomes
    // qint64, so 1.0 becomes 1 while 2.5 stays a double. Strings, booleans and other types pass
    // through unchanged.
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap result;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            result.insert(it.key(), withIntegers(it.value()));
        }
        return result;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList result;
        for (const QVariant &item : value.toList()) {
            result.append(withIntegers(item));
        }
        return result;
    }
    const bool integral =
        value.typeId() == QMetaType::Double && value.toDouble() == double(qint64(value.toDouble()));
    return integral ? QVariant(qint64(value.toDouble())) : value;
}

const QString kTetheredSyncDomain = QStringLiteral("com.apple.mobile.tethered_sync");

} // namespace

// Chooses the conversion by the value's type, while recordFromJson chooses by key name, so a
// QDateTime or QByteArray under any other key is written as text and reads back as a plain string.
QVariantMap recordToJson(const Record &record)
{
    QVariantMap json;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QDateTime) {
            json.insert(it.key(), dateText(it.value().toDateTime()));
        } else if (it.value().typeId() == QMetaType::QByteArray) {
            json.insert(it.key(), QString::fromLatin1(it.value().toByteArray().toBase64()));
        } else {
            json.insert(it.key(), it.value());
        }
    }
    return json;
}

Record recordFromJson(const QVariantMap &json)
{
    Record record;
    for (auto it = json.cbegin(); it != json.cend(); ++it) {
        // A date key whose text does not parse throws with the key and the text, so a seed file
        // never holds a record with an invalid date.
        if (isDateKey(json, it.key())) {
            const QDateTime when = parseDate(it.value().toString());
            if (!when.isValid()) {
                throw PhoneSimError(QStringLiteral("\"%1\" is not an ISO 8601 date: \"%2\"")
                                        .arg(it.key(), it.value().toString()));
            }
            record.insert(it.key(), when);
        } else if (isDataKey(it.key())) {
            // AbortOnBase64DecodingErrors makes any character outside the base64 alphabet a
            // failure instead of being skipped; the result converts to false on failure and
            // *decoded yields the bytes.
            const auto decoded = QByteArray::fromBase64Encoding(
                it.value().toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                throw PhoneSimError(QStringLiteral("\"%1\" is not base64").arg(it.key()));
            }
            record.insert(it.key(), *decoded);
        } else {
            record.insert(it.key(), it.value());
        }
    }
    return record;
}

// Built in three layers, each overwriting the one before: the defaults, then DeviceName when it is
// non-empty, then every entry of values, so a seed can replace any default, even UniqueDeviceID.
// SerialNumber comes from the last nine characters of the udid in upper case: a udid ending
// "abcdef123" gives "SIMABCDEF123".
QVariantMap PhoneConfig::lockdownValues() const
{
    QVariantMap all = {
        {QStringLiteral("ActivationState"), QStringLiteral("Activated")},
        {QStringLiteral("BuildVersion"), QStringLiteral("21F79")},
        {QStringLiteral("CPUArchitecture"), QStringLiteral("arm64e")},
        {QStringLiteral("DeviceClass"), QStringLiteral("iPhone")},
        {QStringLiteral("DeviceColor"), QStringLiteral("1")},
        {QStringLiteral("HardwareModel"), QStringLiteral("D73AP")},
        {QStringLiteral("PasswordProtected"), false},
        {QStringLiteral("ProductName"), QStringLiteral("iPhone OS")},
        {QStringLiteral("ProductType"), QStringLiteral("iPhone15,2")},
        {QStringLiteral("ProductVersion"), QStringLiteral("17.5")},
        {QStringLiteral("ProtocolVersion"), QStringLiteral("2")},
        {QStringLiteral("SerialNumber"), QStringLiteral("SIM") + udid.right(9).toUpper()},
        {QStringLiteral("TimeZone"), QStringLiteral("UTC")},
        {QStringLiteral("UniqueDeviceID"), udid},
        {QStringLiteral("WiFiAddress"), QStringLiteral("02:00:00:5e:00:01")},
    };
    if (!deviceName.isEmpty()) {
        all.insert(QStringLiteral("DeviceName"), deviceName);
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        all.insert(it.key(), it.value());
    }
    return all;
}

bool PhoneConfig::contactSyncDisabled() const
{
    // Each value() on a missing domain, "Contacts" entry or key yields an empty or invalid
    // QVariant, so anything absent along the chain means sync is not disabled.
    const QVariant disabled = domains.value(kTetheredSyncDomain)
                                  .value(QStringLiteral("Contacts"))
                                  .toMap()
                                  .value(QStringLiteral("DisableTethered"));
    // toInt() is 1 for true and the number itself for an integer.
    return disabled.isValid() && disabled.toInt() != 0;
}

PhoneConfig PhoneConfig::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // error.error tells apart text that is not JSON at all from valid JSON whose top level is an
    // array or a scalar.
    if (!document.isObject()) {
        throw PhoneSimError(error.error != QJsonParseError::NoError
                                ? QStringLiteral("not JSON: %1 at offset %2")
                                      .arg(error.errorString())
                                      .arg(error.offset)
                                : QStringLiteral("the top level is not a JSON object"));
    }
    const QVariantMap top = document.object().toVariantMap();
    PhoneConfig config;
    config.udid = top.value(QStringLiteral("udid")).toString();
    if (config.udid.isEmpty()) {
        throw PhoneSimError(QStringLiteral("\"udid\" is missing"));
    }
    config.deviceName = top.value(QStringLiteral("deviceName")).toString();
    config.values = withIntegers(top.value(QStringLiteral("values")).toMap()).toMap();
    // An absent key keeps the default 400; any value other than 300 or 400 is rejected here.
    config.deviceLinkVersion =
        top.value(QStringLiteral("deviceLinkVersion"), config.deviceLinkVersion).toInt();
    if (config.deviceLinkVersion != 300 && config.deviceLinkVersion != 400) {
        throw PhoneSimError(QStringLiteral("\"deviceLinkVersion\" must be 300 or 400"));
    }
    // paired is true unless the seed says otherwise and pairError keeps its default when absent;
    // the remaining fields are empty when absent.
    config.paired = top.value(QStringLiteral("paired"), true).toBool();
    config.pairError = top.value(QStringLiteral("pairError"), config.pairError).toString();
    config.failingServices = top.value(QStringLiteral("failingServices")).toStringList();
    config.sessionError = top.value(QStringLiteral("sessionError")).toString();
    // A "domains" that is not an object gives an empty map and so no domains; each entry inside it
    // must be an object.
    const QVariantMap domains = top.value(QStringLiteral("domains")).toMap();
    for (auto it = domains.cbegin(); it != domains.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap) {
            throw PhoneSimError(QStringLiteral("domain %1 is not an object").arg(it.key()));
        }
        config.domains.insert(it.key(), withIntegers(it.value()).toMap());
    }

    // Records are keyed by identifier; an error inside recordFromJson is rethrown with the record
    // identifier put in front.
    const QVariantMap records = top.value(QStringLiteral("records")).toMap();
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap) {
            throw PhoneSimError(QStringLiteral("record %1 is not an object").arg(it.key()));
        }
        try {
            config.records.insert(it.key(), recordFromJson(it.value().toMap()));
        } catch (const PhoneSimError &e) {
            throw PhoneSimError(
                QStringLiteral("record %1: %2").arg(it.key(), QString::fromUtf8(e.what())));
        }
    }
    return config;
}

PhoneConfig PhoneConfig::loadSeed(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw PhoneSimError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    }
    try {
        return fromJson(file.readAll());
    } catch (const PhoneSimError &e) {
        throw PhoneSimError(QStringLiteral("%1: %2").arg(path, QString::fromUtf8(e.what())));
    }
}

QByteArray PhoneConfig::toJson() const
{
    QVariantMap records;
    for (auto it = this->records.cbegin(); it != this->records.cend(); ++it) {
        records.insert(it.key(), recordToJson(it.value()));
    }
    QVariantMap top = {
        {QStringLiteral("udid"), udid},
        {QStringLiteral("deviceLinkVersion"), deviceLinkVersion},
        {QStringLiteral("paired"), paired},
        {QStringLiteral("records"), records},
    };
    if (!deviceName.isEmpty()) {
        top.insert(QStringLiteral("deviceName"), deviceName);
    }
    if (!values.isEmpty()) {
        top.insert(QStringLiteral("values"), values);
    }
    if (!failingServices.isEmpty()) {
        top.insert(QStringLiteral("failingServices"), failingServices);
    }
    if (!sessionError.isEmpty()) {
        top.insert(QStringLiteral("sessionError"), sessionError);
    }
    if (!domains.isEmpty()) {
        QVariantMap byDomain;
        for (auto it = domains.cbegin(); it != domains.cend(); ++it) {
            byDomain.insert(it.key(), it.value());
        }
        top.insert(QStringLiteral("domains"), byDomain);
    }
    // Nested maps and lists become JSON objects and arrays; the indented form keeps dumps readable
    // and easy to diff.
    return QJsonDocument(QJsonObject::fromVariantMap(top)).toJson(QJsonDocument::Indented);
}

} // namespace phonesim
