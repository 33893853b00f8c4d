#pragma once
// "收付结算列表": the motor or non-motor policies for which a money step
// (premium received, settled with the company, fee paid, fee refunded) is
// done or still outstanding, and their export. A modal dialog; it reads
// through datasets of its own, so an open policy list keeps its rows and
// current row. A double click opens the policy in its editor, to record a
// payment at once.
#include "context.h"
#include "settlementsteps.h"

#include <QDialog>
#include <functional>
#include <optional>

class QToolButton;

namespace tolvaris {

class ComboField;
class DataGrid;
class ListWindow;

// Opens the kind's editor on the current row of `rows`, which the editor
// then loads, saves and steps through. The program hands the policy
// editors' opener to the window; this folder does not know the editors.
using PolicyRowOpener = std::function<void(Kind kind, QWidget *parent, Dataset &rows)>;

class TFrmShiShouBaoFei : public QDialog {
    Q_OBJECT
public:
    explicit TFrmShiShouBaoFei(const Context &ctx, QWidget *parent = nullptr);
    ~TFrmShiShouBaoFei() override;

    // Without an opener a double click does nothing.
    void setEditorOpener(PolicyRowOpener opener) { opener_ = std::move(opener); }

    // The tool bar's step button; its menu ("<objectName>Menu") holds the
    // done item ("<objectName>Done") and then the outstanding one
    // ("<objectName>Outstanding").
    QToolButton *stepButton(SettlementStep s) const;
    QToolButton *btnPrint = nullptr;   // 打印 (no action)
    QToolButton *btnExport = nullptr;  // 导出
    QToolButton *btnClose = nullptr;   // 退出
    ComboField *cbKind = nullptr;      // 请选择险种：
    ListWindow *list = nullptr;        // tool bar and grids

    DataGrid *grid(Kind k) const;
    // The kind's rows as this window shows them.
    Dataset *dataset(Kind k) const;
    // The kind chosen in the selector; none at first.
    std::optional<Kind> selectedKind() const;

    // Reloads the chosen kind's dataset with all its policies; also when
    // the kind on view is chosen again.
    void KindChange(int index);
    // Reloads the chosen kind's dataset with the step done or outstanding;
    // nothing without a chosen kind.
    void StepClick(SettlementStep step, bool done);
    // The chosen kind's grid to a workbook; nothing without a chosen kind.
    void ExportClick();
    // The kind's current row in its editor; nothing without a row.
    void OpenClick(Kind k);

private:
    void load(Kind k, const Statement &st);
    void showOnly(Kind k);

    Context ctx_;
    std::array<QToolButton *, 4> stepButtons_{};
    PolicyRowOpener opener_;
};

} // namespace tolvaris
