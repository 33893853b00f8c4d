/*
 * Builds an ordered list of grid column definitions through chained calls that each return *this.
 * The additions (rowNumber, add, named, allOf, step) append to cols_ without checking for
 * duplicates. The adjustments (caption, kind, hide, sum) find an existing column through at(), so
 * each must come after its column is added.
 */
#include "gridcolumns.h"

#include "schema.h"

#include <stdexcept>

namespace tolvaris {

GridColumns &GridColumns::rowNumber(const QString &countFormat)
{
    // The footer is Count only when a format is given; an empty format leaves the column without a
    // footer.
    return add({.field = QStringLiteral("RecID"),
                .caption = QStringLiteral("序号"),
                .kind = ColumnKind::Number,
                .footer = countFormat.isEmpty() ? FooterKind::None : FooterKind::Count,
                .footerFormat = countFormat});
}

GridColumns &GridColumns::add(const GridColumn &c)
{
    cols_ << c;
    return *this;
}

GridColumns &GridColumns::add(const QStringList &fields, ColumnKind kind)
{
    for (const QString &f : fields) add({.field = f, .kind = kind});
    return *this;
}

GridColumns &GridColumns::named(std::initializer_list<const char *> fields, ColumnKind kind)
{
    for (const char *f : fields) {
        const QString text = QString::fromUtf8(f);
        // Only the first '=' splits: "费用比例=费用比例(%)" gives field 费用比例 and caption 费用比例(%). Without
        // '=', eq is -1, so left(-1) returns the whole text and the caption stays empty.
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        add({.field = text.left(eq), .caption = eq < 0 ? QString() : text.mid(eq + 1), .kind = kind});
    }
    return *this;
}

GridColumns &GridColumns::allOf(const QString &table, const QStringList &except)
{
    const TableDef *t = findTable(table);
    if (!t) throw std::logic_error("no such table: " + table.toStdString());
    for (const ColumnDef &c : t->columns) {
        // The key is skipped by identity, comparing addresses with t->key(), while exclusions
        // match names case-insensitively; each added column keeps the default kind.
        if (&c == &t->key() || except.contains(c.name, Qt::CaseInsensitive)) continue;
        add({.field = c.name});
    }
    return *this;
}

GridColumns &GridColumns::step(const QString &amount, const QString &amountCaption, const QString &wayCaption)
{
    add({.field = amount, .caption = amountCaption, .kind = ColumnKind::Currency});
    // The three companion fields are the amount's name with a suffix appended: amount X gives X方式,
    // X日期 and X人工审核.
    add({.field = amount + QStringLiteral("方式"), .caption = wayCaption, .kind = ColumnKind::Plain});
    add({.field = amount + QStringLiteral("日期"), .caption = QStringLiteral("日期"), .kind = ColumnKind::Date});
    add({.field = amount + QStringLiteral("人工审核"), .caption = QStringLiteral("人工审核"),
         .kind = ColumnKind::CheckBox});
    return *this;
}

GridColumn &GridColumns::at(const QString &field)
{
    // The first case-insensitive match wins, so with duplicate fields only the earliest is ever
    // adjusted.
    for (GridColumn &c : cols_)
        if (c.field.compare(field, Qt::CaseInsensitive) == 0) return c;
    throw std::logic_error("no grid column " + field.toStdString());
}

GridColumns &GridColumns::caption(const QString &field, const QString &caption)
{
    at(field).caption = caption;
    return *this;
}

GridColumns &GridColumns::kind(const QStringList &fields, ColumnKind kind)
{
    for (const QString &f : fields) at(f).kind = kind;
    return *this;
}

GridColumns &GridColumns::hide(const QStringList &fields)
{
    for (const QString &f : fields) at(f).hidden = true;
    return *this;
}

GridColumns &GridColumns::sum(const QString &field, const QString &format, const QString &under)
{
    // With `under`, the footer is set on that column and footerField names the summed field.
    // Without it, footerField is cleared so the column sums itself.
    GridColumn &c = at(under.isEmpty() ? field : under);
    c.footer = FooterKind::Sum;
    c.footerFormat = format;
    c.footerField = under.isEmpty() ? QString() : field;
    return *this;
}

} // namespace tolvaris
