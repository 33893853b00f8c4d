#pragma once
// "保单查询": the multi-criteria policy query, a child window of the main
// window. The user ticks criteria, picks a policy kind and gets the matching
// policies of that kind in the kind's grid. The grids show the shared policy
// datasets, so a query's result and its current row are what the policy
// list and the editors see too. From the result a motor or non-motor policy
// opens in its editor, a policy is deleted, or the grid is exported.
#include "listwindow.h"
#include "querycriteria.h"
#include "reloadable.h"

#include "policykind.h"

#include <vector>

class QCheckBox;
class QPushButton;
class QSplitter;
class QToolButton;

namespace tolvaris {

class ComboField;
class DataGrid;
class EnterChain;

class TFrmQuery : public ListWindow, public ReloadsRows {
    Q_OBJECT
public:
    explicit TFrmQuery(const Context &ctx, QWidget *parent = nullptr);
    ~TFrmQuery() override;

    // A criterion's check box and value field(s) by its key (querycriteria.h);
    // `second` is a range's end date. nullptr for an unknown key.
    QCheckBox *box(const QString &key) const;
    QWidget *field(const QString &key, bool second = false) const;

    QToolButton *btnModify = nullptr;
    QToolButton *btnDelete = nullptr;
    QToolButton *btnShowAll = nullptr;  // 显示所有数据
    QToolButton *btnPrint = nullptr;    // no action
    QToolButton *btnExport = nullptr;
    QToolButton *btnClose = nullptr;    // 退出
    QCheckBox *chkFuzzy = nullptr;      // 模糊
    QPushButton *btnQuery = nullptr;    // 查询
    QPushButton *btnReset = nullptr;    // 重置
    ComboField *cbKind = nullptr;       // 险种名称's list
    DataGrid *gridNonMotor = nullptr;
    DataGrid *gridMotor = nullptr;
    DataGrid *gridMarine = nullptr;
    QSplitter *splitter = nullptr;      // criteria panel above, grids below

    // The first show: the audited policies, the reference lists, the marine grid on view.
    void FormShow();
    void reloadRows() override;

    void QueryClick();
    void ResetClick();
    void ShowAllClick();
    void ModifyClick();
    void DeleteClick();
    void ExportClick();
    void CloseClick();

    // What the ticked criteria hold, as the statement reads them.
    QueryInputs inputs() const;

protected:
    void showEvent(QShowEvent *e) override;

private:
    struct Row {
        const QueryCriterion *criterion;
        QCheckBox *box;
        QWidget *first;
        QWidget *second;  // a range's end
    };
    QWidget *buildPanel();
    QWidget *makeField(const QueryCriterion &q, QWidget *parent);
    void ticked(const Row &r, bool on);
    void clearFields(const Row &r);
    QString valueOf(QWidget *w) const;
    const Row *row(const QString &key) const;
    void fillLists();
    void loadAll(bool auditedOnly);
    void load(Kind kind, const Statement &st);

    std::vector<Row> rows_;
    EnterChain *enter_ = nullptr;
    // Per grid page: whether the window left its dataset open ("重置" closes two).
    bool loaded_[3] = {false, false, false};
    bool shown_ = false;
};

} // namespace tolvaris
