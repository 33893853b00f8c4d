// The list-window frame and its shared commands, and the column helpers of
// the wide grids.
#include "fakeservices.h"
#include "grid_fixture.h"
#include "gridcolumns.h"
#include "listwindow.h"
#include "progress.h"
#include "values.h"

#include <QFileInfo>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tolvaris;
using namespace tolvaris::testing;

namespace {

// Tests write Chinese captions and messages as UTF-8 literals, and this helper turns them into
// QString so they compare equal to what the window stores.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// Each notice is a title and a text; the fake message service records a shown notice as
// "title|text", which is how the tests compare them.
const Notice kNothingToDelete{s("删除提示"), s("提示：暂时无记录可删除！")};
const Notice kNoRights{s("信息"), s("提示：您无权限删除保单信息！")};
const Notice kAskDelete{s("删除提示"), s("您确认要删除该条保单记录吗？\r\r提示：该记录删除后将不可恢复")};
const Notice kEmptyExport{s("信息"), s("提示：数据为空，无法导出！")};

// A policy list in small: the motor fixture's dataset on the first page and
// an empty marine dataset on the second.
class ListFixture {
public:
    // The motor fixture is built first because the marine dataset opens on its connection; no
    // marine rows are ever inserted, so the second page stays empty.
    explicit ListFixture(std::initializer_list<MotorRow> rows) : motor(rows)
    {
        marine.setConnection(motor.conn.get());
        marine.open();
        state.CurrentUser = s("alice");
        // The default user is not ordinary, so delete gets past the rights check unless a case
        // sets IsOrdinaryUser.
        state.IsOrdinaryUser = false;
        // The context takes the address of the fixture's state, and the delete cases change
        // IsOrdinaryUser after construction and expect the window to see it.
        window = std::make_unique<ListWindow>(Context{fake.services(), nullptr, &state});
        // The marine page has no export stem, so its proposed workbook name falls back to a date.
        window->addPages({
            {.objectName = s("gridMotor"), .dataset = &motor.ds, .columns = MotorFixture::columns(),
             .kind = s("机动车辆保险"), .exportStem = s("车险收付结算")},
            {.objectName = s("gridMarine"), .dataset = &marine, .columns = {}, .kind = s("货物运输险")},
        });
        // The third member is left empty here; the delete tests later assign refusal and naming by
        // name.
        window->deleteRules = {kNothingToDelete, kNoRights, {}, kAskDelete};
        window->exportRules.whenEmpty = kEmptyExport;
        // Proposed export names and written workbooks go to the temporary folder, which is removed
        // with the fixture.
        window->exportRules.folder = dir.path();
        window->resize(800, 400);
        // The window must be shown before it can become active, and the shortcut test waits for
        // that before sending keys.
        window->show();
    }

    // Gives the policy numbers of the dataset's rows in order, which is what the list shows after
    // a delete.
    QStringList numbers() const
    {
        QStringList out;
        const int c = motor.ds.columnIndex(s("保单号"));
        for (int r = 0; r < motor.ds.recordCount(); ++r) out << motor.ds.displayText(r, c);
        return out;
    }
    // Counts rows in the table itself rather than the dataset, so a test can tell a row that left
    // only the list from one actually deleted.
    int stored() const { return motor.conn->scalar(s("select count(*) from 车险投保单")).toInt(); }

    MotorFixture motor;
    Dataset marine{s("AdoShuixian"), Statement("select * from 水险投保单")};
    FakeServices fake;
    AppState state;
    QTemporaryDir dir;
    // Declared last so it is destroyed first, before the datasets, services and state it was given
    // pointers to.
    std::unique_ptr<ListWindow> window;
};

} // namespace

TEST(ListWindow, ToolBarPagesAndPopupShortcuts)
{
    ListFixture f{{"A1", "张三", 1, nullptr, 0, 0}};
    ListWindow &w = *f.window;
    QStringList ran;
    w.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QToolButton *modify = w.addToolButton({s("btnModify"), s("修改"), s("改"), Qt::blue}, [&] { ran << s("修改"); });
    w.addSeparator();
    // The menu is named after the button plus "Menu", and InstantPopup makes a click open the menu
    // rather than run a command.
    QToolButton *audit = w.addDropDownButton({s("btnAudit"), s("保单审核状态"), s("审"), Qt::darkGreen},
                                             {{s("mnuAudited"), s("已审核的保单"), [&] { ran << s("已审核"); }},
                                              menuSeparator(),
                                              {s("mnuUnaudited"), s("未审核的保单"), [&] { ran << s("未审核"); }}});
    EXPECT_EQ(modify->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(modify->text(), s("修改"));
    ASSERT_NE(audit->menu(), nullptr);
    EXPECT_EQ(audit->menu()->objectName(), s("btnAuditMenu"));
    EXPECT_EQ(audit->popupMode(), QToolButton::InstantPopup);
    modify->click();
    // Triggering the action runs its command; `ran` records the order, so the toolbar command and
    // the menu command are both checked.
    audit->menu()->findChild<QAction *>(s("mnuUnaudited"))->trigger();
    EXPECT_EQ(ran, (QStringList{s("修改"), s("未审核")}));

    // One grid per kind, the first on view.
    EXPECT_EQ(w.pageCount(), 2);
    EXPECT_EQ(w.pageOf(s("货物运输险")), 1);
    // A kind with no page gives -1.
    EXPECT_EQ(w.pageOf(s("非车险")), -1);
    EXPECT_EQ(w.currentPage(), 0);
    w.showPage(1);
    EXPECT_EQ(w.stack()->currentWidget(), w.grid(1));
    EXPECT_EQ(w.grid(1)->objectName(), s("gridMarine"));
    w.showPage(0);

    // A pop-up item with a shortcut acts on its own grid while it has the focus.
    int deletes = 0;
    // The first item has no command or shortcut of its own and carries a submenu; the second item
    // binds Ctrl+D to the delete command.
    QMenu *menu = w.setPopupMenu(0, s("PopupMenu1"),
                                 {{s("mnuNew"), s("新增投保单"), {}, {},
                                   {{s("mnuNewMotor"), s("车险投保单"), [&] { ran << s("新车险"); }}}},
                                  {s("mnuDelete"), s("删除"), [&] { ++deletes; }, QKeySequence(s("Ctrl+D"))}});
    EXPECT_EQ(w.grid(0)->popupMenu(), menu);
    menu->findChild<QAction *>(s("mnuNewMotor"))->trigger();
    EXPECT_EQ(ran.last(), s("新车险"));
    EXPECT_EQ(menu->findChild<QAction *>(s("mnuDelete"))->shortcut(), QKeySequence(s("Ctrl+D")));
    w.activateWindow();
    // Key shortcuts reach a widget only in the active window, so the test waits for activation
    // before sending Ctrl+D.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.grid(0)->setFocus();
    QTest::keyClick(w.grid(0), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(deletes, 1);
    w.showPage(1);
    w.grid(1)->setFocus();
    // Grid 1 has no pop-up menu, so Ctrl+D there must not reach grid 0's delete and the count
    // stays at 1.
    QTest::keyClick(w.grid(1), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(deletes, 1);
}

TEST(ListWindow, DeleteChecksEmptyThenRightsThenAsks)
{
    struct Case {
        const char *name;
        // `rows` picks a filled or empty list, `ordinary` the user's rights, and `answer` the
        // reply to the question.
        bool rows, ordinary, answer;
        QStringList messages;
        QStringList left;
    };
    auto msg = [](const Notice &n) { return n.title + QLatin1Char('|') + n.text; };
    const QStringList all{s("A1"), s("A2"), s("A3")};
    const Case cases[] = {
        {"empty list", false, false, true, {msg(kNothingToDelete)}, {}},
        {"empty list, ordinary user", false, true, true, {msg(kNothingToDelete)}, {}},
        {"ordinary user", true, true, true, {msg(kNoRights)}, all},
        {"cancelled", true, false, false, {msg(kAskDelete)}, all},
        {"confirmed", true, false, true, {msg(kAskDelete)}, {s("A1"), s("A3")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f{{"A1", "张三", 1, nullptr, 0, 0}, {"A2", "李四", 2, nullptr, 0, 0}, {"A3", "王五", 3, nullptr, 0, 0}};
        // A query matching nothing gives an empty list while the table still holds all three rows,
        // so `stored()` stays 3 in these cases.
        if (!c.rows) f.motor.ds.reopen(Statement("select * from 车险投保单 where 1 = 0"));
        // Makes A2 current, so the confirmed case leaves A1 and A3.
        f.motor.ds.moveTo(1);
        f.state.IsOrdinaryUser = c.ordinary;
        // The fake answers questions from this queue, one answer per question asked.
        f.fake.messages.answers = {c.answer};
        EXPECT_EQ(f.window->deleteCurrent(), c.rows && !c.ordinary && c.answer);
        EXPECT_EQ(f.fake.messages.texts(), c.messages);
        const auto &last = f.fake.messages.calls.back();
        // Only the delete question uses the Question icon; the refusals use Information.
        EXPECT_EQ(last.icon, c.messages.first() == msg(kAskDelete) ? QMessageBox::Question : QMessageBox::Information);
        EXPECT_EQ(f.numbers(), c.left);
        EXPECT_EQ(f.stored(), c.rows ? c.left.size() : 3);
    }
}

TEST(ListWindow, DeleteTakesTheRowChosenWhenItStartedAndHonoursARefusal)
{
    // A2's fifth value is the cancellation flag that the refusal below reads.
    ListFixture f{{"A1", "张三", 1, nullptr, 0, 0}, {"A2", "李四", 2, nullptr, 1, 0}, {"A3", "王五", 3, nullptr, 0, 0}};
    // A3 is current when the delete starts; the hook moves to A1 while the question is up, and A3
    // is still the row removed.
    f.motor.ds.moveTo(2);
    // While the question is up, something moves the current row.
    f.fake.messages.onCall = [&](const ServiceCall &c) {
        if (c.kind == ServiceCall::Kind::Question) f.motor.ds.moveTo(0);
    };
    EXPECT_TRUE(f.window->deleteCurrent());
    EXPECT_EQ(f.numbers(), (QStringList{s("A1"), s("A2")}));
    f.fake.messages.onCall = {};

    // A row the window says must stay is refused before the question.
    const Notice locked{s("删除提示"), s("提示：已注销的保单不能删除")};
    // An empty Notice means the row may go; a filled one is shown instead of the question and the
    // delete returns false.
    f.window->deleteRules.refusal = [&](const Dataset &ds) { return ds.flag(s("注销")) ? locked : Notice{}; };
    f.motor.ds.moveTo(1);
    f.fake.messages.calls.clear();
    EXPECT_FALSE(f.window->deleteCurrent());
    EXPECT_EQ(f.fake.messages.texts(), QStringList{locked.title + QLatin1Char('|') + locked.text});
    // Two rows remain from the earlier delete, so nothing was removed by the refused one.
    EXPECT_EQ(f.stored(), 2);
}

TEST(ListWindow, TheDeleteQuestionNamesTheRowItIsAbout)
{
    ListFixture f{{"A1", "张三", 1, nullptr, 0, 0}, {"A2", "李四", 2, nullptr, 0, 0}};
    // The name is appended after a blank line ("\r\r") in the question text.
    f.window->deleteRules.naming = [](const Dataset &ds) { return s("保单号：") + ds.text(s("保单号")); };
    // The first question (about A2) is declined and the second (about A1) accepted, so only A2
    // remains.
    f.fake.messages.answers = {false, true};
    f.motor.ds.moveTo(1);
    EXPECT_FALSE(f.window->deleteCurrent());
    f.motor.ds.moveTo(0);
    EXPECT_TRUE(f.window->deleteCurrent());
    const QString ask = kAskDelete.title + QLatin1Char('|') + kAskDelete.text + s("\r\r保单号：");
    EXPECT_EQ(f.fake.messages.texts(), (QStringList{ask + s("A2"), ask + s("A1")}));
    EXPECT_EQ(f.numbers(), QStringList{s("A2")});
}

TEST(ListWindow, ExportProposesItsNameAndReportsAFailure)
{
    ListFixture f{{"A1", "张三", 1, nullptr, 0, 0}};
    // An empty grid is refused before any dialog.
    f.window->showPage(1);
    // Page 1 is the empty marine list, and the whenEmpty notice stops the export before the file
    // dialog.
    f.window->exportPage();
    EXPECT_EQ(f.fake.messages.texts(), QStringList{kEmptyExport.title + QLatin1Char('|') + kEmptyExport.text});
    EXPECT_TRUE(f.fake.files.calls.empty());

    // The page's own file name, in the window's folder; Cancel writes nothing.
    f.fake.files.savePaths = {QString()};
    f.window->exportPage(0);
    ASSERT_EQ(f.fake.files.calls.size(), 1u);
    const ServiceCall &dialog = f.fake.files.calls.back();
    EXPECT_EQ(dialog.title, s("导出Excel表"));
    EXPECT_EQ(dialog.filter, s("Excel文件(*.xlsx)"));
    // The proposal joins the window's folder with the page's stem and ".xlsx".
    EXPECT_EQ(dialog.proposedName, QDir(f.dir.path()).filePath(s("车险收付结算.xlsx")));
    EXPECT_EQ(dialog.defaultExtension, s("xlsx"));
    EXPECT_TRUE(QDir(f.dir.path()).entryList(QDir::Files).isEmpty());

    // Without a stem the name is today's date; the grid is written.
    f.fake.files.savePaths = {f.dir.filePath(s("marine"))};
    // With no whenEmpty notice, an empty grid is exported rather than refused.
    f.window->exportRules.whenEmpty = {};  // an empty grid writes its captions
    f.window->exportPage(1);
    EXPECT_EQ(QFileInfo(f.fake.files.calls.back().proposedName).fileName(), s("2024-03-15.xlsx"));
    EXPECT_TRUE(QFileInfo::exists(f.dir.filePath(s("marine.xlsx"))));

    // Without a folder of its own the window proposes the bare name: the
    // dialog starts where a workbook was last saved, not in the program's folder.
    const QString folder = f.window->exportRules.folder;
    f.window->exportRules.folder.clear();
    f.fake.files.savePaths = {QString()};
    f.window->exportPage(0);
    // With the folder cleared, only the file name is proposed.
    EXPECT_EQ(f.fake.files.calls.back().proposedName, s("车险收付结算.xlsx"));
    f.window->exportRules.folder = folder;

    // A write that fails is reported, and leaves no file.
    f.fake.messages.calls.clear();
    // The subfolder does not exist, so the write fails and is reported as an error.
    f.fake.files.savePaths = {f.dir.filePath(s("no/such/folder/a.xlsx"))};
    f.window->exportPage(0);
    ASSERT_EQ(f.fake.messages.calls.size(), 1u);
    EXPECT_EQ(f.fake.messages.calls[0].kind, ServiceCall::Kind::Error);
    EXPECT_EQ(f.fake.messages.calls[0].title, s("提示"));
    EXPECT_TRUE(f.fake.messages.calls[0].text.startsWith(s("导出失败："))) << f.fake.messages.calls[0].text.toStdString();
}

TEST(ListWindow, ModifyGuardsTheEmptyListAndRunShowsErrors)
{
    ListFixture f{{"A1", "张三", 1, nullptr, 0, 0}, {"A2", "李四", 2, nullptr, 0, 0}};
    QString opened;
    // Records which row's policy number the open command received.
    auto open = [&](Dataset &ds) { opened = ds.text(s("保单号")); };
    f.motor.ds.moveTo(1);
    // Without a page argument the motor page is used, and the current row A2 is handed to the
    // command.
    EXPECT_TRUE(f.window->modifyCurrent(open));
    EXPECT_EQ(opened, s("A2"));
    opened.clear();
    EXPECT_FALSE(f.window->modifyCurrent(open, 1));  // the marine list is empty
    f.motor.ds.close();
    // A closed dataset is treated like an empty list, and the command is not called.
    EXPECT_FALSE(f.window->modifyCurrent(open, 0));
    EXPECT_TRUE(opened.isEmpty());
    // The log stays empty: these refusals are not logged.
    EXPECT_TRUE(f.fake.log.empty());

    // What a command throws is shown, not thrown on through the signal.
    QToolButton *b = f.window->addToolButton({s("btnQuery"), s("查询"), s("查"), Qt::blue}, [] {
        throw ValueError(s("保险费：“abc”不是有效的金额，无法查询。"));
    });
    b->click();
    EXPECT_EQ(f.fake.messages.texts(), QStringList{s("提示|保险费：“abc”不是有效的金额，无法查询。")});
    EXPECT_EQ(f.fake.messages.calls.back().kind, ServiceCall::Kind::Error);
}

TEST(ListWindow, RefreshReloadsUnderTheProgressWindow)
{
    ListFixture f{{"A1", "张三", 1, nullptr, 0, 0}};
    // The row goes straight into the table after the dataset opened, so the list shows it only
    // after a refresh.
    f.motor.insert({"A2", "李四", 2, nullptr, 0, 0});
    bool progressShown = false;
    // The opened signal fires mid-reload; it records whether the progress window existed and
    // blocked input at that moment.
    QObject::connect(&f.motor.ds, &Dataset::opened, [&] { progressShown = Fm_Progress() && ProgressBlocksInput(); });
    f.window->refresh(0);
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(f.numbers(), (QStringList{s("A1"), s("A2")}));
    EXPECT_EQ(Fm_Progress(), nullptr);

    // A reload that fails still closes the progress window; the error is shown.
    f.window->run([&] { f.window->reload([] { throw DbError(s("数据库已锁定")); }); });
    EXPECT_EQ(Fm_Progress(), nullptr);
    EXPECT_FALSE(ProgressBlocksInput());
    EXPECT_EQ(f.fake.messages.texts(), QStringList{s("提示|数据库已锁定")});
}

TEST(GridColumns, WholeTablesAndSettlementSteps)
{
    // The marine query grid: every column but the owner, the flag and the audit state.
    const QList<GridColumn> all = GridColumns().rowNumber().allOf(kMarineTable, {s("用户"), s("Flag"), s("审核")});
    ASSERT_EQ(all.size(), 70);
    EXPECT_EQ(all[0].caption, s("序号"));
    EXPECT_EQ(all[1].field, s("险种名称"));
    EXPECT_EQ(all.last().field, s("注销说明"));
    for (const GridColumn &c : all) EXPECT_NE(c.field, s("id"));

    // The marine list's settlement groups, four columns each.
    GridColumns steps;
    // Each step adds four columns: the amount, its method, its date and its manual-audit box.
    for (const char *a : {"实收保费", "公司结费", "费用支付", "公司退费", "按保费计算的公司退费", "净保费计算的公司退费",
                          "按保费计算的费用支付"})
        steps.step(s(a));
    // The third argument recaptions the method column; the second recaptions the amount column, as
    // 自留1 shown as 自留.
    steps.step(s("净保费计算的费用支付"), {}, s("支付方式")).step(s("自留1"), s("自留"));
    const QList<GridColumn> &g = steps.list();
    // Nine steps of four columns each make 36.
    ASSERT_EQ(g.size(), 36);
    // The same columns in the same order as the table declares them.
    const int from = 26;  // after 序号 and the 25 columns before the first step
    for (int i = 0; i < g.size(); ++i) EXPECT_EQ(g[i].field, all[from + i].field) << i;
    auto captions = [&](int first) {
        QStringList out;
        for (int i = first; i < first + 4; ++i) out << g[i].title();
        return out.join(QLatin1Char('|'));
    };
    EXPECT_EQ(captions(0), s("实收保费|方式|日期|人工审核"));
    // Index 28 starts the eighth step (7 × 4) and index 32 the ninth.
    EXPECT_EQ(captions(28), s("净保费计算的费用支付|支付方式|日期|人工审核"));
    EXPECT_EQ(captions(32), s("自留|方式|日期|人工审核"));
    // Amount, date and audit columns each get their own kind; the method column's kind is not
    // checked.
    EXPECT_EQ(g[0].kind, ColumnKind::Currency);
    EXPECT_EQ(g[2].kind, ColumnKind::Date);
    EXPECT_EQ(g[3].kind, ColumnKind::CheckBox);
}

TEST(GridColumns, NamedColumnsTakeACaptionAfterTheEqualsSign)
{
    // Text after "=" becomes the caption, otherwise the caption is the field; columns are Auto
    // unless a kind is passed.
    const QList<GridColumn> g = GridColumns()
                                    .named({"保单号", "费用比例=费用比例(%)", "实收保费方式=支付方式"})
                                    .named({"注销", "佣金人工审核=人工审核"}, ColumnKind::CheckBox);
    const struct {
        const char *field, *title;
        ColumnKind kind;
    } expected[] = {
        {"保单号", "保单号", ColumnKind::Auto},
        {"费用比例", "费用比例(%)", ColumnKind::Auto},
        {"实收保费方式", "支付方式", ColumnKind::Auto},
        {"注销", "注销", ColumnKind::CheckBox},
        {"佣金人工审核", "人工审核", ColumnKind::CheckBox},
    };
    ASSERT_EQ(g.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(g[qsizetype(i)].field, s(expected[i].field)) << i;
        EXPECT_EQ(g[qsizetype(i)].title(), s(expected[i].title)) << i;
        EXPECT_EQ(g[qsizetype(i)].kind, expected[i].kind) << i;
    }
}

TEST(GridColumns, AdjustmentsByFieldReachTheGrid)
{
    // The last values, 7 and -2, are the 利润 figures summed to 5.00 below.
    MotorFixture f{{"A1", "张三", 12345, "2024-01-05", 0, 7}, {"A2", "李四", 10000, nullptr, 1, -2}};
    const QList<GridColumn> cols = GridColumns()
                                       .rowNumber(s("0份"))
                                       .allOf(kMotorTable)
                                       .caption(s("保险费合计"), s("保险费"))
                                       .kind({s("利润")}, ColumnKind::Plain)
                                       .hide({s("证件类型"), s("证件号码")})
                                       .sum(s("保险费合计"), s("合计：0.00"))
                                       .sum(s("利润"), s("0.00"), s("备注"));
    DatasetModel m(&f.ds, cols);
    // The row-number column's footer follows the "0份" pattern with the row count, so two rows give
    // "2份".
    EXPECT_EQ(m.footerText(m.columnOf(s("RecID"))), s("2份"));
    EXPECT_EQ(m.footerText(m.columnOf(s("保险费合计"))), s("合计：2.23"));
    // The third argument of sum places the footer under another column.
    EXPECT_EQ(m.footerText(m.columnOf(s("备注"))), s("5.00"));  // the sum of 利润 stands under 备注
    EXPECT_EQ(m.headerData(m.columnOf(s("保险费合计")), Qt::Horizontal).toString(), s("保险费"));
    EXPECT_EQ(m.kindAt(m.columnOf(s("利润"))), ColumnKind::Plain);
    EXPECT_EQ(m.kindAt(m.columnOf(s("出单日期"))), ColumnKind::Date);
    EXPECT_TRUE(m.column(m.columnOf(s("证件号码"))).hidden);
    // Adjusting a field the list does not hold throws; this list has only the row-number column.
    EXPECT_THROW(GridColumns().rowNumber().caption(s("保险费合计"), s("保险费")), std::logic_error);
}
