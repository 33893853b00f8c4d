// The settlement list: the kind selector, the steps done or outstanding per
// kind and rights, the grids, the export, a failed load, its own rows (the
// shared datasets untouched) and the editor opened on a double click.
#include "../customers/session_fixture.h"
#include "settlement_data.h"
#include "datagrid.h"
#include "fields.h"
#include "frmshishoubaofei.h"
#include "listwindow.h"
#include "progress.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tolvaris;
using namespace tolvaris::testing;

namespace {

constexpr Kind kMotor = Kind::Motor, kNonMotor = Kind::NonMotor;

// The policies of settlement_data.h in a file, with the list open on them.
class SettlementTest : public SessionFixture {
public:
    explicit SettlementTest(bool ordinary = false) : SessionFixture(u8("alice"), ordinary)
    {
        addSettlementPolicies(db());
        win = std::make_unique<TFrmShiShouBaoFei>(ctx);
        win->show();
    }

    // The window's own rows of a kind, and the shared dataset it leaves alone.
    Dataset &ds(Kind k) { return *win->dataset(k); }
    Dataset &shared(Kind k) { return kindFacts(k).datasetIn(session.dm()); }
    // The user picks a kind: also the one already chosen.
    void pick(int index)
    {
        win->cbKind->setCurrentIndex(index);
        emit win->cbKind->activated(index);
    }
    QString numbers(Kind k) { return ds(k).isActive() ? datasetColumn(ds(k), "保单号") : u8("(closed)"); }
    QAction *item(SettlementStep s, bool done)
    {
        const QString name = stepFacts(s).objectName + (done ? u8("Done") : u8("Outstanding"));
        return win->stepButton(s)->menu()->findChild<QAction *>(name);
    }
    // Which grids are on view: "motor", "non-motor" or both, top first.
    QString gridsOnView()
    {
        QStringList out;
        DataGrid *m = win->grid(kMotor), *n = win->grid(kNonMotor);
        if (m->isVisible() && n->isVisible()) return m->y() < n->y() ? u8("motor/non-motor") : u8("non-motor/motor");
        if (m->isVisible()) out << u8("motor");
        if (n->isVisible()) out << u8("non-motor");
        return out.join(u'/');
    }

    std::unique_ptr<TFrmShiShouBaoFei> win;
};

} // namespace

TEST(SettlementList, StepsListDoneOrOutstandingPoliciesOfTheChosenKind)
{
    for (const SettlementStepRow &c : kSettlementStepRows) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4")
                         .arg(c.ordinary ? u8("ordinary") : u8("advanced"), kindFacts(c.kind).policyKind)
                         .arg(stepFacts(c.step).caption, c.done ? u8("done") : u8("outstanding"))
                         .toStdString());
        SettlementTest f(c.ordinary);
        f.pick(settlementIndexOf(c.kind));
        f.item(c.step, c.done)->trigger();
        const Kind k = c.kind;
        EXPECT_EQ(f.numbers(k), u8(c.rows));
        const QStringList rows = u8(c.rows).split(u'|', Qt::SkipEmptyParts);
        EXPECT_EQ(f.win->grid(k)->footerText(u8("RecID")), QStringLiteral("%1份").arg(rows.size()));
        EXPECT_TRUE(f.messages().isEmpty()) << f.messages().join(u'#').toStdString();
    }
}

TEST(SettlementList, KindSelectorLoadsAllPoliciesAndShowsOnlyThatGrid)
{
    SettlementTest f(true);
    EXPECT_EQ(f.win->windowTitle(), u8("收付结算列表"));
    QStringList items;
    for (int i = 0; i < f.win->cbKind->count(); ++i) items << f.win->cbKind->itemText(i);
    EXPECT_EQ(items, QStringList({u8("机动车辆保险"), u8("非车险")}));
    EXPECT_TRUE(f.win->cbKind->isListOnly());
    EXPECT_EQ(f.win->cbKind->currentIndex(), -1);
    EXPECT_EQ(f.gridsOnView(), u8("motor/non-motor"));
    QStringList captions;
    for (const StepFacts &s : settlementSteps()) {
        QStringList texts;
        for (QAction *a : f.win->stepButton(s.step)->menu()->actions()) texts << a->text();
        captions << f.win->stepButton(s.step)->text() + u8(":") + texts.join(u',');
    }
    EXPECT_EQ(captions.join(u' '), u8("实收保费:已收,未收 公司结费:已结,未结 费用支付:已付,未付 公司退费:已退,未退"));

    // Before a kind is chosen a step changes nothing and export asks nothing.
    {
        const Statement before = f.ds(kMotor).statement();
        f.item(SettlementStep::Refunded, false)->trigger();
        f.win->btnExport->click();
        EXPECT_EQ(f.ds(kMotor).statement().text, before.text);
        EXPECT_FALSE(f.ds(kMotor).isActive());
        EXPECT_TRUE(f.fake.files.calls.empty());
    }

    // A kind: all its policies by the rights rule, under the progress window.
    QStringList progress;
    QObject::connect(&f.ds(kNonMotor), &Dataset::opened, [&] {
        if (TFm_Progress *p = Fm_Progress()) progress << p->title();
    });
    f.pick(1);
    EXPECT_EQ(f.numbers(kNonMotor), u8("G1|G2"));
    EXPECT_EQ(f.gridsOnView(), u8("non-motor"));
    EXPECT_EQ(progress, QStringList{u8("数据生成")});
    EXPECT_EQ(Fm_Progress(), nullptr);
    f.pick(0);
    EXPECT_EQ(f.numbers(kMotor), u8("C1|C2|C3"));
    EXPECT_EQ(f.gridsOnView(), u8("motor"));
    // A step acts on the chosen kind only; the other keeps its rows.
    f.item(SettlementStep::Received, true)->trigger();
    EXPECT_EQ(f.numbers(kMotor), u8("C1"));
    EXPECT_EQ(f.numbers(kNonMotor), u8("G1|G2"));
    // Choosing the kind on view again lists all its policies again.
    f.pick(0);
    EXPECT_EQ(f.numbers(kMotor), u8("C1|C2|C3"));
}

// The list reads through datasets of its own: a policy list open behind it
// keeps its rows, statement and current row, whatever is chosen here.
TEST(SettlementList, LeavesTheSharedDatasetsAsTheListsLeftThem)
{
    SettlementTest f;
    Dataset &shared = f.shared(kNonMotor);
    shared.reopen(Statement(u8("select * from 个贷投保单 where 用户=? order by id"), {u8("bob")}));
    shared.moveTo(1);
    const Statement before = shared.statement();
    for (int kind : {1, 0}) {
        f.pick(kind);
        f.item(SettlementStep::Received, false)->trigger();
    }
    EXPECT_EQ(f.numbers(kNonMotor), u8("G2|G3|G4"));
    f.win.reset();
    EXPECT_EQ(shared.statement(), before);
    EXPECT_EQ(datasetColumn(shared, "保单号"), u8("G3|G4"));
    EXPECT_EQ(shared.currentRow(), 1);
    EXPECT_FALSE(f.shared(kMotor).isActive());
}

// A double click opens the policy in its editor on the window's own rows,
// through the opener the program hands over; the grid shows what it saved.
TEST(SettlementList, DoubleClickOpensThePolicyInItsEditor)
{
    SettlementTest f;
    f.pick(1);
    f.item(SettlementStep::Received, false)->trigger();
    ASSERT_EQ(f.numbers(kNonMotor), u8("G2|G3|G4"));

    // Without an opener nothing happens.
    emit f.win->grid(kNonMotor)->rowDoubleClicked(1);

    QStringList opened;
    f.win->setEditorOpener([&](Kind k, QWidget *parent, Dataset &rows) {
        EXPECT_EQ(parent, f.win.get());
        EXPECT_EQ(&rows, &f.ds(k));
        opened << kindFacts(k).policyKind + u':' + rows.text(u8("保单号"));
        // As the editor does: the row in edit state, its save posted.
        rows.edit();
        rows.setMoney(u8("实收保费"), Money::fromUnits(1230000));
        rows.post();
        // An editor closed unsaved leaves the row in edit state.
        rows.edit();
    });
    f.ds(kNonMotor).moveTo(1);
    emit f.win->grid(kNonMotor)->rowDoubleClicked(1);
    EXPECT_EQ(opened, QStringList{u8("非车险:G3")});
    const DatasetModel &m = *f.win->grid(kNonMotor)->gridModel();
    EXPECT_EQ(m.cellText(m.modelRow(1), m.columnOf(u8("实收保费"))), u8("123.00"));
    EXPECT_EQ(f.ds(kNonMotor).state(), Dataset::State::Browse);
    EXPECT_EQ(f.column("select 实收保费 from 个贷投保单 where 保单号='G3'"), u8("1230000"));

    // An empty list opens nothing.
    f.pick(0);
    f.exec("delete from 车险投保单");
    f.item(SettlementStep::Settled, true)->trigger();
    emit f.win->grid(kMotor)->rowDoubleClicked(0);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(f.messages().isEmpty()) << f.messages().join(u'#').toStdString();
}

TEST(SettlementList, GridsCaptionsFootersAndCancelledRows)
{
    SettlementTest f;
    f.exec("update 个贷投保单 set 实收保费方式='现金', 实收保费日期='2024-03-01', 公司结费方式='转账',"
           " 公司结费日期='2024-03-05', 实收保费支付方式='旧', 收费日期='1999-01-01' where 保单号='G1'");
    struct Case {
        int index;
        Kind kind;
        const char *captionsFrom;  // from 实收保费 on
        const char *footers, *cancelled;
    };
    const Case cases[] = {
        {0, kMotor,
         "实收保费|保费方式|实收日期|公司结费|结费方式|结费日期|费用支付|支付方式|支付日期|公司退费|退费方式|"
         "退费日期|备注|注销|注销日期|注销说明",
         "4份|合计：4000.00", "C2"},
        {1, kNonMotor,
         "实收保费|支付方式|收费日期|公司结费|支付方式|结费日期|保险期限|保险止期|险种|费用支付|支付方式|支付日期|"
         "公司退费|退费方式|退费日期|备注|注销|注销日期|注销说明",
         "4份|合计：4000.00", "G2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        f.pick(c.index);
        const DatasetModel &m = *f.win->grid(c.kind)->gridModel();
        QStringList captions, footers;
        for (int i = 0; i < m.columnCount(); ++i) {
            // Every column is one of the table's.
            if (i > 0) {
                EXPECT_GE(m.datasetColumn(i), 0) << m.column(i).field.toStdString();
            }
            captions << m.headerData(i, Qt::Horizontal).toString();
            if (!m.footerText(i).isEmpty()) footers << m.footerText(i);
        }
        EXPECT_EQ(captions.first(), u8("序号"));
        const QString tail = captions.mid(captions.indexOf(u8("实收保费"))).join(u'|');
        EXPECT_EQ(tail, u8(c.captionsFrom));
        EXPECT_EQ(footers.join(u'|'), u8(c.footers));
        for (int r = 0; r < m.rowCount(); ++r) {
            const bool cancelled = m.cellText(r, m.columnOf(u8("保单号"))) == u8(c.cancelled);
            const QVariant bg = m.data(m.index(r, 1), Qt::BackgroundRole);
            EXPECT_EQ(bg.isValid() ? bg.value<QBrush>().color() : QColor(), cancelled ? QColor(192, 220, 192) : QColor())
                << r;
        }
    }
    // The non-motor grid shows the way and date its editor writes.
    const DatasetModel &m = *f.win->grid(kNonMotor)->gridModel();
    QStringList g1;
    for (const char *col : {"实收保费方式", "实收保费日期", "公司结费方式", "公司结费日期"})
        g1 << m.cellText(0, m.columnOf(u8(col)));
    EXPECT_EQ(g1.join(u'|'), u8("现金|2024-03-01|转账|2024-03-05"));
    EXPECT_EQ(m.columnOf(u8("实收保费支付方式")), -1);
    EXPECT_EQ(m.columnOf(u8("收费日期")), -1);
}

TEST(SettlementList, ExportProposesTheKindsNameAndTellsAFailedWrite)
{
    SettlementTest f(true);
    struct Case {
        int index;
        const char *proposed;
        bool writable;
    };
    const Case cases[] = {
        {1, "非车险收付结算.xlsx", false},
        {1, "非车险收付结算.xlsx", true},
        {0, "车险收付结算.xlsx", true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        f.pick(c.index);
        // Refunds done: none of the user's non-motor policies. An empty grid
        // is written too, its captions only.
        f.item(SettlementStep::Refunded, true)->trigger();
        f.fake.files.calls.clear();
        f.fake.messages.calls.clear();
        const QString path = c.writable ? f.dir.filePath(QStringLiteral("out%1.xlsx").arg(n++))
                                        : f.dir.filePath(u8("no such folder/x.xlsx"));
        f.fake.files.savePaths = {path};
        f.win->btnExport->click();
        ASSERT_EQ(f.fake.files.calls.size(), 1u);
        EXPECT_EQ(QFileInfo(f.fake.files.calls[0].proposedName).fileName(), u8(c.proposed));
        EXPECT_EQ(f.fake.files.calls[0].filter, u8("Excel文件(*.xlsx)"));
        if (c.writable) {
            EXPECT_TRUE(f.messages().isEmpty()) << f.messages().join(u'#').toStdString();
            EXPECT_GT(QFileInfo(path).size(), 0);
        } else {
            ASSERT_EQ(f.fake.messages.messages().size(), 1u);
            EXPECT_EQ(f.fake.messages.messages()[0].title, u8("提示"));
            EXPECT_TRUE(f.fake.messages.messages()[0].text.startsWith(u8("导出失败：")));
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_TRUE(QDir(f.dir.path()).entryList({u8("*.xlsx*")}, QDir::Files).isEmpty());
        }
    }
}

TEST(SettlementList, AFailedLoadIsToldAndClosesTheProgressWindow)
{
    SettlementTest f;
    f.pick(0);
    ASSERT_EQ(f.numbers(kMotor), u8("C1|C2|C3|C4"));
    f.exec("alter table 车险投保单 rename column 实收保费 to 实收");
    f.item(SettlementStep::Received, false)->trigger();
    ASSERT_EQ(f.messages().size(), 1);
    EXPECT_TRUE(f.messages()[0].startsWith(u8("提示|"))) << f.messages()[0].toStdString();
    EXPECT_EQ(Fm_Progress(), nullptr);
    // Not the last choice's rows under this one.
    EXPECT_EQ(f.numbers(kMotor), u8("(closed)"));
    EXPECT_EQ(f.win->grid(kMotor)->model()->rowCount(), 0);
}
