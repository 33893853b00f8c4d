#pragma once
// The SQLite engine: a database file (or memory) through SQLite's C API.
#include "connection.h"
#include "engine/driver.h"

#include <memory>

namespace tolvaris::engine {

std::unique_ptr<Driver> openSqlite(const QString &path, Connection::Mode mode);
std::unique_ptr<Driver> openSqliteMemory();

} // namespace tolvaris::engine
