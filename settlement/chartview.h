#pragma once
// The chart pane beside a statistics grid: the summed amount over time as
// bars over the share by business source as a pie, with a button that saves
// both as one PNG picture. Every text the charts draw stays whole: the time
// axis sums months into quarters or years when the months' labels would not
// fit, an amount is written over its bar and a slice's label beside it only
// where there is room, and a chart with nothing to draw says so.
#include "chartseries.h"

#include <QDate>
#include <QFont>
#include <QWidget>
#include <utility>
#include <vector>

class QBarSet;
class QChart;
class QChartView;
class QGraphicsSimpleTextItem;
class QLabel;
class QPieSeries;
class QPushButton;

namespace tolvaris {

class StatChartPane : public QWidget {
    Q_OBJECT
public:
    // The pie shows this many sources at most; the rest are one slice "其他".
    static constexpr int kMaxSlices = 8;

    explicit StatChartPane(QWidget *parent = nullptr);
    ~StatChartPane() override;

    // Draws `series`; `what` names the amount and the kind ("非车险 保险费").
    // The period [from, to] is named in both titles when both dates are valid.
    void setSeries(const ChartSeries &series, const QString &what, const QDate &from = {}, const QDate &to = {});
    const ChartSeries &series() const { return series_; }
    // What one bar sums at the pane's present width.
    ChartStep step() const { return step_; }

    QChartView *barView() const { return barView_; }
    QChartView *pieView() const { return pieView_; }
    QBarSet *barSet() const;      // nullptr before the first draw and while there is nothing to draw
    QPieSeries *pie() const;
    QLabel *summary() const { return summary_; }
    QPushButton *exportButton() const { return btnExport_; }

    // The pane as a picture, as it shows on screen (at least a usable size
    // when it has never been laid out).
    QImage picture();
    // Writes the picture as PNG to `path`, completely or not at all; "" on
    // success, else a message for the user. `databasePath` (the open
    // database) is never written over.
    QString savePng(const QString &path, const QString &databasePath = {});

signals:
    void exportRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void drawBars();
    void drawPie();
    // Puts the amounts over the bars, the pie's labels and the "无数据"
    // notes where the charts' present layout leaves room for them.
    void placeBarTexts();
    void placePieTexts();
    // The finest step whose labels fit the bar chart's width, with their angle.
    std::pair<ChartStep, int> fittingStep() const;
    // Both titles, with the period when there is one.
    void retitle();

    QChart *barChart_;
    QChart *pieChart_;
    QChartView *barView_;
    QChartView *pieView_;
    QLabel *summary_;
    QPushButton *btnExport_;
    QGraphicsSimpleTextItem *barEmpty_;
    QGraphicsSimpleTextItem *pieEmpty_;
    QFont textFont_;  // axis labels, amounts, slice labels and the legend
    ChartSeries series_;
    QString what_;
    QDate from_, to_;
    ChartStep step_ = ChartStep::Month;
    int angle_ = 0;
    std::vector<QGraphicsSimpleTextItem *> amounts_;  // over the bars, children of the bar chart
    std::vector<Money> barSums_;
};

} // namespace tolvaris
