#include "store/sqlite3db.h"

#include <QFileInfo>

namespace sqlite3detail {

// The open connection, shared by the handle and every statement prepared on it, so a statement
// that outlives its handle still finalizes safely (sqlite3_close_v2 waits for it).
struct Connection
{
    struct Idle
    {
        sqlite3_stmt *stmt = nullptr;
        QHash<QString, int> columns;
    };

    sqlite3 *db = nullptr;
    QString path;
    QHash<QString, Idle> idle;                 // reset statements kept for their next use
    QHash<QByteArray, sqlite3_stmt *> control; // BEGIN, COMMIT and ROLLBACK

    ~Connection() { close(); }
    void close()
    {
        for (const Idle &entry : std::as_const(idle))
            sqlite3_finalize(entry.stmt);
        idle.clear();
        for (sqlite3_stmt *stmt : std::as_const(control))
            sqlite3_finalize(stmt);
        control.clear();
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }
};

} // namespace sqlite3detail

namespace {

// Cached statements are those with "?" parameters; this bounds them should a caller build many
// different texts.
constexpr int kMaxCachedStatements = 200;
constexpr int kBusyTimeoutMs = 2000;

QString sqliteMessage(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

Sqlite3Exception statementError(sqlite3 *db, const QString &path, const QString &sql)
{
    const int code = db ? sqlite3_errcode(db) : SQLITE_NOMEM;
    // Another program (the window, merivane-cli) kept writing the file for longer than the busy
    // timeout: say so in words, SQLite's own "database is locked" does not.
    const QString reason =
        code == SQLITE_BUSY
            ? QStringLiteral("the database is in use by another program; try again when it has "
                             "finished")
            : sqliteMessage(db);
    return Sqlite3Exception(
        QStringLiteral("Database \"%1\": %2 (statement: %3)").arg(path, reason, sql), code);
}

} // namespace

Sqlite3Exception::Sqlite3Exception(const QString &description, int sqliteCode)
    : std::runtime_error(description.toUtf8().toStdString()), m_code(sqliteCode)
{}

// ---- Sqlite3Sql ------------------------------------------------------------------------------

Sqlite3Sql &Sqlite3Sql::appendSql(const QString &text)
{
    m_sql += text;
    return *this;
}

Sqlite3Sql &Sqlite3Sql::reserveParams(int count)
{
    m_params.reserve(count);
    return *this;
}

Sqlite3Sql &Sqlite3Sql::addTextParam(const QString &text)
{
    Param p;
    p.kind = Param::Text;
    p.text = text;
    m_params.append(p);
    return *this;
}

Sqlite3Sql &Sqlite3Sql::addIntParam(qint32 value)
{
    return addInt64Param(value);
}

Sqlite3Sql &Sqlite3Sql::addInt64Param(qint64 value)
{
    Param p;
    p.kind = Param::Int64;
    p.number = value;
    m_params.append(p);
    return *this;
}

Sqlite3Sql &Sqlite3Sql::addBlobParam(const QByteArray &bytes)
{
    Param p;
    p.kind = Param::Blob;
    p.blob = bytes;
    m_params.append(p);
    return *this;
}

// ---- Sqlite3Stmt -----------------------------------------------------------------------------

Sqlite3Stmt::Sqlite3Stmt(std::shared_ptr<sqlite3detail::Connection> conn, sqlite3_stmt *stmt,
                         const QString &sql)
    : m_conn(std::move(conn)), m_stmt(stmt), m_sql(sql)
{}

Sqlite3Stmt::~Sqlite3Stmt()
{
    const bool keep = m_conn->db && sqlite3_bind_parameter_count(m_stmt) > 0 &&
                      m_conn->idle.size() < kMaxCachedStatements && !m_conn->idle.contains(m_sql);
    if (!keep) {
        sqlite3_finalize(m_stmt);
        return;
    }
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_conn->idle.insert(m_sql, {m_stmt, std::move(m_columns)});
}

int Sqlite3Stmt::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

int Sqlite3Stmt::columnIndex(const QString &name) const
{
    if (m_columns.isEmpty()) {
        const int n = sqlite3_column_count(m_stmt);
        for (int i = 0; i < n; ++i) {
            const QString column = QString::fromUtf8(sqlite3_column_name(m_stmt, i));
            if (!m_columns.contains(column))
                m_columns.insert(column, i);
        }
    }
    return m_columns.value(name, -1);
}

// ---- Sqlite3Cursor ---------------------------------------------------------------------------

void Sqlite3Cursor::fail(const QString &what) const
{
    throw Sqlite3Exception(
        QStringLiteral("%1 (statement: %2)").arg(what, m_stmt ? m_stmt->sql() : QString()),
        SQLITE_MISUSE);
}

bool Sqlite3Cursor::moveNext()
{
    if (!m_stmt || m_stmt->m_done)
        return false;
    const int rc = sqlite3_step(m_stmt->m_stmt);
    if (rc == SQLITE_ROW) {
        m_stmt->m_onRow = true;
        return true;
    }
    m_stmt->m_onRow = false;
    m_stmt->m_done = true;
    if (rc == SQLITE_DONE)
        return false;
    throw statementError(sqlite3_db_handle(m_stmt->m_stmt), m_stmt->m_conn->path, m_stmt->sql());
}

int Sqlite3Cursor::count()
{
    if (!m_stmt)
        return 0;
    sqlite3_stmt *stmt = m_stmt->m_stmt;
    sqlite3_reset(stmt);
    int rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        ++rows;
    if (rc != SQLITE_DONE) {
        const Sqlite3Exception error =
            statementError(sqlite3_db_handle(stmt), m_stmt->m_conn->path, m_stmt->sql());
        sqlite3_reset(stmt);
        throw error;
    }
    sqlite3_reset(stmt);
    m_stmt->m_onRow = false;
    m_stmt->m_done = false;
    return rows;
}

int Sqlite3Cursor::columnIndex(const QString &column) const
{
    return m_stmt ? m_stmt->columnIndex(column) : -1;
}

int Sqlite3Cursor::indexOrThrow(const QString &column) const
{
    const int index = columnIndex(column);
    if (index < 0)
        fail(QStringLiteral("No column named \"%1\" in the result").arg(column));
    return index;
}

sqlite3_stmt *Sqlite3Cursor::current() const
{
    if (!m_stmt || !m_stmt->m_onRow)
        fail(QStringLiteral("No current row to read"));
    return m_stmt->m_stmt;
}

QString Sqlite3Cursor::getText(int index) const
{
    sqlite3_stmt *stmt = current();
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, index));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, index)) : QString();
}

int Sqlite3Cursor::getInt(int index) const
{
    return sqlite3_column_int(current(), index);
}

qint64 Sqlite3Cursor::getInt64(int index) const
{
    return sqlite3_column_int64(current(), index);
}

QByteArray Sqlite3Cursor::getBlob(int index) const
{
    sqlite3_stmt *stmt = current();
    const auto *bytes = static_cast<const char *>(sqlite3_column_blob(stmt, index));
    return bytes ? QByteArray(bytes, sqlite3_column_bytes(stmt, index)) : QByteArray();
}

bool Sqlite3Cursor::isNull(int index) const
{
    return sqlite3_column_type(current(), index) == SQLITE_NULL;
}

QString Sqlite3Cursor::getText(const QString &column) const
{
    return getText(indexOrThrow(column));
}

int Sqlite3Cursor::getInt(const QString &column) const
{
    return getInt(indexOrThrow(column));
}

qint64 Sqlite3Cursor::getInt64(const QString &column) const
{
    return getInt64(indexOrThrow(column));
}

QByteArray Sqlite3Cursor::getBlob(const QString &column) const
{
    return getBlob(indexOrThrow(column));
}

// ---- Sqlite3DB -------------------------------------------------------------------------------

Sqlite3DB::Sqlite3DB() = default;

Sqlite3DB::~Sqlite3DB()
{
    close();
}

bool Sqlite3DB::isOpen() const
{
    return m_conn && m_conn->db;
}

void Sqlite3DB::openThrow(const QString &path, int flags)
{
    close();
    const auto cannotOpen = [&path](const QString &reason, int code) {
        return Sqlite3Exception(
            QStringLiteral("Cannot open the database \"%1\": %2").arg(path, reason), code);
    };
    const bool isUri = (flags & SQLITE_OPEN_URI) && path.startsWith(QLatin1String("file:"));
    if (!isUri && !(flags & SQLITE_OPEN_CREATE) && !QFileInfo::exists(path))
        throw cannotOpen(QStringLiteral("the file does not exist"), SQLITE_CANTOPEN);

    // SQLite's memory statistics cost a global mutex on every allocation, and nothing here reads
    // them. They can be turned off only before SQLite initializes, which the first open does;
    // should SQLite already be running, the call is refused and nothing changes.
    static const bool statisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    Q_UNUSED(statisticsOff);

    sqlite3 *db = nullptr;
    // One thread at a time uses a handle, so SQLite need not lock the connection on every call
    // (unless the caller asks for that explicitly).
    if (!(flags & SQLITE_OPEN_FULLMUTEX))
        flags |= SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = sqliteMessage(db);
        sqlite3_close_v2(db);
        throw cannotOpen(message, rc);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // SQLite reads the file only when first asked; read its schema now so that a file that is not
    // a database fails here, where the caller expects it, with a message naming the file.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = sqliteMessage(db);
        sqlite3_close_v2(db);
        throw cannotOpen(message, rc);
    }
    // SQLite silently falls back to reading only when the file is write-protected; writes would
    // then fail one by one deep inside a job.
    if ((flags & SQLITE_OPEN_READWRITE) && sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close_v2(db);
        throw cannotOpen(QStringLiteral("the file is read-only; allow writing to it and try again"),
                         SQLITE_READONLY);
    }
    m_conn = std::make_shared<sqlite3detail::Connection>();
    m_conn->db = db;
    m_conn->path = path;
    m_path = path;
    m_lastError.clear();
}

void Sqlite3DB::close()
{
    m_depth = 0;
    m_state = TranState::None;
    if (m_conn)
        m_conn->close(); // rolls back a transaction left open
    m_conn.reset();
}

bool Sqlite3DB::runControl(const QByteArray &sql)
{
    // Jobs and merges begin and end transactions thousands of times: keep these prepared too.
    sqlite3_stmt *&stmt = m_conn->control[sql];
    if (!stmt && sqlite3_prepare_v2(m_conn->db, sql.constData(), int(sql.size()), &stmt, nullptr) !=
                     SQLITE_OK) {
        m_lastError = QStringLiteral("%1 (statement: %2)")
                          .arg(sqliteMessage(m_conn->db), QString::fromUtf8(sql));
        m_conn->control.remove(sql);
        return false;
    }
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc == SQLITE_DONE)
        return true;
    m_lastError =
        QStringLiteral("%1 (statement: %2)").arg(sqliteMessage(m_conn->db), QString::fromUtf8(sql));
    return false;
}

bool Sqlite3DB::beginTran()
{
    if (m_depth++ > 0) {
        if (m_state == TranState::Aborted)
            m_lastError =
                QStringLiteral("The transaction was rolled back after an earlier failure");
        return m_state == TranState::Active;
    }
    if (!isOpen()) {
        m_lastError = QStringLiteral("The database is not open");
        m_state = TranState::BeginFailed;
        return false;
    }
    m_state = runControl(QByteArrayLiteral("BEGIN")) ? TranState::Active : TranState::BeginFailed;
    return m_state == TranState::Active;
}

bool Sqlite3DB::commitTran()
{
    if (m_depth == 0)
        return true;
    if (--m_depth > 0)
        return m_state == TranState::Active;
    const TranState state = m_state;
    m_state = TranState::None;
    if (state != TranState::Active || !isOpen())
        return false; // lastError() tells why it was never begun or was rolled back
    if (sqlite3_get_autocommit(m_conn->db)) {
        m_lastError = QStringLiteral("The transaction had already been rolled back after an error");
        return false;
    }
    if (runControl(QByteArrayLiteral("COMMIT")))
        return true;
    const QString error = m_lastError;
    runControl(QByteArrayLiteral("ROLLBACK"));
    m_lastError = error;
    return false;
}

bool Sqlite3DB::rollbackTran()
{
    if (m_depth == 0)
        return true;
    --m_depth;
    bool ok = true;
    if (m_state == TranState::Active && isOpen() && !sqlite3_get_autocommit(m_conn->db))
        ok = runControl(QByteArrayLiteral("ROLLBACK"));
    if (m_depth == 0) {
        m_state = TranState::None;
    } else if (m_state == TranState::Active) {
        m_state = TranState::Aborted;
        m_lastError = QStringLiteral("The transaction was rolled back after an earlier failure");
    }
    return ok;
}

std::shared_ptr<Sqlite3Stmt> Sqlite3DB::prepare(const Sqlite3Sql &sql, Binding binding,
                                                QList<QByteArray> *texts)
{
    if (!isOpen())
        throw Sqlite3Exception(
            QStringLiteral("The database is not open (statement: %1)").arg(sql.sql()),
            SQLITE_MISUSE);
    sqlite3 *db = m_conn->db;
    // Once a transaction was rolled back (by an inner level, or by SQLite after an error),
    // statements would run one by one in autocommit and leave half of the caller's work on disk.
    if (m_state == TranState::Aborted ||
        (m_state == TranState::Active && sqlite3_get_autocommit(db)))
        throw Sqlite3Exception(
            QStringLiteral("Database \"%1\": the transaction was rolled back after an earlier "
                           "failure (statement: %2)")
                .arg(m_path, sql.sql()),
            SQLITE_ABORT);

    const sqlite3detail::Connection::Idle cached = m_conn->idle.take(sql.sql());
    sqlite3_stmt *stmt = cached.stmt;
    if (!stmt) {
        const QByteArray text = sql.sql().toUtf8();
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, &tail) != SQLITE_OK)
            throw statementError(db, m_path, sql.sql());
        if (!stmt)
            throw Sqlite3Exception(QStringLiteral("Empty statement \"%1\"").arg(sql.sql()),
                                   SQLITE_MISUSE);
        if (!QByteArray(tail).trimmed().isEmpty()) {
            sqlite3_finalize(stmt);
            throw Sqlite3Exception(
                QStringLiteral("More than one statement in \"%1\"").arg(sql.sql()), SQLITE_MISUSE);
        }
    }
    auto holder = std::shared_ptr<Sqlite3Stmt>(new Sqlite3Stmt(m_conn, stmt, sql.sql()));
    holder->m_columns = cached.columns;

    const QList<Sqlite3Sql::Param> &params = sql.params();
    if (params.size() != sqlite3_bind_parameter_count(stmt))
        throw Sqlite3Exception(QStringLiteral("The statement takes %1 parameters, %2 given "
                                              "(statement: %3)")
                                   .arg(sqlite3_bind_parameter_count(stmt))
                                   .arg(params.size())
                                   .arg(sql.sql()),
                               SQLITE_RANGE);
    // A statement run at once borrows the values (the caller's Sqlite3Sql and `texts` outlive the
    // run); a cursor may outlive both, so SQLite copies them.
    const auto lifetime = binding == Binding::Borrow ? SQLITE_STATIC : SQLITE_TRANSIENT;
    for (int i = 0; i < params.size(); ++i) {
        const Sqlite3Sql::Param &p = params[i];
        int rc;
        switch (p.kind) {
        case Sqlite3Sql::Param::Text: {
            const QByteArray utf8 = p.text.toUtf8();
            if (texts)
                texts->append(utf8);
            rc = sqlite3_bind_text(stmt, i + 1, utf8.constData(), int(utf8.size()), lifetime);
            break;
        }
        case Sqlite3Sql::Param::Int64:
            rc = sqlite3_bind_int64(stmt, i + 1, p.number);
            break;
        case Sqlite3Sql::Param::Blob:
            rc = sqlite3_bind_blob(stmt, i + 1, p.blob.constData(), int(p.blob.size()), lifetime);
            break;
        }
        if (rc != SQLITE_OK)
            throw statementError(db, m_path, sql.sql());
    }
    return holder;
}

void Sqlite3DB::executeThrow(const Sqlite3Sql &sql)
{
    QList<QByteArray> texts; // declared first: it outlives the statement's bindings
    texts.reserve(sql.params().size());
    const std::shared_ptr<Sqlite3Stmt> stmt = prepare(sql, Binding::Borrow, &texts);
    int rc;
    while ((rc = sqlite3_step(stmt->handle())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throw statementError(m_conn->db, m_path, sql.sql());
}

Sqlite3Cursor Sqlite3DB::queryThrow(const Sqlite3Sql &sql)
{
    return Sqlite3Cursor(prepare(sql, Binding::Copy, nullptr));
}

qint64 Sqlite3DB::lastInsertId() const
{
    return isOpen() ? sqlite3_last_insert_rowid(m_conn->db) : 0;
}
