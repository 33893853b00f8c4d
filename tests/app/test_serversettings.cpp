// The office server at start and in 系统功能: the settings dialog (its checks
// and what 测试连接 finds), the first-run question's three answers, a server
// out of reach or not ours, an incomplete server.ini, and the warning about
// a database file on a network share. The cases that need a real server run
// when TOLVARIS_TEST_PG_URL names one.
#include "context.h"
#include "fakeservices.h"
#include "firstrun.h"
#include "schema.h"
#include "serversettings.h"
#include "session.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>

using namespace tolvaris;

namespace {

// Wraps QString::fromUtf8 so the Chinese literals in this file compare correctly against dialog
// and message texts; a Latin-1 conversion would garble them.
QString u8(const char *s) { return QString::fromUtf8(s); }

// Nothing listens on port 1 of this machine: connecting fails at once.
ServerSettings unreachable()
{
    // Fields run host, port, database, user, password, SSL mode. The password contains "Geheim",
    // so later checks can assert it never appears in any message or test result.
    return {QStringLiteral("127.0.0.1"), 1, QStringLiteral("office"), QStringLiteral("agent"),
            QStringLiteral("Geheim-42"), QStringLiteral("prefer")};
}

// The test server as settings; nullopt when none is named.
std::optional<ServerSettings> testServer(const QString &database = {})
{
    const QString url = qEnvironmentVariable("TOLVARIS_TEST_PG_URL");
    // With no URL set, callers get nullopt and leave out their server-only cases instead of
    // failing.
    if (url.isEmpty()) return std::nullopt;
    const QUrl u(url);
    return ServerSettings{u.host().isEmpty() ? QStringLiteral("localhost") : u.host(), u.port(5432),
                          database.isEmpty() ? u.path().mid(1) : database,
                          u.userName().isEmpty() ? qEnvironmentVariable("USER") : u.userName(),
                          u.password(), QStringLiteral("prefer")};
}

// A database of its own on the test server, dropped at the end.
class ServerDatabase {
public:
    // Precondition: TOLVARIS_TEST_PG_URL is set, which the tests here ensure with NEED_SERVER
    // before constructing. The admin connection uses the URL's own database, from which the new
    // database is created.
    ServerDatabase()
    {
        const QString url = qEnvironmentVariable("TOLVARIS_TEST_PG_URL");
        admin_ = Connection::openServer(url);
        // Id128 gives 32 hex digits without braces or dashes. Keeping 12 after the letter prefix
        // leaves a valid unquoted identifier that differs from run to run.
        name_ = QStringLiteral("x_srvui_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        admin_->exec(QStringLiteral("create database %1").arg(name_));
    }
    ~ServerDatabase()
    {
        // A destructor must not throw, so a DbError from the drop is swallowed and the test result
        // stands.
        try {
            // "with (force)" ends other sessions still attached to the database, such as a test's
            // own session, so they do not block the drop.
            admin_->exec(QStringLiteral("drop database if exists %1 with (force)").arg(name_));
        } catch (const DbError &) {
        }
    }
    // The dereference holds because the constructor already required the URL.
    ServerSettings settings() const { return *testServer(name_); }

private:
    std::unique_ptr<Connection> admin_;
    QString name_;
};

// Skips rather than fails without a server. GTEST_SKIP returns from the test body, so this must
// come before anything that touches the server.
#define NEED_SERVER()                                                                                                 \
    if (qEnvironmentVariable("TOLVARIS_TEST_PG_URL").isEmpty()) {                                                    \
        GTEST_SKIP() << "no PostgreSQL server: TOLVARIS_TEST_PG_URL is not set";                                     \
    }

// findChild returns null for an unknown name, so a renamed field makes the calling test crash at
// the call rather than report.
QLineEdit *edit(QWidget &d, const char *name) { return d.findChild<QLineEdit *>(QString::fromLatin1(name)); }

void fill(QWidget &d, const ServerSettings &s)
{
    edit(d, "edHost")->setText(s.host);
    // Port 0 leaves the field empty, which the dialog must treat as an out-of-range port.
    edit(d, "edPort")->setText(s.port ? QString::number(s.port) : QString());
    edit(d, "edDatabase")->setText(s.database);
    edit(d, "edUser")->setText(s.user);
    edit(d, "edPassword")->setText(s.password);
    // Index 0 is prefer and 1 is require, as the defaults test checks. Any SSL mode string other
    // than "require" selects index 0.
    d.findChild<QComboBox *>(QStringLiteral("cbSslMode"))->setCurrentIndex(s.sslMode == QLatin1String("require") ? 1 : 0);
}

void click(QWidget &d, const char *button)
{
    // Buttons are looked up by object name, so these names form part of the dialog's contract with
    // the tests.
    auto *b = d.findChild<QPushButton *>(QString::fromLatin1(button));
    // ASSERT inside a void helper returns only from the helper. The failure names the missing
    // button, but the calling test continues.
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
}

// The dialog scripts: fill and press OK (the dialog writes server.ini).
FakeModalRunner::Script saveSettings(const ServerSettings &s)
{
    // Captures the settings by value, so the script outlives the caller's object. It returns the
    // dialog's result, which shows whether OK passed the field checks.
    return [s](QDialog &d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("ServerSettingsDialog"));
        fill(d, s);
        click(d, "btnOk");
        return d.result();
    };
}

FakeModalRunner::Script firstUser(const QString &name, const QString &password)
{
    // Both password fields get the same text so the confirmation matches. Closing the dialog is
    // left to FakeModalRunner::acceptAfter.
    return FakeModalRunner::acceptAfter([=](QDialog &d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("FirstUserDialog"));
        edit(d, "edName")->setText(name);
        edit(d, "edPassword")->setText(password);
        edit(d, "edPassword2")->setText(password);
    });
}

// What the log holds, one entry each: "choice:text[buttons]=answer",
// "modal:objectName", "error:text", ...
QStringList story(const FakeServices &fake)
{
    // Turns the fake's log into comparable strings. Choice entries carry the offered buttons,
    // comma-joined, and the answer given, so one comparison checks question, buttons and pick.
    // Kinds other than Choice, Modal and Error all print as message.
    QStringList out;
    for (const ServiceCall &c : fake.log) {
        switch (c.kind) {
        case ServiceCall::Kind::Choice:
            out << QStringLiteral("choice:%1[%2]=%3").arg(c.text, c.choices.join(u','), c.answer);
            break;
        case ServiceCall::Kind::Modal: out << QStringLiteral("modal:") + c.text; break;
        case ServiceCall::Kind::Error: out << QStringLiteral("error:") + c.text; break;
        default: out << QStringLiteral("message:") + c.text;
        }
    }
    return out;
}

// Nothing creates the Data subfolder, so tests that need a file there make the path first. dir
// must stay the first member so it is constructed before data and ini call filePath on it.
struct Folder {
    QTemporaryDir dir;
    QString data = dir.filePath(QStringLiteral("Data/data.dat"));
    QString ini = dir.filePath(QStringLiteral("Data/server.ini"));
};

} // namespace

// ------------------------------------------------------------ the dialog

TEST(ServerSettingsDialog, OkChecksTheFieldsAndWritesOnlyCompleteSettings)
{
    Folder f;
    // The database name is non-ASCII and the password has leading and trailing spaces. The round
    // trip through server.ini therefore checks that both are kept exactly as typed.
    const ServerSettings good{QStringLiteral("db.office.lan"), 6543, u8("办公室"), QStringLiteral("agent"),
                              QStringLiteral(" pw with spaces "), QStringLiteral("require")};
    struct Case {
        const char *what;
        std::function<void(ServerSettings &)> change;
        const char *message;  // nullptr: accepted
        const char *focus;
    };
    // Each case changes one field of good. A blank-only host must count as empty, and 70000 lies
    // above the 65535 limit. The focus column names the field that must get the cursor.
    const Case cases[] = {
        {"no host", [](ServerSettings &s) { s.host = QStringLiteral("  "); }, "请填写服务器地址。", "edHost"},
        {"no port", [](ServerSettings &s) { s.port = 0; }, "端口应在1到65535之间。", "edPort"},
        {"port too big", [](ServerSettings &s) { s.port = 70000; }, "端口应在1到65535之间。", "edPort"},
        {"no database", [](ServerSettings &s) { s.database.clear(); }, "请填写数据库名称。", "edDatabase"},
        {"no user", [](ServerSettings &s) { s.user.clear(); }, "请填写登录服务器的用户名。", "edUser"},
        {"complete", [](ServerSettings &) {}, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the file before each case means an earlier accepted case cannot make the
        // "nothing written" check pass.
        QFile::remove(f.ini);
        FakeMessages messages;
        ServerSettingsDialog d(messages, f.ini);
        d.show();
        // Waiting until the window is exposed lets focusWidget reflect real keyboard focus after
        // the failed OK.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        ServerSettings s = good;
        c.change(s);
        fill(d, s);
        click(d, "btnOk");
        if (c.message) {
            // FakeMessages texts read "title|text". Exactly one message with the 提示 title is
            // expected per failed check.
            EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("提示|") + u8(c.message)});
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.focusWidget(), edit(d, c.focus));
            // A failed check must not leave partial settings on disk.
            EXPECT_FALSE(QFile::exists(f.ini));
            continue;
        }
        EXPECT_TRUE(messages.calls.empty());
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // Reads the file back and compares every field with good, including port 6543 and require.
        EXPECT_EQ(readServerSettings(f.ini), std::optional<ServerSettings>(good));
    }
}

TEST(ServerSettingsDialog, StartsOnPort5432AndShowsSettingsAsTheyAre)
{
    FakeMessages messages;
    // The path cannot exist, so the dialog shows its defaults: empty host, port 5432 and prefer.
    ServerSettingsDialog d(messages, QStringLiteral("/nonexistent/server.ini"));
    EXPECT_EQ(edit(d, "edPort")->text(), QStringLiteral("5432"));
    EXPECT_EQ(edit(d, "edHost")->text(), QString());
    EXPECT_EQ(edit(d, "edPassword")->echoMode(), QLineEdit::Password);
    auto *mode = d.findChild<QComboBox *>(QStringLiteral("cbSslMode"));
    EXPECT_EQ(mode->currentText(), u8("服务器支持时加密（prefer）"));
    EXPECT_EQ(mode->itemText(1), u8("必须加密（require）"));
    for (const char *name : {"btnTest", "btnOk", "btnCancel", "btnRemove"})
        EXPECT_NE(d.findChild<QPushButton *>(QString::fromLatin1(name)), nullptr) << name;

    const ServerSettings s{QStringLiteral("h"), 15432, QStringLiteral("d"), QStringLiteral("u"), QStringLiteral("p"),
                           QStringLiteral("require")};
    // A non-default port and require show that setSettings and settings() round-trip every field
    // through the widgets.
    d.setSettings(s);
    EXPECT_EQ(d.settings(), s);
}

TEST(ServerSettingsDialog, TestConnectionSaysWhatItFound)
{
    QTemporaryDir dir;
    // Stand-ins for a server's database: files in each state.
    auto made = [&dir](const char *name, const std::function<void(Connection &)> &setUp) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        auto c = Connection::open(path, Connection::Mode::Create);
        setUp(*c);
        return path;
    };
    // Creates the schema, adds users rows to admin, then stamps the version. For example,
    // ours(kSchemaVersion, 3) must be reported with that version and "3个用户".
    auto ours = [](int version, int users) {
        return [=](Connection &c) {
            createSchema(c);
            for (int i = 0; i < users; ++i)
                c.exec(QStringLiteral("insert into admin (name, pass, quanxian) values (?, 'x', '1')"), {QString::number(i)});
            c.setUserVersion(version);
        };
    };
    struct Case {
        const char *what;
        QString file;  // "": the real driver
        ServerSettings settings;
        QStringList says;
    };
    const ServerSettings some{QStringLiteral("db.lan"), 5432, QStringLiteral("office"), QStringLiteral("agent"),
                              QStringLiteral("Geheim-42"), QStringLiteral("prefer")};
    // Each case lists fragments the result must contain, not its whole text, so wording around
    // them may change.
    std::vector<Case> cases = {
        {"empty", made("empty.db", [](Connection &) {}), some,
         {u8("连接成功"), u8("db.lan:5432/office是空的"), u8("新建本系统的数据库")}},
        {"ours", made("ours.db", ours(kSchemaVersion, 3)), some,
         {u8("连接成功"), u8("是本系统的数据库（版本%1，3个用户）。").arg(kSchemaVersion)}},
        {"older", made("older.db", ours(kSchemaVersion - 1, 1)), some,
         {u8("版本%1，1个用户").arg(kSchemaVersion - 1), u8("将升级到版本%1").arg(kSchemaVersion)}},
        {"newer", made("newer.db", ours(kSchemaVersion + 1, 1)), some,
         {u8("更新版本的程序（版本%1）").arg(kSchemaVersion + 1), u8("请升级程序")}},
        // A table of ours by name, but not the rest.
        {"not ours", made("other.db", [](Connection &c) { c.exec(QStringLiteral("create table admin (t text)")); }),
         some, {u8("不是本系统的数据库（未知的数据库版本）")}},
        {"unreachable", QString(), unreachable(), {u8("连接失败"), QStringLiteral("127.0.0.1")}},
    };
    // Runs only with a server: a database name that does not exist there must fail and be named in
    // the result.
    if (auto server = testServer(QStringLiteral("x_srvui_no_such_database")))
        cases.push_back({"no such database", QString(), *server, {u8("连接失败"), QStringLiteral("x_srvui_no_such_database")}});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeMessages messages;
        ServerSettingsDialog d(messages, dir.filePath(QStringLiteral("server.ini")));
        QString connectedTo;
        // Cases with an empty file keep the dialog's own driver, so the unreachable case really
        // tries port 1 on this machine.
        if (!c.file.isEmpty())
            d.setConnector([&](const QString &url) {
                connectedTo = url;
                return Connection::open(c.file);
            });
        fill(d, c.settings);
        click(d, "btnTest");
        const QString said = d.testResult();
        for (const QString &part : c.says) EXPECT_TRUE(said.contains(part)) << said.toStdString();
        // No result, success or failure, may echo the password.
        EXPECT_FALSE(said.contains(QStringLiteral("Geheim"))) << said.toStdString();
        if (!c.file.isEmpty()) {
            // The connector must receive exactly the URL that ServerSettings::url builds from the
            // filled fields.
            EXPECT_EQ(connectedTo, c.settings.url());
        }
        EXPECT_TRUE(messages.calls.empty());
        // After every test press, nothing is written, the button is enabled again, and no override
        // cursor is left active, including after a failed connection.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("server.ini"))));  // testing writes nothing
        EXPECT_TRUE(d.findChild<QPushButton *>(QStringLiteral("btnTest"))->isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    // Incomplete settings are not tried.
    FakeMessages messages;
    ServerSettingsDialog d(messages, dir.filePath(QStringLiteral("server.ini")));
    bool tried = false;
    // Records whether the connector was called. With every field empty it must not be, and the
    // result shows the message for the first missing field, the host.
    d.setConnector([&](const QString &) -> std::unique_ptr<Connection> {
        tried = true;
        return nullptr;
    });
    click(d, "btnTest");
    EXPECT_FALSE(tried);
    EXPECT_EQ(d.testResult(), u8("请填写服务器地址。"));
}

// ------------------------------------------------------------ at start

TEST(StartServer, TheFirstRunQuestionOffersAFileTheServerOrTheEnd)
{
    // %1 takes the data file path. \r separates the lines, and the buttons appear in this order.
    // Each case appends the answer it gives.
    const QString question = u8("choice:没有找到数据库文件：\r%1\r是否新建一个数据库？[新建数据库,连接到办公室服务器,退出]=");
    {
        SCOPED_TRACE("退出");
        Folder f;
        FakeServices fake;
        fake.messages.choiceAnswers = {u8("退出")};
        // Quitting at once gives Cancelled and must not create the data file.
        const StartDatabase r = openStartDatabase(f.data, fake.services());
        EXPECT_EQ(r.ready, DatabaseReady::Cancelled);
        EXPECT_EQ(story(fake), QStringList{question.arg(f.data) + u8("退出")});
        EXPECT_FALSE(QFile::exists(f.data));
    }
    {
        SCOPED_TRACE("the server dialog cancelled: the question again");
        Folder f;
        FakeServices fake;
        // No script is queued for the dialog, so nothing gets saved. The test expects the
        // first-run question again, then quits there.
        fake.messages.choiceAnswers = {u8("连接到办公室服务器"), u8("退出")};
        const StartDatabase r = openStartDatabase(f.data, fake.services());
        EXPECT_EQ(r.ready, DatabaseReady::Cancelled);
        EXPECT_EQ(story(fake), QStringList({question.arg(f.data) + u8("连接到办公室服务器"),
                                            QStringLiteral("modal:ServerSettingsDialog"),
                                            question.arg(f.data) + u8("退出")}));
        EXPECT_FALSE(QFile::exists(f.ini));
    }
    {
        SCOPED_TRACE("server settings saved: the server, never a file");
        Folder f;
        FakeServices fake;
        fake.messages.choiceAnswers = {u8("连接到办公室服务器"), u8("退出")};
        // The saved settings point at port 1, so the question after the dialog is the connection
        // failure, not the first-run question.
        fake.modal.scripts.push_back(saveSettings(unreachable()));
        const StartDatabase r = openStartDatabase(f.data, fake.services());
        EXPECT_EQ(r.ready, DatabaseReady::Cancelled);
        const QStringList s = story(fake);
        ASSERT_EQ(s.size(), 3);
        EXPECT_TRUE(s[2].startsWith(u8("choice:无法连接到办公室服务器127.0.0.1:1/office。"))) << s[2].toStdString();
        EXPECT_EQ(readServerSettings(f.ini), std::optional<ServerSettings>(unreachable()));
        // Once the server is chosen, the file path is never created, even though the start ends in
        // failure.
        EXPECT_FALSE(QFile::exists(f.data));
    }
}

TEST(StartServer, AServerOutOfReachIsRetriedOrCorrectedAndTheFileIsNeverOpened)
{
    Folder f;
    // A good file beside: a PC meant for the server must not quietly use it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(f.data).path()));
    // A valid local file sits beside server.ini. The settings file must still win, and the file
    // must never be opened.
    createDatabase(f.data, {QStringLiteral("local"), QStringLiteral("x"), true});
    writeServerSettings(f.ini, unreachable());

    FakeServices fake;
    // Retry repeats the failure. The settings answer opens the dialog, which saves port 2, and the
    // start then quits at the failure for port 2.
    fake.messages.choiceAnswers = {u8("重试"), u8("服务器设置…"), u8("退出")};
    ServerSettings corrected = unreachable();
    corrected.port = 2;
    QString shownHost;
    // Records the host:port the dialog shows, proving it was loaded from server.ini before the
    // corrected settings are saved over it.
    fake.modal.scripts.push_back([&](QDialog &d) {
        shownHost = edit(d, "edHost")->text() + QLatin1Char(':') + edit(d, "edPort")->text();
        return saveSettings(corrected)(d);
    });
    const StartDatabase r = openStartDatabase(f.data, fake.services());
    EXPECT_EQ(r.ready, DatabaseReady::Cancelled);
    EXPECT_EQ(r.session, nullptr);

    const QStringList s = story(fake);
    // Expected transcript: port 1 failure, port 1 failure after retry, the dialog, then port 2
    // failure.
    ASSERT_EQ(s.size(), 4) << s.join(u'\n').toStdString();
    for (int i : {0, 1, 3}) {
        // Entries 0 and 1 must name port 1; entry 3 must name port 2.
        EXPECT_TRUE(s[i].startsWith(u8("choice:无法连接到办公室服务器127.0.0.1:%1/office。").arg(i == 3 ? 2 : 1)))
            << s[i].toStdString();
        EXPECT_TRUE(s[i].contains(u8("[重试,服务器设置…,退出]"))) << s[i].toStdString();
        EXPECT_FALSE(s[i].contains(QStringLiteral("Geheim")));
    }
    EXPECT_EQ(s[2], QStringLiteral("modal:ServerSettingsDialog"));
    EXPECT_EQ(shownHost, QStringLiteral("127.0.0.1:1"));
    EXPECT_EQ(readServerSettings(f.ini), std::optional<ServerSettings>(corrected));
    // The last call is the failure question, which must show a warning icon.
    EXPECT_EQ(fake.messages.calls.back().icon, QMessageBox::Warning);
}

TEST(StartServer, AnIncompleteSettingsFileNamesWhatIsMissingAndOffersTheDialog)
{
    Folder f;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(f.ini).path()));
    {
        QFile ini(f.ini);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Every key but host is written, so the file reads as incomplete.
        ini.write("port=1\ndatabase=office\nuser=agent\npassword=Geheim-42\n");
    }
    // Both runs use the same file. Quitting never shows the dialog, so the second run still reads
    // the file as first written.
    for (const bool correct : {false, true}) {
        SCOPED_TRACE(correct ? "corrected" : "退出");
        FakeServices fake;
        fake.messages.choiceAnswers = correct ? std::deque<QString>{u8("服务器设置…"), u8("退出")}
                                              : std::deque<QString>{u8("退出")};
        ServerSettings shown;
        // Captures what the dialog loaded from the file, then supplies the missing host and
        // presses OK. That saves complete settings, so the server is then tried on port 1.
        fake.modal.scripts.push_back([&](QDialog &d) {
            shown = static_cast<ServerSettingsDialog &>(d).settings();
            edit(d, "edHost")->setText(QStringLiteral("127.0.0.1"));
            click(d, "btnOk");
            return d.result();
        });
        EXPECT_EQ(openStartDatabase(f.data, fake.services()).ready, DatabaseReady::Cancelled);
        const QStringList s = story(fake);
        ASSERT_FALSE(s.isEmpty());
        EXPECT_TRUE(s[0].contains(f.ini)) << s[0].toStdString();
        EXPECT_TRUE(s[0].contains(u8("请填写服务器地址。"))) << s[0].toStdString();
        // Only two buttons are offered here: correcting the settings or quitting. There is no
        // retry.
        EXPECT_TRUE(s[0].endsWith(u8("[服务器设置…,退出]=") + (correct ? u8("服务器设置…") : u8("退出"))));
        if (!correct) {
            EXPECT_EQ(s.size(), 1);
            continue;
        }
        // The dialog showed the file as written, and then the server was tried.
        EXPECT_EQ(shown.database, QStringLiteral("office"));
        EXPECT_EQ(shown.password, QStringLiteral("Geheim-42"));
        ASSERT_EQ(s.size(), 3);
        EXPECT_TRUE(s[2].startsWith(u8("choice:无法连接到办公室服务器127.0.0.1:1/office。"))) << s[2].toStdString();
    }
    // Neither run falls back to creating the local file.
    EXPECT_FALSE(QFile::exists(f.data));
}

TEST(StartServer, AFileOnANetworkShareIsOpenedOnlyAfterTheWarning)
{
    for (const bool goOn : {true, false}) {
        // Covers four combinations: an existing file or a first run, each answered with going on
        // or quitting at the warning.
        for (const bool firstRun : {false, true}) {
            SCOPED_TRACE(std::string(goOn ? "继续" : "退出") + (firstRun ? ", first run" : ", existing file"));
            Folder f;
            if (!firstRun) {
                ASSERT_TRUE(QDir().mkpath(QFileInfo(f.data).path()));
                createDatabase(f.data, {QStringLiteral("local"), QStringLiteral("x"), true});
            }
            FakeServices fake;
            // A first run must get past the create question before the warning appears.
            if (firstRun) fake.messages.choiceAnswers.push_back(u8("新建数据库"));
            fake.messages.choiceAnswers.push_back(goOn ? u8("继续") : u8("退出"));
            // Queued every time, but only a first run that goes on reaches the first-user dialog.
            fake.modal.scripts.push_back(firstUser(QStringLiteral("admin"), QStringLiteral("pw")));
            StartOptions options;
            QString asked;
            // Replaces the file-system probe. A non-empty name marks the path as a network share,
            // and asked records which path was probed; it must be the data file.
            options.networkFileSystem = [&](const QString &path) {
                asked = path;
                return QStringLiteral("NFS");
            };
            const StartDatabase r = openStartDatabase(f.data, fake.services(), options);
            EXPECT_EQ(asked, f.data);
            QStringList s = story(fake);
            // Drops the first-run question so that index 0 is the warning in every combination.
            if (firstRun) s.removeFirst();
            ASSERT_FALSE(s.isEmpty());
            EXPECT_TRUE(s[0].startsWith(u8("choice:数据库文件%1在网络文件系统（NFS）上。").arg(f.data)))
                << s[0].toStdString();
            EXPECT_TRUE(s[0].contains(u8("会损坏")));
            EXPECT_TRUE(s[0].contains(u8("办公室服务器")));
            EXPECT_TRUE(s[0].contains(u8("[继续,退出]")));
            if (!goOn) {
                EXPECT_EQ(r.ready, DatabaseReady::Cancelled);
                EXPECT_EQ(s.size(), 1);
                // A first run that quits leaves no file, so the warning comes before anything is
                // created.
                EXPECT_EQ(QFile::exists(f.data), !firstRun);  // nothing made before the answer
                continue;
            }
            ASSERT_EQ(r.ready, DatabaseReady::Open);
            EXPECT_TRUE(r.session->isOpen());
            // After going on, only the warning is logged, plus the first-user dialog on a first
            // run.
            EXPECT_EQ(s.size(), firstRun ? 2 : 1);
        }
    }
    // A local file: no word about it.
    Folder f;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(f.data).path()));
    createDatabase(f.data, {QStringLiteral("local"), QStringLiteral("x"), true});
    FakeServices fake;
    StartOptions options;
    // An empty name counts as local: no question is asked and nothing is logged.
    options.networkFileSystem = [](const QString &) { return QString(); };
    EXPECT_EQ(openStartDatabase(f.data, fake.services(), options).ready, DatabaseReady::Open);
    EXPECT_TRUE(fake.log.empty());
}

TEST(StartServer, AnEmptyServerDatabaseGetsTheOfficesFirstUserAndIsThenOpenedStraightAway)
{
    NEED_SERVER();
    ServerDatabase db;
    Folder f;
    {
        SCOPED_TRACE("first PC, first start");
        FakeServices fake;
        // Only one answer is queued. After saving and creating the first user, the start must open
        // without asking anything more.
        fake.messages.choiceAnswers = {u8("连接到办公室服务器")};
        fake.modal.scripts.push_back(saveSettings(db.settings()));
        fake.modal.scripts.push_back(firstUser(u8("张经理"), QStringLiteral("pw")));
        StartDatabase r = openStartDatabase(f.data, fake.services());
        ASSERT_EQ(r.ready, DatabaseReady::Open) << story(fake).join(u'\n').toStdString();
        EXPECT_TRUE(r.session->isServer());
        EXPECT_EQ(r.session->connection().scalar(QStringLiteral("select name from admin")).toString(), u8("张经理"));
        EXPECT_EQ(story(fake).size(), 3);
        // The local data file is never created on a PC set up for the server.
        EXPECT_FALSE(QFile::exists(f.data));
    }
    {
        SCOPED_TRACE("the next start: straight to the login");
        FakeServices fake;
        // The same Folder still holds the server.ini that the first start wrote, so this start
        // opens the server with no prompt at all.
        StartDatabase r = openStartDatabase(f.data, fake.services());
        ASSERT_EQ(r.ready, DatabaseReady::Open);
        EXPECT_TRUE(r.session->isServer());
        EXPECT_TRUE(fake.log.empty()) << story(fake).join(u'\n').toStdString();
    }
}

TEST(StartServer, AServerDatabaseNotOursLeadsBackToTheDialogOrTheEnd)
{
    NEED_SERVER();
    ServerDatabase db;
    // Another program's table by one of our names.
    Connection::openServer(db.settings().url())->exec(QStringLiteral("create table admin (t text)"));
    Folder f;
    writeServerSettings(f.ini, db.settings());
    FakeServices fake;
    fake.messages.choiceAnswers = {u8("服务器设置…"), u8("退出")};
    // The dialog is cancelled. The same not-ours question must follow, and the start then quits
    // there.
    fake.modal.scripts.push_back(FakeModalRunner::rejectAfter());
    EXPECT_EQ(openStartDatabase(f.data, fake.services()).ready, DatabaseReady::Cancelled);
    const QStringList s = story(fake);
    ASSERT_EQ(s.size(), 3) << s.join(u'\n').toStdString();
    for (int i : {0, 2}) {
        EXPECT_TRUE(s[i].contains(u8("不是本系统的数据库"))) << s[i].toStdString();
        EXPECT_TRUE(s[i].contains(u8("[服务器设置…,退出]"))) << s[i].toStdString();
    }
    EXPECT_EQ(s[1], QStringLiteral("modal:ServerSettingsDialog"));
}

// ------------------------------------------------------------ 系统功能

TEST(OfficeServerCommand, ShowsTheSettingsSavesOrRemovesThemForTheNextStart)
{
    Folder f;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(f.data).path()));
    createDatabase(f.data, {QStringLiteral("local"), QStringLiteral("x"), true});
    // A session open on a local file, where this command runs from 系统功能.
    Session session(f.data);
    session.open();
    AppState state;
    FakeServices fake;
    const Context ctx{fake.services(), &session, &state};

    // On the file: empty fields, nothing to remove; saving writes server.ini.
    const ServerSettings s{QStringLiteral("db.lan"), 5432, QStringLiteral("office"), QStringLiteral("agent"),
                           QStringLiteral("pw"), QStringLiteral("prefer")};
    bool removable = true;
    fake.modal.scripts.push_back([&](QDialog &d) {
        EXPECT_EQ(edit(d, "edHost")->text(), QString());
        // isVisibleTo(&d) asks whether the button would show within the dialog, which works
        // whether or not the dialog itself is on screen.
        removable = d.findChild<QPushButton *>(QStringLiteral("btnRemove"))->isVisibleTo(&d);
        return saveSettings(s)(d);
    });
    // Saving only writes server.ini for the next start. The open session stays on the file, as the
    // last check confirms.
    editOfficeServer(ctx, nullptr);
    EXPECT_FALSE(removable);
    EXPECT_EQ(readServerSettings(f.ini), std::optional<ServerSettings>(s));
    EXPECT_EQ(fake.messages.texts(), QStringList{u8("提示|服务器设置已保存，将在下次启动本系统时生效。")});

    // Now shown, and removable after a confirmation; declining keeps it.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "removed" : "kept");
        fake.messages.calls.clear();
        // Feeds the confirmation question that btnRemove asks.
        fake.messages.answers = {confirm};
        QString shownHost;
        fake.modal.scripts.push_back([&](QDialog &d) {
            shownHost = edit(d, "edHost")->text();
            click(d, "btnRemove");
            // When removal is declined, the script closes the dialog itself by rejecting it.
            if (!confirm) d.reject();
            return d.result();
        });
        editOfficeServer(ctx, nullptr);
        EXPECT_EQ(shownHost, QStringLiteral("db.lan"));
        // server.ini survives only a declined confirmation.
        EXPECT_EQ(QFile::exists(f.ini), !confirm);
        QStringList want{u8("提示|删除服务器设置后，本机下次启动时将使用本机的数据库文件，不再连接办公室服务器。\r确定要删除服务器设置吗？")};
        if (confirm) want << u8("提示|服务器设置已删除，下次启动本系统时将使用本机的数据库文件。");
        EXPECT_EQ(fake.messages.texts(), want);
    }
    // Neither saving nor removing the settings touched the session in use.
    EXPECT_TRUE(session.isOpen());
}
