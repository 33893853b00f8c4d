#pragma once
// The chart pane beside a statistics grid: the summed amount by month as
// bars over the share by business source as a pie, with a button that saves
// both as one PNG picture.
#include "chartseries.h"

#include <QWidget>

class QBarSet;
class QChart;
class QChartView;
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
    void setSeries(const ChartSeries &series, const QString &what);
    const ChartSeries &series() const { return series_; }

    QChartView *barView() const { return barView_; }
    QChartView *pieView() const { return pieView_; }
    QBarSet *barSet() const;      // nullptr before the first draw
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

private:
    QChart *barChart_;
    QChart *pieChart_;
    QChartView *barView_;
    QChartView *pieView_;
    QLabel *summary_;
    QPushButton *btnExport_;
    ChartSeries series_;
};

} // namespace tolvaris
