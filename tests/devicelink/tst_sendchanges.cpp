// Sending edits and deletions to a phone: the edit is applied to the phone's cache as the window
// applies it, then IOSSendChangesThread sends it to the simulated phone through the real
// libimobiledevice. Afterwards the phone must hold exactly what the edit asks for, and a fresh
// load of the phone must give what the cache holds.

#include "devicelink/iossendchangesthread.h"
#include "devicelink/iossynctopcthread.h"
#include "reporting/jobreporter.h"
#include "store/contactchangeapply.h"
#include "tests/support/builders.h"
#include "tests/support/english.h"
#include "tests/support/jobrunner.h"
#include "tests/support/phonefixture.h"
#include "tests/support/storefixture.h"
#include "tools/phonesim/addressbook.h"

#include <QTest>

#include <functional>

using namespace phonefixture;
using phonesim::Record;
using phonesim::RecordMap;
using phonesim::SyncBehaviour;
using phonesim::SyncStep;

// Makes the change set of an edit from the contact as the cache holds it (an empty contact for a
// new one).
using Edit = std::function<ContactChanges(const Contact &stored)>;
// Registers the std::function alias as a Qt metatype, without which QTest::addColumn<Edit> and
// QFETCH(Edit, ...) cannot carry an edit in a data row.
Q_DECLARE_METATYPE(Edit)

namespace {

// Entity name of e-mail item records; phoneLines() reduces it to its last word, "Address", just as
// phone records show as "Number".
const QString kEmail = QStringLiteral("com.apple.contacts.Email Address");

// Three contacts and four item records. Each item names its owning contacts in the last argument,
// and its identifier follows the pattern the expectations rely on: 3/1/0 is a phone item of
// contact 1, so Ann's next number is expected as 3/1/1 and a fourth contact's first number as
// 3/4/0.
RecordMap addressBook()
{
    return {
        {"1", contactRecord({{"first name", "Ann"}, {"last name", "Lee"}, {"nickname", "Annie"}})},
        {"2", contactRecord({{"first name", "Bob"}})},
        {"3", contactRecord({{"first name", "Cy"}, {"last name", "Moss"}})},
        {"3/1/0", itemRecord(kPhoneEntity, {{"value", "555-0101"}, {"type", "mobile"}}, {"1"})},
        {"4/1/0", itemRecord(kEmail, {{"value", "ann@example.com"}, {"type", "home"}}, {"1"})},
        {"3/2/0", itemRecord(kPhoneEntity, {{"value", "555-0102"}, {"type", "work"}}, {"2"})},
        {"3/3/0", itemRecord(kPhoneEntity, {{"value", "555-0103"}, {"type", "home"}}, {"3"})},
    };
}

// One line per record: its identifier, the last word of its entity name, then its other keys
// in key order ("3/1/0 Number contact=1 type=mobile value=555-0101").
QStringList phoneLines(const RecordMap &records)
{
    QStringList lines;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        // The first word is the identifier and the second is the entity name cut twice, for
        // example "com.apple.contacts.Email Address" becomes "Email Address" after the dot cut and
        // "Address" after the space cut.
        QStringList line{it.key(), it.value()
                                       .value(phonesim::kEntityNameKey)
                                       .toString()
                                       .section('.', -1)
                                       .section(' ', -1)};
        for (auto key = it.value().cbegin(); key != it.value().cend(); ++key) {
            // Skips the entity name, which is already shown, and "display as company", so neither
            // appears among the key=value pairs.
            if (key.key() == phonesim::kEntityNameKey || key.key() == "display as company")
                continue;
            // List values such as owners are joined with commas, so a number held by contacts 1
            // and 2 prints as "contact=1,2".
            const QString value = key.value().typeId() == QMetaType::QVariantList
                                      ? key.value().toStringList().join(',')
                                      : key.value().toString();
            line << key.key() + '=' + value;
        }
        lines << line.join(' ');
    }
    return lines;
}

// The entity of the kind whose data1 is `data1`.
Entity find(const Contact &contact, int kind, const QString &data1)
{
    // Returns the first entity of that kind whose data1 matches. When nothing matches, it returns
    // a default Entity, which callers put into a change unchanged.
    for (const Entity &e : contact.entitiesOf(kind)) {
        if (e.text(QStringLiteral("data1")) == data1)
            return e;
    }
    return Entity();
}

// Takes the entity by value, so the cached contact stays untouched and only the returned copy
// carries the new column value.
Entity withValue(Entity e, int column, const QVariant &value)
{
    e.setValue(pim::dataColumn(column), value);
    return e;
}

// Changes Ann's mobile number from 555-0101 to 555-0199 in column 1, the column find() matches on.
// The "phone number edited" row and the never-reached test both use it.
ContactChanges editedNumber(const Contact &ann)
{
    return {{pim::ENTITY_PHONE, ContactChange::ACTION_UPDATED,
             withValue(find(ann, pim::ENTITY_PHONE, "555-0101"), 1, "555-0199")}};
}

} // namespace

// Each test builds its own simulated phone and temporary cache, loads the cache from the phone,
// then sends one edit or deletion and compares the phone records and a fresh reload against the
// cache.
class TestSendChanges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installEnglish(); }

    void editReachesThePhone_data();
    void editReachesThePhone();
    void deletedContactsLeaveThePhone();
    void sharedNumberStaysWithEveryHolder_data();
    void sharedNumberStaysWithEveryHolder();
    void nothingThatNeverReachedThePhoneIsSent_data();
    void nothingThatNeverReachedThePhoneIsSent();
    void failedUploadFailsTheJob_data();
    void failedUploadFailsTheJob();

private:
    // Downloads the whole phone into `cache` with IOSSyncToPCThread and returns the job's outcome,
    // meaning whether it succeeded and which message boxes it raised.
    jobrunner::Outcome load(const QString &udid, LocalDb &cache)
    {
        JobReporter reporter;
        IOSSyncToPCThread job(udid, &cache, &reporter);
        return jobrunner::run(job, reporter);
    }

    // Applies the edit of the contact named `name` (a new contact when empty) to the cache and
    // sends it.
    jobrunner::Outcome edit(LocalDb &cache, const QString &name, const Edit &makeChanges)
    {
        // Stays default-constructed when `name` is empty or matches no stored contact, so the edit
        // then describes a new contact. If several contacts share the name, the last one listed
        // wins.
        Contact contact;
        for (const Contact &stored : cache.listContacts(0, QString())) {
            if (!name.isEmpty() && stored.full_name == name)
                contact = stored;
        }
        ContactChanges changes = makeChanges(contact);
        // The cache is changed before the send, as the window does, so the thread works from a
        // cache that already holds the edit.
        applyContactChanges(cache, contact, changes);
        JobReporter reporter;
        // The edit goes with an empty deletion list.
        IOSSendChangesThread job(udid(1), &cache, &contact, changes, {}, &reporter);
        return jobrunner::run(job, reporter);
    }

    jobrunner::Outcome deleteContacts(LocalDb &cache, const QStringList &names)
    {
        QList<Contact> deleted;
        // Each matching contact is removed from the cache first, and a copy is kept so the thread
        // can still tell the phone which contacts to drop.
        for (const Contact &stored : cache.listContacts(0, QString())) {
            if (names.contains(stored.full_name)) {
                cache.deleteContact(stored._id);
                deleted << stored;
            }
        }
        JobReporter reporter;
        // A deletion-only send passes no contact and no changes.
        IOSSendChangesThread job(udid(1), &cache, nullptr, {}, deleted, &reporter);
        return jobrunner::run(job, reporter);
    }

    // What a fresh load of the phone stores, as describe() writes it.
    QStringList reloaded()
    {
        // Uses a separate database file, so the reload starts empty instead of reusing the cache
        // under test.
        TempDb fresh(std::make_shared<IOSContactCombineRule>(), QStringLiteral("fresh.db"));
        if (!load(udid(1), *fresh.db).succeeded)
            return {QStringLiteral("the reload failed")};
        return describe(*fresh.db);
    }
};

void TestSendChanges::editReachesThePhone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Edit>("makeChanges");
    // Sizes of the upload batches the phone received, in order. For example, {1, 1} means two
    // uploads of one record each.
    QTest::addColumn<QList<int>>("uploads");
    QTest::addColumn<QStringList>("changedRecords");

    // Only the records named in `changedRecords` differ from the address book above; an empty
    // line after an identifier means the record is gone.
    QTest::newRow("phone number edited")
        << "Ann Lee" << Edit(editedNumber) << QList<int>{1}
        << QStringList{"3/1/0 Number contact=1 type=mobile value=555-0199"};

    // Sets the type column (2) to 17; the expected record shows the phone storing it as
    // type=other.
    QTest::newRow("phone number relabelled with a code the phone has no word for")
        << "Ann Lee" << Edit([](const Contact &ann) -> ContactChanges {
               return {{pim::ENTITY_PHONE, ContactChange::ACTION_UPDATED,
                        withValue(find(ann, pim::ENTITY_PHONE, "555-0101"), 2, 17)}};
           })
        << QList<int>{1} << QStringList{"3/1/0 Number contact=1 type=other value=555-0101"};

    // The added number gets the next identifier under contact 1, 3/1/1, after the existing 3/1/0.
    QTest::newRow("phone number added") << "Ann Lee" << Edit([](const Contact &) -> ContactChanges {
        return {{pim::ENTITY_PHONE, ContactChange::ACTION_ADDED, phoneEntity("555-0111", 3)}};
    }) << QList<int>{1} << QStringList{"3/1/1 Number contact=1 type=work value=555-0111"};

    // The new contact becomes record 4, the next after 1 to 3. Its record and its number arrive in
    // two separate one-record uploads.
    QTest::newRow("new contact with a name and a phone")
        << QString() << Edit([](const Contact &) -> ContactChanges {
               return {{pim::ENTITY_NAME, ContactChange::ACTION_ADDED, nameEntity("Dee", "Ray")},
                       {pim::ENTITY_PHONE, ContactChange::ACTION_ADDED, phoneEntity("555-0104")}};
           })
        << QList<int>{1, 1}
        << QStringList{"4 Contact first name=Dee last name=Ray",
                       "3/4/0 Number contact=4 type=mobile value=555-0104"};

    // A bare identifier means record 4/1/0 must be gone, with no replacement line.
    QTest::newRow("e-mail deleted") << "Ann Lee" << Edit([](const Contact &ann) -> ContactChanges {
        return {{pim::ENTITY_EMAIL, ContactChange::ACTION_DELETED,
                 find(ann, pim::ENTITY_EMAIL, "ann@example.com")}};
    }) << QList<int>{1} << QStringList{"4/1/0"};

    // Name, nickname, note and birthday all live in the contact record, so one upload of one
    // record covers them. The nickname key disappears, and the midnight birthday is stored at
    // 12:00 UTC.
    QTest::newRow("contact-level changes only")
        << "Ann Lee" << Edit([](const Contact &ann) -> ContactChanges {
               return {
                   {pim::ENTITY_NAME, ContactChange::ACTION_UPDATED,
                    withValue(ann.entitiesOf(pim::ENTITY_NAME).first(), 2, "Anne")},
                   {pim::ENTITY_NICKNAME, ContactChange::ACTION_DELETED,
                    ann.entitiesOf(pim::ENTITY_NICKNAME).first()},
                   {pim::ENTITY_NOTE, ContactChange::ACTION_ADDED, entity({{1, "Met in 1999"}})},
                   {pim::ENTITY_EVENT, ContactChange::ACTION_ADDED,
                    entity({{1, "1980-05-17T00:00:00"}, {2, 3}})}};
           })
        << QList<int>{1}
        << QStringList{"1 Contact birthday=1980-05-17T12:00:00.000Z first name=Anne last "
                       "name=Lee notes=Met in 1999"};

    // A birthday carrying a label cannot stay in the contact record's birthday key. It becomes its
    // own Date record, 12/3/0, with type=other, and record 3 stays unchanged.
    QTest::newRow("labelled birthday taken out of the contact record")
        << "Cy Moss" << Edit([](const Contact &) -> ContactChanges {
               return {{pim::ENTITY_EVENT, ContactChange::ACTION_ADDED,
                        entity({{1, "1980-05-17T00:00:00"}, {2, 3}, {3, "Name day"}})}};
           })
        << QList<int>{1}
        << QStringList{"12/3/0 Date contact=3 label=Name day type=other "
                       "value=1980-05-17T12:00:00.000Z"};
}

void TestSendChanges::editReachesThePhone()
{
    QFETCH(QString, name);
    QFETCH(Edit, makeChanges);
    QFETCH(QList<int>, uploads);
    QFETCH(QStringList, changedRecords);

    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"), addressBook());
    TempDb cache(std::make_shared<IOSContactCombineRule>());
    QVERIFY(load(udid(1), *cache.db).succeeded);
    QVERIFY(phones.sim.waitForIdle());
    // Clears the log the load left, so uploadedBatchSizes() and protocolErrors() below see only
    // the send's traffic.
    phones.sim.clearLog(udid(1));

    const jobrunner::Outcome outcome = edit(*cache.db, name, makeChanges);

    // On failure, prints every message box. A successful send must raise none, which the next line
    // checks.
    QVERIFY2(outcome.succeeded, qPrintable(outcome.boxes.join('\n')));
    QCOMPARE(outcome.boxes, QStringList());
    QVERIFY(phones.sim.waitForIdle());
    QCOMPARE(phones.sim.protocolErrors(udid(1)), QStringList());
    QCOMPARE(uploadedBatchSizes(phones.sim, udid(1)), uploads);

    // Builds the expected phone contents. For each changed record, it removes the starting line
    // with the same identifier and then adds the new line, unless the entry is only an identifier.
    // For example, "4/1/0" removes Ann's e-mail and adds nothing.
    QStringList expected = phoneLines(addressBook());
    for (const QString &changed : std::as_const(changedRecords)) {
        const QString id = changed.section(' ', 0, 0);
        expected.erase(
            std::remove_if(expected.begin(), expected.end(),
                           [&id](const QString &line) { return line.section(' ', 0, 0) == id; }),
            expected.end());
        if (changed != id)
            expected << changed;
    }
    // Both sides are sorted, so record order plays no part in the comparison.
    expected.sort();
    QStringList onPhone = phoneLines(phones.sim.records(udid(1)));
    onPhone.sort();
    QCOMPARE(onPhone, expected);
    // A fresh load of the phone must describe the same contacts as the edited cache.
    QCOMPARE(reloaded(), describe(*cache.db));
}

void TestSendChanges::deletedContactsLeaveThePhone()
{
    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"), addressBook());
    TempDb cache(std::make_shared<IOSContactCombineRule>());
    QVERIFY(load(udid(1), *cache.db).succeeded);
    QVERIFY(phones.sim.waitForIdle());
    phones.sim.clearLog(udid(1));

    const jobrunner::Outcome outcome =
        deleteContacts(*cache.db, {QStringLiteral("Bob"), QStringLiteral("Cy Moss")});

    QVERIFY(outcome.succeeded);
    QVERIFY(phones.sim.waitForIdle());
    QCOMPARE(phones.sim.protocolErrors(udid(1)), QStringList());
    // One upload of two deletions; the phone drops the contacts' items with them.
    const QVariantList received = phones.sim.receivedMessages(udid(1));
    QVariantMap uploaded;
    // Only one SDMessageProcessChanges may arrive: the isEmpty check fails if a second one does.
    // Its third element is the map of record identifiers to changes.
    for (const QVariant &message : received) {
        if (message.toList().value(0) == QLatin1String("SDMessageProcessChanges")) {
            QVERIFY(uploaded.isEmpty());
            uploaded = message.toList().value(2).toMap();
        }
    }
    QCOMPARE(uploaded,
             (QVariantMap{{"2", phonesim::kEmptyParameter}, {"3", phonesim::kEmptyParameter}}));
    // Bob's 3/2/0 and Cy's 3/3/0 go with their contacts, while Ann's records stay.
    QCOMPARE(phones.sim.records(udid(1)).keys(), (QStringList{"1", "3/1/0", "4/1/0"}));
    QCOMPARE(reloaded(), describe(*cache.db));
}

void TestSendChanges::sharedNumberStaysWithEveryHolder_data()
{
    QTest::addColumn<Edit>("makeChanges");
    QTest::addColumn<QString>("sharedRecord");

    // Editing through Ann keeps the single record with both owners and changes only its value.
    QTest::newRow("edited through one holder") << Edit([](const Contact &ann) -> ContactChanges {
        return {{pim::ENTITY_PHONE, ContactChange::ACTION_UPDATED,
                 withValue(find(ann, pim::ENTITY_PHONE, "555-0100"), 1, "555-0199")}};
    }) << "3/1/0 Number contact=1,2 type=mobile value=555-0199";
    // Deleting from Ann removes only her as owner; the record stays, held by contact 2 alone.
    QTest::newRow("deleted from one holder") << Edit([](const Contact &ann) -> ContactChanges {
        return {{pim::ENTITY_PHONE, ContactChange::ACTION_DELETED,
                 find(ann, pim::ENTITY_PHONE, "555-0100")}};
    }) << "3/1/0 Number contact=2 type=mobile value=555-0100";
}

// The phone lists one number under Ann and Bob; the cache keeps a copy with each.
void TestSendChanges::sharedNumberStaysWithEveryHolder()
{
    QFETCH(Edit, makeChanges);
    QFETCH(QString, sharedRecord);

    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"),
                    {{"1", contactRecord({{"first name", "Ann"}, {"last name", "Lee"}})},
                     {"2", contactRecord({{"first name", "Bob"}})},
                     {"3/1/0", itemRecord(kPhoneEntity, {{"value", "555-0100"}, {"type", "mobile"}},
                                          {"1", "2"})}});
    TempDb cache(std::make_shared<IOSContactCombineRule>());
    QVERIFY(load(udid(1), *cache.db).succeeded);

    QVERIFY(edit(*cache.db, QStringLiteral("Ann Lee"), makeChanges).succeeded);

    QVERIFY(phones.sim.waitForIdle());
    QCOMPARE(phones.sim.protocolErrors(udid(1)), QStringList());
    // After records "1" and "2", the third line is the shared record 3/1/0.
    QCOMPARE(phoneLines(phones.sim.records(udid(1))).value(2), sharedRecord);
    QCOMPARE(reloaded(), describe(*cache.db));
}

void TestSendChanges::nothingThatNeverReachedThePhoneIsSent_data()
{
    QTest::addColumn<bool>("alsoEditNumber");
    QTest::addColumn<QList<int>>("uploads");

    QTest::newRow("alone: the phone is not contacted") << false << QList<int>();
    QTest::newRow("beside an edit: only the edit goes") << true << QList<int>{1};
}

void TestSendChanges::nothingThatNeverReachedThePhoneIsSent()
{
    QFETCH(bool, alsoEditNumber);
    QFETCH(QList<int>, uploads);

    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"), addressBook());
    TempDb cache(std::make_shared<IOSContactCombineRule>());
    QVERIFY(load(udid(1), *cache.db).succeeded);
    // An item and a contact that an earlier send never delivered.
    Contact ann;
    // Finds Ann's contact to attach the unsent number to.
    for (const Contact &stored : cache.db->listContacts(0, QString())) {
        if (stored.full_name == QLatin1String("Ann Lee"))
            ann = stored;
    }
    // Both the entity and the contact go straight into the cache and never to the phone, so the
    // phone holds no record for either.
    Entity unsent = phoneEntity(QStringLiteral("555-0177"));
    cache.db->insertEntity(ann._id, pim::ENTITY_PHONE, unsent);
    Contact ghost = localPerson(QStringLiteral("Gus"), QStringLiteral("Hale"));
    cache.db->insertContact(ghost);
    QVERIFY(phones.sim.waitForIdle());
    // Log cleared only after the load and these cache writes have settled.
    phones.sim.clearLog(udid(1));

    const jobrunner::Outcome edited =
        edit(*cache.db, QStringLiteral("Ann Lee"), [&](const Contact &stored) {
            // Deleting the never-sent number. In the second row, the real number edit is added to
            // the same change set.
            ContactChanges changes{{pim::ENTITY_PHONE, ContactChange::ACTION_DELETED, unsent}};
            if (alsoEditNumber)
                changes += editedNumber(stored);
            return changes;
        });
    // Deleting the never-sent contact must send nothing either.
    const jobrunner::Outcome deleted = deleteContacts(*cache.db, {QStringLiteral("Gus Hale")});

    QVERIFY(edited.succeeded);
    QVERIFY(deleted.succeeded);
    QVERIFY(phones.sim.waitForIdle());
    QCOMPARE(phones.sim.protocolErrors(udid(1)), QStringList());
    QCOMPARE(uploadedBatchSizes(phones.sim, udid(1)), uploads);
    // With no upload expected, the phone must see no lockdown request at all, not merely an empty
    // upload.
    if (uploads.isEmpty())
        QCOMPARE(phones.sim.lockdownRequests(udid(1)), QStringList());
    QCOMPARE(reloaded(), describe(*cache.db));
}

void TestSendChanges::failedUploadFailsTheJob_data()
{
    QTest::addColumn<SyncBehaviour>("behaviour");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("contactsOnPhone");

    // The contact record goes first and is accepted; its phone number fails.
    SyncBehaviour refusing;
    // After one accepted batch, the Upload reply cancels the session with a reason. The contact
    // record of Dee Ray therefore lands, but its phone number does not.
    refusing.afterBatches = 1;
    refusing.replies.insert(SyncStep::Upload, QVariantList{"SDMessageCancelSession",
                                                           "com.apple.Contacts", "Out of space"});
    QTest::newRow("refused") << refusing << "SDMessageCancelSession, reason:Out of space."
                             << QStringList{"Ann Lee", "Bob", "Cy Moss", "Dee Ray"};

    SyncBehaviour dropping;
    // The connection drops at the first upload, so Dee Ray never reaches the phone.
    dropping.dropAt = SyncStep::Upload;
    QTest::newRow("dropped connection")
        << dropping << "failed to get response after sent SDMessageProcessChanges"
        << QStringList{"Ann Lee", "Bob", "Cy Moss"};
}

void TestSendChanges::failedUploadFailsTheJob()
{
    QFETCH(SyncBehaviour, behaviour);
    QFETCH(QString, error);
    QFETCH(QStringList, contactsOnPhone);

    SimulatedPhones phones;
    phones.addPhone(udid(1), QStringLiteral("Ann's iPhone"), addressBook());
    TempDb cache(std::make_shared<IOSContactCombineRule>());
    QVERIFY(load(udid(1), *cache.db).succeeded);
    phones.sim.setSyncBehaviour(udid(1), behaviour);

    const jobrunner::Outcome outcome =
        edit(*cache.db, QString(), [](const Contact &) -> ContactChanges {
            return {{pim::ENTITY_NAME, ContactChange::ACTION_ADDED, nameEntity("Dee", "Ray")},
                    {pim::ENTITY_PHONE, ContactChange::ACTION_ADDED, phoneEntity("555-0104")}};
        });

    QVERIFY(!outcome.succeeded);
    // Exactly one message box, carrying the row's error text.
    QCOMPARE(outcome.boxes.size(), 1);
    QVERIFY2(outcome.boxes.first().contains(error), qPrintable(outcome.boxes.first()));
    QVERIFY(phones.sim.waitForIdle());
    QCOMPARE(contactNamesOn(phones.sim, udid(1)), contactsOnPhone);
    // The new contact's number, which would have been 3/4/0, is absent in both rows.
    QCOMPARE(phones.sim.records(udid(1)).contains(QStringLiteral("3/4/0")), false);
}

QTEST_GUILESS_MAIN(TestSendChanges)
#include "tst_sendchanges.moc"
