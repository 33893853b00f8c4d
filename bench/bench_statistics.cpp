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
#include "benchkit.h"
#include "chartseries.h"
#include "dataset.h"
#include "statistics.h"

#include <QCoreApplication>

using namespace tolvaris;
using namespace tolvaris::bench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString path = fileArg(argc, argv, "bench_statistics DATABASE [ROUNDS]");
    const int rounds = countArg(argc, argv, 11);
    const DemoDatabase db(path);
    Connection &conn = *db.program;
    const DemoUsers users;
    // The last full year before the demo's newest issue date.
    const QDate newest = QDate::fromString(
        conn.scalar(QStringLiteral("select max(出单日期) from 车险投保单")).toString(), QStringLiteral("yyyy-MM-dd"));
    const QString from = newest.addYears(-1).addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    const QString to = newest.toString(QStringLiteral("yyyy-MM-dd"));

    struct Bench {
        StatKind window;
        Kind kind;
        const AppState *state;
        bool withCancelled;
    };
    const Bench benches[] = {
        {StatKind::Business, Kind::Motor, &users.advanced, false},
        {StatKind::Business, Kind::NonMotor, &users.advanced, true},
        {StatKind::Settlement, Kind::Motor, &users.ordinary, false},
        {StatKind::Premium, Kind::NonMotor, &users.advanced, false},
    };

    Dataset d(QStringLiteral("AdoChexian"));
    d.setConnection(&conn);
    int failed = 0;
    for (const Bench &b : benches) {
        const StatWindow &w = statWindow(b.window);
        const StatGrid &g = w.grid(b.kind);
        const Statement st = statPeriodStatement(g, *b.state, from, to, b.withCancelled);
        std::printf("%s, %s, %s user%s, %s to %s\n    %s\n", qUtf8Printable(w.menuText),
                    b.kind == Kind::Motor ? "motor" : "non-motor", b.state->IsOrdinaryUser ? "ordinary" : "advanced",
                    b.withCancelled ? ", cancelled shown" : "", qUtf8Printable(from), qUtf8Printable(to),
                    qUtf8Printable(st.text));
        printPlan(conn, st);
        const Versus v = bareVersusDataset(rounds, db.bare, st, d);
        // The chart's sums over the rows the dataset holds.
        const Best chart = bestOf(rounds, 1, [&](int) {
            const ChartSeries s = chartSeries(d, g.periodColumn, g.amountColumn, QDate::fromString(from, Qt::ISODate),
                                              QDate::fromString(to, Qt::ISODate));
            sink = s.total.units();
        })[0];
        v.print();
        std::printf("; chart sums %.2f ms\n\n", chart.wallMs);
        if (!v.rowsAgree()) return 1;
        failed += v.above();
    }
    return failed ? 1 : 0;
}
