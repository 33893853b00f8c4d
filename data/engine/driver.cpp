/*
 * Turns the engine's stored values into the integer, real or text a caller asks for, whatever kind
 * was stored, and gives the driver its write-transaction calls and a bulk insert that reuses one
 * prepared statement for every row.
 */
#include "engine/driver.h"

#include <vector>

namespace tolvaris::engine {

qint64 Statement::int64(int i) const
{
    StoredValue c;
    read(i, c);
    switch (c.kind) {
    case StoredValue::Integer: return c.integer;
    // A real is cut toward zero: 2.9 reads as 2, -2.9 as -2.
    case StoredValue::Real: return qint64(c.real);
    // Text that is not a whole number, such as "12abc", reads as 0.
    case StoredValue::Text: return QByteArray(c.data, c.size).toLongLong();
    default: return 0;
    }
}

double Statement::real(int i) const
{
    StoredValue c;
    read(i, c);
    switch (c.kind) {
    case StoredValue::Integer: return double(c.integer);
    case StoredValue::Real: return c.real;
    case StoredValue::Text: return QByteArray(c.data, c.size).toDouble();
    default: return 0;
    }
}

bool Statement::isNull(int i) const { return kind(i) == StoredValue::Null; }

StoredValue::Kind Statement::kind(int i) const
{
    StoredValue c;
    read(i, c);
    return c.kind;
}

void Driver::beginWrite() { execScript(dialect().beginWrite().toUtf8()); }
void Driver::commit() { execScript("COMMIT"); }
void Driver::rollback()
{
    // Does nothing when no transaction is open.
    if (inTransaction()) execScript("ROLLBACK");
}

QString Statement::text(int i) const
{
    StoredValue c;
    read(i, c);
    switch (c.kind) {
    case StoredValue::Integer: return QString::number(c.integer);
    // Fifteen significant digits, so 0.1 reads back as "0.1".
    case StoredValue::Real: return QString::number(c.real, 'g', 15);
    case StoredValue::Null: return {};
    default: return QString::fromUtf8(c.data, c.size);
    }
}

qint64 Driver::bulkInsert(const QString &table, const QStringList &columns, const RowSource &next)
{
    QStringList names, marks;
    for (const QString &c : columns) {
        names << dialect().quote(c);
        marks << QStringLiteral("?");
    }
    const auto insert = prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                                    .arg(dialect().quote(table), names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")))
                                    .toUtf8());
    std::vector<StoredValue> row(size_t(columns.size()));
    qint64 n = 0;
    // `next` fills the one reused buffer and returns false to stop; a column it leaves unset keeps
    // the previous row's value.
    while (next(row.data())) {
        for (int i = 0; i < int(row.size()); ++i) insert->bind(i + 1, row[size_t(i)]);
        while (insert->step()) {}
        // Reset lets the same statement take the next row's values.
        insert->reset();
        ++n;
    }
    return n;
}

} // namespace tolvaris::engine
