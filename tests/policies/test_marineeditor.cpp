/*
 * Exercises the marine policy editor TFrmShuiXianBaoDan against a test database: the save checks,
 * the row each save path writes, loading and re-saving, currency switching, view, modify and
 * cancelled modes, and Enter and Esc handling. MarineFixture seeds business sources and adds
 * storePolicy to insert rows directly, plus fillValid and fillAll to type into the form. Each test
 * opens editors through the EditorFixture helpers (openNew, openOn, openFor). It then compares the
 * message boxes the fake recorded, the tab and focus left on the form, and rows read back with
 * rows, policyRow and count. Messages are compared as "title|text" strings, so each case clears
 * fake.messages.calls first to keep cases apart.
 */
#include "accountstab.h"
#include "editor_fixture.h"
#include "frmshuixianbaodan.h"
#include "policyopeners.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace tolvaris;

namespace {

// Every Chinese literal goes through fromUtf8, so that table, column and field names match the
// ones the editor and schema use, whatever the execution character set.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// Fifteen digits. number() appends n right-justified to four digits, so number(815) is this prefix
// followed by "0815", nineteen characters. The down-arrow test expects exactly this prefix in the
// number field.
const char *const kPrefix = "217000022020206";
// A 19-digit policy number ending in n.
QString number(int n) { return s(kPrefix) + QString::number(n).rightJustified(4, u'0'); }

using Row = QVariantMap;

// A logged-in advanced user with his business sources.
class MarineFixture : public tolvaris::testing::EditorFixture<TFrmShuiXianBaoDan> {
protected:
    // Seeds ywly with three rows over two distinct titles. The new-mode source box is later
    // expected to hold two entries, and save-and-new expects "直销" to be chosen again after
    // clearing.
    MarineFixture()
    {
        db().exec(s("insert into ywly (title, 用户) values ('直销', '张三'), ('代理', '李四'), ('直销', '李四')"));
    }

    // As a list leaves it: freshly reopened on its rows.
    void readyList() override { policies().reopen(policies().statement()); }

    // A stored policy; `more` names further columns and their values.
    qint64 storePolicy(const QString &no, const Row &more = {})
    {
        // The defaults describe a valid, uncancelled, unaudited marine policy with a stored owner
        // different from the logged-in user. The insured name takes the last four digits of the
        // number, so each stored row differs.
        Row r{{s("险种名称"), s("货物运输险")}, {s("业务来源"), s("直销")}, {s("保单号"), no},
              {s("被保险人"), s("被保险人") + no.right(4)}, {s("审核"), s("未审核")}, {s("用户"), s("李四")},
              {s("注销"), 0}, {s("Flag"), 0}};
        // Entries in `more` replace defaults with the same key and add further columns.
        // QVariantMap keeps keys sorted, so the insert lists columns in key order, not in the
        // order written.
        for (auto it = more.cbegin(); it != more.cend(); ++it) r.insert(it.key(), it.value());
        QStringList cols, marks;
        QVariantList values;
        for (auto it = r.cbegin(); it != r.cend(); ++it) {
            // Column names are Chinese or mixed-case ("Flag"), so each one is quoted. Values are
            // bound to ? marks rather than spliced in, so qint64 amounts and integer flags keep
            // their types.
            cols << quoteIdent(it.key());
            marks << s("?");
            values << it.value();
        }
        db().exec(s("insert into 水险投保单 (%1) values (%2)").arg(cols.join(u','), marks.join(u',')), values);
        // Returns the inserted row's id. The tests mostly ignore it and find rows by position with
        // openOn or by number with policyRow.
        return db().lastInsertId();
    }

    // The three required fields.
    static void fillValid(TFrmShuiXianBaoDan &e, const QString &no)
    {
        // Only the three fields the save checks first. Everything else stays empty, so amounts,
        // dates and the invoice choice take their empty paths.
        f<ComboField>(e, "业务来源")->setText(s("直销"));
        f<QLineEdit>(e, "保单号")->setText(no);
        f<QLineEdit>(e, "被保险人")->setText(s("王五"));
    }

    // Every field of the first tab, a ratio, a settlement row and the profit.
    static void fillAll(TFrmShuiXianBaoDan &e, const QString &no)
    {
        // Uses values that differ from fillValid's and from the defaults, so the write test can
        // tell each column came from the form. "100000.5" checks that a fraction survives.
        f<ComboField>(e, "业务来源")->setText(s("代理"));
        f<QLineEdit>(e, "保单流水号")->setText(s("LS-0815"));
        f<QLineEdit>(e, "保单号")->setText(no);
        f<QLineEdit>(e, "被保险人")->setText(s("西安某进出口公司"));
        f<AmountEdit>(e, "保险金额")->setPlainText(s("100000.5"));
        f<ComboField>(e, "保险金额币种")->setText(s("美元"));
        f<AmountEdit>(e, "保费")->setPlainText(s("350"));
        f<ComboField>(e, "保费币种")->setText(s("人民币"));
        f<QLineEdit>(e, "费率")->setText(s("0.35"));
        f<ChoicePair>(e, "发票已出")->setChoice(1);
        f<DateEdit>(e, "出单日期")->setDate(QDate(2024, 3, 10));
        f<QLineEdit>(e, "联系人")->setText(s("王小五"));
        f<QLineEdit>(e, "联系电话")->setText(s("029-88886666"));
        f<MemoEdit>(e, "备注")->setText(s("海运，CIF"));
        // An 80 % ratio of the 350 premium gives the net premium of 280 that the write test
        // expects as 2800000.
        e.accounts()->ratio(0)->setText(s("80"));
        // Stored as 实收保费. SaveAndNew asserts that this row's automatic box is ticked once the
        // amount is set.
        e.accounts()->row(0).amount->setValue(Money::fromWhole(350));
        e.accounts()->row(0).way->setText(s("网银"));  // typed: the marine way boxes take any text
        // Stored as the plain integer 88, unscaled unlike the amounts. Save-and-new is expected to
        // keep it on the cleared form.
        e.accounts()->profit()->setText(s("88"));
    }
};

// Title of the save-check messages. The tests join it to the message text with '|', the form
// messages() reports.
const char *const kSaveTitle = "保存提示";

// Builds one space-separated string of the enabled buttons, in this fixed order, so a single
// comparison checks a whole mode's button state. findChild's result is used unchecked, so each
// listed name must exist on the form.
std::string enabledButtons(TFrmShuiXianBaoDan &e)
{
    std::string on;
    for (const char *b : {"btnPrior", "btnNext", "btnSaveNew", "btnSave", "btnModify", "btnExit"})
        if (e.findChild<QPushButton *>(QString::fromLatin1(b))->isEnabled())
            on += std::string(on.empty() ? "" : " ") + b;
    return on;
}

} // namespace

// ------------------------------------------------------------- checks

TEST_F(MarineFixture, RequiredFieldsInOrderInEverySave)
{
    // A case empties a field and every later one. The checks run in the order 业务来源, 保单号, 被保险人, so
    // only the first emptied field's message must appear, and focus must land on that field.
    struct Case {
        std::vector<const char *> emptied;
        const char *message;
        const char *focused;
    };
    const Case cases[] = {
        {{"业务来源", "保单号", "被保险人"}, "提示：业务来源不能为空！", "业务来源"},
        {{"保单号", "被保险人"}, "提示：保单号不能为空！", "保单号"},
        {{"被保险人"}, "提示：被保险人不能为空！", "被保险人"},
    };
    // The modify kind needs a stored row for openFor to open on. Number 1 differs from the number
    // 2 that fillValid types.
    storePolicy(number(1));
    // Each save kind, whether new, save-and-new or modify, must run the same three checks in the
    // same order.
    for (SaveKind kind : {SaveNew, SaveAndNew, SaveModify}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.message) + " / kind " + std::to_string(kind));
            fake.messages.calls.clear();
            // The editor starts valid and the case then empties fields. Tab 1 is selected so the
            // test can confirm that a failed check brings the first tab back.
            const auto e = openFor(kind, [](TFrmShuiXianBaoDan &x) { fillValid(x, number(2)); });
            e->tabs()->setCurrentIndex(1);
            for (const char *key : c.emptied) {
                empty(*e, key);
            }
            // Snapshot of the whole table. Comparing it after the click shows a refused save
            // writes nothing at all.
            const QList<Row> before = rows(s("select * from 水险投保单"));
            clickSave(*e, kind);

            // Exactly one message, with the save title. The icon must be Information, not a
            // warning.
            EXPECT_EQ(messages(), QStringList{s(kSaveTitle) + u'|' + s(c.message)});
            EXPECT_EQ(fake.messages.last()->icon, QMessageBox::Information);
            EXPECT_EQ(e->tabs()->currentIndex(), 0);
            EXPECT_TRUE(hasFocus(*e, e->form().widget(s(c.focused))));
            EXPECT_TRUE(e->isVisible());
            EXPECT_EQ(rows(s("select * from 水险投保单")), before);
        }
    }
}

// Numbers 1 and 2 are stored. Each case types one number and expects the messages in order and
// whether a save happened.
TEST_F(MarineFixture, NumberLengthThenDuplicateInBothModes)
{
    storePolicy(number(1));
    storePolicy(number(2));
    // Shared by new and modify. The length check runs before the duplicate check, so an 18-digit
    // number never reaches the lookup.
    const QString length = s("提示|提示：您输入的保单号位数不符！");
    // Only a modify save asks this. In the last case it is the sole message, so no check failed
    // before it.
    const QString confirm = s("编辑保存提示|您确认要保存编辑后的数据吗？");
    struct Case {
        bool modify;
        QString no;
        QStringList messages;  // in order
        bool saved;
    };
    // Every check comes before the modify save's confirmation.
    const Case cases[] = {
        {false, number(3).left(18), {length}, false},
        {false, number(2), {s("提示|您输入的保单号在数据库中已存在！\r\r请检查后重新输入")}, false},
        {false, number(3), {s("提示|友情提示：\r您输入的投保单信息已成功添加！")}, true},  // no contact needed
        {true, number(4).left(18), {length}, false},
        {true, number(2), {s("提示|您输入的保单号在数据库中已存在！\r\r请检查后重新修改")}, false},
        {true, number(1), {confirm}, true},  // the row's own number
    };
    // Rows: an 18-digit number fails length, number 2 duplicates, and number 3 saves without a
    // contact. In modify mode on row 0, keeping its own number 1 is not a duplicate, while 2 is.
    // The two duplicate texts differ only in their final words.
    for (const Case &c : cases) {
        SCOPED_TRACE((c.modify ? "modify " : "new ") + c.no.toStdString());
        fake.messages.calls.clear();
        // openOn(0) shows row 0, number 1, read-only, and btnModify switches it to editing. The
        // new path fills the other required fields with an empty number and then types the case's
        // number.
        auto e = c.modify ? openOn(0) : openNew();
        if (c.modify) button(*e, "btnModify")->click();
        else fillValid(*e, {});
        f<QLineEdit>(*e, "保单号")->setText(c.no);
        e->tabs()->setCurrentIndex(1);
        // Rows before the click. A new save adds one, while a modify save and a refused save add
        // none.
        const int before = count();
        button(*e, "btnSave")->click();

        EXPECT_EQ(messages(), c.messages);
        if (c.saved) {
            EXPECT_EQ(e->result(), QDialog::Accepted);
            // A successful new save adds a row. A modify save rewrites one in place.
            EXPECT_EQ(count(), before + (c.modify ? 0 : 1));
            // A new row is the user's; a modified one keeps its owner.
            EXPECT_EQ(policyRow(c.no)[s("用户")], c.modify ? s("李四") : s("张三"));
        } else {
            // A refused number leaves the dialog open, brings back the first tab and focuses the
            // number field for correction.
            EXPECT_TRUE(e->isVisible());
            EXPECT_EQ(e->tabs()->currentIndex(), 0);
            EXPECT_TRUE(hasFocus(*e, f<QLineEdit>(*e, "保单号")));
            EXPECT_EQ(count(), before);
        }
    }
}

// The down arrow replaces any text, here "999", with the prefix and puts the cursor at its end,
// position 15.
TEST_F(MarineFixture, DownArrowPutsThePrefixAndNumbersTakeDigitsAndOnePoint)
{
    auto e = openNew();
    QLineEdit *no = f<QLineEdit>(*e, "保单号");
    no->setText(QStringLiteral("999"));
    QTest::keyClick(no, Qt::Key_Down);
    EXPECT_EQ(no->text(), s(kPrefix));
    EXPECT_EQ(no->cursorPosition(), 15);
    // Five digits are typed but the field holds nineteen characters, so only "0815" fits and the
    // final "0" is dropped.
    QTest::keyClicks(no, QStringLiteral("08150"));
    EXPECT_EQ(no->text(), number(815));  // nineteen characters at most

    // The number and rate fields filter keys the same way. From "0a.3-5.7 " they drop the letter,
    // the minus, the space and the second point, leaving "0.357".
    for (const char *key : {"保单号", "费率"}) {
        QLineEdit *field = f<QLineEdit>(*e, key);
        field->clear();
        QTest::keyClicks(field, QStringLiteral("0a.3-5.7 "));
        EXPECT_EQ(field->text(), QStringLiteral("0.357")) << key;
    }
}

// ------------------------------------------------------------- writes

TEST_F(MarineFixture, NewPolicyWritesEveryField)
{
    // Sixty characters, of which the first case expects only the first fifty to be stored.
    const QString remark60 = QString(30, u'甲') + QString(30, u'乙');
    struct Case {
        const char *what;
        int invoice;   // -1: neither chosen
        QDate issued;  // null: left empty
        QString remark;
        qint64 issuedYes, issuedNo;
        const char *storedDate;
        QString storedRemark;
    };
    // Choice -1 means neither invoice box, so both flags are 0. Choice 0 sets 发票已出 and choice 1
    // sets 发票未出. An empty date is expected to be stored as "1899-12-30".
    const Case cases[] = {
        {"neither invoice, no date, 60-character remark", -1, {}, remark60, 0, 0, "1899-12-30", remark60.left(50)},
        {"已出", 0, QDate(2024, 3, 10), s("短备注"), 1, 0, "2024-03-10", s("短备注")},
        {"未出", 1, QDate(2023, 12, 31), s("多行\n备注"), 0, 1, "2023-12-31", s("多行\n备注")},
    };
    // Numbers 1 to 3 go to the three cases. Nothing was stored before, so the final count must be
    // 3.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake.messages.calls.clear();
        // A value left over in the shared state. The row must still say 未审核, because the save
        // works the audit state out itself.
        state.AuditState = s("已审核");  // stale: the save derives its own
        auto e = openNew();
        fillAll(*e, number(++n));
        f<ChoicePair>(*e, "发票已出")->setChoice(c.invoice);
        f<DateEdit>(*e, "出单日期")->setDate(c.issued);
        f<MemoEdit>(*e, "备注")->setText(c.remark);
        button(*e, "btnSave")->click();

        EXPECT_EQ(messages(), QStringList{s("提示|友情提示：\r您输入的投保单信息已成功添加！")});
        EXPECT_EQ(e->result(), QDialog::Accepted);
        const Row p = policyRow(number(n));
        ASSERT_FALSE(p.isEmpty());
        EXPECT_EQ(p[s("发票已出")].toLongLong(), c.issuedYes);
        EXPECT_EQ(p[s("发票未出")].toLongLong(), c.issuedNo);
        EXPECT_EQ(p[s("出单日期")], s(c.storedDate));
        EXPECT_EQ(p[s("备注")], c.storedRemark);

        // Every other column comes from fillAll, or from the save itself for kind, audit and
        // owner. It must be the same in all three cases.
        EXPECT_EQ(p[s("险种名称")], s("货物运输险"));
        EXPECT_EQ(p[s("审核")], s("未审核"));
        // A new row belongs to the logged-in user, not to the owner storePolicy uses.
        EXPECT_EQ(p[s("用户")], s("张三"));
        EXPECT_EQ(p[s("业务来源")], s("代理"));
        EXPECT_EQ(p[s("保单流水号")], s("LS-0815"));
        EXPECT_EQ(p[s("被保险人")], s("西安某进出口公司"));
        // Amounts are stored as integers scaled by 10000: 100000.5 becomes 1000005000, and 350
        // becomes 3500000 below.
        EXPECT_EQ(p[s("保险金额")].toLongLong(), 1000005000);
        EXPECT_EQ(p[s("保险金额币种")], s("美元"));
        EXPECT_EQ(p[s("保费")].toLongLong(), 3500000);
        EXPECT_EQ(p[s("保费币种")], s("人民币"));
        EXPECT_EQ(p[s("费率")], s("0.35"));
        EXPECT_EQ(p[s("联系人")], s("王小五"));
        EXPECT_EQ(p[s("联系电话")], s("029-88886666"));
        EXPECT_EQ(p[s("净保费比例")], s("80"));
        EXPECT_EQ(p[s("净保费")].toLongLong(), 2800000);  // 350 × 80 / 100
        // No expense ratio was typed. The ratio is stored as empty text and its derived amount as
        // NULL, not as zero.
        EXPECT_TRUE(p[s("费用比例")].toString().isEmpty());
        EXPECT_TRUE(p[s("按保费计算的费用")].isNull());
        EXPECT_EQ(p[s("实收保费")].toLongLong(), 3500000);
        EXPECT_EQ(p[s("实收保费方式")], s("网银"));
        // The settlement date was never set. It is stored as the same value as an empty issue
        // date.
        EXPECT_EQ(p[s("实收保费日期")], s("1899-12-30"));
        EXPECT_EQ(p[s("利润")].toLongLong(), 88);
        EXPECT_EQ(p[s("注销")].toLongLong(), 0);
        EXPECT_EQ(p[s("Flag")].toLongLong(), 0);
    }
    EXPECT_EQ(count(), 3);
}

// The registered opener must save even though no list has opened the shared dataset yet.
TEST_F(MarineFixture, SavesRightAfterLoginThroughTheRegisteredOpener)
{
    // No list has opened the shared dataset yet.
    ASSERT_FALSE(policies().isActive());
    // A leftover modify flag. Opening for a new policy must overwrite it.
    state.EditMode = s("M");  // stale: opening for a new policy sets "N"
    // The fake runs this script when the editor is shown modally. It fills and saves from inside,
    // and its return value is recorded as the call's answer.
    fake.modal.scripts.push_back([](QDialog &d) {
        auto &e = static_cast<TFrmShuiXianBaoDan &>(d);
        EXPECT_TRUE(e.isNewMode());
        fillValid(e, number(7));
        button(e, "btnSave")->click();
        return d.result();
    });
    ASSERT_TRUE(PolicyOpeners::openNew(Kind::Marine, ctx, nullptr));
    ASSERT_EQ(fake.modal.calls.size(), 1u);
    // The fake records the dialog's title, its class name as the text, and the result as a number.
    EXPECT_EQ(fake.modal.calls[0].title, s("水险投保单"));
    EXPECT_EQ(fake.modal.calls[0].text, s("TFrmShuiXianBaoDan"));
    EXPECT_EQ(fake.modal.calls[0].answer, QString::number(QDialog::Accepted));
    EXPECT_EQ(state.EditMode, s("N"));
    EXPECT_EQ(state.PolicyKind, s("货物运输险"));
    EXPECT_EQ(messages(), QStringList{s("提示|友情提示：\r您输入的投保单信息已成功添加！")});
    EXPECT_EQ(count(), 1);
    // After the save, the shared dataset's current row is the new policy, which the modify command
    // below depends on.
    EXPECT_EQ(policies().text(s("保单号")), number(7));

    // The list's modify command opens the same editor on the current row.
    fake.modal.scripts.push_back([this](QDialog &d) {
        auto &e = static_cast<TFrmShuiXianBaoDan &>(d);
        EXPECT_FALSE(e.isNewMode());
        EXPECT_EQ(f<QLineEdit>(e, "保单号")->text(), number(7));
        EXPECT_EQ(policies().state(), Dataset::State::Edit);
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(PolicyOpeners::openModify(Kind::Marine, ctx, nullptr));
    EXPECT_EQ(state.EditMode, s("M"));
    EXPECT_EQ(fake.modal.calls.size(), 2u);
}

// The unique index makes the database refuse a second copy of a number. The editor must report
// that refusal with the same duplicate message as its own check.
TEST_F(MarineFixture, UniqueIndexRefusalReadsAsTheDuplicateMessage)
{
    // Another copy of the program enters the same number between the
    // duplicate check and the write.
    db().exec(s("create unique index u_number on 水险投保单 (保单号)"));
    // A row to modify. Its number 1 differs from the number 5 every case types, so the editor's
    // own duplicate check passes and only the trigger can cause a clash.
    storePolicy(number(1));
    struct Case {
        bool modify;
        const char *trigger;
        const char *message;
    };
    // Each trigger inserts the incoming number just before the write, so the write itself runs
    // into the index. The table is expected unchanged, so the trigger's insert must fail along
    // with the write.
    const Case cases[] = {
        {false, "create temp trigger race before insert on 水险投保单 begin"
                " insert into 水险投保单 (保单号) values (new.保单号); end",
         "提示|您输入的保单号在数据库中已存在！\r\r请检查后重新输入"},
        {true, "create temp trigger race before update on 水险投保单 begin"
               " insert into 水险投保单 (保单号) values (new.保单号); end",
         "提示|您输入的保单号在数据库中已存在！\r\r请检查后重新修改"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.modify ? "modify" : "new");
        fake.messages.calls.clear();
        // Created per case and dropped at the end, so each case has only its own trigger.
        db().exec(s(c.trigger));
        auto e = c.modify ? openOn(0) : openNew();
        if (c.modify) button(*e, "btnModify")->click();
        else fillValid(*e, {});
        f<QLineEdit>(*e, "保单号")->setText(number(5));
        const QList<Row> before = rows(s("select * from 水险投保单"));
        button(*e, "btnSave")->click();

        QStringList expected;
        // A modify save confirms first. The refusal comes from the write, so the duplicate message
        // follows the confirmation.
        if (c.modify) expected << s("编辑保存提示|您确认要保存编辑后的数据吗？");
        expected << s(c.message);
        EXPECT_EQ(messages(), expected);
        EXPECT_TRUE(e->isVisible());
        EXPECT_TRUE(hasFocus(*e, f<QLineEdit>(*e, "保单号")));
        EXPECT_EQ(rows(s("select * from 水险投保单")), before);
        db().exec(s("drop trigger race"));
    }
}

// 1e17 in stored units is 1e13 yuan with the 10000 scale, above the range the save message states.
TEST_F(MarineFixture, UnstorableValuesRefusedBeforeAnyWrite)
{
    // 1e13 yuan, beyond what an amount may hold, from an older file.
    storePolicy(number(1), {{s("保险金额"), qint64(100000000000000000)}});
    struct Case {
        bool modify;
        const char *profit;
        const char *message;
        const char *tab;
    };
    // Profit must be a whole number, so "12.5" and "八十" are refused on a new save. The modify case
    // types nothing into profit, so only the loaded oversized amount is refused. The expected tab
    // is the one holding the bad field.
    const Case cases[] = {
        {false, "12.5", "利润：“12.5”不是整数，无法保存。", "帐务"},
        {false, "八十", "利润：“八十”不是整数，无法保存。", "帐务"},
        {true, "", "保险金额：“10000000000000”超出允许的金额范围（±1,000,000,000,000.00），无法保存。", "基本信息"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        fake.messages.calls.clear();
        auto e = c.modify ? openOn(0) : openNew();
        if (c.modify) button(*e, "btnModify")->click();
        else fillValid(*e, number(2));
        e->accounts()->profit()->setText(s(c.profit));
        const QList<Row> before = rows(s("select * from 水险投保单"));
        button(*e, "btnSave")->click();

        // Value checks in modify mode come after the confirmation, and the table must still be
        // untouched.
        QStringList expected;
        if (c.modify) expected << s("编辑保存提示|您确认要保存编辑后的数据吗？");
        expected << s(kSaveTitle) + u'|' + s(c.message);
        EXPECT_EQ(messages(), expected);
        EXPECT_EQ(e->tabs()->tabText(e->tabs()->currentIndex()), s(c.tab));
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(rows(s("select * from 水险投保单")), before);
    }
}

// ------------------------------------------------------------- loading

TEST_F(MarineFixture, LoadedChecksCompareWithTheLoadedPremium)
{
    // Premium 1000 split 80/10/5 %, 10 % of the net premium; every settlement
    // amount equal to its reference except, in the second case, the premium
    // received.
    struct Case {
        // A case gives the premium received, whether the first automatic box is expected ticked,
        // and the audit state the save should derive.
        const char *what;
        qint64 received;
        bool receivedTicked;
        const char *audit;
    };
    // Premium 10000000 is 1000 yuan. The first case receives all of it. The second is short by
    // 10000, one yuan, so its automatic box must stay unticked and the audit fall back to 未审核.
    const Case cases[] = {
        {"every amount matches", 10000000, true, "已审核"},
        {"premium received differs", 9990000, false, "未审核"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake.messages.calls.clear();
        const QString no = number(++n);
        // The stored audit state is stale on purpose: the save derives it again.
        const Row stored = {{s("保费"), qint64(10000000)}, {s("保费币种"), s("人民币")}, {s("费率"), s("0.125")},
                            {s("净保费比例"), s("80")}, {s("净保费"), qint64(8000000)},
                            {s("按保费计算的费用比例"), s("10")}, {s("按保费计算的费用"), qint64(1000000)},
                            {s("自留比例"), s("5")}, {s("自留"), qint64(500000)},
                            {s("按净保费计算的费用比例"), s("10")}, {s("按净保费计算的费用"), qint64(800000)},
                            {s("实收保费"), c.received}, {s("公司结费"), qint64(10000000)},
                            {s("按保费计算的公司退费"), qint64(1000000)}, {s("净保费计算的公司退费"), qint64(800000)},
                            {s("按保费计算的费用支付"), qint64(1000000)}, {s("净保费计算的费用支付"), qint64(800000)},
                            {s("自留1"), qint64(500000)}, {s("审核"), c.receivedTicked ? s("未审核") : s("已审核")},
                            {s("用户"), s("张三")}, {s("出单日期"), s("2024-02-01")}, {s("发票已出"), 1}};
        storePolicy(no, stored);
        // Restricts the shared dataset to this one number so openOn(0) shows the row just stored.
        policies().reopen(Statement(s("select * from 水险投保单 where 保单号=?"), {no}));
        auto e = openOn(0);
        // The rate shows exactly as stored, three decimals included.
        EXPECT_EQ(f<QLineEdit>(*e, "费率")->text(), s("0.125"));
        EXPECT_EQ(e->accounts()->premium()->plainText(), s("1000"));
        EXPECT_EQ(e->accounts()->autoRow(0).automatic->isChecked(), c.receivedTicked);
        // Every other settlement amount matches its reference, so each of those boxes is ticked
        // whatever the case.
        for (int i = 1; i < AccountsTab::kAutoRows; ++i)
            EXPECT_TRUE(e->accounts()->autoRow(i).automatic->isChecked()) << i;
        // Loading a row whose amounts disagree must not raise a message.
        EXPECT_TRUE(messages().isEmpty());

        // Saved without a change: only the audit state follows the checks.
        Row expected = stored;
        expected[s("审核")] = s(c.audit);
        button(*e, "btnModify")->click();
        button(*e, "btnSave")->click();
        ASSERT_EQ(e->result(), QDialog::Accepted);
        Row saved = policyRow(no);
        // Keeps only the columns stored here, so the comparison covers what the save could change
        // from that input.
        for (const QString &k : saved.keys())
            if (!stored.contains(k)) saved.remove(k);
        EXPECT_EQ(differences(saved, expected), "");
    }
}

// The currency boxes follow a key pressed in their amount field, never a
// value set by loading or clearing.
TEST_F(MarineFixture, CurrencyFollowsKeysInTheAmountNotLoadedValues)
{
    // Each case starts with both boxes on "美元" and presses one key in one amount field.
    struct Case {
        const char *what;
        const char *field;
        int key;
        const char *sumCurrency, *premiumCurrency;  // afterwards; both "美元" before
    };
    // Any key meant for the amount switches that field's currency to "人民币", even Backspace or a
    // letter the amount refuses. A bare Shift or Tab leaves both boxes alone, and a key in one
    // amount never touches the other's currency.
    const Case cases[] = {
        {"a digit in the sum insured", "保险金额", Qt::Key_5, "人民币", "美元"},
        {"a digit in the premium", "保费", Qt::Key_7, "美元", "人民币"},
        {"Backspace in the premium", "保费", Qt::Key_Backspace, "美元", "人民币"},
        {"a letter the amount refuses", "保险金额", Qt::Key_X, "人民币", "美元"},
        {"a bare Shift", "保险金额", Qt::Key_Shift, "美元", "美元"},
        {"Tab leaves", "保费", Qt::Key_Tab, "美元", "美元"},
    };
    {
        auto e = openNew();
        ComboField *sum = f<ComboField>(*e, "保险金额币种"), *premium = f<ComboField>(*e, "保费币种");
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            sum->setText(s("美元"));
            premium->setText(s("美元"));
            QTest::keyClick(e->form().widget(s(c.field)), Qt::Key(c.key));
            EXPECT_EQ(sum->text(), s(c.sumCurrency));
            EXPECT_EQ(premium->text(), s(c.premiumCurrency));
        }
        // Setting an amount is no key.
        sum->setText(s("美元"));
        // setPlainText is no key press, so the currency stays as set.
        f<AmountEdit>(*e, "保险金额")->setPlainText(s("800"));
        EXPECT_EQ(sum->text(), s("美元"));
        // The premium typed shows on the accounts tab.
        f<AmountEdit>(*e, "保费")->clearValue();
        // Typed into the emptied premium, the digits show unchanged on the accounts tab.
        QTest::keyClicks(f<AmountEdit>(*e, "保费"), QStringLiteral("5000"));
        EXPECT_EQ(e->accounts()->premium()->plainText(), s("5000"));
    }
    // Loading keeps the stored currencies, a typed one too; a key in the
    // premium, which stays enabled while viewing, still switches it.
    storePolicy(number(1), {{s("保险金额"), qint64(100000000)}, {s("保险金额币种"), s("欧元")},
                            {s("保费"), qint64(500000)}, {s("保费币种"), s("美元")}});
    auto e = openOn(0);
    EXPECT_EQ(f<ComboField>(*e, "保险金额币种")->text(), s("欧元"));
    EXPECT_EQ(f<ComboField>(*e, "保费币种")->text(), s("美元"));
    // Premium 500000 in stored units shows as 50.
    EXPECT_EQ(e->accounts()->premium()->plainText(), s("50"));
    // The premium stays enabled while viewing, so a key still switches its currency. The sum
    // insured's currency is untouched.
    QTest::keyClick(f<AmountEdit>(*e, "保费"), Qt::Key_0);
    EXPECT_EQ(f<ComboField>(*e, "保费币种")->text(), s("人民币"));
    EXPECT_EQ(f<ComboField>(*e, "保险金额币种")->text(), s("欧元"));
}

// ------------------------------------------------------------- save and new

TEST_F(MarineFixture, SaveAndNewClearsForTheNextPolicy)
{
    // Fills everything, then saves with save-and-new from tab 1.
    auto e = openNew();
    fillAll(*e, number(1));
    e->accounts()->row(0).amount->setValue(Money::fromWhole(350));
    // Setting the first settlement amount ticks its automatic box. The clear below must untick it.
    ASSERT_TRUE(e->accounts()->row(0).automatic->isChecked());
    e->tabs()->setCurrentIndex(1);
    button(*e, "btnSaveNew")->click();

    // Save-and-new shows no success message and stays open in new mode, ready for the next policy.
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(e->isNewMode());
    EXPECT_EQ(count(), 1);
    // The source box falls back to its first entry rather than to empty.
    EXPECT_EQ(f<ComboField>(*e, "业务来源")->text(), s("直销"));  // the list's first source
    for (const char *key : {"保单流水号", "保单号", "被保险人", "保险金额", "保费", "费率", "出单日期", "联系人",
                            "联系电话", "备注", "保险金额币种", "保费币种"})
        EXPECT_TRUE(e->form().fieldText(s(key)).isEmpty()) << key;
    // The currency boxes are emptied but stay on index 0.
    for (const char *key : {"保险金额币种", "保费币种"}) EXPECT_EQ(f<ComboField>(*e, key)->currentIndex(), 0) << key;
    EXPECT_EQ(f<ChoicePair>(*e, "发票已出")->choice(), -1);
    AccountsTab *a = e->accounts();
    EXPECT_TRUE(a->premium()->isEmpty());
    EXPECT_TRUE(a->ratio(0)->text().isEmpty());
    EXPECT_TRUE(a->derived(0)->isEmpty());
    for (int r = 0; r < a->rowCount(); ++r) {
        EXPECT_TRUE(a->row(r).amount->isEmpty()) << r;
        EXPECT_TRUE(a->row(r).way->text().isEmpty()) << r;
        // Some settlement rows have no automatic box, so only rows that have one are checked.
        if (a->row(r).automatic) {
            EXPECT_FALSE(a->row(r).automatic->isChecked()) << r;
        }
    }
    // Profit is the one value carried over to the next policy.
    EXPECT_EQ(a->profit()->text(), s("88"));
    EXPECT_EQ(e->tabs()->currentIndex(), 0);
    EXPECT_TRUE(hasFocus(*e, f<ComboField>(*e, "业务来源")));

    // The row is what "保存" writes from the same input.
    {
        auto other = openNew();
        fillAll(*other, number(2));
        button(*other, "btnSave")->click();
        ASSERT_EQ(other->result(), QDialog::Accepted);
    }
    Row saved = policyRow(number(1)), viaSave = policyRow(number(2));
    for (Row *r : {&saved, &viaSave}) r->remove(s("id")), r->remove(s("保单号"));
    EXPECT_EQ(differences(saved, viaSave), "");

    // The next policy, with neither invoice choice, goes in as a row of its own.
    fillValid(*e, number(3));
    button(*e, "btnSaveNew")->click();
    const Row next = policyRow(number(3));
    EXPECT_EQ(next[s("发票已出")].toLongLong(), 0);
    EXPECT_EQ(next[s("发票未出")].toLongLong(), 0);
    EXPECT_EQ(next[s("利润")].toLongLong(), 88);
    EXPECT_EQ(count(), 3);
}

// ------------------------------------------------------------- modes

TEST_F(MarineFixture, ModesSetInputsButtonsAndDropDowns)
{
    // Row 0 has an amount and a serial number to show in view mode. Row 1 is cancelled later in
    // the test.
    storePolicy(number(1), {{s("保险金额"), qint64(100000000)}, {s("保单流水号"), s("LS-1")}});
    storePolicy(number(2));
    const char *currencies[] = {"保险金额币种", "保费币种"};
    {
        // New mode: no stepping or modify buttons, and the currency boxes take only list entries.
        // The source and settlement way boxes accept free text. The accounts premium is disabled
        // while derived(0) stays editable.
        auto e = openNew();
        EXPECT_EQ(state.PolicyKind, s("货物运输险"));
        EXPECT_EQ(enabledButtons(*e), "btnSaveNew btnSave btnExit");
        for (const char *k : currencies) EXPECT_TRUE(f<ComboField>(*e, k)->isListOnly()) << k;
        EXPECT_FALSE(f<ComboField>(*e, "业务来源")->isListOnly());
        EXPECT_FALSE(e->accounts()->row(0).way->isListOnly());
        EXPECT_TRUE(f<DateEdit>(*e, "出单日期")->isEmpty());
        EXPECT_FALSE(e->accounts()->premium()->isEnabled());
        EXPECT_TRUE(e->accounts()->derived(0)->isEnabled());
        EXPECT_FALSE(e->accounts()->derived(0)->isReadOnly());
        EXPECT_TRUE(e->accounts()->issueDate()->isHidden());
        EXPECT_EQ(f<ChoicePair>(*e, "发票已出")->choice(), -1);
        EXPECT_TRUE(hasFocus(*e, f<ComboField>(*e, "业务来源")));
        EXPECT_EQ(f<ComboField>(*e, "业务来源")->count(), 2);
    }
    {
        // View mode: the currency boxes stop being list-only. Most fields are disabled, but both
        // amounts stay enabled, which the currency test depends on.
        auto e = openOn(0);
        EXPECT_EQ(enabledButtons(*e), "btnPrior btnNext btnModify btnExit");
        for (const char *k : currencies) EXPECT_FALSE(f<ComboField>(*e, k)->isListOnly()) << k;
        for (const char *k : {"业务来源", "保单号", "被保险人", "保险金额币种", "费率", "出单日期", "备注"})
            EXPECT_FALSE(e->form().widget(s(k))->isEnabled()) << k;
        for (const char *k : {"保险金额", "保费"}) EXPECT_TRUE(e->form().widget(s(k))->isEnabled()) << k;
        EXPECT_FALSE(e->accounts()->ratio(0)->isEnabled());

        // The two stepping buttons do nothing.
        for (const char *b : {"btnNext", "btnPrior", "btnNext"}) button(*e, b)->click();
        EXPECT_EQ(f<QLineEdit>(*e, "保单号")->text(), number(1));
        EXPECT_EQ(f<QLineEdit>(*e, "保单流水号")->text(), s("LS-1"));
        EXPECT_EQ(policies().currentRow(), 0);
        EXPECT_EQ(enabledButtons(*e), "btnPrior btnNext btnModify btnExit");
        EXPECT_TRUE(messages().isEmpty());

        // Modify mode sets the shared edit flag to "M" and leaves only save and exit. The fields
        // open again, but the accounts premium stays disabled.
        button(*e, "btnModify")->click();
        EXPECT_EQ(state.EditMode, s("M"));
        EXPECT_EQ(enabledButtons(*e), "btnSave btnExit");
        EXPECT_TRUE(f<QLineEdit>(*e, "被保险人")->isEnabled());
        EXPECT_TRUE(e->accounts()->ratio(0)->isEnabled());
        EXPECT_FALSE(e->accounts()->premium()->isEnabled());
        for (const char *k : currencies) EXPECT_FALSE(f<ComboField>(*e, k)->isListOnly()) << k;
        EXPECT_EQ(e->tabs()->currentIndex(), 0);
        EXPECT_TRUE(hasFocus(*e, f<QLineEdit>(*e, "保单号")));
    }
    // A cancelled policy: the banner over the first tab, only "退出".
    db().exec(s("update 水险投保单 set 注销=1, Flag=1 where 保单号=?"), {number(2)});
    policies().reopen(policies().statement());
    auto e = openOn(1);
    // The banner sits on the first tab, all tabs are disabled and only exit stays enabled.
    EXPECT_TRUE(e->cancelledBanner()->isVisible());
    EXPECT_EQ(e->cancelledBanner()->text(), s("此保单已注销"));
    EXPECT_TRUE(e->tabs()->widget(0)->isAncestorOf(e->cancelledBanner()));
    EXPECT_FALSE(e->tabs()->isEnabled());
    EXPECT_EQ(enabledButtons(*e), "btnExit");
}

// ------------------------------------------------------------- keyboard

TEST_F(MarineFixture, EnterWalksTheChainAndStopsAtTheInvoice)
{
    auto e = openNew();
    // Key clicks move real focus only while the window is active, so the walk waits for it.
    QApplication::setActiveWindow(e.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(e.get()));
    // At each step the lambda finds which expected widget owns the focus, either the widget itself
    // or an ancestor of a composite field's inner editor. It records that widget, or null if focus
    // is elsewhere, and presses Return there. The returned list shows where the chain strayed.
    auto walk = [&](const QList<QWidget *> &expected) {
        QList<QWidget *> walked;
        for (int i = 0; i < expected.size(); ++i) {
            QWidget *fw = QApplication::focusWidget();
            QWidget *owner = nullptr;
            for (QWidget *w : expected)
                if (fw && (fw == w || w->isAncestorOf(fw))) owner = w;
            walked << owner;
            if (fw) QTest::keyClick(fw, Qt::Key_Return);
        }
        return walked;
    };
    auto w = [&](const char *key) { return e->form().widget(s(key)); };

    auto *invoice = f<ChoicePair>(*e, "发票已出");
    // Ten stops ending on the first invoice button. The walk also presses Return on that last
    // stop.
    const QList<QWidget *> first = {w("业务来源"), w("保单流水号"), w("保单号"), w("被保险人"), w("保险金额"),
                                    w("保险金额币种"), w("保费"), w("保费币种"), w("费率"), invoice->button(0)};
    EXPECT_EQ(walk(first), first);
    // Enter on the invoice choices neither moves nor chooses.
    EXPECT_EQ(QApplication::focusWidget(), invoice->button(0));
    EXPECT_EQ(invoice->choice(), -1);

    QList<QWidget *> second = {w("出单日期"), w("联系人"), w("联系电话"), w("备注")};
    // The chain goes on through the accounts tab's own Enter order, starting at ratio(0), and ends
    // on the save button. The walk's final Return there triggers a save.
    second << e->accounts()->enterOrder() << button(*e, "btnSave");
    ASSERT_EQ(e->accounts()->enterOrder().first(), e->accounts()->ratio(0));
    w("出单日期")->setFocus();
    EXPECT_EQ(walk(second), second);
    // Enter on the focused "保存" saves (here: the first check refuses).
    EXPECT_EQ(messages(), QStringList{s("保存提示|提示：业务来源不能为空！")});
}

// Row 1 is stored first. The fixture's discardCases gets three field names and a filler that makes
// the form valid with number 2.
TEST_F(MarineFixture, EscAndTheCloseBoxAskBeforeTypedInputIsLost)
{
    storePolicy(number(1));
    discardCases("被保险人", "保费币种", "出单日期", [](TFrmShuiXianBaoDan &e) { fillValid(e, number(2)); });
}
