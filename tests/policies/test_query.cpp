// The policy query: its criteria against a small fixture of each kind, the
// statements it builds, its enable, clear and reset rules, and the commands
// on its result.
#include "customers/session_fixture.h"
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

// Money in stored units (ten-thousandths).
constexpr qint64 yuan(qint64 n) { return n * 10000; }

// Non-motor, motor and marine policies of alice and bob: boundary dates,
// NULL and zero amounts, a cancelled policy, quotes and "%" in texts, the
// old non-motor date columns filled where the editor leaves them empty.
class QueryFixture : public SessionFixture {
public:
    QueryFixture() : SessionFixture(QStringLiteral("alice"), false)
    {
        exec("insert into ywly (title, 用户) values ('直销', 'alice'), ('代理', 'bob'), ('电话', 'alice')");
        exec("insert into dkyh (title, 用户) values ('工商银行', 'alice'), ('农业银行', 'bob')");
        exec("insert into bdlb (title, 用户) values ('住宅', 'alice')");
        const QVariant null;
        const char *zero = "1899-12-30";
        auto nonMotor = [&](const char *no, const char *insured, QVariant premium, QVariant net, const char *ratio,
                            const char *house, const char *bank, const char *source, const char *audit,
                            QVariant received, const char *receivedOn, QVariant settled, const char *settledOn,
                            const char *issued, const char *start, const char *user, int flag,
                            const char *oldReceivedOn) {
            exec("insert into 个贷投保单 (保单号, 被保险人, 保险费, 净保费, 费用比例, 保险住房详细地址, 贷款银行, 业务来源, "
                 "审核, 实收保费, 实收保费日期, 公司结费, 公司结费日期, 出单日期, 保险期限, 用户, Flag, 注销, 收费日期, 险种) "
                 "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,'非车险')",
                 {u8(no), u8(insured), premium, net, u8(ratio), u8(house), u8(bank), u8(source), u8(audit), received,
                  u8(receivedOn), settled, u8(settledOn), u8(issued), u8(start), u8(user), flag, flag,
                  u8(oldReceivedOn)});
        };
        nonMotor("GA001", "张三", yuan(1000), yuan(800), "15", "幸福小区1号", "工商银行", "直销", "已审核", yuan(1000),
                 "2024-01-31", null, zero, "2024-01-01", "2024-01-01", "alice", 0, zero);
        nonMotor("GA002", "张三丰", null, 0, "20", "100%花园", "建设银行", "O'Neil", "未审核", null, zero, yuan(500),
                 "2024-02-29", "2024-01-31", zero, "alice", 0, "2024-01-31");
        nonMotor("GA003", "张三", yuan(1000), yuan(800), "15", "幸福小区2号", "工商银行", "直销", "已审核", 0, zero,
                 null, zero, "2024-01-15", "2024-01-15", "bob", 0, zero);
        nonMotor("GA004", "李%四", yuan(500), null, "", "", "", "直销", "已审核", yuan(500), "2024-02-01", null, zero,
                 "2024-02-01", zero, "alice", 1, zero);

        auto motor = [&](const char *no, const char *insured, const char *carKind, QVariant premium, QVariant net,
                         const char *plate, const char *vin, const char *engine, const char *source, const char *audit,
                         const char *start, QVariant received, QVariant settled, QVariant paid, const char *paidOn,
                         QVariant refunded, const char *refundedOn, const char *issued, const char *user, int flag) {
            exec("insert into 车险投保单 (保单号, 被保险人, 车辆种类, 保险费合计, 净保费, 费用比例, 牌照号码, 车架号, 发动机号, "
                 "业务来源, 审核, 保险起期, 实收保费, 公司结费, 费用支付, 费用支付日期, 公司退费, 公司退费日期, 出单日期, "
                 "用户, Flag, 注销, 险种) values (?,?,?,?,?,'15',?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,'机动车辆保险')",
                 {u8(no), u8(insured), u8(carKind), premium, net, u8(plate), u8(vin), u8(engine), u8(source), u8(audit),
                  u8(start), received, settled, paid, u8(paidOn), refunded, u8(refundedOn), u8(issued), u8(user), flag,
                  flag});
        };
        motor("CA001", "张三", "个人车辆", yuan(2000), yuan(1500), "京A12345", "LSVAB123", "EN01x", "Direct", "已审核",
              "2024-03-01", yuan(2000), yuan(2000), null, zero, null, zero, "2024-03-01", "alice", 0);
        motor("CA002", "O'Brien", "", null, null, "沪B99999", "LSVCD456", "EN02", "direct-x", "未审核", zero, null, 0,
              yuan(100), "2024-03-31", null, zero, "2024-03-31", "alice", 0);
        motor("CA003", "张三", "企业车辆", yuan(2000), yuan(1500), "京A54321", "LSVEF789", "EN03", "Direct", "已审核",
              "2024-03-01", yuan(2000), null, null, zero, null, zero, "2024-03-15", "bob", 0);
        motor("CA004", "张%", "企业车辆", yuan(800), yuan(600), "粤C00001", "LSVGH000", "EN04", "直销", "已审核",
              "2024-04-01", null, null, null, zero, yuan(30), "2024-04-01", "2024-04-01", "alice", 1);

        auto marine = [&](const char *no, const char *insured, QVariant premium, QVariant net, const char *source,
                          const char *audit, QVariant received, QVariant settled, const char *settledOn,
                          const char *issued, const char *user) {
            exec("insert into 水险投保单 (保单号, 被保险人, 保费, 净保费, 费用比例, 业务来源, 审核, 实收保费, 公司结费, "
                 "公司结费日期, 出单日期, 用户, 险种名称) values (?,?,?,?,'5',?,?,?,?,?,?,?,'货物运输险')",
                 {u8(no), u8(insured), premium, net, u8(source), u8(audit), received, settled, u8(settledOn),
                  u8(issued), u8(user)});
        };
        marine("SA001", "张三", yuan(3000), yuan(2500), "直销", "已审核", yuan(3000), yuan(3000), "2024-01-15",
               "2024-01-01", "alice");
        marine("sa002", "张三", 0, null, "直销", "未审核", null, null, zero, "2023-12-31", "alice");
        marine("SA003", "王五", yuan(3000), yuan(2500), "代理", "已审核", yuan(3000), null, zero, "2024-01-31", "bob");
    }

    void open()
    {
        query = std::make_unique<TFrmQuery>(ctx);
        query->show();
    }

    Dataset &nonMotor() { return session.dm().AdoGedai; }
    Dataset &motor() { return session.dm().AdoChexian; }
    Dataset &marine() { return session.dm().AdoShuixian; }

    // The policy numbers a dataset holds, sorted ("-" when it is closed).
    static QString numbers(const Dataset &ds)
    {
        if (!ds.isActive()) return QStringLiteral("-");
        QStringList out = datasetColumn(ds, "保单号").split(QLatin1Char('|'), Qt::SkipEmptyParts);
        std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        return out.join(QLatin1Char(' '));
    }

    // Ticks a criterion and types its value(s) as the user would leave them.
    void tick(const char *key, const char *text = "", const char *to = "")
    {
        const QString k = QString::fromLatin1(key);
        query->box(k)->setChecked(true);
        setValue(query->field(k), u8(text));
        if (QWidget *second = query->field(k, true)) setValue(second, u8(to));
    }
    static void setValue(QWidget *w, const QString &text)
    {
        if (auto *d = qobject_cast<DateEdit *>(w)) d->setText(text);
        else if (auto *c = qobject_cast<ComboField *>(w)) c->setText(text);
        else if (auto *e = qobject_cast<QLineEdit *>(w)) e->setText(text);
    }
    // What a field holds: a date as yyyy-MM-dd, a list's or an edit's text.
    static QString valueIn(QWidget *w)
    {
        if (auto *d = qobject_cast<DateEdit *>(w)) return d->dateText();
        if (auto *c = qobject_cast<ComboField *>(w)) return c->text();
        return static_cast<QLineEdit *>(w)->text();
    }
    void chooseKind(int index)
    {
        query->box(QStringLiteral("Kind"))->setChecked(true);
        query->cbKind->setCurrentIndex(index);
    }
    // Every criterion unticked and empty, the four ranges too.
    void untickAll()
    {
        query->ResetClick();
        for (const QueryCriterion &q : queryCriteria()) query->box(q.key)->setChecked(false);
    }
    DataGrid *gridOnView() const { return static_cast<DataGrid *>(query->stack()->currentWidget()); }

    std::unique_ptr<TFrmQuery> query;
};

enum { Motor = 1, NonMotor = 2, Marine = 3 };

struct Tick {
    const char *key, *text, *to;
};

} // namespace

TEST(PolicyQuery, CriteriaFindTheirPoliciesPerKind)
{
    struct Case {
        int kind;
        std::vector<Tick> ticks;
        bool fuzzy, own;
        const char *found;
    };
    const bool F = true, own = true;
    const Case cases[] = {
        // the insured: whole or, with 模糊, anywhere; quotes and "%" as typed
        {NonMotor, {{"Insured", "张三"}}, !F, !own, "GA001 GA003"},
        {NonMotor, {{"Insured", "张三"}}, F, !own, "GA001 GA002 GA003"},
        {NonMotor, {{"Insured", "张三"}}, F, own, "GA001 GA002"},
        {NonMotor, {{"Insured", "李%四"}}, !F, !own, "GA004"},
        {NonMotor, {{"Insured", "%"}}, F, !own, "GA004"},
        {Motor, {{"Insured", "O'Brien"}}, !F, !own, "CA002"},
        {Motor, {{"Insured", "张"}}, F, !own, "CA001 CA003 CA004"},
        {Motor, {{"Insured", "张%"}}, F, !own, "CA004"},
        // policy numbers: letters in either case; 模糊 only for non-motor
        {NonMotor, {{"PolicyNo", "ga001"}}, !F, !own, "GA001"},
        {NonMotor, {{"PolicyNo", "GA00"}}, F, !own, "GA001 GA002 GA003 GA004"},
        {Motor, {{"PolicyNo", "CA00"}}, F, !own, ""},
        {Marine, {{"PolicyNo", "SA002"}}, !F, !own, "sa002"},
        // amounts in stored units; zero finds the empty (NULL) amounts too
        {NonMotor, {{"Premium", "1000"}}, !F, !own, "GA001 GA003"},
        {NonMotor, {{"Premium", "1,000.00"}}, !F, !own, "GA001 GA003"},
        {NonMotor, {{"Premium", "0"}}, !F, !own, "GA002"},
        {Motor, {{"Premium", "2000"}}, !F, !own, "CA001 CA003"},
        {Marine, {{"Premium", "0"}}, !F, !own, "sa002"},
        {Marine, {{"Premium", "3000"}}, !F, own, "SA001"},
        {NonMotor, {{"NetPremium", "0"}}, !F, !own, "GA002 GA004"},
        {Motor, {{"NetPremium", "1500"}}, !F, !own, "CA001 CA003"},
        {Motor, {{"FeeRatio", "15"}}, !F, !own, "CA001 CA002 CA003 CA004"},
        {NonMotor, {{"FeeRatio", "15"}}, !F, !own, "GA001 GA003"},
        // the non-motor lists; other kinds are not narrowed by them
        {NonMotor, {{"Subject", "幸福"}}, F, !own, "GA001 GA003"},
        {NonMotor, {{"Subject", "100%"}}, F, !own, "GA002"},
        {NonMotor, {{"Subject", "幸福小区1号"}}, !F, !own, "GA001"},
        {Motor, {{"Subject", "幸福"}}, F, !own, "CA001 CA002 CA003 CA004"},
        {NonMotor, {{"LoanBank", "工商银行"}}, !F, !own, "GA001 GA003"},
        {NonMotor, {{"LoanBank", "银行"}}, F, own, "GA001 GA002"},
        {Motor, {{"Source", "direct"}}, !F, !own, "CA001 CA003"},
        {Motor, {{"Source", "direct"}}, F, !own, "CA001 CA002 CA003"},
        {NonMotor, {{"Source", "O'Neil"}}, !F, !own, "GA002"},
        {Motor, {{"Audit", "未审核"}}, !F, !own, "CA002"},
        {Marine, {{"Audit", "已审核"}}, !F, !own, "SA001 SA003"},
        // settlement steps: outstanding is zero or empty
        {NonMotor, {{"Received", "已收"}}, !F, !own, "GA001 GA004"},
        {NonMotor, {{"Received", "未收"}}, !F, !own, "GA002 GA003"},
        {Motor, {{"Settled", "已结"}}, !F, !own, "CA001"},
        {Motor, {{"Settled", "未结"}}, !F, !own, "CA002 CA003 CA004"},
        {Motor, {{"FeesPaid", "已付"}}, !F, !own, "CA002"},
        {Marine, {{"FeesPaid", "未付"}}, !F, !own, "SA001 sa002 SA003"},
        {Motor, {{"Refunded", "已退"}}, !F, !own, "CA004"},
        {Motor, {{"Received", ""}}, !F, !own, "CA001 CA002 CA003 CA004"},
        // motor vehicle kind and start date apply ticked and empty
        {Motor, {{"VehicleKind", ""}}, !F, !own, "CA002"},
        {Motor, {{"VehicleKind", "企业车辆"}}, !F, !own, "CA003 CA004"},
        {NonMotor, {{"VehicleKind", "企业车辆"}}, !F, !own, "GA001 GA002 GA003 GA004"},
        {Motor, {{"StartDate", ""}}, !F, !own, "CA002"},
        {Motor, {{"StartDate", "2024-03-01"}}, !F, !own, "CA001 CA003"},
        {Motor, {{"StartDate", "2024/3/1"}}, !F, !own, "CA001 CA003"},
        {NonMotor, {{"StartDate", "2024-01-01"}}, !F, !own, "GA001"},
        {NonMotor, {{"StartDate", ""}}, !F, !own, "GA001 GA002 GA003 GA004"},
        {Marine, {{"StartDate", "2024-01-01"}}, !F, !own, "SA001 sa002 SA003"},
        // single dates; the non-motor ones read the columns its editor writes
        {NonMotor, {{"ReceivedDate", "2024-01-31"}}, !F, !own, "GA001"},
        {NonMotor, {{"SettledDate", "2024-02-29"}}, !F, !own, "GA002"},
        {Motor, {{"PaidDate", "2024-03-31"}}, !F, !own, "CA002"},
        {Motor, {{"RefundDate", "2024-04-01"}}, !F, !own, "CA004"},
        {Marine, {{"SettledDate", "2024-01-15"}}, !F, !own, "SA001"},
        // ranges include both ends and need both
        {NonMotor, {{"IssuedRange", "2024-01-01", "2024-01-31"}}, !F, !own, "GA001 GA002 GA003"},
        {NonMotor, {{"IssuedRange", "2024-01-01", "2024-01-31"}}, !F, own, "GA001 GA002"},
        {Marine, {{"IssuedRange", "2024-01-01", "2024-01-31"}}, !F, !own, "SA001 SA003"},
        {Marine, {{"IssuedRange", "2024-01-01", ""}}, !F, !own, "SA001 sa002 SA003"},
        {NonMotor, {{"ReceivedRange", "2024-01-01", "2024-01-31"}}, !F, !own, "GA001"},
        {NonMotor, {{"ReceivedRange", "2024-02-01", "2024-02-29"}}, !F, !own, "GA004"},
        {NonMotor, {{"SettledRange", "2024-02-01", "2024-02-29"}}, !F, !own, "GA002"},
        {Marine, {{"SettledRange", "2024-01-15", "2024-01-15"}}, !F, !own, "SA001"},
        {Motor, {{"PaidRange", "2024-03-01", "2024-03-31"}}, !F, !own, "CA002"},
        {Motor, {{"RefundedRange", "2024-04-01", "2024-12-31"}}, !F, !own, "CA004"},
        // vehicle identifiers: motor only, letters in either case
        {Motor, {{"Vin", "lsvab123"}}, !F, !own, "CA001"},
        {Motor, {{"EngineNo", "en01X"}}, !F, !own, "CA001"},
        {Motor, {{"Plate", "京a12345"}}, !F, !own, "CA001"},
        {Motor, {{"Plate", "京A"}}, F, !own, "CA001 CA003"},
        {Motor, {{"Plate", "京A"}}, !F, !own, ""},
        {NonMotor, {{"Vin", "LSVAB123"}}, !F, !own, "GA001 GA002 GA003 GA004"},
        // several criteria must all hold
        {NonMotor, {{"Insured", "张"}, {"Received", "已收"}}, F, !own, "GA001"},
        {Motor, {{"Insured", "张"}, {"VehicleKind", "企业车辆"}}, F, own, "CA004"},
        {Marine, {{"Source", "直销"}, {"Audit", "已审核"}, {"IssuedRange", "2024-01-01", "2024-12-31"}}, !F, !own, "SA001"},
        // nothing ticked but the kind: every policy of the kind, audited or not
        {Motor, {}, !F, !own, "CA001 CA002 CA003 CA004"},
        {Marine, {}, !F, own, "SA001 sa002"},
    };
    QueryFixture f;
    f.open();
    for (const Case &c : cases) {
        std::string trace = std::to_string(c.kind);
        for (const Tick &t : c.ticks) trace += std::string(" ") + t.key + "=" + t.text + (t.to ? std::string("..") + t.to : "");
        SCOPED_TRACE(trace + (c.fuzzy ? " 模糊" : "") + (c.own ? " (ordinary)" : ""));
        f.untickAll();
        f.state.IsOrdinaryUser = c.own;
        for (const Tick &t : c.ticks) f.tick(t.key, t.text, t.to ? t.to : "");
        f.query->chkFuzzy->setChecked(c.fuzzy);
        f.chooseKind(c.kind);
        f.query->btnQuery->click();
        EXPECT_EQ(f.messages(), QStringList());
        const Dataset &ds = c.kind == Motor ? f.motor() : c.kind == NonMotor ? f.nonMotor() : f.marine();
        EXPECT_EQ(QueryFixture::numbers(ds), u8(c.found));
        EXPECT_EQ(f.gridOnView()->gridModel()->dataset(), &ds);
    }
}

TEST(PolicyQuery, ConditionsJoinInTheirOrderAfterTheRights)
{
    QueryInputs all;
    for (const QueryCriterion &q : queryCriteria()) {
        QString text = QStringLiteral("x");
        if (q.field == QueryField::Date || q.field == QueryField::Range) text = QStringLiteral("2024-01-02");
        else if (q.key.contains(QStringLiteral("Premium"))) text = QStringLiteral("12.5");
        else if (q.field == QueryField::PickList) text = q.items.at(1);
        all.insert(q.key, {text, QStringLiteral("2024-02-03"), true});
    }
    AppState ordinary, advanced;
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
        return t.replace(QRegularExpression(QStringLiteral("([^\\x{0}-\\x{7f}]+)")), QStringLiteral("\"\\1\""));
    };
    const QString order = QStringLiteral(" order by \"id\"");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        const Statement mine = queryStatement(c.table, ordinary, all);
        EXPECT_EQ(mine.text.toStdString(),
                  (u8("select * from ") + c.table + quoted(u8(" where 用户=? and ") + c.conditions) + order).toStdString());
        EXPECT_EQ(mine.params.value(0), QVariant(u8("张三")));
        const Statement everyone = queryStatement(c.table, advanced, all);
        EXPECT_EQ(everyone.text.toStdString(),
                  (u8("select * from ") + c.table + quoted(u8(" where ") + c.conditions) + order).toStdString());
        EXPECT_EQ(everyone.params.size() + 1, mine.params.size());
    }
    // Without criteria only the rights remain.
    EXPECT_EQ(queryStatement(kMotorTable, ordinary, {}),
              Statement(u8(R"(select * from 车险投保单 where "用户"=? order by "id")"), {u8("张三")}));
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ordinary ? "ordinary" : "advanced");
        QueryFixture f;
        f.state.IsOrdinaryUser = c.ordinary;
        f.open();
        EXPECT_EQ(f.query->windowTitle(), u8("保单查询"));
        EXPECT_EQ(QueryFixture::numbers(f.nonMotor()), u8(c.nonMotor));
        EXPECT_EQ(QueryFixture::numbers(f.motor()), u8(c.motor));
        EXPECT_EQ(QueryFixture::numbers(f.marine()), u8(c.marine));
        // An advanced user's customer rows are left as they were.
        EXPECT_EQ(f.session.dm().ADOQuery1.statement().text, u8(c.customers));
        EXPECT_EQ(f.query->stack()->currentWidget(), f.query->gridMarine);
        struct List { const char *key, *items; };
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
    f.query->activateWindow();
    QApplication::setActiveWindow(f.query.get());
    for (const QueryCriterion &q : queryCriteria()) {
        SCOPED_TRACE(q.key.toStdString());
        QCheckBox *box = f.query->box(q.key);
        QWidget *first = f.query->field(q.key), *second = f.query->field(q.key, true);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(second != nullptr, q.field == QueryField::Range);
        EXPECT_FALSE(first->isEnabled());
        box->setChecked(true);
        EXPECT_TRUE(first->isEnabled());
        if (second) {
            EXPECT_TRUE(second->isEnabled());
        }
        EXPECT_TRUE(first->hasFocus());

        const bool isDate = qobject_cast<DateEdit *>(first) != nullptr;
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
        if (auto *c = qobject_cast<ComboField *>(first); c && c->isListOnly()) {
            EXPECT_EQ(c->currentIndex(), 0);
        }
    }
    // Enter in a range's first date moves to its second.
    f.tick("ReceivedRange");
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
        f.tick("VehicleKind", "企业车辆");
        f.chooseKind(Motor);
        f.query->btnQuery->click();
        ASSERT_EQ(QueryFixture::numbers(f.motor()), u8("CA003 CA004"));
        const Statement shown = f.motor().statement();
        f.query->showPage(f.query->pageOf(kKindMarine));
        f.fake.messages.calls.clear();

        f.tick(c.key, c.text, "2024-03-01");
        f.query->btnQuery->click();
        ASSERT_EQ(f.fake.messages.calls.size(), 1u);
        EXPECT_EQ(f.fake.messages.calls[0].title, u8("提示"));
        EXPECT_EQ(f.fake.messages.calls[0].text, u8(c.message));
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
        f.tick(q.key.toLatin1().constData(), q.field == QueryField::Date || q.field == QueryField::Range ? "2024-01-01"
                                             : q.items.isEmpty()                                          ? "x"
                                                                                                          : "",
               "2024-12-31");
        if (!q.items.isEmpty()) static_cast<ComboField *>(f.query->field(q.key))->setCurrentIndex(1);
    }
    f.query->chkFuzzy->setChecked(true);
    f.chooseKind(Marine);
    f.marine().reopen(allPoliciesStatement(kMarineTable, f.state));
    const Statement marine = f.marine().statement();

    f.query->btnReset->click();
    for (const QueryCriterion &q : queryCriteria()) {
        SCOPED_TRACE(q.key.toStdString());
        const bool kept = q.key == QLatin1String("ReceivedRange") || q.key == QLatin1String("SettledRange")
                          || q.key == QLatin1String("PaidRange") || q.key == QLatin1String("RefundedRange");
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
    EXPECT_FALSE(f.nonMotor().isActive());
    EXPECT_FALSE(f.motor().isActive());
    EXPECT_EQ(f.query->gridMotor->gridModel()->rowCount(), 0);
    EXPECT_EQ(f.marine().statement(), marine);
    EXPECT_EQ(QueryFixture::numbers(f.marine()), u8("SA001 sa002 SA003"));

    // An editor saving into a closed dataset opens it for appending.
    for (Dataset *ds : {&f.nonMotor(), &f.motor()}) {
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
        f.state.IsOrdinaryUser = ordinary;
        f.chooseKind(NonMotor);
        f.tick("Insured", "没有这个人");
        f.query->btnQuery->click();
        ASSERT_EQ(QueryFixture::numbers(f.nonMotor()), QString());
        f.query->btnShowAll->click();
        EXPECT_EQ(QueryFixture::numbers(f.nonMotor()), ordinary ? u8("GA001 GA002 GA004") : u8("GA001 GA002 GA003 GA004"));
        EXPECT_EQ(QueryFixture::numbers(f.motor()), ordinary ? u8("CA001 CA002 CA004") : u8("CA001 CA002 CA003 CA004"));
        EXPECT_EQ(QueryFixture::numbers(f.marine()), ordinary ? u8("SA001 sa002") : u8("SA001 sa002 SA003"));
        EXPECT_EQ(f.query->stack()->currentWidget(), f.query->gridNonMotor);
    }
}

TEST(PolicyQuery, ModifyOpensEveryKindsRowsInTheirEditors)
{
    QueryFixture f;
    QStringList opened;  // kind: policy number of the current row
    auto recorder = [&](const char *kind, Dataset &ds) {
        return PolicyOpener{{}, [&opened, kind, &ds](const Context &, QWidget *, Dataset *rows) {
                                // The rows the query shows.
                                EXPECT_EQ(rows, &ds);
                                opened << u8(kind) + u8(":") + ds.text(QStringLiteral("保单号"));
                            }};
    };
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
        ds.last();
        f.query->btnModify->click();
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
    f.motor().first();

    f.state.IsOrdinaryUser = true;
    f.query->btnDelete->click();
    f.state.IsOrdinaryUser = false;
    f.fake.messages.answers = {false, true};
    f.query->btnDelete->click();  // cancelled
    EXPECT_EQ(QueryFixture::numbers(f.motor()), u8("CA001 CA003"));
    const QString gone = f.motor().text(QStringLiteral("保单号"));
    f.query->btnDelete->click();
    EXPECT_EQ(QueryFixture::numbers(f.motor()).split(QLatin1Char(' ')).contains(gone), false);
    EXPECT_EQ(f.column("select count(*) from 车险投保单 where 保单号=?", {gone}), QStringLiteral("0"));
    EXPECT_EQ(f.column("select count(*) from 车险投保单"), QStringLiteral("3"));

    f.tick("PolicyNo", "NONE");
    f.query->btnQuery->click();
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
    f.tick("Insured", "张");
    f.query->chkFuzzy->setChecked(true);
    f.query->btnQuery->click();
    ASSERT_EQ(QueryFixture::numbers(f.motor()), u8("CA001 CA003 CA004"));
    EXPECT_EQ(f.query->gridMotor->footerText(QStringLiteral("RecID")), u8("3份"));
    EXPECT_EQ(f.query->gridMotor->footerText(QStringLiteral("保险费合计")), u8("合计：4800.00"));

    f.fake.files.savePaths = {f.dir.filePath(QStringLiteral("chaxun"))};
    f.query->btnExport->click();
    ASSERT_EQ(f.fake.files.calls.size(), 1u);
    EXPECT_EQ(QFileInfo(f.fake.files.calls[0].proposedName).fileName(), u8("2024-03-15.xlsx"));
    const char *script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([[c.value for c in r] for r in ws.iter_rows()], ensure_ascii=False, default=str))
)";
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QString::fromUtf8(script), f.dir.filePath(QStringLiteral("chaxun.xlsx"))});
    ASSERT_TRUE(py.waitForFinished(60000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 5);  // captions, three policies, footer
    QStringList head;
    for (const auto &v : rows[0].toArray()) head << v.toString();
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
    f.query->ResetClick();
    f.chooseKind(NonMotor);
    f.query->btnQuery->click();
    ASSERT_FALSE(f.motor().isActive());
    f.exec("insert into ywly (title, 用户) values ('新来源', 'alice')");

    // A restore reconnects the session, which closes every dataset.
    f.session.dm().closeAll();
    f.query->reloadRows();
    EXPECT_EQ(QueryFixture::numbers(f.nonMotor()), u8("GA001 GA002 GA003 GA004"));
    EXPECT_EQ(QueryFixture::numbers(f.motor()), u8("-"));  // "重置" left it closed
    EXPECT_EQ(QueryFixture::numbers(f.marine()), u8("SA001 SA003"));
    EXPECT_EQ(static_cast<ComboField *>(f.query->field(QStringLiteral("Source")))->count(), 3);
}
