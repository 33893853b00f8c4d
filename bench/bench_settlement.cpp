// bench_settlement: the settlement list's largest step (the step, done or
// outstanding, of the kind that lists the most policies for the advanced
// user) as the window runs it, against the same statement stepped bare
// through the sqlite3 C API, every column of every row read.
//
//   bench_settlement DATABASE [ROUNDS]
//
// DATABASE is a demo database (tolvaris-db demo FILE --customers 100000
// --policies 100000). Opening it brings its schema and the planner's
// statistics up to date; nothing else is written. The bare way runs on a
// read-only sqlite3 connection of its own, the statement prepared once.
// Three figures per round: bare, the dataset's reload alone, and the
// window's whole command (progress window, reload, the grid's new rows).
// Best of ROUNDS (default 11), the ways taken in turn; wall and CPU time,
// the ratio judged on CPU time. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
#include "benchkit.h"
#include "lookup.h"
#include "datagrid.h"
#include "fakeservices.h"
#include "fields.h"
#include "frmshishoubaofei.h"
#include "session.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolButton>

using namespace tolvaris;
using namespace tolvaris::bench;

namespace {

struct Largest {
    Kind kind = Kind::Motor;
    const StepFacts *step = nullptr;
    bool done = true;
    qint64 rows = -1;
};

} // namespace

int main(int argc, char **argv)
{
    preferOffscreen();
    QApplication app(argc, argv);
    const QString path = fileArg(argc, argv, "bench_settlement DATABASE [ROUNDS]");
    const int rounds = countArg(argc, argv, 11);
    Session session(DbTarget::fromArgument(path));
    session.open();
    FakeServices fake;
    AppState state;
    state.logIn(u8("admin"), QStringLiteral("1"));
    Bare bare(path);

    // The sixteen statements' row counts; the largest is measured.
    Largest big;
    for (const SettlementKind &k : settlementKinds())
        for (const StepFacts &s : settlementSteps())
            for (bool done : {true, false}) {
                const Statement st = settlementStatement(kindFacts(k.kind), state, s, done);
                const qint64 n = countRows(session.connection(), st);
                std::printf("%-14s %-6s %-9s %7lld rows\n", qUtf8Printable(kindFacts(k.kind).policyKind),
                            qUtf8Printable(done ? s.doneItem : s.outstandingItem), qUtf8Printable(s.caption),
                            (long long)n);
                if (n > big.rows) big = {k.kind, &s, done, n};
            }
    const Statement st = settlementStatement(kindFacts(big.kind), state, *big.step, big.done);
    std::printf("\nlargest: %s\n", qUtf8Printable(st.text));
    printPlan(session.connection(), st);

    const Context ctx{fake.services(), &session, &state};
    TFrmShiShouBaoFei win(ctx);
    win.show();
    win.cbKind->setCurrentIndex(settlementIndexOf(big.kind));
    const QString itemName = big.step->objectName + (big.done ? u8("Done") : u8("Outstanding"));
    QAction *item = win.stepButton(big.step->step)->menu()->findChild<QAction *>(itemName);
    Dataset &ds = kindFacts(big.kind).datasetIn(session.dm());

    // 0 bare, 1 the dataset's reload, 2 the window's command.
    qint64 rows[3] = {0, 0, 0};
    const std::vector<Best> best = bestOf(rounds, 3, [&](int which) {
        switch (which) {
        case 0: rows[0] = bare.stepAll(st); break;
        case 1:
            ds.reopen(st);
            rows[1] = ds.recordCount();
            break;
        case 2:
            item->trigger();
            rows[2] = win.grid(big.kind)->model()->rowCount();
            break;
        }
    });
    if (rows[0] != rows[1] || rows[0] != rows[2]) {
        std::fprintf(stderr, "row counts differ: %lld bare, %lld dataset, %lld grid\n", (long long)rows[0],
                     (long long)rows[1], (long long)rows[2]);
        return 1;
    }
    if (!fake.messages.calls.empty()) {
        std::fprintf(stderr, "the window said: %s\n", qUtf8Printable(fake.messages.texts().join(u8(" # "))));
        return 1;
    }
    std::printf("%lld rows, best of %d\n", (long long)rows[0], rounds);
    std::printf("    bare            %8.2f ms (CPU %8.2f)\n", best[0].wallMs, best[0].cpuMs);
    std::printf("    dataset reload  %8.2f ms (CPU %8.2f)  ratio %.2f wall, %.2f CPU\n", best[1].wallMs, best[1].cpuMs,
                best[1].wallMs / best[0].wallMs, best[1].cpuMs / best[0].cpuMs);
    const double ratio = best[2].cpuMs / best[0].cpuMs;
    std::printf("    window command  %8.2f ms (CPU %8.2f)  ratio %.2f wall, %.2f CPU%s\n", best[2].wallMs, best[2].cpuMs,
                best[2].wallMs / best[0].wallMs, ratio, verdict(ratio));
    return ratio > kRatioLimit ? 1 : 0;
}
