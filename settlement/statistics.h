#pragma once
// The four period statistics (business written, premiums settled with the
// company, premiums received, refunds) as one table of what differs between
// them: captions, the period column and grid of each policy kind, the summed
// amount, the footer texts and the export names. The window (frmtongji.h)
// and the charts read only this table, so the four cannot drift apart.
#include "datasetmodel.h"
#include "policykind.h"

#include <array>

namespace tolvaris {

enum class StatKind { Business, Premium, Settlement, Refund };

// One policy kind's grid in a statistics window.
struct StatGrid {
    Kind kind;
    QString objectName;      // of the grid
    QString periodColumn;    // the date the period applies to
    QString amountColumn;    // summed in the footer and drawn in the chart
    QList<GridColumn> columns;
    QString exportStem;      // proposed export file name before ".xlsx"
};

struct StatWindow {
    StatKind kind;
    QString className;       // TFrmBFTongji
    QString menuText;        // the main window's item: "业务统计"
    QString caption;         // "本月业务统计"
    QString periodLabel;     // "出单日期时间段："
    StatGrid nonMotor;
    StatGrid motor;

    const StatGrid &grid(Kind k) const { return k == Kind::Motor ? motor : nonMotor; }
};

const std::array<StatWindow, 4> &statWindows();
const StatWindow &statWindow(StatKind kind);

// The kind selector: "", "非车险", "车辆险". nullptr for the empty item.
inline const QStringList kStatKindItems = {QString(), QStringLiteral("非车险"), QStringLiteral("车辆险")};
const KindFacts *statKindAt(int selectorIndex);

// Every policy of the kind the user may see, cancelled ones included: what
// the window shows before the first statistics.
Statement statOpeningStatement(const KindFacts &kind, const AppState &s);

// The period of one grid: the rights rule, the period column between the
// two stored dates (both ends included), and without cancelled policies
// unless asked for.
Statement statPeriodStatement(const StatGrid &grid, const AppState &s, const QString &from, const QString &to,
                              bool withCancelled);

} // namespace tolvaris
