#include "privatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvaris {

namespace {
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder = kOwnerFile | QFileDevice::ExeOwner;
} // namespace

bool createPrivateFile(const QString &path)
{
#ifdef Q_OS_UNIX
    // Created with its final mode: there is no moment in which others could
    // open it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
#else
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    f.close();
    return f.setPermissions(kOwnerFile);
#endif
}

bool makePrivate(const QString &path)
{
#ifdef Q_OS_UNIX
    return ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
#else
    return QFile::setPermissions(path, kOwnerFile);
#endif
}

bool makePrivateFolder(const QString &path)
{
    const QFileInfo fi(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (fi.isDir()) return true;
    const QString parent = fi.absolutePath();
    if (!QDir().mkpath(parent)) return false;
    // mkdir's mode is narrowed by the umask, never widened: 0700 or less.
    if (QDir(parent).mkdir(fi.fileName(), kOwnerFolder)) return true;
    return QFileInfo(fi.absoluteFilePath()).isDir();  // made by someone else meanwhile
}

} // namespace tolvaris
