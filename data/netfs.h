#pragma once
// Whether a database file lies on a network file system. SQLite's locks do
// not hold across the PCs that share such a file, so several PCs writing it
// at once damage it; the program warns before it opens one there.
#include <QString>

namespace tolvaris {

// The name of the network (or shared) file system whose statfs() type is
// `type` ("NFS", "CIFS", ...), or "" for a local one.
QString networkFileSystemForType(quint32 type);

// The network file system `path` lies on, or "" when it is local or cannot
// be told. A path that does not exist yet is judged by its nearest existing
// parent folder (where a new file would go).
QString networkFileSystemName(const QString &path);

} // namespace tolvaris
