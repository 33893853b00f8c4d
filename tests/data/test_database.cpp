// The database file (create, open, refuse, migrate) and the connection with
// its transactions and bound values.
#include "database.h"
#include "engines.h"
#include "password.h"
#include "schema.h"
#include "statement.h"
#include "unitofwork.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvaris;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty file
// compare equal in the before/after checks.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates so that shorter new bytes leave nothing of the old contents behind. The fatal
// assertion only returns from this helper; the calling test keeps running.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A plain SQLite file made without our layer (rollback journal, as most are).
void writeForeignSqlite(const QString &path, const char *sql)
{
    // Goes straight through sqlite3 rather than the Connection layer, so none of the layer's
    // journal, version or table setup is applied to the result.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Turns UTF-8 literals into QString, needed because the table names, column names and expected
// messages here are not ASCII.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// The permission bits of a file or folder; -1 when it is missing.
int modeOf(const QString &path)
{
    // The 07777 mask drops the file-type bits, so a folder reads as 0700 rather than with its
    // directory bit set.
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Each test gets a fresh temporary directory. The database path lies in a Data subfolder that does
// not exist yet, so create() must make that folder. The password holds a quote to exercise
// quoting.
struct DbFile : ::testing::Test {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Data/data.dat"));
    std::unique_ptr<Connection> create() { return createDatabase(path, {QStringLiteral("老王"), QStringLiteral("pw'1"), true}); }
};

} // namespace

TEST_F(DbFile, CreateMakesOursAndRefusesAnExistingFile)
{
    {
        // The inner block closes the connection before checkDatabase and openDatabase run against
        // the file.
        auto c = create();
        EXPECT_TRUE(whyNotOurs(*c).isEmpty());
        EXPECT_EQ(c->userVersion(), kSchemaVersion);
        Query q(*c, QStringLiteral("select name, pass, quanxian from admin"));
        ASSERT_TRUE(q.step());
        EXPECT_EQ(q.text(0), s("老王"));
        EXPECT_TRUE(password::isHash(q.text(1))) << q.text(1).toStdString();
        EXPECT_TRUE(password::verify(s("pw'1"), q.text(1)));
        EXPECT_EQ(q.text(2), s("1"));
        EXPECT_FALSE(q.step());
    }
    // checkDatabase runs a second time only to print its reason when the first call is not ok.
    EXPECT_TRUE(checkDatabase(path).ok) << checkDatabase(path).reason.toStdString();
    // Checking a closed WAL database leaves no side files behind.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-shm")));
    EXPECT_NO_THROW(openDatabase(path));

    // Anything already at the path stays as it is, ours or not.
    for (const QByteArray &existing : {fileBytes(path), QByteArray("not a database at all"), QByteArray()}) {
        writeFile(path, existing);
        EXPECT_THROW(create(), DbError);
        EXPECT_EQ(fileBytes(path), existing);
    }
}

TEST_F(DbFile, OpenRefusesFilesThatAreNotOursAndLeavesThemAlone)
{
    // The refusing cases write the file with writeFile or the raw SQLite API, which do not make
    // the Data folder the way createDatabase does, so it is made here first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    struct Case {
        const char *name;
        std::function<void()> make;
        const char *says;  // part of the message for the user
    };
    // make builds a file at path. says is a fragment the DbError message has to contain for that
    // case.
    const Case cases[] = {
        {"newer version", [&] { create()->setUserVersion(kSchemaVersion + 1); }, "更新版本"},
        {"text file", [&] { writeFile(path, QByteArray(3000, 'x')); }, "不是本系统的数据库"},
        {"empty file", [&] { writeFile(path, QByteArray()); }, "不是本系统的数据库"},
        {"other sqlite", [&] { writeForeignSqlite(path, "create table t(a); insert into t values (1);"); }, "不是本系统的数据库"},
        {"most tables", [&] {
             // Dropping a single table is enough for the file to be refused, and the message has
             // to name the missing table.
             create()->exec(QStringLiteral("drop table alert"));
         }, "alert"},
    };
    for (const auto &c : cases) {
        // Leftover -wal or -shm files from the previous case are removed so that they cannot
        // affect the next one.
        for (const char *suffix : {"", "-wal", "-shm"}) QFile::remove(path + s(suffix));
        c.make();
        // The bytes are captured after make, so only the effect of openDatabase is measured.
        const QByteArray before = fileBytes(path);
        try {
            openDatabase(path);
            // Reaching this line means the foreign or newer file was accepted.
            ADD_FAILURE() << c.name << " opened";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(s(c.says))) << c.name << ": " << e.message().toStdString();
            // The message names the file path, so the user knows which file was refused.
            EXPECT_TRUE(e.message().contains(path)) << c.name << ": " << e.message().toStdString();
        }
        EXPECT_EQ(fileBytes(path), before) << c.name;
        // A file in WAL mode may keep an empty -wal beside it: nothing written.
        EXPECT_EQ(QFileInfo(path + QStringLiteral("-wal")).size(), 0) << c.name;
        EXPECT_FALSE(checkDatabase(path).ok) << c.name;
    }
    QFile::remove(path);
    // With nothing at the path, openDatabase throws and, as the next line checks, does not create
    // a file there.
    EXPECT_THROW(openDatabase(path), DbError);
    EXPECT_FALSE(QFile::exists(path));
}

// A file another program holds locked is busy, not foreign or damaged: the
// user is told to try again later, and callers can tell the two apart.
TEST_F(DbFile, AFileLockedByAnotherProgramIsBusyNotForeign)
{
    // Creates the file and closes that connection at once, so only the two Inspect connections
    // below touch it.
    create().reset();
    auto other = Connection::open(path, Connection::Mode::Inspect);
    // The exclusive locking mode, the exclusive transaction and a written row together keep the
    // lock on the file until the ROLLBACK below.
    other->exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    other->exec(QStringLiteral("BEGIN EXCLUSIVE"));
    other->exec(QStringLiteral("insert into khlb (name) values ('held')"));

    auto look = Connection::open(path, Connection::Mode::Inspect);
    // With a zero timeout, whyNotOurs gives up at once instead of waiting for the lock.
    look->setBusyTimeout(0);
    EXPECT_THROW(
        {
            try {
                // The inner catch checks that the error is the busy kind and then rethrows, so
                // EXPECT_THROW still sees a DbError.
                whyNotOurs(*look);
            } catch (const DbError &e) {
                EXPECT_TRUE(e.isBusy()) << e.message().toStdString();
                throw;
            }
        },
        DbError);
    try {
        openDatabase(path);  // waits out the busy timeout first
        ADD_FAILURE() << "a locked file opened";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.isBusy()) << e.message().toStdString();
        // The busy message is exactly kDatabaseBusyText, so callers can compare against it.
        EXPECT_EQ(e.message().toStdString(), kDatabaseBusyText.toStdString());
    }

    other->exec(QStringLiteral("ROLLBACK"));
    other.reset();
    // Once the lock is gone, the same connection that was refused reads the file normally, so busy
    // is a passing state rather than a verdict on the file.
    EXPECT_EQ(whyNotOurs(*look), QString());
    EXPECT_NO_THROW(openDatabase(path));
}

// A database file nobody may write (even root cannot write an immutable
// one) is refused when it is opened, in words the user can act on, instead of
// failing at the first save or half-way through opening with the engine's
// English. Looking at it stays possible.
TEST_F(DbFile, AReadOnlyFileIsRefusedWhenOpened)
{
    // Root writes any file whatever its mode bits: it takes the immutable flag.
    const auto readOnly = [this](bool on) {
        // Mode bits do not stop root, so root sets or clears the immutable flag with chattr
        // instead. The lambda reports whether the change took effect: chattr exiting 0, or
        // setPermissions succeeding.
        if (::geteuid() != 0)
            return QFile::setPermissions(path, on ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner);
        return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
    };
    for (const char *journal : {"WAL", "DELETE"}) {
        SCOPED_TRACE(journal);
        for (const char *suffix : {"", "-wal", "-shm"}) QFile::remove(path + s(suffix));
        create()->exec(QStringLiteral("PRAGMA journal_mode=%1").arg(s(journal)));
        // When neither the mode bits nor the flag can be set, the test is skipped rather than
        // failed.
        if (!readOnly(true)) GTEST_SKIP() << "no way to make a read-only file here";
        // Writable again whatever happens, or the folder could not be removed.
        const std::unique_ptr<void, std::function<void(void *)>> writable(this, [&](void *) { readOnly(false); });
        const QByteArray before = fileBytes(path);
        try {
            openDatabase(path);
            ADD_FAILURE() << "a read-only file opened for writing";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(s("只读"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        }
        // The refusal leaves the bytes unchanged, and checkDatabase, which only looks, still
        // accepts the file.
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_TRUE(checkDatabase(path).ok);
        ASSERT_TRUE(readOnly(false));
        // After write access is restored, the same file opens and takes a write.
        EXPECT_NO_THROW(openDatabase(path)->exec(QStringLiteral("insert into khlb (name) values ('x')")));
    }
}

TEST_F(DbFile, CustomerCategoriesComeWithTheFile)
{
    // This is the list a newly filled category table yields, joined with '|' the same way names()
    // joins it.
    const QString standard = s("重要客户|普通客户|潜在客户|大客户|流失客户");
    // Reads through openDatabase, so any migration on the file runs before the categories are
    // listed.
    auto names = [&] {
        auto c = openDatabase(path);
        QStringList out;
        for (Query q(*c, QStringLiteral("select name from khlb order by id")); q.step();) out << q.text(0);
        return out.join(u'|');
    };
    struct Case {
        const char *name;
        int version;       // the file's schema version before it is opened
        const char *rows;  // khlb rows it holds then ("" for none)
        QString expected;
    };
    // A null rows entry leaves create's categories as they are. An empty string deletes them and
    // inserts none. The second and fourth cases differ only in version: the filling step runs for
    // a version-1 file but not for a current one. The third case shows that a file with its own
    // categories keeps them.
    const Case cases[] = {
        {"new file", kSchemaVersion, nullptr, standard},
        {"older file without categories", 1, "", standard},
        {"older file with its own categories", 1, "('VIP'), ('普通')", s("VIP|普通")},
        // The step ran once; a file whose categories were removed since keeps none.
        {"current file without categories", kSchemaVersion, "", QString()},
    };
    for (const Case &c : cases) {
        for (const char *suffix : {"", "-wal", "-shm"}) QFile::remove(path + s(suffix));
        {
            auto db = create();
            if (c.rows) {
                db->exec(QStringLiteral("delete from khlb"));
                // *c.rows is false for the empty string, so no insert is attempted with an empty
                // values list.
                if (*c.rows) db->exec(QStringLiteral("insert into khlb (name) values ") + s(c.rows));
            }
            // The version is set last, so the file claims the old version when it is reopened.
            db->setUserVersion(c.version);
        }
        EXPECT_EQ(names(), c.expected) << c.name;
        // A second open confirms that the first one raised the stored version.
        EXPECT_EQ(openDatabase(path)->userVersion(), kSchemaVersion) << c.name;
    }
}

TEST_F(DbFile, FilesAreTheOwnersOnly)
{
    // A Data folder made here is the owner's only; one that exists keeps its mode.
    const QString folder = QFileInfo(path).absolutePath();
    {
        auto c = create();
        // The fixture's Data folder did not exist, so createDatabase made it and gave it 0700. The
        // file itself gets 0600.
        EXPECT_EQ(modeOf(folder), 0700);
        EXPECT_EQ(modeOf(path), 0600);
    }
    {
        // The WAL and shared-memory files of an open database, and copies of
        // it: into a new file, or into an empty one that others could read.
        auto c = openDatabase(path);
        // The write makes sure the -wal and -shm files are in use before their modes are read.
        c->exec(QStringLiteral("insert into khlb (name) values ('x')"));
        EXPECT_EQ(modeOf(path + QStringLiteral("-wal")), 0600);
        EXPECT_EQ(modeOf(path + QStringLiteral("-shm")), 0600);
        const QString copy = dir.filePath(QStringLiteral("copy.bck")), over = dir.filePath(QStringLiteral("over.bck"));
        // over already exists as an empty 0604 file. backupTo therefore has to tighten an existing
        // file's mode, not merely create new files as 0600.
        writeFile(over, {});
        ASSERT_TRUE(QFile::setPermissions(over, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        for (const QString &target : {copy, over}) {
            c->backupTo(target);
            EXPECT_EQ(modeOf(target), 0600) << target.toStdString();
            // Each backup is itself a complete database that checkDatabase accepts.
            EXPECT_TRUE(checkDatabase(target).ok) << target.toStdString();
        }
    }

    const QString shared = dir.filePath(QStringLiteral("Shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    createDatabase(shared + QStringLiteral("/data.dat"), {s("a"), s("b"), true});
    EXPECT_EQ(modeOf(shared), 0755);
    EXPECT_EQ(modeOf(shared + QStringLiteral("/data.dat")), 0600);

    // Looking for a writable place beside the program makes the folder too.
    const QString exeDir = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(exeDir));
    // databasePathFor gives Data/data.dat beneath the given folder and makes the Data folder with
    // 0700.
    EXPECT_EQ(databasePathFor(exeDir), exeDir + QStringLiteral("/Data/data.dat"));
    EXPECT_EQ(modeOf(exeDir + QStringLiteral("/Data")), 0700);
}

TEST_F(DbFile, PlainPasswordsOfAVersionOneFileStayUntilHashed)
{
    // A file as the first version wrote it: plain passwords, version 1.
    {
        // The admin table is refilled with two non-empty plain passwords, one empty string and one
        // null. Version 1 marks the file as one written before hashing.
        auto c = create();
        c->exec(QStringLiteral("delete from admin"));
        for (const QVariant &pass : {QVariant(s("admin")), QVariant(s("密码'1")), QVariant(s("")), QVariant()})
            c->exec(QStringLiteral("insert into admin (name, pass, quanxian) values ('u', ?, '1')"), {pass});
        c->setUserVersion(1);
    }
    auto c = openDatabase(path);
    EXPECT_EQ(c->userVersion(), kSchemaVersion);
    const auto stored = [&] {
        QStringList out;
        for (Query q(*c, QStringLiteral("select pass from admin order by id")); q.step();) out << q.text(0);
        return out;
    };
    EXPECT_EQ(stored(), (QStringList{s("admin"), s("密码'1"), QString(), QString()}));
    // Only the two non-empty values count as plain. The empty one and the null one are not
    // counted.
    EXPECT_EQ(plainPasswordCount(*c), 2);
    EXPECT_EQ(checkDatabase(path).plainPasswords, 2);

    // The return value is the number of passwords hashed. The second call returns 0 and leaves
    // stored() unchanged, so existing hashes are not hashed again.
    EXPECT_EQ(hashPlainPasswords(*c), 2);
    const QStringList after = stored();
    EXPECT_TRUE(password::verify(s("admin"), after[0])) << after[0].toStdString();
    EXPECT_TRUE(password::verify(s("密码'1"), after[1])) << after[1].toStdString();
    EXPECT_EQ(after.mid(2), (QStringList{QString(), QString()}));  // nothing to protect there
    // Exactly one row is null afterwards, so the empty string stayed an empty string rather than
    // becoming null.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from admin where pass is null")).toInt(), 1);
    EXPECT_EQ(plainPasswordCount(*c), 0);
    EXPECT_EQ(hashPlainPasswords(*c), 0);
    EXPECT_EQ(stored(), after);
}

namespace {

// A step that adds a column, and steps that must never run.
Migration addColumn(int to, const char *column)
{
    // The returned Migration pairs a target version with a step. The column name is pasted
    // straight into the ALTER statement.
    return {to, [column](Connection &c) { c.exec(QStringLiteral("alter table admin add column %1 TEXT").arg(s(column))); }};
}

Migration mustNotRun(int to)
{
    // If migrate ever calls this step, the test is marked failed without stopping it.
    return {to, [to](Connection &) { ADD_FAILURE() << "step to " << to << " ran"; }};
}

} // namespace

struct Migrate : tolvaris::test::EngineTest {};

TEST_P(Migrate, AppliesOrderedStepsAboveTheFileVersion)
{
    Connection *c = &schemaDb();
    const int v = kSchemaVersion;
    // The file starts at v. Steps to v-1 and v are at or below it and are skipped. Steps to v+1
    // and v+2 run in that order. The step to v+3 lies above the target v+2 and is skipped too.
    migrate(*c, {mustNotRun(v - 1), mustNotRun(v), addColumn(v + 1, "extra1"), addColumn(v + 2, "extra2"), mustNotRun(v + 3)},
            v + 2);
    EXPECT_EQ(c->userVersion(), v + 2);
    const QStringList cols = c->tableColumns(QStringLiteral("admin"));
    EXPECT_TRUE(cols.contains(QStringLiteral("extra1")));
    EXPECT_TRUE(cols.contains(QStringLiteral("extra2")));

    // Run again: everything is at or below the file's version now.
    migrate(*c, {mustNotRun(v + 1), mustNotRun(v + 2)}, v + 2);
    EXPECT_EQ(c->userVersion(), v + 2);
}

TEST_P(Migrate, AFailingStepChangesNothing)
{
    Connection *c = &schemaDb();
    const int v = kSchemaVersion;
    const QStringList before = c->tableColumns(QStringLiteral("admin"));
    // The step changes both the schema and the rows before throwing. The checks after it show that
    // migrate undoes the column and the row and keeps the old version, and that the step to v+2
    // never runs after the failure.
    const Migration failing{v + 1, [](Connection &c) {
                                c.exec(QStringLiteral("alter table admin add column extra TEXT"));
                                c.exec(QStringLiteral("insert into admin (name) values ('x')"));
                                throw DbError(QStringLiteral("step failed"));
                            }};
    EXPECT_THROW(migrate(*c, {failing, mustNotRun(v + 2)}, v + 2), DbError);
    EXPECT_EQ(c->userVersion(), v);
    EXPECT_EQ(c->tableColumns(QStringLiteral("admin")), before);
    // Zero rows also shows that the admin table was empty before the failing step inserted its
    // row.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from admin")).toInt(), 0);
}

// A database an older version made, on a server as in a file, is brought to
// the declared schema where it stands, its rows kept.
TEST_P(Migrate, AnOlderSchemaIsUpgradedInPlace)
{
    Connection &c = schemaDb();
    // These statements strip what later versions added: the alertset table, three alert columns
    // and one motor-table index. Version 3 then makes migrate rebuild them.
    c.exec(s("drop table alertset"));
    c.exec(s("alter table alert drop column 用户"));
    c.exec(s("alter table alert drop column \"AlertEndDate\""));
    c.exec(s("alter table alert drop column \"AlertHandled\""));
    const TableDef &motor = *findTable(kMotorTable);
    // The index name comes from the same indexName and quoteIdent the schema uses, so exactly the
    // declared index is dropped.
    c.exec(QStringLiteral("drop index %1").arg(quoteIdent(indexName(motor, s("被保险人")))));
    c.exec(s("insert into alert (\"AlertDate\", leibie, \"AlertCaption\") values ('2024-03-16', '续保提醒', 'a')"));
    c.setUserVersion(3);
    migrate(c, migrations(), kSchemaVersion);
    EXPECT_EQ(c.userVersion(), kSchemaVersion);
    EXPECT_TRUE(whyNotOurs(c).isEmpty());
    for (const char *table : {"alert", "alertset"}) {
        QStringList declared;
        for (const ColumnDef &col : findTable(s(table))->columns) declared << col.name;
        // The comparison is with a list, so the columns must also come back in declared order, not
        // merely all be present.
        EXPECT_EQ(c.tableColumns(s(table)), declared) << table;
    }
    EXPECT_EQ(c.scalar(s("select \"AlertCaption\" from alert where 用户 is null")), QVariant(QStringLiteral("a")));
    // The dropped index is back: a second one by the same name is refused.
    EXPECT_THROW(c.exec(QStringLiteral("create index %1 on %2 (\"保单号\")")
                            .arg(quoteIdent(indexName(motor, s("被保险人"))), quoteIdent(kMotorTable))),
                 DbError);
}

TOLVARIS_ON_EVERY_ENGINE(Migrate);

TEST_F(DbFile, AVersionOneFileOpensAndIsMigratedToTheDeclaredSchema)
{
    {
        // A file as version 1 made it: no reminder owner, range end or rules.
        auto c = create();
        c->exec(s("drop table alertset"));
        c->exec(s("alter table alert drop column 用户"));
        c->exec(s("alter table alert drop column AlertEndDate"));
        c->exec(s("alter table alert drop column AlertHandled"));
        c->exec(s("insert into alert (AlertDate, leibie, AlertCaption, Remark) values ('2024-03-16', '续保提醒', 'a', 'b')"));
        c->setUserVersion(1);
    }
    EXPECT_TRUE(checkDatabase(path).ok) << checkDatabase(path).reason.toStdString();
    auto c = openDatabase(path);
    EXPECT_EQ(c->userVersion(), kSchemaVersion);
    EXPECT_TRUE(whyNotOurs(*c).isEmpty());
    for (const char *table : {"alert", "alertset"}) {
        QStringList declared;
        for (const ColumnDef &col : findTable(s(table))->columns) declared << col.name;
        EXPECT_EQ(c->tableColumns(s(table)), declared) << table;
    }
    // The stored reminder stays, without an owner and not handled; a new
    // rule row gets the defaults.
    {
        Query q(*c, s("select leibie, AlertCaption, 用户 is null, AlertEndDate is null, AlertHandled from alert"));
        ASSERT_TRUE(q.step());
        // Concatenating the row traces the result: leibie 续保提醒, caption a, owner is null gives 1,
        // end date is null gives 1, handled gives 0, so the text is 续保提醒a110.
        EXPECT_EQ(q.text(0) + q.text(1) + q.text(2) + q.text(3) + q.text(4), s("续保提醒a110"));
    }
    c->exec(s("insert into alertset (用户) values ('x')"));
    // The six rule columns of a row inserted with only the owner sum to 0, which checks all their
    // defaults at once.
    EXPECT_EQ(c->scalar(s("select 续保提醒 + 续保天数 + 欠费提醒 + 欠费天数 + 生日提醒 + 生日天数 from alertset")).toInt(), 0);
    EXPECT_EQ(c->scalar(s("select count(*) from pragma_index_list('alertset') where origin='c'")).toInt(), 1);

    // A version-1 file that lacks one of its own tables is still refused.
    c.reset();
    for (const char *suffix : {"", "-wal", "-shm"}) QFile::remove(path + s(suffix));
    {
        auto old = create();
        old->exec(s("drop table alertset"));
        // rizhi is dropped as well as alertset. Missing alertset alone is accepted at version 1,
        // but missing this table makes the file refused.
        old->exec(s("drop table rizhi"));
        old->setUserVersion(1);
    }
    EXPECT_THROW(openDatabase(path), DbError);
}

TEST_F(DbFile, AVersionFiveFileKeepsItsRemindersAndGainsTheirHandledMark)
{
    {
        // As version 5 left a file: reminders without the mark.
        auto c = create();
        // A version-5 file keeps owners but has no handled mark. One reminder has an owner and one
        // has none.
        c->exec(s("alter table alert drop column AlertHandled"));
        c->exec(s("insert into alert (AlertDate, leibie, AlertCaption, 用户) values "
                  "('2024-03-14', '生日提醒', 'a', 'u'), ('2024-03-20', '续保提醒', 'b', null)"));
        c->setUserVersion(5);
    }
    EXPECT_TRUE(checkDatabase(path).ok) << checkDatabase(path).reason.toStdString();
    auto c = openDatabase(path);
    EXPECT_EQ(c->userVersion(), kSchemaVersion);
    QStringList declared;
    for (const ColumnDef &col : findTable(s("alert"))->columns) declared << col.name;
    EXPECT_EQ(c->tableColumns(s("alert")), declared);
    // The reminders stay as they were, none of them handled; a new one
    // starts unhandled too.
    c->exec(s("insert into alert (AlertDate, AlertCaption) values ('2024-04-01', 'c')"));
    QStringList rows;
    for (Query q(*c, s("select AlertCaption || ifnull(用户, '-') || AlertHandled from alert order by id")); q.step();)
        rows << q.text(0);
    // Each entry is caption, owner (or '-' via ifnull for null) and handled, so au0 is caption a,
    // owner u, handled 0.
    EXPECT_EQ(rows, QStringList({s("au0"), s("b-0"), s("c-0")}));

    // Opening it again migrates nothing twice.
    c.reset();
    // A second open finds the same columns, so the handled column is not added twice.
    EXPECT_EQ(openDatabase(path)->tableColumns(s("alert")), declared);
}

// ------------------------------------------------------------ Connection

namespace {
// c is a reference to the fixture's db_, so it always sees whatever connection db_ currently
// holds.
struct Conn : tolvaris::test::EngineTest {
    std::unique_ptr<Connection> &c = db_;
    void SetUp() override
    {
        EngineTest::SetUp();
        // The schema is only built when the base SetUp neither skipped nor failed fatally, since c
        // may not be usable then.
        if (!IsSkipped() && !HasFatalFailure()) createSchema(*c);
    }
    int count() { return c->scalar(QStringLiteral("select count(*) from admin")).toInt(); }
    void add(int id, const QString &name)
    {
        c->exec(QStringLiteral("insert into admin (id, name) values (?, ?)"), {id, name});
    }
};
} // namespace

TEST_P(Conn, UnitOfWorkWritesAllOrNothing)
{
    // The second insert hits the duplicate key and throws. tx is destroyed uncommitted, which
    // removes the first row too, hence the count of 0.
    EXPECT_THROW(
        {
            UnitOfWork tx(*c);
            add(1, QStringLiteral("a"));
            add(1, QStringLiteral("b"));  // duplicate key
            tx.commit();
        },
        DbError);
    EXPECT_EQ(count(), 0);

    {
        UnitOfWork tx(*c);
        add(1, QStringLiteral("a"));
        add(2, QStringLiteral("b"));
        tx.commit();
    }
    EXPECT_EQ(count(), 2);
}

TEST(Connection, AFileLockedByAnotherConnectionIsReportedAsBusy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.dat"));
    // The file is created with its schema, and that connection is closed before the two
    // connections under test open it.
    createDatabase(path, {QStringLiteral("admin"), QStringLiteral("pw"), true}).reset();
    auto mine = Connection::open(path);
    auto other = Connection::open(path);
    // A 20 ms timeout lets the busy cases fail quickly instead of waiting out a long default.
    mine->setBusyTimeout(20);
    mine->exec(QStringLiteral("delete from khlb"));
    // The table is reduced to a single known row, id 100 named before, which every case later
    // expects to find unchanged.
    mine->exec(QStringLiteral("insert into khlb (id, name) values (100, 'before')"));

    struct Case {
        const char *what;
        bool locked;  // the other connection holds the write lock meanwhile
        std::function<void()> run;
        DbError::Kind kind;
    };
    // Cases marked locked run while the other connection holds BEGIN IMMEDIATE. Writes blocked
    // that way are Busy, while a statement on a missing table is Failed even under the lock. The
    // unlocked cases show that a duplicate row key and a trigger abort are Failed, while a
    // unique-index clash is Constraint.
    const Case cases[] = {
        {"bound insert", true,
         [&] { mine->exec(QStringLiteral("insert into khlb (name) values (?)"), {QStringLiteral("x")}); },
         DbError::Kind::Busy},
        {"plain statement", true, [&] { mine->exec(QStringLiteral("delete from khlb")); }, DbError::Kind::Busy},
        {"write transaction", true,
         [&] {
             UnitOfWork tx(*mine);
             mine->exec(QStringLiteral("update khlb set name='y'"));
             tx.commit();
         },
         DbError::Kind::Busy},
        {"broken statement", true, [&] { mine->exec(QStringLiteral("delete from no_such_table")); },
         DbError::Kind::Failed},
        {"repeated row key", false, [&] { mine->exec(QStringLiteral("insert into khlb (id) values (100)")); },
         DbError::Kind::Failed},
        {"second row for a unique index", false,
         [&] {
             mine->exec(QStringLiteral("create unique index if not exists u_name on khlb (name)"));
             mine->exec(QStringLiteral("insert into khlb (name) values ('before')"));
         },
         DbError::Kind::Constraint},
        // Last: the trigger stays until the cases are done.
        {"refused by a trigger", false,
         [&] {
             mine->exec(QStringLiteral("create temp trigger no_y before insert on khlb begin select raise(abort, 'no'); end"));
             mine->exec(QStringLiteral("insert into khlb (name) values ('y')"));
         },
         DbError::Kind::Failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.locked) other->exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            c.run();
            ADD_FAILURE() << "no error";
        } catch (const DbError &e) {
            EXPECT_EQ(e.kind(), c.kind) << e.message().toStdString();
            // The busy text is the message exactly when the kind is Busy, and in no other case.
            EXPECT_EQ(e.message() == kDatabaseBusyText, c.kind == DbError::Kind::Busy) << e.message().toStdString();
        }
        // Reading goes on beside a writer.
        EXPECT_EQ(mine->scalar(QStringLiteral("select group_concat(name) from khlb")).toString(), QStringLiteral("before"));
        // The other connection's lock is released before the next case, so unlocked cases really
        // run without it.
        if (c.locked) other->exec(QStringLiteral("ROLLBACK"));
    }
    mine->exec(QStringLiteral("drop trigger temp.no_y"));
    mine->exec(QStringLiteral("insert into khlb (name) values ('after')"));
    EXPECT_EQ(mine->scalar(QStringLiteral("select group_concat(name, '|') from khlb")).toString(),
              QStringLiteral("before|after"));
}

TEST_P(Conn, NestedUnitsOfWork)
{
    {
        // The first inner unit ends without commit and removes only row 2. The second inner unit
        // commits row 3, which the outer commit then keeps, so the ids read 1,3.
        UnitOfWork outer(*c);
        add(1, QStringLiteral("kept"));
        {
            UnitOfWork inner(*c);
            add(2, QStringLiteral("rolled back"));
        }
        {
            UnitOfWork inner(*c);
            add(3, QStringLiteral("committed inside"));
            inner.commit();
        }
        outer.commit();
    }
    EXPECT_EQ(c->scalar(QStringLiteral("select %1 from (select id from admin order by id) as ids").arg(joinedAll(QStringLiteral("id")))).toString(),
              QStringLiteral("1,3"));

    {
        // This time the outer unit ends uncommitted, which undoes row 4 even though its inner unit
        // committed, so the count stays 2.
        UnitOfWork outer(*c);
        {
            UnitOfWork inner(*c);
            add(4, QStringLiteral("inner committed, outer not"));
            inner.commit();
        }
    }
    EXPECT_EQ(count(), 2);
    // The connection is usable and outside any transaction afterwards.
    EXPECT_FALSE(c->inTransaction());
}

TEST_P(Conn, QuotedValuesAreStoredAndFoundThroughBoundStatements)
{
    // The names hold a single quote, a double quote, LIKE wildcards with a backslash, and
    // statement-like text. Each must be stored and matched as plain data.
    const QStringList names = {s("O'Brien"), s("张\"三"), s("a%b_c\\"), s("'; drop table admin; --")};
    for (int i = 0; i < names.size(); ++i) add(i + 1, names[i]);
    for (const QString &n : names) {
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from admin where name=?"), {n}).toInt(), 1) << n.toStdString();
        // For a%b_c\, mid(1, 3) is %b_, which likeContains turns into %\%b\_%. kLikeEscape,
        // appended to the statement text, makes the backslashes escapes, so each pattern finds
        // exactly its own name.
        const Statement st(QStringLiteral("select name from admin where name like ?") + kLikeEscape,
                           {likeContains(n.mid(1, 3))});
        Query q(*c, st.text);
        q.bindAll(st.params);
        ASSERT_TRUE(q.step()) << n.toStdString();
        EXPECT_EQ(q.text(0), n);
        EXPECT_FALSE(q.step()) << n.toStdString();
    }
    // The admin table still exists after the statement-like name was stored.
    EXPECT_TRUE(c->hasTable(QStringLiteral("admin")));
}

TEST_P(Conn, BoundDatesCompareWithStoredDates)
{
    // Dates are stored as text. The bound QDate(2024, 3, 1) must compare like the text 2024-03-01
    // for the three cases to hold.
    for (const char *d : {"2024-02-29", "2024-03-01", "1899-12-30"})
        c->exec(QStringLiteral("insert into alert (\"AlertDate\", \"AlertCaption\") values (?, ?)"), {s(d), s(d)});
    struct Case { const char *cond; const char *captions; };
    const Case cases[] = {
        {"\"AlertDate\"=?", "2024-03-01"},
        {"\"AlertDate\">?", ""},
        {"\"AlertDate\"<?", "1899-12-30,2024-02-29"},
    };
    for (const auto &k : cases) {
        // joinedAll aggregates the ordered captions. With no matching row, as in the > case,
        // toString gives an empty string.
        const QVariant caps = c->scalar(
            QStringLiteral("select %1 from (select \"AlertCaption\" from alert where %2 order by 1) as found")
                .arg(joinedAll(QStringLiteral("\"AlertCaption\"")), s(k.cond)),
            {QDate(2024, 3, 1)});
        EXPECT_EQ(caps.toString(), s(k.captions)) << k.cond;
    }
}

TEST_P(Conn, PlainPasswordsAreReplacedByTheirHashes)
{
    const QVariant plain[] = {s("admin"), s("密码'1"), s(""), QVariant()};
    for (int i = 0; i < 4; ++i)
        c->exec(QStringLiteral("insert into admin (name, pass, quanxian) values (?, ?, '1')"), {QStringLiteral("u%1").arg(i), plain[i]});
    EXPECT_EQ(plainPasswordCount(*c), 2);
    EXPECT_EQ(hashPlainPasswords(*c), 2);
    QStringList stored;
    for (Query q(*c, QStringLiteral("select pass from admin order by id")); q.step();) stored << q.text(0);
    ASSERT_EQ(stored.size(), 4);
    EXPECT_TRUE(password::verify(s("admin"), stored[0])) << stored[0].toStdString();
    EXPECT_TRUE(password::verify(s("密码'1"), stored[1])) << stored[1].toStdString();
    // The second hash does not verify the first password, so the stored hashes differ per
    // password.
    EXPECT_FALSE(password::verify(s("admin"), stored[1]));
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from admin where pass = ''")).toInt(), 1);
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from admin where pass is null")).toInt(), 1);
    EXPECT_EQ(plainPasswordCount(*c), 0);
    EXPECT_EQ(hashPlainPasswords(*c), 0);
}

TOLVARIS_ON_EVERY_ENGINE(Conn);

TEST(Statement, TableAndLikePattern)
{
    struct Case { const char *sql; const char *table; };
    const Case cases[] = {
        {"select * from 个贷投保单 where 公司退费 <>0", "个贷投保单"},
        {"Select * from Alert where AlertDate=?", "Alert"},
        {"select * from \"车险投保单\"", "车险投保单"},
        {"select 1", ""},
    };
    // The table name is the word after from, with quotes stripped and case kept. A statement
    // without from gives an empty name.
    for (const auto &c : cases) EXPECT_EQ(tableOfStatement(s(c.sql)), s(c.table)) << c.sql;
    EXPECT_EQ(likeContains(s("5%_\\")), s("%5\\%\\_\\\\%"));
}

// The planner searches the narrowest index a policy statement offers: a
// date range or a name before the owner and the audit state, once the
// statistics measured at open describe the tables; also on a file from
// before the indexes came.
TEST_F(DbFile, PolicyStatementsSearchTheirNarrowestIndex)
{
    struct Case {
        const char *statement;
        const char *index;
    };
    const Case cases[] = {
        {"select * from 车险投保单 where 用户=? and 审核=? and 出单日期 between ? and ?", "idx_车险投保单_出单日期"},
        {"select * from 个贷投保单 where 审核=? and 实收保费日期 between ? and ?", "idx_个贷投保单_实收保费日期"},
        {"select * from 水险投保单 where 用户=? and 被保险人=?", "idx_水险投保单_被保险人"},
        {"select * from 车险投保单 where 用户=? and 公司结费日期 between ? and ?", "idx_车险投保单_公司结费日期"},
        {"select * from 个贷投保单 where 审核=? and 费用支付日期=?", "idx_个贷投保单_费用支付日期"},
        {"select * from 水险投保单 where Flag=? and 公司退费日期 between ? and ?", "idx_水险投保单_公司退费日期"},
        {"select * from 个贷投保单 where 用户=? and 保单号=?", "idx_个贷投保单_保单号"},
        {"select * from 车险投保单 where 用户=? and 审核=?", "idx_车险投保单_用户"},
    };
    // Column 3 of each EXPLAIN QUERY PLAN row is its detail text, which must name the expected
    // index.
    auto plans = [&](Connection &c) {
        for (const Case &k : cases) {
            Query q(c, QStringLiteral("explain query plan ") + s(k.statement));
            QStringList detail;
            while (q.step()) detail << q.text(3);
            EXPECT_TRUE(detail.join(u'\n').contains(s(k.index))) << k.statement << " → " << detail.join(u'\n').toStdString();
        }
    };
    {
        // Twenty thousand policies of each kind, enough for a sampled
        // analysis to misjudge them: three owners, two audit states, a few
        // cancelled, three policies per insured, dates over three years.
        auto c = create();
        UnitOfWork tx(*c);
        const QDate base(2022, 1, 1);
        constexpr int kRows = 20000;
        for (const QString &table : {kMotorTable, kMarineTable, kNonMotorTable}) {
            Query q(*c, QStringLiteral("insert into %1 (保单号, 被保险人, 用户, 审核, Flag, 出单日期, 实收保费日期, 公司结费日期, "
                                       "费用支付日期, 公司退费日期) values (?,?,?,?,?,?,?,?,?,?)")
                            .arg(quoteIdent(table)));
            for (int i = 0; i < kRows; ++i) {
                // Dates spread over 1100 days with a different step per column. For example, row
                // 200 with step 7 lands 1400 % 1100 = 300 days after the base date.
                auto day = [&](int step) { return base.addDays((i * step) % 1100).toString(QStringLiteral("yyyy-MM-dd")); };
                // The prepared insert is reset before each rebinding, so one statement serves all
                // the rows of a table.
                q.reset();
                // Owners cycle by i % 3 and audit state by i % 2. Every 50th row is flagged, and i
                // / 3 gives each insured three policies.
                q.bindAll({QStringLiteral("N%1").arg(i), QStringLiteral("客户%1").arg(i / 3),
                           QStringList{s("alice"), s("bob"), s("carol")}.at(i % 3), i % 2 ? s("已审核") : s("未审核"),
                           i % 50 == 0 ? 1 : 0, day(1), day(7), day(11), day(13), day(17)});
                q.exec();
            }
        }
        // All 60000 inserts are committed in a single transaction.
        tx.commit();
    }
    // The plans are read through a fresh openDatabase, so they use the statistics measured when
    // the file is opened.
    plans(*openDatabase(path));
    // A file of the version before the indexes (4): without them.
    {
        auto c = openDatabase(path);
        for (const QString &table : {kMotorTable, kMarineTable, kNonMotorTable})
            for (const char *col : {"被保险人", "公司结费日期", "费用支付日期", "公司退费日期"})
                c->exec(QStringLiteral("drop index ") + quoteIdent(QStringLiteral("idx_%1_%2").arg(table, s(col))));
        c->setUserVersion(4);
    }
    auto c = openDatabase(path);
    EXPECT_EQ(c->userVersion(), kSchemaVersion);
    // After the migration recreates the indexes, the same plans have to pick the same narrowest
    // index as before.
    plans(*c);
}
