#include "backup.h"
#include "fakeservices.h"
#include "heldlocks.h"
#include "livefile.h"
#include "serverdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

using namespace tolvaris;

namespace {

// A session on Data/data.dat in a temporary folder, with some customers, and
// an advanced user logged in.
class BackupFixture {
public:
    BackupFixture() : session(QDir(dir.path()).filePath(QStringLiteral("Data/data.dat")))
    {
        createDatabase(session.path(), {QStringLiteral("admin"), QStringLiteral("pw"), true});
        session.open();
        addCustomers({QStringLiteral("甲公司"), QStringLiteral("乙公司"), QStringLiteral("o'brien")});
        state.CurrentUser = QStringLiteral("admin");
        state.IsOrdinaryUser = false;
        ctx = Context{fake.services(), &session, &state};
    }

    void addCustomers(const QStringList &names)
    {
        for (const QString &n : names)
            session.connection().exec(QStringLiteral("insert into khgx (khjc, 用户) values (?, 'admin')"), {n});
    }

    // The customers as a window reloading its dataset sees them.
    QStringList customers()
    {
        Dataset &d = ctx.dm().ADOQuery1;
        d.reopen(Statement("select * from khgx"));
        QStringList out;
        for (int r = 0; r < d.recordCount(); ++r) out << d.cell(r, d.columnIndex(QStringLiteral("khjc"))).toString();
        return out;
    }

    static QStringList customersIn(const QString &path)
    {
        auto c = Connection::open(path, Connection::Mode::ReadOnly);
        Query q(*c, QStringLiteral("select khjc from khgx order by ID"));
        QStringList out;
        while (q.step()) out << q.text(0);
        return out;
    }

    static QStringList filesIn(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    QString dataFolder() const { return QFileInfo(session.path()).absolutePath(); }
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    QStringList messageTexts() const
    { return fake.messages.texts(); }

    QTemporaryDir dir;
    FakeServices fake;
    Session session;
    AppState state;
    Context ctx;
};

const QStringList kThree = {QStringLiteral("甲公司"), QStringLiteral("乙公司"), QStringLiteral("o'brien")};
const QString kBackupOk = QStringLiteral("提示|提示：数据备份成功");
const QString kBackupFailed = QStringLiteral("提示|提示：数据备份失败");
const QString kRestoreOk = QStringLiteral("提示|提示：数据恢复成功,建议您重起程序");
const QString kRestoreFailed = QStringLiteral("提示|提示：数据恢复失败");

// What keeps saved rows safe while the program runs: the WAL is there and
// the process holds its locks on the database and its shared memory, so
// another program that opens and closes the file leaves the WAL alone.
void expectLiveFileGuarded(const QString &db)
{
    EXPECT_TRUE(QFile::exists(db + QStringLiteral("-wal")));
    EXPECT_TRUE(tolvaris::testing::othersSeeOurLock(db));
    EXPECT_TRUE(tolvaris::testing::othersSeeOurLock(db + QStringLiteral("-shm")));
}

// Another program looking at the file: tolvaris-db check, a separate process.
int checkInAnotherProcess(const QString &db)
{
    QProcess p;
    p.start(QString::fromUtf8(TOLVARIS_DB_TOOL), {QStringLiteral("check"), db});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The permission bits of a file; -1 when it is missing.
int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(Backup, SnapshotOfTheOpenDatabaseReplacesTheChosenFile)
{
    BackupFixture f;
    f.fake.clock.setToday(QDate(2024, 3, 15));
    QDir(f.dir.path()).mkpath(QStringLiteral("backups"));
    const QString typed = f.path(QStringLiteral("backups/周五"));  // no extension typed
    const QString target = typed + QStringLiteral(".bck");
    writeFile(target, "an older file under the same name");
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    f.fake.files.savePaths = {typed};

    backupDatabase(f.ctx, nullptr);

    ASSERT_EQ(f.fake.files.calls.size(), 1u);
    const ServiceCall &dlg = f.fake.files.calls[0];
    EXPECT_EQ(dlg.kind, ServiceCall::Kind::SaveFile);
    EXPECT_EQ(dlg.filter, QStringLiteral("数据库文件 (*.bck)"));
    EXPECT_EQ(dlg.proposedName, QStringLiteral("2024-03-15"));
    EXPECT_EQ(dlg.defaultExtension, QStringLiteral("bck"));
    EXPECT_EQ(f.messageTexts(), QStringList{kBackupOk});
    EXPECT_EQ(f.fake.messages.calls.back().icon, QMessageBox::Information);

    // The rows still sit in the live file's WAL; the copy has them all and
    // stands on its own.
    const CheckResult check = checkDatabase(target);
    EXPECT_TRUE(check.ok) << check.reason.toStdString();
    EXPECT_EQ(BackupFixture::customersIn(target), kThree);
    EXPECT_EQ(BackupFixture::filesIn(f.path(QStringLiteral("backups"))), QStringList{QStringLiteral("周五.bck")});
    EXPECT_EQ(modeOf(target), 0600);  // the replaced file was readable by all
    EXPECT_EQ(f.customers(), kThree);  // the program goes on with its file
}

TEST(Backup, CancellingEitherDialogDoesNothing)
{
    BackupFixture f;
    f.fake.files.savePaths = {QString()};
    f.fake.files.openPaths = {QString()};
    const QStringList before = BackupFixture::filesIn(f.dataFolder());

    backupDatabase(f.ctx, nullptr);
    restoreDatabase(f.ctx, nullptr);

    ASSERT_EQ(f.fake.log.size(), 2u);
    EXPECT_EQ(f.fake.log[0].kind, ServiceCall::Kind::SaveFile);
    EXPECT_EQ(f.fake.log[1].kind, ServiceCall::Kind::OpenFile);
    EXPECT_EQ(f.fake.log[1].filter, QStringLiteral("数据库文件 (*.bck)"));
    EXPECT_EQ(BackupFixture::filesIn(f.dataFolder()), before);
    EXPECT_TRUE(f.session.isOpen());
}

TEST(Backup, FailureSaysSoAndLeavesNoFileBehind)
{
    struct Case {
        const char *what;
        QString target;   // relative to the temporary folder
        QString watched;  // folder whose listing must not change
    };
    const Case cases[] = {
        {"folder does not exist", QStringLiteral("missing/x.bck"), QString()},
        {"name of an existing folder", QStringLiteral("taken.bck"), QString()},
        {"the live database file", QStringLiteral("Data/data.dat"), QStringLiteral("Data")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BackupFixture f;
        QDir(f.dir.path()).mkpath(QStringLiteral("taken.bck"));
        const QString watched = f.path(c.watched);
        const QStringList before = BackupFixture::filesIn(watched);
        f.fake.files.savePaths = {f.path(c.target)};

        backupDatabase(f.ctx, nullptr);

        EXPECT_EQ(f.messageTexts(), QStringList{kBackupFailed});
        EXPECT_EQ(BackupFixture::filesIn(watched), before);
        EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("missing"))));
        EXPECT_EQ(f.customers(), kThree);
    }
}

TEST(Backup, TheLiveFileUnderAnyNameIsRefusedWithoutLosingItsLocks)
{
    // Names that lead to the live file, made in the temporary folder. "box"
    // is a link to Data/sub, so "box/../data.dat" is Data/data.dat to the
    // system although its text folds to data.dat in the temporary folder.
    struct Case {
        const char *what;
        QString target;  // relative to the temporary folder
    };
    const Case cases[] = {
        {"the same path", QStringLiteral("Data/data.dat")},
        {"a path through ..", QStringLiteral("Data/sub/../data.dat")},
        {"a symbolic link to it", QStringLiteral("link.bck")},
        {"a hard link to it", QStringLiteral("hard.bck")},
        {"a link's folder and ..", QStringLiteral("box/../data.dat")},
        {"its WAL", QStringLiteral("Data/data.dat-wal")},
        {"its shared memory", QStringLiteral("Data/data.dat-shm")},
        {"its rollback journal, not there yet", QStringLiteral("Data/sub/../data.dat-journal")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BackupFixture f;
        const QString live = f.session.path();
        QDir(f.dataFolder()).mkpath(QStringLiteral("sub"));
        ASSERT_TRUE(QFile::link(live, f.path(QStringLiteral("link.bck"))));
        ASSERT_TRUE(QFile::link(f.path(QStringLiteral("Data/sub")), f.path(QStringLiteral("box"))));
        ASSERT_EQ(::link(QFile::encodeName(live).constData(), QFile::encodeName(f.path(QStringLiteral("hard.bck"))).constData()), 0);
        const auto identity = fileIdentity(live);
        const QStringList before = BackupFixture::filesIn(f.dataFolder());
        expectLiveFileGuarded(live);
        f.fake.files.savePaths = {f.path(c.target)};

        backupDatabase(f.ctx, nullptr);

        EXPECT_EQ(f.messageTexts(), QStringList{kBackupFailed});
        EXPECT_EQ(fileIdentity(live), identity);
        EXPECT_EQ(BackupFixture::filesIn(f.dataFolder()), before);
        expectLiveFileGuarded(live);
        // Another program opening and closing the file now must leave the
        // WAL, and the rows in it, where they are.
        EXPECT_EQ(checkInAnotherProcess(live), 0);
        expectLiveFileGuarded(live);
        f.addCustomers({QStringLiteral("丁公司")});
        EXPECT_EQ(f.customers(), kThree + QStringList{QStringLiteral("丁公司")});
    }
}

TEST(Backup, WritesWhereTheSystemResolvesTheChosenPath)
{
    // "box" links to the folder "far/inner": "box/../x.bck" is far/x.bck,
    // although the text folds to x.bck beside "box".
    BackupFixture f;
    QDir(f.dir.path()).mkpath(QStringLiteral("far/inner"));
    ASSERT_TRUE(QFile::link(f.path(QStringLiteral("far/inner")), f.path(QStringLiteral("box"))));
    f.fake.files.savePaths = {f.path(QStringLiteral("box/../x.bck"))};

    backupDatabase(f.ctx, nullptr);

    EXPECT_EQ(f.messageTexts(), QStringList{kBackupOk});
    EXPECT_EQ(BackupFixture::customersIn(f.path(QStringLiteral("far/x.bck"))), kThree);
    EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("x.bck"))));
}

TEST(Restore, RefusesTheLiveFilesSideFilesWithoutLosingItsLocks)
{
    for (const char *side : {"-wal", "-shm"}) {
        SCOPED_TRACE(side);
        BackupFixture f;
        const QString live = f.session.path();
        f.fake.files.openPaths = {live + QString::fromLatin1(side)};

        restoreDatabase(f.ctx, nullptr);

        EXPECT_EQ(f.messageTexts(), QStringList{kRestoreFailed});
        expectLiveFileGuarded(live);
        EXPECT_EQ(checkInAnotherProcess(live), 0);
        expectLiveFileGuarded(live);
        EXPECT_EQ(f.customers(), kThree);
    }
}

TEST(Restore, RefusesFilesThatAreNotOurDatabase)
{
    struct Case {
        const char *what;
        std::function<void(const QString &)> make;
    };
    const Case cases[] = {
        {"garbage bytes", [](const QString &p) { writeFile(p, QByteArray(5000, 'x')); }},
        {"empty file", [](const QString &p) { writeFile(p, {}); }},
        {"another program's SQLite file",
         [](const QString &p) {
             auto c = Connection::open(p, Connection::Mode::Create);
             c->exec(QStringLiteral("create table admin (id integer primary key, name text)"));
         }},
        {"missing file", [](const QString &) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BackupFixture f;
        const QString chosen = f.path(QStringLiteral("chosen.bck"));
        c.make(chosen);
        f.fake.files.openPaths = {chosen};
        const QStringList before = BackupFixture::filesIn(f.dataFolder());

        restoreDatabase(f.ctx, nullptr);

        EXPECT_EQ(f.messageTexts(), QStringList{kRestoreFailed});
        EXPECT_TRUE(f.session.isOpen());
        EXPECT_EQ(f.customers(), kThree);
        EXPECT_EQ(BackupFixture::filesIn(f.dataFolder()), before);
    }
}

TEST(Restore, PutsTheBackupInPlaceAndReconnects)
{
    BackupFixture f;
    const QString backup = f.path(QStringLiteral("old.bck"));
    f.fake.files.savePaths = {backup};
    backupDatabase(f.ctx, nullptr);
    ASSERT_EQ(f.messageTexts(), QStringList{kBackupOk});

    // Work goes on after the backup.
    f.session.connection().exec(QStringLiteral("delete from khgx where khjc=?"), {QStringLiteral("乙公司")});
    f.addCustomers({QStringLiteral("丙公司")});
    ASSERT_EQ(f.customers(), (QStringList{QStringLiteral("甲公司"), QStringLiteral("o'brien"), QStringLiteral("丙公司")}));
    ASSERT_TRUE(f.ctx.dm().ADOQuery1.isActive());

    f.fake.files.openPaths = {backup};
    restoreDatabase(f.ctx, nullptr);

    EXPECT_EQ(f.messageTexts(), (QStringList{kBackupOk, kRestoreOk}));
    EXPECT_TRUE(f.session.isOpen());
    EXPECT_FALSE(f.ctx.dm().ADOQuery1.isActive());  // closed by the reconnect
    EXPECT_EQ(f.customers(), kThree);
    // The replaced file is gone once the restored one opened; no temporary
    // file is left, and the backup itself is untouched.
    for (const QString &name : BackupFixture::filesIn(f.dataFolder()))
        EXPECT_TRUE(name.startsWith(QStringLiteral("data.dat"))) << name.toStdString();
    EXPECT_FALSE(QFile::exists(f.session.path() + QStringLiteral(".before-restore")));
    EXPECT_EQ(BackupFixture::customersIn(backup), kThree);
    EXPECT_EQ(modeOf(f.session.path()), 0600);

    // Restoring the live file onto itself changes nothing, and the file
    // the program goes on with is guarded as before.
    f.fake.files.openPaths = {f.session.path()};
    restoreDatabase(f.ctx, nullptr);
    EXPECT_EQ(f.messageTexts().last(), kRestoreOk);
    EXPECT_EQ(f.customers(), kThree);
    f.addCustomers({QStringLiteral("戊公司")});
    expectLiveFileGuarded(f.session.path());
}

TEST(Restore, FromTheLiveFileUnderAnotherNameKeepsWhatItsWalHolds)
{
    for (const char *name : {"hard.bck", "link.bck"}) {
        SCOPED_TRACE(name);
        BackupFixture f;
        const QString live = f.session.path(), other = f.path(QString::fromLatin1(name));
        if (QByteArray(name) == "hard.bck")
            ASSERT_EQ(::link(QFile::encodeName(live).constData(), QFile::encodeName(other).constData()), 0);
        else
            ASSERT_TRUE(QFile::link(live, other));
        f.addCustomers({QStringLiteral("丁公司")});  // only in the WAL so far
        f.fake.files.openPaths = {other};

        restoreDatabase(f.ctx, nullptr);

        EXPECT_EQ(f.messageTexts(), QStringList{kRestoreOk});
        EXPECT_EQ(f.customers(), kThree + QStringList{QStringLiteral("丁公司")});
        f.addCustomers({QStringLiteral("戊公司")});
        expectLiveFileGuarded(f.session.path());
    }
}

TEST(Restore, OrdinaryUserCannotStartIt)
{
    BackupFixture f;
    const QString backup = f.path(QStringLiteral("b.bck"));
    f.session.connection().backupTo(backup);
    f.session.connection().exec(QStringLiteral("delete from khgx"));
    f.state.IsOrdinaryUser = true;
    f.fake.files.openPaths = {backup};

    restoreDatabase(f.ctx, nullptr);

    EXPECT_TRUE(f.fake.log.empty());  // not even the dialog
    EXPECT_TRUE(f.customers().isEmpty());
}

// ---- server mode

namespace {

// A session on a database of its own on the test server, with the same
// customers (and a NULL beside an empty remark), an advanced user logged in.
class ServerBackupFixture {
public:
    ServerBackupFixture() : session(DbTarget::fromArgument(server.url()))
    {
        createServerDatabase(server.url(), {QStringLiteral("admin"), QStringLiteral("pw"), true});
        session.open();
        for (const QString &n : kThree)
            session.connection().exec(QStringLiteral("insert into khgx (khjc, bz, 用户) values (?, ?, 'admin')"),
                                      {n, n == kThree[0] ? QVariant() : QVariant(QStringLiteral(""))});
        state.CurrentUser = QStringLiteral("admin");
        state.IsOrdinaryUser = false;
        ctx = Context{fake.services(), &session, &state};
    }

    QStringList customers()
    {
        Dataset &d = ctx.dm().ADOQuery1;
        d.reopen(Statement("select * from khgx"));
        QStringList out;
        for (int r = 0; r < d.recordCount(); ++r) out << d.cell(r, d.columnIndex(QStringLiteral("khjc"))).toString();
        return out;
    }
    QStringList serverRows() { return tolvaris::testing::allRows(session.connection()); }
    static QStringList fileRows(const QString &path)
    {
        return tolvaris::testing::allRows(*Connection::open(path, Connection::Mode::ReadOnly));
    }
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    // The backup of the session's database as it is now, in `name`.
    QString backUp(const QString &name)
    {
        fake.files.savePaths = {path(name)};
        backupDatabase(ctx, nullptr);
        return path(name);
    }

    tolvaris::testing::ServerDatabase server;
    QTemporaryDir dir;
    FakeServices fake;
    Session session;
    AppState state;
    Context ctx;
};

} // namespace

TEST(ServerBackup, WritesAFileOfOurSchemaHoldingWhatTheServerHolds)
{
    if (tolvaris::testing::testServerUrl().isEmpty()) GTEST_SKIP() << tolvaris::testing::kNoServer;
    ServerBackupFixture f;
    f.fake.clock.setToday(QDate(2024, 3, 15));
    QDir(f.dir.path()).mkpath(QStringLiteral("backups"));
    const QString target = f.path(QStringLiteral("backups/周五.bck"));
    writeFile(target, "an older file under the same name");
    f.fake.files.savePaths = {f.path(QStringLiteral("backups/周五"))};

    backupDatabase(f.ctx, nullptr);

    EXPECT_EQ(f.fake.messages.texts(), QStringList{kBackupOk});
    const CheckResult check = checkDatabase(target);
    EXPECT_TRUE(check.ok) << check.reason.toStdString();
    EXPECT_EQ(ServerBackupFixture::fileRows(target), f.serverRows());
    EXPECT_EQ(BackupFixture::customersIn(target), kThree);
    // One file on its own (no WAL beside it, no temporary file left), the
    // owner's only.
    EXPECT_EQ(BackupFixture::filesIn(f.path(QStringLiteral("backups"))), QStringList{QStringLiteral("周五.bck")});
    EXPECT_EQ(modeOf(target), 0600);
    EXPECT_EQ(f.customers(), kThree);

    // A folder that is not there: the notice says so and why, nothing is made.
    f.fake.files.savePaths = {f.path(QStringLiteral("missing/x.bck"))};
    backupDatabase(f.ctx, nullptr);
    EXPECT_TRUE(f.fake.messages.texts().last().startsWith(kBackupFailed));
    EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("missing"))));
}

TEST(ServerRestore, ReplacesTheServersRowsAndReopensTheSession)
{
    if (tolvaris::testing::testServerUrl().isEmpty()) GTEST_SKIP() << tolvaris::testing::kNoServer;
    ServerBackupFixture f;
    const QString backup = f.backUp(QStringLiteral("old.bck"));
    const QStringList backedUp = f.serverRows();

    // Work goes on after the backup.
    f.session.connection().exec(QStringLiteral("delete from khgx where khjc=?"), {QStringLiteral("乙公司")});
    f.session.connection().exec(QStringLiteral("insert into khgx (khjc) values ('丙公司')"));
    ASSERT_EQ(f.customers(), (QStringList{QStringLiteral("甲公司"), QStringLiteral("o'brien"), QStringLiteral("丙公司")}));
    ASSERT_TRUE(f.ctx.dm().ADOQuery1.isActive());
    bool reloaded = false;
    f.fake.files.openPaths = {backup};

    EXPECT_TRUE(restoreDatabase(f.ctx, nullptr, [&] { reloaded = true; }));

    EXPECT_EQ(f.fake.messages.texts(), (QStringList{kBackupOk, kRestoreOk}));
    EXPECT_TRUE(reloaded);
    EXPECT_TRUE(f.session.isOpen());
    EXPECT_FALSE(f.ctx.dm().ADOQuery1.isActive());  // closed by the reconnect
    EXPECT_EQ(f.serverRows(), backedUp);
    EXPECT_EQ(f.customers(), kThree);
    // The key counter went back with the rows: the next row takes the key
    // after the backup's last.
    f.session.connection().exec(QStringLiteral("insert into khgx (khjc) values ('丁公司')"));
    EXPECT_EQ(f.session.connection().scalar(QStringLiteral("select \"ID\" from khgx where khjc='丁公司'")).toLongLong(),
              kThree.size() + 1);

    // A backup of an older version is brought up to date in a copy; the
    // chosen file stays as it was.
    {
        auto c = Connection::open(backup);
        c->exec(QStringLiteral("alter table alert drop column AlertHandled"));
        c->setUserVersion(5);
    }
    f.fake.files.openPaths = {backup};
    EXPECT_TRUE(restoreDatabase(f.ctx, nullptr));
    EXPECT_EQ(f.serverRows(), backedUp);
    EXPECT_EQ(Connection::open(backup, Connection::Mode::ReadOnly)->userVersion(), 5);

    // Ordinary users cannot start it.
    f.state.IsOrdinaryUser = true;
    f.fake.log.clear();
    EXPECT_FALSE(restoreDatabase(f.ctx, nullptr));
    EXPECT_TRUE(f.fake.log.empty());
}

TEST(ServerRestore, AFileThatCannotBeRestoredLeavesTheServerAsItWas)
{
    if (tolvaris::testing::testServerUrl().isEmpty()) GTEST_SKIP() << tolvaris::testing::kNoServer;
    struct Case {
        const char *what;
        std::function<void(ServerBackupFixture &, const QString &)> make;
    };
    const Case cases[] = {
        {"garbage bytes", [](ServerBackupFixture &, const QString &p) { writeFile(p, QByteArray(5000, 'x')); }},
        {"another program's SQLite file",
         [](ServerBackupFixture &, const QString &p) {
             Connection::open(p, Connection::Mode::Create)->exec(QStringLiteral("create table admin (id integer primary key)"));
         }},
        {"a backup from a newer program",
         [](ServerBackupFixture &f, const QString &p) {
             f.backUp(QFileInfo(p).fileName());
             Connection::open(p)->setUserVersion(kSchemaVersion + 1);
         }},
        // The file passes every check, but the server refuses a row late in
        // the copy: what it took before must go too.
        {"a backup whose last table holds text in a whole-number column",
         [](ServerBackupFixture &f, const QString &p) {
             f.backUp(QFileInfo(p).fileName());
             Connection::open(p)->exec(QStringLiteral("insert into 个贷投保单 (保单号, Flag) values ('X', 'abc')"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ServerBackupFixture f;
        const QString chosen = f.path(QStringLiteral("chosen.bck"));
        c.make(f, chosen);
        f.fake.messages.calls.clear();
        f.session.connection().exec(QStringLiteral("insert into khgx (khjc) values ('备份后')"));
        const QStringList before = f.serverRows();
        f.fake.files.openPaths = {chosen};

        EXPECT_FALSE(restoreDatabase(f.ctx, nullptr));

        ASSERT_EQ(f.fake.messages.texts().size(), 1);
        const QString notice = f.fake.messages.texts()[0];
        EXPECT_TRUE(notice.startsWith(kRestoreFailed + QStringLiteral("\n\n"))) << notice.toStdString();
        EXPECT_TRUE(f.session.isOpen());
        EXPECT_EQ(f.serverRows(), before);
        EXPECT_EQ(f.customers(), kThree + QStringList{QStringLiteral("备份后")});
    }
}
