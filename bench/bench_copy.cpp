// A whole database file copied to a fresh database on a server: the
// program's copy (tolvaris-db copy: open and check the source, load every
// table through the bulk load, build the indexes, set the key counters, read
// every table back and compare digests), against the same rows read bare
// through sqlite3 and sent bare through libpq's COPY into the same tables,
// indexes built after, in one transaction.
//
//   bench_copy FILE SERVER_URL [program|bare]
//
// With a way named only that way runs, so that /usr/bin/time -v can tell its
// page faults and peak memory on its own; without, both run in turn. Each
// run makes a database of its own on the server and drops it after.
#include "benchkit.h"
#include "copy.h"
#include "engine/dialect.h"
#include "schema.h"

#include <QCoreApplication>
#include <QUrl>
#include <libpq-fe.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace tolvaris;
using namespace tolvaris::bench;

namespace {

struct Faults {
    long minor = 0, major = 0;
    static Faults now()
    {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return {u.ru_minflt, u.ru_majflt};
    }
};

// A database of its own on the server, dropped at the end.
class Scratch {
public:
    Scratch(const QString &server, const char *way)
        : admin_(Connection::openServer(server)),
          name_(QStringLiteral("bench_copy_%1_%2").arg(QLatin1String(way)).arg(::getpid()))
    {
        admin_->exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name_));
        admin_->exec(QStringLiteral("CREATE DATABASE %1").arg(name_));
        QUrl u(server);
        u.setPath(QLatin1Char('/') + name_);
        url_ = u.toString();
    }
    ~Scratch() { admin_->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_)); }
    const QString &url() const { return url_; }

private:
    std::unique_ptr<Connection> admin_;
    QString name_, url_;
};

void check(PGconn *c, PGresult *r, ExecStatusType want, const char *what)
{
    if (PQresultStatus(r) != want) {
        std::fprintf(stderr, "%s: %s\n", what, PQerrorMessage(c));
        std::exit(1);
    }
    PQclear(r);
}

void exec(PGconn *c, const QString &sql) { check(c, PQexec(c, sql.toUtf8().constData()), PGRES_COMMAND_OK, "exec"); }

// COPY's text format: \N for NULL, backslash, tab, newline and CR escaped.
void appendField(QByteArray &out, sqlite3_stmt *h, int i)
{
    switch (sqlite3_column_type(h, i)) {
    case SQLITE_NULL: out += "\\N"; return;
    case SQLITE_INTEGER: out += QByteArray::number(sqlite3_column_int64(h, i)); return;
    default: break;
    }
    const char *p = reinterpret_cast<const char *>(sqlite3_column_text(h, i));
    const int n = sqlite3_column_bytes(h, i);
    for (int k = 0; k < n; ++k) {
        switch (p[k]) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += p[k];
        }
    }
}

// Every table read in key order through sqlite3 and sent through COPY, the
// indexes built after, in one transaction; the rows sent.
qint64 bareCopy(const QString &file, const QString &url)
{
    static const Dialect pg(Engine::PostgreSQL);
    {
        auto c = Connection::openServer(url);
        c->exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"));
    }
    PGconn *c = PQconnectdb(url.toUtf8().constData());
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "connect: %s\n", PQerrorMessage(c));
        std::exit(1);
    }
    sqlite3 *db = openReadOnly(file);
    exec(c, QStringLiteral("BEGIN"));
    qint64 rows = 0;
    for (const auto &t : allTables()) {
        exec(c, createTableSql(t, pg));
        QStringList cols;
        for (const auto &col : t.columns) cols << quoteIdent(col.name);
        const QString list = cols.join(QLatin1String(", "));
        check(c, PQexec(c, QStringLiteral("COPY %1 (%2) FROM STDIN").arg(quoteIdent(t.name), list).toUtf8().constData()),
              PGRES_COPY_IN, "copy");
        sqlite3_stmt *h = prepare(db, QStringLiteral("select %1 from %2 order by %3")
                                          .arg(list, quoteIdent(t.name), quoteIdent(t.key().name)));
        const int n = sqlite3_column_count(h);
        QByteArray buffer;
        while (sqlite3_step(h) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) {
                if (i) buffer += '\t';
                appendField(buffer, h, i);
            }
            buffer += '\n';
            ++rows;
            if (buffer.size() >= (1 << 20)) {
                PQputCopyData(c, buffer.constData(), int(buffer.size()));
                buffer.clear();
            }
        }
        sqlite3_finalize(h);
        if (!buffer.isEmpty()) PQputCopyData(c, buffer.constData(), int(buffer.size()));
        PQputCopyEnd(c, nullptr);
        check(c, PQgetResult(c), PGRES_COMMAND_OK, "copy end");
        while (PGresult *more = PQgetResult(c)) PQclear(more);
    }
    for (const auto &t : allTables())
        for (const QString &sql : createIndexSql(t, pg)) exec(c, sql);
    exec(c, QStringLiteral("COMMIT"));
    sqlite3_close(db);
    PQfinish(c);
    return rows;
}

void report(const char *way, qint64 rows, const Cost &cost, const Faults &f0, const Faults &f1)
{
    std::printf("  %-8s %lld rows: %.0f ms wall, %.0f ms CPU; %.0f rows/s; page faults %ld minor, %ld major; "
                "peak %ld kB\n",
                way, (long long)rows, cost.wallMs, cost.cpuMs, double(rows) / (cost.wallMs / 1000.0), f1.minor - f0.minor,
                f1.major - f0.major, peakKb());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_copy FILE SERVER_URL [program|bare]\n");
        return 2;
    }
    const QString file = fileArg(argc, argv, "bench_copy FILE SERVER_URL [program|bare]");
    const QString server = QString::fromLocal8Bit(argv[2]);
    const QString only = argc > 3 ? QString::fromLatin1(argv[3]) : QString();
    std::printf("copy of %s to a fresh database on the server\n", qPrintable(file));

    double programCpu = 0, bareCpu = 0;
    if (only.isEmpty() || only == QLatin1String("program")) {
        Scratch s(server, "program");
        double loadMs = 0;
        Stopwatch sw;
        CopyOptions o;
        o.progress = [&](const CopyStep &step) {
            if (step.checking && loadMs == 0) loadMs = sw.elapsed().wallMs;
        };
        const Faults f0 = Faults::now();
        sw.restart();
        const CopyResult r = copyDatabase(DbTarget::file(file), DbTarget::fromArgument(s.url()), o);
        const Cost cost = sw.elapsed();
        const Faults f1 = Faults::now();
        if (!r.same()) {
            std::fprintf(stderr, "the copy differs from its source\n");
            return 1;
        }
        report("program", r.sourceRows(), cost, f0, f1);
        std::printf("           of which loading %.0f ms, reading back and comparing %.0f ms\n", loadMs,
                    cost.wallMs - loadMs);
        programCpu = cost.cpuMs;
    }
    if (only.isEmpty() || only == QLatin1String("bare")) {
        Scratch s(server, "bare");
        const Faults f0 = Faults::now();
        Stopwatch sw;
        const qint64 rows = bareCopy(file, s.url());
        const Cost cost = sw.elapsed();
        report("bare", rows, cost, f0, Faults::now());
        bareCpu = cost.cpuMs;
    }
    if (programCpu > 0 && bareCpu > 0) std::printf("  CPU ratio program / bare: %.2f\n", programCpu / bareCpu);
    return 0;
}
