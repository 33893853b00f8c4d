#pragma once
// The period statistics windows: the motor or non-motor policies of a
// period with the amount that matters to the window, its total in the grid
// footer, an Excel export, and a chart pane beside the grid drawn from the
// same rows. One class serves all four; the named classes pick their row of
// statWindows() (statistics.h). Each is a modal dialog that reads through
// datasets of its own: an open policy list keeps its rows and current row.
#include "context.h"
#include "statistics.h"

#include <QDate>
#include <QDialog>

class QCheckBox;
class QSplitter;
class QToolBar;
class QToolButton;

namespace tolvaris {

class ComboField;
class DataGrid;
class DateEdit;
class EnterChain;
class ListWindow;
class StatChartPane;

class TFrmTongji : public QDialog {
    Q_OBJECT
public:
    TFrmTongji(const Context &ctx, StatKind kind, QWidget *parent = nullptr);
    ~TFrmTongji() override;

    const StatWindow &definition() const { return def_; }

    ListWindow *list = nullptr;          // tool bar, panel and grid stack
    QToolButton *btnExport = nullptr;    // 导出
    QToolButton *btnReport = nullptr;    // 报表 (no action)
    QToolButton *btnChart = nullptr;     // 图表 (toggles the chart pane)
    QToolButton *btnExit = nullptr;      // 退出
    QToolBar *ToolBar2 = nullptr;        // the period, the kind, 统计 and the check box
    DateEdit *edtFrom = nullptr;
    DateEdit *edtTo = nullptr;
    ComboField *cbKind = nullptr;        // "", 非车险, 车辆险
    QToolButton *btnStat = nullptr;      // 统计
    QCheckBox *chkCancelled = nullptr;   // 是否显示注销保单
    DataGrid *gridNonMotor = nullptr;
    DataGrid *gridMotor = nullptr;
    QSplitter *splitter = nullptr;       // grids left, chart pane right
    StatChartPane *chart = nullptr;

    DataGrid *grid(Kind k) const { return k == Kind::Motor ? gridMotor : gridNonMotor; }
    // The kind whose grid is on view.
    Kind visibleKind() const;

    // The first show: every policy of both kinds the user may see.
    void FormShow();
    void StatClick();
    void CancelledClick();
    void ExportClick();
    void ChartToggle(bool on);
    void ChartExportClick();
    // Draws the chart of the grid on view, when the pane is on.
    void refreshChart();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void runPeriod(const KindFacts &kind, bool withCancelled);
    void fitWidth(bool chartShown);
    QString periodDate(const DateEdit *field, const QString &name) const;

    Context ctx_;
    const StatWindow &def_;
    EnterChain *enter_ = nullptr;
    QDate from_, to_;  // the period the grids were last read for
    bool shown_ = false;
};

// The classes by the names the program knows them by.
class TFrmBFTongji : public TFrmTongji {
    Q_OBJECT
public:
    explicit TFrmBFTongji(const Context &ctx, QWidget *parent = nullptr) : TFrmTongji(ctx, StatKind::Business, parent) {}
};
class TFrmSjTongji : public TFrmTongji {
    Q_OBJECT
public:
    explicit TFrmSjTongji(const Context &ctx, QWidget *parent = nullptr) : TFrmTongji(ctx, StatKind::Premium, parent) {}
};
class TFrmJztongji : public TFrmTongji {
    Q_OBJECT
public:
    explicit TFrmJztongji(const Context &ctx, QWidget *parent = nullptr)
        : TFrmTongji(ctx, StatKind::Settlement, parent) {}
};
class TFrmTftongji : public TFrmTongji {
    Q_OBJECT
public:
    explicit TFrmTftongji(const Context &ctx, QWidget *parent = nullptr) : TFrmTongji(ctx, StatKind::Refund, parent) {}
};

// Opens the window of `kind` modally and destroys it when it closes.
void openStatisticsWindow(const Context &ctx, QWidget *parent, StatKind kind);

} // namespace tolvaris
