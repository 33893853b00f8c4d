#pragma once
// "分类管理": the work log's categories. An ordinary user sees and changes
// his own categories, an advanced user everybody's. The dialog is in new
// mode ("增加") or modify mode ("编辑" on a stored category, which it then
// rewrites by its id).
#include "context.h"
#include "dataset.h"

#include <QDialog>

class QLineEdit;
class QToolBar;
class QToolButton;

namespace tolvaris {

class DataGrid;

class TFrmFLGL : public QDialog {
    Q_OBJECT
public:
    enum class Mode { New, Modify };

    explicit TFrmFLGL(const Context &ctx, QWidget *parent = nullptr);
    ~TFrmFLGL() override;

    // The dialog's query of rizhileibie.
    Dataset ADOQuery1;

    QToolBar *ToolBar1 = nullptr;
    QToolButton *btnSave = nullptr;    // 保存
    QToolButton *btnAdd = nullptr;     // 增加
    QToolButton *btnEdit = nullptr;    // 编辑
    QToolButton *btnDelete = nullptr;  // 删除
    QToolButton *btnExit = nullptr;    // 退出
    DataGrid *dxDBGrid1 = nullptr;
    QLineEdit *edtName = nullptr;      // 名称：

    Mode mode() const { return mode_; }
    // The category a modify save rewrites; invalid in new mode.
    QVariant editingId() const { return editingId_; }

    // A row clicked: its name into "名称：".
    void RowClick(int datasetRow);
    void btnSaveClick();
    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();

private:
    void run(const std::function<void()> &command);

    Context ctx_;
    Mode mode_ = Mode::New;
    QVariant editingId_;
};

} // namespace tolvaris
