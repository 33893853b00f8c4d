#pragma once
// The frame every list window shares: a tool bar of captioned picture buttons
// (some with a drop-down menu), an optional panel of search or filter fields,
// and a stack of grids of which one is on view (one per policy kind, or a
// single grid), each with its pop-up menu whose items may carry shortcuts.
// The commands every list has are built here once: export the grid on view,
// delete its current row, open it for modification, reload under the
// progress window. A window declares what differs (texts, rules, columns)
// and wires its own commands.
#include "context.h"
#include "datagrid.h"

#include <QColor>
#include <QKeySequence>
#include <QWidget>
#include <functional>
#include <vector>

class QMenu;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace tolvaris {

// A tool-bar button and its picture: a glyph on a badge of `color`.
struct ToolButtonDef {
    QString objectName;
    QString caption;
    QString glyph;
    QColor color;
    QString hint = {};  // "" shows the caption
};

// An item of a drop-down or pop-up menu. An empty text is a separator; an
// item with children opens a sub-menu.
struct MenuItem {
    QString objectName;
    QString text;
    std::function<void()> action = {};  // none: the item does nothing
    QKeySequence shortcut = {};
    std::vector<MenuItem> children = {};
};
inline MenuItem menuSeparator() { return {}; }

// One grid of the stack, as plain data: a table of policy kinds can
// produce these.
struct GridPage {
    QString objectName;         // of the grid
    Dataset *dataset = nullptr;
    QList<GridColumn> columns;
    QString kind = {};          // the policy kind it shows; "" in a single-grid window
    QString exportStem = {};    // the proposed export file name before ".xlsx"; "" for today's date
};

// A message with the information icon; an empty text means none.
struct Notice {
    QString title;
    QString text;
    bool isSet() const { return !text.isEmpty(); }
};

// What "删除" checks, in this order, before it deletes the current row.
struct DeleteRules {
    Notice whenEmpty;                                     // no row; none: nothing happens
    Notice notAllowed;                                    // to an ordinary user; none: anyone may delete
    std::function<Notice(const Dataset &)> refusal = {};  // the row must stay (a locked customer)
    Notice question;                                      // OK deletes; none: deletes without asking
    // The row the question is about, as a line after its text, so the user
    // sees which row goes; none: the question as it stands.
    std::function<QString(const Dataset &)> naming = {};
};

// A question followed by the line that names the row it is about.
QString questionNaming(const QString &question, const QString &naming);

struct ExportRules {
    Notice whenEmpty;  // none: an empty grid writes its captions only
    QString dialogTitle = QStringLiteral("导出Excel表");
    QString folder;    // where the save dialog starts; "" for where a workbook was last saved
};

struct ProgressTexts {
    QString title = QStringLiteral("数据生成");
    QString tip = QStringLiteral("保单列表信息生成中，请稍候。。。");
};

class ListWindow : public QWidget {
    Q_OBJECT
public:
    explicit ListWindow(const Context &ctx, QWidget *parent = nullptr);
    ~ListWindow() override;

    // ---- tool bar, panel
    QToolBar *toolBar() const { return toolBar_; }
    // The style of buttons added from now on (captions beside or under the pictures).
    void setToolButtonStyle(Qt::ToolButtonStyle style) { buttonStyle_ = style; }
    QToolButton *addToolButton(const ToolButtonDef &def, std::function<void()> action = {});
    // A button that opens a menu of `items`; the menu is named objectName + "Menu".
    QToolButton *addDropDownButton(const ToolButtonDef &def, const std::vector<MenuItem> &items);
    void addSeparator();
    // The panel between the tool bar and the grids (search or filter fields).
    void setPanel(QWidget *panel);

    // ---- grids
    // Adds a grid bound to the page's dataset; the first page is on view.
    DataGrid *addPage(const GridPage &page);
    void addPages(const std::vector<GridPage> &pages);
    int pageCount() const { return int(pages_.size()); }
    const GridPage &page(int i) const { return pages_[size_t(i)].page; }
    DataGrid *grid(int i) const { return pages_[size_t(i)].grid; }
    int pageOf(const QString &kind) const;  // -1 when no page shows that kind
    int currentPage() const;
    void showPage(int i);
    QStackedWidget *stack() const { return stack_; }
    // The right-click menu of grid i. Items with a shortcut also act on it
    // while the grid has the focus.
    QMenu *setPopupMenu(int i, const QString &objectName, const std::vector<MenuItem> &items);

    // ---- the shared commands; on the page on view when i is -1
    // "数据为空" check, save dialog, the grid's rows with its visible columns;
    // a failed write is reported.
    void exportPage(int i = -1);
    // Empty → rights → refusal → confirmation; deletes the row that was
    // current when the command started. True when a row was deleted.
    bool deleteCurrent(int i = -1);
    // Calls `open` with the dataset when it has a current row; otherwise does
    // nothing. True when it was called.
    bool modifyCurrent(const std::function<void(Dataset &)> &open, int i = -1);
    // Runs `load` under the progress window (progressTexts).
    void reload(const std::function<void()> &load);
    // Reloads the page's dataset with the statement it holds.
    void refresh(int i = -1);
    // Closes the window, or its frame inside the main window.
    void closeWindow();

    // Runs a command of the window. A refused value or a database error is
    // shown to the user (title "提示") and goes no further.
    void run(const std::function<void()> &command);

    DeleteRules deleteRules;
    ExportRules exportRules;
    ProgressTexts progressTexts;

protected:
    Context ctx_;

private:
    struct Page {
        GridPage page;
        DataGrid *grid;
    };
    QMenu *buildMenu(QMenu *menu, const std::vector<MenuItem> &items, QWidget *shortcutTarget);
    int resolve(int i) const;
    void notify(const Notice &n);

    QToolBar *toolBar_;
    QVBoxLayout *layout_;
    QStackedWidget *stack_;
    QWidget *panel_ = nullptr;
    std::vector<Page> pages_;
    Qt::ToolButtonStyle buttonStyle_ = Qt::ToolButtonTextBesideIcon;
};

} // namespace tolvaris
