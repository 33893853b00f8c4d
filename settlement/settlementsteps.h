#pragma once
// What the settlement list knows without its window: the four money steps a
// motor or non-motor policy goes through after it is written, the two kinds
// it lists (in the order of its kind selector), the statements that list a
// kind's policies whose step is done or outstanding, and the grids' columns.
#include "gridcolumns.h"
#include "policykind.h"
#include "statement.h"

#include <array>

namespace tolvaris {

enum class SettlementStep { Received, Settled, FeesPaid, Refunded };

struct StepFacts {
    SettlementStep step;
    QString objectName;       // of the tool button: "btnReceived"
    QString caption;          // "实收保费"
    QString glyph;
    QString column;           // the amount it tests: 实收保费
    QString doneItem;         // "已收": the amount is recorded
    QString outstandingItem;  // "未收": zero or empty
};

// The steps in the order of the tool bar.
const std::array<StepFacts, 4> &settlementSteps();
const StepFacts &stepFacts(SettlementStep s);

struct SettlementKind {
    Kind kind;
    QString gridName;    // objectName of its grid
    QString exportStem;  // proposed export file name before ".xlsx"
};

// The kinds in selector order: 0 motor, 1 non-motor. Marine policies have no
// place here.
const std::array<SettlementKind, 2> &settlementKinds();
// nullptr when the index is outside the selector.
const SettlementKind *settlementKindAt(int index);
int settlementIndexOf(Kind k);

// Every policy of the kind, by the rights rule.
Statement settlementStatement(const KindFacts &kind, const AppState &s);
// The kind's policies whose step is done (amount not zero) or outstanding
// (zero or empty: the editors store an empty amount as NULL), by the rights
// rule.
Statement settlementStatement(const KindFacts &kind, const AppState &s, const StepFacts &step, bool done);

// The columns of a kind's grid, with captions and footers.
QList<GridColumn> settlementColumns(Kind k);

} // namespace tolvaris
