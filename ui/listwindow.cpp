/*
 * Builds the shared frame of a list window and its common commands. The constructor puts a tool
 * bar, an optional panel and a stack of grids into one vertical layout. addPage appends each grid
 * to both the stack and pages_, so one index names the same page in both. Button clicks and menu
 * items send their actions through run(), which hands them to runGuarded. The shared commands take
 * a page index, where -1 means the page on view, and read the public deleteRules, exportRules and
 * progressTexts at the moment they run.
 */
#include "listwindow.h"

#include "artwork.h"
#include "export.h"
#include "guard.h"
#include "progress.h"
#include "toolbar.h"
#include "values.h"

#include <QDir>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvaris {

namespace {

const QString kNoticeTitle = QStringLiteral("提示");

bool hasCurrentRow(const Dataset *ds)
{
    // A usable current row needs an active, non-empty dataset and a non-negative current row; a
    // null pointer counts as no row.
    return ds && ds->isActive() && ds->recordCount() > 0 && ds->currentRow() >= 0;
}

// The key of the current row: a confirmation may let the current row move,
// and the command still acts on the row it started on.
QVariant currentKey(const Dataset &ds)
{
    const TableDef *t = ds.table();
    // Without a table definition, or when the key column is absent from the dataset, the key is a
    // null QVariant, which backToKey accepts as matching the current row.
    const int c = t ? ds.columnIndex(t->key().name) : -1;
    return c >= 0 ? ds.cell(ds.currentRow(), c) : QVariant();
}

// Makes the row with `key` current again; false when it is gone.
bool backToKey(Dataset &ds, const QVariant &key)
{
    // False when no current row remains, so deleteCurrent then deletes nothing.
    if (!hasCurrentRow(&ds)) return false;
    const TableDef *t = ds.table();
    const int c = t ? ds.columnIndex(t->key().name) : -1;
    // A row without a key (not yet stored) can only be the current one.
    if (c < 0 || key.isNull()) return true;
    // If the row is still current, nothing moves; otherwise the first row holding the key is made
    // current and moveTo's result decides.
    if (ds.cell(ds.currentRow(), c) == key) return true;
    for (int r = 0; r < ds.recordCount(); ++r)
        if (ds.cell(r, c) == key) return ds.moveTo(r);
    return false;
}

} // namespace

ListWindow::ListWindow(const Context &ctx, QWidget *parent)
    : QWidget(parent), ctx_(ctx), toolBar_(new QToolBar(this)), layout_(new QVBoxLayout(this)),
      stack_(new QStackedWidget(this))
{
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar_->setMovable(false);
    toolBar_->setIconSize(QSize(20, 20));
    stack_->setObjectName(QStringLiteral("gridStack"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(toolBar_);
    // Stretch 1 gives the grids all the height the tool bar and panel leave; the panel is later
    // inserted at index 1, between the two.
    layout_->addWidget(stack_, 1);
}

ListWindow::~ListWindow() = default;

// ------------------------------------------------------------ tool bar

QToolButton *ListWindow::addToolButton(const ToolButtonDef &def, std::function<void()> action)
{
    QToolButton *b = tolvaris::addToolButton(toolBar_, def.objectName, def.caption,
                                             artwork::glyphIcon(def.glyph, def.color), buttonStyle_, def.hint);
    // Without an action the button gets no click connection, as for drop-down buttons. With one,
    // the click goes through run(), so a throw is reported.
    if (action) connect(b, &QToolButton::clicked, this, [this, action = std::move(action)] { run(action); });
    return b;
}

QToolButton *ListWindow::addDropDownButton(const ToolButtonDef &def, const std::vector<MenuItem> &items)
{
    QToolButton *b = addToolButton(def);
    auto *menu = new QMenu(b);
    menu->setObjectName(def.objectName + QStringLiteral("Menu"));
    buildMenu(menu, items, nullptr);
    b->setMenu(menu);
    // InstantPopup opens the menu on any press, and the button itself has no click action.
    b->setPopupMode(QToolButton::InstantPopup);
    return b;
}

void ListWindow::addSeparator() { toolBar_->addSeparator(); }

void ListWindow::setPanel(QWidget *panel)
{
    // The old panel leaves the layout at once but is deleted later from the event loop; passing
    // nullptr just removes it.
    if (panel_) {
        layout_->removeWidget(panel_);
        panel_->deleteLater();
    }
    panel_ = panel;
    if (panel) layout_->insertWidget(1, panel);
}

QMenu *ListWindow::buildMenu(QMenu *menu, const std::vector<MenuItem> &items, QWidget *shortcutTarget)
{
    for (const MenuItem &item : items) {
        if (item.text.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        // An item with children becomes a sub-menu whose menu action is named objectName +
        // "Action"; its own action and shortcut are ignored.
        if (!item.children.empty()) {
            QMenu *sub = menu->addMenu(item.text);
            sub->setObjectName(item.objectName);
            sub->menuAction()->setObjectName(item.objectName + QStringLiteral("Action"));
            buildMenu(sub, item.children, shortcutTarget);
            continue;
        }
        QAction *a = menu->addAction(item.text);
        a->setObjectName(item.objectName);
        if (!item.shortcut.isEmpty()) {
            a->setShortcut(item.shortcut);
            a->setShortcutVisibleInContextMenu(true);
            if (shortcutTarget) {
                // The menu is not on screen when the keys are pressed: the
                // grid carries the action too.
                a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
                shortcutTarget->addAction(a);
            }
        }
        // The action goes through run(), so an exception is reported instead of passing into Qt's
        // signal code.
        if (item.action) connect(a, &QAction::triggered, this, [this, action = item.action] { run(action); });
    }
    return menu;
}

// --------------------------------------------------------------- grids

DataGrid *ListWindow::addPage(const GridPage &page)
{
    // The first widget added to an empty QStackedWidget becomes its current one, which is why the
    // first page is on view.
    auto *g = new DataGrid(stack_);
    g->setObjectName(page.objectName);
    g->bind(page.dataset, page.columns);
    connect(g, &DataGrid::databaseError, this,
            [this](const QString &message) { ctx_.messages().error(this, kNoticeTitle, message); });
    stack_->addWidget(g);
    pages_.push_back({page, g});
    return g;
}

void ListWindow::addPages(const std::vector<GridPage> &pages)
{
    for (const GridPage &p : pages) addPage(p);
}

int ListWindow::pageOf(const QString &kind) const
{
    // The first page with that kind wins; in a single-grid window the kind is "", so pageOf("")
    // gives 0.
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].page.kind == kind) return int(i);
    return -1;
}

int ListWindow::currentPage() const { return stack_->currentIndex(); }

void ListWindow::showPage(int i) { stack_->setCurrentIndex(i); }

QMenu *ListWindow::setPopupMenu(int i, const QString &objectName, const std::vector<MenuItem> &items)
{
    // grid(i) is not range-checked, so i must be an existing page. The menu is owned by the
    // window, not by the grid.
    DataGrid *g = grid(i);
    auto *menu = new QMenu(this);
    menu->setObjectName(objectName);
    buildMenu(menu, items, g);
    g->setPopupMenu(menu);
    return menu;
}

// With an empty stack currentPage() is -1, so callers still check for i < 0 after resolving.
int ListWindow::resolve(int i) const { return i < 0 ? currentPage() : i; }

// ------------------------------------------------------------ commands

void ListWindow::notify(const Notice &n)
{
    if (n.isSet()) ctx_.messages().information(this, n.title, n.text);
}

void ListWindow::exportPage(int i)
{
    i = resolve(i);
    if (i < 0) return;
    const Page &p = pages_[size_t(i)];
    // The empty check applies only when whenEmpty has text, and a page without a dataset counts as
    // empty; otherwise an empty grid still goes to the dialog.
    if (exportRules.whenEmpty.isSet() && (!p.page.dataset || p.page.dataset->recordCount() == 0)) {
        notify(exportRules.whenEmpty);
        return;
    }
    const QString stem =
        p.page.exportStem.isEmpty() ? ctx_.clock().today().toString(kDateFormat) : p.page.exportStem;
    // A bare name: the dialog starts where a workbook was last saved.
    QString proposed = stem + QStringLiteral(".xlsx");
    if (!exportRules.folder.isEmpty()) proposed = QDir(exportRules.folder).filePath(proposed);
    const QString path = ctx_.files().saveFile(this, exportRules.dialogTitle, QStringLiteral("Excel文件(*.xlsx)"),
                                               proposed, QStringLiteral("xlsx"));
    // An empty path means no file was chosen; a non-empty string from the export is its error
    // text.
    if (path.isEmpty()) return;
    const QString failure = exportGridToXlsx(*p.grid, path);
    if (!failure.isEmpty()) ctx_.messages().error(this, kNoticeTitle, failure);
}

bool ListWindow::deleteCurrent(int i)
{
    i = resolve(i);
    Dataset *ds = i < 0 ? nullptr : page(i).dataset;
    if (!hasCurrentRow(ds)) {
        notify(deleteRules.whenEmpty);
        return false;
    }
    // Checked only when notAllowed has text, and it refuses only ordinary users.
    if (deleteRules.notAllowed.isSet() && ctx_.state->IsOrdinaryUser) {
        notify(deleteRules.notAllowed);
        return false;
    }
    const QVariant key = currentKey(*ds);
    if (deleteRules.refusal) {
        const Notice refused = deleteRules.refusal(*ds);
        if (refused.isSet()) {
            notify(refused);
            return false;
        }
    }
    if (deleteRules.question.isSet()) {
        QString text = deleteRules.question.text;
        if (deleteRules.naming) text = questionNaming(text, deleteRules.naming(*ds));
        // Cancelling the question returns false and leaves the row alone.
        if (!ctx_.messages().question(this, deleteRules.question.title, text)) return false;
    }
    // If the starting row can no longer be found, nothing is deleted and false is returned.
    if (!backToKey(*ds, key)) return false;
    ds->remove();
    return true;
}

bool ListWindow::modifyCurrent(const std::function<void(Dataset &)> &open, int i)
{
    i = resolve(i);
    Dataset *ds = i < 0 ? nullptr : page(i).dataset;
    // open is never called without a current row, so it may rely on one.
    if (!hasCurrentRow(ds)) return false;
    open(*ds);
    return true;
}

QString questionNaming(const QString &question, const QString &naming)
{
    // Example: question "A" and naming "B" give "A\r\rB", with two carriage returns between them.
    return question + QStringLiteral("\r\r") + naming;
}

void ListWindow::reload(const std::function<void()> &load)
{
    ProgressGuard progress(1, progressTexts.title, progressTexts.tip);
    // The only step is set before load runs, so the bar shows full for the whole load instead of
    // advancing.
    progress.setPosition(1);
    load();
}

void ListWindow::refresh(int i)
{
    i = resolve(i);
    if (i < 0 || !page(i).dataset) return;
    Dataset &ds = *page(i).dataset;
    // The dataset is reopened with the statement it already holds, so it runs the same query
    // again.
    reload([&ds] { ds.reopen(ds.statement()); });
}

void ListWindow::closeWindow()
{
    // Inside the main window the frame is what closes (and destroys both).
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) sub->close();
    else window()->close();
}

void ListWindow::run(const std::function<void()> &command)
{
    // The window is the parent of any error message; runGuarded's result is dropped.
    runGuarded(ctx_.messages(), this, command);
}

} // namespace tolvaris
