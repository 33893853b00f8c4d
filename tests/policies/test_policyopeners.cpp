// Opening editors by kind: each editor through its registered openers,
// also on the rows a window holds of its own, a kind without an editor
// opens nothing, and an override lasts its scope.
#include "../customers/session_fixture.h"
#include "policyeditor.h"
#include "policyopeners.h"

#include <QLineEdit>
#include <QPushButton>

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
            PolicyOpeners::Override o(Kind::Marine,
                                      {[&](const Context &, QWidget *) { opened << u8("new"); },
                                       [&](const Context &, QWidget *, Dataset *) { opened << u8("modify"); }});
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

// A window that lists policies through a dataset of its own (the settlement
// list) has the editor load, save and step through those rows; the shared
// dataset keeps its statement and current row, and shows the saved values.
TEST_F(PolicyOpenersTest, EditorOnAWindowsOwnRowsSavesIntoThemAndLeavesTheSharedDatasetWhereItWas)
{
    exec("insert into ywly (title, 用户) values ('直销', 'alice')");
    exec("insert into 水险投保单 (保单号, 被保险人, 业务来源, 用户, 审核, 注销, Flag) values"
         " ('2170000220202060001', '甲', '直销', 'alice', '未审核', 0, 0),"
         " ('2170000220202060002', '乙', '直销', 'alice', '未审核', 0, 0)");
    Dataset &shared = kindFacts(Kind::Marine).datasetIn(session.dm());
    shared.reopen(Statement(u8("select * from 水险投保单 order by id")));
    shared.moveTo(0);
    const Statement listed = shared.statement();
    std::unique_ptr<Dataset> own(kindFacts(Kind::Marine).newPrivateDataset(db(), nullptr));
    own->reopen(Statement(u8("select * from 水险投保单 where 被保险人=?"), {u8("乙")}));

    QString shown;
    fake.modal.scripts.push_back([&](QDialog &d) {
        auto &e = static_cast<PolicyEditor &>(d);
        shown = e.form().field<QLineEdit>(u8("保单号"))->text();
        e.findChild<QPushButton *>(u8("btnModify"))->click();
        e.form().field<QLineEdit>(u8("被保险人"))->setText(u8("乙方"));
        e.findChild<QPushButton *>(u8("btnSave"))->click();
        return d.result();
    });
    ASSERT_TRUE(PolicyOpeners::openModify(Kind::Marine, ctx, nullptr, own.get()));
    EXPECT_EQ(shown, u8("2170000220202060002"));
    EXPECT_EQ(column("select 被保险人 from 水险投保单 order by id"), u8("甲|乙方"));
    EXPECT_EQ(own->text(u8("被保险人")), u8("乙方"));
    EXPECT_EQ(own->state(), Dataset::State::Browse);
    // The shared dataset: the same statement and row, the saved values read again.
    EXPECT_EQ(shared.statement(), listed);
    EXPECT_EQ(shared.currentRow(), 0);
    EXPECT_EQ(shared.state(), Dataset::State::Browse);
    EXPECT_EQ(datasetColumn(shared, "被保险人"), u8("甲|乙方"));
}
