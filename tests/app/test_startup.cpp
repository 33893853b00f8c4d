/*
 * Tests startup: the lock that lets only one copy of the program run, the first-run path that
 * offers to create the database and its first user, the refusal of files that are not the
 * program's database, the first-user dialog's checks, the guard that turns escaping exceptions
 * into a message, and the splash window. FakeServices stands in for message boxes and modal
 * dialogs. It records each call in order and answers from queued answers and scripts, so each test
 * checks both the outcome and the exact prompts shown. Every file is made inside a temporary
 * folder.
 */
#include "fakeservices.h"
#include "firstrun.h"
#include "password.h"
#include "frmstart.h"
#include "session.h"
#include "singleinstance.h"
#include "startup.h"
#include "values.h"
#include "version.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tolvaris;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // Gives a marker text instead of empty bytes when the file cannot be opened, so an unreadable
    // file never compares equal to an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // ASSERT_TRUE in a void helper returns only from this helper, not from the calling test, which
    // carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A process id that is certainly not running: that of a child that has ended.
qint64 deadPid()
{
    QProcess p;
    // The standard `true` command exits at once, so after waiting for it to finish the pid names
    // an ended process; -1 when it could not start, which callers reject with ASSERT_GT.
    p.start(QStringLiteral("true"), {});
    if (!p.waitForStarted()) return -1;
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

// The permission bits of a file or folder; -1 when it is missing.
int modeOf(const QString &path)
{
    struct stat st;
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file type,
    // so a folder of mode 040700 yields 0700 and compares directly with an octal literal.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

void fillFirstUser(QDialog &d, const QString &name, const QString &pw, const QString &pw2)
{
    // The fields are found by object name, so these three names tie the tests to the dialog's
    // layout.
    d.findChild<QLineEdit *>(QStringLiteral("edName"))->setText(name);
    d.findChild<QLineEdit *>(QStringLiteral("edPassword"))->setText(pw);
    d.findChild<QLineEdit *>(QStringLiteral("edPassword2"))->setText(pw2);
}

} // namespace

// ------------------------------------------------------------ single instance

TEST(SingleInstance, SecondCopyIsRefusedWhileTheFirstRuns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kInstanceLockName);
    FakeServices fake;
    {
        SingleInstanceGuard first(path);
        // The first claim succeeds silently: no message is recorded.
        ASSERT_TRUE(claimSingleInstance(first, fake.messages));
        EXPECT_TRUE(fake.messages.calls.empty());

        // A second guard on the same path, even in the same process, must be refused with exactly
        // one information message, and the refusal must not take the lock from the first guard.
        SingleInstanceGuard second(path);
        EXPECT_FALSE(claimSingleInstance(second, fake.messages));
        ASSERT_EQ(fake.messages.calls.size(), 1u);
        const ServiceCall &m = fake.messages.calls[0];
        EXPECT_EQ(m.kind, ServiceCall::Kind::Information);
        EXPECT_EQ(m.title, QStringLiteral("提示"));
        EXPECT_EQ(m.text, QStringLiteral("Tolvaris系统已在本机运行！"));
        EXPECT_FALSE(second.isHeld());
        EXPECT_TRUE(first.isHeld());
    }
    // After the first copy ends, the next one starts normally.
    SingleInstanceGuard next(path);
    EXPECT_TRUE(claimSingleInstance(next, fake.messages));
    // Still one call: the earlier refusal is the only message, so the new claim showed nothing.
    EXPECT_EQ(fake.messages.calls.size(), 1u);
}

TEST(SingleInstance, LockOfACrashedCopyDoesNotBlock)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kInstanceLockName);
    // A lock file exactly as a copy writes it, but naming a process that no
    // longer exists, as a crash leaves it behind.
    QByteArray content;
    {
        // A real guard writes the file so its exact layout is reused; leaving the scope destroys
        // the guard, which must remove the file.
        SingleInstanceGuard g(path);
        ASSERT_TRUE(g.tryAcquire());
        content = readAll(path);
    }
    ASSERT_FALSE(QFile::exists(path));
    const qint64 pid = deadPid();
    ASSERT_GT(pid, 0);
    // The text before the first newline is the pid. Only that part is swapped, e.g. "1234\n…"
    // becomes "5678\n…" for a dead pid 5678, and the rest of the line layout is kept.
    const qsizetype eol = content.indexOf('\n');
    ASSERT_GT(eol, 0);
    writeFile(path, QByteArray::number(pid) + content.mid(eol));

    FakeServices fake;
    SingleInstanceGuard g(path);
    // The claim must treat a lock naming a dead process as stale and take it over without a
    // message.
    EXPECT_TRUE(claimSingleInstance(g, fake.messages));
    EXPECT_TRUE(g.isHeld());
    EXPECT_TRUE(fake.messages.calls.empty());
}

TEST(SingleInstance, LockLivesInTheRuntimeFolder)
{
    QTemporaryDir runtime;
    // The old value is put back straight after the path is computed, so later tests see the
    // environment as it was.
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const QString path = instanceLockPath();
    qputenv("XDG_RUNTIME_DIR", old);
    EXPECT_EQ(path, runtime.filePath(kInstanceLockName));
}

// ------------------------------------------------------------------ first run

TEST(FirstRun, CreatesTheDatabaseWithAnAdvancedFirstUser)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data/data.dat"));
    FakeServices fake;
    // The first choice prompt is answered with the create option. The modal script then fills the
    // first-user dialog with a name padded by spaces and clicks OK, and its return value becomes
    // the dialog's result.
    fake.messages.choiceAnswers = {QStringLiteral("新建数据库")};
    fake.modal.scripts.push_back([](QDialog &d) {
        fillFirstUser(d, QStringLiteral(" 张经理 "), QStringLiteral("Pw'1"), QStringLiteral("Pw'1"));
        QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
        return d.result();
    });
    // The Data folder does not exist yet, so opening must create the folder as well as the file.
    StartDatabase opened = openStartDatabase(path, fake.services());
    ASSERT_EQ(opened.ready, DatabaseReady::Open);
    Session &session = *opened.session;
    ASSERT_TRUE(session.isOpen());
    EXPECT_EQ(session.path(), path);

    // Exactly two calls, in order: the choice prompt, whose text uses \r as line breaks around the
    // path, then the first-user dialog.
    ASSERT_EQ(fake.log.size(), 2u);
    EXPECT_EQ(fake.log[0].kind, ServiceCall::Kind::Choice);
    EXPECT_EQ(fake.log[0].title, QStringLiteral("提示"));
    EXPECT_EQ(fake.log[0].text, QStringLiteral("没有找到数据库文件：\r%1\r是否新建一个数据库？").arg(path));
    EXPECT_EQ(fake.log[0].icon, QMessageBox::Question);
    EXPECT_EQ(fake.log[1].kind, ServiceCall::Kind::Modal);
    EXPECT_EQ(fake.log[1].text, QStringLiteral("FirstUserDialog"));

    // One row only: the name stored trimmed, the password stored as a hash that verifies against
    // the typed text including its quote, and quanxian "1" for an advanced user.
    Query q(session.connection(), QStringLiteral("select name, pass, quanxian from admin"));
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.text(0), QStringLiteral("张经理"));
    EXPECT_TRUE(password::isHash(q.text(1))) << q.text(1).toStdString();
    EXPECT_TRUE(password::verify(QStringLiteral("Pw'1"), q.text(1)));
    EXPECT_EQ(q.text(2), QStringLiteral("1"));
    EXPECT_FALSE(q.step());
    // The customer categories come with the file, so the editor can offer them.
    EXPECT_EQ(session.connection()
                  .scalar(QStringLiteral("select group_concat(name, '|') from (select name from khlb order by id)"))
                  .toString(),
              QStringLiteral("重要客户|普通客户|潜在客户|大客户|流失客户"));

    // The folder, the file and the open database's side files: owner only.
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("Data"))), 0700);
    // The -wal and -shm files exist while a write-ahead-logged database is open. All three files
    // must be owner read and write only (0600), and the folder 0700.
    for (const char *suffix : {"", "-wal", "-shm"})
        EXPECT_EQ(modeOf(path + QString::fromLatin1(suffix)), 0600) << suffix;
}

TEST(FirstRun, DecliningEndsWithoutAFile)
{
    // There are two ways to decline. Answering the choice with the exit option records only that
    // prompt (1 call). Choosing create and then cancelling the dialog records 2 calls. Either way
    // nothing may be left at the path.
    struct Case { const char *what; const char *answer; int calls; };
    const Case cases[] = {
        {"退出", "退出", 1},
        {"user dialog cancelled", "新建数据库", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Data/data.dat"));
        FakeServices fake;
        fake.messages.choiceAnswers = {QString::fromUtf8(c.answer)};
        // rejectAfter fills valid fields before rejecting, so the cancel cannot be put down to bad
        // input.
        fake.modal.scripts.push_back(FakeModalRunner::rejectAfter(
            [](QDialog &d) { fillFirstUser(d, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b")); }));
        const StartDatabase opened = openStartDatabase(path, fake.services());
        EXPECT_EQ(opened.ready, DatabaseReady::Cancelled);
        EXPECT_EQ(opened.session, nullptr);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(int(fake.log.size()), c.calls);
    }
}

TEST(FirstRun, FileThatIsNotOursIsReportedAndLeftAlone)
{
    // Each case makes a file that exists but is not the program's database: plain text, zero
    // bytes, and a valid SQLite database without the program's tables.
    struct Case { const char *what; std::function<void(const QString &)> make; };
    const Case cases[] = {
        {"text file", [](const QString &p) { writeFile(p, "customer list, not a database\n"); }},
        {"empty file", [](const QString &p) { writeFile(p, {}); }},
        {"another program's database", [](const QString &p) {
             auto c = Connection::open(p, Connection::Mode::Create);
             c->exec(QStringLiteral("PRAGMA journal_mode=DELETE"));  // as most programs leave theirs
             c->exec(QStringLiteral("create table notes (t text)"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.dat"));
        c.make(path);
        const QByteArray before = readAll(path);
        FakeServices fake;
        const StartDatabase opened = openStartDatabase(path, fake.services());
        EXPECT_EQ(opened.ready, DatabaseReady::Failed);
        EXPECT_EQ(opened.session, nullptr);
        ASSERT_EQ(fake.log.size(), 1u);  // no offer to create: the file exists
        EXPECT_EQ(fake.log[0].kind, ServiceCall::Kind::Error);
        EXPECT_EQ(fake.log[0].title, QStringLiteral("提示"));
        EXPECT_TRUE(fake.log[0].text.contains(path)) << fake.log[0].text.toStdString();
        // The bytes must be unchanged and data.dat must be the only file in the folder, so opening
        // wrote nothing into it or beside it.
        EXPECT_EQ(readAll(path), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("data.dat")});
    }
}

TEST(FirstRun, UserDialogChecksItsFields)
{
    // Each case holds the name, the password, its repeat, and the expected message or nullptr when
    // it is accepted. The cases show a blank name refused like an empty one, an empty password
    // refused, and the two passwords compared case-sensitively.
    struct Case { const char *name, *pw, *pw2, *message; };
    const Case cases[] = {
        {"", "a", "a", "提示：用户名称不能为空！"},
        {"   ", "a", "a", "提示：用户名称不能为空！"},
        {"admin", "", "", "提示：用户密码不能为空！"},
        {"admin", "abc", "abd", "提示：两次输入的密码不一致，请重新输入！"},
        {"admin", "abc", "ABC", "提示：两次输入的密码不一致，请重新输入！"},
        {"admin", " abc", " abc", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message ? c.message : "accepted");
        FakeMessages messages;
        FirstUserDialog d(messages);
        // The dialog is shown so that a refusal can be checked by its staying visible.
        d.show();
        fillFirstUser(d, QString::fromUtf8(c.name), QString::fromUtf8(c.pw), QString::fromUtf8(c.pw2));
        QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
        if (c.message) {
            ASSERT_EQ(messages.calls.size(), 1u);
            EXPECT_EQ(messages.calls[0].title, QStringLiteral("信息"));
            EXPECT_EQ(messages.calls[0].text, QString::fromUtf8(c.message));
            EXPECT_TRUE(d.isVisible());
        } else {
            EXPECT_TRUE(messages.calls.empty());
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_EQ(d.user().password, QStringLiteral(" abc"));  // typed exactly, never trimmed
            // A user created through this dialog is always advanced.
            EXPECT_TRUE(d.user().advanced);
        }
    }
}

// ------------------------------------------------------------ errors, splash

TEST(Startup, EscapingExceptionsAreShownAndStopTheOperation)
{
    // Each deliver either throws one of three exception types or returns true. A throw must make
    // deliverGuarded return false and show the exception's text as one error message. Without a
    // throw it passes on the function's result and shows nothing.
    struct Case { const char *what; std::function<bool()> deliver; const char *shown; bool result; };
    const Case cases[] = {
        {"database", [] () -> bool { throw DbError(QStringLiteral("磁盘已满")); }, "磁盘已满", false},
        {"value", [] () -> bool { throw ValueError(QStringLiteral("保险费：abc 不是金额")); },
         "保险费：abc 不是金额", false},
        {"other", [] () -> bool { throw std::runtime_error("bad alloc"); }, "bad alloc", false},
        {"none", [] { return true; }, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeMessages messages;
        EXPECT_EQ(deliverGuarded(c.deliver, &messages), c.result);
        if (!c.shown) {
            EXPECT_TRUE(messages.calls.empty());
            continue;
        }
        ASSERT_EQ(messages.calls.size(), 1u);
        EXPECT_EQ(messages.calls[0].kind, ServiceCall::Kind::Error);
        EXPECT_EQ(messages.calls[0].title, QStringLiteral("提示"));
        EXPECT_EQ(messages.calls[0].text, QString::fromUtf8(c.shown));
    }
}

TEST(Startup, SplashShowsBorderlessAndCloses)
{
    TFrmStart probe;
    // The splash is a frameless window of 419 by 269 pixels.
    EXPECT_EQ(probe.size(), QSize(419, 269));
    EXPECT_TRUE(probe.windowFlags() & Qt::FramelessWindowHint);

    // With a zero duration the splash must already be closed when showSplash returns, so no
    // visible top-level widget named TFrmStart remains.
    TFrmStart::showSplash(std::chrono::milliseconds(0));
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->objectName() == QStringLiteral("TFrmStart"));
}
