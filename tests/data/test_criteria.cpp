// Typed criteria and the select builder.
#include "criteria.h"
#include "database.h"
#include "dataset.h"
#include "engines.h"
#include "values.h"

#include <gtest/gtest.h>

using namespace tolvaris;

namespace {

// Reads a narrow literal as UTF-8, so the Chinese table, column and message texts compare equal to
// what the builder produces.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// Bound values with their kind: "i:" whole numbers, "t:" texts, "-" NULL.
QString tagged(const QVariantList &params)
{
    // Example: {10000000, "O'Brien", null} gives "i:10000000|t:O'Brien|-". Int and LongLong both
    // read as whole numbers; every other type, date strings included, shows as text.
    QStringList out;
    for (const QVariant &v : params) {
        if (v.isNull()) out << QStringLiteral("-");
        else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) out << QStringLiteral("i:") + v.toString();
        else out << QStringLiteral("t:") + v.toString();
    }
    return out.join(QLatin1Char('|'));
}

// Fragment expects the condition text and bound values, Refused a ValueError carrying the message,
// Misuse a std::logic_error.
enum class Outcome { Fragment, Refused, Misuse };

} // namespace

// condition() picks its SQL by match kind and by the column's kind. It binds typed values, refuses
// unreadable input with a user message, and throws logic_error for a match the column cannot take.
TEST(Criteria, ConditionPerMatchAndKindOfColumn)
{
    struct Case {
        Match match;
        const char *table, *column, *text, *to;
        Outcome outcome;
        const char *fragment;  // or the refusal message
        const char *params;
    };
    // Short aliases keep each case on one line.
    const Match Eq = Match::Equals, Has = Match::Contains, Done = Match::NotZero, Open = Match::ZeroOrNull,
                Day = Match::DateEquals, Span = Match::DateBetween;
    const auto F = Outcome::Fragment, R = Outcome::Refused, M = Outcome::Misuse;
    // Traced from the rows: Contains wraps the text in % and escapes % and _ with a backslash, so
    // "5%_" binds "%5\%\_%". Amounts bind at ten thousand stored units per unit: 1000 gives
    // 10000000 and " -12.5 " gives -125000. A thousands comma is accepted, but "1,5" is refused.
    // Equals 0 on an amount becomes zero-or-null with no bound value.
    const Case cases[] = {
        // text
        {Eq, "车险投保单", "被保险人", "O'Brien", "", F, "\"被保险人\"=?", "t:O'Brien"},
        {Eq, "车险投保单", "被保险人", "", "", F, "\"被保险人\"=?", "t:"},
        {Has, "车险投保单", "被保险人", "5%_", "", F, "\"被保险人\" like ? escape '\\'", "t:%5\\%\\_%"},
        {Done, "车险投保单", "被保险人", "", "", M, "", ""},
        // an amount kept as text (non-motor 自留) is compared as text
        {Eq, "个贷投保单", "自留", "100", "", F, "\"自留\"=?", "t:100"},
        // amounts: bound in stored units; an empty amount is NULL
        {Eq, "车险投保单", "保险费合计", "1000", "", F, "\"保险费合计\"=?", "i:10000000"},
        {Eq, "车险投保单", "保险费合计", " -12.5 ", "", F, "\"保险费合计\"=?", "i:-125000"},
        {Eq, "车险投保单", "保险费合计", "0", "", F, "(\"保险费合计\"=0 or \"保险费合计\" is null)", ""},
        {Eq, "车险投保单", "保险费合计", "1,000", "", F, "\"保险费合计\"=?", "i:10000000"},
        {Eq, "车险投保单", "保险费合计", "1,5", "", R, "保险费合计：“1,5”不是有效的金额，无法查询。", ""},
        {Eq, "车险投保单", "保险费合计", "abc", "", R, "保险费合计：“abc”不是有效的金额，无法查询。", ""},
        {Has, "车险投保单", "保险费合计", "1", "", M, "", ""},
        {Done, "车险投保单", "实收保费", "", "", F, "\"实收保费\"<>0", ""},
        {Open, "车险投保单", "实收保费", "", "", F, "(\"实收保费\"=0 or \"实收保费\" is null)", ""},
        // whole numbers
        {Eq, "车险投保单", "利润", "12", "", F, "\"利润\"=?", "i:12"},
        {Eq, "车险投保单", "利润", "1.5", "", R, "利润：“1.5”不是整数，无法查询。", ""},
        {Done, "车险投保单", "利润", "", "", F, "\"利润\"<>0", ""},
        // yes/no
        {Eq, "车险投保单", "注销", "1", "", F, "\"注销\"=?", "i:1"},
        // dates in date columns, and dates kept as text
        {Eq, "车险投保单", "保险起期", "2024-02-29", "", F, "\"保险起期\"=?", "t:2024-02-29"},
        {Eq, "车险投保单", "保险起期", "2023-02-29", "", R, "保险起期：“2023-02-29”不是有效的日期，无法查询。", ""},
        {Day, "车险投保单", "保险起期", "", "", F, "\"保险起期\"=?", "t:1899-12-30"},
        {Day, "车险投保单", "保险起期", "2024/3/1", "", F, "\"保险起期\"=?", "t:2024-03-01"},
        {Day, "车险投保单", "保险起期", "2024-1", "", R, "保险起期：“2024-1”不是有效的日期，无法查询。", ""},
        {Day, "车险投保单", "注销日期", "2024-03-01", "", F, "\"注销日期\"=?", "t:2024-03-01"},
        {Day, "车险投保单", "保险费合计", "2024-03-01", "", M, "", ""},
        {Span, "车险投保单", "出单日期", "2024-01-01", "2024-03-31", F, "\"出单日期\" between ? and ?",
         "t:2024-01-01|t:2024-03-31"},
        {Span, "车险投保单", "出单日期", "2024-01-01", "", R, "出单日期：“”不是有效的日期，无法查询。", ""},
        {Span, "车险投保单", "出单日期", "2024-13-01", "2024-03-31", R, "出单日期：“2024-13-01”不是有效的日期，无法查询。", ""},
        {Span, "车险投保单", "利润", "2024-01-01", "2024-03-31", M, "", ""},
        // a column the table lacks
        {Eq, "车险投保单", "保险费", "1", "", M, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column + " \"" + c.text + "\"");
        const TableDef &t = *findTable(s(c.table));
        // Without a field name of its own the message names the column.
        auto run = [&] { return condition(t, s(c.column), c.match, {}, s(c.text), s(c.to)); };
        // In Refused, reaching ADD_FAILURE means nothing was thrown. An exception of any other
        // type escapes the catch and fails the test.
        switch (c.outcome) {
        case Outcome::Fragment: {
            const Condition got = run();
            EXPECT_EQ(got.text, s(c.fragment));
            EXPECT_EQ(tagged(got.params), s(c.params));
            break;
        }
        case Outcome::Refused:
            try {
                run();
                ADD_FAILURE() << "not refused";
            } catch (const ValueError &e) {
                EXPECT_EQ(e.message(), s(c.fragment));
            }
            break;
        // Misuse covers NotZero on text, Contains on an amount, DateEquals on an amount,
        // DateBetween on a whole number, and a column the table lacks.
        case Outcome::Misuse: EXPECT_THROW(run(), std::logic_error); break;
        }
    }
}

// A Criterion maps one field to a column per table. appliesTo is true exactly when Select::where
// adds a condition, and a table with no entry, or input that does not apply, leaves the select
// unnarrowed.
TEST(Criteria, ACriterionReadsItsOwnColumnPerTable)
{
    const QString motor = kMotorTable, marine = kMarineTable, nonMotor = kNonMotorTable;
    // The same input 1000 binds 10000000 against 保险费, 保险费合计 or 保费, depending on the table.
    const Criterion premium{s("保险费"), {{nonMotor, s("保险费")}, {motor, s("保险费合计")}, {marine, s("保费")}}};
    // Only the non-motor entry lists Contains as a second match, so the fuzzy flag in the input
    // turns to like there alone; the motor entry stays Equals.
    const Criterion number{s("保单号"),
                           {{nonMotor, s("保单号"), Match::Equals, Match::Contains}, {motor, s("保单号")}, {marine, s("保单号")}}};
    // The third argument maps choice texts to match kinds: 已收 to NotZero, 未收 to ZeroOrNull. With
    // no marine entry, 已收 narrows nothing there.
    const Criterion received{s("实收保费"),
                             {{nonMotor, s("实收保费")}, {motor, s("实收保费")}},
                             {{s("已收"), Match::NotZero}, {s("未收"), Match::ZeroOrNull}}};
    // The trailing true makes empty input still narrow: vehicleKind binds "" and the motor
    // startDate binds 1899-12-30, while entries without it skip empty input, as premium and the
    // non-motor startDate show.
    const Criterion vehicleKind{s("车辆种类"), {{motor, s("车辆种类"), Match::Equals, {}, true}}};
    const Criterion startDate{s("保险起期"),
                              {{nonMotor, s("保险期限"), Match::DateEquals}, {motor, s("保险起期"), Match::DateEquals, {}, true}}};
    // With an empty end, DateBetween makes the criterion not apply here, where condition() called
    // directly refuses it.
    const Criterion issued{s("出单日期按时间段"), {{motor, s("出单日期"), Match::DateBetween}}};

    struct Case {
        const Criterion *criterion;
        QString table;
        CriterionInput in;
        const char *where;   // "" when the criterion does not narrow the table
        const char *params;
    };
    const Case cases[] = {
        {&premium, nonMotor, {s("1000")}, "\"保险费\"=?", "i:10000000"},
        {&premium, motor, {s("1000")}, "\"保险费合计\"=?", "i:10000000"},
        {&premium, marine, {s("1000")}, "\"保费\"=?", "i:10000000"},
        {&premium, motor, {s("")}, "", ""},
        {&number, nonMotor, {s("2170"), {}, true}, "\"保单号\" like ? escape '\\'", "t:%2170%"},
        {&number, nonMotor, {s("2170")}, "\"保单号\"=?", "t:2170"},
        {&number, motor, {s("2170"), {}, true}, "\"保单号\"=?", "t:2170"},  // 模糊 has no effect here
        {&received, motor, {s("已收")}, "\"实收保费\"<>0", ""},
        {&received, nonMotor, {s("未收")}, "(\"实收保费\"=0 or \"实收保费\" is null)", ""},
        {&received, motor, {s("")}, "", ""},
        {&received, marine, {s("已收")}, "", ""},
        {&vehicleKind, motor, {s("")}, "\"车辆种类\"=?", "t:"},
        {&vehicleKind, nonMotor, {s("个人车辆")}, "", ""},
        {&startDate, motor, {s("")}, "\"保险起期\"=?", "t:1899-12-30"},
        {&startDate, nonMotor, {s("")}, "", ""},
        {&startDate, nonMotor, {s("2024-03-01")}, "\"保险期限\"=?", "t:2024-03-01"},
        {&issued, motor, {s("2024-01-01"), s("")}, "", ""},
        {&issued, motor, {s("2024-01-01"), s("2024-01-31")}, "\"出单日期\" between ? and ?", "t:2024-01-01|t:2024-01-31"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.criterion->field + QLatin1Char(' ') + c.table + QStringLiteral(" \"") + c.in.text + QLatin1Char('"')).toStdString());
        // *c.where != 0 is true for a non-empty expected fragment, tying appliesTo to whether a
        // where clause appears.
        EXPECT_EQ(c.criterion->appliesTo(c.table, c.in), *c.where != 0);
        const Statement st = Select(c.table).where(*c.criterion, c.in).statement();
        const QString head = QStringLiteral("select * from ") + c.table;
        // Every select ends with an order by "id", even when no other order is asked for.
        const QString order = QStringLiteral(" order by \"id\"");
        EXPECT_EQ(st.text, (*c.where ? head + QStringLiteral(" where ") + s(c.where) : head) + order);
        EXPECT_EQ(tagged(st.params), s(c.params));
    }
}

TEST(Criteria, SelectComposesConditionsRightsAndOrder)
{
    // The rights string "0" makes an ordinary user, "1" an advanced one.
    AppState ordinary, advanced;
    ordinary.logIn(s("O'Brien"), QStringLiteral("0"));
    advanced.logIn(s("老板"), QStringLiteral("1"));

    // Conditions join with "and" in the order added. rights appends the owner condition last, and
    // only for an ordinary user. orderBy with true sorts descending, and the id column follows as
    // a tiebreaker.
    auto query = [](const AppState &st) {
        return Select(kMotorTable)
            .where(QStringLiteral("被保险人"), Match::Contains, s("张"))
            .where(QStringLiteral("实收保费"), Match::ZeroOrNull)
            .rights(st)
            .orderBy(s("保单号"), true)
            .statement();
    };
    EXPECT_EQ(query(ordinary),
              Statement(s(R"(select * from 车险投保单 where "被保险人" like ? escape '\' and ("实收保费"=0 or "实收保费" is null) )"
                          R"(and "用户"=? order by "保单号" desc, "id")"),
                        {s("%张%"), s("O'Brien")}));
    EXPECT_EQ(query(advanced),
              Statement(s(R"(select * from 车险投保单 where "被保险人" like ? escape '\' and ("实收保费"=0 or "实收保费" is null) )"
                          R"(order by "保单号" desc, "id")"),
                        {s("%张%")}));
    // The user's own rows whatever his rights; none of a table without owners.
    EXPECT_EQ(Select(s("khgx")).ownedBy(s("老板")).statement(),
              Statement(s(R"(select * from khgx where "用户"=? order by "ID")"), {s("老板")}));
    // ownedBy on khgx orders by "ID" as that table spells it; on khlb, like a select over an
    // unknown table, it throws at once.
    EXPECT_THROW(Select(s("khlb")).ownedBy(s("老板")), std::logic_error);
    EXPECT_THROW(Select(s("没有的表")), std::logic_error);

    // A head spelled as the window spells it keeps its spelling.
    EXPECT_EQ(Select::spelled(s("Select * from ywly")).rights(ordinary).statement(),
              Statement(s(R"(Select * from ywly where "用户"=? order by "id")"), {s("O'Brien")}));
    EXPECT_EQ(Select::spelled(s("Select * from ywly")).rights(advanced).statement(),
              Statement(s(R"(Select * from ywly order by "id")")));
    // spelled accepts only a bare "select * from" head over a known table. A where clause, a
    // column list or an unknown table is refused.
    for (const char *bad : {"select * from ywly where 用户='x'", "select title from ywly", "select * from 没有的表"})
        EXPECT_THROW(Select::spelled(s(bad)), std::logic_error) << bad;
}

// Against stored rows: typed values find what the editors stored, and an
// ordinary user's "outstanding" does not admit other users' rows.
struct CriteriaDb : tolvaris::test::EngineTest {};

TEST_P(CriteriaDb, BoundValuesFindStoredRows)
{
    Connection *c = &schemaDb();
    // Premium and received are given in stored units, so 10000000 is what typed input 1000 binds.
    struct Row { const char *number, *user; QVariant premium, received; const char *issued; };
    const Row rows[] = {
        {"A", "alice", qint64(10000000), qint64(5000000), "2024-01-01"},
        {"B", "alice", QVariant(), QVariant(), "2024-01-31"},
        {"C", "alice", qint64(0), qint64(0), "2024-02-01"},
        {"D", "bob", qint64(10000000), QVariant(), "2024-01-15"},
    };
    for (const auto &r : rows)
        c->exec(s("insert into 车险投保单 (保单号, 用户, 保险费合计, 实收保费, 出单日期) values (?, ?, ?, ?, ?)"),
                {s(r.number), s(r.user), r.premium, r.received, s(r.issued)});
    AppState alice;
    alice.logIn(s("alice"), QStringLiteral("0"));
    // Each Select runs as a subquery, and the numbers it matches are joined with no separator,
    // e.g. "AD". No match yields NULL, which toString turns into the empty string.
    auto numbers = [&](const Select &q) {
        const Statement st = q.statement();
        const QString concat = engine() == Engine::SQLite ? QStringLiteral("group_concat(保单号, '')")
                                                           : QStringLiteral("string_agg(保单号, '' order by 保单号)");
        return c->scalar(QStringLiteral("select %1 from (%2) as found").arg(concat, st.text), st.params)
            .toString();
    };
    struct Case { const char *column; Match match; const char *text, *to; bool own; const char *found; };
    // Equals 0 finds B's NULL and C's 0. ZeroOrNull with alice's rights drops D, which is bob's.
    // DateBetween includes both ends, so B on 2024-01-31 is found.
    const Case cases[] = {
        {"保险费合计", Match::Equals, "1000", "", false, "AD"},
        {"保险费合计", Match::Equals, "1000.00", "", true, "A"},
        {"保险费合计", Match::Equals, "0", "", false, "BC"},
        {"实收保费", Match::NotZero, "", "", false, "A"},
        {"实收保费", Match::ZeroOrNull, "", "", false, "BCD"},
        {"实收保费", Match::ZeroOrNull, "", "", true, "BC"},
        {"出单日期", Match::DateBetween, "2024-01-01", "2024-01-31", false, "ABD"},
        {"出单日期", Match::DateEquals, "2024-02-01", "", false, "C"},
        // Letter case is ignored; the pattern's own characters are plain.
        {"保单号", Match::Contains, "a", "", false, "A"},
        {"保单号", Match::Contains, "%", "", false, ""},
        {"保单号", Match::Contains, "_", "", false, ""},
    };
    for (const auto &k : cases) {
        Select q(kMotorTable);
        q.where(s(k.column), k.match, s(k.text), s(k.to));
        if (k.own) q.rights(alice);
        EXPECT_EQ(numbers(q), s(k.found)) << k.column << " " << k.text << (k.own ? " (alice)" : "");
    }

    // A value that cannot be stored is refused before the dataset is touched.
    Dataset d(QStringLiteral("AdoChexian"));
    d.setConnection(c);
    d.reopen(Select(kMotorTable).statement());
    ASSERT_EQ(d.recordCount(), 4);
    const Criterion premium{s("保险费"), {{kMotorTable, s("保险费合计")}}};
    try {
        // where() throws while the argument is built, so reopen is never called and the dataset
        // keeps its state.
        d.reopen(Select(kMotorTable).where(premium, s("十元")).statement());
        ADD_FAILURE() << "not refused";
    } catch (const ValueError &e) {
        EXPECT_EQ(e.message(), s("保险费：“十元”不是有效的金额，无法查询。"));
    }
    EXPECT_TRUE(d.isActive());
    EXPECT_EQ(d.recordCount(), 4);
    EXPECT_EQ(d.statement(), Select(kMotorTable).statement());
}

// Rows come in the order they were stored, after the order asked for, on
// every engine: a server returns a row updated in place after the others
// unless told otherwise.
TEST_P(CriteriaDb, RowsComeInTheirStoredOrderAfterAnUpdate)
{
    Connection &c = schemaDb();
    for (const char *row : {"A|甲", "B|乙", "C|甲", "D|乙"})
        c.exec(s("insert into 车险投保单 (保单号, 被保险人) values (?, ?)"),
               {s(row).section(u'|', 0, 0), s(row).section(u'|', 1, 1)});
    // Updating A and B in place would move them after C and D on a server without an explicit
    // order; the expected ABCD relies on the id tiebreak.
    c.exec(s("update 车险投保单 set 备注='x' where 保单号 in ('A', 'B')"));
    Dataset d(QStringLiteral("AdoChexian"));
    d.setConnection(&c);
    auto numbers = [&](const Select &q) {
        d.reopen(q.statement());
        QStringList out;
        for (int r = 0; r < d.recordCount(); ++r) out << d.displayText(r, d.columnIndex(s("保单号")));
        return out.join(QString());
    };
    EXPECT_EQ(numbers(Select(kMotorTable)), s("ABCD"));
    EXPECT_EQ(numbers(Select(kMotorTable).where(s("被保险人"), Match::Equals, s("乙"))), s("BD"));
    // Chinese text by code point, as a file orders it: 乙 (U+4E59) before 甲 (U+7532).
    EXPECT_EQ(numbers(Select(kMotorTable).orderBy(s("被保险人"))), s("BDAC"));
    // Descending reverses only the name order; within each name the id still ascends, so A comes
    // before C and B before D.
    EXPECT_EQ(numbers(Select(kMotorTable).orderBy(s("被保险人"), true)), s("ACBD"));
}

// A quoted column the table does not have is an error on every engine,
// never a text that compares unequal (as SQLite reads it unless told not to).
TEST_P(CriteriaDb, AConditionOnAColumnTheTableLacksFails)
{
    Connection &c = schemaDb();
    c.exec(s("insert into 车险投保单 (保单号, 实收保费) values ('A', 0)"));
    // After the rename, the builder's quoted "实收保费" names no column, and the statement must fail
    // on execution rather than compare a literal text.
    c.exec(s("alter table 车险投保单 rename column 实收保费 to 实收"));
    const Statement st = Select(kMotorTable).where(s("实收保费"), Match::ZeroOrNull).statement();
    EXPECT_THROW(c.scalar(st.text, st.params), DbError);
}

TOLVARIS_ON_EVERY_ENGINE(CriteriaDb);
