/*
 * Checks the contact combine rules against their column tables and against real merges into a
 * temporary database. The table test asks the rule for each type code which columns are
 * significant, matched, compared and merged, and whether the kind is held once per contact. The
 * merge tests store a contact, merge an incoming one whose full name differs only in letter case,
 * and read the stored entities back in order. Further slots pin the value equality and emptiness
 * helpers, the target contact handed back by mergeContact, repeated items within one incoming
 * contact, and how group memberships turn into groups.
 */
#include "store/contactcombinerule.h"
#include "tests/support/builders.h"
#include "tests/support/storefixture.h"

#include <QtTest>

using EntityList = QList<Columns>;

namespace {
// Turns numbers into column names in the order given, so cols({10, 11}) yields "data10", "data11";
// order matters because the tests compare whole lists, not sets.
QStringList cols(std::initializer_list<int> numbers)
{
    QStringList l;
    for (int n : numbers)
        l << QStringLiteral("data%1").arg(n);
    return l;
}

// Any name other than "device" yields the local database rule, so the rows only ever use "local"
// and "device"; the shared pointer is called directly in tables() and handed to TempDb in the
// merge tests.
std::shared_ptr<AbsContactCombineRule> ruleNamed(const QString &name)
{
    if (name == QLatin1String("device"))
        return std::make_shared<IOSContactCombineRule>();
    return std::make_shared<LocalDbCombineRule>();
}
} // namespace

class TestCombineRule : public QObject
{
    Q_OBJECT
private slots:
    // Every type code from 0 to 15 under both rules: the four column lists and whether the kind
    // is held once per contact.
    void tables_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("significant");
        QTest::addColumn<QStringList>("match");
        QTest::addColumn<QStringList>("compare");
        QTest::addColumn<QStringList>("merge");
        // "single" is the flag that mergeColumns reports through its bool reference, telling
        // whether the kind is held once per contact.
        QTest::addColumn<bool>("single");
        // The address merge list is the compare list with data1 put in front, so a merge also
        // writes the whole-address text that matching alone ignores.
        const QStringList address = cols({10, 11, 8, 7, 4, 9, 2, 3});
        const QStringList addressMerge = cols({1, 10, 11, 8, 7, 4, 9, 2, 3});
        const QStringList label = cols({1, 2, 3});
        const QStringList org = cols({1, 5, 4});
        // Each kind gets one row per rule; where the rules differ, the row picks its values from
        // the device flag.
        for (const QString rule : {"local", "device"}) {
            const auto row = [&rule](const char *kind) -> QTestData & {
                // The lambda names the row, for example "local phone", and pushes the rule as the
                // first column so each caller continues with the type code.
                return QTest::addRow("%s %s", qPrintable(rule), kind) << rule;
            };
            const bool device = rule == QLatin1String("device");
            // Type 1 answers empty lists under both rules and is never held once.
            row("name") << 1 << QStringList() << QStringList() << QStringList() << QStringList()
                        << false;
            // A photo is found by data4 alone but merges data15 as well, and only one is kept per
            // contact.
            row("photo") << 2 << cols({4}) << cols({4}) << cols({4}) << cols({4, 15}) << true;
            row("phone") << 3 << cols({1}) << cols({1}) << label << label << false;
            row("email") << 4 << cols({1}) << cols({1}) << label << label << false;
            // Only the merge list differs for nickname: the device rule also merges data2 and
            // data3, which the nickname rows further down rely on.
            row("nickname") << 5 << cols({1}) << cols({1}) << cols({1})
                            << (device ? label : cols({1})) << true;
            // Under the device rule an event matches on data1 and data2, so the same date under
            // another label is a different event; the local rule matches on data1 only.
            row("event") << 6 << cols({1}) << (device ? cols({1, 2}) : cols({1})) << label << label
                         << false;
            // The device rule has no columns at all for groups, which is why a membership merged
            // under it writes nothing; the local rule merges the membership and holds it once.
            if (device)
                row("group") << 7 << QStringList() << QStringList() << QStringList()
                             << QStringList() << false;
            else
                row("group") << 7 << cols({1}) << cols({1}) << cols({1}) << cols({1, 2}) << true;
            // The local rule adds data6 to the IM match, so two accounts with the same user and
            // service but different custom service names stay apart.
            if (device)
                row("im") << 8 << cols({1}) << cols({1, 5}) << cols({1, 5, 2, 3})
                          << cols({1, 5, 2, 3}) << false;
            else
                row("im") << 8 << cols({1}) << cols({1, 5, 6}) << cols({1, 5, 6, 2, 3})
                          << cols({1, 5, 6, 2, 3}) << false;
            // A note is held once only under the device rule, so there it is replaced rather than
            // added.
            row("note") << 9 << cols({1}) << cols({1}) << cols({1}) << cols({1}) << device;
            row("organization") << 10 << org << org << org << org << true;
            row("relation") << 11 << cols({1}) << (device ? cols({1, 2}) : cols({1})) << label
                            << label << false;
            row("address") << 12 << cols({1}) << cols({1}) << address << addressMerge << false;
            row("website") << 13 << cols({1}) << cols({1}) << label << label << false;
            // Codes without a kind answer nothing, and never claim to be held once.
            for (int unknown : {0, 14, 15}) {
                // Unknown codes come after the known ones and get empty lists; the false flag also
                // checks that the rule clears a flag it was handed as true.
                QTest::addRow("%s unknown %d", qPrintable(rule), unknown)
                    << rule << unknown << QStringList() << QStringList() << QStringList()
                    << QStringList() << false;
            }
        }
    }
    void tables()
    {
        QFETCH(QString, rule);
        QFETCH(int, type);
        QFETCH(QStringList, significant);
        QFETCH(QStringList, match);
        QFETCH(QStringList, compare);
        QFETCH(QStringList, merge);
        QFETCH(bool, single);
        const auto r = ruleNamed(rule);
        QCOMPARE(r->significantColumns(type), significant);
        QCOMPARE(r->matchColumns(type), match);
        QCOMPARE(r->compareColumns(type), compare);
        bool isSingle = !single; // the rule must set it either way
        // isSingle starts as the opposite of the expected answer, so the comparison after this
        // call fails unless mergeColumns writes the flag itself.
        QCOMPARE(r->mergeColumns(type, isSingle), merge);
        QCOMPARE(isSingle, single);
    }

    // The rows pin combineValuesEqual. An absent value equals only another absent one, never an
    // empty string. Numbers compare across int, qint64 and double. Stored text against an incoming
    // number is equal only when the text is the number's plain form, so "2" matches 2 and "02"
    // does not. A stored number against text that is not a number is unequal even though 0 is its
    // numeric reading. Text and bytes compare exactly, letter case included.
    void valueEquality_data()
    {
        QTest::addColumn<QVariant>("existing");
        QTest::addColumn<QVariant>("incoming");
        QTest::addColumn<bool>("equal");
        QTest::newRow("both absent") << QVariant() << QVariant() << true;
        QTest::newRow("absent vs empty") << QVariant() << QVariant(QString()) << false;
        QTest::newRow("empty vs absent") << QVariant(QString("")) << QVariant() << false;
        QTest::newRow("stored text, incoming number") << QVariant("2") << QVariant(2) << true;
        QTest::newRow("stored text, other number") << QVariant("02") << QVariant(2) << false;
        QTest::newRow("numbers") << QVariant(2) << QVariant(qint64(2)) << true;
        QTest::newRow("number and double") << QVariant(2) << QVariant(2.0) << true;
        QTest::newRow("stored number, incoming text") << QVariant(2) << QVariant("2") << true;
        QTest::newRow("stored number, incoming word") << QVariant(0) << QVariant("x") << false;
        QTest::newRow("case matters") << QVariant("ann@x.org") << QVariant("Ann@x.org") << false;
        QTest::newRow("same text") << QVariant("王") << QVariant("王") << true;
        QTest::newRow("bytes") << QVariant(QByteArray("\x01\x02"))
                               << QVariant(QByteArray("\x01\x02")) << true;
        QTest::newRow("other bytes")
            << QVariant(QByteArray("\x01")) << QVariant(QByteArray("\x02")) << false;
    }
    void valueEquality()
    {
        QFETCH(QVariant, existing);
        QFETCH(QVariant, incoming);
        QFETCH(bool, equal);
        // The argument order is stored value first, incoming value second; the rows show that the
        // result can depend on it.
        QCOMPARE(combineValuesEqual(existing, incoming), equal);
    }

    // An entity is empty when none of the listed columns holds content. With the organization's
    // significant columns (data1, data5, data4), an entity holding only an empty data1 and a data2
    // of 1 is still empty, because data2 is not listed; a data4 of "CTO" makes it non-empty. An
    // empty column list makes any entity empty, and a non-empty byte value counts as content.
    void emptiness()
    {
        LocalDbCombineRule rule;
        const QStringList org = rule.significantColumns(pim::ENTITY_ORGANIZATION);
        QVERIFY(combineIsEmpty(entity({{1, ""}, {2, 1}}), org));
        QVERIFY(!combineIsEmpty(entity({{4, "CTO"}}), org));
        QVERIFY(combineIsEmpty(entity({{1, "x"}}), QStringList()));
        QVERIFY(!combineIsEmpty(entity({{4, QByteArray("d")}}), cols({4})));
    }

    // An incoming contact with the same full name, apart from ASCII letter case, is merged into a
    // stored contact holding `stored` entities of `type`; afterwards the stored entities of that
    // type are `expected` (compared on the columns each expected entry names).
    void mergeIntoStoredContact_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<int>("type");
        QTest::addColumn<EntityList>("stored");
        QTest::addColumn<EntityList>("incoming");
        QTest::addColumn<EntityList>("expected");

        // A stored phone with number "555-1", label code 2 and an empty custom label, used as the
        // starting point of most rows below.
        const Columns mobile{{"data1", "555-1"}, {"data2", 2}, {"data3", ""}};
        for (const QString rule : {"local", "device"}) {
            const auto row = [&rule](const char *what) -> QTestData & {
                return QTest::addRow("%s: %s", qPrintable(rule), what) << rule;
            };
            // Expected values are compared as text except bytes, so a stored 2 matches an expected
            // "2"; columns an expected entry leaves out are not checked.
            row("same phone, all equal: nothing written")
                << 3 << EntityList{mobile} << EntityList{mobile} << EntityList{mobile};
            // The number matches through data1, and data2 is a merged but not a matched column, so
            // the same stored row takes the new label code instead of gaining a second phone.
            row("same number, other label: label updated")
                << 3 << EntityList{mobile} << EntityList{{{"data1", "555-1"}, {"data2", "3"}}}
                << EntityList{{{"data1", "555-1"}, {"data2", "3"}, {"data3", ""}}};
            // A different data1 finds no match, so the incoming phone is appended after the stored
            // one.
            row("other number: added")
                << 3 << EntityList{mobile} << EntityList{{{"data1", "555-2"}, {"data2", 1}}}
                << EntityList{mobile, {{"data1", "555-2"}, {"data2", "1"}, {"data3", ""}}};
            // An empty incoming data3 does not overwrite the stored "Boat"; only the differing
            // columns that carry a value are written.
            row("lacking value leaves stored value")
                << 3 << EntityList{{{"data1", "555-1"}, {"data2", 2}, {"data3", "Boat"}}}
                << EntityList{{{"data1", "555-1"}, {"data2", 2}, {"data3", ""}}}
                << EntityList{{{"data1", "555-1"}, {"data2", "2"}, {"data3", "Boat"}}};
            // The incoming entity has none of the phone's merge columns data1 to data3, so it is
            // skipped entirely rather than stored as an empty row.
            row("merge columns all absent: nothing")
                << 3 << EntityList{mobile} << EntityList{{{"data5", "x"}}} << EntityList{mobile};
            // Unlike the row above, the merge columns are present; the empty data1 matches no
            // stored number, so an empty phone is added.
            row("merge columns present but empty: new empty item")
                << 3 << EntityList{mobile}
                << EntityList{{{"data1", ""}, {"data2", ""}, {"data3", ""}}}
                << EntityList{mobile, {{"data1", ""}, {"data2", ""}, {"data3", ""}}};
            // An organization is held once, so the stored row is updated even though data1
            // differs, and the empty incoming data5 keeps "Ops".
            row("organization is updated in place")
                << 10 << EntityList{{{"data1", "Acme"}, {"data4", "Clerk"}, {"data5", "Ops"}}}
                << EntityList{{{"data1", "Globex"}, {"data4", "CTO"}, {"data5", ""}}}
                << EntityList{{{"data1", "Globex"}, {"data4", "CTO"}, {"data5", "Ops"}}};
            // Matching uses the case-sensitive equality pinned above, so an address differing only
            // in case is stored as a second e-mail.
            row("same e-mail in another case is another address")
                << 4 << EntityList{{{"data1", "ann@x.org"}, {"data2", 1}}}
                << EntityList{{{"data1", "ANN@x.org"}, {"data2", 1}}}
                << EntityList{{{"data1", "ann@x.org"}}, {{"data1", "ANN@x.org"}}};
            // The address matches on data1, takes data10 from the incoming entity, and keeps
            // "Oslo" because the incoming data7 is empty.
            row("address merged with its whole text")
                << 12 << EntityList{{{"data1", "1 Main St"}, {"data7", "Oslo"}}}
                << EntityList{{{"data1", "1 Main St"}, {"data7", ""}, {"data10", "Norway"}}}
                << EntityList{{{"data1", "1 Main St"}, {"data7", "Oslo"}, {"data10", "Norway"}}};
            // The stored photo has no data4, so the incoming digest differs; the photo is held
            // once, so both digest and bytes are replaced in place.
            row("photo replaced when it differs")
                << 2 << EntityList{{{"data15", QByteArray("old")}}}
                << EntityList{{{"data4", photoDigest("new")}, {"data15", QByteArray("new")}}}
                << EntityList{{{"data4", photoDigest("new")}, {"data15", QByteArray("new")}}};
        }
        // The two accounts differ only in data6, the custom service name.
        const Columns imA{{"data1", "ann"}, {"data5", 4}, {"data6", "Work Skype"}};
        const Columns imB{{"data1", "ann"}, {"data5", 4}, {"data6", "Home Skype"}};
        // The local rule matches on data6 as well, so both accounts are stored in the order they
        // came.
        QTest::newRow("local: IM custom service tells accounts apart")
            << "local" << 8 << EntityList{} << EntityList{imA, imB}
            << EntityList{{{"data6", "Work Skype"}}, {{"data6", "Home Skype"}}};
        // The first account is stored as it came, its own service name included; the second
        // is the same account to the device rule and changes nothing.
        QTest::newRow("device: IM matched by user and service only")
            << "device" << 8 << EntityList{} << EntityList{imA, imB}
            << EntityList{{{"data6", "Work Skype"}}};
        // Service code 0 with a custom name "Signal" is written as it came, data6 included.
        QTest::newRow("device: a new IM account keeps a service the table does not know")
            << "device" << 8 << EntityList{}
            << EntityList{{{"data1", "ann"}, {"data5", 0}, {"data6", "Signal"}}}
            << EntityList{{{"data1", "ann"}, {"data5", "0"}, {"data6", "Signal"}}};
        // A new organization is written whole, so data2 and data9 are kept even though the device
        // rule merges only data1, data5 and data4.
        QTest::newRow("device: a new organization keeps its label and kept columns")
            << "device" << 10 << EntityList{}
            << EntityList{{{"data1", "Acme"}, {"data2", 1}, {"data9", "kept"}}}
            << EntityList{{{"data1", "Acme"}, {"data2", "1"}, {"data9", "kept"}}};
        // An existing organization takes only the merge columns: data1 becomes "Globex", while
        // data2 keeps its stored 1 and the incoming data3 is never written.
        QTest::newRow("device: a stored organization takes only the merged columns")
            << "device" << 10 << EntityList{{{"data1", "Acme"}, {"data2", 1}}}
            << EntityList{{{"data1", "Globex"}, {"data2", 0}, {"data3", "Side job"}}}
            << EntityList{{{"data1", "Globex"}, {"data2", "1"}, {"data3", ""}}};
        // Both dates are the same moment and differ only in label code, which shows how each rule
        // treats data2 when matching events.
        const Columns anniversary{{"data1", "1990-06-01T00:00:00"}, {"data2", 1}};
        const Columns birthday{{"data1", "1990-06-01T00:00:00"}, {"data2", 3}};
        QTest::newRow("local: same date relabelled")
            << "local" << 6 << EntityList{anniversary} << EntityList{birthday}
            << EntityList{{{"data1", "1990-06-01T00:00:00"}, {"data2", "3"}}};
        QTest::newRow("device: same date under another label kept apart")
            << "device" << 6 << EntityList{anniversary} << EntityList{birthday}
            << EntityList{{{"data2", "1"}}, {{"data2", "3"}}};
        // The same contrast for relations: the same name with label code 2 stored and 6 incoming.
        const Columns brother{{"data1", "Tom"}, {"data2", 2}};
        const Columns friendTom{{"data1", "Tom"}, {"data2", 6}};
        QTest::newRow("local: relation relabelled")
            << "local" << 11 << EntityList{brother} << EntityList{friendTom}
            << EntityList{{{"data1", "Tom"}, {"data2", "6"}}};
        QTest::newRow("device: relation under another label kept apart")
            << "device" << 11 << EntityList{brother} << EntityList{friendTom}
            << EntityList{{{"data2", "2"}}, {{"data2", "6"}}};
        // Three note rows show the held-once flag at work: the local rule appends a second note,
        // the device rule replaces the stored one, and an empty incoming text leaves the stored
        // note alone.
        QTest::newRow("local: a second note is added")
            << "local" << 9 << EntityList{{{"data1", "old"}}} << EntityList{{{"data1", "new"}}}
            << EntityList{{{"data1", "old"}}, {{"data1", "new"}}};
        QTest::newRow("device: the note is replaced")
            << "device" << 9 << EntityList{{{"data1", "old"}}} << EntityList{{{"data1", "new"}}}
            << EntityList{{{"data1", "new"}}};
        QTest::newRow("device: an empty note keeps the stored text")
            << "device" << 9 << EntityList{{{"data1", "old"}}} << EntityList{{{"data1", ""}}}
            << EntityList{{{"data1", "old"}}};
        // The local rule merges only data1, so the stored data2 "x" survives; the device rule
        // merges its label columns, so data2 becomes "y".
        QTest::newRow("local: nickname keeps its own data2")
            << "local" << 5 << EntityList{{{"data1", "Al"}, {"data2", "x"}}}
            << EntityList{{{"data1", "Ally"}, {"data2", "y"}}}
            << EntityList{{{"data1", "Ally"}, {"data2", "x"}}};
        QTest::newRow("device: nickname copies data2 too")
            << "device" << 5 << EntityList{{{"data1", "Al"}, {"data2", "x"}}}
            << EntityList{{{"data1", "Ally"}, {"data2", "y"}}}
            << EntityList{{{"data1", "Ally"}, {"data2", "y"}}};
        // With no group columns under the device rule, the membership is dropped and the contact
        // keeps no group entities.
        QTest::newRow("device: group membership ignored")
            << "device" << 7 << EntityList{} << EntityList{{{"data1", "9"}, {"data2", "Club"}}}
            << EntityList{};
    }
    void mergeIntoStoredContact()
    {
        QFETCH(QString, rule);
        QFETCH(int, type);
        QFETCH(EntityList, stored);
        QFETCH(EntityList, incoming);
        QFETCH(EntityList, expected);

        // The temporary database merges with the rule named by the row.
        TempDb t(ruleNamed(rule));
        Contact ann = person("Ann", "Lee");
        t.db->insertContact(ann);
        for (const Columns &values : stored) {
            Entity e = entityFromColumns(values);
            t.db->insertEntity(ann._id, type, e);
        }
        // The incoming name differs from the stored one only in letter case; the checks below
        // require mergeContact to find the stored contact rather than insert a new one.
        Contact source = person("ANN", "lee");
        for (const Columns &values : incoming)
            source.entities[type].append(entityFromColumns(values));

        Contact target;
        bool merged = false;
        // mergeContact reports through its arguments: merged is set and target takes the stored
        // contact's id.
        t.db->mergeContact(source, target, merged);
        QVERIFY(merged);
        QCOMPARE(target._id, ann._id);

        const QList<Entity> after = t.db->readContact(ann._id).entitiesOf(type);
        QCOMPARE(after.size(), expected.size());
        // Entities are compared in the order the stored contact lists them, on the keys each
        // expected entry names; bytes are compared as bytes, everything else as text.
        for (int i = 0; i < expected.size(); ++i) {
            for (auto it = expected[i].cbegin(); it != expected[i].cend(); ++it) {
                const QVariant actual = after[i].value(it.key());
                if (it->typeId() == QMetaType::QByteArray)
                    QCOMPARE(actual.toByteArray(), it->toByteArray());
                else
                    QCOMPARE(actual.toString(), it->toString());
            }
        }
        // A merge must never add a second contact.
        QCOMPARE(t.scalar("select count(*) from contact"), 1);
    }

    // The contact handed back shows the single-valued entities as the merge stored them: the
    // transfer job sends its contact record from it.
    void targetShowsStoredSingleValuedEntities()
    {
        // Under the device rule, note and organization are both held once, so each incoming value
        // updates the single stored row.
        TempDb t(ruleNamed("device"));
        Contact ann = person("Ann", "Lee");
        t.db->insertContact(ann);
        for (const auto &[type, values] :
             QList<std::pair<int, Columns>>{{pim::ENTITY_NOTE, {{"data1", "old"}}},
                                            {pim::ENTITY_ORGANIZATION, {{"data1", "Acme"}}}}) {
            Entity e = entityFromColumns(values);
            t.db->insertEntity(ann._id, type, e);
        }
        Contact source = person("Ann", "Lee");
        source.entities[pim::ENTITY_NOTE] = {entityFromColumns({{"data1", "new"}})};
        source.entities[pim::ENTITY_ORGANIZATION] = {entityFromColumns({{"data4", "CTO"}})};

        Contact target;
        bool merged = false;
        t.db->mergeContact(source, target, merged);

        const Contact stored = t.db->readContact(ann._id);
        // For each of the two kinds, the target must hold exactly one entity with the stored row's
        // id and the same text in every column that entityColumns lists for that kind.
        for (const int type : {pim::ENTITY_NOTE, pim::ENTITY_ORGANIZATION}) {
            QCOMPARE(target.entitiesOf(type).size(), 1);
            QCOMPARE(target.entitiesOf(type).first()._id, stored.entitiesOf(type).first()._id);
            for (const QString &column : pim::entityColumns(type))
                QCOMPARE(target.entitiesOf(type).first().text(column),
                         stored.entitiesOf(type).first().text(column));
        }
    }

    // Items of one incoming contact that match each other: the list keeps a copy of a new item
    // made before it is written, so a later match is written as another row, not an update.
    void matchingItemsOfOneIncomingContact()
    {
        // The default database gets three phones, the last two equal, and two photos with
        // different bytes; the written map and the stored rows must both show all five items.
        TempDb t;
        Contact source = person("Ann", "Lee");
        source.entities[pim::ENTITY_PHONE] = {entity({{1, "555"}, {2, 2}}),
                                              entity({{1, "555"}, {2, 3}}),
                                              entity({{1, "555"}, {2, 3}})};
        source.entities[pim::ENTITY_PHOTO] = {entity({{15, QByteArray("a")}}),
                                              entity({{15, QByteArray("b")}})};
        Contact target;
        bool merged = false;
        const EntityMap written = t.db->mergeContact(source, target, merged);
        QCOMPARE(written.value(pim::ENTITY_PHONE).size(), 3);
        QCOMPARE(written.value(pim::ENTITY_PHOTO).size(), 2);
        const Contact stored = t.db->readContact(target._id);
        QStringList labels;
        for (const Entity &phone : stored.entitiesOf(pim::ENTITY_PHONE))
            labels << phone.text("data2");
        // Stored phones keep the incoming order, and the duplicate with label "3" appears twice.
        QCOMPARE(labels, (QStringList{"2", "3", "3"}));
        QCOMPARE(stored.entitiesOf(pim::ENTITY_PHOTO).size(), 2);
    }

    // The incoming membership carries group id 41 in data1 and a group name in data2; the merge
    // looks the group up by name and creates it when none exists.
    void groupMembershipUnderLocalRuleCreatesGroup()
    {
        TempDb t;
        Contact ann = person("Ann", "Lee");
        t.db->insertContact(ann);
        Contact source = person("Ann", "Lee");
        source.entities[pim::ENTITY_GROUP] = {entity({{1, "41"}, {2, "Chess Club"}})};
        Contact target;
        bool merged = false;
        const EntityMap written = t.db->mergeContact(source, target, merged);

        const QList<ContactGroup> groups = t.db->listGroups();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups[0].name, QStringLiteral("Chess Club"));
        const QList<Entity> memberships = t.db->readContact(ann._id).entitiesOf(pim::ENTITY_GROUP);
        QCOMPARE(memberships.size(), 1);
        // The stored membership points at the id of the newly created group, not the incoming 41,
        // and the map returned by mergeContact reports that same id.
        QCOMPARE(memberships[0].text("data1"), QString::number(groups[0]._id));
        QCOMPARE(written.value(pim::ENTITY_GROUP).value(0).value("data1").toLongLong(),
                 groups[0]._id);

        // The same membership again finds the group by name and changes nothing.
        t.db->mergeContact(source, target, merged);
        // A second merge of the same membership finds the group by its name and neither creates a
        // group nor adds a membership row.
        QCOMPARE(t.db->listGroups().size(), 1);
        QCOMPARE(t.db->readContact(ann._id).entitiesOf(pim::ENTITY_GROUP).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCombineRule)
#include "tst_combinerule.moc"
