#include "engine/driver.h"

namespace tolvaris::engine {

qint64 Statement::int64(int i) const
{
    StoredValue c;
    read(i, c);
    switch (c.kind) {
    case StoredValue::Integer: return c.integer;
    case StoredValue::Real: return qint64(c.real);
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
    if (inTransaction()) execScript("ROLLBACK");
}

QString Statement::text(int i) const
{
    StoredValue c;
    read(i, c);
    switch (c.kind) {
    case StoredValue::Integer: return QString::number(c.integer);
    case StoredValue::Real: return QString::number(c.real, 'g', 15);
    case StoredValue::Null: return {};
    default: return QString::fromUtf8(c.data, c.size);
    }
}

} // namespace tolvaris::engine
