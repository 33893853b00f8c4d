#pragma once
// A dataset: the rows of one statement held compactly in memory, a current
// row, and browse/edit/insert states. Rows are written back one at a time
// (post) to the table the statement selects from, by its key column, and the
// held rows are kept in step without reloading. Inside a unit of work
// (unitofwork.h) every change is journaled, so a rollback puts the rows, the
// current row and the state back as they were. Rows that another statement
// updates are read again once that update is committed.
#include "connection.h"
#include "money.h"
#include "schema.h"
#include "statement.h"
#include "values.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

namespace tolvaris {

class RowStore;
class UnitOfWork;

class Dataset : public QObject, private RowWatcher {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    static constexpr int kRecId = -2;  // column index of the calculated row number

    explicit Dataset(QString name, Statement design = {}, QObject *parent = nullptr);
    ~Dataset() override;

    const QString &name() const { return name_; }
    void setConnection(Connection *c);  // closes the dataset
    Connection *connection() const { return conn_; }

    // The statement: close, replace, open keeps it with the dataset.
    void setStatement(const Statement &st);  // closes the dataset first
    const Statement &statement() const { return stmt_; }
    // Replaces the statement and loads its rows. Should reading fail, the
    // dataset keeps its statement, rows, current row and state.
    void reopen(const Statement &st);
    void open();
    // Opens with the statement's columns but none of its rows, for a window
    // that only appends: the statement stays as it is for the next reopen.
    void openForAppend();
    void close();
    bool isActive() const { return state_ != State::Inactive; }
    // A report: the rows of a statement over several tables or of computed
    // columns. It is read-only, and its columns take their types from
    // `types` by name (a column not named reads as text). Closes the dataset.
    void setReportColumns(const QHash<QString, ColType> &types);
    State state() const { return state_; }

    // Columns of the result; names compare case-insensitively, "RecID" is kRecId.
    int columnCount() const { return int(cols_.size()); }
    const QString &columnName(int c) const { return cols_[size_t(c)].name; }
    ColType columnType(int c) const { return c == kRecId ? ColType::Integer : cols_[size_t(c)].type; }
    int columnIndex(const QString &name) const;  // -1 when absent
    const TableDef *table() const { return table_; }
    // The column's declaration in the table; null for a column of no table.
    const ColumnDef *columnDef(int c) const { return cols_[size_t(c)].def; }
    // Names this column map among all that any dataset has had: it changes
    // whenever the columns do, so a caller can keep column positions found
    // by name until then. 0 before the first open.
    quint64 layoutStamp() const { return layoutStamp_; }

    // Rows and the current row (0-based index; -1 when there is none).
    int recordCount() const;
    int currentRow() const { return cur_; }
    int recNo() const;  // 1-based position, -1 for an unposted appended row
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    void first();
    void last();
    void next();
    void prior();
    bool moveTo(int row);  // false when out of range
    // 1-based position; 1 for rows appended since the dataset was opened.
    int recId(int row) const;

    // Cell access on any row (the current row's edit buffer while editing).
    QVariant cell(int row, int col) const;          // stored value
    bool isNull(int row, int col) const;
    QString displayText(int row, int col) const;    // grid text
    Money moneyAt(int row, int col) const;
    qint64 intAt(int row, int col) const;            // 0 for NULL

    // Field access on the current row, by column name.
    QVariant value(const QString &col) const;
    QString text(const QString &col) const;          // editor text (see values.h)
    Money money(const QString &col) const;
    QDate date(const QString &col) const;
    bool flag(const QString &col) const;
    bool fieldIsNull(const QString &col) const;

    // Setting fields requires the edit or insert state. Text goes through the
    // column's codec and throws ValueError when it cannot be stored.
    void setText(const QString &col, const QString &text, const QString &field = {});
    void setValue(const QString &col, const QVariant &stored);
    void setMoney(const QString &col, Money m);
    void setDate(const QString &col, const QDate &d);
    void setFlag(const QString &col, bool on);
    // The same by column position (columnIndex()), for a caller that writes
    // many columns on every save.
    void setTextAt(int col, const QString &text, const QString &field = {});
    void setValueAt(int col, const QVariant &stored);
    void setMoneyAt(int col, Money m);
    void setDateAt(int col, const QDate &d) { setValueAt(col, dateToStorage(d)); }
    void setFlagAt(int col, bool on) { setValueAt(col, qint64(on ? 1 : 0)); }

    void edit();
    void append();    // a closed dataset is opened for appending first
    void post();      // insert or update one row by key; throws DbError
    void cancel();
    void remove();    // deletes the current row from the table and the dataset

signals:
    void opened();
    void closed();
    void rowInserted(int row);
    void rowChanged(int row);
    void rowRemoved(int row);
    void currentRowChanged(int row);
    void stateChanged();
    // A unit of work rolled back and put rows back: everything may differ.
    void restored();

private:
    friend class UnitOfWork;
    // What a unit of work takes back on rollback, newest first: a row this
    // dataset added, replaced or took away, or (once per unit) where the
    // dataset stood when the unit first touched it.
    struct Undo {
        enum Kind : char { Position, Added, Replaced, Erased };
        Kind kind = Position;
        QPointer<Dataset> ds;
        quint64 generation = 0;        // of the rows it refers to
        int row = -1;
        const char *bytes = nullptr;   // Replaced, Erased: the row as it was
        State state = State::Inactive; // Position: the rest
        int cur = -1;
        bool bof = true, eof = true;
        QVariantList buffer;
        std::vector<bool> modified;
    };

    struct Col {
        QString name;
        ColType type;
        const ColumnDef *def;
    };
    struct Layout {
        std::vector<Col> cols;
        QHash<QString, int> colIndex, exactIndex;
        QStringList quoted;
        std::vector<QByteArray> colNames;
        int keyCol = -1;
    };
    int requireColumn(const QString &col) const;
    void requireEditing(const char *what) const;
    void requireTable() const;
    void setCurrent(int row);
    void setState(State s);
    void checkBrowse();
    QVariant rowCell(int row, int col) const;
    void load(const Statement &st, bool withRows);
    bool readStored(qint64 key, QVariantList &vals) const;
    bool returnsOwnColumns(const Query &q);
    const QByteArray &writeStatement(bool insert, const std::vector<bool> &written);
    const QByteArray &readBackStatement();
    int rowOfKey(qint64 key) const;

    UnitOfWork *journal();
    void noteRow(UnitOfWork *w, Undo::Kind kind, int row);
    void undo(const Undo &u);
    void undone();

    void rowsUpdated(const QString &table, const std::vector<qint64> &keys) override;
    void connectionClosing() override;

    QString name_;
    Statement stmt_;
    Connection *conn_ = nullptr;
    const TableDef *table_ = nullptr;
    QString tableName_;
    int keyCol_ = -1;
    std::vector<Col> cols_;
    QHash<QString, int> colIndex_;
    QHash<QString, int> exactIndex_;   // as the result names them: no case folding on the common path
    QStringList quoted_;
    std::vector<QByteArray> colNames_;
    QString layoutText_;           // the statement text the table was found from
    quint64 layoutStamp_ = 0;
    int ownColumns_ = 0;           // a table's "SELECT *" gives our columns: 1 yes, -1 no, 0 not known yet
    struct WriteStatement {
        std::vector<bool> columns;
        QByteArray text;  // UTF-8, as the connection's statement cache keys it
    };
    WriteStatement insertStatement_, updateStatement_;
    QByteArray readBack_;          // the stored row by rowid, after an insert
    std::unique_ptr<RowStore> rows_;
    quint64 generation_ = 0;       // counts the stores rows_ has held
    int cur_ = -1;
    bool bof_ = true, eof_ = true;
    State state_ = State::Inactive;
    QVariantList buffer_;          // edit buffer of the current row
    std::vector<bool> modified_;   // columns set since edit()/append()
    QHash<QString, ColType> report_;  // a report's column types; empty for a table's rows
};

} // namespace tolvaris
