#pragma once
// The PostgreSQL engine: a database on a server, through libpq.
#include "engine/driver.h"

#include <memory>

namespace tolvaris::engine {

// Opens a postgresql:// (or postgres://) URL; gives up after five seconds
// unless the URL says otherwise. Throws DbError naming the server by host
// and port: ConnectionLost when it cannot be reached, Failed when it refuses
// (a wrong password, no such database); no message holds the password.
//
// A connection the server ends (a restart, a network that went away) is made
// again by the next statement outside a transaction, its prepared statements
// prepared again; a statement inside one fails with ConnectionLost and so
// does every other until the transaction is rolled back, as the server has
// rolled it back.
std::unique_ptr<Driver> openPostgres(const QString &url);
// The URL without its password, to name the database in messages.
QString redactedUrl(const QString &url);
bool isServerUrl(const QString &target);

} // namespace tolvaris::engine
