#include "database.h"

#include "engine/dialect.h"

#include "password.h"
#include "privatefile.h"
#include "schema.h"
#include "target.h"
#include "unitofwork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>

namespace tolvaris {

namespace {
bool folderWritable(const QString &dir)
{
    QDir d(dir);
    if (!d.exists() && !makePrivateFolder(dir)) return false;
    QTemporaryFile probe(d.filePath(QStringLiteral(".write-test-XXXXXX")));
    return probe.open();
}
} // namespace

QString databasePathFor(const QString &exeDir)
{
    const QString local = QDir(exeDir).filePath(QStringLiteral("Data"));
    if (QFile::exists(QDir(local).filePath(QStringLiteral("data.dat"))) || folderWritable(local))
        return QDir(local).filePath(QStringLiteral("data.dat"));
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Tolvaris/Data/data.dat");
}

namespace {
void createTable(Connection &c, const TableDef &t)
{
    c.exec(createTableSql(t, c.dialect()));
    for (const auto &i : createIndexSql(t, c.dialect())) c.exec(i);
}
} // namespace

void createSchema(Connection &c)
{
    // Text columns on a server ignore letter case through citext.
    if (c.dialect().isPostgres()) c.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"));
    UnitOfWork tx(c);
    for (const auto &t : allTables()) createTable(c, t);
    c.setUserVersion(kSchemaVersion);
    tx.commit();
}

namespace {
void addFirstUser(Connection &c, const QString &storedPassword, const FirstUser &user)
{
    UnitOfWork tx(c);
    c.exec(QStringLiteral("insert into admin (name, pass, quanxian) values (?, ?, ?)"),
           {user.name, storedPassword, user.advanced ? QStringLiteral("1") : QStringLiteral("0")});
    addStandardCustomerCategories(c);
    tx.commit();
}
} // namespace

std::unique_ptr<Connection> createDatabase(const QString &path, const FirstUser &user)
{
    const QFileInfo fi(path);
    // Hashed before anything is made, so that a failure leaves no file.
    const QString stored = password::hash(user.password);
    if (!makePrivateFolder(fi.absolutePath()))
        throw DbError(QStringLiteral("无法创建数据库文件夹：%1").arg(fi.absolutePath()));
    auto c = Connection::open(path, Connection::Mode::Create);
    try {
        createSchema(*c);
        addFirstUser(*c, stored, user);
    } catch (...) {
        c.reset();
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        throw;
    }
    return c;
}

const QStringList &standardCustomerCategories()
{
    static const QStringList names = {QStringLiteral("重要客户"), QStringLiteral("普通客户"), QStringLiteral("潜在客户"),
                                      QStringLiteral("大客户"), QStringLiteral("流失客户")};
    return names;
}

void addStandardCustomerCategories(Connection &c)
{
    if (c.scalar(QStringLiteral("select count(*) from khlb")).toLongLong() > 0) return;
    for (const QString &name : standardCustomerCategories())
        c.exec(QStringLiteral("insert into khlb (name) values (?)"), {name});
}

const std::vector<Migration> &migrations()
{
    // In order; each step runs once, in its own transaction.
    static const std::vector<Migration> steps = {
        // Files made before new databases came with their customer
        // categories had none, so no category could ever be chosen.
        {2, addStandardCustomerCategories},
        // 3: admin.pass keeps password hashes. The file declares the column
        // TEXT without a length, so a hash fits as it is and nothing needs
        // rewriting: the plain passwords are replaced one by one at their
        // next login. The version alone keeps an older program, which
        // compares plain passwords and could let nobody in, away from files
        // whose passwords are hashes.
        {3, [](Connection &) {}},
        // 4: reminders are stored by the program: their owner, a range's last
        // day, and each user's standing reminder rules.
        {4,
         [](Connection &c) {
             // Only what the file lacks: a file may hold some of it already.
             const TableDef &alert = *findTable(QStringLiteral("alert"));
             const QStringList have = c.tableColumns(alert.name);
             for (const QString &col : {QStringLiteral("用户"), QStringLiteral("AlertEndDate")})
                 if (!have.contains(col, Qt::CaseInsensitive)) c.exec(addColumnSql(alert, col, c.dialect()));
             if (!c.hasTable(QStringLiteral("alertset"))) createTable(c, *findTable(QStringLiteral("alertset")));
         }},
        // 5: indexes for the policy query's name and settlement-date
        // criteria. The policy tables' statistics go with them, so that the
        // refresh at open measures the new indexes too.
        {5,
         [](Connection &c) {
             for (const auto &t : allTables())
                 for (const auto &i : createIndexSql(t, c.dialect())) c.exec(i);
             if (c.hasTable(QStringLiteral("sqlite_stat1")))
                 for (const QString &t : {kMotorTable, kMarineTable, kNonMotorTable})
                     c.exec(QStringLiteral("delete from sqlite_stat1 where tbl=?"), {t});
         }},
        // 6: a reminder shows from its day until it is marked as handled;
        // the reminders a file holds are not handled yet.
        {6,
         [](Connection &c) {
             const TableDef &alert = *findTable(QStringLiteral("alert"));
             if (!c.tableColumns(alert.name).contains(QStringLiteral("AlertHandled"), Qt::CaseInsensitive))
                 c.exec(addColumnSql(alert, QStringLiteral("AlertHandled"), c.dialect()));
         }},
    };
    return steps;
}

void migrate(Connection &c, const std::vector<Migration> &steps, int target)
{
    for (const auto &m : steps) {
        if (m.toVersion <= c.userVersion() || m.toVersion > target) continue;
        UnitOfWork tx(c);
        // Another PC starting at the same moment may have taken this step
        // while this one waited for the write lock.
        if (m.toVersion <= c.userVersion()) continue;
        m.apply(c);
        c.setUserVersion(m.toVersion);
        tx.commit();
    }
}

int plainPasswordCount(Connection &c)
{
    int n = 0;
    for (Query q(c, QStringLiteral("select pass from admin")); q.step();) {
        const QString stored = q.text(0);
        n += !stored.isEmpty() && !password::isHash(stored);
    }
    return n;
}

int hashPlainPasswords(Connection &c)
{
    struct Plain {
        qint64 id;
        QString stored;
    };
    std::vector<Plain> plain;
    for (Query q(c, QStringLiteral("select id, pass from admin")); q.step();) {
        const QString stored = q.text(1);
        if (!stored.isEmpty() && !password::isHash(stored)) plain.push_back({q.int64(0), stored});
    }
    // The slow hashing comes first; the writes then take one short
    // transaction, and a row changed meanwhile keeps its new value.
    std::vector<QString> hashes;
    for (const Plain &p : plain) hashes.push_back(password::hash(p.stored));
    int replaced = 0;
    UnitOfWork tx(c);
    for (size_t i = 0; i < plain.size(); ++i) {
        c.exec(QStringLiteral("update admin set pass=? where id=? and pass=?"), {hashes[i], plain[i].id, plain[i].stored});
        replaced += c.changes();
    }
    tx.commit();
    return replaced;
}

QString whyNotOurs(Connection &c)
{
    try {
        // The file must be readable as a database and hold every table of
        // ours that its version has; a migration brings the later ones.
        const int version = std::max(c.userVersion(), 1);
        for (const auto &t : allTables())
            if (t.since <= version && !c.hasTable(t.name)) return QStringLiteral("缺少数据表“%1”").arg(t.name);
    } catch (const DbError &e) {
        // Locked by another program is no verdict on the file.
        if (e.isBusy()) throw;
        return QStringLiteral("不是数据库文件");
    }
    return {};
}

std::unique_ptr<Connection> openDatabase(const QString &path)
{
    if (!QFile::exists(path)) throw DbError(QStringLiteral("数据库文件不存在：%1").arg(path));
    // Look at the file read-only first: opening read-write switches it to WAL
    // mode (and writes a header into an empty file), and a file that is not
    // ours must be left exactly as it was.
    int version = 0;
    QString why;
    try {
        auto probe = Connection::open(path, Connection::Mode::ReadOnly);
        version = probe->userVersion();
        if (version <= kSchemaVersion) why = whyNotOurs(*probe);
    } catch (const DbError &e) {
        // A file another program holds locked is not damaged: try again later.
        if (e.isBusy()) throw;
        throw DbError(QStringLiteral("无法打开数据库文件%1，它不是本系统的数据库或已损坏。\n%2").arg(path, e.message()));
    }
    if (version < 1)
        throw DbError(QStringLiteral("%1 不是本系统的数据库文件（未知的数据库版本%2）。").arg(path).arg(version));
    if (version > kSchemaVersion)
        throw DbError(QStringLiteral("数据库文件%1来自更新版本的程序（版本%2），本程序只认识版本%3，请升级程序。")
                          .arg(path)
                          .arg(version)
                          .arg(kSchemaVersion));
    if (!why.isEmpty()) throw DbError(QStringLiteral("%1 不是本系统的数据库文件（%2）。").arg(path, why));
    auto c = Connection::open(path, Connection::Mode::ReadWrite);
    if (version < kSchemaVersion) migrate(*c, migrations(), kSchemaVersion);
    refreshPlannerStatistics(*c);
    return c;
}

std::unique_ptr<Connection> connectServer(const QString &url)
{
    return Connection::openServer(url);
}

bool serverDatabaseIsEmpty(Connection &c)
{
    if (c.userVersion() > 0) return false;
    for (const auto &t : allTables())
        if (c.hasTable(t.name)) return false;
    return true;
}

std::unique_ptr<Connection> createServerDatabase(const QString &url, const FirstUser &user)
{
    const QString stored = password::hash(user.password);
    auto c = connectServer(url);
    if (!serverDatabaseIsEmpty(*c))
        throw DbError(QStringLiteral("服务器上的数据库%1已有数据，不能在其中新建数据库。").arg(urlWithoutPassword(url)));
    // The schema and the first user in one transaction: a failure, or
    // another PC doing the same at the same moment, leaves the database
    // empty or made once.
    if (c->dialect().isPostgres()) c->exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"));
    UnitOfWork tx(*c);
    if (!serverDatabaseIsEmpty(*c))
        throw DbError(QStringLiteral("服务器上的数据库%1已有数据，不能在其中新建数据库。").arg(urlWithoutPassword(url)));
    for (const auto &t : allTables()) createTable(*c, t);
    c->setUserVersion(kSchemaVersion);
    addFirstUser(*c, stored, user);
    tx.commit();
    return c;
}

std::unique_ptr<Connection> openServerDatabase(const QString &url)
{
    auto c = connectServer(url);
    const QString where = urlWithoutPassword(url);
    const int version = c->userVersion();
    if (version < 1) {
        if (serverDatabaseIsEmpty(*c))
            throw DbError(QStringLiteral("服务器上的数据库%1是空的，还没有本系统的数据。").arg(where));
        throw DbError(QStringLiteral("服务器上的数据库%1不是本系统的数据库（未知的数据库版本）。").arg(where));
    }
    if (version > kSchemaVersion)
        throw DbError(QStringLiteral("服务器上的数据库%1来自更新版本的程序（版本%2），本程序只认识版本%3，请升级程序。")
                          .arg(where)
                          .arg(version)
                          .arg(kSchemaVersion));
    const QString why = whyNotOurs(*c);
    if (!why.isEmpty()) throw DbError(QStringLiteral("服务器上的数据库%1不是本系统的数据库（%2）。").arg(where, why));
    if (version < kSchemaVersion) migrate(*c, migrations(), kSchemaVersion);
    return c;
}

std::unique_ptr<Connection> openDatabase(const DbTarget &target)
{
    return target.isServer() ? openServerDatabase(target.location()) : openDatabase(target.location());
}

void refreshPlannerStatistics(Connection &c)
{
    // A server keeps its own statistics (autovacuum analyses growing tables).
    if (c.dialect().isPostgres()) return;
    constexpr qint64 kSmall = 1000;  // below this the planner's defaults serve
    const bool haveStats = c.hasTable(QStringLiteral("sqlite_stat1"));
    bool stale = false;
    for (const QString &t : {kMotorTable, kMarineTable, kNonMotorTable}) {
        // The largest key stands for the row count without counting.
        const qint64 rows = c.scalar(QStringLiteral("select max(id) from %1").arg(quoteIdent(t))).toLongLong();
        if (rows < kSmall) continue;
        const QVariant stat = haveStats ? c.scalar(QStringLiteral("select stat from sqlite_stat1 where tbl=? and "
                                                                  "idx is not null limit 1"),
                                                   {t})
                                        : QVariant();
        const qint64 described = stat.toString().section(QLatin1Char(' '), 0, 0).toLongLong();
        if (rows > 2 * described) stale = true;
    }
    if (!stale) return;
    // The whole of every index: a sample of a thousand entries takes an
    // audit state or an owner, which cover half or a third of a table, for
    // a thousand rows each, and the planner would search them before a
    // date range of a few days. A hundred thousand policies of each kind
    // take about 0.3 s, once each time a table doubles.
    c.exec(QStringLiteral("PRAGMA analysis_limit=0"));
    c.exec(QStringLiteral("ANALYZE"));
}

CheckResult checkDatabase(const DbTarget &target)
{
    if (target.isFile()) return checkDatabase(target.location());
    try {
        auto c = connectServer(target.location());
        const int v = c->userVersion();
        if (v < 1 || v > kSchemaVersion) return {false, QStringLiteral("未知的数据库版本：%1").arg(v)};
        const QString why = whyNotOurs(*c);
        if (!why.isEmpty()) return {false, QStringLiteral("不是本系统的数据库：%1").arg(why)};
        // The server keeps its pages sound itself; reading every row of
        // every table shows that each can still be read whole.
        for (const auto &t : allTables())
            if (t.since <= v) c->scalar(QStringLiteral("select count(*) from %1").arg(quoteIdent(t.name)));
        return {true, {}, plainPasswordCount(*c)};
    } catch (const DbError &e) {
        return {false, e.message().simplified()};
    }
}

CheckResult checkDatabase(const QString &path)
{
    if (!QFile::exists(path)) return {false, QStringLiteral("文件不存在：%1").arg(path)};
    try {
        auto c = Connection::open(path, Connection::Mode::Inspect);
        const QVariant ok = c->scalar(QStringLiteral("PRAGMA integrity_check"));
        if (ok.toString() != QLatin1String("ok"))
            return {false, QStringLiteral("完整性检查未通过：%1").arg(ok.toString())};
        const int v = c->userVersion();
        if (v < 1 || v > kSchemaVersion) return {false, QStringLiteral("未知的数据库版本：%1").arg(v)};
        const QString why = whyNotOurs(*c);
        if (!why.isEmpty()) return {false, QStringLiteral("不是本系统的数据库：%1").arg(why)};
        return {true, {}, plainPasswordCount(*c)};
    } catch (const DbError &e) {
        return {false, e.message().simplified()};
    }
}

} // namespace tolvaris
