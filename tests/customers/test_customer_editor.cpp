/*
 * Drives the TFrmAddkh customer editor against a seeded database: new-customer mode "N" saving
 * through both save buttons, modify mode "M" with its confirmation, dates typed in everyday forms,
 * the phone key filter, opening through openNewCustomer, and the shared discard-on-close cases.
 * EditorFixture seeds the lookup tables and builds each editor through open, which sets
 * state.EditMode first and keeps a non-owning pointer to the newest editor. Its accessors, button
 * string and row queries read whatever that pointer holds, so every check follows the last open.
 */
#include "session_fixture.h"
#include "../ui/discard_cases.h"
#include "formbuilder.h"
#include "frmaddkh.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tolvaris;
using namespace tolvaris::testing;

namespace {

// Lists filled by two users: the editor offers every user's entries, each
// title once however many users keep it.
class EditorFixture : public SessionFixture {
public:
    // Two users keep duplicate titles ('电话' and '网络' in ywly, '制造业' in hylb), so the expectations
    // of one entry per title in first-inserted order ("电话|网络|上门", "制造业|IT") show that titles are
    // merged across users.
    EditorFixture()
    {
        exec("delete from khlb");
        exec("insert into khlb (name) values ('VIP'), ('普通')");
        exec("insert into ywly (title, 用户) values ('电话', 'alice'), ('网络', 'bob'), ('电话', 'bob'), ('上门', 'alice'),"
             " ('网络', 'alice')");
        exec("insert into hylb (title, 用户) values ('制造业', 'bob'), ('IT', 'alice'), ('制造业', 'alice')");
    }

    std::unique_ptr<TFrmAddkh> open(const char *mode)
    {
        state.EditMode = QString::fromLatin1(mode);
        auto e = std::make_unique<TFrmAddkh>(ctx);
        editor = e.get();
        return e;
    }

    // Fields are looked up by column name through form()->field<T>, so the template type must
    // match the widget declared for that column.
    QLineEdit *edit(const char *c) const { return editor->form()->field<QLineEdit>(QString::fromLatin1(c)); }
    ComboField *combo(const char *c) const { return editor->form()->field<ComboField>(QString::fromLatin1(c)); }
    DateEdit *date(const char *c) const { return editor->form()->field<DateEdit>(QString::fromLatin1(c)); }
    QCheckBox *check(const char *c) const { return editor->form()->field<QCheckBox>(QString::fromLatin1(c)); }

    // Joining with '|' lets a whole item list compare as one string. An empty item shows up as a
    // leading '|', as in "|男|女".
    static QString items(const ComboField *c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
        return out.join(QLatin1Char('|'));
    }
    // True only when every declared field's widget has the requested enabled state; an empty field
    // list gives true.
    bool allInputsEnabled(bool on) const
    {
        for (const FieldDecl &d : editor->form()->fields())
            if (editor->field(d.column)->isEnabled() != on) return false;
        return true;
    }
    // One digit per button in the fixed order SaveNew, Save, Modify, Exit. For example, "1101"
    // means every button is enabled except Modify.
    QString buttons() const
    {
        QString s;
        for (QPushButton *b : {editor->btnSaveNew, editor->btnSave, editor->btnModify, editor->btnExit})
            s += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
    // cols is spliced into the SQL as written, so callers pass only literal expressions. The rows
    // come back in ID order and join into one string with '|' between rows, as the expectations
    // show.
    QString rows(const char *cols) { return column((std::string("select ") + cols + " from khgx order by ID").c_str()); }

    TFrmAddkh *editor = nullptr;
};

const char *kWriteOrder = "khjc|gsmc|dwdz|dwdh|cz|wz|zlxr|bm|zw|ch|sj|dzyj|qq|sr|xqah|xb|sdkh|clsj|gszh|bz|khlb|khly|hylb";

} // namespace

TEST(CustomerEditor, NewCustomerSaveAndSaveAndNew)
{
    EditorFixture f;
    f.session.dm().ADOQuery1.reopen(Statement(QStringLiteral("select * from khgx where 用户=?"), {u8("alice")}));
    auto ed = f.open("N");
    ed->show();

    QStringList order;
    for (const FieldDecl &d : ed->form()->fields()) order << d.column;
    EXPECT_EQ(order.join(QLatin1Char('|')), QString::fromLatin1(kWriteOrder));
    EXPECT_EQ(ed->windowTitle(), u8("新增客户"));
    EXPECT_EQ(f.buttons(), u8("1101"));
    EXPECT_TRUE(f.allInputsEnabled(true));
    // Every user's entries, list-only; the sex selector with its empty entry.
    EXPECT_EQ(EditorFixture::items(f.combo("khlb")), u8("VIP|普通"));
    EXPECT_EQ(EditorFixture::items(f.combo("khly")), u8("电话|网络|上门"));
    EXPECT_EQ(EditorFixture::items(f.combo("hylb")), u8("制造业|IT"));
    EXPECT_EQ(EditorFixture::items(f.combo("xb")), u8("|男|女"));
    for (const char *c : {"khlb", "khly", "hylb", "xb"}) EXPECT_TRUE(f.combo(c)->isListOnly()) << c;
    EXPECT_EQ(f.combo("khly")->text(), QString());
    // The dates start empty: today would make today every new customer's birthday.
    EXPECT_TRUE(f.date("sr")->isEmpty());
    EXPECT_TRUE(f.date("clsj")->isEmpty());
    EXPECT_EQ(f.date("sr")->text(), QString());
    EXPECT_EQ(f.edit("khjc")->maxLength(), 50);
    EXPECT_EQ(f.edit("dzyj")->maxLength(), 50);
    EXPECT_EQ(f.edit("sj")->maxLength(), 11);

    // No source: refused, nothing written.
    f.edit("khjc")->setText(u8("张三"));
    // Only the first text field is filled and the source (khly) is empty, so the save is refused
    // with a message, writes no row and leaves the dialog unaccepted.
    ed->btnSaveClick();
    EXPECT_EQ(f.messages(), QStringList{u8("提示|提示：客户来源不能为空！")});
    EXPECT_EQ(f.rows("count(*)"), u8("0"));
    EXPECT_NE(ed->result(), int(QDialog::Accepted));

    // "保存并新添": written without a message, then empty except the sex.
    f.edit("gsmc")->setText(u8("张氏公司"));
    f.edit("sj")->setText(u8("13912345678"));
    f.combo("xb")->setText(u8("男"));
    f.check("sdkh")->setChecked(true);
    f.editor->form()->field<MemoEdit>(QStringLiteral("bz"))->setText(u8("第一行\n第二行"));
    f.combo("khlb")->setText(u8("VIP"));
    f.combo("khly")->setText(u8("网络"));
    f.combo("hylb")->setText(u8("IT"));
    f.date("sr")->setText(u8("1980年2月29日"));  // typed, the field not yet left
    // Saves the birthday text as typed even though focus never left the date field. It is stored
    // as the leap day 1980-02-29.
    ed->btnSaveNewClick();
    // Still the single earlier refusal: save-and-new adds no message of its own.
    EXPECT_EQ(f.messages().size(), 1);
    // Columns are joined with '/'. The empty clsj gives "//", the memo keeps its newline, and the
    // owner comes out as the current user alice.
    EXPECT_EQ(f.rows("khjc||'/'||gsmc||'/'||sj||'/'||xb||'/'||sdkh||'/'||sr||'/'||clsj||'/'||bz||'/'||khlb||'/'||khly||'/'"
                     "||hylb||'/'||用户"),
              u8("张三/张氏公司/13912345678/男/1/1980-02-29//第一行\n第二行/VIP/网络/IT/alice"));
    EXPECT_EQ(f.edit("khjc")->text(), QString());
    EXPECT_EQ(f.edit("sj")->text(), QString());
    EXPECT_TRUE(f.date("sr")->isEmpty());
    EXPECT_TRUE(f.date("clsj")->isEmpty());
    EXPECT_FALSE(f.check("sdkh")->isChecked());
    EXPECT_EQ(f.combo("khly")->text(), QString());
    EXPECT_EQ(f.combo("khlb")->text(), QString());
    // Sex is the only field that survives the reset after save-and-new.
    EXPECT_EQ(f.combo("xb")->text(), u8("男"));
    EXPECT_NE(ed->result(), int(QDialog::Accepted));

    // "保存": written with the notice, the window closes; both rows are in
    // the shared dataset at once.
    f.edit("khjc")->setText(u8("李四"));
    f.combo("khly")->setText(u8("上门"));
    // The second row carries the kept sex "男" and an empty birthday.
    ed->btnSaveClick();
    EXPECT_EQ(f.messages().last(), u8("提示|您输入的资料已成功添加"));
    EXPECT_EQ(ed->result(), int(QDialog::Accepted));
    EXPECT_EQ(f.rows("khjc||'/'||xb||'/'||sr||'/'||khly||'/'||用户"), u8("张三/男/1980-02-29/网络/alice|李四/男//上门/alice"));
    EXPECT_EQ(datasetColumn(f.session.dm().ADOQuery1, "khjc"), u8("张三|李四"));

    // A mode the editor does not know writes nothing.
    auto other = f.open("C");
    f.edit("khjc")->setText(u8("王五"));
    f.combo("khly")->setText(u8("电话"));
    other->btnSaveClick();
    other->btnSaveNewClick();
    EXPECT_EQ(f.rows("count(*)"), u8("2"));
}

TEST(CustomerEditor, ModifyShowsAndKeepsStoredValues)
{
    EditorFixture f;
    // Category, source, industry and sex outside the lists; a founding date
    // that is not a date.
    f.exec("insert into khgx (khjc, gsmc, khlb, khly, hylb, xb, sr, clsj, sdkh, bz, 用户) values "
           "('张三', '旧公司', '旧类别', '旧来源', '旧行业', '未知', '1980-05-06', '2001/2/3', 1, 'x', 'alice')");
    Dataset &q = f.session.dm().ADOQuery1;
    q.reopen(Statement(QStringLiteral("select * from khgx where 用户=?"), {u8("alice")}));
    q.edit();
    auto ed = f.open("M");
    ed->fillFrom(q);

    // Opened for modify, the editor is read-only: only Modify and Exit are enabled.
    EXPECT_EQ(f.buttons(), u8("0011"));
    EXPECT_TRUE(f.allInputsEnabled(false));
    EXPECT_EQ(f.combo("khlb")->text(), u8("旧类别"));
    EXPECT_EQ(f.combo("khly")->text(), u8("旧来源"));
    EXPECT_EQ(f.combo("hylb")->text(), u8("旧行业"));
    EXPECT_EQ(f.combo("xb")->text(), u8("未知"));
    EXPECT_EQ(f.date("sr")->dateText(), u8("1980-05-06"));
    EXPECT_TRUE(f.check("sdkh")->isChecked());

    // Modify enables every input and turns on Save, giving "0101".
    ed->btnModifyClick();
    EXPECT_EQ(f.buttons(), u8("0101"));
    EXPECT_TRUE(f.allInputsEnabled(true));
    EXPECT_EQ(f.combo("khlb")->maxTextLength(), 50);
    f.edit("gsmc")->setText(u8("新公司"));

    // Cancelling the confirmation keeps the window and writes nothing.
    f.fake.messages.answers = {false, true};
    ed->btnSaveClick();
    EXPECT_EQ(f.messages(), QStringList{u8("编辑保存提示|您确认要保存编辑后的数据吗？")});
    EXPECT_EQ(f.fake.messages.calls.back().icon, QMessageBox::Question);
    EXPECT_NE(ed->result(), int(QDialog::Accepted));
    EXPECT_EQ(f.rows("gsmc"), u8("旧公司"));

    // OK: the changed field is written, everything else as it was, and the
    // owner is not rewritten.
    f.state.CurrentUser = QStringLiteral("bob");
    ed->btnSaveClick();
    EXPECT_EQ(ed->result(), int(QDialog::Accepted));
    EXPECT_EQ(f.rows("khjc||'/'||gsmc||'/'||khlb||'/'||khly||'/'||hylb||'/'||xb||'/'||sr||'/'||clsj||'/'||sdkh||'/'||用户"),
              u8("张三/新公司/旧类别/旧来源/旧行业/未知/1980-05-06/2001/2/3/1/alice"));
    EXPECT_EQ(q.state(), Dataset::State::Browse);
    EXPECT_EQ(datasetColumn(q, "gsmc"), u8("新公司"));
}

// 生日 and 成立时间 take dates the way people type them and store yyyy-MM-dd;
// a text that is no date is told when the field is left and refused by a
// save, never stored as an empty date.
TEST(CustomerEditor, DatesTypedTheEverydayWay)
{
    EditorFixture f;
    auto ed = f.open("N");
    ed->show();
    ed->activateWindow();
    // The window must be active so that the focus moves below deliver focus-out to the date field,
    // which is when typed text is converted.
    ASSERT_TRUE(QTest::qWaitForWindowActive(ed.get()));
    f.combo("khly")->setText(u8("网络"));

    // Six spellings of the same day, 1990-05-03; each must become that date on leaving the field.
    const char *forms[] = {"1990/5/3", "1990.5.3", "19900503", "1990年5月3日", "1990-5-3", "1990-05-03"};
    for (const char *typed : forms) {
        DateEdit *sr = f.date("sr");
        sr->setFocus();
        // Sends each character as a key event carrying text, so the field gets real keystrokes
        // rather than setText.
        for (const QChar ch : u8(typed)) QTest::sendKeyEvent(QTest::Click, sr, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        EXPECT_EQ(sr->text(), u8(typed));
        f.edit("xqah")->setFocus();  // leaving: the text becomes the date
        EXPECT_EQ(sr->text(), u8("1990-05-03")) << typed;
        // Giving each row a different first text and re-filling the source (which save-and-new
        // clears) lets each form be saved as a row.
        f.edit("khjc")->setText(u8(typed));
        f.combo("khly")->setText(u8("网络"));
        ed->btnSaveNewClick();
    }
    EXPECT_EQ(f.rows("distinct sr"), u8("1990-05-03"));
    EXPECT_EQ(f.rows("count(*)"), QString::number(std::size(forms)));
    EXPECT_TRUE(f.messages().isEmpty());

    struct Bad { const char *column, *field, *typed; };
    // An impossible day (Feb 30), an incomplete date and a month of 13, each in the column named
    // with its caption for the message.
    const Bad bad[] = {{"clsj", "成立时间", "2026-02-30"}, {"sr", "生日", "2026-1"}, {"clsj", "成立时间", "1990年13月1日"}};
    for (const Bad &b : bad) {
        f.fake.messages.calls.clear();
        DateEdit *d = f.date(b.column);
        f.combo("khly")->setText(u8("网络"));
        d->clearDate();
        d->setFocus();
        for (const QChar ch : u8(b.typed)) QTest::sendKeyEvent(QTest::Click, d, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        f.edit("xqah")->setFocus();
        // Lets queued work from the focus change run before the messages are read.
        QApplication::processEvents();
        const QString told = u8("提示|") + u8(b.field) + u8("：“") + u8(b.typed) + u8("”不是有效的日期。");
        EXPECT_EQ(f.messages(), QStringList{told}) << b.typed;
        EXPECT_EQ(d->text(), u8(b.typed));  // kept for the user to put right

        // Both save buttons must repeat the same message, put focus back on the date field and
        // write nothing.
        for (QPushButton *save : {ed->btnSaveNew, ed->btnSave}) {
            f.fake.messages.calls.clear();
            save->click();
            EXPECT_EQ(f.messages(), QStringList{told}) << b.typed;
            EXPECT_TRUE(d->hasFocus());
            EXPECT_EQ(f.rows("count(*)"), QString::number(std::size(forms))) << b.typed;
            EXPECT_NE(ed->result(), int(QDialog::Accepted));
        }
        // Clearing the bad text keeps it out of the next case.
        d->clearDate();
    }
}

TEST(CustomerEditor, PhoneKeyFilter)
{
    EditorFixture f;
    auto ed = f.open("N");
    QLineEdit *sj = f.edit("sj");
    // Letters are dropped while digits and dots are kept, so "13a9.1.5" becomes "139.15".
    QTest::keyClicks(sj, QStringLiteral("13a9.1.5"));
    EXPECT_EQ(sj->text(), u8("139.15"));
    // The 'x' is dropped and the 11-character limit applies: 6 characters already typed plus
    // "12345" makes 11, so "678" is lost.
    QTest::keyClicks(sj, QStringLiteral("x12345678"));
    EXPECT_EQ(sj->text(), u8("139.1512345"));
}

TEST(CustomerEditor, OpenNewCustomerRunsTheEditorForANewRow)
{
    EditorFixture f;
    // Set to "M" beforehand to show that openNewCustomer switches the mode to "N" itself.
    f.state.EditMode = QStringLiteral("M");
    bool saveEnabled = false;
    // Runs when the editor is shown modally, records whether Save is enabled and rejects the
    // dialog so nothing is stored.
    f.fake.modal.scripts.push_back([&](QDialog &d) {
        saveEnabled = dynamic_cast<TFrmAddkh &>(d).btnSave->isEnabled();
        return int(QDialog::Rejected);
    });
    openNewCustomer(f.ctx, nullptr);
    EXPECT_EQ(f.state.EditMode, QStringLiteral("N"));
    ASSERT_EQ(f.modalCount(), 1);
    EXPECT_EQ(f.fake.modal.calls[0].text, QStringLiteral("TFrmAddkh"));
    EXPECT_TRUE(saveEnabled);
}

TEST(CustomerEditor, EscAndTheCloseBoxAskBeforeTypedInputIsLost)
{
    EditorFixture f;
    // A stored row of alice gives modify mode something to fill.
    f.exec("insert into khgx (khjc, khly, 用户) values ('张三', '电话', 'alice')");
    DiscardHarness h;
    h.messages = &f.fake.messages;
    // runDiscardCases drives its scenarios through these hooks: opening in each mode, the widgets
    // to type into, a save-and-new and a count of stored rows.
    h.openNew = [&f]() -> std::unique_ptr<QDialog> {
        auto e = f.open("N");
        e->show();
        return e;
    };
    h.openModify = [&f]() -> std::unique_ptr<QDialog> {
        Dataset &q = f.session.dm().ADOQuery1;
        q.reopen(Statement(QStringLiteral("select * from khgx where 用户=?"), {u8("alice")}));
        q.edit();
        auto e = f.open("M");
        e->fillFrom(q);
        e->show();
        e->btnModifyClick();
        return e;
    };
    h.textField = [&f](QDialog &) { return f.edit("khjc"); };
    h.dropDown = [&f](QDialog &) -> QComboBox * { return f.combo("xb"); };
    h.dateField = [&f](QDialog &) { return f.date("sr"); };
    // The source must be set, or the save would be refused.
    h.saveAndNew = [&f](QDialog &) {
        f.combo("khly")->setText(u8("电话"));
        f.editor->btnSaveNewClick();
    };
    h.storedRows = [&f] { return f.rows("count(*)").toInt(); };
    runDiscardCases(h);
}
