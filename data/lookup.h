#pragma once
// Reading one column of a small table into a selector's list, and counting
// the rows of a statement.
#include "connection.h"
#include "statement.h"

#include <QStringList>

namespace tolvaris {

// The values of `column` in the rows `st` selects, in the order it returns
// them (NULL as ""). The column is found by name, case-insensitively.
QStringList columnValues(Connection &c, const Statement &st, const QString &column);

// Each value of `column` of `table` once (letter case ignored, as the column
// compares), spelled and ordered as first stored.
QStringList distinctValues(Connection &c, const QString &table, const QString &column);

// The number of rows `st` selects.
qint64 countRows(Connection &c, const Statement &st);

} // namespace tolvaris
