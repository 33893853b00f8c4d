// The statements of the statistics and the settlement list on every engine:
// what each finds among the policies of settlement_data.h, counted and
// summed as the windows' footers show them.
#include "data/engines.h"
#include "dataset.h"
#include "money.h"
#include "settlement_data.h"

#include <gtest/gtest.h>

using namespace tolvaris;
using namespace tolvaris::testing;

namespace {

QString u8(const char *s) { return QString::fromUtf8(s); }

// Each test below runs once per database engine; the fixture brings the engine's connection
// through db() and the schema database through schemaDb().
struct SettlementStatements : test::EngineTest {
    // Builds a fresh session for each statement: alice logs in with "0" when ordinary and "1"
    // otherwise, so the Advanced case and the opening's second check see what an advanced user may
    // see.
    static AppState alice(bool ordinary)
    {
        AppState s;
        s.logIn(u8("alice"), ordinary ? QStringLiteral("0") : QStringLiteral("1"));
        return s;
    }
    Dataset &load(const Statement &st)
    {
        // The one Dataset is reused, so its connection is set again before every reopen to run the
        // statement against this engine's database.
        ds.setConnection(&db());
        ds.reopen(st);
        return ds;
    }
    // "2份|1000.00": the rows and the sum of `amount` over them.
    QString countAndSum(const Statement &st, const QString &amount)
    {
        const Dataset &d = load(st);
        Money sum;
        // Each row's amount is added to a Money that starts default-built; with no rows the loop
        // is skipped and the result reads "0份|" followed by that default's fixed text.
        for (int r = 0; r < d.recordCount(); ++r) sum = sum + d.moneyAt(r, d.columnIndex(amount));
        return QStringLiteral("%1份|%2").arg(d.recordCount()).arg(sum.fixedText());
    }
    QString numbers(const Statement &st)
    {
        const Dataset &d = load(st);
        QStringList out;
        // Joins the policy numbers in the order the dataset returns them, so a statement's
        // ordering is checked as well as its set of rows.
        for (int r = 0; r < d.recordCount(); ++r) out << d.displayText(r, d.columnIndex(u8("保单号")));
        return out.join(u'|');
    }

    // Shared by countAndSum and numbers through load; each call replaces the rows of the one
    // before.
    Dataset ds{QStringLiteral("ds")};
};

// "2份|保费合计：1000.00" → "2份|1000.00"
QString withoutCaption(const char *footers)
{
    const QString f = u8(footers);
    // The part before the first '|' is the count; the part after the full-width colon is the sum.
    // A footer with no such colon yields an empty sum.
    return f.section(u'|', 0, 0) + u'|' + f.section(u8("："), 1);
}

} // namespace

TEST_P(SettlementStatements, StatisticsPeriodsCountAndSumAlike)
{
    addStatPolicies(schemaDb());
    for (const StatPeriodRow &r : kStatPeriodRows) {
        if (r.c == StatCase::TickedThenStat) continue;  // the window's reading of the box, not a statement
        // Only the Advanced case logs in the advanced user; every other case uses the ordinary
        // one, as the window test does with the same table.
        const bool ordinary = r.c != StatCase::Advanced;
        // Only CancelledShown asks the statement to include cancelled policies.
        const bool withCancelled = r.c == StatCase::CancelledShown;
        for (const Kind k : {Kind::NonMotor, Kind::Motor}) {
            const StatGrid &g = statWindow(r.window).grid(k);
            SCOPED_TRACE((statWindow(r.window).className + u' ' + kindFacts(k).policyKind + u' '
                          + QString::number(int(r.c)))
                             .toStdString());
            const Statement st = statPeriodStatement(g, alice(ordinary), u8("2024-01-01"), u8("2024-03-31"),
                                                     withCancelled);
            // The expected text comes from the same row of kStatPeriodRows that the window test
            // compares with its footers, so the statement and the window must agree exactly.
            EXPECT_EQ(countAndSum(st, g.amountColumn),
                      withoutCaption(k == Kind::Motor ? r.motorFooters : r.nonMotorFooters));
        }
    }
    // The opening: every policy the user may see, cancelled ones included.
    for (const Kind k : {Kind::NonMotor, Kind::Motor}) {
        // P5 appears only for the advanced user; cancelled policies are listed on both lines.
        EXPECT_EQ(numbers(statOpeningStatement(kindFacts(k), alice(true))), u8("P1|P2|P3|P4|P6"));
        EXPECT_EQ(numbers(statOpeningStatement(kindFacts(k), alice(false))), u8("P1|P2|P3|P4|P5|P6"));
    }
}

TEST_P(SettlementStatements, SettlementStepsListDoneOrOutstandingInTheirOrder)
{
    addSettlementPolicies(schemaDb());
    for (const SettlementStepRow &c : kSettlementStepRows) {
        SCOPED_TRACE((kindFacts(c.kind).policyKind + u' ' + stepFacts(c.step).caption
                      + (c.done ? u8(" done") : u8(" outstanding")) + (c.ordinary ? u8(" ordinary") : QString()))
                         .toStdString());
        // Each table row names a kind, a step, whether that step is done or outstanding, and the
        // user; the expected numbers are in list order.
        EXPECT_EQ(numbers(settlementStatement(kindFacts(c.kind), alice(c.ordinary), stepFacts(c.step), c.done)),
                  u8(c.rows));
    }
    // Called with no step, the statement lists all of the kind's settlement policies that the user
    // may see.
    EXPECT_EQ(numbers(settlementStatement(kindFacts(Kind::Motor), alice(true))), u8("C1|C2|C3"));
    EXPECT_EQ(numbers(settlementStatement(kindFacts(Kind::NonMotor), alice(false))), u8("G1|G2|G3|G4"));
}

TOLVARIS_ON_EVERY_ENGINE(SettlementStatements);
