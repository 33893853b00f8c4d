/*
 * Drives the login dialog against a temporary database whose admin table holds only the users each
 * test adds, with messages and dialogs going to fake services. LoginFixture builds the schema,
 * inserts the users either as the hash of a password or as a raw stored value, and shows the
 * window; attempt() types a password and submits it by Enter or by the login button. The tests
 * check the messages and outcome of each series of attempts, including the limit after three wrong
 * tries and the reset when the window is shown again. They also check that rights follow quanxian,
 * that the user list and controls are as expected, that the window will not close before a login,
 * that every password field masks its text, and that a right plain stored password is replaced by
 * a hash the next login accepts.
 */
#include "../password_fixture.h"
#include "fakeservices.h"
#include "firstrun.h"
#include "frmadmin.h"
#include "frmlogin.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tolvaris;
using tolvaris::testing::storedHash;

namespace {

// One row for the admin table; with pass null, add() stores its second argument as the pass value
// instead of a hash.
struct User {
    const char *name;
    const char *pass;      // the password; stored as its hash
    const char *quanxian;  // nullptr for NULL
};

// A database file with exactly `users`, in that order, and a login window on it.
class LoginFixture {
public:
    // Only the schema is created, with no first user, so each test's users are the whole table and
    // their order is the insertion order.
    explicit LoginFixture(std::initializer_list<User> users) : session(dir.filePath(QStringLiteral("data.dat")))
    {
        // The schema alone: the users are the test's own (hashing a first
        // user's password would only cost time).
        createSchema(*Connection::open(session.path(), Connection::Mode::Create));
        session.open();
        // The users go in after session.open(), through the session's own connection, before the
        // login window is built and loads its list.
        for (const User &u : users) add(u);
        ctx = Context{fake.services(), &session, &state};
        login = std::make_unique<TFrmLogin>(ctx);
        login->show();
    }

    void add(const User &u, const QVariant &stored = QVariant())
    {
        // quanxian given as nullptr is bound as a default QVariant, the NULL case that
        // RightsFollowQuanxian checks.
        session.connection().exec(QStringLiteral("insert into admin (name, pass, quanxian) values (?, ?, ?)"),
                                  {QString::fromUtf8(u.name), u.pass ? QVariant(storedHash(QString::fromUtf8(u.pass))) : stored,
                                   u.quanxian ? QVariant(QString::fromUtf8(u.quanxian)) : QVariant()});
    }

    // The stored pass values, in table order (NULL as a null QVariant).
    QVariantList storedPasswords()
    {
        QVariantList out;
        for (Query q(session.connection(), QStringLiteral("select pass from admin order by id")); q.step();)
            out << q.value(0);
        return out;
    }

    QComboBox *user() const { return login->findChild<QComboBox *>(QStringLiteral("cbUser")); }
    QLineEdit *password() const { return login->findChild<QLineEdit *>(QStringLiteral("edPassword")); }
    QPushButton *button(const char *name) const
    {
        return login->findChild<QPushButton *>(QString::fromLatin1(name));
    }

    // One attempt: the password typed, then Enter in the edit or a click on
    // "登录(&Q)" (both must count once).
    void attempt(const QString &typed, bool byEnter)
    {
        password()->setText(typed);
        // Enter in the edit and a click on btnLogin are the two ways a login is submitted; the
        // cases alternate them so both feed one count.
        if (byEnter) QTest::keyClick(password(), Qt::Key_Return);
        else QTest::mouseClick(button("btnLogin"), Qt::LeftButton);
    }

    QStringList messageTexts() const
    { return fake.messages.texts(); }

    QTemporaryDir dir;
    FakeServices fake;
    Session session;
    AppState state;
    Context ctx;
    std::unique_ptr<TFrmLogin> login;
};

// Each expected message is the title and the text joined by '|', the form in which the fake's
// texts() records them.
const QString kRetry = QStringLiteral("提示|用户名或密码不正确，请重新输入！");
const QString kTooMany = QStringLiteral("提示|密码错误已超过三次，程序将自动退出！");
const QString kNoName = QStringLiteral("信息|提示：用户名称不能为空！");
const QString kNoPassword = QStringLiteral("信息|提示：用户密码不能为空！");

} // namespace

TEST(Login, AttemptsMessagesAndOutcome)
{
    struct Case {
        const char *what;
        std::vector<User> users;
        int selected;
        QStringList typed;
        QStringList messages;
        bool loggedIn;
        bool stillOpen;
    };
    // The second user's name holds a quote, so logging in as that user shows the name is bound as
    // a parameter rather than pasted into the SQL.
    const std::vector<User> two = {{"admin", "Secret1", "1"}, {"o'brien", "pw", "0"}};
    // selected -1 leaves no user chosen, which gives the empty-name message whatever is typed; in
    // the empty-fields case only a, b and c count as wrong, so the fourth real try still logs in.
    const Case cases[] = {
        {"no users: empty name", {}, -1, {QStringLiteral("x")}, {kNoName}, false, true},
        {"empty password", two, 0, {QString()}, {kNoPassword}, false, true},
        {"right at once", two, 0, {QStringLiteral("Secret1")}, {}, true, false},
        {"wrong then right", two, 0, {QStringLiteral("wrong"), QStringLiteral("Secret1")}, {kRetry}, true, false},
        {"three wrong then right", two, 0,
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("Secret1")},
         {kRetry, kRetry, kRetry}, true, false},
        {"four wrong ends", two, 0,
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")},
         {kRetry, kRetry, kRetry, kTooMany}, false, false},
        {"letter case differs", two, 0, {QStringLiteral("secret1")}, {kRetry}, false, true},
        {"password of another user", two, 1, {QStringLiteral("Secret1")}, {kRetry}, false, true},
        {"empty fields do not count", two, 0,
         {QString(), QStringLiteral("a"), QString(), QStringLiteral("b"), QStringLiteral("c"), QString(),
          QStringLiteral("Secret1")},
         {kNoPassword, kRetry, kNoPassword, kRetry, kRetry, kNoPassword}, true, false},
        {"quoted name is bound", two, 1, {QStringLiteral("pw")}, {}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoginFixture f({});
        for (const User &u : c.users) f.add(u);
        // The users were added after the window was shown, so AddlistAdmin reloads the combo box
        // before a user is selected.
        f.login->AddlistAdmin();
        f.user()->setCurrentIndex(c.selected);
        bool byEnter = false;
        for (const QString &t : c.typed) {
            // Stops once the window has closed, either by a login or by the fourth wrong password,
            // so leftover passwords are not typed into a hidden window.
            if (!f.login->isVisible()) break;
            // byEnter flips before each attempt: the first goes by Enter, the second by a click,
            // and so on.
            f.attempt(t, byEnter = !byEnter);
        }
        EXPECT_EQ(f.messageTexts(), c.messages);
        EXPECT_EQ(f.login->loggedIn(), c.loggedIn);
        EXPECT_EQ(f.login->isVisible(), c.stillOpen);
        if (!c.loggedIn && c.stillOpen && !c.messages.isEmpty() && c.messages.last() == kRetry) {
            // After a wrong password the edit is emptied for the next try.
            EXPECT_TRUE(f.password()->text().isEmpty());
        }
        if (c.loggedIn) {
            EXPECT_EQ(f.state.CurrentUser, f.user()->currentText());
        }
    }
}

TEST(Login, RightsFollowQuanxian)
{
    struct Case { const char *quanxian; bool ordinary; };
    // Only the exact text "0" makes an ordinary user; "1", "2", empty, NULL and " 0" with its
    // leading space all do not.
    const Case cases[] = {{"0", true}, {"1", false}, {"2", false}, {"", false}, {nullptr, false}, {" 0", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quanxian ? c.quanxian : "NULL");
        LoginFixture f({{"张三", "pw", c.quanxian}});
        EXPECT_TRUE(f.state.IsOrdinaryUser);  // until a login says otherwise
        f.attempt(QStringLiteral("pw"), false);
        ASSERT_TRUE(f.login->loggedIn());
        EXPECT_EQ(f.state.CurrentUser, QStringLiteral("张三"));
        EXPECT_EQ(f.state.IsOrdinaryUser, c.ordinary);
    }
}

TEST(Login, ListsUsersInTableOrderAndWaitsForThePassword)
{
    LoginFixture f({{"zhang", "1", "0"}, {"admin", "2", "1"}, {"王五", "3", "0"}, {"bob", "4", "1"}});
    QStringList names;
    for (int i = 0; i < f.user()->count(); ++i) names << f.user()->itemText(i);
    EXPECT_EQ(names, (QStringList{QStringLiteral("zhang"), QStringLiteral("admin"), QStringLiteral("王五"),
                                  QStringLiteral("bob")}));
    EXPECT_EQ(f.user()->currentIndex(), 0);
    EXPECT_FALSE(f.user()->isEditable());
    EXPECT_EQ(f.password()->echoMode(), QLineEdit::Password);
    // The password edit has the focus at start, so the user can type at once without choosing a
    // field.
    EXPECT_EQ(f.login->focusWidget(), f.password());
    EXPECT_EQ(f.login->windowTitle(), QStringLiteral("用户登陆"));

    // Showing the window again reloads the list and starts the count anew.
    f.attempt(QStringLiteral("w"), false);
    f.attempt(QStringLiteral("w"), false);
    f.attempt(QStringLiteral("w"), false);
    // The new user only shows in the combo box once the window is hidden and shown again, which
    // reloads it and gives five entries.
    f.add({"new", "n", "0"});
    f.login->hide();
    f.login->show();
    EXPECT_EQ(f.user()->count(), 5);
    f.user()->setCurrentIndex(1);
    f.attempt(QStringLiteral("w"), true);
    EXPECT_TRUE(f.login->isVisible());  // the fourth wrong one overall, the first since shown
    f.attempt(QStringLiteral("2"), true);
    EXPECT_TRUE(f.login->loggedIn());
    EXPECT_EQ(f.state.CurrentUser, QStringLiteral("admin"));
}

TEST(Login, CannotBeClosedBeforeLoggingIn)
{
    LoginFixture f({{"admin", "pw", "1"}});
    // close() returns false when the window refuses the close, and Escape likewise leaves it open.
    EXPECT_FALSE(f.login->close());
    QTest::keyClick(f.password(), Qt::Key_Escape);
    EXPECT_TRUE(f.login->isVisible());
    EXPECT_FALSE(f.login->loggedIn());

    // "退出(&E)" leaves the window without a login.
    QTest::mouseClick(f.button("btnExit"), Qt::LeftButton);
    EXPECT_FALSE(f.login->isVisible());
    EXPECT_FALSE(f.login->loggedIn());
    EXPECT_EQ(f.login->result(), QDialog::Rejected);
    EXPECT_TRUE(f.fake.messages.messages().empty());
}

TEST(Login, ShowsItsControls)
{
    LoginFixture f({{"admin", "pw", "1"}});
    EXPECT_EQ(f.button("btnLogin")->text(), QStringLiteral("登录(&Q)"));
    EXPECT_EQ(f.button("btnExit")->text(), QStringLiteral("退出(&E)"));
    auto *link = f.login->findChild<QLabel *>(QStringLiteral("lbRegister"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().contains(QStringLiteral("新注册一个用户")));
    // Clicking the link does nothing: no message, no dialog, still waiting.
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    EXPECT_TRUE(f.fake.log.empty());
    EXPECT_TRUE(f.login->isVisible());
}

TEST(Login, PasswordFieldsShowAStarForEveryCharacter)
{
    LoginFixture f({{"admin", "pw", "1"}});
    FakeMessages messages;
    FirstUserDialog first(messages);
    TFrmAdmin admin(f.ctx, nullptr);
    struct Case {
        QWidget *window;
        const char *field;
    };
    const Case cases[] = {
        {f.login.get(), "edPassword"}, {&first, "edPassword"}, {&first, "edPassword2"},
        {&admin, "edtPassword"},       {&admin, "edtConfirm"},
    };
    for (const Case &c : cases) {
        auto *e = c.window->findChild<QLineEdit *>(QString::fromLatin1(c.field));
        ASSERT_NE(e, nullptr) << c.field;
        // Each field is enabled and cleared first, so the typed keys reach it whatever state its
        // window left it in.
        e->setEnabled(true);
        e->clear();
        QTest::keyClicks(e, QStringLiteral("Ab1 %"));
        EXPECT_EQ(e->text(), QStringLiteral("Ab1 %")) << c.field;
        // The five typed characters, the space included, show as five stars while text() keeps
        // what was typed.
        EXPECT_EQ(e->displayText(), QStringLiteral("*****")) << c.window->objectName().toStdString() << " " << c.field;
    }
}

TEST(Login, EachKindOfStoredValue)
{
    // The first row is the user who logs in; a second row of the same name
    // (never reached: the login takes the first) keeps a plain password.
    const QString secretHash = storedHash(QStringLiteral("Secret1"));
    const QString otherHash = storedHash(QStringLiteral("Other"));
    const QString damaged = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$damaged");
    enum class After { Same, HashOfTyped };
    struct Case {
        const char *what;
        QVariant stored;
        QString typed;
        bool loggedIn;
        After after;
    };
    // Only the case with a right plain stored password expects the row to be rewritten; every
    // other case, failed or hashed, leaves both rows as they were.
    const Case cases[] = {
        {"hash, right", secretHash, QStringLiteral("Secret1"), true, After::Same},
        {"hash, letter case differs", secretHash, QStringLiteral("secret1"), false, After::Same},
        {"hash, the stored text typed", secretHash, secretHash.left(50), false, After::Same},
        {"plain, right: replaced by its hash", QStringLiteral("Secret1"), QStringLiteral("Secret1"), true,
         After::HashOfTyped},
        {"plain, letter case differs", QStringLiteral("Secret1"), QStringLiteral("secret1"), false, After::Same},
        {"empty", QStringLiteral(""), QStringLiteral("x"), false, After::Same},
        {"NULL", QVariant(), QStringLiteral("x"), false, After::Same},
        {"damaged hash, its text typed", damaged, damaged, false, After::Same},
        {"hash of another password", otherHash, QStringLiteral("Secret1"), false, After::Same},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoginFixture f({});
        f.add({"admin", nullptr, "1"}, c.stored);
        // The second row has the same name and a plain password, so any write to it would show up
        // when the rows are compared.
        f.add({"admin", nullptr, "0"}, QStringLiteral("Secret1"));
        f.login->AddlistAdmin();
        f.user()->setCurrentIndex(0);
        const QVariantList before = f.storedPasswords();
        f.attempt(c.typed, true);

        EXPECT_EQ(f.login->loggedIn(), c.loggedIn);
        EXPECT_EQ(f.messageTexts(), c.loggedIn ? QStringList() : QStringList{kRetry});
        const QVariantList after = f.storedPasswords();
        ASSERT_EQ(after.size(), 2);
        EXPECT_EQ(after[1], before[1]);  // only the row that logged in is written
        if (c.after == After::Same) {
            EXPECT_EQ(after[0], before[0]);
            continue;
        }
        const QString hash = after[0].toString();
        EXPECT_TRUE(password::isHash(hash)) << hash.toStdString();
        EXPECT_TRUE(password::verify(c.typed, hash));
        // needsRehash being false means the new hash already satisfies the current hashing
        // settings, so a later login has no reason to rewrite it again.
        EXPECT_FALSE(password::needsRehash(hash));
        // The shared dataset shows the stored value, as the next reader sees it.
        EXPECT_EQ(f.ctx.dm().AdoAdmin.text(QStringLiteral("pass")), hash);

        // The next login goes through the hash.
        TFrmLogin again(f.ctx);
        again.show();
        again.findChild<QLineEdit *>(QStringLiteral("edPassword"))->setText(c.typed);
        QTest::keyClick(again.findChild<QLineEdit *>(QStringLiteral("edPassword")), Qt::Key_Return);
        EXPECT_TRUE(again.loggedIn());
        EXPECT_EQ(f.storedPasswords()[0], hash);
    }
}
