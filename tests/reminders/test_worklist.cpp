// The renewal worklist: its three rules on a fixture of policies and
// customers at the boundaries, and its window with the export.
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
class WorklistFixture : public SessionFixture {
public:
    WorklistFixture()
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
            {"A-paid", kZero, "2024-02-01", "2", "", qint64(1000000), 0, 0, "alice"},
            {"A-noissue", kZero, kZero, "2", "", unpaid, 0, 0, "alice"},
            {"A-flag", kZero, "2024-02-01", "2", "", unpaid, 1, 0, "alice"},
        };
        for (const Motor &m : motor)
            exec("insert into 车险投保单 (保单号, 被保险人, 保险止期, 出单日期, 手机, 电话总机, 实收保费, Flag, 注销, "
                 "保险费合计, 用户) values (?, ?, ?, ?, ?, ?, ?, ?, ?, 12345600, ?)",
                 {u8(m.number), u8(m.number), u8(m.end), u8(m.issued), u8(m.mobile), u8(m.phone), m.received, m.flag,
                  m.cancelled, u8(m.user)});
        // A non-motor policy finds its phone in its companion customer row.
        exec("insert into 个贷投保单 (保单号, 被保险人, 保险止期, 出单日期, 保险费, 用户) values "
             "('G-renew', 'G-renew', '2024-03-20', ?, 50000000, 'alice'), "
             "('G-arrears', 'G-arrears', ?, '2024-02-10', 20000000, 'alice')",
             {u8(kZero), u8(kZero)});
        exec("insert into khgx (baodanhao, xianzhong, sj, 用户) values "
             "('G-renew', '机动车辆保险', 'wrong kind', 'alice'), ('G-renew', '非车险', '13900000002', 'alice')");
        // A marine policy has no cover period: arrears only.
        exec("insert into 水险投保单 (保单号, 被保险人, 联系电话, 出单日期, 保费, 用户) values "
             "('S-arrears', 'S-arrears', '0755-1', '2024-01-10', 30000000, 'alice')");
    }

    // The worklist's rows as "提醒|客户|保单号|保险止期|保险费|电话|出单日期".
    QStringList rows(const ReminderRules &rules, const QDate &today = QDate(2024, 3, 15))
    {
        Dataset w(QStringLiteral("w"));
        w.setConnection(&db());
        w.setReportColumns(worklistColumnTypes());
        w.reopen(worklistStatement(rules, QStringLiteral("alice"), today));
        EXPECT_EQ(countRows(db(), w.statement()), w.recordCount());
        QStringList out;
        for (int r = 0; r < w.recordCount(); ++r) {
            QStringList cells;
            for (const char *c : {"提醒", "客户", "保单号", "保险止期", "保险费", "电话", "出单日期"})
                cells << w.displayText(r, w.columnIndex(u8(c)));
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
};

ReminderRules renewal(int days) { return {.renewal = true, .renewalDays = days}; }
ReminderRules arrears(int days) { return {.arrears = true, .arrearsDays = days}; }

} // namespace

TEST(Worklist, RenewalTakesLivePoliciesEndingFromTodayToTheLastDay)
{
    WorklistFixture f;
    EXPECT_EQ(f.rows(renewal(30)), QStringList({
                                       u8("续保提醒|M-today|M-today|2024-03-15|1,234.56|13800000001|"),
                                       u8("续保提醒|G-renew|G-renew|2024-03-20|5,000.00|13900000002|"),
                                       u8("续保提醒|M-last|M-last|2024-04-14|1,234.56|010-1|"),
                                   }));
    // Nought days: the policies ending today.
    EXPECT_EQ(f.rows(renewal(0)), QStringList(u8("续保提醒|M-today|M-today|2024-03-15|1,234.56|13800000001|")));
}

TEST(Worklist, ArrearsTakesPoliciesSignedMoreThanTheDaysAgoWithoutPremium)
{
    WorklistFixture f;
    // 15 days before 2024-03-15 is 2024-02-29: signed that day is not yet late.
    EXPECT_EQ(f.rows(arrears(15)), QStringList({
                                       u8("欠费提醒|S-arrears|S-arrears||3,000.00|0755-1|2024-01-10"),
                                       u8("欠费提醒|A-zero|A-zero||1,234.56|2|2024-02-01"),
                                       u8("欠费提醒|G-arrears|G-arrears||2,000.00||2024-02-10"),
                                       u8("欠费提醒|A-before|A-before||1,234.56|2|2024-02-28"),
                                   }));
}

TEST(Worklist, BirthdaysWithinTheDaysAcrossTheNewYear)
{
    WorklistFixture f;
    f.exec("insert into khgx (khjc, zlxr, sr, sj, xianzhong, 用户) values "
           "('C-0105', '', '1980-01-05', '1', '', 'alice'), ('C-0109', '', '1980-01-09', '', '', 'alice'), "
           "('C-0110', '', '1980-01-10', '', '', 'alice'), ('', 'C-1219', '1990-12-19', '', '', 'alice'), "
           "('C-1220', '', '1990-12-20', '', '', 'alice'), ('C-0229', '', '2000-02-29', '', '', 'alice'), "
           "('C-empty', '', '', '', '', 'alice'), ('C-zero', '', '1899-12-30', '', '', 'alice'), "
           "('C-text', '', '五月初五', '', '', 'alice'), ('C-bob', '', '1980-01-05', '', '', 'bob')");
    struct Case {
        QDate today;
        int days;
        const char *found;  // customers in the order listed
    };
    const Case cases[] = {
        {QDate(2024, 12, 20), 20, "C-1220|C-0105|C-0109"},
        {QDate(2024, 12, 20), 0, "C-1220"},
        {QDate(2024, 12, 21), 19, "C-0105|C-0109"},
        // 29 February of a common year stands between 28 February and 1 March.
        {QDate(2023, 2, 20), 8, ""},
        {QDate(2023, 2, 20), 9, "C-0229"},
        {QDate(2024, 12, 21), 365, "C-0105|C-0109|C-0110|C-0229|C-1219|C-1220"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.today.toString(kDateFormat).toStdString() + " +" + std::to_string(c.days));
        QStringList customers;
        for (const QString &row : f.rows({.birthday = true, .birthdayDays = c.days}, c.today)) {
            EXPECT_TRUE(row.startsWith(u8("生日提醒|"))) << row.toStdString();
            customers << row.section(QLatin1Char('|'), 1, 1);
        }
        EXPECT_EQ(customers.join(QLatin1Char('|')), u8(c.found));
    }
}

TEST(Worklist, RulesThatAreOffAddNothingAndTheKindsComeInOrder)
{
    WorklistFixture f;
    f.exec("insert into khgx (khjc, sr, 用户) values ('C-soon', '1980-03-16', 'alice')");
    EXPECT_TRUE(f.rows({}).isEmpty());
    // Days alone do not switch a rule on.
    EXPECT_TRUE(f.rows({.renewalDays = 30, .arrearsDays = 15, .birthdayDays = 5}).isEmpty());
    QStringList kinds;
    for (const QString &row : f.rows({true, 30, true, 15, true, 5})) kinds << row.section(QLatin1Char('|'), 0, 0);
    EXPECT_EQ(kinds.join(QLatin1Char(',')), u8("续保提醒,续保提醒,续保提醒,欠费提醒,欠费提醒,欠费提醒,欠费提醒,生日提醒"));
}

TEST(Worklist, RulesAreKeptPerUser)
{
    SessionFixture f;
    EXPECT_EQ(loadReminderRules(f.db(), u8("alice")), ReminderRules{});
    const ReminderRules mine{true, 30, false, 0, true, 7};
    saveReminderRules(f.db(), u8("alice"), mine);
    saveReminderRules(f.db(), u8("bob"), {false, 0, true, 10, false, 0});
    EXPECT_EQ(loadReminderRules(f.db(), u8("alice")), mine);
    const ReminderRules changed{false, 0, true, 3, true, 7};
    saveReminderRules(f.db(), u8("alice"), changed);
    EXPECT_EQ(loadReminderRules(f.db(), u8("alice")), changed);
    EXPECT_EQ(f.column("select count(*) from alertset group by 用户 order by 用户"), u8("1|1"));
}

TEST(Worklist, WindowShowsTheRulesAndExportsItsRows)
{
    WorklistFixture f;
    TFrmXuBaoQingDan w(f.ctx);
    w.show();
    EXPECT_EQ(w.windowTitle(), u8("续保提醒清单"));
    EXPECT_EQ(w.lblRules->text(), u8("尚未启用服务提醒消息定制，请在“提醒设置”中设定。"));
    EXPECT_EQ(w.ADOQuery1.recordCount(), 0);

    saveReminderRules(f.db(), u8("alice"), {true, 30, true, 15, false, 0});
    EXPECT_EQ(worklistCount(f.db(), u8("alice"), QDate(2024, 3, 15)), 7);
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
    EXPECT_EQ(head.join(QLatin1Char('|')), u8("序号|提醒|客户|保单号|保险止期|保险费|电话|出单日期|生日|险种"));
    const QJsonArray first = rows[1].toArray();
    EXPECT_EQ(first[2].toString(), u8("M-today"));
    EXPECT_TRUE(first[4].toString().startsWith(u8("2024-03-15")));
    EXPECT_EQ(first[5].toDouble(), 1234.56);  // an amount is a number
    EXPECT_EQ(first[9].toString(), u8("机动车辆保险"));
}
