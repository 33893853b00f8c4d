#pragma once
// The database file: where it lives, making a new one, opening one of ours
// (refusing others, migrating older ones) and checking a file.
#include "connection.h"
#include "target.h"

#include <functional>
#include <memory>
#include <vector>

namespace tolvaris {

// Data/data.dat beside the executable; when that folder cannot be written
// (a system-wide install), $XDG_DATA_HOME/Tolvaris/Data/data.dat.
QString databasePathFor(const QString &exeDir);

struct FirstUser {
    QString name;
    QString password;
    bool advanced = true;
};

// Makes a new file with the full schema and its first user, whose password
// is stored as its hash. Refuses to touch an existing file.
std::unique_ptr<Connection> createDatabase(const QString &path, const FirstUser &user);
// The schema on an empty connection (used by createDatabase and tests).
void createSchema(Connection &c);

// The customer categories every database comes with, in the order the
// selectors offer them. khlb has no owner column: every user sees them.
const QStringList &standardCustomerCategories();
// Writes the standard categories into khlb when it holds no rows; a file
// whose categories were edited keeps them as they are.
void addStandardCustomerCategories(Connection &c);

struct Migration {
    int toVersion;
    std::function<void(Connection &)> apply;
};
// The ordered steps from older schema versions to kSchemaVersion.
const std::vector<Migration> &migrations();
// Applies every step above the file's version up to `target`, each in its
// own transaction together with the new version number.
void migrate(Connection &c, const std::vector<Migration> &steps, int target);

// Users whose stored password is plain text, as older versions wrote it.
// Empty values do not count: they match no password.
int plainPasswordCount(Connection &c);
// Replaces every plain password by its hash; the number of users changed.
int hashPlainPasswords(Connection &c);

// Brings the query planner's statistics up to date when a policy table of a
// thousand rows or more has none, or has grown past twice the rows they
// describe. Without them the planner may search 用户 (a third of a table)
// rather than 保单号 (one row) for a policy number, or 审核 (half a table)
// rather than a date range of a few days. Every index is read whole.
void refreshPlannerStatistics(Connection &c);

// Why the file is not a database of this program, or "" when it is.
QString whyNotOurs(Connection &c);

// Opens a database of this program, migrating an older version. Throws
// DbError with a message for the user when the file is missing, not a
// database, not ours, or from a newer version of the program.
std::unique_ptr<Connection> openDatabase(const QString &path);

// ---- the office server

// Connects to the server (no check of what the database holds).
std::unique_ptr<Connection> connectServer(const QString &url);
// No table of ours and no schema version: a database made for us, unused.
bool serverDatabaseIsEmpty(Connection &c);
// Makes the schema and the first user in an empty server database; refuses a
// database that holds anything of ours.
std::unique_ptr<Connection> createServerDatabase(const QString &url, const FirstUser &user);
// As openDatabase, for a server database: refuses one that is empty,
// not ours or from a newer version; migrates an older one.
std::unique_ptr<Connection> openServerDatabase(const QString &url);
// A file or a server.
std::unique_ptr<Connection> openDatabase(const DbTarget &target);

struct CheckResult {
    bool ok = false;
    QString reason;  // one line when !ok
    int plainPasswords = 0;  // users whose password is still stored in plain text
};
// Read-only: ours, a known version, and SQLite's integrity check passes.
CheckResult checkDatabase(const QString &path);
// A file as above; on a server: ours, a known version, every table readable.
CheckResult checkDatabase(const DbTarget &target);

} // namespace tolvaris
