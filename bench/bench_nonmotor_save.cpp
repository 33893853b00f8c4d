// bench_nonmotor_save: one non-motor policy save as the editor does it (the
// number check on `ds`, then the customer row and the policy row in one
// transaction through ADOQuery1 and AdoGedai, then clearing for the next
// policy), against a bare prepared insert of the same two rows in a
// transaction through the sqlite3 C API.
//
//   bench_nonmotor_save DATABASE [SAVES]
//
// DATABASE is a demo database (tolvaris-db demo FILE --customers 100000
// --policies 100000). It is never written: every run works on copies in a
// temporary folder. SAVES (default 200) saves are timed in each run, each
// with its own policy number. Each save is timed in wall time and in the
// thread's CPU time; on a shared machine the CPU time is the steadier.
//
// The shared datasets are set up as the running program has them after the
// main window's first show (see bench_motor_save.cpp): AdoGedai closed on
// the counters' statement, ADOQuery1 and ds closed. The first save opens
// ADOQuery1 for appending and is shown on its own.
#include "accountstab.h"
#include "fakeservices.h"
#include "formbuilder.h"
#include "frmgedaibaodan.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace tolvaris;

namespace {

QString u8(const char *s) { return QString::fromUtf8(s); }

// Policy numbers the demo never uses (its numbers start with 217).
QString policyNumber(int run, int i) { return u8("99") + QString::number(run) + QString::number(i).rightJustified(16, u'0'); }

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void printStats(const char *what, std::vector<double> us)
{
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[size_t(q * double(us.size() - 1) + 0.5)]; };
    std::printf("  %-40s median %9.1f us  p10 %9.1f  p90 %9.1f  (n=%zu)\n", what, median(us), at(0.1), at(0.9),
                us.size());
}

double threadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

struct Timer {
    QElapsedTimer wall;
    double cpu0 = 0;
    void start()
    {
        cpu0 = threadCpuUs();
        wall.start();
    }
    double wallUs() const { return double(wall.nsecsElapsed()) / 1000.0; }
    double cpuUs() const { return threadCpuUs() - cpu0; }
};

QString copyOf(const QString &demo, const QTemporaryDir &dir, const char *name)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!QFile::copy(demo, path)) {
        std::fprintf(stderr, "cannot copy %s to %s\n", qPrintable(demo), qPrintable(path));
        std::exit(1);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// What a user types for one policy: the policy page, a few customer
// fields, the premium split and the received premium.
void fill(TFrmGeDaiBaoDan &e, const QString &number, int i)
{
    FormBuilder &f = e.form();
    f.field<QLineEdit>(u8("保单号"))->setText(number);
    f.field<QLineEdit>(u8("被保险人"))->setText(u8("王五") + QString::number(i));
    f.field<ComboField>(u8("证件类型"))->setText(u8("居民身份证"));
    f.field<QLineEdit>(u8("证件号码"))->setText(u8("61010219800101") + QString::number(1000 + i % 9000));
    f.field<ComboField>(u8("保险住房详细地址"))->setText(u8("西安市雁塔区科技路") + QString::number(i % 300) + u8("号"));
    f.field<ComboField>(u8("贷款银行"))->setText(u8("中国建设银行西安分行"));
    f.field<DateEdit>(u8("保险期限"))->setDate(QDate(2024, 3, 16));
    f.field<DateEdit>(u8("保险止期"))->setDate(QDate(2034, 3, 15));
    f.field<AmountEdit>(u8("财产损失保险保险金额"))->setPlainText(u8("500000"));
    f.field<AmountEdit>(u8("还贷保证保险赔偿限额"))->setPlainText(u8("350000"));
    f.field<QLineEdit>(u8("保险年费率"))->setText(u8("0.8"));
    f.field<AmountEdit>(u8("保险费"))->setPlainText(u8("1280.50"));
    f.field<ComboField>(u8("业务来源"))->setText(u8("直销"));
    f.field<QLineEdit>(u8("khjc"))->setText(u8("王五家"));
    f.field<QLineEdit>(u8("sj"))->setText(u8("139") + QString::number(10000000 + i));
    e.accounts()->ratio(0)->setText(u8("85"));
    e.accounts()->row(0).amount->setPlainText(u8("1280.50"));
}

struct EditorRun {
    double firstSaveUs = 0;
    std::vector<double> saveUs, saveCpuUs;
};

// Saves one after another in one window, with "保存并新增".
EditorRun runEditor(const QString &path, int saves)
{
    EditorRun r;
    FakeServices fake;
    Session session(path);
    AppState state;
    state.CurrentUser = u8("admin");
    state.IsOrdinaryUser = false;
    Context ctx{fake.services(), &session, &state};
    session.open();
    session.reconnect();
    session.dm().AdoGedai.setStatement(Statement(u8("select * from 个贷投保单 where 实收保费 <>0")));

    state.EditMode = u8("N");
    TFrmGeDaiBaoDan editor(ctx);
    editor.show();
    QApplication::processEvents();
    for (int i = 0; i <= saves; ++i) {
        fill(editor, policyNumber(1, i), i);
        QApplication::processEvents();
        Timer t;
        t.start();
        editor.BitBtnSaveNewClick();
        const double us = t.wallUs(), cpu = t.cpuUs();
        if (!fake.log.empty()) {
            std::fprintf(stderr, "save %d refused: %s\n", i, qPrintable(fake.log.back().text));
            std::exit(1);
        }
        if (i == 0) {
            r.firstSaveUs = us;
        } else {
            r.saveUs.push_back(us);
            r.saveCpuUs.push_back(cpu);
        }
        QApplication::processEvents();
    }
    return r;
}

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
}

// One stored row, every column but the key, ready to bind again.
struct StoredRow {
    QStringList columns;
    std::vector<int> types;
    std::vector<qint64> ints;
    std::vector<double> reals;
    std::vector<QByteArray> texts;
    int numberColumn = -1;
};

StoredRow lastRow(sqlite3 *db, const char *table, const char *key, const char *numberColumn)
{
    StoredRow r;
    const QByteArray sql = "select * from \"" + QByteArray(table) + "\" order by \"" + key + "\" desc limit 1";
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), db, "prepare");
    check(sqlite3_step(st), db, "step");
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(st, c));
        if (name.compare(QString::fromUtf8(key), Qt::CaseInsensitive) == 0) continue;
        if (name == QString::fromUtf8(numberColumn)) r.numberColumn = int(r.columns.size());
        r.columns << name;
        r.types.push_back(sqlite3_column_type(st, c));
        r.ints.push_back(sqlite3_column_int64(st, c));
        r.reals.push_back(sqlite3_column_double(st, c));
        r.texts.push_back(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, c))));
    }
    sqlite3_finalize(st);
    return r;
}

sqlite3_stmt *prepareInsert(sqlite3 *db, const char *table, const StoredRow &r)
{
    QStringList names, marks;
    for (const QString &c : r.columns) {
        names << u8("\"") + c + u8("\"");
        marks << u8("?");
    }
    const QByteArray sql = (u8("insert into \"") + QString::fromUtf8(table) + u8("\" (") + names.join(u8(",")) +
                            u8(") values (") + marks.join(u8(",")) + u8(")"))
                               .toUtf8();
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), db, "prepare insert");
    return st;
}

void bindRow(sqlite3 *db, sqlite3_stmt *st, const StoredRow &r, const QByteArray &number)
{
    for (int i = 0; i < int(r.columns.size()); ++i) {
        int rc;
        if (i == r.numberColumn) rc = sqlite3_bind_text(st, i + 1, number.constData(), int(number.size()), SQLITE_STATIC);
        else if (r.types[size_t(i)] == SQLITE_NULL) rc = sqlite3_bind_null(st, i + 1);
        else if (r.types[size_t(i)] == SQLITE_INTEGER) rc = sqlite3_bind_int64(st, i + 1, r.ints[size_t(i)]);
        else if (r.types[size_t(i)] == SQLITE_FLOAT) rc = sqlite3_bind_double(st, i + 1, r.reals[size_t(i)]);
        else rc = sqlite3_bind_text(st, i + 1, r.texts[size_t(i)].constData(), int(r.texts[size_t(i)].size()), SQLITE_STATIC);
        check(rc, db, "bind");
    }
}

struct BareRun {
    std::vector<double> us, cpuUs;
};

// The editor's last two rows again, through statements prepared once, on a
// connection set up as the program's (WAL, synchronous=NORMAL).
BareRun runBare(const QString &editorCopy, const QString &path, int saves)
{
    BareRun r;
    sqlite3 *src = nullptr;
    check(sqlite3_open_v2(editorCopy.toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr), src, "open");
    const StoredRow policy = lastRow(src, "个贷投保单", "id", "保单号");
    const StoredRow customer = lastRow(src, "khgx", "ID", "baodanhao");
    sqlite3_close(src);
    if (policy.numberColumn < 0 || customer.numberColumn < 0) {
        std::fprintf(stderr, "number columns not found\n");
        std::exit(1);
    }

    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), db,
          "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db, "wal");
    check(sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr), db, "sync");
    sqlite3_stmt *insPolicy = prepareInsert(db, "个贷投保单", policy);
    sqlite3_stmt *insCustomer = prepareInsert(db, "khgx", customer);
    sqlite3_stmt *begin = nullptr, *commit = nullptr;
    check(sqlite3_prepare_v2(db, "begin", -1, &begin, nullptr), db, "prepare");
    check(sqlite3_prepare_v2(db, "commit", -1, &commit, nullptr), db, "prepare");
    for (int i = 0; i <= saves; ++i) {
        const QByteArray number = policyNumber(2, i).toUtf8();
        Timer t;
        t.start();
        check(sqlite3_step(begin), db, "begin");
        sqlite3_reset(begin);
        bindRow(db, insCustomer, customer, number);
        check(sqlite3_step(insCustomer), db, "insert khgx");
        sqlite3_reset(insCustomer);
        bindRow(db, insPolicy, policy, number);
        check(sqlite3_step(insPolicy), db, "insert policy");
        sqlite3_reset(insPolicy);
        check(sqlite3_step(commit), db, "commit");
        sqlite3_reset(commit);
        const double us = t.wallUs(), cpu = t.cpuUs();
        if (i == 0) continue;  // the first warms the statements' pages
        r.us.push_back(us);
        r.cpuUs.push_back(cpu);
    }
    for (sqlite3_stmt *s : {insPolicy, insCustomer, begin, commit}) sqlite3_finalize(s);
    sqlite3_close(db);
    return r;
}

// The offscreen platform warns on every window shown; the figures matter here.
void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (msg.contains(QLatin1String("propagateSizeHints")) || msg.contains(QLatin1String("XDG_RUNTIME_DIR"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(msg));
    if (type == QtFatalMsg) std::abort();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    if (argc < 2 || !QFileInfo::exists(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr,
                     "usage: bench_nonmotor_save DATABASE [SAVES]\n"
                     "  DATABASE: tolvaris-db demo FILE --customers 100000 --policies 100000\n");
        return 2;
    }
    const QString demo = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int saves = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    std::printf("non-motor policy save, %d saves each, on copies of %s\n", saves, qPrintable(demo));

    const QString editorCopy = copyOf(demo, dir, "editor.dat");
    const EditorRun editor = runEditor(editorCopy, saves);
    std::printf("\neditor, one window, 保存并新增 per policy:\n");
    std::printf("  first save (opens ADOQuery1 for appending): %.1f us\n", editor.firstSaveUs);
    printStats("save (check + two rows + clear for next)", editor.saveUs);
    printStats("  the same, CPU time", editor.saveCpuUs);

    const BareRun bare = runBare(editorCopy, copyOf(demo, dir, "bare.dat"), saves);
    std::printf("\nbare sqlite3, statements prepared once:\n");
    printStats("begin, insert khgx, insert policy, commit", bare.us);
    printStats("  the same, CPU time", bare.cpuUs);

    const double e = median(editor.saveUs), b = median(bare.us);
    const double ec = median(editor.saveCpuUs), bc = median(bare.cpuUs);
    std::printf("\nmedian editor save %.1f us / bare %.1f us = %.2f (target <= 3)\n", e, b, e / b);
    std::printf("median editor save CPU %.1f us / bare CPU %.1f us = %.2f\n", ec, bc, ec / bc);
    return 0;
}
