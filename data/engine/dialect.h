#pragma once
// Every difference in how the two engines spell SQL, and nothing else. The
// statements of the program are written once, in the spelling both engines
// share, with ? placeholders; what one engine spells its own way is asked of
// the connection's dialect.
#include "schema.h"

#include <QByteArray>
#include <QString>

namespace tolvaris {

enum class Engine { SQLite, PostgreSQL };

// Where the string literal (E'...' with its escapes), quoted name, comment
// (nested /* */ too) or $tag$ body starting at `i` ends (the index of its
// last character), or -1 when none starts there.
qsizetype skipQuoted(const QByteArray &sql, qsizetype i);
// A character of an unquoted name (letters, digits, _, any non-ASCII byte).
bool isIdentChar(char c);

class Dialect {
public:
    explicit constexpr Dialect(Engine e) : engine_(e) {}
    Engine engine() const { return engine_; }
    bool isPostgres() const { return engine_ == Engine::PostgreSQL; }

    // The statement with its ? placeholders numbered where the engine wants
    // $1, $2, ...; a ? inside a string literal, a quoted name or a comment
    // is left alone.
    QByteArray placeholders(const QByteArray &sql) const;
    // A name as the schema created it (quoted, so letter case is kept).
    QString quote(const QString &name) const;
    // Starts the outermost transaction of a write, holding the lock that
    // keeps a second writer out until it ends.
    QString beginWrite() const;
    // What a new row is found by, given the key lastInsertId() reports:
    // SQLite's rowid, a server's generated key column.
    QString insertedRowKey(const QString &keyColumn) const;
    // What ends an INSERT that gives back the stored row in its own answer:
    // on a server one request instead of two. Empty where the row is read
    // back by insertedRowKey() instead (SQLite: cheaper than RETURNING).
    QString insertReturning() const;
    // The type clause of a declared column, with its key and collation.
    QString columnType(ColType t) const;
    // The condition that the text `expr` is written as a yyyy-MM-dd date:
    // digits and dashes in their places (the day itself is not checked).
    QString isDateText(const QString &expr) const;

private:
    Engine engine_;
};

} // namespace tolvaris
