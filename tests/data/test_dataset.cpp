// Datasets: statement, navigation, edit/append/post/cancel/remove against the
// table, RecID, codecs on fields, the signals a grid follows, big rows; on
// every engine.
#include "dataset.h"
#include "database.h"
#include "engines.h"
#include "unitofwork.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tolvaris;

namespace {

// Tests Dataset against each database engine through a parameterised fixture: statements, cursor
// moves and their ends, edit, append, post, cancel and remove, the RecID column, typed field
// codecs, the layout stamp, very large rows and report datasets with no table. The fixture gives
// each test a fresh schema and one dataset on the engine's connection, and records every row
// signal in a log. Helpers seed the admin table, read names back both from the table and from the
// held rows, and read stored cells of 个贷投保单 by id. Tests compare these views to prove that writes
// reach the table only on post and that held rows match it afterwards.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }
std::string joined(const QStringList &l) { return l.join(QLatin1Char('|')).toStdString(); }

struct DatasetTest : tolvaris::test::EngineTest {
    // Alias for the engine connection held by the base fixture, so tests can write c-> for direct
    // SQL that bypasses the dataset.
    std::unique_ptr<Connection> &c = db_;
    // A member, so gtest builds a new Dataset for each test and no rows, state or statement carry
    // over between tests.
    Dataset d{QStringLiteral("d")};
    QStringList log;  // signals as "kind row count", count = recordCount() when it fired

    void SetUp() override
    {
        EngineTest::SetUp();
        // A skipped engine or a failed base setup leaves no connection to build the schema on, so
        // the rest of setup must not run.
        if (IsSkipped() || HasFatalFailure()) return;
        createSchema(*c);
        d.setConnection(c.get());
        // Each call returns a slot bound to one kind label; the label is a string literal, so the
        // captured pointer outlives every connection.
        auto rec = [this](const char *kind) {
            return [this, kind](int row) { log << QStringLiteral("%1 %2 %3").arg(s(kind)).arg(row).arg(d.recordCount()); };
        };
        QObject::connect(&d, &Dataset::rowInserted, rec("ins"));
        QObject::connect(&d, &Dataset::rowChanged, rec("chg"));
        QObject::connect(&d, &Dataset::rowRemoved, rec("rem"));
        QObject::connect(&d, &Dataset::currentRowChanged, rec("cur"));
    }

    // Inserts one admin row per name with fixed pass 'p' and quanxian '0'; the name is bound, so
    // quotes in it need no escaping.
    void users(const QStringList &names)
    {
        for (const auto &n : names)
            c->exec(QStringLiteral("insert into admin (name, pass, quanxian) values (?, 'p', '0')"), {n});
    }
    // The log is cleared after the reopen so that tests see only the signals from their own
    // actions, not those from loading.
    void openUsers(const QStringList &names)
    {
        users(names);
        d.reopen(Statement("select * from admin order by id"));
        log.clear();
    }
    // Reads the table itself rather than the dataset, which is how tests prove that a write
    // reached the database, or did not.
    QStringList namesInTable() const
    {
        Query q(*c, QStringLiteral("select name from admin order by id"));
        QStringList out;
        while (q.step()) out << q.text(0);
        return out;
    }
    // Reads the rows the dataset holds, column by position, in its current row order.
    QStringList namesInDataset() const
    {
        QStringList out;
        const int col = d.columnIndex(QStringLiteral("name"));
        for (int r = 0; r < d.recordCount(); ++r) out << d.cell(r, col).toString();
        return out;
    }
    void TearDown() override
    {
        // Closes the dataset before the base teardown, while the connection it was given is still
        // held by db_.
        d.close();
        EngineTest::TearDown();
    }
    // The column name is spliced into the SQL text and not bound, hence quoteIdent; the id is
    // bound.
    QVariant stored(const char *column, qint64 id)
    {
        return c->scalar(QStringLiteral("select %1 from 个贷投保单 where id=?").arg(quoteIdent(s(column))), {id});
    }
};

const QStringList kABC = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};

} // namespace

TEST_P(DatasetTest, ReplacedStatementStaysWithTheDataset)
{
    users(kABC);
    d.reopen(Statement("select * from admin"));
    const Statement other(QStringLiteral("select * from admin where name<>? order by id desc"), {QStringLiteral("b")});
    // Setting a statement on an open dataset closes it, and the next open runs the new statement
    // with its bound value.
    d.setStatement(other);
    EXPECT_FALSE(d.isActive());
    d.open();
    // Row b is excluded by the bound parameter and the order is by descending id, so only c then a
    // remain.
    EXPECT_EQ(joined(namesInDataset()), "c|a");
    d.last();
    d.edit();
    // A later window finds statement, row and state as the last one left them.
    EXPECT_EQ(d.statement(), other);
    EXPECT_EQ(d.currentRow(), 1);
    EXPECT_EQ(d.state(), Dataset::State::Edit);
    EXPECT_EQ(d.text(QStringLiteral("name")), QStringLiteral("a"));
    // The table is resolved from the statement's source even after the statement has been
    // replaced.
    EXPECT_EQ(d.table(), findTable(QStringLiteral("admin")));
}

TEST_P(DatasetTest, NavigationAtBothEnds)
{
    openUsers(kABC);
    // Each step names a move and the row, bof and eof it must leave; for example the third next
    // stays on row 2 and only then sets eof.
    struct Step { void (Dataset::*move)(); int row; bool bof; bool eof; };
    const Step steps[] = {
        {&Dataset::next, 1, false, false}, {&Dataset::next, 2, false, false}, {&Dataset::next, 2, false, true},
        {&Dataset::next, 2, false, true},  {&Dataset::prior, 1, false, false}, {&Dataset::first, 0, true, false},
        {&Dataset::prior, 0, true, false}, {&Dataset::last, 2, false, true},   {&Dataset::prior, 1, false, false},
    };
    // A freshly opened dataset starts on row 0 with bof set.
    EXPECT_TRUE(d.bof());
    EXPECT_FALSE(d.eof());
    EXPECT_EQ(d.currentRow(), 0);
    for (size_t i = 0; i < std::size(steps); ++i) {
        (d.*steps[i].move)();
        EXPECT_EQ(d.currentRow(), steps[i].row) << "step " << i;
        EXPECT_EQ(d.bof(), steps[i].bof) << "step " << i;
        EXPECT_EQ(d.eof(), steps[i].eof) << "step " << i;
    }

    // The loops the windows write visit every row once, either way.
    QStringList seen;
    // eof turns true only on a next from the last row, so row 2 is read before the loop stops.
    for (d.first(); !d.eof(); d.next()) seen << d.text(QStringLiteral("name"));
    EXPECT_EQ(joined(seen), "a|b|c");
    seen.clear();
    // The mirror case: bof turns true only on a prior from row 0, so row 0 is still prepended.
    for (d.last(); !d.bof(); d.prior()) seen.prepend(d.text(QStringLiteral("name")));
    EXPECT_EQ(joined(seen), "a|b|c");

    d.reopen(Statement("select * from admin where 1=0"));
    // With no rows every move keeps row -1 with both ends set, and a field read gives a null
    // value.
    for (void (Dataset::*move)() : {&Dataset::first, &Dataset::next, &Dataset::last, &Dataset::prior}) {
        (d.*move)();
        EXPECT_TRUE(d.bof());
        EXPECT_TRUE(d.eof());
        EXPECT_EQ(d.currentRow(), -1);
        EXPECT_TRUE(d.value(QStringLiteral("name")).isNull());
    }
    // Edit needs a current row and throws when there is none.
    EXPECT_THROW(d.edit(), DbError);
}

TEST_P(DatasetTest, EditPostUpdatesTableAndHeldRow)
{
    openUsers(kABC);
    d.moveTo(1);
    log.clear();
    // The log below holds only the post's signal, which shows that edit itself emits nothing.
    d.edit();
    d.setText(QStringLiteral("name"), s("O'Brien 张\"三"));
    // A null QString goes into the pass column; the query below checks how it was stored.
    d.setText(QStringLiteral("pass"), QString());
    EXPECT_EQ(d.text(QStringLiteral("name")), s("O'Brien 张\"三"));
    EXPECT_EQ(namesInTable()[1], QStringLiteral("b"));  // nothing written before post
    d.post();
    EXPECT_EQ(d.state(), Dataset::State::Browse);
    EXPECT_EQ(joined(namesInTable()), "a|O'Brien 张\"三|c");
    EXPECT_EQ(joined(namesInDataset()), joined(namesInTable()));
    // One rowChanged for row 1, with the count still 3.
    EXPECT_EQ(joined(log), "chg 1 3");
    // An emptied text field is stored as the empty text, not NULL; others untouched.
    EXPECT_EQ(c->scalar(QStringLiteral("select coalesce('[' || pass || ']', 'NULL') || quanxian from admin where name=?"),
                        {s("O'Brien 张\"三")}),
              QVariant(QStringLiteral("[]0")));

    // Moving off an edited row posts it.
    d.edit();
    d.setText(QStringLiteral("name"), QStringLiteral("b2"));
    // next posts the pending edit before it moves, so the table holds b2 and the state is Browse
    // again.
    d.next();
    EXPECT_EQ(namesInTable()[1], QStringLiteral("b2"));
    EXPECT_EQ(d.state(), Dataset::State::Browse);

    // A value with quotes is found again through a bound statement.
    c->exec(QStringLiteral("update admin set name=? where name='b2'"), {s("O'Brien")});
    d.reopen(Statement(QStringLiteral("select * from admin where name=?"), {s("O'Brien")}));
    EXPECT_EQ(d.recordCount(), 1);
}

TEST_P(DatasetTest, CancelEditRestoresValues)
{
    openUsers(kABC);
    d.moveTo(2);
    log.clear();
    d.edit();
    d.setText(QStringLiteral("name"), QStringLiteral("zzz"));
    // Cancel puts the held values back and still emits rowChanged for the row, so a grid redraws
    // it.
    d.cancel();
    EXPECT_EQ(d.state(), Dataset::State::Browse);
    EXPECT_EQ(d.text(QStringLiteral("name")), QStringLiteral("c"));
    EXPECT_EQ(joined(namesInTable()), "a|b|c");
    EXPECT_EQ(joined(log), "chg 2 3");
}

TEST_P(DatasetTest, AppendPostGetsKeyDefaultsAndRecIdOne)
{
    // Two rows loaded before the append, so the appended row lands at index 2.
    c->exec(QStringLiteral("insert into 个贷投保单 (保单号) values ('P1'), ('P2')"));
    d.reopen(Statement("select * from 个贷投保单"));
    log.clear();
    d.append();
    EXPECT_EQ(d.state(), Dataset::State::Insert);
    EXPECT_EQ(d.recNo(), -1);
    // A pending appended row shows RecID 1 before it is posted.
    EXPECT_EQ(d.text(QStringLiteral("RecID")), QStringLiteral("1"));
    d.setText(QStringLiteral("保单号"), QStringLiteral("P3"));
    d.setText(QStringLiteral("保险费"), QStringLiteral("1234.5"));
    d.post();
    // append emits the insert and the move to the new row, with the count already 3; post adds the
    // change.
    EXPECT_EQ(joined(log), "ins 2 3|cur 2 3|chg 2 3");

    const qint64 id = d.value(QStringLiteral("id")).toLongLong();
    EXPECT_EQ(stored("保单号", id), QVariant(QStringLiteral("P3")));
    EXPECT_EQ(d.currentRow(), 2);
    // Flag and 注销 were never set, yet after post they read back as non-null defaults, 0 and false.
    EXPECT_FALSE(d.fieldIsNull(QStringLiteral("Flag")));
    EXPECT_EQ(d.intAt(2, d.columnIndex(QStringLiteral("Flag"))), 0);
    EXPECT_FALSE(d.fieldIsNull(QStringLiteral("注销")));
    EXPECT_FALSE(d.flag(QStringLiteral("注销")));
    // The text 1234.5 is expected to equal fromUnits(12345000) and to display with grouping and
    // two decimals.
    EXPECT_EQ(d.money(QStringLiteral("保险费")), Money::fromUnits(12345000));
    EXPECT_EQ(d.displayText(2, d.columnIndex(QStringLiteral("保险费"))), QStringLiteral("1,234.50"));

    const int recId = d.columnIndex(QStringLiteral("RecID"));
    ASSERT_EQ(recId, Dataset::kRecId);
    auto recIds = [&] {
        QStringList out;
        for (int r = 0; r < d.recordCount(); ++r) out << d.displayText(r, recId);
        return out.join(QLatin1Char(','));
    };
    // The loaded rows are numbered 1 and 2, while the appended row keeps the 1 it was given.
    EXPECT_EQ(recIds(), QStringLiteral("1,2,1"));
    d.last();
    d.edit();  // editing the appended row later keeps its number
    d.cancel();
    EXPECT_EQ(recIds(), QStringLiteral("1,2,1"));
    d.close();
    d.open();
    // A reopen loads the row from the table, and numbering then counts it as the third row.
    EXPECT_EQ(recIds(), QStringLiteral("1,2,3"));
    d.last();
    EXPECT_EQ(d.text(QStringLiteral("保单号")), QStringLiteral("P3"));
    EXPECT_EQ(d.recNo(), 3);
}

TEST_P(DatasetTest, OpenForAppendLoadsNoRowsButWritesAndKeepsTheStatement)
{
    users(kABC);
    const Statement st(QStringLiteral("select * from admin where quanxian=?"), {QStringLiteral("0")});
    d.setStatement(st);
    // Opens with the columns of the statement but loads none of its rows.
    d.openForAppend();
    EXPECT_TRUE(d.isActive());
    EXPECT_EQ(d.recordCount(), 0);
    EXPECT_NE(d.columnIndex(QStringLiteral("pass")), -1);
    d.append();
    d.setText(QStringLiteral("name"), QStringLiteral("d"));
    d.setText(QStringLiteral("quanxian"), QStringLiteral("0"));
    d.post();
    EXPECT_EQ(d.recordCount(), 1);
    // Three users already exist, so the key read back after the insert is 4.
    EXPECT_EQ(d.text(QStringLiteral("id")), QStringLiteral("4"));
    EXPECT_EQ(namesInTable(), kABC + QStringList{QStringLiteral("d")});
    // The statement is unchanged: a reopen loads every row it selects.
    EXPECT_EQ(d.statement(), st);
    d.close();
    d.open();
    EXPECT_EQ(namesInDataset(), kABC + QStringList{QStringLiteral("d")});
}

TEST_P(DatasetTest, CancelAppendRemovesPendingRow)
{
    openUsers(kABC);
    d.moveTo(1);
    log.clear();
    // The current row is 1, but the log shows the append placed at the end: row 3 with the count
    // at 4.
    d.append();
    d.setText(QStringLiteral("name"), QStringLiteral("never"));
    d.cancel();
    EXPECT_EQ(d.state(), Dataset::State::Browse);
    EXPECT_EQ(joined(namesInDataset()), "a|b|c");
    EXPECT_EQ(joined(namesInTable()), "a|b|c");
    EXPECT_EQ(d.currentRow(), 2);
    EXPECT_FALSE(d.bof() || d.eof());
    // Cancel removes row 3 and moves to the new last row 2, not back to row 1 where the append
    // started.
    EXPECT_EQ(joined(log), "ins 3 4|cur 3 4|rem 3 3|cur 2 3");

    // On an empty dataset the cancel leaves it empty at both ends.
    d.reopen(Statement("select * from admin where 1=0"));
    d.append();
    d.cancel();
    EXPECT_EQ(d.recordCount(), 0);
    // The cancel leaves no current row at -1, and both ends are set.
    EXPECT_EQ(d.currentRow(), -1);
    EXPECT_TRUE(d.bof());
    EXPECT_TRUE(d.eof());
    // remove() of a pending append is its cancel.
    d.append();
    d.remove();
    EXPECT_EQ(d.recordCount(), 0);
    // The pending row never reached the table, which still holds its three users.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from admin")).toInt(), 3);
}

TEST_P(DatasetTest, RemoveDeletesAndMovesSensibly)
{
    struct Case { int at; int current; const char *left; };
    // Removing a row keeps the current index on the row that took its place; removing the last
    // row, index 2, moves back to row 1.
    const Case cases[] = {{0, 0, "b|c"}, {1, 1, "a|c"}, {2, 1, "a|b"}};
    for (const auto &k : cases) {
        c->exec(QStringLiteral("delete from admin"));
        openUsers(kABC);
        d.moveTo(k.at);
        log.clear();
        d.remove();
        EXPECT_EQ(joined(namesInDataset()), k.left) << k.at;
        EXPECT_EQ(joined(namesInTable()), k.left) << k.at;
        EXPECT_EQ(d.currentRow(), k.current) << k.at;
        EXPECT_EQ(d.text(QStringLiteral("name")), namesInDataset()[k.current]) << k.at;
        EXPECT_FALSE(d.eof()) << k.at;
        ASSERT_FALSE(log.isEmpty());
        // The first signal is the removal at the removed index with the count already at 2.
        EXPECT_EQ(log.first().toStdString(), "rem " + std::to_string(k.at) + " 2");
    }
    // An edit in progress is dropped, then the row goes; the last row leaves nothing current.
    c->exec(QStringLiteral("delete from admin"));
    openUsers({QStringLiteral("only")});
    d.edit();
    d.setText(QStringLiteral("name"), QStringLiteral("changed"));
    // The pending edit is dropped before the delete, so the table ends up empty rather than with
    // the changed name.
    d.remove();
    EXPECT_EQ(d.recordCount(), 0);
    EXPECT_EQ(d.currentRow(), -1);
    EXPECT_TRUE(d.bof() && d.eof());
    EXPECT_TRUE(namesInTable().isEmpty());
    // With no current row left, remove throws.
    EXPECT_THROW(d.remove(), DbError);
}

TEST_P(DatasetTest, FieldCodecsOnWrite)
{
    d.reopen(Statement("select * from 个贷投保单"));
    d.append();
    d.setText(QStringLiteral("利润"), QStringLiteral("100"));
    d.setText(QStringLiteral("保险费"), QStringLiteral("500"));
    d.post();
    const qint64 id = d.value(QStringLiteral("id")).toLongLong();

    d.edit();
    // An integer column refuses a fraction with a ValueError naming both the column and the text,
    // and keeps its old value.
    try {
        d.setText(QStringLiteral("利润"), QStringLiteral("350.5"));
        ADD_FAILURE() << "a fraction was accepted in an integer column";
    } catch (const ValueError &e) {
        EXPECT_TRUE(e.message().contains(s("利润")) && e.message().contains(QStringLiteral("350.5")))
            << e.message().toStdString();
    }
    EXPECT_EQ(d.text(QStringLiteral("利润")), QStringLiteral("100"));
    // Unlike the text field in the edit test, an emptied amount is stored as NULL.
    d.setText(QStringLiteral("保险费"), QString());
    // An emptied date is stored as kZeroDateText and not as NULL; the checks below read it back as
    // empty text and an invalid date.
    d.setText(QStringLiteral("出单日期"), QString());
    d.setText(QStringLiteral("保险止期"), QStringLiteral("2025-06-30"));
    // 60 characters into 备注 come back as 50, so the text is cut to the column's length on write.
    d.setText(QStringLiteral("备注"), QString(60, QChar(u'长')));
    d.post();
    EXPECT_EQ(stored("利润", id), QVariant(qint64(100)));
    EXPECT_TRUE(stored("保险费", id).isNull());
    EXPECT_EQ(stored("出单日期", id), QVariant(kZeroDateText));
    EXPECT_EQ(stored("保险止期", id), QVariant(QStringLiteral("2025-06-30")));
    EXPECT_EQ(stored("备注", id).toString().size(), 50);

    const int row = d.currentRow();
    EXPECT_EQ(d.displayText(row, d.columnIndex(QStringLiteral("出单日期"))), QString());
    EXPECT_EQ(d.text(QStringLiteral("出单日期")), QString());
    EXPECT_FALSE(d.date(QStringLiteral("出单日期")).isValid());
    EXPECT_EQ(d.date(QStringLiteral("保险止期")), QDate(2025, 6, 30));
    EXPECT_EQ(d.displayText(row, d.columnIndex(QStringLiteral("保险费"))), QString());

    // Setters throw outside Edit or Insert, and also for a column name the dataset lacks.
    EXPECT_THROW(d.setText(QStringLiteral("利润"), QStringLiteral("1")), DbError);  // not editing
    d.edit();
    EXPECT_THROW(d.setText(QStringLiteral("nosuch"), QStringLiteral("1")), DbError);
    d.cancel();
}

// Writers that set many columns find them once and keep the positions
// while the layout stamp stands: it must stand across reloads of the same
// columns and change whenever the columns do.
TEST_P(DatasetTest, LayoutStampFollowsTheColumnsAndPositionsWriteAsNamesDo)
{
    // A dataset that was never opened reports stamp 0.
    EXPECT_EQ(d.layoutStamp(), 0u);
    d.reopen(Statement("select * from 个贷投保单"));
    const quint64 all = d.layoutStamp();
    EXPECT_NE(all, 0u);
    d.reopen(Statement(s("select * from 个贷投保单 where id>?"), {qint64(0)}));
    EXPECT_EQ(d.layoutStamp(), all);  // other rows, the same columns
    d.close();
    // openForAppend loads no rows but the same columns, so the stamp stays.
    d.openForAppend();
    EXPECT_EQ(d.layoutStamp(), all);
    d.reopen(Statement("select id, 备注, 利润 from 个贷投保单"));
    const quint64 three = d.layoutStamp();
    EXPECT_NE(three, all);
    d.reopen(Statement("select id, 利润, 备注 from 个贷投保单"));  // the same names, another order
    EXPECT_NE(d.layoutStamp(), three);
    Dataset other(QStringLiteral("other"));
    other.setConnection(c.get());
    other.reopen(Statement("select id, 利润, 备注 from 个贷投保单"));
    // Identical columns in two datasets still give two stamps, so a stamp cached from one dataset
    // is never mistaken for the other's.
    EXPECT_NE(other.layoutStamp(), d.layoutStamp());  // never shared by two datasets

    // Each setter by position stores what its by-name twin stores.
    d.reopen(Statement("select * from 个贷投保单"));
    // Each case writes one column by position and by name into two fresh appended rows and
    // compares what the table stored.
    struct Case { const char *column; std::function<void(Dataset &, int)> byPosition; std::function<void(Dataset &)> byName; };
    const Case cases[] = {
        {"利润", [](Dataset &x, int c) { x.setTextAt(c, QStringLiteral("120")); },
                 [](Dataset &x) { x.setText(QStringLiteral("利润"), QStringLiteral("120")); }},
        {"备注", [](Dataset &x, int c) { x.setValueAt(c, QString(60, QChar(u'长'))); },  // cut to the column's length
                 [](Dataset &x) { x.setValue(QStringLiteral("备注"), QString(60, QChar(u'长'))); }},
        {"保险费", [](Dataset &x, int c) { x.setMoneyAt(c, Money::fromUnits(12345678)); },
                   [](Dataset &x) { x.setMoney(QStringLiteral("保险费"), Money::fromUnits(12345678)); }},
        {"保险止期", [](Dataset &x, int c) { x.setDateAt(c, QDate(2025, 6, 30)); },
                     [](Dataset &x) { x.setDate(QStringLiteral("保险止期"), QDate(2025, 6, 30)); }},
        {"出单日期", [](Dataset &x, int c) { x.setDateAt(c, QDate()); },
                     [](Dataset &x) { x.setDate(QStringLiteral("出单日期"), QDate()); }},
    };
    for (const Case &k : cases) {
        const int col = d.columnIndex(s(k.column));
        ASSERT_GE(col, 0) << k.column;
        d.append();
        k.byPosition(d, col);
        d.post();
        const QVariant viaPosition = stored(k.column, d.value(QStringLiteral("id")).toLongLong());
        d.append();
        k.byName(d);
        d.post();
        EXPECT_EQ(viaPosition, stored(k.column, d.value(QStringLiteral("id")).toLongLong())) << k.column;
        // The non-null check keeps the comparison from passing on two NULLs; the empty-date case
        // counts because it stores kZeroDateText.
        EXPECT_FALSE(viaPosition.isNull()) << k.column;
    }
    // The by-position setters refuse writes outside an edit just as the by-name ones do.
    EXPECT_THROW(d.setValueAt(d.columnIndex(QStringLiteral("利润")), qint64(1)), DbError);  // not editing
}

TEST_P(DatasetTest, EmptyAndZeroAmountsAreNotSelectedByNotZero)
{
    d.reopen(Statement("select * from 个贷投保单"));
    for (const char *amount : {"", "0", "0.00", "12.5"}) {
        d.append();
        // 保单号 keeps the text as given, so it labels each row in the results below.
        d.setText(QStringLiteral("保单号"), s(amount));
        d.setText(QStringLiteral("公司退费"), s(amount));
        d.post();
    }
    struct Case { const char *sql; const char *numbers; };
    // Only 12.5 is nonzero; "", "0" and "0.00" are all stored as NULL, so none of them matches =0
    // and all of them match is null.
    const Case cases[] = {
        {"select * from 个贷投保单 where 公司退费 <>0", "12.5"},
        {"select * from 个贷投保单 where 公司退费=0", ""},
        {"select * from 个贷投保单 where 公司退费 is null", ",0,0.00"},
    };
    for (const auto &k : cases) {
        d.reopen(Statement(s(k.sql)));
        QStringList numbers;
        for (d.first(); !d.eof(); d.next()) numbers << d.text(QStringLiteral("保单号"));
        EXPECT_EQ(numbers.join(QLatin1Char(',')), s(k.numbers)) << k.sql;
    }
}

TEST_P(DatasetTest, BigRowsReadBackExactly)
{
    // 3000 customers; one remark well past 64 KB (wide offsets), one past the
    // arena's chunk size, the cells after them still in place.
    const QString wide = QString(70000, QChar(u'备')) + QStringLiteral("end");
    const QString huge = QString(1500000, QChar(u'x'));
    {
        // The 3000 inserts share one transaction and one prepared query, which is rebound and
        // reset on each pass.
        UnitOfWork tx(*c);
        Query q(*c, QStringLiteral("insert into khgx (khjc, bz, sdkh, 用户) values (?, ?, ?, ?)"));
        for (int i = 0; i < 3000; ++i) {
            const QString remark = i == 1234 ? wide : i == 2000 ? huge : QStringLiteral("备注%1").arg(i);
            q.bindAll({QStringLiteral("客户%1").arg(i), remark, i % 2, i % 3 ? QVariant(QStringLiteral("u")) : QVariant()});
            q.exec();
            q.reset();
        }
        tx.commit();
    }
    d.reopen(Statement("select * from khgx order by \"ID\""));
    ASSERT_EQ(d.recordCount(), 3000);
    const int khjc = d.columnIndex(QStringLiteral("khjc")), bz = d.columnIndex(QStringLiteral("bz")),
              sdkh = d.columnIndex(QStringLiteral("sdkh")), user = d.columnIndex(QStringLiteral("用户")),
              id = d.columnIndex(QStringLiteral("ID"));
    for (int r = 0; r < 3000; ++r) {
        const QString remark = r == 1234 ? wide : r == 2000 ? huge : QStringLiteral("备注%1").arg(r);
        ASSERT_EQ(d.cell(r, khjc).toString(), QStringLiteral("客户%1").arg(r));
        ASSERT_EQ(d.cell(r, bz).toString(), remark) << r;
        // sdkh holds i % 2 and displays as a yes or no text; odd rows give 是.
        ASSERT_EQ(d.displayText(r, sdkh), r % 2 ? s("是") : s("否")) << r;
        // 用户 was bound to null exactly when i % 3 is 0.
        ASSERT_EQ(d.isNull(r, user), r % 3 == 0) << r;
        // IDs start at 1 in insert order, so row r has ID r + 1.
        ASSERT_EQ(d.intAt(r, id), r + 1);
    }

    // An edited big row is encoded anew and still reads back.
    d.moveTo(1234);
    d.edit();
    d.setText(QStringLiteral("bz"), wide + QStringLiteral("!"));
    // xb was never inserted, so the edit fills a column that was empty in the big row.
    d.setText(QStringLiteral("xb"), s("女"));
    d.post();
    EXPECT_EQ(d.cell(1234, bz).toString(), wide + QStringLiteral("!"));
    EXPECT_EQ(d.cell(1234, d.columnIndex(QStringLiteral("xb"))).toString(), s("女"));
    // 1234 % 3 is 1, so 用户 held u before the edit, and re-encoding the row must keep it.
    EXPECT_EQ(d.cell(1234, user).toString(), QStringLiteral("u"));
    // Row 1234 has ID 1235, the key the post wrote by.
    EXPECT_EQ(c->scalar(QStringLiteral("select bz from khgx where \"ID\"=1235")).toString(), wide + QStringLiteral("!"));
}

TEST_P(DatasetTest, AReportReadsSeveralTablesWithTheTypesItNamesAndWritesNothing)
{
    c->exec(s("insert into 车险投保单 (保单号, 保险费合计, 保险止期) values ('M1', 12345600, '2024-04-01')"));
    c->exec(s("insert into 个贷投保单 (保单号, 保险费, 保险止期) values ('G1', NULL, '1899-12-30')"));
    // Types given by result column name apply to columns of a statement that has no single table.
    d.setReportColumns({{s("保费"), ColType::Currency}, {s("止期"), ColType::Date}});
    d.reopen(Statement(s("select id, 保单号, 保险费合计 as 保费, 保险止期 as 止期, 3 as 份数 from 车险投保单 "
                         "union all select id, 保单号, 保险费, 保险止期, 4 from 个贷投保单")));
    ASSERT_EQ(d.recordCount(), 2);
    // A union of two tables resolves to no table.
    EXPECT_EQ(d.table(), nullptr);
    const int fee = d.columnIndex(s("保费")), end = d.columnIndex(s("止期")), n = d.columnIndex(s("份数"));
    EXPECT_EQ(d.columnType(fee), ColType::Currency);
    EXPECT_EQ(d.columnType(end), ColType::Date);
    EXPECT_EQ(d.columnType(n), ColType::Text);  // not named: text, whatever the engine says
    // The stored 12345600 displays as 1,234.56.
    EXPECT_EQ(d.displayText(0, fee), s("1,234.56"));
    EXPECT_EQ(d.displayText(0, end), s("2024-04-01"));
    // The second row's NULL fee and its stored 1899-12-30 both display as empty text.
    EXPECT_EQ(d.displayText(1, fee), QString());
    EXPECT_EQ(d.displayText(1, end), QString());

    // Its rows come from several tables: an "id" among them is no key to write by.
    EXPECT_THROW(d.remove(), DbError);
    // Edit and setText are allowed, but post throws because there is no table to write to.
    d.edit();
    d.setText(s("保单号"), s("X"));
    EXPECT_THROW(d.post(), DbError);
    d.cancel();
    // The first table's row still has its old number, so the failed post wrote nothing.
    EXPECT_EQ(c->scalar(s("select count(*) from 车险投保单 where 保单号='M1'")).toInt(), 1);

    // Back to a table's rows: types from the schema again.
    d.setReportColumns({});
    d.reopen(Statement(s("select * from 车险投保单")));
    EXPECT_EQ(d.table(), findTable(kMotorTable));
    EXPECT_EQ(d.columnType(d.columnIndex(s("保险费合计"))), ColType::Currency);
}

// Instantiates each TEST_P above for every engine that the macro covers.
TOLVARIS_ON_EVERY_ENGINE(DatasetTest);
