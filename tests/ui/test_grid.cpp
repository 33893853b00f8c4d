/*
 * Exercises the grid stack end to end against in-memory databases. formatFooter turns a footer
 * value into text, and DatasetModel exposes a Dataset's rows, column kinds, colours and footer
 * totals. DataGrid is the view that binds to a dataset and keeps its selection and the dataset's
 * current row in step. Most tests build a MotorFixture, bind a model or grid to its dataset, then
 * drive either the dataset (append, edit, post, remove, reopen, close) or the view (clicks,
 * selectRow) and check both sides. Amounts are Money in units of a ten-thousandth, so 1000 units
 * show as 0.10.
 */
#include "datagrid.h"
#include "grid_fixture.h"
#include "unitofwork.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace tolvaris;
using namespace tolvaris::testing;

namespace {

// RecID as the grid shows it, top to bottom.
QStringList recIds(const DatasetModel &m)
{
    QStringList out;
    // columnOf maps a field name to its model column, so the helper works whatever column list the
    // model was built with.
    const int c = m.columnOf(QStringLiteral("RecID"));
    for (int r = 0; r < m.rowCount(); ++r) out << m.data(m.index(r, c)).toString();
    return out;
}

// Lists 保单号 per view row, top to bottom, which shows where a row landed in view order; that order
// can differ from dataset order once rows are appended.
QStringList numbers(const DatasetModel &m)
{
    QStringList out;
    const int c = m.columnOf(QStringLiteral("保单号"));
    for (int r = 0; r < m.rowCount(); ++r) out << m.data(m.index(r, c)).toString();
    return out;
}

} // namespace

TEST(GridFooter, FormatsNumberInsideText)
{
    // Each case pairs a footer format with a value; the number in the format is replaced and the
    // text around it, spaces included, is kept.
    struct Case { const char *format; FooterKind kind; qint64 count; qint64 units; const char *expected; };
    // Sums are in units of 0.0001: 12345000 units is 1234.5 and, with the format's two decimals,
    // 1234.50. 50 units is 0.005, which rounds to 0.01, and -50 rounds to -0.01.
    const Case cases[] = {
        {"0份", FooterKind::Count, 12, 0, "12份"},
        {" 0 份", FooterKind::Count, 0, 0, " 0 份"},
        {"合计：0.00", FooterKind::Sum, 0, 3000, "合计：0.30"},
        {"合计： 0.00", FooterKind::Sum, 0, 12345000, "合计： 1234.50"},
        {"保费合计：0.00", FooterKind::Sum, 0, 1234567891200, "保费合计：123456789.12"},
        {"0.00", FooterKind::Sum, 0, 0, "0.00"},
        {"0.00", FooterKind::Sum, 0, 50, "0.01"},       // halves away from zero
        {"0.00", FooterKind::Sum, 0, -50, "-0.01"},
        {"0.00", FooterKind::Sum, 0, -1234500, "-123.45"},
    };
    for (const Case &c : cases) {
        FooterValue v{c.kind, c.count, Money::fromUnits(c.units)};
        // The format is streamed on failure so the failing case can be told apart.
        EXPECT_EQ(formatFooter(QString::fromUtf8(c.format), v), QString::fromUtf8(c.expected)) << c.format;
    }
    // A sum that could not be made, and amounts left out of one, are said.
    EXPECT_EQ(formatFooter(QStringLiteral("合计：0.00"), {FooterKind::Sum, 0, Money(), 0, true}),
              QStringLiteral("合计：超出范围"));
    // The fourth member counts amounts left out of the sum and the fifth marks a sum past the
    // bound. With the flag set, the number gives way to the out-of-range word; with a count, the
    // note follows the number.
    EXPECT_EQ(formatFooter(QStringLiteral("0.00"), {FooterKind::Sum, 0, Money::fromUnits(12345000), 2, false}),
              QStringLiteral("1234.50（另有2项金额无法识别）"));
}

// Amounts a table keeps as text show and sum as the amounts they are; a
// stored value that is no amount shows as stored, is told once, and is left
// out of the sum with a word, never read as 0.
TEST(GridModel, TextAmountsAndUnreadableAmounts)
{
    auto conn = Connection::openMemory();
    createSchema(*conn);
    struct Row { const char *retained; const char *commission; };
    // 自留 holds a normal amount, one below half a cent, a word and a null. 佣金 holds an amount with
    // a thousands separator, which still reads as an amount, then a null and an empty string.
    const Row rows[] = {{"1234.5", "66.6"}, {"0.00495", "1,000"}, {"abc", nullptr}, {nullptr, ""}};
    for (const Row &r : rows)
        conn->exec(QStringLiteral("insert into 个贷投保单 (自留, 佣金) values (?, ?)"), {text(r.retained), text(r.commission)});
    Dataset ds(QStringLiteral("AdoGedai"), Statement("select * from 个贷投保单"));
    ds.setConnection(conn.get());
    ds.open();
    // Both columns give only a field name and a footer, yet kindAt reports Currency for them
    // although the table keeps them as text.
    DatasetModel m(&ds, {{.field = QStringLiteral("自留"), .footer = FooterKind::Sum, .footerFormat = QStringLiteral("合计：0.00")},
                         {.field = QStringLiteral("佣金"), .footer = FooterKind::Sum, .footerFormat = QStringLiteral("0.00")}});
    // Spied before any cell is read, so the count below covers every data() call the checks make.
    QSignalSpy told(&m, &DatasetModel::unreadableAmount);
    EXPECT_EQ(m.kindAt(0), ColumnKind::Currency);
    EXPECT_EQ(m.kindAt(1), ColumnKind::Currency);
    auto shown = [&m](int c) {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r) out << m.data(m.index(r, c)).toString();
        return out;
    };
    // 0.00495 rounds down to 0.00, abc is shown as stored, and a null shows empty.
    EXPECT_EQ(shown(0), L({"1,234.50", "0.00", "abc", ""}));
    // An empty string, like a null, shows empty and is not reported: the single signal below is
    // for abc.
    EXPECT_EQ(shown(1), L({"66.60", "1,000.00", "", ""}));
    EXPECT_EQ(m.cellText(2, 0), QStringLiteral("abc"));
    EXPECT_TRUE(m.isUnreadableAmount(2, 0));
    EXPECT_FALSE(m.isUnreadableAmount(1, 0));
    // Only the unreadable cell carries a tooltip; a readable one returns a null variant.
    EXPECT_FALSE(m.data(m.index(2, 0), Qt::ToolTipRole).toString().isEmpty());
    EXPECT_TRUE(m.data(m.index(0, 0), Qt::ToolTipRole).isNull());
    ASSERT_EQ(told.count(), 1);  // once, however often the cell is shown
    // The signal carries the model row, the field name and the stored text, in that order.
    EXPECT_EQ(told.at(0).at(0).toInt(), 2);
    EXPECT_EQ(told.at(0).at(1).toString(), QStringLiteral("自留"));
    EXPECT_EQ(told.at(0).at(2).toString(), QStringLiteral("abc"));
    // 1234.5 plus 0.00495 stays 1234.50 at two decimals; abc is left out and counted in the note.
    EXPECT_EQ(m.footerText(0), QStringLiteral("合计：1234.50（另有1项金额无法识别）"));
    // 66.6 + 1000 = 1066.60; the empty and null cells add nothing and bring no note.
    EXPECT_EQ(m.footerText(1), QStringLiteral("1066.60"));

    // The same in a currency column that holds a text, and a sum beyond the bound.
    MotorFixture f{{"A1", "张三", 1000, nullptr, 0, 0}, {"A2", "李四", 2000, nullptr, 0, 0}};
    // Writes a word into A2's premium straight through SQL; the reopen makes the dataset read it
    // again.
    f.conn->exec(QStringLiteral("update 车险投保单 set 保险费合计='十元' where 保单号='A2'"));
    f.ds.reopen(f.ds.statement());
    DatasetModel motor(&f.ds, MotorFixture::columns());
    const int premium = motor.columnOf(QStringLiteral("保险费合计"));
    EXPECT_EQ(motor.cellText(1, premium), QStringLiteral("十元"));
    EXPECT_TRUE(motor.isUnreadableAmount(1, premium));
    // Only A1's 1000 units, 0.10, are summed.
    EXPECT_EQ(motor.footerText(premium), QStringLiteral("合计：0.10（另有1项金额无法识别）"));
    // Every premium is set to the largest amount: each cell still formats, but the two-row total
    // passes the bound.
    f.conn->exec(QStringLiteral("update 车险投保单 set 保险费合计=?"), {Money::kMaxUnits});
    f.ds.reopen(f.ds.statement());
    EXPECT_EQ(motor.footerText(premium), QStringLiteral("合计：超出范围"));
    EXPECT_EQ(motor.cellText(0, premium), QStringLiteral("1,000,000,000,000.00"));
    EXPECT_FALSE(motor.isUnreadableAmount(0, premium));

    // The grid passes the word on, after the paint that found it.
    DataGrid grid;
    QSignalSpy gridTold(&grid, &DataGrid::unreadableAmount);
    grid.bind(&ds, {{.field = QStringLiteral("自留")}});
    // Reading the cell finds the unreadable amount, but the grid's own signal waits for the event
    // loop, so nothing is counted until processEvents runs.
    grid.gridModel()->data(grid.gridModel()->index(2, 0));
    EXPECT_EQ(gridTold.count(), 0);
    QApplication::processEvents();
    ASSERT_GE(gridTold.count(), 1);
    // The message counts rows from one, so model row 2 is reported as row 3.
    EXPECT_EQ(gridTold.at(0).at(0).toString(), QStringLiteral("第3行的“自留”不是金额：“abc”，按原样显示。"));
}

TEST(GridFooter, CountsAndSumsExactly)
{
    // The fifth fixture value is the cancel flag and the sixth the profit; a premium of -1 stands
    // for no amount.
    MotorFixture f{
        {"A1", "张三", 1000, "2024-01-05", 0, 7},       // 0.10
        {"A2", "李四", 2000, "2024-02-06", 1, -2},      // 0.20
        {"A3", "王五", -1, nullptr, 0, 0},              // no amount
    };
    DatasetModel m(&f.ds, MotorFixture::columns());
    const int rec = m.columnOf(QStringLiteral("RecID"));
    const int premium = m.columnOf(QStringLiteral("保险费合计"));
    const int profit = m.columnOf(QStringLiteral("利润"));
    // The count footer counts rows, A3 with no amount included.
    EXPECT_EQ(m.footerText(rec), QStringLiteral(" 3 份"));
    EXPECT_EQ(m.footerValue(premium).sum, Money::fromUnits(3000));  // 0.1 + 0.2, no binary rounding
    EXPECT_EQ(m.footerText(premium), QStringLiteral("合计：0.30"));
    // 7 + -2 = 5 for the profit column.
    EXPECT_EQ(m.footerText(profit), QStringLiteral("5.00"));
    // A column without a footer kind yields an empty string.
    EXPECT_EQ(m.footerText(m.columnOf(QStringLiteral("保单号"))), QString());

    // A sum shown under another column.
    QList<GridColumn> cols = MotorFixture::columns();
    // Index 5 relies on the order of MotorFixture::columns(); footerField points the sum at
    // another field while the text stays under this column.
    cols[5].footer = FooterKind::Sum;  // 出单日期 shows the premium total
    cols[5].footerFormat = QStringLiteral("0.00");
    cols[5].footerField = QStringLiteral("保险费合计");
    DatasetModel m2(&f.ds, cols);
    EXPECT_EQ(m2.footerText(5), QStringLiteral("0.30"));
}

TEST(GridFooter, FollowsTheDataset)
{
    MotorFixture f{{"A1", "张三", 1000, "2024-01-05", 0, 1}, {"A2", "李四", 2000, "2024-02-06", 0, 1}};
    DatasetModel m(&f.ds, MotorFixture::columns());
    QSignalSpy changed(&m, &DatasetModel::footerChanged);
    const int rec = m.columnOf(QStringLiteral("RecID"));
    const int premium = m.columnOf(QStringLiteral("保险费合计"));

    f.ds.append();
    // The row being appended counts before it is posted: 3 rows, and 0.30 + 5 = 5.30.
    f.ds.setText(QStringLiteral("保险费合计"), QStringLiteral("5"));
    EXPECT_EQ(m.footerText(rec), QStringLiteral(" 3 份"));
    EXPECT_EQ(m.footerText(premium), QStringLiteral("合计：5.30"));  // the row being entered counts
    f.ds.post();
    EXPECT_EQ(m.footerText(premium), QStringLiteral("合计：5.30"));

    f.ds.first();
    f.ds.edit();
    f.ds.setText(QStringLiteral("保险费合计"), QStringLiteral("0.15"));
    f.ds.post();
    // A1 goes from 0.10 to 0.15, so the total rises by 0.05 to 5.35.
    EXPECT_EQ(m.footerText(premium), QStringLiteral("合计：5.35"));

    // Removes the current row, A1 after first(), taking 0.15 off to leave 5.20.
    f.ds.remove();
    EXPECT_EQ(m.footerText(rec), QStringLiteral(" 2 份"));
    EXPECT_EQ(m.footerText(premium), QStringLiteral("合计：5.20"));

    f.ds.close();
    // A closed dataset still formats a zero count and a zero sum, not empty text.
    EXPECT_EQ(m.footerText(rec), QStringLiteral(" 0 份"));
    EXPECT_EQ(m.footerText(premium), QStringLiteral("合计：0.00"));
    // Only a lower bound is checked: at least one footerChanged per step.
    EXPECT_GE(changed.count(), 5);
}

TEST(GridModel, ColumnKindsAndCells)
{
    // 12345600 units is 1234.56, shown with a thousands separator; -1 shows as no amount.
    MotorFixture f{{"A1", "张三", 12345600, "2024-01-05", 1, 7}, {"A2", "李四", -1, "1899-12-30", 0, 0}};
    DatasetModel m(&f.ds, MotorFixture::columns());
    const int premium = m.columnOf(QStringLiteral("保险费合计"));
    const int issued = m.columnOf(QStringLiteral("出单日期"));
    const int cancelled = m.columnOf(QStringLiteral("注销"));
    EXPECT_EQ(m.kindAt(m.columnOf(QStringLiteral("RecID"))), ColumnKind::Number);
    EXPECT_EQ(m.kindAt(m.columnOf(QStringLiteral("保单号"))), ColumnKind::Plain);
    EXPECT_EQ(m.kindAt(premium), ColumnKind::Currency);
    EXPECT_EQ(m.kindAt(issued), ColumnKind::Date);
    EXPECT_EQ(m.kindAt(cancelled), ColumnKind::CheckBox);
    // Headers come from the column list, which can caption a field differently from its name.
    EXPECT_EQ(m.headerData(premium, Qt::Horizontal).toString(), QStringLiteral("保险费"));
    EXPECT_EQ(m.headerData(issued, Qt::Horizontal).toString(), QStringLiteral("出单日期"));

    EXPECT_EQ(m.data(m.index(0, premium)).toString(), QStringLiteral("1,234.56"));
    EXPECT_EQ(m.data(m.index(1, premium)).toString(), QString());
    EXPECT_EQ(m.data(m.index(0, issued)).toString(), QStringLiteral("2024-01-05"));
    EXPECT_EQ(m.data(m.index(1, issued)).toString(), QString());  // the zero date is empty
    EXPECT_FALSE(m.data(m.index(0, cancelled)).isValid());          // a tick, no text
    EXPECT_EQ(m.data(m.index(0, cancelled), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(m.data(m.index(1, cancelled), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(m.cellText(0, cancelled), QStringLiteral("是"));
    for (int c = 0; c < m.columnCount(); ++c)
        EXPECT_EQ(m.data(m.index(0, c), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter)) << c;
    EXPECT_FALSE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
    // The model is read-only: even the check box column is not user-checkable, so changes go
    // through the dataset.
    EXPECT_FALSE(m.flags(m.index(0, cancelled)) & Qt::ItemIsUserCheckable);

    // Without a column list: 序号 and every column of the result.
    DatasetModel all(&f.ds, {});
    // Without a column list the model adds one leading column to the dataset's own.
    EXPECT_EQ(all.columnCount(), f.ds.columnCount() + 1);
    EXPECT_EQ(all.headerData(0, Qt::Horizontal).toString(), QStringLiteral("序号"));
}

TEST(GridModel, CancelledRowColours)
{
    MotorFixture f{{"A1", "张三", 1000, "2024-01-05", 0, 0}, {"A2", "李四", 2000, "2024-02-06", 1, 0}};
    DatasetModel m(&f.ds, MotorFixture::columns());
    EXPECT_FALSE(m.data(m.index(0, 1), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(m.data(m.index(0, 1), Qt::ForegroundRole).isValid());
    // A row with the cancel flag set gets this exact background and a red foreground.
    EXPECT_EQ(m.data(m.index(1, 1), Qt::BackgroundRole).value<QBrush>().color(), QColor(192, 220, 192));
    EXPECT_EQ(m.data(m.index(1, 1), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));

    // Lifting the cancellation repaints the row in normal colours.
    QSignalSpy spy(&m, &QAbstractItemModel::dataChanged);
    f.ds.moveTo(1);
    f.ds.edit();
    f.ds.setValue(QStringLiteral("Flag"), 0);
    // Lifting the flag through the dataset alone is enough for the model to emit dataChanged for
    // that row.
    f.ds.post();
    ASSERT_FALSE(spy.isEmpty());
    // The last emission's top-left index is on row 1, the edited row.
    EXPECT_EQ(spy.last().at(0).toModelIndex().row(), 1);
    EXPECT_FALSE(m.data(m.index(1, 1), Qt::BackgroundRole).isValid());
}

// The colours reach the screen, and the selection wins over them.
TEST(DataGridView, PaintsCancelledRowsUnlessSelected)
{
    MotorFixture f{{"A1", "张三", 1000, "2024-01-05", 1, 0}, {"A2", "李四", 2000, "2024-02-06", 1, 0},
                   {"A3", "王五", 3000, "2024-02-07", 0, 0}};
    DataGrid g;
    g.resize(700, 300);
    g.bind(&f.ds, MotorFixture::columns());
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    f.ds.moveTo(0);  // row 0 selected, row 1 cancelled and not selected, row 2 normal
    // The viewport is grabbed once, after moving to row 0 selected it, and all pixels are read
    // from that image.
    const QImage img = g.viewport()->grab().toImage();
    auto background = [&](int row) {
        const QRect r = g.visualRect(g.gridModel()->index(row, 1));
        // Samples two pixels in from the cell's left edge, where background rather than text is
        // expected.
        return img.pixelColor(r.left() + 2, r.center().y());
    };
    EXPECT_EQ(background(1), QColor(192, 220, 192));
    EXPECT_NE(background(0), QColor(192, 220, 192));
    EXPECT_NE(background(2), QColor(192, 220, 192));
    // Some pixel of row 1's text is red.
    const QRect r1 = g.visualRect(g.gridModel()->index(1, 2));
    bool red = false;
    // Scans row 1's cell in column 2 for any strongly red pixel, using thresholds rather than an
    // exact colour.
    for (int x = r1.left(); x <= r1.right() && !red; ++x)
        for (int y = r1.top(); y <= r1.bottom() && !red; ++y) {
            const QColor c = img.pixelColor(x, y);
            red = c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_TRUE(red);
}

TEST(DataGridView, SelectionAndCurrentRowFollowEachOther)
{
    MotorFixture f{{"A1", "张三", 1, nullptr, 0, 0}, {"A2", "李四", 2, nullptr, 0, 0}, {"A3", "王五", 3, nullptr, 0, 0}};
    DataGrid g;
    g.bind(&f.ds, MotorFixture::columns());
    g.resize(600, 300);
    g.show();
    EXPECT_EQ(g.selectedRow(), 0);  // the dataset's current row after open

    g.selectRow(2);
    // selectRow moves the dataset, and field reads then come from that row.
    EXPECT_EQ(f.ds.currentRow(), 2);
    EXPECT_EQ(f.ds.text(QStringLiteral("保单号")), QStringLiteral("A3"));

    f.ds.prior();
    // Moving the dataset moves the selection, which still holds a single row.
    EXPECT_EQ(g.selectedRow(), 1);
    EXPECT_EQ(g.selectionModel()->selectedRows().size(), 1);

    // A click on a cell selects its whole row and moves the dataset.
    const QRect cell = g.visualRect(g.gridModel()->index(0, 2));
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(f.ds.currentRow(), 0);
    EXPECT_EQ(g.selectionModel()->selectedRows().size(), 1);
    // Row selection covers every column, so the selected indexes equal the column count.
    EXPECT_EQ(g.selectionModel()->selectedIndexes().size(), g.gridModel()->columnCount());

    // Reopening selects the dataset's new current row.
    f.ds.reopen(Statement(QStringLiteral("select * from 车险投保单 where 保单号 = ?"), {QStringLiteral("A3")}));
    EXPECT_EQ(g.gridModel()->rowCount(), 1);
    EXPECT_EQ(g.selectedRow(), 0);
    f.ds.reopen(Statement(QStringLiteral("select * from 车险投保单 where 保单号 = ?"), {QStringLiteral("none")}));
    // A reopen with no rows leaves no selection, and selectedRow returns -1.
    EXPECT_EQ(g.selectedRow(), -1);
}

TEST(DataGridView, LeavingAnEditedRowThatCannotPostKeepsTheRow)
{
    MotorFixture f{{"A1", "张三", 1, nullptr, 0, 0}, {"A2", "李四", 2, nullptr, 0, 0}};
    DataGrid g;
    g.bind(&f.ds, MotorFixture::columns());
    QSignalSpy errors(&g, &DataGrid::databaseError);
    // The edit starts on row 0, the current row after open.
    f.ds.edit();
    f.ds.setText(QStringLiteral("被保险人"), QStringLiteral("赵六"));
    f.conn->exec(QStringLiteral("drop table 车险投保单"));  // the post must fail
    // Leaving the row tries to post; the failure is reported once through databaseError and the
    // dataset stays on row 0.
    g.selectRow(1);
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(f.ds.currentRow(), 0);
    // The view's selection is put back only after the event loop runs.
    QCoreApplication::processEvents();
    EXPECT_EQ(g.selectedRow(), 0);
}

TEST(DataGridView, ModelFollowsAppendPostRemove)
{
    MotorFixture f{{"A1", "张三", 1, nullptr, 0, 0}, {"A2", "李四", 2, nullptr, 0, 0}, {"A3", "王五", 3, nullptr, 0, 0}};
    DataGrid g;
    // The tester compares column 0 around every insertion and removal; RecID
    // there would be renumbered by design, so the policy number comes first.
    QAbstractItemModelTester tester(g.gridModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    g.bind(&f.ds, {{.field = QStringLiteral("保单号")}, {.field = QStringLiteral("RecID")},
                   {.field = QStringLiteral("保险费合计")}});
    const DatasetModel &m = *g.gridModel();
    ASSERT_EQ(numbers(m), L({"A1", "A2", "A3"}));

    // An appended row has RecID 1 and so stands right after the first row.
    f.ds.append();
    f.ds.setText(QStringLiteral("保单号"), QStringLiteral("N1"));
    f.ds.post();
    EXPECT_EQ(numbers(m), L({"A1", "N1", "A2", "A3"}));
    EXPECT_EQ(recIds(m), L({"1", "1", "2", "3"}));
    // selectedRow returns the dataset row while currentIndex gives the view row; they differ once
    // appended rows are sorted in.
    EXPECT_EQ(g.selectedRow(), 3);  // dataset row of N1
    EXPECT_EQ(g.currentIndex().row(), 1);

    f.ds.append();
    f.ds.setText(QStringLiteral("保单号"), QStringLiteral("N2"));
    EXPECT_EQ(numbers(m), L({"A1", "N1", "N2", "A2", "A3"}));
    // Cancel drops the pending row from the view.
    f.ds.cancel();
    EXPECT_EQ(numbers(m), L({"A1", "N1", "A2", "A3"}));

    // Editing shows the new text in place.
    f.ds.moveTo(1);
    f.ds.edit();
    f.ds.setText(QStringLiteral("保单号"), QStringLiteral("B2"));
    f.ds.post();
    EXPECT_EQ(numbers(m), L({"A1", "N1", "B2", "A3"}));

    // Removing a row renumbers those after it. The dataset alone decides
    // the new current row: the grid does not move it meanwhile.
    QSignalSpy moved(&f.ds, &Dataset::currentRowChanged);
    f.ds.remove();
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(numbers(m), L({"A1", "N1", "A3"}));
    EXPECT_EQ(recIds(m), L({"1", "1", "2"}));
    // The row after the removed one, A3, becomes current and the view's current index points at
    // it.
    EXPECT_EQ(numbers(m).at(g.currentIndex().row()), QStringLiteral("A3"));

    // Removing the first row brings the next read row to the top.
    f.ds.first();
    f.ds.remove();
    EXPECT_EQ(numbers(m), L({"A3", "N1"}));
    EXPECT_EQ(recIds(m), L({"1", "1"}));
    EXPECT_EQ(g.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(f.ds.currentRow(), g.selectedRow());

    f.ds.close();
    EXPECT_EQ(m.rowCount(), 0);
    f.ds.open();
    EXPECT_EQ(numbers(m), L({"A3", "N1"}));  // reopened: table order, fresh numbers
    EXPECT_EQ(recIds(m), L({"1", "2"}));
}

TEST(DataGridView, ModelFollowsARolledBackUnitOfWork)
{
    struct Case {
        const char *operation;
        const char *trigger;  // empty: an inner unit is left without a commit instead
    };
    const Case cases[] = {
        {"append+post", "before insert"}, {"append+post", ""}, {"edit+post", "before update"},
        {"edit+post", ""},                {"remove", "before delete"}, {"remove", ""},
    };
    for (const Case &c : cases) {
        // The trace names the operation and the way it fails, so failures inside the loop can be
        // told apart.
        SCOPED_TRACE(std::string(c.operation) + (*c.trigger ? " / statement fails" : " / inner unit rolled back"));
        MotorFixture f{{"A1", "张三", 1000, nullptr, 0, 0}, {"A2", "李四", 2000, nullptr, 0, 0},
                       {"A3", "王五", 3000, nullptr, 1, 0}};
        DataGrid g;
        QAbstractItemModelTester tester(g.gridModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        g.bind(&f.ds, MotorFixture::columns());
        f.ds.moveTo(1);
        // A temp trigger that raises abort makes the dataset's statement fail on the chosen
        // operation.
        if (*c.trigger)
            f.conn->exec(QStringLiteral("create temp trigger fail %1 on 车险投保单 begin select raise(abort, 'x'); end")
                             .arg(QString::fromLatin1(c.trigger)));
        // A DbError thrown anywhere in the block is caught, so the comparison below runs for every
        // case.
        try {
            UnitOfWork outer(*f.conn);
            {
                // Without a trigger, this inner unit ends without a commit, which is the rollback
                // being tested.
                UnitOfWork inner(*f.conn);
                const std::string op = c.operation;
                if (op == "remove") {
                    f.ds.remove();
                } else {
                    if (op == "append+post") f.ds.append();
                    else f.ds.edit();
                    f.ds.setText(QStringLiteral("保单号"), QStringLiteral("N1"));
                    f.ds.setText(QStringLiteral("保险费合计"), QStringLiteral("5"));
                    f.ds.post();
                }
            }
            outer.commit();
        } catch (const DbError &) {
        }

        // The grid shows what a grid over a fresh reopen shows, on the same row.
        Dataset fresh(QStringLiteral("fresh"), f.ds.statement());
        fresh.setConnection(f.conn.get());
        fresh.open();
        DataGrid other;
        other.bind(&fresh, MotorFixture::columns());
        const DatasetModel &m = *g.gridModel();
        const DatasetModel &n = *other.gridModel();
        ASSERT_EQ(m.rowCount(), n.rowCount());
        for (int r = 0; r < m.rowCount(); ++r)
            for (int col = 0; col < m.columnCount(); ++col) EXPECT_EQ(m.cellText(r, col), n.cellText(r, col)) << r;
        for (int col = 0; col < m.columnCount(); ++col) EXPECT_EQ(m.footerText(col), n.footerText(col));
        // Every case ends rolled back, so the dataset and the selection stay on row 1.
        EXPECT_EQ(f.ds.currentRow(), 1);
        EXPECT_EQ(g.selectedRow(), 1);
    }
}

TEST(DataGridView, LayoutHiddenColumnsAndFooter)
{
    MotorFixture f{{"A1", "张三", 1000, nullptr, 0, 0}, {"A2", "李四", 2000, nullptr, 0, 0}};
    DataGrid g;
    g.bind(&f.ds, MotorFixture::columns());
    g.resize(800, 300);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    const DatasetModel &m = *g.gridModel();
    EXPECT_TRUE(g.isColumnHidden(m.columnOf(QStringLiteral("证件号码"))));
    // The hidden column stays in the model but not in visibleColumns, which holds exactly the
    // rest.
    EXPECT_FALSE(g.visibleColumns().contains(m.columnOf(QStringLiteral("证件号码"))));
    EXPECT_EQ(g.visibleColumns().size(), m.columnCount() - 1);
    EXPECT_EQ(g.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(g.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(g.editTriggers(), QAbstractItemView::NoEditTriggers);
    // The grid looks the footer up by field: 1000 + 2000 units is 0.30.
    EXPECT_EQ(g.footerText(QStringLiteral("保险费合计")), QStringLiteral("合计：0.30"));

    // The footer lies between the rows and the bottom edge, as wide as the rows.
    ASSERT_TRUE(g.footer()->isVisible());
    const QRect vp = g.viewport()->geometry();
    const QRect ft = g.footer()->geometry();
    // The footer starts on the pixel row just below the viewport.
    EXPECT_EQ(ft.top(), vp.bottom() + 1);
    EXPECT_EQ(ft.width(), vp.width());
    EXPECT_GT(ft.height(), 10);

    DataGrid plain;
    plain.bind(&f.ds, {{.field = QStringLiteral("保单号")}});
    plain.resize(300, 200);
    plain.show();
    // With no footer kind in the column list, the footer panel stays hidden.
    EXPECT_FALSE(plain.footer()->isVisible());
}

// A total is readable however it grows after the widths were fitted; a
// column the user narrows shows its whole footer as a tooltip.
TEST(DataGridView, FooterTotalsStayReadable)
{
    MotorFixture f{{"A1", "张三", 10000, nullptr, 0, 0}};
    DataGrid g;
    g.bind(&f.ds, MotorFixture::columns());
    g.resize(800, 300);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    const int col = g.gridModel()->columnOf(QStringLiteral("保险费合计"));
    // What the footer's panel leaves for the text of a column this wide.
    const auto fits = [&] {
        const QString text = g.footerText(QStringLiteral("保险费合计"));
        return g.columnWidth(col) - 7 >= g.footer()->fontMetrics().horizontalAdvance(text);
    };
    QCoreApplication::processEvents();
    EXPECT_TRUE(fits());

    // Premiums far beyond the fitted width; each pass inserts, reopens and lets the grid refit
    // before checking.
    for (qint64 premium : {Q_INT64_C(2891645012345), Q_INT64_C(98765432109876543)}) {
        f.insert({"A2", "李四", premium, nullptr, 0, 0});
        f.ds.reopen(f.ds.statement());
        QCoreApplication::processEvents();
        EXPECT_TRUE(fits()) << g.footerText(QStringLiteral("保险费合计")).toStdString();
    }

    // Narrowed below its text, the column's footer shows the whole total as a tooltip at that
    // column.
    g.setColumnWidth(col, 30);
    const QPoint at(g.columnViewportPosition(col) + 10, g.footer()->height() / 2);
    QHelpEvent help(QEvent::ToolTip, at, g.footer()->mapToGlobal(at));
    QApplication::sendEvent(g.footer(), &help);
    EXPECT_EQ(QToolTip::text(), g.footerText(QStringLiteral("保险费合计")));
    // A column without a footer gives no text at that point.
    EXPECT_EQ(g.footer()->textAt(QPoint(g.columnViewportPosition(g.gridModel()->columnOf(QStringLiteral("保单号"))) + 5, 5)),
              QString());
}

TEST(DataGridView, DoubleClickAndContextMenuReportTheRow)
{
    MotorFixture f{{"A1", "张三", 1, nullptr, 0, 0}, {"A2", "李四", 2, nullptr, 0, 0}, {"A3", "王五", 3, nullptr, 0, 0}};
    DataGrid g;
    g.bind(&f.ds, MotorFixture::columns());
    g.resize(600, 300);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    QSignalSpy dbl(&g, &DataGrid::rowDoubleClicked);
    QSignalSpy menu(&g, &DataGrid::rowContextMenu);

    const QPoint p2 = g.visualRect(g.gridModel()->index(2, 1)).center();
    // A double click reports the view row and moves the dataset there.
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, p2);
    ASSERT_EQ(dbl.count(), 1);
    EXPECT_EQ(dbl.at(0).at(0).toInt(), 2);
    EXPECT_EQ(f.ds.currentRow(), 2);

    const QPoint p1 = g.visualRect(g.gridModel()->index(1, 1)).center();
    // The context menu event is sent directly, carrying a right click's position in both viewport
    // and global coordinates.
    QContextMenuEvent ev(QContextMenuEvent::Mouse, p1, g.viewport()->mapToGlobal(p1));
    QCoreApplication::sendEvent(g.viewport(), &ev);
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu.at(0).at(0).toInt(), 1);
    EXPECT_EQ(f.ds.currentRow(), 1);  // right click selects the row first

    // A point near the viewport's bottom lies past the three rows, so the signal reports -1 and
    // the current row stays.
    const QPoint below(5, g.viewport()->height() - 3);
    QContextMenuEvent ev2(QContextMenuEvent::Mouse, below, g.viewport()->mapToGlobal(below));
    QCoreApplication::sendEvent(g.viewport(), &ev2);
    ASSERT_EQ(menu.count(), 2);
    EXPECT_EQ(menu.at(1).at(0).toInt(), -1);
    EXPECT_EQ(f.ds.currentRow(), 1);
}

// Removing the last row: the view would step to the row before it by itself,
// but only the dataset moves its current row, once.
TEST(DataGridView, RemovingTheSelectedLastRow)
{
    MotorFixture f{{"A1", "张三", 1, nullptr, 0, 0}, {"A2", "李四", 2, nullptr, 0, 0}, {"A3", "王五", 3, nullptr, 0, 0}};
    DataGrid g;
    g.bind(&f.ds, MotorFixture::columns());
    // last() makes row 2 current and selected.
    f.ds.last();
    ASSERT_EQ(g.selectedRow(), 2);
    QSignalSpy moved(&f.ds, &Dataset::currentRowChanged);
    // The dataset moves once, to row 1, and the view follows without a second move.
    f.ds.remove();
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(f.ds.currentRow(), 1);
    EXPECT_EQ(g.selectedRow(), 1);
}
