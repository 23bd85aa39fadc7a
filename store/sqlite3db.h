#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <stdexcept>
#include <string>

// A thin access layer over the system SQLite 3: one open file (Sqlite3DB), a statement with its
// bound parameters (Sqlite3Sql), the rows of a query (Sqlite3Cursor) and the prepared statement
// behind them (Sqlite3Stmt).
//
// Text crosses the interface as QString and is stored as UTF-8. Failures throw Sqlite3Exception
// (a std::runtime_error) whose what() is a UTF-8 description naming what failed: the file or the
// statement text, and SQLite's own message.

class Sqlite3Exception : public std::runtime_error
{
public:
    Sqlite3Exception(const QString &description, int sqliteCode);
    // SQLite's primary result code (SQLITE_CANTOPEN, SQLITE_NOTADB, …), or SQLITE_MISUSE for a
    // misuse of this layer (a statement on a closed handle, an unknown column name).
    int sqliteCode() const { return m_code; }

private:
    int m_code;
};

namespace sqlite3detail {
struct Connection;
}

// Statement text plus positional parameters, bound to the "?" markers in the order added.
class Sqlite3Sql
{
public:
    Sqlite3Sql() = default;
    // Implicit, so that a statement without parameters can be passed as plain text.
    Sqlite3Sql(const QString &sql) : m_sql(sql) {}
    Sqlite3Sql(const char *sql) : m_sql(QString::fromUtf8(sql)) {}

    Sqlite3Sql &appendSql(const QString &text);
    // Makes room for `count` parameters at once (a statement built in a loop).
    Sqlite3Sql &reserveParams(int count);
    Sqlite3Sql &addTextParam(const QString &text);
    Sqlite3Sql &addIntParam(qint32 value);
    Sqlite3Sql &addInt64Param(qint64 value);
    Sqlite3Sql &addBlobParam(const QByteArray &bytes);

    const QString &sql() const { return m_sql; }

    struct Param
    {
        enum Kind { Text, Int64, Blob } kind = Text;
        QString text;
        qint64 number = 0;
        QByteArray blob;
    };
    const QList<Param> &params() const { return m_params; }

private:
    QString m_sql;
    QList<Param> m_params;
};

// A prepared statement. Cursors hold it shared; when the last holder lets go, the statement is
// reset and kept in its connection's cache for the next use of the same text when it has "?"
// parameters (those are the statements run again and again), otherwise finalized. Cached
// statements are finalized when the handle closes.
class Sqlite3Stmt
{
public:
    ~Sqlite3Stmt();
    Sqlite3Stmt(const Sqlite3Stmt &) = delete;
    Sqlite3Stmt &operator=(const Sqlite3Stmt &) = delete;

    sqlite3_stmt *handle() const { return m_stmt; }
    const QString &sql() const { return m_sql; }
    // 0-based position of a result column by its name in the select list (alias included), or -1.
    // Where two columns share a name the first one counts.
    int columnIndex(const QString &name) const;
    int columnCount() const;

private:
    friend class Sqlite3DB;
    Sqlite3Stmt(std::shared_ptr<sqlite3detail::Connection> conn, sqlite3_stmt *stmt,
                const QString &sql);

    friend class Sqlite3Cursor;
    std::shared_ptr<sqlite3detail::Connection> m_conn;
    sqlite3_stmt *m_stmt;
    QString m_sql;
    mutable QHash<QString, int> m_columns; // built on the first lookup by name
    bool m_onRow = false;                  // shared by every copy of the cursor
    bool m_done = false;
};

// The rows of a query. Copies share the statement and its position.
class Sqlite3Cursor
{
public:
    Sqlite3Cursor() = default;

    // Advances to the next row; true while a row is available. The first call moves to the first
    // row. Throws Sqlite3Exception when stepping fails (a busy or corrupt file, for instance).
    bool moveNext();
    // Number of rows of the whole result; call before iterating (it runs the query once to count).
    int count();

    // Read the current row's column by its name in the select list. A NULL reads as empty text,
    // 0 or empty bytes. An unknown name throws Sqlite3Exception.
    QString getText(const QString &column) const;
    int getInt(const QString &column) const;
    qint64 getInt64(const QString &column) const;
    QByteArray getBlob(const QString &column) const;

    // The same by 0-based position in the select list.
    QString getText(int index) const;
    int getInt(int index) const;
    qint64 getInt64(int index) const;
    QByteArray getBlob(int index) const;
    bool isNull(int index) const;

    // 0-based position of a column by name, or -1 (look it up once, then read by position).
    int columnIndex(const QString &column) const;

private:
    friend class Sqlite3DB;
    explicit Sqlite3Cursor(std::shared_ptr<Sqlite3Stmt> stmt) : m_stmt(std::move(stmt)) {}
    int indexOrThrow(const QString &column) const;
    sqlite3_stmt *current() const;

    [[noreturn]] void fail(const QString &what) const;

    std::shared_ptr<Sqlite3Stmt> m_stmt;
};

// One open database file. Not copyable. Used by one thread at a time.
//
// Transactions nest flat: the outermost beginTran() starts the real transaction (BEGIN) and a
// begin inside it only counts a level; the changes become durable when the outermost level
// commits. Rolling back any level rolls the whole transaction back at once (nothing of it is ever
// half-saved): the enclosing levels stay open but are aborted, so every statement run before the
// outermost level ends throws, and ending them by commit returns false. (Savepoints would let an
// inner level undo only its own changes, but a long merge opening one per contact spent a third
// of its time on them.) Ending a transaction when none is open does nothing and returns true.
// None of the three throws; they return false on failure and lastError() tells why. A commit of
// the outermost level that fails rolls the transaction back, so no transaction is left dangling.
class Sqlite3DB
{
public:
    Sqlite3DB();
    ~Sqlite3DB();
    Sqlite3DB(const Sqlite3DB &) = delete;
    Sqlite3DB &operator=(const Sqlite3DB &) = delete;

    // Opens an existing file with SQLite open flags (SQLITE_OPEN_READWRITE = 2: read and write,
    // do not create). Throws when the file cannot be opened, is not a database, or (when write
    // access was asked for) is read-only. Closes a file opened before. The connection takes no
    // lock of its own on each call: a handle is used by one thread at a time.
    void openThrow(const QString &path, int flags);
    bool isOpen() const;
    // Closes the file; open statements are finalized as their cursors go.
    void close();
    const QString &path() const { return m_path; }

    bool beginTran();
    bool commitTran();
    bool rollbackTran();
    // Open transaction levels: 0 outside a transaction, 1 in the outermost, 2+ nested.
    int transactionDepth() const { return m_depth; }
    QString lastError() const { return m_lastError; }

    // Runs one statement that returns no rows (rows it does return are skipped).
    void executeThrow(const Sqlite3Sql &sql);
    Sqlite3Cursor queryThrow(const Sqlite3Sql &sql);
    qint64 lastInsertId() const;

private:
    enum class Binding { Borrow, Copy };
    std::shared_ptr<Sqlite3Stmt> prepare(const Sqlite3Sql &sql, Binding binding,
                                         QList<QByteArray> *texts);
    bool runControl(const QByteArray &sql);

    enum class TranState { None, Active, Aborted, BeginFailed };
    std::shared_ptr<sqlite3detail::Connection> m_conn;
    QString m_path;
    int m_depth = 0;
    TranState m_state = TranState::None;
    QString m_lastError;
};
