#pragma once
// The PostgreSQL engine: a database on a server, through libpq.
#include "engine/driver.h"

#include <memory>

namespace tolvaris::engine {

// Opens a postgresql:// (or postgres://) URL; gives up after ten seconds
// unless the URL says otherwise. Throws DbError (ConnectionLost when the
// server cannot be reached); no message holds the password.
std::unique_ptr<Driver> openPostgres(const QString &url);
// The URL without its password, to name the database in messages.
QString redactedUrl(const QString &url);
bool isServerUrl(const QString &target);

} // namespace tolvaris::engine
