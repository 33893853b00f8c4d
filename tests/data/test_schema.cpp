// The created database matches the one schema declaration, on every engine.
#include "database.h"
#include "engines.h"
#include "schema.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace tolvaris;

namespace {

// The engine comes from the test parameter set by TOLVARIS_ON_EVERY_ENGINE, and schemaDb() hands
// over a connection whose database holds the declared schema.
struct SchemaDb : tolvaris::test::EngineTest {};

// A declared column's type as the engine's catalog names it.
QString expectedType(Engine e, ColType t)
{
    // SQLite gets only TEXT or INTEGER, with dates as TEXT. PostgreSQL stores Text and Memo as
    // citext, so they compare without case, but Date as plain text, and every other type as int8.
    const bool text = t == ColType::Text || t == ColType::Memo || t == ColType::Date;
    if (e == Engine::SQLite) return text ? QStringLiteral("TEXT") : QStringLiteral("INTEGER");
    if (t == ColType::Date) return QStringLiteral("text");
    return text ? QStringLiteral("citext") : QStringLiteral("int8");
}

struct CatalogColumn {
    QString name, type;
    // Set when the catalog reports the column as part of a key.
    bool key = false;
};

std::vector<CatalogColumn> catalogColumns(Connection &c, Engine e, const QString &table)
{
    // Rows are ordered by position so they line up with the declared column list. SQLite's pk is
    // nonzero for primary-key columns. On PostgreSQL the count covers every key_column_usage
    // entry, so a column in any constraint of that view reads as a key.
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
        // Origin 'c' keeps only indexes made by CREATE INDEX, leaving out those SQLite makes for
        // primary keys and unique constraints.
        Query il(c, QStringLiteral("select name from pragma_index_list(?) where origin='c'"));
        il.bind(1, table);
        while (il.step()) {
            // Each index is read with its own query and its columns are joined in seqno order, so
            // an index on a then b reads "a,b".
            Query ii(c, QStringLiteral("select name from pragma_index_info(?) order by seqno"));
            ii.bind(1, il.text(0));
            QStringList cols;
            while (ii.step()) cols << ii.text(0);
            present.insert(cols.join(QLatin1Char(',')));
        }
        return present;
    }
    // indkey lists the indexed column numbers; unnest with ordinality keeps their order for
    // string_agg, and pg_attribute turns them into names. The primary-key index is excluded,
    // matching the SQLite branch, and only the current schema's table is looked at.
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

TEST(Schema, DeclaresEveryTable)
{
    QSet<QString> names;
    // Set equality fails on a missing table and on an unexpected one alike.
    for (const auto &t : allTables()) names.insert(t.name);
    const QSet<QString> expected = {
        QStringLiteral("admin"), QStringLiteral("khgx"), QStringLiteral("khlb"), QStringLiteral("khly"),
        QStringLiteral("ywly"), QStringLiteral("hylb"), QStringLiteral("dkyh"), QStringLiteral("bdlb"),
        QStringLiteral("rizhi"), QStringLiteral("rizhileibie"), QStringLiteral("alert"), QStringLiteral("alertset"),
        kMotorTable, kMarineTable, kNonMotorTable};
    EXPECT_EQ(names, expected);
    // Statements spell tables and columns in any case.
    ASSERT_NE(findTable(QStringLiteral("Alert")), nullptr);
    EXPECT_NE(findTable(QStringLiteral("KHGX"))->column(QStringLiteral("id")), nullptr);
    EXPECT_EQ(findTable(QStringLiteral("nosuch")), nullptr);
}

TEST(Schema, ColumnTypesOfNote)
{
    // Columns whose type decides what can be stored or how it reads.
    struct Case { const QString table; const char *column; ColType type; };
    const Case cases[] = {
        {kMotorTable, "后排保险费", ColType::Integer},
        {kMotorTable, "利润", ColType::Integer},
        {kMotorTable, "Flag", ColType::Integer},
        {kMotorTable, "注销", ColType::YesNo},
        {kMotorTable, "注销日期", ColType::Text},
        {kMotorTable, "保险费合计", ColType::Currency},
        {kMotorTable, "保险止期", ColType::Date},
        {kMarineTable, "发票未出", ColType::YesNo},
        {kNonMotorTable, "佣金", ColType::Text},
        {kNonMotorTable, "自留", ColType::Text},
        {kNonMotorTable, "公司退费", ColType::Currency},
        {kNonMotorTable, "收费日期", ColType::Date},
        {QStringLiteral("khgx"), "sdkh", ColType::YesNo},
        {QStringLiteral("khgx"), "bz", ColType::Memo},
        {QStringLiteral("khgx"), "ID", ColType::AutoNumber},
        {QStringLiteral("rizhi"), "xinqing", ColType::Integer},
        {QStringLiteral("rizhi"), "neirong", ColType::Memo},
        {QStringLiteral("alert"), "AlertDate", ColType::Date},
    };
    for (const auto &c : cases) {
        const ColumnDef *col = findTable(c.table)->column(QString::fromUtf8(c.column));
        ASSERT_NE(col, nullptr) << c.column;
        EXPECT_EQ(col->type, c.type) << c.column;
    }
    // Every table must have an AutoNumber key, and Text columns must have a length of 50 unless
    // exempted below.
    for (const auto &t : allTables()) {
        EXPECT_EQ(t.key().type, ColType::AutoNumber) << t.name.toStdString();
        for (const auto &col : t.columns) {
            // alert has its own lengths; admin.pass keeps a password hash.
            const bool own = t.name == QLatin1String("alert")
                || (t.name == QLatin1String("admin") && col.name == QLatin1String("pass"));
            if (col.type == ColType::Text && !own) {
                EXPECT_EQ(col.length, 50) << t.name.toStdString() << "." << col.name.toStdString();
            }
        }
    }
}

TEST_P(SchemaDb, SchemaFollowsTheDeclaration)
{
    Connection &c = schemaDb();
    // The stored schema version must equal the one the code declares.
    EXPECT_EQ(c.userVersion(), kSchemaVersion);
    for (const auto &t : allTables()) {
        EXPECT_TRUE(c.hasTable(t.name)) << t.name.toStdString();
        const auto cols = catalogColumns(c, engine(), t.name);
        // Asserted rather than expected, so the indexed loop below never reads past either list.
        ASSERT_EQ(cols.size(), t.columns.size()) << t.name.toStdString();
        for (size_t i = 0; i < cols.size(); ++i) {
            const ColumnDef &col = t.columns[i];
            EXPECT_EQ(cols[i].name, col.name) << t.name.toStdString();
            EXPECT_EQ(cols[i].type, expectedType(engine(), col.type)) << t.name.toStdString() << "." << col.name.toStdString();
            // Only the AutoNumber column may be reported as a key, so a composite or stray key
            // fails here.
            EXPECT_EQ(cols[i].key, col.type == ColType::AutoNumber) << col.name.toStdString();
        }
        QStringList names;
        for (const auto &col : cols) names << col.name;
        // Connection::tableColumns must list the same names in the catalog's order.
        EXPECT_EQ(c.tableColumns(t.name), names) << t.name.toStdString();
        QSet<QString> declared;
        // Declared index strings may carry spaces after commas; trimming each part turns "a, b"
        // into "a,b", the form catalogIndexes returns.
        for (const QString &idx : t.indexes) {
            QStringList parts = idx.split(QLatin1Char(','));
            for (auto &p : parts) p = p.trimmed();
            declared.insert(parts.join(QLatin1Char(',')));
        }
        EXPECT_EQ(catalogIndexes(c, engine(), t.name), declared) << t.name.toStdString();
    }
    EXPECT_FALSE(c.hasTable(QStringLiteral("nosuch")));
}

TEST_P(SchemaDb, NewRowsTakeKeysAndDefaultsFromTheDatabase)
{
    Connection &c = schemaDb();
    for (const QString &t : {kMotorTable, kMarineTable, kNonMotorTable}) {
        qint64 previous = 0;
        for (int i = 0; i < 2; ++i) {
            // Two default-value inserts per policy table show that the database generates the key
            // and that it grows. They also show that Flag and the other selected column both read
            // back as a stored integer 0 rather than null or text.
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

// Runs every TEST_P of SchemaDb once per engine.
TOLVARIS_ON_EVERY_ENGINE(SchemaDb);
