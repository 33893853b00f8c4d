/*
 * Builds Qt form widgets from a list of field declarations, places them on tab pages, in group
 * boxes and on shared rows, and moves values between those widgets and the current row of a
 * Dataset. The constructor settles unique object names and lookup tables; build() creates the
 * widgets, and load, save, fieldText, clear, setInputsEnabled and the Enter chain all index the
 * widgets it made, so they need build() to have run first. Text length limits come from each
 * declaration or from the source table's column definition and are cached per field until
 * setSourceTable changes a table. save converts every field before writing any, and caches the
 * dataset column indices per source against the dataset's layout stamp. MemoEdit is a multi-line
 * editor that removes text beyond its limit at the place it was entered.
 */
#include "formbuilder.h"

#include "dataset.h"
#include "schema.h"
#include "values.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <stdexcept>

namespace tolvaris {

// -------------------------------------------------------------- MemoEdit

MemoEdit::MemoEdit(QWidget *parent) : MultiLineEdit(parent)
{
    // Tab moves the focus, as in the line edits of the form, instead of inserting a tab character.
    setTabChangesFocus(true);
    // Every change, typed, pasted or set through setText, passes through the limit check.
    connect(this, &QPlainTextEdit::textChanged, this, &MemoEdit::enforceLimit);
}

void MemoEdit::setMaxLength(int n)
{
    // A negative limit is kept as 0, which means no limit.
    maxLength_ = n > 0 ? n : 0;
    // A lowered limit applies to the text already present at once.
    enforceLimit();
}

void MemoEdit::enforceLimit()
{
    // A limit of 0 leaves the text unchecked.
    if (maxLength_ <= 0) return;
    const QString t = toPlainText();
    if (t.size() <= maxLength_) return;
    // Refuse what goes beyond the limit where it was typed or pasted.
    QTextCursor c = textCursor();
    const int pos = c.position();
    // Example: limit 10, text of 13 characters after a paste that left the cursor at 8: extra is
    // 3, so characters 5 to 8 are removed.
    const int extra = int(t.size()) - maxLength_;
    // Whole characters only: an emoji or a letter with its accents goes
    // entirely, never half of it.
    int start = std::max(0, pos - extra);
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, t);
    f.setPosition(start);
    // A start inside a grapheme cluster moves back to the cluster's beginning, so a little more
    // than `extra` may be removed rather than splitting the character.
    if (!f.isAtBoundary()) start = int(std::max<qsizetype>(f.toPreviousBoundary(), 0));
    c.setPosition(start);
    c.setPosition(pos, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    // The caret ends where the removed text began.
    setTextCursor(c);
}

// ----------------------------------------------------------- FormBuilder

namespace {

// Each caption label's object name is this prefix plus its field's object name.
const QString kLabelPrefix = QStringLiteral("label_");

// Kinds whose read-only fields stay enabled as read-only editors; read-only fields of the other
// kinds, Memo apart, are disabled instead.
bool isLineKind(FieldKind k)
{
    return k == FieldKind::Text || k == FieldKind::Numeric || k == FieldKind::Phone || k == FieldKind::Amount
        || k == FieldKind::TypedAmount || k == FieldKind::Date;
}

// setText cuts to maxLength: a stored text longer than the field's limit is
// shown whole (and kept on save) by widening the limit for it.
void setLineText(QLineEdit *e, const QString &text, int declared)
{
    // 32767 is QLineEdit's default maxLength, so an undeclared limit puts the field back to the
    // default.
    const int limit = declared > 0 ? declared : 32767;
    // Example: declared 20, stored text of 25 characters: the limit becomes 25 and the whole text
    // is shown.
    e->setMaxLength(std::max<int>(limit, int(text.size())));
    e->setText(text);
}

} // namespace

FormBuilder::FormBuilder(const QString &table, std::vector<FieldDecl> fields, QObject *parent)
    : QObject(parent), decls_(std::move(fields)), chain_(new EnterChain(this))
{
    // Source 0's table is registered before any limit is looked up.
    setSourceTable(0, table);
    // Unique object names: the column, else the caption; repeats get a number.
    QStringList used;
    for (auto &d : decls_) {
        // The default name is the column, or the caption without its trailing colon when there is
        // no column.
        if (d.objectName.isEmpty()) d.objectName = d.column.isEmpty() ? fieldName(d) : d.column;
        QString name = d.objectName;
        // Example: three fields named "Note" become "Note", "Note_2" and "Note_3".
        for (int n = 2; used.contains(name); ++n) name = d.objectName + QLatin1Char('_') + QString::number(n);
        d.objectName = name;
        used << name;
    }
    // names_ runs parallel to decls_, index for index.
    for (const auto &d : decls_) names_ << fieldName(d);
    // Walking backwards lets the first declared field of a repeated key overwrite the later ones
    // in the hashes.
    for (int i = int(decls_.size()) - 1; i >= 0; --i) {
        const FieldDecl &d = decls_[size_t(i)];
        // Columns are case-folded, so column lookups ignore case.
        if (!d.column.isEmpty()) byColumn_.insert(d.column.toCaseFolded(), i);
        byObjectName_.insert(d.objectName, i);
    }
}

FormBuilder::~FormBuilder() = default;

void FormBuilder::setSourceTable(int source, const QString &table)
{
    // Limits may come from the tables, so every cached limit is dropped, even when the source is
    // refused.
    maxCache_.clear();
    if (source < 0) return;
    // Sources not yet seen are filled with null tables.
    if (size_t(source) >= sourceTables_.size()) sourceTables_.resize(size_t(source) + 1, nullptr);
    // An empty table name stores a null table, leaving that source's columns without lengths.
    sourceTables_[size_t(source)] = table.isEmpty() ? nullptr : findTable(table);
}

QString FormBuilder::fieldName(const FieldDecl &d)
{
    QString n = d.caption.trimmed();
    while (n.endsWith(u'：') || n.endsWith(u':')) n.chop(1);
    return n.trimmed();
}

int FormBuilder::declaredMax(const FieldDecl &d) const
{
    // Loads and clears ask for every field each time: found once per field.
    const auto i = size_t(&d - decls_.data());
    if (i < decls_.size()) {
        // A cache of the wrong size is refilled with -2, meaning not yet known, for every field.
        if (maxCache_.size() != decls_.size()) maxCache_.assign(decls_.size(), -2);
        if (maxCache_[i] == -2) maxCache_[i] = findMax(d);
        return maxCache_[i];
    }
    return findMax(d);
}

int FormBuilder::findMax(const FieldDecl &d) const
{
    // An explicit declaration wins, including 0 for no limit.
    if (d.maxLength >= 0) return d.maxLength;
    // Phone fields default to 11 characters.
    if (d.kind == FieldKind::Phone) return 11;
    if (d.column.isEmpty() || d.source < 0 || size_t(d.source) >= sourceTables_.size()) return 0;
    const TableDef *t = sourceTables_[size_t(d.source)];
    const ColumnDef *c = t ? t->column(d.column) : nullptr;
    // Only text columns carry a length; any other column, or a column not found, gives 0, no
    // limit.
    return c && c->type == ColType::Text ? c->length : 0;
}

QWidget *FormBuilder::makeWidget(const FieldDecl &d, int index)
{
    // The index is not used in making the widget.
    Q_UNUSED(index);
    const bool readOnly = d.options & FieldOption::ReadOnly;
    const int max = declaredMax(d);
    QWidget *w = nullptr;
    switch (d.kind) {
    case FieldKind::Text:
    case FieldKind::Numeric:
    case FieldKind::Phone:
    case FieldKind::TypedAmount: {
        auto *e = new QLineEdit;
        if (d.kind == FieldKind::Numeric) installNumericFilter(e);
        // The phone filter gets the limit, and allows only one "." unless AnyPoints is set.
        if (d.kind == FieldKind::Phone) installPhoneFilter(e, max, !(d.options & FieldOption::AnyPoints));
        if (max > 0) e->setMaxLength(max);
        if (d.kind == FieldKind::Text) keepWholeCharacters(e);
        e->setReadOnly(readOnly);
        w = e;
        break;
    }
    case FieldKind::Memo: {
        auto *e = new MemoEdit;
        e->setMaxLength(max);
        e->setReadOnly(readOnly);
        // A fixed height of three text lines plus 12 pixels.
        e->setFixedHeight(e->fontMetrics().lineSpacing() * 3 + 12);
        w = e;
        break;
    }
    case FieldKind::Amount: {
        auto *e = new AmountEdit;
        if (max > 0) e->setMaxChars(max);
        e->setReadOnly(readOnly);
        // The field name is captured once here, so refusal messages use the caption as declared.
        connect(e, &AmountEdit::inputRefused, this,
                [this, e, name = fieldName(d)](const QString &t) { emit fieldRefused(e, amountInputRefusal(name, t)); });
        w = e;
        break;
    }
    case FieldKind::Date: {
        auto *e = new DateEdit;
        e->setReadOnly(readOnly);
        connect(e, &DateEdit::invalidDate, this,
                [this, e, name = fieldName(d)](const QString &t) { emit fieldRefused(e, invalidDateMessage(name, t)); });
        w = e;
        break;
    }
    case FieldKind::Combo: {
        auto *c = new ComboField;
        c->addItems(d.items);
        c->setMaxTextLength(max);
        // List-only applies only while the mode is on and the field is declared ListOnly;
        // setListOnlyMode updates it later.
        c->setListOnly(listOnlyMode_ && (d.options & FieldOption::ListOnly));
        // A drop-down starts with empty text rather than its first entry.
        c->clearText();
        w = c;
        break;
    }
    case FieldKind::Check:
        w = new QCheckBox(d.caption);
        break;
    case FieldKind::Choice:
        w = new ChoicePair(d.items.value(0), d.items.value(1));
        break;
    }
    // Read-only drop-downs, check boxes and choice pairs are disabled, as setInputsEnabled keeps
    // them.
    if (readOnly && !isLineKind(d.kind) && d.kind != FieldKind::Memo) w->setEnabled(false);
    w->setObjectName(d.objectName);
    return w;
}

QWidget *FormBuilder::build(QWidget *parent)
{
    // A second call returns the form made by the first; the layout is built only once.
    if (form_) return form_;
    // An amount column says how its field keeps what is typed: rounded to
    // cents (Amount) or as typed (TypedAmount). A plain text field over one
    // would leave that to chance.
    for (const auto &d : decls_) {
        const TableDef *t = d.column.isEmpty() || d.source < 0 || size_t(d.source) >= sourceTables_.size()
            ? nullptr : sourceTables_[size_t(d.source)];
        const ColumnDef *c = t ? t->column(d.column) : nullptr;
        const bool amountColumn = c && (c->type == ColType::Currency || c->textAmount);
        // A currency or text-amount column refuses every field kind but the two amount kinds.
        if (amountColumn && d.kind != FieldKind::Amount && d.kind != FieldKind::TypedAmount)
            throw std::invalid_argument("amount column needs an amount field: " + d.column.toStdString());
        // TypedAmount needs a currency column; a text-amount column or a missing column throws.
        if (d.kind == FieldKind::TypedAmount && !(c && c->type == ColType::Currency))
            throw std::invalid_argument("typed amount on a column that is no amount: " + d.column.toStdString());
    }
    // Pages and groups in order of first appearance.
    bool anyTab = false;
    // One field naming a tab is enough to put every page in a QTabWidget.
    for (const auto &d : decls_) anyTab = anyTab || !d.tab.isEmpty();
    for (const auto &d : decls_)
        if (!d.tab.isEmpty() && !pageNames_.contains(d.tab)) pageNames_ << d.tab;
    // Without tabs there is one page under an empty name, at index 0.
    if (pageNames_.isEmpty()) pageNames_ << QString();

    if (anyTab) {
        tabs_ = new QTabWidget(parent);
        tabs_->setObjectName(QStringLiteral("tabs"));
        form_ = tabs_;
    }

    struct PageLayout {
        QFormLayout *top = nullptr;
        QGridLayout *groups = nullptr;
        int groupCount = 0;
    };
    std::vector<PageLayout> pl(size_t(pageNames_.size()));
    auto newForm = [] {
        auto *f = new QFormLayout;
        f->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        f->setRowWrapPolicy(QFormLayout::DontWrapRows);
        return f;
    };
    for (qsizetype p = 0; p < pageNames_.size(); ++p) {
        // Tabbed pages get their parent from addTab; a single page takes the given parent.
        auto *page = new QWidget(anyTab ? nullptr : parent);
        page->setObjectName(anyTab ? QStringLiteral("page_") + pageNames_[p] : QStringLiteral("form"));
        auto *v = new QVBoxLayout(page);
        pl[size_t(p)].top = newForm();
        pl[size_t(p)].groups = new QGridLayout;
        // Equal stretch keeps the group columns of a page the same width.
        for (int c = 0; c < groupColumns_; ++c) pl[size_t(p)].groups->setColumnStretch(c, 1);
        v->addLayout(pl[size_t(p)].top);
        v->addLayout(pl[size_t(p)].groups);
        // The trailing stretch keeps the fields at the top of the page.
        v->addStretch(1);
        pages_.push_back(page);
        if (anyTab) tabs_->addTab(page, pageNames_[p]);
        else form_ = page;
    }

    std::vector<QFormLayout *> groupForms;
    widgets_.assign(decls_.size(), nullptr);
    labels_.assign(decls_.size(), nullptr);
    QHBoxLayout *rowLayout = nullptr;
    QString rowKey;
    for (size_t i = 0; i < decls_.size(); ++i) {
        const FieldDecl &d = decls_[i];
        // A field without a tab goes on page 0, which is the first named tab when there are tabs.
        const int p = d.tab.isEmpty() ? 0 : int(pageNames_.indexOf(d.tab));
        QFormLayout *form = pl[size_t(p)].top;
        if (!d.group.isEmpty()) {
            // Keys join page and group title, so the same title on two pages makes two separate
            // boxes.
            const QString key = pageNames_[p] + QLatin1Char('/') + d.group;
            qsizetype g = groupKeys_.indexOf(key);
            if (g < 0) {
                auto *box = new QGroupBox(d.group);
                box->setObjectName(QStringLiteral("group_") + d.group);
                auto *f = newForm();
                box->setLayout(f);
                PageLayout &L = pl[size_t(p)];
                // Groups fill the grid row by row; example: with 2 group columns the fourth group
                // (count 3) goes to row 1, column 1.
                L.groups->addWidget(box, L.groupCount / groupColumns_, L.groupCount % groupColumns_,
                                    Qt::AlignTop);
                ++L.groupCount;
                groups_.push_back(box);
                groupKeys_ << key;
                groupForms.push_back(f);
                g = groupKeys_.size() - 1;
            }
            // groupForms is parallel to groupKeys_, so g also indexes the box's form layout.
            form = groupForms[size_t(g)];
        }

        QWidget *w = makeWidget(d, int(i));
        widgets_[i] = w;
        QLabel *label = nullptr;
        // A check box carries its caption itself, so it gets no separate label.
        if (d.kind != FieldKind::Check && !d.caption.isEmpty()) {
            label = new QLabel(d.caption);
            label->setObjectName(kLabelPrefix + d.objectName);
            // The buddy lets the label's mnemonic move the focus to the field.
            label->setBuddy(w);
        }
        labels_[i] = label;

        // A field continuing the previous field's row stands beside it.
        const bool continues = !d.row.isEmpty() && d.row == rowKey && rowLayout
            && (i > 0 && decls_[i - 1].group == d.group && decls_[i - 1].tab == d.tab);
        if (continues) {
            if (label) rowLayout->addWidget(label);
            rowLayout->addWidget(w, 1);
        } else {
            rowLayout = new QHBoxLayout;
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->addWidget(w, 1);
            // A field without a label still gets its own form row, with empty label text.
            if (label) form->addRow(label, rowLayout);
            else form->addRow(QString(), rowLayout);
            // The row name of the field starting the row is what later fields compare against.
            rowKey = d.row;
        }
        // The suffix is appended to the current row, after the field just placed.
        if (!d.suffix.isEmpty()) {
            auto *s = new QLabel(d.suffix);
            s->setObjectName(QStringLiteral("suffix_") + d.objectName);
            rowLayout->addWidget(s);
        }
    }
    // Settle the pages' layouts now, so that a dialog asked for its size
    // before it is shown (to centre it) gets the size it will have.
    for (QWidget *p : pages_)
        if (p->layout()) p->layout()->activate();
    // The tab widget's own layout, when it has one, is settled as well.
    if (form_->layout()) form_->layout()->activate();
    return form_;
}

QWidget *FormBuilder::page(const QString &tab) const
{
    const qsizetype p = pageNames_.indexOf(tab);
    // An empty tab name is only found when there are no tabs.
    return p < 0 ? nullptr : pages_[size_t(p)];
}

QGroupBox *FormBuilder::group(const QString &title, const QString &tab) const
{
    for (qsizetype g = 0; g < groupKeys_.size(); ++g) {
        const QString &key = groupKeys_[g];
        // Keys are page, "/", group; an empty tab matches any page and the first matching group is
        // returned.
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        if (key.mid(slash + 1) == title && (tab.isEmpty() || key.left(slash) == tab)) return groups_[size_t(g)];
    }
    return nullptr;
}

int FormBuilder::indexOf(const QString &key) const
{
    // A case-insensitive column match is tried first, then the exact object name.
    if (auto it = byColumn_.constFind(key.toCaseFolded()); it != byColumn_.cend()) return it.value();
    return byObjectName_.value(key, -1);
}

QWidget *FormBuilder::widget(const QString &key) const
{
    const int i = indexOf(key);
    // Before build() there are no widgets, so null is returned.
    return i < 0 || widgets_.empty() ? nullptr : widgets_[size_t(i)];
}

QLabel *FormBuilder::label(const QString &key) const
{
    const int i = indexOf(key);
    return i < 0 || labels_.empty() ? nullptr : labels_[size_t(i)];
}

const FieldDecl *FormBuilder::decl(const QString &key) const
{
    const int i = indexOf(key);
    // Declarations are available even before build().
    return i < 0 ? nullptr : &decls_[size_t(i)];
}

// ------------------------------------------------------------ load/save

void FormBuilder::load(const Dataset &ds, int source)
{
    for (size_t i = 0; i < decls_.size(); ++i) {
        const FieldDecl &d = decls_[i];
        // Fields of other sources and fields without a column are skipped; LoadOnly fields are
        // still filled.
        if (d.source != source || d.column.isEmpty()) continue;
        QWidget *w = widgets_[i];
        switch (d.kind) {
        case FieldKind::Text:
        case FieldKind::Numeric:
        case FieldKind::Phone:
        case FieldKind::TypedAmount:  // the stored amount in full, up to four decimals
            // TypedAmount shows the stored text as it is, not rounded.
            setLineText(static_cast<QLineEdit *>(w), ds.text(d.column), declaredMax(d));
            break;
        case FieldKind::Memo: {
            auto *m = static_cast<MemoEdit *>(w);
            const QString t = ds.text(d.column);
            const int max = declaredMax(d);
            // As with line edits, the limit is widened for a longer stored text, and 0 stays
            // unlimited.
            m->setMaxLength(max > 0 ? std::max<int>(max, int(t.size())) : 0);
            m->setText(t);
            break;
        }
        case FieldKind::Amount:
            static_cast<AmountEdit *>(w)->setValue(ds.money(d.column));
            break;
        case FieldKind::Date:
            static_cast<DateEdit *>(w)->setDate(ds.date(d.column));
            break;
        case FieldKind::Combo:
            static_cast<ComboField *>(w)->setText(ds.text(d.column));
            break;
        case FieldKind::Check:
            static_cast<QCheckBox *>(w)->setChecked(ds.flag(d.column));
            break;
        case FieldKind::Choice: {
            const bool first = ds.flag(d.column);
            const bool second = !d.column2.isEmpty() && ds.flag(d.column2);
            // The first choice wins when both flags are set; neither set gives -1, no choice.
            static_cast<ChoicePair *>(w)->setChoice(first ? 0 : second ? 1 : -1);
            break;
        }
        }
    }
}

QString FormBuilder::textOf(size_t i) const
{
    const FieldDecl &d = decls_[i];
    QWidget *w = widgets_[i];
    switch (d.kind) {
    case FieldKind::Text:
    case FieldKind::Numeric:
    case FieldKind::Phone:
    case FieldKind::TypedAmount: return static_cast<QLineEdit *>(w)->text();
    case FieldKind::Memo: return static_cast<MemoEdit *>(w)->text();
    case FieldKind::Amount: return static_cast<AmountEdit *>(w)->plainText();
    case FieldKind::Date: {
        // What stands in the field, also before it was left: never "" for
        // a text that is no date.
        const auto *e = static_cast<DateEdit *>(w);
        // A text that is no date is returned as typed.
        if (!e->textIsDate()) return e->text();
        return dateText(e->typedDate());
    }
    case FieldKind::Combo: return static_cast<ComboField *>(w)->text();
    // Check boxes save as "1" or "0".
    case FieldKind::Check: return static_cast<QCheckBox *>(w)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    // The field's own column gets the first choice; save() writes the second choice's column
    // separately.
    case FieldKind::Choice: return static_cast<ChoicePair *>(w)->firstChecked() ? QStringLiteral("1") : QStringLiteral("0");
    }
    return {};
}

QString FormBuilder::fieldText(const QString &key) const
{
    const int i = indexOf(key);
    return i < 0 || widgets_.empty() ? QString() : textOf(size_t(i));
}

FormBuilder::Refusal FormBuilder::refusal(int source) const
{
    // Bounding by widgets_ gives no refusal before build().
    for (size_t i = 0; i < decls_.size() && i < widgets_.size(); ++i) {
        const FieldDecl &d = decls_[i];
        // A source of -1 checks the fields of every source.
        if (source >= 0 && d.source != source) continue;
        // Only date fields that a save would write are checked.
        if (d.column.isEmpty() || (d.options & FieldOption::LoadOnly) || d.kind != FieldKind::Date) continue;
        const auto *e = static_cast<DateEdit *>(widgets_[i]);
        // The first offending field in declared order is reported.
        if (!e->textIsDate()) return {widgets_[i], invalidDateMessage(fieldName(d), e->text())};
    }
    return {};
}

void FormBuilder::save(Dataset &ds, int source) const
{
    // Each write keeps a pointer to the column name inside decls_ and the index of the field, for
    // error messages.
    struct Write {
        const QString *column;
        QString text;
        size_t field;
    };
    std::vector<Write> writes;
    writes.reserve(decls_.size());
    for (size_t i = 0; i < decls_.size(); ++i) {
        const FieldDecl &d = decls_[i];
        if (d.source != source || d.column.isEmpty() || (d.options & FieldOption::LoadOnly)) continue;
        // The text is taken as fieldText gives it.
        writes.push_back({&d.column, textOf(i), i});
        if (d.kind == FieldKind::Choice && !d.column2.isEmpty()) {
            const bool second = static_cast<ChoicePair *>(widgets_[i])->secondChecked();
            // The second choice's column is written under the same field index, so its errors
            // point at the same widget.
            writes.push_back({&d.column2, second ? QStringLiteral("1") : QStringLiteral("0"), i});
        }
    }
    // Convert everything first: one bad value must not leave the others half-set.
    if (const Refusal r = refusal(source)) throw FieldValueError(r.message, r.field);
    // The columns are found by name once per column layout: a save writes
    // every field of a long form.
    if (size_t(source) >= saveColumns_.size()) saveColumns_.resize(size_t(source) + 1);
    // One cached column list per source.
    SaveColumns &found = saveColumns_[size_t(source)];
    // Columns are looked up again when never found (stamp 0), when the dataset's layout changed,
    // or when the number of writes differs.
    if (found.stamp == 0 || found.stamp != ds.layoutStamp() || found.cols.size() != writes.size()) {
        std::vector<int> cols;
        cols.reserve(writes.size());
        for (const Write &w : writes) {
            const int c = ds.columnIndex(*w.column);
            // A missing column, or the record-id column, refuses the save before anything is
            // written.
            if (c < 0 || c == Dataset::kRecId)
                throw DbError(QStringLiteral("数据集%1中没有字段“%2”").arg(ds.name(), *w.column));
            cols.push_back(c);
        }
        found.cols = std::move(cols);
        found.stamp = ds.layoutStamp();
    }
    QVariantList stored;
    stored.reserve(qsizetype(writes.size()));
    for (size_t i = 0; i < writes.size(); ++i) {
        const Write &w = writes[i];
        const int c = found.cols[i];
        const ColumnDef *def = ds.columnDef(c);
        // A column without a definition is converted by its name and type alone, with length 0.
        const ColumnDef fallback = def ? ColumnDef{} : ColumnDef{*w.column, ds.columnType(c), 0, {}};
        const ColumnDef &col = def ? *def : fallback;
        try {
            // By default messages name the field by its caption without the colon.
            stored << storageFromText(col, w.text, names_[qsizetype(w.field)]);
        } catch (const ValueError &e) {
            // Refused: the message names the field as the window names it.
            QString message = e.message();
            // With a namer, the conversion is repeated only to get the message that names the
            // field its way.
            if (namer_) {
                try {
                    storageFromText(col, w.text, namer_(decls_[w.field]));
                } catch (const ValueError &named) {
                    message = named.message();
                }
            }
            // Nothing has been written to the dataset yet when this throws.
            throw FieldValueError(message, widgets_[w.field]);
        }
    }
    // Values are set only after every conversion succeeded.
    for (size_t i = 0; i < writes.size(); ++i) ds.setValueAt(found.cols[i], stored[qsizetype(i)]);
}

// --------------------------------------------------------- whole form

void FormBuilder::clear()
{
    // KeepOnClear fields keep their contents.
    for (size_t i = 0; i < decls_.size(); ++i)
        if (!(decls_[i].options & FieldOption::KeepOnClear)) clearField(i);
}

void FormBuilder::clearSource(int source)
{
    // KeepOnClear is ignored here.
    for (size_t i = 0; i < decls_.size(); ++i)
        if (decls_[i].source == source) clearField(i);
}

void FormBuilder::clearField(size_t i)
{
    const FieldDecl &d = decls_[i];
    QWidget *w = widgets_[i];
    switch (d.kind) {
    case FieldKind::Text:
    case FieldKind::Numeric:
    case FieldKind::Phone:
    case FieldKind::TypedAmount: {
        // Most fields of a long form are empty already: setting them
        // again costs more than the rest of a save.
        auto *e = static_cast<QLineEdit *>(w);
        // load() may have widened the limit, so a field is also reset when only its limit differs.
        const int limit = declaredMax(d) > 0 ? declaredMax(d) : 32767;
        // An empty text restores the declared limit through setLineText.
        if (!e->text().isEmpty() || e->maxLength() != limit) setLineText(e, QString(), declaredMax(d));
        break;
    }
    case FieldKind::Memo: {
        auto *m = static_cast<MemoEdit *>(w);
        // Emptying a text document costs even when it is empty.
        if (!m->document()->isEmpty()) m->clear();
        // The limit goes back to the declared one, undoing any widening by load().
        m->setMaxLength(declaredMax(d));
        break;
    }
    case FieldKind::Amount: {
        auto *a = static_cast<AmountEdit *>(w);
        // Cleared when either a value or some typed text remains.
        if (!a->isEmpty() || !a->text().isEmpty()) a->clearValue();
        break;
    }
    case FieldKind::Date: {
        auto *e = static_cast<DateEdit *>(w);
        // Cleared when either a date or some typed text remains.
        if (!e->isEmpty() || !e->text().isEmpty()) e->clearDate();
        break;
    }
    case FieldKind::Combo: {
        // A list that is clear already is left alone there.
        static_cast<ComboField *>(w)->clearText();
        break;
    }
    // Check boxes clear to unchecked.
    case FieldKind::Check: static_cast<QCheckBox *>(w)->setChecked(false); break;
    // -1 leaves neither choice selected.
    case FieldKind::Choice: static_cast<ChoicePair *>(w)->setChoice(-1); break;
    }
}

void FormBuilder::setInputsEnabled(bool on)
{
    for (size_t i = 0; i < decls_.size(); ++i) {
        const FieldDecl &d = decls_[i];
        // Read-only drop-downs and boxes stay disabled: they are never typed into.
        const bool fixedOff = (d.options & FieldOption::ReadOnly) && !isLineKind(d.kind) && d.kind != FieldKind::Memo;
        // Off disables every field; on enables all but the read-only ones that makeWidget
        // disabled.
        widgets_[i]->setEnabled(on && !fixedOff);
    }
}

void FormBuilder::setListOnlyMode(bool on)
{
    // Kept so that a later build() sets the drop-downs this way.
    listOnlyMode_ = on;
    // Before build() there are no drop-downs to update.
    for (size_t i = 0; i < decls_.size(); ++i)
        if (decls_[i].kind == FieldKind::Combo && !widgets_.empty())
            static_cast<ComboField *>(widgets_[i])->setListOnly(on && (decls_[i].options & FieldOption::ListOnly));
}

void FormBuilder::wireEnterChain(const QStringList &order)
{
    std::vector<int> idx;
    for (const QString &key : order) {
        if (key.isEmpty()) {
            // -1 marks a break: no step leads into or out of it.
            idx.push_back(-1);
            continue;
        }
        const int i = indexOf(key);
        // An unknown key, or any key before build(), throws.
        if (i < 0 || widgets_.empty())
            throw std::invalid_argument("Enter chain: no field " + key.toStdString());
        idx.push_back(i);
    }
    wireIndices(idx);
}

void FormBuilder::wireEnterChain()
{
    std::vector<int> idx;
    for (size_t i = 0; i < decls_.size(); ++i) {
        const FieldDecl &d = decls_[i];
        // The default chain leaves out check boxes, choice pairs and read-only fields.
        if (d.kind == FieldKind::Check || d.kind == FieldKind::Choice || (d.options & FieldOption::ReadOnly)) continue;
        idx.push_back(int(i));
    }
    wireIndices(idx);
}

void FormBuilder::wireIndices(const std::vector<int> &idx)
{
    for (size_t k = 0; k + 1 < idx.size(); ++k) {
        const int a = idx[k], b = idx[k + 1];
        // Steps next to a break are not linked.
        if (a < 0 || b < 0) continue;
        const QString &tabA = decls_[size_t(a)].tab, &tabB = decls_[size_t(b)].tab;
        QWidget *to = widgets_[size_t(b)];
        // A step between pages passes the tab widget and the target page, a target without a tab
        // meaning the first page.
        if (tabs_ && tabA != tabB)
            chain_->add(widgets_[size_t(a)], tabs_, page(tabB.isEmpty() ? pageNames_[0] : tabB), to);
        else
            chain_->add(widgets_[size_t(a)], to);
    }
    // Every field, chained or not, is registered with addStop.
    for (QWidget *w : widgets_) chain_->addStop(w);
}

void FormBuilder::arrangeGroups(const QString &tab, const QStringList &order, int columns)
{
    // An empty order or fewer than one column changes nothing.
    if (order.isEmpty() || columns < 1) return;
    QGroupBox *first = group(order.first(), tab);
    QGridLayout *grid = nullptr;
    // The grid is the one on the page that holds the first named group.
    for (QGridLayout *g : page(tab)->findChildren<QGridLayout *>())
        if (g->indexOf(first) >= 0) grid = g;
    if (!grid) return;
    for (qsizetype i = 0; i < order.size(); ++i) {
        QGroupBox *box = group(order[i], tab);
        grid->removeWidget(box);
        // Groups fill rows of `columns` in the given order.
        const int column = int(i % columns);
        // Only the last group may span two columns; example: five groups in two columns put the
        // fifth in row 2, column 0 spanning both; a last group in the final column spans one.
        const int span = i == order.size() - 1 ? std::min(2, columns - column) : 1;
        grid->addWidget(box, int(i / columns), column, 1, span);
    }
    // Equal stretch for each of the new columns.
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
}

// ------------------------------------------------------------- field tables

void appendFields(std::vector<FieldDecl> &out, const FieldShared &shared, std::initializer_list<FieldRow> rows)
{
    // Table literals are read as UTF-8.
    const auto text = [](const char *s) { return QString::fromUtf8(s); };
    // Each line's options are combined with the shared ones; tab and source come from the shared
    // part alone.
    for (const FieldRow &r : rows)
        out.push_back({.caption = text(r.caption), .kind = r.kind, .column = text(r.column), .items = r.items,
                       .maxLength = r.maxLength, .options = r.options | shared.options, .group = text(r.group),
                       .tab = shared.tab, .row = text(r.row), .suffix = text(r.suffix),
                       .objectName = text(r.objectName), .column2 = text(r.column2), .source = shared.source});
}

QStringList textList(std::initializer_list<const char *> items)
{
    QStringList out;
    // Each literal is converted from UTF-8 in order, an empty literal giving an empty entry.
    for (const char *i : items) out << QString::fromUtf8(i);
    return out;
}

} // namespace tolvaris
