#pragma once
// One policy save as a policy editor does it, measured the same way for
// every kind: the number check under the save's write lock, then the
// customer row and the policy row in one transaction through ADOQuery1 and
// the kind's shared dataset, against a bare prepared insert of the same two
// rows through the sqlite3 C API. A kind's bench program names its editor,
// says what a user types for one policy and calls runSaveBench.
//
//   PROGRAM DATABASE [SAVES] [editor]
//
// DATABASE is a demo database (tolvaris-db demo FILE --customers 100000
// --policies 100000). It is never written: every run works on copies in a
// temporary folder. SAVES (default 200) saves are timed in each run, each
// with its own policy number. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise. With "editor" only the editor's own
// saves run, for a profiler.
//
// Each save is timed in wall time and in the thread's CPU time; on a shared
// machine the CPU time is the steadier of the two. Run it a few times and
// take the best medians.
//
// The bare transaction is timed twice: back to back in a loop, where it has
// the processor's caches to itself, and between the editor's saves, each
// time right after the same form filling a save follows, which is where a
// program meets it (and under the same load as the saves around it). The
// ratio against the second is the one the target speaks of; both are shown.
//
// Besides the editor and the bare figures it prints two in between, to show
// where a save's time goes: the datasets' statements through sqlite3 with
// each one prepared per save, and the datasets driven without the window.
//
// The shared datasets are set up as the running program has them after the
// main window's first show: the session reconnected (every dataset closed),
// AdoAlert on today's reminders, the counters leaving AdoGedai and
// AdoChexian closed on their "实收保费 <>0" statements, ADOQuery1 and ds
// closed on their design statements. The editor opens the closed datasets
// for appending on its first save; that save is shown on its own.
#include "benchkit.h"
#include "fakeservices.h"
#include "policykind.h"
#include "unitofwork.h"

#include <QApplication>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace tolvaris::bench {

// What one kind's bench program is made of; the kind's table, dataset and
// number length come from its editor's kind.
template <class Editor>
struct SaveBench {
    const char *program;  // "bench_motor_save", for the usage
    const char *title;    // "motor policy save", the first line
    const char *saveNew;  // the label of the editor's save-and-new button: "保存并新建"
    // What a user types for policy `i`, numbered `number`.
    void (*fill)(Editor &editor, const QString &number, int i);
};

namespace save {

// Policy numbers the demo never uses (none of its numbers start with 99), of
// the kind's whole length: "99", the run, then the save's index.
inline QString policyNumber(const KindFacts &kind, int run, int i)
{
    return u8("99") + QString::number(run) + QString::number(i).rightJustified(kind.numberLength - 3, u'0');
}

struct Stats {
    double median = 0, p10 = 0, p90 = 0, mean = 0, min = 0, max = 0;
};

inline Stats stats(std::vector<double> v)
{
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[size_t(q * double(v.size() - 1) + 0.5)]; };
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    s.p10 = at(0.1);
    s.p90 = at(0.9);
    s.mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    s.min = v.front();
    s.max = v.back();
    return s;
}

inline void printStats(const char *what, const std::vector<double> &us)
{
    const Stats s = stats(us);
    std::printf("  %-44s median %9.1f us  p10 %9.1f  p90 %9.1f  mean %9.1f  max %9.1f  (n=%zu)\n", what, s.median,
                s.p10, s.p90, s.mean, s.max, us.size());
}

inline double usSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1000.0; }

// A save's wall time and this thread's CPU time, in microseconds.
struct SaveTime {
    double wallUs, cpuUs;
};

// Times a save as it runs: on this thread alone.
template <class Save>
SaveTime timeSave(Save &&save)
{
    const Stopwatch s(CLOCK_THREAD_CPUTIME_ID);
    save();
    const Cost c = s.elapsed();
    return {c.wallMs * 1e3, c.cpuMs * 1e3};
}

inline QString copyOf(const QString &demo, const QTemporaryDir &dir, const char *name)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!QFile::copy(demo, path)) {
        std::fprintf(stderr, "cannot copy %s to %s\n", qPrintable(demo), qPrintable(path));
        std::exit(1);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// The data module after the main window's first show (see the top).
inline void asAfterFirstShow(Session &session, const Context &ctx)
{
    session.reconnect();
    TDataModule1 &dm = session.dm();
    dm.AdoAlert.reopen(Statement(u8("select * from alert where \"AlertDate\"=?"), {dateToStorage(ctx.clock().today())}));
    dm.AdoGedai.setStatement(Statement(u8("select * from 个贷投保单 where 实收保费 <>0")));
    dm.AdoChexian.setStatement(Statement(u8("select * from 车险投保单 where 实收保费 <>0 ")));
}

// A session on `path` for the advanced user, its data module as after the
// main window's first show; every message goes to `fake`.
struct BenchSession {
    FakeServices fake;
    Session session;
    AppState state;
    Context ctx;

    explicit BenchSession(const QString &target)
        : session(DbTarget::fromArgument(target)), ctx{fake.services(), &session, &state}
    {
        state.CurrentUser = u8("admin");
        state.IsOrdinaryUser = false;
        session.open();
        asAfterFirstShow(session, ctx);
    }
};

struct WindowRun {
    std::vector<double> constructUs, saveUs, totalUs;
};

// A window per policy, as the main window's new-policy command opens it:
// construct, fill, "保存" (which accepts), destroy. ADOQuery1 is already
// open here (a first save has happened), so every save is a steady one.
template <class Editor>
WindowRun runEditorWindowPerSave(const SaveBench<Editor> &bench, const QString &path, int saves)
{
    const KindFacts &kind = kindFacts(Editor::kKind);
    WindowRun r;
    BenchSession b(path);
    for (int i = 0; i <= saves; ++i) {
        b.state.EditMode = u8("N");
        QElapsedTimer t;
        t.start();
        auto editor = std::make_unique<Editor>(b.ctx);
        const double construct = usSince(t);
        editor->show();
        QApplication::processEvents();
        bench.fill(*editor, policyNumber(kind, 2, i), i);
        b.fake.log.clear();
        t.restart();
        editor->BitBtnSaveClick();
        const double save = usSince(t);
        // The one message of a successful save is its notice.
        if (b.fake.log.size() != 1 || editor->result() != QDialog::Accepted) {
            std::fprintf(stderr, "window save %d failed: %s\n", i,
                         b.fake.log.empty() ? "not accepted" : qPrintable(b.fake.log.back().text));
            std::exit(1);
        }
        t.restart();
        editor.reset();
        const double destroy = usSince(t);
        QApplication::processEvents();
        if (i == 0) continue;  // opens ADOQuery1
        r.constructUs.push_back(construct);
        r.saveUs.push_back(save);
        r.totalUs.push_back(construct + save + destroy);
    }
    return r;
}

// ------------------------------------------------------------- bare

inline void check(int rc, sqlite3 *db, const char *what)
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
}

// The companion customer row: its table, key and policy-number column.
inline const QString kCustomerTable = QStringLiteral("khgx");
inline const QString kCustomerKey = QStringLiteral("ID");
inline const QString kCustomerNumber = QStringLiteral("baodanhao");

struct StoredRow {
    QStringList columns;  // every column but the key
    QVariantList values;
    int numberColumn = -1;
};

// The last row the editor stored in `table`, every column but the key.
inline StoredRow lastRow(sqlite3 *db, const QString &table, const QString &key, const QString &numberColumn)
{
    StoredRow r;
    const QByteArray sql = (u8("select * from \"") + table + u8("\" order by \"") + key + u8("\" desc limit 1")).toUtf8();
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), db, "prepare");
    check(sqlite3_step(st), db, "step");
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(st, c));
        if (name.compare(key, Qt::CaseInsensitive) == 0) continue;
        if (name == numberColumn) r.numberColumn = int(r.columns.size());
        r.columns << name;
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_NULL: r.values << QVariant(); break;
        case SQLITE_INTEGER: r.values << QVariant(qint64(sqlite3_column_int64(st, c))); break;
        case SQLITE_FLOAT: r.values << QVariant(sqlite3_column_double(st, c)); break;
        default: r.values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
        }
    }
    sqlite3_finalize(st);
    return r;
}

// The policy row and the customer row the editor's last save stored in
// the copy at `editorCopy`.
struct StoredRows {
    StoredRow policy, customer;
};

inline StoredRows lastRows(const KindFacts &kind, const QString &editorCopy)
{
    sqlite3 *src = nullptr;
    check(sqlite3_open_v2(editorCopy.toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr), src, "open");
    StoredRows rows{lastRow(src, kind.table, u8("id"), u8("保单号")),
                    lastRow(src, kCustomerTable, kCustomerKey, kCustomerNumber)};
    sqlite3_close(src);
    if (rows.policy.numberColumn < 0 || rows.customer.numberColumn < 0) {
        std::fprintf(stderr, "number columns not found\n");
        std::exit(1);
    }
    return rows;
}

inline sqlite3_stmt *prepareInsert(sqlite3 *db, const QString &table, const StoredRow &r)
{
    QStringList names, marks;
    for (const QString &c : r.columns) {
        names << u8("\"") + c + u8("\"");
        marks << u8("?");
    }
    const QByteArray sql = (u8("insert into \"") + table + u8("\" (") + names.join(u8(",")) + u8(") values (") +
                            marks.join(u8(",")) + u8(")"))
                               .toUtf8();
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), db, "prepare insert");
    return st;
}

// The stored values, UTF-8 kept alive for the binds.
struct BoundRow {
    std::vector<QByteArray> text;
    explicit BoundRow(const StoredRow &r)
    {
        for (const QVariant &v : r.values)
            text.push_back(v.typeId() == QMetaType::QString ? v.toString().toUtf8() : QByteArray());
    }
};

inline void bindRow(sqlite3 *db, sqlite3_stmt *st, const StoredRow &r, const BoundRow &b, const QByteArray &number)
{
    for (int i = 0; i < int(r.values.size()); ++i) {
        const QVariant &v = r.values[i];
        int rc;
        if (i == r.numberColumn) rc = sqlite3_bind_text(st, i + 1, number.constData(), int(number.size()), SQLITE_STATIC);
        else if (v.isNull()) rc = sqlite3_bind_null(st, i + 1);
        else if (v.typeId() == QMetaType::LongLong) rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
        else if (v.typeId() == QMetaType::Double) rc = sqlite3_bind_double(st, i + 1, v.toDouble());
        else rc = sqlite3_bind_text(st, i + 1, b.text[size_t(i)].constData(), int(b.text[size_t(i)].size()), SQLITE_STATIC);
        check(rc, db, "bind");
    }
}

struct BareRun {
    std::vector<double> insertUs;        // begin, two inserts, commit
    std::vector<double> insertCpuUs;
    std::vector<double> checkInsertUs;   // the number check first, then the same
    std::vector<double> preparedEachUs;  // the data layer's statements, each prepared per save
};

// The editor's two rows stored again bare, with another number.
class BareSave {
public:
    virtual ~BareSave() = default;
    virtual void save(const QByteArray &number, bool withCheck) = 0;
};

// The editor's two rows again, through statements prepared once, on a
// connection set up as the program's (WAL, synchronous=NORMAL).
class BareSaver : public BareSave {
public:
    BareSaver(const KindFacts &kind, const QString &editorCopy, const QString &path)
    {
        StoredRows rows = lastRows(kind, editorCopy);
        policy_ = std::move(rows.policy);
        customer_ = std::move(rows.customer);
        policyText_ = std::make_unique<BoundRow>(policy_);
        customerText_ = std::make_unique<BoundRow>(customer_);
        check(sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr),
              db_, "open");
        check(sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db_, "wal");
        check(sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr), db_, "sync");
        insPolicy_ = prepareInsert(db_, kind.table, policy_);
        insCustomer_ = prepareInsert(db_, kCustomerTable, customer_);
        const QByteArray existsSql = (u8("select 1 from ") + kind.table + u8(" where 保单号=? limit 1")).toUtf8();
        check(sqlite3_prepare_v2(db_, "begin", -1, &begin_, nullptr), db_, "prepare");
        check(sqlite3_prepare_v2(db_, "commit", -1, &commit_, nullptr), db_, "prepare");
        check(sqlite3_prepare_v2(db_, existsSql.constData(), -1, &exists_, nullptr), db_, "prepare");
    }
    ~BareSaver()
    {
        for (sqlite3_stmt *s : {insPolicy_, insCustomer_, begin_, commit_, exists_}) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    BareSaver(const BareSaver &) = delete;
    BareSaver &operator=(const BareSaver &) = delete;

    sqlite3 *db() const { return db_; }
    const StoredRow &policy() const { return policy_; }
    const StoredRow &customer() const { return customer_; }
    const BoundRow &policyText() const { return *policyText_; }
    const BoundRow &customerText() const { return *customerText_; }

    void save(const QByteArray &number, bool withCheck) override
    {
        if (withCheck) {
            sqlite3_bind_text(exists_, 1, number.constData(), int(number.size()), SQLITE_STATIC);
            if (sqlite3_step(exists_) == SQLITE_ROW) {
                std::fprintf(stderr, "number %s already stored\n", number.constData());
                std::exit(1);
            }
            sqlite3_reset(exists_);
        }
        check(sqlite3_step(begin_), db_, "begin");
        sqlite3_reset(begin_);
        bindRow(db_, insCustomer_, customer_, *customerText_, number);
        check(sqlite3_step(insCustomer_), db_, "insert khgx");
        sqlite3_reset(insCustomer_);
        bindRow(db_, insPolicy_, policy_, *policyText_, number);
        check(sqlite3_step(insPolicy_), db_, "insert policy");
        sqlite3_reset(insPolicy_);
        check(sqlite3_step(commit_), db_, "commit");
        sqlite3_reset(commit_);
    }

private:
    StoredRow policy_, customer_;
    std::unique_ptr<BoundRow> policyText_, customerText_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insPolicy_ = nullptr, *insCustomer_ = nullptr, *begin_ = nullptr, *commit_ = nullptr,
                 *exists_ = nullptr;
};

// The editor's two rows again on the server, through libpq: BEGIN, the two
// inserts prepared once, COMMIT; each a round trip, as a plain client
// writes them.
class PgBareSaver : public BareSave {
public:
    PgBareSaver(const KindFacts &kind, const QString &url) : c_(openServerBare(url))
    {
        policy_ = lastRow(kind.table, u8("id"), u8("保单号"));
        customer_ = lastRow(kCustomerTable, kCustomerKey, kCustomerNumber);
        prepareInsert("ins_policy", kind.table, policy_);
        prepareInsert("ins_customer", kCustomerTable, customer_);
        const QByteArray exists = (u8("select 1 from \"") + kind.table + u8("\" where \"保单号\"=$1 limit 1")).toUtf8();
        PQclear(pgCheck(c_, PQprepare(c_, "exists", exists.constData(), 0, nullptr), "prepare"));
    }
    ~PgBareSaver() override { PQfinish(c_); }

    void save(const QByteArray &number, bool withCheck) override
    {
        if (withCheck) {
            const char *v[] = {number.constData()};
            PGresult *r = pgCheck(c_, PQexecPrepared(c_, "exists", 1, v, nullptr, nullptr, 0), "exists");
            if (PQntuples(r) > 0) std::exit(1);
            PQclear(r);
        }
        PQclear(pgCheck(c_, PQexec(c_, "BEGIN"), "begin"));
        insert("ins_customer", customer_, number);
        insert("ins_policy", policy_, number);
        PQclear(pgCheck(c_, PQexec(c_, "COMMIT"), "commit"));
    }

private:
    struct Row {
        QStringList columns;
        std::vector<QByteArray> text;
        std::vector<bool> null;
        int numberColumn = -1;
    };

    Row lastRow(const QString &table, const QString &key, const QString &numberColumn)
    {
        Row row;
        const QByteArray sql =
            (u8("select * from \"") + table + u8("\" order by \"") + key + u8("\" desc limit 1")).toUtf8();
        PGresult *r = pgCheck(c_, PQexec(c_, sql.constData()), "last row");
        for (int c = 0; c < PQnfields(r); ++c) {
            const QString name = QString::fromUtf8(PQfname(r, c));
            if (name.compare(key, Qt::CaseInsensitive) == 0) continue;
            if (name == numberColumn) row.numberColumn = int(row.columns.size());
            row.columns << name;
            row.null.push_back(PQgetisnull(r, 0, c));
            row.text.emplace_back(PQgetvalue(r, 0, c), PQgetlength(r, 0, c));
        }
        PQclear(r);
        if (row.numberColumn < 0) std::exit(1);
        return row;
    }

    void prepareInsert(const char *name, const QString &table, const Row &row)
    {
        QStringList names, marks;
        for (int i = 0; i < row.columns.size(); ++i) {
            names << u8("\"") + row.columns[i] + u8("\"");
            marks << u8("$") + QString::number(i + 1);
        }
        const QByteArray sql = (u8("insert into \"") + table + u8("\" (") + names.join(u8(",")) + u8(") values (")
                                + marks.join(u8(",")) + u8(")"))
                                   .toUtf8();
        PQclear(pgCheck(c_, PQprepare(c_, name, sql.constData(), 0, nullptr), "prepare insert"));
    }

    void insert(const char *name, const Row &row, const QByteArray &number)
    {
        std::vector<const char *> v(row.text.size());
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = int(i) == row.numberColumn ? number.constData() : row.null[i] ? nullptr : row.text[i].constData();
        PQclear(pgCheck(c_, PQexecPrepared(c_, name, int(v.size()), v.data(), nullptr, nullptr, 0), name));
    }

    PGconn *c_;
    Row policy_, customer_;
};

struct EditorRun {
    double constructUs = 0;      // the one window's construction
    double firstSaveUs = 0;      // the first save (opens ADOQuery1)
    std::vector<double> saveUs;  // the saves after it
    std::vector<double> saveCpuUs;
    std::vector<double> bareCpuUs;  // the bare transaction after the same filling, between the saves
    std::vector<double> bareUs;
    QString path;                // the copy the saves went into
    qint64 firstSaveTrips = 0;   // round trips to the database of the first save
    qint64 tripsBefore = 0;
    double steadyTrips = 0;      // of each later save (filling and clearing included)
};

// Saves one after another in one window, with the save-and-new button.
// Between two saves the form is filled once more and the bare transaction
// runs on its own copy (`barePath`): where a program meets it, right after
// a user's filling, and under the same load as the saves around it.
template <class Editor>
EditorRun runEditorSaveAndNew(const SaveBench<Editor> &bench, const QString &path, const QString &barePath, int saves,
                              std::function<std::unique_ptr<BareSave>()> makeBare = {})
{
    const KindFacts &kind = kindFacts(Editor::kKind);
    EditorRun r;
    r.path = path;
    BenchSession b(path);
    TDataModule1 &dm = b.session.dm();
    Dataset &policies = kind.datasetIn(dm);
    std::printf("  AdoChexian holds %d rows, AdoGedai %d; ADOQuery1 %s, ds %s\n", dm.AdoChexian.recordCount(),
                dm.AdoGedai.recordCount(), dm.ADOQuery1.isActive() ? "open" : "closed",
                dm.ds.isActive() ? "open" : "closed");

    b.state.EditMode = u8("N");
    QElapsedTimer t;
    t.start();
    Editor editor(b.ctx);
    r.constructUs = usSince(t);
    editor.show();
    QApplication::processEvents();

    std::unique_ptr<BareSave> bare;
    const qint64 trips0 = b.session.connection().roundTrips();
    const QString count = u8("select count(*) from ") + kind.table;
    const qint64 before = b.session.connection().scalar(count).toLongLong();
    for (int i = 0; i <= saves; ++i) {
        bench.fill(editor, policyNumber(kind, 1, i), i);
        QApplication::processEvents();
        const auto [us, cpu] = timeSave([&] { editor.BitBtnSaveNewClick(); });
        if (!b.fake.log.empty()) {
            std::fprintf(stderr, "save %d refused: %s\n", i, qPrintable(b.fake.log.back().text));
            std::exit(1);
        }
        if (i == 0) {
            r.firstSaveUs = us;
            // The bare rows are the ones the editor stores.
            bare = makeBare ? makeBare() : std::make_unique<BareSaver>(kind, path, barePath);
            r.firstSaveTrips = b.session.connection().roundTrips() - trips0;
        } else {
            r.saveUs.push_back(us);
            r.saveCpuUs.push_back(cpu);
        }
        QApplication::processEvents();
        if (i == 0) r.tripsBefore = b.session.connection().roundTrips();

        bench.fill(editor, policyNumber(kind, 7, i), i);
        QApplication::processEvents();
        const QByteArray number = policyNumber(kind, 7, i).toUtf8();
        const auto [bareUs, bareCpu] = timeSave([&] { bare->save(number, false); });
        if (i > 0) {
            r.bareCpuUs.push_back(bareCpu);
            r.bareUs.push_back(bareUs);
        }
        QApplication::processEvents();
    }
    r.steadyTrips = double(b.session.connection().roundTrips() - r.tripsBefore) / std::max(saves, 1);
    const qint64 after = b.session.connection().scalar(count).toLongLong();
    // On a server the bare saves go into the same database.
    const int expected = (saves + 1) * (path == barePath ? 2 : 1);
    if (after - before != expected) {
        std::fprintf(stderr, "expected %d new policies, found %lld\n", expected, after - before);
        std::exit(1);
    }
    std::printf("  after the saves: ADOQuery1 holds %d rows, %s %d\n", dm.ADOQuery1.recordCount(),
                qUtf8Printable(policies.name()), policies.recordCount());
    return r;
}

inline BareRun runBare(const KindFacts &kind, const QString &editorCopy, const QString &path, int saves)
{
    BareRun r;
    BareSaver bare(kind, editorCopy, path);
    const StoredRow &policy = bare.policy(), &customer = bare.customer();
    const BoundRow &policyText = bare.policyText(), &customerText = bare.customerText();
    sqlite3 *db = bare.db();
    std::printf("  rows as the editor stored them: %s %lld columns, %s %lld columns\n", qUtf8Printable(kind.table),
                qint64(policy.columns.size()), qUtf8Printable(kCustomerTable), qint64(customer.columns.size()));
    for (int run = 0; run < 2; ++run) {
        std::vector<double> &out = run == 0 ? r.insertUs : r.checkInsertUs;
        for (int i = 0; i <= saves; ++i) {
            const QByteArray number = policyNumber(kind, 3 + run, i).toUtf8();
            const auto [us, cpu] = timeSave([&] { bare.save(number, run == 1); });
            if (i == 0) continue;  // the first warms the statements' pages
            out.push_back(us);
            if (run == 0) r.insertCpuUs.push_back(cpu);
        }
    }

    // The statement texts the datasets run for one save, each prepared,
    // run and finalized in turn: what the SQL side of a save costs while
    // nothing is kept prepared between saves.
    auto once = [&](const QByteArray &sql, const std::function<void(sqlite3_stmt *)> &bind, bool readAll) {
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr), db, "prepare");
        if (bind) bind(st);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            if (readAll)
                for (int c = 0; c < sqlite3_column_count(st); ++c) sqlite3_column_value(st, c);
        check(rc, db, "step");
        sqlite3_finalize(st);
    };
    // An insert, then its stored row read back by rowid, every cell read.
    auto insertReadBack = [&](const QString &table, const StoredRow &row, const BoundRow &text,
                              const QByteArray &number) {
        sqlite3_stmt *ins = prepareInsert(db, table, row);
        bindRow(db, ins, row, text, number);
        check(sqlite3_step(ins), db, "insert");
        sqlite3_finalize(ins);
        const sqlite3_int64 rowid = sqlite3_last_insert_rowid(db);
        once((u8("select * from \"") + table + u8("\" where rowid=?")).toUtf8(),
             [rowid](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, rowid); }, true);
    };
    const QByteArray probeSql = (u8("select 1 from ") + kind.table + u8(" where 保单号=? limit 1")).toUtf8();
    for (int i = 0; i <= saves; ++i) {
        const QByteArray number = policyNumber(kind, 5, i).toUtf8();
        QElapsedTimer t;
        t.start();
        once("BEGIN IMMEDIATE", {}, false);
        once(probeSql,
             [&](sqlite3_stmt *st) { sqlite3_bind_text(st, 1, number.constData(), int(number.size()), SQLITE_STATIC); },
             true);
        insertReadBack(kCustomerTable, customer, customerText, number);
        insertReadBack(kind.table, policy, policyText, number);
        once("COMMIT", {}, false);
        const double us = usSince(t);
        if (i > 0) r.preparedEachUs.push_back(us);
    }
    return r;
}

struct DatasetRun {
    std::vector<double> saveUs, saveCpuUs;
};

// The editor's save without the window: in one transaction the number
// probe, then the stored rows' values set column by column into ADOQuery1
// and the kind's dataset and both posted. ADOQuery1 is opened before
// timing.
inline DatasetRun runDatasets(const KindFacts &kind, const QString &editorCopy, const QString &path, int saves)
{
    DatasetRun r;
    const auto [policy, customer] = lastRows(kind, editorCopy);

    BenchSession b(path);
    TDataModule1 &dm = b.session.dm();
    Dataset &policies = kind.datasetIn(dm);
    dm.ADOQuery1.openForAppend();
    policies.openForAppend();
    auto setRow = [](Dataset &d, const StoredRow &row, const QString &number) {
        for (int c = 0; c < int(row.columns.size()); ++c)
            if (!row.values[c].isNull()) d.setValue(row.columns[c], c == row.numberColumn ? QVariant(number) : row.values[c]);
    };
    const QString probeSql = u8("select 1 from ") + kind.table + u8(" where 保单号=? limit 1");
    for (int i = 0; i <= saves; ++i) {
        const QString number = policyNumber(kind, 6, i);
        const auto [us, cpu] = timeSave([&] {
            UnitOfWork tx(b.session.connection());
            if (!b.session.connection().scalar(probeSql, {number}).isNull()) std::exit(1);
            policies.append();
            setRow(policies, policy, number);
            dm.ADOQuery1.append();
            setRow(dm.ADOQuery1, customer, number);
            dm.ADOQuery1.post();
            policies.post();
            tx.commit();
        });
        if (i == 0) continue;
        r.saveUs.push_back(us);
        r.saveCpuUs.push_back(cpu);
    }
    return r;
}

// The offscreen platform warns on every window shown; the figures matter here.
inline void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (msg.contains(QLatin1String("propagateSizeHints")) || msg.contains(QLatin1String("XDG_RUNTIME_DIR"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(msg));
    if (type == QtFatalMsg) std::abort();
}

} // namespace save

// On a server the editor's saves and the bare ones go into the demo itself,
// under numbers the demo never uses, which are removed before and after.
template <class Editor>
int runServerSaveBench(const SaveBench<Editor> &bench, const QString &url, int saves)
{
    using namespace save;
    const KindFacts &kind = kindFacts(Editor::kKind);
    auto tidy = [&] {
        auto c = openDatabase(DbTarget::fromArgument(url));
        c->exec(u8("delete from ") + quoteIdent(kind.table) + u8(" where ") + quoteIdent(u8("保单号")) + u8(" like '99%'"));
        c->exec(u8("delete from khgx where baodanhao like '99%'"));
    };
    tidy();
    std::printf("%s, %d saves, on the server %s\n", bench.title, saves, qPrintable(urlWithoutPassword(url)));
    std::printf("\neditor, one window, %s per policy:\n", bench.saveNew);
    const EditorRun editor = runEditorSaveAndNew(bench, url, url, saves, [&] {
        return std::unique_ptr<BareSave>(new PgBareSaver(kind, url));
    });
    tidy();
    std::printf("  first save (opens ADOQuery1 for appending): %.1f us, %lld round trips\n", editor.firstSaveUs,
                (long long)editor.firstSaveTrips);
    printStats("save (check + two rows + clear for next)", editor.saveUs);
    printStats("  the same, CPU time", editor.saveCpuUs);
    printStats("bare transaction after the same filling", editor.bareUs);
    printStats("  the same, CPU time", editor.bareCpuUs);
    const double e = stats(editor.saveUs).median, b = stats(editor.bareUs).median;
    std::printf("\nround trips per save (the database's replies waited for): %.1f; the bare transaction: 4\n",
                editor.steadyTrips);
    std::printf("median editor save %.1f us / bare %.1f us = %.2f wall (target <= 3); CPU %.2f\n", e, b, e / b,
                stats(editor.saveCpuUs).median / stats(editor.bareCpuUs).median);
    return 0;
}

// The whole program: every run on its own copy of the demo, then the
// figures side by side.
template <class Editor>
int runSaveBench(int argc, char **argv, const SaveBench<Editor> &bench)
{
    using namespace save;
    preferOffscreen();
    qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    const KindFacts &kind = kindFacts(Editor::kKind);
    const QByteArray usage = QByteArray(bench.program) +
        " DATABASE [SAVES]\n"
        "  DATABASE: tolvaris-db demo FILE --customers 100000 --policies 100000 --seed 7";
    const QString demoArg = fileArg(argc, argv, usage.constData());
    const int saves = countArg(argc, argv, 200);
    if (isServerUrl(demoArg)) return runServerSaveBench(bench, demoArg, saves);
    const QString demo = QFileInfo(demoArg).absoluteFilePath();
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    std::printf("%s, %d saves each, on copies of %s\n", bench.title, saves, qPrintable(demo));

    std::printf("\neditor, one window, %s per policy:\n", bench.saveNew);
    const EditorRun editor =
        runEditorSaveAndNew(bench, copyOf(demo, dir, "editor.dat"), copyOf(demo, dir, "barefill.dat"), saves);
    std::printf("  window construction: %.1f us\n", editor.constructUs);
    std::printf("  first save (opens ADOQuery1 for appending): %.1f us\n", editor.firstSaveUs);
    printStats("save (check + two rows + clear for next)", editor.saveUs);
    printStats("  the same, CPU time", editor.saveCpuUs);
    printStats("bare transaction after the same filling (CPU)", editor.bareCpuUs);
    // "editor" as a third argument stops here, for profiling the save alone.
    if (argc > 3 && qstrcmp(argv[3], "editor") == 0) return 0;

    std::printf("\neditor, a window per policy, 保存:\n");
    const WindowRun window = runEditorWindowPerSave(bench, copyOf(demo, dir, "window.dat"), saves);
    printStats("construction", window.constructUs);
    printStats("save", window.saveUs);
    printStats("construction + save + destruction", window.totalUs);

    std::printf("\nbare sqlite3, statements prepared once:\n");
    const BareRun bare = runBare(kind, editor.path, copyOf(demo, dir, "bare.dat"), saves);
    printStats("begin, insert khgx, insert policy, commit", bare.insertUs);
    printStats("  the same, CPU time", bare.insertCpuUs);
    printStats("number check, then the same", bare.checkInsertUs);
    printStats("the datasets' statements, prepared per save", bare.preparedEachUs);

    std::printf("\ndatasets without the window (ADOQuery1 already open):\n");
    const DatasetRun datasets = runDatasets(kind, editor.path, copyOf(demo, dir, "datasets.dat"), saves);
    printStats("check + append/set/post both + commit", datasets.saveUs);
    printStats("  the same, CPU time", datasets.saveCpuUs);

    const double e = stats(editor.saveUs).median, b = stats(bare.insertUs).median;
    const double w = stats(window.totalUs).median;
    const double ec = stats(editor.saveCpuUs).median, bc = stats(bare.insertCpuUs).median;
    const double dc = stats(datasets.saveCpuUs).median;
    const double fc = stats(editor.bareCpuUs).median;
    // The target compares a save with the same transaction where a program
    // meets it: after the user's filling of the form. Back to back, the bare
    // loop keeps the processor's caches hot for itself, which no window's
    // save can have; that figure is printed too.
    std::printf("\nmedian editor save CPU %.1f us / bare CPU after the same filling %.1f us = %.2f (target <= 3)\n", ec,
                fc, ec / fc);
    std::printf("median editor save CPU %.1f us / bare CPU back to back %.1f us = %.2f\n", ec, bc, ec / bc);
    std::printf("median editor save %.1f us / bare back to back %.1f us = %.2f (wall time)\n", e, b, e / b);
    std::printf("median datasets save CPU %.1f us / bare CPU = %.2f\n", dc, dc / bc);
    std::printf("median window-per-policy (construct + save) %.1f us / bare = %.2f\n", w, w / b);
    std::printf("first save of a run %.1f us / bare = %.0f\n", editor.firstSaveUs, editor.firstSaveUs / b);
    return 0;
}

} // namespace tolvaris::bench
