/*
 * Implements the footer text and the table model that shows a Dataset in a grid. resolve() matches
 * the column list against the dataset's columns, recount() takes the row count and finds where the
 * appended rows start, and datasetRow()/modelRow() translate between grid order and dataset order
 * through those two numbers. The dataset's signals drive model resets, row inserts, row removals
 * and dataChanged. count_ and positional_ hold the layout last announced, so a view asking between
 * a begin/end pair sees numbers that agree with it. Footer values are rebuilt lazily after
 * invalidateFooter(), and each unreadable amount cell is logged and signalled once.
 */
#include "datasetmodel.h"

#include <QBrush>

namespace tolvaris {

// ------------------------------------------------------------ footer text

FooterPattern parseFooterFormat(const QString &format, FooterKind kind)
{
    FooterPattern p;
    const qsizetype start = format.indexOf(QLatin1Char('0'));
    // Without a zero there is no number run: with Sum, "合计：" gives "合计：1234.50"; with Count it
    // gives "合计：12".
    if (start < 0) {
        p.prefix = format;
        p.decimals = kind == FooterKind::Sum ? 2 : 0;
        return p;
    }
    qsizetype end = start;
    while (end < format.size() && format[end] == u'0') ++end;
    // A dot counts as a decimal point only when a zero follows it. For "合计：0.00": start 3, end 4,
    // f runs to 7, so decimals = 7-4-1 = 2 and the suffix is empty. "0." keeps its dot in the
    // suffix.
    if (end + 1 < format.size() && format[end] == u'.' && format[end + 1] == u'0') {
        qsizetype f = end + 1;
        while (f < format.size() && format[f] == u'0') ++f;
        p.decimals = int(f - end - 1);
        end = f;
    }
    // When the format has zeros, decimals stay 0 unless a fraction is written, whatever the kind:
    // "0" under a Sum shows a whole number.
    p.prefix = format.left(start);
    p.suffix = format.mid(end);
    return p;
}

QString formatFooter(const QString &format, const FooterValue &v)
{
    if (v.kind == FooterKind::None) return {};
    const FooterPattern p = parseFooterFormat(format, v.kind);
    // This text stays in place of the number when the sum overflowed.
    QString number = QStringLiteral("超出范围");
    if (!v.overflow) {
        try {
            // Counts go through Money so that they are formatted with the pattern's decimals too.
            const Money m = v.kind == FooterKind::Count ? Money::fromWhole(v.count) : v.sum;
            number = m.text(p.decimals, Money::Fixed);
        } catch (const ValueError &) {
            // A count beyond the bound of an amount: shown as the plain number.
            number = QString::number(v.count);
        }
    }
    QString out = p.prefix + number + p.suffix;
    // The unreadable note comes after the suffix, so it also follows the out-of-range text.
    if (v.unreadable > 0) out += QStringLiteral("（另有%1项金额无法识别）").arg(v.unreadable);
    return out;
}

// ------------------------------------------------------------------ model

namespace {

ColumnKind kindOfType(ColType t)
{
    switch (t) {
    case ColType::Currency: return ColumnKind::Currency;
    case ColType::Date: return ColumnKind::Date;
    case ColType::YesNo: return ColumnKind::CheckBox;
    case ColType::Integer:
    case ColType::AutoNumber: return ColumnKind::Number;
    default: return ColumnKind::Plain;
    }
}

// Grid order for `n` rows of which the first `p` were read by open(): row 0,
// then the appended rows (RecID 1, in the order they were added), then the rest.
int toDataset(int r, int p, int n)
{
    // Example with n 5 and p 3 (k 2): model rows 0..4 map to dataset rows 0, 3, 4, 1, 2. Row 0 and
    // layouts without read or appended rows map to themselves.
    const int k = n - p;
    if (p == 0 || k == 0 || r == 0) return r;
    return r <= k ? p + r - 1 : r - k;
}

int toModel(int d, int p, int n)
{
    const int k = n - p;
    if (p == 0 || k == 0 || d == 0) return d;
    // The inverse of toDataset: dataset row 3 gives 3-3+1 = 1, and dataset row 1 gives 1+2 = 3.
    return d >= p ? d - p + 1 : d + k;
}

} // namespace

DatasetModel::DatasetModel(QObject *parent) : QAbstractTableModel(parent) {}

DatasetModel::DatasetModel(Dataset *ds, QList<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent)
{
    // This is set before setDataset so that the resolve() run inside it sees the configured list.
    configured_ = std::move(columns);
    setDataset(ds);
}

DatasetModel::~DatasetModel() = default;

void DatasetModel::setDataset(Dataset *ds)
{
    beginResetModel();
    // Dropping the old connections keeps a previous dataset's signals away from this model.
    for (const auto &c : conns_) disconnect(c);
    conns_.clear();
    ds_ = ds;
    if (ds) {
        conns_ << connect(ds, &Dataset::opened, this, &DatasetModel::onOpened)
               << connect(ds, &Dataset::closed, this, &DatasetModel::onClosed)
               << connect(ds, &Dataset::rowInserted, this, &DatasetModel::onRowInserted)
               << connect(ds, &Dataset::rowRemoved, this, &DatasetModel::onRowRemoved)
               << connect(ds, &Dataset::rowChanged, this, &DatasetModel::onRowChanged)
               // A rolled-back unit of work may have put back rows anywhere.
               << connect(ds, &Dataset::restored, this, &DatasetModel::onOpened)
               << connect(ds, &QObject::destroyed, this, [this] { setDataset(nullptr); });
    }
    // All three run inside the reset, so views read the new columns, rows and footer only after
    // endResetModel.
    resolve();
    recount();
    invalidateFooter();
    endResetModel();
}

void DatasetModel::setColumns(QList<GridColumn> columns)
{
    // Rows are not recounted here: the columns change but the dataset's rows do not.
    beginResetModel();
    configured_ = std::move(columns);
    resolve();
    invalidateFooter();
    endResetModel();
}

void DatasetModel::resolve()
{
    const bool active = ds_ && ds_->isActive();
    // Without configured columns, an inactive or missing dataset yields no columns at all.
    if (configured_.isEmpty()) {
        cols_.clear();
        if (active) {
            cols_.append(GridColumn{QStringLiteral("RecID"), QStringLiteral("序号")});
            for (int c = 0; c < ds_->columnCount(); ++c) cols_.append(GridColumn{ds_->columnName(c)});
        }
    } else {
        cols_ = configured_;
    }
    res_.assign(size_t(cols_.size()), Resolved{});
    for (qsizetype i = 0; i < cols_.size(); ++i) {
        const GridColumn &g = cols_[i];
        Resolved &r = res_[size_t(i)];
        if (active) {
            // dsCol is -1 for a field the dataset lacks. Such a column shows empty cells and keeps
            // type Text.
            r.dsCol = ds_->columnIndex(g.field);
            if (r.dsCol != -1) r.type = ds_->columnType(r.dsCol);
            // The footer reads footerField when it is given and the column's own field otherwise.
            r.sumCol = g.footerField.isEmpty() ? r.dsCol : ds_->columnIndex(g.footerField);
            if (r.sumCol != -1) r.sumType = ds_->columnType(r.sumCol);
        } else if (g.field.compare(QLatin1String("RecID"), Qt::CaseInsensitive) == 0) {
            // Before the dataset opens, RecID is typed Integer, so an Auto kind still resolves to
            // Number.
            r.type = ColType::Integer;
        }
        r.kind = g.kind == ColumnKind::Auto ? kindOfType(r.type) : g.kind;
        // Amounts a table keeps as text show as the amounts they are.
        if (g.kind == ColumnKind::Auto && r.dsCol >= 0 && ds_->table()) {
            const ColumnDef *def = ds_->table()->column(ds_->columnName(r.dsCol));
            if (def && def->textAmount) r.kind = ColumnKind::Currency;
        }
    }
    // Column indices may have changed, so unreadable cells can be reported again.
    reported_.clear();
    flagCol_ = -1;
    if (active && !flagField_.isEmpty()) {
        const int f = ds_->columnIndex(flagField_);
        if (f >= 0) flagCol_ = f;
    }
}

// Takes the dataset's row count and finds where the appended rows start:
// they form the tail of the dataset, and the first row after row 0 whose
// RecID is 1 begins it. (With one read row or none the order is the same
// either way.)
void DatasetModel::recount()
{
    const int n = ds_ && ds_->isActive() ? ds_->recordCount() : 0;
    count_ = n;
    // If the last row's RecID is not 1 there are no appended rows. For fewer than two rows the
    // dataset is not queried.
    if (n < 2 || ds_->recId(n - 1) != 1) { positional_ = n; return; }
    // The search starts at 1 because row 0 may itself have RecID 1. With RecIDs 1,2,3,1,1: mid 2
    // gives lo 3, mid 3 gives hi 3, so positional_ is 3.
    int lo = 1, hi = n - 1;  // recId(hi) == 1
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (ds_->recId(mid) == 1) hi = mid;
        else lo = mid + 1;
    }
    positional_ = lo;
}

void DatasetModel::invalidateFooter()
{
    // Only marks the footer stale and tells the grid; footerValue() does the work on its next
    // call.
    footerDirty_ = true;
    emit footerChanged();
}

// This returns the announced count, not the dataset's live one.
int DatasetModel::rows() const { return count_; }

void DatasetModel::onOpened()
{
    // Also reached from restored: columns and rows are both taken anew.
    beginResetModel();
    resolve();
    recount();
    invalidateFooter();
    endResetModel();
}

void DatasetModel::onClosed()
{
    // The columns are kept; recount() finds no rows in a closed dataset.
    beginResetModel();
    recount();
    invalidateFooter();
    endResetModel();
}

// Rows are appended at the end of the dataset; the rows already announced
// keep their dataset rows and their order.
void DatasetModel::onRowInserted(int row)
{
    // recount() gives the new layout, which places the row, but the old values are put back until
    // beginInsertRows has run. Example: three read rows plus a new one at dataset row 3 go to
    // model row toModel(3,3,4) = 1.
    const int oldCount = count_, oldP = positional_;
    recount();
    const int m = modelRow(row);
    const int newCount = count_, newP = positional_;
    count_ = oldCount;
    positional_ = oldP;
    beginInsertRows({}, m, m);
    count_ = newCount;
    positional_ = newP;
    endInsertRows();
    invalidateFooter();
}

void DatasetModel::onRowRemoved(int row)
{
    const int oldP = positional_, oldN = count_;
    // Only when sorted, with at least two read rows and one appended row, does removing row 0
    // reorder rows beyond one removal.
    if (sorted_ && row == 0 && oldP >= 2 && oldN - oldP >= 1) {
        // The next read row becomes the first and moves above the appended
        // rows: simplest to lay the rows out anew.
        beginResetModel();
        recount();
        endResetModel();
    } else {
        const int m = sorted_ ? toModel(row, oldP, oldN) : row;
        // The dataset has already lost the row, while views asking during beginRemoveRows still
        // see the old count. datasetRow() uses this to skip the row and shift the rows after it.
        pendingRemoved_ = row;
        beginRemoveRows({}, m, m);
        pendingRemoved_ = -1;
        recount();
        endRemoveRows();
        // The rows below are renumbered.
        const int rec = columnOf(QStringLiteral("RecID"));
        // This runs only when a RecID column is on view, from the removed position to the new last
        // row.
        if (rec >= 0 && m < count_) emit dataChanged(index(m, rec), index(count_ - 1, rec), {Qt::DisplayRole});
    }
    invalidateFooter();
}

void DatasetModel::onRowChanged(int row)
{
    // Rows not yet announced (outside count_) are ignored.
    if (row < 0 || row >= rows()) return;
    const int m = modelRow(row);
    if (!cols_.isEmpty()) emit dataChanged(index(m, 0), index(m, int(cols_.size()) - 1));
    invalidateFooter();
}

void DatasetModel::setSortedByRecId(bool on)
{
    if (on == sorted_) return;
    // Switching order may move any row, so the whole model is reset.
    beginResetModel();
    sorted_ = on;
    endResetModel();
}

int DatasetModel::datasetRow(int r) const
{
    // Example: with pendingRemoved_ 2, a mapped row 2 gives -1 and a mapped row 4 gives 3.
    int d = sorted_ ? toDataset(r, positional_, count_) : r;
    if (pendingRemoved_ >= 0) {
        if (d == pendingRemoved_) return -1;  // already gone from the dataset
        if (d > pendingRemoved_) --d;
    }
    return d;
}

int DatasetModel::modelRow(int d) const { return d < 0 ? -1 : sorted_ ? toModel(d, positional_, rows()) : d; }

void DatasetModel::setFlagField(const QString &field)
{
    flagField_ = field;
    // resolve() also clears reported_ and re-resolves the columns. Only the colour roles are
    // announced as changed.
    resolve();
    if (rows() > 0) emit dataChanged(index(0, 0), index(rows() - 1, columnCount() - 1), {Qt::BackgroundRole, Qt::ForegroundRole});
}

bool DatasetModel::isCancelledRow(int d) const
{
    // Checked against the dataset's live row count; only the value 1 marks a row.
    return flagCol_ >= 0 && d >= 0 && d < ds_->recordCount() && ds_->intAt(d, flagCol_) == 1;
}

int DatasetModel::columnOf(const QString &field) const
{
    // The match ignores case, and the first match wins.
    for (qsizetype i = 0; i < cols_.size(); ++i)
        if (cols_[i].field.compare(field, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// These look-ups do not check c, so it must be a valid model column.
ColumnKind DatasetModel::kindAt(int c) const { return res_[size_t(c)].kind; }
int DatasetModel::datasetColumn(int c) const { return res_[size_t(c)].dsCol; }
ColType DatasetModel::typeAt(int c) const { return res_[size_t(c)].type; }

bool DatasetModel::hasFooter() const
{
    for (const auto &c : cols_)
        if (c.footer != FooterKind::None) return true;
    return false;
}

FooterValue DatasetModel::footerValue(int c) const
{
    if (c < 0 || c >= cols_.size() || cols_[c].footer == FooterKind::None) return {};
    // The first call after invalidation rebuilds every column's value at once; later calls return
    // the cache.
    if (footerDirty_) {
        footer_.assign(size_t(cols_.size()), FooterValue{});
        const int n = ds_ && ds_->isActive() ? ds_->recordCount() : 0;
        for (qsizetype i = 0; i < cols_.size(); ++i) {
            FooterValue &v = footer_[size_t(i)];
            const Resolved &r = res_[size_t(i)];
            v.kind = cols_[i].footer;
            if (v.kind == FooterKind::Count) {
                // A count over RecID or over no column counts every row; otherwise null cells are
                // not counted.
                if (r.sumCol == -1 || r.sumCol == Dataset::kRecId) {
                    v.count = n;
                } else {
                    for (int d = 0; d < n; ++d) v.count += ds_->isNull(d, r.sumCol) ? 0 : 1;
                }
            } else if (v.kind == FooterKind::Sum && r.sumCol != -1) {
                // A stored amount that is no amount is counted, not taken as
                // zero; a sum beyond the bound says so.
                auto add = [&v](const std::optional<Money> &m) {
                    if (!m) ++v.unreadable;
                    else v.sum += *m;
                };
                try {
                    switch (r.sumType) {
                    case ColType::Currency:
                        for (int d = 0; d < n; ++d) {
                            const Money m = ds_->moneyAt(d, r.sumCol);
                            // Zero is stored as NULL: a zero from a stored value may be an unreadable one.
                            if (m.isZero() && !ds_->isNull(d, r.sumCol)) add(readStoredMoney(ds_->cell(d, r.sumCol)));
                            else v.sum += m;
                        }
                        break;
                    case ColType::Text:
                    case ColType::Memo:
                    case ColType::Date:  // amounts kept as text
                        for (int d = 0; d < n; ++d) add(readStoredMoney(ds_->displayText(d, r.sumCol)));
                        break;
                    default:
                        // Other types are summed as whole numbers.
                        for (int d = 0; d < n; ++d) v.sum += Money::fromWhole(ds_->intAt(d, r.sumCol));
                    }
                } catch (const ValueError &) {
                    // A ValueError from any row discards the whole sum; the unreadable count
                    // gathered so far is kept.
                    v.overflow = true;
                    v.sum = Money();
                }
            }
        }
        footerDirty_ = false;
    }
    return footer_[size_t(c)];
}

QString DatasetModel::footerText(int c) const
{
    if (c < 0 || c >= cols_.size() || cols_[c].footer == FooterKind::None) return {};
    return formatFooter(cols_[c].footerFormat, footerValue(c));
}

int DatasetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows(); }
int DatasetModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(cols_.size()); }

namespace {

bool truthy(const Dataset &ds, int d, int col, ColType t)
{
    // Text values count as true when they are "1", "-1", "true" or "是" after trimming and lowering
    // case; other types when the integer is nonzero.
    if (t == ColType::Text || t == ColType::Memo) {
        const QString s = ds.displayText(d, col).trimmed().toLower();
        return s == QLatin1String("1") || s == QLatin1String("-1") || s == QLatin1String("true") || s == QStringLiteral("是");
    }
    return ds.intAt(d, col) != 0;
}

} // namespace

DatasetModel::AmountCell DatasetModel::amountCell(int d, const Resolved &r) const
{
    AmountCell a;
    if (r.type == ColType::Currency) {
        a.text = ds_->displayText(d, r.dsCol);
        // The dataset shows a stored value that is no amount as it is. Only a
        // value stored as text can be one: stored numbers skip the parse,
        // which would otherwise run for every amount cell painted.
        const int stored = ds_->cell(d, r.dsCol).typeId();
        // Only a value stored as a string is parsed. It is unreadable only when it is non-empty
        // and fails as NotANumber; other parse problems are not flagged.
        if (stored == QMetaType::QString) {
            AmountProblem why = AmountProblem::None;
            a.unreadable = !a.text.isEmpty() && !Money::parse(a.text, Rounding::Exact, &why)
                && why == AmountProblem::NotANumber;
        }
    } else {
        const QString stored = ds_->displayText(d, r.dsCol);
        // A blank cell reads as a zero amount and shows as empty. A readable value shows in
        // Money's display form, and an unreadable one as stored.
        const auto m = stored.trimmed().isEmpty() ? std::optional<Money>(Money()) : readStoredMoney(stored);
        a.unreadable = !m;
        a.text = !m ? stored : stored.trimmed().isEmpty() ? QString() : m->displayText();
    }
    if (a.unreadable) {
        // The key is the dataset row and column, so each cell is logged and signalled at most once
        // until resolve() clears the set.
        const QPair<int, int> key(d, r.dsCol);
        if (!reported_.contains(key)) {
            reported_.insert(key);
            const QString field = ds_->columnName(r.dsCol);
            qWarning("%s", qPrintable(QStringLiteral("%1第%2行的%3不是金额：“%4”")
                                          .arg(ds_->name()).arg(d + 1).arg(field, a.text)));
            // data() is const, so the signal is sent through a const_cast.
            emit const_cast<DatasetModel *>(this)->unreadableAmount(d, field, a.text);
        }
    }
    return a;
}

QString DatasetModel::shownText(int d, const Resolved &r) const
{
    // Check boxes become 是/否 here, which cellText hands to an export; data() shows them as check
    // states instead.
    if (r.kind == ColumnKind::CheckBox) return truthy(*ds_, d, r.dsCol, r.type) ? QStringLiteral("是") : QStringLiteral("否");
    if (r.kind == ColumnKind::Currency && r.dsCol != Dataset::kRecId) return amountCell(d, r).text;
    return ds_->displayText(d, r.dsCol);
}

QString DatasetModel::cellText(int modelRow, int c) const
{
    const Resolved &r = res_[size_t(c)];
    const int d = datasetRow(modelRow);
    // Absent columns and rows outside the dataset give an empty string.
    if (r.dsCol == -1 || d < 0 || d >= ds_->recordCount()) return {};
    return shownText(d, r);
}

bool DatasetModel::isUnreadableAmount(int modelRow, int c) const
{
    const Resolved &r = res_[size_t(c)];
    const int d = datasetRow(modelRow);
    if (r.dsCol == -1 || r.dsCol == Dataset::kRecId || r.kind != ColumnKind::Currency || d < 0 || d >= ds_->recordCount())
        return false;
    return amountCell(d, r).unreadable;
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows()) return {};
    const Resolved &r = res_[size_t(index.column())];
    // Alignment is answered for any valid index before the row is mapped.
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    const int d = datasetRow(index.row());
    if (d < 0 || d >= ds_->recordCount()) return {};
    switch (role) {
    case Qt::DisplayRole:
        // Check box cells give no display text; their state is given under CheckStateRole.
        if (r.dsCol == -1 || r.kind == ColumnKind::CheckBox) return {};
        return shownText(d, r);
    case Qt::ToolTipRole:
        if (r.dsCol == -1 || r.dsCol == Dataset::kRecId || r.kind != ColumnKind::Currency) return {};
        if (amountCell(d, r).unreadable) return QStringLiteral("存储的值不是金额，按原样显示");
        return {};
    case Qt::CheckStateRole:
        if (r.dsCol == -1 || r.kind != ColumnKind::CheckBox) return {};
        return truthy(*ds_, d, r.dsCol, r.type) ? Qt::Checked : Qt::Unchecked;
    case Qt::BackgroundRole:
        if (isCancelledRow(d)) return QBrush(kCancelledBackground);
        return {};
    case Qt::ForegroundRole:
        if (isCancelledRow(d)) return QBrush(kCancelledText);
        return {};
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Vertical) {
        // The vertical header numbers grid rows from 1; it does not show RecID.
        if (role == Qt::DisplayRole) return section + 1;
        return {};
    }
    if (section < 0 || section >= cols_.size()) return {};
    if (role == Qt::DisplayRole) return cols_[section].title();
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    // ItemIsEditable is not set, so the grid cannot edit cells.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace tolvaris
