#pragma once
// The one declaration of every table: the CREATE statements, the value
// codecs, the grid column kinds and the export all read it.
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace tolvaris {

enum class ColType {
    AutoNumber,  // INTEGER PRIMARY KEY AUTOINCREMENT
    Text,        // TEXT, at most `length` characters
    Memo,        // TEXT, any length
    Integer,     // INTEGER, whole numbers only
    YesNo,       // INTEGER 0/1, NULL reads as false
    Date,        // TEXT yyyy-MM-dd, 1899-12-30 is the empty date
    Currency,    // INTEGER ten-thousandths, NULL for an empty amount
};

struct ColumnDef {
    QString name;
    ColType type = ColType::Text;
    int length = 0;          // Text only
    QString defaultSql;      // default clause value, empty for none
    bool textAmount = false; // Text that holds an amount: shown, summed and exported as currency
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    QStringList indexes;     // each entry: comma-separated column list
    int since = 1;           // the schema version that brought the table

    const ColumnDef *column(const QString &name) const;  // case-insensitive
    int columnIndex(const QString &name) const;           // -1 when absent
    const ColumnDef &key() const { return columns.front(); }

    // Column positions by name, built on the first look-up: editors look up
    // every one of a hundred columns on each save.
    mutable QHash<QString, int> byName_, byFoldedName_;
    mutable size_t indexed_ = 0;
};

// 1: the first schema. 2: standard customer categories. 3: admin.pass holds
// password hashes. 4: reminders kept by the program (owner, range end, rules).
// 5: indexes for the policy query's name and settlement-date criteria.
// 6: a reminder is marked as handled.
constexpr int kSchemaVersion = 6;

const std::vector<TableDef> &allTables();
const TableDef *findTable(const QString &name);  // case-insensitive

// Table names of the three policy tables.
inline const QString kMotorTable = QStringLiteral("车险投保单");
inline const QString kMarineTable = QStringLiteral("水险投保单");
inline const QString kNonMotorTable = QStringLiteral("个贷投保单");

class Dialect;

// The statements in the spelling of an engine.
QString createTableSql(const TableDef &t, const Dialect &d);
// The name of an index of `t` (an entry of t.indexes).
QString indexName(const TableDef &t, const QString &index);
QStringList createIndexSql(const TableDef &t, const Dialect &d);
// "ALTER TABLE ... ADD COLUMN" for a declared column, for a migration step.
QString addColumnSql(const TableDef &t, const QString &column, const Dialect &d);
QString quoteIdent(const QString &name);

} // namespace tolvaris
