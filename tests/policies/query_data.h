/*
 * Seeds one connection with lookup rows and eleven policies of three kinds, then lists for each
 * query criterion which of those policies it should find. addQueryPolicies must run first, on a
 * connection whose schema already has these tables. queryCases names its expected results by the
 * exact policy numbers and values inserted here, so changing one policy's amount, date, owner or
 * text changes which cases pass. Each case names a kind, the ticked criteria with their typed
 * texts, whether 模糊 is on, and whether alice is limited to her own policies.
 */
#pragma once
// The policies the policy query is tested on and what each criterion finds
// among them, shared by the window suite (a file) and the statement suite
// (every engine).
#include "connection.h"

#include <QVariant>
#include <vector>

namespace tolvaris::testing {

namespace querydata {
// The literals in this header hold Chinese text, so they are read as UTF-8 rather than Latin-1.
inline QString text(const char *s) { return QString::fromUtf8(s); }
// Money in stored units (ten-thousandths).
constexpr qint64 yuan(qint64 n) { return n * 10000; }
} // namespace querydata

// Non-motor, motor and marine policies of alice and bob: boundary dates,
// NULL and zero amounts, a cancelled policy, quotes and "%" in texts, the
// old non-motor date columns filled where the editor leaves them empty.
inline void addQueryPolicies(Connection &c)
{
    using namespace querydata;
    // The lambda captures the connection by reference and defaults to no bound values. This lets
    // the lookup inserts below run without any placeholders.
    const auto exec = [&c](const char *sql, const QVariantList &values = {}) { c.exec(text(sql), values); };
    // Lookup rows in ywly, dkyh and bdlb, each tagged with its 用户. 建设银行, used by GA002, is
    // deliberately absent from dkyh, so the loan-bank criterion must match the policy's own text.
    exec("insert into ywly (title, 用户) values ('直销', 'alice'), ('代理', 'bob'), ('电话', 'alice')");
    exec("insert into dkyh (title, 用户) values ('工商银行', 'alice'), ('农业银行', 'bob')");
    exec("insert into bdlb (title, 用户) values ('住宅', 'alice')");
    // A null QVariant binds SQL NULL, which is distinct from a bound 0. The amount cases expect a
    // criterion of zero to find both, for example GA002 (NULL premium) and GA004 (NULL net
    // premium).
    const QVariant null;
    // Dates set to this string count as empty. The StartDate "" case finds only CA002, whose start
    // is this value.
    const char *zero = "1899-12-30";
    // flag is bound twice, to "Flag" and to 注销, so a flagged policy is also cancelled.
    // oldReceivedOn fills the older column 收费日期, while 险种 is fixed to the non-motor kind.
    auto nonMotor = [&](const char *no, const char *insured, QVariant premium, QVariant net, const char *ratio,
                        const char *house, const char *bank, const char *source, const char *audit,
                        QVariant received, const char *receivedOn, QVariant settled, const char *settledOn,
                        const char *issued, const char *start, const char *user, int flag,
                        const char *oldReceivedOn) {
        // There are nineteen placeholders for nineteen values, plus the literal 险种. Adding a
        // column means adding both a ? and a value in the same position.
        exec("insert into 个贷投保单 (保单号, 被保险人, 保险费, 净保费, 费用比例, 保险住房详细地址, 贷款银行, 业务来源, "
             "审核, 实收保费, 实收保费日期, 公司结费, 公司结费日期, 出单日期, 保险期限, 用户, \"Flag\", 注销, 收费日期, 险种) "
             "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,'非车险')",
             {text(no), text(insured), premium, net, text(ratio), text(house), text(bank), text(source), text(audit),
              received, text(receivedOn), settled, text(settledOn), text(issued), text(start), text(user), flag, flag,
              text(oldReceivedOn)});
    };
    // GA001 has received equal to premium (1000 = 1000), so it counts as 已收. Its received date
    // 2024-01-31 sits on the upper end of the January range.
    nonMotor("GA001", "张三", yuan(1000), yuan(800), "15", "幸福小区1号", "工商银行", "直销", "已审核", yuan(1000),
             "2024-01-31", null, zero, "2024-01-01", "2024-01-01", "alice", 0, zero);
    // GA002 pairs a NULL premium with a zero net premium. Its received date is set only in the old
    // column, so ReceivedDate 2024-01-31 still finds GA001 alone. 张三丰 is found by 张三 only with 模糊.
    nonMotor("GA002", "张三丰", null, 0, "20", "100%花园", "建设银行", "O'Neil", "未审核", null, zero, yuan(500),
             "2024-02-29", "2024-01-31", zero, "alice", 0, "2024-01-31");
    // GA003 belongs to bob and has 0 received against a premium of 1000, so it counts as 未收. Any
    // own case drops it.
    nonMotor("GA003", "张三", yuan(1000), yuan(800), "15", "幸福小区2号", "工商银行", "直销", "已审核", 0, zero,
             null, zero, "2024-01-15", "2024-01-15", "bob", 0, zero);
    // GA004 is flagged and cancelled yet still appears in the non-motor cases. Its received amount
    // of 500 equals its premium, so it counts as 已收, and its "%" name is matched literally.
    nonMotor("GA004", "李%四", yuan(500), null, "", "", "", "直销", "已审核", yuan(500), "2024-02-01", null, zero,
             "2024-02-01", zero, "alice", 1, zero);

    // The motor fee ratio is fixed at '15' for every motor policy, which is why FeeRatio 15 finds
    // all four. There are five placeholders before that literal and sixteen after it, matching
    // twenty-one values.
    auto motor = [&](const char *no, const char *insured, const char *carKind, QVariant premium, QVariant net,
                     const char *plate, const char *vin, const char *engine, const char *source, const char *audit,
                     const char *start, QVariant received, QVariant settled, QVariant paid, const char *paidOn,
                     QVariant refunded, const char *refundedOn, const char *issued, const char *user, int flag) {
        exec("insert into 车险投保单 (保单号, 被保险人, 车辆种类, 保险费合计, 净保费, 费用比例, 牌照号码, 车架号, 发动机号, "
             "业务来源, 审核, 保险起期, 实收保费, 公司结费, 费用支付, 费用支付日期, 公司退费, 公司退费日期, 出单日期, "
             "用户, \"Flag\", 注销, 险种) values (?,?,?,?,?,'15',?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,'机动车辆保险')",
             {text(no), text(insured), text(carKind), premium, net, text(plate), text(vin), text(engine), text(source),
              text(audit), text(start), received, settled, paid, text(paidOn), refunded, text(refundedOn), text(issued),
              text(user), flag, flag});
    };
    // CA001 has received and settled both equal to its premium of 2000, so it counts as 已结. Its
    // "Direct" source and its mixed-case VIN and engine number are matched ignoring letter case by
    // the cases below.
    motor("CA001", "张三", "个人车辆", yuan(2000), yuan(1500), "京A12345", "LSVAB123", "EN01x", "Direct", "已审核",
          "2024-03-01", yuan(2000), yuan(2000), null, zero, null, zero, "2024-03-01", "alice", 0);
    // CA002 has an empty vehicle kind, a start date of zero, a settled amount of 0 (未结) and paid
    // fees of 100 (已付). Its source "direct-x" is found by "direct" only with 模糊.
    motor("CA002", "O'Brien", "", null, null, "沪B99999", "LSVCD456", "EN02", "direct-x", "未审核", zero, null, 0,
          yuan(100), "2024-03-31", null, zero, "2024-03-31", "alice", 0);
    motor("CA003", "张三", "企业车辆", yuan(2000), yuan(1500), "京A54321", "LSVEF789", "EN03", "Direct", "已审核",
          "2024-03-01", yuan(2000), null, null, zero, null, zero, "2024-03-15", "bob", 0);
    // CA004 is flagged and is the only motor policy with a refund. That makes it the single 已退 and
    // RefundDate match.
    motor("CA004", "张%", "企业车辆", yuan(800), yuan(600), "粤C00001", "LSVGH000", "EN04", "直销", "已审核",
          "2024-04-01", null, null, null, zero, yuan(30), "2024-04-01", "2024-04-01", "alice", 1);

    // Marine rows carry a fixed fee ratio of '5' and have no start-date column. This is why
    // StartDate never narrows the marine case.
    auto marine = [&](const char *no, const char *insured, QVariant premium, QVariant net, const char *source,
                      const char *audit, QVariant received, QVariant settled, const char *settledOn,
                      const char *issued, const char *user) {
        exec("insert into 水险投保单 (保单号, 被保险人, 保费, 净保费, 费用比例, 业务来源, 审核, 实收保费, 公司结费, "
             "公司结费日期, 出单日期, 用户, 险种名称) values (?,?,?,?,'5',?,?,?,?,?,?,?,'货物运输险')",
             {text(no), text(insured), premium, net, text(source), text(audit), received, settled, text(settledOn),
              text(issued), text(user)});
    };
    marine("SA001", "张三", yuan(3000), yuan(2500), "直销", "已审核", yuan(3000), yuan(3000), "2024-01-15",
           "2024-01-01", "alice");
    // sa002 is stored in lower case and is found by PolicyNo "SA002". Its issue date 2023-12-31
    // falls one day before the January range, and it is unaudited but still listed when nothing is
    // ticked.
    marine("sa002", "张三", 0, null, "直销", "未审核", null, null, zero, "2023-12-31", "alice");
    marine("SA003", "王五", yuan(3000), yuan(2500), "代理", "已审核", yuan(3000), null, zero, "2024-01-31", "bob");
}

enum { Motor = 1, NonMotor = 2, Marine = 3 };  // places in the kind list

// A criterion as typed. key names it, text is the value or the range start, and to is the range
// end. Non-range ticks leave to as nullptr.
struct Tick {
    const char *key, *text, *to;
};

// What the criteria ticked find in one kind's table (the policy numbers in
// stored order), asked by alice as an ordinary user (own) or an advanced one,
// with or without "模糊".
struct QueryCase {
    // One of Motor, NonMotor or Marine, which selects the table queried.
    int kind;
    // All ticked criteria must hold together. An empty list queries the kind alone.
    std::vector<Tick> ticks;
    bool fuzzy, own;
    // Policy numbers separated by spaces, in stored order. An empty string expects no match.
    const char *found;
};

// The cases are built once, on the first call, and every later caller shares the same vector by
// reference.
inline const std::vector<QueryCase> &queryCases()
{
    // Both constants are true, so F or !F sets fuzzy, and own or !own sets own, in each case row.
    constexpr bool F = true, own = true;
    // Example: Insured 张三 with 模糊 and own gives GA001 GA002. GA003 matches the name but is bob's,
    // and GA004 does not match.
    static const std::vector<QueryCase> cases = {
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
    return cases;
}

} // namespace tolvaris::testing
