#pragma once
// Column lists for the wide policy grids (30 to 72 columns): whole runs of a
// table's columns in their declared order, a settlement step's four columns,
// and adjustments by field name, so a grid declares what differs from the
// table instead of repeating it.
#include "datasetmodel.h"

#include <QList>
#include <QStringList>

#include <initializer_list>

namespace tolvaris {

class GridColumns {
public:
    // "序号" (RecID); with a format, its footer counts the rows ("0份").
    GridColumns &rowNumber(const QString &countFormat = {});
    GridColumns &add(const GridColumn &c);
    // Columns by name, in the order given, shown as `kind`.
    GridColumns &add(const QStringList &fields, ColumnKind kind = ColumnKind::Auto);
    // Columns by UTF-8 name, in the order given, shown as `kind`; a caption
    // that differs from the name follows an "=": "费用比例=费用比例(%)".
    GridColumns &named(std::initializer_list<const char *> fields, ColumnKind kind = ColumnKind::Auto);
    // Every column of the table in its declared order, except its key and the
    // listed ones; each shows as its type in the schema.
    GridColumns &allOf(const QString &table, const QStringList &except = {});
    // A settlement step: the amount (currency; captioned amountCaption or the
    // column name), its "方式" column (captioned wayCaption), its "日期"
    // column (a date, "日期") and its "人工审核" check box ("人工审核").
    GridColumns &step(const QString &amount, const QString &amountCaption = {},
                      const QString &wayCaption = QStringLiteral("方式"));

    // Adjustments of columns already added; std::logic_error for a field
    // that is not there.
    GridColumns &caption(const QString &field, const QString &caption);
    GridColumns &kind(const QStringList &fields, ColumnKind kind);
    GridColumns &hide(const QStringList &fields);
    // A sum in the footer in `format`, under the column itself or under `under`.
    GridColumns &sum(const QString &field, const QString &format, const QString &under = {});

    const QList<GridColumn> &list() const { return cols_; }
    operator QList<GridColumn>() const { return cols_; }  // NOLINT: a column list is what it builds

private:
    GridColumn &at(const QString &field);
    QList<GridColumn> cols_;
};

} // namespace tolvaris
