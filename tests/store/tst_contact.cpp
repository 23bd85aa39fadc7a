/*
 * Checks the plain helpers behind contacts without a database: conversion between stored date
 * texts and UTC moments under several machine time zones, the label tables and the lookups built
 * on them, full-name and address composition, photo digests, phone ranking and sorting, and the
 * value behaviour of Entity and Contact. Most checks come as pairs, where a _data slot adds rows
 * and its twin fetches each row and compares one helper's answer. The concurrency slot for the
 * label tables is placed first so that its racing threads are the first callers to build those
 * tables.
 */
#include "store/contact.h"
#include "tests/support/builders.h"

#include "tests/support/timezone.h"

#include <QtTest>

#include <algorithm>
#include <thread>
#include <vector>

class TestContact : public QObject
{
    Q_OBJECT
private slots:
    // Stored date texts and moments convert in UTC, whatever zone the machine is in.
    void storedDatesIgnoreTheLocalZone_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("written"); // storedDateText(moment)

        // Expected moments are built in UTC, so they mean the same instant whatever zone the test
        // later switches to.
        const auto utc = [](int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
            return QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::UTC);
        };
        QTest::newRow("year 1") << "0001-01-01T00:00:00" << utc(1, 1, 1) << "0001-01-01T00:00:00";
        QTest::newRow("1815") << "1815-12-10T12:00:00" << utc(1815, 12, 10, 12)
                              << "1815-12-10T12:00:00";
        QTest::newRow("1928") << "1928-03-04T00:00:00" << utc(1928, 3, 4) << "1928-03-04T00:00:00";
        QTest::newRow("new year 1972")
            << "1972-01-01T00:00:00" << utc(1972, 1, 1) << "1972-01-01T00:00:00";
        QTest::newRow("leap day") << "2000-02-29T00:00:00" << utc(2000, 2, 29)
                                  << "2000-02-29T00:00:00";
        QTest::newRow("year 9999")
            << "9999-12-31T23:59:59" << utc(9999, 12, 31, 23, 59, 59) << "9999-12-31T23:59:59";
        // Berlin skipped from 02:00 to 03:00 on this day: read as local time it would move.
        QTest::newRow("summer time gap")
            << "1980-04-06T02:30:00" << utc(1980, 4, 6, 2, 30) << "1980-04-06T02:30:00";
        // A bare date is read as midnight UTC and is written back in the full date-and-time form.
        QTest::newRow("date alone") << "1980-05-12" << utc(1980, 5, 12) << "1980-05-12T00:00:00";
        QTest::newRow("with Z") << "1980-05-12T00:00:00Z" << utc(1980, 5, 12)
                                << "1980-05-12T00:00:00";
        // 02:00 at +02:00 is midnight UTC; the written text carries no offset or Z.
        QTest::newRow("with offset")
            << "1980-05-12T02:00:00+02:00" << utc(1980, 5, 12) << "1980-05-12T00:00:00";
        // Text that does not parse gives an invalid moment, and an invalid moment is written as an
        // empty string.
        QTest::newRow("not a date") << "soon" << QDateTime() << QString();
        QTest::newRow("empty") << "" << QDateTime() << QString();
    }

    void storedDatesIgnoreTheLocalZone()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, moment);
        QFETCH(QString, written);
        // Each row is checked under every zone that testTimeZones lists, with ScopedTimeZone in
        // place for one loop pass; comparing milliseconds since the epoch accepts a result in any
        // time spec, as long as the instant is the same.
        for (const QByteArray &zone : testTimeZones()) {
            const ScopedTimeZone scoped(zone);
            const QDateTime read = storedDateTime(text);
            QCOMPARE(read.isValid(), moment.isValid());
            if (moment.isValid())
                QCOMPARE(read.toMSecsSinceEpoch(), moment.toMSecsSinceEpoch());
            QCOMPARE(storedDateText(moment), written);
            // A moment given in local time is stored as the same moment.
            QCOMPARE(storedDateText(moment.toLocalTime()), written);
        }
    }

    // First, so the tables are built here, by racing threads.
    void labelTablesAreBuiltOnceUnderConcurrentFirstUse()
    {
        // Eight threads call the table getters at the same moment, and each records the address of
        // the phone table it received.
        std::vector<std::thread> threads;
        std::vector<const void *> seen(8);
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&seen, i] {
                seen[i] = &phoneLabels();
                relationLabels();
                imServiceLabels();
            });
        for (std::thread &t : threads)
            t.join();
        // Every thread must have seen the same object, and the table must be complete with 20
        // entries, the same count the phone row of labelTables lists.
        for (const void *table : seen)
            QCOMPARE(table, static_cast<const void *>(&phoneLabels()));
        QCOMPARE(phoneLabels().size(), 20);
    }

    void labelTables_data()
    {
        // Each row lists a table's codes in ascending order with their texts in the same order;
        // gaps stay gaps, for example phone has no 7, e-mail no 3 and event no 2.
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("phone")
            << int(pim::ENTITY_PHONE)
            << QList<int>{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}
            << QStringList{"Other",    "Home",        "Mobile",     "Work",      "Work Fax",
                           "Home Fax", "Pager",       "Callback",   "Car",       "Company Main",
                           "ISDN",     "Main",        "Other Fax",  "Radio",     "Telex",
                           "TTY TDD",  "Work Mobile", "Work Pager", "Assistant", "MMS"};
        QTest::newRow("email") << int(pim::ENTITY_EMAIL) << QList<int>{0, 1, 2, 4}
                               << QStringList{"Other", "Home", "Work", "Mobile"};
        QTest::newRow("im type") << int(pim::ENTITY_IM) << QList<int>{0, 1, 2}
                                 << QStringList{"Other", "Home", "Work"};
        QTest::newRow("event") << int(pim::ENTITY_EVENT) << QList<int>{0, 1, 3}
                               << QStringList{"Other", "Anniversary", "Birthday"};
        QTest::newRow("website") << int(pim::ENTITY_WEBSITE) << QList<int>{0, 1, 2, 3, 4, 5, 6}
                                 << QStringList{"Other", "Home page", "Blog", "Profile",
                                                "Home",  "Work",      "FTP"};
        QTest::newRow("address") << int(pim::ENTITY_ADDRESS) << QList<int>{0, 1, 2}
                                 << QStringList{"Other", "Home", "Work"};
        QTest::newRow("relation") << int(pim::ENTITY_RELATION)
                                  << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}
                                  << QStringList{"Other",    "Assistant",        "Brother",
                                                 "Child",    "Domestic Partner", "Father",
                                                 "Friend",   "Manager",          "Mother",
                                                 "Parent",   "Partner",          "Referred by",
                                                 "Relative", "Sister",           "Spouse"};
        QTest::newRow("organization")
            << int(pim::ENTITY_ORGANIZATION) << QList<int>{0, 1} << QStringList{"Other", "Work"};
    }
    void labelTables()
    {
        QFETCH(int, type);
        QFETCH(QList<int>, codes);
        QFETCH(QStringList, texts);
        const QMap<int, QString> *table = labelTableFor(type);
        QVERIFY(table);
        QCOMPARE(table->keys(), codes); // ascending, 0 first, gaps kept
        QCOMPARE(table->values(), texts);
    }

    void imServiceTable()
    {
        // The IM service table runs from 0 to 11 without gaps, while nickname and name have no
        // label table, so labelTableFor returns null for them.
        QCOMPARE(imServiceLabels().keys(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
        QCOMPARE(imServiceLabels().value(6), QStringLiteral("Google Talk"));
        QCOMPARE(imServiceLabels().value(10), QStringLiteral("Gadu Gadu"));
        QCOMPARE(imServiceLabels().value(11), QStringLiteral("Facebook"));
        QVERIFY(!labelTableFor(pim::ENTITY_NICKNAME));
        QVERIFY(!labelTableFor(pim::ENTITY_NAME));
    }

    // entityLabel reads the code in data2, as a number or as numeric text, and looks it up in the
    // table for the type. A non-empty data3 overrides the code. Text that is not a number, or a
    // missing code, reads as 0 and gives "Other", while a code that falls in a gap, or a type
    // without a table, gives an empty label.
    void labelText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Columns>("values");
        QTest::addColumn<QString>("label");
        QTest::newRow("code") << int(pim::ENTITY_PHONE) << Columns{{"data2", 2}} << "Mobile";
        QTest::newRow("code as text")
            << int(pim::ENTITY_PHONE) << Columns{{"data2", "17"}} << "Work Mobile";
        QTest::newRow("gap in table")
            << int(pim::ENTITY_PHONE) << Columns{{"data2", 7}, {"data3", ""}} << "";
        QTest::newRow("custom wins")
            << int(pim::ENTITY_PHONE) << Columns{{"data2", 2}, {"data3", "Boat"}} << "Boat";
        QTest::newRow("not a number")
            << int(pim::ENTITY_EMAIL) << Columns{{"data2", "x"}} << "Other";
        QTest::newRow("absent code") << int(pim::ENTITY_EVENT) << Columns{} << "Other";
        QTest::newRow("e-mail gap") << int(pim::ENTITY_EMAIL) << Columns{{"data2", 3}} << "";
        QTest::newRow("no table") << int(pim::ENTITY_NICKNAME) << Columns{{"data2", 1}} << "";
    }
    void labelText()
    {
        QFETCH(int, type);
        QFETCH(Columns, values);
        QFETCH(QString, label);
        QCOMPARE(entityLabel(type, entityFromColumns(values)), label);
    }

    void imService()
    {
        // Service code 4 gives "Skype", a non-empty data6 overrides the code, and a code outside
        // the table gives an empty string.
        QCOMPARE(imServiceLabel(entity({{5, 4}})), QStringLiteral("Skype"));
        QCOMPARE(imServiceLabel(entity({{5, 4}, {6, "Signal"}})), QStringLiteral("Signal"));
        QCOMPARE(imServiceLabel(entity({{5, 99}})), QString());
    }

    // The rows show composeFullName joining data5, data2, data4, data3 and data6 in that order
    // with single spaces. Empty parts are skipped and outer spaces trimmed, so " " and "Li " give
    // "Li". data1 and the phonetic data7 and data8 are ignored, so phonetic parts alone give an
    // empty name. Text in any script or direction passes through unchanged.
    void composeFullName_data()
    {
        QTest::addColumn<Columns>("values");
        QTest::addColumn<QString>("fullName");
        QTest::newRow("all parts")
            << Columns{{"data5", "Dr."},      {"data2", "Ada"},    {"data4", "King"},
                       {"data3", "Lovelace"}, {"data6", "PhD"},    {"data7", "ay-da"},
                       {"data8", "luv-lace"}, {"data1", "ignored"}}
            << "Dr. Ada King Lovelace PhD";
        QTest::newRow("last only") << Columns{{"data3", "Lovelace"}} << "Lovelace";
        QTest::newRow("nothing") << Columns{} << "";
        QTest::newRow("empty parts") << Columns{{"data2", ""}, {"data3", ""}, {"data5", ""}} << "";
        QTest::newRow("phonetic only") << Columns{{"data7", "ay"}, {"data8", "bee"}} << "";
        QTest::newRow("title and last") << Columns{{"data5", "Ms"}, {"data3", "Ng"}} << "Ms Ng";
        QTest::newRow("outer spaces trimmed") << Columns{{"data5", " "}, {"data2", "Li "}} << "Li";
        QTest::newRow("scripts") << Columns{{"data2", "明"}, {"data3", "王"}} << "明 王";
        QTest::newRow("rtl") << Columns{{"data2", "مريم"}, {"data3", "حداد"}} << "مريم حداد";
    }
    void composeFullName()
    {
        QFETCH(Columns, values);
        QFETCH(QString, fullName);
        QCOMPARE(::composeFullName(entityFromColumns(values)), fullName);
    }

    // The full row shows the layout: street data4 on the first line, then city data7, ", ", region
    // data8, a space and postal data9, then country data10 on its own line, while data1 and data11
    // are ignored. The other rows pin the edge cases: a postal code alone gives nothing, and a
    // missing city before a region leaves a leading space, as in "S\n R P".
    void formatAddress_data()
    {
        QTest::addColumn<Columns>("values");
        QTest::addColumn<QString>("text");
        QTest::newRow("all") << Columns{{"data4", "S"},  {"data7", "C"},  {"data8", "R"},
                                        {"data9", "P"},  {"data10", "N"}, {"data1", "whole"},
                                        {"data11", "NN"}}
                             << "S\nC, R P\nN";
        QTest::newRow("postal only") << Columns{{"data9", "12345"}} << "";
        QTest::newRow("city and postal") << Columns{{"data7", "C"}, {"data9", "P"}} << "C, P";
        QTest::newRow("city alone") << Columns{{"data7", "C"}} << "C";
        QTest::newRow("street and region")
            << Columns{{"data4", "S"}, {"data8", "R"}, {"data9", "P"}} << "S\n R P";
        QTest::newRow("region only") << Columns{{"data8", "R"}} << "R";
        QTest::newRow("country only") << Columns{{"data10", "N"}} << "N";
        QTest::newRow("street and country") << Columns{{"data4", "S"}, {"data10", "N"}} << "S\nN";
        QTest::newRow("nothing") << Columns{} << "";
    }
    void formatAddress()
    {
        QFETCH(Columns, values);
        QFETCH(QString, text);
        QCOMPARE(::formatAddress(entityFromColumns(values)), text);
    }

    void photoDigest_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("digest");
        QTest::newRow("empty") << QByteArray() << "1B2M2Y8AsgTpgAmY7PhCfg==";
        QTest::newRow("abc") << QByteArray("abc") << "kAFQmDzST7DWlj99KOF/cg==";
        // The binary row computes its expectation with Qt's MD5 and Base64, so photoDigest must
        // agree with them on bytes including zero and 0xff; every digest must also be 24
        // characters long.
        QTest::newRow("binary") << QByteArray("\0\xff\x10", 3)
                                << QString::fromLatin1(
                                       QCryptographicHash::hash(QByteArray("\0\xff\x10", 3),
                                                                QCryptographicHash::Md5)
                                           .toBase64());
    }
    void photoDigest()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, digest);
        QCOMPARE(::photoDigest(bytes), digest);
        QCOMPARE(::photoDigest(bytes).size(), 24);
    }

    // Only codes 2, 12, 1 and 3 rank, at 10, 20, 30 and 40; every other code, text that is not a
    // number, and a missing value rank 100. Numeric text such as "2" ranks like the number.
    void phoneRank_data()
    {
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<int>("rank");
        QTest::newRow("mobile") << QVariant(2) << 10;
        QTest::newRow("mobile as text") << QVariant("2") << 10;
        QTest::newRow("main") << QVariant(12) << 20;
        QTest::newRow("home") << QVariant(1) << 30;
        QTest::newRow("work") << QVariant(3) << 40;
        QTest::newRow("work fax") << QVariant(4) << 100;
        QTest::newRow("isdn") << QVariant(11) << 100;
        QTest::newRow("gap") << QVariant(7) << 100;
        QTest::newRow("other") << QVariant(0) << 100;
        QTest::newRow("other fax") << QVariant(13) << 100;
        QTest::newRow("text") << QVariant("mobile") << 100;
        QTest::newRow("absent") << QVariant() << 100;
    }
    void phoneRank()
    {
        QFETCH(QVariant, code);
        QFETCH(int, rank);
        Entity phone;
        // The "absent" row leaves data2 unset instead of storing an invalid QVariant in it.
        if (code.isValid())
            phone.setValue("data2", code);
        QCOMPARE(::phoneRank(phone), rank);
    }

    void phonesSortByRank()
    {
        // Ranks: "w" 40, "o" 100 without a code, "h" 30 from text "1", "m" 10 and "n" 20, so
        // phoneLessThan must put them in ascending rank order.
        QList<Entity> phones{entity({{1, "w"}, {2, 3}}), entity({{1, "o"}}),
                             entity({{1, "h"}, {2, "1"}}), entity({{1, "m"}, {2, 2}}),
                             entity({{1, "n"}, {2, 12}})};
        std::sort(phones.begin(), phones.end(), phoneLessThan);
        QStringList order;
        for (const Entity &p : phones)
            order << p.text("data1");
        QCOMPARE(order, (QStringList{"m", "n", "h", "w", "o"}));
    }

    void contactsSortByCodeUnits()
    {
        // contactLessThan compares full names by UTF-16 code units: the empty name comes first,
        // capitals come before lower case, and "Ä" sorts after every ASCII letter.
        QList<Contact> list{Contact(1, "", "bob"), Contact(2, "", "Bob"), Contact(3, "", "Ängel"),
                            Contact(4, "", "Zed"), Contact(5, "", "")};
        std::sort(list.begin(), list.end(), contactLessThan);
        QStringList names;
        for (const Contact &c : list)
            names << c.full_name;
        QCOMPARE(names, (QStringList{"", "Bob", "Zed", "bob", "Ängel"}));
    }

    void entityValueAccess()
    {
        // Reading a missing column gives an invalid value and an empty text without creating the
        // column; code() reads numeric text as a number and anything else as 0.
        Entity e(5, "src");
        QVERIFY(!e.value("data1").isValid());
        QVERIFY(!e.hasValue("data1")); // reading never inserts
        QCOMPARE(e.text("data1"), QString());
        e.setValue("data2", 2);
        QCOMPARE(e.text("data2"), QStringLiteral("2"));
        QCOMPARE(e.code("data2"), 2);
        e.setValue("data2", "x");
        QCOMPARE(e.code("data2"), 0);

        // A copy changed afterwards keeps every field apart from the original.
        Contact c(7, "s7", "Ann");
        c.entities[pim::ENTITY_PHONE].append(e);
        Contact copy = c;
        QCOMPARE(copy, c);
        copy.entities[pim::ENTITY_PHONE][0].setValue("data1", "555");
        copy.full_name = "Bea";
        QCOMPARE(c.full_name, QStringLiteral("Ann"));
        QVERIFY(!c.entities[pim::ENTITY_PHONE][0].hasValue("data1"));
        QVERIFY(copy != c);
        // A default Contact has id 0 and no entities of any kind.
        QCOMPARE(Contact().entitiesOf(pim::ENTITY_PHONE), QList<Entity>());
        QCOMPARE(ContactGroup(3, "Family").name, QStringLiteral("Family"));
        QCOMPARE(Contact()._id, 0);
    }

    void entityColumnsPerKind()
    {
        // Each kind lists only its own columns, in ascending order with gaps: the photo list has
        // only data4 and data15, the IM list skips data4, and the organization list skips data8.
        // Codes without a kind, such as 0 and 14, give an empty list.
        QCOMPARE(pim::entityColumns(pim::ENTITY_PHOTO), (QStringList{"data4", "data15"}));
        QCOMPARE(pim::entityColumns(pim::ENTITY_IM),
                 (QStringList{"data1", "data2", "data3", "data5", "data6"}));
        QCOMPARE(
            pim::entityColumns(pim::ENTITY_ORGANIZATION),
            (QStringList{"data1", "data2", "data3", "data4", "data5", "data6", "data7", "data9"}));
        QCOMPARE(pim::entityColumns(pim::ENTITY_ADDRESS).size(), 11);
        QCOMPARE(pim::entityColumns(pim::ENTITY_NAME).size(), 8);
        QCOMPARE(pim::entityColumns(14), QStringList());
        QCOMPARE(pim::entityColumns(0), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestContact)
#include "tst_contact.moc"
