#pragma once
// "投保单列表": the agent's working list of policies, one kind at a time, on
// the three shared policy datasets. It narrows them by business source,
// number or insured, switches between audited, unaudited and all policies,
// opens the kinds' editors, deletes, cancels and lifts cancellations, and
// exports the grid on view.
#include "listwindow.h"
#include "policykind.h"
#include "reloadable.h"

class QLineEdit;
class QMenu;
class QToolButton;

namespace tolvaris {

class ComboField;
class DataGrid;

// Which audit state the reloads list.
enum class AuditFilter { Audited, NotAudited, Any };
// The filters of the panel; each replaces the statement of the one before.
enum class ListFilter { Source, Number, Insured };

// The opening and tool-bar statements: the rights rule, then the audit state.
Statement policyListStatement(const KindFacts &kind, const AppState &s, AuditFilter audit);
// A filter's statement: always the user's own policies, whatever his rights.
// Source and number match exactly, the insured anywhere in 被保险人 ("%" and
// "_" as typed).
Statement policyFilterStatement(const KindFacts &kind, const QString &user, ListFilter f, const QString &text);
// The grid's columns for a kind, with their captions and footers.
QList<GridColumn> policyListColumns(Kind k);

class TFrmBaodan : public ListWindow, public ReloadsRows {
    Q_OBJECT
public:
    explicit TFrmBaodan(const Context &ctx, QWidget *parent = nullptr);
    ~TFrmBaodan() override;

    // Filter panel.
    ComboField *cbKind = nullptr;      // 保险险种：, the kinds in selector order
    ComboField *cbSource = nullptr;    // 业务来源：
    QLineEdit *edtNumber = nullptr;    // 保单号：
    QLineEdit *edtInsured = nullptr;   // 被保险人：

    QToolButton *btnNew = nullptr;     // 新增投保单 (menu actNewMotor, actNewMarine, actNewNonMotor)
    QToolButton *btnModify = nullptr;  // 修改
    QToolButton *btnDelete = nullptr;  // 删除
    QToolButton *btnShowAll = nullptr; // 显示所有保单
    QToolButton *btnAudit = nullptr;   // 保单审核状态 (menu actAudited, actUnaudited)
    QToolButton *btnReport = nullptr;  // 报表 (no action)
    QToolButton *btnExport = nullptr;  // 导出
    QToolButton *btnClose = nullptr;   // 退出

    DataGrid *grid(Kind k) const;
    // The grid's pop-up: mnuNew (mnuNewMotor, mnuNewMarine, mnuNewNonMotor),
    // mnuModify, mnuDelete, mnuCancel, mnuWithdraw, mnuPrint, mnuExport.
    QMenu *popup(Kind k) const;
    Kind visibleKind() const;

    // The first show: audited policies of the three kinds, the customers,
    // the business sources.
    void FormShow();
    // After a restore: every dataset with the statement it last held.
    void reloadRows() override;
    void AddlistYwly();

    void KindChange(int index);
    void NewClick(Kind k);
    void ModifyClick(Kind k);
    void DeleteClick(Kind k);
    void ExportClick(Kind k);
    void ShowAllClick();
    void AuditClick(AuditFilter audit);
    // 注销该保单 and 取消注销 on the kind's current row.
    void CancelClick(Kind k);
    void WithdrawClick(Kind k);

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void filter(ListFilter f, const QString &text);
    void reloadAll(AuditFilter audit);
    Dataset &dataset(Kind k) const;
    QVariant chosenRow(Dataset &ds);
    int pageOfKind(Kind k) const { return kindFacts(k).selectorIndex; }

    bool shown_ = false;
};

} // namespace tolvaris
