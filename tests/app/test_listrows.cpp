// The windows together, through the main window's commands: a filtered
// policy list keeps its rows, statement and current row while the
// statistics and the settlement list come and go, and its delete asks about
// and removes the row the user chose; a double click in the settlement list
// opens the policy in its editor, whose save the list then shows.
#include "accountstab.h"
#include "database.h"
#include "datagrid.h"
#include "fakeservices.h"
#include "fields.h"
#include "frmbaodan.h"
#include "frmmain.h"
#include "frmshishoubaofei.h"
#include "frmtongji.h"
#include "policyeditor.h"
#include "session.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tolvaris;

namespace {

// u8 turns each UTF-8 literal into a QString so the Chinese table names, column names and values
// reach Qt and the database intact.
QString u8(const char *s) { return QString::fromUtf8(s); }

// Four non-motor policies: three of admin's not yet audited, one audited of
// bob's; none with its premium received.
class ListRowsFixture {
public:
    // The creating connection c lives only inside the inner block, so it is gone before
    // session.open() works on the same file with all four policies in it.
    ListRowsFixture() : session(dir.filePath(QStringLiteral("data.dat")))
    {
        {
            auto c = createDatabase(session.path(), {QStringLiteral("admin"), QStringLiteral("x"), true});
            // admin's '直销' row in ywly is the business source that every policy below names in
            // 业务来源.
            c->exec(u8("insert into ywly (title, 用户) values ('直销', 'admin')"));
            // The policy numbers differ only in their last three digits, which numbers() reports,
            // so 101 to 104 name the rows in the order they are inserted.
            const struct {
                const char *number, *insured, *user, *audit;
            } policies[] = {{"2170000220135060101", "甲", "admin", "未审核"},
                            {"2170000220135060102", "乙", "admin", "未审核"},
                            {"2170000220135060103", "丙", "admin", "未审核"},
                            {"2170000220135060104", "丁", "bob", "已审核"}};
            // Every policy gets the same premium, source, issue date, 注销 and Flag, so only the
            // user and the audit state tell them apart, and none has a 实收保费.
            for (const auto &p : policies)
                c->exec(u8("insert into 个贷投保单 (保单号, 被保险人, 用户, 审核, 保险费, 业务来源, 出单日期, 注销, Flag)"
                           " values (?, ?, ?, ?, 10000000, '直销', '2024-03-01', 0, 0)"),
                        {u8(p.number), u8(p.insured), u8(p.user), u8(p.audit)});
        }
        session.open();
        // The main window is built only after this login, so its commands run as admin, the owner
        // of 101 to 103.
        state.logIn(QStringLiteral("admin"), QStringLiteral("1"));
        ctx = Context{fake.services(), &session, &state};
        win = std::make_unique<TFrmMain>(ctx);
        win->resize(1280, 800);
        win->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(win.get()));
    }

    void trigger(const char *command) { win->command(QString::fromLatin1(command))->trigger(); }
    // AdoGedai is the session's dataset that the policy list shows; the statistics and settlement
    // forms opened later must leave its statement, rows and current row alone.
    Dataset &shared() { return session.dm().AdoGedai; }
    // Reads the dataset's rows in their current order, e.g. rows ending 0101 and 0103 give
    // "101|103".
    static QString numbers(const Dataset &ds)
    {
        QStringList out;
        const int c = ds.columnIndex(u8("保单号"));
        for (int r = 0; r < ds.recordCount(); ++r) out << ds.displayText(r, c).right(3);
        return out.join(u'|');
    }
    // Reads the first column of each result row straight from the session's connection, so it
    // shows what was written to the file rather than what any dataset holds.
    QString stored(const char *sql)
    {
        Query q(session.connection(), u8(sql));
        QStringList out;
        while (q.step()) out << q.text(0);
        return out.join(u'|');
    }
    // The settlement list with the non-motor policies whose premium is outstanding.
    static TFrmShiShouBaoFei &outstandingPremiums(QDialog &d)
    {
        // A dynamic_cast to a reference throws std::bad_cast when the modal dialog is some other
        // form, so a wrong dialog fails the test instead of being used.
        auto &w = dynamic_cast<TFrmShiShouBaoFei &>(d);
        w.show();
        w.cbKind->setCurrentIndex(1);
        // setCurrentIndex does not emit QComboBox::activated, which Qt sends only on a user's
        // choice, so the test emits it itself to run the form's handler.
        emit w.cbKind->activated(1);
        // The outstanding filter sits in the menu of the Received step's button and is found there
        // by its object name.
        w.stepButton(SettlementStep::Received)->menu()->findChild<QAction *>(u8("btnReceivedOutstanding"))->trigger();
        return w;
    }

    // dir is declared first, so it exists when session's initializer calls dir.filePath; members
    // are destroyed in reverse order, so win goes before session and the temporary directory.
    QTemporaryDir dir;
    FakeServices fake;
    Session session;
    AppState state;
    Context ctx;
    std::unique_ptr<TFrmMain> win;
};

} // namespace

TEST(ListRows, APolicyListKeepsItsRowsWhileStatisticsAndSettlementComeAndGo)
{
    ListRowsFixture f;
    f.trigger("actMyPolicies");
    auto *list = f.win->findChild<TFrmBaodan *>();
    ASSERT_NE(list, nullptr);
    // The unaudited filter keeps admin's three policies; 104 is bob's and already audited.
    list->findChild<QAction *>(u8("actUnaudited"))->trigger();
    ASSERT_EQ(ListRowsFixture::numbers(f.shared()), u8("101|102|103"));
    // Making the second row (102) current lets the later checks tell a kept cursor from a reset
    // one.
    f.shared().moveTo(1);
    const Statement listed = f.shared().statement();

    // Each queued script answers the next modal dialog the fake opens, in order, and its return
    // value stands as that dialog's result.
    f.fake.modal.scripts.push_back([](QDialog &d) {
        auto &t = dynamic_cast<TFrmTongji &>(d);
        t.show();
        t.edtFrom->setText(u8("2024-01-01"));
        t.edtTo->setText(u8("2024-12-31"));
        // With the whole year and kind 1, the statistics list all four policies, bob's audited 104
        // included, unlike the filtered list.
        t.cbKind->setCurrentIndex(1);
        t.btnStat->click();
        EXPECT_EQ(ListRowsFixture::numbers(*t.gridNonMotor->dataset()), u8("101|102|103|104"));
        return int(QDialog::Rejected);
    });
    f.trigger("actStatBusiness");
    f.fake.modal.scripts.push_back([](QDialog &d) {
        TFrmShiShouBaoFei &w = ListRowsFixture::outstandingPremiums(d);
        EXPECT_EQ(ListRowsFixture::numbers(*w.dataset(Kind::NonMotor)), u8("101|102|103|104"));
        return int(QDialog::Rejected);
    });
    f.trigger("actReceived");
    // Two recorded calls show that both commands opened their dialog and that each script ran.
    ASSERT_EQ(f.fake.modal.calls.size(), 2u);

    // After both dialogs have closed, the shared dataset still has the list's statement, its three
    // rows and row 1 current, and the grid's selection follows it.
    EXPECT_EQ(f.shared().statement(), listed);
    EXPECT_EQ(ListRowsFixture::numbers(f.shared()), u8("101|102|103"));
    EXPECT_EQ(f.shared().currentRow(), 1);
    EXPECT_EQ(list->grid(Kind::NonMotor)->selectedRow(), 1);

    // Ctrl+D's item: the question names the chosen policy, which goes.
    list->popup(Kind::NonMotor)->findChild<QAction *>(u8("mnuDelete"))->trigger();
    EXPECT_EQ(f.fake.messages.texts(),
              QStringList{u8("删除提示|您确认要删除该条保单记录吗？\r\r提示：该记录删除后将不可恢复"
                             "\r\r保单号：2170000220135060102  被保险人：乙")});
    EXPECT_EQ(f.stored("select 被保险人 from 个贷投保单 order by id"), u8("甲|丙|丁"));
    EXPECT_EQ(ListRowsFixture::numbers(f.shared()), u8("101|103"));
}

TEST(ListRows, DoubleClickInTheSettlementListOpensTheEditorWhoseSaveTheListShows)
{
    ListRowsFixture f;
    QString opened;
    // The double click below opens the editor while this dialog is still open, so the second
    // script runs nested inside this one, before this one returns.
    f.fake.modal.scripts.push_back([&](QDialog &d) {
        TFrmShiShouBaoFei &w = ListRowsFixture::outstandingPremiums(d);
        Dataset &rows = *w.dataset(Kind::NonMotor);
        EXPECT_EQ(ListRowsFixture::numbers(rows), u8("101|102|103|104"));
        rows.moveTo(1);
        emit w.grid(Kind::NonMotor)->rowDoubleClicked(1);
        const DatasetModel &m = *w.grid(Kind::NonMotor)->gridModel();
        // Once the editor's save returns, the settlement grid shows the new received premium of
        // row 1 as "800.00".
        EXPECT_EQ(m.cellText(m.modelRow(1), m.columnOf(u8("实收保费"))), u8("800.00"));
        return int(QDialog::Rejected);
    });
    // The editor: "修改", the premium received, "保存".
    f.fake.modal.scripts.push_back([&](QDialog &d) {
        auto &e = dynamic_cast<PolicyEditor &>(d);
        // Records the editor's object name and the policy number it loaded, to be compared after
        // both dialogs have closed.
        opened = e.objectName() + u':' + e.form().field<QLineEdit>(u8("保单号"))->text();
        e.findChild<QPushButton *>(u8("btnModify"))->click();
        // Typing 800 is stored as 8000000, as the check on the file shows, the same scale as the
        // 10000000 premium every row holds.
        static_cast<AmountEdit *>(e.accounts()->field(u8("实收保费")))->setPlainText(u8("800"));
        e.findChild<QPushButton *>(u8("btnSave"))->click();
        // Returns the result the save set on the editor, which the recorded answer shows to be
        // Accepted.
        return d.result();
    });
    f.trigger("actReceived");
    EXPECT_EQ(opened, u8("TFrmGeDaiBaoDan:2170000220135060102"));
    // Only the second row gains 实收保费; coalesce turns the other rows' NULL into the empty entries
    // between the bars.
    EXPECT_EQ(f.stored("select coalesce(实收保费, '') from 个贷投保单 order by id"), u8("|8000000||"));
    ASSERT_EQ(f.fake.modal.calls.size(), 2u);
    EXPECT_EQ(f.fake.modal.calls[1].answer, QString::number(QDialog::Accepted));
}
