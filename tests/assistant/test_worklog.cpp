// The work log: its tree and grid by rights, writing, changing and deleting
// entries, the formatting bar; the category dialog with its rights and
// modes; the clause library frame.
#include "session_fixture.h"
#include "datagrid.h"
#include "fields.h"
#include "frmbxtk.h"
#include "frmflgl.h"
#include "frmrizhi.h"
#include "journalparts.h"

#include <QApplication>
#include <QFontComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tolvaris;
using namespace tolvaris::testing;

namespace {

// Categories and entries of two users; one entry's category is gone.
class LogFixture : public SessionFixture {
public:
    explicit LogFixture(bool ordinary = true) : SessionFixture(QStringLiteral("alice"), ordinary)
    {
        // Inserts three categories, two owned by the session's user and one by a second user, then
        // five entries in an order later tests rely on. Id 1 is the first entry. Ids 2 and 3 share
        // a title across the two users. Id 4 is the second user's meeting entry. Id 5 names a
        // category that is not in rizhileibie. New entries start at id 6.
        exec("insert into rizhileibie (leibie, 用户) values ('拜访', 'alice'), ('会议', 'bob'), ('培训', 'alice')");
        exec("insert into rizhi (riqi, shijian, xinqing, tianqi, biaoti, neirong, leibie, 用户) values "
             "('2024-03-01', '08:15:00', 2, '3', '见张三', '谈续保', '拜访', 'alice'), "
             "('2024-03-02', '09:00:00', 0, '0', '同名', '甲', '拜访', 'alice'), "
             "('2024-03-03', '10:00:00', 0, '0', '同名', '乙', '拜访', 'bob'), "
             "('2024-03-04', '11:00:00', 1, '1', '周会', '丙', '会议', 'bob'), "
             "('2024-03-05', '12:00:00', 4, '2', '孤儿', '丁', '已删除的分类', 'alice')");
    }

    std::unique_ptr<TFrmRiZhi> open()
    {
        // The window is shown so that focusWidget checks in the tests reflect real focus.
        auto w = std::make_unique<TFrmRiZhi>(ctx);
        w->show();
        return w;
    }
    int rowOf(TFrmRiZhi &w, const char *title)
    {
        // Returns the first dataset row whose displayed title matches, or -1 with a recorded
        // failure, so a missing entry does not stop the test.
        for (int r = 0; r < w.ADOQuery1.recordCount(); ++r)
            if (w.ADOQuery1.displayText(r, w.ADOQuery1.columnIndex(QStringLiteral("biaoti"))) == u8(title)) return r;
        ADD_FAILURE() << "no entry " << title;
        return -1;
    }
    // "biaoti|riqi|shijian|xinqing|tianqi|neirong|leibie|用户" of every entry, by id.
    QString entries()
    {
        return column("select biaoti || '|' || riqi || '|' || shijian || '|' || xinqing || '|' || tianqi || '|' || "
                      "neirong || '|' || leibie || '|' || 用户 from rizhi order by id");
    }
};

// Renders two tree levels as "node[child,child]" joined by ';'. For example, a category with
// entries A and B followed by an empty one gives "X[A,B];Y[]".
QString tree(const QTreeWidget *t)
{
    QStringList out;
    for (int i = 0; i < t->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *node = t->topLevelItem(i);
        QStringList children;
        for (int c = 0; c < node->childCount(); ++c) children << node->child(c)->text(0);
        out << node->text(0) + QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return out.join(QLatin1Char(';'));
}

QString items(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out.join(QLatin1Char('|'));
}

void typeInto(QWidget *w, const QString &text)
{
    // Each character is sent as a key event carrying its text, so the widget receives real typed
    // input, including undo steps, which setText does not produce.
    for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

} // namespace

TEST(WorkLog, TreeListsEveryonesCategoriesWithTheEntriesTheUserMaySee)
{
    struct Case {
        bool ordinary;
        const char *tree, *grid;
    };
    // The tree lists every category, but an ordinary user sees only their own entries under them.
    // The entry whose category is gone has no node, yet it appears in the grid for both kinds of
    // user.
    const Case cases[] = {
        {true, "拜访[见张三,同名];会议[];培训[]", "见张三|同名|孤儿"},
        {false, "拜访[见张三,同名,同名];会议[周会];培训[]", "见张三|同名|同名|周会|孤儿"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ordinary ? "ordinary" : "advanced");
        LogFixture f(c.ordinary);
        auto w = f.open();
        EXPECT_EQ(w->windowTitle(), u8("工作日志"));
        EXPECT_EQ(tree(w->TreeView1), u8(c.tree));
        EXPECT_EQ(datasetColumn(w->ADOQuery1, "biaoti"), u8(c.grid));
        EXPECT_EQ(items(w->entry->cbCategory), u8("拜访|会议|培训"));
        EXPECT_EQ(w->entry->cbCategory->currentText(), u8("拜访"));
        EXPECT_EQ(items(w->entry->cbMood), moodTexts().join(QLatin1Char('|')));
        EXPECT_EQ(w->entry->cbMood->currentIndex(), 0);
        EXPECT_EQ(w->entry->cbWeather->currentText(), u8("晴天"));
        EXPECT_EQ(w->entry->dtpDate->date(), QDate(2024, 3, 15));
        EXPECT_EQ(w->entry->dtpTime->time(), QTime(9, 30, 0));
        EXPECT_EQ(w->mode(), TFrmRiZhi::Mode::New);

        // An entry's node lists every entry of that title the user may see;
        // a category's node changes nothing.
        w->TreeClick(w->TreeView1->topLevelItem(0)->child(1));
        EXPECT_EQ(datasetColumn(w->ADOQuery1, "neirong"), c.ordinary ? u8("甲") : u8("甲|乙"));
        w->TreeClick(w->TreeView1->topLevelItem(1));
        EXPECT_EQ(datasetColumn(w->ADOQuery1, "neirong"), c.ordinary ? u8("甲") : u8("甲|乙"));
        w->btnAll->click();
        EXPECT_EQ(datasetColumn(w->ADOQuery1, "biaoti"), u8(c.grid));
    }
}

TEST(WorkLog, SaveWritesANewEntryAndStartsTheNextOne)
{
    LogFixture f;
    auto w = f.open();
    EntryArea &e = *w->entry;
    e.dtpDate->setDate(QDate(2024, 3, 14));
    e.dtpTime->setTime(QTime(17, 5, 9));
    // The mood and the weather are stored as their indexes (3 and 4). Category index 2 is the
    // third category, stored by its name.
    e.cbMood->setCurrentIndex(3);
    e.cbWeather->setCurrentIndex(4);
    e.cbCategory->setCurrentIndex(2);
    e.edtTitle->setFocus();
    typeInto(e.edtTitle, u8("培训笔记"));
    e.memContent->setPlainText(u8("第一行\n第二行"));
    // After the save the new row belongs to the session's user. The tree and grid are reloaded
    // with it, and the entry area is reset with focus on the title, still in New mode.
    w->btnSave->click();

    EXPECT_TRUE(f.messages().isEmpty());
    EXPECT_TRUE(f.entries().endsWith(u8("培训笔记|2024-03-14|17:05:09|3|4|第一行\n第二行|培训|alice")));
    EXPECT_EQ(tree(w->TreeView1), u8("拜访[见张三,同名];会议[];培训[培训笔记]"));
    EXPECT_EQ(datasetColumn(w->ADOQuery1, "biaoti"), u8("见张三|同名|孤儿|培训笔记"));
    EXPECT_EQ(e.cbMood->currentIndex(), 0);
    EXPECT_EQ(e.cbWeather->currentIndex(), 0);
    EXPECT_TRUE(e.edtTitle->text().isEmpty());
    EXPECT_TRUE(e.memContent->toPlainText().isEmpty());
    EXPECT_EQ(w->focusWidget(), e.edtTitle);
    EXPECT_EQ(w->mode(), TFrmRiZhi::Mode::New);
}

TEST(WorkLog, TitleOrContentIsEnoughAndTheWeatherIsStoredAsItsIndex)
{
    struct Case {
        const char *title, *content;
        int weather;
        const char *stored;  // biaoti|tianqi|neirong, or "" when refused
    };
    const Case cases[] = {
        {"", "", 1, ""},
        {"只有标题", "", 0, "只有标题|0|"},
        {"", "只有内容", 2, "|2|只有内容"},
        {"晴", "x", 3, "晴|3|x"},
        {"风", "y", 4, "风|4|y"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        LogFixture f;
        auto w = f.open();
        w->entry->edtTitle->setText(u8(c.title));
        w->entry->memContent->setPlainText(u8(c.content));
        w->entry->cbWeather->setCurrentIndex(c.weather);
        w->btnSave->click();
        const QString last =
            f.column("select biaoti || '|' || tianqi || '|' || neirong from rizhi where id > 5 order by id");
        EXPECT_EQ(last, u8(c.stored));
        if (!*c.stored) {
            EXPECT_EQ(f.messages(), QStringList(u8("保存提示|提示：日志标题和内容不能为空！")));
            EXPECT_EQ(w->focusWidget(), w->entry->edtTitle);
        }
    }
}

TEST(WorkLog, AChangedEntryIsTheOneSelectedEvenAfterTheGridWasReloaded)
{
    LogFixture f;
    auto w = f.open();
    w->show();
    // A click on the row selects it.
    const QModelIndex index = w->dxDBGrid1->model()->index(w->dxDBGrid1->gridModel()->modelRow(f.rowOf(*w, "见张三")), 3);
    QTest::mouseClick(w->dxDBGrid1->viewport(), Qt::LeftButton, {}, w->dxDBGrid1->visualRect(index).center());
    EXPECT_EQ(w->mode(), TFrmRiZhi::Mode::Modify);
    EntryArea &e = *w->entry;
    EXPECT_EQ(e.dtpDate->date(), QDate(2024, 3, 1));
    EXPECT_EQ(e.dtpTime->time(), QTime(8, 15, 0));
    EXPECT_EQ(e.cbMood->currentIndex(), 2);
    EXPECT_EQ(e.cbWeather->currentText(), u8("大雪"));
    EXPECT_EQ(e.edtTitle->text(), u8("见张三"));
    EXPECT_EQ(e.memContent->toPlainText(), u8("谈续保"));
    EXPECT_EQ(e.cbCategory->currentText(), u8("拜访"));

    // The grid now shows other rows; the save still rewrites that entry.
    w->TreeClick(w->TreeView1->topLevelItem(0)->child(1));
    e.edtTitle->setText(u8("见张三（已续保）"));
    w->btnSave->click();
    EXPECT_EQ(f.column("select count(*) from rizhi"), u8("5"));
    EXPECT_EQ(f.column("select biaoti || '|' || 用户 from rizhi where id=1"), u8("见张三（已续保）|alice"));

    // The next save is a new entry; the changed one stays as it is.
    e.edtTitle->setText(u8("下一条"));
    // A save in Modify mode returns the form to New, so this save inserts id 6 and leaves id 1
    // unchanged.
    w->btnSave->click();
    EXPECT_EQ(f.column("select biaoti from rizhi where id in (1, 6) order by id"), u8("见张三（已续保）|下一条"));
}

TEST(WorkLog, AnAdvancedUsersSaveOfAnotherUsersEntryKeepsItsOwner)
{
    LogFixture f(false);  // alice, advanced, sees bob's entries too
    auto w = f.open();
    // Saved untouched, bob's entry reads back as it was stored.
    const QString stored = f.entries();
    // Every field of all entries must read back identical after saving untouched, so the date,
    // time, mood, weather and category round-trip through the entry area unchanged.
    w->SelectEntry(f.rowOf(*w, "周会"));
    w->btnSave->click();
    EXPECT_EQ(f.entries(), stored);

    // Changed, it is still bob's; the next save is a new entry of alice's.
    w->SelectEntry(f.rowOf(*w, "周会"));
    w->entry->edtTitle->setText(u8("周会纪要"));
    w->btnSave->click();
    w->entry->edtTitle->setText(u8("新的"));
    w->btnSave->click();
    EXPECT_EQ(f.column("select biaoti || '|' || 用户 from rizhi where id in (4, 6) order by id"),
              u8("周会纪要|bob|新的|alice"));
}

TEST(WorkLog, AnEntryOfAGoneCategoryShowsNoneAndSavesNone)
{
    LogFixture f;
    auto w = f.open();
    w->SelectEntry(f.rowOf(*w, "孤儿"));
    // The gone category is not in the combo, so no item is selected.
    EXPECT_EQ(w->entry->cbCategory->currentIndex(), -1);
    w->btnSave->click();
    // SQLite's || yields NULL when either side is NULL, so "[]" shows that an empty string was
    // stored, not NULL.
    EXPECT_EQ(f.column("select '[' || leibie || ']' from rizhi where biaoti='孤儿'"), u8("[]"));
}

TEST(WorkLog, NewAddsAnEmptyRowAndTheNextSaveWritesANewEntry)
{
    LogFixture f;
    auto w = f.open();
    w->SelectEntry(f.rowOf(*w, "同名"));
    ASSERT_EQ(w->mode(), TFrmRiZhi::Mode::Modify);
    // New appends an unsaved row in insert state, taking the ordinary user's three visible rows to
    // 4, and moves focus to the title.
    w->btnNew->click();
    EXPECT_EQ(w->ADOQuery1.recordCount(), 4);
    EXPECT_EQ(w->ADOQuery1.state(), Dataset::State::Insert);
    EXPECT_EQ(w->focusWidget(), w->entry->edtTitle);
    // Clicking the empty row selects nothing stored.
    w->SelectEntry(w->ADOQuery1.currentRow());
    w->entry->edtTitle->setText(u8("新的"));
    w->btnSave->click();
    EXPECT_EQ(f.column("select biaoti from rizhi order by id"), u8("见张三|同名|同名|周会|孤儿|新的"));
}

TEST(WorkLog, DeleteAsksAndStartsANewEntry)
{
    LogFixture f;
    auto w = f.open();
    // The clock is set so that the reset after a delete can be checked against it.
    f.fake.clock.set(QDateTime(QDate(2024, 3, 16), QTime(8, 0, 0)));
    w->SelectEntry(f.rowOf(*w, "见张三"));
    // The confirmations are answered in order: the first delete, called directly, is declined. The
    // second, triggered through the popup menu's action, is accepted. Both ask with the same text.
    f.fake.messages.answers = {false, true};
    w->mnuDeleteClick();  // cancelled
    EXPECT_EQ(f.column("select count(*) from rizhi"), u8("5"));
    EXPECT_EQ(w->mode(), TFrmRiZhi::Mode::Modify);
    w->PopupMenu1->findChild<QAction *>(QStringLiteral("mnuDelete"))->trigger();
    EXPECT_EQ(f.messages(), QStringList(2, u8("删除提示|您确认要删除此日志记录吗？")));
    EXPECT_EQ(f.column("select count(*) from rizhi where biaoti='见张三'"), u8("0"));
    EXPECT_EQ(tree(w->TreeView1), u8("拜访[同名];会议[];培训[]"));
    EXPECT_EQ(w->entry->dtpDate->date(), QDate(2024, 3, 16));
    EXPECT_EQ(w->entry->dtpTime->time(), QTime(8, 0, 0));
    EXPECT_TRUE(w->entry->edtTitle->text().isEmpty());
    EXPECT_EQ(w->mode(), TFrmRiZhi::Mode::New);

    // With nothing in the grid.
    w->ADOQuery1.reopen(Statement("select * from rizhi where 1=0"));
    w->mnuDeleteClick();
    EXPECT_EQ(f.messages().last(), u8("删除提示|提示：暂时无记录可删除！"));
}

TEST(WorkLog, FormattingActsOnTheWholeContent)
{
    LogFixture f;
    auto w = f.open();
    FormatBar &bar = *w->formatBar;
    QPlainTextEdit *content = w->entry->memContent;
    // The size box starts at 9 and lists 12 sizes.
    EXPECT_EQ(bar.cbSize->currentText(), u8("9"));
    EXPECT_EQ(bar.cbSize->count(), 12);

    // 斜体: off when the font has any style, on otherwise. 下划线: off only
    // when underline is the font's one style, on otherwise.
    struct Case {
        bool bold, italic, underline;
        const char *press;
        bool italicAfter, underlineAfter;
    };
    const Case cases[] = {
        {false, false, false, "斜体", true, false},  {false, true, false, "斜体", false, false},
        {true, false, false, "斜体", false, false},  {false, false, true, "斜体", false, true},
        {false, false, false, "下划线", false, true}, {false, false, true, "下划线", false, false},
        {false, true, true, "下划线", true, true},    {true, false, false, "下划线", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.press) + (c.bold ? " B" : "") + (c.italic ? " I" : "") + (c.underline ? " U" : ""));
        QFont font = content->font();
        font.setBold(c.bold);
        font.setItalic(c.italic);
        font.setUnderline(c.underline);
        content->setFont(font);
        (u8(c.press) == u8("斜体") ? bar.btnItalic : bar.btnUnderline)->click();
        EXPECT_EQ(content->font().italic(), c.italicAfter);
        EXPECT_EQ(content->font().underline(), c.underlineAfter);
        // Neither button ever changes bold.
        EXPECT_EQ(content->font().bold(), c.bold);
    }

    bar.cbSize->setCurrentText(u8("14"));
    EXPECT_EQ(content->font().pointSize(), 14);
    // The first family that differs from the current one is picked so the change can be seen; the
    // size of 14 set above must survive it.
    for (int i = 0; i < bar.cbFont->count(); ++i)
        if (bar.cbFont->itemText(i) != content->font().family()) {
            bar.cbFont->setCurrentIndex(i);
            break;
        }
    EXPECT_EQ(content->font().family(), bar.cbFont->currentFont().family());
    EXPECT_EQ(content->font().pointSize(), 14);
    // Setting the index does not emit activated, so the test emits it as a user's choice would;
    // the text colour in the palette must then be red.
    bar.cbColor->setCurrentIndex(9);
    emit bar.cbColor->activated(9);
    EXPECT_EQ(content->palette().color(QPalette::Text), QColor(Qt::red));

    content->setPlainText(u8("原文"));
    content->moveCursor(QTextCursor::End);
    // setPlainText clears the undo history, so the typed character is the only step and undo
    // returns exactly to the text set before.
    typeInto(content, u8("加"));
    bar.btnUndo->click();
    EXPECT_EQ(content->toPlainText(), u8("原文"));
    // The bar changes the look only: nothing is stored.
    EXPECT_EQ(f.column("select count(*) from rizhi"), u8("5"));

    // Choosing a weather or a font goes on to the title.
    for (QComboBox *box : {w->entry->cbWeather, static_cast<QComboBox *>(bar.cbFont)}) {
        content->setFocus();
        emit box->activated(1);
        EXPECT_EQ(w->focusWidget(), w->entry->edtTitle) << box->objectName().toStdString();
    }
}

// --------------------------------------------------------- categories

namespace {

// "leibie|用户" of every category, by id.
QString categories(SessionFixture &f) { return f.column("select leibie || '/' || 用户 from rizhileibie order by id"); }

void pick(TFrmFLGL &d, const char *name)
{
    // Makes the row current and then calls RowClick as a click on it would; records a failure if
    // no category has that name.
    Dataset &q = d.ADOQuery1;
    for (int r = 0; r < q.recordCount(); ++r)
        if (q.displayText(r, q.columnIndex(QStringLiteral("leibie"))) == u8(name)) {
            q.moveTo(r);
            d.RowClick(r);
            return;
        }
    ADD_FAILURE() << "no category " << name;
}

} // namespace

TEST(WorkLogCategories, RightsDecideWhichCategoriesAUserMayAddRenameAndDelete)
{
    struct Case {
        bool ordinary;
        const char *action;  // "add", "rename" or "delete", on `target`
        const char *target;
        const char *listed;  // before the action
        const char *after;
    };
    // An ordinary user lists and changes only their own categories. An advanced user lists all of
    // them and may rename or delete another user's, and a renamed one keeps its owner. An added
    // category always belongs to the session's user. Add clears the name box afterwards, while
    // rename keeps it.
    const Case cases[] = {
        {true, "add", "", "拜访", "拜访/alice|会议/bob|新类/alice"},
        {true, "rename", "拜访", "拜访", "新类/alice|会议/bob"},
        {true, "delete", "拜访", "拜访", "会议/bob"},
        {false, "add", "", "拜访|会议", "拜访/alice|会议/bob|新类/alice"},
        {false, "rename", "会议", "拜访|会议", "拜访/alice|新类/bob"},
        {false, "delete", "会议", "拜访|会议", "拜访/alice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ordinary ? "ordinary " : "advanced ") + c.action);
        SessionFixture f(QStringLiteral("alice"), c.ordinary);
        f.exec("insert into rizhileibie (leibie, 用户) values ('拜访', 'alice'), ('会议', 'bob')");
        TFrmFLGL d(f.ctx);
        EXPECT_EQ(d.windowTitle(), u8("分类管理"));
        EXPECT_EQ(datasetColumn(d.ADOQuery1, "leibie"), u8(c.listed));
        const std::string action = c.action;
        if (action == "add") {
            d.btnAdd->click();
            d.edtName->setText(u8("新类"));
            d.btnSave->click();
            EXPECT_TRUE(d.edtName->text().isEmpty());
        } else if (action == "rename") {
            pick(d, c.target);
            d.btnEdit->click();
            d.edtName->setText(u8("新类"));
            d.btnSave->click();
            EXPECT_EQ(d.edtName->text(), u8("新类"));  // kept after a change
        } else {
            pick(d, c.target);
            // The fixture's messages answer the confirmation without any queued answers, and the
            // row is removed.
            d.btnDelete->click();
            EXPECT_EQ(f.messages(), QStringList(u8("删除提示|您确认要删除此分类吗？")));
        }
        EXPECT_EQ(categories(f), u8(c.after));
    }
}

TEST(WorkLogCategories, AddAlwaysReturnsToNewModeAndEditNeedsAStoredRow)
{
    SessionFixture f;
    f.exec("insert into rizhileibie (leibie, 用户) values ('拜访', 'alice'), ('会议', 'alice')");
    TFrmFLGL d(f.ctx);
    d.show();

    // "编辑" then "增加": the save fills the new row, with its owner, and
    // leaves the edited category alone.
    pick(d, "拜访");
    d.btnEdit->click();
    ASSERT_EQ(d.mode(), TFrmFLGL::Mode::Modify);
    d.btnAdd->click();
    EXPECT_EQ(d.mode(), TFrmFLGL::Mode::New);
    EXPECT_EQ(d.ADOQuery1.recordCount(), 3);
    d.edtName->setText(u8("培训"));
    d.btnSave->click();
    EXPECT_EQ(categories(f), u8("拜访/alice|会议/alice|培训/alice"));
    EXPECT_EQ(d.ADOQuery1.recordCount(), 3);

    // "编辑" on the empty row of "增加" does nothing; "删除" only drops that row.
    d.btnAdd->click();
    d.btnEdit->click();
    EXPECT_EQ(d.mode(), TFrmFLGL::Mode::New);
    d.btnDelete->click();
    EXPECT_TRUE(f.messages().isEmpty());
    EXPECT_EQ(d.ADOQuery1.recordCount(), 3);
    EXPECT_EQ(categories(f), u8("拜访/alice|会议/alice|培训/alice"));

    // A change rewrites the category "编辑" took, wherever the current row went.
    pick(d, "会议");
    d.btnEdit->click();
    pick(d, "拜访");
    d.edtName->setText(u8("例会"));
    d.btnSave->click();
    d.edtName->setText(u8("部门例会"));
    d.btnSave->click();
    EXPECT_EQ(categories(f), u8("拜访/alice|部门例会/alice|培训/alice"));

    // An empty name is refused.
    d.edtName->clear();
    // An empty name is refused with a message, and focus goes back to the name box.
    d.btnSave->click();
    EXPECT_EQ(f.messages(), QStringList(u8("提示|分类名称不能为空！")));
    EXPECT_EQ(d.focusWidget(), d.edtName);
}

TEST(WorkLogCategories, EditWithNothingListedDoesNothingAndDeleteSaysSo)
{
    SessionFixture f;
    TFrmFLGL d(f.ctx);
    // With no rows, Edit stays in New mode and Delete reports that there is nothing to delete; the
    // first save then inserts a category owned by the default session user.
    d.btnEdit->click();
    EXPECT_EQ(d.mode(), TFrmFLGL::Mode::New);
    d.btnDelete->click();
    EXPECT_EQ(f.messages(), QStringList(u8("删除提示|提示：暂时无记录可删除！")));
    d.edtName->setText(u8("第一类"));
    d.btnSave->click();
    EXPECT_EQ(categories(f), u8("第一类/alice"));
}

TEST(WorkLogCategories, ClosingTheDialogRebuildsTheLogsTreeAndList)
{
    LogFixture f;
    auto w = f.open();
    // The script runs in place of the dialog's modal loop. It sees only the session user's
    // categories, deletes one with a confirming answer, adds another and exits. Once it returns,
    // the log window rebuilds its tree and category combo, reloads the grid and puts focus on the
    // title.
    f.fake.modal.scripts.push_back([&f](QDialog &dlg) {
        auto &d = static_cast<TFrmFLGL &>(dlg);
        EXPECT_EQ(datasetColumn(d.ADOQuery1, "leibie"), u8("拜访|培训"));  // alice's own
        pick(d, "拜访");
        f.fake.messages.answers = {true};
        d.btnDelete->click();
        d.btnAdd->click();
        d.edtName->setText(u8("回访"));
        d.btnSave->click();
        d.btnExit->click();
        return dlg.result();
    });
    w->btnCategories->click();
    EXPECT_EQ(f.modalCount(), 1);
    // The deleted category's entries leave the tree but stay in the grid.
    EXPECT_EQ(tree(w->TreeView1), u8("会议[];培训[];回访[]"));
    EXPECT_EQ(items(w->entry->cbCategory), u8("会议|培训|回访"));
    EXPECT_EQ(datasetColumn(w->ADOQuery1, "biaoti"), u8("见张三|同名|孤儿"));
    EXPECT_EQ(w->focusWidget(), w->entry->edtTitle);
}

// ---------------------------------------------------------------- clauses

TEST(Clauses, AFrameWhoseKeywordBoxKeepsItsPromptAndOnlyExitActs)
{
    SessionFixture f;
    // The frame is allocated with new and deletes itself on close. The QPointer turns null once it
    // is deleted, which lets the test check that Exit really closes it. Waiting for activation
    // makes the focus changes below deliver the focus-out events the keyword box reacts to.
    auto *w = new TFrmBXTK(f.ctx);
    QPointer<TFrmBXTK> alive(w);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_EQ(w->windowTitle(), u8("保险条款管理"));
    EXPECT_EQ(tree(w->TreeView1), u8("所有条款[个贷条款,车险条款]"));
    EXPECT_EQ(w->entry->cbWeather->currentText(), u8("晴天"));
    EXPECT_EQ(w->entry->cbCategory->count(), 0);
    EXPECT_EQ(w->edtKeyword->text(), u8("请输入关键字"));

    // Emptied and left: the prompt comes back as the box's text.
    w->edtKeyword->setFocus();
    w->edtKeyword->clear();
    w->entry->edtTitle->setFocus();
    EXPECT_EQ(w->edtKeyword->text(), u8("请输入关键字"));
    // A keyword typed stays.
    w->edtKeyword->setFocus();
    w->edtKeyword->setText(u8("车损"));
    w->entry->edtTitle->setFocus();
    EXPECT_EQ(w->edtKeyword->text(), u8("车损"));

    // None of these buttons may call any service or close the frame.
    for (QToolButton *b : {w->btnNew, w->btnSave, w->btnModify, w->btnDelete, w->btnCategories, w->btnSearch,
                           w->btnPrint})
        b->click();
    EXPECT_TRUE(f.fake.log.empty());
    EXPECT_TRUE(w->isVisible());
    w->btnExit->click();
    // Deletion on close is deferred, so QTRY_VERIFY keeps the event loop running until it happens.
    QTRY_VERIFY(alive.isNull());
}

TEST(WorkLog, TabGoesFromTheToolBarThroughTreeAndGridToTheEntryAndItsFormatting)
{
    LogFixture f;
    auto w = f.open();
    QStringList order;
    QWidget *at = w->btnNew;
    // Walks the focus chain once around from btnNew. It keeps only widgets that take tab focus,
    // are visible in the window, and have a name that does not start with Qt's internal "qt_"
    // prefix, which gives the order Tab moves through.
    do {
        if (at->focusPolicy() & Qt::TabFocus && at->isVisibleTo(w.get()) && !at->objectName().isEmpty()
            && !at->objectName().startsWith(QLatin1String("qt_")))
            order << at->objectName();
        at = at->nextInFocusChain();
    } while (at != w->btnNew);
    EXPECT_EQ(order.join(QLatin1Char(',')),
              QStringLiteral("btnNew,btnSave,btnAll,btnCategories,btnSearch,btnPrint,btnExit,TreeView1,dxDBGrid1,"
                             "dtpDate,dtpTime,cbMood,cbWeather,edtTitle,cbCategory,memContent,cbFont,cbSize,btnCut,"
                             "btnCopy,btnPaste,btnUndo,btnBold,btnItalic,btnUnderline,cbColor,btnExtra1,btnExtra2,"
                             "btnExtra3,btnExtra4,btnExtra5"));
}
