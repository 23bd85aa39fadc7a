/*
 * Exercises the Sqlite3DB layer against real database files: opening, error messages, statements
 * with bound parameters, cursors and nested transactions. init() gives each test function its own
 * new file holding one empty table t, so every test starts at zero rows and its first insert gets
 * id 1. Tests open one or more handles on that file, write through executeThrow with Sqlite3Sql
 * parameters and read back through Sqlite3Cursor, often checking with a second handle what reached
 * the file. Expected failures arrive as exceptions whose message must name both the cause and the
 * path or statement.
 */
#include "store/sqlite3db.h"
#include "tests/support/storefixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A scratch database with one table, made through the layer itself.
void makeScratch(const QString &path)
{
    // The handle is a local, so it goes out of scope before the test opens its own handles on the
    // file.
    Sqlite3DB db;
    db.openThrow(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.executeThrow("create table t(id integer primary key, name text not null, n integer, "
                    "big integer, bytes blob)");
}
} // namespace

class TestSqlite3DB : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object, so every database file of the run is made in this one
    // directory.
    QTemporaryDir m_dir;
    QString m_path;

    // moveNext() comes first because a new cursor stands before the first row, where reading
    // throws (see misuseThrows).
    qint64 rows(Sqlite3DB &db)
    {
        Sqlite3Cursor c = db.queryThrow("select count(*) from t");
        c.moveNext();
        return c.getInt64(0);
    }
    // Sets only name, leaving n, big and bytes null; nullReadsAsEmpty relies on that.
    void insert(Sqlite3DB &db, const QString &name)
    {
        Sqlite3Sql sql("insert into t(name) values(?)");
        sql.addTextParam(name);
        db.executeThrow(sql);
    }

private slots:
    void init()
    {
        // Named after the running test function, e.g. "nestedTransactions.db", and removed before
        // makeScratch makes it again, so each data row of a function also starts from an empty
        // table.
        m_path = m_dir.filePath(QStringLiteral("%1.db").arg(QTest::currentTestFunction()));
        QFile::remove(m_path);
        makeScratch(m_path);
    }

    void openFailuresSayWhatAndWhere_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file at all
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QByteArray() << "the file does not exist";
        QTest::newRow("not a database")
            << QByteArray("BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n").repeated(200)
            << "file is not a database";
    }
    void openFailuresSayWhatAndWhere()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath("bad.db");
        QFile::remove(path);
        // isNull, not isEmpty, tells the "missing" row apart from a row whose content is written
        // to the file.
        if (!content.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        Sqlite3DB db;
        try {
            db.openThrow(path, SQLITE_OPEN_READWRITE);
            QFAIL("opened");
        } catch (const Sqlite3Exception &e) {
            // The message must carry both the path and the reason.
            QVERIFY2(what(e).contains(path), e.what());
            QVERIFY2(what(e).contains(reason), e.what());
        }
        QVERIFY(!db.isOpen());
        // A failed open must leave a file that is not a database byte for byte as it was.
        if (!content.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), content); // the file is left as it was
        }
    }

    void readOnlyFileIsRefusedForWriting()
    {
        // An owner-read-only file only refuses writing when permissions apply to this process;
        // otherwise the test is skipped.
        QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner));
        ObeyFilePermissions asUser;
        if (!asUser.active())
            QSKIP("cannot make file permissions apply to this process");
        Sqlite3DB db;
        try {
            db.openThrow(m_path, SQLITE_OPEN_READWRITE);
            QFAIL("opened a read-only file for writing");
        } catch (const Sqlite3Exception &e) {
            QVERIFY2(what(e).contains("read-only"), e.what());
            QVERIFY2(what(e).contains(m_path), e.what());
            // The SQLite result code travels with the exception alongside the readable text.
            QCOMPARE(e.sqliteCode(), SQLITE_READONLY);
        }
        // The same file still opens read-only, and the table made by init reads as zero rows.
        db.openThrow(m_path, SQLITE_OPEN_READONLY); // reading alone is fine
        QCOMPARE(rows(db), 0);
    }

    void statementFailuresNameTheStatement_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::newRow("syntax") << "selec * from t"
                                << "syntax error";
        QTest::newRow("no table") << "select * from nowhere"
                                  << "no such table: nowhere";
        QTest::newRow("constraint") << "insert into t(n) values(1)"
                                    << "NOT NULL constraint failed: t.name";
        // Two statements in one string are refused rather than run.
        QTest::newRow("two statements") << "delete from t; delete from t"
                                        << "More than one statement";
    }
    void statementFailuresNameTheStatement()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        Sqlite3DB db;
        db.openThrow(m_path, SQLITE_OPEN_READWRITE);
        try {
            db.executeThrow(sql);
            QFAIL("ran");
        } catch (const std::exception &e) {
            QVERIFY2(what(e).contains(message), e.what());
            QVERIFY2(what(e).contains(sql), e.what());
        }
        // A failed statement leaves no row behind.
        QCOMPARE(rows(db), 0);
    }

    // A second program waits a short while for the first one's writes, then gives up in words.
    void writingWhileAnotherProgramWritesFailsClearly()
    {
        Sqlite3DB writer;
        writer.openThrow(m_path, SQLITE_OPEN_READWRITE);
        // The open transaction with its insert keeps the write lock on the file.
        QVERIFY(writer.beginTran());
        insert(writer, QStringLiteral("first"));

        Sqlite3DB second;
        second.openThrow(m_path, SQLITE_OPEN_READWRITE);
        QElapsedTimer waited;
        waited.start();
        try {
            // This insert waits for the lock and then fails; the test requires at least 1000 ms of
            // waiting before SQLITE_BUSY is reported.
            insert(second, QStringLiteral("second"));
            QFAIL("wrote");
        } catch (const Sqlite3Exception &e) {
            QCOMPARE(e.sqliteCode(), SQLITE_BUSY);
            QVERIFY2(what(e).contains("in use by another program"), e.what());
        }
        QVERIFY(waited.elapsed() >= 1000);
        // Once the first handle commits, the second handle sees its one row.
        QVERIFY(writer.commitTran());
        QCOMPARE(rows(second), 1);
    }

    void misuseThrows()
    {
        Sqlite3DB db;
        // Executing on a handle that was never opened throws rather than returning.
        QVERIFY_THROWS_EXCEPTION(Sqlite3Exception, db.executeThrow("select 1"));
        db.openThrow(m_path, SQLITE_OPEN_READWRITE);
        Sqlite3Sql twoMarkers("insert into t(name, n) values(?, ?)");
        twoMarkers.addTextParam("a");
        // Two markers but only one bound parameter is refused.
        QVERIFY_THROWS_EXCEPTION(Sqlite3Exception, db.executeThrow(twoMarkers));
        Sqlite3Cursor c = db.queryThrow("select name from t");
        QVERIFY_THROWS_EXCEPTION(Sqlite3Exception, c.getText(0)); // before the first row
        insert(db, "x");
        c = db.queryThrow("select name as nick from t");
        QVERIFY(c.moveNext());
        // Columns are looked up by result name, so after "as nick" the table's own name "name" no
        // longer matches.
        QVERIFY_THROWS_EXCEPTION(Sqlite3Exception, c.getText("name"));
        QCOMPARE(c.getText("nick"), QStringLiteral("x"));
    }

    void parametersAndValuesRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // Three megabytes of varying bytes, so a truncated or shifted blob would compare unequal.
        QByteArray photo(3 * 1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < photo.size(); ++i)
            photo[i] = char((i * 31 + (i >> 9)) & 0xff);
        QTest::newRow("ascii") << "Ann" << QByteArray("\x00\x01\x02", 3);
        QTest::newRow("emoji cjk rtl") << "👩‍💻 王小明 مريم" << QByteArray("x");
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("long") << QString(200000, QChar(0x05D0)) << photo;
        // U+0000 inside the text and a lone zero byte must both survive, so lengths cannot come
        // from terminators.
        QTest::newRow("nul inside") << QString::fromUtf8("a\0b", 3) << QByteArray("\0", 1);
    }
    void parametersAndValuesRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        Sqlite3DB db;
        db.openThrow(m_path, SQLITE_OPEN_READWRITE);
        Sqlite3Sql sql("insert into t(name, n, big, bytes) values(?, ?, ?, ?)");
        // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so reading it back
        // equal shows the value never passed through floating point.
        sql.addTextParam(text).addIntParam(-42).addInt64Param(Q_INT64_C(9007199254740993));
        sql.addBlobParam(bytes);
        db.executeThrow(sql);
        const qint64 id = db.lastInsertId();
        // The table is new from init, so the first insert gets id 1.
        QCOMPARE(id, 1);

        Sqlite3Sql select("select id, name, n, big, bytes as photo from t where id=?");
        select.addInt64Param(id);
        Sqlite3Cursor c = db.queryThrow(select);
        QVERIFY(c.moveNext());
        QCOMPARE(c.getText("name"), text);
        QCOMPARE(c.getInt("n"), -42);
        QCOMPARE(c.getInt64("big"), Q_INT64_C(9007199254740993));
        // The blob is read through its alias photo, then columns 0 and 1 by index, so both kinds
        // of lookup reach the same row.
        QCOMPARE(c.getBlob("photo"), bytes);
        QCOMPARE(c.getInt64(0), id);
        QCOMPARE(c.getText(1), text);
        // Past the last row, moveNext keeps returning false.
        QVERIFY(!c.moveNext());
        QVERIFY(!c.moveNext());
    }

    void nullReadsAsEmpty()
    {
        Sqlite3DB db;
        db.openThrow(m_path, SQLITE_OPEN_READWRITE);
        insert(db, "a");
        // n, big and bytes were left null by insert(), and missing is null by construction.
        Sqlite3Cursor c = db.queryThrow("select n, big, bytes, null as missing from t");
        QVERIFY(c.moveNext());
        // Null reads as 0, an empty byte array or a null QString rather than throwing; isNull
        // still tells it apart.
        QCOMPARE(c.getInt("n"), 0);
        QCOMPARE(c.getInt64("big"), 0);
        QCOMPARE(c.getBlob("bytes"), QByteArray());
        QCOMPARE(c.getText("missing"), QString());
        QVERIFY(c.isNull(0));
    }

    void countBeforeIteration()
    {
        Sqlite3DB db;
        db.openThrow(m_path, SQLITE_OPEN_READWRITE);
        for (const char *name : {"a", "b", "c"})
            insert(db, name);
        Sqlite3Sql sql("select name from t where name<>? order by name");
        sql.addTextParam("b");
        Sqlite3Cursor c = db.queryThrow(sql);
        // count() must report the two matching rows without using them up, since iteration below
        // still starts from the first row.
        QCOMPARE(c.count(), 2);
        QStringList names;
        Sqlite3Cursor copy = c; // copies share the statement and its position
        while (copy.moveNext())
            names << c.getText("name");
        QCOMPARE(names, (QStringList{"a", "c"}));
    }

    void sameStatementInTwoCursorsAtOnce()
    {
        Sqlite3DB db;
        db.openThrow(m_path, SQLITE_OPEN_READWRITE);
        for (const char *name : {"a", "b"})
            insert(db, name);
        QStringList pairs;
        const auto all = [] {
            Sqlite3Sql sql("select name from t where id>? order by id");
            sql.addIntParam(0);
            return sql;
        };
        Sqlite3Cursor outer = db.queryThrow(all());
        while (outer.moveNext()) {
            // The same statement text is queried again while outer is still stepping; outer must
            // keep its own position, giving all four pairs.
            Sqlite3Cursor inner = db.queryThrow(all());
            while (inner.moveNext())
                pairs << outer.getText(0) + inner.getText(0);
        }
        QCOMPARE(pairs, (QStringList{"aa", "ab", "ba", "bb"}));
        // The cached statement is reused many times with fresh parameters.
        QVERIFY(db.beginTran());
        // 2000 inserts of the same text in one transaction, on top of the two rows above, give
        // 2002.
        for (int i = 0; i < 2000; ++i)
            insert(db, QString::number(i));
        QVERIFY(db.commitTran());
        QCOMPARE(rows(db), 2002);
    }

    void cursorMayOutliveItsHandle()
    {
        Sqlite3Cursor c;
        {
            Sqlite3DB db;
            db.openThrow(m_path, SQLITE_OPEN_READWRITE);
            insert(db, "a");
            Sqlite3Sql sql("select name from t where id=?");
            sql.addIntParam(1);
            // After db is destroyed at the end of this block, the cursor is what still holds the
            // statement.
            c = db.queryThrow(sql);
        }
        QVERIFY(c.moveNext()); // the connection closes once the statement goes
        QCOMPARE(c.getText(0), QStringLiteral("a"));
    }

    void nestedTransactions_data()
    {
        // Three inserts "a" (outermost level), "b" (one level in), "c" (two levels in); how each
        // level ends, innermost first; what each end returns; what is stored afterwards.
        QTest::addColumn<QList<bool>>("commits");
        QTest::addColumn<QList<bool>>("results");
        QTest::addColumn<QString>("stored");
        // Ends are listed innermost first. In "innermost rolls back" the rollback returns true,
        // then the commits of both outer levels return false because the whole transaction is
        // already undone, so nothing is stored.
        QTest::newRow("all commit")
            << QList<bool>{true, true, true} << QList<bool>{true, true, true} << "abc";
        QTest::newRow("innermost rolls back")
            << QList<bool>{false, true, true} << QList<bool>{true, false, false} << "";
        // Rolling back the middle level undoes all three inserts; only the outermost commit that
        // follows reports false.
        QTest::newRow("middle rolls back")
            << QList<bool>{true, false, true} << QList<bool>{true, true, false} << "";
        // Every end succeeds, yet the outermost rollback still discards all three inserts.
        QTest::newRow("outermost rolls back")
            << QList<bool>{true, true, false} << QList<bool>{true, true, true} << "";
        QTest::newRow("all roll back")
            << QList<bool>{false, false, false} << QList<bool>{true, true, true} << "";
    }
    void nestedTransactions()
    {
        QFETCH(QList<bool>, commits);
        QFETCH(QList<bool>, results);
        QFETCH(QString, stored);
        Sqlite3DB db;
        db.openThrow(m_path, SQLITE_OPEN_READWRITE);
        for (const char *name : {"a", "b", "c"}) {
            QVERIFY(db.beginTran());
            insert(db, name);
        }
        // Each beginTran adds one level, so three calls give depth 3.
        QCOMPARE(db.transactionDepth(), 3);
        QList<bool> ended;
        for (bool commit : commits)
            ended << (commit ? db.commitTran() : db.rollbackTran());
        QCOMPARE(ended, results);
        QCOMPARE(db.transactionDepth(), 0);

        Sqlite3DB other; // what another connection sees is what reached the file
        other.openThrow(m_path, SQLITE_OPEN_READWRITE);
        Sqlite3Cursor c = other.queryThrow("select group_concat(name, '') from t");
        QVERIFY(c.moveNext());
        QCOMPARE(c.getText(0), stored);
    }

    void abortedTransactionRefusesWorkUntilEnded()
    {
        Sqlite3DB db;
        db.openThrow(m_path, SQLITE_OPEN_READWRITE);
        QVERIFY(db.beginTran());
        insert(db, "a");
        QVERIFY(db.beginTran());
        // Rolling back the inner level undoes the outer level's insert at once; the handle then
        // refuses statements and new levels until the transaction is ended.
        QVERIFY(db.rollbackTran()); // rolls "a" back at once
        try {
            insert(db, "b");
            QFAIL("ran inside an aborted transaction");
        } catch (const Sqlite3Exception &e) {
            QVERIFY2(what(e).contains("rolled back after an earlier failure"), e.what());
        }
        QVERIFY(!db.beginTran()); // nor can a level be added
        // Both commits fail and report the earlier rollback; after them the depth is 0 and the
        // handle accepts statements again.
        QVERIFY(!db.commitTran());
        QVERIFY(!db.commitTran());
        QVERIFY(db.lastError().contains("rolled back"));
        QCOMPARE(db.transactionDepth(), 0);
        QCOMPARE(rows(db), 0);
        insert(db, "c"); // ended: the handle works again
        QVERIFY(db.beginTran());
        insert(db, "d");
        QVERIFY(db.commitTran());
        // Only c and d are stored; a was rolled back.
        QCOMPARE(rows(db), 2);
    }

    void endingWithoutTransactionDoesNothing()
    {
        Sqlite3DB db;
        db.openThrow(m_path, SQLITE_OPEN_READWRITE);
        // With no transaction open, commit and rollback both report success and change nothing.
        QVERIFY(db.commitTran());
        QVERIFY(db.rollbackTran());
        insert(db, "a");
        QCOMPARE(rows(db), 1);
    }

    void closeRollsBackAnOpenTransaction()
    {
        Sqlite3DB db;
        db.openThrow(m_path, SQLITE_OPEN_READWRITE);
        QVERIFY(db.beginTran());
        insert(db, "a");
        // Closing with a level still open discards the insert; after reopening, the depth starts
        // at 0 and the table is empty.
        db.close();
        QVERIFY(!db.isOpen());
        db.openThrow(m_path, SQLITE_OPEN_READWRITE);
        QCOMPARE(db.transactionDepth(), 0);
        QCOMPARE(rows(db), 0);
    }
};

QTEST_GUILESS_MAIN(TestSqlite3DB)
#include "tst_sqlite3db.moc"
