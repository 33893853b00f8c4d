#include "connection.h"

#include "engine/driver.h"
#include "engine/postgres/pgdriver.h"
#include "engine/sqlite/sqlitedriver.h"
#include "values.h"

#include <algorithm>

namespace tolvaris {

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
        stmt_.reset(it.value());
        c.cache_.erase(it);
        return;
    }
    stmt_ = c.db_->prepare(u);
}

Query::Query(Query &&o) noexcept : conn_(o.conn_), stmt_(std::move(o.stmt_)), key_(std::move(o.key_)) {}

Query::~Query()
{
    if (!stmt_) return;
    stmt_->reset();
    if (conn_->cache_.size() >= 64 || conn_->cache_.contains(key_)) return;
    conn_->cache_.insert(key_, stmt_.release());
}

Query &Query::bind(int i, const QVariant &v)
{
    QByteArray keep;
    stmt_->bind(i, toStored(v, keep));
    return *this;
}

Query &Query::bindAll(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i) bind(i + 1, values[i]);
    return *this;
}

bool Query::step()
{
    bool row = false;
    try {
        row = stmt_->step();
    } catch (const DbError &) {
        conn_->finished();
        throw;
    }
    if (!row) conn_->finished();
    return row;
}

void Query::exec()
{
    while (step()) {}
}

void Query::reset() { stmt_->reset(); }

int Query::columnCount() const { return stmt_->columnCount(); }
QString Query::columnName(int i) const { return QString::fromUtf8(stmt_->columnName(i)); }
const char *Query::columnNameUtf8(int i) const { return stmt_->columnName(i); }
QByteArray Query::declaredType(int i) const { return stmt_->declaredType(i); }

bool Query::isNull(int i) const { return columnKind(i) == StoredValue::Null; }

StoredValue::Kind Query::columnKind(int i) const
{
    StoredValue c;
    stmt_->read(i, c);
    return c.kind;
}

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
    return std::unique_ptr<Connection>(new Connection(engine::openPostgres(url), engine::redactedUrl(url)));
}

Connection::Connection(std::unique_ptr<engine::Driver> driver, QString path) : db_(std::move(driver)), path_(std::move(path))
{
    db_->setUpdateHook(&Connection::onUpdate, this);
}

Connection::~Connection()
{
    for (RowWatcher *w : std::vector<RowWatcher *>(watchers_)) w->connectionClosing();
    for (engine::Statement *s : std::as_const(cache_)) delete s;
    cache_.clear();
    db_->setUpdateHook(nullptr, nullptr);
}

const Dialect &Connection::dialect() const { return db_->dialect(); }

void Connection::exec(const QString &sql)
{
    try {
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
    q.bindAll(values).exec();
}

QVariant Connection::scalar(const QString &sql, const QVariantList &values)
{
    Query q(*this, sql);
    q.bindAll(values);
    return q.step() ? q.value(0) : QVariant();
}

qint64 Connection::lastInsertId() const { return db_->lastInsertId(); }
int Connection::changes() const { return db_->changes(); }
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

bool Connection::rollbackQuietly(const QByteArray &sql) noexcept
{
    // After a failed COMMIT the engine may have rolled back by itself.
    if (!inTransaction()) return true;
    try {
        db_->execScript(sql);
        return true;
    } catch (const DbError &e) {
        qWarning("rollback failed: %s", qUtf8Printable(e.message()));
        return false;
    } catch (...) {
        qWarning("rollback failed");
        return false;
    }
}

void Connection::watch(RowWatcher *w)
{
    if (std::find(watchers_.begin(), watchers_.end(), w) == watchers_.end()) watchers_.push_back(w);
}

void Connection::unwatch(RowWatcher *w) { watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), w), watchers_.end()); }

void Connection::onUpdate(void *self, const char *table, qint64 key)
{
    auto *c = static_cast<Connection *>(self);
    if (!c->watchers_.empty()) c->updated_.emplace_back(QByteArray(table), key);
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
