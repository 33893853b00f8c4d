/*
 * Tests the user-management window against a real database in a temporary folder. Each case builds
 * its own AdminFixture, which writes the schema, inserts the given users with hashed passwords,
 * logs one of them in and shows the window. The test then drives the widgets with typed text and
 * QTest clicks. It checks the outcome three ways: the admin table read back through rows(), the
 * messages recorded by the fake services as "title|text", and the window's labels, focus and
 * TFrmAdmin::AdminMode. In the shown cases AdminMode is 1 while adding and 2 after a pick or when
 * an ordinary user logs in.
 */
#include "../password_fixture.h"
#include "../ui/selection_contrast.h"
#include "fakeservices.h"
#include "frmadmin.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tolvaris;
using tolvaris::testing::storedHash;

namespace {

// One admin row to seed: name, plain password and the quanxian text. The tests treat "1" as
// advanced and "0" as ordinary.
struct User {
    const char *name;
    const char *pass;  // stored as its hash
    const char *quanxian;
};

// Only admin is advanced. bob's password has a capital letter, which lets the letter-case case
// show that passwords are compared exactly.
const std::vector<User> kThree = {{"admin", "root", "1"}, {"bob", "Secret", "0"}, {"carol", "c", "0"}};

// A database with exactly `users`, logged in as `login`, and the window shown.
class AdminFixture {
public:
    // Members are built in declaration order, so dir exists before session takes a path inside it.
    // The window is made last, after the rows are in, so its first load sees every seeded user.
    AdminFixture(const std::vector<User> &users, const char *login)
        : session(dir.filePath(QStringLiteral("data.dat")))
    {
        // The schema alone: the users are the test's own (hashing a first
        // user's password would only cost time).
        createSchema(*Connection::open(session.path(), Connection::Mode::Create));
        // The session is opened only after the schema is written through a separate Create
        // connection.
        session.open();
        Connection &c = session.connection();
        // known is filled in the same order as the inserts, so rows() can map each stored hash
        // back to its password.
        for (const User &u : users) {
            known << QString::fromUtf8(u.pass);
            c.exec(QStringLiteral("insert into admin (name, pass, quanxian) values (?, ?, ?)"),
                   {QString::fromUtf8(u.name), storedHash(known.last()), QString::fromUtf8(u.quanxian)});
            // The login needs an exact byte match with a seeded name. If no name matches, state is
            // never logged in.
            if (qstrcmp(u.name, login) == 0) state.logIn(QString::fromUtf8(u.name), QString::fromUtf8(u.quanxian));
        }
        // ctx points at members of this fixture, so the window must not outlive it; w, declared
        // last, is destroyed first.
        ctx = Context{fake.services(), &session, &state};
        w = std::make_unique<TFrmAdmin>(ctx, nullptr);
        w->show();
    }

    // Rows of admin as "name/password/quanxian", in table order. The
    // password is the one the stored hash keeps: a user's password of the
    // fixture, or one of `typed` (the values the test entered); any other
    // stored value shows as "?" and itself.
    QStringList rows(const QStringList &typed = {})
    {
        // Ordering by id gives insertion order, so the seeded users come first and any added row
        // comes last.
        Query q(session.connection(), QStringLiteral("select name, pass, quanxian from admin order by id"));
        QStringList out;
        while (q.step()) {
            const QString stored = q.text(1);
            // The fallback "?" plus the stored text makes an unmatched value show up in a failed
            // comparison.
            QString shown = QLatin1Char('?') + stored;
            // A fixture password is recognised by equality with storedHash of it.
            for (const QString &p : known)
                if (stored == storedHash(p)) shown = p;
            // A typed password is tried only while the row is still unmatched, and it is checked
            // with password::verify rather than by equality. For example, after adding dave with
            // "p1", rows({"p1"}) yields "dave/p1/0".
            for (const QString &p : typed)
                if (shown.startsWith(QLatin1Char('?')) && password::isHash(stored) && password::verify(p, stored))
                    shown = p;
            out << q.text(0) + QLatin1Char('/') + shown + QLatin1Char('/') + q.text(2);
        }
        return out;
    }

    QStringList listed() const
    {
        QStringList out;
        // Item texts in the list's display order, which the tests compare with the seeded order.
        for (int i = 0; i < w->lvUsers->count(); ++i) out << w->lvUsers->item(i)->text();
        return out;
    }

    void clickUser(const QString &name, bool twice = false)
    {
        // ASSERT_FALSE inside this void helper ends only the helper, and the calling test goes on.
        const auto items = w->lvUsers->findItems(name, Qt::MatchExactly);
        ASSERT_FALSE(items.isEmpty()) << name.toStdString();
        // The click goes to the centre of the item's rectangle in viewport coordinates, where the
        // list takes mouse events.
        const QPoint at = w->lvUsers->visualItemRect(items.first()).center();
        // A double click arrives as a click followed by the double-click event.
        QTest::mouseClick(w->lvUsers->viewport(), Qt::LeftButton, {}, at);
        if (twice) {
            QTest::mouseDClick(w->lvUsers->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(w->lvUsers->viewport(), Qt::LeftButton, {}, at);
        }
    }

    void click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }

    QStringList messageTexts() const
    { return fake.messages.texts(); }

    // Returns an empty string when nothing in the window has focus, so a comparison fails instead
    // of dereferencing null.
    QString focused() const { return w->focusWidget() ? w->focusWidget()->objectName() : QString(); }

    QTemporaryDir dir;
    QStringList known;  // the passwords of the fixture's users
    FakeServices fake;
    Session session;
    AppState state;
    Context ctx;
    std::unique_ptr<TFrmAdmin> w;
};

// The recorded form of an information box: title 信息, then the text.
QString info(const char *text) { return QStringLiteral("信息|") + QString::fromUtf8(text); }
// kOld and kNew, with their leading spaces, are the captions the labels take while a password is
// being changed.
const QString kChanged = QStringLiteral("提示|提示:您的密码已修改成功!");
const QString kOld = QStringLiteral("    旧密码：");
const QString kNew = QStringLiteral("    新密码：");

} // namespace

TEST(FrmAdmin, AdvancedUserOpensInAddingWithEveryUserListed)
{
    // The role "x" is not a number; key(2) below expects 张三 to get admin's picture.
    AdminFixture f({{"admin", "root", "1"}, {"bob", "Secret", "0"}, {"张三", "z", "x"}}, "admin");
    EXPECT_EQ(f.w->windowTitle(), QStringLiteral("用户管理"));
    // AdminMode is static, so the tests read it from the class, not from the window.
    EXPECT_EQ(TFrmAdmin::AdminMode, 1);
    EXPECT_EQ(f.listed(), (QStringList{QStringLiteral("admin"), QStringLiteral("bob"), QStringLiteral("张三")}));
    EXPECT_EQ(f.w->lblPassword->text(), QStringLiteral("用户密码："));
    EXPECT_EQ(f.w->lblConfirm->text(), QStringLiteral("确认密码："));
    EXPECT_EQ(f.w->cbRole->currentText(), QStringLiteral("普通用户"));
    EXPECT_FALSE(f.w->cbRole->isEditable());
    EXPECT_EQ(f.w->edtPassword->echoMode(), QLineEdit::Password);
    for (QWidget *c : std::initializer_list<QWidget *>{f.w->btnNewUser, f.w->btnModify, f.w->btnDelete, f.w->edtName,
                                                      f.w->edtPassword, f.w->edtConfirm, f.w->cbRole})
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    // The dataset is left on the last row, but nobody has been picked.
    EXPECT_EQ(f.ctx.dm().AdoAdmin.currentRow(), 2);
    EXPECT_FALSE(f.w->pickedId().isValid());
    // Advanced and ordinary users get different pictures; a role that is no
    // number shows as the rights it gives (advanced).
    const auto key = [&](int i) { return f.w->lvUsers->item(i)->icon().pixmap(16).toImage(); };
    EXPECT_NE(key(0), key(1));
    EXPECT_EQ(key(0), key(2));
}

TEST(FrmAdmin, AddingChecksFieldsInOrderThenAppends)
{
    // focus is checked only when it is set. added is the expected row as rows() formats it.
    struct Case {
        const char *what;
        const char *name, *pass, *confirm;
        int role;
        QString message;
        const char *focus;     // objectName after the message; nullptr: not checked
        const char *added;     // the new row, nullptr when none
    };
    // The first four cases fail one check each, in the order the window checks fields. The name
    // cases show that the duplicate check ignores letter case ("BOB") but does not match a longer
    // name that merely contains an existing one ("bobby").
    const Case cases[] = {
        {"empty name", "", "p", "p", 0, info("提示：用户名称不能为空！"), "edtName", nullptr},
        {"empty password", "dave", "", "p", 0, info("提示：用户密码不能为空！"), "edtPassword", nullptr},
        {"empty confirmation", "dave", "p", "", 0, info("提示：确认密码不能为空！"), "edtConfirm", nullptr},
        {"different confirmation", "dave", "p1", "P1", 0, info("提示：您两次输入的密码不一致！"), "edtPassword",
         nullptr},
        {"ordinary user", "dave", "p1", "p1", 0, info("提示：用户添加成功！"), nullptr, "dave/p1/0"},
        {"advanced user, quote in name", "o'neil", "p'1", "p'1", 1, info("提示：用户添加成功！"), nullptr,
         "o'neil/p'1/1"},
        {"existing name", "bob", "x", "x", 0, QStringLiteral("提示|提示：该用户名已存在"), "edtName", nullptr},
        {"existing name in other letter case", "BOB", "x", "x", 1, QStringLiteral("提示|提示：该用户名已存在"),
         "edtName", nullptr},
        {"name that only contains an existing one", "bobby", "x", "x", 0, info("提示：用户添加成功！"), nullptr,
         "bobby/x/0"},
    };
    // A new fixture per case keeps added rows from piling up across cases.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AdminFixture f(kThree, "admin");
        const QStringList before = f.rows();
        f.w->edtName->setText(QString::fromUtf8(c.name));
        f.w->edtPassword->setText(QString::fromUtf8(c.pass));
        f.w->edtConfirm->setText(QString::fromUtf8(c.confirm));
        f.w->cbRole->setCurrentIndex(c.role);
        f.click(f.w->btnOk);

        // Exactly one message is expected, and it must use the Information icon even for the
        // duplicate-name warning.
        EXPECT_EQ(f.messageTexts(), QStringList{c.message});
        EXPECT_EQ(f.fake.messages.calls.back().icon, QMessageBox::Information);
        if (c.focus) {
            EXPECT_EQ(f.focused(), QString::fromUtf8(c.focus));
        }
        // After a refused add, the table is unchanged and the typed name stays in place for
        // correction.
        if (!c.added) {
            EXPECT_EQ(f.rows(), before);
            EXPECT_EQ(f.w->edtName->text(), QString::fromUtf8(c.name));  // nothing emptied
            continue;
        }
        // Passing the typed password lets the new row show in clear. For example, o'neil with
        // "p'1" and role index 1 reads "o'neil/p'1/1".
        EXPECT_EQ(f.rows({QString::fromUtf8(c.pass)}), before + QStringList{QString::fromUtf8(c.added)});
        EXPECT_EQ(f.listed().size(), before.size() + 1);
        EXPECT_EQ(f.listed().last(), QString::fromUtf8(c.name));
        EXPECT_TRUE(f.w->edtName->text().isEmpty());
        EXPECT_TRUE(f.w->edtPassword->text().isEmpty());
        EXPECT_TRUE(f.w->edtConfirm->text().isEmpty());
        // A successful add resets the role selector to index 0, 普通用户.
        EXPECT_EQ(f.w->cbRole->currentIndex(), 0);
    }
}

TEST(FrmAdmin, ChangingAPasswordNeedsThatUsersOldPassword)
{
    struct Case {
        const char *what;
        bool asOrdinary;  // bob changes his own; else admin changes bob's
        const char *oldPass, *newPass;
        int role;         // the role selector before 确定 (advanced only)
        QString message;
        const char *bobAfter;
    };
    // An advanced user changing bob's password must still give bob's old one, so admin's own
    // "root" fails. The role is raised only on the advanced path. The ordinary case picks role 1,
    // yet bob stays "0".
    const Case cases[] = {
        {"advanced: empty old", false, "", "n", 0, info("提示：旧密码不能为空！"), "bob/Secret/0"},
        {"advanced: empty new", false, "Secret", "", 0, info("提示：新密码不能为空！"), "bob/Secret/0"},
        {"advanced: letter case differs", false, "secret", "n", 0, info("提示：旧密码输入不正确！"), "bob/Secret/0"},
        {"advanced: own password is not bob's", false, "root", "n", 0, info("提示：旧密码输入不正确！"),
         "bob/Secret/0"},
        {"advanced: right, role raised", false, "Secret", "n'1", 1, kChanged, "bob/n'1/1"},
        {"ordinary: empty old", true, "", "n", 0, info("提示：旧密码不能为空！"), "bob/Secret/0"},
        {"ordinary: empty new", true, "Secret", "", 0, info("提示：新密码不能为空！"), "bob/Secret/0"},
        {"ordinary: wrong old", true, "root", "n", 0, info("提示：旧密码输入不正确！"), "bob/Secret/0"},
        {"ordinary: right", true, "Secret", "n2", 1, kChanged, "bob/n2/0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case logs in either bob himself or admin.
        AdminFixture f(kThree, c.asOrdinary ? "bob" : "admin");
        if (!c.asOrdinary) {
            // A double click puts the window straight into changing, with btnModify captioned 取消.
            f.clickUser(QStringLiteral("bob"), true);
            ASSERT_EQ(f.w->btnModify->text(), QStringLiteral("取消"));
            // Only the advanced path sets the role, because an ordinary user's cbRole is disabled.
            f.w->cbRole->setCurrentIndex(c.role);
        }
        // Both paths must reach mode 2 with focus on edtPassword before any text is typed.
        ASSERT_EQ(TFrmAdmin::AdminMode, 2);
        ASSERT_EQ(f.focused(), QStringLiteral("edtPassword"));
        // While changing, edtPassword takes the old password and edtConfirm the new one.
        f.w->edtPassword->setText(QString::fromUtf8(c.oldPass));
        f.w->edtConfirm->setText(QString::fromUtf8(c.newPass));
        f.click(f.w->btnOk);

        EXPECT_EQ(f.messageTexts(), QStringList{c.message});
        // Passing the new password lets a changed row read in clear, for example "bob/n2/0".
        const QStringList rows = f.rows({QString::fromUtf8(c.newPass)});
        EXPECT_EQ(rows[1], QString::fromUtf8(c.bobAfter));
        // The other users' rows must stay as seeded whatever happens to bob.
        EXPECT_EQ(rows[0], QStringLiteral("admin/root/1"));
        EXPECT_EQ(rows[2], QStringLiteral("carol/c/0"));
        if (c.message != kChanged) {
            EXPECT_EQ(TFrmAdmin::AdminMode, 2);
            // The empty new password is the only check that stays on the new field.
            const bool onNew = c.oldPass[0] && !c.newPass[0];
            // Example: old "Secret" and new "" gives onNew true, so focus must be on edtConfirm.
            EXPECT_EQ(f.focused(), onNew ? QStringLiteral("edtConfirm") : QStringLiteral("edtPassword"));
            continue;
        }
        EXPECT_TRUE(f.w->edtPassword->text().isEmpty());
        EXPECT_TRUE(f.w->edtConfirm->text().isEmpty());
        if (c.asOrdinary) {
            // Still changing his own password; still logged in as himself.
            EXPECT_EQ(TFrmAdmin::AdminMode, 2);
            EXPECT_EQ(f.w->lblPassword->text(), kOld);
            EXPECT_EQ(f.w->edtName->text(), QStringLiteral("bob"));
            EXPECT_EQ(f.focused(), QStringLiteral("edtPassword"));
        } else {
            // Back to adding.
            EXPECT_EQ(TFrmAdmin::AdminMode, 1);
            EXPECT_EQ(f.w->lblPassword->text(), QStringLiteral("用户密码："));
            EXPECT_EQ(f.w->lblConfirm->text(), QStringLiteral("确认密码："));
            EXPECT_TRUE(f.w->edtName->text().isEmpty());
            EXPECT_TRUE(f.w->edtName->isEnabled());
            EXPECT_EQ(f.w->btnModify->text(), QStringLiteral("修改"));
        }
        // Changing bob's password as admin must not switch the logged-in user.
        EXPECT_EQ(f.state.CurrentUser, QString::fromUtf8(c.asOrdinary ? "bob" : "admin"));
    }
}

TEST(FrmAdmin, OrdinaryUserSeesOnlyHisOwnRowToChange)
{
    AdminFixture f(kThree, "bob");
    // The list still shows every user, while the dataset below is narrowed to his row.
    EXPECT_EQ(f.listed(), (QStringList{QStringLiteral("admin"), QStringLiteral("bob"), QStringLiteral("carol")}));
    Dataset &d = f.ctx.dm().AdoAdmin;
    ASSERT_EQ(d.recordCount(), 1);
    EXPECT_EQ(d.text(QStringLiteral("name")), QStringLiteral("bob"));
    EXPECT_EQ(f.w->edtName->text(), QStringLiteral("bob"));
    EXPECT_FALSE(f.w->edtName->isEnabled());
    EXPECT_EQ(f.w->cbRole->currentIndex(), 0);
    EXPECT_FALSE(f.w->cbRole->isEnabled());
    EXPECT_FALSE(f.w->btnNewUser->isEnabled());
    EXPECT_FALSE(f.w->btnDelete->isEnabled());
    EXPECT_EQ(f.w->lblPassword->text(), kOld);
    EXPECT_EQ(f.w->lblConfirm->text(), kNew);
    EXPECT_EQ(TFrmAdmin::AdminMode, 2);
    EXPECT_EQ(f.focused(), QStringLiteral("edtPassword"));

    // Clicks in the list change nothing.
    f.clickUser(QStringLiteral("carol"));
    f.clickUser(QStringLiteral("admin"), true);
    EXPECT_EQ(f.w->edtName->text(), QStringLiteral("bob"));
    EXPECT_EQ(f.w->btnModify->text(), QStringLiteral("修改"));
    ASSERT_EQ(d.recordCount(), 1);
    EXPECT_EQ(d.text(QStringLiteral("name")), QStringLiteral("bob"));
    // No pick is made, so a later delete or change cannot target another user.
    EXPECT_FALSE(f.w->pickedId().isValid());

    // 修改 reloads his own row and empties the password fields.
    f.w->edtPassword->setText(QStringLiteral("half"));
    // Clicking 修改 while changing his own password reloads his row and clears the typed text.
    f.click(f.w->btnModify);
    EXPECT_TRUE(f.w->edtPassword->text().isEmpty());
    EXPECT_EQ(d.recordCount(), 1);
    EXPECT_EQ(f.w->edtName->text(), QStringLiteral("bob"));

    // 取消 closes the window.
    f.click(f.w->btnCancel);
    EXPECT_FALSE(f.w->isVisible());
    EXPECT_TRUE(f.fake.messages.calls.empty());
}

TEST(FrmAdmin, ListClicksAndTheModifyButton)
{
    // Bob is capitalised and advanced here, so the selector must show index 1 after the pick.
    AdminFixture f({{"admin", "root", "1"}, {"Bob", "Secret", "1"}, {"carol", "c", "0"}}, "admin");
    Dataset &d = f.ctx.dm().AdoAdmin;

    // A click picks the user and fixes the name; 修改 then offers the change.
    f.clickUser(QStringLiteral("Bob"));
    // A single click already switches to mode 2, but the labels keep their adding captions until
    // 修改.
    EXPECT_EQ(TFrmAdmin::AdminMode, 2);
    EXPECT_EQ(d.text(QStringLiteral("name")), QStringLiteral("Bob"));
    EXPECT_EQ(f.w->edtName->text(), QStringLiteral("Bob"));
    EXPECT_FALSE(f.w->edtName->isEnabled());
    EXPECT_EQ(f.w->lblPassword->text(), QStringLiteral("用户密码："));
    f.w->edtPassword->setText(QStringLiteral("x"));
    // The half-typed "x" must be cleared by 修改.
    f.click(f.w->btnModify);
    EXPECT_EQ(f.w->lblPassword->text(), kOld);
    EXPECT_EQ(f.w->lblConfirm->text(), kNew);
    EXPECT_TRUE(f.w->edtPassword->text().isEmpty());
    EXPECT_EQ(f.w->cbRole->currentIndex(), 1);
    EXPECT_EQ(f.focused(), QStringLiteral("edtPassword"));
    EXPECT_EQ(f.w->btnModify->text(), QStringLiteral("修改"));

    // The 取消 button returns to adding.
    f.click(f.w->btnCancel);
    EXPECT_TRUE(f.w->isVisible());
    EXPECT_EQ(TFrmAdmin::AdminMode, 1);
    EXPECT_TRUE(f.w->edtName->isEnabled());
    EXPECT_TRUE(f.w->edtName->text().isEmpty());
    EXPECT_EQ(f.w->lblPassword->text(), QStringLiteral("用户密码："));
    EXPECT_EQ(f.focused(), QStringLiteral("edtName"));

    // A double-click goes straight to changing; the caption 取消 leaves it.
    f.clickUser(QStringLiteral("carol"), true);
    EXPECT_EQ(f.w->btnModify->text(), QStringLiteral("取消"));
    EXPECT_FALSE(f.w->btnNewUser->isEnabled());
    EXPECT_FALSE(f.w->btnDelete->isEnabled());
    EXPECT_EQ(f.w->cbRole->currentIndex(), 0);
    EXPECT_EQ(f.w->lblConfirm->text(), kNew);
    // Here 修改 is captioned 取消. Clicking it disables 修改 and re-enables the other buttons, but
    // leaves AdminMode at 2.
    f.click(f.w->btnModify);
    EXPECT_EQ(f.w->btnModify->text(), QStringLiteral("修改"));
    EXPECT_FALSE(f.w->btnModify->isEnabled());
    EXPECT_TRUE(f.w->btnNewUser->isEnabled());
    EXPECT_TRUE(f.w->btnDelete->isEnabled());
    EXPECT_TRUE(f.w->edtName->isEnabled());
    EXPECT_EQ(f.w->lblPassword->text(), QStringLiteral("用户密码："));
    EXPECT_EQ(TFrmAdmin::AdminMode, 2);  // the mode stays

    // 新添用户 returns to adding; 取消 in adding closes, as 退出 does.
    f.click(f.w->btnNewUser);
    EXPECT_EQ(TFrmAdmin::AdminMode, 1);
    EXPECT_EQ(f.focused(), QStringLiteral("edtName"));
    f.click(f.w->btnCancel);
    EXPECT_FALSE(f.w->isVisible());
    // Closing from adding rejects the dialog, and no message is shown.
    EXPECT_EQ(f.w->result(), QDialog::Rejected);
    EXPECT_TRUE(f.fake.messages.calls.empty());
}

TEST(FrmAdmin, DeletesOnlyAPickedUserAfterConfirmation)
{
    struct Case {
        const char *what;
        std::vector<User> users;
        // pick is clicked before 删除. reloadAfterPick calls ListUser in between.
        const char *pick;  // clicked in the list; nullptr: no pick
        bool reloadAfterPick;
        bool answer;
        QStringList messages;
        QStringList namesAfter;
    };
    // The question names the user it means: the one picked, not the
    // dataset's current row (the last after a reload).
    const QString ask = QStringLiteral("删除提示|您确认要删除该用户吗？\r\r用户名称：bob");
    const QStringList all = {QStringLiteral("admin"), QStringLiteral("bob"), QStringLiteral("carol")};
    // Refusing to delete the only user is an information message. Without a pick, or after a
    // reload, nothing is asked and nothing is deleted.
    const Case cases[] = {
        {"the only user", {{"admin", "r", "1"}}, "admin", false, true,
         {QStringLiteral("删除提示|提示：请保留一位用户！")}, {QStringLiteral("admin")}},
        {"picked and confirmed", kThree, "bob", false, true, {ask},
         {QStringLiteral("admin"), QStringLiteral("carol")}},
        {"picked, then cancelled", kThree, "bob", false, false, {ask}, all},
        {"the first picked, then cancelled", kThree, "admin", false, false,
         {QStringLiteral("删除提示|您确认要删除该用户吗？\r\r用户名称：admin")}, all},
        {"no pick: the last row is not a choice", kThree, nullptr, false, true, {}, all},
        {"a reload forgets the pick", kThree, "bob", true, true, {}, all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AdminFixture f(c.users, "admin");
        // The fake message service answers the delete question with this value.
        f.fake.messages.answers = {c.answer};
        if (c.pick) f.clickUser(QString::fromUtf8(c.pick));
        if (c.reloadAfterPick) f.w->ListUser();
        // After a delete question, confirmed or cancelled, this typed text must be cleared; the
        // check below applies only then.
        f.w->edtPassword->setText(QStringLiteral("typed"));
        f.click(f.w->btnDelete);

        EXPECT_EQ(f.messageTexts(), c.messages);
        if (!c.messages.isEmpty()) {
            // The confirmation question carries the Question icon; the single-user refusal carries
            // Information.
            EXPECT_EQ(f.fake.messages.calls.back().icon, c.messages.first().contains(QStringLiteral("确认"))
                                                              ? QMessageBox::Question
                                                              : QMessageBox::Information);
        }
        QStringList names;
        // The text before the first slash of each row is the user's name.
        for (const QString &r : f.rows()) names << r.section(QLatin1Char('/'), 0, 0);
        EXPECT_EQ(names, c.namesAfter);
        EXPECT_EQ(f.listed(), c.namesAfter);
        if (c.messages.value(0) == ask) {
            EXPECT_TRUE(f.w->edtPassword->text().isEmpty());
        }
    }
}

// The chosen user's name reads as well as the others, in the list's grid
// lines, whether the window is active or not.
TEST(FrmAdmin, ChosenUserStaysReadable)
{
    AdminFixture f(kThree, "admin");
    // The window must be exposed before its activation can be set.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.w.get()));
    tolvaris::testing::Activation activation;
    // Both the active and the inactive palettes are checked on the same window.
    for (bool active : {true, false}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        ASSERT_TRUE(activation.set(*f.w, active));
        // Row 1 is bob, a user in the middle of the list.
        f.w->lvUsers->setCurrentRow(1);
        EXPECT_GE(tolvaris::testing::shownTextContrast(*f.w->lvUsers, f.w->lvUsers->currentIndex()),
                  tolvaris::testing::kReadableContrast);
    }
}
