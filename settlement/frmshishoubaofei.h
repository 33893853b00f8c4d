#pragma once
// "收付结算列表": the motor or non-motor policies for which a money step
// (premium received, settled with the company, fee paid, fee refunded) is
// done or still outstanding, on the shared policy datasets, and their export.
// A modal dialog; it writes nothing.
#include "context.h"
#include "settlementsteps.h"

#include <QDialog>
#include <optional>

class QToolButton;

namespace tolvaris {

class ComboField;
class DataGrid;
class ListWindow;

class TFrmShiShouBaoFei : public QDialog {
    Q_OBJECT
public:
    explicit TFrmShiShouBaoFei(const Context &ctx, QWidget *parent = nullptr);
    ~TFrmShiShouBaoFei() override;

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
    // The kind chosen in the selector; none at first.
    std::optional<Kind> selectedKind() const;

    // Reloads the chosen kind's dataset with all its policies.
    void KindChange(int index);
    // Reloads the chosen kind's dataset with the step done or outstanding;
    // nothing without a chosen kind.
    void StepClick(SettlementStep step, bool done);
    // The chosen kind's grid to a workbook; nothing without a chosen kind.
    void ExportClick();

private:
    void load(Kind k, const Statement &st);
    void showOnly(Kind k);

    Context ctx_;
    std::array<QToolButton *, 4> stepButtons_{};
};

} // namespace tolvaris
