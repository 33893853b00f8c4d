// The reminder settings window (kinds and their range, the standing rules,
// saving, listing, changing and deleting reminders) and the reminder pop-up
// (the renewal summary, stepping, the text field, the rise).
#include "session_fixture.h"
#include "datagrid.h"
#include "fields.h"
#include "frmalert.h"
#include "frmsralert.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <functional>
#include <gtest/gtest.h>

using namespace tolvaris;
using namespace tolvaris::testing;

namespace {

// Focuses the widget and then sends one key click per character, carrying the character as the
// event text with no key code, so the widget receives typed input instead of a direct setText.
void typeInto(QWidget *w, const QString &text)
{
    w->setFocus();
    for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// The stored reminders as "leibie|AlertDate|AlertEndDate|AlertCaption|Remark|用户", by id.
QString stored(SessionFixture &f)
{
    // Each row becomes one '|' separated record; ifnull turns a missing end date or owner into an
    // empty field so that row still yields text. The rows come back joined by '|' in id order, so
    // an empty table gives an empty string.
    return f.column("select leibie || '|' || AlertDate || '|' || ifnull(AlertEndDate, '') || '|' || AlertCaption || "
                    "'|' || Remark || '|' || ifnull(用户, '') from alert order by id");
}

} // namespace

// ------------------------------------------------------------- settings

TEST(ReminderSettings, OpensOnABirthdayReminderForTodayWithTheRulesOff)
{
    SessionFixture f;
    TFrmSrAlert w(f.ctx);
    w.show();
    EXPECT_EQ(w.windowTitle(), u8("提醒设置"));
    EXPECT_TRUE(w.rbBirthday->isChecked());
    EXPECT_TRUE(w.dtpDate->isVisible());
    EXPECT_FALSE(w.pnlRange->isVisible());
    // The window's single date starts on the fixture's today.
    EXPECT_EQ(w.dtpDate->date(), QDate(2024, 3, 15));
    EXPECT_EQ(w.focusWidget(), w.edtTitle);
    // A user with no saved rules sees every rule unticked, with its day count at 0 and not
    // editable.
    for (QCheckBox *c : {w.chkRenewal, w.chkArrears, w.chkBirthday}) EXPECT_FALSE(c->isChecked());
    for (QSpinBox *s : {w.spinRenewal, w.spinArrears, w.spinBirthday}) {
        EXPECT_FALSE(s->isEnabled());
        EXPECT_EQ(s->value(), 0);
    }
    EXPECT_EQ(w.btnSave->text(), u8("保存提醒(&L)"));
    EXPECT_EQ(w.btnCancel->text(), u8("取消(&C)"));

    // Enter in the title goes on to the text.
    QTest::keyClick(w.edtTitle, Qt::Key_Return);
    EXPECT_EQ(w.focusWidget(), w.memRemark);
    w.btnCancel->click();
    EXPECT_FALSE(w.isVisible());
}

TEST(ReminderSettings, EachChoiceOfARangeKindResetsTheRange)
{
    SessionFixture f;
    // Today is 2006-05-08, so a fresh range runs from that day to 30 days later: 23 days to 31 May
    // plus 7 gives 2006-06-07.
    f.fake.clock.setToday(QDate(2006, 5, 8));
    TFrmSrAlert w(f.ctx);
    w.show();
    struct Step {
        // A pointer to a radio button member, so each step names which of the window's kind
        // buttons to click.
        QRadioButton *TFrmSrAlert::*choose;
        bool range;  // the range line shows (else the single day)
    };
    // The same range kind is chosen again after a different one, so the reset is seen on every
    // click, not only on the first change of kind.
    const Step steps[] = {{&TFrmSrAlert::rbRenewal, true},
                          {&TFrmSrAlert::rbPremium, true},
                          {&TFrmSrAlert::rbBirthday, false},
                          {&TFrmSrAlert::rbPremium, true},
                          {&TFrmSrAlert::rbRenewal, true}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        // Whatever the user made of the dates before.
        w.dtpFrom->setDate(QDate(2001, 1, 1));
        w.dtpTo->setDate({});
        w.edtTitle->clearFocus();
        (w.*steps[i].choose)->click();
        EXPECT_EQ(w.pnlRange->isVisible(), steps[i].range);
        EXPECT_EQ(w.dtpDate->isVisible(), !steps[i].range);
        if (steps[i].range) {
            EXPECT_EQ(w.dtpFrom->date(), QDate(2006, 5, 8));
            EXPECT_EQ(w.dtpTo->date(), QDate(2006, 6, 7));
        }
        EXPECT_EQ(w.focusWidget(), w.edtTitle);
    }
}

TEST(ReminderSettings, RulesAreSavedAndShownAtTheNextOpening)
{
    SessionFixture f;
    {
        // The window lives in its own scope and is destroyed before the next one is built, so the
        // second window can only show what the save stored.
        TFrmSrAlert w(f.ctx);
        w.chkArrears->setChecked(true);
        EXPECT_TRUE(w.spinArrears->isEnabled());
        w.spinArrears->setValue(10);
        // Unticking a rule drops its days back to 0 and disables the box, so the 10 entered before
        // is never saved.
        w.chkArrears->setChecked(false);  // unticked: nought and disabled
        EXPECT_EQ(w.spinArrears->value(), 0);
        EXPECT_FALSE(w.spinArrears->isEnabled());
        w.chkRenewal->setChecked(true);
        w.spinRenewal->setValue(30);
        w.chkBirthday->setChecked(true);
        w.spinBirthday->setValue(7);
        w.btnSave->click();
        EXPECT_EQ(f.messages(), QStringList(u8("提示|服务提醒消息定制已保存！")));
        // With rules only and neither title nor text, the save writes no reminder row.
        EXPECT_EQ(stored(f), QString());  // no title, no text: no reminder
    }
    TFrmSrAlert again(f.ctx);
    EXPECT_TRUE(again.chkRenewal->isChecked());
    EXPECT_EQ(again.spinRenewal->value(), 30);
    EXPECT_FALSE(again.chkArrears->isChecked());
    EXPECT_FALSE(again.spinArrears->isEnabled());
    EXPECT_TRUE(again.chkBirthday->isChecked());
    EXPECT_EQ(again.spinBirthday->value(), 7);
    // Another user has rules of his own.
    f.state.CurrentUser = u8("bob");
    TFrmSrAlert bobs(f.ctx);
    EXPECT_FALSE(bobs.chkRenewal->isChecked());
}

TEST(ReminderSettings, SavesReminderOfEachKindUnderItsOwner)
{
    SessionFixture f;
    // The shared reminder query's text is recorded here so the end of the test can check the
    // settings window did not replace it.
    const QString before = f.session.dm().AdoAlert.statement().text;
    TFrmSrAlert w(f.ctx);
    w.show();
    w.dtpDate->setDate(QDate(2024, 3, 16));
    typeInto(w.edtTitle, u8("张三生日"));
    typeInto(w.memRemark, u8("买蛋糕"));
    w.btnSave->click();
    // The form is ready for the next one.
    EXPECT_TRUE(w.edtTitle->text().isEmpty());
    EXPECT_TRUE(w.memRemark->toPlainText().isEmpty());
    EXPECT_EQ(w.focusWidget(), w.edtTitle);

    // Choosing the premium kind resets the range to today, 2024-03-15, through today plus 30 days.
    // Only the end is changed, so the stored start is 2024-03-15.
    w.rbPremium->click();
    w.dtpTo->setDate(QDate(2024, 3, 31));
    w.edtTitle->setText(u8("催交"));
    w.btnSave->click();
    EXPECT_EQ(f.messages(), QStringList(2, u8("提示|提醒信息已保存！")));
    // A birthday reminder stores 1899-12-30 as its end date. Both rows carry the logged-in user as
    // owner. The second text is empty because the first save cleared the form.
    EXPECT_EQ(stored(f), u8("生日提醒|2024-03-16|1899-12-30|张三生日|买蛋糕|alice|"
                            "保费催交|2024-03-15|2024-03-31|催交||alice"));
    // The pop-up's shared query is not the settings window's.
    EXPECT_EQ(f.session.dm().AdoAlert.statement().text, before);
}

TEST(ReminderSettings, DatesAreCheckedBeforeAnythingIsWritten)
{
    struct Case {
        const char *kind;  // radio objectName
        QDate date, from, to;
        const char *message, *focus;
    };
    const Case cases[] = {
        {"rbBirthday", {}, {}, {}, "提示|提醒日期不能为空！", "dtpDate"},
        {"rbRenewal", {}, {}, QDate(2024, 4, 1), "提示|提醒日期不能为空！", "dtpFrom"},
        {"rbPremium", {}, QDate(2024, 4, 1), {}, "提示|提醒日期不能为空！", "dtpTo"},
        {"rbRenewal", {}, QDate(2024, 4, 2), QDate(2024, 4, 1), "提示|起始日期不能晚于终止日期！", "dtpTo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Each case has a fresh fixture, so the counts of both tables start at 0.
        SessionFixture f;
        TFrmSrAlert w(f.ctx);
        w.show();
        w.findChild<QRadioButton *>(QString::fromLatin1(c.kind))->click();
        // A rule is ticked so that a refused save would have something to write to alertset as
        // well. The count check below shows that nothing was written there either.
        w.chkRenewal->setChecked(true);
        w.dtpDate->setDate(c.date);
        w.dtpFrom->setDate(c.from);
        w.dtpTo->setDate(c.to);
        w.edtTitle->setText(u8("x"));
        w.btnSave->click();
        EXPECT_EQ(f.messages(), QStringList(u8(c.message)));
        EXPECT_EQ(w.focusWidget()->objectName(), QString::fromLatin1(c.focus));
        // The two counts come back as text and are joined, so "00" means both tables are empty.
        EXPECT_EQ(f.column("select count(*) from alert") + f.column("select count(*) from alertset"), u8("00"));
    }
}

TEST(ReminderSettings, TheListOpensChangesAndDeletesStoredReminders)
{
    SessionFixture f;
    // Two reminders belong to the logged-in user and one to another user. The ids follow this
    // order.
    f.exec("insert into alert (AlertDate, AlertEndDate, leibie, AlertCaption, Remark, 用户) values "
           "('2024-03-20', '2024-04-20', '续保提醒', '续保一', 'a', 'alice'), "
           "('2024-03-21', '1899-12-30', '生日提醒', '生日二', 'b', 'alice'), "
           "('2024-03-22', '1899-12-30', '生日提醒', '别人的', 'c', 'bob')");
    TFrmSrAlert w(f.ctx);
    w.show();
    QStringList listed;
    // Builds a script for the next modal list. It records the listed captions, moves to the row
    // with the given caption if one exists, and presses 打开. The caption is captured by value
    // because the script runs after choose has returned.
    auto choose = [&](const char *caption) {
        return [&listed, caption](QDialog &d) {
            auto &list = static_cast<TFrmAlertList &>(d);
            Dataset &q = *list.dxDBGrid1->dataset();
            listed << datasetColumn(q, "AlertCaption");
            for (int r = 0; r < q.recordCount(); ++r)
                if (q.displayText(r, q.columnIndex(QStringLiteral("AlertCaption"))) == u8(caption)) q.moveTo(r);
            list.btnOpen->click();
            return d.result();
        };
    };
    // An ordinary user lists his own reminders; "打开" brings one into the form.
    f.fake.modal.scripts.push_back(choose("续保一"));
    w.btnShowAll->click();
    // An ordinary user's list holds only the reminders he owns.
    EXPECT_EQ(listed, QStringList(u8("续保一|生日二")));
    EXPECT_TRUE(w.rbRenewal->isChecked());
    EXPECT_EQ(w.dtpFrom->date(), QDate(2024, 3, 20));
    EXPECT_EQ(w.dtpTo->date(), QDate(2024, 4, 20));
    EXPECT_EQ(w.edtTitle->text(), u8("续保一"));
    EXPECT_EQ(w.memRemark->toPlainText(), u8("a"));

    // The save rewrites that reminder, and the next one is new again.
    w.dtpTo->setDate(QDate(2024, 4, 30));
    w.edtTitle->setText(u8("续保一改"));
    w.btnSave->click();
    // After the save, no stored reminder is being edited, so the next save inserts a new one.
    EXPECT_FALSE(w.editingId().isValid());
    // The changed reminder keeps its id and place, so it was updated, not inserted again.
    EXPECT_EQ(stored(f), u8("续保提醒|2024-03-20|2024-04-30|续保一改|a|alice|"
                            "生日提醒|2024-03-21|1899-12-30|生日二|b|alice|生日提醒|2024-03-22|1899-12-30|别人的|c|bob"));

    // A reminder being changed and deleted from the list: the form starts anew.
    f.fake.modal.scripts.push_back(choose("生日二"));
    w.btnShowAll->click();
    // 生日二 is now being edited when the list deletes it.
    ASSERT_TRUE(w.editingId().isValid());
    f.fake.modal.scripts.push_back([](QDialog &d) {
        auto &list = static_cast<TFrmAlertList &>(d);
        // Row 1 of this user's list is 生日二, the reminder being edited.
        list.dxDBGrid1->dataset()->moveTo(1);
        list.btnDelete->click();
        list.btnClose->click();
        return d.result();
    });
    w.btnShowAll->click();
    EXPECT_EQ(f.messages().last(), u8("删除提示|您确认要删除此提醒信息吗？"));
    // Deleting the reminder under edit drops the editing id, so a later save cannot rewrite a row
    // that is gone.
    EXPECT_FALSE(w.editingId().isValid());
    EXPECT_EQ(f.column("select AlertCaption from alert order by id"), u8("续保一改|别人的"));

    // An advanced user lists everybody's.
    f.state.IsOrdinaryUser = false;
    listed.clear();
    // An empty caption matches no row, so the script only records the list and opens whatever row
    // is current.
    f.fake.modal.scripts.push_back(choose(""));
    w.btnShowAll->click();
    EXPECT_EQ(listed, QStringList(u8("续保一改|别人的")));
}

TEST(ReminderSettings, DeletingFromAnEmptyListSaysSo)
{
    SessionFixture f;
    TFrmSrAlert w(f.ctx);
    f.fake.modal.scripts.push_back([](QDialog &d) {
        static_cast<TFrmAlertList &>(d).btnDelete->click();
        // 打开 on an empty list loads nothing, so the form stays on a new reminder.
        static_cast<TFrmAlertList &>(d).btnOpen->click();  // nothing to open
        return d.result();
    });
    w.btnShowAll->click();
    EXPECT_EQ(f.messages(), QStringList(u8("删除提示|提示：暂时无记录可删除！")));
    EXPECT_FALSE(w.editingId().isValid());
}

TEST(ReminderSettings, TheListMarksRemindersHandledUntilOneIsMovedToOtherDays)
{
    SessionFixture f;
    f.exec("insert into alert (AlertDate, AlertEndDate, leibie, AlertCaption, Remark, 用户) values "
           "('2024-03-14', '1899-12-30', '生日提醒', '昨天的', 'a', 'alice'), "
           "('2024-03-10', '2024-04-10', '续保提醒', '续保的', 'b', 'alice')");
    auto handled = [&f] { return f.column("select AlertCaption || AlertHandled from alert order by id"); };
    TFrmSrAlert w(f.ctx);
    w.show();
    // "已处理" marks the chosen row, whichever it is, and the list shows the mark.
    QString captions, marks;
    f.fake.modal.scripts.push_back([&](QDialog &d) {
        auto &list = static_cast<TFrmAlertList &>(d);
        EXPECT_EQ(list.btnHandled->text(), u8("已处理"));
        // Row 1 is 续保的. The check below shows only that row's stored mark changes.
        list.dxDBGrid1->dataset()->moveTo(1);
        list.btnHandled->click();
        DatasetModel &m = *list.dxDBGrid1->gridModel();
        for (int c = 0; c < m.columnCount(); ++c) captions += m.headerData(c, Qt::Horizontal).toString() + u8(" ");
        marks = datasetColumn(*list.dxDBGrid1->dataset(), "AlertHandled");
        list.btnClose->click();
        return d.result();
    });
    w.btnShowAll->click();
    EXPECT_TRUE(captions.contains(u8("已处理"))) << captions.toStdString();
    EXPECT_EQ(handled(), u8("昨天的0|续保的1"));
    // The two rows now show different marks, one handled and one not.
    EXPECT_NE(marks.section(QLatin1Char('|'), 0, 0), marks.section(QLatin1Char('|'), 1, 1));

    // Changed without moving it, it stays handled; moved to other days it
    // is to be dealt with again.
    struct Step {
        // Held as std::function so each step can capture the window by reference.
        std::function<void()> change;
        const char *after;
    };
    const Step steps[] = {
        {[&] { w.edtTitle->setText(u8("续保的改")); }, "昨天的0|续保的改1"},
        {[&] { w.dtpTo->setDate(QDate(2024, 4, 30)); }, "昨天的0|续保的改0"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.after);
        // Each step starts from a handled renewal reminder, so the result shows what that step
        // alone does to the mark.
        f.exec("update alert set AlertHandled=1 where leibie='续保提醒'");
        f.fake.modal.scripts.push_back([](QDialog &d) {
            auto &list = static_cast<TFrmAlertList &>(d);
            list.dxDBGrid1->dataset()->moveTo(1);
            list.btnOpen->click();
            return d.result();
        });
        w.btnShowAll->click();
        ASSERT_TRUE(w.editingId().isValid());
        step.change();
        w.btnSave->click();
        EXPECT_EQ(handled(), u8(step.after));
    }
}

// ----------------------------------------------------------------- pop-up

namespace {

// Reminders dated around today, and motor policies ending around today.
class PopupFixture : public SessionFixture {
public:
    // Logs in the fixture's user, ordinary unless told otherwise, and stores the given reminders
    // as offsets from today.
    explicit PopupFixture(std::initializer_list<std::pair<int, const char *>> reminders, bool ordinary = true)
        : SessionFixture(QStringLiteral("alice"), ordinary)
    {
        for (const auto &[days, caption] : reminders) add(days, caption);
    }
    // A reminder `days` from today; `owner` as stored (a null QVariant for none).
    void add(int days, const char *caption, const QVariant &owner = u8("alice"), int handled = 0)
    {
        // Every reminder added here is a birthday reminder with no end date. Its text is its
        // caption followed by 的内容.
        exec("insert into alert (AlertDate, leibie, AlertCaption, Remark, 用户, AlertHandled) "
             "values (?, '生日提醒', ?, ?, ?, ?)",
             {dateToStorage(fake.clock.today().addDays(days)), u8(caption), u8(caption) + u8("的内容"), owner, handled});
    }
    // "caption|title|text" as the window shows them.
    static QString shown(const TFrmAlert &w)
    {
        return w.windowTitle() + QLatin1Char('|') + w.lblTitle->text() + QLatin1Char('|') + w.memText->toPlainText();
    }
    // The titles after each press: N = 下一条, P = 上一条, H = 已处理.
    static QString press(TFrmAlert &w, const char *presses)
    {
        QStringList titles;
        for (const char *p = presses; *p; ++p) {
            (*p == 'N' ? w.btnNext : *p == 'P' ? w.btnPrior : w.btnHandled)->click();
            titles << w.lblTitle->text();
        }
        return titles.join(QLatin1Char(','));
    }
};

} // namespace

TEST(ReminderPopup, OpensOnTheRenewalSummaryOfEveryUsersMotorPolicies)
{
    PopupFixture f({});
    const QDate today = f.fake.clock.today();
    // Policies ending yesterday and today count, including another user's policy and the one with
    // Flag 1. The one ending tomorrow does not, which gives the 2 in the summary.
    for (int days : {-1, 0, 1})
        f.exec("insert into 车险投保单 (保险止期, 用户, Flag) values (?, ?, ?)",
               {dateToStorage(today.addDays(days)), days ? u8("bob") : u8("alice"), days == -1 ? 1 : 0});
    TFrmAlert w(f.ctx);
    // FormShow is called directly, without showing the window, to load the summary and the size.
    w.FormShow();
    EXPECT_TRUE(w.onSummary());
    EXPECT_EQ(PopupFixture::shown(w), u8("续保提醒|有 [ 2 ] 个客户该续保了|共有 2 人该续保了"));
    EXPECT_EQ(w.width(), TFrmAlert::kDesignedWidth);
    EXPECT_EQ(w.height(), TFrmAlert::kDesignedHeight);
}

TEST(ReminderPopup, StepsThroughTheDueRemindersByDate)
{
    struct Case {
        const char *name;
        std::initializer_list<std::pair<int, const char *>> reminders;  // days from today, caption
        const char *presses;  // N = 下一条, P = 上一条
        const char *titles;   // the title after each press
    };
    // In the last case only the three reminders dated today or earlier are due, and they come
    // oldest first. 上一条 on the first reminder stays there instead of going back to the summary,
    // and 下一条 on the last stays on the last.
    const Case cases[] = {
        {"none due", {{1, "明天的"}}, "NP", "有 [ 0 ] 个客户该续保了,有 [ 0 ] 个客户该续保了"},
        {"today's", {{1, "明天的"}, {0, "今天的"}}, "NNPP", "今天的,今天的,今天的,今天的"},
        {"from their day on, by date",
         {{0, "今天的"}, {-30, "上月的"}, {2, "后天的"}, {-1, "昨天的"}},
         "PNNNNPPP",
         "有 [ 0 ] 个客户该续保了,上月的,昨天的,今天的,今天的,昨天的,上月的,上月的"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PopupFixture f(c.reminders);
        // Neither another user's nor a handled one.
        f.add(-2, "别人的", u8("bob"));
        f.add(-3, "处理过的", u8("alice"), 1);
        TFrmAlert w(f.ctx);
        w.FormShow();
        EXPECT_EQ(PopupFixture::press(w, c.presses), u8(c.titles));
    }
    PopupFixture f({{-1, "昨天的"}});
    TFrmAlert w(f.ctx);
    w.FormShow();
    w.btnNext->click();
    EXPECT_EQ(PopupFixture::shown(w), u8("生日提醒|昨天的|昨天的的内容"));
    EXPECT_FALSE(w.onSummary());
}

TEST(ReminderPopup, HandledTakesTheReminderOffForGood)
{
    PopupFixture f({{-2, "前天的"}, {-1, "昨天的"}, {0, "今天的"}});
    TFrmAlert w(f.ctx);
    w.FormShow();
    EXPECT_EQ(w.btnHandled->text(), u8("已处理"));
    // Nothing to mark on the summary.
    EXPECT_FALSE(w.btnHandled->isEnabled());
    // Pressing the disabled button marks nothing: no row becomes handled.
    w.btnHandled->click();
    EXPECT_EQ(f.column("select count(*) from alert where AlertHandled<>0"), u8("0"));

    // The next one takes the place of the one marked; after the last the one
    // before; after all of them the summary.
    EXPECT_EQ(PopupFixture::press(w, "NNH"), u8("前天的,昨天的,今天的"));
    EXPECT_TRUE(w.btnHandled->isEnabled());
    // Marking the last, 今天的, falls back to the one before, 前天的. 上一条 stays there because it is the
    // only one left, and marking it leaves the summary.
    EXPECT_EQ(PopupFixture::press(w, "NHPH"), u8("今天的,前天的,前天的,有 [ 0 ] 个客户该续保了"));
    EXPECT_TRUE(w.onSummary());
    EXPECT_FALSE(w.btnHandled->isEnabled());
    EXPECT_EQ(PopupFixture::shown(w), u8("续保提醒|有 [ 0 ] 个客户该续保了|共有 0 人该续保了"));
    EXPECT_EQ(f.column("select AlertCaption || AlertHandled from alert order by id"), u8("前天的1|昨天的1|今天的1"));

    // Gone also the next day and from the next pop-up.
    f.fake.clock.setToday(f.fake.clock.today().addDays(1));
    TFrmAlert next(f.ctx);
    next.FormShow();
    EXPECT_EQ(PopupFixture::press(next, "N"), u8("有 [ 0 ] 个客户该续保了"));
}

TEST(ReminderPopup, RemindersWithoutOwnerShowToAdvancedUsersOnly)
{
    struct Case {
        bool ordinary;
        const char *popup;   // the titles after three presses of 下一条
        const char *listed;  // in the list of stored reminders
    };
    // For an advanced user, reminders with a null owner and with an empty owner both show, by
    // date. The list of stored reminders also shows another user's.
    const Case cases[] = {
        {true, "自己的,自己的,自己的", "自己的"},
        {false, "无主的,空主的,自己的", "无主的|空主的|自己的|别人的"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ordinary);
        PopupFixture f({}, c.ordinary);
        f.add(-3, "无主的", QVariant());
        f.add(-2, "空主的", u8(""));
        f.add(-1, "自己的");
        f.add(0, "别人的", u8("bob"));
        TFrmAlert w(f.ctx);
        w.FormShow();
        EXPECT_EQ(PopupFixture::press(w, "NNN"), u8(c.popup));

        TFrmSrAlert settings(f.ctx);
        QString listed;
        f.fake.modal.scripts.push_back([&listed](QDialog &d) {
            listed = datasetColumn(*static_cast<TFrmAlertList &>(d).dxDBGrid1->dataset(), "AlertCaption");
            // The script only reads the list and closes it without a choice.
            return QDialog::Rejected;
        });
        settings.btnShowAll->click();
        EXPECT_EQ(listed, u8(c.listed));
    }
}

TEST(ReminderPopup, TheTextFieldNeverKeepsTheFocus)
{
    PopupFixture f({{0, "今天的"}});
    TFrmAlert w(f.ctx);
    w.show();
    // The window is made active and waited for, so the click and focus changes act as they would
    // for a user.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Clicking in the text hands the focus to 确定 instead of the text.
    QTest::mouseClick(w.memText->viewport(), Qt::LeftButton);
    EXPECT_EQ(w.focusWidget(), w.btnOk);
    w.memText->setFocus();
    EXPECT_EQ(w.focusWidget(), w.btnOk);
    w.btnPrior->setFocus();
    // Changing the shown reminder also moves the focus back to 确定, even from another button.
    w.btnNext->click();  // the text changes
    EXPECT_EQ(w.focusWidget(), w.btnOk);
    EXPECT_EQ(w.memText->viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST(ReminderPopup, TheWorklistButtonClosesAndAsksForTheWorklist)
{
    PopupFixture f({});
    TFrmAlert w(f.ctx);
    w.show();
    EXPECT_FALSE(w.worklistRequested());
    w.btnWorklist->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.worklistRequested());
    // The button closes the pop-up as accepted and leaves the request flag set for the caller to
    // read.
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST(ReminderPopup, RisesFromTheLowerRightCornerFivePixelsAStep)
{
    // The screen does not start at the origin, so its offset must enter the start position.
    const QRect screen(100, 50, 1280, 800);
    QWidget w;
    w.resize(348, 218);
    PopupRiser rise(&w, screen);
    EXPECT_EQ(rise.designedHeight(), 218);
    // The window starts 3 pixels in from the right edge and 59 up from the bottom, 16 high: x =
    // 100 + 1280 - 348 - 3 = 1029 and y = 50 + 800 - 59 = 791.
    EXPECT_EQ(w.geometry(), QRect(100 + 1280 - 348 - 3, 50 + 800 - 59, 348, 16));
    const int bottom = w.geometry().bottom();
    QList<int> heights;
    while (rise.step()) heights << w.height();
    heights << w.height();
    EXPECT_EQ(heights.size(), 41);  // 16 + 40 × 5 = 216, then the last 2
    EXPECT_EQ(heights[0], 21);
    EXPECT_EQ(heights[39], 216);
    EXPECT_EQ(heights.last(), 218);
    EXPECT_EQ(w.geometry().bottom(), bottom);
    EXPECT_EQ(w.x(), 100 + 1280 - 348 - 3);
    EXPECT_FALSE(rise.step());
    EXPECT_EQ(w.height(), 218);
}
