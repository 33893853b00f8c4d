#pragma once
// A small interface over the database engine. Everything engine-specific
// stays behind it: each engine is a driver (data/engine), and what differs
// in SQL spelling is asked of the connection's dialect.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tolvaris {

class Dialect;
namespace engine {
class Driver;
class Statement;
} // namespace engine

// What the user reads when another program holds the file past the busy
// timeout.
inline const QString kDatabaseBusyText = QStringLiteral("数据库正被其他程序使用，请稍后再试。");

// A failed statement or open. what() is UTF-8; message() for the user.
class DbError : public std::runtime_error {
public:
    // Busy: the file stayed locked by another connection (or the server
    // found the transaction in conflict with another); nothing was written.
    // Constraint: a row repeated a key of a unique index.
    // ConnectionLost: the server could not be reached or went away.
    enum class Kind { Failed, Busy, Constraint, ConnectionLost };
    explicit DbError(const QString &message, Kind kind = Kind::Failed)
        : std::runtime_error(message.toStdString()), message_(message), kind_(kind) {}
    const QString &message() const { return message_; }
    Kind kind() const { return kind_; }
    bool isBusy() const { return kind_ == Kind::Busy; }
    bool isConstraint() const { return kind_ == Kind::Constraint; }
    bool isConnectionLost() const { return kind_ == Kind::ConnectionLost; }
private:
    QString message_;
    Kind kind_;
};

// A value as it is stored: NULL, a 64-bit integer, a double, UTF-8 text or
// bytes. Text and bytes point at memory the value does not own.
struct StoredValue {
    enum Kind : char { Null = 0, Integer = 'i', Real = 'r', Text = 't', Blob = 'b' };
    Kind kind = Null;
    qint64 integer = 0;
    double real = 0;
    const char *data = nullptr;
    int size = 0;
};

// The one conversion of a value to what is stored: whole numbers and yes/no
// as integers, floating numbers as reals, bytes as bytes, a null or invalid
// value as NULL, anything else as its text. Text and bytes are kept in `keep`,
// which must outlive the result.
StoredValue toStored(const QVariant &v, QByteArray &keep);
// A stored value as a QVariant: qint64, double, QString, QByteArray or null.
QVariant fromStored(const StoredValue &c);

class Connection;

// Rows for a bulk load, one per call: fills one value per column into `row`
// and returns true, or returns false when there are no more. Text and bytes
// must stay valid until the next call.
using RowSource = std::function<bool(StoredValue *row)>;

// A prepared statement with bound values. Move-only.
class Query {
public:
    Query(Connection &c, const QString &sql);
    // The statement's text already in UTF-8 (one kept for many runs).
    Query(Connection &c, const QByteArray &utf8);
    Query(Query &&o) noexcept;
    Query &operator=(Query &&) = delete;
    ~Query();

    Query &bind(int index1, const QVariant &v);       // 1-based
    Query &bindAll(const QVariantList &values);
    bool step();                                      // true while a row is ready
    void exec();                                      // step to the end
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    const char *columnNameUtf8(int i) const;          // valid while the statement lives
    // The column's declared type in its table ("INTEGER", "TEXT"); empty for an expression.
    QByteArray declaredType(int i) const;
    bool isNull(int i) const;
    StoredValue::Kind columnKind(int i) const;
    qint64 int64(int i) const;
    double real(int i) const;
    QString text(int i) const;
    QVariant value(int i) const;
    // Every cell of the current row into out[0..columnCount()); text and bytes
    // stay valid until the next step.
    void row(StoredValue *out) const;

private:
    Connection *conn_;
    std::unique_ptr<engine::Statement> stmt_;
    QByteArray key_;
};

// Told about rows whose stored values changed in place (UPDATE), once the
// change is committed, so that rows held in memory can be read again.
class RowWatcher {
public:
    virtual void rowsUpdated(const QString &table, const std::vector<qint64> &keys) = 0;
    // The connection is going away: forget it.
    virtual void connectionClosing() = 0;
protected:
    ~RowWatcher() = default;
};

class UnitOfWork;

class Connection {
public:
    // Inspect reads and writes nothing itself, but may tidy away the WAL
    // side files of a WAL database on close (a read-only open cannot).
    enum class Mode { ReadWrite, ReadOnly, Create, Inspect };
    // Opens the file; Create makes a new file and fails if one exists.
    static std::unique_ptr<Connection> open(const QString &path, Mode mode = Mode::ReadWrite);
    static std::unique_ptr<Connection> openMemory();
    // A database on a PostgreSQL server, from a postgresql:// URL.
    static std::unique_ptr<Connection> openServer(const QString &url);
    ~Connection();

    const Dialect &dialect() const;

    void exec(const QString &sql);
    void exec(const QString &sql, const QVariantList &values);
    // First column of the first row, or an invalid QVariant when no row.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    qint64 lastInsertId() const;
    int changes() const;  // rows the last INSERT, UPDATE or DELETE changed
    // Requests sent to a server and answered since the connection opened,
    // for tests and benchmarks; always 0 for a file.
    quint64 roundTrips() const;

    // The schema version the database holds.
    int userVersion();
    void setUserVersion(int v);
    bool hasTable(const QString &name);
    QStringList tableColumns(const QString &table);

    // Copies a consistent snapshot of the whole database into a new file
    // (SQLite only).
    void backupTo(const QString &path);

    // Writes every row `next` gives into `columns` of `table` the fastest way
    // the engine takes many rows (a server's COPY, a prepared insert on a
    // file), inside the caller's transaction. Returns the rows written.
    qint64 bulkInsert(const QString &table, const QStringList &columns, const RowSource &next);

    const QString &path() const { return path_; }
    QString lastError() const;
    bool inTransaction() const;
    // How long a write waits for another connection's lock before it fails.
    void setBusyTimeout(int ms);

    // The innermost unit of work running on this connection, or null.
    UnitOfWork *currentWork() const { return work_; }

    // Watchers are told about updated rows; holders (a dataset holding this
    // connection, open or not) only that the connection goes away.
    void watch(RowWatcher *w);
    void unwatch(RowWatcher *w);
    void hold(RowWatcher *w);
    void release(RowWatcher *w);
    // While it lives, an update of `key` in `table` is `by`'s own: it holds
    // the row as written, so it is not told of that update (others are).
    class OwnWrite {
    public:
        OwnWrite(Connection &c, RowWatcher *by, const QString &table, qint64 key);
        ~OwnWrite() { c_.own_ = {}; }
        OwnWrite(const OwnWrite &) = delete;
        OwnWrite &operator=(const OwnWrite &) = delete;
    private:
        Connection &c_;
    };

private:
    Connection(std::unique_ptr<engine::Driver> driver, QString path);
    // Back to the savepoint, or the outermost transaction rolled back for
    // none; false (logged) when it failed.
    bool rollbackQuietly(const QByteArray &savepoint) noexcept;
    void finished();  // a statement ran to its end
    void flushUpdated();
    static void onUpdate(void *self, const char *table, qint64 key);

    std::unique_ptr<engine::Driver> db_;
    QString path_;
    friend class Query;
    friend class UnitOfWork;
    UnitOfWork *work_ = nullptr;
    int depth_ = 0;  // savepoints open inside the outermost unit of work
    // Prepared statements kept for reuse, by their text (reset, unbound).
    QHash<QByteArray, engine::Statement *> cache_;
    // Rows updated since the last commit, told to the watchers after it;
    // `by` is the watcher whose own write it was, if any.
    struct Updated {
        QByteArray table;
        qint64 key;
        RowWatcher *by;
    };
    std::vector<Updated> updated_;
    struct {
        RowWatcher *by = nullptr;
        QByteArray table;
        qint64 key = 0;
    } own_;
    std::vector<RowWatcher *> watchers_;
    std::vector<RowWatcher *> holders_;
};

} // namespace tolvaris
