#pragma once
// "工作日志": the agent's work log, a child window of the main window. A tree
// of categories with their entries' titles beside a grid of entries, and the
// edit area in which an entry is written or changed. Entries live in rizhi,
// categories in rizhileibie (maintained in the "分类管理" dialog).
#include "listwindow.h"

class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tolvaris {

class EntryArea;
class FormatBar;

class TFrmRiZhi : public ListWindow {
    Q_OBJECT
public:
    enum class Mode { New, Modify };

    explicit TFrmRiZhi(const Context &ctx, QWidget *parent = nullptr);
    ~TFrmRiZhi() override;

    // The grid's query of rizhi.
    Dataset ADOQuery1;

    QTreeWidget *TreeView1 = nullptr;  // categories, each with its entries' titles
    QToolButton *btnNew = nullptr;         // 新建
    QToolButton *btnSave = nullptr;        // 保存
    QToolButton *btnAll = nullptr;         // 所有日志信息
    QToolButton *btnCategories = nullptr;  // 分类管理
    QToolButton *btnSearch = nullptr;      // 搜索 (no action)
    QToolButton *btnPrint = nullptr;       // 打印 (no action)
    QToolButton *btnExit = nullptr;        // 退出
    DataGrid *dxDBGrid1 = nullptr;
    QMenu *PopupMenu1 = nullptr;           // mnuNew, mnuModify, mnuDelete, mnuExport, mnuImport, mnuPrint
    FormatBar *formatBar = nullptr;
    EntryArea *entry = nullptr;

    Mode mode() const { return mode_; }
    // The entry a modify save rewrites (taken when it was selected).
    QVariant selectedId() const { return selectedId_; }

    // The first show: the tree, the category list and the grid.
    void FormShow();
    // Empties the tree and fills it again from all users' categories, with
    // the entries the user may see under each; refills "所属分类：" and
    // reloads the grid with the opening query.
    void RebuildTree();

    void btnNewClick();
    void btnSaveClick();
    void btnAllClick();
    void btnCategoriesClick();
    // A grid row chosen (a click, or "修改"): the edit area shows that entry.
    void SelectEntry(int datasetRow);
    void mnuDeleteClick();
    void TreeClick(QTreeWidgetItem *item);

protected:
    void showEvent(QShowEvent *e) override;

private:
    Statement openingStatement() const;
    void clearAfterWrite();

    Mode mode_ = Mode::New;
    QVariant selectedId_;
    bool shown_ = false;
};

} // namespace tolvaris
