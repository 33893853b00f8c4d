// tolvaris-db: creates an empty database, fills a demo database of a given
// size, checks a database, replaces the plain passwords of an older one by
// their hashes, or copies a whole database. Each takes a file or a server's
// postgresql:// URL.
#include "copy.h"
#include "database.h"
#include "demo.h"
#include "instancelock.h"
#include "livefile.h"
#include "password.h"
#include "schema.h"
#include "unitofwork.h"
#include "values.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <ctime>

using namespace tolvaris;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInUse = 3;

void out(const QString &line) { std::fputs((line + u'\n').toUtf8().constData(), stdout); }
void err(const QString &line) { std::fputs((line.simplified() + u'\n').toUtf8().constData(), stderr); }

int usage(const QString &problem = {})
{
    if (!problem.isEmpty()) err(problem);
    std::fputs("usage:\n"
               "  tolvaris-db init DB [--user NAME --password P [--ordinary]]\n"
               "  tolvaris-db demo DB --customers N --policies N [--seed S] [--today yyyy-MM-dd]\n"
               "  tolvaris-db check DB\n"
               "  tolvaris-db hash-passwords DB\n"
               "  tolvaris-db copy SOURCE_DB TARGET_DB [--replace]\n"
               "  DB: a database FILE, or a database on a server as postgresql://USER:PASSWORD@HOST:PORT/NAME\n"
               "  init and demo make a new file, or fill an empty server database\n"
               "  copy: every table, value for value, into a new file or an empty server database;\n"
               "        --replace replaces the data of a database of ours instead; ends comparing both sides\n"
               "  --force: open a FILE even while the running Tolvaris has it open (refused otherwise, exit code 3)\n",
               stderr);
    return kExitUsage;
}

// "--name value" pairs and bare "--flag" switches after the file argument.
struct Options {
    QHash<QString, QString> values;
    QStringList switches;
    QString problem;
};

Options parseOptions(const QStringList &args, const QStringList &valued, const QStringList &flags)
{
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (valued.contains(a)) {
            if (i + 1 >= args.size()) { o.problem = u"%1 needs a value"_s.arg(a); return o; }
            if (o.values.contains(a)) { o.problem = u"%1 given twice"_s.arg(a); return o; }
            o.values.insert(a, args[++i]);
        } else if (flags.contains(a)) {
            o.switches << a;
        } else {
            o.problem = u"unknown argument: %1"_s.arg(a);
            return o;
        }
    }
    return o;
}

void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
}

// Runs a command's work: a failure (a DbError's what() is its message) is
// told on stderr and ends the command with kExitFailed.
int orFailed(const std::function<int()> &work)
{
    try {
        return work();
    } catch (const std::exception &e) {
        err(QString::fromUtf8(e.what()));
        return kExitFailed;
    }
}

int runInit(const DbTarget &target, const QStringList &args)
{
    const Options o = parseOptions(args, {u"--user"_s, u"--password"_s}, {u"--ordinary"_s});
    if (!o.problem.isEmpty()) return usage(o.problem);
    FirstUser user{u"admin"_s, u"admin"_s, true};
    const bool named = o.values.contains(u"--user"_s);
    if (named != o.values.contains(u"--password"_s)) return usage(u"--user and --password go together"_s);
    if (o.switches.contains(u"--ordinary"_s) && !named) return usage(u"--ordinary needs --user"_s);
    if (named) {
        user.name = o.values.value(u"--user"_s);
        user.password = o.values.value(u"--password"_s);
        user.advanced = !o.switches.contains(u"--ordinary"_s);
        if (user.name.trimmed().isEmpty()) return usage(u"the user name is empty"_s);
    }
    const int failed = orFailed([&] {
        if (target.isServer())
            createServerDatabase(target.location(), user);
        else
            createDatabase(target.location(), user);
        return 0;
    });
    if (failed) return failed;
    out(u"已创建数据库：%1（用户 %2，%3）"_s.arg(target.display(), user.name, user.advanced ? u"高级用户"_s : u"普通用户"_s));
    return 0;
}

// The demo on an empty server database: the schema, the first user and the
// rows in one transaction, so that a failure leaves the database empty. The
// indexes come after the rows, which is faster than keeping them up to date.
int demoOnServer(const DbTarget &target, const DemoOptions &d)
{
    return orFailed([&] {
        const QString stored = password::hash(u"admin"_s);
        auto c = connectServer(target.location());
        const QString taken = u"服务器上的数据库%1已有数据，不能在其中生成演示数据。"_s.arg(target.display());
        if (!serverDatabaseIsEmpty(*c)) throw DbError(taken);
        c->exec(u"CREATE EXTENSION IF NOT EXISTS citext"_s);
        UnitOfWork tx(*c);
        if (!serverDatabaseIsEmpty(*c)) throw DbError(taken);
        // A large demo's indexes take longer than one statement of the
        // program may.
        c->exec(u"SET LOCAL statement_timeout = 0"_s);
        createTables(*c);
        c->setUserVersion(kSchemaVersion);
        c->exec(u"insert into admin (name, pass, quanxian) values (?, ?, '1')"_s, {u"admin"_s, stored});
        addStandardCustomerCategories(*c);
        const DemoCounts n = fillDemo(*c, d);
        createIndexes(*c);
        tx.commit();
        out(u"已生成演示数据库：%1（客户 %2 条，保单 %3 条）"_s.arg(target.display()).arg(n.customers).arg(n.policies));
        return 0;
    });
}

int runDemo(const DbTarget &target, const QStringList &args)
{
    const Options o =
        parseOptions(args, {u"--customers"_s, u"--policies"_s, u"--seed"_s, u"--today"_s}, {});
    if (!o.problem.isEmpty()) return usage(o.problem);
    DemoOptions d;
    bool ok = false;
    d.customers = o.values.value(u"--customers"_s).toInt(&ok);
    if (!ok || d.customers < 0) return usage(u"--customers needs a whole number of 0 or more"_s);
    d.policies = o.values.value(u"--policies"_s).toInt(&ok);
    if (!ok || d.policies < 0) return usage(u"--policies needs a whole number of 0 or more"_s);
    if (o.values.contains(u"--seed"_s)) {
        d.seed = o.values.value(u"--seed"_s).toULongLong(&ok);
        if (!ok) return usage(u"--seed needs a whole number"_s);
    }
    d.today = QDate::currentDate();
    if (o.values.contains(u"--today"_s)) {
        d.today = QDate::fromString(o.values.value(u"--today"_s), kDateFormat);
        if (!d.today.isValid()) return usage(u"--today needs a date yyyy-MM-dd"_s);
    }

    if (target.isServer()) return demoOnServer(target, d);
    const QString path = target.location();
    std::unique_ptr<Connection> c;
    if (const int failed = orFailed([&] {
            c = createDatabase(path, {u"admin"_s, u"admin"_s, true});
            return 0;
        }))
        return failed;
    try {
        // A new file has nothing to protect: keep the rollback journal in
        // memory and skip syncs while it fills, then return to WAL like a
        // database made by init.
        c->exec(u"PRAGMA journal_mode=MEMORY"_s);
        c->exec(u"PRAGMA synchronous=OFF"_s);
        c->exec(u"PRAGMA cache_size=-262144"_s);
        const DemoCounts n = fillDemo(*c, d);
        c->exec(u"PRAGMA journal_mode=WAL"_s);
        c.reset();
        out(u"已生成演示数据库：%1（客户 %2 条，保单 %3 条）"_s.arg(path).arg(n.customers).arg(n.policies));
    } catch (const std::exception &e) {
        c.reset();
        removeDatabaseFiles(path);
        err(QString::fromUtf8(e.what()));
        return kExitFailed;
    }
    return 0;
}

int runCheck(const DbTarget &target, const QStringList &args)
{
    if (!args.isEmpty()) return usage(u"unknown argument: %1"_s.arg(args.first()));
    const CheckResult r = checkDatabase(target);
    if (!r.ok) {
        err(r.reason);
        return kExitFailed;
    }
    // Sound all the same: such a file still lets its users log in.
    if (r.plainPasswords > 0)
        out(u"%1 个用户的密码仍以明文保存（tolvaris-db hash-passwords 可将其改为散列值）"_s.arg(r.plainPasswords));
    out(u"ok"_s);
    return 0;
}

// Another process opening and closing the file while the program runs is
// safe only while the program's locks hold; should they ever be lost, the
// close here would delete the WAL the program still writes into.
bool heldByRunningProgram(const QString &path)
{
    if (!fileIdentity(path)) return false;  // nothing there to spoil
    const qint64 pid = runningInstancePid();
    if (pid == 0 || !processHoldsDatabase(pid, path)) return false;
    err(u"数据库文件%1正由运行中的Tolvaris（进程%2）使用。请先退出程序；确需打开请加 --force。"_s.arg(path).arg(pid));
    return true;
}

int runHashPasswords(const DbTarget &target, const QStringList &args)
{
    if (!args.isEmpty()) return usage(u"unknown argument: %1"_s.arg(args.first()));
    return orFailed([&] {
        const auto c = openDatabase(target);
        const int n = hashPlainPasswords(*c);
        out(u"已将 %1 个用户的明文密码改为散列值"_s.arg(n));
        return 0;
    });
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Progress on stderr, at most about three lines a second: a table whose
// rows take long shows how far it has come and then that it is done.
class ProgressLines {
public:
    void operator()(const CopyStep &s)
    {
        const bool end = s.done == s.total;
        // The end of the table last shown is always told; anything else
        // only after a pause.
        const bool closing = end && s.table == shown_;
        if (!closing && since_.isValid() && since_.elapsed() < kGapMs) return;
        err(u"%1 %2：%3 / %4"_s.arg(s.checking ? u"校验"_s : u"复制"_s, s.table).arg(s.done).arg(s.total));
        shown_ = end ? QString() : s.table;
        since_.start();
    }

private:
    static constexpr int kGapMs = 300;
    QString shown_;  // the table whose progress is shown and not yet done
    QElapsedTimer since_;
};

int runCopy(const DbTarget &from, const DbTarget &to, const QStringList &args)
{
    const Options o = parseOptions(args, {}, {u"--replace"_s});
    if (!o.problem.isEmpty()) return usage(o.problem);
    CopyOptions options;
    options.replace = o.switches.contains(u"--replace"_s);
    ProgressLines lines;
    options.progress = [&lines](const CopyStep &s) { lines(s); };
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    CopyResult r;
    try {
        r = copyDatabase(from, to, options);
    } catch (const TargetNotEmpty &e) {
        err(e.message() + u"如需替换其中的数据，请加 --replace。"_s);
        return kExitFailed;
    } catch (const std::exception &e) {
        err(QString::fromUtf8(e.what()));
        return kExitFailed;
    }
    const double seconds = double(wall.elapsed()) / 1000.0, cpu = cpuSeconds() - cpu0;

    // Per table: the rows and whether every stored value agrees on both sides.
    out(u"%1 %2 %3  %4"_s.arg(u"源行数"_s, 10).arg(u"目标行数"_s, 8).arg(u"校验"_s, 4).arg(u"表"_s));
    for (const auto &t : r.tables)
        out(u"%1 %2 %3  %4"_s.arg(t.source.rows, 13).arg(t.target.rows, 12).arg(t.same() ? u"一致"_s : u"不一致"_s, 4).arg(t.table));
    if (!r.same()) {
        err(u"复制后两边的数据不一致，目标数据库保持原样：%1"_s.arg(to.display()));
        return kExitFailed;
    }
    const qint64 rows = r.sourceRows();
    out(u"已复制：%1 → %2（%3 行，%4 秒，CPU %5 秒，每秒 %6 行）"_s.arg(from.display(), to.display())
            .arg(rows)
            .arg(seconds, 0, 'f', 2)
            .arg(cpu, 0, 'f', 2)
            .arg(seconds > 0 ? qint64(double(rows) / seconds) : rows));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool force = args.removeAll(u"--force"_s) > 0;
    if (args.size() < 2) return usage();
    const QString command = args[0];
    if (!QStringList{u"init"_s, u"demo"_s, u"check"_s, u"hash-passwords"_s, u"copy"_s}.contains(command))
        return usage(u"unknown command: %1"_s.arg(command));
    const int named = command == u"copy"_s ? 2 : 1;
    if (args.size() < 1 + named) return usage();
    std::vector<DbTarget> targets;
    for (int i = 1; i <= named; ++i) targets.push_back(DbTarget::fromArgument(args[i]));
    const QStringList rest = args.mid(1 + named);
    // Only a file can be held by the program running on this PC; a server
    // database is shared by design.
    for (const DbTarget &t : targets)
        if (!force && t.isFile() && heldByRunningProgram(t.location())) return kExitInUse;
    if (command == u"init"_s) return runInit(targets[0], rest);
    if (command == u"demo"_s) return runDemo(targets[0], rest);
    if (command == u"hash-passwords"_s) return runHashPasswords(targets[0], rest);
    if (command == u"copy"_s) return runCopy(targets[0], targets[1], rest);
    return runCheck(targets[0], rest);
}
