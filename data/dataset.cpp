/*
 * Reads a statement's result into a RowStore, an arena of encoded rows, and gives a cursor over it
 * with Browse, Edit, Insert and Inactive states, writing edits back to one table by its key
 * column. load builds the column layout (types, name maps, key column) and reuses it while the
 * statement text and result columns stay the same. edit and append fill buffer_ and modified_;
 * post turns them into an UPDATE or INSERT and encodes the stored row anew, and moving off a row
 * posts or drops it first. While the connection has a current unit of work, journal records the
 * dataset's position once and noteRow records each row's previous block; undo puts them back,
 * checked against generation_. rowsUpdated re-reads rows by key for a dataset that load registered
 * with watch.
 */
#include "dataset.h"

#include "engine/dialect.h"
#include "unitofwork.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

namespace tolvaris {

// ------------------------------------------------------------- RowStore
// Each row is one encoded block in an arena: a flags byte, (n+1) offsets
// (16-bit, or 32-bit for big rows) and the cells. An empty cell is NULL;
// otherwise a tag byte (the cell's kind) and its payload: minimal
// little-endian integer, double, UTF-8 text or bytes. Changed rows are
// encoded anew; a block is never freed before the store, so a unit of work
// can put an earlier version of a row back.
class RowStore {
public:
    // Bits of a row's flags byte: Wide means the offsets are 32-bit, and Appended marks a row
    // added through this dataset, for which recId reports 1.
    enum : quint8 { Wide = 1, Appended = 2 };

    // A view into the arena: the tag and the payload that follows it, with len not counting the
    // tag byte. A NULL cell has tag 0 and no data.
    struct CellRef {
        char tag = 0;  // StoredValue::Kind; 0 for NULL
        const char *data = nullptr;
        int len = 0;
    };

    explicit RowStore(int ncols) : ncols_(ncols) {}

    int size() const { return int(rows_.size()); }
    bool appended(int r) const { return quint8(rows_[size_t(r)][0]) & Appended; }
    const char *bytes(int r) const { return rows_[size_t(r)]; }

    // Offsets c and c+1 bound the cell's bytes, and equal offsets mean nothing was written, i.e.
    // NULL. With two columns and offsets 0,0,3, cell 0 is NULL and cell 1 is a tag at payload[0]
    // followed by 2 bytes.
    CellRef cell(int r, int c) const
    {
        const char *row = rows_[size_t(r)];
        const bool wide = quint8(row[0]) & Wide;
        quint32 a, b;
        if (wide) {
            std::memcpy(&a, row + 1 + 4 * c, 4);
            std::memcpy(&b, row + 1 + 4 * (c + 1), 4);
        } else {
            quint16 a16, b16;
            std::memcpy(&a16, row + 1 + 2 * c, 2);
            std::memcpy(&b16, row + 1 + 2 * (c + 1), 2);
            a = a16;
            b = b16;
        }
        if (a == b) return {};
        // The payload starts after the flags byte and the ncols_+1 offsets, for example 1+2*3 = 7
        // bytes in for a narrow row of two columns.
        const char *payload = row + 1 + (wide ? 4 : 2) * (ncols_ + 1);
        return {payload[a], payload + a + 1, int(b - a - 1)};
    }

    // Builds the value from little-endian bytes, then sign-extends by shifting left and
    // arithmetically right. A single byte 0xFF gives u=255 and shift 56, so the result is -1.
    // Eight bytes give a shift of 0 and are taken as they are.
    static qint64 decodeInt(const CellRef &c)
    {
        quint64 u = 0;
        for (int i = c.len - 1; i >= 0; --i) u = (u << 8) | quint8(c.data[i]);
        const int shift = 64 - 8 * c.len;
        return shift > 0 ? qint64(u << shift) >> shift : qint64(u);
    }

    // Integers and reals are decoded here. Text and bytes point straight into the arena, and
    // fromStored turns them into a QVariant.
    QVariant value(int r, int c) const
    {
        const CellRef x = cell(r, c);
        StoredValue v;
        v.kind = StoredValue::Kind(x.tag);
        switch (x.tag) {
        case StoredValue::Integer: v.integer = decodeInt(x); break;
        case StoredValue::Real: std::memcpy(&v.real, x.data, 8); break;
        default: v.data = x.data; v.size = x.len;
        }
        return fromStored(v);
    }

    // Encodes one row of cells (a stepped statement's, or values converted by toStored).
    const char *encode(const StoredValue *cells, bool appended)
    {
        // The first pass sizes the payload, one tag byte plus the value's bytes for each non-NULL
        // cell, so that the block can be allocated once at its exact size.
        size_t payload = 0;
        for (int c = 0; c < ncols_; ++c) {
            const StoredValue &x = cells[c];
            switch (x.kind) {
            case StoredValue::Null: break;
            case StoredValue::Integer: payload += size_t(intBytes(x.integer)) + 1; break;
            case StoredValue::Real: payload += 9; break;
            default: payload += size_t(x.size) + 1;
            }
        }
        // The highest offset written is the payload size itself, so 16-bit offsets still hold a
        // payload of exactly 0xFFFF bytes.
        const bool wide = payload > 0xFFFF;
        const size_t offw = wide ? 4 : 2;
        char *row = allocate(1 + offw * size_t(ncols_ + 1) + payload);
        row[0] = char((wide ? Wide : 0) | (appended ? Appended : 0));
        char *offs = row + 1;
        char *out = offs + offw * size_t(ncols_ + 1);
        quint32 pos = 0;
        // Runs ncols_+1 times: the extra offset marks the end of the last cell, which cell() needs
        // as that cell's upper bound.
        for (int c = 0; c <= ncols_; ++c) {
            if (wide) std::memcpy(offs + 4 * c, &pos, 4);
            else { const quint16 p16 = quint16(pos); std::memcpy(offs + 2 * c, &p16, 2); }
            if (c == ncols_) break;
            const StoredValue &x = cells[c];
            // A NULL adds no bytes, which leaves its offset equal to the next one.
            if (x.kind == StoredValue::Null) continue;
            out[pos++] = x.kind;
            switch (x.kind) {
            case StoredValue::Integer: {
                // Integers keep only their significant bytes, low byte first. For example 300 is
                // stored as the two bytes 0x2C 0x01, and -1 as the single byte 0xFF.
                const int n = intBytes(x.integer);
                const quint64 u = quint64(x.integer);
                for (int i = 0; i < n; ++i) out[pos + quint32(i)] = char((u >> (8 * i)) & 0xFF);
                pos += quint32(n);
                break;
            }
            case StoredValue::Real:
                std::memcpy(out + pos, &x.real, 8);
                pos += 8;
                break;
            default:
                if (x.size > 0) std::memcpy(out + pos, x.data, size_t(x.size));
                pos += quint32(x.size);
            }
        }
        return row;
    }

    // keep outlives the call to the other encode, so whatever bytes toStored places in it stay
    // valid until they are copied into the arena.
    const char *encode(const QVariantList &vals, bool appended)
    {
        std::vector<StoredValue> cells(static_cast<size_t>(ncols_));
        std::vector<QByteArray> keep(static_cast<size_t>(ncols_));
        for (int c = 0; c < ncols_; ++c) cells[size_t(c)] = toStored(vals[c], keep[size_t(c)]);
        return encode(cells.data(), appended);
    }

    // These only move block pointers. The blocks themselves stay in the arena until the store is
    // destroyed, which is what lets undo put an older block back.
    void push(const char *row) { rows_.push_back(row); }
    void replace(int r, const char *row) { rows_[size_t(r)] = row; }
    void erase(int r) { rows_.erase(rows_.begin() + r); }
    void insert(int r, const char *row) { rows_.insert(rows_.begin() + r, row); }

private:
    // Returns the smallest n for which v lies in [-2^(8n-1), 2^(8n-1)). For example 127 gives 1,
    // 128 gives 2, -128 gives 1, and anything beyond 7 bytes gives 8.
    static int intBytes(qint64 v)
    {
        int n = 1;
        while (n < 8) {
            const qint64 lim = qint64(1) << (8 * n - 1);
            if (v >= -lim && v < lim) break;
            ++n;
        }
        return n;
    }

    // Bump allocation from 1 MiB chunks. When a request doesn't fit, a fresh chunk is started and
    // the rest of the old one is left unused. A request larger than a chunk gets a chunk of
    // exactly its size, and used_ is set to full so that the next request opens a new chunk.
    char *allocate(size_t n)
    {
        if (chunks_.empty() || used_ + n > chunkSize_) {
            const size_t sz = std::max(n, chunkSize_);
            chunks_.emplace_back(new char[sz]);
            used_ = 0;
            if (sz > chunkSize_) {  // an outsized row gets a chunk of its own
                char *p = chunks_.back().get();
                used_ = chunkSize_;  // force a fresh chunk next time
                return p;
            }
        }
        char *p = chunks_.back().get() + used_;
        used_ += n;
        return p;
    }

    int ncols_;
    std::vector<const char *> rows_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    size_t used_ = 0;
    const size_t chunkSize_ = 1 << 20;
};

// --------------------------------------------------------------- Dataset

namespace {
// A counter shared by every dataset in the process, atomic so that concurrent calls still get
// distinct values. The first stamp is 1, and a new one is taken each time a dataset rebuilds its
// column layout.
quint64 nextLayoutStamp()
{
    static std::atomic<quint64> last{0};
    return ++last;
}
} // namespace

Dataset::Dataset(QString name, Statement design, QObject *parent)
    : QObject(parent), name_(std::move(name)), stmt_(std::move(design))
{
}

Dataset::~Dataset()
{
    // conn_ is null after connectionClosing, so a dataset whose connection went first does not
    // reach back into it.
    if (!conn_) return;
    conn_->unwatch(this);
    conn_->release(this);
}

// A dataset stays known to its connection for as long as it holds it, open
// or not, so a connection that goes first can still tell it.
void Dataset::setConnection(Connection *c)
{
    // Closing comes first, even when the connection is unchanged, so the rows and the watch never
    // outlive the old connection.
    close();
    if (conn_ == c) return;
    if (conn_) conn_->release(this);
    // The write statements are spelled for the connection's engine.
    insertStatement_ = updateStatement_ = {};
    // The cached read-back text depends on the connection's dialect, so it is cleared along with
    // the write statements.
    readBack_.clear();
    conn_ = c;
    if (conn_) conn_->hold(this);
}

void Dataset::setStatement(const Statement &st)
{
    // The new statement takes effect at the next open.
    close();
    stmt_ = st;
}

void Dataset::setReportColumns(const QHash<QString, ColType> &types)
{
    close();
    report_ = types;
    // Emptying colNames_ makes load treat the next statement as new and rebuild the column types
    // from report_.
    colNames_.clear();  // the column map is built anew at the next open
}

void Dataset::open()
{
    // Only loads when inactive; reopen always reads again.
    if (!isActive()) load(stmt_, true);
}

// Loads the columns with no rows, which is enough for append.
void Dataset::openForAppend()
{
    if (!isActive()) load(stmt_, false);
}

void Dataset::reopen(const Statement &st) { load(st, true); }

// Reads the statement's rows into a new store and takes it, with the
// statement, only once every row has been read: a statement that fails
// part-way leaves the dataset as it was.
void Dataset::load(const Statement &st, bool withRows)
{
    if (!conn_) throw DbError(QStringLiteral("数据集%1没有数据库连接").arg(name_));
    // Without rows, the statement is wrapped in "limit 0": its result columns and declared types
    // are still known, but no row is read.
    Query q(*conn_, withRows ? st.text : QStringLiteral("select * from (%1) as tv_layout limit 0").arg(st.text));
    q.bindAll(st.params);
    // The table is found from the text, once per statement text. A report
    // writes nowhere: no table, so no key to write by.
    const bool sameText = !colNames_.empty() && st.text == layoutText_;
    // The same text as the last layout reuses the table found then. Otherwise a report dataset
    // (report_ not empty) gets no table, and so it can never post or remove.
    const QString tableName = sameText ? tableName_ : report_.isEmpty() ? tableOfStatement(st.text) : QString();
    const TableDef *table = sameText ? table_ : tableName.isEmpty() ? nullptr : findTable(tableName);
    const int n = q.columnCount();
    // The same table and result columns as last time (a reopen): the column
    // map stands as it is.
    bool same = table == table_ && tableName == tableName_ && n == int(colNames_.size());
    // Column names are compared byte for byte. When they all match, the existing layout, including
    // keyCol_ and the def pointers, is kept.
    for (int c = 0; same && c < n; ++c) same = std::strcmp(q.columnNameUtf8(c), colNames_[size_t(c)].constData()) == 0;
    // The layout is built in a local, so that a failure while stepping rows leaves the dataset's
    // members as they were.
    Layout layout;
    if (!same) {
        for (int c = 0; c < n; ++c) {
            // The type comes from the table's column. Failing that, a report's type by name,
            // defaulting to Text. Failing that, Integer when the declared type contains INT (such
            // as BIGINT), and otherwise Text.
            Col col{q.columnName(c), ColType::Text, nullptr};
            layout.colNames.push_back(QByteArray(q.columnNameUtf8(c)));
            col.def = table ? table->column(col.name) : nullptr;
            if (col.def) col.type = col.def->type;
            else if (!report_.isEmpty()) col.type = report_.value(col.name, ColType::Text);
            else if (q.declaredType(c).toUpper().contains("INT")) col.type = ColType::Integer;
            // keyCol stays -1 unless the table's key column is in the result, and then
            // requireTable refuses every write.
            if (table && col.def == &table->key()) layout.keyCol = c;
            // colIndex holds lower-cased names for case-insensitive lookup. For duplicate names,
            // QHash::insert keeps the later column.
            layout.colIndex.insert(col.name.toLower(), c);
            layout.exactIndex.insert(col.name, c);
            layout.quoted << quoteIdent(col.name);
            layout.cols.push_back(std::move(col));
        }
    }
    auto rows = std::make_unique<RowStore>(n);
    std::vector<StoredValue> cells(static_cast<size_t>(n));
    while (q.step()) {
        q.row(cells.data());
        rows->push(rows->encode(cells.data(), false));
    }

    // Journalling happens before anything changes, so an open inside a unit of work leaves the old
    // generation on record, and a rollback reloads.
    journal();
    // Any earlier watch is dropped here. It is renewed below only when the result can be matched
    // to table rows by key.
    if (conn_ && isActive()) conn_->unwatch(this);
    stmt_ = st;
    layoutText_ = st.text;
    if (!same) {
        tableName_ = tableName;
        table_ = table;
        cols_ = std::move(layout.cols);
        colIndex_ = std::move(layout.colIndex);
        exactIndex_ = std::move(layout.exactIndex);
        quoted_ = std::move(layout.quoted);
        colNames_ = std::move(layout.colNames);
        keyCol_ = layout.keyCol;
        ownColumns_ = 0;
        insertStatement_ = updateStatement_ = {};
        readBack_.clear();
        layoutStamp_ = nextLayoutStamp();
    }
    rows_ = std::move(rows);
    // The new generation makes undo entries about the replaced rows do nothing, since the blocks
    // they point to belonged to the store just destroyed.
    ++generation_;
    buffer_.clear();
    modified_.clear();
    state_ = State::Browse;
    cur_ = rows_->size() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = rows_->size() == 0;
    // Watching needs both a table and its key column, since rowsUpdated finds rows by key.
    if (table_ && keyCol_ >= 0) conn_->watch(this);
    emit opened();
    emit stateChanged();
    emit currentRowChanged(cur_);
}

void Dataset::close()
{
    // Closing an inactive dataset does nothing. Otherwise the rows are dropped and generation_
    // advances, as in load.
    if (!isActive()) return;
    journal();
    if (conn_) conn_->unwatch(this);
    state_ = State::Inactive;
    rows_.reset();
    ++generation_;
    buffer_.clear();
    modified_.clear();
    cur_ = -1;
    bof_ = eof_ = true;
    emit closed();
    emit stateChanged();
}

// An exact name comes first, so a column spelled exactly "RecID" shadows the pseudo-column. Then
// any case of RecID gives kRecId, then a case-insensitive match, and -1 when there is none.
int Dataset::columnIndex(const QString &name) const
{
    if (auto it = exactIndex_.constFind(name); it != exactIndex_.cend()) return it.value();
    if (name.compare(QLatin1String("RecID"), Qt::CaseInsensitive) == 0) return kRecId;
    return colIndex_.value(name.toLower(), -1);
}

int Dataset::requireColumn(const QString &col) const
{
    const int c = columnIndex(col);
    // RecID counts as missing here because it has no cell to read or write.
    if (c == -1 || c == kRecId) throw DbError(QStringLiteral("数据集%1中没有字段“%2”").arg(name_, col));
    return c;
}

int Dataset::recordCount() const { return rows_ ? rows_->size() : 0; }

// Numbering is 1-based. It is -1 with no current row and while inserting.
int Dataset::recNo() const
{
    if (cur_ < 0) return -1;
    if (state_ == State::Insert) return -1;
    return cur_ + 1;
}

// Expects an open store. Appended rows report 1, and others their position plus one.
int Dataset::recId(int row) const
{
    if (rows_->appended(row)) return 1;
    return row + 1;
}

void Dataset::setCurrent(int row)
{
    // Signals only on a real change; remove relies on this by first setting cur_ to -2.
    if (row == cur_) return;
    cur_ = row;
    emit currentRowChanged(cur_);
}

void Dataset::setState(State s)
{
    if (state_ == s) return;
    state_ = s;
    emit stateChanged();
}

// Moving off a row that is being edited posts it first, as leaving an
// edited record does; an appended row nobody has filled in is dropped
// instead, so an empty row started in a list is never written by moving on.
void Dataset::checkBrowse()
{
    // An Insert row with no modified column is dropped. Any other row being edited or inserted is
    // posted. If post throws, the caller's move never happens.
    if (state_ == State::Insert && std::find(modified_.begin(), modified_.end(), true) == modified_.end()) cancel();
    else if (state_ == State::Edit || state_ == State::Insert) post();
}

void Dataset::first()
{
    if (!isActive()) return;
    journal();
    checkBrowse();
    // An empty dataset leaves cur_ at -1, with both bof_ and eof_ set.
    setCurrent(recordCount() ? 0 : -1);
    bof_ = true;
    eof_ = recordCount() == 0;
}

void Dataset::last()
{
    if (!isActive()) return;
    journal();
    checkBrowse();
    // On an empty dataset this sets cur_ to -1.
    setCurrent(recordCount() - 1);
    eof_ = true;
    bof_ = recordCount() == 0;
}

void Dataset::next()
{
    if (!isActive()) return;
    journal();
    checkBrowse();
    // At the last row the cursor stays where it is and only eof_ is set.
    if (cur_ + 1 < recordCount()) {
        setCurrent(cur_ + 1);
        bof_ = eof_ = false;
    } else {
        eof_ = true;
    }
}

void Dataset::prior()
{
    if (!isActive()) return;
    journal();
    checkBrowse();
    // At the first row the cursor stays and only bof_ is set.
    if (cur_ > 0) {
        setCurrent(cur_ - 1);
        bof_ = eof_ = false;
    } else {
        bof_ = true;
    }
}

bool Dataset::moveTo(int row)
{
    // An out-of-range row returns false and changes nothing. Staying on the same row does not post
    // an edit.
    if (!isActive() || row < 0 || row >= recordCount()) return false;
    journal();
    if (row != cur_) checkBrowse();
    setCurrent(row);
    bof_ = eof_ = false;
    return true;
}

// Always the stored block, ignoring any edit buffer.
QVariant Dataset::rowCell(int row, int col) const { return rows_->value(row, col); }

QVariant Dataset::cell(int row, int col) const
{
    if (col == kRecId) return recId(row);
    // The current row, while it is edited or inserted, shows the buffer rather than the stored
    // block.
    if (row == cur_ && (state_ == State::Edit || state_ == State::Insert)) return buffer_[col];
    return rowCell(row, col);
}

bool Dataset::isNull(int row, int col) const
{
    if (col == kRecId) return false;
    if (row == cur_ && (state_ == State::Edit || state_ == State::Insert)) return buffer_[col].isNull();
    // Tag 0 is the encoded NULL.
    return rows_->cell(row, col).tag == 0;
}

QString Dataset::displayText(int row, int col) const
{
    if (col == kRecId) return QString::number(recId(row));
    if (row == cur_ && (state_ == State::Edit || state_ == State::Insert))
        return displayTextFromStorage(cols_[size_t(col)].type, buffer_[col]);
    // Fast paths for the common cells of a big grid: no QVariant on the way.
    const RowStore::CellRef x = rows_->cell(row, col);
    const ColType t = cols_[size_t(col)].type;
    // A NULL YesNo reads as 否, and any other NULL as empty text.
    if (x.tag == 0) return t == ColType::YesNo ? QStringLiteral("否") : QString();
    if (x.tag == StoredValue::Text) {
        if (t == ColType::Date) {
            // A stored date of 1899-12-30 shows as blank. Otherwise only the first 10 characters
            // are shown, so any time part is dropped.
            if (x.len >= 10 && std::memcmp(x.data, "1899-12-30", 10) == 0) return QString();
            return QString::fromUtf8(x.data, std::min(x.len, 10));
        }
        // Currency kept as text falls through to displayTextFromStorage at the end.
        if (t != ColType::Currency) return QString::fromUtf8(x.data, x.len);
    }
    if (x.tag == StoredValue::Integer) {
        const qint64 v = RowStore::decodeInt(x);
        switch (t) {
        // Currency integers are Money units.
        case ColType::Currency: return Money::fromUnits(v).displayText();
        case ColType::YesNo: return v ? QStringLiteral("是") : QStringLiteral("否");
        default: return QString::number(v);
        }
    }
    return displayTextFromStorage(t, rows_->value(row, col));
}

Money Dataset::moneyAt(int row, int col) const
{
    // The fast path reads the block directly whenever no edit buffer stands for this row.
    if (row != cur_ || state_ == State::Browse) {
        const RowStore::CellRef x = rows_->cell(row, col);
        if (x.tag == StoredValue::Integer) return Money::fromUnits(RowStore::decodeInt(x));
        if (x.tag == 0) return {};
    }
    return moneyFromStorage(cell(row, col));
}

qint64 Dataset::intAt(int row, int col) const
{
    if (col == kRecId) return recId(row);
    if (row != cur_ || state_ == State::Browse) {
        const RowStore::CellRef x = rows_->cell(row, col);
        if (x.tag == StoredValue::Integer) return RowStore::decodeInt(x);
        if (x.tag == 0) return 0;
    }
    return cell(row, col).toLongLong();
}

QVariant Dataset::value(const QString &col) const
{
    const int c = columnIndex(col);
    if (c == -1) throw DbError(QStringLiteral("数据集%1中没有字段“%2”").arg(name_, col));
    // An unknown column throws even with no current row. A known column with no row gives a null
    // QVariant.
    if (cur_ < 0) return {};
    return cell(cur_, c);
}

QString Dataset::text(const QString &col) const
{
    const int c = columnIndex(col);
    // RecID is answered before requireColumn, which would throw for it.
    if (c == kRecId) return cur_ < 0 ? QString() : QString::number(recId(cur_));
    return editTextFromStorage(cols_[size_t(requireColumn(col))].type, value(col));
}

Money Dataset::money(const QString &col) const { return moneyFromStorage(value(col)); }
QDate Dataset::date(const QString &col) const { return dateFromStorage(value(col)); }
bool Dataset::flag(const QString &col) const { return value(col).toLongLong() != 0; }
bool Dataset::fieldIsNull(const QString &col) const { return value(col).isNull(); }

void Dataset::requireEditing(const char *what) const
{
    if (state_ != State::Edit && state_ != State::Insert)
        throw DbError(QStringLiteral("数据集%1不在编辑状态，无法%2").arg(name_, QString::fromUtf8(what)));
}

void Dataset::requireTable() const
{
    // Writing needs a table and its key column in the result. A report or join without the key can
    // be browsed only.
    if (!table_ || keyCol_ < 0)
        throw DbError(QStringLiteral("数据集%1的结果不能写回数据表").arg(name_));
}

void Dataset::setText(const QString &col, const QString &text, const QString &field)
{
    requireEditing("修改字段");
    setTextAt(requireColumn(col), text, field);
}

void Dataset::setTextAt(int c, const QString &text, const QString &field)
{
    requireEditing("修改字段");
    const Col &k = cols_[size_t(c)];
    journal();
    // A column with no table definition is parsed with a ColumnDef made from its name and type,
    // with length 0.
    buffer_[c] = k.def ? storageFromText(*k.def, text, field) : storageFromText(ColumnDef{k.name, k.type, 0, {}}, text, field);
    modified_[size_t(c)] = true;
}

void Dataset::setValue(const QString &col, const QVariant &stored)
{
    requireEditing("修改字段");
    setValueAt(requireColumn(col), stored);
}

void Dataset::setValueAt(int c, const QVariant &stored)
{
    requireEditing("修改字段");
    const Col &k = cols_[size_t(c)];
    journal();
    // A text column with a declared length cuts longer values with cutToLength, so the buffer
    // never holds more than the column takes.
    if (k.def && k.def->type == ColType::Text && k.def->length > 0 && !stored.isNull()) {
        const QString t = stored.toString();
        if (t.size() > k.def->length) {
            buffer_[c] = cutToLength(t, k.def->length);
            modified_[size_t(c)] = true;
            return;
        }
    }
    buffer_[c] = stored;
    modified_[size_t(c)] = true;
}

void Dataset::setMoney(const QString &col, Money m) { setMoneyAt(requireColumn(col), m); }

void Dataset::setMoneyAt(int c, Money m)
{
    // Amounts kept in a Text column are written as plain text, and all others as stored money.
    if (cols_[size_t(c)].type == ColType::Text) setValueAt(c, m.plainText());  // text-kept amounts
    else setValueAt(c, moneyToStorage(m));
}

void Dataset::setDate(const QString &col, const QDate &d)
{
    requireEditing("修改字段");
    setDateAt(requireColumn(col), d);
}

void Dataset::setFlag(const QString &col, bool on)
{
    requireEditing("修改字段");
    setFlagAt(requireColumn(col), on);
}

void Dataset::edit()
{
    // Calling edit twice, or during Insert, does nothing. It throws when there is no open row to
    // edit.
    if (state_ == State::Edit || state_ == State::Insert) return;
    if (state_ != State::Browse || cur_ < 0)
        throw DbError(QStringLiteral("数据集%1没有可编辑的记录").arg(name_));
    journal();
    buffer_.clear();
    // The buffer starts as a copy of the stored cells, with nothing marked modified, so post
    // writes only what setters changed.
    for (int c = 0; c < columnCount(); ++c) buffer_ << rowCell(cur_, c);
    modified_.assign(size_t(columnCount()), false);
    setState(State::Edit);
}

void Dataset::append()
{
    // A list window may have left the dataset closed (a reset, a failed
    // search): a new row needs the columns, not the rows.
    if (!isActive()) openForAppend();
    // Journalling happens before checkBrowse, so a rollback restores the position from before any
    // post the move triggers.
    UnitOfWork *w = journal();
    checkBrowse();
    buffer_.clear();
    for (int c = 0; c < columnCount(); ++c) buffer_ << QVariant();
    modified_.assign(size_t(columnCount()), false);
    // An empty row flagged Appended goes into the store at once so that a grid can show it. Noting
    // it as Added lets a rollback erase it.
    rows_->push(rows_->encode(buffer_, true));
    const int row = rows_->size() - 1;
    noteRow(w, Undo::Added, row);
    state_ = State::Insert;
    cur_ = row;
    bof_ = eof_ = false;
    emit rowInserted(row);
    emit currentRowChanged(row);
    emit stateChanged();
}

void Dataset::post()
{
    if (state_ != State::Edit && state_ != State::Insert) return;
    requireTable();
    UnitOfWork *w = journal();
    // Only modified columns backed by a table column are written, and never the key. This mask
    // also selects the cached statement text.
    std::vector<bool> written(cols_.size(), false);
    QVariantList vals;
    vals.reserve(columnCount() + 1);
    for (int c = 0; c < columnCount(); ++c) {
        if (c == keyCol_ || !modified_[size_t(c)] || !cols_[size_t(c)].def) continue;
        written[size_t(c)] = true;
        vals << buffer_[c];
    }
    if (state_ == State::Edit) {
        if (!vals.isEmpty()) {
            // The key goes last, binding the WHERE of the UPDATE.
            vals << buffer_[keyCol_];
            Query q(*conn_, writeStatement(false, written));
            // The held row becomes what is written: this dataset need not read it again.
            const Connection::OwnWrite own(*conn_, this, table_->name, buffer_[keyCol_].toLongLong());
            // OwnWrite wraps the UPDATE so the connection knows this dataset, table and key are
            // the ones writing.
            q.bindAll(vals).exec();
            // The row may have been deleted (or its key changed) since it was
            // read: then nothing was written, and the held row stays as stored.
            if (conn_->changes() != 1)
                throw DbError(QStringLiteral("数据表“%1”中已没有这条记录（可能已被删除），修改未能保存。").arg(table_->name));
        }
    } else {
        // The stored row, with its defaults and new key, comes back with the
        // insert or is read back after it (as the dialect says is cheaper).
        Query ins(*conn_, writeStatement(true, written));
        ins.bindAll(vals);
        std::optional<Query> back;
        // An empty insertReturning means the dialect returns nothing from the INSERT, so the row
        // is read back by lastInsertId.
        if (conn_->dialect().insertReturning().isEmpty()) {
            ins.exec();
            back.emplace(*conn_, readBackStatement());
            back->bind(1, QVariant(conn_->lastInsertId()));
        }
        // Either statement yields the stored row, with its defaults and new key. If there is no
        // row, the insert is reported as failed and the dataset stays in Insert.
        Query &q = back ? *back : ins;
        if (!q.step()) throw DbError(QStringLiteral("数据表“%1”没有返回新增的记录").arg(table_->name));
        // Noted before the replace, so that a rollback restores the blank appended block.
        noteRow(w, Undo::Replaced, cur_);
        if (returnsOwnColumns(q)) {
            // The usual "select *" dataset: the returned cells are its own, in order.
            std::vector<StoredValue> cells(cols_.size());
            q.row(cells.data());
            // The row keeps its Appended flag.
            rows_->replace(cur_, rows_->encode(cells.data(), true));
        } else {
            for (int c = 0; c < q.columnCount(); ++c) {
                // Cells are matched by name, and returned columns the dataset lacks are skipped.
                const int mine = columnIndex(q.columnName(c));
                if (mine >= 0) buffer_[mine] = q.value(c);
            }
            rows_->replace(cur_, rows_->encode(buffer_, true));
        }
        q.exec();
        buffer_.clear();
        setState(State::Browse);
        emit rowChanged(cur_);
        return;
    }
    // Reached after a successful UPDATE, or with nothing modified, in which case no SQL runs but
    // the buffer still replaces the stored block.
    noteRow(w, Undo::Replaced, cur_);
    rows_->replace(cur_, rows_->encode(buffer_, rows_->appended(cur_)));
    buffer_.clear();
    setState(State::Browse);
    emit rowChanged(cur_);
}

// The INSERT (returning the stored row) or UPDATE of the written columns,
// kept for the next post: an editor writes the same columns every time.
const QByteArray &Dataset::writeStatement(bool insert, const std::vector<bool> &written)
{
    WriteStatement &s = insert ? insertStatement_ : updateStatement_;
    // The same column set reuses the text. For example, an editor that always writes columns 2 and
    // 5 builds its UPDATE once, and a different set rebuilds it.
    if (!s.text.isEmpty() && s.columns == written) return s.text;
    const QString t = quoteIdent(table_->name);
    QStringList names, marks;
    for (size_t c = 0; c < written.size(); ++c) {
        if (!written[c]) continue;
        // For UPDATE each name becomes "name=?". For INSERT, marks gives the matching
        // placeholders.
        names << (insert ? quoted_[int(c)] : quoted_[int(c)] + QLatin1String("=?"));
        marks << QStringLiteral("?");
    }
    if (!insert)
        s.text = QStringLiteral("UPDATE %1 SET %2 WHERE %3=?").arg(t, names.join(QLatin1Char(',')), quoteIdent(table_->key().name)).toUtf8();
    else if (names.isEmpty())
        s.text = QStringLiteral("INSERT INTO %1 DEFAULT VALUES%2").arg(t, conn_->dialect().insertReturning()).toUtf8();
    else
        s.text = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)%4")
                     .arg(t, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')), conn_->dialect().insertReturning())
                     .toUtf8();
    // The mask is kept so the next post can compare against it.
    s.columns = written;
    return s.text;
}

const QByteArray &Dataset::readBackStatement()
{
    // The dialect spells the key comparison for an inserted row; the text is built once per
    // connection, since setConnection clears it.
    if (readBack_.isEmpty())
        readBack_ = QStringLiteral("SELECT * FROM %1 WHERE %2=?")
                        .arg(quoteIdent(table_->name), conn_->dialect().insertedRowKey(table_->key().name))
                        .toUtf8();
    return readBack_;
}

// Whether a statement's result columns are this dataset's columns, in the
// same order (found once per column layout).
bool Dataset::returnsOwnColumns(const Query &q)
{
    // Values: 0 means not yet compared, 1 means same, -1 means different. load resets it to 0
    // whenever it rebuilds the layout.
    if (ownColumns_ == 0) {
        bool same = q.columnCount() == columnCount();
        for (int c = 0; same && c < columnCount(); ++c) same = std::strcmp(q.columnNameUtf8(c), colNames_[size_t(c)].constData()) == 0;
        ownColumns_ = same ? 1 : -1;
    }
    return ownColumns_ == 1;
}

// The stored row with this key into `vals`, by column name; false when the
// table has no such row.
bool Dataset::readStored(qint64 key, QVariantList &vals) const
{
    // Only columns whose names match are overwritten, so columns the table lacks keep the values
    // already in vals.
    Query q(*conn_, QStringLiteral("SELECT * FROM %1 WHERE %2=?").arg(quoteIdent(table_->name), quoteIdent(table_->key().name)));
    q.bind(1, key);
    if (!q.step()) return false;
    for (int c = 0; c < q.columnCount(); ++c) {
        const int mine = columnIndex(q.columnName(c));
        if (mine >= 0) vals[mine] = q.value(c);
    }
    return true;
}

void Dataset::cancel()
{
    // Cancelling an edit discards the buffer; the stored block was never touched.
    if (state_ == State::Edit) {
        journal();
        buffer_.clear();
        setState(State::Browse);
        emit rowChanged(cur_);
    } else if (state_ == State::Insert) {
        // Cancelling an insert removes the appended row from the store; nothing was written to the
        // table. The cursor stays at the same index, or moves to the new last row, or to -1 when
        // none is left.
        UnitOfWork *w = journal();
        const int row = cur_;
        buffer_.clear();
        noteRow(w, Undo::Erased, row);
        rows_->erase(row);
        state_ = State::Browse;
        emit rowRemoved(row);
        cur_ = std::min(row, recordCount() - 1);
        bof_ = eof_ = recordCount() == 0;
        emit currentRowChanged(cur_);
        emit stateChanged();
    }
}

void Dataset::remove()
{
    // A row being inserted never reached the table, so removing it just cancels it.
    if (state_ == State::Insert) { cancel(); return; }
    if (state_ == State::Edit) cancel();
    if (!isActive() || cur_ < 0) throw DbError(QStringLiteral("数据集%1没有可删除的记录").arg(name_));
    requireTable();
    UnitOfWork *w = journal();
    // Deletes by the key of the stored block, not the buffer, since an edit being removed has just
    // been cancelled.
    conn_->exec(QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(quoteIdent(table_->name), quoteIdent(table_->key().name)),
                {rowCell(cur_, keyCol_)});
    const int row = cur_;
    noteRow(w, Undo::Erased, row);
    rows_->erase(row);
    emit rowRemoved(row);
    // The -2 makes setCurrent signal even when the index is unchanged, for example when removing
    // row 3 brings the next row to index 3.
    cur_ = -2;  // force the notification below
    setCurrent(std::min(row, recordCount() - 1));
    bof_ = cur_ <= 0;
    eof_ = recordCount() == 0;
}

// ------------------------------------------------------ undo and refresh

UnitOfWork *Dataset::journal()
{
    // The first touch within a unit of work records the position, state and buffer. Later calls in
    // the same unit add nothing, so undo returns to the state before the first change.
    UnitOfWork *w = conn_ ? conn_->currentWork() : nullptr;
    if (w && !w->knows(this)) {
        Undo u;
        u.kind = Undo::Position;
        u.ds = this;
        u.generation = generation_;
        u.state = state_;
        u.cur = cur_;
        u.bof = bof_;
        u.eof = eof_;
        u.buffer = buffer_;
        u.modified = modified_;
        w->note(std::move(u));
    }
    return w;
}

void Dataset::noteRow(UnitOfWork *w, Undo::Kind kind, int row)
{
    if (!w) return;
    Undo u;
    u.kind = kind;
    u.ds = this;
    u.generation = generation_;
    u.row = row;
    // The pointer to the old block stays valid while this store lives, because blocks are freed
    // only with the store. Added has no old block.
    u.bytes = kind == Undo::Added ? nullptr : rows_->bytes(row);
    w->note(std::move(u));
}

void Dataset::undo(const Undo &u)
{
    // Row entries from an older generation, or for a closed dataset, are skipped.
    if (u.kind != Undo::Position) {
        // Rows read again since the change have nothing of it to take back.
        if (u.generation != generation_ || !rows_) return;
        switch (u.kind) {
        case Undo::Added: rows_->erase(u.row); break;
        case Undo::Replaced: rows_->replace(u.row, u.bytes); break;
        case Undo::Erased: rows_->insert(u.row, u.bytes); break;
        case Undo::Position: break;
        }
        return;
    }
    // Still on the same store: the saved position, state and edit buffer are simply put back.
    if (u.generation == generation_) {
        state_ = u.state;
        cur_ = u.cur;
        bof_ = u.bof;
        eof_ = u.eof;
        buffer_ = u.buffer;
        modified_ = u.modified;
        return;
    }
    // Opened, reopened or closed inside the unit: the rows it held then are
    // gone, so they are read again as the file has them after the rollback.
    if (u.state == State::Inactive || !conn_) {
        // A dataset that was inactive at the start of the unit, or has lost its connection, ends
        // closed.
        close();
        return;
    }
    // If the reload fails, the error is logged and the dataset is closed instead of being left
    // half-read.
    try {
        load(stmt_, true);
    } catch (const DbError &e) {
        qWarning("%s: reading the rows again failed: %s", qUtf8Printable(name_), qUtf8Printable(e.message()));
        close();
        return;
    }
    // The old position is restored only if it still lies within the re-read rows. Otherwise load's
    // first-row position stands.
    if (u.cur >= 0 && u.cur < recordCount()) {
        cur_ = u.cur;
        bof_ = u.bof;
        eof_ = u.eof;
    }
}

void Dataset::undone()
{
    // Undo itself emits nothing; these signals tell views to redraw once the entries are applied.
    emit restored();
    emit stateChanged();
    emit currentRowChanged(cur_);
}

int Dataset::rowOfKey(qint64 key) const
{
    // Only integer key cells match. The current row is tried first, then a linear scan from the
    // top.
    if (!rows_ || keyCol_ < 0) return -1;
    auto is = [&](int r) {
        const RowStore::CellRef x = rows_->cell(r, keyCol_);
        return x.tag == StoredValue::Integer && RowStore::decodeInt(x) == key;
    };
    if (cur_ >= 0 && is(cur_)) return cur_;
    for (int r = 0; r < rows_->size(); ++r)
        if (is(r)) return r;
    return -1;
}

void Dataset::rowsUpdated(const QString &table, const std::vector<qint64> &keys)
{
    if (!isActive() || !table_ || keyCol_ < 0 || table.compare(table_->name, Qt::CaseInsensitive) != 0) return;
    // Many rows at once (an update of a whole column): one pass over the rows finds them all.
    const bool many = keys.size() > 8;
    QHash<qint64, int> rowByKey;
    if (many) {
        for (int r = rows_->size() - 1; r >= 0; --r) {
            const RowStore::CellRef x = rows_->cell(r, keyCol_);
            if (x.tag == StoredValue::Integer) rowByKey.insert(RowStore::decodeInt(x), r);
        }
    }
    for (const qint64 key : keys) {
        const int row = many ? rowByKey.value(key, -1) : rowOfKey(key);
        // A row being edited keeps what the user typed.
        if (row < 0 || (row == cur_ && state_ != State::Browse)) continue;
        QVariantList vals;
        // vals starts as the held row, so columns the table does not return keep their cells.
        for (int c = 0; c < columnCount(); ++c) vals << rowCell(row, c);
        if (!readStored(key, vals)) continue;
        // The Appended flag is kept, and the change is not journalled: it reflects the table, not
        // this dataset's edits.
        rows_->replace(row, rows_->encode(vals, rows_->appended(row)));
        emit rowChanged(row);
    }
}

void Dataset::connectionClosing()
{
    close();
    // Clearing conn_ makes the destructor and later calls skip the connection that is going away.
    conn_ = nullptr;
}

} // namespace tolvaris
