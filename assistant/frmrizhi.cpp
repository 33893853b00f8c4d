/*
 * Runs the work-log window. ADOQuery1 feeds the grid, while the tree and the "所属分类：" list are read
 * with separate queries, and the edit area below the grid holds one entry. Selecting a grid row
 * loads that entry and switches mode_ to Modify, with its id kept in selectedId_; "新建", a save and
 * a delete each return the window to New. A save writes through its own dataset, either appending
 * or re-reading the row by selectedId_, and then RebuildTree reloads the tree, the category list
 * and the grid together. The first non-spontaneous show calls FormShow, which does the first load.
 */
#include "frmrizhi.h"

#include "artwork.h"
#include "criteria.h"
#include "datagrid.h"
#include "fields.h"
#include "frmflgl.h"
#include "journalparts.h"
#include "lookup.h"

#include <QAction>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tolvaris {

namespace {

const QString kLogTable = QStringLiteral("rizhi");
const QString kCategoryTable = QStringLiteral("rizhileibie");
const QString kDeleteTitle = QStringLiteral("删除提示");
// Each tree item stores one of these under kNodeKindRole, so TreeClick can tell entry titles from
// category nodes.
enum NodeKind { CategoryNode = 1, EntryNode = 2 };
constexpr int kNodeKindRole = Qt::UserRole;

} // namespace

TFrmRiZhi::TFrmRiZhi(const Context &ctx, QWidget *parent) : ListWindow(ctx, parent), ADOQuery1(QStringLiteral("ADOQuery1"))
{
    setObjectName(QStringLiteral("TFrmRiZhi"));
    setWindowTitle(QStringLiteral("工作日志"));
    ADOQuery1.setConnection(&ctx_.db());
    // The statement is only set here. The query is first opened by RebuildTree, called from
    // FormShow.
    ADOQuery1.setStatement(openingStatement());

    btnNew = addToolButton(
        {QStringLiteral("btnNew"), QStringLiteral("新建"), QStringLiteral("新"), QColor(0x3a, 0x7d, 0x44)},
        [this] { btnNewClick(); });
    btnSave = addToolButton(
        {QStringLiteral("btnSave"), QStringLiteral("保存"), QStringLiteral("存"), QColor(0x1f, 0x4e, 0x79)},
        [this] { btnSaveClick(); });
    btnAll = addToolButton({QStringLiteral("btnAll"), QStringLiteral("所有日志信息"), QStringLiteral("全"),
                            QColor(0x7a, 0x5c, 0x1e)},
                           [this] { btnAllClick(); });
    btnCategories = addToolButton({QStringLiteral("btnCategories"), QStringLiteral("分类管理"), QStringLiteral("类"),
                                   QColor(0x2e, 0x7d, 0x6b)},
                                  [this] { btnCategoriesClick(); });
    addSeparator();
    btnSearch = addToolButton(
        {QStringLiteral("btnSearch"), QStringLiteral("搜索"), QStringLiteral("搜"), QColor(0x55, 0x55, 0x88)});
    btnPrint = addToolButton(
        {QStringLiteral("btnPrint"), QStringLiteral("打印"), QStringLiteral("印"), QColor(0x55, 0x55, 0x88)});
    addSeparator();
    btnExit = addToolButton(
        {QStringLiteral("btnExit"), QStringLiteral("退出"), QStringLiteral("退"), QColor(0x6b, 0x6b, 0x6b)},
        [this] { closeWindow(); });
    // The content box keeps Tab for itself: the keyboard saves from anywhere.
    auto *save = new QAction(this);
    save->setObjectName(QStringLiteral("actSave"));
    save->setShortcut(QKeySequence::Save);
    // Ctrl+S (QKeySequence::Save) fires while the focus is anywhere inside this window, the
    // content box included, and goes through run like the buttons.
    save->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(save, &QAction::triggered, this, [this] { run([this] { btnSaveClick(); }); });
    addAction(save);

    // Left: the category tree under its heading.
    auto *treePanel = new QWidget(this);
    treePanel->setObjectName(QStringLiteral("pnlTree"));
    auto *treeLayout = new QVBoxLayout(treePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    auto *heading = new QLabel(QStringLiteral("日志分类"), treePanel);
    heading->setObjectName(QStringLiteral("lblTree"));
    heading->setContentsMargins(6, 4, 6, 4);
    TreeView1 = new QTreeWidget(treePanel);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    treeLayout->addWidget(heading);
    treeLayout->addWidget(TreeView1, 1);
    // Clicks on the tree go through run, and TreeClick itself ignores category nodes.
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { run([this, item] { TreeClick(item); }); });

    // The grid of entries and its pop-up menu.
    dxDBGrid1 = addPage({.objectName = QStringLiteral("dxDBGrid1"),
                         .dataset = &ADOQuery1,
                         .columns = {
                             {.field = QStringLiteral("RecID"), .caption = QStringLiteral("序号")},
                             {.field = QStringLiteral("riqi"), .caption = QStringLiteral("日期")},
                             {.field = QStringLiteral("shijian"), .caption = QStringLiteral("时间")},
                             {.field = QStringLiteral("biaoti"), .caption = QStringLiteral("标题")},
                             {.field = QStringLiteral("neirong"), .caption = QStringLiteral("内容")},
                         }});
    // "修改" loads the grid's current row the same way a click does, and "删除" goes to
    // mnuDeleteClick.
    PopupMenu1 = setPopupMenu(0, QStringLiteral("PopupMenu1"),
                              {{QStringLiteral("mnuNew"), QStringLiteral("新建")},
                               {QStringLiteral("mnuModify"), QStringLiteral("修改"),
                                [this] { SelectEntry(ADOQuery1.currentRow()); }},
                               {QStringLiteral("mnuDelete"), QStringLiteral("删除"), [this] { mnuDeleteClick(); }},
                               {QStringLiteral("mnuExport"), QStringLiteral("导出")},
                               {QStringLiteral("mnuImport"), QStringLiteral("导入")},
                               {QStringLiteral("mnuPrint"), QStringLiteral("打印")}});
    // Tab leaves the grid for the entry instead of walking its cells.
    dxDBGrid1->setTabKeyNavigation(false);
    connect(dxDBGrid1, &DataGrid::clicked, this, [this](const QModelIndex &index) {
        // The view row is translated to a dataset row before SelectEntry moves the query to it.
        const int row = dxDBGrid1->gridModel()->datasetRow(index.row());
        run([this, row] { SelectEntry(row); });
    });

    // Below the grid: the formatting bar and the edit area.
    auto *editPanel = new QWidget(this);
    editPanel->setObjectName(QStringLiteral("pnlEdit"));
    auto *editLayout = new QVBoxLayout(editPanel);
    editLayout->setContentsMargins(0, 0, 0, 0);
    editLayout->setSpacing(0);
    formatBar = new FormatBar(editPanel);
    entry = new EntryArea(editPanel);
    editLayout->addWidget(formatBar);
    editLayout->addWidget(entry, 1);
    // From here on, the bar's font, size, colour, undo, italic and underline controls act on the
    // content box.
    formatBar->attach(entry->memContent);
    // The moods are filled before any entry is shown, since SelectEntry picks cbMood by index.
    entry->fillMoods();
    // A fresh window proposes the clock's current date and time for a new entry.
    entry->dtpDate->setDate(ctx_.clock().today());
    entry->dtpTime->setTime(ctx_.clock().now().time());
    // Choosing a weather or a font goes on to the title.
    for (QComboBox *box : {entry->cbWeather, static_cast<QComboBox *>(formatBar->cbFont)})
        connect(box, &QComboBox::activated, entry->edtTitle, [this] { entry->edtTitle->setFocus(); });

    // The grid (the frame's page stack) above the edit area, the tree beside both.
    auto *right = new QSplitter(Qt::Vertical, this);
    right->setObjectName(QStringLiteral("splitRight"));
    right->addWidget(stack());
    right->addWidget(editPanel);
    right->setStretchFactor(0, 1);
    right->setStretchFactor(1, 1);
    auto *body = new QSplitter(Qt::Horizontal, this);
    body->setObjectName(QStringLiteral("splitBody"));
    body->addWidget(treePanel);
    body->addWidget(right);
    body->setStretchFactor(1, 1);
    // The width starts split 200 : 800 between the tree and the right side, and only the right
    // side grows with the window.
    body->setSizes({200, 800});
    setPanel(body);

    // Tab: the tool bar, the tree, the grid, the entry, then its formatting.
    QList<QWidget *> order = {btnNew, btnSave, btnAll, btnCategories, btnSearch, btnPrint, btnExit, TreeView1, dxDBGrid1};
    // The entry area and the bar supply their own lists, so the chain runs on from the grid
    // through dtpDate … memContent, then cbFont … cbColor and the five extra buttons.
    order += entry->tabOrder();
    order += formatBar->tabOrder();
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    // These title and text pairs are used by the base class's deleteCurrent, which mnuDeleteClick
    // calls.
    deleteRules.whenEmpty = {kDeleteTitle, QStringLiteral("提示：暂时无记录可删除！")};
    deleteRules.question = {kDeleteTitle, QStringLiteral("您确认要删除此日志记录吗？")};
    resize(1000, 640);
}

TFrmRiZhi::~TFrmRiZhi()
{
    // The grid lets go of the window's query before the window goes.
    dxDBGrid1->bind(nullptr);
}

Statement TFrmRiZhi::openingStatement() const
{
    // The grid's default query: all of rizhi, narrowed by rights for the user in ctx_. It is used
    // at start, after every rebuild and by "所有日志信息".
    return Select::spelled(QStringLiteral("select * from rizhi")).rights(*ctx_.state).statement();
}

void TFrmRiZhi::showEvent(QShowEvent *e)
{
    ListWindow::showEvent(e);
    // shown_ limits FormShow to the first show. A spontaneous show, one coming from the window
    // system, does not trigger it.
    if (!shown_ && !e->spontaneous()) run([this] { FormShow(); });
}

void TFrmRiZhi::FormShow()
{
    // shown_ is set before the loads, so a RebuildTree that fails is not retried on the next show.
    shown_ = true;
    mode_ = Mode::New;
    RebuildTree();
    entry->edtTitle->setFocus();
}

void TFrmRiZhi::RebuildTree()
{
    Connection &db = ctx_.db();
    // The tree is emptied first, so repeated rebuilds do not duplicate nodes.
    TreeView1->clear();
    // Every user's categories; under each, the entries this user may see.
    const QStringList categories = columnValues(db, Select(kCategoryTable).statement(), QStringLiteral("leibie"));
    const QIcon folder = artwork::glyphIcon(QStringLiteral("类"), QColor(0x2e, 0x7d, 0x6b));
    const QIcon page = artwork::glyphIcon(QStringLiteral("记"), QColor(0x1f, 0x4e, 0x79));
    // One more select runs per category: with 3 categories the tree costs 4 selects before the
    // grid is reopened.
    for (const QString &category : categories) {
        auto *node = new QTreeWidgetItem(TreeView1, {category});
        node->setIcon(0, folder);
        node->setData(0, kNodeKindRole, int(CategoryNode));
        const Statement entries = Select(kLogTable)
                                      .where(QStringLiteral("leibie"), Match::Equals, category)
                                      .rights(*ctx_.state)
                                      .statement();
        // Each title becomes a child marked EntryNode. Different entries may repeat a title.
        for (const QString &title : columnValues(db, entries, QStringLiteral("biaoti"))) {
            auto *child = new QTreeWidgetItem(node, {title});
            child->setIcon(0, page);
            child->setData(0, kNodeKindRole, int(EntryNode));
        }
    }
    TreeView1->expandAll();

    QComboBox *box = entry->cbCategory;
    box->clear();
    box->addItems(categories);
    // With no categories the box has no current item, and a save then writes an empty leibie.
    box->setCurrentIndex(categories.isEmpty() ? -1 : 0);

    // Reopening the grid here drops any filter set by TreeClick.
    ADOQuery1.reopen(openingStatement());
}

void TFrmRiZhi::TreeClick(QTreeWidgetItem *item)
{
    // A click with no item, or on a category node, does nothing.
    if (!item || item->data(0, kNodeKindRole).toInt() != EntryNode) return;
    // The grid is filtered by title, so every entry the user may see with that title is listed,
    // whatever its category.
    ADOQuery1.reopen(Select(kLogTable)
                         .where(QStringLiteral("biaoti"), Match::Equals, item->text(0))
                         .rights(*ctx_.state)
                         .statement());
}

void TFrmRiZhi::btnAllClick() { ADOQuery1.reopen(openingStatement()); }

void TFrmRiZhi::btnNewClick()
{
    // The appended row only marks a new entry in the grid. btnSaveClick writes through its own
    // dataset, and its RebuildTree reopens the grid without this row.
    ADOQuery1.append();
    // Whatever the mode, the next save writes a new entry.
    mode_ = Mode::New;
    selectedId_ = QVariant();
    entry->edtTitle->setFocus();
}

void TFrmRiZhi::SelectEntry(int datasetRow)
{
    Dataset &q = ADOQuery1;
    // A closed or empty query, or a row that moveTo rejects, leaves the edit area and mode_ as
    // they are.
    if (!q.isActive() || q.recordCount() == 0 || !q.moveTo(datasetRow)) return;
    const QVariant id = q.value(QStringLiteral("id"));
    if (id.isNull()) return;  // the empty row of "新建": nothing stored to change
    mode_ = Mode::Modify;
    selectedId_ = id;
    entry->dtpDate->setDate(QDate::fromString(q.text(QStringLiteral("riqi")), kDateFormat));
    // The time is read with kTimeFormat, the format btnSaveClick writes it in. An unreadable time
    // leaves the time box as it was.
    const QTime time = QTime::fromString(q.text(QStringLiteral("shijian")), kTimeFormat);
    if (time.isValid()) entry->dtpTime->setTime(time);
    // Mood and weather are stored as item indices: xinqing as a number and tianqi as its text, so
    // for example "雨天" is index 2 and is saved as "2".
    entry->cbMood->setCurrentIndex(int(q.value(QStringLiteral("xinqing")).toLongLong()));
    entry->cbWeather->setCurrentIndex(q.text(QStringLiteral("tianqi")).toInt());
    entry->edtTitle->setText(q.text(QStringLiteral("biaoti")));
    entry->memContent->setPlainText(q.text(QStringLiteral("neirong")));
    // findText gives -1 for a category that is no longer in the list, which leaves the box with no
    // current item.
    entry->cbCategory->setCurrentIndex(entry->cbCategory->findText(q.text(QStringLiteral("leibie"))));
}

void TFrmRiZhi::btnSaveClick()
{
    QLineEdit *title = entry->edtTitle;
    // The save is refused only when both title and content are empty; either one alone is enough.
    if (title->text().isEmpty() && entry->memContent->toPlainText().isEmpty()) {
        ctx_.messages().information(this, QStringLiteral("保存提示"), QStringLiteral("提示：日志标题和内容不能为空！"));
        title->setFocus();
        return;
    }
    // A new entry is appended; a changed one is the entry that was selected,
    // found by its id even when the grid has been reloaded since.
    Dataset q(QStringLiteral("ADOQuery2"), Select(kLogTable).statement());
    q.setConnection(&ctx_.db());
    if (mode_ == Mode::Modify) {
        // The entry is re-read by selectedId_, which survives reloads of the grid. If a delete has
        // removed it, recordCount is 0 and the DbError stops the save before anything is written.
        q.reopen(Select(kLogTable).where(QStringLiteral("id"), Match::Equals, selectedId_.toString()).statement());
        if (q.recordCount() == 0) throw DbError(QStringLiteral("该日志记录已被删除，无法保存。"));
        q.edit();
    } else {
        q.append();
    }
    q.setText(QStringLiteral("riqi"), entry->dtpDate->dateText());
    q.setText(QStringLiteral("shijian"), entry->dtpTime->time().toString(kTimeFormat));
    // Only the boxes' indices are stored; the order of moodTexts and weatherTexts decides what
    // they mean when read back.
    q.setValue(QStringLiteral("xinqing"), qint64(entry->cbMood->currentIndex()));
    q.setText(QStringLiteral("tianqi"), QString::number(entry->cbWeather->currentIndex()));
    q.setText(QStringLiteral("biaoti"), title->text());
    q.setText(QStringLiteral("neirong"), entry->memContent->toPlainText());
    q.setText(QStringLiteral("leibie"), entry->cbCategory->currentText());
    // A changed entry stays its writer's: an advanced user's save must not
    // hide it from the ordinary user who wrote it.
    if (mode_ == Mode::New) q.setText(QStringLiteral("用户"), ctx_.state->CurrentUser);
    q.post();

    // After the post, the tree, the category list and the grid are reloaded, and mood and weather
    // go back to their first items. Date and time keep their values.
    RebuildTree();
    entry->cbMood->setCurrentIndex(0);
    entry->cbWeather->setCurrentIndex(0);
    clearAfterWrite();
}

void TFrmRiZhi::mnuDeleteClick()
{
    // When deleteCurrent returns false, nothing else is reset.
    if (!deleteCurrent()) return;
    RebuildTree();
    const QDateTime now = ctx_.clock().now();
    // After a delete, date and time return to now, ready for a new entry.
    entry->dtpDate->setDate(now.date());
    entry->dtpTime->setTime(now.time());
    clearAfterWrite();
}

void TFrmRiZhi::clearAfterWrite()
{
    entry->edtTitle->clear();
    entry->memContent->clear();
    entry->edtTitle->setFocus();
    // Back in new mode, so the next save appends.
    mode_ = Mode::New;
    selectedId_ = QVariant();
}

void TFrmRiZhi::btnCategoriesClick()
{
    {
        // The inner scope destroys the dialog, whose destructor unbinds its grid, before the tree
        // is rebuilt with the categories it may have added, renamed or removed.
        TFrmFLGL dialog(ctx_, this);
        ctx_.modal().run(dialog);
    }
    RebuildTree();
    entry->edtTitle->setFocus();
}

} // namespace tolvaris
