// The same statements on every engine: values stored and read back exactly, errors as the program knows them,
// transactions with savepoints, the write lock, and the dialect's spelling.
#include "engines.h"

#include "engine/postgres/pgdriver.h"
#include "money.h"
#include "schema.h"
#include "unitofwork.h"
#include "values.h"

#include <limits>

using namespace tolvaris;
using tolvaris::test::EngineTest;

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

struct Engines : EngineTest {};

} // namespace

TEST_P(Engines, ValuesReadBackAsTheyWereBound)
{
    Connection &c = schemaDb();
    const qint64 big = Money::kMaxUnits;  // far past what 32 bits hold
    struct Case { const char *column; QVariant in; QVariant out; StoredValue::Kind kind; };
    const Case cases[] = {
        {"保险费合计", QVariant(qint64(2147483647) + 10), QVariant(qint64(2147483657)), StoredValue::Integer},
        {"保险费合计", QVariant(big), QVariant(big), StoredValue::Integer},
        {"保险费合计", QVariant(-big), QVariant(-big), StoredValue::Integer},
        {"保险费合计", QVariant(), QVariant(), StoredValue::Null},
        {"注销", QVariant(true), QVariant(qint64(1)), StoredValue::Integer},
        {"被保险人", QVariant(s("张三 O'Brien \"引号\" ？?")), QVariant(s("张三 O'Brien \"引号\" ？?")), StoredValue::Text},
        {"被保险人", QVariant(QStringLiteral("")), QVariant(QStringLiteral("")), StoredValue::Text},
        {"保险止期", QVariant(QDate(2024, 2, 29)), QVariant(QStringLiteral("2024-02-29")), StoredValue::Text},
        {"保险止期", QVariant(QDate()), QVariant(dateToStorage(QDate())), StoredValue::Text},
    };
    for (const auto &k : cases) {
        const QString col = quoteIdent(s(k.column));
        c.exec(QStringLiteral("insert into %1 (%2) values (?)").arg(quoteIdent(kMotorTable), col), {k.in});
        const qint64 id = c.lastInsertId();
        Query q(c, QStringLiteral("select %1 from %2 where id=?").arg(col, quoteIdent(kMotorTable)));
        q.bind(1, id);
        ASSERT_TRUE(q.step()) << k.column;
        EXPECT_EQ(q.columnKind(0), k.kind) << k.column << " " << k.in.toString().toStdString();
        EXPECT_EQ(q.value(0), k.out) << k.column << " " << k.in.toString().toStdString();
    }
    // Sums of amounts stay whole numbers of ten-thousandths.
    c.exec(QStringLiteral("delete from %1").arg(quoteIdent(kMotorTable)));
    for (qint64 v : {big, big, qint64(1)})
        c.exec(QStringLiteral("insert into %1 (\"保险费合计\") values (?)").arg(quoteIdent(kMotorTable)), {v});
    const QVariant sum = c.scalar(QStringLiteral("select sum(\"保险费合计\") from %1").arg(quoteIdent(kMotorTable)));
    EXPECT_EQ(sum.typeId(), QMetaType::LongLong);
    EXPECT_EQ(sum.toLongLong(), 2 * big + 1);
    // Text compares without regard to letter case; dates byte by byte.
    c.exec(QStringLiteral("insert into %1 (\"保单号\", \"保险止期\") values ('AbC-1', '2024-01-31')").arg(quoteIdent(kMotorTable)));
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from %1 where \"保单号\" = ?").arg(quoteIdent(kMotorTable)),
                       {QStringLiteral("abc-1")}).toLongLong(), 1);
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from %1 where \"保险止期\" between ? and ?").arg(quoteIdent(kMotorTable)),
                       {QStringLiteral("2024-01-01"), QStringLiteral("2024-01-31")}).toLongLong(), 1);
}

TEST_P(Engines, ErrorsComeAsTheKindsTheProgramKnows)
{
    Connection &c = schemaDb();
    c.exec(QStringLiteral("create unique index u_name on khlb (name)"));
    c.exec(QStringLiteral("insert into khlb (name) values ('甲')"));
    struct Case { const char *what; const char *sql; DbError::Kind kind; };
    const Case cases[] = {
        {"a repeated unique key", "insert into khlb (name) values ('甲')", DbError::Kind::Constraint},
        {"a statement that does not parse", "selec 1", DbError::Kind::Failed},
        {"a table that is not there", "select * from nosuch", DbError::Kind::Failed},
    };
    for (const auto &k : cases) {
        try {
            c.exec(QString::fromUtf8(k.sql), {});
            ADD_FAILURE() << k.what << ": no error";
        } catch (const DbError &e) {
            EXPECT_EQ(e.kind(), k.kind) << k.what << ": " << e.message().toStdString();
            EXPECT_FALSE(e.message().isEmpty()) << k.what;
        }
        // The connection is usable after each.
        EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from khlb")).toLongLong(), 1) << k.what;
    }
}

TEST_P(Engines, NestedUnitRolledBackAfterAnErrorLeavesTheOuterOneWorking)
{
    Connection &c = schemaDb();
    c.exec(QStringLiteral("create unique index u_name on khlb (name)"));
    {
        UnitOfWork outer(c);
        c.exec(QStringLiteral("insert into khlb (name) values ('外层')"));
        {
            UnitOfWork inner(c);
            c.exec(QStringLiteral("insert into khlb (name) values ('内层')"));
            EXPECT_THROW(c.exec(QStringLiteral("insert into khlb (name) values ('外层')"), {}), DbError);
            inner.rollback();
        }
        c.exec(QStringLiteral("insert into khlb (name) values ('之后')"));
        outer.commit();
    }
    EXPECT_FALSE(c.inTransaction());
    QStringList names;
    for (Query q(c, QStringLiteral("select name from khlb order by id")); q.step();) names << q.text(0);
    EXPECT_EQ(names, (QStringList{s("外层"), s("之后")}));
    {
        UnitOfWork dropped(c);
        c.exec(QStringLiteral("insert into khlb (name) values ('丢弃')"));
    }
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from khlb")).toLongLong(), 2);
}

TOLVARIS_ON_EVERY_ENGINE(Engines);

// Two connections to one database: a server's (a file's is in
// UnitOfWorkLocking; memory databases are private to their connection).
struct ServerWriteLock : EngineTest {};

TEST_P(ServerWriteLock, AWriterShutsOutASecondOneUntilItEnds)
{
    Connection &c = schemaDb();
    auto other = openAnother();
    ASSERT_TRUE(other);
    other->setBusyTimeout(1);
    {
        // The lock is taken with the unit's first statement, before it runs.
        UnitOfWork w(c);
        c.exec(QStringLiteral("insert into khlb (name) values ('a')"));
        try {
            UnitOfWork second(*other);
            other->exec(QStringLiteral("insert into khlb (name) values ('x')"));
            ADD_FAILURE() << "the second writer got the lock";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.isBusy()) << e.message().toStdString();
            EXPECT_EQ(e.message(), kDatabaseBusyText);
        }
        EXPECT_FALSE(other->inTransaction());
        w.commit();
    }
    UnitOfWork second(*other);
    other->exec(QStringLiteral("insert into khlb (name) values ('b')"));
    second.commit();
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from khlb")).toLongLong(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerWriteLock, ::testing::Values(::tolvaris::Engine::PostgreSQL),
                         ::tolvaris::test::engineName);

// ------------------------------------------------------- the server alone

TEST(ServerConnection, UnreachableServerIsALostConnectionAndNoMessageHoldsThePassword)
{
    // A port nobody listens on (the discard port, refused on loopback).
    const QString url = QStringLiteral("postgresql://someone:S3cretPw%21@127.0.0.1:9/db?connect_timeout=5");
    try {
        Connection::openServer(url);
        ADD_FAILURE() << "connected";
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), DbError::Kind::ConnectionLost);
        EXPECT_FALSE(e.message().contains(QStringLiteral("S3cret"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("127.0.0.1"))) << e.message().toStdString();
    }
}

TEST(ServerConnection, UrlsNameTheServerWithoutThePassword)
{
    struct Case { const char *url, *shown; };
    const Case cases[] = {
        {"postgresql://ann:pw@host:5432/office", "postgresql://ann@host:5432/office"},
        {"postgresql://ann@host/office?password=pw&sslmode=require", "postgresql://ann@host/office?password=***&sslmode=require"},
        {"postgres://host/office", "postgres://host/office"},
    };
    for (const auto &k : cases) EXPECT_EQ(engine::redactedUrl(s(k.url)), s(k.shown)) << k.url;
}

// ------------------------------------------------------------- the dialect

TEST(Dialect, PlaceholdersAreNumberedOutsideLiteralsNamesAndComments)
{
    struct Case { const char *sql, *sqlite, *postgres; };
    const Case cases[] = {
        {"select * from t where a=? and b=?", "select * from t where a=? and b=?", "select * from t where a=$1 and b=$2"},
        {"select '?', \"a?\" from t where x=?", "select '?', \"a?\" from t where x=?", "select '?', \"a?\" from t where x=$1"},
        {"select 'it''s ?' where y=? -- why?\n and z=?", "select 'it''s ?' where y=? -- why?\n and z=?",
         "select 'it''s ?' where y=$1 -- why?\n and z=$2"},
        {"select \"q\"\"?\" /* ? */ , ?", "select \"q\"\"?\" /* ? */ , ?", "select \"q\"\"?\" /* ? */ , $1"},
        {"select 1", "select 1", "select 1"},
        {"where 名=? and '未完?", "where 名=? and '未完?", "where 名=$1 and '未完?"},
        {"select E'\\'?', $$ ? $$, $t$?$t$ /* /* ? */ ? */ where a=?", "select E'\\'?', $$ ? $$, $t$?$t$ /* /* ? */ ? */ where a=?",
         "select E'\\'?', $$ ? $$, $t$?$t$ /* /* ? */ ? */ where a=$1"},
    };
    const Dialect lite(Engine::SQLite), pg(Engine::PostgreSQL);
    for (const auto &k : cases) {
        EXPECT_EQ(lite.placeholders(QByteArray(k.sql)), QByteArray(k.sqlite)) << k.sql;
        EXPECT_EQ(pg.placeholders(QByteArray(k.sql)), QByteArray(k.postgres)) << k.sql;
    }
}
