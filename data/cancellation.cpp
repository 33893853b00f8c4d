/*
 * Finds a policy row by its key in a kind's shared dataset and writes its cancellation mark. When
 * the dataset holds the row, the write goes through the dataset. Otherwise one UPDATE is sent
 * straight to the kind's table.
 */
#include "cancellation.h"

namespace tolvaris {

namespace {

const QString kCancelled = QStringLiteral("注销");
const QString kDate = QStringLiteral("注销日期");
const QString kReason = QStringLiteral("注销说明");
const QString kFlag = QStringLiteral("Flag");

int keyColumn(const Dataset &ds)
{
    // Returns -1 when the dataset has no table definition or no key column, so both helpers below
    // then report no row.
    const TableDef *t = ds.table();
    return t ? ds.columnIndex(t->key().name) : -1;
}

} // namespace

QVariant currentRowKey(const Dataset &ds)
{
    const int c = keyColumn(ds);
    if (!ds.isActive() || c < 0 || ds.currentRow() < 0) return {};
    return ds.cell(ds.currentRow(), c);
}

int rowOfKey(const Dataset &ds, const QVariant &key)
{
    const int c = keyColumn(ds);
    if (!ds.isActive() || c < 0 || key.isNull()) return -1;
    const qint64 k = key.toLongLong();
    // Checks the current row first and skips the scan when it already holds the key; otherwise
    // rows are searched from the first.
    if (ds.currentRow() >= 0 && ds.intAt(ds.currentRow(), c) == k) return ds.currentRow();
    for (int r = 0; r < ds.recordCount(); ++r)
        if (ds.intAt(r, c) == k) return r;
    return -1;
}

void markCancellation(TDataModule1 &dm, const KindFacts &kind, const QVariant &key, const CancellationMark &m)
{
    if (key.isNull()) throw DbError(QStringLiteral("没有选定要注销的保单"));
    Dataset &ds = kind.datasetIn(dm);
    const int row = rowOfKey(ds, key);
    // 注销 and Flag always get the same value here, on both paths.
    const qint64 flag = m.cancelled ? 1 : 0;
    // Cut once, before the paths split, so the direct UPDATE and the dataset write store the same
    // text.
    const QString reason = cutToLength(m.reason, kind.tableDef().column(kReason)->length);
    // The dataset does not hold the row (a reopen, another filter): the same four columns are
    // written by key, and the dataset is left untouched.
    if (row < 0) {
        Connection *c = dm.connection();
        if (!c) throw DbError(QStringLiteral("数据库未打开"));
        const TableDef &t = kind.tableDef();
        c->exec(QStringLiteral("UPDATE %1 SET %2=?, %3=?, %4=?, %5=? WHERE %6=?")
                    .arg(quoteIdent(t.name), quoteIdent(kCancelled), quoteIdent(kDate), quoteIdent(kReason),
                         quoteIdent(kFlag), quoteIdent(t.key().name)),
                {flag, m.date, reason, flag, key});
        return;
    }
    // Moves only when needed, so a row that is already current is not moved again.
    if (row != ds.currentRow()) ds.moveTo(row);
    ds.edit();
    try {
        ds.setValue(kCancelled, flag);
        ds.setValue(kDate, m.date);
        ds.setValue(kReason, reason);
        ds.setValue(kFlag, flag);
        ds.post();
    } catch (...) {
        // Nothing stays in edit state for the next move to post.
        if (ds.state() == Dataset::State::Edit) ds.cancel();
        throw;
    }
}

} // namespace tolvaris
