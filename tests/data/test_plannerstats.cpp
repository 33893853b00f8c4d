// The planner's statistics: a policy number is looked up by its own index,
// not by the owner's, once a table is big enough for the choice to matter.
#include "unitofwork.h"
#include "database.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvaris;

namespace {

QString plan(Connection &c, const QString &sql)
{
    Query q(c, QStringLiteral("explain query plan ") + sql);
    QStringList out;
    while (q.step()) out << q.text(3);
    return out.join(QLatin1Char(';'));
}

void addPolicies(Connection &c, int from, int n)
{
    UnitOfWork tx(c);
    Query q(c, QStringLiteral("insert into 个贷投保单 (保单号, 用户, 审核) values (?, 'alice', '已审核')"));
    for (int i = from; i < from + n; ++i) {
        q.reset();
        q.bindAll({QStringLiteral("2170000220135%1").arg(i, 6, 10, QLatin1Char('0'))});
        q.exec();
    }
    tx.commit();
}

} // namespace

TEST(PlannerStatistics, NumberLookupUsesTheNumberIndexOnceTheTableIsBig)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.dat"));
    const QString byNumber = QStringLiteral("select * from 个贷投保单 where 用户='alice' and 保单号='2170000220135000007'");
    createDatabase(path, {QStringLiteral("alice"), QStringLiteral("x"), true}).reset();
    {
        // A small file gets no statistics: the defaults serve it.
        auto c = openDatabase(path);
        EXPECT_FALSE(c->hasTable(QStringLiteral("sqlite_stat1")));
        addPolicies(*c, 0, 3000);
        EXPECT_TRUE(plan(*c, byNumber).contains(QStringLiteral("用户"))) << "the fault this guards against is gone";
    }
    auto c = openDatabase(path);
    EXPECT_TRUE(plan(*c, byNumber).contains(QStringLiteral("idx_个贷投保单_保单号"))) << plan(*c, byNumber).toStdString();

    // Grown to more than twice what the statistics describe: refreshed.
    const QString before = c->scalar(QStringLiteral("select stat from sqlite_stat1 where idx='idx_个贷投保单_保单号'")).toString();
    addPolicies(*c, 3000, 7000);
    c.reset();
    c = openDatabase(path);
    const QString after = c->scalar(QStringLiteral("select stat from sqlite_stat1 where idx='idx_个贷投保单_保单号'")).toString();
    EXPECT_NE(after, before);
    EXPECT_GT(after.section(QLatin1Char(' '), 0, 0).toLongLong(), 2 * before.section(QLatin1Char(' '), 0, 0).toLongLong());
}
