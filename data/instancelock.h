#pragma once
// Where the running program keeps its single-instance lock (one per user),
// and who holds it: the program takes it at start, tolvaris-db looks at it
// before it opens a database file.
#include <QString>

namespace tolvaris {

inline const QString kInstanceLockName = QStringLiteral("Tolvaris.lock");

// kInstanceLockName in the user's runtime folder, or in the temp folder when
// the system has no runtime folder.
QString instanceLockPath();

// The process id of the running copy that holds the lock at `lockPath`;
// 0 when there is no lock file or its process has ended. Only reads the file.
qint64 runningInstancePid(const QString &lockPath = instanceLockPath());

} // namespace tolvaris
