// The tolvaris-db command-line tool, run as a separate process.
#include "connection.h"
#include "instancelock.h"
#include "password.h"
#include "policymath.h"
#include "schema.h"
#include "serverdb.h"
#include "toolrun.h"
#include "values.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvaris;
using tolvaris::testing::tool;
using tolvaris::testing::ToolRun;

namespace {

// A fixed "today" makes demo data reproducible, including which alerts fall on today and which
// fall after it.
const QString kToday = QStringLiteral("2024-06-15");

// Builds a demo with 50 customers and 50 policies per policy table. Passing the seed as text lets
// each test choose identical or different runs.
ToolRun demo(const QString &path, const char *seed)
{
    return tool({QStringLiteral("demo"), path, QStringLiteral("--customers"), QStringLiteral("50"),
                 QStringLiteral("--policies"), QStringLiteral("50"), QStringLiteral("--seed"), QString::fromLatin1(seed),
                 QStringLiteral("--today"), kToday});
}

// A digest of every table's rows (values with their storage types), so two
// files compare by content rather than by bytes. Password hashes are left
// out: each is salted afresh.
QByteArray contentHash(const QString &path)
{
    auto c = Connection::open(path, Connection::Mode::ReadOnly);
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const auto &t : allTables()) {
        h.addData(t.name.toUtf8());
        // "order by 1" sorts on the first column, so the digest does not depend on the order in
        // which rows are stored.
        Query q(*c, QStringLiteral("select * from %1 order by 1").arg(quoteIdent(t.name)));
        while (q.step())
            for (int i = 0; i < q.columnCount(); ++i) {
                if (t.name == QLatin1String("admin") && q.columnName(i) == QLatin1String("pass")) continue;
                // The storage kind goes into the hash, so an integer 1 and a text "1" give
                // different digests.
                h.addData(QByteArray::number(int(q.columnKind(i))));
                h.addData(q.text(i).toUtf8());
                // A unit separator after each value keeps neighbouring values apart: without it
                // "ab","c" and "a","bc" would hash the same.
                h.addData(QByteArrayView("\x1f", 1));
            }
    }
    // Returned as hex so a failing comparison prints readable text.
    return h.result().toHex();
}

// Users as "name/quanxian/password", where the password is `candidate` when
// the stored hash verifies it, the stored value itself otherwise.
QStringList users(const QString &path, const QString &candidate)
{
    auto c = Connection::open(path, Connection::Mode::ReadOnly);
    QStringList out;
    for (Query q(*c, QStringLiteral("select name, quanxian, pass from admin order by id")); q.step();) {
        const QString stored = q.text(2);
        // isHash is checked first, so a plain stored password is shown as it is and is not run
        // through verify.
        const bool hashed = password::isHash(stored) && password::verify(candidate, stored);
        out << q.text(0) + u'/' + q.text(1) + u'/' + (hashed ? candidate : stored);
    }
    return out;
}

} // namespace

TEST(Tool, InitCheckAndArguments)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("data.dat"));
    ToolRun r = tool({QStringLiteral("init"), db});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = tool({QStringLiteral("check"), db});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("ok"));
    EXPECT_EQ(users(db, QStringLiteral("admin")), QStringList{QStringLiteral("admin/1/admin")});
    {
        auto c = Connection::open(db, Connection::Mode::ReadOnly);
        // The customer categories come with the file, once.
        EXPECT_EQ(c->scalar(QStringLiteral("select group_concat(name, '|') from (select name from khlb order by id)"))
                      .toString(),
                  QStringLiteral("重要客户|普通客户|潜在客户|大客户|流失客户"));
    }

    // An existing file is refused, with one line, and left as it was.
    const QByteArray before = contentHash(db);
    // init over an existing file must fail with one non-empty line and leave the content digest
    // unchanged.
    r = tool({QStringLiteral("init"), db, QStringLiteral("--user"), QStringLiteral("王五"), QStringLiteral("--password"),
              QStringLiteral("x")});
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.err.trimmed().count(u'\n'), 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.trimmed().isEmpty());
    EXPECT_EQ(contentHash(db), before);
    // demo also refuses an existing file rather than adding rows to it.
    r = tool({QStringLiteral("demo"), db, QStringLiteral("--customers"), QStringLiteral("1"), QStringLiteral("--policies"),
              QStringLiteral("1")});
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(contentHash(db), before);

    const QString named = dir.filePath(QStringLiteral("named.dat"));
    // --ordinary gives quanxian 0, and a password containing a space survives as one argument.
    r = tool({QStringLiteral("init"), named, QStringLiteral("--user"), QStringLiteral("王五"), QStringLiteral("--password"),
              QStringLiteral("p w"), QStringLiteral("--ordinary")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(users(named, QStringLiteral("p w")), QStringList{QStringLiteral("王五/0/p w")});

    const QString fresh = dir.filePath(QStringLiteral("fresh.dat"));
    // Each entry is a usage error that must exit with code 2 and print usage: no arguments, no
    // path, an unknown command, --user without --password, --ordinary alone, demo without counts,
    // a non-numeric count, month 13, extra or unknown switches, and copy with one path.
    const QList<QStringList> bad = {
        {},
        {QStringLiteral("init")},
        {QStringLiteral("frob"), fresh},
        {QStringLiteral("init"), fresh, QStringLiteral("--user"), QStringLiteral("a")},
        {QStringLiteral("init"), fresh, QStringLiteral("--ordinary")},
        {QStringLiteral("demo"), fresh},
        {QStringLiteral("demo"), fresh, QStringLiteral("--customers"), QStringLiteral("x"), QStringLiteral("--policies"),
         QStringLiteral("1")},
        {QStringLiteral("demo"), fresh, QStringLiteral("--customers"), QStringLiteral("1"), QStringLiteral("--policies"),
         QStringLiteral("1"), QStringLiteral("--today"), QStringLiteral("2024-13-01")},
        {QStringLiteral("check"), fresh, QStringLiteral("--extra")},
        {QStringLiteral("hash-passwords"), fresh, QStringLiteral("--all")},
        {QStringLiteral("copy"), db},
        {QStringLiteral("copy"), db, fresh, QStringLiteral("--all")},
    };
    for (const auto &args : bad) {
        r = tool(args);
        EXPECT_EQ(r.code, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("usage"))) << args.join(u' ').toStdString();
    }
    // Usage errors are found before any file is touched, so fresh.dat is never created.
    EXPECT_FALSE(QFile::exists(fresh));
}

TEST(Tool, RefusesAFileTheRunningProgramHoldsUnlessForced)
{
    QTemporaryDir dir, runtime;
    const QString db = dir.filePath(QStringLiteral("data.dat")), other = dir.filePath(QStringLiteral("other.dat"));
    // Both files are initialised before the lock is taken, because once it is held the tool
    // refuses to touch them.
    for (const QString &f : {db, other}) ASSERT_EQ(tool({QStringLiteral("init"), f}).code, 0);
    // The symbolic link lets a case check that the tool compares the real file, not the name it
    // was given.
    ASSERT_TRUE(QFile::link(db, dir.filePath(QStringLiteral("link.dat"))));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Pointing XDG_RUNTIME_DIR at a temporary folder makes the tool look for the instance lock
    // there, not in the user's real runtime folder.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    // This test stands for the running program: it holds the instance lock
    // in the tool's runtime folder and has data.dat open, saved rows in its WAL.
    QLockFile lock(QDir(runtime.path()).filePath(kInstanceLockName));
    // tryLock(0) does not wait: if the lock is already taken, the test stops at once.
    ASSERT_TRUE(lock.tryLock(0));
    auto conn = Connection::open(db);
    conn->exec(QStringLiteral("insert into khlb (name) values ('saved')"));
    // A -wal file shows the connection holds uncommitted-to-main-file pages, which a tool that
    // checkpointed or deleted it would destroy.
    ASSERT_TRUE(QFile::exists(db + QStringLiteral("-wal")));

    struct Case {
        const char *what;
        QStringList args;
        int code;
    };
    const Case cases[] = {
        {"check", {QStringLiteral("check"), db}, 3},
        {"check through a link", {QStringLiteral("check"), dir.filePath(QStringLiteral("link.dat"))}, 3},
        {"init over it", {QStringLiteral("init"), db}, 3},
        {"forced check", {QStringLiteral("check"), db, QStringLiteral("--force")}, 0},
        {"forced, the switch first", {QStringLiteral("--force"), QStringLiteral("check"), db}, 0},
        {"a file the program does not hold", {QStringLiteral("check"), other}, 0},
        {"an unknown command stays a usage error", {QStringLiteral("frob"), db}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = tool(c.args, env);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        // Refusal because the program is running uses code 3, and its one-line message must name
        // --force as the way past it.
        if (c.code == 3) {
            EXPECT_TRUE(r.err.contains(QStringLiteral("--force"))) << r.err.toStdString();
            EXPECT_EQ(r.err.trimmed().count(u'\n'), 0) << r.err.toStdString();
        }
        // Whatever the tool did, the program's WAL and rows are still there.
        EXPECT_TRUE(QFile::exists(db + QStringLiteral("-wal")));
    }
    // The row written through the held connection is still visible after every tool run, forced
    // ones included.
    EXPECT_EQ(conn->scalar(QStringLiteral("select count(*) from khlb where name='saved'")).toInt(), 1);

    // No running program: a lock file left by one that has ended does not count.
    lock.unlock();
    // With the lock released, the same check now passes without --force.
    EXPECT_EQ(tool({QStringLiteral("check"), db}, env).code, 0);
    QFile stale(QDir(runtime.path()).filePath(kInstanceLockName));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // Written in QLockFile's layout (process id, application name, host name) and naming this
    // host, so the lock's liveness depends on that process id alone, which stands for a program
    // that has ended.
    stale.write("999999999\ntolvaris\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    EXPECT_EQ(tool({QStringLiteral("check"), db}, env).code, 0);
}

TEST(Tool, CheckRejectsDamagedAndForeignFiles)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo.dat"));
    ASSERT_EQ(demo(db, "1").code, 0);
    ASSERT_EQ(tool({QStringLiteral("check"), db}).code, 0);

    const QString cut = dir.filePath(QStringLiteral("cut.dat"));
    ASSERT_TRUE(QFile::copy(db, cut));
    QFile f(cut);
    // Cutting the file in half damages it. check must exit with code 1 and a single-line message.
    ASSERT_TRUE(f.resize(f.size() / 2));
    ToolRun r = tool({QStringLiteral("check"), cut});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.err.trimmed().isEmpty());
    EXPECT_EQ(r.err.trimmed().count(u'\n'), 0) << r.err.toStdString();

    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    // A plain text file with no database header must also be refused with code 1.
    t.write(QByteArray("Tolvaris notes\n").repeated(400));
    t.close();
    r = tool({QStringLiteral("check"), text});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.err.trimmed().isEmpty());

    // A valid SQLite file that is not ours.
    const QString other = dir.filePath(QStringLiteral("other.db"));
    // Create mode makes a valid SQLite file with a foreign table, which check must refuse for not
    // having this program's schema.
    Connection::open(other, Connection::Mode::Create)->exec(QStringLiteral("create table t (x)"));
    EXPECT_EQ(tool({QStringLiteral("check"), other}).code, 1);
    // A path that does not exist is a failure (code 1), not a usage error.
    EXPECT_EQ(tool({QStringLiteral("check"), dir.filePath(QStringLiteral("missing.dat"))}).code, 1);
}

TEST(Tool, DemoIsDeterministicAndConsistent)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.dat")), b = dir.filePath(QStringLiteral("b.dat")),
                  other = dir.filePath(QStringLiteral("c.dat"));
    ASSERT_EQ(demo(a, "7").code, 0);
    ASSERT_EQ(demo(b, "7").code, 0);
    ASSERT_EQ(demo(other, "8").code, 0);
    // The same seed gives the same content and a different seed gives different content. The
    // digest ignores password hashes, which are salted afresh each time.
    EXPECT_EQ(contentHash(a), contentHash(b));
    EXPECT_NE(contentHash(a), contentHash(other));

    // Besides admin, the demo adds two ordinary users, 张三 and 李四, whose hashes both verify "1234".
    const QStringList people = users(a, QStringLiteral("1234"));
    EXPECT_EQ(people.mid(1), QStringList({QStringLiteral("张三/0/1234"), QStringLiteral("李四/0/1234")}));
    EXPECT_EQ(users(a, QStringLiteral("admin")).value(0), QStringLiteral("admin/1/admin"));
    auto c = Connection::open(a, Connection::Mode::ReadOnly);
    // 150 customer rows: 50 demo customers plus one companion row for each of the 50 motor and 50
    // non-motor policies, as the join at the end checks.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from khgx")).toInt(), 150);
    // The file's own customer categories, each once, are the ones customers carry.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from khlb")).toInt(), 5);
    // Every non-empty category a customer carries must exist in khlb.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from khgx where khlb <> '' and khlb not in (select name from khlb)"))
                  .toInt(),
              0);
    // The rows of each reference table are spread over exactly three owners in 用户, the number of
    // users the demo makes.
    for (const char *ref : {"ywly", "hylb", "dkyh", "bdlb", "rizhileibie", "rizhi"})
        EXPECT_EQ(c->scalar(QStringLiteral("select count(distinct 用户) from %1").arg(QString::fromLatin1(ref))).toInt(), 3)
            << ref;
    // Alerts fall both on the fixed today and after it, so both cases of alert display have data.
    EXPECT_GT(c->scalar(QStringLiteral("select count(*) from alert where AlertDate=?"), {kToday}).toInt(), 0);
    EXPECT_GT(c->scalar(QStringLiteral("select count(*) from alert where AlertDate>?"), {kToday}).toInt(), 0);

    // Expected policy-number length for each policy table; every number must be all digits of that
    // length.
    const std::pair<QString, int> numberLengths[] = {{kMotorTable, 20}, {kMarineTable, 19}, {kNonMotorTable, 19}};
    QSet<QString> states;
    int cancelled = 0;
    for (const auto &[table, length] : numberLengths) {
        const TableDef &t = *findTable(table);
        Query q(*c, QStringLiteral("select * from %1").arg(quoteIdent(table)));
        const auto checks = autoCheckColumns(table);
        QSet<QString> numbers;
        int rows = 0;
        while (q.step()) {
            ++rows;
            // Columns are looked up by their position in the table definition, which holds because
            // the query selects * from that same table.
            auto col = [&](const QString &name) { return q.value(t.columnIndex(name)); };
            auto money = [&](const QString &name) { return moneyFromStorage(col(name)); };

            const QString number = col(QStringLiteral("保单号")).toString();
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{%1}$").arg(length)).match(number).hasMatch()) << number.toStdString();
            numbers.insert(number);

            // Audit state and split agree with the policy arithmetic.
            AutoCheckPairs pairs{};
            // Each automatic check pairs an amount with its reference amount, and auditState must
            // derive the stored 审核 value from those pairs alone.
            for (int i = 0; i < kAutoCheckCount; ++i)
                pairs[size_t(i)] = {money(checks[size_t(i)].amount), money(checks[size_t(i)].reference)};
            const QString state = col(QStringLiteral("审核")).toString();
            EXPECT_EQ(state, auditState(pairs)) << number.toStdString();
            states.insert(state);
            // The premium split is recomputed from the stored premium and the four ratio texts.
            // The ratios must parse, and the stored net, retained and fee-on-net amounts must
            // equal the result.
            const auto split = splitPremium(money(premiumColumn(table)), col(QStringLiteral("净保费比例")).toString(),
                                            col(QStringLiteral("按保费计算的费用比例")).toString(),
                                            col(QStringLiteral("自留比例")).toString(),
                                            col(QStringLiteral("按净保费计算的费用比例")).toString());
            ASSERT_TRUE(split.has_value());
            EXPECT_EQ(money(QStringLiteral("净保费")), split->net);
            EXPECT_EQ(money(QStringLiteral("自留")), split->retained);
            EXPECT_EQ(money(QStringLiteral("按净保费计算的费用")), split->feeOnNet);

            // Empty amounts are NULL, never 0; dates are valid or the zero date.
            for (size_t i = 0; i < t.columns.size(); ++i) {
                const QVariant v = q.value(int(i));
                if (t.columns[i].type == ColType::Currency) {
                    // A currency value is either NULL or a non-zero 64-bit integer, so an empty
                    // amount is never stored as 0.
                    EXPECT_TRUE(v.isNull() || (v.typeId() == QMetaType::LongLong && v.toLongLong() != 0))
                        << t.columns[i].name.toStdString();
                }
                if (t.columns[i].type == ColType::Date && !v.isNull()) {
                    // A non-null date is either the zero-date text or a date that parses as valid.
                    EXPECT_TRUE(v.toString() == kZeroDateText || dateFromStorage(v).isValid())
                        << t.columns[i].name.toStdString();
                }
            }
            // Flag and 注销 must agree, and a cancellation note is present exactly when the policy
            // is cancelled.
            const bool isCancelled = col(QStringLiteral("Flag")).toInt() == 1;
            EXPECT_EQ(col(QStringLiteral("注销")).toInt() == 1, isCancelled);
            EXPECT_EQ(col(QStringLiteral("注销说明")).toString().isEmpty(), !isCancelled);
            cancelled += isCancelled;
        }
        EXPECT_EQ(rows, 50);
        EXPECT_EQ(numbers.size(), 50) << "policy numbers are unique";
    }
    // Both audit states occur, and at least one policy is cancelled, so the checks above were
    // exercised on each branch.
    EXPECT_EQ(states, QSet<QString>({kAudited, kNotAudited}));
    EXPECT_GT(cancelled, 0);

    // Motor and non-motor policies each brought one companion customer row.
    for (const auto &[table, kind] : {std::pair{kMotorTable, QStringLiteral("机动车辆保险")},
                                      std::pair{kNonMotorTable, QStringLiteral("非车险")}})
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from %1 p join khgx k on k.baodanhao = p.保单号 "
                                           "and k.xianzhong = ? and k.用户 = p.用户")
                                .arg(quoteIdent(table)),
                            {kind})
                      .toInt(),
                  50);
}

TEST(Tool, CheckCountsPlainPasswordsAndHashPasswordsReplacesThem)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("old.dat"));
    ASSERT_EQ(tool({QStringLiteral("init"), db}).code, 0);
    {
        // Users as an older version stored them: the passwords in plain text.
        auto c = Connection::open(db);
        // admin now holds the plain "admin", and three more rows are added. The empty password of
        // nobody is not counted, so the report says 3 of 4.
        c->exec(QStringLiteral("update admin set pass='admin'"));
        c->exec(QStringLiteral("insert into admin (name, pass, quanxian) values ('张三', '1234', '0'), "
                               "('李四', '1234', '0'), ('nobody', '', '0')"));
    }
    ToolRun r = tool({QStringLiteral("check"), db});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The plain-password count is printed as a notice before "ok", and the exit code stays 0.
    EXPECT_EQ(r.out.trimmed().split(u'\n'),
              QStringList({QStringLiteral("3 个用户的密码仍以明文保存（tolvaris-db hash-passwords 可将其改为散列值）"),
                           QStringLiteral("ok")}));

    r = tool({QStringLiteral("hash-passwords"), db});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("已将 3 个用户的明文密码改为散列值"));
    // Hashed passwords verify as before. nobody keeps its empty stored value, and admin's hash
    // verifies "admin".
    EXPECT_EQ(users(db, QStringLiteral("1234")).mid(1),
              QStringList({QStringLiteral("张三/0/1234"), QStringLiteral("李四/0/1234"), QStringLiteral("nobody/0/")}));
    EXPECT_EQ(users(db, QStringLiteral("admin")).value(0), QStringLiteral("admin/1/admin"));
    r = tool({QStringLiteral("check"), db});
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("ok"));

    // A file that is not ours is refused and left as it was.
    const QString other = dir.filePath(QStringLiteral("other.db"));
    // This foreign file even has an admin table with a pass column, yet it is refused with code 1
    // and its bytes stay identical.
    Connection::open(other, Connection::Mode::Create)->exec(QStringLiteral("create table admin (id, pass)"));
    const QByteArray before = [&] { QFile f(other); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    r = tool({QStringLiteral("hash-passwords"), other});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed().count(u'\n'), 0) << r.err.toStdString();
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST(Tool, EveryCommandTakesAServerDatabase)
{
    using namespace tolvaris::testing;
    if (testServerUrl().isEmpty()) GTEST_SKIP() << kNoServer;
    EXPECT_TRUE(tool({}).err.contains(QStringLiteral("postgresql://")));

    // Each ServerDatabase object supplies its own database through url().
    ServerDatabase made;
    ToolRun r = tool({QStringLiteral("init"), made.url(), QStringLiteral("--user"), QStringLiteral("王五"),
                      QStringLiteral("--password"), QStringLiteral("p w")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = tool({QStringLiteral("check"), made.url()});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("ok"));
    // A database that holds data takes neither a second init nor a demo.
    for (const QStringList &args :
         {QStringList{QStringLiteral("init"), made.url()},
          QStringList{QStringLiteral("demo"), made.url(), QStringLiteral("--customers"), QStringLiteral("1"),
                      QStringLiteral("--policies"), QStringLiteral("1")}}) {
        r = tool(args);
        // A server database that already holds data refuses with code 1, the same as an existing
        // file, and prints one line.
        EXPECT_EQ(r.code, 1) << args.join(u' ').toStdString();
        EXPECT_EQ(r.err.trimmed().count(u'\n'), 0) << r.err.toStdString();
    }
    {
        auto c = Connection::openServer(made.url());
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from admin")).toInt(), 1);
        // Storing the password as plain text sets up the check and hash-passwords steps that
        // follow on the server.
        c->exec(QStringLiteral("update admin set pass='p w'"));
    }
    r = tool({QStringLiteral("check"), made.url()});
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("1 个用户的密码仍以明文保存"))) << r.out.toStdString();
    r = tool({QStringLiteral("hash-passwords"), made.url()});
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("已将 1 个用户的明文密码改为散列值"));
    {
        auto c = Connection::openServer(made.url());
        EXPECT_TRUE(password::verify(QStringLiteral("p w"), c->scalar(QStringLiteral("select pass from admin")).toString()));
    }

    // The demo on a server holds what the demo of the same seed holds in a
    // file, value for value (the password hashes aside, salted afresh).
    ServerDatabase filled;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("demo.dat"));
    r = demo(filled.url(), "7");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(demo(file, "7").code, 0);
    EXPECT_EQ(tool({QStringLiteral("check"), filled.url()}).code, 0);
    // Admin rows keep only their first three |-separated fields, so the salted hashes, which
    // differ between the two runs, stay out of the comparison.
    auto withoutPasswords = [](QStringList rows) {
        for (QString &row : rows)
            if (row.startsWith(QLatin1String("admin|"))) row = row.section(u'|', 0, 2);
        return rows;
    };
    const QStringList inFile = withoutPasswords(allRows(*Connection::open(file, Connection::Mode::ReadOnly)));
    EXPECT_EQ(withoutPasswords(allRows(*Connection::openServer(filled.url()))), inFile);
    // More than 300 rows means the equality covers real demo data, not two nearly empty databases.
    EXPECT_GT(inFile.size(), 300);
}
