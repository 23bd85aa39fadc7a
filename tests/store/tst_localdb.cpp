/*
 * Exercises LocalDb, the SQLite contact store, through a TempDb fixture that holds a fresh
 * database. The tests cover the schema of the template, creation and open failures, file-name
 * rules, the columns each entity kind stores, deletions, listing and search, exact name lookup,
 * merging, job transactions, groups, and opening a file of an earlier version. Most tests write
 * through LocalDb and then read back through a separate Sqlite3DB connection or t.scalar, so that
 * what is checked is what reached the file. The anonymous-namespace helpers build repeatable photo
 * bytes, entities with every column filled, and a trigger that makes chosen inserts fail. Tests
 * that change permissions, resource limits or signal handling restore them before checking
 * results.
 */
#include "platform/platform.h"
#include "store/localdb.h"
#include "tests/support/builders.h"
#include "tests/support/english.h"
#include "tests/support/storefixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {
// Fills size bytes from a 32-bit xorshift sequence started from a fixed value plus seed. Each byte
// is the low 8 bits of the state, so one seed always gives the same bytes and different seeds give
// different photos.
QByteArray photoBytes(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u + quint32(seed);
    for (char &b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = char(x);
    }
    return bytes;
}

// Gives an empty array when the file cannot be opened, so a comparison with earlier contents fails
// instead of throwing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps the order listContacts returned, so comparisons also check the sort order.
QStringList names(const QList<Contact> &contacts)
{
    QStringList l;
    for (const Contact &c : contacts)
        l << c.full_name;
    return l;
}

// The first column of every row of a query, read through a connection of its own.
QStringList firstColumn(const TempDb &t, const QString &query)
{
    // A connection separate from t.db, so the rows seen are those in the file, not LocalDb's
    // state.
    Sqlite3DB raw;
    raw.openThrow(t.path, SQLITE_OPEN_READWRITE);
    Sqlite3Cursor cursor = raw.queryThrow(query);
    QStringList texts;
    while (cursor.moveNext())
        texts << cursor.getText(0);
    return texts;
}

// An entity whose columns data1 … data15 each hold a value of their own (bytes in data15), so
// that a value written to the wrong column, or a column written that the kind does not own, shows.
Entity everyColumnFilled(const QString &tag)
{
    // Id 0, so insertEntity assigns a new row id; src_id is "item-<tag>". For the tag "other",
    // data3 holds "other 3".
    Entity e(0, "item-" + tag);
    for (int n = 1; n <= 14; ++n)
        e.setValue(QStringLiteral("data%1").arg(n), QStringLiteral("%1 %2").arg(tag).arg(n));
    // The leading zero byte and the 0xff byte, which never occurs in UTF-8, make data15 differ if
    // it were stored or read back as text.
    e.setValue(QStringLiteral("data15"), QByteArray::fromHex("00ff20") + tag.toUtf8());
    return e;
}

// Checks that the stored entity `written` of `type` holds exactly the kind's `columns`, as
// written (a photo's data4 as the digest of its bytes), and that no other column of its row was
// touched.
void checkStoredEntity(const TempDb &t, qint64 contactId, int type, const QList<int> &columns,
                       const Entity &written)
{
    // Each test contact gets one entity of the kind, so exactly one must come back, with the same
    // id and src_id.
    const QList<Entity> stored = t.db->readContact(contactId).entitiesOf(type);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0]._id, written._id);
    QCOMPARE(stored[0].src_id, written.src_id);
    // The keys are sorted as text, so for an address they run data1, data10, data11, data2 …,
    // which is the order values.keys() is compared in.
    QStringList keys;
    for (int n : columns)
        keys << QStringLiteral("data%1").arg(n);
    keys.sort();
    QCOMPARE(stored[0].values.keys(), keys);
    for (int n : columns) {
        const QString column = QStringLiteral("data%1").arg(n);
        // data15 is compared as bytes. A photo's data4 must be the digest of the written bytes,
        // not the "<tag> 4" text that was written, because the store computes it.
        if (n == 15)
            QCOMPARE(stored[0].value(column).toByteArray(), written.value(column).toByteArray());
        else if (type == pim::ENTITY_PHOTO && n == 4)
            QCOMPARE(stored[0].text(column), photoDigest(written.value("data15").toByteArray()));
        else
            QCOMPARE(stored[0].text(column), written.text(column));
    }

    // The second pass reads the raw row: its owner and type, and that each column the kind does
    // not own kept the schema default ('' for data1 … data14, NULL for data15).
    Sqlite3DB raw;
    raw.openThrow(t.path, SQLITE_OPEN_READWRITE);
    Sqlite3Sql sql("select * from data where _id=?");
    Sqlite3Cursor row = raw.queryThrow(sql.addInt64Param(written._id));
    QVERIFY(row.moveNext());
    QCOMPARE(row.getInt64("contact_id"), contactId);
    QCOMPARE(row.getInt("type"), type);
    for (int n = 1; n <= 14; ++n) {
        if (!columns.contains(n))
            QCOMPARE(row.getText(QStringLiteral("data%1").arg(n)), QString()); // the default ''
    }
    if (!columns.contains(15))
        QVERIFY(row.isNull(row.columnIndex("data15")));
}

// Makes inserts of data rows whose data1 is "boom" fail, as a full disk or a broken file would
// fail a write in the middle of a merge.
void armFailure(const TempDb &t)
{
    // raise(abort) backs out only the failing statement. Whatever earlier rows of the same merge
    // are undone in the tests below is LocalDb's own doing. The message is what the tests look for
    // in what().
    t.execute("create trigger refuse before insert on data when new.data1='boom' "
              "begin select raise(abort, 'refused by the test fixture'); end");
}
} // namespace

class TestLocalDb : public QObject
{
    Q_OBJECT
private slots:
    // The reasons compared below are English texts, so the English translation is installed once
    // before any test.
    void initTestCase() { QVERIFY(installEnglish()); }

    void templateHoldsExactlyTheSchema()
    {
        TempDb t;
        Sqlite3DB raw; // not through LocalDb, which adds the name index when it opens
        raw.openThrow(t.path, SQLITE_OPEN_READWRITE);
        Sqlite3Cursor page = raw.queryThrow("pragma page_size");
        QVERIFY(page.moveNext());
        QCOMPARE(page.getInt(0), 1024);
        Sqlite3Cursor encoding = raw.queryThrow("pragma encoding");
        QVERIFY(encoding.moveNext());
        QCOMPARE(encoding.getText(0), QStringLiteral("UTF-8"));

        QStringList objects;
        Sqlite3Cursor master =
            raw.queryThrow("select type, name, tbl_name from sqlite_master order by name");
        while (master.moveNext())
            objects << master.getText(0) + ' ' + master.getText(1) + ' ' + master.getText(2);
        // sqlite_sequence exists because a table of the template uses AUTOINCREMENT. The
        // name-index names are listed in sort order because the query orders by name.
        QCOMPARE(objects, (QStringList{"table contact contact", "table contact_group contact_group",
                                       "table data data", "index index_contacts_full_name contact",
                                       "index index_contacts_src_id contact",
                                       "index index_data_contact data",
                                       "index index_data_data data", "index index_data_src_id data",
                                       "table sqlite_sequence sqlite_sequence"}));
        // An empty sqlite_sequence means the ids in a fresh TempDb start at 1, which
        // deletionsTouchOnlyTheirRows and databaseOfAnEarlierVersion depend on.
        for (const char *table : {"contact", "contact_group", "data", "sqlite_sequence"})
            QCOMPARE(t.scalar(QStringLiteral("select count(*) from %1").arg(table)), 0);

        QStringList columns;
        Sqlite3Cursor info = raw.queryThrow("pragma table_info(data)");
        while (info.moveNext())
            columns << QStringLiteral("%1 %2 %3 %4")
                           .arg(info.getText("name"), info.getText("type"))
                           .arg(info.getInt("notnull"))
                           .arg(info.getText("dflt_value"));
        // There are 19 columns: _id, type, contact_id and src_id, plus data1 … data15. data1 to
        // data14 are TEXT with the default '' and data15 is a BLOB with no default, which is what
        // checkStoredEntity expects of untouched columns.
        QCOMPARE(columns.size(), 19);
        QCOMPARE(columns.mid(0, 5),
                 (QStringList{"_id INTEGER 1 ", "type INTEGER 1 ", "contact_id INTEGER 1 ",
                              "src_id TEXT 0 ", "data1 TEXT 0 ''"}));
        QCOMPARE(columns[17], QStringLiteral("data14 TEXT 0 ''"));
        QCOMPARE(columns[18], QStringLiteral("data15 BLOB 0 "));

        Sqlite3Cursor index = raw.queryThrow("pragma index_info(index_data_contact)");
        QStringList indexed;
        while (index.moveNext())
            indexed << index.getText("name");
        // Column order matters: the index serves lookups by contact, and by contact and type
        // together.
        QCOMPARE(indexed, (QStringList{"contact_id", "type"}));
    }

    void createFromTemplate()
    {
        TempDb t;
        // With the User flags masked out, only the owner's read and write bits remain: no group or
        // other access and no execute bit.
        QCOMPARE(QFileInfo(t.path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        Contact c = person("Ann", "Lee");
        t.db->insertContact(c);
        QVERIFY(t.db->isOpen());
        t.db->createFromTemplate(); // over an open database with rows: a fresh, empty file
        // createFromTemplate leaves the database closed. The next call opens the new file, where
        // the earlier contact's id finds nothing.
        QVERIFY(!t.db->isOpen());
        QCOMPARE(t.db->readContact(c._id)._id, 0);

        // A file at the path that is not a database is replaced, not reported: listGroups
        // succeeding on the new file shows it opens.
        QFile::remove(t.path);
        QFile junk(t.path);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a database at all");
        junk.close();
        t.db->createFromTemplate();
        QCOMPARE(t.db->listGroups(), QList<ContactGroup>());
    }

    void templateCopyFailureIsReported()
    {
        QTemporaryDir dir;
        const QString notAFolder = dir.filePath("plain-file");
        QFile f(notAFolder);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The parent of the path is a plain file, so no file can be made beneath it and the
        // template copy must fail.
        LocalDb db(notAFolder + "/contacts.db", std::make_shared<LocalDbCombineRule>());
        try {
            db.createFromTemplate();
            QFAIL("created");
        } catch (const std::runtime_error &e) {
            QVERIFY2(what(e).contains(notAFolder + "/contacts.db"), e.what());
            // More than 30 characters beyond the folder path means the message carries a reason as
            // well as the path.
            QVERIFY2(what(e).size() > notAFolder.size() + 30, e.what()); // carries the reason
        }
    }

    void openFailuresAreActionable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing"
                                 << "the file does not exist";
        QTest::newRow("not a database") << "text"
                                        << "file is not a database";
        QTest::newRow("another program's database") << "foreign"
                                                    << "not a contact database";
        QTest::newRow("another program's database, read-only") << "foreign read-only"
                                                               << "not a contact database";
    }
    void openFailuresAreActionable()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("contacts.db");
        // "missing" creates nothing. "text" writes 1900 bytes (19 per line pair, 100 times) of
        // comma-separated text. "foreign" makes a valid SQLite file whose only table is notes.
        if (kind == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("Name,Phone\nAnn,555\n").repeated(100));
        } else if (kind.startsWith("foreign")) {
            Sqlite3DB other;
            other.openThrow(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            other.executeThrow("create table notes(body text)");
        }
        if (kind.endsWith("read-only"))
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        // When permission bits do not restrict this process, a read-only row could not fail to
        // open for the right reason, so it is skipped instead.
        ObeyFilePermissions asUser;
        if (kind.endsWith("read-only") && !asUser.active())
            QSKIP("cannot make file permissions apply to this process");
        LocalDb db(path, std::make_shared<LocalDbCombineRule>());
        try {
            // listContacts triggers the lazy open. Each failure must name both the path and the
            // reason, and leave the database closed.
            db.listContacts(0, QString());
            QFAIL("opened");
        } catch (const std::exception &e) {
            QVERIFY2(what(e).contains(path), e.what());
            QVERIFY2(what(e).contains(reason), e.what());
        }
        QVERIFY(!db.isOpen());
    }

    void readOnlyDatabasesAreReadable_data()
    {
        QTest::addColumn<bool>("protectFile");
        QTest::addColumn<bool>("protectFolder");
        QTest::newRow("write-protected file") << true << false;
        QTest::newRow("write-protected folder") << false << true;
        QTest::newRow("both") << true << true;
        QTest::newRow("neither") << false << false;
    }

    void readOnlyDatabasesAreReadable()
    {
        // A database on a read-only medium, or write-protected, is opened for reading only: it
        // is listed and searched, it is not changed (not even by the name index, made for
        // databases of earlier versions on opening), and a write fails with SQLite's reason.
        QFETCH(bool, protectFile);
        QFETCH(bool, protectFolder);
        TempDb t;
        Contact ann = person("Ann", "Lee", {{pim::ENTITY_PHONE, {entity({{1, "555-0101"}})}}});
        t.db->insertContact(ann);
        // insertContact stores only the contact row, so the phone that the "0101" search below
        // must find is inserted on its own.
        t.db->insertEntity(ann._id, pim::ENTITY_PHONE, ann.entities[pim::ENTITY_PHONE][0]);
        t.db->close();
        // Dropping the name index makes the file look like one of an earlier version. Whether
        // opening adds the index back then shows whether LocalDb wrote to the file. The bytes are
        // taken after this step.
        t.execute("drop index if exists index_contacts_full_name_nocase");
        const QByteArray before = readFile(t.path);
        if (protectFile)
            QVERIFY(QFile::setPermissions(t.path, QFile::ReadOwner));
        if (protectFolder)
            QVERIFY(QFile::setPermissions(t.dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        const bool readOnly = protectFile || protectFolder;
        {
            ObeyFilePermissions asUser;
            if (readOnly && !asUser.active())
                QSKIP("cannot make file permissions apply to this process");
            LocalDb db(t.path, std::make_shared<LocalDbCombineRule>());
            // isWritable is checked before and after the reads: reading must not change it.
            QCOMPARE(db.isWritable(), !readOnly);
            QCOMPARE(names(db.listContacts(0, QString())), QStringList{"Ann Lee"});
            QCOMPARE(names(db.listContacts(0, "0101")), QStringList{"Ann Lee"});
            QCOMPARE(db.readContact(ann._id).full_name, QStringLiteral("Ann Lee"));
            QCOMPARE(db.isWritable(), !readOnly);
            Contact bob = person("Bob", "Stone");
            if (readOnly) {
                try {
                    db.insertContact(bob);
                    QFAIL("written");
                } catch (const Sqlite3Exception &e) {
                    QVERIFY2(what(e).contains("readonly"), e.what());
                }
            }
        }
        // Permissions are given back before the checks, so t.scalar can open the file read-write
        // whether or not the test got this far.
        QVERIFY(QFile::setPermissions(t.dir.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::setPermissions(t.path, QFile::ReadOwner | QFile::WriteOwner));
        // The index is added only when the database could be written at the time it was opened.
        QCOMPARE(t.scalar("select count(*) from sqlite_master where "
                          "name='index_contacts_full_name_nocase'"),
                 readOnly ? 0 : 1);
        // A byte-for-byte comparison: opening and reading a read-only file changed nothing in it.
        if (readOnly)
            QCOMPARE(readFile(t.path), before);
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem"); // English text, empty when the name is fine

        const QString fine;
        const QString forbidden("Invalid Local Database name(can't contain \\ / : * ? \" < > |).");
        const QString control("Invalid Local Database name(can't contain line breaks, tabs or "
                              "other control characters).");
        const QString dot("Invalid Local Database name(can't start with \".\": such a file is "
                          "hidden, and the Local Database would not be listed).");
        const QString tooLong("Invalid Local Database name(too long for a file name).");
        QTest::newRow("plain") << "Ann's iPhone-backup.db" << fine;
        QTest::newRow("spaces and dots inside") << " my . book.db" << fine;
        QTest::newRow("not Latin") << "Телефон 電話 📱.db" << fine;
        QTest::newRow("leading dot") << ".hidden-backup.db" << dot;
        QTest::newRow("only the extension") << ".db" << dot;
        // "..db" also starts with a dot, so it falls under the hidden-file rule rather than being
        // treated as a folder name.
        QTest::newRow("parent folder") << "..db" << dot;
        QTest::newRow("slash") << "a/b.db" << forbidden;
        QTest::newRow("colon") << "a:b.db" << forbidden;
        QTest::newRow("newline") << "Ann\nLee.db" << control;
        QTest::newRow("tab") << "Ann\tLee.db" << control;
        QTest::newRow("NUL") << QString("Ann") + QChar(0) + ".db" << control;
        QTest::newRow("DEL") << "Ann\x7f.db" << control;
        QTest::newRow("C1 control") << QString("Ann") + QChar(0x85) + ".db" << control;
        QTest::newRow("line separator") << QString("Ann") + QChar(0x2028) + ".db" << control;
        // SQLite's journal "<name>-journal" must fit in a file name of 255 bytes too.
        QTest::newRow("247 bytes") << QString(244, 'a') + ".db" << fine;
        QTest::newRow("248 bytes") << QString(245, 'a') + ".db" << tooLong;
        // é takes two bytes in UTF-8: 121 × 2 + 5 = 247 bytes fits, while 122 × 2 + 4 = 248 does
        // not. The limit counts bytes, not characters.
        QTest::newRow("247 bytes, two-byte letters") << QString(121, QChar(0xe9)) + "ab.db" << fine;
        QTest::newRow("248 bytes, two-byte letters")
            << QString(122, QChar(0xe9)) + "a.db" << tooLong;
    }

    void fileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, problem);
        QCOMPARE(LocalDb::fileNameProblem(name), problem);
    }

    void fileNamesFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << "Ann's iPhone"
                               << "Ann's iPhone-backup.db";
        QTest::newRow("hidden") << ".hidden"
                                << "hidden-backup.db";
        // Leading dots are removed even when nothing is left, and even after a removed control
        // character ("\n..x" gives "x"). Dots inside the name are kept.
        QTest::newRow("dots only") << "..."
                                   << "-backup.db";
        QTest::newRow("dot after a control") << "\n..x"
                                             << "x-backup.db";
        QTest::newRow("dots inside stay") << "a.b."
                                          << "a.b.-backup.db";
        QTest::newRow("line breaks") << "Ann\r\nLee\t"
                                     << "AnnLee-backup.db";
        QTest::newRow("forbidden") << "a/b\\c:d*e?f\"g<h>i|j"
                                   << "a-b-c-d-e-f-g-h-i-j-backup.db";
        QTest::newRow("empty") << ""
                               << "-backup.db";
        // Text is cut so that the name with its suffix stays within 247 bytes: 237 + 10 for "a";
        // 118 × 2 + 10 = 246 for é, since 119 would make 248; 59 × 4 + 10 = 246 for the emoji.
        QTest::newRow("too long") << QString(300, 'a') << QString(237, 'a') + "-backup.db";
        QTest::newRow("too long, two-byte letters")
            << QString(200, QChar(0xe9)) << QString(118, QChar(0xe9)) + "-backup.db";
        // 4 bytes each and two UTF-16 units: never cut in half.
        QTest::newRow("too long, emoji")
            << QString("📱").repeated(100) << QString("📱").repeated(59) + "-backup.db";
    }

    void fileNamesFromText()
    {
        // The name made from a phone's name is one the database picker accepts.
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Each made name must also pass fileNameProblem, so the two functions cannot disagree.
        const QString name = LocalDb::fileNameFrom(text, "-backup.db");
        QCOMPARE(name, expected);
        QCOMPARE(LocalDb::fileNameProblem(name), QString());
    }

    void opensLazily()
    {
        TempDb t;
        // Building TempDb does not open the file; the first call that needs it does, and so does
        // the first call after close().
        QVERIFY(!t.db->isOpen());
        t.db->listGroups();
        QVERIFY(t.db->isOpen());
        t.db->close();
        QVERIFY(!t.db->isOpen());
        Contact c = person("Ann", "Lee");
        t.db->insertContact(c); // opens again
        QVERIFY(c._id > 0);
    }

    void entitiesRoundTrip_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Columns>("values");
        QTest::addColumn<Columns>("expected"); // every stored column, as read back

        const QString longText(100000, QChar(0x4E2D));
        // Each kind reads back its own columns, with '' for those not given. Columns the kind does
        // not own are dropped: here the name's data9 and the phone's data5.
        QTest::newRow("name") << 1 << Columns{{"data1", "Dr. 王 小明"}, {"data2", "小明"},
                                              {"data3", "王"},          {"data5", "Dr."},
                                              {"data7", "Xiǎomíng"},    {"data9", "x"}}
                              << Columns{{"data1", "Dr. 王 小明"}, {"data2", "小明"},
                                         {"data3", "王"},          {"data4", ""},
                                         {"data5", "Dr."},         {"data6", ""},
                                         {"data7", "Xiǎomíng"},    {"data8", ""}};
        // A code given as the number 2 comes back as the text "2".
        QTest::newRow("phone, code as number")
            << 3 << Columns{{"data1", "+47 555 01 234"}, {"data2", 2}, {"data5", "dropped"}}
            << Columns{{"data1", "+47 555 01 234"}, {"data2", "2"}, {"data3", ""}};
        QTest::newRow("e-mail emoji")
            << 4 << Columns{{"data1", "😀@例え.jp"}, {"data3", "💼"}}
            << Columns{{"data1", "😀@例え.jp"}, {"data2", ""}, {"data3", "💼"}};
        QTest::newRow("event") << 6 << Columns{{"data1", "1980-05-17T00:00:00"}, {"data2", 3}}
                               << Columns{{"data1", "1980-05-17T00:00:00"},
                                          {"data2", "3"},
                                          {"data3", ""}};
        QTest::newRow("im") << 8
                            << Columns{{"data1", "ann"},
                                       {"data2", 1},
                                       {"data5", 4},
                                       {"data6", "Wire"},
                                       {"data4", "dropped"}}
                            << Columns{{"data1", "ann"},
                                       {"data2", "1"},
                                       {"data3", ""},
                                       {"data5", "4"},
                                       {"data6", "Wire"}};
        QTest::newRow("note, long rtl and empty lines")
            << 9 << Columns{{"data1", "שלום\n\nعالم " + longText}}
            << Columns{{"data1", "שלום\n\nعالم " + longText}};
        QTest::newRow("organization")
            << 10
            << Columns{{"data1", "Acme"},
                       {"data4", "CTO"},
                       {"data5", "R&D"},
                       {"data9", "kept"},
                       {"data8", "dropped"}}
            << Columns{{"data1", "Acme"}, {"data2", ""}, {"data3", ""}, {"data4", "CTO"},
                       {"data5", "R&D"},  {"data6", ""}, {"data7", ""}, {"data9", "kept"}};
        Columns address;
        for (int n = 1; n <= 11; ++n)
            address.insert(QStringLiteral("data%1").arg(n), QStringLiteral("a%1").arg(n));
        QTest::newRow("address, all eleven columns") << 12 << address << address;
        QTest::newRow("empty values") << 13 << Columns{{"data1", ""}, {"data2", ""}}
                                      << Columns{{"data1", ""}, {"data2", ""}, {"data3", ""}};
        // 5 MB plus 3 bytes. The stale data4 given here is replaced by the digest of the bytes.
        const QByteArray photo = photoBytes(5 * 1024 * 1024 + 3, 1);
        QTest::newRow("photo of 5 MB, digest recomputed")
            << 2 << Columns{{"data4", "stale digest"}, {"data15", photo}}
            << Columns{{"data4", photoDigest(photo)}, {"data15", photo}};
    }
    void entitiesRoundTrip()
    {
        QFETCH(int, type);
        QFETCH(Columns, values);
        QFETCH(Columns, expected);
        TempDb t;
        // The contact's own name carries a ZWJ emoji sequence and letters with diacritics, so it
        // is checked as well.
        Contact c(0, "rec-1", "👩‍🔬 Zoë Ångström");
        t.db->insertContact(c);
        Entity e = entityFromColumns(values, "item-1");
        t.db->insertEntity(c._id, type, e);

        const Contact back = t.db->readContact(c._id);
        QCOMPARE(back.full_name, c.full_name);
        QCOMPARE(back.src_id, QStringLiteral("rec-1"));
        const QList<Entity> stored = back.entitiesOf(type);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0]._id, e._id);
        QCOMPARE(stored[0].src_id, QStringLiteral("item-1"));
        // The key lists must be equal, so both dropped columns and columns filled with '' show.
        QCOMPARE(stored[0].values.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (it.key() == "data15")
                QCOMPARE(stored[0].value(it.key()).toByteArray(), it->toByteArray());
            else
                QCOMPARE(stored[0].value(it.key()), QVariant(it->toString()));
        }
        // Listing reads the same rows the same way.
        const QList<Contact> listed = t.db->listContacts(0, QString());
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0], back);
    }

    // Every kind writes exactly its own columns and reads them back, when inserted and when
    // updated. A type code without a kind is refused with the reason, and nothing is written.
    void everyKindRoundTrips_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<int>>("columns"); // n of each "data<n>" the kind stores
        QTest::addColumn<QString>("error");      // what() of the refusal; empty when stored

        QTest::newRow("name") << pim::ENTITY_NAME << QList<int>{1, 2, 3, 4, 5, 6, 7, 8}
                              << QString();
        QTest::newRow("photo") << pim::ENTITY_PHOTO << QList<int>{4, 15} << QString();
        QTest::newRow("phone") << pim::ENTITY_PHONE << QList<int>{1, 2, 3} << QString();
        QTest::newRow("e-mail") << pim::ENTITY_EMAIL << QList<int>{1, 2, 3} << QString();
        QTest::newRow("nickname") << pim::ENTITY_NICKNAME << QList<int>{1, 2, 3} << QString();
        QTest::newRow("event") << pim::ENTITY_EVENT << QList<int>{1, 2, 3} << QString();
        QTest::newRow("group") << pim::ENTITY_GROUP << QList<int>{1, 2} << QString();
        QTest::newRow("im") << pim::ENTITY_IM << QList<int>{1, 2, 3, 5, 6} << QString();
        QTest::newRow("note") << pim::ENTITY_NOTE << QList<int>{1} << QString();
        QTest::newRow("organization")
            << pim::ENTITY_ORGANIZATION << QList<int>{1, 2, 3, 4, 5, 6, 7, 9} << QString();
        QTest::newRow("relation") << pim::ENTITY_RELATION << QList<int>{1, 2, 3} << QString();
        QTest::newRow("address") << pim::ENTITY_ADDRESS
                                 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} << QString();
        QTest::newRow("website") << pim::ENTITY_WEBSITE << QList<int>{1, 2, 3} << QString();
        // Codes with no kind: each must be refused by both insertEntity and updateEntity with the
        // same message.
        for (int code : {0, 14, 15, -1}) {
            QTest::addRow("unknown code %d", code)
                << code << QList<int>()
                << QStringLiteral(
                       "Unknown entity type code %1: there are no columns to store it in")
                       .arg(code);
        }
    }
    void everyKindRoundTrips()
    {
        QFETCH(int, type);
        QFETCH(QList<int>, columns);
        QFETCH(QString, error);
        TempDb t;
        // For an unknown code, both insert and update must throw the exact message. The entity's
        // _id must stay 0, and the one phone row must still read "3 555".
        if (!error.isEmpty()) {
            Contact c(0, "rec-1", "Ann Lee");
            t.db->insertContact(c);
            Entity e = everyColumnFilled("inserted");
            try {
                t.db->insertEntity(c._id, type, e);
                QFAIL("inserted");
            } catch (const std::exception &ex) {
                QCOMPARE(what(ex), error);
            }
            QCOMPARE(e._id, 0);
            Entity phone = entity({{1, "555"}});
            t.db->insertEntity(c._id, pim::ENTITY_PHONE, phone);
            // The update targets a real row id, so the refusal cannot be put down to a missing
            // row.
            e._id = phone._id;
            try {
                t.db->updateEntity(type, e);
                QFAIL("updated");
            } catch (const std::exception &ex) {
                QCOMPARE(what(ex), error);
            }
            QCOMPARE(firstColumn(t, "select type || ' ' || data1 from data"), QStringList{"3 555"});
            return;
        }
        Contact other(0, "rec-0", "Bob Stone"); // the first ids of each table go to another owner
        t.db->insertContact(other);
        Entity first = everyColumnFilled("other");
        t.db->insertEntity(other._id, type, first);
        Contact c(0, "rec-1", "Ann Lee");
        t.db->insertContact(c);

        Entity e = everyColumnFilled("inserted");
        t.db->insertEntity(c._id, type, e);
        // The second entity's id follows the other contact's, so an id mix-up between the two rows
        // would show.
        QVERIFY(e._id > first._id);
        checkStoredEntity(t, c._id, type, columns, e);
        // A failed QCOMPARE inside checkStoredEntity returns only from that helper, so the test
        // stops here explicitly.
        if (QTest::currentTestFailed())
            return;

        Entity changed = everyColumnFilled("updated");
        changed._id = e._id;
        t.db->updateEntity(type, changed);
        checkStoredEntity(t, c._id, type, columns, changed);
        if (QTest::currentTestFailed())
            return;
        checkStoredEntity(t, other._id, type, columns, first); // the other row kept its values
    }

    // Each deletion removes its own rows and nothing else.
    void deletionsTouchOnlyTheirRows_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("data");     // owner, type and text of each data row
        QTest::addColumn<QStringList>("contacts"); // full names
        QTest::addColumn<QStringList>("groups");

        const QStringList all{"Ann Lee 3 555-1", "Ann Lee 7 Club", "Bob Stone 3 555-2",
                              "Bob Stone 7 Club"};
        const QStringList people{"Ann Lee", "Bob Stone"};
        const QStringList groups{"Chess", "Club"};
        // The "none" row runs no operation and gives the baseline that every other row is compared
        // with.
        QTest::newRow("none") << "" << all << people << groups;
        QTest::newRow("contact") << "deleteContact"
                                 << QStringList{"Bob Stone 3 555-2", "Bob Stone 7 Club"}
                                 << QStringList{"Bob Stone"} << groups;
        QTest::newRow("entity") << "deleteEntity"
                                << QStringList{"Ann Lee 7 Club", "Bob Stone 3 555-2",
                                               "Bob Stone 7 Club"}
                                << people << groups;
        QTest::newRow("contact's groups")
            << "clearContactGroup"
            << QStringList{"Ann Lee 3 555-1", "Bob Stone 3 555-2", "Bob Stone 7 Club"} << people
            << groups;
        // Deleting a group removes its contact_group row but leaves the membership data rows in
        // place.
        QTest::newRow("group, memberships stay")
            << "deleteGroup" << all << people << QStringList{"Chess"};
    }
    void deletionsTouchOnlyTheirRows()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, data);
        QFETCH(QStringList, contacts);
        QFETCH(QStringList, groups);
        TempDb t;
        // Ids chosen so that each kind of id is 1 for Ann's rows and something else for Bob's: a
        // statement that compares the wrong id column hits the wrong rows.
        const qint64 club = t.db->groupIdForName("Club");
        t.db->groupIdForName("Chess");
        Contact ann = person("Ann", "Lee");
        t.db->insertContact(ann);
        Entity annPhone = entity({{1, "555-1"}});
        t.db->insertEntity(ann._id, pim::ENTITY_PHONE, annPhone);
        t.db->setContactGroup(ann._id, club, "Club");
        Contact bob = person("Bob", "Stone");
        t.db->insertContact(bob);
        Entity bobPhone = entity({{1, "555-2"}});
        t.db->insertEntity(bob._id, pim::ENTITY_PHONE, bobPhone);
        t.db->setContactGroup(bob._id, club, "Club");
        QCOMPARE(ann._id, 1);
        QCOMPARE(annPhone._id, 1);
        QCOMPARE(club, 1);

        if (operation == "deleteContact")
            t.db->deleteContact(ann._id);
        else if (operation == "deleteEntity")
            t.db->deleteEntity(annPhone._id);
        else if (operation == "clearContactGroup")
            t.db->clearContactGroup(ann._id);
        else if (operation == "deleteGroup")
            t.db->deleteGroup(club);
        t.db->close();

        // The left join shows "nobody" for a data row whose contact is gone. Group rows (type 7)
        // show data2, the group name, because data1 holds the group's id.
        QCOMPARE(firstColumn(t, "select ifnull(c.full_name, 'nobody') || ' ' || d.type || ' ' || "
                                "case when d.type=7 then d.data2 else d.data1 end "
                                "from data as d left join contact as c on c._id=d.contact_id "
                                "order by d._id"),
                 data);
        QCOMPARE(firstColumn(t, "select full_name from contact order by _id"), contacts);
        QCOMPARE(firstColumn(t, "select name from contact_group order by name"), groups);
    }

    void readingAndWritingContacts()
    {
        TempDb t;
        // An unknown id gives a default Contact, not an exception.
        QCOMPARE(t.db->readContact(42), Contact());
        Contact bare(0, "b", "No Data");
        t.db->insertContact(bare);
        QCOMPARE(t.db->readContact(bare._id), bare);         // readable without entities …
        QVERIFY(t.db->listContacts(0, QString()).isEmpty()); // … but never listed
        QCOMPARE(t.db->countContacts(), 0);                  // nor counted

        Contact ann = person("Ann", "Lee");
        t.db->insertContact(ann);
        Entity phone = entity({{1, "555"}, {2, 2}});
        t.db->insertEntity(ann._id, pim::ENTITY_PHONE, phone);
        QCOMPARE(t.db->countContacts(), 1);
        ann.full_name = "Ann B. Lee";
        ann.src_id = "s2";
        t.db->updateContact(ann);
        phone.src_id = "p2";
        phone.setValue("data1", "556");
        phone.setValue("data3", "Boat");
        // updateEntity rewrites src_id and adds data3, which the phone did not have before.
        t.db->updateEntity(pim::ENTITY_PHONE, phone);
        Contact back = t.db->readContact(ann._id);
        QCOMPARE(back.full_name, QStringLiteral("Ann B. Lee"));
        QCOMPARE(back.src_id, QStringLiteral("s2"));
        QCOMPARE(back.entitiesOf(pim::ENTITY_PHONE)[0].text("data1"), QStringLiteral("556"));
        QCOMPARE(back.entitiesOf(pim::ENTITY_PHONE)[0].src_id, QStringLiteral("p2"));
        QCOMPARE(back.entitiesOf(pim::ENTITY_PHONE)[0].text("data3"), QStringLiteral("Boat"));

        // These two calls change only the src ids; the rest of each row stays as it was.
        t.db->setContactSrcId(ann._id, "dev-9");
        t.db->setEntitySrcId(phone._id, "dev-9/1");
        back = t.db->readContact(ann._id);
        QCOMPARE(back.src_id, QStringLiteral("dev-9"));
        QCOMPARE(back.entitiesOf(pim::ENTITY_PHONE)[0].src_id, QStringLiteral("dev-9/1"));

        t.db->deleteEntity(phone._id);
        QVERIFY(t.db->readContact(ann._id).entitiesOf(pim::ENTITY_PHONE).isEmpty());
        Entity note = entity({{1, "n"}});
        t.db->insertEntity(ann._id, pim::ENTITY_NOTE, note);
        t.db->deleteContact(ann._id);
        QCOMPARE(t.db->readContact(ann._id)._id, 0);
        // Deleting the contact also removed its note row.
        QCOMPARE(
            t.scalar(QStringLiteral("select count(*) from data where contact_id=%1").arg(ann._id)),
            0);
    }

    void listingAndSearch()
    {
        TempDb t;
        // insertContact stores only the contact row, so each entity of the builder's map is
        // inserted after it.
        const auto add = [&t](Contact c) {
            t.db->insertContact(c);
            for (auto it = c.entities.begin(); it != c.entities.end(); ++it)
                for (Entity &e : it.value())
                    t.db->insertEntity(c._id, it.key(), e);
            return c._id;
        };
        add(person("zoe", "Adams",
                   {{pim::ENTITY_EMAIL, {entity({{1, "ZOE.ADAMS@EXAMPLE.ORG"}})}}}));
        const qint64 bob =
            add(person("Bob", "Stone", {{pim::ENTITY_PHONE, {entity({{1, "555-0101"}})}}}));
        add(person("Ängel", "Díaz", {{pim::ENTITY_NOTE, {entity({{1, "a_c"}})}}}));
        add(person("Abc", "Xyz", {{pim::ENTITY_PHOTO, {entity({{15, QByteArray("adams")}})}}}));

        // The order compares ASCII letters without case ("zoe" after "Bob"), and "Ängel" sorts
        // after every ASCII name.
        QCOMPARE(names(t.db->listContacts(0, QString())),
                 (QStringList{"Abc Xyz", "Bob Stone", "zoe Adams", "Ängel Díaz"}));
        // Search matches part of an entity's text, ignoring ASCII case.
        QCOMPARE(names(t.db->listContacts(0, "zoe.adams@example")), QStringList{"zoe Adams"});
        QCOMPARE(names(t.db->listContacts(0, "adams")), QStringList{"zoe Adams"}); // not the photo
        // In search, "_" matches any one character: "Abc Xyz" is found through "Abc", and "Ängel
        // Díaz" through its note.
        QCOMPARE(names(t.db->listContacts(0, "a_c")), (QStringList{"Abc Xyz", "Ängel Díaz"}));
        QCOMPARE(names(t.db->listContacts(0, "0101")), QStringList{"Bob Stone"});
        QVERIFY(t.db->listContacts(0, "nobody").isEmpty());
        const QList<Contact> found = t.db->listContacts(0, "stone");
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].entitiesOf(pim::ENTITY_PHONE).size(), 1); // with all its entities
        // "src-Bob" is the src_id the person builder gave, returned with the found contact.
        QCOMPARE(found[0].src_id, QStringLiteral("src-Bob"));

        const qint64 club = t.db->groupIdForName("Club");
        t.db->beginTransaction();
        t.db->setContactGroup(bob, club, "Club");
        t.db->endTransaction(true);
        // A group id limits the list to that group's members, and the search text applies within
        // it.
        QCOMPARE(names(t.db->listContacts(club, QString())), QStringList{"Bob Stone"});
        QCOMPARE(names(t.db->listContacts(club, "zoe")), QStringList());
        QCOMPARE(names(t.db->listContacts(club, "bob")), QStringList{"Bob Stone"});
        QVERIFY(t.db->listContacts(0, "Club").isEmpty()); // memberships are not searched
        // An id that names no group lists nothing, not everyone.
        QVERIFY(t.db->listContacts(club + 1, QString()).isEmpty());
    }

    void findByName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("looked");
        QTest::addColumn<bool>("found");
        QTest::newRow("same") << "Ann Lee"
                              << "Ann Lee" << true;
        // The name lookup compares case only for ASCII letters, so "Ängel" and "ängel" differ,
        // while "%", "_" and "\" stand only for themselves.
        QTest::newRow("ASCII case") << "Ann Lee"
                                    << "aNN lEE" << true;
        QTest::newRow("other case beyond ASCII") << "Ängel"
                                                 << "ängel" << false;
        QTest::newRow("percent is no wildcard") << "1000 Juice"
                                                << "100% Juice" << false;
        QTest::newRow("underscore is no wildcard") << "AxB"
                                                   << "A_B" << false;
        QTest::newRow("percent matches itself") << "100% Juice"
                                                << "100% juice" << true;
        QTest::newRow("backslash") << "C:\\Ann"
                                   << "c:\\ann" << true;
        QTest::newRow("prefix") << "Ann Leeds"
                                << "Ann Lee" << false;
        // An empty name matches nothing, not even a stored empty name.
        QTest::newRow("empty never matches") << ""
                                             << "" << false;
        QTest::newRow("cjk") << "王小明"
                             << "王小明" << true;
    }
    void findByName()
    {
        QFETCH(QString, stored);
        QFETCH(QString, looked);
        QFETCH(bool, found);
        TempDb t;
        // Another contact is stored first, so a lookup that returned any row would give the wrong
        // id.
        Contact other(0, "", "Someone Else");
        t.db->insertContact(other);
        Contact c(0, "", stored);
        t.db->insertContact(c);
        QCOMPARE(t.db->findContactIdByName(looked), found ? c._id : 0);
    }

    void mergeAddsThenRecognises()
    {
        TempDb t;
        Contact source =
            person("Ann", "Lee",
                   {{pim::ENTITY_PHONE, {entity({{1, "555"}, {2, 2}, {3, ""}}, "dev-p1")}},
                    {pim::ENTITY_EMAIL, {entity({{1, "ann@x.org"}, {2, 1}, {3, ""}})}}});
        source.entities[pim::ENTITY_NAME][0].src_id = "dev-n1";
        Contact target;
        bool merged = true;
        // For a new contact, merged is set to false. The returned map holds each written entity
        // with its new id: here name, phone and e-mail (kinds 1, 3 and 4).
        const EntityMap written = t.db->mergeContact(source, target, merged);
        QVERIFY(!merged);
        QVERIFY(target._id > 0);
        QCOMPARE(target.full_name, QStringLiteral("Ann Lee"));
        QCOMPARE(written.keys(), (QList<int>{1, 3, 4}));
        QVERIFY(written[pim::ENTITY_PHONE][0]._id > 0);

        const Contact stored = t.db->readContact(target._id);
        QCOMPARE(stored.src_id, QString()); // the source's identifiers are not kept
        QCOMPARE(stored.entitiesOf(pim::ENTITY_NAME).size(), 1);
        QCOMPARE(stored.entitiesOf(pim::ENTITY_NAME)[0].src_id, QString());
        QCOMPARE(stored.entitiesOf(pim::ENTITY_NAME)[0].text("data1"), QStringLiteral("Ann Lee"));
        QCOMPARE(stored.entitiesOf(pim::ENTITY_PHONE)[0].src_id, QString());

        // The same contact again, its name in other ASCII case: nothing new, nothing changed.
        const qint64 rows = t.scalar("select count(*) from data");
        // Only the ASCII case of the name changes, so the stored contact is recognised. Every
        // entity equals a stored one, so nothing is written.
        source.full_name = "ANN LEE";
        Contact again;
        const EntityMap none = t.db->mergeContact(source, again, merged);
        QVERIFY(merged);
        QCOMPARE(again._id, target._id);
        QVERIFY(none.isEmpty());
        QCOMPARE(t.scalar("select count(*) from data"), rows);
        QCOMPARE(t.scalar("select count(*) from contact"), 1);
        QCOMPARE(t.db->readContact(target._id), stored);
    }

    void unicodeSurvivesMerge()
    {
        TempDb t;
        const QByteArray photo = photoBytes(4 * 1024 * 1024, 7);
        // A 4 MB photo, a 50000-character note and a right-to-left mark in the nickname must come
        // back unchanged, and the photo's data4 must be its digest.
        Contact source = person("👨‍👩‍👧", "مريم",
                                {{pim::ENTITY_NOTE, {entity({{1, QString(50000, u'é')}})}},
                                 {pim::ENTITY_PHOTO, {entity({{15, photo}})}},
                                 {pim::ENTITY_NICKNAME, {entity({{1, "小明 \u200f"}})}}});
        Contact target;
        bool merged = false;
        t.db->mergeContact(source, target, merged);
        const Contact stored = t.db->readContact(target._id);
        QCOMPARE(stored.full_name, source.full_name);
        QCOMPARE(stored.entitiesOf(pim::ENTITY_PHOTO)[0].value("data15").toByteArray(), photo);
        QCOMPARE(stored.entitiesOf(pim::ENTITY_PHOTO)[0].text("data4"), photoDigest(photo));
        QCOMPARE(stored.entitiesOf(pim::ENTITY_NOTE)[0].text("data1"), QString(50000, u'é'));
        QCOMPARE(stored.entitiesOf(pim::ENTITY_NICKNAME)[0].text("data1"),
                 QStringLiteral("小明 \u200f"));
    }

    void contactsWithoutNameAreNeverDuplicates()
    {
        TempDb t;
        for (const char *company : {"Acme", "Globex"}) {
            // With an empty full name, the second merge cannot be matched to the first, so two
            // contacts are made.
            Contact source(0, "", "");
            source.entities[pim::ENTITY_ORGANIZATION] = {entity({{1, company}})};
            Contact target;
            bool merged = true;
            t.db->mergeContact(source, target, merged);
            QVERIFY(!merged);
        }
        QCOMPARE(t.scalar("select count(*) from contact"), 2);
        // Type 10 is the organization rows: one row for each of the two contacts.
        QCOMPARE(t.scalar("select count(distinct contact_id) from data where type=10"), 2);
    }

    // What a merge into a stored contact writes: the rows of the kind afterwards, in the order
    // stored, and how many entities the merge wrote.
    void mergeIntoStoredItems_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<Entity>>("stored");
        QTest::addColumn<QList<Entity>>("incoming");
        QTest::addColumn<QStringList>("rows"); // data1|data2|data3 (IM: data1|data5|data6|data2)
        QTest::addColumn<int>("written");

        const int phone = pim::ENTITY_PHONE;
        // Same number with another label: the stored row is updated, not duplicated.
        QTest::newRow("known number, new label: updated")
            << phone << QList<Entity>{entity({{1, "555"}, {2, 2}})}
            << QList<Entity>{entity({{1, "555"}, {2, 3}})} << QStringList{"555|3|"} << 1;
        // An incoming "2" as text and 2 as an int both equal the stored "2". The given data3 ""
        // equals the stored default, so nothing is written.
        QTest::newRow("known number, nothing new: nothing written")
            << phone << QList<Entity>{entity({{1, "555"}, {2, 2}})}
            << QList<Entity>{entity({{1, "555"}, {2, "2"}, {3, ""}}),
                             entity({{1, "555"}, {2, 2}, {3, ""}})}
            << QStringList{"555|2|"} << 0;
        QTest::newRow("a number twice in the incoming list is added once")
            << phone << QList<Entity>{}
            << QList<Entity>{entity({{1, "555"}, {2, 2}}), entity({{1, "555"}, {2, 2}})}
            << QStringList{"555|2|"} << 1;
        // The second matches the copy of the first, which is not stored yet: another row.
        QTest::newRow("a new number twice with two labels is added twice")
            << phone << QList<Entity>{}
            << QList<Entity>{entity({{1, "555"}, {2, 2}}), entity({{1, "555"}, {2, 3}})}
            << QStringList{"555|2|", "555|3|"} << 2;
        QTest::newRow("a stored number twice: the first is the one updated")
            << phone << QList<Entity>{entity({{1, "555"}, {2, 1}}), entity({{1, "555"}, {2, 2}})}
            << QList<Entity>{entity({{1, "555"}, {2, 3}})} << QStringList{"555|3|", "555|2|"} << 1;
        // Case and surrounding spaces make three new rows; only the last entity equals the stored
        // one.
        QTest::newRow("letter case and white space make another item")
            << int(pim::ENTITY_EMAIL) << QList<Entity>{entity({{1, "ann@x.org"}, {2, 1}})}
            << QList<Entity>{entity({{1, "ANN@x.org"}, {2, 1}}), entity({{1, " ann@x.org"}}),
                             entity({{1, "ann@x.org "}}),
                             entity({{1, "ann@x.org"}, {2, 1}, {3, ""}})}
            << QStringList{"ann@x.org|1|", "ANN@x.org|1|", " ann@x.org||", "ann@x.org ||"} << 3;
        // "3" and "1" equal stored rows and write nothing, and "2" relabels its row. "4" and "5"
        // are new. The second "4" takes the unsaved first "4" with its label 1, adds Boat, and is
        // stored as another row: four writes.
        QTest::newRow("known and new mixed, in any order")
            << phone
            << QList<Entity>{entity({{1, "1"}, {2, 1}}), entity({{1, "2"}, {2, 1}}),
                             entity({{1, "3"}, {2, 1}})}
            << QList<Entity>{entity({{1, "4"}, {2, 1}}),      entity({{1, "3"}, {2, 1}, {3, ""}}),
                             entity({{1, "2"}, {2, 5}}),      entity({{1, "5"}}),
                             entity({{1, "4"}, {3, "Boat"}}), entity({{1, "1"}, {2, 1}, {3, ""}})}
            << QStringList{"1|1|", "2|5|", "3|1|", "4|1|", "5||", "4|1|Boat"} << 4;
        // The entity with no data1 is added as a new row, while the one with data1 "" updates the
        // stored row to label 3.
        QTest::newRow("an absent value never matches an empty one")
            << phone << QList<Entity>{entity({{1, ""}, {2, 1}})}
            << QList<Entity>{entity({{2, 2}}), entity({{1, ""}, {2, 3}})}
            << QStringList{"|3|", "|2|"} << 2;
        // Stored codes are text; an incoming code compares by its decimal text, and a copy of
        // an incoming number (not stored yet) compares by conversion ("02" is 2).
        const int im = pim::ENTITY_IM;
        QTest::newRow("codes as numbers or text")
            << im << QList<Entity>{entity({{1, "ann"}, {5, 1}, {6, ""}})}
            << QList<Entity>{entity({{1, "ann"}, {5, 1}, {6, ""}, {2, 3}}),
                             entity({{1, "bob"}, {5, 2}}), entity({{1, "bob"}, {5, "2"}}),
                             entity({{1, "bob"}, {5, "02"}}), entity({{1, "bob"}, {5, "3"}})}
            << QStringList{"ann|1||3", "bob|2||", "bob|3||"} << 3;
    }
    void mergeIntoStoredItems()
    {
        QFETCH(int, type);
        QFETCH(QList<Entity>, stored);
        QFETCH(QList<Entity>, incoming);
        QFETCH(QStringList, rows);
        QFETCH(int, written);
        TempDb t;
        Contact target;
        bool merged = false;
        // The name row is written first, and the stored items are inserted after it, so ordering
        // by _id gives them in the order listed.
        t.db->mergeContact(contact("Ann Lee", {{pim::ENTITY_NAME, entity({{1, "Ann Lee"}})}}),
                           target, merged);
        for (Entity e : std::as_const(stored))
            t.db->insertEntity(target._id, type, e);

        // The lower-case name still finds the stored "Ann Lee" through the ASCII-case-insensitive
        // lookup.
        Contact source = contact("ann lee");
        source.entities[type] = incoming;
        Contact into;
        const EntityMap writes = t.db->mergeContact(source, into, merged);
        QVERIFY(merged);
        QCOMPARE(writes.value(type).size(), written);
        const QString columns = type == pim::ENTITY_IM ? "data1||'|'||data5||'|'||data6||'|'||data2"
                                                       : "data1||'|'||data2||'|'||data3";
        QCOMPARE(firstColumn(t, QStringLiteral("select %1 from data where type=%2 order by _id")
                                    .arg(columns)
                                    .arg(type)),
                 rows);
    }

    // Thousands of items merge as a few do: each known one is found, each new one added once.
    void mergeOfManyItems()
    {
        TempDb t;
        constexpr int count = 3000;
        Contact source = contact("Wide");
        QStringList expected;
        for (int i = 0; i < count; ++i) {
            source.entities[pim::ENTITY_PHONE].append(entity({{1, QString::number(i)}, {2, 1}}));
            expected << QStringLiteral("%1|1|").arg(i);
        }
        Contact target;
        bool merged = false;
        t.db->mergeContact(source, target, merged);

        // Known numbers backwards, every tenth with a new label, and new ones among them.
        Contact again = contact("Wide");
        int updates = 0;
        for (int i = count - 1; i >= 0; --i) {
            // Every number divisible by 10 gets label 7: 300 updates out of 3000.
            const int label = i % 10 == 0 ? 7 : 1;
            again.entities[pim::ENTITY_PHONE].append(
                entity({{1, QString::number(i)}, {2, label}, {3, ""}}));
            if (label == 7) {
                expected[i] = QStringLiteral("%1|7|").arg(i);
                ++updates;
            }
            // Every hundredth step adds "n<i>" twice. The pair is identical, so it is added once:
            // 30 new rows.
            if (i % 100 == 0) {
                again.entities[pim::ENTITY_PHONE].append(
                    entity({{1, QStringLiteral("n%1").arg(i)}}));
                again.entities[pim::ENTITY_PHONE].append(
                    entity({{1, QStringLiteral("n%1").arg(i)}}));
            }
        }
        // The new rows are appended in the order they came: from i = 2999 in steps of 100, "i - i
        // % 100" gives n2900, n2800, … n0.
        for (int i = count - 1; i >= 0; i -= 100)
            expected << QStringLiteral("n%1||").arg(i - i % 100);
        Contact into;
        const EntityMap writes = t.db->mergeContact(again, into, merged);
        QVERIFY(merged);
        // 300 relabelled plus 30 new numbers, so 330 writes.
        QCOMPARE(writes.value(pim::ENTITY_PHONE).size(), updates + count / 100);
        QCOMPARE(firstColumn(t, "select data1||'|'||data2||'|'||data3 from data where type=3 "
                                "order by _id"),
                 expected);
    }

    // A cancelled merge writes nothing of its contact, and the job's transaction goes on.
    void cancelledMergeWritesNothing()
    {
        TempDb t;
        Contact target;
        bool merged = false;
        t.db->beginTransaction();
        t.db->mergeContact(person("Ann", "Lee"), target, merged);
        Contact wide = person("Bob", "Stone");
        for (int i = 0; i < 2000; ++i)
            wide.entities[pim::ENTITY_PHONE].append(phoneEntity(QString::number(i)));
        int asked = 0;
        // The callback cancels on its second call. After MergeCancelled it is not asked again, so
        // asked stays 2.
        QVERIFY_THROWS_EXCEPTION(MergeCancelled, t.db->mergeContact(wide, target, merged, [&asked] {
            return ++asked == 2;
        }));
        QCOMPARE(asked, 2);
        // The job's transaction still takes merges after the cancelled one.
        t.db->mergeContact(person("Cy", "Young"), target, merged);
        t.db->endTransaction(true);
        QCOMPARE(names(t.db->listContacts(0, QString())), (QStringList{"Ann Lee", "Cy Young"}));
        // None of Bob's 2000 phone rows, and not his contact either, reached the committed data.
        QCOMPARE(t.scalar("select count(*) from data where type=3"), 0);

        // Never cancelled: merged whole.
        t.db->mergeContact(wide, target, merged, [] { return false; });
        QCOMPARE(t.scalar("select count(*) from data where type=3"), 2000);
    }

    void failedMergeLeavesNothingAndSaysWhy()
    {
        TempDb t;
        armFailure(t);
        // The contact row and the first phone go in before "boom" fails. The counts below show the
        // merge undoes its own earlier rows.
        Contact source = person(
            "Ann", "Lee", {{pim::ENTITY_PHONE, {entity({{1, "555"}}), entity({{1, "boom"}})}}});
        Contact target;
        bool merged = false;
        try {
            t.db->mergeContact(source, target, merged);
            QFAIL("merged");
        } catch (const std::exception &e) {
            QVERIFY2(what(e).contains("refused by the test fixture"), e.what());
        }
        QCOMPARE(t.scalar("select count(*) from contact"), 0);
        QCOMPARE(t.scalar("select count(*) from data"), 0);

        // Into a stored contact: its values stay as they were.
        Contact ann = person("Ann", "Lee");
        t.db->insertContact(ann);
        Entity org = entity({{1, "Acme"}});
        t.db->insertEntity(ann._id, pim::ENTITY_ORGANIZATION, org);
        // Merged into the stored Ann, the failure must also leave Acme as it was and add no phone.
        source.entities[pim::ENTITY_ORGANIZATION] = {entity({{1, "Globex"}})};
        QVERIFY_THROWS_EXCEPTION(std::exception, t.db->mergeContact(source, target, merged));
        const Contact stored = t.db->readContact(ann._id);
        QCOMPARE(stored.entitiesOf(pim::ENTITY_ORGANIZATION)[0].text("data1"),
                 QStringLiteral("Acme"));
        QVERIFY(stored.entitiesOf(pim::ENTITY_PHONE).isEmpty());
    }

    void failedMergeInsideAJobTransaction()
    {
        TempDb t;
        armFailure(t);
        bool merged = false;
        Contact target;
        t.db->mergeContact(person("Zed", "Old"), target, merged); // saved before the job

        t.db->beginTransaction();
        t.db->mergeContact(person("Ann", "Lee"), target, merged);
        Contact broken = person("Bob", "Stone", {{pim::ENTITY_NOTE, {entity({{1, "boom"}})}}});
        try {
            t.db->mergeContact(broken, target, merged);
            QFAIL("merged");
        } catch (const std::exception &e) {
            QVERIFY2(what(e).contains("refused by the test fixture"), e.what());
        }
        // The job's transaction is rolled back as a whole and refuses more work …
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 t.db->mergeContact(person("Cy", "Young"), target, merged));
        // … and a job that tries to commit it anyway is told that nothing was saved.
        try {
            t.db->endTransaction(true);
            QFAIL("committed");
        } catch (const std::exception &e) {
            // Ann, merged inside the failed job, is gone too; only Zed, saved before it, is
            // listed.
            QVERIFY2(what(e).contains("could not be saved"), e.what());
        }
        QCOMPARE(names(t.db->listContacts(0, QString())), QStringList{"Zed Old"});

        // The next job starts afresh; a job that gives up rolls back every merge it made.
        t.db->beginTransaction();
        t.db->mergeContact(person("Di", "Xu"), target, merged);
        t.db->endTransaction(true);
        t.db->beginTransaction();
        t.db->mergeContact(person("Ed", "Ro"), target, merged);
        t.db->endTransaction(false);
        t.db->endTransaction(false); // nothing open: no effect
        QCOMPARE(names(t.db->listContacts(0, QString())), (QStringList{"Di Xu", "Zed Old"}));
    }

    void fullDiskIsReportedAndLosesNothing()
    {
        TempDb t;
        bool merged = false;
        Contact target;
        t.db->mergeContact(person("Ann", "Lee"), target, merged);
        t.db->close();

        // RLIMIT_FSIZE caps the size of files this process writes. SIGXFSZ is ignored because by
        // default it would end the process, and the write fails with an error instead.
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = saved;
        // The limit is the file's size plus 256 KiB, while 200 contacts with 64 KiB photos need
        // about 12.5 MiB, so the limit is reached well before the loop ends.
        tiny.rlim_cur = QFileInfo(t.path).size() + 256 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        QString error;
        try {
            t.db->beginTransaction();
            for (int i = 0; i < 200; ++i) {
                Contact c = person(QStringLiteral("P%1").arg(i), "Big");
                c.entities[pim::ENTITY_PHOTO] = {entity({{15, photoBytes(64 * 1024, i)}})};
                t.db->mergeContact(c, target, merged);
            }
            t.db->endTransaction(true);
        } catch (const std::exception &e) {
            error = what(e);
            // The rollback is the job giving up after the error, as a caller would.
            t.db->endTransaction(false);
        }
        // The limit and the signal handler are restored before any check that could return early
        // from the test.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);

        QVERIFY2(!error.isEmpty(), "a write beyond the limit went unreported");
        QVERIFY2(error.contains(t.path), qPrintable(error));
        t.db->close();
        // Only Ann, saved before the limit, remains, and SQLite's integrity check finds the file
        // whole.
        QCOMPARE(t.scalar("select count(*) from contact"), 1);
        Sqlite3DB raw;
        raw.openThrow(t.path, SQLITE_OPEN_READWRITE);
        Sqlite3Cursor check = raw.queryThrow("pragma integrity_check");
        QVERIFY(check.moveNext());
        QCOMPARE(check.getText(0), QStringLiteral("ok"));
    }

    void groups()
    {
        TempDb t;
        const qint64 family = t.db->groupIdForName("Family");
        const qint64 fifty = t.db->groupIdForName("50% Club");
        QVERIFY(family > 0);
        // Lookup ignores ASCII case and returns the existing group; a name with no match creates a
        // new group, as "500 Club" does.
        QCOMPARE(t.db->groupIdForName("FAMILY"), family);
        QVERIFY(t.db->groupIdForName("500 Club") != fifty); // no wildcards in group names
        QCOMPARE(t.db->groupIdForName("50% club"), fifty);
        QStringList listed;
        for (const ContactGroup &g : t.db->listGroups())
            listed << g.name;
        // listGroups orders by name, and all three groups made above are there.
        QCOMPARE(listed, (QStringList{"50% Club", "500 Club", "Family"}));

        Contact ann = person("Ann", "Lee");
        t.db->insertContact(ann);
        t.db->beginTransaction();
        t.db->setContactGroup(ann._id, fifty, "50% Club");
        // setContactGroup returns the membership entity: data1 holds the group's id and data2 its
        // name.
        const Entity membership = t.db->setContactGroup(ann._id, family, "Family");
        t.db->endTransaction(true);
        QVERIFY(membership._id > 0);
        QCOMPARE(membership.value("data1"), QVariant(family));
        QCOMPARE(membership.text("data2"), QStringLiteral("Family"));
        const QList<Entity> stored = t.db->readContact(ann._id).entitiesOf(pim::ENTITY_GROUP);
        QCOMPARE(stored.size(), 1); // assigning replaces the earlier group
        QCOMPARE(stored[0].text("data1"), QString::number(family));

        // Deleting the group leaves Ann's membership row; only clearContactGroup removes it.
        t.db->deleteGroup(family);
        QCOMPARE(t.db->listGroups().size(), 2);
        QCOMPARE(t.db->readContact(ann._id).entitiesOf(pim::ENTITY_GROUP).size(), 1);
        t.db->clearContactGroup(ann._id);
        QVERIFY(t.db->readContact(ann._id).entitiesOf(pim::ENTITY_GROUP).isEmpty());
    }

    // A database written by an earlier version lacks the index of the exact name lookup: opening
    // it adds the index, and lookups and merges work and use it.
    void databaseOfAnEarlierVersion()
    {
        TempDb t;
        // Rows are written through t.execute, which bypasses LocalDb, so the file has not yet been
        // opened by it and still lacks the index.
        t.execute("insert into contact(src_id, full_name) values('', 'Ann Lee')");
        t.execute("insert into data(type, contact_id, data1, data2, data3) "
                  "values(3, 1, '555', '2', '')");
        QCOMPARE(t.scalar("select count(*) from sqlite_master where name like '%nocase'"), 0);

        Contact source = person("ann", "lee", {{pim::ENTITY_PHONE, {entity({{1, "556"}})}}});
        Contact target;
        bool merged = false;
        // This merge opens the file, adds the index, and finds "Ann Lee" without regard to case;
        // "556" is added as a second phone.
        t.db->mergeContact(source, target, merged);
        QVERIFY(merged);
        QCOMPARE(target._id, 1);
        QCOMPARE(t.db->readContact(1).entitiesOf(pim::ENTITY_PHONE).size(), 2);
        t.db->close();

        QCOMPARE(t.scalar("select count(*) from sqlite_master where type='index' and "
                          "name='index_contacts_full_name_nocase'"),
                 1);
        Sqlite3DB raw;
        raw.openThrow(t.path, SQLITE_OPEN_READWRITE);
        // The query plan names the index, so the lookup uses it rather than scanning the contact
        // table.
        Sqlite3Cursor plan = raw.queryThrow("explain query plan select _id,src_id from contact "
                                            "where full_name='x' collate nocase limit 1");
        QString detail;
        while (plan.moveNext())
            detail += plan.getText("detail");
        QVERIFY2(detail.contains("index_contacts_full_name_nocase"), qPrintable(detail));
    }

    void dataFolderAndRemoval()
    {
        // Made anew when missing, readable by its owner only: it lists the user's databases.
        QDir(QDir(applicationDataDir()).filePath("data")).removeRecursively();
        const QString folder = LocalDb::dataFolder();
        QCOMPARE(folder, QDir(applicationDataDir()).filePath("data"));
        QVERIFY(QFileInfo(folder).isDir());
        // Only the owner's read, write and execute bits remain once the User flags are masked out.
        QCOMPARE(QFileInfo(folder).permissions() &
                     ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(folder.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));

        TempDb t;
        t.db->listGroups();
        // closeAndRemove closes the open database and deletes its file, returning true. With no
        // file left, a second call returns false.
        QVERIFY(t.db->closeAndRemove());
        QVERIFY(!t.db->isOpen());
        QVERIFY(!QFileInfo::exists(t.path));
        QVERIFY(!t.db->closeAndRemove());
    }
};

QTEST_GUILESS_MAIN(TestLocalDb)
#include "tst_localdb.moc"
