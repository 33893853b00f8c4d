/*
 * Drives the motor-policy editor dialog through the shared editor fixture, against a database
 * holding the policy table, the customer table khgx and the business-source table ywly. Each test
 * opens the editor in new, view or modify mode, fills or edits fields through the form's named
 * widgets, clicks a button or sends keys, and then checks three things together: the messages the
 * fake message service recorded, the rows in both tables, and the state of the shared policy and
 * customer datasets. The helpers storePolicy and fillValid set up a stored policy with its
 * customer row and a form that passes every check, so each test changes only what it exercises.
 * Write failures are produced with temporary SQLite triggers that abort a statement and are
 * dropped afterwards.
 */
#include "accountstab.h"
#include "editor_fixture.h"
#include "frmchexianbaodan.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace tolvaris;

namespace {

// Converts a UTF-8 literal; every Chinese table, column and message text in these tests passes
// through it, so comparisons are always between QStrings built the same way.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// A 20-digit policy number ending in n.
QString number(int n) { return s("21700002203010600") + QString::number(n).rightJustified(3, u'0'); }

using Row = QVariantMap;

// A logged-in advanced user with his business sources.
class MotorFixture : public tolvaris::testing::EditorFixture<TFrmCheXianBaodan> {
protected:
    // Seeds three business-source rows for two users, with one title shared between them, so an
    // advanced user's source list shows two distinct titles and a user limited to own sources sees
    // one (see ModesSetInputsButtonsAndDropDowns).
    MotorFixture()
    {
        db().exec(s("insert into ywly (title, 用户) values ('直销', '张三'), ('代理', '李四'), ('直销', '李四')"));
    }

    // A stored policy with its companion customer row, as a new-policy save leaves them.
    qint64 storePolicy(const QString &no, const QString &contact, bool cancelled = false)
    {
        // The customer row goes in first, then the policy row; the policy insert is the last one,
        // so the id returned below is the policy's.
        db().exec(s("insert into khgx (baodanhao, xianzhong, khly, zlxr, 用户) values (?, '机动车辆保险', '直销', ?, '李四')"),
                  {no, contact});
        // The insured name is built from the number's last three digits so rows stay
        // distinguishable; a cancelled policy gets 1 in both 注销 and Flag, a live one 0 in both, as
        // a new save writes them (see NewPolicyWritesPolicyAndCustomerRow).
        db().exec(s("insert into 车险投保单 (险种, 业务来源, 车辆种类, 保单号, 被保险人, 联系人, 行驶区域, 保险起期, 保险止期,"
                    " 审核, 用户, 注销, Flag) values ('机动车辆保险', '直销', '个人车辆', ?, ?, ?, '北京境内', '2024-01-01',"
                    " '2025-01-01', '未审核', '李四', ?, ?)"),
                  {no, s("被保险人") + no.right(3), contact, cancelled ? 1 : 0, cancelled ? 1 : 0});
        return db().lastInsertId();
    }

    // Every required field filled and a valid cover period.
    void fillValid(TFrmCheXianBaodan &e, const QString &no)
    {
        // Only the five required fields and the end date are set; everything else keeps the
        // editor's defaults.
        f<ComboField>(e, "业务来源")->setText(s("直销"));
        f<ComboField>(e, "车辆种类")->setText(s("个人车辆"));
        f<QLineEdit>(e, "保单号")->setText(no);
        f<QLineEdit>(e, "被保险人")->setText(s("王五"));
        f<QLineEdit>(e, "联系人")->setText(s("王小五"));
        // The start date defaults to today, so an end a year ahead keeps the cover-period check
        // from refusing; equal dates would be refused as in CoverPeriodMustRunForward.
        f<DateEdit>(e, "保险止期")->setDate(fake.clock.today().addYears(1));
    }
};

// Title of the message box for refused save checks; the length and duplicate checks use a plain 提示
// title instead.
const char *const kSaveTitle = "保存提示";

} // namespace

// ------------------------------------------------------------- checks

TEST_F(MotorFixture, RequiredFieldsInEachSavesOrder)
{
    // One refusal: which save button is used, which required fields are blanked, the expected
    // message and the field that must get the focus.
    struct Case {
        SaveKind kind;
        std::vector<const char *> emptied;
        const char *message;
        const char *focused;
    };
    const char *source = "提示：业务来源不能为空！", *car = "提示：车辆种类不能为空！",
               *no = "提示：保单号不能为空！", *contact = "提示：联系人姓名不能为空！",
               *insured = "提示：被保险人不能为空！";
    const std::vector<const char *> all = {"业务来源", "车辆种类", "保单号", "联系人", "被保险人"};
    // Blanking fields from the end of each order lets the test read the check order off the
    // message: a new save checks source, category, number, contact, insured; save-and-new checks
    // the insured before the contact; a modify save has no number case here and also checks the
    // insured before the contact.
    const Case cases[] = {
        {SaveNew, all, source, "业务来源"},
        {SaveNew, {"车辆种类", "保单号", "联系人", "被保险人"}, car, "车辆种类"},
        {SaveNew, {"保单号", "联系人", "被保险人"}, no, "保单号"},
        {SaveNew, {"联系人", "被保险人"}, contact, "联系人"},  // the contact first here
        {SaveNew, {"被保险人"}, insured, "被保险人"},
        {SaveAndNew, all, source, "业务来源"},
        {SaveAndNew, {"保单号", "联系人", "被保险人"}, no, "保单号"},
        {SaveAndNew, {"联系人", "被保险人"}, insured, "被保险人"},
        {SaveAndNew, {"联系人"}, contact, "联系人"},
        {SaveModify, all, source, "业务来源"},
        {SaveModify, {"车辆种类", "联系人", "被保险人"}, car, "车辆种类"},
        {SaveModify, {"联系人", "被保险人"}, insured, "被保险人"},
        {SaveModify, {"联系人"}, contact, "联系人"},
    };
    // A stored row lets modify mode open on something and gives the unchanged-row comparison below
    // a row to compare.
    storePolicy(number(1), s("赵六"));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.message) + " / kind " + std::to_string(c.kind));
        fake.messages.calls.clear();
        // The filler gives every required field a value, with a number not yet stored, so only the
        // emptied keys can trip a check.
        const auto e = openFor(c.kind, [this](TFrmCheXianBaodan &x) { fillValid(x, number(2)); });
        // Starting on the third tab shows that a refusal brings the first tab back.
        e->tabs()->setCurrentIndex(2);
        for (const char *key : c.emptied) {
            empty(*e, key);
        }
        // Snapshot of the stored row, compared after the click so a refused modify save is shown
        // not to have touched it.
        const Row before = rows(s("select * from 车险投保单")).first();
        clickSave(*e, c.kind);

        // Exactly one message: the first failing check stops the save before any later check runs.
        EXPECT_EQ(messages(), QStringList{s(kSaveTitle) + u'|' + s(c.message)});
        EXPECT_EQ(fake.messages.last()->icon, QMessageBox::Information);
        EXPECT_EQ(e->tabs()->currentIndex(), 0);
        EXPECT_TRUE(hasFocus(*e, e->form().widget(s(c.focused))));
        EXPECT_TRUE(e->isVisible());
        // Still only the stored policy and its customer row: nothing was inserted.
        EXPECT_EQ(count(kMotorTable), 1);
        EXPECT_EQ(rows(s("select * from 车险投保单")).first(), before);
        EXPECT_EQ(count(s("khgx")), 1);
    }
}

TEST_F(MotorFixture, CoverPeriodMustRunForward)
{
    // The fake clock fixes today, so the editor's default dates and the cases below agree.
    const QDate today = fake.clock.today();
    struct Case {
        const char *what;
        QDate start, end;
        const char *message;  // nullptr: the save goes through
    };
    // Traces: equal dates, including two null dates, give the cannot-equal message; a null end
    // sorts before any real start and so gives the greater-than message; a null start sorts before
    // today and passes, as does a one-day period.
    const Case cases[] = {
        {"both today (the defaults)", today, today, "提示：保险起期不能等于保险止期！"},
        {"end before start", today, today.addDays(-1), "提示：保险起期不能大于保险止期！"},
        {"end empty (the zero date)", today, {}, "提示：保险起期不能大于保险止期！"},
        {"both empty", {}, {}, "提示：保险起期不能等于保险止期！"},
        {"start empty", {}, today, nullptr},
        {"one day", today, today.addDays(1), nullptr},
    };
    // Each case saves under a fresh number; a passing case leaves its row behind, which is why the
    // count is compared to its value before the click and not to a constant.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake.messages.calls.clear();
        auto e = openNew();
        fillValid(*e, number(++n));
        f<DateEdit>(*e, "保险起期")->setDate(c.start);
        f<DateEdit>(*e, "保险止期")->setDate(c.end);
        const int before = count(kMotorTable);
        button(*e, "btnSave")->click();
        if (c.message) {
            EXPECT_EQ(messages(), QStringList{s(kSaveTitle) + u'|' + s(c.message)});
            // The refusal shows the basic-cover page and focuses the start date there.
            EXPECT_EQ(e->tabs()->currentWidget(), e->form().page(s("基本险信息")));
            EXPECT_TRUE(hasFocus(*e, f<DateEdit>(*e, "保险起期")));
            EXPECT_EQ(count(kMotorTable), before);
        } else {
            EXPECT_EQ(count(kMotorTable), before + 1);
            // A successful new save closes the dialog as accepted.
            EXPECT_EQ(e->result(), QDialog::Accepted);
        }
    }
}

TEST_F(MotorFixture, PolicyNumberTakesTwentyDigitsAndOnePoint)
{
    auto e = openNew();
    QLineEdit *no = f<QLineEdit>(*e, "保单号");
    // Typing goes through the field's input filter: letters, dashes and spaces are dropped and
    // only the first point is kept, so 12a3.4.5-6 becomes 123.456.
    QTest::keyClicks(no, QStringLiteral("12a3.4.5-6 "));
    EXPECT_EQ(no->text(), QStringLiteral("123.456"));
    no->clear();
    // The field stops at twenty characters, so the 21st digit is dropped.
    QTest::keyClicks(no, QStringLiteral("123456789012345678901"));
    EXPECT_EQ(no->text(), QStringLiteral("12345678901234567890"));

    // Nineteen characters are refused before anything is looked up.
    fillValid(*e, number(7).left(19));
    // number(7) is twenty characters and left(19) drops its last digit, so the length check must
    // refuse; starting on tab 1 shows the refusal returns to tab 0.
    e->tabs()->setCurrentIndex(1);
    button(*e, "btnSave")->click();
    EXPECT_EQ(messages(), QStringList{s("提示|提示：您输入的保单号位数不符！")});
    EXPECT_EQ(e->tabs()->currentIndex(), 0);
    EXPECT_TRUE(hasFocus(*e, no));
    EXPECT_EQ(count(kMotorTable), 0);

    // The phone field: digits and one point, eleven characters.
    QLineEdit *phone = f<QLineEdit>(*e, "手机");
    // Dashes and the second point are dropped and the text stops at eleven characters: 1, 3, 9, 1,
    // 2, 3, 4, the point, then 5, 6, 7 give 1391234.567.
    QTest::keyClicks(phone, QStringLiteral("139-1234.5678.90"));
    EXPECT_EQ(phone->text(), QStringLiteral("1391234.567"));
}

TEST_F(MotorFixture, DownArrowPutsTheOfficePrefix)
{
    auto e = openNew();
    QLineEdit *no = f<QLineEdit>(*e, "保单号");
    no->setText(QStringLiteral("999"));
    // Down replaces the whole text, not only its start, and leaves the cursor after the 17 prefix
    // characters.
    QTest::keyClick(no, Qt::Key_Down);
    EXPECT_EQ(no->text(), QStringLiteral("21700002203010600"));
    EXPECT_EQ(no->cursorPosition(), 17);
    // Typing four more digits reaches the twenty-character limit after 042, so the trailing 3 is
    // dropped.
    QTest::keyClicks(no, QStringLiteral("0423"));
    EXPECT_EQ(no->text(), QStringLiteral("21700002203010600042"));
}

TEST_F(MotorFixture, DuplicateNumbersRefusedExceptTheRowsOwn)
{
    storePolicy(number(1), s("甲"));
    storePolicy(number(2), s("乙"));

    // New mode: an existing number.
    {
        auto e = openNew();
        // number(2) is already stored, so the new save must be refused and write neither table.
        fillValid(*e, number(2));
        button(*e, "btnSave")->click();
        // Unlike the required-field checks, this refusal uses the plain 提示 title.
        EXPECT_EQ(messages(), QStringList{s("提示|您输入的保单号在数据库中已存在！\r\r请检查后重新输入")});
        EXPECT_EQ(count(kMotorTable), 2);
        EXPECT_EQ(count(s("khgx")), 2);
        EXPECT_TRUE(e->isVisible());
        EXPECT_TRUE(hasFocus(*e, f<QLineEdit>(*e, "保单号")));
    }
    // Modify mode: another row's number is refused, its own is accepted.
    expectModifyRefusesOthersNumber(number(1), number(2));
}

// ------------------------------------------------------------- writes

TEST_F(MotorFixture, NewPolicyWritesPolicyAndCustomerRow)
{
    auto e = openNew();
    state.AuditState = s("已审核");  // stale: the save derives its own
    fillValid(*e, number(5));
    f<QLineEdit>(*e, "行驶证车主")->setText(s("王五之妻"));
    f<ComboField>(*e, "证件类型")->setText(s("护照"));
    f<QLineEdit>(*e, "三责保险费")->setText(s("1200.5"));
    f<QLineEdit>(*e, "后排保险费")->setText(s("350"));
    f<QLineEdit>(*e, "保险金额")->setText(s("100.555"));     // kept as typed, to four decimals
    f<QLineEdit>(*e, "新车购置价")->setText(s("1,234.56"));  // as amounts are shown
    f<ComboField>(*e, "赔偿限额")->setText(s("15万元"));  // typed: new mode takes typed text here
    // The premium is set in whole money units; its stored scaled value is checked as the total
    // premium below.
    e->accounts()->premium()->setValue(Money::fromWhole(3000));
    e->accounts()->profit()->setText(s("88"));
    button(*e, "btnSave")->click();

    // The new save reports success in one message and accepts the dialog.
    EXPECT_EQ(messages(), QStringList{s("提示|友情提示：\r您输入的投保单信息已成功添加！")});
    EXPECT_EQ(e->result(), QDialog::Accepted);
    const QList<Row> pol = rows(s("select * from 车险投保单"));
    ASSERT_EQ(pol.size(), 1);
    const Row &p = pol.first();
    EXPECT_EQ(p[s("险种")], s("机动车辆保险"));
    // A new save stores the saving user as the owner, not the user of the seeded rows.
    EXPECT_EQ(p[s("用户")], s("张三"));
    // The saved audit value is also written back to the shared state.
    EXPECT_EQ(p[s("审核")], s("未审核"));
    EXPECT_EQ(state.AuditState, s("未审核"));
    EXPECT_EQ(p[s("保单号")], number(5));
    EXPECT_EQ(p[s("行驶证车主")], s("王五之妻"));
    EXPECT_EQ(p[s("证件类型")], s("护照"));
    EXPECT_EQ(p[s("赔偿限额")], s("15万元"));
    // Money columns store the amount times 10000: 1200.5 becomes 12005000, 100.555 becomes
    // 1005550, 1,234.56 becomes 12345600 once the thousands separator is dropped, and the 3000
    // premium becomes 30000000.
    EXPECT_EQ(p[s("三责保险费")].toLongLong(), 12005000);
    // The rear-seat premium and the profit are whole-number columns stored as typed: 350 stays 350
    // and 88 stays 88.
    EXPECT_EQ(p[s("后排保险费")].toLongLong(), 350);
    EXPECT_EQ(p[s("保险金额")].toLongLong(), 1005550);
    EXPECT_EQ(p[s("新车购置价")].toLongLong(), 12345600);
    EXPECT_TRUE(p[s("车损保险费")].isNull());  // empty amounts are NULL
    EXPECT_EQ(p[s("保险费合计")].toLongLong(), 30000000);
    EXPECT_EQ(p[s("利润")].toLongLong(), 88);
    // Both dates were left untouched in the form and store the same day.
    EXPECT_EQ(p[s("出单日期")], s("2024-03-15"));
    EXPECT_EQ(p[s("初登年月")], s("2024-03-15"));
    EXPECT_EQ(p[s("实收保费日期")], s("1899-12-30"));
    // A new policy is stored live: neither cancellation column is set.
    EXPECT_EQ(p[s("Flag")].toInt(), 0);
    EXPECT_EQ(p[s("注销")].toInt(), 0);

    const QList<Row> cus = rows(s("select * from khgx"));
    ASSERT_EQ(cus.size(), 1);
    // The customer row takes the contact, kind, source, number and saving user from the same form.
    EXPECT_EQ(cus[0][s("zlxr")], s("王小五"));
    EXPECT_EQ(cus[0][s("xianzhong")], s("机动车辆保险"));
    EXPECT_EQ(cus[0][s("khly")], s("直销"));
    EXPECT_EQ(cus[0][s("baodanhao")], number(5));
    EXPECT_EQ(cus[0][s("用户")], s("张三"));

    // The shared datasets show both rows without a reload.
    EXPECT_EQ(policies().recordCount(), 1);
    // The policy dataset holds the new row and is back in browse state, not left in insert.
    EXPECT_EQ(policies().text(s("保单号")), number(5));
    EXPECT_EQ(customers().recordCount(), 1);
    EXPECT_EQ(policies().state(), Dataset::State::Browse);
}

TEST_F(MotorFixture, FailedSecondWriteLeavesNeitherRow)
{
    // The customer row is written first, the policy second: a failure of
    // either write must leave both tables and both datasets as they were.
    const char *triggers[] = {
        "create temp trigger fail after insert on 车险投保单 begin select raise(abort, '磁盘已满'); end",
        "create temp trigger fail before insert on khgx begin select raise(abort, '磁盘已满'); end",
    };
    // One stored row in each table and open datasets give the rollback something to keep intact.
    storePolicy(number(1), s("甲"));
    policies().open();
    customers().open();
    // The first trigger lets the customer insert through and aborts the later policy insert; the
    // second aborts the customer insert itself.
    for (const char *trigger : triggers) {
        SCOPED_TRACE(trigger);
        fake.messages.calls.clear();
        // Both triggers are named fail, so the single drop below removes whichever one this
        // iteration created.
        db().exec(s(trigger));
        auto e = openNew();
        fillValid(*e, number(9));
        button(*e, "btnSave")->click();

        // Exactly one message, an error carrying the database's abort text.
        ASSERT_EQ(fake.messages.calls.size(), 1u);
        EXPECT_EQ(fake.messages.last()->kind, ServiceCall::Kind::Error);
        EXPECT_TRUE(fake.messages.last()->text.contains(s("磁盘已满")));
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(count(kMotorTable), 1);
        EXPECT_EQ(count(s("khgx")), 1);
        // Neither dataset may keep a half-added record or stay in insert state.
        for (Dataset *d : {&policies(), &customers()}) {
            EXPECT_EQ(d->recordCount(), 1) << d->name().toStdString();
            EXPECT_EQ(d->state(), Dataset::State::Browse) << d->name().toStdString();
        }

        // Once the fault is gone the same editor saves both rows.
        db().exec(s("drop trigger fail"));
        fake.messages.calls.clear();
        // The same open editor retries without refilling, so the form kept its values through the
        // failure.
        button(*e, "btnSave")->click();
        EXPECT_EQ(messages(), QStringList{s("提示|友情提示：\r您输入的投保单信息已成功添加！")});
        EXPECT_EQ(count(kMotorTable), 2);
        EXPECT_EQ(count(s("khgx")), 2);
        EXPECT_EQ(policies().recordCount(), 2);
        EXPECT_EQ(customers().recordCount(), 2);
        // Removing the new rows and reopening both datasets returns to one row each, so the next
        // trigger case starts from the same point.
        db().exec(s("delete from 车险投保单 where 保单号=?"), {number(9)});
        db().exec(s("delete from khgx where baodanhao=?"), {number(9)});
        policies().reopen(policies().statement());
        customers().reopen(customers().statement());
    }
}

TEST_F(MotorFixture, UnstorableNumbersRefusedBeforeAnyWrite)
{
    struct Case {
        const char *key;  // column of a form field, or 利润
        const char *typed;
        const char *message;
        const char *tab;
    };
    // Each case puts one unstorable value in a field: text where an amount is expected, a fraction
    // in a whole-number column, more than four decimals, an amount beyond the allowed range, an
    // impossible calendar date and a fractional profit; the message names the field, and the tab
    // named last must be shown.
    const Case cases[] = {
        {"三责保险费", "一千", "第三者责任险—保险费：“一千”不是有效的金额，无法保存。", "基本险信息"},
        {"后排保险费", "350.5", "车上人员责任险—保险费（后排）：“350.5”不是整数，无法保存。", "基本险信息"},
        {"新车购置价", "12万", "车辆损失险—新车购置价：“12万”不是有效的金额，无法保存。", "基本险信息"},
        {"保险金额", "100.55555", "车辆损失险—保险金额：“100.55555”的小数超过四位，无法保存。", "基本险信息"},
        {"盗抢保额", "99999999999999",
         "盗抢险—保额：“99999999999999”超出允许的金额范围（±1,000,000,000,000.00），无法保存。", "基本险信息"},
        {"初登年月", "2026-02-30", "初登年月：“2026-02-30”不是有效的日期。", "被保险人信息"},
        {"利润", "12.5", "利润：“12.5”不是整数，无法保存。", "帐务"},
    };
    // A stored row for modify mode to open on.
    storePolicy(number(1), s("甲"));
    policies().open();
    // Every case runs once in new mode and once in modify mode.
    for (bool modify : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.key) + (modify ? " modify" : " new"));
            fake.messages.calls.clear();
            // Modify mode opens on the first dataset row and presses Modify; new mode fills a form
            // that would otherwise save.
            auto e = modify ? openOn(0) : openNew();
            if (modify) button(*e, "btnModify")->click();
            else fillValid(*e, number(3));
            // The profit lives on the accounts tab, not among the form's named fields, so it is
            // reached through the accounts widget.
            QLineEdit *field = s(c.key) == s("利润") ? e->accounts()->profit() : f<QLineEdit>(*e, c.key);
            field->setText(s(c.typed));
            const QList<Row> before = rows(s("select * from 车险投保单"));
            button(*e, "btnSave")->click();

            // A modify save asks for confirmation first and checks only after a yes, so modify
            // expects two messages.
            QStringList expected;
            if (modify) expected << s("编辑保存提示|您确认要保存编辑后的数据吗？");
            expected << s(kSaveTitle) + u'|' + s(c.message);
            EXPECT_EQ(messages(), expected);
            // The editor switches to the tab holding the bad field and focuses that field.
            EXPECT_EQ(e->tabs()->tabText(e->tabs()->currentIndex()), s(c.tab));
            EXPECT_TRUE(hasFocus(*e, field));
            // The table is compared whole, so neither an insert nor an update happened.
            EXPECT_EQ(rows(s("select * from 车险投保单")), before);
            EXPECT_EQ(count(s("khgx")), 1);
            EXPECT_EQ(policies().recordCount(), 1);
            // The row being modified keeps its edit state with its stored values.
            EXPECT_EQ(policies().state(), modify ? Dataset::State::Edit : Dataset::State::Browse);
            EXPECT_EQ(policies().text(s("联系人")), s("甲"));
        }
    }
}

TEST_F(MotorFixture, ModifySaveUpdatesThePolicyAndOnlyItsCustomerRow)
{
    storePolicy(number(1), s("甲"));
    storePolicy(number(2), s("乙"));
    // Rows that must not change: another kind's row and an older motor row
    // of the same number (a policy deleted and entered again).
    db().exec(s("insert into khgx (baodanhao, xianzhong, zlxr, khly) values (?, '非车险', '丙', '代理')"), {number(1)});
    // A customer row with no number at all must also stay as it is.
    db().exec(s("insert into khgx (khjc, zlxr) values ('散客', '丁')"));
    // The lowest ID for number(1) is the companion written by storePolicy, older than the motor
    // row inserted next.
    const qint64 olderId = db().scalar(s("select min(ID) from khgx where baodanhao=?"), {number(1)}).toLongLong();
    // A newer motor row for the same number: this is the one the save is expected to update.
    db().exec(s("insert into khgx (baodanhao, xianzhong, zlxr, khly) values (?, '机动车辆保险', '甲', '直销')"), {number(1)});
    const qint64 companion = db().lastInsertId();
    // Every other customer row, ordered by ID, for a whole comparison after the save.
    const QList<Row> customersBefore = rows(s("select * from khgx where ID<>? order by ID"), {companion});
    // An open customer list (我的客户) holds every customer row.
    customers().reopen(Statement(s("select * from khgx order by ID")));
    // The companion has the highest ID, so it is the last row of the ID-ordered list.
    const int companionRow = customers().recordCount() - 1;

    // Row 0 of the policy dataset is number(1)'s policy.
    auto e = openOn(0);
    // Cancel first: nothing changes and the editor stays in modify mode.
    fake.messages.answers = {false, true};
    // The answers are used in order: the first confirmation is declined, the second accepted.
    button(*e, "btnModify")->click();
    f<QLineEdit>(*e, "联系人")->setText(s("甲二"));
    f<ComboField>(*e, "业务来源")->setText(s("代理"));
    // The number changes too; the companion customer row is expected to follow it.
    f<QLineEdit>(*e, "保单号")->setText(number(11));
    f<ComboField>(*e, "车辆种类")->setText(s("个人车辆"));
    // Snapshot taken before the declined save.
    const Row policyBefore = rows(s("select * from 车险投保单 where 保单号=?"), {number(1)}).first();
    button(*e, "btnSave")->click();
    // A declined confirmation keeps the editor open in modify mode with Save still enabled and
    // writes nothing.
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(button(*e, "btnSave")->isEnabled());
    EXPECT_EQ(rows(s("select * from 车险投保单 where 保单号=?"), {number(1)}).first(), policyBefore);

    button(*e, "btnSave")->click();
    EXPECT_EQ(e->result(), QDialog::Accepted);
    EXPECT_EQ(messages().size(), 2);  // the two confirmations, no other message

    // The row is fetched by id because its number has changed.
    const Row p = rows(s("select * from 车险投保单 where id=?"), {policyBefore[s("id")]}).first();
    EXPECT_EQ(p[s("保单号")], number(11));
    EXPECT_EQ(p[s("联系人")], s("甲二"));
    EXPECT_EQ(p[s("用户")], s("李四"));  // the owner, not the user who saved
    EXPECT_EQ(p[s("行驶区域")], s("北京境内"));  // a stored value outside the list is kept
    const Row c = rows(s("select * from khgx where ID=?"), {companion}).first();
    EXPECT_EQ(c[s("zlxr")], s("甲二"));
    EXPECT_EQ(c[s("khly")], s("代理"));
    EXPECT_EQ(c[s("baodanhao")], number(11));
    // All other customer rows, including the older motor row and the other kind's row with the old
    // number, are unchanged.
    EXPECT_EQ(rows(s("select * from khgx where ID<>? order by ID"), {companion}), customersBefore);
    EXPECT_EQ(rows(s("select zlxr from khgx where ID=?"), {olderId}).first()[s("zlxr")], s("甲"));
    // The open customer list shows its companion row as stored now, the rest as before.
    auto cell = [&](int row, const char *col) { return customers().displayText(row, customers().columnIndex(s(col))); };
    // In the open customer dataset only the companion row shows new values.
    EXPECT_EQ(cell(companionRow, "zlxr"), s("甲二"));
    EXPECT_EQ(cell(companionRow, "baodanhao"), number(11));
    // customersBefore is ordered by ID and lacks only the companion, which is last, so its indexes
    // match the dataset rows before companionRow.
    for (int r = 0; r < companionRow; ++r) EXPECT_EQ(cell(r, "zlxr"), customersBefore[r][s("zlxr")]) << r;
    // The list's dataset shows the change.
    EXPECT_EQ(policies().state(), Dataset::State::Browse);
    // The policy dataset leaves edit state and shows the saved contact.
    EXPECT_EQ(policies().text(s("联系人")), s("甲二"));
}

TEST_F(MotorFixture, FailedModifySaveWritesNothingAndKeepsTheLoadedValues)
{
    storePolicy(number(1), s("甲"));  // with its companion customer row
    // An open customer list, to show it is not refreshed with a value that was never saved.
    customers().reopen(Statement(s("select * from khgx")));
    const QList<Row> policyBefore = rows(s("select * from 车险投保单"));
    // The companion row is updated first; the policy's own update then fails.
    db().exec(s("create temp trigger fail before update on 车险投保单 begin select raise(abort, '磁盘已满'); end"));
    auto e = openOn(0);
    button(*e, "btnModify")->click();
    f<QLineEdit>(*e, "联系人")->setText(s("甲二"));
    button(*e, "btnSave")->click();

    // The confirmation, then the error.
    EXPECT_EQ(messages().size(), 2);
    EXPECT_EQ(fake.messages.last()->kind, ServiceCall::Kind::Error);
    EXPECT_TRUE(e->isVisible());
    // The policy table and the companion row both still hold their old values.
    EXPECT_EQ(rows(s("select * from 车险投保单")), policyBefore);
    EXPECT_EQ(rows(s("select zlxr from khgx")).first()[s("zlxr")], s("甲"));
    EXPECT_EQ(customers().text(s("zlxr")), s("甲"));
    // The policy dataset stays in edit state with its loaded values, so the user can save again.
    EXPECT_EQ(policies().state(), Dataset::State::Edit);
    EXPECT_EQ(policies().text(s("联系人")), s("甲"));

    // Without the fault the same editor saves.
    db().exec(s("drop trigger fail"));
    button(*e, "btnSave")->click();
    EXPECT_EQ(e->result(), QDialog::Accepted);
    EXPECT_EQ(policies().text(s("联系人")), s("甲二"));
    // After the retry both datasets show the new contact.
    EXPECT_EQ(customers().text(s("zlxr")), s("甲二"));
}

TEST_F(MotorFixture, ModifySaveWithoutEditsRewritesTheSameRow)
{
    // A policy saved by the editor, loaded and saved again unchanged: load
    // and save agree on every column.
    {
        auto e = openNew();
        fillValid(*e, number(4));
        // These values must come back into the same fields on load: a business vehicle with its
        // document kind, a stolen-vehicle amount with decimals, and an accounts row with ratio,
        // amount, payment way and the manual box.
        f<ComboField>(*e, "车辆种类")->setText(s("企业车辆"));
        f<ComboField>(*e, "证件类型")->setText(s("税务登记证"));
        f<QLineEdit>(*e, "行驶证车主")->setText(s("某公司"));
        f<ComboField>(*e, "使用性质")->setText(s("营业"));
        f<QLineEdit>(*e, "盗抢保额")->setText(s("80000.25"));
        f<ComboField>(*e, "不计免赔")->setText(s("B"));
        e->accounts()->premium()->setValue(Money::fromWhole(1000));
        e->accounts()->ratio(0)->setText(s("80"));
        e->accounts()->row(0).amount->setValue(Money::fromWhole(1000));
        e->accounts()->row(0).way->setText(s("转账"));
        e->accounts()->row(0).manual->setChecked(true);
        button(*e, "btnSave")->click();
        // ASSERT stops here if the first save failed, since the reload below needs its row.
        ASSERT_EQ(e->result(), QDialog::Accepted);
    }
    const Row before = rows(s("select * from 车险投保单")).first();
    fake.messages.calls.clear();
    auto e = openOn(0);
    // The loaded category shows in 车辆种类2, and the licence owner in its own field.
    EXPECT_EQ(f<ComboField>(*e, "车辆种类2")->text(), s("企业车辆"));
    EXPECT_EQ(f<QLineEdit>(*e, "行驶证车主")->text(), s("某公司"));
    button(*e, "btnModify")->click();
    // Modify then save with no edits; any column that load and save treat differently would show
    // up in the comparison below.
    button(*e, "btnSave")->click();
    ASSERT_EQ(e->result(), QDialog::Accepted);
    EXPECT_EQ(rows(s("select * from 车险投保单")).first(), before);
}

TEST_F(MotorFixture, SaveAndNewClearsAndStaysNew)
{
    auto e = openNew();
    fillValid(*e, number(1));
    f<QLineEdit>(*e, "座位")->setText(s("5"));
    f<ComboField>(*e, "不计免赔")->setText(s("A"));
    f<QLineEdit>(*e, "车损保险费")->setText(s("900"));
    // An issue date other than today shows whether the date survives the reset.
    e->accounts()->issueDate()->setDate(QDate(2024, 3, 1));
    e->accounts()->profit()->setText(s("66"));
    e->accounts()->premium()->setValue(Money::fromWhole(500));
    e->accounts()->row(0).amount->setValue(Money::fromWhole(500));
    // The accounts row's automatic box is checked at this point; the reset below must clear it.
    ASSERT_TRUE(e->accounts()->row(0).automatic->isChecked());
    e->tabs()->setCurrentIndex(2);
    // Save-and-new from the third tab, to show the reset returns to the first.
    button(*e, "btnSaveNew")->click();

    // Unlike a plain new save, save-and-new shows no success message and keeps the dialog open in
    // new mode.
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(e->isNewMode());
    EXPECT_EQ(count(kMotorTable), 1);
    EXPECT_EQ(count(s("khgx")), 1);
    // Every listed field is emptied, the three date fields included.
    for (const char *key : {"业务来源", "车辆种类", "保单号", "被保险人", "联系人", "座位", "不计免赔", "车损保险费",
                            "初登年月", "保险起期", "保险止期"})
        EXPECT_TRUE(e->form().fieldText(s(key)).isEmpty()) << key;
    EXPECT_TRUE(e->accounts()->premium()->isEmpty());
    EXPECT_TRUE(e->accounts()->row(0).amount->isEmpty());
    EXPECT_FALSE(e->accounts()->row(0).automatic->isChecked());
    // The issue date and the profit are carried over to the next policy.
    EXPECT_EQ(e->accounts()->issueDate()->date(), QDate(2024, 3, 1));
    EXPECT_EQ(e->accounts()->profit()->text(), s("66"));
    EXPECT_EQ(e->tabs()->currentIndex(), 0);
    EXPECT_TRUE(hasFocus(*e, f<ComboField>(*e, "业务来源")));

    // The next policy goes in as a new row of its own.
    fillValid(*e, number(2));
    // The second save writes a row of its own rather than updating the first.
    button(*e, "btnSaveNew")->click();
    EXPECT_EQ(count(kMotorTable), 2);
    EXPECT_EQ(count(s("khgx")), 2);
    // The carried-over issue date is stored with the second policy.
    EXPECT_EQ(rows(s("select 出单日期 from 车险投保单 where 保单号=?"), {number(2)}).first()[s("出单日期")],
              s("2024-03-01"));
}

// ------------------------------------------------------------- viewing

TEST_F(MotorFixture, StepsThroughRowsAndStopsAtBothEnds)
{
    // Three stored rows; row 0 of the dataset is number(1), as the first step below shows.
    for (int i = 1; i <= 3; ++i) storePolicy(number(i), s("联系人%1").arg(i));
    auto e = openOn(0);
    QPushButton *prior = button(*e, "btnPrior"), *next = button(*e, "btnNext");
    auto shown = [&] { return f<QLineEdit>(*e, "保单号")->text(); };
    // Both buttons start enabled even on the first row; an end is only detected when a step past
    // it is tried.
    EXPECT_TRUE(prior->isEnabled());
    EXPECT_TRUE(next->isEnabled());

    prior->click();  // already the first row
    EXPECT_FALSE(prior->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(shown(), number(1));

    next->click();
    EXPECT_TRUE(prior->isEnabled());
    EXPECT_EQ(shown(), number(2));
    EXPECT_EQ(f<QLineEdit>(*e, "联系人")->text(), s("联系人2"));
    next->click();
    EXPECT_EQ(shown(), number(3));
    EXPECT_TRUE(next->isEnabled());
    next->click();  // already the last row
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(shown(), number(3));

    prior->click();
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(shown(), number(2));
    // Stepping moves the shared dataset's current row, counted from zero: number(2) is row 1.
    EXPECT_EQ(policies().currentRow(), 1);
    // Viewing writes nothing.
    EXPECT_EQ(rows(s("select count(*) n from 车险投保单 where 用户='李四'")).first()[s("n")].toInt(), 3);
}

TEST_F(MotorFixture, ModesSetInputsButtonsAndDropDowns)
{
    storePolicy(number(1), s("甲"));
    // Dropdowns that accept only listed values in new mode and typed text in view and modify
    // modes.
    const char *listOnlyInNew[] = {"车辆种类", "证件类型", "使用性质", "所属性质", "车辆种类2", "行驶区域", "防盗装置", "不计免赔"};
    // Dropdowns that accept typed text in new mode.
    const char *typedInNew[] = {"业务来源", "赔偿限额", "赔付比例", "车上赔偿限额", "前排座位", "后排座位",
                                "车身赔偿限额", "玻璃类别"};
    // Lists the enabled buttons in a fixed order as one string, so a mode's whole button set is
    // compared at once.
    auto enabled = [&](TFrmCheXianBaodan &e) {
        std::string on;
        for (const char *b : {"btnPrior", "btnNext", "btnSaveNew", "btnSave", "btnModify", "btnExit"})
            if (button(e, b)->isEnabled()) on += std::string(on.empty() ? "" : " ") + b;
        return on;
    };
    {
        auto e = openNew();
        // Opening a new editor sets the shared policy kind.
        EXPECT_EQ(state.PolicyKind, s("机动车辆保险"));
        EXPECT_EQ(enabled(*e), "btnSaveNew btnSave btnExit");
        for (const char *k : listOnlyInNew) EXPECT_TRUE(f<ComboField>(*e, k)->isListOnly()) << k;
        for (const char *k : typedInNew) EXPECT_FALSE(f<ComboField>(*e, k)->isListOnly()) << k;
        EXPECT_TRUE(e->accounts()->row(0).way->isListOnly());
        EXPECT_TRUE(f<ComboField>(*e, "不计免赔")->isEnabled());
        EXPECT_TRUE(hasFocus(*e, f<ComboField>(*e, "业务来源")));
        // An advanced user's list: every user's sources, each title once.
        EXPECT_EQ(f<ComboField>(*e, "业务来源")->count(), 2);
        // Both the cover start and the accounts issue date default to the fake clock's today.
        EXPECT_EQ(f<DateEdit>(*e, "保险起期")->date(), fake.clock.today());
        EXPECT_EQ(e->accounts()->issueDate()->date(), fake.clock.today());
    }
    {
        auto e = openOn(0);
        // View mode offers stepping, Modify and Exit; inputs are disabled and a stored value shows
        // even when it is not in the list.
        EXPECT_EQ(enabled(*e), "btnPrior btnNext btnModify btnExit");
        for (const char *k : listOnlyInNew) EXPECT_FALSE(f<ComboField>(*e, k)->isListOnly()) << k;
        EXPECT_FALSE(e->accounts()->row(0).way->isListOnly());
        EXPECT_FALSE(f<QLineEdit>(*e, "被保险人")->isEnabled());
        EXPECT_FALSE(e->accounts()->premium()->isEnabled());
        EXPECT_EQ(f<ComboField>(*e, "行驶区域")->text(), s("北京境内"));
        // A live policy shows no cancellation banner.
        EXPECT_FALSE(e->cancelledBanner()->isVisible());

        // Modify sets the shared edit mode to M, leaves only Save and Exit, enables the inputs and
        // focuses the number; the category still accepts typed text.
        button(*e, "btnModify")->click();
        EXPECT_EQ(state.EditMode, s("M"));
        EXPECT_EQ(enabled(*e), "btnSave btnExit");
        EXPECT_TRUE(f<QLineEdit>(*e, "被保险人")->isEnabled());
        EXPECT_TRUE(e->accounts()->premium()->isEnabled());
        EXPECT_FALSE(f<ComboField>(*e, "车辆种类")->isListOnly());
        EXPECT_TRUE(hasFocus(*e, f<QLineEdit>(*e, "保单号")));
    }
    // An ordinary user's source list holds only his own sources.
    state.IsOrdinaryUser = true;
    // The ordinary user sees only own sources: one row, 直销.
    auto e = openNew();
    EXPECT_EQ(f<ComboField>(*e, "业务来源")->count(), 1);
    EXPECT_EQ(f<ComboField>(*e, "业务来源")->itemText(0), s("直销"));
}

TEST_F(MotorFixture, CancelledPolicyOpensReadOnlyWithBanner)
{
    // A cancelled policy, flagged in both columns by storePolicy.
    storePolicy(number(1), s("甲"), true);
    auto e = openOn(0);
    EXPECT_TRUE(e->cancelledBanner()->isVisible());
    EXPECT_EQ(e->cancelledBanner()->text(), s("此保单已注销"));
    // The tab widget is disabled and only Exit stays enabled, so nothing can be edited or stepped.
    EXPECT_FALSE(e->tabs()->isEnabled());
    for (const char *b : {"btnPrior", "btnNext", "btnSaveNew", "btnSave", "btnModify"})
        EXPECT_FALSE(button(*e, b)->isEnabled()) << b;
    EXPECT_TRUE(button(*e, "btnExit")->isEnabled());
    EXPECT_EQ(f<QLineEdit>(*e, "保单号")->text(), number(1));
    button(*e, "btnExit")->click();
    // Exit rejects and hides the dialog.
    EXPECT_EQ(e->result(), QDialog::Rejected);
    EXPECT_FALSE(e->isVisible());

    // Stepping from a live policy onto a cancelled one marks it too, and it
    // cannot be modified.
    storePolicy(number(2), s("乙"));
    // Ordering by number descending puts the live number(2) at row 0 and the cancelled number(1)
    // next.
    policies().reopen(Statement(s("select * from 车险投保单 order by 保单号 desc")));
    auto v = openOn(0);
    EXPECT_FALSE(v->cancelledBanner()->isVisible());
    button(*v, "btnNext")->click();
    EXPECT_EQ(f<QLineEdit>(*v, "保单号")->text(), number(1));
    EXPECT_TRUE(v->cancelledBanner()->isVisible());
    // On the cancelled row Modify is disabled; stepping back to a live row hides the banner and
    // enables Modify again.
    EXPECT_FALSE(button(*v, "btnModify")->isEnabled());
    button(*v, "btnPrior")->click();
    EXPECT_FALSE(v->cancelledBanner()->isVisible());
    EXPECT_TRUE(button(*v, "btnModify")->isEnabled());
}

// ------------------------------------------------------------- reactions

TEST_F(MotorFixture, VehicleCategorySetsDocumentKinds)
{
    auto e = openNew();
    ComboField *car = f<ComboField>(*e, "车辆种类"), *doc = f<ComboField>(*e, "证件类型");
    auto items = [doc] {
        QStringList out;
        for (int i = 0; i < doc->count(); ++i) out << doc->itemText(i);
        return out;
    };
    // With no category chosen the document-kind list is empty.
    EXPECT_TRUE(items().isEmpty());
    car->setText(s("企业车辆"));
    // Each category gives its own list, headed by an empty entry.
    EXPECT_EQ(items(), QStringList({QString(), s("组织机构代码证"), s("税务登记证"), s("其他")}));
    doc->setText(s("税务登记证"));
    car->setText(s("个人车辆"));
    // Switching category rebuilds the list; 税务登记证 is not in the new list, so the selection falls
    // back to the empty entry at index 0.
    EXPECT_EQ(items(), QStringList({QString(), s("居民身份证"), s("护照"), s("军人证"), s("港澳通行证及台胞证"), s("其他")}));
    EXPECT_EQ(doc->currentIndex(), 0);  // the empty entry
    doc->setText(s("护照"));

    // Any key in the business source empties the category, and only it.
    QTest::keyClick(f<ComboField>(*e, "业务来源")->lineEdit(), Qt::Key_Z);
    // The key lands in the source and empties the category, but the document list and its choice
    // are kept.
    EXPECT_EQ(car->text(), QString());
    EXPECT_EQ(items().size(), 6);
    EXPECT_EQ(doc->text(), s("护照"));
    EXPECT_EQ(f<ComboField>(*e, "业务来源")->text(), s("z"));

    car->setText(s("个人车辆"));
    // Clearing the category's text empties the document list, unlike the key reaction above.
    car->clearText();
    EXPECT_TRUE(items().isEmpty());
}

// The editor's key reactions and its Enter chain share one dispatcher: a
// reaction is asked first, and Enter moves on unless a reaction took it.
TEST_F(MotorFixture, KeyReactionsComeBeforeTheEnterStep)
{
    // The window must be active for QApplication::focusWidget and key delivery to follow the
    // editor's focus.
    auto e = openNew();
    QApplication::setActiveWindow(e.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(e.get()));
    ComboField *source = f<ComboField>(*e, "业务来源"), *car = f<ComboField>(*e, "车辆种类");
    ComboField *doc = f<ComboField>(*e, "证件类型");
    QLineEdit *no = f<QLineEdit>(*e, "保单号");

    // Key sends a key click; Commit sends an input-method commit, as an input method delivers
    // Chinese text.
    enum Input { Key, Commit };
    struct Case {
        const char *name;
        const char *field;
        Input input;
        int key;
        const char *commit;
        bool carEmptied;
        const char *number;  // the policy number's text afterwards
        const char *focus;   // "": not checked (Tab leaves by the tab order)
    };
    // Traces: any typed key in the source empties the category, and Enter also moves to the next
    // field; Shift and Tab are not typed keys and leave it; Enter elsewhere only moves on, and
    // Down in the number replaces 999 with the prefix.
    const Case cases[] = {
        {"Enter in the source empties the category and moves on", "业务来源", Key, Qt::Key_Return, "", true, "999", "车辆种类"},
        {"the keypad's Enter too", "业务来源", Key, Qt::Key_Enter, "", true, "999", "车辆种类"},
        {"a letter in the source", "业务来源", Key, Qt::Key_Z, "", true, "999", "业务来源"},
        {"Down in the source", "业务来源", Key, Qt::Key_Down, "", true, "999", "业务来源"},
        {"Chinese committed in the source", "业务来源", Commit, 0, "直销", true, "999", "业务来源"},
        {"a bare Shift is no key typed", "业务来源", Key, Qt::Key_Shift, "", false, "999", "业务来源"},
        {"Tab leaves the source", "业务来源", Key, Qt::Key_Tab, "", false, "999", ""},
        {"Enter in the category moves on", "车辆种类", Key, Qt::Key_Return, "", false, "999", "保单号"},
        {"Down in the number puts the prefix", "保单号", Key, Qt::Key_Down, "", false, "21700002203010600", "保单号"},
        {"Enter in the number moves on", "保单号", Key, Qt::Key_Return, "", false, "999", "被保险人"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same category, document kind and number, so its expectations
        // depend only on its own input.
        car->setText(s("个人车辆"));
        doc->setText(s("护照"));
        no->setText(QStringLiteral("999"));
        QWidget *field = e->form().widget(s(c.field));
        field->setFocus();
        // The source is an editable dropdown; keys go to its line edit, where a user would type.
        QWidget *target = field == source ? static_cast<QWidget *>(source->lineEdit()) : field;
        if (c.input == Commit) {
            // An input-method commit carries text without a key event, which is how Chinese input
            // arrives.
            QInputMethodEvent ev;
            ev.setCommitString(s(c.commit));
            QApplication::sendEvent(target, &ev);
        } else {
            // The keypad Enter is Key_Enter with the keypad modifier, a different key from Return.
            QTest::keyClick(target, Qt::Key(c.key), c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        }
        EXPECT_EQ(car->text(), c.carEmptied ? QString() : s("个人车辆"));
        // The document kinds are never touched by a key.
        EXPECT_EQ(doc->count(), 6);
        EXPECT_EQ(doc->text(), s("护照"));
        EXPECT_EQ(no->text(), s(c.number));
        // Focus may land on a child of a composite field, so an ancestor counts as a match.
        if (*c.focus) {
            QWidget *want = e->form().widget(s(c.focus)), *fw = QApplication::focusWidget();
            EXPECT_TRUE(fw && (fw == want || want->isAncestorOf(fw))) << (fw ? fw->objectName().toStdString() : "none");
        }
    }
    // None of these keys opens a message.
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(MotorFixture, InsuredIsCopiedToLicenceOwner)
{
    auto e = openNew();
    QLineEdit *insured = f<QLineEdit>(*e, "被保险人"), *owner = f<QLineEdit>(*e, "行驶证车主");
    owner->setText(s("旧车主"));
    // Each edit of the insured overwrites the licence owner, replacing the earlier text instead of
    // appending to it.
    QTest::keyClicks(insured, QStringLiteral("Li"));
    EXPECT_EQ(owner->text(), QStringLiteral("Li"));
    insured->setText(s("西安某某公司"));
    EXPECT_EQ(owner->text(), s("西安某某公司"));
    // Every text field takes at most its column's 50 characters.
    QTest::keyClicks(insured, QString(60, u'x'));
    EXPECT_EQ(insured->text().size(), 50);
    EXPECT_EQ(f<QLineEdit>(*e, "通讯地址")->maxLength(), 50);
}

TEST_F(MotorFixture, EnterWalksTheChainAcrossTabs)
{
    auto e = openNew();
    QApplication::setActiveWindow(e.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(e.get()));
    // The 46 form fields in Enter order; the first 23 are on tab 0 and the rest on tab 1, as
    // asserted below.
    const QStringList firstTabs = {
        s("业务来源"), s("车辆种类"), s("保单号"), s("被保险人"), s("行驶证车主"), s("证件类型"), s("证件号码"),
        s("联系人"), s("电话总机"), s("手机"), s("通讯地址"), s("牌照号码"), s("厂牌车型"), s("发动机号"),
        s("车架号"), s("使用性质"), s("所属性质"), s("车辆种类2"), s("行驶区域"), s("防盗装置"), s("初登年月"),
        s("座位"), s("吨位"), s("新车购置价"), s("保险金额"), s("车损保险费"), s("赔偿限额"), s("三责保险费"),
        s("赔付比例"), s("盗抢保额"), s("盗抢保险费"), s("车上赔偿限额"), s("驾驶员"), s("前排座位"),
        s("前排保险费"), s("后排座位"), s("后排保险费"), s("车身赔偿限额"), s("车身保险费"), s("玻璃类别"),
        s("玻璃保险费"), s("自燃保险费"), s("无过错保险费"), s("不计免赔"), s("保险起期"), s("保险止期"),
    };
    QList<QWidget *> expected;
    for (const QString &k : firstTabs) expected << e->form().widget(k);
    // After the form fields the chain runs through the accounts tab's own order and ends on the
    // Save button.
    expected << e->accounts()->enterOrder() << button(*e, "btnSave");
    // 46 form fields, 40 accounts widgets and Save: 87 stops.
    ASSERT_EQ(expected.size(), 46 + 2 + 8 + 30 + 1);

    QList<QWidget *> walked;
    QList<int> tabs;
    // Each step records which expected widget owns the focus, and which tab is current, before
    // pressing Return; a focus on a child counts for its owning widget.
    for (int i = 0; i < expected.size(); ++i) {
        QWidget *fw = QApplication::focusWidget();
        QWidget *owner = nullptr;
        for (QWidget *w : expected)
            if (fw && (fw == w || w->isAncestorOf(fw))) owner = w;
        walked << owner;
        tabs << e->tabs()->currentIndex();
        // If nothing has focus no key is sent, and the next step records nullptr, which the
        // comparison would show.
        if (fw) QTest::keyClick(fw, Qt::Key_Return);
    }
    EXPECT_EQ(walked, expected);
    // Tabs are recorded before each Return, so the 23rd field is still on tab 0 and the 24th
    // already on tab 1.
    EXPECT_EQ(tabs.mid(0, 23), QList<int>(23, 0));
    EXPECT_EQ(tabs.mid(23, 23), QList<int>(23, 1));
    EXPECT_EQ(tabs.mid(46), QList<int>(expected.size() - 46, 2));
    // Enter on the focused "保存" saves (here: the first check refuses).
    EXPECT_EQ(messages(), QStringList{s("保存提示|提示：业务来源不能为空！")});
}

// ------------------------------------------------------------- callers

TEST_F(MotorFixture, CallersOpenNewAndModifyThroughTheModalRunner)
{
    state.EditMode = s("M");  // stale: the new-policy command sets "N" itself
    // The fake modal runner hands the dialog to the next queued script and records its return
    // value as the answer; this one fills a valid form and saves.
    fake.modal.scripts.push_back([this](QDialog &d) {
        auto &e = static_cast<TFrmCheXianBaodan &>(d);
        EXPECT_TRUE(e.isNewMode());
        fillValid(e, number(8));
        button(e, "btnSave")->click();
        return d.result();
    });
    // The new-policy command opens the editor through the runner under the editor's title.
    openMotorPolicyNew(ctx, nullptr);
    ASSERT_EQ(fake.modal.calls.size(), 1u);
    EXPECT_EQ(fake.modal.calls[0].title, s("机动车辆保险投保单"));
    EXPECT_EQ(fake.modal.calls[0].answer, QString::number(QDialog::Accepted));
    EXPECT_EQ(count(kMotorTable), 1);
    // The command set N itself, replacing the stale M.
    EXPECT_EQ(state.EditMode, s("N"));

    // The modify command opens on the stored row with the policy dataset already in edit state.
    fake.modal.scripts.push_back([this](QDialog &d) {
        auto &e = static_cast<TFrmCheXianBaodan &>(d);
        EXPECT_FALSE(e.isNewMode());
        EXPECT_EQ(f<QLineEdit>(e, "保单号")->text(), number(8));
        EXPECT_EQ(policies().state(), Dataset::State::Edit);
        return int(QDialog::Rejected);
    });
    openMotorPolicyModify(ctx, nullptr);
    EXPECT_EQ(state.EditMode, s("M"));
    EXPECT_EQ(fake.modal.calls.size(), 2u);
}

TEST_F(MotorFixture, EscAndTheCloseBoxAskBeforeTypedInputIsLost)
{
    // A stored row so modify mode has something to open.
    storePolicy(number(1), s("甲"));
    // The shared discard check gets three fields to type into and a filler for a complete form.
    discardCases("被保险人", "车辆种类", "初登年月", [this](TFrmCheXianBaodan &e) { fillValid(e, number(2)); });
}
