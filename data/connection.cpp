#include "connection.h"

#include "values.h"
#include "privatefile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <algorithm>

namespace tolvaris {

namespace {
QString errorText(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// A lock another connection kept past the busy timeout gets its own message:
// the user can try again later, nothing is broken. (SQLITE_LOCKED is a
// conflict within this connection, a fault of ours, and keeps the engine's.)
[[noreturn]] void throwFailure(int rc, const QString &message)
{
    if ((rc & 0xff) == SQLITE_BUSY) throw DbError(kDatabaseBusyText, DbError::Kind::Busy);
    // A second row for a unique index (a policy number). A clash of row keys
    // is a fault of ours, not a value the user can change: a plain failure.
    if (rc == SQLITE_CONSTRAINT_UNIQUE) throw DbError(message, DbError::Kind::Constraint);
    throw DbError(message);
}
QString osErrorText() { return QString::fromLocal8Bit(std::strerror(errno)); }
} // namespace

// ---------------------------------------------------------------- StoredValue

StoredValue toStored(const QVariant &v, QByteArray &keep)
{
    StoredValue c;
    if (v.isNull() || !v.isValid()) return c;
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        c.kind = StoredValue::Integer;
        c.integer = v.toLongLong();
        return c;
    case QMetaType::Double:
    case QMetaType::Float:
        c.kind = StoredValue::Real;
        c.real = v.toDouble();
        return c;
    case QMetaType::QDate:
        // Dates are bound as they are stored; an empty date is the zero date.
        keep = dateToStorage(v.toDate()).toUtf8();
        c.kind = StoredValue::Text;
        break;
    case QMetaType::QByteArray:
        keep = v.toByteArray();
        c.kind = StoredValue::Blob;
        break;
    default:
        keep = v.toString().toUtf8();
        c.kind = StoredValue::Text;
    }
    c.data = keep.constData();
    c.size = int(keep.size());
    return c;
}

QVariant fromStored(const StoredValue &c)
{
    switch (c.kind) {
    case StoredValue::Null: return {};
    case StoredValue::Integer: return QVariant(c.integer);
    case StoredValue::Real: return QVariant(c.real);
    case StoredValue::Blob: return QByteArray(c.data, c.size);
    case StoredValue::Text: return QString::fromUtf8(c.data, c.size);
    }
    return {};
}

// ---------------------------------------------------------------- Query

Query::Query(Connection &c, const QString &sql) : Query(c, sql.toUtf8()) {}

Query::Query(Connection &c, const QByteArray &u) : conn_(&c), key_(u)
{
    if (auto it = c.cache_.find(u); it != c.cache_.end()) {
        stmt_ = it.value();
        c.cache_.erase(it);
        return;
    }
    if (const int rc = sqlite3_prepare_v2(c.db_, u.constData(), int(u.size()), &stmt_, nullptr); rc != SQLITE_OK)
        throwFailure(rc, QStringLiteral("数据库语句错误：%1\n%2").arg(errorText(c.db_), QString::fromUtf8(u)));
}

Query::Query(Query &&o) noexcept : conn_(o.conn_), stmt_(o.stmt_), key_(std::move(o.key_)) { o.stmt_ = nullptr; }

Query::~Query()
{
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (conn_->cache_.size() >= 64 || conn_->cache_.contains(key_)) {
        sqlite3_finalize(stmt_);
        return;
    }
    conn_->cache_.insert(key_, stmt_);
}

void Query::fail(const char *what) const
{
    throw DbError(QStringLiteral("数据库%1失败：%2").arg(QString::fromUtf8(what), errorText(conn_->db_)));
}

Query &Query::bind(int i, const QVariant &v)
{
    QByteArray keep;
    const StoredValue c = toStored(v, keep);
    int rc = SQLITE_OK;
    switch (c.kind) {
    case StoredValue::Null: rc = sqlite3_bind_null(stmt_, i); break;
    case StoredValue::Integer: rc = sqlite3_bind_int64(stmt_, i, c.integer); break;
    case StoredValue::Real: rc = sqlite3_bind_double(stmt_, i, c.real); break;
    case StoredValue::Blob: rc = sqlite3_bind_blob(stmt_, i, c.data, c.size, SQLITE_TRANSIENT); break;
    case StoredValue::Text: rc = sqlite3_bind_text(stmt_, i, c.data, c.size, SQLITE_TRANSIENT); break;
    }
    if (rc != SQLITE_OK) fail("绑定参数");
    return *this;
}

Query &Query::bindAll(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i) bind(i + 1, values[i]);
    return *this;
}

bool Query::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        conn_->finished();
        return false;
    }
    const QString msg = errorText(conn_->db_);
    sqlite3_reset(stmt_);
    conn_->finished();
    throwFailure(rc, QStringLiteral("数据库操作失败：%1").arg(msg));
}

void Query::exec()
{
    while (step()) {}
}

void Query::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Query::columnCount() const { return sqlite3_column_count(stmt_); }
QString Query::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(stmt_, i)); }
const char *Query::columnNameUtf8(int i) const { return sqlite3_column_name(stmt_, i); }
QByteArray Query::declaredType(int i) const { return QByteArray(sqlite3_column_decltype(stmt_, i)); }
bool Query::isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
qint64 Query::int64(int i) const { return sqlite3_column_int64(stmt_, i); }
double Query::real(int i) const { return sqlite3_column_double(stmt_, i); }

StoredValue::Kind Query::columnKind(int i) const
{
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_NULL: return StoredValue::Null;
    case SQLITE_INTEGER: return StoredValue::Integer;
    case SQLITE_FLOAT: return StoredValue::Real;
    case SQLITE_BLOB: return StoredValue::Blob;
    default: return StoredValue::Text;
    }
}

QString Query::text(int i) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, i));
    return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, i));
}

void Query::row(StoredValue *out) const
{
    const int n = sqlite3_column_count(stmt_);
    for (int i = 0; i < n; ++i) read(i, out[i]);
}

void Query::read(int i, StoredValue &c) const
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

QVariant Query::value(int i) const
{
    StoredValue c;
    read(i, c);
    return fromStored(c);
}

// ----------------------------------------------------------- Connection

std::unique_ptr<Connection> Connection::open(const QString &path, Mode mode)
{
    if (mode == Mode::Create && QFile::exists(path))
        throw DbError(QStringLiteral("数据库文件已存在：%1").arg(path));
    if (mode != Mode::Create && !QFile::exists(path))
        throw DbError(QStringLiteral("数据库文件不存在：%1").arg(path));
    // A new file is made empty and private first; SQLite gives its WAL and
    // shared-memory files the same mode.
    if (mode == Mode::Create && !createPrivateFile(path)) {
        if (errno == EEXIST) throw DbError(QStringLiteral("数据库文件已存在：%1").arg(path));
        throw DbError(QStringLiteral("无法创建数据库文件%1：%2").arg(path, osErrorText()));
    }
    int flags = SQLITE_OPEN_NOMUTEX;
    flags |= mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = errorText(db);
        sqlite3_close(db);
        if (mode == Mode::Create) QFile::remove(path);
        throw DbError(QStringLiteral("无法打开数据库文件%1：%2").arg(path, msg));
    }
    // The engine quietly falls back to reading a file it may not write; the
    // program could then save nothing, and would learn it only at a save.
    if (mode == Mode::ReadWrite && sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close(db);
        throw DbError(QStringLiteral("数据库文件%1是只读的，无法在其中保存数据。请检查文件的属性和权限。").arg(path));
    }
    std::unique_ptr<Connection> c(new Connection(db, path));
    sqlite3_extended_result_codes(db, 1);
    // A second copy of the program may hold the file for a moment.
    sqlite3_busy_timeout(db, 5000);
    if (mode == Mode::ReadWrite || mode == Mode::Create) {
        c->exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        c->exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    return c;
}

std::unique_ptr<Connection> Connection::openMemory()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw DbError(QStringLiteral("无法创建内存数据库"));
    }
    return std::unique_ptr<Connection>(new Connection(db, QStringLiteral(":memory:")));
}

Connection::Connection(sqlite3 *db, QString path) : db_(db), path_(std::move(path))
{
    sqlite3_update_hook(db_, &Connection::onUpdate, this);
}

Connection::~Connection()
{
    for (RowWatcher *w : std::vector<RowWatcher *>(watchers_)) w->connectionClosing();
    for (sqlite3_stmt *s : std::as_const(cache_)) sqlite3_finalize(s);
    sqlite3_close_v2(db_);
}

void Connection::exec(const QString &sql)
{
    char *err = nullptr;
    if (const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err); rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        finished();
        throwFailure(rc, QStringLiteral("数据库操作失败：%1").arg(msg));
    }
    finished();
}

void Connection::exec(const QString &sql, const QVariantList &values)
{
    Query q(*this, sql);
    q.bindAll(values).exec();
}

QVariant Connection::scalar(const QString &sql, const QVariantList &values)
{
    Query q(*this, sql);
    q.bindAll(values);
    return q.step() ? q.value(0) : QVariant();
}

qint64 Connection::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Connection::changes() const { return sqlite3_changes(db_); }
QString Connection::lastError() const { return errorText(db_); }

int Connection::userVersion() { return scalar(QStringLiteral("PRAGMA user_version")).toInt(); }
void Connection::setUserVersion(int v) { exec(QStringLiteral("PRAGMA user_version=%1").arg(v)); }

bool Connection::hasTable(const QString &name)
{
    return scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name=? collate nocase"),
                  {name})
               .toInt()
        > 0;
}

QStringList Connection::tableColumns(const QString &table)
{
    Query q(*this, QStringLiteral("select name from pragma_table_info(?)"));
    q.bind(1, table);
    QStringList out;
    while (q.step()) out << q.text(0);
    return out;
}

void Connection::backupTo(const QString &path)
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
    int rc = b ? sqlite3_backup_step(b, -1) : sqlite3_errcode(dest);
    if (b) sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE) rc = sqlite3_errcode(dest);
    const QString msg = errorText(dest);
    // The copy must be one self-contained file, not a WAL pair.
    if (rc == SQLITE_OK) rc = sqlite3_exec(dest, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_close(dest);
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw DbError(QStringLiteral("备份失败：%1").arg(msg));
}

// ------------------------------------------------- transactions, watchers

bool Connection::inTransaction() const { return !sqlite3_get_autocommit(db_); }

void Connection::setBusyTimeout(int ms) { sqlite3_busy_timeout(db_, ms); }

bool Connection::rollbackQuietly(const QByteArray &sql) noexcept
{
    // After a failed COMMIT the engine may have rolled back by itself.
    if (!inTransaction()) return true;
    char *err = nullptr;
    if (sqlite3_exec(db_, sql.constData(), nullptr, nullptr, &err) == SQLITE_OK) return true;
    qWarning("rollback failed: %s", err ? err : "");
    sqlite3_free(err);
    return false;
}

void Connection::watch(RowWatcher *w)
{
    if (std::find(watchers_.begin(), watchers_.end(), w) == watchers_.end()) watchers_.push_back(w);
}

void Connection::unwatch(RowWatcher *w) { watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), w), watchers_.end()); }

void Connection::onUpdate(void *self, int op, const char *, const char *table, long long rowid)
{
    auto *c = static_cast<Connection *>(self);
    if (op == SQLITE_UPDATE && !c->watchers_.empty()) c->updated_.emplace_back(QByteArray(table), rowid);
}

void Connection::finished()
{
    // Writes outside a unit of work are committed as their statement ends.
    if (!updated_.empty() && !work_ && !inTransaction()) flushUpdated();
}

void Connection::flushUpdated()
{
    if (updated_.empty()) return;
    std::vector<std::pair<QByteArray, qint64>> rows;
    rows.swap(updated_);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Per table, the keys in order; the watchers may run statements (and so
    // come back here), which is why the list was taken out first.
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        std::vector<qint64> keys;
        while (j < rows.size() && rows[j].first == rows[i].first) keys.push_back(rows[j++].second);
        const QString table = QString::fromUtf8(rows[i].first);
        const std::vector<RowWatcher *> watchers = watchers_;
        for (RowWatcher *w : watchers) {
            if (std::find(watchers_.begin(), watchers_.end(), w) == watchers_.end()) continue;
            try {
                w->rowsUpdated(table, keys);
            } catch (const DbError &e) {
                // The write itself is committed; only the rows shown lag behind.
                qWarning("re-reading updated rows of %s failed: %s", qUtf8Printable(table), qUtf8Printable(e.message()));
            }
        }
        i = j;
    }
}

} // namespace tolvaris
