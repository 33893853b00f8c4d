#include "lookup.h"

#include "schema.h"

namespace tolvaris {

QStringList columnValues(Connection &c, const Statement &st, const QString &column)
{
    Query q(c, st.text);
    q.bindAll(st.params);
    int col = -1;
    for (int i = 0; i < q.columnCount(); ++i)
        if (q.columnName(i).compare(column, Qt::CaseInsensitive) == 0) col = i;
    if (col < 0) throw DbError(QStringLiteral("查询结果中没有字段“%1”").arg(column));
    QStringList out;
    while (q.step()) out << q.text(col);
    return out;
}

QStringList distinctValues(Connection &c, const QString &table, const QString &column)
{
    // Not "select distinct": an engine returns its rows in an order of its own.
    const TableDef *t = findTable(table);
    if (!t) throw DbError(QStringLiteral("没有数据表“%1”").arg(table));
    const QString key = quoteIdent(t->key().name), col = quoteIdent(column), from = quoteIdent(t->name);
    return columnValues(c,
                        QStringLiteral("select %1 from %2 where %3 in (select min(%3) from %2 group by %1) order by %3")
                            .arg(col, from, key),
                        column);
}

qint64 countRows(Connection &c, const Statement &st)
{
    // A server wants a name for a subquery in "from".
    return c.scalar(QStringLiteral("select count(*) from (%1) as counted").arg(st.text), st.params).toLongLong();
}

} // namespace tolvaris
