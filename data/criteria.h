#pragma once
// Typed search conditions and the select statements built from them.
//
// A criterion names the column it reads in each table and how it compares.
// What the user typed goes through the column's codec, so an amount is bound
// in stored units and a date as stored text. A value the column cannot hold
// is refused with a ValueError naming the field while the statement is
// built, so the dataset it was meant for keeps its rows.
#include "appstate.h"
#include "schema.h"
#include "statement.h"

#include <optional>
#include <utility>
#include <vector>

namespace tolvaris {

enum class Match {
    Equals,       // col=?       the value as the column stores it
    Contains,     // col like ?  text columns; "%" and "_" match themselves
    NotZero,      // col<>0      an amount recorded; takes no value
    ZeroOrNull,   // (col=0 or col is null)  an amount outstanding: empty amounts are NULL
    DateEquals,   // col=?       a yyyy-MM-dd date (empty: the zero date); date or text columns
    DateBetween,  // col between ? and ?, both ends included
};

// What the user gave for one criterion.
struct CriterionInput {
    QString text;        // the field's text; a range's first date
    QString to = {};     // a range's second date
    bool fuzzy = false;  // "模糊" ticked
};

// Where a criterion reads in one table, and how.
struct CriterionColumn {
    QString table;
    QString column;
    Match match = Match::Equals;
    std::optional<Match> fuzzy = {};  // with "模糊"; none: the same as without
    bool whenEmpty = false;           // an empty text applies too (as "" or the zero date)
};

struct Criterion {
    QString field;                         // the name its messages give: "保险费"
    std::vector<CriterionColumn> columns;  // a table without an entry is not narrowed
    // A pick list that chooses the comparison ("已收" → NotZero, "未收" →
    // ZeroOrNull); any other text does not narrow.
    std::vector<std::pair<QString, Match>> choices = {};

    const CriterionColumn *on(const QString &table) const;  // nullptr when the table is not narrowed
    // Whether the input narrows `table`: a column there and a value given
    // (both dates of a range), or none needed.
    bool appliesTo(const QString &table, const CriterionInput &in) const;
};

// One condition and the values bound to it.
struct Condition {
    QString text;
    QVariantList params;
    bool operator==(const Condition &o) const { return text == o.text && params == o.params; }
};

// The condition on `column` of `table`. Throws ValueError naming `field` when
// the text cannot be held by the column, and std::logic_error when the
// comparison does not suit the column (contains on an amount, an unknown column).
Condition condition(const TableDef &table, const QString &column, Match m, const QString &field,
                    const QString &text = {}, const QString &to = {});

// "select * from T [where c1 and c2 ...] order by [...,] key": one table of
// the schema, conditions joined with "and" in the order they are added, rows
// in the order asked for and then by the table's key. Column names are
// quoted as the schema creates them.
class Select {
public:
    explicit Select(const QString &table);
    // The head as a window spells it ("Select * from ywly"): "select * from"
    // and a table of the schema, without conditions of its own.
    static Select spelled(const QString &head);

    Select &where(const Criterion &c, const CriterionInput &in);
    Select &where(const Criterion &c, const QString &text) { return where(c, CriterionInput{text}); }
    // A condition of the window's own; messages name the column.
    Select &where(const QString &column, Match m, const QString &text = {}, const QString &to = {});
    // 用户=? for `user`, whatever the rights.
    Select &ownedBy(const QString &user);
    // The rights rule: an ordinary user's rows only; an advanced user's selects all rows.
    Select &rights(const AppState &s);
    Select &orderBy(const QString &column, bool descending = false);

    const TableDef &table() const { return *table_; }
    int conditionCount() const { return int(conditions_.size()); }
    Statement statement() const;

private:
    Select(QString head, const TableDef *table);
    void add(Condition c);

    QString head_;
    const TableDef *table_;
    QStringList conditions_;
    QVariantList params_;
    QStringList order_;
};

} // namespace tolvaris
