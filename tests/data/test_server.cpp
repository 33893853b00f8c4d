// The server engine at work: what one save costs in requests to the server,
// and what a lost connection does to a save and to the next one.
#include "dataset.h"
#include "engines.h"
#include "unitofwork.h"

#include <functional>

using namespace tolvaris;
using tolvaris::test::EngineTest;

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// A policy save as the policy editors make it: the number probe under the
// write lock, the customer register's row, then the policy row; a modify
// save writes both rows again.
struct ServerSave : EngineTest {
    Dataset customers{QStringLiteral("ADOQuery1"), Statement(QStringLiteral("select * from khgx"))};
    Dataset policies{QStringLiteral("AdoChexian"), Statement(QStringLiteral("select * from %1").arg(quoteIdent(kMotorTable)))};

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        schemaDb();
        customers.setConnection(db_.get());
        policies.setConnection(db_.get());
        customers.openForAppend();
        policies.openForAppend();
    }

    void TearDown() override
    {
        customers.close();
        policies.close();
        EngineTest::TearDown();
    }

    void insertSave(const QString &number)
    {
        UnitOfWork w(db());
        const QVariant taken = db().scalar(
            QStringLiteral("select 1 from %1 where \"保单号\"=? limit 1").arg(quoteIdent(kMotorTable)), {number});
        ASSERT_TRUE(taken.isNull());
        customers.append();
        customers.setText(QStringLiteral("khjc"), s("王五"));
        customers.setText(QStringLiteral("baodanhao"), number);
        w.post(customers);
        policies.append();
        policies.setText(s("保单号"), number);
        policies.setText(s("被保险人"), s("王五"));
        w.post(policies);
        w.commit();
    }

    void modifySave(const QString &insured)
    {
        UnitOfWork w(db());
        customers.edit();
        customers.setText(QStringLiteral("khjc"), insured);
        w.post(customers);
        policies.edit();
        policies.setText(s("被保险人"), insured);
        w.post(policies);
        w.commit();
    }

    // The requests `save` makes, in its second run (the first prepares
    // the statements).
    quint64 tripsOf(const std::function<void(int)> &save)
    {
        save(0);
        const quint64 before = db().roundTrips();
        save(1);
        return db().roundTrips() - before;
    }
};

} // namespace

TEST_P(ServerSave, ASaveTakesOneRequestPerStatementWithTheLockAndOneForTheCommit)
{
    // BEGIN and the lock go with the number probe; each insert returns its
    // stored row; then COMMIT.
    EXPECT_EQ(tripsOf([&](int i) { insertSave(QStringLiteral("PDAA%1").arg(i)); }), 4u);
    EXPECT_EQ(customers.text(QStringLiteral("baodanhao")), QStringLiteral("PDAA1"));
    EXPECT_GT(policies.value(QStringLiteral("id")).toLongLong(), 0);
    // Two updates; each dataset reads its updated row again after the commit.
    EXPECT_EQ(tripsOf([&](int i) { modifySave(QStringLiteral("赵六%1").arg(i)); }), 3u + 2u);
    EXPECT_EQ(db().scalar(QStringLiteral("select \"被保险人\" from %1 where \"保单号\"='PDAA1'").arg(quoteIdent(kMotorTable))),
              QVariant(s("赵六1")));
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerSave, ::testing::Values(::tolvaris::Engine::PostgreSQL),
                         ::tolvaris::test::engineName);
