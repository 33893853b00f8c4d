// Application state and the data module's shared datasets.
#include "appstate.h"
#include "database.h"
#include "datamodule.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tolvaris;

namespace {
// Reads a narrow literal as UTF-8, so the Chinese user names, rights texts, table and column names
// in the cases compare equal to the QStrings the code under test produces.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }
} // namespace

// A default AppState counts as an ordinary user with an empty user, rights text and edit mode.
// logIn then sets the ordinary flag from the rights string, and the text follows only after
// updateRightsText.
TEST(AppState, LoginDecidesOrdinaryUserAndRightsText)
{
    const AppState fresh;
    EXPECT_TRUE(fresh.IsOrdinaryUser);
    EXPECT_TRUE(fresh.CurrentUser.isEmpty() && fresh.RightsText.isEmpty() && fresh.EditMode.isEmpty());
    // Comparing the addresses of two calls pins appState() to one shared instance rather than a
    // fresh object per call.
    EXPECT_EQ(&appState(), &appState());

    // Only the exact string "0" makes an ordinary user: the empty string and " 0" with a leading
    // space both count as advanced, so no trimming or numeric reading takes place.
    struct Case { const char *quanxian; bool ordinary; const char *rights; };
    const Case cases[] = {
        {"0", true, "普通用户"}, {"1", false, "高级用户"}, {"2", false, "高级用户"},
        {"", false, "高级用户"}, {" 0", false, "高级用户"},
    };
    for (const auto &c : cases) {
        // A fresh AppState per case keeps one login's flag and text from leaking into the next.
        AppState st;
        st.logIn(s("张三"), s(c.quanxian));
        EXPECT_EQ(st.CurrentUser, s("张三"));
        EXPECT_EQ(st.IsOrdinaryUser, c.ordinary) << '"' << c.quanxian << '"';
        EXPECT_TRUE(st.RightsText.isEmpty());  // set when the main window shows
        // RightsText stays empty after logIn, so it is filled explicitly here before its value is
        // checked against the ordinary flag.
        st.updateRightsText();
        EXPECT_EQ(st.RightsText, s(c.rights)) << '"' << c.quanxian << '"';
    }
}

// After openAll on an in-memory schema, each of the seven datasets is open on the given connection
// with its design-time select over one table. A later setConnection closes them all but keeps
// whatever statement each holds.
TEST(DataModule, OpensItsSevenDatasetsAndClosesThemOnReconnect)
{
    auto c = Connection::openMemory();
    createSchema(*c);
    TDataModule1 m;
    m.setConnection(c.get());
    m.openAll();

    struct Case { Dataset *d; const char *name; const char *design; const char *table; };
    const Case cases[] = {
        {&m.ADOQuery1, "ADOQuery1", "select * from khgx", "khgx"},
        {&m.AdoAdmin, "AdoAdmin", "select * from admin", "admin"},
        {&m.AdoAlert, "AdoAlert", "select * from alert", "alert"},
        {&m.AdoChexian, "AdoChexian", "select * from 车险投保单", "车险投保单"},
        {&m.AdoShuixian, "AdoShuixian", "select * from 水险投保单", "水险投保单"},
        {&m.AdoGedai, "AdoGedai", "select * from 个贷投保单", "个贷投保单"},
        {&m.ds, "ds", "select * from 个贷投保单", "个贷投保单"},
    };
    // The count ties datasets() to this table: a dataset added to the module without a row here
    // fails here rather than going unchecked.
    ASSERT_EQ(m.datasets().size(), std::size(cases));
    for (const auto &k : cases) {
        EXPECT_EQ(k.d->name(), s(k.name));
        EXPECT_EQ(k.d->statement().text, s(k.design)) << k.name;
        EXPECT_TRUE(k.d->isActive()) << k.name;
        EXPECT_EQ(k.d->connection(), c.get()) << k.name;
        // ASSERT ends the test if a dataset is bound to another table, since the next line reads
        // table()->columns.
        ASSERT_EQ(k.d->table(), findTable(s(k.table))) << k.name;
        // Every column of the table, plus the row number.
        EXPECT_EQ(size_t(k.d->columnCount()), k.d->table()->columns.size()) << k.name;
        EXPECT_EQ(k.d->columnIndex(QStringLiteral("RecID")), Dataset::kRecId) << k.name;
    }

    // A window replaces a statement; the reconnect closes every dataset and
    // keeps the statements.
    m.ADOQuery1.reopen(Statement(QStringLiteral("select * from khgx where 用户=?"), {s("张三")}));
    // A second database with its own schema gives a connection distinct from c, so the check below
    // proves every dataset moved.
    auto other = Connection::openMemory();
    createSchema(*other);
    m.setConnection(other.get());
    for (const auto &k : cases) {
        EXPECT_FALSE(k.d->isActive()) << k.name;
        EXPECT_EQ(k.d->connection(), other.get()) << k.name;
    }
    EXPECT_EQ(m.ADOQuery1.statement().text, s("select * from khgx where 用户=?"));
    // A closed dataset reopens on demand against the new connection, and closeAll closes it again.
    m.AdoAlert.open();
    EXPECT_TRUE(m.AdoAlert.isActive());
    m.closeAll();
    EXPECT_FALSE(m.AdoAlert.isActive());

    // With no connection, open throws DbError instead of running its statement.
    m.setConnection(nullptr);
    EXPECT_THROW(m.AdoAdmin.open(), DbError);
}

TEST(DataModule, AnInsertWorksWhateverStateAListLeftTheSharedDatasetIn)
{
    auto c = Connection::openMemory();
    createSchema(*c);
    TDataModule1 m;
    m.setConnection(c.get());
    // The number column differs: khgx keeps it in baodanhao, the three policy tables in 保单号.
    struct Shared { Dataset *d; const char *table; const char *number; };
    const Shared shared[] = {
        {&m.AdoChexian, "车险投保单", "保单号"},
        {&m.AdoShuixian, "水险投保单", "保单号"},
        {&m.AdoGedai, "个贷投保单", "保单号"},
        {&m.ADOQuery1, "khgx", "baodanhao"},
    };
    // What a list window may leave behind.
    struct Left { const char *name; std::function<void(Dataset &, const Shared &)> leave; };
    const Left states[] = {
        {"never opened", [](Dataset &, const Shared &) {}},
        {"closed by a reset",
         [](Dataset &d, const Shared &k) {
             d.reopen(Statement(s("select * from %1 where 用户=?").arg(s(k.table)), {s("别人")}));
             d.close();
         }},
        {"open on a search the new row does not match",
         [](Dataset &d, const Shared &k) {
             d.reopen(Statement(s("select * from %1 where %2=?").arg(s(k.table), s(k.number)), {s("P-1")}));
         }},
        {"a row left in edit state",
         [](Dataset &d, const Shared &k) {
             d.reopen(Statement(s("select * from %1").arg(s(k.table))));
             d.moveTo(0);
             d.edit();
         }},
    };
    // One P-1 row per table gives the search state a row to match and the edit state a row for
    // moveTo(0) to land on.
    for (const auto &k : shared)
        c->exec(s("insert into %1 (%2, 用户) values ('P-1', 'alice')").arg(s(k.table), s(k.number)));
    int added = 0;
    for (const auto &left : states) {
        // added numbers the states, so the passes insert N-1 to N-4 and each count below looks for
        // a number never stored before.
        ++added;
        for (const auto &k : shared) {
            SCOPED_TRACE(std::string(k.d->name().toStdString()) + ", " + left.name);
            Dataset &d = *k.d;
            left.leave(d, k);
            // Captures whatever statement the state left behind, reset or search included; the
            // post must not replace it.
            const Statement before = d.statement();
            const QString number = s("N-%1").arg(added);
            d.append();
            d.setText(s(k.number), number);
            d.setText(s("用户"), s("alice"));
            d.post();
            EXPECT_EQ(d.state(), Dataset::State::Browse);
            EXPECT_EQ(d.text(s(k.number)), number);
            EXPECT_EQ(d.statement(), before);
            // A count of exactly one shows the row was written once, even while the dataset was
            // open on a search that excludes it.
            EXPECT_EQ(c->scalar(s("select count(*) from %1 where %2=?").arg(s(k.table), s(k.number)), {number}).toInt(), 1);
            // The row that was in edit state is unchanged.
            EXPECT_EQ(c->scalar(s("select count(*) from %1 where %2='P-1'").arg(s(k.table), s(k.number))).toInt(), 1);
        }
    }
}
