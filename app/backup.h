#pragma once
// The main window's "数据备份" and "数据恢复" commands.
#include "context.h"

#include <functional>

class QWidget;

namespace tolvaris {

// Asks for a file name (today's date proposed, ".bck" added when none is
// typed) and writes a consistent snapshot of the open database there,
// replacing an existing file. In server mode the snapshot is a database file
// of the same kind, copied from one read-only transaction. Reports success
// or failure; cancelling does nothing.
void backupDatabase(const Context &ctx, QWidget *parent);

// Advanced users only. Asks for a backup file, checks that it is a database
// of this program, and puts it in place of the session's file: the session
// closes (every dataset with it) and opens on the restored file. The old
// file is kept beside it until the restored one has opened, and comes back
// when it does not open. In server mode the backup's rows replace the
// server's in one transaction (all or nothing) and the session opens
// afresh. True when the data was replaced; `afterReplace` runs then, before
// the success notice.
bool restoreDatabase(const Context &ctx, QWidget *parent, const std::function<void()> &afterReplace = {});

} // namespace tolvaris
