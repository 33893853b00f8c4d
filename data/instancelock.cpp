#include "instancelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace tolvaris {

namespace {
// Where Qt puts the runtime folder when the session names none, found
// without Qt's warning on stderr (which the command-line tool would print).
QString fallbackRuntimeFolder()
{
    const passwd *pw = ::getpwuid(::geteuid());
    const QString user = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
    const QString dir = QDir::tempPath() + QStringLiteral("/runtime-") + user;
    if (!QFileInfo(dir).isDir() && QDir().mkpath(dir))
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}
} // namespace

QString instanceLockPath()
{
    QString dir = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")
        ? fallbackRuntimeFolder()
        : QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir)) dir = QDir::tempPath();
    return QDir(dir).filePath(kInstanceLockName);
}

qint64 runningInstancePid(const QString &lockPath)
{
    // Reading, not locking: taking the lock even for a moment could turn a
    // copy that is just starting away.
    const QLockFile lock(lockPath);
    qint64 pid = 0;
    QString host, app;
    if (!lock.getLockInfo(&pid, &host, &app) || pid <= 0) return 0;
    if (!host.isEmpty() && host != QSysInfo::machineHostName()) return 0;
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM) return 0;
    return pid;
}

} // namespace tolvaris
