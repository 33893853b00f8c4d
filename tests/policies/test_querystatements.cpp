// The statements of the policy query and the policy list on every engine:
// what each finds among the policies of query_data.h, in the order listed.
#include "data/engines.h"
#include "dataset.h"
#include "frmbaodan.h"
#include "query_data.h"
#include "querycriteria.h"

#include <gtest/gtest.h>

using namespace tolvaris;
using namespace tolvaris::testing;

namespace {

QString u8(const char *s) { return QString::fromUtf8(s); }

struct QueryStatements : test::EngineTest {
    void SetUp() override
    {
        EngineTest::SetUp();
        // Skipping here when the engine is skipped or the base setup failed keeps the policy data
        // from being written to a database that may not be usable.
        if (IsSkipped() || HasFatalFailure()) return;
        // The policies are added through schemaDb(), while the dataset reads through db(), so
        // every statement runs against the same seeded data.
        addQueryPolicies(schemaDb());
        ds.setConnection(&db());
    }
    // Builds a fresh state logged in as alice: ordinary passes "0" as the second logIn argument,
    // otherwise "1".
    static AppState alice(bool ordinary)
    {
        AppState s;
        s.logIn(u8("alice"), ordinary ? QStringLiteral("0") : QStringLiteral("1"));
        return s;
    }
    // The policy numbers the statement finds, space-separated.
    QString numbers(const Statement &st)
    {
        // Reopens the one shared dataset with the statement, then reads the 保单号 display text of
        // each row in order. No rows yield an empty string.
        ds.reopen(st);
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r) out << ds.displayText(r, ds.columnIndex(u8("保单号")));
        return out.join(u' ');
    }

    // A single dataset is reused by every numbers() call; each reopen replaces what the previous
    // statement found.
    Dataset ds{QStringLiteral("ds")};
};

} // namespace

TEST_P(QueryStatements, CriteriaFindTheirPoliciesPerKind)
{
    for (const QueryCase &c : queryCases()) {
        // One input is stored per tick under its key: the text, the upper bound ("" when the tick
        // has none), and the case's fuzzy flag.
        QueryInputs ticked;
        std::string trace = std::to_string(c.kind);
        for (const Tick &t : c.ticks) {
            ticked.insert(QString::fromLatin1(t.key), {u8(t.text), u8(t.to ? t.to : ""), c.fuzzy});
            trace += std::string(" ") + t.key + "=" + t.text + (t.to ? std::string("..") + t.to : "");
        }
        // The trace reads like "3 key=a..b 模糊 (ordinary)", so a failing case names its kind and
        // ticks.
        SCOPED_TRACE(trace + (c.fuzzy ? " 模糊" : "") + (c.own ? " (ordinary)" : ""));
        // c.own decides whether alice is logged in as an ordinary user.
        EXPECT_EQ(numbers(queryStatement(queryTableOf(c.kind), alice(c.own), ticked)), u8(c.found));
    }
    // The opening's audited policies, and "显示所有数据".
    EXPECT_EQ(numbers(auditedPoliciesStatement(kMotorTable, alice(true))), u8("CA001 CA004"));
    EXPECT_EQ(numbers(auditedPoliciesStatement(kNonMotorTable, alice(false))), u8("GA001 GA003 GA004"));
    EXPECT_EQ(numbers(allPoliciesStatement(kMarineTable, alice(true))), u8("SA001 sa002"));
}

TEST_P(QueryStatements, PolicyListStatementsFindByRightsAuditAndFilter)
{
    const KindFacts &motor = kindFacts(Kind::Motor), &nonMotor = kindFacts(Kind::NonMotor);
    EXPECT_EQ(numbers(policyListStatement(motor, alice(false), AuditFilter::Audited)), u8("CA001 CA003 CA004"));
    EXPECT_EQ(numbers(policyListStatement(motor, alice(true), AuditFilter::NotAudited)), u8("CA002"));
    EXPECT_EQ(numbers(policyListStatement(nonMotor, alice(true), AuditFilter::Any)), u8("GA001 GA002 GA004"));
    // The filters: the user's own policies whatever his rights; letter case
    // ignored; "%" as typed.
    EXPECT_EQ(numbers(policyFilterStatement(motor, u8("alice"), ListFilter::Source, u8("direct"))), u8("CA001"));
    EXPECT_EQ(numbers(policyFilterStatement(motor, u8("alice"), ListFilter::Number, u8("ca002"))), u8("CA002"));
    EXPECT_EQ(numbers(policyFilterStatement(motor, u8("alice"), ListFilter::Insured, u8("张"))), u8("CA001 CA004"));
    EXPECT_EQ(numbers(policyFilterStatement(nonMotor, u8("alice"), ListFilter::Insured, u8("%"))), u8("GA004"));
}

TOLVARIS_ON_EVERY_ENGINE(QueryStatements);
