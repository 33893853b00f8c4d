// The same statements on every engine: the schema the one declaration makes,
// values stored and read back exactly, errors as the program knows them,
// transactions with savepoints, the write lock, and the dialect's spelling.
#include "engines.h"

#include "engine/postgres/pgdriver.h"
#include "money.h"
#include "schema.h"
#include "unitofwork.h"
#include "values.h"

#include <QSet>
#include <limits>

using namespace tolvaris;
using tolvaris::test::EngineTest;

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

struct Engines : EngineTest {};

// A declared column's type as the engine's catalog names it.
QString expectedType(Engine e, ColType t)
{
    const bool text = t == ColType::Text || t == ColType::Memo || t == ColType::Date;
    if (e == Engine::SQLite) return text ? QStringLiteral("TEXT") : QStringLiteral("INTEGER");
    if (t == ColType::Date) return QStringLiteral("text");
    return text ? QStringLiteral("citext") : QStringLiteral("int8");
}

struct CatalogColumn {
    QString name, type;
    bool key = false;
};

std::vector<CatalogColumn> catalogColumns(Connection &c, Engine e, const QString &table)
{
    Query q(c, e == Engine::SQLite
                   ? QStringLiteral("select name, type, pk from pragma_table_info(?) order by cid")
                   : QStringLiteral("select c.column_name, c.udt_name, "
                                    "(select count(*) from information_schema.key_column_usage k "
                                    " where k.table_schema = c.table_schema and k.table_name = c.table_name "
                                    " and k.column_name = c.column_name) "
                                    "from information_schema.columns c where c.table_schema = current_schema() "
                                    "and c.table_name = ? order by c.ordinal_position"));
    q.bind(1, table);
    std::vector<CatalogColumn> out;
    while (q.step()) out.push_back({q.text(0), q.text(1), q.int64(2) != 0});
    return out;
}

// Each index of the table other than its key, as its comma-joined columns.
QSet<QString> catalogIndexes(Connection &c, Engine e, const QString &table)
{
    QSet<QString> present;
    if (e == Engine::SQLite) {
        Query il(c, QStringLiteral("select name from pragma_index_list(?) where origin='c'"));
        il.bind(1, table);
        while (il.step()) {
            Query ii(c, QStringLiteral("select name from pragma_index_info(?) order by seqno"));
            ii.bind(1, il.text(0));
            QStringList cols;
            while (ii.step()) cols << ii.text(0);
            present.insert(cols.join(QLatin1Char(',')));
        }
        return present;
    }
    Query q(c, QStringLiteral("select (select string_agg(a.attname, ',' order by k.o) "
                              "        from unnest(x.indkey) with ordinality k(n, o) "
                              "        join pg_attribute a on a.attrelid = x.indrelid and a.attnum = k.n) "
                              "from pg_index x join pg_class t on t.oid = x.indrelid "
                              "where t.relname = ? and t.relnamespace = current_schema()::regnamespace "
                              "and not x.indisprimary"));
    q.bind(1, table);
    while (q.step()) present.insert(q.text(0));
    return present;
}

} // namespace

TEST_P(Engines, SchemaFollowsTheDeclaration)
{
    Connection &c = schemaDb();
    EXPECT_EQ(c.userVersion(), kSchemaVersion);
    for (const auto &t : allTables()) {
        EXPECT_TRUE(c.hasTable(t.name)) << t.name.toStdString();
        const auto cols = catalogColumns(c, engine(), t.name);
        ASSERT_EQ(cols.size(), t.columns.size()) << t.name.toStdString();
        for (size_t i = 0; i < cols.size(); ++i) {
            const ColumnDef &col = t.columns[i];
            EXPECT_EQ(cols[i].name, col.name) << t.name.toStdString();
            EXPECT_EQ(cols[i].type, expectedType(engine(), col.type)) << t.name.toStdString() << "." << col.name.toStdString();
            EXPECT_EQ(cols[i].key, col.type == ColType::AutoNumber) << col.name.toStdString();
        }
        QStringList names;
        for (const auto &col : cols) names << col.name;
        EXPECT_EQ(c.tableColumns(t.name), names) << t.name.toStdString();
        QSet<QString> declared;
        for (const QString &idx : t.indexes) {
            QStringList parts = idx.split(QLatin1Char(','));
            for (auto &p : parts) p = p.trimmed();
            declared.insert(parts.join(QLatin1Char(',')));
        }
        EXPECT_EQ(catalogIndexes(c, engine(), t.name), declared) << t.name.toStdString();
    }
    EXPECT_FALSE(c.hasTable(QStringLiteral("nosuch")));
}

TEST_P(Engines, NewRowsTakeKeysAndDefaultsFromTheDatabase)
{
    Connection &c = schemaDb();
    for (const QString &t : {kMotorTable, kMarineTable, kNonMotorTable}) {
        qint64 previous = 0;
        for (int i = 0; i < 2; ++i) {
            c.exec(QStringLiteral("insert into %1 default values").arg(quoteIdent(t)));
            const qint64 id = c.lastInsertId();
            EXPECT_GT(id, previous) << t.toStdString();
            previous = id;
            Query q(c, QStringLiteral("select \"Flag\", \"注销\" from %1 where id=?").arg(quoteIdent(t)));
            q.bind(1, id);
            ASSERT_TRUE(q.step()) << t.toStdString();
            for (int col = 0; col < 2; ++col) {
                EXPECT_EQ(q.columnKind(col), StoredValue::Integer) << t.toStdString();
                EXPECT_EQ(q.int64(col), 0) << t.toStdString();
            }
        }
    }
}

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

TEST_P(Engines, AWriterShutsOutASecondOneUntilItEnds)
{
    Connection &c = schemaDb();
    auto other = openAnother();
    if (!other) GTEST_SKIP() << "a memory database has no second connection (the file case is in UnitOfWorkLocking)";
    other->setBusyTimeout(1);
    {
        UnitOfWork w(c);
        try {
            UnitOfWork second(*other);
            ADD_FAILURE() << "the second writer got the lock";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.isBusy()) << e.message().toStdString();
            EXPECT_EQ(e.message(), kDatabaseBusyText);
        }
        EXPECT_FALSE(other->inTransaction());
        c.exec(QStringLiteral("insert into khlb (name) values ('a')"));
        w.commit();
    }
    UnitOfWork second(*other);
    other->exec(QStringLiteral("insert into khlb (name) values ('b')"));
    second.commit();
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from khlb")).toLongLong(), 2);
}

TOLVARIS_ON_EVERY_ENGINE(Engines);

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

TEST(ServerConnection, AConnectionTheServerEndsReportsItself)
{
    const QString url = qEnvironmentVariable("TOLVARIS_TEST_PG_URL");
    if (url.isEmpty()) GTEST_SKIP() << "no PostgreSQL server: TOLVARIS_TEST_PG_URL is not set";
    auto victim = Connection::openServer(url);
    auto admin = Connection::openServer(url);
    const qint64 pid = victim->scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
    admin->exec(QStringLiteral("select pg_terminate_backend(?)"), {pid});
    try {
        victim->scalar(QStringLiteral("select 1"));
        ADD_FAILURE() << "the ended connection still answered";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.message().toStdString();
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
    };
    const Dialect lite(Engine::SQLite), pg(Engine::PostgreSQL);
    for (const auto &k : cases) {
        EXPECT_EQ(lite.placeholders(QByteArray(k.sql)), QByteArray(k.sqlite)) << k.sql;
        EXPECT_EQ(pg.placeholders(QByteArray(k.sql)), QByteArray(k.postgres)) << k.sql;
    }
}
