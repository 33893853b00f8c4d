// tolvaris-db copy: a whole database between a file and a server, run as a
// separate process against databases of the test server.
#include "connection.h"
#include "schema.h"
#include "serverdb.h"
#include "toolrun.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tolvaris;
using namespace tolvaris::testing;

namespace {

const QString kToday = QStringLiteral("2024-06-15");

ToolRun demo(const QString &db, int perKind, int seed = 1)
{
    return tool({QStringLiteral("demo"), db, QStringLiteral("--customers"), QString::number(perKind),
                 QStringLiteral("--policies"), QString::number(perKind), QStringLiteral("--seed"), QString::number(seed),
                 QStringLiteral("--today"), kToday});
}

ToolRun copy(const QString &from, const QString &to, bool replace = false)
{
    QStringList args = {QStringLiteral("copy"), from, to};
    if (replace) args << QStringLiteral("--replace");
    return tool(args);
}

std::unique_ptr<Connection> open(const QString &db)
{
    return db.startsWith(QLatin1String("postgresql://")) ? Connection::openServer(db) : Connection::open(db);
}

QStringList rowsOf(const QString &db) { return allRows(*open(db)); }

QString lastLine(const QString &text) { return text.trimmed().split(u'\n').last(); }

// The tool's closing table: a line per table, each saying the two sides agree.
int agreeingTables(const QString &out)
{
    int n = 0;
    for (const QString &line : out.split(u'\n')) n += line.contains(QStringLiteral(" 一致  "));
    return n;
}

// A server of this test's own that asks for a password: the shared test
// server trusts every connection, whatever password it is given.
class PasswordServer {
public:
    explicit PasswordServer(const QString &password)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOLVARIS_PG_PASSWORD"), password);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("bash"),
                {QStringLiteral("-c"),
                 QStringLiteral(". \"$1/scripts/common.sh\" && tolvaris_pg_start >/dev/null && "
                                "printf '%s\\n%s\\n%s\\n' \"$TOLVARIS_PG_DIR\" \"$TOLVARIS_PG_USER\" \"$TOLVARIS_TEST_PG_URL\""),
                 QStringLiteral("bash"), QStringLiteral(TOLVARIS_SOURCE_DIR)});
        p.waitForFinished(180000);
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u'\n');
        if (p.exitCode() != 0 || lines.size() != 3) {
            problem_ = QString::fromUtf8(p.readAllStandardError());
            return;
        }
        dir_ = lines[0];
        user_ = lines[1];
        url_ = lines[2];
    }
    ~PasswordServer()
    {
        if (dir_.isEmpty()) return;
        QProcess p;
        p.start(QStringLiteral("bash"), {QStringLiteral("-c"),
                                         QStringLiteral(". \"$1/scripts/common.sh\" && TOLVARIS_PG_DIR=$2 "
                                                        "TOLVARIS_PG_USER=$3 tolvaris_pg_stop"),
                                         QStringLiteral("bash"), QStringLiteral(TOLVARIS_SOURCE_DIR), dir_, user_});
        p.waitForFinished(60000);
    }
    // "" once running, else why it is not.
    const QString &problem() const { return problem_; }
    QString url(const QString &password) const
    {
        QUrl u(url_);
        u.setPassword(password);
        return u.toString();
    }

private:
    QString dir_, user_, url_, problem_;
};

// A port on which nothing listens (it did a moment ago).
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace

TEST(Copy, FileToServerToFileKeepsEveryStoredValue)
{
    if (testServerUrl().isEmpty()) GTEST_SKIP() << kNoServer;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.dat")), back = dir.filePath(QStringLiteral("back.dat"));
    ASSERT_EQ(demo(source, 300).code, 0);
    qint64 lastCustomer = 0;
    {
        // Values that COPY's text form must escape, NULL beside '', and an
        // amount no double holds exactly. The last customer then goes, so
        // the key counter stands above the largest key.
        auto c = Connection::open(source);
        const QStringList texts = {QStringLiteral("制表\t符"), QStringLiteral("换行\n符"), QStringLiteral("回车\r符"),
                                   QStringLiteral("反斜杠\\N"), QStringLiteral("\\N"), QStringLiteral("引号'\""),
                                   QStringLiteral("😀"), QStringLiteral("")};
        for (const QString &t : texts)
            c->exec(QStringLiteral("insert into khgx (khjc, bz, 用户) values ('特殊', ?, 'admin')"), {t});
        c->exec(QStringLiteral("insert into khgx (khjc, bz, 用户) values ('特殊', NULL, 'admin')"));
        c->exec(QStringLiteral("update 车险投保单 set 保险金额=? where id=1"), {qint64(9007199254740993)});
        c->exec(QStringLiteral("insert into khgx (khjc) values ('最后')"));
        lastCustomer = c->lastInsertId();
        c->exec(QStringLiteral("delete from khgx where id=?"), {lastCustomer});
    }
    const QStringList expected = rowsOf(source);

    ServerDatabase server;
    ToolRun r = copy(source, server.url());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(agreeingTables(r.out), int(allTables().size())) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("不一致")));
    EXPECT_EQ(rowsOf(server.url()), expected);

    r = copy(server.url(), back);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(agreeingTables(r.out), int(allTables().size())) << r.out.toStdString();
    EXPECT_EQ(rowsOf(back), expected);
    EXPECT_EQ(tool({QStringLiteral("check"), back}).code, 0);

    // NULL and '' are still told apart, read back as the program reads them.
    for (const QString &db : {server.url(), back}) {
        auto c = open(db);
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from khgx where khjc='特殊' and bz is null")).toInt(), 1);
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from khgx where khjc='特殊' and bz=''")).toInt(), 1);
        EXPECT_EQ(c->scalar(QStringLiteral("select 保险金额 from 车险投保单 where id=1")).toLongLong(), 9007199254740993);
        // The next row gets a key never handed out before, not even to the
        // customer deleted at the source.
        c->exec(QStringLiteral("insert into khgx (khjc) values ('下一个')"));
        EXPECT_EQ(c->scalar(QStringLiteral("select \"ID\" from khgx where khjc='下一个'")).toLongLong(), lastCustomer + 1)
            << db.toStdString();
        c->exec(QStringLiteral("insert into 车险投保单 (保单号) values ('下一个')"));
        EXPECT_EQ(c->scalar(QStringLiteral("select id from 车险投保单 where 保单号='下一个'")).toLongLong(), 301);
    }
}

TEST(Copy, ATargetHoldingDataIsReplacedOnlyWhenAsked)
{
    if (testServerUrl().isEmpty()) GTEST_SKIP() << kNoServer;
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.dat")), b = dir.filePath(QStringLiteral("b.dat"));
    ASSERT_EQ(demo(a, 20, 1).code, 0);
    ASSERT_EQ(demo(b, 30, 2).code, 0);
    const QStringList rowsA = rowsOf(a), rowsB = rowsOf(b);

    ToolRun r = copy(a, b);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(lastLine(r.err).contains(QStringLiteral("--replace"))) << r.err.toStdString();
    EXPECT_EQ(rowsOf(b), rowsB);

    ServerDatabase server;
    ASSERT_EQ(copy(a, server.url()).code, 0);
    r = copy(b, server.url());
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(lastLine(r.err).contains(QStringLiteral("--replace"))) << r.err.toStdString();
    EXPECT_EQ(rowsOf(server.url()), rowsA);

    // A database made by init holds its first user: data too.
    ServerDatabase initialised;
    ASSERT_EQ(tool({QStringLiteral("init"), initialised.url()}).code, 0);
    EXPECT_EQ(copy(a, initialised.url()).code, 1);

    r = copy(b, server.url(), true);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(rowsOf(server.url()), rowsB);
    r = copy(server.url(), a, true);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(rowsOf(a), rowsB);
    EXPECT_EQ(tool({QStringLiteral("check"), a}).code, 0);

    // Replacing a database by itself would read what it deletes.
    r = copy(a, QDir(dir.path()).filePath(QStringLiteral("./a.dat")), true);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(rowsOf(a), rowsB);
}

TEST(Copy, FailuresSayWhyAndLeaveTheTargetAsItWas)
{
    if (testServerUrl().isEmpty()) GTEST_SKIP() << kNoServer;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.dat")), fresh = dir.filePath(QStringLiteral("new.dat"));
    ASSERT_EQ(demo(source, 20).code, 0);
    ServerDatabase full, newer, gone, altered;
    for (const ServerDatabase *s : {&full, &newer, &gone, &altered}) ASSERT_EQ(copy(source, s->url()).code, 0);
    // A database a later version of the program has upgraded.
    open(newer.url())->exec(QStringLiteral("update schema_version set version=%1").arg(kSchemaVersion + 1));
    // A source that fails part-way: the last column of a table is gone.
    open(gone.url())->exec(QStringLiteral("alter table alert drop column \"AlertHandled\""));
    // A target that fails part-way, and one that stores something else than
    // it was given.
    open(full.url())->exec(QStringLiteral(
        "create function refuse() returns trigger language plpgsql as $$ begin raise exception '磁盘已满'; end $$; "
        "create trigger refuse before insert on 个贷投保单 for each row execute function refuse()"));
    open(altered.url())->exec(QStringLiteral(
        "create function alter_name() returns trigger language plpgsql as $$ begin new.khjc := new.khjc || '*'; "
        "return new; end $$; "
        "create trigger alter_name before insert on khgx for each row execute function alter_name()"));
    const QString notOurs = dir.filePath(QStringLiteral("other.db"));
    Connection::open(notOurs, Connection::Mode::Create)->exec(QStringLiteral("create table admin (id, pass)"));
    const QString missing = QStringLiteral("t_missing_") + QUuid::createUuid().toString(QUuid::Id128).left(12);

    const QString secret = QStringLiteral("Right-Pw-71");
    PasswordServer guarded(secret);
    ASSERT_TRUE(guarded.problem().isEmpty()) << guarded.problem().toStdString();
    // The password is right: only a wrong one keeps the copy out.
    ASSERT_EQ(copy(source, guarded.url(secret)).code, 0);

    struct Case {
        const char *what;
        QString from, to;
        bool replace;
        QString says;  // a pattern the last line of stderr matches
    };
    const Case cases[] = {
        // The server's words, or the driver's own for them.
        {"wrong password", guarded.url(QStringLiteral("Wrong-Pw-93")), fresh, false,
         QStringLiteral("password authentication failed|用户名或密码不正确")},
        {"server not listening", QStringLiteral("postgresql://postgres@127.0.0.1:%1/x").arg(freePort()), fresh, false,
         QStringLiteral("无法连接数据库服务器")},
        {"database missing", source, databaseUrl(testServerUrl(), missing), false, missing},
        {"source of a newer version", newer.url(), fresh, false, QStringLiteral("更新版本")},
        {"target of a newer version", source, newer.url(), true, QStringLiteral("更新版本")},
        {"a file not ours", notOurs, fresh, false, QStringLiteral("不是本系统的数据库")},
        {"replacing a file not ours", source, notOurs, true, QStringLiteral("不是本系统的数据库")},
        {"source failing part-way", gone.url(), fresh, false, QStringLiteral("AlertHandled")},
        {"target failing part-way", source, full.url(), true, QStringLiteral("磁盘已满")},
        {"target storing other values", source, altered.url(), true, QStringLiteral("不一致")},
    };
    const QStringList folder = QDir(dir.path()).entryList(QDir::Files);
    const QByteArray notOursBytes = [&] {
        QFile f(notOurs);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool toServer = QStringList{full.url(), newer.url(), altered.url()}.contains(c.to);
        const QStringList before = toServer ? rowsOf(c.to) : QStringList();
        const ToolRun r = copy(c.from, c.to, c.replace);
        EXPECT_EQ(r.code, 1) << r.out.toStdString();
        EXPECT_TRUE(lastLine(r.err).contains(QRegularExpression(c.says))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("Wrong-Pw-93")));
        if (toServer) {
            EXPECT_EQ(rowsOf(c.to), before);
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), folder);
    }
    QFile f(notOurs);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), notOursBytes);
    // Nothing made the missing database.
    EXPECT_THROW(Connection::openServer(databaseUrl(testServerUrl(), missing)), DbError);
    // The table the tool prints names the table that differs.
    const ToolRun r = copy(source, altered.url(), true);
    EXPECT_TRUE(r.out.contains(QStringLiteral("不一致  khgx"))) << r.out.toStdString();
}
