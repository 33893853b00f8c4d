#pragma once
// The database, its backups and exports hold customers' identity numbers,
// phones and addresses: the program creates them readable by their owner
// only, and the folder it makes for the database open to the owner only.
#include <QString>

namespace tolvaris {

// Makes a new, empty file with mode 0600. False when a file is already
// there or it cannot be made; errno tells why.
bool createPrivateFile(const QString &path);

// Sets mode 0600 on an existing file; false when that fails.
bool makePrivate(const QString &path);

// Makes the folder `path` (and any missing parents) when it does not exist;
// the folder itself gets mode 0700, the parents the usual mode. An existing
// folder is left as it is. False when it cannot be made.
bool makePrivateFolder(const QString &path);

} // namespace tolvaris
