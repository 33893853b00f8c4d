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
#include "datagrid.h"
#include "fakeservices.h"
#include "fields.h"
#include "frmshishoubaofei.h"
#include "session.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace tolvaris;

namespace {

QString u8(const char *s) { return QString::fromUtf8(s); }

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
        const QByteArray t = st.params[i].toString().toUtf8();
        sqlite3_bind_text(h, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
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

struct Largest {
    Kind kind = Kind::Motor;
    const StepFacts *step = nullptr;
    bool done = true;
    qint64 rows = -1;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2 || !QFileInfo::exists(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: bench_settlement DATABASE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    const QString path = QString::fromLocal8Bit(argv[1]);
    Session session(path);
    session.open();
    FakeServices fake;
    AppState state;
    state.logIn(u8("admin"), QStringLiteral("1"));
    sqlite3 *raw = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "open: %s\n", sqlite3_errmsg(raw));
        return 1;
    }

    // The sixteen statements' row counts; the largest is measured.
    Largest big;
    for (const SettlementKind &k : settlementKinds())
        for (const StepFacts &s : settlementSteps())
            for (bool done : {true, false}) {
                const Statement st = settlementStatement(kindFacts(k.kind), state, s, done);
                Query q(session.connection(), QStringLiteral("select count(*) from (%1)").arg(st.text));
                q.bindAll(st.params);
                q.step();
                const qint64 n = q.int64(0);
                std::printf("%-14s %-6s %-9s %7lld rows\n", qUtf8Printable(kindFacts(k.kind).policyKind),
                            qUtf8Printable(done ? s.doneItem : s.outstandingItem), qUtf8Printable(s.caption),
                            (long long)n);
                if (n > big.rows) big = {k.kind, &s, done, n};
            }
    const Statement st = settlementStatement(kindFacts(big.kind), state, *big.step, big.done);
    std::printf("\nlargest: %s\n", qUtf8Printable(st.text));
    {
        Query q(session.connection(), QStringLiteral("explain query plan ") + st.text);
        q.bindAll(st.params);
        while (q.step()) std::printf("    plan: %s\n", qUtf8Printable(q.text(3)));
    }

    const Context ctx{fake.services(), &session, &state};
    TFrmShiShouBaoFei win(ctx);
    win.show();
    win.cbKind->setCurrentIndex(settlementIndexOf(big.kind));
    const QString itemName = big.step->objectName + (big.done ? u8("Done") : u8("Outstanding"));
    QAction *item = win.stepButton(big.step->step)->menu()->findChild<QAction *>(itemName);
    Dataset &ds = kindFacts(big.kind).datasetIn(session.dm());
    sqlite3_stmt *prepared = prepare(raw, st);

    // 0 bare, 1 the dataset's reload, 2 the window's command.
    double wall[3] = {1e18, 1e18, 1e18}, cpu[3] = {1e18, 1e18, 1e18};
    qint64 rows[3] = {0, 0, 0};
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 3; ++k) {
            const int which = (r + k) % 3;  // each way goes first in turn
            QElapsedTimer t;
            const double c0 = cpuMs();
            t.start();
            switch (which) {
            case 0: rows[0] = bare(prepared, st); break;
            case 1:
                ds.reopen(st);
                rows[1] = ds.recordCount();
                break;
            case 2:
                item->trigger();
                rows[2] = win.grid(big.kind)->model()->rowCount();
                break;
            }
            wall[which] = std::min(wall[which], double(t.nsecsElapsed()) / 1e6);
            cpu[which] = std::min(cpu[which], cpuMs() - c0);
        }
    }
    sqlite3_finalize(prepared);
    sqlite3_close(raw);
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
    std::printf("    bare            %8.2f ms (CPU %8.2f)\n", wall[0], cpu[0]);
    std::printf("    dataset reload  %8.2f ms (CPU %8.2f)  ratio %.2f wall, %.2f CPU\n", wall[1], cpu[1],
                wall[1] / wall[0], cpu[1] / cpu[0]);
    const double ratio = cpu[2] / cpu[0];
    std::printf("    window command  %8.2f ms (CPU %8.2f)  ratio %.2f wall, %.2f CPU%s\n", wall[2], cpu[2],
                wall[2] / wall[0], ratio, ratio > 1.3 ? "  ABOVE 1.3" : "");
    return ratio > 1.3 ? 1 : 0;
}
