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
    recordRuns();
    exec("insert into 车险投保单 (保单号, 用户, 审核) values ('21700002203010600001', 'alice', '已审核')");
    exec("insert into 水险投保单 (保单号, 用户, 审核) values ('2170000220202060001', 'alice', '已审核')");
    const struct {
        Kind kind;
        const char *editor;
    } kinds[] = {{Kind::Motor, "TFrmCheXianBaodan"}, {Kind::Marine, "TFrmShuiXianBaoDan"}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.editor);
        runs.clear();
        kindFacts(k.kind).datasetIn(session.dm()).open();
        ASSERT_TRUE(PolicyOpeners::has(k.kind));

        state.EditMode = u8("C");  // a stale letter from an earlier command
        EXPECT_TRUE(PolicyOpeners::openNew(k.kind, ctx, nullptr));
        EXPECT_TRUE(PolicyOpeners::openModify(k.kind, ctx, nullptr));
        EXPECT_EQ(runs, QStringList({u8(k.editor) + u8(":N"), u8(k.editor) + u8(":M")}));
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
