/*
 * Drives AccountsTab, a widget shaped by AccountsSettings for the motor, marine and non-motor
 * kinds, much as a user would: typing key by key, clicking, pressing Return. Table-driven cases
 * check how a premium and four ratios yield four derived amounts, and when a change recomputes
 * them or reports a message. They also cover how each settlement row's automatic check and the
 * resulting audit state follow the amounts. Round trips load a row from an in-memory connection
 * through a Dataset and save it back, checking bounds, rounding, clearing, modes, the Return order
 * and the mirroring of another page's premium and issue date.
 */
#include "accountstab.h"
#include "appstate.h"
#include "connection.h"
#include "database.h"
#include "dataset.h"
#include "fakeservices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace tolvaris;

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

using Kind = AccountsSettings::Kind;

// Any kind other than Motor or Marine gets the non-motor settings.
AccountsSettings settingsOf(Kind k)
{
    switch (k) {
    case Kind::Motor: return AccountsSettings::motor();
    case Kind::Marine: return AccountsSettings::marine();
    default: return AccountsSettings::nonMotor();
    }
}

const char *kindName(Kind k) { return k == Kind::Motor ? "motor" : k == Kind::Marine ? "marine" : "non-motor"; }

// As the user types: the old text selected and replaced key by key; an
// empty text deletes it.
void type(QLineEdit *e, const QString &text)
{
    // The old text is selected first so that the typed keys replace it instead of appending. An
    // empty text becomes one Backspace over that selection.
    e->selectAll();
    if (text.isEmpty()) QTest::keyClick(e, Qt::Key_Backspace);
    else QTest::keyClicks(e, text);
    // The check fails when the field's validator dropped a key, such as a letter in a ratio. As a
    // gtest ASSERT it ends only this helper, while the calling test records the failure and
    // carries on.
    ASSERT_EQ(e->text(), text) << "the field refused " << text.toStdString();
}

QString plain(const AmountEdit *a) { return a->plainText(); }

// Settlement rows by amount column.
const AccountsTab::Row &rowOf(const AccountsTab &t, const char *column)
{
    // Searches the rows linearly by amount column. A misspelt column throws instead of returning a
    // wrong row, and the returned reference lives as long as the tab.
    for (int i = 0; i < t.rowCount(); ++i)
        if (t.row(i).amountColumn == s(column)) return t.row(i);
    throw std::logic_error(column);
}

// ------------------------------------------------------------- arithmetic

// A step sets one field: "P" the premium, "r1".."r4" a ratio (typed),
// "d1".."d4" a derived amount (set as a load or a recomputation would).
struct Step {
    const char *field;
    const char *text;
};

struct SplitCase {
    const char *name;
    Kind kind;
    std::vector<Step> steps;
    // An empty string expects an empty field.
    const char *expected[4];  // plain texts of 净保费, 按保费计算的费用, 自留, 按净保费计算的费用
};

void apply(AccountsTab &t, const Step &st)
{
    // Step texts are ASCII only, so Latin-1 decoding is enough.
    const QString f = QString::fromLatin1(st.field);
    const QString text = QString::fromLatin1(st.text);
    if (f == u"P") {
        // The marine premium is disabled, as SettingsShapeTheFields checks, so it cannot be typed
        // into.
        if (t.premium()->isEnabled()) type(t.premium(), text);
        else t.premium()->setPlainText(text);  // the marine copy of the first tab's premium
    } else if (f.startsWith(u'r')) {
        // "r1".."r4" map to ratio indexes 0..3; for example, "r4" is index 3.
        type(t.ratio(f.mid(1).toInt() - 1), text);
    } else {
        // Derived amounts are read-only for motor and non-motor, so they are set directly, the way
        // a load does, instead of typed.
        t.derived(f.mid(1).toInt() - 1)->setPlainText(text);
    }
}

const SplitCase kSplitCases[] = {
    {"net premium and fee on it", Kind::Motor, {{"P", "1000"}, {"r1", "80"}, {"r4", "10"}}, {"800", "", "", "80"}},
    {"premium change carries through to the fee on the net premium", Kind::Motor,
     {{"P", "1000"}, {"r1", "80"}, {"r4", "10"}, {"P", "2000"}}, {"1600", "", "", "160"}},
    {"only the net ratio: a premium change recomputes nothing", Kind::Motor,
     {{"P", "1000"}, {"r1", "80"}, {"P", "2000"}}, {"800", "", "", ""}},
    {"premium change: fee on premium, then retained share only after it", Kind::Motor,
     {{"P", "1000"}, {"r1", "80"}, {"r4", "10"}, {"r3", "5"}, {"P", "2000"}}, {"1600", "", "50", "160"}},
    {"premium change with every ratio", Kind::Motor,
     {{"P", "1000"}, {"r1", "80"}, {"r2", "10"}, {"r3", "5"}, {"r4", "10"}, {"P", "2000"}}, {"1600", "200", "100", "160"}},
    {"12.5 % of 333.33 rounds half away from zero", Kind::Motor,
     {{"P", "333.33"}, {"r1", "12.5"}, {"r2", "12.5"}, {"r3", "12.5"}}, {"41.67", "41.67", "41.67", ""}},
    {"a ratio without a premium computes nothing", Kind::Motor, {{"r1", "80"}, {"r2", "10"}, {"r3", "5"}}, {"", "", "", ""}},
    {"a lone point keeps the amount", Kind::Motor, {{"P", "1000"}, {"r1", "80"}, {"r1", "."}}, {"800", "", "", ""}},
    {"an emptied ratio keeps its amount", Kind::Motor, {{"P", "1000"}, {"r1", "80"}, {"r1", ""}}, {"800", "", "", ""}},
    {"fee on the net premium needs the net premium, not the premium", Kind::Motor,
     {{"d1", "100"}, {"r4", "10"}}, {"100", "", "", "10"}},

    {"marine: same split", Kind::Marine, {{"P", "1000"}, {"r1", "80"}, {"r4", "10"}}, {"800", "", "", "80"}},
    {"marine: a typed net premium leaves the fee on it", Kind::Marine,
     {{"P", "1000"}, {"r1", "80"}, {"r4", "10"}, {"d1", "500"}}, {"500", "", "", "80"}},
    {"marine: the fee ratio then uses the typed net premium", Kind::Marine,
     {{"P", "1000"}, {"r1", "80"}, {"r4", "10"}, {"d1", "500"}, {"r4", "20"}}, {"500", "", "", "100"}},
    {"marine: premium change does not reach the fee on the net premium", Kind::Marine,
     {{"P", "1000"}, {"r1", "80"}, {"r4", "10"}, {"P", "2000"}}, {"1600", "", "", "80"}},

    {"non-motor: 100 at 80 % and 10 % of it", Kind::NonMotor, {{"P", "100"}, {"r1", "80"}, {"r4", "10"}}, {"80", "", "", "8"}},
    {"non-motor: a new net ratio leaves the fee on the net premium", Kind::NonMotor,
     {{"P", "100"}, {"r1", "80"}, {"r4", "10"}, {"r1", "50"}}, {"50", "", "", "8"}},
    {"non-motor: emptying the net ratio empties the net premium", Kind::NonMotor,
     {{"P", "100"}, {"r1", "80"}, {"r1", ""}}, {"", "", "", ""}},
    {"non-motor: emptying the fee ratio without a premium keeps the fee", Kind::NonMotor,
     {{"d2", "7"}, {"r2", "3"}, {"r2", ""}}, {"", "7", "", ""}},
    {"non-motor: emptying the retained ratio empties it even without a premium", Kind::NonMotor,
     {{"d3", "30"}, {"r3", "5"}, {"r3", ""}}, {"", "", "", ""}},
    {"non-motor: fee on the net premium needs the premium", Kind::NonMotor,
     {{"d1", "100"}, {"r4", "10"}}, {"100", "", "", ""}},
    {"non-motor: without the fee-on-net ratio a premium change recomputes nothing", Kind::NonMotor,
     {{"P", "100"}, {"r1", "80"}, {"r2", "10"}, {"r3", "5"}, {"P", "200"}}, {"80", "10", "5", ""}},
    {"non-motor: with it, the premium step skips the fee on the net premium", Kind::NonMotor,
     {{"P", "100"}, {"r1", "80"}, {"r2", "10"}, {"r3", "5"}, {"r4", "10"}, {"P", "200"}}, {"160", "20", "10", "8"}},
};

// Each case builds a fresh tab, so no reaction or amount carries over from one case to the next.
TEST(AccountsTab, PremiumSplitFollowsTheTriggerRules)
{
    for (const SplitCase &c : kSplitCases) {
        SCOPED_TRACE(std::string(kindName(c.kind)) + ": " + c.name);
        AccountsTab t(settingsOf(c.kind));
        for (const Step &st : c.steps) apply(t, st);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(plain(t.derived(i)), s(c.expected[i])) << "derived amount " << i + 1;
    }
}

// A lone "." in a ratio: the recomputation it would start fails with the
// conversion message naming the ratio; the derived amounts keep their values.
// Where no recomputation runs, nothing is said; the non-motor tab's
// reactions never say anything, also while a ratio such as ".5" is typed.
struct LonePointCase {
    const char *name;
    Kind kind;
    std::vector<Step> steps;
    const char *expected[4];
    // Each text is expected once, in the order the messages were shown.
    std::vector<const char *> messages;  // texts, title "提示"
};

// Example for the second marine case: r1 80, r2 ".", r3 5 and r4 10, then P 1000, give 800 and 5 %
// of 1000 = 50. Only the r2 formula is reported. For the bound case, typing the ratio 1000 passes
// through 1 %, 10 % and 100 % of 999999999999 before 1000 % overflows, so 999999999999 stays.
const LonePointCase kLonePointCases[] = {
    {"net ratio with a premium", Kind::Motor, {{"P", "1000"}, {"r1", "80"}, {"r1", "."}}, {"800", "", "", ""},
     {"净保费比例：“.”不是有效的数值。"}},
    {"net ratio without a premium", Kind::Motor, {{"r1", "."}}, {"", "", "", ""}, {}},
    {"fee on the net premium, whose base is the net premium", Kind::Motor,
     {{"P", "1000"}, {"r1", "80"}, {"r4", "."}}, {"800", "", "", ""}, {"按净保费计算的费用比例：“.”不是有效的数值。"}},
    {"fee ratio, the net premium empty", Kind::Motor, {{"r4", "."}}, {"", "", "", ""}, {}},
    // The marine premium arrives in one change (copied from the first tab),
    // where typing would change it once per digit.
    {"a premium change with a lone point as the net ratio", Kind::Marine,
     {{"r1", "."}, {"r4", "10"}, {"P", "1000"}}, {"", "", "", ""}, {"净保费比例：“.”不是有效的数值。"}},
    {"a premium change reports the failing formula and goes on", Kind::Marine,
     {{"r1", "80"}, {"r2", "."}, {"r3", "5"}, {"r4", "10"}, {"P", "1000"}}, {"800", "", "50", ""},
     {"按保费计算的费用比例：“.”不是有效的数值。"}},
    {"marine: retained ratio", Kind::Marine, {{"P", "1000"}, {"r3", "."}}, {"", "", "", ""},
     {"自留比例：“.”不是有效的数值。"}},
    {"non-motor: retained ratio without a premium", Kind::NonMotor, {{"d3", "30"}, {"r3", "."}}, {"", "", "30", ""}, {}},
    {"non-motor: fee ratio with a premium", Kind::NonMotor, {{"P", "100"}, {"r2", "3"}, {"r2", "."}},
     {"", "3", "", ""}, {}},
    {"non-motor: \".5\" typed as the net ratio", Kind::NonMotor, {{"P", "100"}, {"r1", ".5"}}, {"0.5", "", "", ""}, {}},
    {"non-motor: a premium change with a lone point as the fee ratio", Kind::NonMotor,
     {{"r1", "80"}, {"r2", "."}, {"r3", "5"}, {"r4", "10"}, {"P", "100"}}, {"80", "", "5", ""}, {}},
    {"non-motor: a result beyond the bound keeps the last one", Kind::NonMotor,
     {{"P", "999999999999"}, {"r1", "1000"}}, {"999999999999", "", "", ""}, {}},
};

TEST(AccountsTab, LonePointRatioShowsTheConversionMessage)
{
    for (const LonePointCase &c : kLonePointCases) {
        SCOPED_TRACE(std::string(kindName(c.kind)) + ": " + c.name);
        FakeMessages messages;
        AccountsTab t(settingsOf(c.kind));
        t.setMessageService(&messages);
        for (const Step &st : c.steps) apply(t, st);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(plain(t.derived(i)), s(c.expected[i])) << "derived amount " << i + 1;
        QStringList expected;
        // The fake records each message as title and text joined by "|", so the expectations are
        // built the same way.
        for (const char *m : c.messages) expected << s("提示|") + s(m);
        EXPECT_EQ(messages.texts(), expected);
    }
}

TEST(AccountsTab, SettingsShapeTheFields)
{
    AccountsTab motor(AccountsSettings::motor()), marine(AccountsSettings::marine()),
        nonMotor(AccountsSettings::nonMotor());
    EXPECT_TRUE(motor.premium()->isEnabled());
    EXPECT_FALSE(marine.premium()->isEnabled());
    EXPECT_TRUE(nonMotor.premium()->isEnabled());
    EXPECT_FALSE(motor.issueDate()->isHidden());
    EXPECT_TRUE(marine.issueDate()->isHidden());
    EXPECT_FALSE(nonMotor.issueDate()->isHidden());
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(motor.derived(i)->isReadOnly());
        EXPECT_FALSE(marine.derived(i)->isReadOnly());
        EXPECT_TRUE(nonMotor.derived(i)->isReadOnly());
    }
    // Ratios take digits and one point only.
    type(motor.ratio(0), s("1"));
    // keyClicks is used instead of type because type would assert on the rejected keys. The
    // letter, the second point and the "%" are dropped, so "12.5" remains.
    QTest::keyClicks(motor.ratio(0), QLatin1String("2a.5.%"));
    EXPECT_EQ(motor.ratio(0)->text(), s("12.5"));

    // Seven rows carry an automatic check; 公司退费, 费用支付 and 佣金 do not.
    ASSERT_EQ(motor.rowCount(), 10);
    QStringList withCheck, without;
    for (int i = 0; i < motor.rowCount(); ++i)
        (motor.row(i).automatic ? withCheck : without) << motor.row(i).amountColumn;
    EXPECT_EQ(without, (QStringList{s("公司退费"), s("费用支付"), s("佣金")}));
    EXPECT_EQ(withCheck.size(), 7);
    // The check is also reachable by the object name "chkAuto_" plus the amount column.
    EXPECT_EQ(motor.findChild<QWidget *>(s("chkAuto_自留1")), rowOf(motor, "自留1").automatic);
    EXPECT_EQ(motor.field(s("保险费合计")), motor.premium());
    EXPECT_EQ(nonMotor.field(s("佣金方式")), rowOf(nonMotor, "佣金").way);
    EXPECT_EQ(motor.field(s("利润")), motor.profit());
}

// ------------------------------------------------------ automatic checks

QColor captionColour(const QCheckBox *b) { return b->palette().color(QPalette::WindowText); }

// The received-premium check compares its amount with the premium, but only changes to its own
// amount re-evaluate it. For example, 1000 against 1000 ticks it and turns its caption red.
TEST(AccountsTab, ReceivedPremiumCheckFollowsOnlyItsOwnChanges)
{
    AccountsTab t(AccountsSettings::motor());
    const AccountsTab::Row &r = rowOf(t, "实收保费");
    const QColor normal = t.palette().color(QPalette::WindowText);
    // If the normal caption colour were already red, the colour checks below would prove nothing.
    ASSERT_NE(normal, QColor(Qt::red));

    type(t.premium(), s("1000"));
    type(r.amount, s("1000"));
    EXPECT_TRUE(r.automatic->isChecked());
    EXPECT_EQ(captionColour(r.automatic), QColor(Qt::red));

    // The premium is only a reference: deleting it re-applies nothing.
    type(t.premium(), QString());
    EXPECT_TRUE(r.automatic->isChecked());
    // With the premium empty the received amount's changes leave the box too.
    type(r.amount, s("900"));
    EXPECT_TRUE(r.automatic->isChecked());

    type(t.premium(), s("1000"));
    type(r.amount, s("999"));
    // 999 against 1000 fails, so the box is unticked and the caption goes back to the normal
    // colour.
    EXPECT_FALSE(r.automatic->isChecked());
    EXPECT_EQ(captionColour(r.automatic), normal);
}

TEST(AccountsTab, OtherChecksFollowEveryAmountChange)
{
    AccountsTab t(AccountsSettings::motor());
    // 自留 row: typing and then deleting with both amounts empty ticks it.
    const AccountsTab::Row &retained = rowOf(t, "自留1");
    // 5 against an empty retained share fails. Deleting it leaves both empty, which counts as
    // equal, so the box is ticked.
    type(retained.amount, s("5"));
    EXPECT_FALSE(retained.automatic->isChecked());
    type(retained.amount, QString());
    EXPECT_TRUE(retained.automatic->isChecked());
    EXPECT_EQ(captionColour(retained.automatic), QColor(Qt::red));

    // A changed fee leaves the rows that compare with it as they are.
    const AccountsTab::Row &refund = rowOf(t, "按保费计算的公司退费");
    // A premium of 1000 at a fee ratio of 10 makes the fee 100, which the refund amount of 100
    // then matches.
    type(t.premium(), s("1000"));
    type(t.ratio(1), s("10"));
    type(refund.amount, s("100"));
    EXPECT_TRUE(refund.automatic->isChecked());
    // The fee becomes 200, but the refund row's box keeps its tick, because only a change of its
    // own amount re-evaluates it.
    type(t.ratio(1), s("20"));
    EXPECT_EQ(plain(t.derived(1)), s("200"));
    EXPECT_TRUE(refund.automatic->isChecked());
}

TEST(AccountsTab, ClickSetsTheBoxToTheRule)
{
    AccountsTab t(AccountsSettings::motor());
    // The tab must be shown and exposed for mouse clicks to reach the boxes. Each click lands 8
    // pixels from the left edge, at half the box's height.
    t.resize(1000, 640);
    t.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
    auto click = [](QCheckBox *b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2)); };

    const AccountsTab::Row &pay = rowOf(t, "按保费计算的费用支付");
    // 10 against an empty fee fails the rule.
    type(pay.amount, s("10"));
    ASSERT_FALSE(pay.automatic->isChecked());
    click(pay.automatic);  // failing: stays unticked
    EXPECT_FALSE(pay.automatic->isChecked());
    click(pay.automatic);
    EXPECT_FALSE(pay.automatic->isChecked());

    // A premium of 100 at 10 % makes the fee 10, which now equals the paid amount.
    type(t.premium(), s("100"));
    type(t.ratio(1), s("10"));  // the fee is now 10: the rule holds, the box does not know yet
    EXPECT_FALSE(pay.automatic->isChecked());
    click(pay.automatic);
    EXPECT_TRUE(pay.automatic->isChecked());
    click(pay.automatic);  // holding: a second click does not untick it
    EXPECT_TRUE(pay.automatic->isChecked());

    type(t.ratio(1), s("20"));  // ticked but failing now
    EXPECT_TRUE(pay.automatic->isChecked());
    click(pay.automatic);
    EXPECT_FALSE(pay.automatic->isChecked());
    // The click touches no other box.
    EXPECT_FALSE(rowOf(t, "按保费计算的公司退费").automatic->isChecked());
}

// A tab whose seven checks all hold, ticked through typed amounts.
void fillAudited(AccountsTab &t)
{
    // apply is used because the marine premium can only be set, not typed.
    apply(t, {"P", "1000"});
    type(t.ratio(0), s("80"));
    type(t.ratio(1), s("10"));
    type(t.ratio(2), s("5"));
    type(t.ratio(3), s("10"));
    const std::pair<const char *, const char *> amounts[] = {
        {"实收保费", "1000"}, {"公司结费", "1000"}, {"按保费计算的公司退费", "100"}, {"净保费计算的公司退费", "80"},
        {"按保费计算的费用支付", "100"}, {"净保费计算的费用支付", "80"}, {"自留1", "50"},
        {"公司退费", "3"}, {"费用支付", "4"}, {"佣金", "5"},
    };
    for (const auto &[col, v] : amounts) type(rowOf(t, col).amount, s(v));
}

TEST(AccountsTab, AuditStateNeedsAllSevenChecks)
{
    // Only the motor and non-motor kinds run this loop.
    for (Kind k : {Kind::Motor, Kind::NonMotor}) {
        SCOPED_TRACE(kindName(k));
        AccountsTab t(settingsOf(k));
        fillAudited(t);
        EXPECT_TRUE(t.allChecksTicked());
        EXPECT_EQ(t.auditState(), s("已审核"));
        for (int i = 0; i < AccountsTab::kAutoRows; ++i) {
            const AccountsTab::Row &r = t.autoRow(i);
            SCOPED_TRACE(r.amountColumn.toStdString());
            // Restoring the previous text re-ticks the box through the same amount reaction.
            const QString kept = r.amount->plainText();
            type(r.amount, s("1.23"));
            EXPECT_FALSE(t.allChecksTicked());
            EXPECT_EQ(t.auditState(), s("未审核"));
            type(r.amount, kept);
            EXPECT_EQ(t.auditState(), s("已审核"));
        }
    }
}

// ---------------------------------------------------------------- clearing

TEST(AccountsTab, ClearingEmptiesTheSplitAndSettlementsPerSettings)
{
    for (Kind k : {Kind::Motor, Kind::Marine, Kind::NonMotor}) {
        SCOPED_TRACE(kindName(k));
        AccountsTab t(settingsOf(k));
        DateEdit policyDate;
        policyDate.setDate(QDate(2024, 3, 15));
        // The non-motor issue date comes from the policy page through setIssueDateSource, and
        // typing into it is undone; the other kinds set their own. The later check expects this
        // date to survive clear().
        if (k == Kind::NonMotor) t.setIssueDateSource(&policyDate);
        else t.issueDate()->setDate(QDate(2024, 3, 15));
        fillAudited(t);
        for (int i = 0; i < t.rowCount(); ++i) {
            t.row(i).way->setCurrentIndex(2);
            t.row(i).date->setDate(QDate(2024, 4, 1));
            t.row(i).manual->setChecked(true);
        }
        t.profit()->setText(s("120"));
        ASSERT_TRUE(t.allChecksTicked());

        t.clear();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(t.ratio(i)->text(), QString());
            EXPECT_EQ(plain(t.derived(i)), QString());
        }
        for (int i = 0; i < t.rowCount(); ++i) {
            const AccountsTab::Row &r = t.row(i);
            SCOPED_TRACE(r.amountColumn.toStdString());
            EXPECT_EQ(plain(r.amount), QString());
            EXPECT_EQ(r.way->text(), QString());
            EXPECT_TRUE(r.date->isEmpty());
            EXPECT_FALSE(r.manual->isChecked());
            if (r.automatic) {
                EXPECT_FALSE(r.automatic->isChecked());
            }
        }
        EXPECT_EQ(t.auditState(), s("未审核"));
        // The premium is the editor's to clear; the issue date stays.
        EXPECT_EQ(plain(t.premium()), s("1000"));
        if (k != Kind::Marine) {
            EXPECT_EQ(t.issueDate()->date(), QDate(2024, 3, 15));
        }
        // clear() leaves the profit alone except on the non-motor tab, which empties it.
        EXPECT_EQ(t.profit()->text(), k == Kind::NonMotor ? QString() : s("120"));
    }
}

// ------------------------------------------------------- load and save

struct Column {
    QString name;
    QVariant value;
};

// Settlement values: one row equal to its reference, one not, a typed way
// outside the list, empty and set dates, manual checks on and off.
std::vector<Column> settlementColumns(bool commissionAsText)
{
    std::vector<Column> c;
    // Each settlement row takes four columns: the amount, then 方式, 日期 and 人工审核, each named by
    // appending a suffix to the amount column.
    auto row = [&c](const char *col, QVariant amount, const char *way, const char *date, QVariant manual) {
        const QString n = s(col);
        c.push_back({n, amount});
        c.push_back({n + s("方式"), s(way)});
        c.push_back({n + s("日期"), s(date)});
        c.push_back({n + s("人工审核"), manual});
    };
    // Stored amounts are in units of one ten-thousandth, so 10000000 shows as 1000 and equals the
    // fixture premium. That equality ticks the 实收保费 check on load.
    row("实收保费", qint64(10000000), "现金", "2024-03-16", qint64(1));
    // 999 against 1000 leaves this check unticked. The date is the zero date, which loads as an
    // empty date edit.
    row("公司结费", qint64(9990000), "微信", "1899-12-30", qint64(0));
    row("公司退费", QVariant(), "", "1899-12-30", qint64(0));
    row("按保费计算的公司退费", qint64(1000100), "转账", "2024-04-01", qint64(1));
    row("净保费计算的公司退费", qint64(12300), "支票", "2024-04-02", qint64(0));
    row("费用支付", qint64(30000), "抵转", "2024-04-03", qint64(1));
    row("按保费计算的费用支付", QVariant(), "", "1899-12-30", qint64(0));
    // 80.03 equals the stored fee on the net premium, 800300, so this row loads ticked.
    row("净保费计算的费用支付", qint64(800300), "", "1899-12-30", qint64(0));
    // 50.02 equals the stored 自留 for motor and marine. The non-motor 自留 reloads as 50, so there it
    // loads unticked.
    row("自留1", qint64(500200), "现金", "2024-05-01", qint64(1));
    // The non-motor table keeps the commission as text, the others as units. Both show as 66.6.
    row("佣金", commissionAsText ? QVariant(s("66.6")) : QVariant(qint64(666000)), "现金", "2024-05-02", qint64(0));
    return c;
}

struct Fixture {
    const char *table;
    Kind kind;
    std::vector<Column> columns;
};

std::vector<Fixture> fixtures()
{
    // Stored amounts deliberately differ from what the ratios compute.
    auto split = [](const char *premiumCol, QVariant retained) {
        // The premium column comes first, which the premium test relies on. 7999900 is 799.99,
        // while 80 % of 1000 would be 800.
        return std::vector<Column>{
            {s(premiumCol), qint64(10000000)},
            {s("净保费比例"), s("80")},
            {s("净保费"), qint64(7999900)},
            {s("按保费计算的费用比例"), s("10")},
            {s("按保费计算的费用"), qint64(1000100)},
            {s("自留比例"), s("5")},
            {s("自留"), retained},
            {s("按净保费计算的费用比例"), s("10")},
            {s("按净保费计算的费用"), qint64(800300)},
            {s("利润"), qint64(120)},
        };
    };
    std::vector<Fixture> f;
    f.push_back({"车险投保单", Kind::Motor, split("保险费合计", qint64(500200))});
    f.back().columns.push_back({s("出单日期"), s("2024-03-15")});
    f.push_back({"水险投保单", Kind::Marine, split("保费", qint64(500200))});
    f.push_back({"个贷投保单", Kind::NonMotor, split("保险费", s("12.34"))});
    for (Fixture &x : f) {
        // The commission is kept as text only for the non-motor table.
        auto rows = settlementColumns(x.kind == Kind::NonMotor);
        x.columns.insert(x.columns.end(), rows.begin(), rows.end());
    }
    return f;
}

// Each Db opens its own in-memory connection and creates the schema, so every fixture starts from
// an empty table.
struct Db {
    std::unique_ptr<Connection> conn = Connection::openMemory();
    Db() { createSchema(*conn); }

    void insert(const Fixture &f)
    {
        QStringList cols, marks;
        QVariantList values;
        for (const Column &c : f.columns) {
            cols << quoteIdent(c.name);
            marks << s("?");
            values << c.value;
        }
        // Column and table names are quoted because they are Chinese identifiers. Values are bound
        // to the placeholders in column order.
        conn->exec(s("insert into %1 (%2) values (%3)").arg(quoteIdent(s(f.table)), cols.join(u','), marks.join(u',')),
                   values);
    }

    QString stored(const char *table, const QString &column)
    {
        // The table holds one row, so the scalar reads that row. NULL is rendered as "<null>" so
        // that it can be told apart from an empty text.
        const QVariant v = conn->scalar(s("select %1 from %2").arg(quoteIdent(column), quoteIdent(s(table))));
        return v.isNull() ? s("<null>") : v.toString();
    }
};

QString asStored(const QVariant &v) { return v.isNull() ? s("<null>") : v.toString(); }

TEST(AccountsTab, LoadShowsTheStoredAmountsAndSaveWritesThemBack)
{
    for (const Fixture &f : fixtures()) {
        SCOPED_TRACE(f.table);
        Db db;
        db.insert(f);
        Dataset ds(s("policy"), Statement(s("select * from %1").arg(s(f.table))));
        ds.setConnection(db.conn.get());
        ds.open();
        ASSERT_EQ(ds.recordCount(), 1);

        AccountsTab t(settingsOf(f.kind));
        // Modify mode is set before the load, in the order the editor uses.
        t.setModifyMode(true);
        t.load(ds);

        EXPECT_EQ(plain(t.premium()), s("1000"));
        EXPECT_EQ(plain(t.derived(0)), s("799.99"));  // not 800: the stored amount comes after its ratio
        EXPECT_EQ(plain(t.derived(1)), s("100.01"));
        EXPECT_EQ(plain(t.derived(3)), s("80.03"));
        // The non-motor table loads 自留 before its ratio, whose reaction wins.
        EXPECT_EQ(plain(t.derived(2)), f.kind == Kind::NonMotor ? s("50") : s("50.02"));
        EXPECT_EQ(t.ratio(2)->text(), s("5"));
        EXPECT_EQ(plain(rowOf(t, "佣金").amount), s("66.6"));
        EXPECT_EQ(rowOf(t, "公司结费").way->text(), s("微信"));
        EXPECT_EQ(rowOf(t, "实收保费").date->date(), QDate(2024, 3, 16));
        EXPECT_TRUE(rowOf(t, "公司结费").date->isEmpty());
        EXPECT_TRUE(rowOf(t, "实收保费").manual->isChecked());
        EXPECT_EQ(t.profit()->text(), s("120"));
        if (f.kind == Kind::Motor) {
            EXPECT_EQ(t.issueDate()->date(), QDate(2024, 3, 15));
        }
        // The amounts' reactions set the checks while loading.
        EXPECT_TRUE(rowOf(t, "实收保费").automatic->isChecked());
        EXPECT_FALSE(rowOf(t, "公司结费").automatic->isChecked());
        EXPECT_TRUE(rowOf(t, "按保费计算的公司退费").automatic->isChecked());
        EXPECT_TRUE(rowOf(t, "净保费计算的费用支付").automatic->isChecked());
        EXPECT_EQ(rowOf(t, "自留1").automatic->isChecked(), f.kind != Kind::NonMotor);

        // The save must write every stored value back unchanged, compared as text. The only
        // exception is the non-motor 自留, which the ratio's reaction replaced with 50 during the
        // load.
        ds.edit();
        t.save(ds);
        ds.post();
        for (const Column &c : f.columns) {
            SCOPED_TRACE(c.name.toStdString());
            QString expected = asStored(c.value);
            if (f.kind == Kind::NonMotor && c.name == s("自留")) expected = s("50");
            EXPECT_EQ(db.stored(f.table, c.name), expected);
        }
    }
}

// A load ticks each automatic check by the rule the stored audit state
// follows (two empty amounts are equal), whichever amounts happened to
// change while loading; the audit state a save derives is then the stored one.
TEST(AccountsTab, LoadTicksEachAutomaticCheckByItsRule)
{
    // Each case stores only the chosen columns. Everything else stays NULL, and two empty amounts
    // count as equal.
    struct Case {
        const char *name;
        bool premium;             // 1000 stored as the premium
        bool received, settled;   // 实收保费, 公司结费 equal to it
        bool retained;            // 自留比例 5 and 自留 50, nothing of it settled
        const char *ticks;        // the seven automatic checks in screen order
    };
    // With nothing settled, 1000 against empty fails the first two checks. With nothing at all,
    // every pair is empty and equal. An open retained share, 50 against an empty 自留1, fails the
    // last check.
    const Case cases[] = {
        {"settled, no fees", true, true, true, false, "1111111"},
        {"nothing settled", true, false, false, false, "0011111"},
        {"nothing at all", false, false, false, false, "1111111"},
        {"retained share open", true, true, true, true, "1111110"},
    };
    for (Kind kind : {Kind::Motor, Kind::Marine, Kind::NonMotor}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(kindName(kind)) + ": " + c.name);
            const char *table = kind == Kind::Motor ? "车险投保单" : kind == Kind::Marine ? "水险投保单" : "个贷投保单";
            const QVariant premium = c.premium ? QVariant(qint64(10000000)) : QVariant();
            // The premium column is taken from the settings, because it differs per table.
            Fixture f{table, kind, {{settingsOf(kind).premiumColumn, premium}}};
            if (c.received) f.columns.push_back({s("实收保费"), premium});
            if (c.settled) f.columns.push_back({s("公司结费"), premium});
            if (c.retained) {
                f.columns.push_back({s("自留比例"), s("5")});
                // 500000 units is 50, the same amount the non-motor table keeps as text.
                f.columns.push_back({s("自留"), kind == Kind::NonMotor ? QVariant(s("50")) : QVariant(qint64(500000))});
            }
            Db db;
            db.insert(f);
            Dataset ds(s("policy"), Statement(s("select * from %1").arg(s(table))));
            ds.setConnection(db.conn.get());
            ds.open();
            AccountsTab t(settingsOf(kind));
            t.setModifyMode(true);
            t.load(ds);
            QString ticks;
            for (int i = 0; i < AccountsTab::kAutoRows; ++i) ticks += t.autoRow(i).automatic->isChecked() ? u'1' : u'0';
            EXPECT_EQ(ticks.toStdString(), c.ticks);
            // The tab reports the audited state only when all seven checks are ticked.
            EXPECT_EQ(t.auditState().toStdString(), (ticks == u"1111111" ? kAudited : kNotAudited).toStdString());
        }
    }
}

// This test does not set modify mode. A motor premium of 2500 is stored as 25000000, while the
// marine and non-motor saves leave the loaded 10000000 in place. The non-motor issue date was
// never stored, and after the save 出单日期 is still NULL.
TEST(AccountsTab, SaveWritesThePremiumOnlyWhereItIsEnteredHere)
{
    for (const Fixture &f : fixtures()) {
        SCOPED_TRACE(f.table);
        Db db;
        db.insert(f);
        Dataset ds(s("policy"), Statement(s("select * from %1").arg(s(f.table))));
        ds.setConnection(db.conn.get());
        ds.open();
        AccountsTab t(settingsOf(f.kind));
        t.load(ds);
        t.premium()->setPlainText(s("2500"));
        if (f.kind == Kind::Motor) t.issueDate()->setDate(QDate(2024, 6, 1));
        ds.edit();
        t.save(ds);
        ds.post();
        // The fixtures put the premium column first.
        const QString premiumCol = f.columns.front().name;
        EXPECT_EQ(db.stored(f.table, premiumCol), f.kind == Kind::Motor ? s("25000000") : s("10000000"));
        if (f.kind != Kind::Marine) {
            EXPECT_EQ(db.stored(f.table, s("出单日期")), f.kind == Kind::Motor ? s("2024-06-01") : s("<null>"));
        }
    }
}

TEST(AccountsTab, ProfitMustBeAWholeNumber)
{
    Db db;
    const Fixture f = fixtures().front();
    db.insert(f);
    Dataset ds(s("policy"), Statement(s("select * from 车险投保单")));
    ds.setConnection(db.conn.get());
    ds.open();
    AccountsTab t(AccountsSettings::motor());
    t.load(ds);
    // This ratio change must stay out of the buffer while the profit is refused.
    type(t.ratio(0), s("50"));
    t.profit()->setText(s("12.5"));
    ds.edit();
    // The failing save throws ValueError naming 利润 before it writes any field.
    try {
        t.save(ds);
        FAIL() << "a profit of 12.5 was accepted";
    } catch (const ValueError &e) {
        EXPECT_TRUE(e.message().contains(s("利润"))) << e.message().toStdString();
    }
    // Nothing reached the buffer.
    EXPECT_EQ(ds.text(s("净保费比例")), s("80"));
    // An empty profit is accepted and stored as NULL, and the pending ratio 50 is then written.
    t.profit()->clear();
    t.save(ds);
    ds.post();
    EXPECT_EQ(db.stored("车险投保单", s("利润")), s("<null>"));
    EXPECT_EQ(db.stored("车险投保单", s("净保费比例")), s("50"));
}

// ------------------------------------------------------------ bounds

// 保险费 99999999999999 with the net ratio and the fee
// ratio on the net premium at 1000 %. No amount wraps around: the premium
// beyond the bound is not taken, the result beyond it is not computed, each
// with a word naming the field, and a save stores nothing until it is put right.
TEST(AccountsTab, AmountsAndResultsBeyondTheBoundAreRefused)
{
    Db db;
    const Fixture f = fixtures().front();
    db.insert(f);
    Dataset ds(s("policy"), Statement(s("select * from 车险投保单")));
    ds.setConnection(db.conn.get());
    ds.open();
    FakeMessages messages;
    AccountsTab t(AccountsSettings::motor());
    t.setMessageService(&messages);
    t.load(ds);
    // Both ratios are typed after the load, replacing the stored 80 and 10. The messages from this
    // typing are then discarded.
    type(t.ratio(0), s("1000"));
    type(t.ratio(3), s("1000"));
    messages.calls.clear();

    // The premium is typed key by key, so every prefix of the fourteen nines is tried in turn.
    t.premium()->selectAll();
    QTest::keyClicks(t.premium(), QLatin1String("99999999999999"));
    EXPECT_EQ(plain(t.premium()), s("999999999999"));
    const QString bound = Money::boundText();
    // At 99,999,999,999 the fee on the net premium (10 × 10 × P) goes beyond
    // the bound first, at 999,999,999,999 the net premium; the next digit
    // makes the premium itself too large.
    EXPECT_EQ(messages.texts(),
              QStringList({s("提示|按净保费计算的费用：计算结果超出允许的金额范围（%1），未能计算。").arg(bound),
                           s("提示|净保费：计算结果超出允许的金额范围（%1），未能计算。").arg(bound),
                           s("提示|保险费：“9999999999999”超出允许的金额范围（%1），未被接受。").arg(bound),
                           s("提示|保险费：“9999999999999”超出允许的金额范围（%1），未被接受。").arg(bound)}));
    // This is 10 × 99999999999, computed while the premium had eleven nines.
    EXPECT_EQ(plain(t.derived(0)), s("999999999990"));  // the last net premium that could be computed
    EXPECT_EQ(plain(t.derived(1)), s("99999999999.9"));  // 10 % of the premium is an amount

    const QStringList columns = {s("保险费合计"), s("净保费"), s("按保费计算的费用"), s("按净保费计算的费用"),
                                 s("净保费比例")};
    auto stored = [&] {
        QStringList out;
        for (const QString &c : columns) out << db.stored("车险投保单", c);
        return out;
    };
    const QStringList before = stored();
    ds.edit();
    // The overflowing split makes the save throw. The post that follows writes nothing, so the
    // stored columns stay as they were.
    try {
        t.save(ds);
        ADD_FAILURE() << "an overflowing split was saved";
    } catch (const ValueError &e) {
        EXPECT_EQ(e.message(), s("净保费：计算结果超出允许的金额范围（%1），无法保存。").arg(bound));
    }
    ds.post();
    EXPECT_EQ(stored(), before);

    // Put right, the split is exact at the top of the range.
    type(t.ratio(0), s("10"));
    EXPECT_EQ(plain(t.derived(0)), s("99999999999.9"));
    EXPECT_EQ(plain(t.derived(3)), s("999999999999"));
    ds.edit();
    t.save(ds);
    ds.post();
    // In units, the premium 999999999999 is 9999999999990000, and the net premium 99999999999.9 is
    // 999999999999000.
    EXPECT_EQ(stored(), QStringList({s("9999999999990000"), s("999999999999000"), s("999999999999000"),
                                     s("9999999999990000"), s("10")}));
}

// The non-motor tab says nothing when a result goes beyond the bound, but
// its save still refuses until the formula applies again.
TEST(AccountsTab, QuietOverflowStillRefusesTheSave)
{
    Db db;
    db.insert(fixtures().back());
    Dataset ds(s("policy"), Statement(s("select * from 个贷投保单")));
    ds.setConnection(db.conn.get());
    ds.open();
    FakeMessages messages;
    AccountsTab t(AccountsSettings::nonMotor());
    t.setMessageService(&messages);
    t.load(ds);
    messages.calls.clear();
    // The last fixture is the non-motor one. 1000 % of 999999999999 overflows, and no message is
    // shown.
    type(t.premium(), s("999999999999"));
    type(t.ratio(0), s("1000"));
    EXPECT_EQ(messages.texts(), QStringList());
    ds.edit();
    EXPECT_THROW(t.save(ds), ValueError);
    type(t.ratio(0), s("10"));
    EXPECT_NO_THROW(t.save(ds));
    ds.post();
    EXPECT_EQ(db.stored("个贷投保单", s("净保费")), s("999999999999000"));
}

// Typed amounts are rounded once, from the exact decimal, to two decimals,
// whether the column keeps units or text (the non-motor commission).
TEST(AccountsTab, TypedAmountsRoundOnceWhereverTheyAreKept)
{
    // Each case gives the text typed, then the expected stored value in units and as text.
    struct Case { const char *typed, *units, *text; };
    // One rounding from the exact decimal keeps 1.004999 at 1.00, where rounding first to three
    // places would reach 1.01. 2.675 reaches 2.68, halves go away from zero, and 0.00495 rounds to
    // 0.00, which is stored as NULL or empty text.
    const Case cases[] = {
        {"0.00495", "<null>", ""},
        {"1.004999", "10000", "1"},
        {"0.005", "100", "0.01"},
        {"-0.005", "-100", "-0.01"},
        {"-1.004999", "-10000", "-1"},
        {"2.675", "26800", "2.68"},
        {"12.345678", "123500", "12.35"},
        {"1,234.565", "12345700", "1234.57"},
    };
    const auto all = fixtures();
    // These are the motor fixture, which keeps the commission in units, and the non-motor fixture,
    // which keeps it as text.
    for (const Fixture *f : {&all[0], &all[2]}) {
        Db db;
        db.insert(*f);
        Dataset ds(s("policy"), Statement(s("select * from %1").arg(s(f->table))));
        ds.setConnection(db.conn.get());
        ds.open();
        AccountsTab t(settingsOf(f->kind));
        t.setModifyMode(true);
        t.load(ds);
        // All cases retype and save the same commission on one tab, in order.
        for (const Case &c : cases) {
            type(rowOf(t, "佣金").amount, s(c.typed));
            ds.edit();
            t.save(ds);
            ds.post();
            EXPECT_EQ(db.stored(f->table, s("佣金")), s(f->kind == Kind::NonMotor ? c.text : c.units))
                << f->table << " " << c.typed;
        }
    }
}

// ------------------------------------------------------------ modes

TEST(AccountsTab, WayBoxesAreListOnlyOnlyForNewMotorPolicies)
{
    struct Case {
        Kind kind;
        bool modify;
        bool listOnly;
    };
    const Case cases[] = {{Kind::Motor, false, true},   {Kind::Motor, true, false},  {Kind::Marine, false, false},
                          {Kind::Marine, true, false},  {Kind::NonMotor, false, false}, {Kind::NonMotor, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(kindName(c.kind)) + (c.modify ? " modify" : " new"));
        AccountsTab t(settingsOf(c.kind));
        t.setModifyMode(c.modify);
        for (int i = 0; i < t.rowCount(); ++i) {
            ComboField *way = t.row(i).way;
            EXPECT_EQ(way->isListOnly(), c.listOnly);
            // Every way box offers five items, whatever the mode.
            EXPECT_EQ(way->count(), 5);
        }
        ComboField *way = t.row(0).way;
        way->setText(s("微信"));
        // A list-only box refuses 微信 and empties itself, while 转账 is taken in every mode.
        EXPECT_EQ(way->text(), c.listOnly ? QString() : s("微信"));
        way->setText(s("转账"));
        EXPECT_EQ(way->text(), s("转账"));
    }
}

TEST(AccountsTab, InputsEnableTogetherButTheMarinePremiumStaysACopy)
{
    AccountsTab motor(AccountsSettings::motor()), marine(AccountsSettings::marine());
    for (AccountsTab *t : {&motor, &marine}) {
        // The marine premium stays disabled even after the inputs are enabled again.
        t->setInputsEnabled(false);
        EXPECT_FALSE(t->premium()->isEnabled());
        EXPECT_FALSE(t->ratio(2)->isEnabled());
        EXPECT_FALSE(t->row(9).date->isEnabled());
        EXPECT_FALSE(t->profit()->isEnabled());
        t->setInputsEnabled(true);
        EXPECT_TRUE(t->ratio(2)->isEnabled());
        EXPECT_TRUE(t->row(9).way->isEnabled());
        EXPECT_TRUE(t->row(0).automatic->isEnabled());
    }
    EXPECT_TRUE(motor.premium()->isEnabled());
    EXPECT_FALSE(marine.premium()->isEnabled());
}

TEST(AccountsTab, EnterOrderRunsThroughTheSplitAndEachRow)
{
    QStringList tail;
    for (int i = 1; i <= 4; ++i) tail << s("edRatio%1").arg(i) << s("edDerived%1").arg(i);
    for (const char *col : {"实收保费", "公司结费", "公司退费", "按保费计算的公司退费", "净保费计算的公司退费", "费用支付",
                            "按保费计算的费用支付", "净保费计算的费用支付", "自留1", "佣金"})
        tail << s("edAmount_") + s(col) << s("cbWay_") + s(col) << s("edDate_") + s(col);
    for (Kind k : {Kind::Motor, Kind::Marine, Kind::NonMotor}) {
        SCOPED_TRACE(kindName(k));
        AccountsTab t(settingsOf(k));
        QStringList names;
        for (QWidget *w : t.enterOrder()) names << w->objectName();
        // Only the motor order starts with the premium and the issue date. After that, each kind
        // runs through ratio and derived in turn, then amount, way and date for each row.
        const QStringList expected =
            k == Kind::Motor ? QStringList{s("edPremium"), s("edIssueDate")} + tail : tail;
        EXPECT_EQ(names, expected);
    }

    // Walking it by keyboard, read-only amounts and the way boxes included.
    AccountsTab t(AccountsSettings::motor());
    // The chain moves focus along the order on Return. The window must be active for key presses
    // to reach the focused field.
    EnterChain chain;
    chain.addSequence(t.enterOrder());
    t.resize(1000, 640);
    t.show();
    t.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t));
    t.ratio(2)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Return lands on the derived amount even though that amount is read-only.
    EXPECT_EQ(QApplication::focusWidget(), t.derived(2));
    rowOf(t, "公司结费").amount->setFocus();
    // Three presses go through 公司结费's way and date boxes and then on to the next row's amount.
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), rowOf(t, "公司退费").amount);
}

// -------------------------------------------------------------- mirrors

TEST(AccountsTab, NonMotorMirrorsThePolicyPage)
{
    AccountsTab t(AccountsSettings::nonMotor());
    AmountEdit policyPremium;
    DateEdit policyDate;
    policyDate.setDate(QDate(2024, 3, 15));
    // The premium is mirrored both ways, but the issue date only from the policy page.
    t.setPremiumSource(&policyPremium);
    t.setIssueDateSource(&policyDate);
    EXPECT_EQ(t.issueDate()->date(), QDate(2024, 3, 15));

    type(t.ratio(0), s("80"));
    type(t.ratio(3), s("10"));
    QSignalSpy spy(&t, &AccountsTab::premiumChanged);
    type(&policyPremium, s("100"));
    EXPECT_EQ(plain(t.premium()), s("100"));
    EXPECT_EQ(plain(t.derived(0)), s("80"));
    type(t.premium(), s("200"));
    EXPECT_EQ(plain(&policyPremium), s("200"));
    EXPECT_EQ(plain(t.derived(0)), s("160"));
    ASSERT_FALSE(spy.isEmpty());
    // The signal carries the premium as Money, here 200 whole.
    EXPECT_EQ(spy.last().at(0).value<Money>(), Money::fromWhole(200));
    // The copy back must not disturb a half-typed decimal.
    type(&policyPremium, s("100.5"));
    // While 100.5 is typed, the copy back must not rewrite the text at the "100." prefix.
    EXPECT_EQ(plain(t.premium()), s("100.5"));

    policyDate.setDate(QDate(2024, 5, 1));
    EXPECT_EQ(t.issueDate()->date(), QDate(2024, 5, 1));
    t.issueDate()->selectAll();
    // The mirrored date restores itself, and the policy page's date is left unchanged.
    QTest::keyClicks(t.issueDate(), QLatin1String("2023-01-02"));  // typing here is undone at once
    EXPECT_EQ(t.issueDate()->text(), s("2024-05-01"));
    EXPECT_EQ(policyDate.date(), QDate(2024, 5, 1));
}

TEST(AccountsTab, MarineCopiesTheFirstTabsPremium)
{
    AccountsTab t(AccountsSettings::marine());
    AmountEdit firstTab;
    t.setPremiumSource(&firstTab);
    type(t.ratio(0), s("80"));
    type(t.ratio(3), s("10"));
    // The copied premium of 5000 at 80 % gives a net premium of 4000.
    type(&firstTab, s("5000"));
    EXPECT_EQ(plain(t.premium()), s("5000"));
    EXPECT_EQ(plain(t.derived(0)), s("4000"));
}

} // namespace
