#pragma once
// The policies the statistics and the settlement list are tested on, and
// what their statements find, shared by the window suites (a file) and the
// statement suites (every engine).
#include "connection.h"
#include "policykind.h"
#include "settlementsteps.h"
#include "statistics.h"

#include <QVariant>

namespace tolvaris::testing {

namespace settlementdata {

inline QString text(const char *s) { return QString::fromUtf8(s); }
constexpr qint64 yuan(qint64 n) { return n * 10000; }
inline const char *const kZero = "1899-12-30";

} // namespace settlementdata

// ------------------------------------------------------------ statistics

// The same six policies in both policy tables (alice's unless said), so
// every window expects the same figures of either kind in the first
// quarter of 2024:
//   P1 issued on the first day; received on the last day; settled after it
//   P2 issued on the last day; no premium, received 0; settled and refunded
//   P3 issued before; received and settled inside (the non-motor table's
//      older date columns say otherwise and are not read)
//   P4 cancelled, all inside
//   P5 bob's, all inside
//   P6 issued after; nothing else
inline void addStatPolicies(Connection &c)
{
    using namespace settlementdata;
    const QVariant null;
    struct P {
        const char *no, *issued;
        QVariant premium, received;
        const char *receivedOn;
        QVariant settled;
        const char *settledOn;
        QVariant refunded;
        const char *refundedOn, *source, *user;
        int flag;
    };
    const P policies[] = {
        {"P1", "2024-01-01", yuan(1000), yuan(1000), "2024-03-31", yuan(900), "2024-04-01", null, kZero, "直销",
         "alice", 0},
        {"P2", "2024-03-31", null, 0, "2024-02-10", yuan(500), "2024-03-01", yuan(50), "2024-04-05", "代理", "alice",
         0},
        {"P3", "2023-12-31", yuan(300), yuan(300), "2024-01-15", yuan(300), "2024-01-20", null, kZero, "直销",
         "alice", 0},
        {"P4", "2024-02-01", yuan(700), yuan(700), "2024-02-01", yuan(700), "2024-02-02", yuan(70), "2024-02-03",
         "直销", "alice", 1},
        {"P5", "2024-02-15", yuan(2000), yuan(2000), "2024-02-15", yuan(2000), "2024-02-16", yuan(200), "2024-02-17",
         "电话", "bob", 0},
        {"P6", "2024-04-01", yuan(400), null, kZero, null, kZero, null, kZero, "", "alice", 0},
    };
    for (const P &p : policies) {
        const QVariantList v = {text(p.no), p.premium, p.received, text(p.receivedOn), p.settled,
                                text(p.settledOn), p.refunded, text(p.refundedOn), text(p.issued),
                                text(p.source), text(p.user), p.flag, p.flag};
        const QString rest = text("实收保费, 实收保费日期, 公司结费, 公司结费日期, 公司退费, 公司退费日期, 出单日期, "
                                "业务来源, 用户, \"Flag\", 注销) values (?,?,?,?,?,?,?,?,?,?,?,?,?)");
        c.exec(text("insert into 个贷投保单 (保单号, 保险费, ") + rest, v);
        c.exec(text("insert into 车险投保单 (保单号, 保险费合计, ") + rest, v);
    }
    // The older non-motor columns, which the non-motor editor never fills.
    c.exec(text("update 个贷投保单 set 收费日期='2023-06-01', 结费日期='2023-06-01' where 保单号='P3'"));
}

// How a period is asked for: by alice as an ordinary user with or without
// the cancelled policies, the same after ticking the box first (the window
// reads the box at the click), or by an advanced user.
enum class StatCase { Own, CancelledShown, TickedThenStat, Advanced };

// A period's footers in the first quarter of 2024: "2份|合计：1000.00".
struct StatPeriodRow {
    StatKind window;
    StatCase c;
    const char *nonMotorFooters;  // the motor grid's sum reads "合计：" in every window
    const char *motorFooters;
};

inline const StatPeriodRow kStatPeriodRows[] = {
    // 出单日期: P1 and P2 (P2's premium is empty); P4 cancelled; P5 bob's.
    {StatKind::Business, StatCase::Own, "2份|保费合计：1000.00", "2份|合计：1000.00"},
    {StatKind::Business, StatCase::CancelledShown, "3份|保费合计：1700.00", "3份|合计：1700.00"},
    {StatKind::Business, StatCase::TickedThenStat, "2份|保费合计：1000.00", "2份|合计：1000.00"},
    {StatKind::Business, StatCase::Advanced, "3份|保费合计：3000.00", "3份|合计：3000.00"},
    // 公司结费日期: P2 and P3; P1 was settled the day after.
    {StatKind::Premium, StatCase::Own, "2份|合计：800.00", "2份|合计：800.00"},
    {StatKind::Premium, StatCase::CancelledShown, "3份|合计：1500.00", "3份|合计：1500.00"},
    {StatKind::Premium, StatCase::TickedThenStat, "2份|合计：800.00", "2份|合计：800.00"},
    {StatKind::Premium, StatCase::Advanced, "3份|合计：2800.00", "3份|合计：2800.00"},
    // 实收保费日期: P1 on the last day, P2 with zero received, P3.
    {StatKind::Settlement, StatCase::Own, "3份|合计：1300.00", "3份|合计：1300.00"},
    {StatKind::Settlement, StatCase::CancelledShown, "4份|合计：2000.00", "4份|合计：2000.00"},
    {StatKind::Settlement, StatCase::TickedThenStat, "3份|合计：1300.00", "3份|合计：1300.00"},
    {StatKind::Settlement, StatCase::Advanced, "4份|合计：3300.00", "4份|合计：3300.00"},
    // 出单日期 again, summing 公司退费 (P1's is empty).
    {StatKind::Refund, StatCase::Own, "2份|合计：50.00", "2份|合计：50.00"},
    {StatKind::Refund, StatCase::CancelledShown, "3份|合计：120.00", "3份|合计：120.00"},
    {StatKind::Refund, StatCase::TickedThenStat, "2份|合计：50.00", "2份|合计：50.00"},
    {StatKind::Refund, StatCase::Advanced, "3份|合计：250.00", "3份|合计：250.00"},
};

// ------------------------------------------------------------ settlement list

constexpr qint64 kNoAmount = -1;  // an amount left empty: stored as NULL

// Amounts in yuan per step (实收保费, 公司结费, 费用支付, 公司退费); kNoAmount for none.
struct SettlementPolicy {
    Kind kind;
    const char *number, *user;
    qint64 received, settled, paid, refunded;
    bool cancelled = false;
};

// alice is the user. Of each kind: every step done, zero, or empty somewhere;
// a cancelled policy; one of bob's.
inline const SettlementPolicy kSettlementPolicies[] = {
    {Kind::Motor, "C1", "alice", 100, 0, kNoAmount, 5},
    {Kind::Motor, "C2", "alice", 0, 200, 10, kNoAmount, true},
    {Kind::Motor, "C3", "alice", kNoAmount, kNoAmount, 0, 0},
    {Kind::Motor, "C4", "bob", 300, 0, 20, kNoAmount},
    {Kind::NonMotor, "G1", "alice", 50, kNoAmount, 0, kNoAmount},
    {Kind::NonMotor, "G2", "alice", kNoAmount, 60, kNoAmount, 0, true},
    {Kind::NonMotor, "G3", "bob", 0, 70, kNoAmount, 8},
    {Kind::NonMotor, "G4", "bob", kNoAmount, 0, 9, kNoAmount},
};

inline void addSettlementPolicies(Connection &c)
{
    using namespace settlementdata;
    const auto amount = [](qint64 y) { return y == kNoAmount ? QVariant() : QVariant(yuan(y)); };
    for (const SettlementPolicy &p : kSettlementPolicies)
        c.exec(text("insert into ") + kindFacts(p.kind).table + text(" (保单号, 用户, 实收保费, 公司结费, 费用支付, 公司退费, ")
                   + kindFacts(p.kind).premiumColumn + text(", 注销, \"Flag\") values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {text(p.number), text(p.user), amount(p.received), amount(p.settled), amount(p.paid), amount(p.refunded),
                amount(1000), p.cancelled ? 1 : 0, p.cancelled ? 1 : 0});
}

// The policies a step lists, done or outstanding, by an advanced or an
// ordinary user (alice), in the order listed.
struct SettlementStepRow {
    bool ordinary;
    Kind kind;
    SettlementStep step;
    bool done;
    const char *rows;
};

inline const SettlementStepRow kSettlementStepRows[] = {
    // Outstanding means zero or empty; a cancelled policy is listed.
    {false, Kind::Motor, SettlementStep::Received, true, "C1|C4"},
    {false, Kind::Motor, SettlementStep::Received, false, "C2|C3"},
    {false, Kind::Motor, SettlementStep::Settled, true, "C2"},
    {false, Kind::Motor, SettlementStep::Settled, false, "C1|C3|C4"},
    {false, Kind::Motor, SettlementStep::FeesPaid, false, "C1|C3"},
    {false, Kind::Motor, SettlementStep::Refunded, true, "C1"},
    {false, Kind::NonMotor, SettlementStep::Received, true, "G1"},
    {false, Kind::NonMotor, SettlementStep::Received, false, "G2|G3|G4"},
    {false, Kind::NonMotor, SettlementStep::Settled, true, "G2|G3"},
    {false, Kind::NonMotor, SettlementStep::FeesPaid, true, "G4"},
    {false, Kind::NonMotor, SettlementStep::Refunded, false, "G1|G2|G4"},
    // An ordinary user: his own policies only.
    {true, Kind::Motor, SettlementStep::Received, true, "C1"},
    {true, Kind::Motor, SettlementStep::FeesPaid, true, "C2"},
    {true, Kind::NonMotor, SettlementStep::Received, true, "G1"},
    {true, Kind::NonMotor, SettlementStep::Settled, false, "G1"},
    {true, Kind::NonMotor, SettlementStep::Refunded, true, ""},
};

} // namespace tolvaris::testing
