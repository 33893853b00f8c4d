// Where a PC's data lives: the server settings file (round trip of any
// password, private mode, incomplete files refused) and a server database's
// life: empty, made once with its first user, refused when newer.
#include "database.h"
#include "engines.h"
#include "password.h"
#include "schema.h"
#include "target.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tolvaris;

namespace {
// Builds a QString from a UTF-8 literal, so the Chinese and symbol-laden texts below reach the
// code under test byte for byte.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// Truncates and rewrites the whole file on each call. Because ASSERT_TRUE in a void helper only
// returns from the helper, a failed open stops this function but lets the calling test go on with
// the file's earlier contents.
void writeText(const QString &path, const char *utf8)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(utf8);
}
} // namespace

TEST(ServerSettingsFile, KeepsEveryValueAsTypedInAPrivateFile)
{
    QTemporaryDir dir;
    // The settings file is found from the data file's path: server.ini sits in the same folder as
    // data.dat.
    const QString ini = serverSettingsPathFor(dir.filePath(QStringLiteral("Data/data.dat")));
    EXPECT_EQ(ini, dir.filePath(QStringLiteral("Data/server.ini")));
    // A settings file that does not exist yields an empty optional and no error. A file that
    // exists but is incomplete throws instead, as the next test shows.
    EXPECT_FALSE(readServerSettings(ini).has_value());

    // Each password tests a different hazard: spaces at both ends that trimming would lose, the
    // INI and quoting characters = ; # " ' , \, non-ASCII text with full-width punctuation, and
    // percent escapes that URL decoding would turn into other characters.
    const char *passwords[] = {"plain", " spaces at both ends ", "a=b;c#d\"e'f,g\\h", "密码：中文＆符号", "%41%"};
    for (const char *pw : passwords) {
        SCOPED_TRACE(pw);
        ServerSettings in{s("db.office.lan"), 6543, s("办公室"), s("agent"), s(pw), QStringLiteral("require")};
        // The same file is rewritten on every pass, so each round trip also shows that writing
        // replaces a file that is already there.
        writeServerSettings(ini, in);
        const auto out = readServerSettings(ini);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(*out, in);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &st), 0);
        // Only the owner may read or write the file (0600), because it holds the password as
        // typed.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // However the write goes about it, no ".new" sibling may be left next to the settings once
        // the call returns.
        EXPECT_FALSE(QFile::exists(ini + QStringLiteral(".new")));
        // The URL carries the password to the library, and only there.
        EXPECT_FALSE(in.display().contains(in.password));
        // "agent:" is the user name followed by the colon that would introduce a password in the
        // URL's user-info part.
        EXPECT_FALSE(urlWithoutPassword(in.url()).contains(QStringLiteral("agent:")));
    }
}

TEST(ServerSettingsFile, AnIncompleteFileIsRefusedWithTheReasonAndNothingIsWrittenForBadSettings)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("server.ini"));
    // Each incomplete text is paired with a fragment that the refusal message must contain, so
    // every case proves its own reason and not just some error.
    const struct {
        const char *text;
        const char *reason;
    } cases[] = {
        {"[server]\nport=5432\ndatabase=x\nuser=u\n", "服务器地址"},
        {"host=h\nport=http\ndatabase=x\nuser=u\n", "端口"},
        {"host=h\ndatabase=x\n", "用户名"},
        {"host=h\ndatabase=x\nuser=u\nsslmode=disable\n", "加密方式"},
    };
    // The cases are: no host (a section header does not stand in for one), a port that is not a
    // number, no user, and an sslmode value that is refused.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        writeText(ini, c.text);
        // A present but incomplete file must throw DbError. Any normal return, even an empty
        // optional, counts as a failure.
        try {
            readServerSettings(ini);
            ADD_FAILURE() << "accepted";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(s(c.reason))) << e.message().toStdString();
        }
    }
    // Defaults: port 5432, TLS when the server offers it.
    writeText(ini, "# comment\r\nhost = h \r\ndatabase=x\r\nuser=u\r\npassword=p \r\n");
    // This file has CRLF line ends, a comment line and spaces around values, and it leaves port
    // and sslmode out to show their defaults.
    const auto ok = readServerSettings(ini);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->port, 5432);
    EXPECT_EQ(ok->sslMode, QStringLiteral("prefer"));
    EXPECT_EQ(ok->host, QStringLiteral("h"));
    // The host is trimmed ("h"), but the password keeps its trailing space ("p "), because any
    // character may belong to it.
    EXPECT_EQ(ok->password, QStringLiteral("p "));

    const QString other = dir.filePath(QStringLiteral("other.ini"));
    // A newline in the password cannot be written into the file, so writing throws before the file
    // is created. The sixth field, sslMode, is left at its default.
    EXPECT_THROW(writeServerSettings(other, ServerSettings{s("h"), 5432, s("x"), s("u"), s("a\nb")}), DbError);
    EXPECT_FALSE(QFile::exists(other));
}

TEST(DbTargets, AUrlNamesAServerAndItsPasswordNeverShows)
{
    EXPECT_TRUE(DbTarget::fromArgument(QStringLiteral("postgresql://u:secret@h:5/db")).isServer());
    EXPECT_TRUE(DbTarget::fromArgument(QStringLiteral("POSTGRES://h/db")).isServer());
    EXPECT_TRUE(DbTarget::fromArgument(QStringLiteral("/data/postgresql.dat")).isFile());
    // display() drops both the password in the user info and a password query item, and keeps the
    // other query items such as sslmode.
    EXPECT_EQ(DbTarget::fromArgument(QStringLiteral("postgresql://u:secret@h:5/db?password=x&sslmode=require")).display(),
              QStringLiteral("postgresql://u@h:5/db?sslmode=require"));
}

struct ServerDatabase : test::EngineTest {};

TEST_P(ServerDatabase, AnEmptyDatabaseIsMadeOnceWithItsFirstUserAndANewerOneIsRefused)
{
    // The fixture hands out an empty database. Opening it must fail with a message containing 是空的,
    // and it must stay empty.
    const QString url = serverUrl();
    try {
        openServerDatabase(url);
        ADD_FAILURE() << "an empty database opened";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(s("是空的"))) << e.message().toStdString();
    }
    EXPECT_TRUE(serverDatabaseIsEmpty(db()));

    createServerDatabase(url, FirstUser{s("张三"), s("pw"), true});
    auto c = openServerDatabase(url);
    EXPECT_EQ(c->userVersion(), kSchemaVersion);
    EXPECT_TRUE(password::verify(s("pw"), c->scalar(QStringLiteral("select pass from admin where name=?"), {s("张三")}).toString()));
    EXPECT_GT(c->scalar(QStringLiteral("select count(*) from khlb")).toLongLong(), 0);
    // A second create on a database that already holds data is refused, and the admin table keeps
    // its single user.
    EXPECT_THROW(createServerDatabase(url, FirstUser{s("李四"), s("pw"), true}), DbError);
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from admin")).toLongLong(), 1);
    EXPECT_TRUE(checkDatabase(DbTarget::fromArgument(url)).ok);

    // One version above what this build knows makes the database newer than the program, so both
    // opening it and checkDatabase must refuse it.
    c->setUserVersion(kSchemaVersion + 1);
    try {
        openServerDatabase(url);
        ADD_FAILURE() << "a newer database opened";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(s("更新版本"))) << e.message().toStdString();
    }
    EXPECT_FALSE(checkDatabase(DbTarget::fromArgument(url)).ok);
}

// Only PostgreSQL is instantiated, because every step here concerns a server database.
INSTANTIATE_TEST_SUITE_P(Engines, ServerDatabase, ::testing::Values(Engine::PostgreSQL), test::engineName);

// An office's database may be made with any locale; texts still compare and
// order as in a file (ASCII letters folded, then byte by byte). Letters
// beyond ASCII (É, é) fold by the database's locale on a server, and not in
// a file: the one difference left.
TEST(ServerDatabaseLocale, TextsOrderAndCompareAsInAFileWhateverTheDatabaseLocale)
{
    const QString server = qEnvironmentVariable("TOLVARIS_TEST_PG_URL");
    if (server.isEmpty()) GTEST_SKIP() << "no PostgreSQL server: TOLVARIS_TEST_PG_URL is not set";
    auto admin = connectServer(server);
    // A fresh name for each run keeps parallel or repeated runs apart. Id128 gives plain hex with
    // no braces or dashes, so the name works as an unquoted identifier.
    const QString name = QStringLiteral("t_zh_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    // The database gets an ICU 'zh' locale over C.UTF-8, which is not the locale the file engine
    // uses, so any ordering or comparison difference would show up here.
    admin->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LOCALE_PROVIDER icu "
                               "ICU_LOCALE 'zh' LOCALE 'C.UTF-8'")
                    .arg(name));
    QUrl url(server);
    url.setPath(QLatin1Char('/') + name);
    const QStringList names = {s("张三"), s("Zed"), s("a2"), s("阿明"), s("b"), s("A"), s("a")};
    // Inserts the same names, reads them back ordered by name then id, and compares through a
    // bound parameter. The last entry counts the rows equal to "a", which shows whether "A"
    // matches it as well.
    auto ordered = [&](Connection &c) {
        for (const QString &n : names) c.exec(QStringLiteral("insert into khlb (name) values (?)"), {n});
        QStringList out;
        Query q(c, QStringLiteral("select name from khlb where name <> ? order by name, id"));
        q.bindAll({s("x")});
        while (q.step()) out << q.text(0);
        out << c.scalar(QStringLiteral("select count(*) from khlb where name = ?"), {s("a")}).toString();
        return out;
    };
    QStringList onServer;
    {
        // The inner scope closes the connection before DROP DATABASE, because PostgreSQL will not
        // drop a database that still has connections.
        auto c = createServerDatabase(url.toString(), FirstUser{s("admin"), s("pw"), true});
        // The categories seeded by creation are removed, so only the inserted names take part in
        // the comparison.
        c->exec(QStringLiteral("delete from khlb"));
        onServer = ordered(*c);
    }
    admin->exec(QStringLiteral("DROP DATABASE %1").arg(name));
    // An in-memory file with the same schema gives the order and count that the server must match.
    auto file = Connection::openMemory();
    createSchema(*file);
    EXPECT_EQ(onServer, ordered(*file));
}
