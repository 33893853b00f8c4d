#include "engine/postgres/pgdriver.h"

#include <QRegularExpression>
#include <QUrl>
#include <cstdlib>
#include <libpq-fe.h>
#include <vector>

namespace tolvaris::engine {

namespace {

const Dialect kPostgresDialect{Engine::PostgreSQL};

// Type OIDs of the built-in types results are decoded by.
enum : Oid {
    kBool = 16, kBytea = 17, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
    kFloat4 = 700, kFloat8 = 701, kVarchar = 1043, kNumeric = 1700,
};

QString stripPassword(QString text, const QString &password)
{
    if (!password.isEmpty()) text.replace(password, QStringLiteral("***"));
    return text;
}

class PgDriver;

class PgStatement final : public Statement {
public:
    PgStatement(PgDriver &d, QByteArray name, QByteArray sql, int params, PGresult *described);
    ~PgStatement() override;

    void bind(int i, const StoredValue &v) override;
    bool step() override;
    void reset() override;
    int columnCount() const override { return int(names_.size()); }
    const char *columnName(int i) const override { return names_[size_t(i)].constData(); }
    QByteArray declaredType(int i) const override;
    void read(int i, StoredValue &out) const override;

private:
    void clearResult();
    PgDriver &d_;
    QByteArray name_;
    QByteArray sql_;  // as written, for messages
    std::vector<QByteArray> values_;
    std::vector<bool> null_;
    std::vector<QByteArray> names_;
    std::vector<Oid> types_;
    std::vector<bool> fromTable_;
    PGresult *result_ = nullptr;
    int row_ = -1;
    mutable std::vector<QByteArray> bytes_;  // bytea cells of the current row, unescaped
};

class PgDriver final : public Driver {
public:
    PgDriver(PGconn *c, QString password) : conn_(c), password_(std::move(password))
    {
        PQsetNoticeProcessor(conn_, [](void *, const char *) {}, nullptr);
    }
    ~PgDriver() override { PQfinish(conn_); }

    const Dialect &dialect() const override { return kPostgresDialect; }

    std::unique_ptr<Statement> prepare(const QByteArray &sql) override
    {
        dropUnused();
        const QByteArray name = "tv" + QByteArray::number(++serial_);
        const QByteArray text = kPostgresDialect.placeholders(sql);
        check(PQprepare(conn_, name.constData(), text.constData(), 0, nullptr), sql);
        PGresult *d = PQdescribePrepared(conn_, name.constData());
        check(d, sql, false);
        const int params = PQnparams(d);
        return std::make_unique<PgStatement>(*this, name, sql, params, d);
    }

    void execScript(const QByteArray &sql) override
    {
        dropUnused();
        check(PQexec(conn_, sql.constData()), sql);
    }

    qint64 lastInsertId() override
    {
        // The key the server gave the session's last inserted row; every
        // table of ours takes its key from a sequence.
        if (!inserted_) return 0;
        PGresult *r = PQexec(conn_, "select lastval()");
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            PQclear(r);
            return 0;
        }
        const qint64 v = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
        PQclear(r);
        return v;
    }
    int changes() const override { return changes_; }
    bool inTransaction() const override { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }
    QString lastError() const override { return stripPassword(QString::fromUtf8(PQerrorMessage(conn_)).trimmed(), password_); }
    void setBusyTimeout(int ms) override { execScript("SET lock_timeout = " + QByteArray::number(std::max(ms, 1))); }
    // Other PCs' and this one's updates reach open lists another way.
    void setUpdateHook(UpdateHook, void *) override {}

    int schemaVersion() override
    {
        if (!hasRelation("schema_version")) return 0;
        return int(single("select max(version) from schema_version", {}).toLongLong());
    }

    void setSchemaVersion(int v) override
    {
        execScript("create table if not exists schema_version (version integer not null); "
                   "delete from schema_version; insert into schema_version values ("
                   + QByteArray::number(v) + ")");
    }

    bool hasTable(const QString &name) override
    {
        return single("select count(*) from information_schema.tables where table_schema = current_schema() "
                      "and lower(table_name) = lower($1)",
                      name.toUtf8())
                   .toLongLong()
            > 0;
    }

    QStringList tableColumns(const QString &table) override
    {
        const QByteArray t = table.toUtf8();
        const char *v[] = {t.constData()};
        PGresult *r = check(PQexecParams(conn_,
                                         "select column_name from information_schema.columns where table_schema = "
                                         "current_schema() and lower(table_name) = lower($1) order by ordinal_position",
                                         1, nullptr, v, nullptr, nullptr, 0),
                            "columns", false);
        QStringList out;
        for (int i = 0; i < PQntuples(r); ++i) out << QString::fromUtf8(PQgetvalue(r, i, 0));
        PQclear(r);
        return out;
    }

    // COPY ... FROM STDIN in text format (defined below the class).
    qint64 bulkInsert(const QString &table, const QStringList &columns, const RowSource &next) override;

    void backupTo(const QString &) override
    {
        throw DbError(QStringLiteral("数据库在服务器上，不能在这里备份为文件；请在服务器上备份。"));
    }

    // Throws for a failed result (clearing it); otherwise keeps the count of
    // rows changed and, unless keep is false, clears it.
    PGresult *check(PGresult *r, const QByteArray &sql, bool clear = true)
    {
        const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
            noteCommand(r);
            if (clear) {
                PQclear(r);
                return nullptr;
            }
            return r;
        }
        fail(r, sql);
    }

    void noteCommand(PGresult *r)
    {
        const char *tuples = PQcmdTuples(r);
        if (tuples && *tuples) changes_ = std::atoi(tuples);
        if (qstrncmp(PQcmdStatus(r), "INSERT", 6) == 0) inserted_ = true;
    }

    [[noreturn]] void fail(PGresult *r, const QByteArray &sql)
    {
        const QByteArray state = r ? QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QByteArray();
        QString msg = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_)).trimmed();
        if (msg.isEmpty()) msg = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        msg = stripPassword(msg, password_);
        if (r) PQclear(r);
        if (PQstatus(conn_) == CONNECTION_BAD || state.startsWith("08"))
            throw DbError(QStringLiteral("与数据库服务器的连接已断开：%1").arg(msg), DbError::Kind::ConnectionLost);
        // Another PC's transaction held the lock past the wait, or the two
        // were in conflict: nothing was written, try again later.
        if (state == "40001" || state == "40P01" || state == "55P03")
            throw DbError(kDatabaseBusyText, DbError::Kind::Busy);
        if (state == "23505") throw DbError(QStringLiteral("数据库操作失败：%1").arg(msg), DbError::Kind::Constraint);
        if (state == "42601" || state == "42P01" || state == "42703" || state == "42883")
            throw DbError(QStringLiteral("数据库语句错误：%1\n%2").arg(msg, QString::fromUtf8(sql)));
        throw DbError(QStringLiteral("数据库操作失败：%1").arg(msg));
    }

    PGconn *conn() const { return conn_; }
    void unused(const QByteArray &name) { unused_.push_back(name); }

private:
    // Prepared statements no longer wanted go when the transaction can take
    // a statement (not while it waits for its rollback).
    void dropUnused()
    {
        if (unused_.empty() || PQtransactionStatus(conn_) == PQTRANS_INERROR) return;
        QByteArray sql;
        for (const QByteArray &n : unused_) sql += "DEALLOCATE " + n + ";";
        unused_.clear();
        PQclear(PQexec(conn_, sql.constData()));
    }

    bool hasRelation(const char *name)
    {
        const char *v[] = {name};
        PGresult *r = check(PQexecParams(conn_, "select to_regclass($1) is not null", 1, nullptr, v, nullptr, nullptr, 0),
                            "to_regclass", false);
        const bool yes = PQgetvalue(r, 0, 0)[0] == 't';
        PQclear(r);
        return yes;
    }

    QByteArray single(const char *sql, const QByteArray &arg)
    {
        const char *v[] = {arg.constData()};
        PGresult *r = check(PQexecParams(conn_, sql, arg.isNull() ? 0 : 1, nullptr, v, nullptr, nullptr, 0), sql, false);
        const QByteArray out = PQntuples(r) > 0 ? QByteArray(PQgetvalue(r, 0, 0)) : QByteArray();
        PQclear(r);
        return out;
    }

    PGconn *conn_;
    QString password_;
    qint64 serial_ = 0;
    int changes_ = 0;
    bool inserted_ = false;
    std::vector<QByteArray> unused_;
};

PgStatement::PgStatement(PgDriver &d, QByteArray name, QByteArray sql, int params, PGresult *described)
    : d_(d), name_(std::move(name)), sql_(std::move(sql)), values_(size_t(params)), null_(size_t(params), true)
{
    const int n = PQnfields(described);
    for (int i = 0; i < n; ++i) {
        names_.emplace_back(PQfname(described, i));
        types_.push_back(PQftype(described, i));
        fromTable_.push_back(PQftable(described, i) != InvalidOid);
    }
    PQclear(described);
    bytes_.resize(size_t(n));
}

PgStatement::~PgStatement()
{
    clearResult();
    d_.unused(name_);
}

void PgStatement::clearResult()
{
    if (result_) PQclear(result_);
    result_ = nullptr;
    row_ = -1;
}

void PgStatement::bind(int i, const StoredValue &c)
{
    if (i < 1 || i > int(values_.size()))
        throw DbError(QStringLiteral("数据库绑定参数失败：没有第%1个参数").arg(i));
    const size_t k = size_t(i - 1);
    null_[k] = c.kind == StoredValue::Null;
    switch (c.kind) {
    case StoredValue::Null: values_[k].clear(); break;
    case StoredValue::Integer: values_[k] = QByteArray::number(c.integer); break;
    case StoredValue::Real: values_[k] = QByteArray::number(c.real, 'g', 17); break;
    case StoredValue::Text: values_[k] = QByteArray(c.data, c.size); break;
    // bytea's text form.
    case StoredValue::Blob: values_[k] = "\\x" + QByteArray(c.data, c.size).toHex(); break;
    }
}

bool PgStatement::step()
{
    if (!result_) {
        std::vector<const char *> v(values_.size());
        for (size_t k = 0; k < values_.size(); ++k) v[k] = null_[k] ? nullptr : values_[k].constData();
        PGresult *r = PQexecPrepared(d_.conn(), name_.constData(), int(v.size()), v.data(), nullptr, nullptr, 0);
        const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) d_.fail(r, sql_);
        d_.noteCommand(r);
        result_ = r;
    }
    if (row_ + 1 < PQntuples(result_)) {
        ++row_;
        return true;
    }
    row_ = PQntuples(result_);
    return false;
}

void PgStatement::reset()
{
    clearResult();
    std::fill(null_.begin(), null_.end(), true);
}

QByteArray PgStatement::declaredType(int i) const
{
    // As SQLite does, a type only for a column read from a table.
    if (!fromTable_[size_t(i)]) return {};
    switch (types_[size_t(i)]) {
    case kInt2: return "smallint";
    case kInt4: return "integer";
    case kInt8: return "bigint";
    case kBool: return "boolean";
    case kFloat4:
    case kFloat8: return "double precision";
    case kNumeric: return "numeric";
    case kBytea: return "bytea";
    default: return "text";
    }
}

void PgStatement::read(int i, StoredValue &c) const
{
    if (!result_ || row_ < 0 || row_ >= PQntuples(result_) || PQgetisnull(result_, row_, i)) {
        c.kind = StoredValue::Null;
        return;
    }
    const char *v = PQgetvalue(result_, row_, i);
    switch (types_[size_t(i)]) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        c.kind = StoredValue::Integer;
        c.integer = std::strtoll(v, nullptr, 10);
        return;
    case kBool:
        c.kind = StoredValue::Integer;
        c.integer = v[0] == 't' ? 1 : 0;
        return;
    case kFloat4:
    case kFloat8:
        c.kind = StoredValue::Real;
        c.real = std::strtod(v, nullptr);
        return;
    case kNumeric:
        // sum() and avg() of whole numbers: a whole result stays one.
        if (!std::strchr(v, '.') && !std::strchr(v, 'N')) {
            c.kind = StoredValue::Integer;
            c.integer = std::strtoll(v, nullptr, 10);
        } else {
            c.kind = StoredValue::Real;
            c.real = std::strtod(v, nullptr);
        }
        return;
    case kBytea: {
        size_t len = 0;
        unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &len);
        bytes_[size_t(i)] = QByteArray(reinterpret_cast<const char *>(raw), qsizetype(len));
        PQfreemem(raw);
        c.kind = StoredValue::Blob;
        c.data = bytes_[size_t(i)].constData();
        c.size = int(len);
        return;
    }
    default:
        // Text of any kind (text, varchar, citext, a date kept as text).
        c.kind = StoredValue::Text;
        c.data = v;
        c.size = PQgetlength(result_, row_, i);
    }
}

// ---------------------------------------------------------------- bulk load

// A value in COPY's text format: \N for NULL; backslash, tab, newline and
// carriage return escaped.
void appendCopyValue(QByteArray &out, const StoredValue &v)
{
    auto escaped = [&out](const char *p, qsizetype n) {
        const char *run = p, *end = p + n;
        for (const char *q = p; q < end; ++q) {
            const char *with = *q == '\\' ? "\\\\" : *q == '\t' ? "\\t" : *q == '\n' ? "\\n" : *q == '\r' ? "\\r" : nullptr;
            if (!with) continue;
            out.append(run, q - run);
            out.append(with, 2);
            run = q + 1;
        }
        out.append(run, end - run);
    };
    switch (v.kind) {
    case StoredValue::Null: out += "\\N"; break;
    case StoredValue::Integer: {
        // Written here rather than through a number-to-text call that
        // allocates: most of a policy row's values are whole numbers.
        char digits[24];
        int n = 0;
        quint64 rest = v.integer < 0 ? 0 - quint64(v.integer) : quint64(v.integer);
        do {
            digits[n++] = char('0' + rest % 10);
            rest /= 10;
        } while (rest);
        if (v.integer < 0) digits[n++] = '-';
        while (n) out += digits[--n];
        break;
    }
    case StoredValue::Real: out += QByteArray::number(v.real, 'g', 17); break;
    case StoredValue::Text: escaped(v.data, v.size); break;
    case StoredValue::Blob: {
        // bytea's hex form, its backslash escaped for COPY.
        out += "\\\\x";
        out += QByteArray::fromRawData(v.data, v.size).toHex();
        break;
    }
    }
}

qint64 PgDriver::bulkInsert(const QString &table, const QStringList &columns, const RowSource &next)
{
    QStringList names;
    for (const QString &c : columns) names << kPostgresDialect.quote(c);
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN")
                               .arg(kPostgresDialect.quote(table), names.join(QLatin1String(", ")))
                               .toUtf8();
    // A transaction whose start has not reached the server yet (it may wait
    // for a first statement) is started first: the rows belong in it.
    if (inTransaction() && PQtransactionStatus(conn_) == PQTRANS_IDLE) execScript("SELECT 1");
    dropUnused();
    PGresult *start = PQexec(conn_, sql.constData());
    if (!start || PQresultStatus(start) != PGRES_COPY_IN) fail(start, sql);
    PQclear(start);

    // Ends the COPY (with `abort` as the reason when given) and takes its result.
    auto finish = [&](const char *abort) -> PGresult * {
        if (PQputCopyEnd(conn_, abort) != 1) return nullptr;
        PGresult *r = PQgetResult(conn_);
        // The result of COPY is followed by a null one.
        while (PGresult *more = PQgetResult(conn_)) PQclear(more);
        return r;
    };

    constexpr qsizetype kChunk = 1 << 20;
    std::vector<StoredValue> row(size_t(columns.size()));
    QByteArray buffer;
    buffer.reserve(kChunk + 64 * 1024);
    qint64 n = 0;
    try {
        while (next(row.data())) {
            for (size_t i = 0; i < row.size(); ++i) {
                if (i) buffer += '\t';
                appendCopyValue(buffer, row[i]);
            }
            buffer += '\n';
            ++n;
            if (buffer.size() >= kChunk) {
                if (PQputCopyData(conn_, buffer.constData(), int(buffer.size())) != 1) break;
                buffer.resize(0);  // keeps its memory, unlike clear()
            }
        }
    } catch (...) {
        // The rows' source failed: the server drops what it took.
        PQclear(finish("the rows could not be read"));
        throw;
    }
    if (!buffer.isEmpty() && PQstatus(conn_) == CONNECTION_OK)
        PQputCopyData(conn_, buffer.constData(), int(buffer.size()));
    PGresult *r = finish(nullptr);
    if (!r || PQresultStatus(r) != PGRES_COMMAND_OK) fail(r, sql);
    noteCommand(r);
    PQclear(r);
    return n;
}

} // namespace

bool isServerUrl(const QString &target)
{
    return target.startsWith(QLatin1String("postgresql://")) || target.startsWith(QLatin1String("postgres://"));
}

QString redactedUrl(const QString &url)
{
    QUrl u(url);
    if (!u.isValid()) return QStringLiteral("postgresql://…");
    u.setPassword(QString());
    QString s = u.toString();
    s.replace(QRegularExpression(QStringLiteral("([?&]password=)[^&]*")), QStringLiteral("\\1***"));
    return s;
}

std::unique_ptr<Driver> openPostgres(const QString &url)
{
    const QUrl u(url);
    QString password = u.password();
    if (password.isEmpty()) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("[?&]password=([^&]*)")).match(url);
        if (m.hasMatch()) password = QUrl::fromPercentEncoding(m.captured(1).toUtf8());
    }
    const QByteArray dbname = url.toUtf8();
    // The URL may set its own timeout; the encoding is always ours.
    const char *keys[] = {"connect_timeout", "application_name", "dbname", "client_encoding", nullptr};
    const char *values[] = {"10", "tolvaris", dbname.constData(), "UTF8", nullptr};
    PGconn *c = PQconnectdbParams(keys, values, 1);
    if (!c) throw DbError(QStringLiteral("无法连接数据库服务器：内存不足"), DbError::Kind::ConnectionLost);
    if (PQstatus(c) != CONNECTION_OK) {
        const QString msg = stripPassword(QString::fromUtf8(PQerrorMessage(c)).trimmed(), password);
        PQfinish(c);
        throw DbError(QStringLiteral("无法连接数据库服务器%1：%2").arg(redactedUrl(url), msg),
                      DbError::Kind::ConnectionLost);
    }
    auto d = std::make_unique<PgDriver>(c, password);
    // A writer waits for another PC's save as long as it would for a file
    // another program holds.
    d->execScript("SET lock_timeout = 5000");
    return d;
}

} // namespace tolvaris::engine
