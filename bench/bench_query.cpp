// bench_query: three multi-criteria policy queries as the query window runs
// them (its statements, loaded into the shared dataset), against the same
// statements and values stepped bare through the sqlite3 C API, every
// column of every row read. Prints each statement's query plan first.
//
//   bench_query DATABASE [ROUNDS]
//
// DATABASE is a demo database (tolvaris-db demo FILE --customers 1000
// --policies 100000). Opening it brings its schema and the planner's
// statistics up to date; nothing else is written. The bare way runs on a
// read-only sqlite3 connection of its own. Best of ROUNDS (default 21), the two
// ways taken in turn; wall and CPU time, the ratio judged on CPU time.
#include "benchkit.h"
#include "dataset.h"
#include "querycriteria.h"

#include <QCoreApplication>

using namespace tolvaris;
using namespace tolvaris::bench;

namespace {

struct Bench {
    const char *title;
    QString table;
    AppState state;
    QueryInputs inputs;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString path = fileArg(argc, argv, "bench_query DATABASE [ROUNDS]");
    const int rounds = countArg(argc, argv, 21);
    const DemoDatabase db(path);
    Connection &conn = *db.program;
    const DemoUsers users;
    // A name that is there, for the exact-name lookup.
    const QString name =
        conn.scalar(u8("select 被保险人 from 水险投保单 where id = (select max(id) / 2 from 水险投保单)")).toString();

    const Bench benches[] = {
        {"motor, ordinary user: insured contains 张, premium outstanding, issued in a quarter",
         kMotorTable,
         users.ordinary,
         {{u8("Insured"), {u8("张"), {}, true}},
          {u8("Received"), {u8("未收"), {}, true}},
          {u8("IssuedRange"), {u8("2026-01-01"), u8("2026-03-31"), true}}}},
        {"non-motor, advanced user: one business source, audited, premium received in a month",
         kNonMotorTable,
         users.advanced,
         {{u8("Source"), {u8("个人代理")}},
          {u8("Audit"), {u8("已审核")}},
          {u8("ReceivedRange"), {u8("2025-06-01"), u8("2025-06-30")}}}},
        {"marine, advanced user: one insured by name, settled with the company in a year",
         kMarineTable,
         users.advanced,
         {{u8("Insured"), {name}}, {u8("SettledRange"), {u8("2025-01-01"), u8("2025-12-31")}}}},
    };

    Dataset d(QStringLiteral("AdoChexian"));
    d.setConnection(&conn);
    int failed = 0;
    for (const Bench &b : benches) {
        const Statement st = queryStatement(b.table, b.state, b.inputs);
        std::printf("%s\n    %s\n", b.title, qUtf8Printable(st.text));
        printPlan(conn, st);
        const Versus v = bareVersusDataset(rounds, db.bare, st, d);
        v.print();
        std::printf("\n\n");
        if (!v.rowsAgree()) return 1;
        failed += v.above();
    }
    return failed ? 1 : 0;
}
