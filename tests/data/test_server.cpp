// The server engine at work: what one save costs in requests to the server,
// how every type the server answers with reads, and what a lost connection
// does to a save and to the next one.
#include "dataset.h"
#include "engines.h"
#include "privateserver.h"
#include "unitofwork.h"

#include <QThread>
#include <QUrl>
#include <cmath>
#include <functional>

using namespace tolvaris;
using tolvaris::test::EngineTest;
using tolvaris::test::PrivateServer;

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// host:port of a URL, as messages name the server.
QString serverOf(const QString &url)
{
    const QUrl u(url);
    return QStringLiteral("%1:%2").arg(u.host()).arg(u.port(5432));
}

// Ends the connection's session on the server, as a restart or an
// administrator would, and waits until the server has let it go.
void endSession(Connection &victim, Connection &admin)
{
    const qint64 pid = victim.scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
    admin.exec(QStringLiteral("select pg_terminate_backend(?)"), {pid});
    for (int i = 0; i < 500; ++i) {
        if (admin.scalar(QStringLiteral("select count(*) from pg_stat_activity where pid=?"), {pid}).toLongLong() == 0)
            return;
        QThread::msleep(10);
    }
    ADD_FAILURE() << "the server kept the session";
}

struct Server : EngineTest {};

// A policy save as the policy editors make it: the number probe under the
// write lock, the customer register's row, then the policy row; a modify
// save writes both rows again.
struct ServerSave : EngineTest {
    Dataset customers{QStringLiteral("ADOQuery1"), Statement(QStringLiteral("select * from khgx order by \"ID\""))};
    Dataset policies{QStringLiteral("AdoChexian"),
                     Statement(QStringLiteral("select * from %1 order by id").arg(quoteIdent(kMotorTable)))};

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        schemaDb();
        customers.setConnection(db_.get());
        policies.setConnection(db_.get());
        customers.openForAppend();
        policies.openForAppend();
    }

    void TearDown() override
    {
        customers.close();
        policies.close();
        EngineTest::TearDown();
    }

    // `at` runs before the unit (0), between its two writes (1) and before its commit (2).
    void insertSave(const QString &number, const std::function<void(int)> &at = {})
    {
        if (at) at(0);
        UnitOfWork w(db());
        const QVariant taken = db().scalar(
            QStringLiteral("select 1 from %1 where \"保单号\"=? limit 1").arg(quoteIdent(kMotorTable)), {number});
        ASSERT_TRUE(taken.isNull());
        customers.append();
        customers.setText(QStringLiteral("khjc"), s("王五"));
        customers.setText(QStringLiteral("baodanhao"), number);
        w.post(customers);
        if (at) at(1);
        policies.append();
        policies.setText(s("保单号"), number);
        policies.setText(s("被保险人"), s("王五"));
        w.post(policies);
        if (at) at(2);
        w.commit();
    }

    // The policy row is being edited before the save starts, as in a modify window.
    void modifySave(const QString &insured, const std::function<void(int)> &at = {})
    {
        policies.edit();
        if (at) at(0);
        UnitOfWork w(db());
        customers.edit();
        customers.setText(QStringLiteral("khjc"), insured);
        w.post(customers);
        if (at) at(1);
        policies.setText(s("被保险人"), insured);
        w.post(policies);
        if (at) at(2);
        w.commit();
    }

    // The requests `save` makes, in its second run (the first prepares
    // the statements).
    quint64 tripsOf(const std::function<void(int)> &save)
    {
        save(0);
        const quint64 before = db().roundTrips();
        save(1);
        return db().roundTrips() - before;
    }

    qint64 count(Connection &c, const QString &table)
    {
        return c.scalar(QStringLiteral("select count(*) from %1").arg(quoteIdent(table))).toLongLong();
    }
};

} // namespace

TEST_P(ServerSave, ASaveTakesOneRequestPerStatementWithTheLockAndOneForTheCommit)
{
    // BEGIN and the lock go with the number probe; each insert returns its
    // stored row; then COMMIT.
    EXPECT_EQ(tripsOf([&](int i) { insertSave(QStringLiteral("PDAA%1").arg(i)); }), 4u);
    EXPECT_EQ(customers.text(QStringLiteral("baodanhao")), QStringLiteral("PDAA1"));
    EXPECT_GT(policies.value(QStringLiteral("id")).toLongLong(), 0);
    // Two updates. A list that holds the policy reads it again after the
    // commit; the datasets that wrote the rows hold them as written.
    Dataset list(QStringLiteral("list"), policies.statement());
    list.setConnection(&db());
    list.open();
    EXPECT_EQ(tripsOf([&](int i) { modifySave(QStringLiteral("赵六%1").arg(i)); }), 3u + 1u);
    list.last();
    EXPECT_EQ(list.text(s("被保险人")), s("赵六1"));
    EXPECT_EQ(db().scalar(QStringLiteral("select \"被保险人\" from %1 where \"保单号\"='PDAA1'").arg(quoteIdent(kMotorTable))),
              QVariant(s("赵六1")));
}

TEST_P(ServerSave, ALostConnectionWritesNothingAndTheNextSaveConnectsAgain)
{
    auto admin = openAnother();
    const QString where = serverOf(qEnvironmentVariable("TOLVARIS_TEST_PG_URL"));
    enum Cut { Idle, BetweenWrites, AtCommit };
    struct Case { const char *what; bool modify; Cut cut; const char *said; };
    const Case cases[] = {
        // Ended while nothing was open: the save connects again and succeeds.
        {"new policy, ended while idle", false, Idle, nullptr},
        {"new policy, cut between its two rows", false, BetweenWrites, "这次的修改没有写入数据库"},
        {"new policy, cut as it commits", false, AtCommit, "无法确定这次的修改是否已写入数据库"},
        {"modified policy, cut between its two rows", true, BetweenWrites, "这次的修改没有写入数据库"},
    };
    int serial = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        if (k.modify) {
            insertSave(QStringLiteral("PDMOD%1").arg(++serial));
            customers.reopen(customers.statement());
            policies.reopen(policies.statement());
            customers.last();
            policies.last();
        }
        const QString number = QStringLiteral("PDCUT%1").arg(++serial);
        const qint64 customersBefore = count(*admin, QStringLiteral("khgx"));
        const qint64 policiesBefore = count(*admin, kMotorTable);
        const QString insuredBefore = policies.text(s("被保险人"));
        const int rowsBefore = policies.recordCount();
        auto cut = [&](int at) {
            if (at == (k.cut == Idle ? 0 : k.cut == BetweenWrites ? 1 : 2)) endSession(db(), *admin);
        };
        bool saved = false;
        try {
            if (k.modify) modifySave(s("改后"), cut);
            else insertSave(number, cut);
            saved = true;
        } catch (const DbError &e) {
            EXPECT_TRUE(e.isConnectionLost()) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(where)) << e.message().toStdString();
            if (k.said) {
                EXPECT_TRUE(e.message().contains(s(k.said))) << e.message().toStdString();
            }
        }
        EXPECT_EQ(saved, k.said == nullptr);
        EXPECT_FALSE(db().inTransaction());
        if (!saved) {
            // Nothing half-written; the datasets as before the save, a row
            // being modified still being modified with what it held.
            EXPECT_EQ(count(*admin, QStringLiteral("khgx")), customersBefore);
            EXPECT_EQ(count(*admin, kMotorTable), policiesBefore);
            EXPECT_EQ(admin->scalar(QStringLiteral("select count(*) from %1 where \"被保险人\"=?").arg(quoteIdent(kMotorTable)),
                                    {s("改后")}).toLongLong(), 0);
            EXPECT_EQ(policies.recordCount(), rowsBefore);
            EXPECT_EQ(policies.state(), k.modify ? Dataset::State::Edit : Dataset::State::Browse);
            EXPECT_EQ(policies.text(s("被保险人")), insuredBefore);
            // The same save again: connected anew, it writes everything once.
            if (k.modify) modifySave(s("改后"));
            else insertSave(number);
        }
        EXPECT_EQ(count(*admin, QStringLiteral("khgx")), customersBefore + (k.modify ? 0 : 1));
        EXPECT_EQ(count(*admin, kMotorTable), policiesBefore + (k.modify ? 0 : 1));
        if (k.modify) EXPECT_EQ(policies.text(s("被保险人")), s("改后"));
        else EXPECT_EQ(policies.text(s("保单号")), number);
    }
}

TEST_P(Server, AStatementPreparedBeforeTheServerEndedTheSessionRunsAfter)
{
    auto admin = openAnother();
    Query q(db(), QStringLiteral("select ? + 1"));
    q.bind(1, 41);
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.int64(0), 42);
    q.reset();
    endSession(db(), *admin);
    q.bind(1, 1);
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.int64(0), 2);
    // The cached statements of the connection, too.
    EXPECT_EQ(db().scalar(QStringLiteral("select ? + 1"), {9}).toLongLong(), 10);
}

TEST_P(Server, EveryTypeTheServerAnswersWithReadsAsItsKind)
{
    struct Case { const char *expr; StoredValue::Kind kind; QVariant value; };
    const Case cases[] = {
        {"9007199254740993::bigint", StoredValue::Integer, qint64(9007199254740993)},
        {"2147483647::integer", StoredValue::Integer, qint64(2147483647)},
        {"(-32768)::smallint", StoredValue::Integer, qint64(-32768)},
        {"true", StoredValue::Integer, qint64(1)},
        // numeric: sums of amounts stay whole; fractions and what 64 bits
        // cannot hold are reals.
        {"(-42)::numeric", StoredValue::Integer, qint64(-42)},
        {"sum(x) from (values (9223372036854775807::bigint), (1)) v(x)", StoredValue::Real, 9223372036854775808.0},
        {"12.50::numeric", StoredValue::Real, 12.5},
        {"'Infinity'::numeric", StoredValue::Real, std::numeric_limits<double>::infinity()},
        {"0.25::float8", StoredValue::Real, 0.25},
        {"0.5::float4", StoredValue::Real, 0.5},
        {"'张三'::text", StoredValue::Text, s("张三")},
        {"'AbC'::citext", StoredValue::Text, QStringLiteral("AbC")},
        {"'x'::varchar(10)", StoredValue::Text, QStringLiteral("x")},
        {"'\\x00ff41'::bytea", StoredValue::Blob, QByteArray("\x00\xff" "A", 3)},
        {"''::bytea", StoredValue::Blob, QByteArray("")},
        {"date '2024-02-29'", StoredValue::Text, QStringLiteral("2024-02-29")},
        {"timestamp '2024-02-29 13:05:00'", StoredValue::Text, QStringLiteral("2024-02-29 13:05:00")},
        {"null::bigint", StoredValue::Null, QVariant()},
        {"null::bytea", StoredValue::Null, QVariant()},
        {"null::citext", StoredValue::Null, QVariant()},
    };
    // Dates read alike whatever date style the server was set up with.
    QString url = qEnvironmentVariable("TOLVARIS_TEST_PG_URL");
    url += (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + QStringLiteral("options=-cDateStyle%3DSQL%2CDMY");
    auto c = Connection::openServer(url);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.expr);
        Query q(*c, QStringLiteral("select ") + QString::fromUtf8(k.expr));
        ASSERT_TRUE(q.step());
        EXPECT_EQ(q.columnKind(0), k.kind);
        EXPECT_EQ(q.isNull(0), k.kind == StoredValue::Null);
        EXPECT_EQ(q.value(0), k.value);
    }
    // A citext column read from a table: text, named by its type (whose
    // number each database gives it).
    db().exec(QStringLiteral("create table tv_names (name citext)"));
    db().exec(QStringLiteral("insert into tv_names values ('Ab')"));
    Query q(db(), QStringLiteral("select name from tv_names"));
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.columnKind(0), StoredValue::Text);
    EXPECT_EQ(q.declaredType(0), QByteArray("citext"));
}

TEST_P(Server, TheLastInsertKeyIsTheLastInsertsOnly)
{
    Connection &c = schemaDb();
    c.exec(QStringLiteral("insert into khlb (name) values ('a')"));
    const qint64 id = c.lastInsertId();
    EXPECT_GT(id, 0);
    // Asked of the server once.
    const quint64 trips = c.roundTrips();
    EXPECT_EQ(c.lastInsertId(), id);
    EXPECT_EQ(c.roundTrips(), trips);
    // A later statement that inserts nothing has no new key.
    c.exec(QStringLiteral("update khlb set name='b'"));
    EXPECT_EQ(c.lastInsertId(), 0);
    c.exec(QStringLiteral("insert into khlb (name) values ('c')"));
    EXPECT_EQ(c.lastInsertId(), id + 1);
}

TEST_P(Server, EveryStatementHasItsTimeLimits)
{
    // A statement may run 30 s (a statistics window over 100 000 policies
    // needs well under one); another PC's lock is waited for 5 s; a PC that
    // vanishes inside a transaction is dropped by the server within a minute.
    struct Case { const char *setting, *value; };
    const Case cases[] = {
        {"statement_timeout", "30s"},
        {"lock_timeout", "5s"},
        {"idle_in_transaction_session_timeout", "1min"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(db().scalar(QStringLiteral("show ") + QString::fromLatin1(k.setting)).toString(),
                  QString::fromLatin1(k.value)) << k.setting;
    // The wait for a lock as the program sets it, kept by a reconnect.
    db().setBusyTimeout(1500);
    auto admin = openAnother();
    endSession(db(), *admin);
    EXPECT_EQ(db().scalar(QStringLiteral("show lock_timeout")).toString(), QStringLiteral("1500ms"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerSave, ::testing::Values(::tolvaris::Engine::PostgreSQL),
                         ::tolvaris::test::engineName);
INSTANTIATE_TEST_SUITE_P(Engines, Server, ::testing::Values(::tolvaris::Engine::PostgreSQL),
                         ::tolvaris::test::engineName);

// ------------------------------------------------- a server of the test's own

TEST(PrivateServerConnection, RefusalsAndAStoppedServerAreToldClearlyAndTheConnectionComesBack)
{
    PrivateServer server;
    if (!server.ready()) GTEST_SKIP() << server.whyNot().toStdString();
    const QString where = QStringLiteral("127.0.0.1:%1").arg(server.port());
    auto expectRefused = [&](const QString &url, const char *said, DbError::Kind kind) {
        try {
            Connection::openServer(url);
            ADD_FAILURE() << "connected";
        } catch (const DbError &e) {
            const std::string m = e.message().toStdString();
            EXPECT_EQ(e.kind(), kind) << m;
            EXPECT_TRUE(e.message().contains(where)) << m;
            EXPECT_TRUE(e.message().contains(s(said))) << m;
            EXPECT_FALSE(e.message().contains(QStringLiteral("s3cret"))) << m;
            EXPECT_FALSE(e.message().contains(QStringLiteral("wr0ng"))) << m;
        }
    };
    {
        SCOPED_TRACE("refused at the start");
        expectRefused(server.url(QStringLiteral("wr0ng-Pw")), "用户名或密码不正确", DbError::Kind::Failed);
        expectRefused(server.url(PrivateServer::kPassword, QStringLiteral("x_missing")),
                      "服务器上没有名为“x_missing”的数据库", DbError::Kind::Failed);
    }
    std::unique_ptr<Connection> c;
    ASSERT_NO_THROW(c = Connection::openServer(server.url(PrivateServer::kPassword)));
    c->exec(QStringLiteral("create table t (n bigint)"));
    const QString insert = QStringLiteral("insert into t values (?)");
    c->exec(insert, {1});

    ASSERT_TRUE(server.stop());
    {
        SCOPED_TRACE("the server stopped");
        // The statement that meets the ended session, then each one while
        // the server stays away, and a new connection.
        try {
            c->exec(insert, {2});
            ADD_FAILURE() << "the stopped server answered";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.isConnectionLost()) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(where)) << e.message().toStdString();
        }
        for (int i = 0; i < 2; ++i) {
            try {
                c->exec(insert, {3});
                ADD_FAILURE() << "the stopped server answered";
            } catch (const DbError &e) {
                EXPECT_TRUE(e.isConnectionLost()) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(s("无法连接数据库服务器") + where)) << e.message().toStdString();
            }
        }
        expectRefused(server.url(PrivateServer::kPassword), "连不上服务器", DbError::Kind::ConnectionLost);
    }
    ASSERT_TRUE(server.start());
    // Back: the next statement connects again and runs.
    EXPECT_NO_THROW(c->exec(insert, {4}));
    EXPECT_EQ(c->scalar(QStringLiteral("select string_agg(n::text, ',' order by n) from t")).toString(),
              QStringLiteral("1,4"));
}
