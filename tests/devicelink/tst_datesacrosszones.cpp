// Birthdays and other dates travel from a phone into the cache and back to a phone unchanged in
// every time zone: loaded in one zone and restored in another, a birthday stays on its day.

#include "devicelink/iossynctodevicethread.h"
#include "devicelink/iossynctopcthread.h"
#include "reporting/jobreporter.h"
#include "tests/support/builders.h"
#include "tests/support/dates.h"
#include "tests/support/jobrunner.h"
#include "tests/support/phonefixture.h"
#include "tests/support/storefixture.h"
#include "tests/support/timezone.h"
#include "tools/phonesim/addressbook.h"

#include <QTest>

using namespace phonefixture;
using phonesim::RecordMap;

namespace {

const QString kDateEntity = QStringLiteral("com.apple.contacts.Date");

bool load(const QString &phone, LocalDb &cache)
{
    JobReporter reporter;
    IOSSyncToPCThread job(phone, &cache, &reporter);
    return jobrunner::run(job, reporter).succeeded;
}

bool transfer(const QString &phone, LocalDb &cache, const QList<Contact> &contacts)
{
    JobReporter reporter;
    IOSSyncToDeviceThread job(phone, &cache, contacts, &reporter);
    return jobrunner::run(job, reporter).succeeded;
}

// The phone's value of `key` in every record holding one, by the record's first name or, for
// items, by their label.
QMap<QString, QDateTime> datesOnPhone(const RecordMap &records)
{
    QMap<QString, QDateTime> dates;
    for (const phonesim::Record &record : records) {
        if (phonesim::isContactRecord(record)) {
            if (record.contains(QStringLiteral("birthday")))
                dates.insert(record.value(QStringLiteral("first name")).toString(),
                             record.value(QStringLiteral("birthday")).toDateTime().toUTC());
        } else if (record.contains(QStringLiteral("value"))) {
            dates.insert(record.value(QStringLiteral("label")).toString(),
                         record.value(QStringLiteral("value")).toDateTime().toUTC());
        }
    }
    return dates;
}

} // namespace

class TestDatesAcrossZones : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsTheDay_data();
    void roundTripKeepsTheDay();
    void typedDatesReachThePhoneAtNoon();
};

void TestDatesAcrossZones::roundTripKeepsTheDay_data()
{
    QTest::addColumn<QByteArray>("loadZone");
    QTest::addColumn<QByteArray>("restoreZone");
    QTest::newRow("Los Angeles → Kiritimati")
        << QByteArray("America/Los_Angeles") << QByteArray("Pacific/Kiritimati");
    QTest::newRow("Kiritimati → Berlin")
        << QByteArray("Pacific/Kiritimati") << QByteArray("Europe/Berlin");
    QTest::newRow("Berlin → Los Angeles")
        << QByteArray("Europe/Berlin") << QByteArray("America/Los_Angeles");
}

void TestDatesAcrossZones::roundTripKeepsTheDay()
{
    QFETCH(QByteArray, loadZone);
    QFETCH(QByteArray, restoreZone);

    // Birthdays at noon UTC, as phones keep them; the anniversaries at other times of day.
    const QList<std::pair<QString, QDateTime>> birthdays{
        {"Year1", utc(1, 1, 1, 12)},          {"Waterloo", utc(1815, 6, 18, 12)},
        {"Penicillin", utc(1928, 9, 28, 12)}, {"NewYear", utc(1972, 1, 1, 12)},
        {"LeapDay", utc(2000, 2, 29, 12)},    {"Last", utc(9999, 12, 31, 12)},
    };
    const QList<std::pair<QString, QDateTime>> anniversaries{
        {"midnight", utc(1972, 1, 1, 0)},
        {"late", utc(2000, 2, 29, 23)},
        {"early", utc(1928, 3, 4, 1)},
    };
    RecordMap records;
    int id = 1;
    for (const auto &[name, when] : birthdays)
        records.insert(QString::number(id++),
                       contactRecord({{"first name", name}, {"birthday", when}}));
    for (const auto &[label, when] : anniversaries)
        records.insert(QStringLiteral("%1/1/0").arg(id++),
                       itemRecord(kDateEntity, {{"value", when}, {"label", label}}, {"1"}));

    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Old iPhone"), records);
    phones.addPhone(udid(2), QStringLiteral("New iPhone"), {});
    TempDb source(std::make_shared<IOSContactCombineRule>());
    TempDb target(std::make_shared<IOSContactCombineRule>());

    {
        const ScopedTimeZone zone(loadZone);
        QVERIFY(load(udid(1), *source.db));
    }
    // The cache holds each date as the phone sent it, in UTC.
    QStringList stored;
    for (const Contact &contact : source.db->listContacts(0, QString())) {
        for (const Entity &event : contact.entitiesOf(pim::ENTITY_EVENT))
            stored << event.text(QStringLiteral("data1"));
    }
    stored.sort();
    QCOMPARE(stored,
             (QStringList{"0001-01-01T12:00:00", "1815-06-18T12:00:00", "1928-03-04T01:00:00",
                          "1928-09-28T12:00:00", "1972-01-01T00:00:00", "1972-01-01T12:00:00",
                          "2000-02-29T12:00:00", "2000-02-29T23:00:00", "9999-12-31T12:00:00"}));

    {
        const ScopedTimeZone zone(restoreZone);
        QVERIFY(load(udid(2), *target.db));
        QVERIFY(transfer(udid(2), *target.db, source.db->listContacts(0, QString())));
    }
    QVERIFY(phones.sim.waitForIdle());
    const QMap<QString, QDateTime> onPhone = datesOnPhone(phones.sim.records(udid(2)));
    for (const auto &[name, when] : birthdays)
        QCOMPARE(onPhone.value(name), when);
    // An anniversary at midnight counts as a date without a time of day: it goes at noon, on
    // its day. The others come back as they were.
    QCOMPARE(onPhone.value(QStringLiteral("midnight")), utc(1972, 1, 1, 12));
    QCOMPARE(onPhone.value(QStringLiteral("late")), utc(2000, 2, 29, 23));
    QCOMPARE(onPhone.value(QStringLiteral("early")), utc(1928, 3, 4, 1));
}

void TestDatesAcrossZones::typedDatesReachThePhoneAtNoon()
{
    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"), {});
    for (const QByteArray &zoneName : testTimeZones()) {
        const ScopedTimeZone zone(zoneName);
        TempDb cache(std::make_shared<IOSContactCombineRule>());
        QVERIFY(load(udid(1), *cache.db));
        // As the editor or a vCard file stores a birthday: the day at midnight, no zone.
        const QString first =
            QStringLiteral("Typed") + QString::fromLatin1(zoneName).section('/', -1);
        const Contact typed =
            person(first, QStringLiteral("Day"),
                   {{pim::ENTITY_EVENT, {entity({{1, "1980-05-12T00:00:00"}, {2, 3}})}}});
        QVERIFY(transfer(udid(1), *cache.db, {typed}));
        QVERIFY(phones.sim.waitForIdle());
        QCOMPARE(datesOnPhone(phones.sim.records(udid(1))).value(first), utc(1980, 5, 12, 12));
    }
}

QTEST_GUILESS_MAIN(TestDatesAcrossZones)
#include "tst_datesacrosszones.moc"
