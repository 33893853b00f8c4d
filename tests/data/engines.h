#pragma once
// The engines the data suites run on: SQLite in memory always, and a
// PostgreSQL server when TOLVARIS_TEST_PG_URL names one (scripts/test starts
// one for the run). On the server each test gets a schema of its own,
// dropped when it ends. The other test folders include it as
// "data/engines.h" (the tests folder is on every test binary's include path).
//
//   struct MySuite : EngineTest {};
//   TEST_P(MySuite, Something) { db().exec(...); }
//   TOLVARIS_ON_EVERY_ENGINE(MySuite);
#include "connection.h"
#include "database.h"
#include "engine/dialect.h"
#include "schema.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace tolvaris {
inline void PrintTo(Engine e, std::ostream *os) { *os << (e == Engine::SQLite ? "SQLite" : "PostgreSQL"); }
} // namespace tolvaris

namespace tolvaris::test {

inline std::string engineName(const ::testing::TestParamInfo<Engine> &info)
{
    return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

class EngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (GetParam() == Engine::SQLite) {
            db_ = Connection::openMemory();
            return;
        }
        const QString server = qEnvironmentVariable("TOLVARIS_TEST_PG_URL");
        if (server.isEmpty()) GTEST_SKIP() << "no PostgreSQL server: TOLVARIS_TEST_PG_URL is not set";
        // Unreachable when named is a failure, not a skip.
        ASSERT_NO_THROW(admin_ = Connection::openServer(server));
        schema_ = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        admin_->exec(QStringLiteral("CREATE SCHEMA %1").arg(schema_));
        // citext lives in public, where every test schema finds it; two test
        // programs may make it at the same moment.
        for (int attempt = 0;; ++attempt) {
            try {
                admin_->exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext SCHEMA public"));
                break;
            } catch (const DbError &) {
                if (attempt == 3) throw;
            }
        }
        url_ = server + (server.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'))
            + QStringLiteral("options=-csearch_path%3D") + schema_ + QStringLiteral("%2Cpublic");
        db_ = Connection::openServer(url_);
    }

    void TearDown() override
    {
        db_.reset();
        if (admin_ && !schema_.isEmpty()) admin_->exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema_));
    }

    Connection &db() { return *db_; }
    Engine engine() const { return GetParam(); }
    // A second connection to the same database (a second PC, a second copy
    // of the program); SQLite's memory databases are private, so null there.
    std::unique_ptr<Connection> openAnother()
    {
        return GetParam() == Engine::PostgreSQL ? Connection::openServer(url_) : nullptr;
    }
    // The URL of this test's own schema on the server ("" on SQLite).
    const QString &serverUrl() const { return url_; }
    // The database with the program's schema.
    Connection &schemaDb()
    {
        createSchema(*db_);
        return *db_;
    }

    // Makes every `event` ("insert", "update", "delete") on the table fail
    // with a message, as a full disk would, until stopFailing().
    void failOn(const QString &table, const QString &event)
    {
        if (GetParam() == Engine::SQLite) {
            db_->exec(QStringLiteral("create temp trigger tv_fail before %1 on %2 begin "
                                     "select raise(abort, '磁盘已满'); end")
                          .arg(event, quoteIdent(table)));
            return;
        }
        db_->exec(QStringLiteral("create or replace function tv_fail() returns trigger language plpgsql as "
                                 "$$ begin raise exception '磁盘已满'; end $$"));
        db_->exec(QStringLiteral("create trigger tv_fail before %1 on %2 for each row execute function tv_fail()")
                      .arg(event, quoteIdent(table)));
    }
    void stopFailing(const QString &table)
    {
        db_->exec(GetParam() == Engine::SQLite ? QStringLiteral("drop trigger if exists tv_fail")
                                               : QStringLiteral("drop trigger if exists tv_fail on %1").arg(quoteIdent(table)));
    }
    // The next row of an emptied table takes key 1 again.
    void restartKeys(const QString &table)
    {
        if (GetParam() == Engine::SQLite)
            db_->exec(QStringLiteral("delete from sqlite_sequence where name=?"), {table});
        else
            db_->exec(QStringLiteral("alter table %1 alter column %2 restart with 1")
                          .arg(quoteIdent(table), quoteIdent(findTable(table)->key().name)));
    }
    // An aggregate joining `expr` of every row with `separator` (SQLite's
    // group_concat, a server's string_agg).
    QString joinedAll(const QString &expr, const QString &separator = QStringLiteral(",")) const
    {
        return GetParam() == Engine::SQLite ? QStringLiteral("group_concat(%1, '%2')").arg(expr, separator)
                                            : QStringLiteral("string_agg((%1)::text, '%2')").arg(expr, separator);
    }
    // Foreign keys are checked (SQLite checks them only when asked).
    void checkForeignKeys()
    {
        if (GetParam() == Engine::SQLite) db_->exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    }

    std::unique_ptr<Connection> db_;

private:
    std::unique_ptr<Connection> admin_;
    QString schema_;
    QString url_;
};

} // namespace tolvaris::test

#define TOLVARIS_ON_EVERY_ENGINE(Suite)                                                                              \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(::tolvaris::Engine::SQLite,                          \
                                                               ::tolvaris::Engine::PostgreSQL),                    \
                             ::tolvaris::test::engineName)
