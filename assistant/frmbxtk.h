#pragma once
// "保险条款管理": the frame of a clause library. It shows the fixed tree of
// clause groups and the controls of a clause editor but keeps no data; only
// "退出" acts, and the keyword box shows "请输入关键字" whenever it is left empty.
#include "context.h"

#include <QWidget>

class QLineEdit;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace tolvaris {

class DataGrid;
class EntryArea;
class FormatBar;

inline const QString kKeywordPrompt = QStringLiteral("请输入关键字");

class TFrmBXTK : public QWidget {
    Q_OBJECT
public:
    explicit TFrmBXTK(const Context &ctx, QWidget *parent = nullptr);
    ~TFrmBXTK() override;

    QTreeWidget *TreeView1 = nullptr;  // 所有条款 › 个贷条款, 车险条款
    QToolBar *ToolBar1 = nullptr;
    QToolButton *btnNew = nullptr, *btnSave = nullptr, *btnModify = nullptr, *btnDelete = nullptr,
                *btnCategories = nullptr, *btnSearch = nullptr, *btnPrint = nullptr, *btnExit = nullptr;
    QLineEdit *edtKeyword = nullptr;
    DataGrid *dxDBGrid1 = nullptr;
    FormatBar *formatBar = nullptr;
    EntryArea *entry = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void closeWindow();

    Context ctx_;
};

} // namespace tolvaris
