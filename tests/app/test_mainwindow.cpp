/*
 * Drives the main window, TFrmMain, through Google Test and Qt's test helpers. Each test builds a
 * MainFixture, which seeds a database file in a temporary directory, logs a user in, and
 * constructs the window over a Context of fake services, session and app state. The test then
 * triggers named commands, clicks navigation items, sends keys or fires timers. It checks
 * captions, labels, MDI sub-windows and the ServiceCall log that the fakes record. The fixture's
 * members are declared in construction order, and the window comes last. Counters, reminders and
 * timers are only set up once the window is shown.
 */
#include "datagrid.h"
#include "fakeservices.h"
#include "frmalert.h"
#include "frmmain.h"
#include "frmmykh.h"
#include "frmworklist.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvaris;

namespace {

// Stand-ins for list windows.
class ListA : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};
// A second distinct type lets the tests tell apart one window per class from one window in total
// when openChild and ShowChildIfOpen look up existing children.
class ListB : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};
// ListC is never opened, so it serves as the type for which ShowChildIfOpen must report false.
class ListC : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// One row for either policy table. The user goes into 用户, and each amount goes through amount(),
// so a negative value is stored as SQL NULL.
struct Policy {
    const char *user;
    // A stored 0 is a real zero, not NULL; the counters are expected to skip both.
    qint64 received, settled, refunded;  // 实收保费, 公司结费, 公司退费 in ten-thousandths; -1 for NULL
};

// Converts a UTF-8 literal, such as a Chinese caption or column name, into a QString.
QString u8(const char *s) { return QString::fromUtf8(s); }

// Any negative value becomes an invalid QVariant, which is bound as NULL. For example, -1 gives
// NULL, 0 gives 0 and 1000000 gives 1000000.
QVariant amount(qint64 units) { return units < 0 ? QVariant() : QVariant(units); }

// A database with a few policies of several users, two reminders (one due
// today) and a main window on it; the user is logged in as `user`.
class MainFixture {
public:
    // nonMotor rows go into 个贷投保单 and motor rows into 车险投保单. quanxian is the rights code handed to
    // logIn, read as Latin-1.
    MainFixture(const char *user, const char *quanxian, std::initializer_list<Policy> nonMotor,
                std::initializer_list<Policy> motor)
        : session(dir.filePath(QStringLiteral("data.dat")))
    {
        {
            // The inner block limits c to the seeding, so that connection is destroyed before
            // session.open() below opens the same file.
            auto c = createDatabase(session.path(), {QStringLiteral("first"), QStringLiteral("x"), true});
            // The table name is spliced in with arg() because bound parameters carry only values.
            // The four values are bound in the order of the column list.
            auto insert = [&c](const char *table, const Policy &p) {
                c->exec(QStringLiteral("insert into %1 (用户, 实收保费, 公司结费, 公司退费) values (?, ?, ?, ?)")
                            .arg(QString::fromUtf8(table)),
                        {QString::fromUtf8(p.user), amount(p.received), amount(p.settled), amount(p.refunded)});
            };
            for (const Policy &p : nonMotor) insert("个贷投保单", p);
            for (const Policy &p : motor) insert("车险投保单", p);
            // The date comes from the fake clock, so the reminders sit on whatever day it reports.
            // The counter test expects 2024-03-15 in the alert query, and the reminders land on
            // that day and the day before.
            const QDate today = fake.clock.today();
            // Today's and yesterday's reminders of the user, and one of another.
            for (const QDate &d : {today, today.addDays(-1)})
                c->exec(QStringLiteral("insert into alert (AlertDate, leibie, AlertCaption, 用户) values (?, ?, ?, ?)"),
                        {dateToStorage(d), QStringLiteral("客户生日提醒"), QStringLiteral("生日"), QString::fromUtf8(user)});
            // The reminder for today belongs to 'other', so it must not be among the logged-in
            // user's due reminders; the counter test expects two.
            c->exec(QStringLiteral("insert into alert (AlertDate, leibie, AlertCaption, 用户) values (?, ?, ?, 'other')"),
                    {dateToStorage(today), QStringLiteral("客户生日提醒"), QStringLiteral("生日")});
        }
        // The session opens only after seeding, and before logIn and the window, which both rely
        // on it.
        session.open();
        state.logIn(QString::fromUtf8(user), QString::fromLatin1(quanxian));
        // Context is given the addresses of session and state, so the fixture must stay in place
        // as long as the window lives. Tests only ever use it as a local.
        ctx = Context{fake.services(), &session, &state};
        // The window is constructed but not shown. Tests call show() when they need first-show
        // work or real geometry.
        win = std::make_unique<TFrmMain>(ctx);
    }

    // A fixed 1280×800 size keeps the layout checks comparable between runs. Waiting for exposure
    // means geometry, counters and timers are in place before the next expectation.
    void show()
    {
        win->resize(1280, 800);
        win->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(win.get()));
    }
    // A missing label yields "<missing name>" instead of a null dereference, so the comparison
    // fails with the name in the message.
    QString label(const char *name) const
    {
        auto *l = win->findChild<QLabel *>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
    }
    // An unknown command is recorded as a failure tagged with its name; the null pointer is still
    // returned to the caller.
    QAction *cmd(const char *name) const
    {
        QAction *a = win->command(QString::fromLatin1(name));
        EXPECT_TRUE(a) << name;
        return a;
    }

    // Removed with the fixture. It holds data.dat and any backup a test writes.
    QTemporaryDir dir;
    // Holds the clock, file dialogs, modal runner, message boxes and the ServiceCall log that
    // tests inspect and script.
    FakeServices fake;
    Session session;
    AppState state;
    Context ctx;
    // Declared last, so it is destroyed first, before the context, state and session it points
    // into.
    std::unique_ptr<TFrmMain> win;
};

// Captions of a menu: "-" for a separator, "title[...]" for a sub-menu.
QString describe(const QList<QAction *> &actions)
{
    QStringList out;
    // Recursion nests sub-menus. For example, A, a separator, and sub-menu B holding C and D give
    // "A,-,B[C,D]".
    for (QAction *a : actions) {
        if (a->isSeparator()) out << QStringLiteral("-");
        else if (a->menu()) out << a->text() + QLatin1Char('[') + describe(a->menu()->actions()) + QLatin1Char(']');
        else out << a->text();
    }
    return out.join(QLatin1Char(','));
}

} // namespace

// Checks the fixed shape of the window: title, icon, every menu, the tool bar, the navigation
// tree, the tray menu and the status panes.
TEST(MainWindow, CaptionsOfMenusToolBarNavigationAndTray)
{
    MainFixture f("张三", "0", {}, {});
    EXPECT_EQ(f.win->objectName(), QStringLiteral("TFrmMain"));
    EXPECT_EQ(f.win->windowTitle(), QStringLiteral("TolvarisV2.0"));
    EXPECT_FALSE(f.win->windowIcon().isNull());

    // Top-level menus in order, each paired with its contents in describe()'s format.
    const std::vector<std::pair<const char *, const char *>> menus = {
        {"系统功能", "用户管理,-,数据备份,数据恢复,办公室服务器设置…,-,退出系统"},
        {"客户关系", "新增客户,客户列表"},
        {"保单处理", "保单新增[车险投保单,非车险投保单],保单查询"},
        {"收付结算", "实收保费,公司结费,费用支付,公司退费"},
        {"个人助理", "工作日志,保险条款,提醒设置[保单续保提醒,保费催交提醒,客户生日提醒],续保提醒清单"},
        {"数据维护", "业务来源维护,-,标的类别维护,贷款银行维护,-,行业类别维护"},
        {"统计分析", "业务统计,-,交费统计,结费统计,退费统计"},
        {"窗口", "层叠,水平,平铺"},
        {"帮助", "目录与索引,-,建议反馈,隐私条款,-,关于"},
    };
    const QList<QAction *> top = f.win->menuBar()->actions();
    // Asserted rather than expected, so the indexing below cannot run past top.
    ASSERT_EQ(size_t(top.size()), menus.size());
    for (size_t i = 0; i < menus.size(); ++i) {
        EXPECT_EQ(top[i]->text(), QString::fromUtf8(menus[i].first));
        EXPECT_EQ(describe(top[i]->menu()->actions()), QString::fromUtf8(menus[i].second)) << menus[i].first;
    }

    auto *tb = f.win->findChild<QToolBar *>(QStringLiteral("toolBar"));
    ASSERT_TRUE(tb);
    EXPECT_EQ(describe(tb->actions()),
              QStringLiteral("我的客户,我的保单,新增保单[车险投保单,水险投保单,非车险投保单],-,工作日志,提醒设置,"
                             "统计分析[业务统计,-,交费统计,结费统计,退费统计],"
                             "数据维护[业务来源,-,保险标的,贷款银行,-,行业类别],-,系统帮助,退出系统"));
    EXPECT_EQ(tb->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // Separators have no button. Every other tool-bar action must have a QToolButton and an icon.
    // Those with a menu use InstantPopup, so a click opens the menu instead of triggering the
    // action.
    for (QAction *a : tb->actions()) {
        if (a->isSeparator()) continue;
        auto *b = qobject_cast<QToolButton *>(tb->widgetForAction(a));
        ASSERT_TRUE(b) << a->text().toStdString();
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        if (a->menu()) {
            EXPECT_EQ(b->popupMode(), QToolButton::InstantPopup) << a->text().toStdString();
        }
    }
    EXPECT_EQ(f.cmd("actMyCustomers")->toolTip(), QStringLiteral("我的客户列表"));
    EXPECT_EQ(f.cmd("actMyPolicies")->toolTip(), QStringLiteral("我的保单列表"));
    EXPECT_EQ(f.cmd("actDataMenu")->toolTip(), QStringLiteral("基础数据维护"));

    // Groups are rendered as "group[item,item]" and joined by ';'. Every group must start expanded
    // and every item must have an icon.
    auto *nav = f.win->findChild<QTreeWidget *>(QStringLiteral("navBar"));
    ASSERT_TRUE(nav);
    QStringList groups;
    for (int g = 0; g < nav->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = nav->topLevelItem(g);
        EXPECT_TRUE(group->isExpanded());
        QStringList items;
        for (int i = 0; i < group->childCount(); ++i) {
            items << group->child(i)->text(0);
            EXPECT_FALSE(group->child(i)->icon(0).isNull());
        }
        groups << group->text(0) + QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    EXPECT_EQ(groups.join(QLatin1Char(';')),
              QStringLiteral("客户关系[客户列表,新增客户];保单处理[保单列表,保单查询];"
                             "收付结算[实收保费,公司结费,费用支付,公司退费];"
                             "统计分析[业务统计,交费统计,结费统计,退费统计];个人助理[工作日志,保险条款,提醒设置]"));
    auto *toggle = f.win->findChild<QToolButton *>(QStringLiteral("sideBarToggle"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("隐藏/显示侧边栏"));

    EXPECT_EQ(describe(f.win->trayMenu()->actions()), QStringLiteral("显示/隐藏主窗体,-,帮助,关于,-,退出"));

    // Status panes, left to right.
    QStringList panes;
    // Shown first, because pane positions are only meaningful after layout.
    f.show();
    QList<QLabel *> labels = f.win->statusBar()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    // Sorting by x gives the visual left-to-right order, which findChildren does not promise.
    std::sort(labels.begin(), labels.end(), [](QLabel *a, QLabel *b) { return a->x() < b->x(); });
    for (QLabel *l : labels) panes << l->objectName();
    EXPECT_EQ(panes.join(QLatin1Char(',')),
              QStringLiteral("paneWelcome,paneKeys,paneUser,paneRights,paneClock,paneBlink"));
    EXPECT_EQ(f.label("paneWelcome"), QStringLiteral("欢迎使用Tolvaris系统"));
    // The clock pane reads the fake clock's time, not the real one.
    EXPECT_EQ(f.label("paneClock"), QStringLiteral("09:30:00"));
    EXPECT_TRUE(f.label("paneBlink").isEmpty());
}

// Checks that a navigation item mirrors its command's enabled state, that clicking it triggers the
// command, and that the clicked item becomes the only selection.
TEST(MainWindow, NavigationItemsFollowTheirCommandsAndOneIsHighlighted)
{
    MainFixture f("张三", "0", {}, {});
    auto *nav = f.win->findChild<QTreeWidget *>(QStringLiteral("navBar"));
    // Indices follow the group order checked above: group 3 is 统计分析 and group 4 is 个人助理.
    QTreeWidgetItem *stat = nav->topLevelItem(3)->child(0);    // 业务统计
    QTreeWidgetItem *clause = nav->topLevelItem(4)->child(1);  // 保险条款
    QAction *a = f.cmd("actStatBusiness");
    QSignalSpy triggered(a, &QAction::triggered);
    // Disabling the command greys its item at once, even before the window is shown.
    a->setEnabled(false);
    EXPECT_TRUE(stat->isDisabled());
    a->setEnabled(true);
    // The clause command is enabled explicitly, so clicking its item below is not blocked.
    f.cmd("actClauses")->setEnabled(true);
    EXPECT_FALSE(stat->isDisabled());
    f.show();
    // The click lands on the centre of the item's visual rectangle, which exists only once the
    // tree is shown.
    QTest::mouseClick(nav->viewport(), Qt::LeftButton, {}, nav->visualItemRect(stat).center());
    EXPECT_EQ(triggered.count(), 1);
    QTest::mouseClick(nav->viewport(), Qt::LeftButton, {}, nav->visualItemRect(clause).center());
    EXPECT_EQ(nav->selectedItems(), QList<QTreeWidgetItem *>{clause});

    // Hiding the side bar through the window, then clicking the toggle button, must show it again.
    f.win->setSideBarVisible(false);
    EXPECT_FALSE(nav->isVisible());
    QTest::mouseClick(f.win->findChild<QToolButton *>(QStringLiteral("sideBarToggle")), Qt::LeftButton);
    EXPECT_TRUE(nav->isVisible());
}

// A worked example of the counts, for non-motor: received is 1000000, NULL and 2000000, giving 2;
// settled is NULL, 500000 and 0, giving 1; refunded is 0, 300000 and NULL, giving 1; the total is
// 3. For motor, each of the three columns has one non-NULL, non-zero value, and the total is 2.
TEST(MainWindow, CountersCountAllUsersAndSkipNullAndZero)
{
    // 实收保费, 公司结费, 公司退费 per policy; -1 = NULL. The ordinary user
    // 张三 owns only some of them and still sees every row counted.
    MainFixture f("张三", "0",
                  {{"张三", 1000000, -1, 0}, {"李四", -1, 500000, 300000}, {"李四", 2000000, 0, -1}},
                  {{"张三", 0, -1, -1}, {"王五", 3000000, 3000000, 100}});
    // The counters stay empty until the first show, which is where the counting happens.
    for (const char *name : {"lblGedaiTotal", "lblChexianTotal"}) EXPECT_TRUE(f.label(name).isEmpty()) << name;
    f.show();

    const std::pair<const char *, const char *> expected[] = {
        {"lblGedaiTotal", "非车险保单共有：3份"},   {"lblChexianTotal", "车险保单共有：2份"},
        {"lblGedaiRefund", "非车险公司退费：1份"},  {"lblChexianRefund", "车险公司退费：1份"},
        {"lblGedaiSettled", "非车险公司结费：1份"}, {"lblChexianSettled", "车险公司结费：1份"},
        {"lblGedaiReceived", "非车险实收保费：2份"}, {"lblChexianReceived", "车险实收保费：1份"},
        {"lblCurrentUser", "当前用户："},           {"lblCheckList", "结帐清单"},
        {"paneUser", "操作员：张三"},               {"paneRights", "权限：普通用户"},
    };
    // Also checks the user and rights panes: quanxian "0" reads as 普通用户.
    for (const auto &[name, text] : expected) EXPECT_EQ(f.label(name), QString::fromUtf8(text)) << name;

    // Left column: totals then refunds; right column: received then settled.
    auto pos = [&f](const char *name) { return f.win->findChild<QLabel *>(QString::fromLatin1(name))->pos(); };
    // Totals and received share a row, with totals on the left. Refund and settled rows come below
    // them.
    EXPECT_LT(pos("lblGedaiTotal").x(), pos("lblGedaiReceived").x());
    EXPECT_EQ(pos("lblGedaiTotal").y(), pos("lblGedaiReceived").y());
    EXPECT_LT(pos("lblChexianTotal").y(), pos("lblGedaiRefund").y());
    EXPECT_LT(pos("lblChexianReceived").y(), pos("lblGedaiSettled").y());

    // The user's due reminders: today's and yesterday's; the policy datasets
    // keep the last counted statements, not loaded until a window opens them.
    EXPECT_EQ(f.ctx.dm().AdoAlert.recordCount(), 2);
    // The parameters are the fake clock's date in storage form and the logged-in user.
    EXPECT_EQ(f.ctx.dm().AdoAlert.statement().params, QVariantList({QStringLiteral("2024-03-15"), u8("张三")}));
    // Statement texts are compared character for character, so the motor text's trailing space is
    // part of the expectation.
    EXPECT_EQ(f.ctx.dm().AdoGedai.statement().text, QStringLiteral("select * from 个贷投保单 where 实收保费 <>0"));
    EXPECT_EQ(f.ctx.dm().AdoChexian.statement().text, QStringLiteral("select * from 车险投保单 where 实收保费 <>0 "));
    // Counting leaves the policy datasets closed. Opening the motor one yields only the single row
    // whose 实收保费 is non-zero.
    EXPECT_FALSE(f.ctx.dm().AdoChexian.isActive());
    f.ctx.dm().AdoChexian.open();
    EXPECT_EQ(f.ctx.dm().AdoChexian.recordCount(), 1);

    // TOLVARIS_GRAB=file.png keeps a picture of the window for a look.
    if (qEnvironmentVariableIsSet("TOLVARIS_GRAB")) f.win->grab().save(qEnvironmentVariable("TOLVARIS_GRAB"));
}

// quanxian 0 is an ordinary user; 1 and 2 are advanced users, who alone may restore and see the
// server settings.
TEST(MainWindow, RightsDecideRestoreAndCommandsOpenTheirWindows)
{
    struct Case {
        const char *quanxian;
        const char *rights;
        bool restore;
    } cases[] = {{"0", "权限：普通用户", false}, {"1", "权限：高级用户", true}, {"2", "权限：高级用户", true}};
    // Each case builds its own fixture, so no state carries over between rights levels.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quanxian);
        MainFixture f("张三", c.quanxian, {}, {});
        f.show();
        EXPECT_EQ(f.label("paneRights"), QString::fromUtf8(c.rights));
        EXPECT_EQ(f.cmd("actRestore")->isEnabled(), c.restore);
        // The office server's settings: advanced users only, and not even seen by the others.
        EXPECT_EQ(f.cmd("actServerSettings")->isVisible(), c.restore);
        EXPECT_TRUE(f.cmd("actUserManagement")->isEnabled());
        EXPECT_TRUE(f.cmd("actBackup")->isEnabled());

        // With both default paths cleared, the fake file dialogs return nothing, as if cancelled.
        // Backup and restore therefore stop after asking for a path.
        f.fake.files.defaultSavePath.clear();  // the user cancels
        f.fake.files.defaultOpenPath.clear();
        // Triggering a disabled QAction does nothing. That is why ",open" is only expected when
        // restore is enabled.
        for (const char *name : {"actUserManagement", "actAbout", "actBackup", "actRestore"}) f.cmd(name)->trigger();
        QStringList calls;
        // Modal runs are logged by form name, file dialogs as "save" or "open", and any other call
        // as "title|text".
        for (const ServiceCall &call : f.fake.log) {
            switch (call.kind) {
            case ServiceCall::Kind::Modal: calls << call.text; break;
            case ServiceCall::Kind::SaveFile: calls << QStringLiteral("save"); break;
            case ServiceCall::Kind::OpenFile: calls << QStringLiteral("open"); break;
            default: calls << call.title + QLatin1Char('|') + call.text;
            }
        }
        EXPECT_EQ(calls.join(QLatin1Char(',')),
                  QStringLiteral("TFrmAdmin,TFrmAbout,save") + (c.restore ? QStringLiteral(",open") : QString()));
        // Only advanced users reach this branch. The server settings command must run exactly one
        // modal, ServerSettingsDialog.
        if (c.restore) {
            f.fake.log.clear();
            f.cmd("actServerSettings")->trigger();
            ASSERT_EQ(f.fake.log.size(), 1u);
            EXPECT_EQ(f.fake.log[0].text, QStringLiteral("ServerSettingsDialog"));
        }
    }
}

// Checks that a restore reloads the counters and any open customer list before the success notice
// is shown.
TEST(MainWindow, RestoreReloadsTheCountersAndTheOpenCustomerList)
{
    // Rights "1" enable restore. One motor policy is seeded, and a second is added below.
    MainFixture f("张三", "1", {}, {{"张三", 0, 0, 0}});
    Connection &db = f.session.connection();
    // The backup holds two customers and two motor policies; by the time of
    // the restore one customer is left and one policy.
    db.exec(QStringLiteral("insert into khgx (khjc, 用户) values ('甲公司', '张三'), ('乙公司', '张三')"));
    db.exec(QStringLiteral("insert into 车险投保单 (用户) values ('张三')"));
    const QString backup = f.dir.filePath(QStringLiteral("b.bck"));
    // The backup holds two customers and two motor policies. The deletes that follow leave one of
    // each in the live file.
    db.backupTo(backup);
    db.exec(QStringLiteral("delete from khgx where khjc='甲公司'"));
    db.exec(QStringLiteral("delete from 车险投保单 where id=(select max(id) from 车险投保单)"));
    f.show();
    f.cmd("actCustomerList")->trigger();
    auto *list = f.win->findChild<TFrmMyKh *>();
    ASSERT_NE(list, nullptr);
    // The grid's "客户简称" column, as the user reads it.
    auto rows = [list] {
        const QAbstractItemModel *m = list->dxDBGrid1->model();
        int col = 0;
        while (col < m->columnCount() && m->headerData(col, Qt::Horizontal).toString() != QStringLiteral("客户简称")) ++col;
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, col).data().toString();
        return out.join(QLatin1Char('|'));
    };
    ASSERT_EQ(rows(), QStringLiteral("乙公司"));
    ASSERT_EQ(f.label("lblChexianTotal"), QStringLiteral("车险保单共有：1份"));

    // The list shows the restored rows by the time the notice is read.
    QString shownWithNotice;
    // onCall runs when the notice appears, so it captures the grid as the user would see it at
    // that moment.
    f.fake.messages.onCall = [&](const ServiceCall &) { shownWithNotice = rows(); };
    // The fake open dialog hands back the backup file, so this restore is not cancelled.
    f.fake.files.openPaths = {backup};
    f.cmd("actRestore")->trigger();

    // Messages are recorded as "title|text".
    EXPECT_EQ(f.fake.messages.texts(), QStringList{QStringLiteral("提示|提示：数据恢复成功,建议您重起程序")});
    EXPECT_EQ(shownWithNotice, QStringLiteral("甲公司|乙公司"));
    EXPECT_EQ(rows(), QStringLiteral("甲公司|乙公司"));
    EXPECT_EQ(f.label("lblChexianTotal"), QStringLiteral("车险保单共有：2份"));
}

// For an advanced user, once the window is shown, every listed command must be enabled.
TEST(MainWindow, EveryCommandIsEnabled)
{
    MainFixture f("张三", "1", {}, {});
    f.show();
    for (const char *name : {"actExit", "actTrayExit", "actAbout", "actCascade", "actTileHorizontal",
                             "actTileVertical", "actTrayToggle", "actNewPolicyMenu", "actStatMenu", "actDataMenu",
                             "actNewCustomer", "actCustomerList", "actMyCustomers", "actNewMotor", "actNewMarine", "actNewNonMotor", "actYwly",
                             "actBdlb", "actDkyh", "actHylb", "actToolYwly", "actToolBdlb", "actToolDkyh",
                             "actToolHylb", "actWorkLog", "actClauses", "actAlertSettings", "actAlertRenewal",
                             "actAlertPremium", "actAlertBirthday", "actWorklist", "actPolicyList", "actMyPolicies",
                             "actQuery", "actReceived", "actSettled", "actFeesPaid", "actRefunded",
                             "actStatBusiness", "actStatPremium", "actStatSettlement", "actStatRefund"})
        EXPECT_TRUE(f.cmd(name)->isEnabled()) << name;
    // An unknown name gives null from command() itself; cmd() would record a failure.
    EXPECT_EQ(f.win->command(QStringLiteral("actNoSuchCommand")), nullptr);
}

// Each command is mapped to the modal forms it runs, in order. An empty entry means no modal; the
// command opens an MDI list instead.
TEST(MainWindow, CustomerReferenceAndPolicyCommandsOpenTheirWindows)
{
    MainFixture f("张三", "1", {}, {});
    f.show();
    struct Case {
        const char *command;
        const char *opens;  // modal dialogs run, in order
    } cases[] = {
        {"actYwly", "TFrmYwLy"},          {"actToolYwly", "TFrmYwLy"}, {"actBdlb", "TFrmBdlb"},
        {"actToolBdlb", "TFrmBdlb"},      {"actDkyh", "TFrmDKYH"},     {"actToolDkyh", "TFrmDKYH"},
        {"actHylb", "TFrmHYLB"},          {"actToolHylb", "TFrmHYLB"}, {"actNewMotor", "TFrmCheXianBaodan"},
        {"actNewMarine", "TFrmShuiXianBaoDan"},
        {"actNewNonMotor", "TFrmGeDaiBaoDan"},
        {"actNewCustomer", "TFrmAddkh"},  {"actCustomerList", ""},     {"actMyCustomers", ""},
        {"actPolicyList", ""},            {"actMyPolicies", ""},
        {"actReceived", "TFrmShiShouBaoFei"}, {"actSettled", "TFrmShiShouBaoFei"},
        {"actFeesPaid", "TFrmShiShouBaoFei"}, {"actRefunded", "TFrmShiShouBaoFei"},
        {"actStatBusiness", "TFrmBFTongji"},   {"actStatPremium", "TFrmSjTongji"},
        {"actStatSettlement", "TFrmJztongji"}, {"actStatRefund", "TFrmTftongji"},
    };
    for (const Case &c : cases) {
        f.fake.log.clear();
        // Every case starts from EditMode "M", so one command's mode change cannot affect the
        // next.
        f.state.EditMode = QStringLiteral("M");
        f.cmd(c.command)->trigger();
        QStringList modal;
        for (const ServiceCall &call : f.fake.log)
            if (call.kind == ServiceCall::Kind::Modal) modal << call.text;
        EXPECT_EQ(modal.join(QLatin1Char(',')), QString::fromUtf8(c.opens)) << c.command;
    }
    // The customer commands share one customer list, opened by the first of
    // them; the two policy-list commands one policy list.
    QStringList lists;
    // The customer commands share a single TFrmMyKh, and the two policy-list commands share a
    // single TFrmBaodan, which gives exactly two sub-windows.
    for (QMdiSubWindow *sub : f.win->mdiArea()->subWindowList())
        if (sub->widget()) lists << sub->widget()->objectName();
    lists.sort();
    EXPECT_EQ(lists, QStringList({QStringLiteral("TFrmBaodan"), QStringLiteral("TFrmMyKh")}));
    EXPECT_TRUE(f.win->sideBarVisible());
}

// The menu command and the side-bar item must lead to one TFrmQuery sub-window, maximized and
// titled 保单查询.
TEST(MainWindow, MenuAndSideBarOpenOnePolicyQuery)
{
    MainFixture f("张三", "1", {}, {});
    f.show();
    auto *nav = f.win->findChild<QTreeWidget *>(QStringLiteral("navBar"));
    QTreeWidgetItem *item = nav->topLevelItem(1)->child(1);
    ASSERT_EQ(item->text(0), QStringLiteral("保单查询"));
    EXPECT_FALSE(item->isDisabled());
    f.cmd("actQuery")->trigger();
    QTest::mouseClick(nav->viewport(), Qt::LeftButton, {}, nav->visualItemRect(item).center());
    QList<QMdiSubWindow *> queries;
    for (QMdiSubWindow *sub : f.win->mdiArea()->subWindowList())
        if (sub->widget() && sub->widget()->objectName() == QLatin1String("TFrmQuery")) queries << sub;
    ASSERT_EQ(queries.size(), 1);
    EXPECT_TRUE(queries[0]->isMaximized());
    EXPECT_EQ(queries[0]->widget()->windowTitle(), QStringLiteral("保单查询"));
}

// Each of the four 收付结算 items must run TFrmShiShouBaoFei modally with the title 收付结算列表.
TEST(MainWindow, SideBarSettlementItemsOpenTheSettlementList)
{
    MainFixture f("张三", "1", {}, {});
    f.show();
    auto *nav = f.win->findChild<QTreeWidget *>(QStringLiteral("navBar"));
    QTreeWidgetItem *group = nav->topLevelItem(2);
    ASSERT_EQ(group->text(0), QStringLiteral("收付结算"));
    ASSERT_EQ(group->childCount(), 4);
    f.fake.log.clear();
    for (int i = 0; i < group->childCount(); ++i) {
        EXPECT_FALSE(group->child(i)->isDisabled()) << i;
        QTest::mouseClick(nav->viewport(), Qt::LeftButton, {}, nav->visualItemRect(group->child(i)).center());
    }
    QStringList modal;
    for (const ServiceCall &call : f.fake.log)
        if (call.kind == ServiceCall::Kind::Modal) modal << call.title + QLatin1Char('|') + call.text;
    EXPECT_EQ(modal, QStringList(4, QStringLiteral("收付结算列表|TFrmShiShouBaoFei")));
}

// F1 maps to the non-motor command and F2 to the motor one. Each sets EditMode to "N" through its
// command, so a disabled command leaves the mode alone.
TEST(MainWindow, NewPolicyKeysAndMenuItemsSetNewMode)
{
    MainFixture f("张三", "0", {}, {});
    f.show();
    QAction *motor = f.cmd("actNewMotor");
    QAction *nonMotor = f.cmd("actNewNonMotor");
    QSignalSpy motorSpy(motor, &QAction::triggered), nonMotorSpy(nonMotor, &QAction::triggered);

    // Disabled: the key does nothing.
    nonMotor->setEnabled(false);
    f.state.EditMode = QStringLiteral("M");
    QTest::keyClick(f.win.get(), Qt::Key_F1);
    EXPECT_EQ(f.state.EditMode, QStringLiteral("M"));
    EXPECT_EQ(nonMotorSpy.count(), 0);

    // The marine command is enabled too, for the menu loop below.
    for (QAction *a : {motor, nonMotor, f.cmd("actNewMarine")}) a->setEnabled(true);
    QTest::keyClick(f.win.get(), Qt::Key_F2);
    EXPECT_EQ(f.state.EditMode, QStringLiteral("N"));
    EXPECT_EQ(motorSpy.count(), 1);

    f.state.EditMode = QStringLiteral("M");
    QTest::keyClick(f.win.get(), Qt::Key_F1);
    EXPECT_EQ(f.state.EditMode, QStringLiteral("N"));
    EXPECT_EQ(nonMotorSpy.count(), 1);

    // The main menu's "保单新增" items and the tool bar's drop-down alike.
    auto *menu = f.win->findChild<QMenu *>(QStringLiteral("menuNewPolicy"));
    auto *drop = f.win->findChild<QMenu *>(QStringLiteral("menuToolNewPolicy"));
    ASSERT_TRUE(menu && drop);
    // EditMode starts at "G" for each item, so the switch to "N" comes from that item alone. Both
    // the main menu and the tool-bar drop-down are covered.
    for (QMenu *m : {menu, drop})
        for (QAction *a : m->actions()) {
            f.state.EditMode = QStringLiteral("G");
            a->trigger();
            EXPECT_EQ(f.state.EditMode, QStringLiteral("N")) << a->text().toStdString();
        }
}

// F1/F2 must reach the main window's commands from its own list windows' fields and grids, but not
// from inside an application-modal dialog.
TEST(MainWindow, NewPolicyKeysFromTheMainWindowAndItsListWindowsNotFromADialog)
{
    MainFixture f("张三", "1", {}, {});
    f.show();
    QAction *motor = f.cmd("actNewMotor");
    QAction *nonMotor = f.cmd("actNewNonMotor");
    for (QAction *a : {motor, nonMotor}) a->setEnabled(true);
    QSignalSpy motorSpy(motor, &QAction::triggered), nonMotorSpy(nonMotor, &QAction::triggered);

    // A list window with a search field and a grid, neither of which takes F1/F2.
    ListA *list = f.win->openChild<ListA>([] {
        auto *w = new ListA;
        auto *lay = new QVBoxLayout(w);
        auto *search = new QLineEdit(w);
        search->setObjectName(QStringLiteral("search"));
        auto *grid = new QTableView(w);
        grid->setObjectName(QStringLiteral("grid"));
        lay->addWidget(search);
        lay->addWidget(grid);
        return w;
    });
    ASSERT_NE(list, nullptr);
    // A dialog over the main window, as the modal editors and lists are.
    QDialog dialog(f.win.get());
    dialog.setWindowModality(Qt::ApplicationModal);
    auto *field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("dialogField"));

    struct Case {
        const char *focus;  // objectName of the focused widget
        Qt::Key key;
        int motor, nonMotor;  // triggers expected
    };
    // Each case gives the focus target, the key, and how many motor and non-motor triggers it
    // should cause.
    const Case cases[] = {
        {"search", Qt::Key_F1, 0, 1},   {"search", Qt::Key_F2, 1, 0},      {"grid", Qt::Key_F1, 0, 1},
        {"grid", Qt::Key_F2, 1, 0},     {"TFrmMain", Qt::Key_F1, 0, 1},    {"TFrmMain", Qt::Key_F2, 1, 0},
        {"dialogField", Qt::Key_F1, 0, 0}, {"dialogField", Qt::Key_F2, 0, 0},
    };
    for (const Case &c : cases) {
        // The dialog is shown and activated only for its own cases; the others activate the main
        // window.
        const bool inDialog = QLatin1String(c.focus) == QLatin1String("dialogField");
        QWidget *top = inDialog ? static_cast<QWidget *>(&dialog) : f.win.get();
        if (inDialog) dialog.show();
        QApplication::setActiveWindow(top);
        ASSERT_TRUE(QTest::qWaitForWindowActive(top)) << c.focus;
        // findChild searches only descendants, so the window itself is matched by its own
        // objectName.
        QWidget *w = f.win->objectName() == QLatin1String(c.focus)
            ? static_cast<QWidget *>(f.win.get())
            : top->findChild<QWidget *>(QString::fromLatin1(c.focus));
        ASSERT_NE(w, nullptr) << c.focus;
        w->setFocus();
        // The focus is asserted, because a key sent elsewhere would travel a different path.
        ASSERT_EQ(QApplication::focusWidget(), w) << c.focus;
        // The spies are cleared per case, so the counts belong to this key press alone.
        motorSpy.clear();
        nonMotorSpy.clear();
        // The key goes where a real one would: to the focused widget, and on
        // to its parents when that widget leaves it.
        QTest::keyClick(w, c.key);
        EXPECT_EQ(motorSpy.count(), c.motor) << c.focus << " " << c.key;
        EXPECT_EQ(nonMotorSpy.count(), c.nonMotor) << c.focus << " " << c.key;
        // Hidden after each case, so a later main-window case is not blocked by the modal dialog.
        dialog.hide();
    }
}

// openChild must create a window once, maximize it, reuse it on later requests and bring it to the
// front. ShowChildIfOpen activates the newest instance of a class, or reports false when none is
// open.
TEST(MainWindow, ChildWindowsOpenOnceAndComeToTheFront)
{
    MainFixture f("张三", "0", {}, {});
    f.show();
    // Counts factory calls, to prove that a second request reuses the existing window.
    int made = 0;
    auto makeA = [&made] {
        ++made;
        return new ListA;
    };
    // QPointer becomes null once the widget is destroyed; the end of the test relies on this.
    QPointer<ListA> a = f.win->openChild<ListA>(makeA);
    ASSERT_TRUE(a);
    // The parent is the QMdiSubWindow that wraps the child.
    EXPECT_TRUE(a->parentWidget()->isMaximized());
    ListB *b = f.win->openChild<ListB>([] { return new ListB; });
    ASSERT_TRUE(b);
    EXPECT_EQ(f.win->mdiArea()->activeSubWindow()->widget(), b);

    EXPECT_EQ(f.win->openChild<ListA>(makeA), a.data());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(f.win->mdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(f.win->mdiArea()->activeSubWindow()->widget(), a.data());

    EXPECT_TRUE(f.win->ShowChildIfOpen(ListB::staticMetaObject));
    EXPECT_EQ(f.win->mdiArea()->activeSubWindow()->widget(), b);
    EXPECT_FALSE(f.win->ShowChildIfOpen(ListC::staticMetaObject));

    // Of two instances the most recently created one is found.
    auto *second = new ListB;
    // Added directly to the MDI area, bypassing openChild, to make a second ListB instance.
    f.win->mdiArea()->addSubWindow(second)->show();
    // Activating a first makes the switch to the newest ListB observable.
    f.win->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(a->parentWidget()));
    EXPECT_TRUE(f.win->ShowChildIfOpen(ListB::staticMetaObject));
    EXPECT_EQ(f.win->mdiArea()->activeSubWindow()->widget(), second);

    // Closing destroys the window; the next request makes a new one.
    a->parentWidget()->close();
    // The check polls, because destruction may happen later from the event loop.
    QTRY_VERIFY(a.isNull());
    EXPECT_FALSE(f.win->ShowChildIfOpen(ListA::staticMetaObject));
    EXPECT_NE(f.win->openChild<ListA>(makeA), nullptr);
    EXPECT_EQ(made, 2);
}

// A worked example: for a viewport of 1000×600, tiling horizontally gives a the band
// (0,0,1000,300) and b the band starting at y 300. Tiling vertically gives a (0,0,500,600) and b
// the column starting at x 500.
TEST(MainWindow, WindowMenuArrangesChildren)
{
    MainFixture f("张三", "0", {}, {});
    f.show();
    ListA *a = f.win->openChild<ListA>([] { return new ListA; });
    ListB *b = f.win->openChild<ListB>([] { return new ListB; });
    auto *sa = qobject_cast<QMdiSubWindow *>(a->parentWidget());
    auto *sb = qobject_cast<QMdiSubWindow *>(b->parentWidget());
    const QRect area = f.win->mdiArea()->viewport()->rect();

    f.cmd("actTileHorizontal")->trigger();  // bands one above the other
    EXPECT_EQ(sa->geometry(), QRect(0, 0, area.width(), area.height() / 2));
    EXPECT_EQ(sb->geometry().top(), area.height() / 2);
    EXPECT_EQ(sb->width(), area.width());

    f.cmd("actTileVertical")->trigger();  // columns side by side
    EXPECT_EQ(sa->geometry(), QRect(0, 0, area.width() / 2, area.height()));
    EXPECT_EQ(sb->geometry().left(), area.width() / 2);
    EXPECT_EQ(sb->height(), area.height());

    // Cascading un-maximizes the children and offsets them, so their positions differ.
    f.cmd("actCascade")->trigger();
    EXPECT_FALSE(sa->isMaximized());
    EXPECT_NE(sa->pos(), sb->pos());
}

// Timers and first-show work wait for the first show, and a second show must not redo them.
TEST(MainWindow, FirstShowRunsOnceAndStartsTheReminderTimers)
{
    // One non-motor policy with received 100, so the counter reads 1.
    MainFixture f("张三", "1", {{"张三", 100, 0, 0}}, {});
    auto *t1 = f.win->findChild<QTimer *>(QStringLiteral("Timer1"));
    auto *t2 = f.win->findChild<QTimer *>(QStringLiteral("Timer2"));
    ASSERT_TRUE(t1 && t2);
    EXPECT_FALSE(t1->isActive() || t2->isActive());
    EXPECT_FALSE(f.win->firstShowDone());
    EXPECT_FALSE(f.ctx.dm().AdoAlert.isActive());

    f.show();
    EXPECT_TRUE(f.win->firstShowDone());
    EXPECT_TRUE(t1->isActive() && t2->isActive());
    EXPECT_EQ(t1->interval(), 5000);
    EXPECT_EQ(t2->interval(), 5000);

    // Hidden and shown again: no reconnect, no recount.
    f.ctx.db().exec(QStringLiteral("insert into 个贷投保单 (用户) values ('李四')"));
    // Adds a row and reopens the dataset. After hide and show, the label must still read 1 and the
    // dataset must stay open with its 2 rows, showing nothing was recounted or reconnected.
    f.ctx.dm().AdoGedai.reopen(Statement("select * from 个贷投保单"));
    f.win->hide();
    f.win->show();
    EXPECT_EQ(f.label("lblGedaiTotal"), QStringLiteral("非车险保单共有：1份"));
    EXPECT_TRUE(f.ctx.dm().AdoGedai.isActive());
    EXPECT_EQ(f.ctx.dm().AdoGedai.recordCount(), 2);

    // Today has a reminder: the first timer announces it once and stops.
    QSignalSpy due(f.win.get(), &TFrmMain::reminderDue);
    // The 1 ms restart makes the timer fire at once instead of after 5000 ms.
    t1->start(1);
    // The reminder is announced exactly once, and Timer1 stops itself afterwards.
    QTRY_COMPARE(due.count(), 1);
    EXPECT_FALSE(t1->isActive());
    t2->start(1);
    QTRY_VERIFY(!t2->isActive());
}

// The reminders sit on 2024-03-15 and 2024-03-14. With the clock moved to 2024-03-13 before the
// first show, none is due and reminderDue never fires.
TEST(MainWindow, NoReminderDueWithoutDueReminders)
{
    MainFixture f("张三", "1", {}, {});
    // Before the reminders' days, with nothing on the worklist.
    f.fake.clock.setToday(QDate(2024, 3, 13));
    f.show();
    EXPECT_EQ(f.ctx.dm().AdoAlert.recordCount(), 0);
    QSignalSpy due(f.win.get(), &TFrmMain::reminderDue);
    auto *t1 = f.win->findChild<QTimer *>(QStringLiteral("Timer1"));
    t1->start(1);
    QTRY_VERIFY(!t1->isActive());
    EXPECT_EQ(due.count(), 0);
}

// The work log and clauses each open one maximized window that hides the side bar, even when it is
// shown again by hand. Closing the window brings the side bar back.
TEST(MainWindow, WorkLogAndClausesOpenOnceWithoutTheSideBarUntilTheyClose)
{
    MainFixture f("张三", "0", {}, {});
    f.show();
    struct Case {
        const char *command, *window;
    } cases[] = {{"actWorkLog", "TFrmRiZhi"}, {"actClauses", "TFrmBXTK"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        f.win->setSideBarVisible(true);
        f.cmd(c.command)->trigger();
        f.win->setSideBarVisible(true);  // shown again by hand: the second request hides it again
        f.cmd(c.command)->trigger();
        QList<QMdiSubWindow *> subs;
        for (QMdiSubWindow *sub : f.win->mdiArea()->subWindowList())
            if (sub->widget()->objectName() == QLatin1String(c.window)) subs << sub;
        ASSERT_EQ(subs.size(), 1);
        EXPECT_TRUE(subs[0]->isMaximized());
        EXPECT_FALSE(f.win->sideBarVisible());
        QPointer<QMdiSubWindow> sub(subs[0]);
        sub->close();
        QTRY_VERIFY(sub.isNull());
        EXPECT_TRUE(f.win->sideBarVisible());
    }
}

// Every reminder-setting command runs TFrmSrAlert modally. Triggering the worklist command twice
// still leaves one sub-window.
TEST(MainWindow, ReminderCommandsOpenTheSettingsAndTheWorklist)
{
    MainFixture f("张三", "0", {}, {});
    f.show();
    for (const char *name : {"actAlertSettings", "actAlertRenewal", "actAlertPremium", "actAlertBirthday"})
        f.cmd(name)->trigger();
    QStringList modal;
    for (const ServiceCall &call : f.fake.log)
        if (call.kind == ServiceCall::Kind::Modal) modal << call.text;
    EXPECT_EQ(modal, QStringList(4, QStringLiteral("TFrmSrAlert")));
    f.cmd("actWorklist")->trigger();
    f.cmd("actWorklist")->trigger();
    ASSERT_EQ(f.win->mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(f.win->mdiArea()->subWindowList()[0]->widget()->windowTitle(), u8("续保提醒清单"));
}

// The pop-up must wait while another modal dialog is up, grow upward from the screen's corner, and
// open the worklist from its button.
TEST(MainWindow, ThePopUpRisesWhenTheWorklistHasRowsAndOpensIt)
{
    MainFixture f("张三", "0", {}, {});
    // The clock is set to 2030-01-01 and every alert is marked handled. The renewal setting covers
    // 30 days, and the policy ends on 2030-01-10, nine days ahead, so the worklist has a row.
    f.fake.clock.setToday(QDate(2030, 1, 1));
    f.ctx.db().exec(QStringLiteral("update alert set AlertHandled=1"));  // no reminder due
    f.ctx.db().exec(u8("insert into alertset (用户, 续保提醒, 续保天数) values ('张三', 1, 30)"));
    f.ctx.db().exec(u8("insert into 车险投保单 (保单号, 保险止期, 用户) values ('M1', '2030-01-10', '张三')"));
    f.show();
    auto *t1 = f.win->findChild<QTimer *>(QStringLiteral("Timer1"));
    auto *t2 = f.win->findChild<QTimer *>(QStringLiteral("Timer2"));

    // While a dialog is up the pop-up waits for the next round.
    QSignalSpy due(f.win.get(), &TFrmMain::reminderDue);
    {
        // While the modal dialog is up, the timer tick must neither announce anything nor stop
        // Timer1.
        QDialog busy(f.win.get());
        busy.setModal(true);
        busy.show();
        t1->start(1);
        QTest::qWait(30);
        EXPECT_EQ(due.count(), 0);
        EXPECT_TRUE(t1->isActive());
    }

    QList<int> heights;
    QRect start;
    // This script runs as the pop-up's modal loop. It records the starting geometry and every new
    // height until the designed height is reached. It checks that the bottom edge stays fixed,
    // then clicks the worklist button.
    f.fake.modal.scripts.push_back([&](QDialog &d) {
        start = d.geometry();
        EXPECT_TRUE(t2->isActive());
        EXPECT_EQ(t2->interval(), 20);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                if (heights.isEmpty() || heights.last() != d.height()) heights << d.height();
                return d.height() == TFrmAlert::kDesignedHeight;
            },
            5000));
        EXPECT_EQ(d.geometry().bottom(), start.bottom());
        static_cast<TFrmAlert &>(d).btnWorklist->click();
        return d.result();
    });
    t1->start(1);
    QTRY_COMPARE(due.count(), 1);
    EXPECT_FALSE(t1->isActive());
    EXPECT_FALSE(t2->isActive());
    const QRect screen = f.win->screen()->geometry();
    // It starts 16 high with its top 59 above the screen's bottom. QRect::right() is x + width −
    // 1, so a screen at x 0 and width 1920 gives a right edge of 1916, 3 pixels in.
    EXPECT_EQ(start.height(), 16);
    EXPECT_EQ(start.top(), screen.y() + screen.height() - 59);
    EXPECT_EQ(start.right(), screen.x() + screen.width() - 3 - 1);
    ASSERT_FALSE(heights.isEmpty());
    EXPECT_EQ(heights.last(), TFrmAlert::kDesignedHeight);
    // Every recorded height is 16 plus a multiple of 5 (16, 21, 26, …), or else the designed
    // height.
    for (int h : heights) EXPECT_TRUE(h == TFrmAlert::kDesignedHeight || (h - 16) % 5 == 0) << h;
    // "续保提醒清单" in the pop-up opens the worklist.
    ASSERT_EQ(f.win->mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(f.win->mdiArea()->subWindowList()[0]->widget()->objectName(), QStringLiteral("TFrmXuBaoQingDan"));
}

// Double-clicking a worklist row must open that policy's editor, with the policy number filled in
// and EditMode "M".
TEST(MainWindow, AWorklistRowOpensItsPolicyInItsEditor)
{
    MainFixture f("张三", "0", {}, {});
    f.ctx.db().exec(u8("insert into alertset (用户, 续保提醒, 续保天数) values ('张三', 1, 30)"));
    // The policy ends on 2024-03-20, five days after the fixture's day, which is inside the 30-day
    // setting.
    f.ctx.db().exec(u8("insert into 车险投保单 (保单号, 被保险人, 保险止期, 用户) values "
                       "('21700002203010600001', '王五', '2024-03-20', '张三')"));
    f.show();
    f.cmd("actWorklist")->trigger();
    ASSERT_EQ(f.win->mdiArea()->subWindowList().size(), 1);
    auto *list = qobject_cast<TFrmXuBaoQingDan *>(f.win->mdiArea()->subWindowList()[0]->widget());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->ADOQuery1.recordCount(), 1);
    QString editor, number;
    // The script reads the editor's name and its 保单号 field, then rejects, so nothing is saved.
    f.fake.modal.scripts.push_back([&](QDialog &d) {
        editor = d.objectName();
        if (auto *field = d.findChild<QLineEdit *>(u8("保单号"))) number = field->text();
        return QDialog::Rejected;
    });
    // The grid's signal is emitted directly, standing in for a double-click on row 0.
    emit list->dxDBGrid1->rowDoubleClicked(0);
    EXPECT_EQ(editor, QStringLiteral("TFrmCheXianBaodan"));
    EXPECT_EQ(number, u8("21700002203010600001"));
    EXPECT_EQ(f.state.EditMode, QStringLiteral("M"));
}

// Both exit commands hide the window without any service call, so no confirmation is asked.
TEST(MainWindow, ExitEndsWithoutAQuestion)
{
    for (const char *name : {"actExit", "actTrayExit"}) {
        MainFixture f("张三", "0", {}, {});
        f.show();
        f.cmd(name)->trigger();
        EXPECT_FALSE(f.win->isVisible()) << name;
        EXPECT_TRUE(f.fake.log.empty()) << name;
    }
}

// The tray toggle minimizes, and the second toggle restores the earlier maximized state.
TEST(MainWindow, TrayToggleMinimisesAndRestores)
{
    MainFixture f("张三", "0", {}, {});
    f.show();
    f.win->showMaximized();
    f.cmd("actTrayToggle")->trigger();
    EXPECT_TRUE(f.win->isMinimized());
    f.cmd("actTrayToggle")->trigger();
    EXPECT_FALSE(f.win->isMinimized());
    EXPECT_TRUE(f.win->isVisible());
    EXPECT_TRUE(f.win->windowState() & Qt::WindowMaximized);
}

// The pane's capsLock and numLock properties are inferred from key events sent to the window
// handle. "A" without Shift and "a" with Shift both mean Caps Lock is on, and the Caps Lock key
// turns it off. A keypad digit means Num Lock is on; a keypad Home means it is off.
TEST(MainWindow, KeyboardLockPaneFollowsKeyEvents)
{
    MainFixture f("张三", "0", {}, {});
    f.show();
    auto *pane = f.win->findChild<QLabel *>(QStringLiteral("paneKeys"));
    QWindow *w = f.win->windowHandle();
    auto press = [w](Qt::Key key, const QString &text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::sendKeyEvent(QTest::Press, w, key, text, mods);
        QTest::sendKeyEvent(QTest::Release, w, key, text, mods);
    };
    EXPECT_FALSE(pane->property("capsLock").toBool());
    press(Qt::Key_A, QStringLiteral("A"));
    EXPECT_TRUE(pane->property("capsLock").toBool());
    press(Qt::Key_A, QStringLiteral("a"), Qt::ShiftModifier);
    EXPECT_TRUE(pane->property("capsLock").toBool());
    press(Qt::Key_CapsLock, {});
    EXPECT_FALSE(pane->property("capsLock").toBool());
    press(Qt::Key_5, QStringLiteral("5"), Qt::KeypadModifier);
    EXPECT_TRUE(pane->property("numLock").toBool());
    press(Qt::Key_Home, {}, Qt::KeypadModifier);
    EXPECT_FALSE(pane->property("numLock").toBool());
}

#include "test_mainwindow.moc"
