/*
 * Turns a criterion and the text a user typed into a SQL condition with bound values, and gathers
 * such conditions into a select over one schema table. condition() checks that the comparison
 * suits the column's type, then passes the text through storageFromText so it is bound in stored
 * form. Select keeps conditions, values and sort columns in the order they are added, and
 * statement() joins them, with the table's key added as the last sort column. An unknown table or
 * column, or a comparison the column cannot take, throws std::logic_error; text the column cannot
 * hold throws ValueError.
 */
#include "criteria.h"

#include "values.h"

#include <stdexcept>

namespace tolvaris {

namespace {

const QString kUserColumn = QStringLiteral("用户");

// Marked [[noreturn]], so callers such as schemaTable can dereference right after it and the
// unsuitable lambda in condition() needs no return of its own.
[[noreturn]] void misuse(const QString &what)
{
    throw std::logic_error(what.toStdString());
}

const TableDef &schemaTable(const QString &name)
{
    const TableDef *t = findTable(name);
    if (!t) misuse(QStringLiteral("没有数据表“%1”").arg(name));
    return *t;
}

// The refusal of a text the column cannot hold, worded for a search.
[[noreturn]] void refuse(ColType type, const QString &field, const QString &text)
{
    switch (type) {
    case ColType::Currency:
        throw ValueError(QStringLiteral("%1：“%2”不是有效的金额，无法查询。").arg(field, text));
    case ColType::Date:
        throw ValueError(QStringLiteral("%1：“%2”不是有效的日期，无法查询。").arg(field, text));
    default:
        throw ValueError(QStringLiteral("%1：“%2”不是整数，无法查询。").arg(field, text));
    }
}

// The stored form of `text` in a column of `def`'s type, through the codec.
QVariant stored(const ColumnDef &def, const QString &field, const QString &text)
{
    // The codec's ValueError is swapped for one worded for a search; since refuse never returns,
    // nothing follows the catch.
    try {
        return storageFromText(def, text, field);
    } catch (const ValueError &) {
        refuse(def.type, field, text);
    }
}

QVariant storedDate(const QString &field, const QString &text)
{
    // A throwaway Date column named after the field, so a date typed for a text column is still
    // encoded as a stored date.
    return stored(ColumnDef{field, ColType::Date, 0, {}}, field, text);
}

bool isText(ColType t) { return t == ColType::Text || t == ColType::Memo; }
bool isNumber(ColType t) { return t == ColType::Currency || t == ColType::Integer || t == ColType::AutoNumber; }

// Feeds only the wording of the misuse message; the empty string covers a value outside the enum.
const char *matchName(Match m)
{
    switch (m) {
    case Match::Equals: return "等于";
    case Match::Contains: return "包含";
    case Match::NotZero: return "不为零";
    case Match::ZeroOrNull: return "为零或为空";
    case Match::DateEquals: return "日期等于";
    case Match::DateBetween: return "日期介于";
    }
    return "";
}

} // namespace

const CriterionColumn *Criterion::on(const QString &table) const
{
    for (const auto &c : columns)
        if (c.table.compare(table, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

bool Criterion::appliesTo(const QString &table, const CriterionInput &in) const
{
    const CriterionColumn *c = on(table);
    if (!c) return false;
    // A pick list narrows only on an exact match: with choices "已收" and "未收", the text "全部"
    // returns false and the table keeps all its rows.
    if (!choices.empty()) {
        for (const auto &choice : choices)
            if (choice.first == in.text) return true;
        return false;
    }
    // whenEmpty is checked before the match kind, so an empty text applies even for Equals or
    // DateEquals.
    if (c->whenEmpty) return true;
    switch (c->match) {
    case Match::NotZero:
    case Match::ZeroOrNull: return true;
    case Match::DateBetween: return !in.text.isEmpty() && !in.to.isEmpty();
    default: return !in.text.isEmpty();
    }
}

Condition condition(const TableDef &table, const QString &column, Match m, const QString &field,
                    const QString &text, const QString &to)
{
    const ColumnDef *def = table.column(column);
    if (!def) misuse(QStringLiteral("数据表“%1”中没有字段“%2”").arg(table.name, column));
    // Quoted as the schema created it: a server folds an unquoted Flag to flag.
    const QString col = quoteIdent(def->name);
    const QString name = field.isEmpty() ? def->name : field;
    // Declared to return Condition so each case can write `return unsuitable();`; misuse throws
    // before anything is returned.
    auto unsuitable = [&]() -> Condition {
        misuse(QStringLiteral("字段“%1”不能按“%2”查询").arg(def->name, QString::fromUtf8(matchName(m))));
    };
    // Shared by Match::ZeroOrNull and by Equals when the amount is stored as NULL.
    const QString zeroOrNull = QStringLiteral("(%1=0 or %1 is null)").arg(col);
    switch (m) {
    case Match::Equals: {
        const QVariant v = stored(*def, name, text);
        // An empty or zero amount is stored as NULL, which "=" never finds.
        if (v.isNull() && isNumber(def->type)) return {zeroOrNull, {}};
        return {col + QStringLiteral("=?"), {v}};
    }
    case Match::Contains:
        if (!isText(def->type)) return unsuitable();
        return {col + QStringLiteral(" like ?") + kLikeEscape, {likeContains(text)}};
    case Match::NotZero:
        if (!isNumber(def->type)) return unsuitable();
        return {col + QStringLiteral("<>0"), {}};
    case Match::ZeroOrNull:
        if (!isNumber(def->type)) return unsuitable();
        return {zeroOrNull, {}};
    case Match::DateEquals:
        if (def->type != ColType::Date && !isText(def->type)) return unsuitable();
        // Text columns are allowed too; the value is still bound as a stored date.
        return {col + QStringLiteral("=?"), {storedDate(name, text)}};
    case Match::DateBetween: {
        if (def->type != ColType::Date && !isText(def->type)) return unsuitable();
        // An empty end would read as the zero date and find nothing.
        if (text.trimmed().isEmpty()) refuse(ColType::Date, name, text);
        if (to.trimmed().isEmpty()) refuse(ColType::Date, name, to);
        return {col + QStringLiteral(" between ? and ?"), {storedDate(name, text), storedDate(name, to)}};
    }
    }
    // Reached only for a Match value outside the enum.
    return unsuitable();
}

// ----------------------------------------------------------------- Select

Select::Select(QString head, const TableDef *table) : head_(std::move(head)), table_(table) {}

Select::Select(const QString &table) : Select(QStringLiteral("select * from ") + table, &schemaTable(table)) {}

Select Select::spelled(const QString &head)
{
    const QString table = tableOfStatement(head);
    const QString simplified = head.simplified();
    // simplified() collapses the spacing, so "Select  *  from ywly" passes; the length check
    // refuses anything after the table name, such as "select * from ywly where x".
    if (!simplified.startsWith(QStringLiteral("select * from "), Qt::CaseInsensitive)
        || simplified.size() != QStringLiteral("select * from ").size() + table.size())
        misuse(QStringLiteral("“%1”不是“select * from 数据表”").arg(head));
    return Select(head, &schemaTable(table));
}

void Select::add(Condition c)
{
    conditions_ << c.text;
    params_ += c.params;
}

Select &Select::where(const Criterion &c, const CriterionInput &in)
{
    if (!c.appliesTo(table_->name, in)) return *this;
    // Cannot be null here: appliesTo has just returned false for a table without a column.
    const CriterionColumn &col = *c.on(table_->name);
    // The fuzzy comparison is used only when the user ticked it and the column defines one; a
    // matching pick-list entry then overrides either.
    Match m = in.fuzzy && col.fuzzy ? *col.fuzzy : col.match;
    for (const auto &choice : c.choices)
        if (choice.first == in.text) m = choice.second;
    add(condition(*table_, col.column, m, c.field, in.text, in.to));
    return *this;
}

Select &Select::where(const QString &column, Match m, const QString &text, const QString &to)
{
    add(condition(*table_, column, m, {}, text, to));
    return *this;
}

Select &Select::ownedBy(const QString &user)
{
    // Checked so a table without the column fails here and not when the server runs the statement.
    if (!table_->column(kUserColumn)) misuse(QStringLiteral("数据表“%1”中没有字段“用户”").arg(table_->name));
    add({quoteIdent(kUserColumn) + QStringLiteral("=?"), {user}});
    return *this;
}

Select &Select::rights(const AppState &s)
{
    // Advanced users get no condition, so their selects cover every row.
    if (s.IsOrdinaryUser) ownedBy(s.CurrentUser);
    return *this;
}

Select &Select::orderBy(const QString &column, bool descending)
{
    const ColumnDef *def = table_->column(column);
    if (!def) misuse(QStringLiteral("数据表“%1”中没有字段“%2”").arg(table_->name, column));
    order_ << (descending ? quoteIdent(def->name) + QStringLiteral(" desc") : quoteIdent(def->name));
    return *this;
}

Statement Select::statement() const
{
    QString text = head_;
    if (!conditions_.isEmpty()) text += QStringLiteral(" where ") + conditions_.join(QStringLiteral(" and "));
    // Rows come in the order asked for and then in the order they were
    // stored, alike on every engine: a server without an order returns an
    // updated row after the others.
    QStringList order = order_;
    const QString key = quoteIdent(table_->key().name);
    // The key is compared in its quoted form, so orderBy on the key (either direction) is not
    // repeated; orderBy("日期") alone gives order by "日期", then the key.
    if (!order.contains(key)) order << key;
    text += QStringLiteral(" order by ") + order.join(QStringLiteral(", "));
    return Statement(text, params_);
}

} // namespace tolvaris
