#pragma once
// What the benchmarks share: their arguments, wall and CPU time, the best of
// rounds taken in turn, peak memory, and statements stepped bare through the
// sqlite3 C API or libpq, the baseline the program's own way is measured
// against. A DATABASE argument is a demo file or a postgresql:// URL of a
// server database the demo was copied into (tolvaris-db copy).
#include "appstate.h"
#include "connection.h"
#include "database.h"
#include "dataset.h"
#include "engine/dialect.h"
#include "statement.h"
#include "target.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QVariantList>
#include <QHash>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace tolvaris::bench {

inline QString u8(const char *s) { return QString::fromUtf8(s); }

// The windows draw on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise; call before the application object is made.
inline void preferOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// argv[1], a file that exists or a server URL; otherwise the usage is
// printed and the program ends with 2 (opening a missing file would create
// an empty one).
inline QString fileArg(int argc, char **argv, const char *usage)
{
    if (argc < 2
        || (!isServerUrl(QString::fromLocal8Bit(argv[1])) && !QFileInfo::exists(QString::fromLocal8Bit(argv[1])))) {
        std::fprintf(stderr, "usage: %s\n", usage);
        std::exit(2);
    }
    return QString::fromLocal8Bit(argv[1]);
}

// argv[2] as a count of at least one, or `fallback` when it is not given.
inline int countArg(int argc, char **argv, int fallback)
{
    return argc > 2 ? std::max(1, std::atoi(argv[2])) : fallback;
}

// Wall and CPU time of one run, in milliseconds.
struct Cost {
    double wallMs = 0, cpuMs = 0;
};

// The least wall and the least CPU time seen, each on its own.
struct Best {
    double wallMs = 1e18, cpuMs = 1e18;
    void keep(const Cost &c)
    {
        wallMs = std::min(wallMs, c.wallMs);
        cpuMs = std::min(cpuMs, c.cpuMs);
    }
};

inline double cpuMsOf(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Wall time and CPU time (user and system) since the last start. Other
// processes on a shared machine stretch the wall time far more than the
// CPU time, so the CPU figures are the steadier comparison. The process's
// CPU time unless a clock such as CLOCK_THREAD_CPUTIME_ID is given.
class Stopwatch {
public:
    explicit Stopwatch(clockid_t cpuClock = CLOCK_PROCESS_CPUTIME_ID) : clock_(cpuClock) { restart(); }
    void restart()
    {
        cpu0_ = cpuMsOf(clock_);
        wall_.start();
    }
    Cost elapsed() const { return {double(wall_.nsecsElapsed()) / 1e6, cpuMsOf(clock_) - cpu0_}; }

private:
    clockid_t clock_;
    double cpu0_ = 0;
    QElapsedTimer wall_;
};

// Runs `run(way)` for each of `ways` ways once a round, the way that goes
// first changing from round to round so that none always finds the caches
// as the one before left them; each way's best.
template <class Run>
std::vector<Best> bestOf(int rounds, int ways, Run &&run)
{
    std::vector<Best> best(static_cast<size_t>(ways));
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < ways; ++k) {
            const int which = (r + k) % ways;
            Stopwatch s;
            run(which);
            best[size_t(which)].keep(s.elapsed());
        }
    return best;
}

// A way slower than this many times the bare one, in CPU time, fails the run.
inline constexpr double kRatioLimit = 1.3;
inline const char *verdict(double ratio) { return ratio > kRatioLimit ? "  ABOVE 1.3" : ""; }

// The process's peak resident memory in kB, -1 where /proc does not tell.
inline long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

inline void printPlan(Connection &c, const Statement &st)
{
    const bool server = c.dialect().isPostgres();
    Query q(c, (server ? QStringLiteral("explain ") : QStringLiteral("explain query plan ")) + st.text);
    q.bindAll(st.params);
    while (q.step()) std::printf("    plan: %s\n", qUtf8Printable(q.text(server ? 0 : 3)));
}

// ------------------------------------------------------------- bare sqlite3

// A read-only connection of its own; the program ends when it cannot open.
inline sqlite3 *openReadOnly(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "open: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    return db;
}

inline sqlite3_stmt *prepare(sqlite3 *db, const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *h = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &h, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    return h;
}

// Null, whole numbers as integers, everything else as its text.
inline void bindAll(sqlite3_stmt *h, const QVariantList &params)
{
    sqlite3_reset(h);
    sqlite3_clear_bindings(h);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params[i];
        if (v.isNull()) {
            sqlite3_bind_null(h, i + 1);
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(h, i + 1, v.toLongLong());
        } else {
            const QByteArray t = v.toString().toUtf8();
            sqlite3_bind_text(h, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
    }
}

inline volatile qint64 sink = 0;  // what is read must not be optimised away

// The statement, prepared once (as the connection keeps it), bound afresh
// and stepped, every column of every row read as stored; the rows.
inline qint64 stepAll(sqlite3_stmt *h, const Statement &st)
{
    bindAll(h, st.params);
    const int n = sqlite3_column_count(h);
    qint64 rows = 0, bytes = 0;
    while (sqlite3_step(h) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(h, i)) {
            case SQLITE_NULL: break;
            case SQLITE_INTEGER: bytes += sqlite3_column_int64(h, i) != 0; break;
            default:
                sqlite3_column_text(h, i);
                bytes += sqlite3_column_bytes(h, i);
            }
        }
    }
    sink = bytes;
    return rows;
}

// Every cell of the current row made a QString, what any reader of the rows
// has to do (integers as numbers, everything else as its text); the
// characters they hold.
inline qint64 rowAsStrings(sqlite3_stmt *h)
{
    qint64 chars = 0;
    const int n = sqlite3_column_count(h);
    for (int c = 0; c < n; ++c) {
        QString s;
        switch (sqlite3_column_type(h, c)) {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER: s = QString::number(sqlite3_column_int64(h, c)); break;
        default:
            s = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(h, c)), sqlite3_column_bytes(h, c));
        }
        chars += s.size();
    }
    return chars;
}

// ------------------------------------------------------------- bare libpq

inline PGconn *openServerBare(const QString &url)
{
    PGconn *c = PQconnectdb(url.toUtf8().constData());
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "connect: %s\n", PQerrorMessage(c));
        std::exit(1);
    }
    PQclear(PQexec(c, "SET client_encoding = 'UTF8'"));
    return c;
}

inline PGresult *pgCheck(PGconn *c, PGresult *r, const char *what)
{
    const ExecStatusType st = PQresultStatus(r);
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return r;
    std::fprintf(stderr, "%s: %s\n", what, PQerrorMessage(c));
    std::exit(1);
}

// The statement's values as libpq's text parameters.
struct PgParams {
    std::vector<QByteArray> text;
    std::vector<const char *> values;
    explicit PgParams(const QVariantList &params)
    {
        text.reserve(size_t(params.size()));
        for (const QVariant &v : params) text.push_back(v.isNull() ? QByteArray() : v.toString().toUtf8());
        for (int i = 0; i < params.size(); ++i) values.push_back(params[i].isNull() ? nullptr : text[size_t(i)].constData());
    }
};

// ------------------------------------------------------------- either engine

// A bare connection of its own to the demo, of the demo's engine: statements
// prepared once per text, stepped with their values, every cell read.
class Bare {
public:
    explicit Bare(const QString &target)
    {
        if (isServerUrl(target)) pg_ = openServerBare(target);
        else lite_ = openReadOnly(target);
    }
    ~Bare()
    {
        for (sqlite3_stmt *h : std::as_const(liteStatements_)) sqlite3_finalize(h);
        if (lite_) sqlite3_close(lite_);
        if (pg_) PQfinish(pg_);
    }
    Bare(const Bare &) = delete;
    Bare &operator=(const Bare &) = delete;

    sqlite3 *sqlite() const { return lite_; }
    PGconn *server() const { return pg_; }

    // Every column of every row read as stored; the rows.
    qint64 stepAll(const Statement &st) { return pg_ ? stepAllServer(st, false, nullptr) : stepAll(prepared(st.text), st); }
    // Every cell made a QString; the characters they hold, and the cells.
    qint64 scanAsStrings(const Statement &st, qint64 *cells)
    {
        if (pg_) return stepAllServer(st, true, cells);
        sqlite3_stmt *h = prepared(st.text);
        bindAll(h, st.params);
        qint64 chars = 0;
        *cells = 0;
        const int n = sqlite3_column_count(h);
        while (sqlite3_step(h) == SQLITE_ROW) {
            chars += rowAsStrings(h);
            *cells += n;
        }
        sqlite3_reset(h);
        return chars;
    }

private:
    static qint64 stepAll(sqlite3_stmt *h, const Statement &st) { return ::tolvaris::bench::stepAll(h, st); }

    sqlite3_stmt *prepared(const QString &sql)
    {
        sqlite3_stmt *&h = liteStatements_[sql];
        if (!h) h = prepare(lite_, sql);
        return h;
    }

    qint64 stepAllServer(const Statement &st, bool strings, qint64 *cells)
    {
        QByteArray &name = pgStatements_[st.text];
        if (name.isEmpty()) {
            name = "bare" + QByteArray::number(pgStatements_.size());
            const QByteArray sql = Dialect(Engine::PostgreSQL).placeholders(st.text.toUtf8());
            PQclear(pgCheck(pg_, PQprepare(pg_, name.constData(), sql.constData(), 0, nullptr), "prepare"));
        }
        const PgParams p(st.params);
        PGresult *r = pgCheck(pg_,
                              PQexecPrepared(pg_, name.constData(), int(p.values.size()), p.values.data(), nullptr,
                                             nullptr, 0),
                              "exec");
        const int rows = PQntuples(r), cols = PQnfields(r);
        qint64 bytes = 0;
        for (int row = 0; row < rows; ++row)
            for (int c = 0; c < cols; ++c) {
                if (PQgetisnull(r, row, c)) continue;
                if (strings) bytes += QString::fromUtf8(PQgetvalue(r, row, c), PQgetlength(r, row, c)).size();
                else bytes += PQgetlength(r, row, c);
            }
        if (cells) *cells = qint64(rows) * cols;
        sink = bytes;
        PQclear(r);
        return strings ? bytes : rows;
    }

    sqlite3 *lite_ = nullptr;
    PGconn *pg_ = nullptr;
    QHash<QString, sqlite3_stmt *> liteStatements_;
    QHash<QString, QByteArray> pgStatements_;
};

// The demo database twice: opened as the program opens it (which brings its
// schema and the planner's statistics up to date) and, for the bare way, on a
// connection of its own (read-only for a file).
struct DemoDatabase {
    std::unique_ptr<Connection> program;
    mutable Bare bare;  // its statements are prepared as they are first run

    explicit DemoDatabase(const QString &target)
        : program(openDatabase(DbTarget::fromArgument(target))), bare(target)
    {
    }
};

// The demo's two users: 张三, an ordinary user, and admin, an advanced one.
struct DemoUsers {
    AppState ordinary, advanced;
    DemoUsers()
    {
        ordinary.logIn(u8("张三"), QStringLiteral("0"));
        advanced.logIn(u8("admin"), QStringLiteral("1"));
    }
};

// One statement stepped bare (prepared once, on a connection of its own) and
// loaded into a shared dataset, each way's best; the two are judged on CPU
// time.
struct Versus {
    qint64 bareRows = 0, datasetRows = 0;
    Best bare, dataset;

    double ratio() const { return dataset.cpuMs / bare.cpuMs; }
    bool above() const { return ratio() > kRatioLimit; }
    // Says so on stderr where the two ways did not read the same rows.
    bool rowsAgree() const
    {
        if (bareRows == datasetRows) return true;
        std::fprintf(stderr, "row counts differ: %lld bare, %lld dataset\n", (long long)bareRows,
                     (long long)datasetRows);
        return false;
    }
    // "N rows; best bare …; ratio …", without the line's end.
    void print() const
    {
        std::printf("    %lld rows; best bare %.2f ms (CPU %.2f), best dataset %.2f ms (CPU %.2f); ratio %.2f wall, "
                    "%.2f CPU%s",
                    (long long)bareRows, bare.wallMs, bare.cpuMs, dataset.wallMs, dataset.cpuMs,
                    dataset.wallMs / bare.wallMs, ratio(), verdict(ratio()));
    }
};

inline Versus bareVersusDataset(int rounds, Bare &bare, const Statement &st, Dataset &d)
{
    Versus v;
    const std::vector<Best> best = bestOf(rounds, 2, [&](int which) {
        if (which == 0) {
            v.bareRows = bare.stepAll(st);
        } else {
            d.reopen(st);
            v.datasetRows = d.recordCount();
        }
    });
    v.bare = best[0];
    v.dataset = best[1];
    return v;
}

} // namespace tolvaris::bench
