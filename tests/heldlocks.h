#pragma once
// Whether this process holds a POSIX lock on a file, as any other process
// would see it: a forked child asks the kernel whether a write lock on the
// whole file would conflict, and with whom. (A process never sees its own
// locks that way.) SQLite guards its WAL with such locks.
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvaris::testing {

inline bool othersSeeOurLock(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // Only async-signal-safe calls here: the parent has threads.
        const int fd = ::open(name.constData(), O_RDONLY);
        if (fd < 0) ::_exit(2);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd, F_GETLK, &fl) != 0) ::_exit(2);
        ::_exit(fl.l_type != F_UNLCK && fl.l_pid == parent ? 1 : 0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

} // namespace tolvaris::testing
