#include "livefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace tolvaris {

std::optional<FileIdentity> fileIdentity(const QString &path)
{
    if (path.isEmpty()) return std::nullopt;
    // stat() follows links and ".." the way an open() would; Qt's own path
    // cleaning would fold "link/.." textually and could name another file.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
}

const QStringList &databaseSideSuffixes()
{
    static const QStringList suffixes = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
    return suffixes;
}

namespace {

// The folder part and the name of a path, split as given (no cleaning).
struct PathParts {
    QString folder;
    QString name;
};

PathParts split(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return {QStringLiteral("."), path};
    return {slash == 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

} // namespace

QString resolvedPath(const QString &path)
{
    if (path.isEmpty()) return {};
    const PathParts p = split(path);
    if (p.name.isEmpty() || p.name == QLatin1String(".") || p.name == QLatin1String("..")) return {};
    const QString folder = QFileInfo(p.folder).canonicalFilePath();  // realpath(): physical
    if (folder.isEmpty()) return {};
    return folder == QLatin1String("/") ? folder + p.name : folder + QLatin1Char('/') + p.name;
}

bool isSameFile(const QString &path, const QString &database)
{
    const auto a = fileIdentity(path);
    return a && a == fileIdentity(database);
}

bool isDatabaseSideFile(const QString &path, const QString &database)
{
    const auto target = fileIdentity(path);
    for (const QString &s : databaseSideSuffixes()) {
        const QString side = database + s;
        if (target) {
            if (target == fileIdentity(side)) return true;
            continue;
        }
        // Not there yet: a file made under that name in the database's
        // folder would become the side file.
        const PathParts p = split(path), d = split(side);
        const auto folder = fileIdentity(p.folder);
        if (folder && p.name == d.name && folder == fileIdentity(d.folder)) return true;
    }
    return false;
}

bool processHoldsDatabase(qint64 pid, const QString &database)
{
    if (pid <= 0) return false;
    QStringList files = {database};
    for (const QString &s : databaseSideSuffixes()) files << database + s;
    std::vector<FileIdentity> wanted;
    for (const QString &f : files)
        if (const auto id = fileIdentity(f)) wanted.push_back(*id);
    if (wanted.empty()) return false;

    // Each entry of /proc/PID/fd is a link that stat() follows to the open
    // file itself, deleted or not.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    if (!fds.exists()) return false;  // no such process
    if (!fds.isReadable()) return true;  // another user's: assume the worst
    const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        const auto id = fileIdentity(fds.filePath(e));
        if (id && std::find(wanted.begin(), wanted.end(), *id) != wanted.end()) return true;
    }
    return false;
}

} // namespace tolvaris
