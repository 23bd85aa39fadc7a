// An edit's change set applied to a database, as the window applies it before a phone is told.

#include "store/contactchangeapply.h"
#include "store/localdb.h"
#include "tests/support/builders.h"
#include "tests/support/storefixture.h"

#include <QTest>

#include <stdexcept>

class TestContactChangeApply : public QObject
{
    Q_OBJECT

private slots:
    void newContactIsNamedByItsName();
    void editOfAStoredContact();
    void failureWritesNothing();
};

// The contact starts with _id 0, so applying its changes also creates it; its full name comes from
// the name entity's data2 and data3, so "Dee" and "Ray" give "Dee Ray" both as the contact's name
// and as the name row's data1.
void TestContactChangeApply::newContactIsNamedByItsName()
{
    TempDb t;
    Contact contact;
    ContactChanges changes{
        {pim::ENTITY_NAME, ContactChange::ACTION_ADDED, entity({{2, "Dee"}, {3, "Ray"}})},
        {pim::ENTITY_PHONE, ContactChange::ACTION_ADDED, phoneEntity("555-0104")}};

    // The contact is updated in place, and each change's entity is given the id of the row it
    // wrote, which the checks below rely on.
    applyContactChanges(*t.db, contact, changes);

    QVERIFY(contact._id != 0);
    QCOMPARE(describe(*t.db), (QStringList{"Dee Ray []", "  1 [] data1=Dee Ray data2=Dee data3=Ray",
                                           "  3 [] data1=555-0104 data2=2"}));
    // After the call, the in-memory contact must equal what readContact returns, with entities and
    // ids included.
    QCOMPARE(contact, t.db->readContact(contact._id));
    // Each added entity names its new row.
    QCOMPARE(changes.at(0).entity._id, contact.entitiesOf(pim::ENTITY_NAME).first()._id);
    QCOMPARE(changes.at(1).entity._id, contact.entitiesOf(pim::ENTITY_PHONE).first()._id);
}

void TestContactChangeApply::editOfAStoredContact()
{
    TempDb t;
    Contact stored = localPerson("Ann", "Lee", "555-0101");
    stored.entities[pim::ENTITY_EMAIL] = {entity({{1, "ann@example.com"}})};
    bool merged = false;
    Contact contact;
    // mergeContact stores the contact and sets contact._id. Rereading it gives each entity its row
    // id, which the updated and deleted changes below need to find their rows.
    t.db->mergeContact(stored, contact, merged);
    contact = t.db->readContact(contact._id);

    Entity name = contact.entitiesOf(pim::ENTITY_NAME).first();
    name.setValue(pim::dataColumn(2), "Anne");
    Entity number = contact.entitiesOf(pim::ENTITY_PHONE).first();
    number.setValue(pim::dataColumn(1), "555-0199");
    ContactChanges changes{
        {pim::ENTITY_NAME, ContactChange::ACTION_UPDATED, name},
        {pim::ENTITY_PHONE, ContactChange::ACTION_UPDATED, number},
        {pim::ENTITY_EMAIL, ContactChange::ACTION_DELETED,
         contact.entitiesOf(pim::ENTITY_EMAIL).first()},
        {pim::ENTITY_NOTE, ContactChange::ACTION_ADDED, entity({{1, "Met in 1999"}})}};

    // The name change recomputes full_name ("Anne Lee") and the name row's data1. The e-mail row
    // is removed, and a note row of type 9 is added after the phone.
    applyContactChanges(*t.db, contact, changes);

    QCOMPARE(describe(*t.db),
             (QStringList{"Anne Lee []", "  1 [] data1=Anne Lee data2=Anne data3=Lee",
                          "  3 [] data1=555-0199 data2=2", "  9 [] data1=Met in 1999"}));
    QCOMPARE(contact.full_name, QStringLiteral("Anne Lee"));
}

void TestContactChangeApply::failureWritesNothing()
{
    TempDb t;
    Contact contact;
    // Type code 99 has no kind, so the second change is refused.
    ContactChanges changes{
        {pim::ENTITY_NAME, ContactChange::ACTION_ADDED, nameEntity("Dee", "Ray")},
        {99, ContactChange::ACTION_ADDED, entity({{1, "?"}})}};

    // The refusal comes after the name change was already taken up, so the empty database below
    // shows that the whole apply is undone, the new contact row included.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, applyContactChanges(*t.db, contact, changes));

    QCOMPARE(describe(*t.db), QStringList());
}

QTEST_GUILESS_MAIN(TestContactChangeApply)
#include "tst_contactchangeapply.moc"
