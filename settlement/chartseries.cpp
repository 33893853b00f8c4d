#include "chartseries.h"

#include "values.h"

#include <QHash>
#include <algorithm>
#include <map>
#include <optional>

namespace tolvaris {

namespace {

const QString kSourceColumn = QStringLiteral("业务来源");

// Months since year 0: a key that orders and counts months.
int monthIndex(const QDate &d) { return d.year() * 12 + d.month() - 1; }
QString monthLabel(int index) { return QDate(index / 12, index % 12 + 1, 1).toString(QStringLiteral("yyyy-MM")); }

} // namespace

std::vector<ChartPoint> byStep(const std::vector<ChartPoint> &byMonth, ChartStep step)
{
    if (step == ChartStep::Month) return byMonth;
    const int months = int(step);
    std::vector<ChartPoint> out;
    std::optional<ChartPoint> undated;
    int current = -1;  // the monthIndex opening the bar being summed
    for (const ChartPoint &p : byMonth) {
        const QDate d = QDate::fromString(p.label + QStringLiteral("-01"), kDateFormat);
        if (!d.isValid()) {
            undated = p;
            continue;
        }
        const int first = monthIndex(d) / months * months;
        if (first != current) {
            current = first;
            const int year = first / 12;
            out.push_back({step == ChartStep::Year ? QString::number(year)
                                                   : QStringLiteral("%1Q%2").arg(year).arg(first % 12 / 3 + 1),
                           Money()});
        }
        out.back().sum += p.sum;
    }
    if (undated) out.push_back(*undated);
    return out;
}

ChartSeries chartSeries(const Dataset &ds, const QString &dateColumn, const QString &amountColumn, const QDate &from,
                        const QDate &to)
{
    ChartSeries out;
    if (!ds.isActive()) return out;
    const int dateCol = ds.columnIndex(dateColumn);
    const int amountCol = ds.columnIndex(amountColumn);
    const int sourceCol = ds.columnIndex(kSourceColumn);
    if (dateCol < 0 || amountCol < 0) return out;

    std::map<int, Money> months;  // by monthIndex; -1: no date
    QHash<QString, Money> sources;
    const int n = ds.recordCount();
    for (int r = 0; r < n; ++r) {
        ++out.rows;
        // As the footer reads it: NULL is zero, a value that is no amount is
        // counted and left out.
        Money m = ds.moneyAt(r, amountCol);
        // Zero is stored as NULL: a zero from a stored value may be an unreadable one.
        if (m.isZero() && !ds.isNull(r, amountCol)) {
            const std::optional<Money> read = readStoredMoney(ds.cell(r, amountCol));
            if (!read) {
                ++out.unreadable;
                continue;
            }
            m = *read;
        }
        const QDate d = dateFromStorage(ds.cell(r, dateCol));
        months[d.isValid() ? monthIndex(d) : -1] += m;
        QString source = sourceCol >= 0 ? ds.displayText(r, sourceCol).trimmed() : QString();
        if (source.isEmpty()) source = kNoSource;
        sources[source] += m;
        out.total += m;
    }

    int first = -1, last = -1;
    if (from.isValid() && to.isValid() && from <= to && monthIndex(to) - monthIndex(from) < kMaxChartMonths) {
        first = monthIndex(from);
        last = monthIndex(to);
    } else {
        const auto dated = months.lower_bound(0);
        if (dated != months.end() && months.rbegin()->first - dated->first < kMaxChartMonths) {
            first = dated->first;
            last = months.rbegin()->first;
        }
    }
    if (first >= 0) {
        // Every month of the span; rows outside it (a period changed after
        // the rows were read) still get their own bar.
        for (int i = first; i <= last; ++i) months.try_emplace(i);
    }
    for (const auto &[index, sum] : months)
        if (index >= 0) out.byMonth.push_back({monthLabel(index), sum});
    if (const auto undated = months.find(-1); undated != months.end()) out.byMonth.push_back({kNoDate, undated->second});

    for (auto it = sources.cbegin(); it != sources.cend(); ++it) out.bySource.push_back({it.key(), it.value()});
    std::sort(out.bySource.begin(), out.bySource.end(), [](const ChartPoint &a, const ChartPoint &b) {
        return a.sum != b.sum ? a.sum > b.sum : a.label < b.label;
    });
    return out;
}

} // namespace tolvaris
