// Units of work, on every engine: a failed or rolled-back unit leaves the
// datasets as a fresh reopen would show them, without writing; an edit post
// that finds no row; a load that fails part-way. On a file: BEGIN IMMEDIATE
// against a second writer; rows that a direct write updates are read again
// after the commit.
#include "database.h"
#include "dataset.h"
#include "engines.h"
#include "unitofwork.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace tolvaris;

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// Every display text of every row, RecID first: what a grid could show.
// (A row appended since the open shows RecID 1 until the next open.)
QStringList texts(const Dataset &d, bool withRecId = true)
{
    QStringList out;
    for (int r = 0; r < d.recordCount(); ++r) {
        QStringList row;
        if (withRecId) row << d.displayText(r, Dataset::kRecId);
        for (int c = 0; c < d.columnCount(); ++c) row << d.displayText(r, c);
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

const Statement kCustomers("select * from khgx order by \"ID\"");

struct UnitTest : tolvaris::test::EngineTest {
    std::unique_ptr<Connection> &c = db_;
    Dataset d{QStringLiteral("ADOQuery1"), kCustomers};

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        createSchema(*c);
        // A deferred foreign key lets a test make COMMIT itself fail.
        checkForeignKeys();
        c->exec(QStringLiteral("create table commitcheck (ref bigint references khgx(\"ID\") deferrable initially deferred)"));
        for (const char *name : {"甲", "乙", "丙"})
            c->exec(QStringLiteral("insert into khgx (khjc, zlxr) values (?, ?)"), {s(name), s(name)});
        d.setConnection(c.get());
        d.open();
    }

    // The dataset must read as a new dataset over the same statement reads the file.
    void TearDown() override
    {
        d.close();
        EngineTest::TearDown();
    }

    void expectLikeFreshReopen(int expectedRow, bool withRecId = true)
    {
        Dataset fresh(QStringLiteral("fresh"), kCustomers);
        fresh.setConnection(c.get());
        fresh.open();
        EXPECT_EQ(texts(d, withRecId), texts(fresh, withRecId));
        EXPECT_EQ(d.state(), Dataset::State::Browse);
        EXPECT_EQ(d.currentRow(), expectedRow);
        EXPECT_FALSE(c->inTransaction());
    }
};

enum class Failure { None, Statement, Commit, InnerRolledBack, OuterCommitAfterInner };

const char *name(Failure f)
{
    switch (f) {
    case Failure::None: return "none";
    case Failure::Statement: return "statement fails";
    case Failure::Commit: return "commit fails";
    case Failure::InnerRolledBack: return "nested unit rolled back";
    case Failure::OuterCommitAfterInner: return "nested unit committed, outer commit fails";
    }
    return "";
}

} // namespace

TEST_P(UnitTest, FailedUnitLeavesDatasetAsFreshReopen)
{
    struct Operation {
        const char *name;
        const char *failOn;  // the operation's own statement
        std::function<void(Dataset &)> run;
    };
    const Operation operations[] = {
        {"append+post", "insert",
         [](Dataset &x) {
             x.append();
             x.setText(QStringLiteral("khjc"), s("新客户"));
             x.post();
         }},
        {"edit+post", "update",
         [](Dataset &x) {
             x.edit();
             x.setText(QStringLiteral("khjc"), s("改名"));
             x.setText(QStringLiteral("sdkh"), QStringLiteral("1"));
             x.post();
         }},
        {"remove", "delete", [](Dataset &x) { x.remove(); }},
    };
    const Failure failures[] = {Failure::None, Failure::Statement, Failure::Commit, Failure::InnerRolledBack,
                                Failure::OuterCommitAfterInner};
    for (const Operation &op : operations) {
        for (const Failure failure : failures) {
            SCOPED_TRACE(std::string(op.name) + ", " + name(failure));
            d.reopen(kCustomers);
            d.moveTo(1);
            const QStringList before = texts(d);
            if (failure == Failure::Statement) failOn(QStringLiteral("khgx"), QString::fromLatin1(op.failOn));
            bool threw = false;
            try {
                UnitOfWork outer(*c);
                if (failure == Failure::InnerRolledBack || failure == Failure::OuterCommitAfterInner) {
                    UnitOfWork inner(*c);
                    op.run(d);
                    if (failure == Failure::OuterCommitAfterInner) inner.commit();
                } else {
                    op.run(d);
                }
                if (failure == Failure::Commit || failure == Failure::OuterCommitAfterInner)
                    c->exec(QStringLiteral("insert into commitcheck values (999)"));
                outer.commit();
            } catch (const DbError &) {
                threw = true;
            }
            EXPECT_EQ(threw, failure == Failure::Statement || failure == Failure::Commit
                                 || failure == Failure::OuterCommitAfterInner);
            if (failure == Failure::None) {
                EXPECT_NE(texts(d), before);
                // Appending moves to the new row; removing keeps the same position.
                const bool appended = op.name == std::string("append+post");
                expectLikeFreshReopen(appended ? 3 : 1, !appended);
            } else {
                EXPECT_EQ(texts(d), before);
                expectLikeFreshReopen(1);
            }
            stopFailing(QStringLiteral("khgx"));
            c->exec(QStringLiteral("delete from commitcheck"));
            // Back to three rows 甲乙丙 for the next case.
            c->exec(QStringLiteral("delete from khgx"));
            restartKeys(QStringLiteral("khgx"));
            for (const char *n : {"甲", "乙", "丙"})
                c->exec(QStringLiteral("insert into khgx (khjc, zlxr) values (?, ?)"), {s(n), s(n)});
        }
    }
}

TEST_P(UnitTest, RollbackRestoresEditStateAndSignalsOnce)
{
    // An edit started before the unit: a failed save leaves the edit state
    // with the values as they were loaded, not the half-set ones.
    d.moveTo(2);
    d.edit();
    QStringList signalsSeen;
    QObject::connect(&d, &Dataset::restored, [&] { signalsSeen << QStringLiteral("restored"); });
    QObject::connect(&d, &Dataset::rowChanged, [&](int r) { signalsSeen << QStringLiteral("chg %1").arg(r); });
    {
        UnitOfWork w(*c);
        d.setText(QStringLiteral("khjc"), s("半途"));
        c->exec(QStringLiteral("update khgx set bz='written' where \"ID\"=1"));
        // Left without a commit, as a save that stopped half-way.
    }
    EXPECT_EQ(d.state(), Dataset::State::Edit);
    EXPECT_EQ(d.currentRow(), 2);
    EXPECT_EQ(d.text(QStringLiteral("khjc")), s("丙"));
    EXPECT_TRUE(c->scalar(QStringLiteral("select bz from khgx where \"ID\"=1")).isNull());
    EXPECT_EQ(signalsSeen, QStringList{QStringLiteral("restored")});
    d.cancel();
}

TEST_P(UnitTest, DatasetsOpenedOrClosedInsideAUnitAreReadAgain)
{
    Dataset other(QStringLiteral("ds"), Statement(QStringLiteral("select * from khgx where khjc=?"), {s("乙")}));
    other.setConnection(c.get());
    {
        UnitOfWork w(*c);
        d.append();
        d.setText(QStringLiteral("khjc"), s("丁"));
        d.post();
        d.reopen(Statement(QStringLiteral("select * from khgx where khjc=?"), {s("丁")}));
        other.open();
        ASSERT_EQ(d.recordCount(), 1);
    }
    // d was reloaded inside the unit (its rows held 丁) and is read again;
    // `other` was closed before the unit and is closed again.
    EXPECT_EQ(d.recordCount(), 0);
    EXPECT_EQ(d.state(), Dataset::State::Browse);
    EXPECT_FALSE(other.isActive());

    // A dataset destroyed inside the unit is simply left out.
    {
        UnitOfWork w(*c);
        auto gone = std::make_unique<Dataset>(QStringLiteral("gone"), kCustomers);
        gone->setConnection(c.get());
        gone->open();
        gone->remove();
        gone.reset();
    }
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from khgx")).toInt(), 3);
}

TEST_P(UnitTest, EditPostOfARowGoneFromTheTableFails)
{
    d.moveTo(1);
    d.edit();
    d.setText(QStringLiteral("khjc"), s("改名"));
    c->exec(QStringLiteral("delete from khgx where khjc=?"), {s("乙")});
    try {
        d.post();
        ADD_FAILURE() << "a post that changed no row succeeded";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("khgx"))) << e.message().toStdString();
    }
    // Still editing; the held row is the row as it was read.
    EXPECT_EQ(d.state(), Dataset::State::Edit);
    d.cancel();
    EXPECT_EQ(d.text(QStringLiteral("khjc")), s("乙"));
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from khgx where khjc=?"), {s("改名")}).toInt(), 0);
}

TEST_P(UnitTest, LoadFailingPartWayKeepsThePreviousRows)
{
    d.moveTo(2);
    const QStringList before = texts(d);
    // Row 2 reads fine, row 3 overflows (divides by zero on a server, where
    // the literal is no integer): the error comes after rows were read.
    const Statement failing(QStringLiteral("select * from khgx where case when \"ID\"=3 then %1 else 1 end = 1 "
                                           "order by \"ID\"")
                                .arg(engine() == Engine::SQLite ? QStringLiteral("abs(-9223372036854775808)")
                                                                : QStringLiteral("1/0")));
    EXPECT_THROW(d.reopen(failing), DbError);
    EXPECT_EQ(texts(d), before);
    EXPECT_EQ(d.currentRow(), 2);
    EXPECT_EQ(d.state(), Dataset::State::Browse);
    EXPECT_EQ(d.statement(), kCustomers);
}

TEST(UnitOfWorkLocking, OutermostUnitTakesTheWriteLockAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.dat"));
    createDatabase(path, FirstUser{QStringLiteral("admin"), QStringLiteral("p")});
    auto a = Connection::open(path);
    auto b = Connection::open(path);
    b->setBusyTimeout(0);
    a->exec(QStringLiteral("delete from khlb"));  // only the rows written here
    {
        // Nothing written yet, yet a second writer is already shut out: a
        // save that reads first cannot meet "busy" half-way.
        UnitOfWork w(*a);
        EXPECT_THROW(b->exec(QStringLiteral("insert into khlb (name) values ('x')")), DbError);
        EXPECT_THROW(UnitOfWork other(*b), DbError);
        a->exec(QStringLiteral("insert into khlb (name) values ('a')"));
        w.commit();
    }
    b->exec(QStringLiteral("insert into khlb (name) values ('b')"));
    EXPECT_EQ(a->scalar(QStringLiteral("select group_concat(name) from khlb")).toString(), QStringLiteral("a,b"));
}

TOLVARIS_ON_EVERY_ENGINE(UnitTest);

// The engine tells the connection of each row an UPDATE changed (a server
// by the keys the statement returns).
struct UpdateBroadcast : UnitTest {};

TEST_P(UpdateBroadcast, DirectUpdatesAreReadAgainByOpenDatasetsAfterCommit)
{
    Dataset list(QStringLiteral("list"), Statement("select * from khgx where \"ID\">=2 order by \"ID\""));
    list.setConnection(c.get());
    list.open();
    QStringList changed;
    QObject::connect(&list, &Dataset::rowChanged, [&](int r) { changed << QString::number(r); });
    auto zlxr = [](const Dataset &x, int row) { return x.displayText(row, x.columnIndex(QStringLiteral("zlxr"))); };

    // Rolled back: nothing is read again.
    {
        UnitOfWork w(*c);
        c->exec(QStringLiteral("update khgx set zlxr='回滚' where \"ID\"=3"));
    }
    EXPECT_EQ(zlxr(list, 1), s("丙"));
    EXPECT_TRUE(changed.isEmpty());

    // Committed: every open dataset holding the row shows the new value,
    // but only after the commit.
    {
        UnitOfWork w(*c);
        c->exec(QStringLiteral("update khgx set zlxr=? where \"ID\"=?"), {s("新联系人"), 3});
        EXPECT_EQ(zlxr(list, 1), s("丙"));
        w.commit();
    }
    EXPECT_EQ(zlxr(list, 1), s("新联系人"));
    EXPECT_EQ(zlxr(d, 2), s("新联系人"));
    EXPECT_EQ(changed, QStringList{QStringLiteral("1")});

    // Outside a unit the statement's own commit counts; a row being edited
    // keeps what the user typed.
    d.moveTo(1);
    d.edit();
    d.setText(QStringLiteral("zlxr"), s("正在输入"));
    c->exec(QStringLiteral("update khgx set zlxr='直接' where \"ID\" in (2, 3)"));
    EXPECT_EQ(zlxr(list, 0), s("直接"));
    EXPECT_EQ(zlxr(list, 1), s("直接"));
    EXPECT_EQ(zlxr(d, 1), s("正在输入"));
    EXPECT_EQ(zlxr(d, 2), s("直接"));
    d.cancel();

    // A dataset's own post: the others holding the row read it again, the
    // dataset that wrote it holds it as written.
    QStringList ownChanges;
    QObject::connect(&d, &Dataset::rowChanged, [&](int r) { ownChanges << QString::number(r); });
    changed.clear();
    {
        UnitOfWork w(*c);
        d.moveTo(1);
        d.edit();
        d.setText(QStringLiteral("zlxr"), s("保存"));
        w.post(d);
        w.commit();
    }
    EXPECT_EQ(zlxr(list, 0), s("保存"));
    EXPECT_EQ(changed, QStringList{QStringLiteral("0")});
    EXPECT_EQ(ownChanges, QStringList{QStringLiteral("1")});

    // A whole column at once, in a script of two statements.
    for (int i = 0; i < 20; ++i) c->exec(QStringLiteral("insert into khgx (khjc) values ('x')"));
    list.reopen(list.statement());
    c->exec(QStringLiteral("update khgx set zlxr='全部' where \"ID\" < 10; update khgx set zlxr='全部' where \"ID\" >= 10"));
    ASSERT_EQ(list.recordCount(), 22);
    for (int r = 0; r < list.recordCount(); ++r) EXPECT_EQ(zlxr(list, r), s("全部")) << r;
}

TOLVARIS_ON_EVERY_ENGINE(UpdateBroadcast);
