#pragma once
// What the statistics charts draw, taken from the very rows the grid shows:
// the summed amount by month of the period date and by business source,
// as exact sums, so the charts and the footer cannot disagree.
#include "dataset.h"

#include <QDate>
#include <vector>

namespace tolvaris {

struct ChartPoint {
    QString label;  // "2024-03"; a source's name
    Money sum;
};

struct ChartSeries {
    std::vector<ChartPoint> byMonth;   // in calendar order; rows without a date last, as kNoDate
    std::vector<ChartPoint> bySource;  // largest sum first, then by name
    Money total;                       // of the rows read; equals the sum of either list
    int rows = 0;
    int unreadable = 0;                // stored amounts that are no amount, left out as in the footer
};

inline const QString kNoDate = QStringLiteral("无日期");
inline const QString kNoSource = QStringLiteral("未填来源");
// The most months a chart spells out one by one; a longer span shows only
// the months that have rows.
constexpr int kMaxChartMonths = 120;

// How many months one bar of the time chart sums.
enum class ChartStep { Month = 1, Quarter = 3, Year = 12 };

// `byMonth` (as chartSeries gives it) summed by quarter ("2024Q1") or by
// year ("2024"), in calendar order, the undated last; by month it is
// returned as it is.
std::vector<ChartPoint> byStep(const std::vector<ChartPoint> &byMonth, ChartStep step);

// Sums `amountColumn` of every row of `ds` by the month of `dateColumn` and
// by 业务来源. The months run over the period [from, to] when it is a valid
// span of at most kMaxChartMonths (months without rows show as zero),
// otherwise over the rows' own months. A closed dataset gives empty lists.
ChartSeries chartSeries(const Dataset &ds, const QString &dateColumn, const QString &amountColumn,
                        const QDate &from = {}, const QDate &to = {});

} // namespace tolvaris
