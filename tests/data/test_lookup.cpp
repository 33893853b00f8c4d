// Selector lists and row counts, alike on every engine.
#include "criteria.h"
#include "engines.h"
#include "lookup.h"

#include <gtest/gtest.h>

using namespace tolvaris;

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

struct Lookup : tolvaris::test::EngineTest {};

} // namespace

// Each title once, as first stored, in the order first stored; letter case
// makes no second title. A server returns "distinct" rows in an order of its own.
TEST_P(Lookup, DistinctValuesComeOnceInTheOrderFirstStored)
{
    Connection &c = schemaDb();
    for (const char *title : {"电话", "网络", "direct", "电话", "上门", "Direct", "阿里", "", "网络", "bank"})
        c.exec(s("insert into ywly (title, 用户) values (?, 'u')"), {s(title)});
    c.exec(s("insert into ywly (用户) values ('u')"));
    EXPECT_EQ(distinctValues(c, s("ywly"), s("title")).join(u'|'), s("电话|网络|direct|上门|阿里||bank|"));
    EXPECT_TRUE(distinctValues(c, s("hylb"), s("title")).isEmpty());
}

TEST_P(Lookup, CountsTheRowsOfAStatement)
{
    Connection &c = schemaDb();
    for (const char *user : {"alice", "bob", "alice"})
        c.exec(s("insert into 车险投保单 (保单号, 用户, 公司退费) values ('1', ?, ?)"), {s(user), qint64(10000)});
    AppState alice;
    alice.logIn(s("alice"), QStringLiteral("0"));
    EXPECT_EQ(countRows(c, Select(kMotorTable).rights(alice).statement()), 2);
    EXPECT_EQ(countRows(c, Select(kMotorTable).where(s("公司退费"), Match::NotZero).statement()), 3);
    EXPECT_EQ(countRows(c, s("select * from 个贷投保单")), 0);
}

TOLVARIS_ON_EVERY_ENGINE(Lookup);
