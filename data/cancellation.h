#pragma once
// The cancellation of a policy: 注销, 注销日期, 注销说明 and Flag, always
// written together so that 注销 is yes exactly when Flag is 1. The row is
// named by its key, taken when the user chose it, so a dataset reopened in
// the meantime (its current row back on its first) cannot receive the write.
#include "dataset.h"
#include "policykind.h"

namespace tolvaris {

struct CancellationMark {
    bool cancelled = false;
    QString date;    // as the date field shows it; "" when not cancelled
    QString reason;  // cut to the column's 50 characters
};

// The key of the current row; a null QVariant when there is none.
QVariant currentRowKey(const Dataset &ds);
// The dataset row holding `key`, or -1.
int rowOfKey(const Dataset &ds, const QVariant &key);

// Writes the mark to the row of the kind's table with `key`, in one
// statement. When the kind's shared dataset holds that row, it becomes the
// current row and shows the new values; a failed write throws DbError and
// leaves that row as stored, in browse state. A row the dataset no longer
// holds is written in the table all the same.
void markCancellation(TDataModule1 &dm, const KindFacts &kind, const QVariant &key, const CancellationMark &m);

} // namespace tolvaris
