#include "backup.h"

#include "copy.h"
#include "database.h"
#include "engine/dialect.h"
#include "livefile.h"
#include "values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>

namespace tolvaris {

namespace {

const QString kTitle = QStringLiteral("提示");
const QString kFilter = QStringLiteral("数据库文件 (*.bck)");
const QString kBackupExtension = QStringLiteral("bck");

std::filesystem::path fsPath(const QString &p) { return std::filesystem::path(p.toStdU16String()); }

// Renames over an existing file in one step (QFile::rename refuses to).
bool replaceFile(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    return !ec;
}

// A database file together with the files SQLite keeps beside it.
void removeDatabaseFiles(const QString &path)
{
    QFile::remove(path);
    for (const QString &s : databaseSideSuffixes()) QFile::remove(path + s);
}

// Moves a database file and whatever WAL/shared-memory files it still has.
bool moveDatabaseFiles(const QString &from, const QString &to)
{
    if (!replaceFile(from, to)) return false;
    for (const QString &s : databaseSideSuffixes())
        if (QFile::exists(from + s)) replaceFile(from + s, to + s);
    return true;
}

// A new empty file named after `base` in the same folder, left on disk;
// "" when the folder cannot be written.
QString makeTempFile(const QString &base)
{
    QTemporaryFile tmp(base + QStringLiteral(".XXXXXX.tmp"));
    tmp.setAutoRemove(false);
    if (!tmp.open()) return {};
    const QString name = tmp.fileName();
    tmp.close();
    return name;
}

// The snapshot goes to a temporary file first, so a failure part-way never
// leaves a half-written backup under the chosen name nor spoils an older one.
bool writeBackup(Connection &db, const QString &target)
{
    // Replacing the open database file (or a side file of it) would detach
    // the connection from the file the program uses. The check goes by file
    // identity and opens nothing, so the live file keeps its locks.
    if (isDatabaseFile(target, db.path())) return false;
    // Written where the system resolves the chosen path, not where a textual
    // clean-up of "link/.." would point.
    const QString path = resolvedPath(target);
    if (path.isEmpty() || QFileInfo(path).isDir()) return false;
    const QString tmp = makeTempFile(path);
    if (tmp.isEmpty()) return false;
    try {
        db.backupTo(tmp);
    } catch (const DbError &) {
        removeDatabaseFiles(tmp);
        return false;
    }
    if (!replaceFile(tmp, path)) {
        removeDatabaseFiles(tmp);
        return false;
    }
    return true;
}

// On a server: one consistent snapshot (a repeatable-read, read-only
// transaction) copied into a new database file of our schema, which opens
// wherever the program runs, written beside the chosen name and renamed
// over it once complete. `why` says what went wrong.
bool writeServerBackup(Connection &db, const QString &target, QString &why)
{
    const QString path = resolvedPath(target);
    if (path.isEmpty() || QFileInfo(path).isDir()) return false;
    const QString tmp = makeTempFile(path);
    if (tmp.isEmpty()) return false;
    // The copy makes its file anew under the name just reserved.
    QFile::remove(tmp);
    try {
        if (!snapshotToFile(db, tmp).same()) {
            why = QStringLiteral("备份文件中的数据与服务器上的不一致。");
            return false;
        }
    } catch (const DbError &e) {
        removeDatabaseFiles(tmp);
        why = e.message();
        return false;
    }
    if (!replaceFile(tmp, path)) {
        removeDatabaseFiles(tmp);
        return false;
    }
    return true;
}

// A name beside `base` that no file uses yet: a kept database from an
// interrupted restore is never overwritten.
QString freeName(const QString &base)
{
    QString name = base;
    for (int i = 1; QFile::exists(name); ++i) name = base + QLatin1Char('.') + QString::number(i);
    return name;
}

void reopenQuietly(Session &s)
{
    try {
        s.open();
    } catch (const DbError &) {
        // The caller reports the failure; the session stays closed.
    }
}

// On a server: the backup file's rows replace the server's in one
// transaction (an older file is brought up to date in a temporary copy
// first); on any failure the server keeps what it had. The session then
// opens afresh, so every dataset reads the restored rows.
bool restoreIntoServer(Session &session, const QString &picked, QString &why)
{
    const CheckResult check = checkDatabase(picked);
    if (!check.ok) {
        why = check.reason;
        return false;
    }
    try {
        if (!replaceFromFile(session.connection(), picked).same()) {
            why = QStringLiteral("恢复后的数据与备份文件不一致，服务器上的数据未作改动。");
            return false;
        }
    } catch (const DbError &e) {
        why = e.message();
        return false;
    }
    try {
        session.reconnect();
    } catch (const DbError &e) {
        why = QStringLiteral("数据已恢复，但无法重新连接数据库：%1").arg(e.message());
        return false;
    }
    return true;
}

bool restoreFrom(Session &session, const QString &picked)
{
    // A side file of the live database is no backup, and even looking into
    // it would open and close it, dropping the locks that guard the WAL.
    if (isDatabaseSideFile(picked, session.path())) return false;
    // The live file itself is safe to read through the engine, which shares
    // one descriptor per file within the process, but only under its own
    // name: under a link's name the engine would look for the WAL beside the
    // link.
    const QString chosen = isSameFile(picked, session.path()) ? session.path() : picked;
    if (!checkDatabase(chosen).ok) return false;

    const QString live = QFileInfo(session.path()).absoluteFilePath();
    // Copy the backup beside the live file while everything still runs:
    // the backup API reads it consistently (a WAL beside it included), and
    // the final step is a rename within one folder.
    const QString staged = makeTempFile(live + QStringLiteral(".restore"));
    if (staged.isEmpty()) return false;
    try {
        auto src = Connection::open(chosen, Connection::Mode::ReadOnly);
        src->backupTo(staged);
    } catch (const DbError &) {
        removeDatabaseFiles(staged);
        return false;
    }

    // Fold the WAL into the main file so that the kept copy is complete on
    // its own; closing the last connection normally removes the WAL too. A
    // server keeps no WAL beside a file.
    if (session.isOpen() && !session.connection().dialect().isPostgres()) {
        try {
            session.connection().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        } catch (const DbError &) {
            // The WAL moves along with the kept file below.
        }
    }
    session.close();

    const QString kept = freeName(live + QStringLiteral(".before-restore"));
    if (QFile::exists(live) && !moveDatabaseFiles(live, kept)) {
        removeDatabaseFiles(staged);
        reopenQuietly(session);
        return false;
    }
    // A stray WAL of the old file must never be applied to the new one.
    for (const QString &s : databaseSideSuffixes()) QFile::remove(live + s);
    if (!replaceFile(staged, live)) {
        removeDatabaseFiles(staged);
        moveDatabaseFiles(kept, live);
        reopenQuietly(session);
        return false;
    }

    try {
        session.open();
    } catch (const DbError &) {
        session.close();
        removeDatabaseFiles(live);
        moveDatabaseFiles(kept, live);
        reopenQuietly(session);
        return false;
    }
    removeDatabaseFiles(kept);
    return true;
}

// The notice; in server mode with what went wrong below it, since the
// server or the network may be the cause rather than the file.
QString notice(const QString &text, const QString &why)
{
    return why.isEmpty() ? text : text + QStringLiteral("\n\n") + why;
}

} // namespace

void backupDatabase(const Context &ctx, QWidget *parent)
{
    const QString proposed = dateText(ctx.clock().today());
    const QString target = ctx.files().saveFile(parent, QStringLiteral("数据备份"), kFilter, proposed, kBackupExtension);
    if (target.trimmed().isEmpty()) return;
    bool ok = false;
    QString why;
    try {
        ok = ctx.session->isServer() ? writeServerBackup(ctx.db(), target, why) : writeBackup(ctx.db(), target);
    } catch (const DbError &) {
        ok = false;  // no open database
    }
    ctx.messages().information(parent, kTitle,
                               ok ? QStringLiteral("提示：数据备份成功") : notice(QStringLiteral("提示：数据备份失败"), why));
}

bool restoreDatabase(const Context &ctx, QWidget *parent, const std::function<void()> &afterReplace)
{
    // The main window disables the command for ordinary users; refuse here too.
    if (!ctx.state || ctx.state->IsOrdinaryUser) return false;
    const QString chosen = ctx.files().openFile(parent, QStringLiteral("数据恢复"), kFilter);
    if (chosen.trimmed().isEmpty()) return false;
    QString why;
    const bool ok = ctx.session->isServer() ? restoreIntoServer(*ctx.session, chosen, why) : restoreFrom(*ctx.session, chosen);
    // The windows show the restored rows by the time the user reads the notice.
    if (ok && afterReplace) afterReplace();
    ctx.messages().information(parent, kTitle,
                               ok ? QStringLiteral("提示：数据恢复成功,建议您重起程序")
                                  : notice(QStringLiteral("提示：数据恢复失败"), why));
    return ok;
}

} // namespace tolvaris
