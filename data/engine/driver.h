#pragma once
// What an engine does for a Connection: prepared statements, scripts,
// transactions' state and the catalog. Connection and Query are the façade
// the rest of the program sees; each engine implements this once, and its
// SQL spelling lives in its Dialect.
#include "connection.h"
#include "engine/dialect.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

namespace tolvaris::engine {

// One prepared statement. Values are bound 1-based; a row's cells stay valid
// until the next step or reset.
class Statement {
public:
    virtual ~Statement() = default;
    virtual void bind(int index1, const StoredValue &v) = 0;
    // True while a row is ready; throws DbError when the statement fails.
    virtual bool step() = 0;
    // Back to before the first step, with its values unbound.
    virtual void reset() = 0;
    virtual int columnCount() const = 0;
    virtual const char *columnName(int i) const = 0;
    // The column's type as the engine names it; empty for an expression
    // where the engine does not know one.
    virtual QByteArray declaredType(int i) const = 0;
    virtual void read(int i, StoredValue &out) const = 0;
    // The cell's kind without converting it (by default from read()).
    virtual bool isNull(int i) const;
    virtual StoredValue::Kind kind(int i) const;
    // A cell converted the way the engine converts (by default from read()).
    virtual qint64 int64(int i) const;
    virtual double real(int i) const;
    virtual QString text(int i) const;
};

// Told about each row an UPDATE changed, as the engine reports it.
using UpdateHook = void (*)(void *ctx, const char *table, qint64 key);

class Driver {
public:
    virtual ~Driver() = default;
    virtual const Dialect &dialect() const = 0;
    // `sql` is written with ? placeholders; the driver spells them its way.
    virtual std::unique_ptr<Statement> prepare(const QByteArray &sql) = 0;
    // One or more statements without values.
    virtual void execScript(const QByteArray &sql) = 0;
    virtual qint64 lastInsertId() = 0;
    virtual int changes() const = 0;
    virtual bool inTransaction() const = 0;
    virtual QString lastError() const = 0;
    virtual void setBusyTimeout(int ms) = 0;
    // Set while someone wants to know (a null hook: nobody does).
    virtual void setUpdateHook(UpdateHook hook, void *ctx) = 0;

    // The outermost transaction of a write, holding the write lock
    // (Dialect::beginWrite). An engine may send it with the first statement
    // that follows; until then inTransaction() is already true.
    virtual void beginWrite();
    virtual void commit();
    // Ends the outermost transaction without writing; nothing when none is open.
    virtual void rollback();

    // The version number of the schema the database holds (0 for none).
    virtual int schemaVersion() = 0;
    virtual void setSchemaVersion(int v) = 0;
    virtual bool hasTable(const QString &name) = 0;
    virtual QStringList tableColumns(const QString &table) = 0;
    // Connection::bulkInsert; by default one prepared INSERT run per row.
    virtual qint64 bulkInsert(const QString &table, const QStringList &columns, const RowSource &next);
    // A consistent copy of the whole database into a new file.
    virtual void backupTo(const QString &path) = 0;
    // Requests a server has answered so far (an engine in the process has none).
    virtual quint64 roundTrips() const { return 0; }
};

} // namespace tolvaris::engine
