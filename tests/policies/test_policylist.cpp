// The policy list: loads by rights and audit state, the panel's filters per
// kind, the grids, delete, export, and the cancellation commands with their
// dialog.
#include "../customers/session_fixture.h"
#include "cancellation.h"
#include "datagrid.h"
#include "fields.h"
#include "frmbaodan.h"
#include "frmzhuxiao.h"
#include "policyopeners.h"
#include "progress.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tolvaris;
using namespace tolvaris::testing;

// Tests the policy list window and its cancellation dialog against a session seeded with policies
// of three kinds for two users. ListTest seeds business sources, customers and policies, then
// builds the list, and showing it runs the first load. Each test drives the window through its
// buttons, actions, keys and fields. It then checks the kinds' datasets, the rows stored in the
// tables, the grid colours, and the recorded message, file and modal-dialog calls. PrintTo lets
// gtest print a QStringList as its items joined by '|' in brackets when an expectation on one
// fails.
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(u'|').toStdString() << ']'; }

namespace {

// Short names for the three kinds, used by every case table below.
constexpr Kind kNonMotor = Kind::NonMotor, kMotor = Kind::Motor, kMarine = Kind::Marine;
// Alice's non-motor policy with a long number; the number-field test expects the field's Down key
// to produce exactly this text.
const char *const kLongNumber = "2170000220135060";

// alice is the user; bob's policies show only to an advanced user's
// opening and reloads, never in a filter.
class ListTest : public SessionFixture {
public:
    // ordinary picks the ordinary user's rights over the advanced ones; show=false leaves the
    // first load to the test, so it can connect to the datasets first. Every row is seeded before
    // the list is built, so its first load sees them.
    explicit ListTest(bool ordinary = false, bool show = true) : SessionFixture(u8("alice"), ordinary)
    {
        // Alice has two business sources and bob one, so alice's source selector should hold
        // exactly two items.
        exec("insert into ywly (title, 用户) values ('电话', 'alice'), ('网络', 'alice'), ('上门', 'bob')");
        // One customer per user: the ordinary user's load should list only 甲, the advanced one
        // both.
        exec("insert into khgx (khjc, 用户) values ('甲', 'alice'), ('乙', 'bob')");
        // The policies mix audited, unaudited and empty audit states across both users; insured
        // names with a quote, '%' and '_' test that filters match those characters literally.
        policy(kNonMotor, "G1", "王小明", "alice", "已审核", "电话");
        policy(kNonMotor, "G2", "O'Neil", "alice", "未审核", "网络");
        policy(kNonMotor, "G3", "100%保", "alice", "", "电话");
        policy(kNonMotor, "G4", "王大", "bob", "已审核", "电话");
        policy(kNonMotor, "G5", "李_四", "bob", "未审核", "网络");
        policy(kNonMotor, kLongNumber, "张三", "alice", "未审核", "网络");
        policy(kMotor, "C1", "王五", "alice", "已审核", "电话");
        policy(kMotor, "C2", "赵_六", "alice", "未审核", "网络");
        policy(kMotor, "C3", "王二", "bob", "已审核", "电话");
        policy(kMarine, "S1", "周'七", "alice", "已审核", "电话");
        policy(kMarine, "S2", "王%八", "bob", "未审核", "电话");
        list = std::make_unique<TFrmBaodan>(ctx);
        if (show) list->show();
    }

    // Inserts one policy into the kind's table through bound parameters, storing cancelled and
    // flag as 1/0 in 注销 and Flag, and returns the new row's id.
    qint64 policy(Kind k, const char *number, const char *insured, const char *user, const char *audit,
                  const char *source, bool cancelled = false, bool flag = false)
    {
        db().exec(u8("insert into ") + kindFacts(k).table
                      + u8(" (保单号, 被保险人, 用户, 审核, 业务来源, 注销, Flag) values (?, ?, ?, ?, ?, ?, ?)"),
                  {u8(number), u8(insured), u8(user), u8(audit), u8(source), cancelled ? 1 : 0, flag ? 1 : 0});
        return db().lastInsertId();
    }

    // The kind's dataset in the session's data module, which the list's grid for that kind shows.
    Dataset &ds(Kind k) { return kindFacts(k).datasetIn(session.dm()); }
    QString numbers(Kind k) { return datasetColumn(ds(k), "保单号"); }
    // The three kinds' numbers in a fixed order, non-motor / motor / marine; an empty kind leaves
    // an empty segment, as in "G2|… / C2 / ".
    QString allNumbers() { return numbers(kNonMotor) + u8(" / ") + numbers(kMotor) + u8(" / ") + numbers(kMarine); }
    // The stored cancellation of a policy: 注销|注销日期|注销说明|Flag.
    QString stored(Kind k, const char *number)
    {
        // Reads the table directly, not the dataset, so a test sees what was written even if the
        // grid's rows differ.
        Query q(db(), u8("select 注销, 注销日期, 注销说明, Flag from ") + kindFacts(k).table + u8(" where 保单号=?"));
        q.bind(1, u8(number));
        // A number with no stored row gives "(none)".
        if (!q.step()) return u8("(none)");
        // Columns that hold nothing give empty segments, so a policy never cancelled reads
        // "0|||0".
        return QStringList{q.text(0), q.text(1), q.text(2), q.text(3)}.join(u'|');
    }
    // Moves the dataset's current row to the first row whose displayed number matches; with no
    // match it records a non-fatal failure and leaves the current row where it was.
    void select(Kind k, const char *number)
    {
        const int c = ds(k).columnIndex(u8("保单号"));
        for (int r = 0; r < ds(k).recordCount(); ++r)
            if (ds(k).displayText(r, c) == u8(number)) {
                ds(k).moveTo(r);
                return;
            }
        ADD_FAILURE() << "no row " << number;
    }
    // Looks up a named action in that kind's pop-up menu; gives null if there is none.
    QAction *item(Kind k, const char *name) { return list->popup(k)->findChild<QAction *>(QString::fromLatin1(name)); }
    // "green" for a cancelled row's colours, "" for the grid's own.
    QString colour(Kind k, const char *number)
    {
        // Selecting moves the dataset's current row, so calling this changes which row later
        // commands act on.
        select(k, number);
        const DatasetModel &m = *list->grid(k)->gridModel();
        // The dataset row is mapped to the grid model's row before reading column 1's colours.
        const QModelIndex i = m.index(m.modelRow(ds(k).currentRow()), 1);
        const QVariant bg = m.data(i, Qt::BackgroundRole), fg = m.data(i, Qt::ForegroundRole);
        // Neither role set means the grid draws the row in its own colours.
        if (!bg.isValid() && !fg.isValid()) return {};
        // A cancelled row is drawn with a light green background and red text; any other set
        // colours count as "other".
        if (bg.value<QBrush>().color() == QColor(192, 220, 192) && fg.value<QBrush>().color() == QColor(Qt::red))
            return u8("green");
        return u8("other");
    }
    // The dialog answers: date and reason typed, then "确定".
    void scriptCancellation(const QString &date, const QString &reason)
    {
        // Queues one answer for the next modal dialog. Returning d.result() hands the runner
        // whatever OK produced, which is not Accepted when OK is refused or the write fails.
        fake.modal.scripts.push_back([date, reason](QDialog &d) {
            auto &z = dynamic_cast<TFrmZhuXiao &>(d);
            z.edtDate->setText(date);
            z.memReason->setPlainText(reason);
            z.btnOk->click();
            return d.result();
        });
    }

    // Declared in the derived class, so it is destroyed before the SessionFixture base, and the
    // window goes before the session it uses.
    std::unique_ptr<TFrmBaodan> list;
};

} // namespace

// The first load shows only audited policies; the ordinary user sees his own, the advanced one
// bob's as well (bob's marine S2 is unaudited, so absent either way).
TEST(PolicyList, OpensOnAuditedPoliciesByRightsUnderTheProgressWindow)
{
    struct Case {
        bool ordinary;
        const char *rows, *customers;
    };
    const Case cases[] = {
        {true, "G1 / C1 / S1", "甲"},
        {false, "G1|G4 / C1|C3 / S1", "甲|乙"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ordinary ? "ordinary" : "advanced");
        // Built hidden so the connection below is in place before show() runs the first load.
        ListTest f(c.ordinary, false);
        QStringList progress;
        // Records the progress window's title and tip whenever the motor dataset opens. One entry
        // means the window was up during the load; the check that it is gone comes afterwards.
        QObject::connect(&f.ds(kMotor), &Dataset::opened, [&] {
            if (TFm_Progress *p = Fm_Progress()) progress << p->title() + u'|' + p->tip();
        });
        f.list->show();
        EXPECT_EQ(f.allNumbers(), u8(c.rows));
        EXPECT_EQ(datasetColumn(f.session.dm().ADOQuery1, "khjc"), u8(c.customers));
        EXPECT_EQ(progress, QStringList{u8("数据生成|保单列表信息生成中，请稍候。。。")});
        EXPECT_EQ(Fm_Progress(), nullptr);
        EXPECT_EQ(f.list->windowTitle(), u8("投保单列表"));
        EXPECT_EQ(f.list->visibleKind(), kNonMotor);
        EXPECT_EQ(f.list->stack()->currentWidget(), f.list->grid(kNonMotor));
        // The user's own business sources, none chosen.
        EXPECT_EQ(f.list->cbSource->count(), 2);
        EXPECT_EQ(f.list->cbSource->itemText(1), u8("网络"));
        EXPECT_EQ(f.list->cbSource->currentIndex(), -1);
        QStringList kinds;
        for (int i = 0; i < f.list->cbKind->count(); ++i) kinds << f.list->cbKind->itemText(i);
        EXPECT_EQ(kinds.join(u'|'), u8("非车险|机动车辆保险|货物运输险"));
    }
}

TEST(PolicyList, ToolBarReloadsByAuditStateAndRights)
{
    struct Case {
        const char *action;  // in the tool bar's menus, or the button
        bool ordinary;
        const char *rows;
    };
    // G3's empty audit state puts it only under "show all"; the ordinary user has no unaudited
    // marine policy, so that segment is empty.
    const Case cases[] = {
        {"btnShowAll", true, "G1|G2|G3|2170000220135060 / C1|C2 / S1"},
        {"btnShowAll", false, "G1|G2|G3|G4|G5|2170000220135060 / C1|C2|C3 / S1|S2"},
        {"actUnaudited", true, "G2|2170000220135060 / C2 / "},
        {"actUnaudited", false, "G2|G5|2170000220135060 / C2 / S2"},
        {"actAudited", true, "G1 / C1 / S1"},
        {"actAudited", false, "G1|G4 / C1|C3 / S1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.ordinary ? " ordinary" : " advanced"));
        ListTest f(c.ordinary);
        // The reloads below ignore this filter (G2, O'Neil, still appears), yet they leave its
        // text as typed.
        f.list->edtInsured->setText(u8("王"));  // a filter in force stays as typed
        // A case names either a tool button or an action inside one of the tool bar's menus, so
        // the button is tried first.
        if (auto *b = f.list->findChild<QToolButton *>(QString::fromLatin1(c.action))) b->click();
        else f.list->findChild<QAction *>(QString::fromLatin1(c.action))->trigger();
        EXPECT_EQ(f.allNumbers(), u8(c.rows));
        EXPECT_EQ(f.list->edtInsured->text(), u8("王"));
        EXPECT_EQ(Fm_Progress(), nullptr);
    }
}

TEST(PolicyList, FiltersReloadTheKindOnViewWithTheUsersOwnPolicies)
{
    struct Case {
        int kind;  // selector index
        const char *field, *text, *rows;
    };
    // "_" on non-motor finds nothing because 李_四 is bob's; "%" on marine finds nothing because 王%八
    // is bob's; G4 is bob's too.
    const Case cases[] = {
        {0, "edtInsured", "王", "G1"},  // bob's 王大 is not his
        {0, "edtInsured", "'", "G2"},
        {0, "edtInsured", "%", "G3"},
        {0, "edtInsured", "_", ""},
        {1, "edtInsured", "_", "C2"},
        {2, "edtInsured", "'", "S1"},
        {2, "edtInsured", "%", ""},
        {0, "edtNumber", "G", ""},  // a number matches whole
        {0, "edtNumber", "G2", "G2"},
        {0, "edtNumber", "G4", ""},
        {1, "edtNumber", "C1", "C1"},
        {0, "cbSource", "电话", "G1|G3"},
        {1, "cbSource", "网络", "C2"},
        {2, "cbSource", "网络", ""},
    };
    // Advanced rights, yet every filter lists only alice's rows.
    ListTest f(false);  // advanced, and still only his own
    // A filter runs on every keystroke: no progress window flickers and
    // holds back the keys that follow.
    QStringList progress;
    // Any reload that happens while the progress window is up or input is blocked is recorded; the
    // test ends by expecting none.
    for (Kind k : {kNonMotor, kMotor, kMarine})
        QObject::connect(&f.ds(k), &Dataset::opened, [&, k] {
            if (Fm_Progress() || ProgressBlocksInput()) progress << f.ds(k).statement().text;
        });
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.field + " \"" + c.text + "\"");
        // A kind change empties the panel, and consecutive cases on one kind overwrite the same
        // field, so exactly one filter is in force per case.
        f.list->cbKind->setCurrentIndex(c.kind);
        const Kind k = kindBySelectorIndex(c.kind)->kind;
        // The next kind's rows are taken before the filter and compared after it: a filter reloads
        // only the kind on view.
        const QString others = f.numbers(kindBySelectorIndex((c.kind + 1) % 3)->kind);
        const QString field = QString::fromLatin1(c.field);
        if (field == u8("cbSource")) {
            ComboField *box = f.list->cbSource;
            // The source is chosen by Down keys with focus, as a user would pick it, until the
            // wanted title is current.
            box->setFocus();
            while (box->currentText() != u8(c.text)) QTest::keyClick(box, Qt::Key_Down);
        } else {
            f.list->findChild<QLineEdit *>(field)->setText(u8(c.text));
        }
        EXPECT_EQ(f.numbers(k), u8(c.rows));
        EXPECT_EQ(f.numbers(kindBySelectorIndex((c.kind + 1) % 3)->kind), others);
    }
    // Bound, never spliced; "%" and "_" escaped.
    f.list->cbKind->setCurrentIndex(0);
    // The quote is bound as typed, while '%' and '_' get a backslash and the text is wrapped in
    // '%': "a'%_" becomes "%a'\%\_%".
    f.list->edtInsured->setText(u8("a'%_"));
    // The user is bound first and the pattern second, with the escape character declared in the
    // statement itself.
    EXPECT_EQ(f.ds(kNonMotor).statement(),
              Statement(u8(R"(select * from 个贷投保单 where "用户"=? and "被保险人" like ? escape '\' order by "id")"),
                        {u8("alice"), u8("%a'\\%\\_%")}));
    // Emptying the field reloads all of alice's non-motor rows, unaudited and empty-state ones
    // included.
    f.list->edtInsured->clear();
    EXPECT_EQ(f.numbers(kNonMotor), u8("G1|G2|G3|2170000220135060"));
    EXPECT_EQ(progress, QStringList());
}

TEST(PolicyList, NumberFieldKeysLengthAndKindChange)
{
    ListTest f;
    QLineEdit *no = f.list->edtNumber;
    // Non-motor and marine numbers are capped at 19 characters, motor ones at 20.
    EXPECT_EQ(no->maxLength(), 19);
    no->setFocus();
    // Down puts the long number into the field with the cursor at its end and filters on it; Up
    // changes it to a number that matches no row.
    QTest::keyClick(no, Qt::Key_Down);
    EXPECT_EQ(no->text(), u8(kLongNumber));
    EXPECT_EQ(no->cursorPosition(), no->text().size());
    EXPECT_EQ(f.numbers(kNonMotor), u8(kLongNumber));
    QTest::keyClick(no, Qt::Key_Up);
    EXPECT_EQ(no->text(), u8("2170000170135060"));
    EXPECT_EQ(f.numbers(kNonMotor), u8(""));

    // A business source picked, then the kind changed: the panel empties in
    // order; the number's emptying runs its filter on the new kind, the
    // source's does not.
    f.list->cbSource->setCurrentIndex(0);
    // Text set with signals blocked runs no filter, so the field is non-empty going into the kind
    // change without having reloaded anything.
    f.list->edtInsured->blockSignals(true);
    f.list->edtInsured->setText(u8("x"));
    f.list->edtInsured->blockSignals(false);
    QStringList reloads;
    for (Kind k : {kNonMotor, kMotor, kMarine})
        QObject::connect(&f.ds(k), &Dataset::opened, [&, k] {
            // Each reload is recorded as the kind's name, ':', then its second bound parameter.
            reloads << kindFacts(k).policyKind + u':' + f.ds(k).statement().params.value(1).toString();
        });
    f.list->cbKind->setCurrentIndex(1);
    EXPECT_EQ(f.list->visibleKind(), kMotor);
    EXPECT_EQ(f.list->stack()->currentWidget(), f.list->grid(kMotor));
    EXPECT_EQ(f.list->cbSource->currentIndex(), -1);
    EXPECT_EQ(no->text(), u8(""));
    EXPECT_EQ(f.list->edtInsured->text(), u8(""));
    // Two motor reloads in order: the number's emptying binds "" and the insured's emptying binds
    // the wrapped empty pattern "%%"; the source's emptying adds none.
    EXPECT_EQ(reloads, QStringList({u8("机动车辆保险:"), u8("机动车辆保险:%%")}));
    EXPECT_EQ(no->maxLength(), 20);
    // A 20-character number is kept whole under the motor cap.
    no->setText(u8("21700002203010600001"));
    EXPECT_EQ(no->text().size(), 20);
    f.list->cbKind->setCurrentIndex(2);
    EXPECT_EQ(no->maxLength(), 19);

    // Changing the kind with empty fields reloads nothing.
    reloads.clear();
    // Going back to non-motor with all fields already empty must not reload.
    f.list->cbKind->setCurrentIndex(0);
    EXPECT_TRUE(reloads.isEmpty()) << reloads.join(u',').toStdString();
}

TEST(PolicyList, GridsCaptionsFootersAndCancelledRows)
{
    ListTest f(false);
    // G1 gets a premium, both payment columns and Flag=1; G4 and C3 get premiums, C3 also Flag=1.
    f.exec("update 个贷投保单 set 保险费=12345000, 实收保费方式='现金', 实收保费支付方式='旧', Flag=1 where 保单号='G1'");
    f.exec("update 个贷投保单 set 保险费=1000 where 保单号='G4'");
    f.exec("update 车险投保单 set 保险费合计=20000000, Flag=1 where 保单号='C3'");
    // "Show all" then "audited" leaves G1, G4 / C1, C3 / S1 for the advanced user.
    f.list->ShowAllClick();
    f.list->AuditClick(AuditFilter::Audited);

    struct Case {
        Kind kind;
        const char *firstCaptions, *footers, *cancelled, *normal;
    };
    // The footer totals are the stored premiums divided by 10000: (12345000 + 1000) / 10000 gives
    // 1234.60 over the two non-motor rows, and 20000000 / 10000 gives 2000.00 over the two motor
    // rows.
    const Case cases[] = {
        {kNonMotor, "序号|业务来源|保单号|被保险人|证件类型|证件号码|保险住房详细地址|贷款银行|保险金额|保险年费率|保险费",
         "2份|合计： 1234.60", "G1", "G4"},
        {kMotor, "序号|车辆种类|业务来源|保单号|被保险人", " 2 份|合计：2000.00", "C3", "C1"},
        {kMarine, "序号|险种名称|保单号|被保险人|保单流水号|保险金额|币种|费率|保费|币种", "", nullptr, "S1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(kindFacts(c.kind).policyKind.toStdString());
        const DatasetModel &m = *f.list->grid(c.kind)->gridModel();
        QStringList captions, footers;
        for (int i = 0; i < m.columnCount(); ++i) {
            captions << m.headerData(i, Qt::Horizontal).toString();
            if (!m.footerText(i).isEmpty()) footers << m.footerText(i);
        }
        EXPECT_TRUE(captions.join(u'|').startsWith(u8(c.firstCaptions))) << captions.join(u'|').toStdString();
        EXPECT_TRUE(captions.join(u'|').endsWith(u8("注销|注销日期|注销说明|审核状态")));
        EXPECT_EQ(footers.join(u'|'), u8(c.footers));
        // Marine has no flagged row among the cases, so only its normal row is checked.
        if (c.cancelled) {
            EXPECT_EQ(f.colour(c.kind, c.cancelled), u8("green"));
        }
        // Unflagged rows keep the grid's own colours; G1 and C3 turn green from Flag alone, with
        // 注销 unset.
        EXPECT_EQ(f.colour(c.kind, c.normal), u8(""));
    }
    // The non-motor grid shows the way and date its editor writes, under
    // the older columns' captions.
    const DatasetModel &m = *f.list->grid(kNonMotor)->gridModel();
    // The 实收保费方式 column carries the 支付方式 caption, while 实收保费支付方式 is not a grid column at all.
    const int way = m.columnOf(u8("实收保费方式"));
    ASSERT_GE(way, 0);
    EXPECT_EQ(m.headerData(way, Qt::Horizontal).toString(), u8("支付方式"));
    EXPECT_EQ(m.headerData(m.columnOf(u8("实收保费日期")), Qt::Horizontal).toString(), u8("收费日期"));
    EXPECT_EQ(m.headerData(m.columnOf(u8("公司结费日期")), Qt::Horizontal).toString(), u8("结费日期"));
    EXPECT_EQ(m.columnOf(u8("实收保费支付方式")), -1);
    f.select(kNonMotor, "G1");
    // The cell shows G1's 现金, not the 旧 stored in the unshown column.
    EXPECT_EQ(m.cellText(m.modelRow(f.ds(kNonMotor).currentRow()), way), u8("现金"));
    // 56 columns in the marine grid: 26, nine steps of four, then nine.
    EXPECT_EQ(f.list->grid(kMarine)->gridModel()->columnCount(), 26 + 9 * 4 + 9);
    EXPECT_FALSE(f.list->grid(kMarine)->gridModel()->hasFooter());
}

TEST(PolicyList, PopupMenusAndTheirShortcuts)
{
    ListTest f;
    struct Case {
        Kind kind;
        const char *del, *exp;
    };
    // Every pop-up has the same items; only non-motor has both shortcuts, motor only delete,
    // marine none.
    const Case cases[] = {{kNonMotor, "Ctrl+D", "Ctrl+R"}, {kMotor, "Ctrl+D", ""}, {kMarine, "", ""}};
    for (const Case &c : cases) {
        QStringList texts;
        for (QAction *a : f.list->popup(c.kind)->actions()) texts << (a->isSeparator() ? u8("-") : a->text());
        EXPECT_EQ(texts.join(u'|'), u8("新增投保单|修改|删除|-|注销该保单|取消注销|-|打印|导出"));
        EXPECT_EQ(f.item(c.kind, "mnuDelete")->shortcut().toString(), QString::fromLatin1(c.del));
        EXPECT_EQ(f.item(c.kind, "mnuExport")->shortcut().toString(), QString::fromLatin1(c.exp));
        QStringList news;
        for (QAction *a : f.list->popup(c.kind)->findChild<QMenu *>(u8("mnuNew"))->actions()) news << a->text();
        EXPECT_EQ(news.join(u'|'), u8("车险投保单|水险投保单|非车险投保单"));
    }
    // The keys act on the grid that has the focus.
    f.list->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.list.get()));
    f.list->grid(kNonMotor)->setFocus();
    // Answering No means the delete asks but removes nothing; G1 is the non-motor grid's current
    // row.
    f.fake.messages.defaultAnswer = false;
    QTest::keyClick(f.list->grid(kNonMotor), Qt::Key_D, Qt::ControlModifier);
    // With no save path chosen, the export's save dialog is called once and leaves no message, so
    // the delete question is the only one recorded.
    f.fake.files.defaultSavePath.clear();
    QTest::keyClick(f.list->grid(kNonMotor), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(f.messages(), QStringList{u8("删除提示|您确认要删除该条保单记录吗？\r\r提示：该记录删除后将不可恢复"
                                           "\r\r保单号：G1  被保险人：王小明")});
    EXPECT_EQ(f.fake.files.calls.size(), 1u);

    // Button texts in tool-bar order, "-" for separators; actions with no tool button are skipped.
    QStringList buttons;
    for (QAction *a : f.list->toolBar()->actions())
        if (a->isSeparator()) buttons << u8("-");
        else if (auto *b = qobject_cast<QToolButton *>(f.list->toolBar()->widgetForAction(a))) buttons << b->text();
    EXPECT_EQ(buttons.join(u'|'), u8("新增投保单|修改|删除|显示所有保单|-|保单审核状态|-|报表|导出|-|退出"));
}

TEST(PolicyList, NewAndModifyOpenTheKindsEditorOnTheChosenRow)
{
    QStringList opened;
    // The list is declared before the overrides so the modify recorder can compare the rows it is
    // handed with the list's own dataset; the list is built only after every override is
    // installed.
    std::unique_ptr<ListTest> list;
    std::vector<std::unique_ptr<PolicyOpeners::Override>> overrides;
    for (Kind k : {kNonMotor, kMotor, kMarine})
        overrides.push_back(std::make_unique<PolicyOpeners::Override>(
            k, PolicyOpener{[&, k](const Context &, QWidget *) { opened << u8("new ") + kindFacts(k).policyKind; },
                            [&, k](const Context &, QWidget *, Dataset *rows) {
                                // The list hands over the rows it shows.
                                EXPECT_EQ(rows, &list->ds(k));
                                opened << u8("modify ") + rows->text(u8("保单号"));
                            }}));
    list = std::make_unique<ListTest>();
    ListTest &f = *list;
    f.list->ShowAllClick();
    // The marine item on the tool bar and the non-motor item in the motor grid's menu each open
    // the kind they name, whatever grid is on view.
    f.list->findChild<QAction *>(u8("actNewMarine"))->trigger();
    f.item(kMotor, "mnuNewNonMotor")->trigger();
    f.select(kMarine, "S1");
    f.item(kMarine, "mnuModify")->trigger();
    f.select(kNonMotor, "G3");
    f.list->btnModify->click();  // the kind on view
    f.select(kMotor, "C2");
    // A double-click on a motor row modifies that row.
    emit f.list->grid(kMotor)->rowDoubleClicked(f.ds(kMotor).currentRow());
    EXPECT_EQ(opened, QStringList({u8("new 货物运输险"), u8("new 非车险"), u8("modify S1"), u8("modify G3"),
                                   u8("modify C2")}));

    // An empty kind opens nothing.
    opened.clear();
    // "none" leaves the marine grid empty, and modify then opens nothing and shows no message.
    f.list->cbKind->setCurrentIndex(2);
    f.list->edtNumber->setText(u8("none"));
    f.list->btnModify->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(f.messages().isEmpty());
}

TEST(PolicyList, NewPolicyItemsOnlyForKindsWithAnEditor)
{
    const struct {
        Kind kind;
        const char *suffix;
    } kinds[] = {{kNonMotor, "NonMotor"}, {kMotor, "Motor"}, {kMarine, "Marine"}};
    for (const auto &k : kinds) {
        for (bool withEditor : {false, true}) {
            SCOPED_TRACE(std::string(k.suffix) + (withEditor ? " with" : " without") + " an editor");
            // An empty PolicyOpener stands for a kind with no editor. The override lives only for
            // this iteration, and the list is built inside its scope.
            const PolicyOpeners::Override o(k.kind,
                                            withEditor ? PolicyOpener{[](const Context &, QWidget *) {},
                                                                      [](const Context &, QWidget *, Dataset *) {}}
                                                       : PolicyOpener{});
            ListTest f;
            const QString suffix = QString::fromLatin1(k.suffix);
            EXPECT_EQ(f.list->findChild<QAction *>(u8("actNew") + suffix)->isEnabled(), withEditor);
            for (Kind grid : {kNonMotor, kMotor, kMarine})
                EXPECT_EQ(f.list->popup(grid)->findChild<QAction *>(u8("mnuNew") + suffix)->isEnabled(), withEditor);
        }
    }
}

TEST(PolicyList, DeleteChecksEmptyThenRightsThenAsks)
{
    struct Case {
        bool empty, ordinary, ok;
        const char *messages;  // title|text, in order
        const char *left;      // alice's motor policies after it
        const char *shown;     // the motor grid's rows after it
    };
    // The question names the chosen policy.
    const char *ask = "删除提示|您确认要删除该条保单记录吗？\r\r提示：该记录删除后将不可恢复"
                      "\r\r保单号：C1  被保险人：王五";
    // An empty grid is refused before rights are checked. The ordinary user is refused even for
    // his own policy, and only the advanced user is asked; No keeps C1 and Yes removes it from
    // table and grid.
    const Case cases[] = {
        {true, true, true, "删除提示|提示：暂时无记录可删除！", "C1|C2", ""},
        {true, false, true, "删除提示|提示：暂时无记录可删除！", "C1|C2", ""},
        {false, true, true, "信息|提示：您无权限删除保单信息！", "C1|C2", "C1|C2"},
        {false, false, false, ask, "C1|C2", "C1|C2|C3"},
        {false, false, true, ask, "C2", "C2|C3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.empty ? "empty " : "") + (c.ordinary ? "ordinary " : "advanced ")
                     + (c.ok ? "OK" : "Cancel"));
        ListTest f(c.ordinary);
        f.list->cbKind->setCurrentIndex(1);
        f.list->ShowAllClick();
        // "none" empties the motor grid; otherwise C1 is chosen.
        if (c.empty) f.list->edtNumber->setText(u8("none"));
        else f.select(kMotor, "C1");
        // One answer, for the question.
        f.fake.messages.answers = {c.ok};
        f.list->btnDelete->click();
        EXPECT_EQ(f.messages().join(u'#'), u8(c.messages));
        EXPECT_EQ(f.column("select 保单号 from 车险投保单 where 用户='alice' order by id"), u8(c.left));
        EXPECT_EQ(f.numbers(kMotor), u8(c.shown));
    }
}

TEST(PolicyList, DeleteRemovesTheRowChosenWhenItStarted)
{
    ListTest f;
    f.list->ShowAllClick();
    f.select(kMotor, "C2");
    // The current row moves while the question is up (a reload elsewhere).
    f.fake.messages.onCall = [&](const ServiceCall &) { f.ds(kMotor).first(); };
    f.item(kMotor, "mnuDelete")->trigger();
    EXPECT_EQ(f.column("select 保单号 from 车险投保单 order by id"), u8("C1|C3"));
}

TEST(PolicyList, ExportOfTheGridOnView)
{
    ListTest f;
    f.list->cbKind->setCurrentIndex(2);
    // An empty grid is refused before any save dialog appears.
    f.list->edtNumber->setText(u8("none"));
    f.list->btnExport->click();
    EXPECT_EQ(f.messages(), QStringList{u8("信息|提示：数据为空，无法导出！")});
    EXPECT_TRUE(f.fake.files.calls.empty());

    // The non-motor grid by its pop-up: today's date proposed; a file that
    // cannot be written is told and nothing is left.
    f.fake.messages.calls.clear();
    const QString bad = f.dir.filePath(u8("no such folder/x.xlsx"));
    f.fake.files.savePaths = {bad};
    // The proposed file name is the fixture's current date with .xlsx, and the filter offers only
    // Excel files.
    f.item(kNonMotor, "mnuExport")->trigger();
    ASSERT_EQ(f.fake.files.calls.size(), 1u);
    EXPECT_EQ(QFileInfo(f.fake.files.calls[0].proposedName).fileName(), u8("2024-03-15.xlsx"));
    EXPECT_EQ(f.fake.files.calls[0].filter, u8("Excel文件(*.xlsx)"));
    ASSERT_EQ(f.fake.messages.messages().size(), 1u);
    EXPECT_EQ(f.fake.messages.messages()[0].title, u8("提示"));
    EXPECT_TRUE(f.fake.messages.messages()[0].text.startsWith(u8("导出失败："))) << f.messages().join(u8("#")).toStdString();
    // A failed export leaves no file behind.
    EXPECT_FALSE(QFileInfo::exists(bad));

    const QString good = f.dir.filePath(u8("保单.xlsx"));
    f.fake.files.savePaths = {good};
    f.item(kNonMotor, "mnuExport")->trigger();
    // A writable path produces a non-empty workbook.
    EXPECT_TRUE(QFileInfo(good).size() > 0);
}

TEST(PolicyList, CancelAndWithdrawPerKind)
{
    struct Case {
        Kind kind;
        const char *number, *letter;
        const char *naming;  // the chosen policy, as both questions name it
    };
    const Case cases[] = {{kNonMotor, "G1", "G", "\r\r保单号：G1  被保险人：王小明"},
                          {kMotor, "C1", "C", "\r\r保单号：C1  被保险人：王五"},
                          {kMarine, "S1", "S", "\r\r保单号：S1  被保险人：周'七"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        ListTest f;
        f.select(c.kind, c.number);
        QString modeInDialog;
        // The edit mode is read while the dialog runs; it must be the kind's letter, G, C or S.
        f.fake.modal.onCall = [&](const ServiceCall &) { modeInDialog = f.state.EditMode; };
        f.scriptCancellation(u8("2024-03-01"), u8("客户退保"));
        f.item(c.kind, "mnuCancel")->trigger();
        EXPECT_EQ(f.messages(), QStringList{u8("注销提示|您确认要注销该保单吗？") + u8(c.naming)});
        EXPECT_EQ(modeInDialog, u8(c.letter));
        // The cancellation stores 注销 and Flag as 1 together with the typed date and reason, and
        // leaves the dataset browsing.
        EXPECT_EQ(f.stored(c.kind, c.number), u8("1|2024-03-01|客户退保|1"));
        EXPECT_EQ(f.colour(c.kind, c.number), u8("green"));
        EXPECT_EQ(f.ds(c.kind).state(), Dataset::State::Browse);

        // A second cancellation is refused before the question.
        f.fake.messages.calls.clear();
        f.item(c.kind, "mnuCancel")->trigger();
        EXPECT_EQ(f.messages(), QStringList{u8("提示|此保单已处于注销状态！")});
        // Still one dialog: the refusal comes before the question, and before any dialog.
        EXPECT_EQ(f.modalCount(), 1);

        // Withdrawn: Cancel at the question keeps it, OK clears all four.
        f.fake.messages.calls.clear();
        // No to the first withdrawal question, Yes to the second.
        f.fake.messages.answers = {false, true};
        f.item(c.kind, "mnuWithdraw")->trigger();
        EXPECT_EQ(f.stored(c.kind, c.number), u8("1|2024-03-01|客户退保|1"));
        f.item(c.kind, "mnuWithdraw")->trigger();
        const QString withdraw = u8("提示|您确认要取消该保单的注销吗？") + u8(c.naming);
        EXPECT_EQ(f.messages(), QStringList({withdraw, withdraw}));
        // A completed withdrawal clears all four columns and the row's colour.
        EXPECT_EQ(f.stored(c.kind, c.number), u8("0|||0"));
        EXPECT_EQ(f.colour(c.kind, c.number), u8(""));
    }
}

TEST(PolicyList, CancellationStopsAtEachStepWithoutWriting)
{
    ListTest f;
    f.select(kMotor, "C1");
    // Cancel at the question: no dialog.
    f.fake.messages.answers = {false};
    f.item(kMotor, "mnuCancel")->trigger();
    EXPECT_EQ(f.modalCount(), 0);
    // "取消" in the dialog.
    f.fake.modal.scripts.push_back(FakeModalRunner::rejectAfter([](QDialog &d) {
        dynamic_cast<TFrmZhuXiao &>(d).memReason->setPlainText(u8("不要"));
    }));
    f.item(kMotor, "mnuCancel")->trigger();
    EXPECT_EQ(f.stored(kMotor, "C1"), u8("0|||0"));

    // An empty kind: both commands say so and ask nothing.
    f.fake.messages.calls.clear();
    f.list->cbKind->setCurrentIndex(1);
    f.list->edtNumber->setText(u8("none"));
    f.item(kMotor, "mnuCancel")->trigger();
    f.item(kMotor, "mnuWithdraw")->trigger();
    EXPECT_EQ(f.messages(), QStringList({u8("提示|提示：暂时无记录！"), u8("提示|提示：暂时无记录！")}));
    // The count still includes the rejected dialog above; both empty-kind refusals opened none.
    EXPECT_EQ(f.modalCount(), 1);
}

// 注销 decides "already cancelled", Flag the colours; a command writes both,
// so a row stored out of step is brought back into step.
TEST(PolicyList, CancelledAndFlagKeptInStep)
{
    struct Case {
        bool cancelled, flag;
        const char *command;
        const char *message;  // the first message
        const char *colour, *after;
    };
    // 注销 alone refuses a cancellation and leaves the row uncoloured (stored "1|||0" unchanged).
    // Flag alone colours the row, yet a cancellation still goes ahead and writes both. A
    // withdrawal clears both either way.
    const Case cases[] = {
        {true, false, "mnuCancel", "提示|此保单已处于注销状态！", "", "1|||0"},
        {false, true, "mnuCancel", "注销提示|您确认要注销该保单吗？\r\r保单号：S9  被保险人：钱", "green", "1|2024-03-15||1"},
        {true, false, "mnuWithdraw", "提示|您确认要取消该保单的注销吗？\r\r保单号：S9  被保险人：钱", "", "0|||0"},
        {false, true, "mnuWithdraw", "提示|您确认要取消该保单的注销吗？\r\r保单号：S9  被保险人：钱", "green", "0|||0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.cancelled ? " 注销" : "") + (c.flag ? " Flag" : ""));
        ListTest f;
        // S9 is added after the list loaded; the audited reload below brings it in.
        f.policy(kMarine, "S9", "钱", "alice", "已审核", "电话", c.cancelled, c.flag);
        f.list->AuditClick(AuditFilter::Audited);
        EXPECT_EQ(f.colour(kMarine, "S9"), u8(c.colour));
        f.fake.modal.scripts.push_back(FakeModalRunner::Script([](QDialog &d) {
            // OK with the dialog's default date and an empty reason stores an empty 注销说明.
            dynamic_cast<TFrmZhuXiao &>(d).btnOk->click();  // today's date, no reason
            return d.result();
        }));
        f.item(kMarine, c.command)->trigger();
        ASSERT_FALSE(f.messages().isEmpty());
        EXPECT_EQ(f.messages().front(), u8(c.message));
        EXPECT_EQ(f.stored(kMarine, "S9"), u8(c.after));
        // A cancellation that went ahead sets Flag, a refused one keeps the stored Flag (false in
        // that case), and a withdrawal clears it.
        const bool nowFlagged = c.command == std::string("mnuCancel") ? c.flag || !c.cancelled : false;
        EXPECT_EQ(f.colour(kMarine, "S9"), nowFlagged ? u8("green") : u8(""));
    }
}

// The row chosen when the command started is the one written, even when
// the dataset was reopened meanwhile (its current row back on the first).
TEST(PolicyList, CancellationWritesTheChosenRowAfterAReopen)
{
    for (bool rowStillListed : {true, false}) {
        SCOPED_TRACE(rowStillListed ? "reopened with the row" : "reopened without it");
        ListTest f;
        f.list->ShowAllClick();
        f.select(kNonMotor, "G3");
        // The reopen keeps the same statement, which still lists G3, or uses a number filter on
        // G1, which drops G3; either way the current row lands on G1.
        const Statement reopenWith =
            rowStillListed ? f.ds(kNonMotor).statement() : policyFilterStatement(kindFacts(kNonMotor), u8("alice"),
                                                                                 ListFilter::Number, u8("G1"));
        f.fake.modal.scripts.push_back([&](QDialog &d) -> int {
            f.ds(kNonMotor).reopen(reopenWith);
            EXPECT_EQ(f.ds(kNonMotor).text(u8("保单号")), u8("G1"));
            auto &z = dynamic_cast<TFrmZhuXiao &>(d);
            z.memReason->setPlainText(u8("重复投保"));
            z.btnOk->click();
            return d.result();
        });
        f.item(kNonMotor, "mnuCancel")->trigger();
        // G3 is written even though G1 was current when OK was clicked.
        EXPECT_EQ(f.stored(kNonMotor, "G3"), u8("1|2024-03-15|重复投保|1"));
        EXPECT_EQ(f.stored(kNonMotor, "G1"), u8("0|||0"));
        if (rowStillListed) {
            // When G3 is still listed, the current row is brought back to it, coloured.
            EXPECT_EQ(f.ds(kNonMotor).text(u8("保单号")), u8("G3"));
            EXPECT_EQ(f.colour(kNonMotor, "G3"), u8("green"));
        }
        EXPECT_EQ(f.colour(kNonMotor, "G1"), u8(""));

        // Withdrawing likewise: the question's wait sees a reopen.
        f.select(kNonMotor, "G1");
        // G1 and G2 are both made cancelled, then the rows are reopened to show it.
        f.exec("update 个贷投保单 set 注销=1, Flag=1 where 保单号 in ('G1', 'G2')");
        f.ds(kNonMotor).reopen(f.ds(kNonMotor).statement());
        f.select(kNonMotor, rowStillListed ? "G2" : "G1");
        // The question's wait reopens the dataset, moving the current row, yet only the chosen row
        // is cleared; the other stays "1|||1".
        f.fake.messages.onCall = [&](const ServiceCall &) { f.ds(kNonMotor).reopen(reopenWith); };
        f.item(kNonMotor, "mnuWithdraw")->trigger();
        // Cleared so later message calls reopen nothing.
        f.fake.messages.onCall = nullptr;
        EXPECT_EQ(f.stored(kNonMotor, rowStillListed ? "G2" : "G1"), u8("0|||0"));
        EXPECT_EQ(f.stored(kNonMotor, rowStillListed ? "G1" : "G2"), u8("1|||1"));
    }
}

// A write that fails is told; the row stays as stored and in browse state,
// so the next move posts nothing.
TEST(PolicyList, FailedCancellationWriteLeavesTheRowAsStored)
{
    ListTest f;
    f.list->ShowAllClick();
    // Any update touching Flag on the motor table is aborted with this message.
    f.exec("create trigger refuse before update of Flag on 车险投保单 begin select raise(abort, '磁盘已满'); end");
    f.select(kMotor, "C2");
    bool stillOpen = false;
    f.fake.modal.scripts.push_back([&](QDialog &d) {
        auto &z = dynamic_cast<TFrmZhuXiao &>(d);
        z.memReason->setPlainText(u8("退保"));
        z.btnOk->click();
        // OK with a failed write leaves the dialog open.
        stillOpen = d.result() != QDialog::Accepted;
        return d.result();
    });
    f.item(kMotor, "mnuCancel")->trigger();
    EXPECT_TRUE(stillOpen);
    // The question, then the error carrying the database's message.
    ASSERT_EQ(f.fake.messages.messages().size(), 2u);
    const ServiceCall &err = f.fake.messages.messages()[1];
    EXPECT_EQ(err.kind, ServiceCall::Kind::Error);
    EXPECT_EQ(err.title, u8("提示"));
    EXPECT_TRUE(err.text.contains(u8("磁盘已满"))) << err.text.toStdString();
    EXPECT_EQ(f.ds(kMotor).state(), Dataset::State::Browse);
    // The edit is undone: browse state, no reason in the row, no cancelled colour.
    EXPECT_EQ(f.ds(kMotor).text(u8("注销说明")), u8(""));
    EXPECT_EQ(f.colour(kMotor, "C2"), u8(""));

    f.exec("drop trigger refuse");
    // Moving to another row posts nothing, so C2 is still stored as never cancelled.
    f.select(kMotor, "C1");
    EXPECT_EQ(f.stored(kMotor, "C2"), u8("0|||0"));
    // The withdrawal's failure likewise.
    f.exec("create trigger refuse before update of Flag on 车险投保单 begin select raise(abort, '磁盘已满'); end");
    f.fake.messages.calls.clear();
    // C1 is made cancelled with reason x while Flag stays 0, so the withdrawal's write, which
    // touches Flag, is aborted.
    f.exec("update 车险投保单 set 注销=1, 注销说明='x' where 保单号='C1'");
    f.ds(kMotor).reopen(f.ds(kMotor).statement());
    f.select(kMotor, "C1");
    f.item(kMotor, "mnuWithdraw")->trigger();
    ASSERT_EQ(f.fake.messages.messages().size(), 2u);
    EXPECT_EQ(f.fake.messages.messages()[1].kind, ServiceCall::Kind::Error);
    EXPECT_EQ(f.ds(kMotor).state(), Dataset::State::Browse);
    EXPECT_EQ(f.ds(kMotor).text(u8("注销说明")), u8("x"));
    // The failed withdrawal leaves C1 stored exactly as set above.
    EXPECT_EQ(f.stored(kMotor, "C1"), u8("1||x|0"));
}

TEST(CancellationDialog, FieldsAndWhatItRefuses)
{
    ListTest f;
    f.list->ShowAllClick();
    f.select(kMotor, "C2");
    const QVariant key = currentRowKey(f.ds(kMotor));
    f.state.EditMode = u8("C");
    // The dialog is built directly from the chosen row's key. It reads EditMode when OK is
    // clicked, not when built, which is why changing the mode later changes what OK does.
    TFrmZhuXiao z(f.ctx, key);
    EXPECT_EQ(z.windowTitle(), u8("保单注销登记"));
    // The date starts at the fixture's current date.
    EXPECT_EQ(z.edtDate->date(), QDate(2024, 3, 15));

    // At most the column's 50 characters, also when pasted.
    const QString sixty = QString(60, QChar(u'退'));
    // Pasting 60 characters keeps the first 50, the column's width.
    z.memReason->insertPlainText(sixty);
    EXPECT_EQ(z.memReason->toPlainText(), sixty.left(50));

    // A date that is no date is told; nothing is written, the dialog stays.
    z.edtDate->setText(u8("2024-13-45"));
    z.btnOk->click();
    EXPECT_EQ(f.messages(), QStringList{u8("提示|注销日期：“2024-13-45”不是有效的日期。")});
    EXPECT_NE(z.result(), QDialog::Accepted);
    EXPECT_EQ(f.stored(kMotor, "C2"), u8("0|||0"));

    // A letter that names no kind: nothing happens, silently.
    z.edtDate->setText(u8("2024/3/5"));
    // "M" names no kind, so OK writes nothing and shows nothing; the message count stays at the
    // earlier one.
    f.state.EditMode = u8("M");
    z.btnOk->click();
    EXPECT_EQ(f.messages().size(), 1);
    EXPECT_NE(z.result(), QDialog::Accepted);
    EXPECT_EQ(f.stored(kMotor, "C2"), u8("0|||0"));

    // An everyday date form is stored yyyy-MM-dd; an empty date as "".
    f.state.EditMode = u8("C");
    z.btnOk->click();
    EXPECT_EQ(z.result(), QDialog::Accepted);
    // The slash form with one-digit month and day is stored zero-padded as yyyy-MM-dd, with the
    // 50-character reason.
    EXPECT_EQ(f.stored(kMotor, "C2"), u8("1|2024-03-05|") + sixty.left(50) + u8("|1"));
    f.select(kMotor, "C1");
    TFrmZhuXiao second(f.ctx, currentRowKey(f.ds(kMotor)));
    second.edtDate->clear();
    second.btnOk->click();
    // A cleared date is stored empty while 注销 and Flag are still set.
    EXPECT_EQ(f.stored(kMotor, "C1"), u8("1|||1"));
}

// A restore reconnects (every dataset closes); the list loads what it last
// showed again, under the progress window.
TEST(PolicyList, AfterARestoreReloadsWhatItShowed)
{
    ListTest f;
    f.list->edtInsured->setText(u8("王"));
    f.list->cbKind->setCurrentIndex(1);
    f.list->edtInsured->setText(u8("赵"));
    const QString before = f.allNumbers();
    // Non-motor kept its filtered G1 and motor its filtered C2, while marine still holds the first
    // load's S1.
    ASSERT_EQ(before, u8("G1 / C2 / S1"));
    // A source added before the reconnect shows whether the reload also refills the source
    // selector.
    f.exec("insert into ywly (title, 用户) values ('转介绍', 'alice')");
    f.session.reconnect();
    EXPECT_FALSE(f.ds(kMotor).isActive());
    // Each kind is loaded again with the last statement it showed, so the filtered rows come back
    // unchanged.
    f.list->reloadRows();
    EXPECT_EQ(f.allNumbers(), before);
    EXPECT_EQ(f.list->cbSource->count(), 3);
    EXPECT_EQ(Fm_Progress(), nullptr);
}
