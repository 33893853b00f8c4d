// Another program keeps the database file locked past the busy timeout while
// the user saves: the user reads why in Chinese at the program's error
// boundary, nothing is written, and the editor stays open for another try.
#include "customers/session_fixture.h"
#include "fields.h"
#include "formbuilder.h"
#include "frmaddkh.h"
#include "startup.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace tolvaris;
using namespace tolvaris::testing;

TEST(LockedDatabase, SavingACustomerSaysSoWritesNothingAndKeepsTheEditor)
{
    struct Case {
        const char *mode;
        const char *saved;  // khjc of the rows after the second try
    };
    const Case cases[] = {{"N", "张三|李四"}, {"M", "李四"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        SessionFixture f;
        f.exec("insert into ywly (title, 用户) values ('电话', 'alice')");
        f.exec("insert into khgx (khjc, khly, 用户) values ('张三', '电话', 'alice')");
        Dataset &q = f.session.dm().ADOQuery1;
        q.reopen(Statement(QStringLiteral("select * from khgx where 用户=?"), {u8("alice")}));
        f.state.EditMode = QString::fromLatin1(c.mode);
        const bool modify = f.state.EditMode == QLatin1String("M");
        if (modify) q.edit();
        TFrmAddkh ed(f.ctx);
        if (modify) {
            ed.fillFrom(q);
            ed.btnModifyClick();
        }
        ed.show();
        ed.form()->field<QLineEdit>(QStringLiteral("khjc"))->setText(u8("李四"));
        ed.form()->field<ComboField>(QStringLiteral("khly"))->setText(u8("电话"));

        auto other = Connection::open(f.session.path());
        other->exec(QStringLiteral("BEGIN IMMEDIATE"));
        f.db().setBusyTimeout(20);

        EXPECT_FALSE(deliverGuarded([&] { ed.btnSaveClick(); return true; }, &f.fake.messages));
        ASSERT_FALSE(f.fake.messages.calls.empty());
        EXPECT_EQ(f.messages().last(), u8("提示|数据库正被其他程序使用，请稍后再试。"));
        EXPECT_EQ(f.fake.messages.calls.back().kind, ServiceCall::Kind::Error);
        EXPECT_TRUE(ed.isVisible());
        EXPECT_NE(ed.result(), int(QDialog::Accepted));
        EXPECT_EQ(other->scalar(QStringLiteral("select group_concat(khjc, '|') from khgx")).toString(), u8("张三"));
        EXPECT_EQ(q.state(), Dataset::State::Browse);
        EXPECT_EQ(datasetColumn(q, "khjc"), u8("张三"));
        EXPECT_EQ(ed.form()->field<QLineEdit>(QStringLiteral("khjc"))->text(), u8("李四"));

        // Once the other program lets go, saving again writes the row once.
        other->exec(QStringLiteral("ROLLBACK"));
        EXPECT_TRUE(deliverGuarded([&] { ed.btnSaveClick(); return true; }, &f.fake.messages));
        EXPECT_EQ(ed.result(), int(QDialog::Accepted));
        EXPECT_EQ(f.column("select khjc from khgx order by ID"), u8(c.saved));
        EXPECT_EQ(datasetColumn(q, "khjc"), u8(c.saved));
    }
}
