/*
 * Puts SQLite's C API behind the engine's Driver and Statement interfaces. openSqlite checks the
 * path against the requested mode, creates a new file private first, opens it, and rejects a
 * read-write open that SQLite quietly made read-only. It then hands the handle to a SqliteDriver,
 * which owns it and closes it on destruction. Each SqliteStatement owns one prepared statement and
 * borrows the driver's handle for error messages. Every failure becomes a DbError, and
 * throwFailure sorts busy locks and unique-index clashes from the rest by result code.
 */
#include "engine/sqlite/sqlitedriver.h"

#include "privatefile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>

namespace tolvaris::engine {

namespace {

// Shared by every SqliteDriver; dialect() returns a reference to this one object.
const Dialect kSqliteDialect{Engine::SQLite};

QString errorText(sqlite3 *db)
{
    // sqlite3_open_v2 leaves the handle null only when it cannot allocate one, hence the fixed
    // text.
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// A lock another connection kept past the busy timeout gets its own message:
// the user can try again later, nothing is broken. (SQLITE_LOCKED is a
// conflict within this connection, a fault of ours, and keeps the engine's.)
[[noreturn]] void throwFailure(int rc, const QString &message)
{
    // Masking to the low byte folds extended busy codes such as SQLITE_BUSY_SNAPSHOT into
    // SQLITE_BUSY. The unique check compares the full extended code, so it matches only because
    // both open functions turn extended codes on.
    if ((rc & 0xff) == SQLITE_BUSY) throw DbError(kDatabaseBusyText, DbError::Kind::Busy);
    // A second row for a unique index (a policy number). A clash of row keys
    // is a fault of ours, not a value the user can change: a plain failure.
    if (rc == SQLITE_CONSTRAINT_UNIQUE) throw DbError(message, DbError::Kind::Constraint);
    throw DbError(message);
}
// Reads errno, so it must be called straight after the failing call, as backupTo and openSqlite do
// after createPrivateFile.
QString osErrorText() { return QString::fromLocal8Bit(std::strerror(errno)); }

class SqliteStatement final : public Statement {
public:
    // Takes ownership of s, which the destructor finalizes; db is only borrowed for error text.
    SqliteStatement(sqlite3 *db, sqlite3_stmt *s) : db_(db), stmt_(s) {}
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }

    // i is 1-based, as in SQLite. Blob and text are copied (SQLITE_TRANSIENT), so the caller's
    // buffer may go away once bind returns, as keep does in tableColumns.
    void bind(int i, const StoredValue &c) override
    {
        int rc = SQLITE_OK;
        switch (c.kind) {
        case StoredValue::Null: rc = sqlite3_bind_null(stmt_, i); break;
        case StoredValue::Integer: rc = sqlite3_bind_int64(stmt_, i, c.integer); break;
        case StoredValue::Real: rc = sqlite3_bind_double(stmt_, i, c.real); break;
        case StoredValue::Blob: rc = sqlite3_bind_blob(stmt_, i, c.data, c.size, SQLITE_TRANSIENT); break;
        case StoredValue::Text: rc = sqlite3_bind_text(stmt_, i, c.data, c.size, SQLITE_TRANSIENT); break;
        }
        if (rc != SQLITE_OK) throw DbError(QStringLiteral("数据库绑定参数失败：%1").arg(errorText(db_)));
    }

    // Returns true for each row and false once done. The message is read before sqlite3_reset so
    // that it describes this failure, and the reset leaves the statement ready to run again.
    // throwFailure never returns, so control cannot fall off the end.
    bool step() override
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        const QString msg = errorText(db_);
        sqlite3_reset(stmt_);
        throwFailure(rc, QStringLiteral("数据库操作失败：%1").arg(msg));
    }

    // Clearing bindings makes any parameter left unbound on the next run NULL instead of its last
    // value.
    void reset() override
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

    int columnCount() const override { return sqlite3_column_count(stmt_); }
    const char *columnName(int i) const override { return sqlite3_column_name(stmt_, i); }
    // An expression column has no declared type, so the array comes out empty.
    QByteArray declaredType(int i) const override { return QByteArray(sqlite3_column_decltype(stmt_, i)); }

    qint64 int64(int i) const override { return sqlite3_column_int64(stmt_, i); }
    double real(int i) const override { return sqlite3_column_double(stmt_, i); }
    // The text is fetched before its byte count, so the length is that of the UTF-8 form; a NULL
    // column gives an empty string.
    QString text(int i) const override
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, i));
        return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, i));
    }

    // Blob and text point into SQLite's own memory without copying, valid only until the next
    // step, reset or finalize. Any type not listed is read as text.
    void read(int i, StoredValue &c) const override
    {
        switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_NULL: c.kind = StoredValue::Null; break;
        case SQLITE_INTEGER:
            c.kind = StoredValue::Integer;
            c.integer = sqlite3_column_int64(stmt_, i);
            break;
        case SQLITE_FLOAT:
            c.kind = StoredValue::Real;
            c.real = sqlite3_column_double(stmt_, i);
            break;
        case SQLITE_BLOB:
            c.kind = StoredValue::Blob;
            c.data = static_cast<const char *>(sqlite3_column_blob(stmt_, i));
            c.size = sqlite3_column_bytes(stmt_, i);
            break;
        default:
            c.kind = StoredValue::Text;
            c.data = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, i));
            c.size = sqlite3_column_bytes(stmt_, i);
        }
    }

private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_;
};

class SqliteDriver final : public Driver {
public:
    // Takes ownership of db; the destructor closes it.
    explicit SqliteDriver(sqlite3 *db) : db_(db)
    {
        // A double-quoted name is a name only, as on a server: otherwise a
        // quoted column the table lacks reads as a text and finds nothing
        // instead of failing.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    }
    // The cached COMMIT is finalized first, so no statement of this driver is left on the handle
    // when it closes.
    ~SqliteDriver() override
    {
        commit_.reset();
        sqlite3_close_v2(db_);
    }

    const Dialect &dialect() const override { return kSqliteDialect; }

    // Only the first statement in u is compiled; the rest is ignored. The error message carries
    // the SQL text to show what failed.
    std::unique_ptr<Statement> prepare(const QByteArray &u) override
    {
        sqlite3_stmt *s = nullptr;
        if (const int rc = sqlite3_prepare_v2(db_, u.constData(), int(u.size()), &s, nullptr); rc != SQLITE_OK)
            throwFailure(rc, QStringLiteral("数据库语句错误：%1\n%2").arg(errorText(db_), QString::fromUtf8(u)));
        return std::make_unique<SqliteStatement>(db_, s);
    }

    // Runs each statement in sql in turn and stops at the first failure; statements before it stay
    // applied.
    void execScript(const QByteArray &sql) override
    {
        char *err = nullptr;
        if (const int rc = sqlite3_exec(db_, sql.constData(), nullptr, nullptr, &err); rc != SQLITE_OK) {
            const QString msg = QString::fromUtf8(err ? err : "");
            sqlite3_free(err);
            throwFailure(rc, QStringLiteral("数据库操作失败：%1").arg(msg));
        }
    }

    qint64 lastInsertId() override { return sqlite3_last_insert_rowid(db_); }
    int changes() const override { return sqlite3_changes(db_); }
    // Autocommit being off means a transaction is open.
    bool inTransaction() const override { return !sqlite3_get_autocommit(db_); }
    QString lastError() const override { return errorText(db_); }
    void setBusyTimeout(int ms) override { sqlite3_busy_timeout(db_, ms); }

    // Every save ends here: prepared once.
    void commit() override
    {
        // Prepared on first use and kept. If COMMIT fails, for example busy past the timeout, step
        // resets and throws, and the transaction stays open for the caller to retry or roll back.
        if (!commit_) commit_ = prepare("COMMIT");
        commit_->reset();
        commit_->step();
    }

    // Passes this as the context; onUpdate forwards only UPDATE, not INSERT or DELETE. A null hook
    // unregisters the callback.
    void setUpdateHook(UpdateHook hook, void *ctx) override
    {
        hook_ = hook;
        ctx_ = ctx;
        sqlite3_update_hook(db_, hook ? &SqliteDriver::onUpdate : nullptr, this);
    }

    // Uses its own raw statement and finalizes it before any throw, so nothing leaks; no row gives
    // 0.
    int schemaVersion() override
    {
        sqlite3_stmt *s = nullptr;
        if (const int rc = sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &s, nullptr); rc != SQLITE_OK)
            throwFailure(rc, QStringLiteral("数据库操作失败：%1").arg(errorText(db_)));
        const int rc = sqlite3_step(s);
        const int v = rc == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
        sqlite3_finalize(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throwFailure(rc, QStringLiteral("数据库操作失败：%1").arg(errorText(db_)));
        return v;
    }

    void setSchemaVersion(int v) override { execScript("PRAGMA user_version=" + QByteArray::number(v)); }

    bool hasTable(const QString &name) override
    {
        // Matches the name without regard to case, as SQLite treats table names; views and indexes
        // do not count.
        return count("select count(*) from sqlite_master where type='table' and name=? collate nocase", name) > 0;
    }

    QStringList tableColumns(const QString &table) override
    {
        auto q = prepare("select name from pragma_table_info(?)");
        QByteArray keep = table.toUtf8();
        q->bind(1, {StoredValue::Text, 0, 0, keep.constData(), int(keep.size())});
        QStringList out;
        while (q->step()) {
            StoredValue v;
            q->read(0, v);
            out << QString::fromUtf8(v.data, v.size);
        }
        return out;
    }

    void backupTo(const QString &path) override
    {
        // The copy holds everything the database does: owner only, like it.
        if (!createPrivateFile(path) && (errno != EEXIST || !makePrivate(path)))
            throw DbError(QStringLiteral("无法写入备份文件%1：%2").arg(path, osErrorText()));
        sqlite3 *dest = nullptr;
        if (sqlite3_open_v2(path.toUtf8().constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK) {
            const QString msg = errorText(dest);
            sqlite3_close(dest);
            throw DbError(QStringLiteral("无法写入备份文件%1：%2").arg(path, msg));
        }
        sqlite3_backup *b = sqlite3_backup_init(dest, "main", db_, "main");
        // If init fails there is no backup object, and the destination's error code stands as the
        // result. A step of -1 copies every page at once.
        int rc = b ? sqlite3_backup_step(b, -1) : sqlite3_errcode(dest);
        if (b) sqlite3_backup_finish(b);
        // SQLITE_DONE means the copy finished; it is replaced by the destination's own code,
        // normally SQLITE_OK, so that the journal change below runs. A busy or failed step skips
        // it and ends in the throw.
        if (rc == SQLITE_DONE) rc = sqlite3_errcode(dest);
        const QString msg = errorText(dest);
        // The copy must be one self-contained file, not a WAL pair.
        if (rc == SQLITE_OK) rc = sqlite3_exec(dest, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        sqlite3_close(dest);
        if (rc != SQLITE_OK && rc != SQLITE_DONE) throw DbError(QStringLiteral("备份失败：%1").arg(msg));
    }

private:
    // Returns the first column of the first row as an integer; no row gives 0.
    qint64 count(const char *sql, const QString &arg)
    {
        auto q = prepare(sql);
        QByteArray keep = arg.toUtf8();
        q->bind(1, {StoredValue::Text, 0, 0, keep.constData(), int(keep.size())});
        if (!q->step()) return 0;
        StoredValue v;
        q->read(0, v);
        return v.integer;
    }

    // Static so that it can be passed to SQLite as a C callback; the database name argument is
    // unused.
    static void onUpdate(void *self, int op, const char *, const char *table, long long rowid)
    {
        auto *d = static_cast<SqliteDriver *>(self);
        if (op == SQLITE_UPDATE && d->hook_) d->hook_(d->ctx_, table, rowid);
    }

    sqlite3 *db_;
    std::unique_ptr<Statement> commit_;
    UpdateHook hook_ = nullptr;
    void *ctx_ = nullptr;
};

} // namespace

std::unique_ptr<Driver> openSqlite(const QString &path, Connection::Mode mode)
{
    // Create refuses an existing file and the other modes a missing one. createPrivateFile's
    // EEXIST below still catches a file that appears between this check and creation.
    if (mode == Connection::Mode::Create && QFile::exists(path))
        throw DbError(QStringLiteral("数据库文件已存在：%1").arg(path));
    if (mode != Connection::Mode::Create && !QFile::exists(path))
        throw DbError(QStringLiteral("数据库文件不存在：%1").arg(path));
    // A new file is made empty and private first; SQLite gives its WAL and
    // shared-memory files the same mode.
    if (mode == Connection::Mode::Create && !createPrivateFile(path)) {
        if (errno == EEXIST) throw DbError(QStringLiteral("数据库文件已存在：%1").arg(path));
        throw DbError(QStringLiteral("无法创建数据库文件%1：%2").arg(path, osErrorText()));
    }
    // NOMUTEX: SQLite does no locking of its own on this connection, so it must be used from one
    // thread at a time.
    int flags = SQLITE_OPEN_NOMUTEX;
    flags |= mode == Connection::Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = errorText(db);
        sqlite3_close(db);
        // Removing the empty file it just made lets a later Create of the same path succeed.
        if (mode == Connection::Mode::Create) QFile::remove(path);
        throw DbError(QStringLiteral("无法打开数据库文件%1：%2").arg(path, msg));
    }
    // The engine quietly falls back to reading a file it may not write; the
    // program could then save nothing, and would learn it only at a save.
    if (mode == Connection::Mode::ReadWrite && sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close(db);
        throw DbError(QStringLiteral("数据库文件%1是只读的，无法在其中保存数据。请检查文件的属性和权限。").arg(path));
    }
    auto d = std::make_unique<SqliteDriver>(db);
    // Set after the driver is built but before any statement runs, so throwFailure can tell
    // unique-index clashes apart.
    sqlite3_extended_result_codes(db, 1);
    // A second copy of the program may hold the file for a moment.
    sqlite3_busy_timeout(db, 5000);
    // Only writable opens switch to WAL; a read-only open keeps whatever journal mode the file
    // already has.
    if (mode == Connection::Mode::ReadWrite || mode == Connection::Mode::Create) {
        d->execScript("PRAGMA journal_mode=WAL");
        d->execScript("PRAGMA synchronous=NORMAL");
    }
    return d;
}

std::unique_ptr<Driver> openSqliteMemory()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw DbError(QStringLiteral("无法创建内存数据库"));
    }
    // Errors say what they are (a repeated unique key) as a file's do.
    sqlite3_extended_result_codes(db, 1);
    // No busy timeout or WAL here: a memory database belongs to this connection alone.
    return std::make_unique<SqliteDriver>(db);
}

} // namespace tolvaris::engine
