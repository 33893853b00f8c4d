// The policy query: its criteria against a small fixture of each kind, the
// statements it builds, its enable, clear and reset rules, and the commands
// on its result.
#include "customers/session_fixture.h"
#include "query_data.h"
#include "datagrid.h"
#include "fields.h"
#include "frmquery.h"
#include "policyopeners.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tolvaris;
using namespace tolvaris::testing;

namespace {

// The policies of query_data.h in a file; the query window on them.
class QueryFixture : public SessionFixture {
public:
    // The fixture policies are inserted here, before any window exists, while open() is separate
    // so that a test can set state, such as IsOrdinaryUser, before the window loads its first
    // rows.
    QueryFixture() : SessionFixture(QStringLiteral("alice"), false) { addQueryPolicies(db()); }

    void open()
    {
        // Each call builds a new window on the same session, and assigning it destroys the
        // previous one.
        query = std::make_unique<TFrmQuery>(ctx);
        // Showing the window lets the focus checks hold; the tests that check focus also activate
        // it.
        query->show();
    }

    // These are the session's shared datasets, one per kind; the window fills them, so the tests
    // read results from them rather than from the grids.
    Dataset &nonMotor() { return session.dm().AdoGedai; }
    Dataset &motor() { return session.dm().AdoChexian; }
    Dataset &marine() { return session.dm().AdoShuixian; }

    // The policy numbers a dataset holds, sorted ("-" when it is closed).
    static QString numbers(const Dataset &ds)
    {
        // A closed dataset gives "-", while an open dataset without rows gives an empty string;
        // ShowAll's setup expects the empty string and the file-replaced test expects "-".
        if (!ds.isActive()) return QStringLiteral("-");
        // datasetColumn joins the values with '|'; skipping empty parts makes an open but empty
        // result an empty list rather than one blank number.
        QStringList out = datasetColumn(ds, "保单号").split(QLatin1Char('|'), Qt::SkipEmptyParts);
        // The sort ignores case, so the fixture's lowercase "sa002" falls between SA001 and SA003,
        // as the reset and show-all tests expect.
        std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        return out.join(QLatin1Char(' '));
    }

    // Ticks a criterion and types its value(s) as the user would leave them.
    void tick(const char *key, const char *text = "", const char *to = "")
    {
        const QString k = QString::fromLatin1(key);
        // The box is ticked before anything is typed, because ticking is what enables the field
        // and unticking empties it.
        query->box(k)->setChecked(true);
        setValue(query->field(k), u8(text));
        // Only a range has a second field, since field(k, true) is null for every other kind of
        // criterion, so "to" is ignored elsewhere.
        if (QWidget *second = query->field(k, true)) setValue(second, u8(to));
    }
    static void setValue(QWidget *w, const QString &text)
    {
        // The widget's type picks the setter; a widget of any other type is left as it is.
        if (auto *d = qobject_cast<DateEdit *>(w)) d->setText(text);
        else if (auto *c = qobject_cast<ComboField *>(w)) c->setText(text);
        else if (auto *e = qobject_cast<QLineEdit *>(w)) e->setText(text);
    }
    // What a field holds: a date as yyyy-MM-dd, a list's or an edit's text.
    static QString valueIn(QWidget *w)
    {
        // A date is read through dateText; any widget that is neither a DateEdit nor a ComboField
        // is taken to be a QLineEdit.
        if (auto *d = qobject_cast<DateEdit *>(w)) return d->dateText();
        if (auto *c = qobject_cast<ComboField *>(w)) return c->text();
        return static_cast<QLineEdit *>(w)->text();
    }
    void chooseKind(int index)
    {
        // The Kind box is ticked first and then the index is set; the tests pass the Motor,
        // NonMotor and Marine constants as the index, and index 0 means no kind.
        query->box(QStringLiteral("Kind"))->setChecked(true);
        query->cbKind->setCurrentIndex(index);
    }
    // Every criterion unticked and empty, the four ranges too.
    void untickAll()
    {
        // ResetClick alone keeps the four ranges ticked with their dates, so the loop that follows
        // is what unticks, and thereby empties, them.
        query->ResetClick();
        for (const QueryCriterion &q : queryCriteria()) query->box(q.key)->setChecked(false);
    }
    // This assumes the stack's current page is a DataGrid, which holds for the policy grids the
    // tests bring into view.
    DataGrid *gridOnView() const { return static_cast<DataGrid *>(query->stack()->currentWidget()); }

    std::unique_ptr<TFrmQuery> query;
};

} // namespace

TEST(PolicyQuery, CriteriaFindTheirPoliciesPerKind)
{
    QueryFixture f;
    f.open();
    for (const QueryCase &c : queryCases()) {
        // The trace names the kind, then each tick as key=text or key=text..to, so a failing case
        // can be found among queryCases().
        std::string trace = std::to_string(c.kind);
        for (const Tick &t : c.ticks) trace += std::string(" ") + t.key + "=" + t.text + (t.to ? std::string("..") + t.to : "");
        SCOPED_TRACE(trace + (c.fuzzy ? " 模糊" : "") + (c.own ? " (ordinary)" : ""));
        // Every case starts from empty criteria, so ticks from the previous case cannot narrow
        // this one.
        f.untickAll();
        // The user's rights are set before the query runs, because the statement is built at the
        // click.
        f.state.IsOrdinaryUser = c.own;
        for (const Tick &t : c.ticks) f.tick(t.key, t.text, t.to ? t.to : "");
        f.query->chkFuzzy->setChecked(c.fuzzy);
        f.chooseKind(c.kind);
        f.query->btnQuery->click();
        EXPECT_EQ(f.messages(), QStringList());
        // The chosen kind decides which shared dataset holds the result.
        const Dataset &ds = c.kind == Motor ? f.motor() : c.kind == NonMotor ? f.nonMotor() : f.marine();
        EXPECT_EQ(QueryFixture::numbers(ds), u8(c.found));
        // The grid brought into view must be bound to that same dataset.
        EXPECT_EQ(f.gridOnView()->gridModel()->dataset(), &ds);
    }
}

TEST(PolicyQuery, ConditionsJoinInTheirOrderAfterTheRights)
{
    QueryInputs all;
    for (const QueryCriterion &q : queryCriteria()) {
        QString text = QStringLiteral("x");
        // Dates and ranges get a valid date, premium keys an amount, pick lists their second item,
        // and every other key the text "x", so that each criterion adds its condition.
        if (q.field == QueryField::Date || q.field == QueryField::Range) text = QStringLiteral("2024-01-02");
        else if (q.key.contains(QStringLiteral("Premium"))) text = QStringLiteral("12.5");
        else if (q.field == QueryField::PickList) text = q.items.at(1);
        // Every key gets the same range end, 2024-02-03, which only the ranges use.
        all.insert(q.key, {text, QStringLiteral("2024-02-03"), true});
    }
    AppState ordinary, advanced;
    // The ordinary state's statements must start with 用户=?, and the advanced state's must not.
    ordinary.logIn(u8("张三"), QStringLiteral("0"));
    advanced.logIn(u8("老板"), QStringLiteral("1"));
    const QString between = u8(" between ? and ?");
    struct Case {
        QString table;
        QString conditions;
    };
    const Case cases[] = {
        {kNonMotorTable,
         u8("被保险人 like ? escape '\\' and 保单号 like ? escape '\\' and 保险费=? and 费用比例=? and 净保费=? and "
            "保险住房详细地址 like ? escape '\\' and 贷款银行 like ? escape '\\' and 审核=? and 业务来源 like ? escape '\\' and "
            "实收保费<>0 and 公司结费<>0 and 公司退费<>0 and 费用支付<>0 and 保险期限=? and 实收保费日期=? and 公司结费日期=? "
            "and 公司退费日期=? and 费用支付日期=? and 出单日期") + between + u8(" and 实收保费日期") + between
             + u8(" and 公司结费日期") + between + u8(" and 费用支付日期") + between + u8(" and 公司退费日期") + between},
        {kMotorTable,
         u8("被保险人 like ? escape '\\' and 保单号=? and 保险费合计=? and 费用比例=? and 净保费=? and 审核=? and "
            "业务来源 like ? escape '\\' and 实收保费<>0 and 公司结费<>0 and 公司退费<>0 and 费用支付<>0 and 保险起期=? and "
            "实收保费日期=? and 公司结费日期=? and 公司退费日期=? and 费用支付日期=? and 出单日期") + between
             + u8(" and 车架号=? and 牌照号码 like ? escape '\\' and 发动机号=? and 车辆种类=? and 实收保费日期") + between
             + u8(" and 公司结费日期") + between + u8(" and 费用支付日期") + between + u8(" and 公司退费日期") + between},
        {kMarineTable,
         u8("被保险人 like ? escape '\\' and 保单号=? and 保费=? and 费用比例=? and 净保费=? and 审核=? and "
            "业务来源 like ? escape '\\' and 实收保费<>0 and 公司结费<>0 and 公司退费<>0 and 费用支付<>0 and "
            "实收保费日期=? and 公司结费日期=? and 公司退费日期=? and 费用支付日期=? and 出单日期") + between
             + u8(" and 实收保费日期") + between + u8(" and 公司结费日期") + between + u8(" and 费用支付日期") + between
             + u8(" and 公司退费日期") + between},
    };
    // Every column quoted as the schema creates it; the rows in stored order.
    const auto quoted = [](QString t) {
        // Each run of non-ASCII characters is wrapped in double quotes, so 被保险人 like ? becomes
        // "被保险人" like ?; the table name is added outside this call and stays bare, as the two
        // statements at the end show.
        return t.replace(QRegularExpression(QStringLiteral("([^\\x{0}-\\x{7f}]+)")), QStringLiteral("\"\\1\""));
    };
    const QString order = QStringLiteral(" order by \"id\"");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        // For the ordinary user the rights come first, so the user's name is parameter 0.
        const Statement mine = queryStatement(c.table, ordinary, all);
        EXPECT_EQ(mine.text.toStdString(),
                  (u8("select * from ") + c.table + quoted(u8(" where 用户=? and ") + c.conditions) + order).toStdString());
        EXPECT_EQ(mine.params.value(0), QVariant(u8("张三")));
        const Statement everyone = queryStatement(c.table, advanced, all);
        EXPECT_EQ(everyone.text.toStdString(),
                  (u8("select * from ") + c.table + quoted(u8(" where ") + c.conditions) + order).toStdString());
        // The advanced statement lacks only that one parameter; every criterion's parameters are
        // the same.
        EXPECT_EQ(everyone.params.size() + 1, mine.params.size());
    }
    // Without criteria only the rights remain.
    EXPECT_EQ(queryStatement(kMotorTable, ordinary, {}),
              Statement(u8(R"(select * from 车险投保单 where "用户"=? order by "id")"), {u8("张三")}));
    // An advanced user without criteria gets every row, so the statement has no where clause and
    // no parameters.
    EXPECT_EQ(queryStatement(kMotorTable, advanced, {}), Statement(u8(R"(select * from 车险投保单 order by "id")")));
}

TEST(PolicyQuery, OpensOnTheAuditedPoliciesWithTheUsersLists)
{
    struct Case {
        bool ordinary;
        const char *nonMotor, *motor, *marine, *customers;
    };
    const Case cases[] = {
        {false, "GA001 GA003 GA004", "CA001 CA003 CA004", "SA001 SA003", "select * from khgx"},
        {true, "GA001 GA004", "CA001 CA004", "SA001", R"(select * from khgx where "用户"=? order by "ID")"},
    };
    // Each case builds its own fixture, because the lists and rows load when the window opens.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ordinary ? "ordinary" : "advanced");
        QueryFixture f;
        // The rights are set before open(), since opening is what loads the audited policies; an
        // ordinary user sees only their own.
        f.state.IsOrdinaryUser = c.ordinary;
        f.open();
        EXPECT_EQ(f.query->windowTitle(), u8("保单查询"));
        EXPECT_EQ(QueryFixture::numbers(f.nonMotor()), u8(c.nonMotor));
        EXPECT_EQ(QueryFixture::numbers(f.motor()), u8(c.motor));
        EXPECT_EQ(QueryFixture::numbers(f.marine()), u8(c.marine));
        // An advanced user's customer rows are left as they were.
        EXPECT_EQ(f.session.dm().ADOQuery1.statement().text, u8(c.customers));
        // The window opens with the marine grid on view.
        EXPECT_EQ(f.query->stack()->currentWidget(), f.query->gridMarine);
        struct List { const char *key, *items; };
        // Each pick list holds the user's entries and starts with no text chosen.
        for (const List &l : {List{"Source", "直销|电话"}, List{"LoanBank", "工商银行"}, List{"Subject", "住宅"}}) {
            auto *box = static_cast<ComboField *>(f.query->field(QString::fromLatin1(l.key)));
            QStringList items;
            for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
            EXPECT_EQ(items.join(QLatin1Char('|')), u8(l.items)) << l.key;
            EXPECT_EQ(box->text(), QString()) << l.key;
        }
    }
}

TEST(PolicyQuery, TickingEnablesAndUntickingClears)
{
    QueryFixture f;
    f.open();
    // The window is activated so that focus can land in its fields; hasFocus would fail on an
    // inactive window.
    f.query->activateWindow();
    QApplication::setActiveWindow(f.query.get());
    for (const QueryCriterion &q : queryCriteria()) {
        SCOPED_TRACE(q.key.toStdString());
        QCheckBox *box = f.query->box(q.key);
        QWidget *first = f.query->field(q.key), *second = f.query->field(q.key, true);
        ASSERT_NE(first, nullptr);
        // Only ranges have a second field.
        EXPECT_EQ(second != nullptr, q.field == QueryField::Range);
        EXPECT_FALSE(first->isEnabled());
        box->setChecked(true);
        EXPECT_TRUE(first->isEnabled());
        if (second) {
            EXPECT_TRUE(second->isEnabled());
        }
        // Ticking a criterion also moves the focus into its first field.
        EXPECT_TRUE(first->hasFocus());

        const bool isDate = qobject_cast<DateEdit *>(first) != nullptr;
        // The value is chosen by widget type: a date for date edits, the last item for pick lists,
        // and otherwise free text.
        const QString value = isDate ? QStringLiteral("2024-05-06")
                              : q.items.isEmpty() ? u8("值")
                                                  : q.items.last();
        QueryFixture::setValue(first, value);
        if (second) QueryFixture::setValue(second, value);
        box->setChecked(false);
        EXPECT_FALSE(first->isEnabled());
        if (second) {
            EXPECT_FALSE(second->isEnabled());
        }
        // 保险起期 keeps its date, disabled; every other field is emptied.
        const QString kept = q.key == QLatin1String("StartDate") ? value : QString();
        EXPECT_EQ(QueryFixture::valueIn(first), kept);
        if (second) {
            EXPECT_EQ(QueryFixture::valueIn(second), QString());
        }
        // A list-only combo returns to its first item rather than to an empty entry.
        if (auto *c = qobject_cast<ComboField *>(first); c && c->isListOnly()) {
            EXPECT_EQ(c->currentIndex(), 0);
        }
    }
    // Enter in a range's first date moves to its second.
    f.tick("ReceivedRange");
    // Enter in a range's first date moves the focus to its second date.
    QTest::keyClick(f.query->field(QStringLiteral("ReceivedRange")), Qt::Key_Return);
    EXPECT_TRUE(f.query->field(QStringLiteral("ReceivedRange"), true)->hasFocus());
}

TEST(PolicyQuery, TheKindMustBeChosen)
{
    QueryFixture f;
    f.open();
    f.query->activateWindow();
    QApplication::setActiveWindow(f.query.get());
    const Statement before = f.motor().statement();
    f.tick("Insured", "张三");
    f.query->btnQuery->click();
    // A query without a kind is refused with an information message, and the Kind box is ticked
    // and focused so the user can choose one.
    EXPECT_EQ(f.messages(), QStringList{u8("提示|提示：请先选择险种！")});
    EXPECT_EQ(f.fake.messages.calls.at(0).kind, ServiceCall::Kind::Information);
    EXPECT_TRUE(f.query->box(QStringLiteral("Kind"))->isChecked());
    EXPECT_TRUE(f.query->cbKind->isEnabled());
    EXPECT_TRUE(f.query->cbKind->hasFocus());
    // Ticked without a kind: nothing happens.
    f.query->btnQuery->click();
    EXPECT_EQ(f.messages().size(), 1);
    EXPECT_EQ(f.motor().statement(), before);
    EXPECT_EQ(f.query->stack()->currentWidget(), f.query->gridMarine);
}

TEST(PolicyQuery, AValueThatIsNoAmountOrDateIsRefusedAndTheResultStays)
{
    struct Case {
        const char *key, *text, *message;
    };
    const Case cases[] = {
        {"Premium", "abc", "保险费：“abc”不是有效的金额，无法查询。"},
        {"Premium", "1.2.3", "保险费：“1.2.3”不是有效的金额，无法查询。"},
        {"NetPremium", "十元", "净保费：“十元”不是有效的金额，无法查询。"},
        {"ReceivedDate", "2024-13-45", "收款日期：“2024-13-45”不是有效的日期，无法查询。"},
        {"IssuedRange", "2024-02-30", "出单日期按时间段：“2024-02-30”不是有效的日期，无法查询。"},
    };
    QueryFixture f;
    f.open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key + std::string(" ") + c.text);
        f.untickAll();
        // A valid motor query runs first, so a refused query can be shown to leave its rows and
        // statement untouched.
        f.tick("VehicleKind", "企业车辆");
        f.chooseKind(Motor);
        f.query->btnQuery->click();
        ASSERT_EQ(QueryFixture::numbers(f.motor()), u8("CA003 CA004"));
        const Statement shown = f.motor().statement();
        // The marine page is brought to view so that a refusal can be seen not to switch the grid.
        f.query->showPage(f.query->pageOf(kKindMarine));
        // Only the message of the bad value is then counted.
        f.fake.messages.calls.clear();

        // The range end 2024-03-01 is used only by IssuedRange; its bad first date is what gets
        // refused.
        f.tick(c.key, c.text, "2024-03-01");
        f.query->btnQuery->click();
        ASSERT_EQ(f.fake.messages.calls.size(), 1u);
        EXPECT_EQ(f.fake.messages.calls[0].title, u8("提示"));
        EXPECT_EQ(f.fake.messages.calls[0].text, u8(c.message));
        // A refused query must not rerun or replace the motor statement.
        EXPECT_EQ(f.motor().statement(), shown);
        EXPECT_EQ(QueryFixture::numbers(f.motor()), u8("CA003 CA004"));
        EXPECT_EQ(f.query->stack()->currentWidget(), f.query->gridMarine);
    }
}

TEST(PolicyQuery, ResetKeepsTheFourRangesAndTheMarineRows)
{
    QueryFixture f;
    f.open();
    for (const QueryCriterion &q : queryCriteria()) {
        if (q.field == QueryField::Kind) continue;
        // Dates and ranges get 2024-01-01, text fields "x", and pick lists an empty text before
        // index 1 is chosen below; each range also gets the end 2024-12-31.
        f.tick(q.key.toLatin1().constData(), q.field == QueryField::Date || q.field == QueryField::Range ? "2024-01-01"
                                             : q.items.isEmpty()                                          ? "x"
                                                                                                          : "",
               "2024-12-31");
        if (!q.items.isEmpty()) static_cast<ComboField *>(f.query->field(q.key))->setCurrentIndex(1);
    }
    f.query->chkFuzzy->setChecked(true);
    f.chooseKind(Marine);
    // The marine rows are reloaded with every policy, so that reset can be seen to keep this
    // statement.
    f.marine().reopen(allPoliciesStatement(kMarineTable, f.state));
    const Statement marine = f.marine().statement();

    f.query->btnReset->click();
    for (const QueryCriterion &q : queryCriteria()) {
        SCOPED_TRACE(q.key.toStdString());
        const bool kept = q.key == QLatin1String("ReceivedRange") || q.key == QLatin1String("SettledRange")
                          || q.key == QLatin1String("PaidRange") || q.key == QLatin1String("RefundedRange");
        // The keptByReset flag in the criteria table must mark exactly the four ranges.
        EXPECT_EQ(q.keptByReset, kept);
        EXPECT_EQ(f.query->box(q.key)->isChecked(), kept);
        EXPECT_EQ(f.query->field(q.key)->isEnabled(), kept);
        EXPECT_EQ(QueryFixture::valueIn(f.query->field(q.key)), kept ? u8("2024-01-01") : QString());
        if (kept) {
            EXPECT_EQ(QueryFixture::valueIn(f.query->field(q.key, true)), u8("2024-12-31"));
        }
    }
    EXPECT_FALSE(f.query->chkFuzzy->isChecked());
    EXPECT_EQ(f.query->cbKind->currentIndex(), 0);
    // Reset closes the non-motor and motor datasets and empties the motor grid.
    EXPECT_FALSE(f.nonMotor().isActive());
    EXPECT_FALSE(f.motor().isActive());
    EXPECT_EQ(f.query->gridMotor->gridModel()->rowCount(), 0);
    EXPECT_EQ(f.marine().statement(), marine);
    // The marine rows stay as they were reloaded, lowercase number included.
    EXPECT_EQ(QueryFixture::numbers(f.marine()), u8("SA001 sa002 SA003"));

    // An editor saving into a closed dataset opens it for appending.
    for (Dataset *ds : {&f.nonMotor(), &f.motor()}) {
        // An editor may append to a dataset that reset closed; the row must still reach the file.
        ds->append();
        ds->setText(QStringLiteral("保单号"), QStringLiteral("NEW1"));
        ds->setText(QStringLiteral("用户"), QStringLiteral("alice"));
        ds->post();
    }
    EXPECT_EQ(f.column("select 保单号 from 个贷投保单 where 保单号='NEW1'"), u8("NEW1"));
    EXPECT_EQ(f.column("select 保单号 from 车险投保单 where 保单号='NEW1'"), u8("NEW1"));
}

TEST(PolicyQuery, ShowAllReloadsEveryKindAndKeepsTheGridOnView)
{
    for (const bool ordinary : {false, true}) {
        SCOPED_TRACE(ordinary ? "ordinary" : "advanced");
        QueryFixture f;
        f.open();
        // The rights are set after open() here, since ShowAll reads them at the click.
        f.state.IsOrdinaryUser = ordinary;
        f.chooseKind(NonMotor);
        f.tick("Insured", "没有这个人");
        f.query->btnQuery->click();
        // A query for an insured no one has leaves the non-motor result open but empty.
        ASSERT_EQ(QueryFixture::numbers(f.nonMotor()), QString());
        f.query->btnShowAll->click();
        EXPECT_EQ(QueryFixture::numbers(f.nonMotor()), ordinary ? u8("GA001 GA002 GA004") : u8("GA001 GA002 GA003 GA004"));
        EXPECT_EQ(QueryFixture::numbers(f.motor()), ordinary ? u8("CA001 CA002 CA004") : u8("CA001 CA002 CA003 CA004"));
        EXPECT_EQ(QueryFixture::numbers(f.marine()), ordinary ? u8("SA001 sa002") : u8("SA001 sa002 SA003"));
        // ShowAll reloads every kind but leaves the grid of the last query on view.
        EXPECT_EQ(f.query->stack()->currentWidget(), f.query->gridNonMotor);
    }
}

TEST(PolicyQuery, ModifyOpensEveryKindsRowsInTheirEditors)
{
    QueryFixture f;
    QStringList opened;  // kind: policy number of the current row
    auto recorder = [&](const char *kind, Dataset &ds) {
        // Only the modify opener is given; its check ties the rows it receives to the kind's
        // shared dataset.
        return PolicyOpener{{}, [&opened, kind, &ds](const Context &, QWidget *, Dataset *rows) {
                                // The rows the query shows.
                                EXPECT_EQ(rows, &ds);
                                opened << u8(kind) + u8(":") + ds.text(QStringLiteral("保单号"));
                            }};
    };
    // The overrides are installed before open(), so the window finds them from the start.
    PolicyOpeners::Override motorOpener(Kind::Motor, recorder("motor", f.motor()));
    PolicyOpeners::Override nonMotorOpener(Kind::NonMotor, recorder("non-motor", f.nonMotor()));
    PolicyOpeners::Override marineOpener(Kind::Marine, recorder("marine", f.marine()));
    f.open();

    // The marine grid is on view: a marine policy opens in its editor too.
    f.query->btnModify->click();
    for (const int kind : {Motor, NonMotor}) {
        f.untickAll();
        f.tick("Insured", "张三");
        f.chooseKind(kind);
        f.query->btnQuery->click();
        Dataset &ds = kind == Motor ? f.motor() : f.nonMotor();
        // Moving to the last row makes the opener see that row; for 张三 in motor that is CA003.
        ds.last();
        f.query->btnModify->click();
        // A double-click on a row opens the editor too, so each of these kinds is recorded twice.
        f.gridOnView()->rowDoubleClicked(0);
    }
    // A result without rows opens nothing.
    f.tick("PolicyNo", "NONE");
    f.query->btnQuery->click();
    f.query->btnModify->click();
    EXPECT_EQ(opened, (QStringList{u8("marine:SA001"), u8("motor:CA003"), u8("motor:CA003"), u8("non-motor:GA003"),
                                   u8("non-motor:GA003")}));
    EXPECT_EQ(f.messages(), QStringList());
}

TEST(PolicyQuery, DeleteAsksAndRemovesTheCurrentPolicy)
{
    QueryFixture f;
    f.open();
    f.chooseKind(Motor);
    f.tick("Insured", "张三");
    f.query->btnQuery->click();
    ASSERT_EQ(QueryFixture::numbers(f.motor()), u8("CA001 CA003"));
    // The first row is CA001, the policy that the question names.
    f.motor().first();

    f.state.IsOrdinaryUser = true;
    // An ordinary user is refused before any question is asked.
    f.query->btnDelete->click();
    f.state.IsOrdinaryUser = false;
    // The first question is answered no and the second yes.
    f.fake.messages.answers = {false, true};
    f.query->btnDelete->click();  // cancelled
    EXPECT_EQ(QueryFixture::numbers(f.motor()), u8("CA001 CA003"));
    const QString gone = f.motor().text(QStringLiteral("保单号"));
    f.query->btnDelete->click();
    EXPECT_EQ(QueryFixture::numbers(f.motor()).split(QLatin1Char(' ')).contains(gone), false);
    EXPECT_EQ(f.column("select count(*) from 车险投保单 where 保单号=?", {gone}), QStringLiteral("0"));
    // One of the fixture's four motor policies is gone.
    EXPECT_EQ(f.column("select count(*) from 车险投保单"), QStringLiteral("3"));

    f.tick("PolicyNo", "NONE");
    f.query->btnQuery->click();
    // With no rows left to show, delete reports that there is nothing to delete instead of asking.
    f.query->btnDelete->click();
    // The question names the policy it is about.
    const QString question = u8("删除提示|您确认要删除该条保单记录吗？\r\r提示：该记录删除后将不可恢复"
                                "\r\r保单号：CA001  被保险人：张三");
    EXPECT_EQ(f.messages(), (QStringList{u8("信息|提示：您无权限删除保单信息！"), question, question,
                                        u8("删除提示|提示：暂时无记录可删除！")}));
}

TEST(PolicyQuery, ExportWritesTheGridOnViewWithItsShownColumnsAndFooter)
{
    QueryFixture f;
    f.open();
    f.chooseKind(Motor);
    // With fuzzy matching, "张" matches three insured names.
    f.tick("Insured", "张");
    f.query->chkFuzzy->setChecked(true);
    f.query->btnQuery->click();
    ASSERT_EQ(QueryFixture::numbers(f.motor()), u8("CA001 CA003 CA004"));
    // The footer shows the row count and the premium total.
    EXPECT_EQ(f.query->gridMotor->footerText(QStringLiteral("RecID")), u8("3份"));
    EXPECT_EQ(f.query->gridMotor->footerText(QStringLiteral("保险费合计")), u8("合计：4800.00"));

    // The path is given without an extension; the file is read back below as chaxun.xlsx.
    f.fake.files.savePaths = {f.dir.filePath(QStringLiteral("chaxun"))};
    f.query->btnExport->click();
    ASSERT_EQ(f.fake.files.calls.size(), 1u);
    EXPECT_EQ(QFileInfo(f.fake.files.calls[0].proposedName).fileName(), u8("2024-03-15.xlsx"));
    // The script loads the workbook with openpyxl and prints every row's values as JSON, turning
    // non-JSON cells into strings.
    const char *script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([[c.value for c in r] for r in ws.iter_rows()], ensure_ascii=False, default=str))
)";
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QString::fromUtf8(script), f.dir.filePath(QStringLiteral("chaxun.xlsx"))});
    // The script may wait up to 60 seconds before its result is read.
    ASSERT_TRUE(py.waitForFinished(60000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 5);  // captions, three policies, footer
    QStringList head;
    for (const auto &v : rows[0].toArray()) head << v.toString();
    // Only the grid's shown columns are exported, so 牌照号码, which the motor grid does not show, is
    // absent.
    EXPECT_EQ(head.size(), 31);
    EXPECT_EQ(head.mid(0, 9).join(QLatin1Char('|')), u8("序号|险种|业务来源|车辆种类|保单号|被保险人|联系人|保险费|净保费"));
    EXPECT_FALSE(head.contains(u8("牌照号码")));
    EXPECT_EQ(head.last(), u8("利润"));
    // The footer row holds the count and the sums as numbers.
    EXPECT_EQ(rows[4].toArray().at(0).toDouble(), 3.0);
    EXPECT_EQ(rows[4].toArray().at(7).toDouble(), 4800.0);
}

TEST(PolicyQuery, AfterTheFileIsReplacedEachGridShowsWhatItShowed)
{
    QueryFixture f;
    f.open();
    f.chooseKind(Motor);
    f.tick("Insured", "张三");
    f.query->btnQuery->click();
    // Reset closes the motor dataset before the non-motor query.
    f.query->ResetClick();
    f.chooseKind(NonMotor);
    f.query->btnQuery->click();
    ASSERT_FALSE(f.motor().isActive());
    // A source added behind the window's back must show up after the reload.
    f.exec("insert into ywly (title, 用户) values ('新来源', 'alice')");

    // A restore reconnects the session, which closes every dataset.
    f.session.dm().closeAll();
    // The reload reruns each kind's last query; with the criteria reset, the non-motor query
    // matches every policy.
    f.query->reloadRows();
    EXPECT_EQ(QueryFixture::numbers(f.nonMotor()), u8("GA001 GA002 GA003 GA004"));
    EXPECT_EQ(QueryFixture::numbers(f.motor()), u8("-"));  // "重置" left it closed
    EXPECT_EQ(QueryFixture::numbers(f.marine()), u8("SA001 SA003"));
    // The source list is read again: 直销, 电话 and the new source.
    EXPECT_EQ(static_cast<ComboField *>(f.query->field(QStringLiteral("Source")))->count(), 3);
}
