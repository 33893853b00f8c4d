#include "copy.h"

#include "database.h"
#include "engine/dialect.h"
#include "livefile.h"
#include "privatefile.h"
#include "schema.h"
#include "unitofwork.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <charconv>
#include <limits>

namespace tolvaris {

namespace {

// Rows read per statement: a server hands a statement's whole result over
// at once, so a table is read in pages by key.
constexpr int kPage = 5000;
// How often a long table reports its progress.
constexpr int kProgressMs = 200;

QStringList columnNames(const TableDef &t)
{
    QStringList out;
    for (const auto &c : t.columns) out << c.name;
    return out;
}

// Every row of a table in key order, every column as the schema lists it
// (the key first), a page at a time.
class TableReader {
public:
    TableReader(Connection &c, const TableDef &t) : q_(c, pageSql(t, c.dialect())) {}

    // The next row into out[0..columns); its text stays valid until the
    // next call.
    bool next(StoredValue *out)
    {
        for (;;) {
            if (open_ && q_.step()) {
                q_.row(out);
                last_ = out[0].integer;
                ++inPage_;
                return true;
            }
            if (open_ && inPage_ < kPage) return false;  // a short page was the last
            q_.reset();
            q_.bind(1, last_);
            inPage_ = 0;
            open_ = true;
        }
    }
    // The largest key read so far (0 before the first row).
    qint64 lastKey() const { return open_ && last_ > 0 ? last_ : 0; }

private:
    static QString pageSql(const TableDef &t, const Dialect &d)
    {
        QStringList cols;
        for (const auto &c : t.columns) cols << d.quote(c.name);
        const QString key = d.quote(t.key().name);
        return QStringLiteral("select %1 from %2 where %3 > ? order by %3 limit %4")
            .arg(cols.join(QLatin1String(", ")), d.quote(t.name), key)
            .arg(kPage);
    }

    Query q_;
    qint64 last_ = std::numeric_limits<qint64>::min();
    int inPage_ = 0;
    bool open_ = false;
};

// SHA-256 over rows of stored values in one canonical form: per value its
// kind, then "<decimal>;" for a whole number or a real, "<bytes>:<UTF-8>"
// for text and bytes, nothing for NULL; "\n" after each row.
class Digest {
public:
    void add(const StoredValue *row, int n)
    {
        for (int i = 0; i < n; ++i) {
            const StoredValue &v = row[i];
            buffer_ += v.kind == StoredValue::Null ? 'n' : char(v.kind);
            switch (v.kind) {
            case StoredValue::Null: break;
            case StoredValue::Integer: {
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits, v.integer).ptr;
                buffer_.append(digits, end - digits);
                buffer_ += ';';
                break;
            }
            case StoredValue::Real:
                buffer_ += QByteArray::number(v.real, 'g', 17);
                buffer_ += ';';
                break;
            case StoredValue::Text:
            case StoredValue::Blob: {
                char digits[12];
                const auto end = std::to_chars(digits, digits + sizeof digits, v.size).ptr;
                buffer_.append(digits, end - digits);
                buffer_ += ':';
                buffer_.append(v.data, v.size);
                break;
            }
            }
        }
        buffer_ += '\n';
        ++rows_;
        if (buffer_.size() >= 256 * 1024) flush();
    }

    TableDigest result()
    {
        flush();
        return {rows_, hash_.result().toHex()};
    }

private:
    void flush()
    {
        hash_.addData(buffer_);
        buffer_.resize(0);  // keeps its memory, unlike clear()
    }

    QCryptographicHash hash_{QCryptographicHash::Sha256};
    QByteArray buffer_;
    qint64 rows_ = 0;
};

// Tells the progress at a table's start and end, and in between at most
// every kProgressMs.
class Reporter {
public:
    Reporter(const CopyProgress &p, const QString &table, qint64 total, bool checking) : p_(p), step_{table, 0, total, checking}
    {
        if (p_) p_(step_);
        since_.start();
    }
    void row()
    {
        ++step_.done;
        if (p_ && (step_.done & 255) == 0 && since_.elapsed() >= kProgressMs) {
            p_(step_);
            since_.restart();
        }
    }
    void end()
    {
        if (p_) p_(step_);
    }

private:
    const CopyProgress &p_;
    CopyStep step_;
    QElapsedTimer since_;
};

qint64 rowCount(Connection &c, const TableDef &t)
{
    return c.scalar(QStringLiteral("select count(*) from %1").arg(c.dialect().quote(t.name))).toLongLong();
}

TableDigest digest(Connection &c, const TableDef &t, const CopyProgress &progress)
{
    Reporter report(progress, t.name, progress ? rowCount(c, t) : 0, true);
    TableReader r(c, t);
    Digest d;
    std::vector<StoredValue> row(t.columns.size());
    while (r.next(row.data())) {
        d.add(row.data(), int(row.size()));
        report.row();
    }
    report.end();
    return d.result();
}

// ---- the key counters: where each engine keeps the last key it handed out

// The last key the table's counter handed out (0 when none).
qint64 keyCounter(Connection &c, const TableDef &t)
{
    if (c.dialect().isPostgres())
        return c.scalar(QStringLiteral("select pg_sequence_last_value(pg_get_serial_sequence(?, ?)::regclass)"),
                        {c.dialect().quote(t.name), t.key().name})
            .toLongLong();
    return c.scalar(QStringLiteral("select seq from sqlite_sequence where name=?"), {t.name}).toLongLong();
}

// The next row of the table gets key `last` + 1.
void setKeyCounter(Connection &c, const TableDef &t, qint64 last)
{
    if (c.dialect().isPostgres()) {
        const QVariantList names = {c.dialect().quote(t.name), t.key().name};
        if (last > 0)
            c.scalar(QStringLiteral("select setval(pg_get_serial_sequence(?, ?), ?, true)"), names + QVariantList{last});
        else
            c.scalar(QStringLiteral("select setval(pg_get_serial_sequence(?, ?), 1, false)"), names);
        return;
    }
    c.exec(QStringLiteral("delete from sqlite_sequence where name=?"), {t.name});
    if (last > 0) c.exec(QStringLiteral("insert into sqlite_sequence (name, seq) values (?, ?)"), {t.name, last});
}

// ---- what a database must be to be read or replaced

enum class Role { Source, Target };

// Throws unless `c` holds a database of ours this program knows; a source
// must also be at the current version (a file source is brought up to date
// in a copy before it gets here).
void requireOurs(Connection &c, const QString &where, bool server, Role role)
{
    const int version = c.userVersion();
    const QString what = server ? QStringLiteral("服务器上的数据库%1").arg(where) : QStringLiteral("数据库文件%1").arg(where);
    if (version > kSchemaVersion)
        throw DbError(QStringLiteral("%1来自更新版本的程序（版本%2），本程序只认识版本%3，请升级程序。")
                          .arg(what)
                          .arg(version)
                          .arg(kSchemaVersion));
    if (version < 1 && server && serverDatabaseIsEmpty(c))
        throw DbError(QStringLiteral("%1是空的，还没有本系统的数据。").arg(what));
    const QString why = version < 1 ? QStringLiteral("未知的数据库版本%1").arg(version) : whyNotOurs(c);
    if (!why.isEmpty()) throw DbError(QStringLiteral("%1不是本系统的数据库（%2）。").arg(what, why));
    if (role == Role::Source && version < kSchemaVersion)
        throw DbError(QStringLiteral("%1是旧版本（版本%2）的数据库，请先用本程序连接一次，使其升级到版本%3。")
                          .arg(what)
                          .arg(version)
                          .arg(kSchemaVersion));
}

// Reads go to one snapshot of the source until the end.
class Snapshot {
public:
    explicit Snapshot(Connection &c) : c_(c)
    {
        if (c_.inTransaction()) throw DbError(kDatabaseBusyText, DbError::Kind::Busy);
        c_.exec(c_.dialect().isPostgres() ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY")
                                          : QStringLiteral("BEGIN"));
    }
    ~Snapshot() { end(); }
    // Done reading: a server may end a session that idles in a transaction
    // while the copy is still being checked.
    void end() noexcept
    {
        try {
            if (c_.inTransaction()) c_.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError &) {
            // Nothing was written; a connection gone away ends it too.
        }
    }

private:
    Connection &c_;
};

// A database file to read from: ours, of a known version. An older one is
// copied into a temporary folder and brought up to date there, so the file
// itself is never changed.
struct FileSource {
    std::unique_ptr<QTemporaryDir> upgraded;
    std::unique_ptr<Connection> db;
};

FileSource openFileSource(const QString &path)
{
    if (!QFile::exists(path)) throw DbError(QStringLiteral("数据库文件不存在：%1").arg(path));
    FileSource s;
    int version = 0;
    try {
        s.db = Connection::open(path, Connection::Mode::Inspect);
        version = s.db->userVersion();
    } catch (const DbError &e) {
        if (e.isBusy()) throw;
        throw DbError(QStringLiteral("无法打开数据库文件%1，它不是本系统的数据库或已损坏。\n%2").arg(path, e.message()));
    }
    if (version >= kSchemaVersion || version < 1) {
        requireOurs(*s.db, path, false, Role::Source);
        return s;
    }
    requireOurs(*s.db, path, false, Role::Target);  // ours, only older
    s.upgraded = std::make_unique<QTemporaryDir>();
    if (!s.upgraded->isValid()) throw DbError(QStringLiteral("无法创建临时文件夹：%1").arg(s.upgraded->errorString()));
    const QString copy = s.upgraded->filePath(QStringLiteral("upgraded.dat"));
    s.db->backupTo(copy);
    s.db.reset();
    s.db = openDatabase(copy);
    return s;
}

// ---- the copy itself, inside the target's open transaction

// `fresh`: the target has no table of ours yet; otherwise it is a database
// of ours whose rows are replaced. `source` ends once every row is read.
CopyResult copyAll(Connection &from, Snapshot &source, Connection &to, bool fresh, const CopyProgress &progress)
{
    // A large table's load or index may take a server longer than the
    // limit it sets for one statement of the program's own.
    if (to.dialect().isPostgres()) to.exec(QStringLiteral("SET LOCAL statement_timeout = 0"));
    if (fresh) {
        createTables(to);
    } else {
        if (to.userVersion() < kSchemaVersion) migrate(to, migrations(), kSchemaVersion);
        for (const auto &t : allTables()) to.exec(QStringLiteral("delete from %1").arg(to.dialect().quote(t.name)));
    }
    CopyResult result;
    for (const auto &t : allTables()) {
        TableReader r(from, t);
        Digest d;
        Reporter report(progress, t.name, rowCount(from, t), false);
        const int n = int(t.columns.size());
        to.bulkInsert(t.name, columnNames(t), [&](StoredValue *row) {
            if (!r.next(row)) return false;
            d.add(row, n);
            report.row();
            return true;
        });
        report.end();
        setKeyCounter(to, t, std::max(r.lastKey(), keyCounter(from, t)));
        result.tables.push_back({t.name, d.result(), {}});
    }
    source.end();
    if (fresh) {
        createIndexes(to);
        to.setUserVersion(kSchemaVersion);
    }
    // What the target now holds, read back as any later reader would.
    for (size_t i = 0; i < result.tables.size(); ++i)
        result.tables[i].target = digest(to, allTables()[i], progress);
    return result;
}

void removeDatabaseFiles(const QString &path)
{
    QFile::remove(path);
    for (const QString &s : databaseSideSuffixes()) QFile::remove(path + s);
}

// A new file for the copy, made private in a folder made if needed; it holds
// nothing worth a journal until the copy commits.
std::unique_ptr<Connection> createFile(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!makePrivateFolder(folder)) throw DbError(QStringLiteral("无法创建数据库文件夹：%1").arg(folder));
    auto c = Connection::open(path, Connection::Mode::Create);
    try {
        c->exec(QStringLiteral("PRAGMA journal_mode=MEMORY"));
        c->exec(QStringLiteral("PRAGMA synchronous=OFF"));
        c->exec(QStringLiteral("PRAGMA cache_size=-32768"));
    } catch (...) {
        c.reset();
        removeDatabaseFiles(path);
        throw;
    }
    return c;
}

// Copies `from` into the new file `path` and leaves it in `journalMode`;
// the file is removed again unless every table agrees.
CopyResult copyIntoNewFile(Connection &from, Snapshot &source, const QString &path, const char *journalMode,
                           const CopyProgress &progress)
{
    auto to = createFile(path);
    CopyResult result;
    try {
        UnitOfWork tx(*to);
        result = copyAll(from, source, *to, true, progress);
        if (result.same()) tx.commit();
        if (result.same()) {
            to->exec(QStringLiteral("PRAGMA journal_mode=%1").arg(QLatin1String(journalMode)));
            to->exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        }
    } catch (...) {
        to.reset();
        removeDatabaseFiles(path);
        throw;
    }
    to.reset();
    if (!result.same()) removeDatabaseFiles(path);
    return result;
}

// Copies `from` into the open database `to`, in one transaction that is
// committed only when every table agrees.
CopyResult copyIntoOpen(Connection &from, Snapshot &source, Connection &to, bool fresh, const QString &where,
                        const CopyProgress &progress)
{
    UnitOfWork tx(to);
    // Another PC may have filled the database while this one waited for
    // the write lock.
    if (fresh && to.dialect().isPostgres() && !serverDatabaseIsEmpty(to))
        throw TargetNotEmpty(QStringLiteral("服务器上的数据库%1已有数据。").arg(where));
    CopyResult result = copyAll(from, source, to, fresh, progress);
    if (result.same()) tx.commit();
    return result;
}

bool sameDatabase(const DbTarget &a, const DbTarget &b)
{
    if (a.isServer() != b.isServer()) return false;
    if (a.isServer()) return a.location() == b.location();
    return QFile::exists(b.location()) ? isSameFile(a.location(), b.location())
                                       : QFileInfo(a.location()).absoluteFilePath() == QFileInfo(b.location()).absoluteFilePath();
}

} // namespace

bool CopyResult::same() const
{
    return std::all_of(tables.begin(), tables.end(), [](const TableComparison &t) { return t.same(); });
}

qint64 CopyResult::sourceRows() const
{
    qint64 n = 0;
    for (const auto &t : tables) n += t.source.rows;
    return n;
}

TableDigest digestTable(Connection &c, const TableDef &t) { return digest(c, t, {}); }

void createTables(Connection &c)
{
    for (const auto &t : allTables()) c.exec(createTableSql(t, c.dialect()));
}

void createIndexes(Connection &c)
{
    for (const auto &t : allTables())
        for (const auto &i : createIndexSql(t, c.dialect())) c.exec(i);
}

CopyResult copyDatabase(const DbTarget &from, const DbTarget &to, const CopyOptions &options)
{
    if (sameDatabase(from, to)) throw DbError(QStringLiteral("源数据库和目标数据库是同一个：%1").arg(to.display()));

    // The source first: nothing is made on the target for a source that
    // cannot be read.
    FileSource file;
    std::unique_ptr<Connection> server;
    Connection *source = nullptr;
    if (from.isServer()) {
        server = connectServer(from.location());
        requireOurs(*server, from.display(), true, Role::Source);
        source = server.get();
    } else {
        file = openFileSource(from.location());
        source = file.db.get();
    }
    Snapshot snapshot(*source);

    if (to.isFile()) {
        const QString path = to.location();
        if (!QFile::exists(path)) return copyIntoNewFile(*source, snapshot, path, "WAL", options.progress);
        if (!options.replace) throw TargetNotEmpty(QStringLiteral("数据库文件%1已存在。").arg(path));
        {
            // Looked at read-only first: a file not ours is left exactly as it is.
            std::unique_ptr<Connection> probe;
            try {
                probe = Connection::open(path, Connection::Mode::Inspect);
                probe->userVersion();
            } catch (const DbError &e) {
                if (e.isBusy()) throw;
                throw DbError(QStringLiteral("无法打开数据库文件%1，它不是本系统的数据库或已损坏。\n%2").arg(path, e.message()));
            }
            requireOurs(*probe, path, false, Role::Target);
        }
        auto target = Connection::open(path, Connection::Mode::ReadWrite);
        return copyIntoOpen(*source, snapshot, *target, false, path, options.progress);
    }

    auto target = connectServer(to.location());
    const bool fresh = serverDatabaseIsEmpty(*target);
    if (!fresh && !options.replace) throw TargetNotEmpty(QStringLiteral("服务器上的数据库%1已有数据。").arg(to.display()));
    if (!fresh) requireOurs(*target, to.display(), true, Role::Target);
    // Text columns ignore letter case through citext, made once per database.
    if (fresh) target->exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"));
    return copyIntoOpen(*source, snapshot, *target, fresh, to.display(), options.progress);
}

CopyResult snapshotToFile(Connection &from, const QString &path, const CopyProgress &progress)
{
    requireOurs(from, from.path(), from.dialect().isPostgres(), Role::Source);
    Snapshot snapshot(from);
    // One file that stands on its own, without a WAL beside it.
    return copyIntoNewFile(from, snapshot, path, "DELETE", progress);
}

CopyResult replaceFromFile(Connection &to, const QString &path, const CopyProgress &progress)
{
    FileSource file = openFileSource(path);
    Snapshot snapshot(*file.db);
    return copyIntoOpen(*file.db, snapshot, to, false, to.path(), progress);
}

} // namespace tolvaris
