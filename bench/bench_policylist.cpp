// bench_policylist: opening the policy list on a big demo database, against a
// bare sqlite3 scan of the same rows into QStrings, and the reload a filter
// keystroke runs under its progress window.
//
//   bench_policylist FILE           timings, best of five rounds
//   bench_policylist FILE memory    peak memory of one opening alone
//
// FILE is a demo database (tolvaris-db demo FILE --customers 100000
// --policies 100000: a hundred thousand rows of each policy table). The list
// opens as the advanced user admin: every audited policy of the three kinds
// and every customer. Runs on the offscreen platform unless QT_QPA_PLATFORM
// says otherwise.
#include "paintwatch.h"
#include "benchkit.h"
#include "datagrid.h"
#include "fakeservices.h"
#include "frmbaodan.h"
#include "policykind.h"
#include "progress.h"
#include "session.h"

#include <QApplication>
#include <QLineEdit>

using namespace tolvaris;
using namespace tolvaris::bench;

namespace {

// The statements the opening loads, with their bound values.
std::vector<Statement> openingStatements(const AppState &s)
{
    std::vector<Statement> out;
    for (const KindFacts &k : policyKinds()) out.push_back(policyListStatement(k, s, AuditFilter::Audited));
    out.push_back(Statement(u8("select * from khgx")));
    return out;
}

// Every cell of the statements' rows read into a QString, on a connection
// of its own: what any reader of these rows has to do.
qint64 bare(const QString &path, const std::vector<Statement> &sts, qint64 *rows)
{
    sqlite3 *db = openReadOnly(path);
    qint64 chars = 0;
    *rows = 0;
    for (const Statement &st : sts) {
        sqlite3_stmt *q = prepare(db, st.text);
        bindAll(q, st.params);
        while (sqlite3_step(q) == SQLITE_ROW) {
            ++*rows;
            chars += rowAsStrings(q);
        }
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return chars;
}

struct Opened {
    std::unique_ptr<TFrmBaodan> list;
    double ms = 0;
};

// A fresh list on a fresh session, from construction to the first paint of
// the grid on view.
Opened openList(Session &session, FakeServices &fake, AppState &state)
{
    session.close();
    session.open();
    const Context ctx{fake.services(), &session, &state};
    QElapsedTimer t;
    t.start();
    Opened o;
    o.list = std::make_unique<TFrmBaodan>(ctx);
    o.list->resize(1280, 800);
    PaintWatch watch(o.list->grid(Kind::NonMotor)->viewport());
    o.list->show();
    watch.wait();
    o.ms = double(t.nsecsElapsed()) / 1e6;
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    preferOffscreen();
    QApplication app(argc, argv);
    const QString path = fileArg(argc, argv, "bench_policylist FILE [memory]");
    Session session(path);
    FakeServices fake;
    AppState state;
    state.CurrentUser = u8("admin");
    state.IsOrdinaryUser = false;

    if (argc > 2 && qstrcmp(argv[2], "memory") == 0) {
        const long before = peakKb();
        Opened o = openList(session, fake, state);
        const double fileMb = double(QFileInfo(path).size()) / 1048576.0;
        const double grown = double(peakKb() - before) / 1024.0;
        std::printf("open %.0f ms; peak memory %.1f MB (%.1f MB before the list); database file %.1f MB\n", o.ms,
                    peakKb() / 1024.0, before / 1024.0, fileMb);
        std::printf("growth by the opening %.1f MB, ratio to the file %.2f\n", grown, grown / fileMb);
        return 0;
    }

    const std::vector<Statement> sts = openingStatements(state);
    double best[2] = {1e18, 1e18};
    qint64 rows = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        const qint64 chars = bare(path, sts, &rows);
        const double bareMs = double(t.nsecsElapsed()) / 1e6;
        Opened o = openList(session, fake, state);
        qint64 listed = 0;
        for (const KindFacts &k : policyKinds()) listed += k.datasetIn(session.dm()).recordCount();
        listed += session.dm().ADOQuery1.recordCount();
        std::printf("round %d: bare %.0f ms (%lld rows, %lld chars), list %.0f ms (%lld rows)\n", round, bareMs,
                    (long long)rows, (long long)chars, o.ms, (long long)listed);
        best[0] = std::min(best[0], bareMs);
        best[1] = std::min(best[1], o.ms);
    }
    std::printf("best bare %.0f ms, best list open to first paint %.0f ms, ratio %.2f\n", best[0], best[1],
                best[1] / best[0]);

    // Filter keystrokes on the non-motor kind: the insured typed a character
    // at a time, then a whole policy number.
    Opened o = openList(session, fake, state);
    QLineEdit *insured = o.list->edtInsured;
    const QString name = u8("张伟");
    QElapsedTimer t;
    double worst = 0, total = 0;
    int keys = 0;
    for (int i = 1; i <= name.size(); ++i) {
        t.restart();
        insured->setText(name.left(i));
        const double ms = double(t.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
        ++keys;
        std::printf("insured \"%s\": %d rows in %.1f ms\n", qPrintable(name.left(i)),
                    o.list->grid(Kind::NonMotor)->dataset()->recordCount(), ms);
    }
    insured->setText({});
    const QString number = o.list->grid(Kind::NonMotor)->dataset()->text(u8("保单号"));
    for (int i = number.size() - 2; i <= number.size(); ++i) {
        t.restart();
        o.list->edtNumber->setText(number.left(i));
        const double ms = double(t.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
        ++keys;
        std::printf("number \"%s\": %d rows in %.1f ms\n", qPrintable(number.left(i)),
                    o.list->grid(Kind::NonMotor)->dataset()->recordCount(), ms);
    }
    std::printf("filter keystroke with its progress window: mean %.1f ms, worst %.1f ms\n", total / keys, worst);

    // Where a keystroke's time goes: the progress window alone, and the
    // last number's statement reloaded without it.
    double progressMs = 1e18, reopenMs = 1e18;
    Dataset &nonMotor = *o.list->grid(Kind::NonMotor)->dataset();
    for (int i = 0; i < 5; ++i) {
        t.restart();
        { ProgressGuard p(1, u8("数据生成"), u8("保单列表信息生成中，请稍候。。。")); p.setPosition(1); }
        progressMs = std::min(progressMs, double(t.nsecsElapsed()) / 1e6);
        t.restart();
        nonMotor.reopen(nonMotor.statement());
        reopenMs = std::min(reopenMs, double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("of which: progress window open and close %.1f ms, the number's reload alone %.1f ms\n", progressMs,
                reopenMs);
    return 0;
}
