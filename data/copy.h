#pragma once
// A whole database copied between a file and a server, either way or between
// two of a kind: every table of the schema, every stored value as it is, the
// keys included. Each copy ends by comparing a digest of every table on both
// sides, computed the same way whatever the two engines, and is kept only
// when every table agrees.
#include "connection.h"
#include "target.h"

#include <functional>
#include <vector>

namespace tolvaris {

struct TableDef;

// How far a copy has come: a table's rows copied (or, while checking, read
// back) of its total. Told at a table's start and end, and a few times a
// second in between.
struct CopyStep {
    QString table;
    qint64 done = 0, total = 0;
    bool checking = false;
};
using CopyProgress = std::function<void(const CopyStep &)>;

// The rows of a table and a SHA-256 over every stored value of them, read in
// key order and written in one canonical form (kind, then the value: whole
// numbers in decimal, texts by their UTF-8 bytes), so that a file and a
// server holding the same values give the same digest.
struct TableDigest {
    qint64 rows = 0;
    QByteArray sha256;  // hex
    bool operator==(const TableDigest &) const = default;
};
TableDigest digestTable(Connection &c, const TableDef &t);

struct TableComparison {
    QString table;
    TableDigest source, target;
    bool same() const { return source == target; }
};

struct CopyResult {
    std::vector<TableComparison> tables;
    // Every table agrees; only then was the copy kept.
    bool same() const;
    qint64 sourceRows() const;
};

// The target already holds data of ours and replacing it was not asked for.
class TargetNotEmpty : public DbError {
public:
    using DbError::DbError;
};

struct CopyOptions {
    // Replace the rows a database of ours already holds, instead of refusing it.
    bool replace = false;
    CopyProgress progress;
};

// Copies `from` (a database of ours; a file of an older version is brought up
// to date in a temporary copy, never in place) into `to`: a new file, an
// empty server database or, with `replace`, a database of ours whose rows
// are replaced. Everything happens in one transaction of the target; a new
// file is removed again when the copy fails or a table differs. Throws
// DbError for what keeps the copy from being made (TargetNotEmpty when `to`
// holds data and `replace` is false); a table that differs is reported in
// the result, the target left as it was.
CopyResult copyDatabase(const DbTarget &from, const DbTarget &to, const CopyOptions &options = {});

// A consistent snapshot of the database `from` is connected to (on a server:
// one repeatable-read, read-only transaction) written into the new file
// `path`, which must not exist yet: a file of our schema any copy of the
// program opens. The file is removed again on failure or a difference.
CopyResult snapshotToFile(Connection &from, const QString &path, const CopyProgress &progress = {});

// Replaces every row of ours that `to` holds by the rows of the database file
// `path` (ours, any known version), in one transaction of `to`: on failure
// or a difference `to` keeps what it had.
CopyResult replaceFromFile(Connection &to, const QString &path, const CopyProgress &progress = {});

// The tables of the schema without their indexes, and the indexes (made
// after a bulk load, which is faster than keeping them up to date row by row).
void createTables(Connection &c);
void createIndexes(Connection &c);

} // namespace tolvaris
