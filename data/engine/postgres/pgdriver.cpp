#include "engine/postgres/pgdriver.h"

#include "schema.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <charconv>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>
#include <poll.h>
#include <string>
#include <vector>

namespace tolvaris::engine {

namespace {

const Dialect kPostgresDialect{Engine::PostgreSQL};

// Type OIDs of the built-in types results are decoded by.
enum : Oid {
    kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
    kFloat4 = 700, kFloat8 = 701, kUnknown = 705, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083,
    kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700, kVoid = 2278,
};

// How long an open (and a reconnect) waits for the server unless the URL
// says otherwise, and how long one statement may run: reading all of a
// hundred thousand policies for a statistics window takes a few seconds.
constexpr const char *kConnectSeconds = "5";
constexpr int kStatementMs = 30000;
constexpr int kDefaultLockMs = 5000;

QString stripPassword(QString text, const QString &password)
{
    if (!password.isEmpty()) text.replace(password, QStringLiteral("***"));
    return text;
}

// The statements of a script, without their semicolons; parts that hold only
// blanks and comments (which the server runs as nothing) are left out.
std::vector<QByteArray> splitStatements(const QByteArray &sql)
{
    std::vector<QByteArray> out;
    qsizetype start = 0;
    bool content = false;
    for (qsizetype i = 0; i <= sql.size(); ++i) {
        if (i == sql.size() || sql[i] == ';') {
            if (content) out.push_back(sql.mid(start, i - start).trimmed());
            start = i + 1;
            content = false;
            continue;
        }
        const char ch = sql[i];
        const bool comment = (ch == '-' || ch == '/') && i + 1 < sql.size() && sql[i + 1] == (ch == '-' ? '-' : '*');
        if (const qsizetype end = skipQuoted(sql, i); end >= 0) {
            content = content || !comment;
            i = end;
        } else if (!std::isspace(static_cast<unsigned char>(ch))) {
            content = true;
        }
    }
    return out;
}

// The words of a statement outside literals, quoted names and comments,
// in lower case, and the quoted names as written (between their quotes).
struct Token {
    QByteArray text;
    bool quoted = false;
};

std::vector<Token> tokens(const QByteArray &sql)
{
    std::vector<Token> out;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const char ch = sql[i];
        if (const qsizetype end = skipQuoted(sql, i); end >= 0) {
            if (ch == '"') out.push_back({sql.mid(i + 1, end - i - 1).replace("\"\"", "\""), true});
            i = end;
        } else if (isIdentChar(ch)) {
            qsizetype j = i;
            while (j < sql.size() && (isIdentChar(sql[j]) || sql[j] == '$')) ++j;
            out.push_back({sql.mid(i, j - i).toLower(), false});
            i = j - 1;
        } else if (ch == '.' || ch == '(' || ch == ',') {
            out.push_back({QByteArray(1, ch), false});
        }
    }
    return out;
}

// The table of ours an UPDATE statement writes, when it returns nothing of
// its own: its key can be asked back with the statement.
const TableDef *updatedTable(const QByteArray &sql)
{
    qsizetype first = 0;
    while (first < sql.size() && std::isspace(static_cast<unsigned char>(sql[first]))) ++first;
    if (first == sql.size() || !(sql[first] == 'u' || sql[first] == 'U' || sql[first] == '-' || sql[first] == '/'))
        return nullptr;
    const std::vector<Token> t = tokens(sql);
    if (t.size() < 2 || t[0].quoted || t[0].text != "update") return nullptr;
    size_t i = 1;
    if (!t[i].quoted && t[i].text == "only" && i + 1 < t.size()) ++i;
    // schema.table names the table by its last part.
    while (i + 2 < t.size() && t[i + 1].text == "." && !t[i + 1].quoted) i += 2;
    const TableDef *table = findTable(QString::fromUtf8(t[i].text));
    if (!table) return nullptr;
    for (const Token &k : t)
        if (!k.quoted && k.text == "returning") return nullptr;
    return table;
}

class PgDriver;

class PgStatement final : public Statement {
public:
    PgStatement(PgDriver &d, QByteArray sql);
    ~PgStatement() override;

    void bind(int i, const StoredValue &v) override;
    bool step() override;
    void reset() override;
    int columnCount() const override;
    const char *columnName(int i) const override;
    QByteArray declaredType(int i) const override;
    void read(int i, StoredValue &out) const override;
    bool isNull(int i) const override;
    StoredValue::Kind kind(int i) const override;

private:
    friend class PgDriver;
    // One server-side form of the statement: prepared once per connection
    // to the server (a reconnect starts a new one).
    struct Prepared {
        QByteArray name;
        QByteArray text;
        quint64 session = 0;  // the connection it was prepared on; 0 for none yet
    };
    void clearResult();
    void describe() const;
    void takeColumns(const PGresult *r) const;
    bool hasRow() const { return result_ && row_ >= 0 && row_ < rows_; }

    PgDriver &d_;
    QByteArray sql_;  // as written, for messages
    Prepared plain_;
    // An UPDATE of one of our tables, asking its rows' keys back, used while
    // someone listens for updated rows.
    Prepared keyed_;
    const TableDef *updates_ = nullptr;
    std::vector<std::string> values_;
    std::vector<const char *> args_;  // into values_, null for NULL
    mutable bool described_ = false;
    mutable std::vector<QByteArray> names_;
    mutable std::vector<Oid> types_;
    mutable std::vector<bool> fromTable_;
    PGresult *result_ = nullptr;
    int row_ = -1;
    int rows_ = 0;  // rows the caller sees (none of an UPDATE's keys)
    mutable std::vector<QByteArray> bytes_;  // bytea cells of the current row, decoded
};

// One command of a request.
struct Command {
    enum Kind : char { Run, Prepare, Execute, Describe } kind;
    const char *name = nullptr;  // Prepare, Execute, Describe
    const char *text = nullptr;  // Run, Prepare
    int nvalues = 0;
    const char *const *values = nullptr;
};

// Where the server is, for messages: host:port, never the password.
struct ServerName {
    QString where;     // 192.168.1.10:5432
    QString database;
    QString user;
};

ServerName serverName(PGconn *c)
{
    ServerName n;
    const QString host = QString::fromUtf8(PQhost(c));
    QString port = QString::fromUtf8(PQport(c));
    if (port.isEmpty()) port = QStringLiteral("5432");
    // A socket folder as it is; an IPv6 address in brackets.
    n.where = host.startsWith(QLatin1Char('/')) ? host
        : host.contains(QLatin1Char(':'))       ? QLatin1Char('[') + host + QStringLiteral("]:") + port
                                                : host + QLatin1Char(':') + port;
    n.database = QString::fromUtf8(PQdb(c));
    n.user = QString::fromUtf8(PQuser(c));
    return n;
}

// Waits for a connection being made (poll is PQconnectPoll or PQresetPoll)
// at most `seconds` (0: as long as it takes); false when it failed or the
// time ran out (`timedOut`).
bool awaitConnection(PGconn *c, PostgresPollingStatusType (*poll)(PGconn *), int seconds, bool &timedOut)
{
    timedOut = false;
    QDeadlineTimer deadline = seconds > 0 ? QDeadlineTimer(qint64(seconds) * 1000) : QDeadlineTimer(QDeadlineTimer::Forever);
    PostgresPollingStatusType st = PGRES_POLLING_WRITING;
    for (;;) {
        if (st == PGRES_POLLING_OK) return true;
        if (st == PGRES_POLLING_FAILED) return false;
        pollfd p{PQsocket(c), short(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const qint64 left = deadline.remainingTime();
        const int n = left == 0 ? 0 : ::poll(&p, 1, left < 0 ? -1 : int(std::min<qint64>(left, 60000)));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            if (deadline.hasExpired()) {
                timedOut = true;
                return false;
            }
            continue;
        }
        st = poll(c);
    }
}

// The seconds a connection attempt may take, as its options say.
int connectSeconds(PGconn *c)
{
    int seconds = 0;
    PQconninfoOption *opts = PQconninfo(c);
    for (PQconninfoOption *o = opts; o && o->keyword; ++o)
        if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val) seconds = std::atoi(o->val);
    PQconninfoFree(opts);
    // As libpq counts it: below two seconds is two.
    return seconds <= 0 ? 0 : std::max(seconds, 2);
}

// Why a connection could not be made, in words the user can act on. The
// server's reason is read by its code (a verbose message carries it), as the
// server may speak another language.
[[noreturn]] void throwConnectFailure(PGconn *c, bool timedOut, int seconds, const QString &password)
{
    const ServerName n = serverName(c);
    QString raw = stripPassword(QString::fromUtf8(PQerrorMessage(c)).trimmed(), password);
    static const QRegularExpression codeRe(QStringLiteral(":\\s+(?!FATAL|ERROR|PANIC)([0-9A-Z]{5}):\\s"));
    const QString code = codeRe.match(raw).captured(1);
    // The server's own words, without the code and where in its source it failed.
    static const QRegularExpression locationRe(QStringLiteral("\\n?LOCATION:[^\\n]*"));
    raw.remove(locationRe);
    raw.replace(QStringLiteral(":  ") + code + QStringLiteral(": "), QStringLiteral(":  "));
    const QString head = QStringLiteral("无法连接数据库服务器%1：").arg(n.where);
    using K = DbError::Kind;
    if (timedOut)
        throw DbError(head + QStringLiteral("服务器在%1秒内没有回应。请确认服务器已开启，并且这台电脑的网络通畅。").arg(seconds),
                      K::ConnectionLost);
    if (PQconnectionNeedsPassword(c))
        throw DbError(head + QStringLiteral("服务器要求密码，但连接设置中没有给出密码。"));
    if (code == QLatin1String("28P01")) throw DbError(head + QStringLiteral("用户名或密码不正确。"));
    if (code == QLatin1String("28000"))
        throw DbError(head + QStringLiteral("服务器不允许用户“%1”从这台电脑登录。").arg(n.user));
    if (code == QLatin1String("3D000"))
        throw DbError(head + QStringLiteral("服务器上没有名为“%1”的数据库。").arg(n.database));
    if (code == QLatin1String("53300"))
        throw DbError(head + QStringLiteral("服务器的连接数已满，请稍后再试。"), K::ConnectionLost);
    if (code.startsWith(QLatin1String("57P")))
        throw DbError(head + QStringLiteral("服务器正在启动或关闭，请稍后再试。"), K::ConnectionLost);
    if (code.isEmpty())
        throw DbError(head + QStringLiteral("连不上服务器。请确认服务器已开启，并且这台电脑的网络通畅。\n%1").arg(raw),
                      K::ConnectionLost);
    throw DbError(head + raw);
}

class PgDriver final : public Driver {
public:
    PgDriver(PGconn *c, QString password) : conn_(c), password_(std::move(password))
    {
        // Notices are not shown; a FATAL one that comes while nothing was
        // asked says the server is ending the session.
        PQsetNoticeReceiver(
            conn_,
            [](void *self, const PGresult *r) {
                const char *severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
                if (severity && (qstrcmp(severity, "FATAL") == 0 || qstrcmp(severity, "PANIC") == 0))
                    static_cast<PgDriver *>(self)->ending_ = true;
            },
            this);
        const QString begin = kPostgresDialect.beginWrite();
        for (const QByteArray &s : splitStatements(begin.toUtf8())) begin_.push_back(s);
        setUpSession();
    }
    ~PgDriver() override { PQfinish(conn_); }

    const Dialect &dialect() const override { return kPostgresDialect; }

    // Prepared on the server when first run or described.
    std::unique_ptr<Statement> prepare(const QByteArray &sql) override
    {
        return std::make_unique<PgStatement>(*this, sql);
    }

    void execScript(const QByteArray &sql) override
    {
        ensureUsable();
        dropUnused();
        // With someone listening, each UPDATE of our tables asks its keys back.
        std::vector<const TableDef *> keyed;
        QByteArray text;
        if (hook_) {
            for (const QByteArray &s : splitStatements(sql)) {
                const TableDef *t = updatedTable(s);
                keyed.push_back(t);
                text += s;
                if (t) text += "\nRETURNING " + quoteIdent(t->key().name).toUtf8();
                // On a line of its own: a statement may end in a comment.
                text += "\n;\n";
            }
        } else {
            text = sql;
        }
        size_t skip = 0;
        if (pendingBegin_) {
            QByteArray begin;
            for (const QByteArray &s : begin_) begin += s + ";\n";
            text.prepend(begin);
            skip = begin_.size();
        }
        sending();
        pendingBegin_ = false;
        ++trips_;
        if (!PQsendQuery(conn_, text.constData())) fail(nullptr, sql);
        PGresult *error = nullptr;
        size_t i = 0;
        // One result per statement; after a failure the rest do not run.
        while (PGresult *r = PQgetResult(conn_)) {
            const ExecStatusType st = PQresultStatus(r);
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY) {
                if (!error) error = r;
                else PQclear(r);
                continue;
            }
            if (i >= skip && i - skip < keyed.size() && keyed[i - skip]) report(keyed[i - skip], r);
            noteCommand(r);
            PQclear(r);
            ++i;
        }
        if (error || PQstatus(conn_) == CONNECTION_BAD) fail(error, sql);
    }

    qint64 lastInsertId() override
    {
        // The key the server gave the row of the last INSERT; asked only
        // when wanted (a dataset's insert returns its row instead). Every
        // table of ours takes its key from a sequence.
        if (insertPending_ && PQstatus(conn_) == CONNECTION_OK) {
            insertPending_ = false;
            ++trips_;
            PGresult *r = PQexec(conn_, "select lastval()");
            lastInsert_ = PQresultStatus(r) == PGRES_TUPLES_OK ? std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10) : 0;
            PQclear(r);
        }
        return lastInsert_;
    }
    int changes() const override { return changes_; }
    bool inTransaction() const override
    {
        if (pendingBegin_ || lostInTransaction_) return true;
        // A session the server is ending holds no transaction any more.
        return PQstatus(conn_) == CONNECTION_OK && !ending_ && PQtransactionStatus(conn_) != PQTRANS_IDLE;
    }
    QString lastError() const override { return stripPassword(QString::fromUtf8(PQerrorMessage(conn_)).trimmed(), password_); }
    void setBusyTimeout(int ms) override
    {
        lockMs_ = std::max(ms, 1);
        ensureUsable();
        Command c{Command::Run, nullptr, nullptr};
        const QByteArray sql = "SET lock_timeout = " + QByteArray::number(lockMs_);
        c.text = sql.constData();
        PQclear(request(&c, 1, false, sql));
    }
    void setUpdateHook(UpdateHook hook, void *ctx) override
    {
        hook_ = hook;
        hookCtx_ = ctx;
    }

    // The write lock goes with the first statement of the transaction, in
    // the same request; a transaction that makes none costs nothing.
    void beginWrite() override
    {
        ensureUsable();
        pendingBegin_ = true;
    }

    void commit() override
    {
        if (pendingBegin_) {
            pendingBegin_ = false;
            return;
        }
        if (lostInTransaction_) {
            lostInTransaction_ = false;
            throw DbError(lostText(true), DbError::Kind::ConnectionLost);
        }
        Command c{Command::Run, nullptr, "COMMIT"};
        committing_ = true;
        PGresult *r = nullptr;
        try {
            r = request(&c, 1, false, "COMMIT");
        } catch (...) {
            committing_ = false;
            throw;
        }
        committing_ = false;
        // A transaction that had failed is rolled back by its COMMIT.
        const bool rolledBack = qstrcmp(PQcmdStatus(r), "ROLLBACK") == 0;
        PQclear(r);
        if (rolledBack)
            throw DbError(QStringLiteral("数据库操作失败：保存中有一步出错，整个保存已撤销，没有写入任何数据。"));
    }

    void rollback() override
    {
        if (pendingBegin_ || lostInTransaction_) {
            // Nothing was sent, or the server ended the transaction with the connection.
            pendingBegin_ = lostInTransaction_ = false;
            return;
        }
        if (PQstatus(conn_) != CONNECTION_OK || ending_ || PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
        Command c{Command::Run, nullptr, "ROLLBACK"};
        PQclear(request(&c, 1, false, "ROLLBACK"));
    }

    quint64 roundTrips() const override { return trips_; }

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
        PGresult *r = catalog("select column_name from information_schema.columns where table_schema = "
                              "current_schema() and lower(table_name) = lower($1) order by ordinal_position",
                              table.toUtf8());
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

    // ----------------------------------------------------- for statements

    // Sends the commands as one request, answered at once, with the write
    // lock's statements first when `work` is a statement of a transaction
    // that has not sent them yet. Returns the last command's result (the
    // caller clears it); throws for the first that failed.
    PGresult *request(const Command *cmds, int n, bool work, const QByteArray &sql)
    {
        Command all[8];
        int k = 0;
        if (work && pendingBegin_)
            for (const QByteArray &b : begin_) all[k++] = {Command::Run, nullptr, b.constData()};
        for (int i = 0; i < n; ++i) all[k++] = cmds[i];
        sending();
        if (work) pendingBegin_ = false;
        ++trips_;
        if (k == 1) {
            PGresult *r = nullptr;
            const Command &c = all[0];
            switch (c.kind) {
            case Command::Run: r = PQexec(conn_, c.text); break;
            case Command::Prepare: r = PQprepare(conn_, c.name, c.text, 0, nullptr); break;
            case Command::Execute: r = PQexecPrepared(conn_, c.name, c.nvalues, c.values, nullptr, nullptr, 0); break;
            case Command::Describe: r = PQdescribePrepared(conn_, c.name); break;
            }
            return checked(r, sql);
        }
        // A pipeline: every command sent before the first answer is read.
        if (!PQenterPipelineMode(conn_)) fail(nullptr, sql);
        bool ok = true;
        for (int i = 0; ok && i < k; ++i) {
            const Command &c = all[i];
            switch (c.kind) {
            case Command::Run: ok = PQsendQueryParams(conn_, c.text, 0, nullptr, nullptr, nullptr, nullptr, 0); break;
            case Command::Prepare: ok = PQsendPrepare(conn_, c.name, c.text, 0, nullptr); break;
            case Command::Execute:
                ok = PQsendQueryPrepared(conn_, c.name, c.nvalues, c.values, nullptr, nullptr, 0);
                break;
            case Command::Describe: ok = PQsendDescribePrepared(conn_, c.name); break;
            }
        }
        ok = ok && PQpipelineSync(conn_);
        PGresult *error = nullptr, *last = nullptr;
        for (int i = 0; ok && i < k; ++i) {
            PGresult *r = PQgetResult(conn_);
            if (!r) break;
            // Each command's results end with a null.
            for (int extra = 0; extra < 4; ++extra) {
                PGresult *x = PQgetResult(conn_);
                if (!x) break;
                PQclear(x);
            }
            const ExecStatusType st = PQresultStatus(r);
            if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
                if (i == k - 1) last = r;
                else PQclear(r);
            } else if (!error && st != PGRES_PIPELINE_ABORTED) {
                error = r;
            } else {
                PQclear(r);
            }
        }
        // Through the sync's answer, then out of pipeline mode.
        for (int guard = 0; ok && PQstatus(conn_) == CONNECTION_OK && guard < 16; ++guard) {
            PGresult *r = PQgetResult(conn_);
            if (!r) continue;
            const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
            PQclear(r);
            if (sync) break;
        }
        if (PQstatus(conn_) == CONNECTION_OK) PQexitPipelineMode(conn_);
        if (error || !last) {
            if (last) PQclear(last);
            fail(error, sql);
        }
        noteCommand(last);
        return last;
    }

    // Before a request: a connection that ended while nothing was open is
    // made again; one that ended inside a transaction stays ended until
    // the transaction is rolled back (the server has rolled it back).
    void ensureUsable()
    {
        if (lostInTransaction_) throw DbError(lostText(true), DbError::Kind::ConnectionLost);
        if (PQstatus(conn_) == CONNECTION_BAD || ending_ || (PQtransactionStatus(conn_) == PQTRANS_IDLE && endedWhileIdle()))
            reconnect();
    }

    // For the statement about to be sent: whether a failure of it leaves a
    // transaction the caller thinks open.
    void sending() { inTransactionAtSend_ = inTransaction(); }

    // Throws for a failed result (clearing it); otherwise keeps the count of
    // rows changed and returns it.
    PGresult *checked(PGresult *r, const QByteArray &sql)
    {
        const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
            noteCommand(r);
            return r;
        }
        fail(r, sql);
    }

    void noteCommand(const PGresult *r)
    {
        const char *tuples = PQcmdTuples(const_cast<PGresult *>(r));
        if (tuples && *tuples) changes_ = std::atoi(tuples);
        const char *cmd = PQcmdStatus(const_cast<PGresult *>(r));
        if (qstrncmp(cmd, "INSERT", 6) == 0) {
            insertPending_ = true;
            lastInsert_ = 0;
        } else if (qstrncmp(cmd, "SELECT", 6) == 0 || qstrncmp(cmd, "UPDATE", 6) == 0
                   || qstrncmp(cmd, "DELETE", 6) == 0) {
            // The key of an earlier insert is not this statement's.
            insertPending_ = false;
            lastInsert_ = 0;
        }
    }

    [[noreturn]] void fail(PGresult *r, const QByteArray &sql)
    {
        const QByteArray state = r ? QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QByteArray();
        QString msg = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_)).trimmed();
        if (msg.isEmpty()) msg = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        msg = stripPassword(msg, password_);
        if (r) PQclear(r);
        if (PQstatus(conn_) == CONNECTION_BAD || state.startsWith("08") || state == "57P01" || state == "57P02") {
            // The server rolls back an open transaction when the connection
            // ends; until the caller ends it too, nothing more is sent.
            pendingBegin_ = false;
            lostInTransaction_ = inTransactionAtSend_;
            ending_ = true;
            throw DbError(committing_ ? commitLostText() : lostText(inTransactionAtSend_), DbError::Kind::ConnectionLost);
        }
        // Another PC's transaction held the lock past the wait, or the two
        // were in conflict: nothing was written, try again later.
        if (state == "40001" || state == "40P01" || state == "55P03")
            throw DbError(kDatabaseBusyText, DbError::Kind::Busy);
        if (state == "57014")
            throw DbError(QStringLiteral("数据库服务器在%1秒内没有完成这项操作，已取消。请缩小查询范围或稍后再试。")
                              .arg(kStatementMs / 1000));
        if (state == "23505") throw DbError(QStringLiteral("数据库操作失败：%1").arg(msg), DbError::Kind::Constraint);
        if (state == "42601" || state == "42P01" || state == "42703" || state == "42883")
            throw DbError(QStringLiteral("数据库语句错误：%1\n%2").arg(msg, QString::fromUtf8(sql)));
        throw DbError(QStringLiteral("数据库操作失败：%1").arg(msg));
    }

    // The keys an UPDATE returned, told to whoever listens.
    void report(const TableDef *table, const PGresult *r)
    {
        if (!hook_) return;
        const QByteArray name = table->name.toUtf8();
        for (int i = 0; i < PQntuples(r); ++i)
            hook_(hookCtx_, name.constData(), std::strtoll(PQgetvalue(r, i, 0), nullptr, 10));
    }

    bool listening() const { return hook_ != nullptr; }
    quint64 session() const { return session_; }
    QByteArray nextName() { return "tv" + QByteArray::number(++serial_); }
    Oid citext() const { return citext_; }
    void unused(const PgStatement::Prepared &p)
    {
        if (p.session == session_) unused_.push_back(p.name);
    }
    void dropUnused()
    {
        // A few at a time: a statement left on the server costs it little.
        if (unused_.size() < 16 || PQstatus(conn_) != CONNECTION_OK || PQtransactionStatus(conn_) == PQTRANS_INERROR)
            return;
        QByteArray sql;
        for (const QByteArray &n : unused_) sql += "DEALLOCATE " + n + ";";
        unused_.clear();
        ++trips_;
        PQclear(PQexec(conn_, sql.constData()));
    }

private:
    QString lostText(bool inTransaction) const
    {
        const QString where = serverName(conn_).where;
        return inTransaction
            ? QStringLiteral("与数据库服务器%1的连接已断开，这次的修改没有写入数据库。请检查网络后再试，程序会自动重新连接。").arg(where)
            : QStringLiteral("与数据库服务器%1的连接已断开，刚才的操作没有完成。请检查网络后再试，程序会自动重新连接。").arg(where);
    }
    QString commitLostText() const
    {
        return QStringLiteral("与数据库服务器%1的连接在提交时断开，无法确定这次的修改是否已写入数据库。请检查网络，重新连接后查看数据。")
            .arg(serverName(conn_).where);
    }

    // Whether the server ended the connection while nothing was asked of
    // it (a restart, an administrator, a network that went away): what it
    // sent is read without waiting.
    bool endedWhileIdle()
    {
        for (int i = 0; i < 4 && !ending_; ++i) {
            pollfd p{PQsocket(conn_), POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
            if (!PQconsumeInput(conn_)) return true;
            // Takes in what came: the server's word that it ends the session.
            PQisBusy(conn_);
            if (PQstatus(conn_) == CONNECTION_BAD) return true;
        }
        return ending_ || PQstatus(conn_) == CONNECTION_BAD;
    }

    // Connects again with the same settings; statements prepared on the
    // ended connection are prepared again when next run.
    void reconnect()
    {
        // A server that kept the last attempt waiting is not waited for again
        // at once: each statement of one action would wait as long.
        if (slowFailure_ && !retryAfter_.hasExpired()) throw DbError(slowFailureText_, DbError::Kind::ConnectionLost);
        slowFailure_ = false;
        // A transaction not sent yet goes with the next statement, on the new connection.
        unused_.clear();
        PQsetErrorVerbosity(conn_, PQERRORS_VERBOSE);
        bool timedOut = false;
        const int seconds = connectSeconds(conn_);
        QElapsedTimer took;
        took.start();
        ++trips_;
        const bool ok = PQresetStart(conn_) && awaitConnection(conn_, PQresetPoll, seconds, timedOut);
        PQsetErrorVerbosity(conn_, PQERRORS_DEFAULT);
        if (!ok) {
            try {
                throwConnectFailure(conn_, timedOut, seconds, password_);
            } catch (const DbError &e) {
                if (took.elapsed() >= 1000) {
                    slowFailure_ = true;
                    slowFailureText_ = e.message();
                    retryAfter_ = QDeadlineTimer(3000);
                }
                throw;
            }
        }
        ++session_;
        ending_ = false;
        setUpSession();
    }

    // Settings of every connection, in one request: how long a statement
    // and a wait for another PC's lock may take, how soon the server drops
    // a PC that vanished (and the write lock it held), how dates read.
    void setUpSession()
    {
        const QByteArray sql = "SET lock_timeout = " + QByteArray::number(lockMs_)
            + "; SET statement_timeout = " + QByteArray::number(kStatementMs)
            + "; SET idle_in_transaction_session_timeout = 60000"
              "; SET tcp_keepalives_idle = 10; SET tcp_keepalives_interval = 5; SET tcp_keepalives_count = 3"
              "; SET DateStyle = ISO"
              "; SELECT coalesce((SELECT min(oid) FROM pg_type WHERE typname = 'citext'), 0)";
        ++trips_;
        if (!PQsendQuery(conn_, sql.constData())) fail(nullptr, sql);
        PGresult *error = nullptr;
        while (PGresult *r = PQgetResult(conn_)) {
            const ExecStatusType st = PQresultStatus(r);
            if (st == PGRES_TUPLES_OK) citext_ = Oid(std::strtoul(PQgetvalue(r, 0, 0), nullptr, 10));
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && !error) error = r;
            else PQclear(r);
        }
        if (error || PQstatus(conn_) == CONNECTION_BAD) fail(error, sql);
    }

    PGresult *catalog(const char *sql, const QByteArray &arg)
    {
        ensureUsable();
        const char *v[] = {arg.constData()};
        sending();
        ++trips_;
        return checked(PQexecParams(conn_, sql, arg.isNull() ? 0 : 1, nullptr, v, nullptr, nullptr, 0), sql);
    }

    bool hasRelation(const char *name)
    {
        PGresult *r = catalog("select to_regclass($1) is not null", name);
        const bool yes = PQgetvalue(r, 0, 0)[0] == 't';
        PQclear(r);
        return yes;
    }

    QByteArray single(const char *sql, const QByteArray &arg)
    {
        PGresult *r = catalog(sql, arg);
        const QByteArray out = PQntuples(r) > 0 ? QByteArray(PQgetvalue(r, 0, 0)) : QByteArray();
        PQclear(r);
        return out;
    }

    PGconn *conn_;
    QString password_;
    std::vector<QByteArray> begin_;  // the write lock's statements
    quint64 serial_ = 0;
    quint64 session_ = 1;
    quint64 trips_ = 0;
    int changes_ = 0;
    int lockMs_ = kDefaultLockMs;
    Oid citext_ = 0;
    bool insertPending_ = false;
    qint64 lastInsert_ = 0;
    bool pendingBegin_ = false;
    bool lostInTransaction_ = false;
    bool inTransactionAtSend_ = false;
    bool committing_ = false;
    bool ending_ = false;  // the server said it ends the session
    bool slowFailure_ = false;  // the last reconnect waited long and failed
    QString slowFailureText_;
    QDeadlineTimer retryAfter_;
    UpdateHook hook_ = nullptr;
    void *hookCtx_ = nullptr;
    std::vector<QByteArray> unused_;
};

// ---------------------------------------------------------------- statement

PgStatement::PgStatement(PgDriver &d, QByteArray sql) : d_(d), sql_(std::move(sql))
{
    plain_.text = kPostgresDialect.placeholders(sql_);
    // Each ? that became $n is gone from the text.
    const auto params = size_t(sql_.count('?') - plain_.text.count('?'));
    values_.resize(params);
    args_.assign(params, nullptr);
    if ((updates_ = updatedTable(plain_.text))) {
        keyed_.text = plain_.text + "\nRETURNING " + quoteIdent(updates_->key().name).toUtf8();
    }
}

PgStatement::~PgStatement()
{
    clearResult();
    d_.unused(plain_);
    if (updates_) d_.unused(keyed_);
}

void PgStatement::clearResult()
{
    if (result_) PQclear(result_);
    result_ = nullptr;
    row_ = -1;
    rows_ = 0;
}

void PgStatement::bind(int i, const StoredValue &c)
{
    if (i < 1 || i > int(values_.size()))
        throw DbError(QStringLiteral("数据库绑定参数失败：没有第%1个参数").arg(i));
    const size_t k = size_t(i - 1);
    std::string &v = values_[k];
    char buf[32];
    switch (c.kind) {
    case StoredValue::Null: args_[k] = nullptr; return;
    case StoredValue::Integer: v.assign(buf, std::to_chars(buf, buf + sizeof buf, c.integer).ptr); break;
    case StoredValue::Real: v.assign(buf, size_t(std::snprintf(buf, sizeof buf, "%.17g", c.real))); break;
    case StoredValue::Text: v.assign(c.data, size_t(c.size)); break;
    case StoredValue::Blob: {
        // bytea's text form.
        static const char hex[] = "0123456789abcdef";
        v.assign("\\x");
        v.reserve(2 + size_t(c.size) * 2);
        for (int j = 0; j < c.size; ++j) {
            const auto b = static_cast<unsigned char>(c.data[j]);
            v += hex[b >> 4];
            v += hex[b & 15];
        }
        break;
    }
    }
    args_[k] = v.c_str();
}

bool PgStatement::step()
{
    if (!result_) {
        d_.ensureUsable();
        d_.dropUnused();
        // Rows that change in place are told to whoever listens.
        const bool keyed = updates_ && d_.listening();
        Prepared &p = keyed ? keyed_ : plain_;
        Command cmds[2];
        int n = 0;
        if (p.session != d_.session()) {
            // A new name: a run that failed may have left the old one prepared.
            p.name = d_.nextName();
            cmds[n++] = {Command::Prepare, p.name.constData(), p.text.constData()};
        }
        cmds[n++] = {Command::Execute, p.name.constData(), nullptr, int(args_.size()), args_.data()};
        PGresult *r = d_.request(cmds, n, true, sql_);
        p.session = d_.session();
        result_ = r;
        if (keyed) {
            d_.report(updates_, r);
        } else {
            if (!described_) takeColumns(r);
            rows_ = PQntuples(r);
        }
    }
    if (row_ + 1 < rows_) {
        ++row_;
        return true;
    }
    row_ = rows_;
    return false;
}

void PgStatement::reset()
{
    clearResult();
    std::fill(args_.begin(), args_.end(), nullptr);
}

void PgStatement::takeColumns(const PGresult *r) const
{
    const int n = PQnfields(r);
    names_.clear();
    types_.clear();
    fromTable_.clear();
    for (int i = 0; i < n; ++i) {
        names_.emplace_back(PQfname(r, i));
        types_.push_back(PQftype(r, i));
        fromTable_.push_back(PQftable(r, i) != InvalidOid);
    }
    bytes_.resize(size_t(n));
    described_ = true;
}

// The columns asked for before the first run: the server describes the
// statement (preparing it in the same request).
void PgStatement::describe() const
{
    if (described_) return;
    auto &self = const_cast<PgStatement &>(*this);
    d_.ensureUsable();
    Command cmds[2];
    int n = 0;
    if (plain_.session != d_.session()) {
        self.plain_.name = d_.nextName();
        cmds[n++] = {Command::Prepare, plain_.name.constData(), plain_.text.constData()};
    }
    cmds[n++] = {Command::Describe, plain_.name.constData()};
    PGresult *r = d_.request(cmds, n, false, sql_);
    self.plain_.session = d_.session();
    takeColumns(r);
    PQclear(r);
}

int PgStatement::columnCount() const
{
    describe();
    return int(names_.size());
}

const char *PgStatement::columnName(int i) const
{
    describe();
    return names_[size_t(i)].constData();
}

QByteArray PgStatement::declaredType(int i) const
{
    describe();
    // As SQLite does, a type only for a column read from a table.
    if (!fromTable_[size_t(i)]) return {};
    const Oid t = types_[size_t(i)];
    if (t == d_.citext() && t != 0) return "citext";
    switch (t) {
    case kInt2: return "smallint";
    case kInt4: return "integer";
    case kInt8: return "bigint";
    case kBool: return "boolean";
    case kFloat4:
    case kFloat8: return "double precision";
    case kNumeric: return "numeric";
    case kBytea: return "bytea";
    case kDate: return "date";
    case kTimestamp: return "timestamp";
    case kTimestampTz: return "timestamp with time zone";
    default: return "text";
    }
}

bool PgStatement::isNull(int i) const { return !hasRow() || PQgetisnull(result_, row_, i); }

StoredValue::Kind PgStatement::kind(int i) const
{
    if (isNull(i)) return StoredValue::Null;
    switch (types_[size_t(i)]) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
    case kBool: return StoredValue::Integer;
    case kFloat4:
    case kFloat8: return StoredValue::Real;
    case kBytea: return StoredValue::Blob;
    case kNumeric: {
        StoredValue c;
        read(i, c);
        return c.kind;
    }
    default: return StoredValue::Text;
    }
}

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

void PgStatement::read(int i, StoredValue &c) const
{
    if (isNull(i)) {
        c.kind = StoredValue::Null;
        return;
    }
    const char *v = PQgetvalue(result_, row_, i);
    const Oid type = types_[size_t(i)];
    switch (type) {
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
    case kNumeric: {
        // sum() of whole numbers is numeric: a whole result that fits stays
        // one; a fraction, NaN, infinity or a sum past 64 bits is a real.
        const int len = PQgetlength(result_, row_, i);
        qint64 whole = 0;
        const auto [end, ec] = std::from_chars(v, v + len, whole);
        if (ec == std::errc() && end == v + len) {
            c.kind = StoredValue::Integer;
            c.integer = whole;
        } else {
            c.kind = StoredValue::Real;
            c.real = std::strtod(v, nullptr);
        }
        return;
    }
    case kBytea: {
        // The hex form ("\x0a1b..."), decoded into a buffer kept per column.
        const int len = PQgetlength(result_, row_, i);
        QByteArray &out = bytes_[size_t(i)];
        if (len >= 2 && v[0] == '\\' && v[1] == 'x') {
            out.resize((len - 2) / 2);
            char *o = out.data();
            for (int j = 2; j + 1 < len; j += 2) *o++ = char((hexValue(v[j]) << 4) | hexValue(v[j + 1]));
        } else {
            size_t n = 0;
            unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &n);
            out = QByteArray(reinterpret_cast<const char *>(raw), qsizetype(n));
            PQfreemem(raw);
        }
        c.kind = StoredValue::Blob;
        c.data = out.constData();
        c.size = int(out.size());
        return;
    }
    case kText:
    case kVarchar:
    case kBpchar:
    case kChar:
    case kName:
    case kUnknown:
    case kDate:
    case kTime:
    case kTimestamp:
    case kTimestampTz:
    case kVoid:
    default:
        // Text of any kind: text, varchar, citext (whose type number each
        // database gives it), a date kept as text, a date or time the
        // server computed (in ISO form).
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
    // The URL may set its own timeouts; the encoding is always ours. A
    // network that goes away is noticed within seconds: keepalives while
    // idle or waiting, and a limit on data the server never acknowledges.
    const char *keys[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
                          "tcp_user_timeout", "application_name", "dbname", "client_encoding", nullptr};
    const char *values[] = {kConnectSeconds, "1", "3", "1", "3", "6000", "tolvaris", dbname.constData(), "UTF8", nullptr};
    PGconn *c = PQconnectStartParams(keys, values, 1);
    if (!c) throw DbError(QStringLiteral("无法连接数据库服务器：内存不足"), DbError::Kind::ConnectionLost);
    // The server's reason for a refusal comes with its code.
    PQsetErrorVerbosity(c, PQERRORS_VERBOSE);
    bool timedOut = false;
    const int seconds = connectSeconds(c);
    if (PQstatus(c) == CONNECTION_BAD || !awaitConnection(c, PQconnectPoll, seconds, timedOut)) {
        try {
            throwConnectFailure(c, timedOut, seconds, password);
        } catch (...) {
            PQfinish(c);
            throw;
        }
    }
    PQsetErrorVerbosity(c, PQERRORS_DEFAULT);
    try {
        return std::make_unique<PgDriver>(c, password);
    } catch (...) {
        // The driver did not take the connection.
        PQfinish(c);
        throw;
    }
}

} // namespace tolvaris::engine
