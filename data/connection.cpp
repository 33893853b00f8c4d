/*
 * Wraps an engine driver in Connection and Query, and converts values to and from their stored
 * form. A Query takes a prepared statement out of its connection's cache by its SQL text, or
 * prepares a new one, and hands it back reset when it is destroyed. A statement that runs to its
 * end, or fails, calls finished(). Outside a unit of work and a transaction, finished() hands the
 * rows gathered by the engine's update hook to the watchers through flushUpdated. OwnWrite marks
 * one row as a watcher's own, so that watcher is not told of its own update.
 */
#include "connection.h"

#include "engine/driver.h"
#include "engine/postgres/pgdriver.h"
#include "engine/sqlite/sqlitedriver.h"
#include "values.h"

#include <algorithm>
#include <tuple>

namespace tolvaris {

// ---------------------------------------------------------------- StoredValue

StoredValue toStored(const QVariant &v, QByteArray &keep)
{
    StoredValue c;
    // A null or invalid value gives a Null StoredValue with no data.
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
    // Reached only for text and bytes. The result points into `keep` and is valid only while
    // `keep` is unchanged.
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
    // A cached statement is taken out of the cache while in use, so two live Queries with the same
    // text never share one; the second prepares its own.
    if (auto it = c.cache_.find(u); it != c.cache_.end()) {
        stmt_.reset(it.value());
        c.cache_.erase(it);
        return;
    }
    stmt_ = c.db_->prepare(u);
}

Query::Query(Query &&o) noexcept : conn_(o.conn_), stmt_(std::move(o.stmt_)), key_(std::move(o.key_)) {}

Query::~Query()
{
    // A moved-from Query has no statement to return.
    if (!stmt_) return;
    stmt_->reset();
    // Kept only while the cache holds fewer than 64 statements and none with this text; otherwise
    // the unique_ptr deletes it.
    if (conn_->cache_.size() >= 64 || conn_->cache_.contains(key_)) return;
    conn_->cache_.insert(key_, stmt_.release());
}

Query &Query::bind(int i, const QVariant &v)
{
    // keep is destroyed when bind returns, so the text handed to stmt_->bind is valid only during
    // that call.
    QByteArray keep;
    stmt_->bind(i, toStored(v, keep));
    return *this;
}

Query &Query::bindAll(const QVariantList &values)
{
    // Values are bound in list order to positions 1..n.
    for (int i = 0; i < values.size(); ++i) bind(i + 1, values[i]);
    return *this;
}

bool Query::step()
{
    bool row = false;
    try {
        row = stmt_->step();
    } catch (const DbError &) {
        // A failed step also counts as finished, so a failure does not leave pending updates
        // unflushed when no transaction is open.
        conn_->finished();
        throw;
    }
    // The last row counts as the statement's end.
    if (!row) conn_->finished();
    return row;
}

void Query::exec()
{
    // Steps to the end and discards any rows.
    while (step()) {}
}

void Query::reset() { stmt_->reset(); }

int Query::columnCount() const { return stmt_->columnCount(); }
QString Query::columnName(int i) const { return QString::fromUtf8(stmt_->columnName(i)); }
const char *Query::columnNameUtf8(int i) const { return stmt_->columnName(i); }
QByteArray Query::declaredType(int i) const { return stmt_->declaredType(i); }

bool Query::isNull(int i) const { return stmt_->isNull(i); }

StoredValue::Kind Query::columnKind(int i) const { return stmt_->kind(i); }

qint64 Query::int64(int i) const { return stmt_->int64(i); }
double Query::real(int i) const { return stmt_->real(i); }
QString Query::text(int i) const { return stmt_->text(i); }

void Query::row(StoredValue *out) const
{
    const int n = stmt_->columnCount();
    for (int i = 0; i < n; ++i) stmt_->read(i, out[i]);
}

QVariant Query::value(int i) const
{
    StoredValue c;
    stmt_->read(i, c);
    return fromStored(c);
}

// ----------------------------------------------------------- Connection

std::unique_ptr<Connection> Connection::open(const QString &path, Mode mode)
{
    return std::unique_ptr<Connection>(new Connection(engine::openSqlite(path, mode), path));
}

std::unique_ptr<Connection> Connection::openMemory()
{
    return std::unique_ptr<Connection>(new Connection(engine::openSqliteMemory(), QStringLiteral(":memory:")));
}

std::unique_ptr<Connection> Connection::openServer(const QString &url)
{
    // path() holds the redacted form of the URL, not the URL given.
    return std::unique_ptr<Connection>(new Connection(engine::openPostgres(url), engine::redactedUrl(url)));
}

Connection::Connection(std::unique_ptr<engine::Driver> driver, QString path) : db_(std::move(driver)), path_(std::move(path))
{
}

Connection::~Connection()
{
    // A RowWatcher that is both holder and watcher is told once. The calls work on the copy
    // `told`.
    std::vector<RowWatcher *> told = holders_;
    for (RowWatcher *w : watchers_)
        if (std::find(told.begin(), told.end(), w) == told.end()) told.push_back(w);
    for (RowWatcher *w : told) w->connectionClosing();
    // The cache owns raw statement pointers. They are deleted here, before the member db_ is
    // destroyed after this body.
    for (engine::Statement *s : std::as_const(cache_)) delete s;
    cache_.clear();
    // Cleared so that the engine can no longer call onUpdate with this object.
    db_->setUpdateHook(nullptr, nullptr);
}

const Dialect &Connection::dialect() const { return db_->dialect(); }

void Connection::exec(const QString &sql)
{
    try {
        // Without values the SQL runs as a script, which may hold several statements, and skips
        // the statement cache.
        db_->execScript(sql.toUtf8());
    } catch (const DbError &) {
        finished();
        throw;
    }
    finished();
}

void Connection::exec(const QString &sql, const QVariantList &values)
{
    Query q(*this, sql);
    // With values the statement is prepared and cached like any Query.
    q.bindAll(values).exec();
}

QVariant Connection::scalar(const QString &sql, const QVariantList &values)
{
    Query q(*this, sql);
    q.bindAll(values);
    // Only the first row's first column is read; an invalid QVariant means no row.
    return q.step() ? q.value(0) : QVariant();
}

qint64 Connection::lastInsertId() const { return db_->lastInsertId(); }
int Connection::changes() const { return db_->changes(); }
quint64 Connection::roundTrips() const { return db_->roundTrips(); }
QString Connection::lastError() const { return db_->lastError(); }

int Connection::userVersion() { return db_->schemaVersion(); }
void Connection::setUserVersion(int v) { db_->setSchemaVersion(v); }
bool Connection::hasTable(const QString &name) { return db_->hasTable(name); }
QStringList Connection::tableColumns(const QString &table) { return db_->tableColumns(table); }
void Connection::backupTo(const QString &path) { db_->backupTo(path); }

qint64 Connection::bulkInsert(const QString &table, const QStringList &columns, const RowSource &next)
{
    try {
        const qint64 n = db_->bulkInsert(table, columns, next);
        finished();
        return n;
    } catch (...) {
        finished();
        throw;
    }
}

// ------------------------------------------------- transactions, watchers

bool Connection::inTransaction() const { return db_->inTransaction(); }

void Connection::setBusyTimeout(int ms) { db_->setBusyTimeout(ms); }

bool Connection::rollbackQuietly(const QByteArray &savepoint) noexcept
{
    // After a failed COMMIT the engine may have rolled back by itself.
    if (!inTransaction()) return true;
    try {
        if (savepoint.isEmpty()) db_->rollback();
        else db_->execScript("ROLLBACK TO " + savepoint + "; RELEASE " + savepoint);
        return true;
    } catch (const DbError &e) {
        qWarning("rollback failed: %s", qUtf8Printable(e.message()));
        return false;
    } catch (...) {
        qWarning("rollback failed");
        return false;
    }
}

// The engine reports updated rows only while someone watches: a server
// then asks each UPDATE for the keys of its rows.
void Connection::watch(RowWatcher *w)
{
    // A second watch of the same watcher is ignored.
    if (std::find(watchers_.begin(), watchers_.end(), w) != watchers_.end()) return;
    // The hook is installed with the first watcher and removed with the last.
    if (watchers_.empty()) db_->setUpdateHook(&Connection::onUpdate, this);
    watchers_.push_back(w);
}

void Connection::unwatch(RowWatcher *w)
{
    const auto it = std::find(watchers_.begin(), watchers_.end(), w);
    if (it == watchers_.end()) return;
    watchers_.erase(it);
    if (watchers_.empty()) db_->setUpdateHook(nullptr, nullptr);
}

void Connection::hold(RowWatcher *w)
{
    if (std::find(holders_.begin(), holders_.end(), w) == holders_.end()) holders_.push_back(w);
}

void Connection::release(RowWatcher *w) { holders_.erase(std::remove(holders_.begin(), holders_.end(), w), holders_.end()); }

Connection::OwnWrite::OwnWrite(Connection &c, RowWatcher *by, const QString &table, qint64 key) : c_(c)
{
    c_.own_.by = by;
    c_.own_.table = table.toUtf8();
    c_.own_.key = key;
}

void Connection::onUpdate(void *self, const char *table, qint64 key)
{
    auto *c = static_cast<Connection *>(self);
    // Updates are recorded only while someone watches.
    if (c->watchers_.empty()) return;
    // After OwnWrite(c, w, "khgx", 7), an update of key 7 in khgx is recorded with by=w, and key 8
    // with by=null.
    RowWatcher *by = c->own_.by && key == c->own_.key && c->own_.table == table ? c->own_.by : nullptr;
    c->updated_.push_back({QByteArray(table), key, by});
}

void Connection::finished()
{
    // Writes outside a unit of work are committed as their statement ends.
    if (!updated_.empty() && !work_ && !inTransaction()) flushUpdated();
}

void Connection::flushUpdated()
{
    if (updated_.empty()) return;
    std::vector<Updated> rows;
    rows.swap(updated_);
    // Sorting brings each row's updates together, so the loop below merges neighbours only.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Updated &a, const Updated &b) { return std::tie(a.table, a.key) < std::tie(b.table, b.key); });
    // One entry per row; a row is one watcher's own only if every update of
    // it was.
    size_t n = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (n > 0 && rows[n - 1].table == rows[i].table && rows[n - 1].key == rows[i].key) {
            // If key 7 was updated by w and then by an unmarked statement, the merged entry has no
            // owner, so w is told too.
            if (rows[n - 1].by != rows[i].by) rows[n - 1].by = nullptr;
        } else {
            rows[n++] = rows[i];
        }
    }
    rows.resize(n);
    // Per table, the keys in order; the watchers may run statements (and so
    // come back here), which is why the list was taken out first.
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j < rows.size() && rows[j].table == rows[i].table) ++j;
        const QString table = QString::fromUtf8(rows[i].table);
        const std::vector<RowWatcher *> watchers = watchers_;
        for (RowWatcher *w : watchers) {
            if (std::find(watchers_.begin(), watchers_.end(), w) == watchers_.end()) continue;
            std::vector<qint64> keys;
            for (size_t k = i; k < j; ++k)
                if (rows[k].by != w) keys.push_back(rows[k].key);
            if (keys.empty()) continue;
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
