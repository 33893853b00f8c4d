// Opening editors by kind: each editor through its registered openers,
// a kind without an editor opens nothing, and an override lasts its scope.
#include "../customers/session_fixture.h"
#include "policyopeners.h"

#include <gtest/gtest.h>

using namespace tolvaris;
using namespace tolvaris::testing;

namespace {

class PolicyOpenersTest : public ::testing::Test, public SessionFixture {
protected:
    PolicyOpenersTest() : SessionFixture(u8("alice"), false) {}
    // The editors run so far, by objectName, with the EditMode each saw.
    QStringList runs;
    void recordRuns()
    {
        fake.modal.onCall = [this](const ServiceCall &c) { runs << c.text + u':' + state.EditMode; };
    }
};

} // namespace

TEST_F(PolicyOpenersTest, EditorsOpenNewAndOnTheCurrentRow)
{
    struct Case {
        Kind kind;
        const char *insert;
        const char *editor;
    } cases[] = {
        {Kind::Motor, "insert into 车险投保单 (保单号, 用户, 审核) values ('21700002203010600001', 'alice', '已审核')",
         "TFrmCheXianBaodan"},
        {Kind::NonMotor, "insert into 个贷投保单 (保单号, 用户, 审核) values ('2170000170135060001', 'alice', '已审核')",
         "TFrmGeDaiBaoDan"},
        {Kind::Marine, "insert into 水险投保单 (保单号, 用户, 审核) values ('2170000220202060001', 'alice', '已审核')",
         "TFrmShuiXianBaoDan"},
    };
    recordRuns();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.editor);
        runs.clear();
        exec(c.insert);
        kindFacts(c.kind).datasetIn(session.dm()).open();
        ASSERT_TRUE(PolicyOpeners::has(c.kind));

        state.EditMode = u8("C");  // a stale letter from an earlier command
        EXPECT_TRUE(PolicyOpeners::openNew(c.kind, ctx, nullptr));
        EXPECT_TRUE(PolicyOpeners::openModify(c.kind, ctx, nullptr));
        const QString name = QString::fromLatin1(c.editor);
        EXPECT_EQ(runs, QStringList({name + u8(":N"), name + u8(":M")}));
    }
}

TEST_F(PolicyOpenersTest, KindWithoutEditorOpensNothingAndAnOverrideLastsItsScope)
{
    recordRuns();
    ASSERT_TRUE(PolicyOpeners::has(Kind::Marine));
    {
        // Without an editor.
        const PolicyOpeners::Override none(Kind::Marine, PolicyOpener{});
        state.EditMode = u8("S");
        EXPECT_FALSE(PolicyOpeners::has(Kind::Marine));
        EXPECT_FALSE(PolicyOpeners::openNew(Kind::Marine, ctx, nullptr));
        EXPECT_FALSE(PolicyOpeners::openModify(Kind::Marine, ctx, nullptr));
        EXPECT_TRUE(runs.isEmpty());
        EXPECT_EQ(state.EditMode, u8("S"));

        QStringList opened;
        {
            PolicyOpeners::Override o(Kind::Marine, {[&](const Context &, QWidget *) { opened << u8("new"); },
                                                     [&](const Context &, QWidget *) { opened << u8("modify"); }});
            EXPECT_TRUE(PolicyOpeners::has(Kind::Marine));
            EXPECT_TRUE(PolicyOpeners::openNew(Kind::Marine, ctx, nullptr));
            EXPECT_TRUE(PolicyOpeners::openModify(Kind::Marine, ctx, nullptr));
        }
        EXPECT_EQ(opened, QStringList({u8("new"), u8("modify")}));
        EXPECT_FALSE(PolicyOpeners::has(Kind::Marine));
        EXPECT_FALSE(PolicyOpeners::openNew(Kind::Marine, ctx, nullptr));
    }
    // The registered editor is back.
    EXPECT_TRUE(PolicyOpeners::has(Kind::Marine));
}
