// The policy-kind table against the schema, the data module and its lookups.
#include "policykind.h"
#include "connection.h"
#include "database.h"
#include "dataset.h"
#include "engines.h"

#include <gtest/gtest.h>

using namespace tolvaris;

namespace {
QString s(const char *utf8) { return QString::fromUtf8(utf8); }
} // namespace

// Every fact a window relies on, per kind, and that the table it names
// really has those columns with the right types.
TEST(PolicyKind, FactsPerKindMatchTheSchemaAndTheDataModule)
{
    struct Case {
        Kind kind;
        const char *policyKind, *table, *dataset, *kindColumn;
        int numberLength;
        const char *premium, *letter;
        int selector;
        const char *newItem;
    };
    const Case cases[] = {
        {Kind::Motor, "机动车辆保险", "车险投保单", "AdoChexian", "险种", 20, "保险费合计", "C", 1, "车险投保单"},
        {Kind::NonMotor, "非车险", "个贷投保单", "AdoGedai", "险种", 19, "保险费", "G", 0, "非车险投保单"},
        {Kind::Marine, "货物运输险", "水险投保单", "AdoShuixian", "险种名称", 19, "保费", "S", 2, "水险投保单"},
    };
    TDataModule1 dm;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.policyKind);
        const KindFacts &k = kindFacts(c.kind);
        EXPECT_EQ(k.kind, c.kind);
        EXPECT_EQ(k.policyKind, s(c.policyKind));
        EXPECT_EQ(k.table, s(c.table));
        EXPECT_EQ(k.datasetIn(dm).name(), s(c.dataset));
        EXPECT_EQ(tableOfStatement(k.datasetIn(dm).statement().text), k.table);
        EXPECT_EQ(k.numberLength, c.numberLength);
        EXPECT_EQ(k.cancelLetter, s(c.letter));
        EXPECT_EQ(k.selectorIndex, c.selector);
        EXPECT_EQ(k.newItemText, s(c.newItem));

        const TableDef &t = k.tableDef();
        const ColumnDef *kindCol = t.column(k.kindColumn);
        ASSERT_TRUE(kindCol);
        EXPECT_EQ(kindCol->name, s(c.kindColumn));
        EXPECT_EQ(kindCol->type, ColType::Text);
        const ColumnDef *premium = t.column(k.premiumColumn);
        ASSERT_TRUE(premium);
        EXPECT_EQ(premium->name, s(c.premium));
        EXPECT_EQ(premium->type, ColType::Currency);
        for (const char *col : {"保单号", "用户", "审核", "注销", "注销日期", "注销说明", "Flag"})
            EXPECT_TRUE(t.column(s(col))) << col;

        // Each way of finding the kind leads back to it.
        EXPECT_EQ(kindByLetter(s(c.letter)), &k);
        EXPECT_EQ(kindByPolicyKind(s(c.policyKind)), &k);
        EXPECT_EQ(kindByTable(s(c.table)), &k);
        EXPECT_EQ(kindBySelectorIndex(c.selector), &k);
    }
    for (const char *none : {"", "N", "M", "c", "CG"}) EXPECT_EQ(kindByLetter(s(none)), nullptr) << none;
    EXPECT_EQ(kindByPolicyKind(s("车险")), nullptr);
    EXPECT_EQ(kindByTable(s("khgx")), nullptr);
    EXPECT_EQ(kindBySelectorIndex(3), nullptr);
    EXPECT_EQ(kindBySelectorIndex(-1), nullptr);
}

// The number field's prefix keys: keypad keys only from the keypad, the
// arrows from either arrow block.
TEST(PolicyKind, PrefixKeys)
{
    struct Case {
        Kind kind;
        Qt::Key key;
        bool keypad;
        const char *prefix;
    };
    const Case cases[] = {
        {Kind::Motor, Qt::Key_Down, false, "21700002203010600"},
        {Kind::Motor, Qt::Key_Down, true, "21700002203010600"},
        {Kind::Motor, Qt::Key_Up, false, ""},
        {Kind::Marine, Qt::Key_Down, false, "217000022020206"},
        {Kind::Marine, Qt::Key_Asterisk, true, ""},
        {Kind::NonMotor, Qt::Key_Up, false, "2170000170135060"},
        {Kind::NonMotor, Qt::Key_Down, false, "2170000220135060"},
        {Kind::NonMotor, Qt::Key_Asterisk, true, "2171602830135050"},
        {Kind::NonMotor, Qt::Key_Minus, true, "2171602830121050"},
        {Kind::NonMotor, Qt::Key_Slash, true, "2170000220121050"},
        {Kind::NonMotor, Qt::Key_Plus, true, "2171602830135050"},
        {Kind::NonMotor, Qt::Key_Minus, false, ""},  // a typed "-" stays a "-"
        {Kind::NonMotor, Qt::Key_Plus, false, ""},
        {Kind::NonMotor, Qt::Key_2, true, ""},
    };
    for (const Case &c : cases) {
        const KindFacts &k = kindFacts(c.kind);
        EXPECT_EQ(k.prefixFor(c.key, c.keypad), s(c.prefix)) << k.policyKind.toStdString() << " key " << c.key;
    }
    // A prefix and the digits the user types after it make a whole number.
    EXPECT_EQ(kindFacts(Kind::Motor).prefixFor(Qt::Key_Down, false).size(), 17);
    EXPECT_EQ(kindFacts(Kind::Marine).prefixFor(Qt::Key_Down, false).size(), 15);
}

// The customer row a policy's save added: the newest one with the number
// and the kind, never one of another kind with the same number.
struct PolicyKindDb : tolvaris::test::EngineTest {};

TEST_P(PolicyKindDb, CompanionCustomerIsTheNewestRowOfNumberAndKind)
{
    Connection *c = &schemaDb();
    const QString n = s("2170000220135060001");
    const auto add = [&](const QString &number, const QString &kind) {
        c->exec(s("insert into khgx (baodanhao, xianzhong, 用户) values (?, ?, 'u')"), {number, kind});
        return c->lastInsertId();
    };
    add(n, kKindNonMotor);
    const qint64 newest = add(n, kKindNonMotor);
    const qint64 motor = add(n, kKindMotor);
    add(n + s("9"), kKindNonMotor);

    EXPECT_EQ(companionCustomerKey(*c, kindFacts(Kind::NonMotor), n).toLongLong(), newest);
    EXPECT_EQ(companionCustomerKey(*c, kindFacts(Kind::Motor), n).toLongLong(), motor);
    EXPECT_TRUE(companionCustomerKey(*c, kindFacts(Kind::Marine), n).isNull());
    EXPECT_TRUE(companionCustomerKey(*c, kindFacts(Kind::NonMotor), s("2170000220135060")).isNull());

    // The row itself, read by its key.
    Dataset row(QStringLiteral("khgxCompanion"));
    row.setConnection(c);
    row.reopen(customerRowStatement(companionCustomerKey(*c, kindFacts(Kind::Motor), n)));
    ASSERT_EQ(row.recordCount(), 1);
    EXPECT_EQ(row.value(s("ID")).toLongLong(), motor);
    EXPECT_EQ(row.text(s("xianzhong")), kKindMotor);
}

TOLVARIS_ON_EVERY_ENGINE(PolicyKindDb);
