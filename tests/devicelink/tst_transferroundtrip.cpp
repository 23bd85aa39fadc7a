// One property of the transfer job, checked over a generated address book: after a phone-to-phone
// copy, every contact of the source phone is on the target phone with every item (apart from what
// the merging rule drops by design), the target's own contacts keep theirs, and a fresh load of
// the target phone gives exactly the cache the transfer left, identifiers included.
//
// The source book mixes what trips a transfer: items listed under two contacts, or twice under
// one; contacts whose names differ only in letter case, on the source and between source and
// target; custom labels; IM services the label table does not know; photos; birthdays and dates
// long before 1900 (at 12:00 UTC, as phones keep them).

#include "devicelink/iosrecordwriter.h"
#include "devicelink/iossynctodevicethread.h"
#include "devicelink/iossynctopcthread.h"
#include "reporting/jobreporter.h"
#include "tests/support/builders.h"
#include "tests/support/english.h"
#include "tests/support/jobrunner.h"
#include "tests/support/phonefixture.h"
#include "tests/support/storefixture.h"
#include "tools/phonesim/addressbook.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <algorithm>

using namespace phonefixture;
using phonesim::Record;
using phonesim::RecordMap;

namespace {

constexpr quint32 kSeed = 20240917;
constexpr int kSourceContacts = 300;
constexpr int kTargetMatches = 30; // target contacts named as a source contact, in another case
constexpr int kTargetOthers = 15;

const QString kPhone = QStringLiteral("com.apple.contacts.Phone Number");
const QString kEmail = QStringLiteral("com.apple.contacts.Email Address");
const QString kAddress = QStringLiteral("com.apple.contacts.Street Address");
const QString kUrl = QStringLiteral("com.apple.contacts.URL");
const QString kIm = QStringLiteral("com.apple.contacts.IM");
const QString kDate = QStringLiteral("com.apple.contacts.Date");
const QString kRelated = QStringLiteral("com.apple.contacts.Related Name");

const QList<int> kItemKinds{pim::ENTITY_PHONE,   pim::ENTITY_EMAIL, pim::ENTITY_ADDRESS,
                            pim::ENTITY_WEBSITE, pim::ENTITY_IM,    pim::ENTITY_RELATION,
                            pim::ENTITY_EVENT};
const QList<int> kSingleKinds{pim::ENTITY_NOTE, pim::ENTITY_NICKNAME, pim::ENTITY_ORGANIZATION,
                              pim::ENTITY_PHOTO};

// The duplicate key of a name: SQLite's NOCASE folds ASCII letters only.
QString asciiLower(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded) {
        if (c.unicode() < 128)
            c = c.toLower();
    }
    return folded;
}

QDateTime noonUtc(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::UTC);
}

// A source contact as the generator made it, for building the target phone from it.
struct Person
{
    QString id;
    QString first;
    QString last;
    QStringList phones;
    bool birthday = false;
};

// Builds both phones' address books from one seed.
class BookGenerator
{
public:
    explicit BookGenerator(quint32 seed) : m_random(seed) {}

    RecordMap source;
    RecordMap target;

    void generate()
    {
        QList<Person> originals;
        for (int i = 1; i <= kSourceContacts; ++i) {
            const QString id = QString::number(i);
            if (i == 7 || (i > 10 && chance(3))) {
                addCompanyOnly(source, id);
                continue;
            }
            // One contact in ten is a known name in other letter case: it merges on arrival.
            if (!originals.isEmpty() && chance(10)) {
                const Person &original = originals.at(below(int(originals.size())));
                Person copy{id, caseVariant(original.first), caseVariant(original.last), {}, false};
                addPerson(source, copy, false);
                addItems(source, copy, i, original.phones);
                continue;
            }
            Person person{id, pick(kFirstNames), pick(kLastNames) + QString::number(i), {}, false};
            person.birthday = i == 1 || chance(40);
            addPerson(source, person, true);
            addItems(source, person, i, {});
            originals.append(person);
        }
        generateTarget(originals);
    }

private:
    const QStringList kFirstNames{"Ann", "Bob",  "Cleo", "Dmitri", "Eve",  "Farah",
                                  "Gus", "Hana", "Ivo",  "Jun",    "Kai",  "Lena",
                                  "Mo",  "Nia",  "Olek", "Zoë",    "Ömer", "Søren"};
    const QStringList kLastNames{"Lee",   "Park",   "Novak", "Okafor", "Silva",
                                 "Weber", "Müller", "Şahin", "Ørsted", "Young"};

    int below(int n) { return int(m_random.bounded(n)); }
    bool chance(int percent) { return below(100) < percent; }
    QString pick(const QStringList &list) { return list.at(below(int(list.size()))); }

    // The same name in other letter case, ASCII letters only (as SQLite's NOCASE compares).
    QString caseVariant(const QString &name)
    {
        const auto ascii = [&name](int how) {
            QString variant = name;
            for (QChar &c : variant) {
                if (c.unicode() < 128)
                    c = how == 0      ? c.toUpper()
                        : how == 1    ? c.toLower()
                        : c.isUpper() ? c.toLower()
                                      : c.toUpper();
            }
            return variant;
        };
        const QString variant = ascii(below(3));
        return variant != name ? variant : ascii(0) != name ? ascii(0) : ascii(1);
    }

    QByteArray photo()
    {
        QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
        const int size = 32 + below(480);
        for (int i = 0; i < size; ++i)
            bytes.append(char(below(256)));
        return bytes;
    }

    void addCompanyOnly(RecordMap &book, const QString &id)
    {
        book.insert(id, contactRecord({{"company name", QStringLiteral("Company %1").arg(id)},
                                       {"display as company", "company"}}));
        addItem(book, kPhone, id, {{"value", phoneNumber()}, {"type", "work"}}, {id});
    }

    void addPerson(RecordMap &book, const Person &person, bool original)
    {
        QVariantMap keys{{"first name", person.first}, {"last name", person.last}};
        if (chance(10))
            keys.insert("middle name", QStringLiteral("Q"));
        if (chance(5))
            keys.insert("title", QStringLiteral("Dr"));
        if (chance(5))
            keys.insert("first name yomi", person.first.toLower());
        if (chance(20))
            keys.insert("nickname", pick({"Bee", "Sunny", "Doc", "Ace"}));
        if (chance(30)) {
            keys.insert("company name", QStringLiteral("Firm %1").arg(below(50)));
            if (chance(50))
                keys.insert("job title", pick({"CEO", "Chef", "Pilot"}));
            if (chance(30))
                keys.insert("department", pick({"R&D", "Sales"}));
        }
        if (chance(20))
            keys.insert("notes", chance(50) ? QStringLiteral("Met in %1").arg(1950 + below(70))
                                            : QStringLiteral("Line one\nLine <two> & three"));
        if (chance(15))
            keys.insert("image", photo());
        // Only the first contact of a name has a birthday: a phone keeps one per contact, where
        // the cache would keep both of two different ones.
        if (original && person.birthday) {
            keys.insert("birthday", person.id == "1"
                                        ? noonUtc(1815, 12, 10)
                                        : noonUtc(1800 + below(130), 1 + below(12), 1 + below(28)));
        }
        book.insert(person.id, contactRecord(keys));
    }

    QString phoneNumber()
    {
        return QStringLiteral("+1 555 %1").arg(++m_numbers, 5, 10, QChar('0'));
    }

    // Custom labels go with the type "other", as the phone writes them.
    void addLabel(QVariantMap &keys, const QStringList &types)
    {
        if (chance(15)) {
            keys.insert("label", pick({"Boat", "Cabin", "Grandma's"}));
            keys.insert("type", "other");
        } else {
            keys.insert("type", pick(types));
        }
    }

    void addItem(RecordMap &book, const QString &entityName, const QString &contactId,
                 const QVariantMap &keys, const QStringList &owners)
    {
        const int property = entityName == kPhone     ? 3
                             : entityName == kEmail   ? 4
                             : entityName == kAddress ? 5
                             : entityName == kDate    ? 12
                             : entityName == kIm      ? 13
                             : entityName == kUrl     ? 22
                                                      : 23;
        book.insert(QStringLiteral("%1/%2/%3").arg(property).arg(contactId).arg(++m_items),
                    itemRecord(entityName, keys, owners));
    }

    // The contacts an item names: usually its own; now and then also an earlier contact, or its
    // own twice.
    QStringList owners(const QString &id, int index)
    {
        if (index > 2 && chance(5))
            return {id, QString::number(1 + below(index - 1))};
        if (chance(2))
            return {id, id};
        return {id};
    }

    void addItems(RecordMap &book, Person &person, int index, const QStringList &originalPhones)
    {
        const QString &id = person.id;
        const QStringList phoneTypes{"mobile",   "home",     "work",  "main",
                                     "home fax", "work fax", "pager", "other"};
        // A repeated contact may bring a number of the first one under another label.
        if (!originalPhones.isEmpty() && chance(50)) {
            QVariantMap keys{{"value", originalPhones.first()}};
            addLabel(keys, phoneTypes);
            addItem(book, kPhone, id, keys, {id});
        }
        for (int n = below(4); n > 0; --n) {
            QVariantMap keys{{"value", phoneNumber()}};
            addLabel(keys, phoneTypes);
            person.phones.append(keys.value("value").toString());
            addItem(book, kPhone, id, keys, owners(id, index));
        }
        for (int n = below(3); n > 0; --n) {
            QVariantMap keys{{"value", QStringLiteral("u%1@example.org").arg(++m_items)}};
            addLabel(keys, {"home", "work", "other"});
            addItem(book, kEmail, id, keys, owners(id, index));
        }
        if (chance(30)) {
            QVariantMap keys{{"street", QStringLiteral("%1 Main St").arg(below(900) + 1)},
                             {"city", pick({"Springfield", "Łódź", "Oslo"})},
                             {"postal code", QString::number(10000 + below(89999))},
                             {"country", pick({"USA", "Poland", "Norway"})}};
            if (chance(50))
                keys.insert("state", "IL");
            if (chance(50))
                keys.insert("country code", "us");
            addLabel(keys, {"home", "work", "other"});
            addItem(book, kAddress, id, keys, owners(id, index));
        }
        if (chance(20)) {
            QVariantMap keys{{"value", QStringLiteral("https://example.org/%1").arg(++m_items)}};
            addLabel(keys, {"home page", "home", "work", "other"});
            addItem(book, kUrl, id, keys, {id});
        }
        for (int n = chance(35) ? 1 + below(2) : 0; n > 0; --n) {
            QVariantMap keys{{"user", QStringLiteral("im%1").arg(++m_items)}};
            const QString service =
                pick({"aim", "skype", "facebook", "jabber", "Signal", "Threema", "WhatsApp", ""});
            if (!service.isEmpty())
                keys.insert("service", service);
            addLabel(keys, {"home", "work", "other"});
            addItem(book, kIm, id, keys, {id});
        }
        if (chance(20)) {
            QVariantMap keys{{"value", noonUtc(1850 + below(150), 1 + below(12), 1 + below(28))}};
            addLabel(keys, {"anniversary", "other"});
            addItem(book, kDate, id, keys, {id});
        }
        if (chance(15)) {
            QVariantMap keys{{"value", pick({"Kim", "Robin", "Sam"})}};
            addLabel(keys, {"assistant", "brother", "child", "father", "friend", "manager",
                            "mother", "parent", "partner", "sister", "spouse", "other"});
            addItem(book, kRelated, id, keys, {id});
        }
    }

    // Target contacts named as source contacts (other letter case), some holding a number of
    // theirs under another label; numbers two target contacts share, which the source brings
    // under other labels through either holder or both; unrelated contacts.
    void generateTarget(const QList<Person> &originals)
    {
        QList<Person> all;
        QStringList sourceIds; // of the matched target contacts, in order
        QSet<int> used;
        while (all.size() < kTargetMatches) {
            const int chosen = below(int(originals.size()));
            if (used.contains(chosen))
                continue;
            used.insert(chosen);
            const Person &original = originals.at(chosen);
            all.append({QString::number(all.size() + 1), caseVariant(original.first),
                        caseVariant(original.last), original.phones, original.birthday});
            sourceIds.append(original.id);
        }
        for (int k = 0; k < kTargetOthers; ++k)
            all.append({QString::number(kTargetMatches + k + 1),
                        pick(kFirstNames),
                        QStringLiteral("Other%1").arg(k),
                        {},
                        false});

        for (const Person &person : std::as_const(all)) {
            const QString &id = person.id;
            QVariantMap keys{{"first name", person.first}, {"last name", person.last}};
            if (!person.birthday && chance(30))
                keys.insert("birthday", noonUtc(1900 + below(100), 1 + below(12), 1 + below(28)));
            if (chance(40))
                keys.insert("notes", QStringLiteral("Target note %1").arg(id));
            if (chance(30))
                keys.insert("company name", QStringLiteral("Target firm %1").arg(id));
            if (chance(20))
                keys.insert("nickname", "Tee");
            if (chance(20))
                keys.insert("image", photo());
            target.insert(id, contactRecord(keys));
            addItem(target, kPhone, id, {{"value", phoneNumber()}, {"type", "home"}}, {id});
            if (!person.phones.isEmpty() && chance(50))
                addItem(target, kPhone, id, {{"value", person.phones.first()}, {"type", "pager"}},
                        {id});
            if (chance(10))
                addItem(target, kEmail, id,
                        {{"value", QStringLiteral("t%1@example.org").arg(id)}, {"type", "home"}},
                        {id, id});
        }
        for (int a = 0; a + 1 < kTargetMatches; a += 2) {
            const int b = chance(50) ? a + 1 : kTargetMatches + a % kTargetOthers;
            const QString number = phoneNumber();
            addItem(target, kPhone, all.at(a).id, {{"value", number}, {"type", "mobile"}},
                    {all.at(a).id, all.at(b).id});
            const int how = below(4);
            if (how == 0 || how == 2)
                addItem(source, kPhone, sourceIds.at(a), {{"value", number}, {"type", "work"}},
                        {sourceIds.at(a)});
            if ((how == 1 || how == 2) && b < kTargetMatches)
                addItem(source, kPhone, sourceIds.at(b), {{"value", number}, {"type", "main"}},
                        {sourceIds.at(b)});
        }
    }

    QRandomGenerator m_random;
    int m_numbers = 0;
    int m_items = 0;
};

// describe() per contact, the contacts sorted by their whole text: contacts of equal names (the
// company-only ones) then compare alike whatever order a database lists them in.
QStringList snapshot(LocalDb &db)
{
    QStringList blocks;
    for (const QString &line : describe(db)) {
        if (line.startsWith(QLatin1String("  ")) && !blocks.isEmpty())
            blocks.last() += QLatin1Char('\n') + line;
        else
            blocks.append(line);
    }
    blocks.sort();
    return blocks;
}

// Which contact a contact arrives in: its name ignoring ASCII letter case, or for one without a
// name its company (each unique in the generated books).
QString arrivalKey(const Contact &contact)
{
    if (!contact.full_name.isEmpty())
        return asciiLower(contact.full_name);
    return QStringLiteral("company:") +
           contact.entitiesOf(pim::ENTITY_ORGANIZATION).value(0).text(pim::dataColumn(1));
}

// Item entities a download stores: one for each contact an item record names (once however
// often it names it).
int heldItems(const RecordMap &records)
{
    int count = 0;
    for (const Record &record : records) {
        if (phonesim::isContactRecord(record))
            continue;
        QSet<QString> owners;
        for (const QVariant &owner : record.value(QStringLiteral("contact")).toList()) {
            if (phonesim::isContactRecord(records.value(owner.toString())))
                owners.insert(owner.toString());
        }
        count += int(owners.size());
    }
    return count;
}

// An item record as the phone holds it, without the contacts it names; a phone number by its
// number only, since a merge may give it another label.
QString itemSignature(const Record &record)
{
    const QString entityName = record.value(phonesim::kEntityNameKey).toString();
    QStringList keys;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        if (it.key() == QLatin1String("contact") ||
            (entityName == kPhone && it.key() != QLatin1String("value")))
            continue;
        keys << it.key() + QLatin1Char('=') + it.value().toString();
    }
    return keys.join(QLatin1Char(';'));
}

int storedItems(const QList<Contact> &contacts)
{
    int count = 0;
    for (const Contact &contact : contacts) {
        for (const int kind : kItemKinds) {
            for (const Entity &entity : contact.entitiesOf(kind))
                count += inContactRecord(kind, entity) ? 0 : 1;
        }
    }
    return count;
}

} // namespace

class TestTransferRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installEnglish(); }
    void copyToAnotherPhone();

private:
    static bool load(const QString &udid, LocalDb &cache)
    {
        JobReporter reporter;
        IOSSyncToPCThread job(udid, &cache, &reporter);
        return jobrunner::run(job, reporter).succeeded;
    }
};

void TestTransferRoundTrip::copyToAnotherPhone()
{
    BookGenerator book(kSeed);
    book.generate();
    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Source"), book.source);
    phones.addPhone(udid(2), QStringLiteral("Target"), book.target);
    const auto rule = std::make_shared<IOSContactCombineRule>();
    TempDb source(rule, QStringLiteral("source.db"));
    TempDb target(rule, QStringLiteral("target.db"));
    QVERIFY(load(udid(1), *source.db));
    QVERIFY(load(udid(2), *target.db));

    const QList<Contact> incoming = source.db->listContacts(0, QString());
    const QList<Contact> before = target.db->listContacts(0, QString());
    QCOMPARE(incoming.size(), kSourceContacts);
    QCOMPARE(storedItems(incoming), heldItems(book.source));
    QCOMPARE(storedItems(before), heldItems(book.target));

    JobReporter reporter;
    IOSSyncToDeviceThread job(udid(2), target.db.get(), incoming, &reporter);
    const jobrunner::Outcome outcome = jobrunner::run(job, reporter);
    QVERIFY2(outcome.succeeded, qPrintable(outcome.boxes.join(QLatin1Char('\n'))));
    QVERIFY(phones.sim.waitForIdle());
    QCOMPARE(phones.sim.protocolErrors(udid(2)), QStringList());

    // A contact merges when its name is already there, from the target or from earlier in the
    // copy.
    QSet<QString> names;
    for (const Contact &contact : before)
        names.insert(arrivalKey(contact));
    int merged = 0;
    for (const Contact &contact : incoming) {
        if (contact.full_name.isEmpty())
            continue;
        merged += names.contains(arrivalKey(contact)) ? 1 : 0;
        names.insert(arrivalKey(contact));
    }
    QVERIFY(merged > kTargetMatches);
    QCOMPARE(outcome.boxes,
             QStringList{QStringLiteral("Successfully transferred %1 contacts to device, with %2 "
                                        "repeated contacts merged.")
                             .arg(kSourceContacts - merged)
                             .arg(merged)});

    // A fresh load of the target phone gives the cache the transfer left.
    TempDb reloaded(rule, QStringLiteral("reloaded.db"));
    QVERIFY(load(udid(2), *reloaded.db));
    QCOMPARE(snapshot(*reloaded.db), snapshot(*target.db));

    const QList<Contact> after = reloaded.db->listContacts(0, QString());
    QCOMPARE(after.size(), before.size() + incoming.size() - merged);
    QHash<QString, Contact> onPhone;
    for (const Contact &contact : after)
        onPhone.insert(arrivalKey(contact), contact);

    // Every item of every source contact is on the phone, under the contact it merged into:
    // the same item to the merging rule, with the same IM service.
    QHash<QString, QList<Contact>> arrivals;
    for (const Contact &contact : incoming) {
        const Contact arrived = onPhone.value(arrivalKey(contact));
        QVERIFY2(arrived._id != 0, qPrintable(contact.full_name));
        arrivals[arrivalKey(contact)].append(contact);
        for (const int kind : kItemKinds) {
            const QStringList match = rule->matchColumns(kind);
            for (const Entity &item : contact.entitiesOf(kind)) {
                const QList<Entity> held = arrived.entitiesOf(kind);
                const bool found = std::any_of(held.cbegin(), held.cend(), [&](const Entity &e) {
                    return combineEqualOn(e, item, match) &&
                           (kind != pim::ENTITY_IM || imServiceLabel(e) == imServiceLabel(item));
                });
                QVERIFY2(found, qPrintable(QStringLiteral("%1: kind %2, %3")
                                               .arg(contact.full_name)
                                               .arg(kind)
                                               .arg(item.text(pim::dataColumn(1)))));
            }
        }
    }

    // And on the phone: every item record of the source phone has its like on the target.
    QSet<QString> targetItems;
    const RecordMap targetRecords = phones.sim.records(udid(2));
    for (const Record &record : targetRecords) {
        if (!phonesim::isContactRecord(record))
            targetItems.insert(itemSignature(record));
    }
    for (const Record &record : std::as_const(book.source)) {
        if (!phonesim::isContactRecord(record))
            QVERIFY2(targetItems.contains(itemSignature(record)),
                     qPrintable(itemSignature(record)));
    }

    // A single-valued kind holds, column by column, the last value any arrival brought, or what
    // the target had.
    QHash<QString, Contact> initial;
    for (const Contact &contact : before)
        initial.insert(arrivalKey(contact), contact);
    for (auto it = arrivals.cbegin(); it != arrivals.cend(); ++it) {
        const Contact arrived = onPhone.value(it.key());
        for (const int kind : kSingleKinds) {
            bool single = false;
            for (const QString &column : rule->mergeColumns(kind, single)) {
                if (column == pim::dataColumn(15))
                    continue; // data4 holds its digest
                QString expected = initial.value(it.key()).entitiesOf(kind).value(0).text(column);
                for (const Contact &contact : it.value()) {
                    for (const Entity &entity : contact.entitiesOf(kind)) {
                        if (!entity.text(column).isEmpty())
                            expected = entity.text(column);
                    }
                }
                QVERIFY2(arrived.entitiesOf(kind).value(0).text(column) == expected,
                         qPrintable(QStringLiteral("%1: kind %2 %3 is \"%4\", not \"%5\"")
                                        .arg(arrived.full_name)
                                        .arg(kind)
                                        .arg(column, arrived.entitiesOf(kind).value(0).text(column),
                                             expected)));
            }
        }
    }

    // The target's own items stay with every contact that held them.
    QSet<QString> held;
    for (const Contact &contact : after) {
        for (const int kind : kItemKinds) {
            for (const Entity &item : contact.entitiesOf(kind))
                held.insert(
                    QStringLiteral("%1 %2 %3").arg(contact.src_id).arg(kind).arg(item.src_id));
        }
    }
    for (const Contact &contact : before) {
        for (const int kind : kItemKinds) {
            for (const Entity &item : contact.entitiesOf(kind)) {
                const QString key =
                    QStringLiteral("%1 %2 %3").arg(contact.src_id).arg(kind).arg(item.src_id);
                QVERIFY2(held.contains(key), qPrintable(key));
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestTransferRoundTrip)
#include "tst_transferroundtrip.moc"
