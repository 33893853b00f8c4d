// bench_statistics: a year's statistics as the statistics windows run them
// (their period statements, loaded into the shared dataset), against the
// same statements and values stepped bare through the sqlite3 C API, every
// column of every row read. Also the chart's sums over the loaded rows, on
// their own. Prints each statement's query plan first.
//
//   bench_statistics DATABASE [ROUNDS]
//
// DATABASE is a demo database (tolvaris-db demo FILE --customers 100000
// --policies 100000). Opening it brings its schema and the planner's
// statistics up to date; nothing else is written. The bare way runs on a
// read-only sqlite3 connection of its own. Best of ROUNDS (default 11), the
// two ways taken in turn; wall and CPU time, the ratio judged on CPU time.
#include "chartseries.h"
#include "database.h"
#include "dataset.h"
#include "statistics.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace tolvaris;

namespace {

volatile qint64 sink = 0;

sqlite3_stmt *prepare(sqlite3 *db, const Statement &st)
{
    const QByteArray sql = st.text.toUtf8();
    sqlite3_stmt *h = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &h, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    return h;
}

qint64 bare(sqlite3_stmt *h, const Statement &st)
{
    sqlite3_reset(h);
    sqlite3_clear_bindings(h);
    for (int i = 0; i < st.params.size(); ++i) {
        const QVariant &v = st.params[i];
        if (v.isNull()) {
            sqlite3_bind_null(h, i + 1);
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(h, i + 1, v.toLongLong());
        } else {
            const QByteArray t = v.toString().toUtf8();
            sqlite3_bind_text(h, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
    }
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
    sink = bytes;  // the reads must not be optimised away
    return rows;
}

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void plan(Connection &c, const Statement &st)
{
    Query q(c, QStringLiteral("explain query plan ") + st.text);
    q.bindAll(st.params);
    while (q.step()) std::printf("    plan: %s\n", qUtf8Printable(q.text(3)));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_statistics DATABASE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    const QString path = QString::fromLocal8Bit(argv[1]);
    auto conn = openDatabase(path);
    sqlite3 *raw = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "open: %s\n", sqlite3_errmsg(raw));
        return 1;
    }

    AppState ordinary, advanced;
    ordinary.logIn(QStringLiteral("张三"), QStringLiteral("0"));
    advanced.logIn(QStringLiteral("admin"), QStringLiteral("1"));
    // The last full year before the demo's newest issue date.
    const QDate newest = QDate::fromString(
        conn->scalar(QStringLiteral("select max(出单日期) from 车险投保单")).toString(), QStringLiteral("yyyy-MM-dd"));
    const QString from = newest.addYears(-1).addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    const QString to = newest.toString(QStringLiteral("yyyy-MM-dd"));

    struct Bench {
        StatKind window;
        Kind kind;
        const AppState *state;
        bool withCancelled;
    };
    const Bench benches[] = {
        {StatKind::Business, Kind::Motor, &advanced, false},
        {StatKind::Business, Kind::NonMotor, &advanced, true},
        {StatKind::Settlement, Kind::Motor, &ordinary, false},
        {StatKind::Premium, Kind::NonMotor, &advanced, false},
    };

    Dataset d(QStringLiteral("AdoChexian"));
    d.setConnection(conn.get());
    int failed = 0;
    for (const Bench &b : benches) {
        const StatWindow &w = statWindow(b.window);
        const StatGrid &g = w.grid(b.kind);
        const Statement st = statPeriodStatement(g, *b.state, from, to, b.withCancelled);
        std::printf("%s, %s, %s user%s, %s to %s\n    %s\n", qUtf8Printable(w.menuText),
                    b.kind == Kind::Motor ? "motor" : "non-motor", b.state->IsOrdinaryUser ? "ordinary" : "advanced",
                    b.withCancelled ? ", cancelled shown" : "", qUtf8Printable(from), qUtf8Printable(to),
                    qUtf8Printable(st.text));
        plan(*conn, st);
        sqlite3_stmt *prepared = prepare(raw, st);
        double wall[2] = {1e18, 1e18}, cpu[2] = {1e18, 1e18}, chartWall = 1e18;
        qint64 rows[2] = {0, 0};
        for (int r = 0; r < rounds; ++r) {
            for (int k = 0; k < 2; ++k) {
                const int which = (r + k) % 2;  // each way goes first in turn
                QElapsedTimer t;
                const double c0 = cpuMs();
                t.start();
                if (which == 0) {
                    rows[0] = bare(prepared, st);
                } else {
                    d.reopen(st);
                    rows[1] = d.recordCount();
                }
                wall[which] = std::min(wall[which], double(t.nsecsElapsed()) / 1e6);
                cpu[which] = std::min(cpu[which], cpuMs() - c0);
            }
            QElapsedTimer t;
            t.start();
            const ChartSeries s = chartSeries(d, g.periodColumn, g.amountColumn, QDate::fromString(from, Qt::ISODate),
                                              QDate::fromString(to, Qt::ISODate));
            chartWall = std::min(chartWall, double(t.nsecsElapsed()) / 1e6);
            sink = s.total.units();
        }
        sqlite3_finalize(prepared);
        const double ratio = cpu[1] / cpu[0];
        failed += ratio > 1.3;
        std::printf("    %lld rows; best bare %.2f ms (CPU %.2f), best dataset %.2f ms (CPU %.2f); ratio %.2f wall, "
                    "%.2f CPU%s; chart sums %.2f ms\n\n",
                    (long long)rows[0], wall[0], cpu[0], wall[1], cpu[1], wall[1] / wall[0], ratio,
                    ratio > 1.3 ? "  ABOVE 1.3" : "", chartWall);
        if (rows[0] != rows[1]) {
            std::fprintf(stderr, "row counts differ: %lld bare, %lld dataset\n", (long long)rows[0], (long long)rows[1]);
            return 1;
        }
    }
    sqlite3_close(raw);
    return failed ? 1 : 0;
}
