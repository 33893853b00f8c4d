// The renewal worklist: its three rules on a fixture of policies and
// customers at the boundaries, on every engine; its window with the export.
#include "data/engines.h"
#include "session_fixture.h"
#include "datagrid.h"
#include "frmworklist.h"
#include "reminderdata.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tolvaris;
using namespace tolvaris::testing;

namespace {

const char *kZero = "1899-12-30";

// Policies of all three kinds around 2024-03-15 (the fixture's today). The
// renewal rows have no issue date and the arrears rows no end date, so each
// rule's rows stand apart.
void addWorklistPolicies(Connection &c)
{
    struct Motor {
        const char *number, *end, *issued, *mobile, *phone;
        QVariant received;
        int flag, cancelled;
        const char *user;
    };
    const QVariant unpaid;
    const Motor motor[] = {
        {"M-yesterday", "2024-03-14", kZero, "1", "", unpaid, 0, 0, "alice"},
        {"M-today", "2024-03-15", kZero, "13800000001", "010-9", unpaid, 0, 0, "alice"},
        {"M-last", "2024-04-14", kZero, "", "010-1", unpaid, 0, 0, "alice"},
        {"M-after", "2024-04-15", kZero, "1", "", unpaid, 0, 0, "alice"},
        {"M-noend", kZero, kZero, "1", "", unpaid, 0, 0, "alice"},
        {"M-flag", "2024-03-20", kZero, "1", "", unpaid, 1, 1, "alice"},
        {"M-cancelled", "2024-03-20", kZero, "1", "", unpaid, 0, 1, "alice"},
        {"M-bob", "2024-03-20", "2024-01-01", "1", "", unpaid, 0, 0, "bob"},
        {"A-exact", kZero, "2024-02-29", "2", "", unpaid, 0, 0, "alice"},
        {"A-before", kZero, "2024-02-28", "2", "", unpaid, 0, 0, "alice"},
        {"A-zero", kZero, "2024-02-01", "2", "", qint64(0), 0, 0, "alice"},
        {"A-paid", kZero, "2024-02-01", "2", "", qint64(12345600), 0, 0, "alice"},
        {"A-noissue", kZero, kZero, "2", "", unpaid, 0, 0, "alice"},
        {"A-flag", kZero, "2024-02-01", "2", "", unpaid, 1, 0, "alice"},
    };
    for (const Motor &m : motor)
        c.exec(u8("insert into 车险投保单 (保单号, 被保险人, 保险止期, 出单日期, 手机, 电话总机, 实收保费, \"Flag\", 注销, "
                  "保险费合计, 用户) values (?, ?, ?, ?, ?, ?, ?, ?, ?, 12345600, ?)"),
               {u8(m.number), u8(m.number), u8(m.end), u8(m.issued), u8(m.mobile), u8(m.phone), m.received, m.flag,
                m.cancelled, u8(m.user)});
    // A non-motor policy finds its phone in its companion customer row.
    c.exec(u8("insert into 个贷投保单 (保单号, 被保险人, 保险止期, 出单日期, 保险费, 用户) values "
              "('G-renew', 'G-renew', '2024-03-20', ?, 50000000, 'alice'), "
              "('G-arrears', 'G-arrears', ?, '2024-02-10', 20000000, 'alice')"),
           {u8(kZero), u8(kZero)});
    c.exec(u8("insert into khgx (baodanhao, xianzhong, sj, 用户) values "
              "('G-renew', '机动车辆保险', 'wrong kind', 'alice'), ('G-renew', '非车险', '13900000002', 'alice')"));
    // A marine policy has no cover period: arrears only.
    c.exec(u8("insert into 水险投保单 (保单号, 被保险人, 联系电话, 出单日期, 保费, 用户) values "
              "('S-arrears', 'S-arrears', '0755-1', '2024-01-10', 30000000, 'alice')"));
}

// The worklist's statements on every engine, alice an ordinary user.
struct Worklist : test::EngineTest {
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        addWorklistPolicies(schemaDb());
        state.logIn(u8("alice"), QStringLiteral("0"));
    }
    void exec(const char *sql, const QVariantList &values = {}) { db().exec(u8(sql), values); }

    // The worklist's rows as "提醒|客户|保单号|保险止期|保险费|电话|出单日期"
    // (or the columns given).
    QStringList rows(const ReminderRules &rules, const QDate &today = QDate(2024, 3, 15),
                     std::initializer_list<const char *> columns = {"提醒", "客户", "保单号", "保险止期", "保险费",
                                                                    "电话", "出单日期"})
    {
        Dataset w(QStringLiteral("w"));
        w.setConnection(&db());
        w.setReportColumns(worklistColumnTypes());
        w.reopen(worklistStatement(db().dialect(), rules, state, today));
        EXPECT_EQ(countRows(db(), w.statement()), w.recordCount());
        QStringList out;
        for (int r = 0; r < w.recordCount(); ++r) {
            QStringList cells;
            for (const char *c : columns) cells << w.displayText(r, w.columnIndex(u8(c)));
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    AppState state;
};

// The same policies in a file, for the window.
class WorklistWindow : public SessionFixture {
public:
    WorklistWindow() { addWorklistPolicies(db()); }
};

ReminderRules renewal(int days) { return {.renewal = true, .renewalDays = days}; }
ReminderRules arrears(int days) { return {.arrears = true, .arrearsDays = days}; }

} // namespace

TEST_P(Worklist, RenewalTakesLivePoliciesEndingFromTodayToTheLastDay)
{
    EXPECT_EQ(rows(renewal(30)), QStringList({
                                       u8("续保提醒|M-today|M-today|2024-03-15|1,234.56|13800000001|"),
                                       u8("续保提醒|G-renew|G-renew|2024-03-20|5,000.00|13900000002|"),
                                       u8("续保提醒|M-last|M-last|2024-04-14|1,234.56|010-1|"),
                                   }));
    // Nought days: the policies ending today.
    EXPECT_EQ(rows(renewal(0)), QStringList(u8("续保提醒|M-today|M-today|2024-03-15|1,234.56|13800000001|")));
}

TEST_P(Worklist, ArrearsTakesPoliciesSignedMoreThanTheDaysAgoNotPaidInFull)
{
    // Premium and 实收保费 in ten-thousandths; -1 = NULL.
    struct Policy {
        const char *table, *premiumColumn, *number;
        qint64 premium, received;
        int cancelled;
    };
    const Policy policies[] = {
        {"车险投保单", "保险费合计", "P-half", 27871500, 13935800, 0},
        {"车险投保单", "保险费合计", "P-equal", 27871500, 27871500, 0},
        {"车险投保单", "保险费合计", "P-over", 1000000, 1200000, 0},
        {"车险投保单", "保险费合计", "P-nopremium", -1, -1, 0},
        {"车险投保单", "保险费合计", "P-cancelled", 1000000, 100, 1},
        {"个贷投保单", "保险费", "P-cent", 5000000, 100, 0},
        {"水险投保单", "保费", "P-lastcent", 3000000, 2999900, 0},
    };
    for (const Policy &p : policies) {
        const auto amount = [](qint64 v) { return v < 0 ? QVariant() : QVariant(v); };
        db().exec(QStringLiteral("insert into %1 (保单号, 被保险人, 出单日期, %2, 实收保费, 注销, 用户) "
                                   "values (?, ?, '2024-02-20', ?, ?, ?, 'alice')")
                        .arg(u8(p.table), u8(p.premiumColumn)),
                    {u8(p.number), u8(p.number), amount(p.premium), amount(p.received), p.cancelled});
    }
    // 15 days before 2024-03-15 is 2024-02-29: signed that day is not yet late.
    EXPECT_EQ(rows(arrears(15), QDate(2024, 3, 15), {"提醒", "保单号", "保险费", "欠费金额", "出单日期"}),
              QStringList({
                  u8("欠费提醒|S-arrears|3,000.00|3,000.00|2024-01-10"),
                  u8("欠费提醒|A-zero|1,234.56|1,234.56|2024-02-01"),
                  u8("欠费提醒|G-arrears|2,000.00|2,000.00|2024-02-10"),
                  u8("欠费提醒|P-cent|500.00|499.99|2024-02-20"),
                  u8("欠费提醒|P-half|2,787.15|1,393.57|2024-02-20"),
                  u8("欠费提醒|P-lastcent|300.00|0.01|2024-02-20"),
                  u8("欠费提醒|A-before|1,234.56|1,234.56|2024-02-28"),
              }));
}

TEST_P(Worklist, BirthdaysOfEachCustomerOnceWithinTheDaysAcrossTheNewYear)
{
    exec("insert into khgx (khjc, zlxr, sr, sj, xianzhong, baodanhao, 用户) values "
           "('C-0105', '', '1980-01-05', '1', '', '', 'alice'), ('C-0109', '', '1980-01-09', '', '', '', 'alice'), "
           "('C-0110', '', '1980-01-10', '', '', '', 'alice'), ('', 'C-1219', '1990-12-19', '', '', '', 'alice'), "
           "('C-1220', '', '1990-12-20', '', '', '', 'alice'), ('C-0229', '', '2000-02-29', '', '', '', 'alice'), "
           "('C-empty', '', '', '', '', '', 'alice'), ('C-zero', '', '1899-12-30', '', '', '', 'alice'), "
           "('C-text', '', '五月初五', '', '', '', 'alice'), ('C-bob', '', '1980-01-05', '', '', '', 'bob'), "
           // One customer row per policy: the customer once, from his newest row.
           "('C-0105', '', '1980-01-05', '2', '非车险', 'G-1', 'alice'), "
           "('C-0105', '', '1980-01-05', '3', '机动车辆保险', 'M-1', 'alice'), "
           "('', 'C-1219', '1990-12-19', '4', '非车险', 'G-2', 'alice'), "
           // Same name, another birthday: another customer.
           "('C-0109', '', '1970-01-09', '', '', '', 'alice')");
    struct Case {
        QDate today;
        int days;
        const char *found;  // customers in the order listed
    };
    const Case cases[] = {
        // Day N is within the window, across the new year.
        {QDate(2024, 12, 20), 20, "C-1220|C-0105|C-0109|C-0109"},
        {QDate(2024, 12, 20), 16, "C-1220|C-0105"},
        {QDate(2024, 12, 20), 15, "C-1220"},
        {QDate(2024, 12, 20), 0, "C-1220"},
        {QDate(2024, 12, 21), 19, "C-0105|C-0109|C-0109"},
        {QDate(2024, 12, 19), 1, "C-1219|C-1220"},
        // 29 February falls on 28 February in a common year.
        {QDate(2023, 2, 28), 0, "C-0229"},
        {QDate(2023, 2, 20), 8, "C-0229"},
        {QDate(2023, 2, 20), 7, ""},
        {QDate(2024, 12, 20), 70, "C-1220|C-0105|C-0109|C-0109|C-0110|C-0229"},
        {QDate(2024, 12, 20), 69, "C-1220|C-0105|C-0109|C-0109|C-0110"},
        // On 29 February in a leap year, also when the window starts the year before.
        {QDate(2024, 2, 28), 0, ""},
        {QDate(2024, 2, 28), 1, "C-0229"},
        {QDate(2023, 12, 31), 60, "C-0105|C-0109|C-0109|C-0110|C-0229"},
        {QDate(2023, 12, 31), 59, "C-0105|C-0109|C-0109|C-0110"},
        {QDate(2024, 12, 21), 365, "C-0105|C-0109|C-0109|C-0110|C-0229|C-1219|C-1220"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.today.toString(kDateFormat).toStdString() + " +" + std::to_string(c.days));
        QStringList customers;
        for (const QString &row : rows({.birthday = true, .birthdayDays = c.days}, c.today)) {
            EXPECT_TRUE(row.startsWith(u8("生日提醒|"))) << row.toStdString();
            customers << row.section(QLatin1Char('|'), 1, 1);
        }
        EXPECT_EQ(customers.join(QLatin1Char('|')), u8(c.found));
    }
    EXPECT_EQ(rows({.birthday = true, .birthdayDays = 0}, QDate(2025, 1, 5), {"客户", "保单号", "电话", "险种"}),
              QStringList(u8("C-0105|M-1|3|机动车辆保险")));
}

TEST_P(Worklist, DueRangeRemindersListThePoliciesOfTheirRange)
{
    // 续保提醒 from 1 to 20 March and 保费催交 for April, stored by the user
    // (due), by nobody, by another user, not yet due, or handled. 保费催交
    // passes over M-after, paid in full.
    struct Reminder {
        const char *kind, *from, *to;
        QVariant owner;
        int handled;
    };
    const Reminder reminders[] = {
        {"续保提醒", "2024-03-01", "2024-03-20", u8("alice"), 0},
        {"保费催交", "2024-03-15", "2024-04-30", u8("alice"), 0},
        {"续保提醒", "2024-03-01", "2024-04-14", QVariant(), 0},
        {"续保提醒", "2024-03-01", "2024-04-14", u8("bob"), 0},
        {"续保提醒", "2024-03-16", "2024-04-14", u8("alice"), 0},
        {"保费催交", "2024-03-01", "2024-03-20", u8("alice"), 1},
    };
    for (const Reminder &r : reminders)
        exec("insert into alert (\"AlertDate\", \"AlertEndDate\", leibie, \"AlertCaption\", 用户, \"AlertHandled\") "
               "values (?, ?, ?, 'x', ?, ?)",
               {u8(r.from), u8(r.to), u8(r.kind), r.owner, r.handled});
    exec("update 车险投保单 set 实收保费=保险费合计 where 保单号='M-after'");
    const std::initializer_list<const char *> columns = {"提醒", "保单号", "保险止期", "欠费金额"};
    const QStringList mine = {
        u8("续保提醒|M-yesterday|2024-03-14|1,234.56"), u8("续保提醒|M-today|2024-03-15|1,234.56"),
        u8("续保提醒|G-renew|2024-03-20|5,000.00"),    u8("保费催交|M-today|2024-03-15|1,234.56"),
        u8("保费催交|G-renew|2024-03-20|5,000.00"),    u8("保费催交|M-last|2024-04-14|1,234.56"),
    };
    EXPECT_EQ(rows({}, QDate(2024, 3, 15), columns), mine);
    // With the renewal rule on, a policy both name is listed once.
    QStringList withRule = mine;
    withRule.insert(3, u8("续保提醒|M-last|2024-04-14|1,234.56"));
    EXPECT_EQ(rows(renewal(30), QDate(2024, 3, 15), columns), withRule);
    // An advanced user also has the reminders without an owner.
    state.IsOrdinaryUser = false;
    QStringList advanced = mine;
    advanced.insert(3, u8("续保提醒|M-last|2024-04-14|1,234.56"));
    EXPECT_EQ(rows({}, QDate(2024, 3, 15), columns), advanced);
    // Handled, a reminder lists nothing any more.
    state.IsOrdinaryUser = true;
    exec("update alert set \"AlertHandled\"=1 where leibie='保费催交'");
    EXPECT_EQ(rows({}, QDate(2024, 3, 15), columns), mine.mid(0, 3));
}

// Rows of one kind and date come by customer name as a file orders text:
// Latin letters without regard to case, then Chinese by code point (张
// U+5F20 before 阿 U+963F), the same on every engine.
TEST_P(Worklist, CustomersOfOneDayComeByNameAlikeOnEveryEngine)
{
    for (const char *name : {"阿明", "b", "张三", "Zed", "A", "a2"})
        exec("insert into khgx (khjc, sr, 用户) values (?, '1980-03-20', 'alice')", {u8(name)});
    QStringList customers;
    for (const QString &row : rows({.birthday = true, .birthdayDays = 5}))
        customers << row.section(QLatin1Char('|'), 1, 1);
    EXPECT_EQ(customers.join(QLatin1Char(',')), u8("A,a2,b,Zed,张三,阿明"));
}

TEST_P(Worklist, RulesThatAreOffAddNothingAndTheKindsComeInOrder)
{
    exec("insert into khgx (khjc, sr, 用户) values ('C-soon', '1980-03-16', 'alice')");
    EXPECT_TRUE(rows({}).isEmpty());
    // Days alone do not switch a rule on.
    EXPECT_TRUE(rows({.renewalDays = 30, .arrearsDays = 15, .birthdayDays = 5}).isEmpty());
    exec("insert into alert (\"AlertDate\", \"AlertEndDate\", leibie, \"AlertCaption\", 用户) values "
           "('2024-03-15', '2024-03-15', '保费催交', 'x', 'alice')");
    QStringList kinds;
    for (const QString &row : rows({true, 30, true, 15, true, 5})) kinds << row.section(QLatin1Char('|'), 0, 0);
    EXPECT_EQ(kinds.join(QLatin1Char(',')),
              u8("续保提醒,续保提醒,续保提醒,欠费提醒,欠费提醒,欠费提醒,欠费提醒,保费催交,生日提醒"));
}

TEST_P(Worklist, RulesAreKeptPerUser)
{
    EXPECT_EQ(loadReminderRules(db(), u8("alice")), ReminderRules{});
    const ReminderRules mine{true, 30, false, 0, true, 7};
    saveReminderRules(db(), u8("alice"), mine);
    saveReminderRules(db(), u8("bob"), {false, 0, true, 10, false, 0});
    EXPECT_EQ(loadReminderRules(db(), u8("alice")), mine);
    const ReminderRules changed{false, 0, true, 3, true, 7};
    saveReminderRules(db(), u8("alice"), changed);
    EXPECT_EQ(loadReminderRules(db(), u8("alice")), changed);
    EXPECT_EQ(db().scalar(u8("select count(*) from alertset")).toInt(), 2);  // one row each
}

TEST(WorklistWindow, WindowShowsTheRulesAndExportsItsRows)
{
    WorklistWindow f;
    TFrmXuBaoQingDan w(f.ctx);
    w.show();
    EXPECT_EQ(w.windowTitle(), u8("续保提醒清单"));
    EXPECT_EQ(w.lblRules->text(), u8("尚未启用服务提醒消息定制，请在“提醒设置”中设定。"));
    EXPECT_EQ(w.ADOQuery1.recordCount(), 0);

    saveReminderRules(f.db(), u8("alice"), {true, 30, true, 15, false, 0});
    EXPECT_EQ(worklistCount(f.db(), f.state, QDate(2024, 3, 15)), 7);
    w.btnRefresh->click();
    EXPECT_EQ(w.lblRules->text(), u8("保单到期前30天提醒；保单签定后15天未交清保费提醒"));
    EXPECT_EQ(w.ADOQuery1.recordCount(), 7);
    EXPECT_EQ(w.dxDBGrid1->footerText(u8("RecID")), u8("共7条"));

    f.fake.files.savePaths = {f.dir.filePath(QStringLiteral("list"))};
    w.btnExport->click();
    ASSERT_EQ(f.fake.files.calls.size(), 1u);
    EXPECT_EQ(QFileInfo(f.fake.files.calls[0].proposedName).fileName(), u8("续保提醒清单.xlsx"));
    const char *script = R"(
import datetime, json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = [[c.value.isoformat() if isinstance(c.value, (datetime.date, datetime.datetime)) else c.value
         for c in r] for r in ws.iter_rows()]
print(json.dumps(rows, ensure_ascii=False))
)";
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QString::fromUtf8(script), f.dir.filePath(QStringLiteral("list.xlsx"))});
    ASSERT_TRUE(py.waitForFinished(60000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 9);  // captions, seven rows, the footer
    QStringList head;
    for (const auto &v : rows[0].toArray()) head << v.toString();
    EXPECT_EQ(head.join(QLatin1Char('|')), u8("序号|提醒|客户|保单号|保险止期|保险费|欠费金额|电话|出单日期|生日|险种"));
    const QJsonArray first = rows[1].toArray();
    EXPECT_EQ(first[2].toString(), u8("M-today"));
    EXPECT_TRUE(first[4].toString().startsWith(u8("2024-03-15")));
    EXPECT_EQ(first[5].toDouble(), 1234.56);  // an amount is a number
    EXPECT_EQ(first[6].toDouble(), 1234.56);
    EXPECT_EQ(first[10].toString(), u8("机动车辆保险"));
}

TEST(WorklistWindow, DoubleClickOpensThePolicyOfTheRowInItsEditor)
{
    WorklistWindow f;
    f.exec("insert into khgx (khjc, sr, xianzhong, baodanhao, 用户) values ('C-today', '1980-03-15', '机动车辆保险', "
           "'M-today', 'alice')");
    saveReminderRules(f.db(), u8("alice"), {true, 30, true, 15, true, 0});
    // What the editor finds: its kind and the policy current in the rows it
    // is handed. It records a payment.
    QStringList opened;
    const PolicyEditorOpener opener = [&](Kind kind, const Context &, QWidget *, Dataset *rows) {
        EXPECT_NE(rows, &kindFacts(kind).datasetIn(f.ctx.dm()));
        opened << kindFacts(kind).policyKind + u8(" ") + rows->text(u8("保单号"));
        f.db().exec(QStringLiteral("update %1 set 实收保费=%2 where 保单号=?").arg(kindFacts(kind).table,
                                                                               kindFacts(kind).premiumColumn),
                    {rows->text(u8("保单号"))});
        return true;
    };
    TFrmXuBaoQingDan w(f.ctx, opener);
    w.show();
    auto rowOf = [&w](const char *number) {
        for (int r = 0; r < w.ADOQuery1.recordCount(); ++r)
            if (w.ADOQuery1.displayText(r, w.ADOQuery1.columnIndex(u8("保单号"))) == u8(number)
                && w.ADOQuery1.displayText(r, w.ADOQuery1.columnIndex(u8("提醒"))) != u8("生日提醒"))
                return r;
        return -1;
    };
    auto numbers = [&w] { return datasetColumn(w.ADOQuery1, "保单号"); };
    Dataset &motor = f.ctx.dm().AdoChexian;
    Dataset &nonMotor = f.ctx.dm().AdoGedai;
    Dataset &marine = f.ctx.dm().AdoShuixian;

    // The shared datasets stay as the lists left them: closed, or open on
    // rows with or without the policy, on the row that was current.
    const Statement closedBefore = marine.statement();
    emit w.dxDBGrid1->rowDoubleClicked(rowOf("S-arrears"));
    EXPECT_FALSE(marine.isActive());
    EXPECT_EQ(marine.statement(), closedBefore);

    motor.reopen(Statement(u8("select * from 车险投保单 where 保单号 like 'A-%' order by id")));
    motor.moveTo(2);
    const QString current = motor.text(u8("保单号"));
    const Statement listed = motor.statement();
    emit w.dxDBGrid1->rowDoubleClicked(rowOf("M-today"));
    EXPECT_EQ(motor.statement(), listed);
    EXPECT_EQ(motor.recordCount(), 6);
    EXPECT_EQ(motor.text(u8("保单号")), current);

    nonMotor.reopen(Statement(u8("select * from 个贷投保单 order by id")));
    nonMotor.moveTo(0);
    const QString first = nonMotor.text(u8("保单号"));
    ASSERT_NE(first, u8("G-arrears"));
    emit w.dxDBGrid1->rowDoubleClicked(rowOf("G-arrears"));
    EXPECT_EQ(nonMotor.text(u8("保单号")), first);
    EXPECT_EQ(opened, QStringList({u8("货物运输险 S-arrears"), u8("机动车辆保险 M-today"), u8("非车险 G-arrears")}));

    // The worklist is read again when the editor closes: the arrears paid are
    // off it; a renewal stays.
    EXPECT_EQ(rowOf("S-arrears"), -1);
    EXPECT_EQ(rowOf("G-arrears"), -1);
    EXPECT_NE(rowOf("M-today"), -1);

    // A birthday's row, or a row with no opener, opens nothing.
    opened.clear();
    const QString before = numbers();
    int birthday = -1;
    for (int r = 0; r < w.ADOQuery1.recordCount(); ++r)
        if (w.ADOQuery1.displayText(r, w.ADOQuery1.columnIndex(u8("提醒"))) == u8("生日提醒")) birthday = r;
    ASSERT_GE(birthday, 0);
    emit w.dxDBGrid1->rowDoubleClicked(birthday);
    TFrmXuBaoQingDan without(f.ctx);
    without.show();
    emit without.dxDBGrid1->rowDoubleClicked(0);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(numbers(), before);
    EXPECT_TRUE(f.messages().isEmpty());
}

TOLVARIS_ON_EVERY_ENGINE(Worklist);
