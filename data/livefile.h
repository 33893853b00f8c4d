#pragma once
// Which files belong to an open database, decided by what they are (device
// and inode) rather than by how their paths read: a link, a hard link or a
// path through ".." names the same file. Nothing here opens the files it
// looks at: closing any descriptor of a file drops every POSIX lock the
// process holds on it, and SQLite guards its WAL with those locks.
#include <QString>
#include <QStringList>
#include <optional>

namespace tolvaris {

struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// The file `path` names, with links and ".." followed as the system follows
// them; nothing when no such file exists.
std::optional<FileIdentity> fileIdentity(const QString &path);

// `path` with its folder resolved as the system resolves it (links and ".."
// followed, not folded as text), its last name kept as it is; "" when the
// folder does not exist. Writing to this path writes where the user chose.
QString resolvedPath(const QString &path);

// The files SQLite keeps beside a database: "-wal", "-shm", "-journal".
const QStringList &databaseSideSuffixes();

// True when `path` names the database file `database` itself.
bool isSameFile(const QString &path, const QString &database);
// True when `path` names one of the side files of `database`, also one that
// does not exist at the moment (its name in the database's folder).
bool isDatabaseSideFile(const QString &path, const QString &database);
// Either of the two.
inline bool isDatabaseFile(const QString &path, const QString &database)
{
    return isSameFile(path, database) || isDatabaseSideFile(path, database);
}

// Whether process `pid` has the database `database` or one of its side files
// open. When the process's open files cannot be read, the answer is true:
// the caller is about to do something only safe when nobody holds the file.
bool processHoldsDatabase(qint64 pid, const QString &database);

} // namespace tolvaris
