/*
 * Gtest suite that drives the non-motor policy editor TFrmGeDaiBaoDan through EditorFixture as a
 * user would. It seeds list tables and stored policies in the fixture database, then opens editors
 * in new, view or modify mode and works their widgets with QTest keys and button clicks. Each test
 * then checks the recorded messages (compared as "title|text"), the rows of 个贷投保单 and khgx, the
 * shared policies() and customers() datasets, and widget state. NonMotorFixture adds the seed
 * lists and three helpers: storePolicy writes rows directly, fillValid passes the required checks,
 * and shown snapshots what an editor displays. Tests that loop over cases clear
 * fake.messages.calls first so each case sees only its own messages.
 */
#include "accountstab.h"
#include "editor_fixture.h"
#include "frmgedaibaodan.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace tolvaris;

namespace {

// Every table, column and field key here is Chinese text, so literals are passed through fromUtf8
// rather than relying on the implicit conversion.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// A 19-digit policy number ending in n.
QString number(int n) { return s("2170000170135060") + QString::number(n).rightJustified(3, u'0'); }

using Row = QVariantMap;

// Capital-numeral text that the editor shows and stores for an amount that is zero or empty. The
// tests compare it in new, save-and-new and viewing cases.
const char *const kZeroText = "零元整";

// A logged-in advanced user with his lists.
class NonMotorFixture : public tolvaris::testing::EditorFixture<TFrmGeDaiBaoDan> {
protected:
    // Seeds the lists behind the combo fields: ywly feeds 业务来源, dkyh 贷款银行, bdlb 保险住房详细地址 and hylb
    // the hylb combo. Each list has rows for the logged-in user and for a second user, so
    // ModesSetInputsButtonsAndLists can show that only the logged-in user's rows are offered. khlb
    // has no user column and is offered whole.
    NonMotorFixture()
    {
        db().exec(s("insert into ywly (title, 用户) values ('直销', '张三'), ('代理', '李四')"));
        db().exec(s("insert into dkyh (title, 用户) values ('工商银行', '张三'), ('农业银行', '李四')"));
        db().exec(s("insert into bdlb (title, 用户) values ('雁塔区科技路1号', '张三')"));
        db().exec(s("insert into hylb (title, 用户) values ('金融', '张三'), ('教育', '李四')"));
        db().exec(s("insert into khlb (name) values ('重要客户'), ('一般客户')"));
    }

    // A stored policy of premium 1000 and, unless `contact` is null, the
    // customer row its new-policy save left.
    qint64 storePolicy(const QString &no, const char *contact, const QVariantMap &extra = {})
    {
        // The customer row is written before the policy, owned by the second user. Its khjc is
        // "简称" plus the number's last three digits, so number(1) gives "简称001", which
        // SteppingShowsExactlyWhatOpeningShows reads back.
        if (contact)
            db().exec(s("insert into khgx (baodanhao, xianzhong, khly, zlxr, khjc, khlb, hylb, sr, 用户)"
                        " values (?, '非车险', '直销', ?, ?, '重要客户', '金融', '1980-02-03', '李四')"),
                      {no, s(contact), s("简称") + no.right(3)});
        // Columns and values are paired by position. 保险费 is stored as 10000000 for a premium of
        // 1000, the same scale by 10000 that the write tests expect. 证件类型 holds a value that is
        // not in the combo's list, and a modify save must keep it.
        QStringList cols = {s("保单号"), s("被保险人"), s("证件类型"), s("贷款银行"), s("受益人"), s("保险费"),
                            s("业务来源"), s("险种"), s("审核"), s("用户"), s("出单日期")};
        QVariantList vals = {no, s("被保险人") + no.right(3), s("身份证（旧）"), s("建设银行"), s("建设银行"),
                             10000000, s("直销"), s("非车险"), s("未审核"), s("李四"), s("2024-01-05")};
        // Extra columns are appended in the map's key order, and their values in the same order,
        // so positional binding still lines up.
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            cols << it.key();
            vals << it.value();
        }
        // Each name is quoted with quoteIdent and matched by one "?" placeholder, so vals binds
        // positionally to the columns.
        QStringList marks;
        for (QString &c : cols) {
            c = quoteIdent(c);
            marks << s("?");
        }
        db().exec(s("insert into 个贷投保单 (") + cols.join(u',') + s(") values (") + marks.join(u',') + u')', vals);
        // This is the id of the policy row, not of the khgx row inserted before it.
        return db().lastInsertId();
    }

    // Every required field filled.
    static void fillValid(TFrmGeDaiBaoDan &e, const QString &no)
    {
        // These are exactly the four fields that ChecksInOrderWithTheirMessages checks first, so
        // an editor filled this way passes all emptiness checks. The number still has to be 19
        // digits to pass the length check.
        f<QLineEdit>(e, "保单号")->setText(no);
        f<QLineEdit>(e, "被保险人")->setText(s("王五"));
        f<AmountEdit>(e, "保险费")->setPlainText(s("1000"));
        f<ComboField>(e, "业务来源")->setText(s("直销"));
    }

    // What the editor shows: every form field's text and the whole accounts
    // tab, check boxes included.
    static QStringList shown(TFrmGeDaiBaoDan &e)
    {
        // Each form field is written as "name=text" in the order of the form's field declarations,
        // so two snapshots compare field by field.
        QStringList out;
        for (const FieldDecl &d : e.form().fields()) out << d.objectName + u'=' + e.form().fieldText(d.objectName);
        AccountsTab *a = e.accounts();
        // Accounts tab: premium, issue date and profit, then each of the four ratio and derived
        // pairs.
        out << a->premium()->plainText() << a->issueDate()->text() << a->profit()->text();
        for (int i = 0; i < 4; ++i) out << a->ratio(i)->text() << a->derived(i)->plainText();
        for (int i = 0; i < a->rowCount(); ++i) {
            const AccountsTab::Row &r = a->row(i);
            // One entry per accounts row: amount column name, amount, way, date and the manual
            // check. The automatic check is appended only for rows that have one, since
            // r.automatic can be null.
            out << r.amountColumn + u'=' + r.amount->plainText() + u'|' + r.way->text() + u'|' + r.date->text() + u'|'
                    + QString::number(r.manual->isChecked())
                    + (r.automatic ? u'|' + QString::number(r.automatic->isChecked()) : QString());
        }
        return out;
    }
};

} // namespace

// ------------------------------------------------------------- checks

TEST_F(NonMotorFixture, ChecksInOrderWithTheirMessages)
{
    // emptied lists the fields blanked after filling. number replaces the filled 19-digit number.
    // message and focused are the single expected prompt and the field that must receive focus.
    struct Case {
        SaveKind kind;
        std::vector<const char *> emptied;
        const char *number;  // nullptr: as filled
        const char *message;
        const char *focused;
    };
    const std::vector<const char *> all = {"保单号", "被保险人", "保险费", "业务来源"};
    // Eighteen digits: one short of 19. It passes the emptiness check but fails the length check.
    const char *shortNumber = "217000017013506000";
    const char *no = "提示：保单号不能为空！", *insured = "提示：被保险人不能为空！", *premium = "提示：保费不能为空！",
               *source = "提示：业务来源不能为空！", *length = "提示：您输入的保单号位数不符！";
    // Each case empties the field checked first plus every later one, so the expected message
    // shows the order: 保单号, 被保险人, 保险费, 业务来源, then the number's length. Only the first failing
    // check is reported. Modify cases never empty the number.
    const Case cases[] = {
        {SaveNew, all, nullptr, no, "保单号"},
        {SaveNew, {"被保险人", "保险费", "业务来源"}, shortNumber, insured, "被保险人"},
        {SaveNew, {"保险费", "业务来源"}, shortNumber, premium, "保险费"},
        {SaveNew, {"业务来源"}, shortNumber, source, "业务来源"},
        {SaveNew, {}, shortNumber, length, "保单号"},
        {SaveAndNew, {"保险费"}, nullptr, premium, "保险费"},
        {SaveAndNew, {}, shortNumber, length, "保单号"},
        {SaveModify, {"被保险人", "业务来源"}, nullptr, insured, "被保险人"},
        {SaveModify, {"保险费"}, nullptr, premium, "保险费"},
        {SaveModify, {}, shortNumber, length, "保单号"},
    };
    // The stored policy gives modify mode a row to open. The khgx count of 1 asserted below shows
    // that a refused save writes no customer row.
    storePolicy(number(1), "甲");
    const QList<Row> before = rows(s("select * from 个贷投保单"));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.message) + " / kind " + std::to_string(c.kind));
        fake.messages.calls.clear();
        // Each case gets a fresh editor filled through openFor's setup callback before the case's
        // changes are applied.
        const auto e = openFor(c.kind, [](TFrmGeDaiBaoDan &x) { fillValid(x, number(2)); });
        if (c.number) f<QLineEdit>(*e, "保单号")->setText(s(c.number));
        for (const char *key : c.emptied) {
            QWidget *w = e->form().widget(s(key));
            // How a field is emptied depends on its widget class. An amount edit set to "0.00"
            // must be refused like an empty field, and anything else is treated as a QLineEdit.
            if (auto *combo = qobject_cast<ComboField *>(w)) combo->clearText();
            else if (auto *amount = qobject_cast<AmountEdit *>(w)) amount->setPlainText(s("0.00"));  // zero counts as empty
            else static_cast<QLineEdit *>(w)->clear();
        }
        // The accounts tab is made current first, so the check that index 0 is current afterwards
        // proves that a failed check brings the policy page forward.
        e->tabs()->setCurrentIndex(2);
        clickSave(*e, c.kind);

        EXPECT_EQ(messages(), QStringList{s("提示|") + s(c.message)});
        EXPECT_EQ(fake.messages.last()->icon, QMessageBox::Information);
        EXPECT_EQ(e->tabs()->currentIndex(), 0);
        EXPECT_TRUE(hasFocus(*e, e->form().widget(s(c.focused))));
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(rows(s("select * from 个贷投保单")), before);
        // Nothing is written: the policy rows match the snapshot and khgx still has only the
        // stored policy's row.
        EXPECT_EQ(count(s("khgx")), 1);
    }
}

TEST_F(NonMotorFixture, PrefixKeysFillTheNumberAndTypeNothing)
{
    struct Case {
        Qt::Key key;
        bool keypad;
        const char *text;  // the number's text afterwards
    };
    // Each key replaces the whole text "12" with a 16-digit prefix and leaves the cursor at its
    // end. Keypad * and + give the same prefix. A minus off the keypad is an ordinary character,
    // and the filter rejects it.
    const Case cases[] = {
        {Qt::Key_Up, false, "2170000170135060"},      {Qt::Key_Down, false, "2170000220135060"},
        {Qt::Key_Asterisk, true, "2171602830135050"}, {Qt::Key_Minus, true, "2171602830121050"},
        {Qt::Key_Slash, true, "2170000220121050"},    {Qt::Key_Plus, true, "2171602830135050"},
        {Qt::Key_Minus, false, "12"},  // off the keypad: no prefix, and the filter takes no "-"
    };
    auto e = openNew();
    QLineEdit *no = f<QLineEdit>(*e, "保单号");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        no->setText(QStringLiteral("12"));
        QTest::keyClick(no, c.key, c.keypad ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(no->text(), s(c.text));
        EXPECT_EQ(no->cursorPosition(), no->text().size());
        EXPECT_TRUE(hasFocus(*e, no));
    }
    // The last three digits complete it; a 20th character cannot be typed,
    // nor a letter or a second point.
    no->clear();
    // Down gives a 16-digit prefix. From "0a4-29", the letter and "-" are dropped, and 0, 4 and 2
    // bring the length to 19, so the 9 is refused.
    QTest::keyClick(no, Qt::Key_Down);
    QTest::keyClicks(no, QStringLiteral("0a4-29"));
    EXPECT_EQ(no->text(), QStringLiteral("2170000220135060042"));
    no->clear();
    // The first point is accepted, the second is dropped, and the digits after it are kept.
    QTest::keyClicks(no, QStringLiteral("1.2.3"));
    EXPECT_EQ(no->text(), QStringLiteral("1.23"));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(NonMotorFixture, DuplicateNumbersRefusedExceptTheRowsOwn)
{
    // Two stored numbers let the new-mode check collide with number(2). They also give
    // expectModifyRefusesOthersNumber one row to edit and another row's number.
    storePolicy(number(1), "甲");
    storePolicy(number(2), "乙");
    {
        auto e = openNew();
        fillValid(*e, number(2));
        button(*e, "btnSave")->click();
        // After the refusal both tables keep their two rows and the editor stays open.
        EXPECT_EQ(messages(), QStringList{s("提示|您输入的保单号在数据库中已存在！\r\r请检查后重新输入")});
        EXPECT_EQ(count(s("个贷投保单")), 2);
        EXPECT_EQ(count(s("khgx")), 2);
        EXPECT_TRUE(e->isVisible());
    }
    expectModifyRefusesOthersNumber(number(1), number(2));
}

TEST_F(NonMotorFixture, UnstorableValuesRefusedAndTextsKeptToTheirColumns)
{
    storePolicy(number(1), "甲");
    // The dataset is opened so openOn(0) has the stored row to show.
    policies().open();
    for (bool modify : {false, true}) {
        SCOPED_TRACE(modify ? "modify" : "new");
        fake.messages.calls.clear();
        // Both modes must fail at the same profit check. Only the modify save asks for
        // confirmation first.
        auto e = modify ? openOn(0) : openNew();
        if (modify) button(*e, "btnModify")->click();
        else fillValid(*e, number(3));
        // Profit must be an integer, and 12.5 is not, so the save is refused after the
        // required-field checks have passed.
        e->accounts()->profit()->setText(s("12.5"));
        const QList<Row> before = rows(s("select * from 个贷投保单"));
        button(*e, "btnSave")->click();
        QStringList expected;
        if (modify) expected << s("编辑保存提示|您确认要保存编辑后的数据吗？");
        expected << s("保存提示|利润：“12.5”不是整数，无法保存。");
        EXPECT_EQ(messages(), expected);
        // The refusal switches to the accounts page, 帐务, where the profit is entered.
        EXPECT_EQ(e->tabs()->tabText(e->tabs()->currentIndex()), s("帐务"));
        EXPECT_EQ(rows(s("select * from 个贷投保单")), before);
        EXPECT_EQ(count(s("khgx")), 1);
        // A refused modify save leaves the dataset in Edit so the user can correct the value. A
        // refused new save leaves it in Browse.
        EXPECT_EQ(policies().state(), modify ? Dataset::State::Edit : Dataset::State::Browse);
    }

    // What can be typed: each text field its column's length, the number
    // 19 characters, an insured amount 7.
    struct Limit {
        const char *key;
        int typed, kept;
    };
    // typed is how many characters are sent and kept is how many remain. Text fields stop at 50,
    // and the number stops at 19.
    const Limit limits[] = {{"特别约定", 60, 50}, {"被保险人", 60, 50}, {"证件号码", 60, 50},
                            {"khjc", 60, 50},     {"保单号", 25, 19},   {"保险年费率", 60, 50},
                            {"sj", 60, 50}};
    auto e = openNew();
    for (const Limit &l : limits) {
        SCOPED_TRACE(l.key);
        QWidget *w = e->form().widget(s(l.key));
        w->setFocus();
        // Focus is set first because keyClicks sends the keys to the widget given, and the field's
        // own filter must see them as typed input.
        QTest::keyClicks(w, QString(l.typed, u'1'));
        EXPECT_EQ(e->form().fieldText(s(l.key)).size(), l.kept);
    }
    // The customer page's mobile number: digits and any number of points.
    QLineEdit *mobile = f<QLineEdit>(*e, "sj");
    mobile->clear();
    // "-", the letter and the space are dropped. Digits and every point are kept, including
    // consecutive points.
    QTest::keyClicks(mobile, QStringLiteral("139.1-2a.3..4 5"));
    EXPECT_EQ(mobile->text(), QStringLiteral("139.12.3..45"));
    AmountEdit *house = f<AmountEdit>(*e, "财产损失保险保险金额");
    house->setFocus();
    // Nine digits are typed, and the insured amount keeps only the first seven.
    QTest::keyClicks(house, QStringLiteral("123456789"));
    EXPECT_EQ(house->plainText(), QStringLiteral("1234567"));
}

// ------------------------------------------------------------- writes

TEST_F(NonMotorFixture, NewPolicyWritesPolicyAndCustomerRowTogether)
{
    auto e = openNew();
    // A stale 已审核 is planted before the save, so the check at the end proves the save writes 未审核
    // to both the row and the shared state.
    state.AuditState = s("已审核");  // stale: the save derives its own
    fillValid(*e, number(5));
    f<ComboField>(*e, "证件类型")->setText(s("护照"));
    f<QLineEdit>(*e, "证件号码")->setText(s("E1234567"));
    f<ComboField>(*e, "保险住房详细地址")->setText(s("雁塔区科技路1号"));
    f<ComboField>(*e, "贷款银行")->setText(s("工商银行"));
    f<DateEdit>(*e, "保险期限")->setDate(QDate(2024, 4, 1));
    f<AmountEdit>(*e, "财产损失保险保险金额")->setPlainText(s("300000"));
    f<MemoEdit>(*e, "特别约定")->setText(s("第一受益人为贷款银行"));
    // khlb and hylb are set but must come back NULL in khgx below.
    f<ComboField>(*e, "khlb")->setText(s("重要客户"));  // loaded, never written
    f<ComboField>(*e, "hylb")->setText(s("金融"));
    f<QLineEdit>(*e, "khjc")->setText(s("王五家"));
    f<QLineEdit>(*e, "sj")->setText(s("13900000000"));
    f<QCheckBox>(*e, "sdkh")->setChecked(true);
    // A net ratio of 80 on a premium of 1000 gives a net premium of 800, stored scaled as 8000000.
    e->accounts()->ratio(0)->setText(s("80"));
    e->accounts()->row(0).amount->setPlainText(s("1000"));
    e->accounts()->profit()->setText(s("88"));
    button(*e, "btnSave")->click();

    EXPECT_EQ(messages(), QStringList{s("提示|友情提示：\r您输入的投保单信息已成功添加！")});
    EXPECT_EQ(e->result(), QDialog::Accepted);
    ASSERT_EQ(count(s("个贷投保单")), 1);
    const Row p = policyRow(number(5));
    // Amounts are stored times 10000: 300000 becomes 3000000000 and 1000 becomes 10000000. Profit
    // 88 is stored unscaled. 出单日期 is the fake clock's today because the test never sets it. 用户 is
    // the logged-in user, and 受益人 copies the bank.
    const std::pair<const char *, QVariant> expected[] = {
        {"险种", s("非车险")},
        {"用户", s("张三")},
        {"审核", s("未审核")},
        {"被保险人", s("王五")},
        {"证件类型", s("护照")},
        {"证件号码", s("E1234567")},
        {"保险住房详细地址", s("雁塔区科技路1号")},
        {"贷款银行", s("工商银行")},
        {"受益人", s("工商银行")},  // follows the bank
        {"保险期限", s("2024-04-01")},
        {"保险止期", s("1899-12-30")},  // empty: the zero date
        {"财产损失保险保险金额", 3000000000LL},
        {"财产损失保险保险金额大写", s("叁拾万元整")},
        {"还贷保证保险赔偿限额", QVariant()},  // empty: NULL
        {"还贷保证保险赔偿限额大写", s(kZeroText)},
        {"保险年费率", s("0")},
        {"特别约定", s("第一受益人为贷款银行")},
        {"保险费", 10000000LL},
        {"出单日期", s("2024-03-15")},
        {"业务来源", s("直销")},
        {"净保费比例", s("80")},
        {"净保费", 8000000LL},
        {"实收保费", 10000000LL},
        {"利润", 88LL},
        {"保险费大写", QVariant()},
        {"Flag", 0LL},
    };
    for (const auto &[col, want] : expected) EXPECT_EQ(p[s(col)], want) << col;
    EXPECT_EQ(state.AuditState, s("未审核"));

    const QList<Row> cus = rows(s("select * from khgx"));
    ASSERT_EQ(cus.size(), 1);
    // The customer row takes the logged-in user and the insured as zlxr. sr is an empty string
    // rather than NULL, and clsj is today. khlb and hylb stay NULL even though they were chosen.
    const std::pair<const char *, QVariant> customer[] = {
        {"baodanhao", number(5)}, {"xianzhong", s("非车险")},   {"khly", s("直销")}, {"用户", s("张三")},
        {"zlxr", s("王五")},      {"khjc", s("王五家")},        {"sj", s("13900000000")},
        {"sdkh", 1LL},            {"sr", QString()},             {"clsj", s("2024-03-15")},
        {"khlb", QVariant()},     {"hylb", QVariant()},
    };
    for (const auto &[col, want] : customer) EXPECT_EQ(cus[0][s(col)], want) << col;

    // The shared datasets show both rows without a reload.
    EXPECT_EQ(policies().recordCount(), 1);
    EXPECT_EQ(policies().text(s("保单号")), number(5));
    EXPECT_EQ(customers().recordCount(), 1);
}

TEST_F(NonMotorFixture, SaveAndNewKeepsDateAndCustomerAndStoresZeroCapitals)
{
    auto e = openNew();
    // The issue date is set before the fill so the test can later show it survives the reset while
    // the filled fields do not.
    f<DateEdit>(*e, "出单日期")->setDate(QDate(2024, 3, 1));
    fillValid(*e, number(1));
    f<ComboField>(*e, "证件类型")->setText(s("护照"));
    f<AmountEdit>(*e, "还贷保证保险赔偿限额")->setPlainText(s("1234.56"));
    f<QLineEdit>(*e, "保险年费率")->setText(s("1.5"));
    f<QLineEdit>(*e, "khjc")->setText(s("王五家"));
    AccountsTab *a = e->accounts();
    // An amount equal to the premium (1000 and 1000) ticks the row's automatic check.
    a->row(0).amount->setPlainText(s("1000"));  // 实收保费 ticks its check
    a->row(0).way->setText(s("现金"));
    a->profit()->setText(s("66"));
    ASSERT_TRUE(a->row(0).automatic->isChecked());
    button(*e, "btnSaveNew")->click();

    // A successful save-and-new shows no message and keeps the editor open for the next policy.
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(policyRow(number(1))[s("还贷保证保险赔偿限额大写")], s("壹仟贰佰叁拾肆元伍角陆分"));
    // Cleared for the next policy.
    for (const char *key : {"保单号", "被保险人", "证件类型", "保险年费率", "保险费", "业务来源", "还贷保证保险赔偿限额"})
        EXPECT_TRUE(e->form().fieldText(s(key)).isEmpty()) << key;
    // The cleared amount shows the zero text again, not an empty field.
    EXPECT_EQ(f<QLineEdit>(*e, "还贷保证保险赔偿限额大写")->text(), s(kZeroText));
    EXPECT_TRUE(a->premium()->isEmpty());
    EXPECT_TRUE(a->row(0).amount->isEmpty());
    EXPECT_EQ(a->row(0).way->text(), QString());
    EXPECT_FALSE(a->row(0).automatic->isChecked());
    EXPECT_EQ(a->profit()->text(), QString());
    // Kept: the issue date on both pages and the whole customer page.
    EXPECT_EQ(f<DateEdit>(*e, "出单日期")->date(), QDate(2024, 3, 1));
    EXPECT_EQ(a->issueDate()->date(), QDate(2024, 3, 1));
    EXPECT_EQ(f<QLineEdit>(*e, "khjc")->text(), s("王五家"));
    EXPECT_EQ(f<QLineEdit>(*e, "zlxr")->text(), QString());  // follows the emptied insured
    EXPECT_EQ(e->tabs()->currentIndex(), 0);
    EXPECT_TRUE(hasFocus(*e, f<QLineEdit>(*e, "保单号")));

    // The next policy with no amounts stores the text for zero; its audit
    // state is its own.
    fillValid(*e, number(2));
    button(*e, "btnSaveNew")->click();
    const Row second = policyRow(number(2));
    EXPECT_EQ(second[s("财产损失保险保险金额大写")], s(kZeroText));
    EXPECT_EQ(second[s("还贷保证保险赔偿限额大写")], s(kZeroText));
    EXPECT_EQ(second[s("出单日期")], s("2024-03-01"));
    EXPECT_EQ(second[s("保险年费率")], QString());
    EXPECT_EQ(second[s("审核")], s("未审核"));
    // The kept customer page is written again for the second policy's khgx row.
    EXPECT_EQ(rows(s("select khjc from khgx where baodanhao=?"), {number(2)}).value(0)[s("khjc")], s("王五家"));
}

TEST_F(NonMotorFixture, FailedSecondWriteLeavesBothTablesAndDatasets)
{
    struct Case {
        const char *name;
        bool modify;
        const char *trigger;  // fails the policy's write, after the customer row's
    };
    // The new case's trigger fires after the policy insert, and the customer row is written before
    // that. The expected unchanged khgx therefore shows both writes are undone together. The
    // modify case fails before the policy update.
    const Case cases[] = {
        {"new", false, "create temp trigger fail after insert on 个贷投保单 begin select raise(abort, '磁盘已满'); end"},
        {"modify", true, "create temp trigger fail before update on 个贷投保单 begin select raise(abort, '磁盘已满'); end"},
    };
    storePolicy(number(1), "甲");
    policies().open();
    // The customer dataset is opened over khgx so its record count and text can be checked after
    // the failure.
    customers().reopen(Statement(s("select * from khgx")));
    const QList<Row> policiesBefore = rows(s("select * from 个贷投保单"));
    const QList<Row> customersBefore = rows(s("select * from khgx"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.messages.calls.clear();
        // A temp trigger lives only on this connection, and dropping it below restores normal
        // writes.
        db().exec(s(c.trigger));
        auto e = c.modify ? openOn(0) : openNew();
        if (c.modify) {
            button(*e, "btnModify")->click();
            f<QLineEdit>(*e, "被保险人")->setText(s("甲二"));
            f<QLineEdit>(*e, "khjc")->setText(s("改过"));
        } else {
            fillValid(*e, number(9));
        }
        button(*e, "btnSave")->click();

        // The failure surfaces as an error message that carries the database's abort text.
        EXPECT_EQ(fake.messages.last()->kind, ServiceCall::Kind::Error);
        EXPECT_TRUE(fake.messages.last()->text.contains(s("磁盘已满")));
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(rows(s("select * from 个贷投保单")), policiesBefore);
        EXPECT_EQ(rows(s("select * from khgx")), customersBefore);
        EXPECT_EQ(policies().recordCount(), 1);
        // A failed modify save keeps the dataset in Edit, and the customer dataset returns to
        // Browse with its old khjc.
        EXPECT_EQ(policies().state(), c.modify ? Dataset::State::Edit : Dataset::State::Browse);
        EXPECT_EQ(policies().text(s("被保险人")), policiesBefore[0][s("被保险人")].toString());
        EXPECT_EQ(customers().recordCount(), 1);
        EXPECT_EQ(customers().state(), Dataset::State::Browse);
        EXPECT_EQ(customers().text(s("khjc")), customersBefore[0][s("khjc")].toString());

        // Once the fault is gone the same editor saves.
        db().exec(s("drop trigger fail"));
        fake.messages.calls.clear();
        // Retrying the same editor after the trigger is dropped must succeed, which shows the
        // failure left no half-written state behind.
        button(*e, "btnSave")->click();
        EXPECT_EQ(e->result(), QDialog::Accepted);
        const QString no = c.modify ? number(1) : number(9);
        EXPECT_EQ(rows(s("select count(*) n from khgx where baodanhao=?"), {no}).value(0)[s("n")].toInt(), 1);
        if (c.modify) {
            EXPECT_EQ(customers().text(s("khjc")), s("改过"));
        } else {
            // The new case's saved rows are removed and both datasets reopened. The modify case
            // that follows then starts from the same snapshots and a record count of 1.
            db().exec(s("delete from 个贷投保单 where 保单号=?"), {no});
            db().exec(s("delete from khgx where baodanhao=?"), {no});
            policies().reopen(policies().statement());
            customers().reopen(customers().statement());
        }
    }
}

TEST_F(NonMotorFixture, ModifySaveUpdatesOnlyThePolicysOwnCustomerRow)
{
    storePolicy(number(1), "甲");
    storePolicy(number(2), "乙");
    // Rows that must not change: a motor row and an older non-motor row of
    // the same number (a policy deleted and entered again), a plain customer.
    db().exec(s("insert into khgx (baodanhao, xianzhong, zlxr) values (?, '机动车辆保险', '丙')"), {number(1)});
    db().exec(s("insert into khgx (khjc, zlxr) values ('散客', '丁')"));
    db().exec(s("insert into khgx (baodanhao, xianzhong, zlxr, khjc, khlb, 用户) values (?, '非车险', '甲', '新', '一般客户', '李四')"),
              {number(1)});
    const qint64 companion = db().lastInsertId();
    // The snapshot excludes the companion, so every other khgx row, including storePolicy's older
    // non-motor row, must be unchanged.
    const QList<Row> othersBefore = rows(s("select * from khgx where ID<>? order by ID"), {companion});
    // An open customer list holds every customer row.
    customers().reopen(Statement(s("select * from khgx order by ID")));
    // Rows are ordered by ID and the companion was inserted last, so it is the final record.
    const int companionRow = customers().recordCount() - 1;

    auto e = openOn(0);
    EXPECT_EQ(f<QLineEdit>(*e, "khjc")->text(), s("新"));  // the newest companion row
    EXPECT_EQ(f<ComboField>(*e, "khlb")->text(), s("一般客户"));
    button(*e, "btnModify")->click();
    // The number changes too, so the companion row's baodanhao must follow it to number(11).
    f<QLineEdit>(*e, "保单号")->setText(number(11));
    f<QLineEdit>(*e, "被保险人")->setText(s("甲二"));
    f<ComboField>(*e, "业务来源")->setText(s("代理"));
    f<QLineEdit>(*e, "khjc")->setText(s("新二"));
    f<ComboField>(*e, "khlb")->setText(s("重要客户"));  // never written
    // Changing the current user before saving shows the saved rows keep their owner rather than
    // taking the saver.
    state.CurrentUser = s("王六");
    button(*e, "btnSave")->click();
    EXPECT_EQ(e->result(), QDialog::Accepted);
    EXPECT_EQ(messages(), QStringList{s("编辑保存提示|您确认要保存编辑后的数据吗？")});

    const Row p = policyRow(number(11));
    EXPECT_EQ(p[s("被保险人")], s("甲二"));
    EXPECT_EQ(p[s("用户")], s("李四"));  // the owner, not the user who saved
    EXPECT_EQ(p[s("证件类型")], s("身份证（旧）"));  // a stored value outside the list is kept
    const Row c = rows(s("select * from khgx where ID=?"), {companion}).value(0);
    // khly follows 业务来源 and zlxr follows the insured. khlb keeps its stored 一般客户 although the
    // combo was changed.
    const std::pair<const char *, QVariant> customer[] = {
        {"baodanhao", number(11)}, {"xianzhong", s("非车险")}, {"khly", s("代理")}, {"zlxr", s("甲二")},
        {"khjc", s("新二")},       {"khlb", s("一般客户")},    {"用户", s("李四")},
    };
    for (const auto &[col, want] : customer) EXPECT_EQ(c[s(col)], want) << col;
    EXPECT_EQ(rows(s("select * from khgx where ID<>? order by ID"), {companion}), othersBefore);
    // The open list shows the companion row as stored now, the rest as before.
    auto cell = [&](int row, const char *col) { return customers().displayText(row, customers().columnIndex(s(col))); };
    EXPECT_EQ(cell(companionRow, "khjc"), s("新二"));
    // othersBefore is ordered by ID without the companion, which has the largest ID. Index r
    // therefore matches dataset row r for every row before it.
    for (int r = 0; r < companionRow; ++r) EXPECT_EQ(cell(r, "zlxr"), othersBefore[r][s("zlxr")]) << r;
    EXPECT_EQ(policies().state(), Dataset::State::Browse);
    EXPECT_EQ(policies().text(s("被保险人")), s("甲二"));
}

// ------------------------------------------------------------- viewing

TEST_F(NonMotorFixture, SteppingShowsExactlyWhatOpeningShows)
{
    // The first policy is paid up and audited; the second has its own
    // customer row and no accounts; the third has no customer row.
    storePolicy(number(1), "甲",
                {{s("实收保费"), 10000000}, {s("实收保费方式"), s("现金")}, {s("净保费比例"), s("80")},
                 {s("净保费"), 8000000}, {s("利润"), 5}, {s("审核"), s("已审核")}});
    // The third policy has no customer row. Its scaled amount 12345600 is 1234.56, whose capital
    // text is checked after stepping.
    storePolicy(number(2), "乙");
    storePolicy(number(3), nullptr, {{s("财产损失保险保险金额"), 12345600}});
    policies().reopen(Statement(s("select * from 个贷投保单 order by 保单号")));
    std::vector<QStringList> opened;
    // Each policy is opened in its own editor. Those snapshots are what stepping must reproduce
    // exactly.
    for (int r = 0; r < 3; ++r) opened.push_back(shown(*openOn(r)));

    auto e = openOn(0);
    QPushButton *prior = button(*e, "btnPrior"), *next = button(*e, "btnNext");
    // Policy 1's received amount equals its premium, so the automatic check is ticked on opening.
    EXPECT_TRUE(e->accounts()->row(0).automatic->isChecked());
    EXPECT_EQ(f<QLineEdit>(*e, "khjc")->text(), s("简称001"));
    struct Step {
        QPushButton *button;
        int row;
        bool priorOn, nextOn;
    };
    // Next on the last row and Prior on the first row keep the row and disable that button, while
    // the other stays enabled.
    const Step steps[] = {{next, 1, true, true}, {next, 2, true, true}, {next, 2, true, false},
                          {prior, 1, true, true}, {prior, 0, true, true}, {prior, 0, false, true}};
    for (const Step &st : steps) {
        SCOPED_TRACE(st.row);
        st.button->click();
        EXPECT_EQ(policies().currentRow(), st.row);
        EXPECT_EQ(shown(*e), opened[size_t(st.row)]);
        EXPECT_EQ(prior->isEnabled(), st.priorOn);
        EXPECT_EQ(next->isEnabled(), st.nextOn);
    }
    // Stepping ended on policy 1, which has no insured amount, so its capital text is the zero
    // text.
    EXPECT_EQ(f<QLineEdit>(*e, "财产损失保险保险金额大写")->text(), s(kZeroText));

    // On the second policy a modify save stores its own audit state and
    // writes its own customer row; on the third, no customer row at all.
    next->click();
    const int customersBefore = count(s("khgx"));
    button(*e, "btnModify")->click();
    f<QLineEdit>(*e, "khjc")->setText(s("乙家"));
    button(*e, "btnSave")->click();
    // The second policy stores 未审核, not the audit state of the first policy shown earlier.
    EXPECT_EQ(policyRow(number(2))[s("审核")], s("未审核"));
    EXPECT_EQ(rows(s("select khjc from khgx where baodanhao=?"), {number(2)}).value(0)[s("khjc")], s("乙家"));
    EXPECT_EQ(rows(s("select khjc from khgx where baodanhao=?"), {number(1)}).value(0)[s("khjc")], s("简称001"));

    auto third = openOn(2);
    EXPECT_EQ(f<QLineEdit>(*third, "财产损失保险保险金额大写")->text(), s("壹仟贰佰叁拾肆元伍角陆分"));
    EXPECT_EQ(f<QLineEdit>(*third, "zlxr")->text(), QString());
    button(*third, "btnModify")->click();
    f<QLineEdit>(*third, "khjc")->setText(s("无处可写"));
    button(*third, "btnSave")->click();
    EXPECT_EQ(third->result(), QDialog::Accepted);
    // A policy with no customer row saves without creating one, and its stored capital text is
    // unchanged.
    EXPECT_EQ(count(s("khgx")), customersBefore);
    EXPECT_EQ(policyRow(number(3))[s("财产损失保险保险金额大写")], s("壹仟贰佰叁拾肆元伍角陆分"));
}

TEST_F(NonMotorFixture, ModesSetInputsButtonsAndLists)
{
    storePolicy(number(1), "甲");
    // The second policy is marked cancelled (注销), which opens it read-only behind a banner.
    storePolicy(number(2), "乙", {{s("注销"), 1}, {s("Flag"), 1}});
    const char *pickOnlyInNew[] = {"证件类型", "khlb", "hylb", "xb"};
    const char *typed[] = {"业务来源", "保险住房详细地址", "贷款银行"};
    // Lists the enabled buttons, space-separated, in a fixed order so one string comparison checks
    // all six.
    auto enabled = [&](TFrmGeDaiBaoDan &e) {
        std::string on;
        for (const char *b : {"btnPrior", "btnNext", "btnSaveNew", "btnSave", "btnModify", "btnExit"})
            if (button(e, b)->isEnabled()) on += std::string(on.empty() ? "" : " ") + b;
        return on;
    };
    auto items = [](ComboField *c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
        return out;
    };
    {
        auto e = openNew();
        EXPECT_EQ(e->windowTitle(), s("非车险保险单"));
        EXPECT_EQ(button(*e, "btnSaveNew")->text(), s("保存并新增(&A)"));
        EXPECT_EQ(state.PolicyKind, s("非车险"));
        EXPECT_EQ(enabled(*e), "btnSaveNew btnSave btnExit");
        // These combos accept only list entries in new mode. In view mode they do not, which lets
        // a stored value outside the list, such as 身份证（旧）, be shown.
        for (const char *k : pickOnlyInNew) EXPECT_TRUE(f<ComboField>(*e, k)->isListOnly()) << k;
        for (const char *k : typed) EXPECT_FALSE(f<ComboField>(*e, k)->isListOnly()) << k;
        EXPECT_FALSE(e->accounts()->row(0).way->isListOnly());
        EXPECT_TRUE(hasFocus(*e, f<QLineEdit>(*e, "保单号")));
        // The user's own entries, even for an advanced user; every category.
        EXPECT_EQ(items(f<ComboField>(*e, "业务来源")), QStringList{s("直销")});
        EXPECT_EQ(items(f<ComboField>(*e, "贷款银行")), QStringList{s("工商银行")});
        EXPECT_EQ(items(f<ComboField>(*e, "保险住房详细地址")), QStringList{s("雁塔区科技路1号")});
        EXPECT_EQ(items(f<ComboField>(*e, "hylb")), QStringList{s("金融")});
        QStringList categories;
        for (const Row &r : rows(s("select name from khlb order by id"))) categories << r[s("name")].toString();
        // khlb offers every category in id order because its table has no user column.
        EXPECT_EQ(items(f<ComboField>(*e, "khlb")), categories);
        EXPECT_TRUE(categories.contains(s("一般客户")));
        EXPECT_EQ(f<DateEdit>(*e, "出单日期")->date(), fake.clock.today());
        EXPECT_EQ(e->accounts()->issueDate()->date(), fake.clock.today());
        EXPECT_EQ(f<DateEdit>(*e, "clsj")->date(), fake.clock.today());
        EXPECT_TRUE(f<DateEdit>(*e, "保险期限")->isEmpty());
        // A new editor starts the annual rate at "0" and both capital fields at the zero text, and
        // the capital fields are read-only.
        EXPECT_EQ(f<QLineEdit>(*e, "保险年费率")->text(), s("0"));
        EXPECT_EQ(f<QLineEdit>(*e, "财产损失保险保险金额大写")->text(), s(kZeroText));
        EXPECT_EQ(f<QLineEdit>(*e, "还贷保证保险赔偿限额大写")->text(), s(kZeroText));
        EXPECT_TRUE(f<QLineEdit>(*e, "还贷保证保险赔偿限额大写")->isReadOnly());
    }
    {
        auto e = openOn(0);
        EXPECT_EQ(enabled(*e), "btnPrior btnNext btnModify btnExit");
        for (const char *k : pickOnlyInNew) EXPECT_FALSE(f<ComboField>(*e, k)->isListOnly()) << k;
        EXPECT_EQ(f<ComboField>(*e, "证件类型")->text(), s("身份证（旧）"));
        EXPECT_FALSE(f<QLineEdit>(*e, "被保险人")->isEnabled());
        EXPECT_FALSE(f<QLineEdit>(*e, "khjc")->isEnabled());
        EXPECT_FALSE(e->accounts()->premium()->isEnabled());
        EXPECT_FALSE(e->cancelledBanner()->isVisible());

        button(*e, "btnModify")->click();
        EXPECT_EQ(enabled(*e), "btnSave btnExit");
        EXPECT_TRUE(f<QLineEdit>(*e, "被保险人")->isEnabled());
        EXPECT_TRUE(f<QLineEdit>(*e, "khjc")->isEnabled());
        EXPECT_TRUE(e->accounts()->premium()->isEnabled());
        EXPECT_TRUE(hasFocus(*e, f<QLineEdit>(*e, "保单号")));
    }
    auto e = openOn(1);
    EXPECT_TRUE(e->cancelledBanner()->isVisible());
    // The banner sits on the policy page, and the whole tab widget is disabled, leaving only Exit.
    EXPECT_TRUE(e->form().page(s("保单基本信息"))->isAncestorOf(e->cancelledBanner()));
    EXPECT_FALSE(e->tabs()->isEnabled());
    EXPECT_EQ(enabled(*e), "btnExit");
}

// ------------------------------------------------------------- reactions

TEST_F(NonMotorFixture, MirrorsAndCapitalNumeralsFollowEveryChange)
{
    auto e = openNew();
    AccountsTab *a = e->accounts();
    // A step sets one field as the user would; then what the others show.
    struct Step {
        const char *field;
        const char *text;
        std::vector<std::pair<const char *, const char *>> shows;
    };
    // Pseudo-keys name accounts widgets that have no form field. Any other key reads the form
    // field's text.
    auto read = [&](const char *key) -> QString {
        const QString k = s(key);
        if (k == u"帐务保险费") return a->premium()->plainText();
        if (k == u"帐务出单日期") return a->issueDate()->text();
        if (k == u"净保费") return a->derived(0)->plainText();
        if (k == u"按净保费计算的费用") return a->derived(3)->plainText();
        if (k == u"实收保费自动审核") return QString::number(a->row(0).automatic->isChecked());
        return e->form().fieldText(k);
    };
    // Keys "r1" to "r4" set ratios 0 to 3. The accounts issue date is typed key by key, so its
    // input rules apply as they would for a user.
    auto set = [&](const char *key, const char *text) {
        const QString k = s(key), t = s(text);
        if (k == u"帐务保险费") a->premium()->setPlainText(t);
        else if (k == u"帐务出单日期") {
            a->issueDate()->selectAll();
            QTest::keyClicks(a->issueDate(), t);
        } else if (k.startsWith(u"r")) a->ratio(k.mid(1).toInt() - 1)->setText(t);
        else if (k == u"实收保费") a->row(0).amount->setPlainText(t);
        else if (auto *amount = qobject_cast<AmountEdit *>(e->form().widget(k))) amount->setPlainText(t);
        else if (auto *date = qobject_cast<DateEdit *>(e->form().widget(k))) date->setDate(QDate::fromString(t, Qt::ISODate));
        else if (auto *combo = qobject_cast<ComboField *>(e->form().widget(k))) combo->setText(t);
        else static_cast<QLineEdit *>(e->form().widget(k))->setText(t);
    };
    // Steps build on each other. With a premium of 100, r1 of 80 gives a net of 80, and r4 of 10
    // gives a fee of 8 (10% of 80). Premium 200 gives a net of 160, then r1 of 50 gives a net of
    // 100, while the fee keeps 8 in both. The last step shows typing into the accounts date
    // changes neither date.
    const Step steps[] = {
        {"被保险人", "李雷", {{"zlxr", "李雷"}}},
        {"贷款银行", "农业银行", {{"受益人", "农业银行"}}},
        {"受益人", "韩梅梅", {{"贷款银行", "农业银行"}}},
        {"财产损失保险保险金额", "1234.56", {{"财产损失保险保险金额大写", "壹仟贰佰叁拾肆元伍角陆分"}, {"还贷保证保险赔偿限额大写", kZeroText}}},
        {"还贷保证保险赔偿限额", "100010", {{"还贷保证保险赔偿限额大写", "壹拾万零壹拾元整"}}},
        {"财产损失保险保险金额", "", {{"财产损失保险保险金额大写", kZeroText}}},
        {"保险费", "100", {{"帐务保险费", "100"}}},
        {"r1", "80", {{"净保费", "80"}}},
        {"r4", "10", {{"按净保费计算的费用", "8"}}},
        {"帐务保险费", "200", {{"保险费", "200"}, {"净保费", "160"}, {"按净保费计算的费用", "8"}}},
        {"r1", "50", {{"净保费", "100"}, {"按净保费计算的费用", "8"}}},
        {"实收保费", "200", {{"实收保费自动审核", "1"}}},
        {"保险费", "300", {{"帐务保险费", "300"}, {"实收保费自动审核", "1"}}},
        {"出单日期", "2024-05-01", {{"帐务出单日期", "2024-05-01"}}},
        {"帐务出单日期", "2023-01-02", {{"帐务出单日期", "2024-05-01"}, {"出单日期", "2024-05-01"}}},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(std::string(st.field) + " := " + st.text);
        set(st.field, st.text);
        // Each step checks only the fields it lists. No message may appear during any step.
        for (const auto &[key, want] : st.shows) EXPECT_EQ(read(key), s(want)) << key;
    }
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(NonMotorFixture, EnterWalksThePolicyPageOnToTheAccounts)
{
    auto e = openNew();
    // The window is made active because key clicks must move the application's real focus widget.
    QApplication::setActiveWindow(e.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(e.get()));
    const char *policyPage[] = {"保单号", "被保险人", "证件类型", "证件号码", "保险住房详细地址", "贷款银行", "保险期限",
                                "保险止期", "财产损失保险保险金额", "还贷保证保险赔偿限额", "保险年费率", "保险费",
                                "出单日期", "业务来源"};
    QList<QWidget *> expected;
    for (const char *k : policyPage) expected << e->form().widget(s(k));
    expected << e->accounts()->enterOrder();
    // The order asserted is 14 policy-page fields followed by the accounts tab's entry order.
    ASSERT_EQ(expected.size(), 14 + 8 + 30);

    QList<QWidget *> walked;
    QList<int> tabs;
    // One more Enter than there are steps: the last field keeps the focus.
    for (int i = 0; i <= expected.size(); ++i) {
        QWidget *fw = QApplication::focusWidget();
        QWidget *owner = nullptr;
        for (QWidget *w : expected)
            if (fw && (fw == w || w->isAncestorOf(fw))) owner = w;
        walked << owner;
        tabs << e->tabs()->currentIndex();
        if (fw) QTest::keyClick(fw, Qt::Key_Return);
    }
    expected << expected.last();
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(tabs.mid(0, 14), QList<int>(14, 0));
    // The policy page is current for the first 14 steps and the accounts page (index 2) for all
    // the rest.
    EXPECT_EQ(tabs.mid(14), QList<int>(expected.size() - 14, 2));

    // Fields without an entry keep the focus.
    for (const char *k : {"受益人", "khjc"}) {
        QWidget *w = e->form().widget(s(k));
        e->tabs()->setCurrentWidget(e->form().page(s(k) == u"khjc" ? s("客户信息") : s("保单基本信息")));
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), w) << k;
    }
    EXPECT_TRUE(messages().isEmpty());
}

// ------------------------------------------------------------- callers

TEST_F(NonMotorFixture, EscAndTheCloseBoxAskBeforeTypedInputIsLost)
{
    // The stored policy gives discardCases a row to open, in addition to new-policy editors filled
    // by fillValid.
    storePolicy(number(1), "甲");
    discardCases("被保险人", "证件类型", "保险期限", [](TFrmGeDaiBaoDan &e) { fillValid(e, number(2)); });
}
