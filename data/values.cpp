/*
 * Converts between what an editor holds, what a column stores and what a grid shows, switching on
 * the column type. Dates are written by one hand-built yyyy-MM-dd formatter and read by a parser
 * that tries a fixed-width path before regular expressions. Amounts are parsed exactly through
 * Money and stored as integer units, with zero stored as NULL. Input that cannot be stored throws
 * ValueError, whose Chinese message names the field and comes from the message helpers here.
 */
#include "values.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace tolvaris {

namespace {

// "yyyy-MM-dd" without the locale machinery: every saved date goes through
// here. Years outside four digits take Qt's own formatting.
QString isoDate(const QDate &d)
{
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    // Four digits only fit years 1 to 9999; a year such as 12345 would need a fifth digit, so Qt
    // formats those.
    if (y < 1 || y > 9999) return d.toString(kDateFormat);
    QString s(10, Qt::Uninitialized);
    QChar *p = s.data();
    const auto digit = [](int v) { return QChar(u'0' + v); };
    // E.g. 2026-03-07 writes 2, 0, 2, 6, then 0, 3, then 0, 7: month and day always get two
    // digits.
    p[0] = digit(y / 1000); p[1] = digit(y / 100 % 10); p[2] = digit(y / 10 % 10); p[3] = digit(y % 10);
    p[4] = u'-'; p[5] = digit(m / 10); p[6] = digit(m % 10);
    p[7] = u'-'; p[8] = digit(day / 10); p[9] = digit(day % 10);
    return s;
}

} // namespace

QString dateToStorage(const QDate &d)
{
    return d.isValid() ? isoDate(d) : kZeroDateText;
}

QDate dateFromStorage(const QVariant &stored)
{
    if (stored.isNull() || !stored.isValid()) return {};
    const QString s = stored.toString();
    // Text shorter than ten characters, or beginning with the zero date (even with a time after
    // it), reads as null. Longer text is cut to its first ten characters, so "1990-05-03 00:00:00"
    // gives 1990-05-03.
    if (s.size() < 10 || s.startsWith(kZeroDateText)) return {};
    return QDate::fromString(s.left(10), kDateFormat);
}

QString dateText(const QDate &d)
{
    return d.isValid() ? isoDate(d) : QString();
}

QDate parseDateText(const QString &text)
{
    // Year, month and day with one separator used twice; eight digits; or
    // the Chinese form with 年, 月 and an optional 日.
    static const QRegularExpression separated(QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    static const QRegularExpression chinese(
        QStringLiteral("^(\\d{4})\\s*年\\s*(\\d{1,2})\\s*月\\s*(\\d{1,2})\\s*日?$"));
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    // The form every date field shows, read without a pattern match.
    if (t.size() == 10 && t[4] == u'-' && t[7] == u'-') {
        // Each of the three digit runs is accumulated into v. The first non-digit stops the loops,
        // and the text then goes on to the patterns below; e.g. "1990-05-03" gives 1990, 5 and 3.
        int v[3] = {0, 0, 0};
        const int from[3] = {0, 5, 8}, to[3] = {4, 7, 10};
        bool digits = true;
        for (int k = 0; k < 3 && digits; ++k)
            for (int i = from[k]; i < to[k] && digits; ++i) {
                digits = t[i] >= u'0' && t[i] <= u'9';
                v[k] = v[k] * 10 + (t[i].unicode() - u'0');
            }
        // An impossible day such as 2026-02-30 yields an invalid QDate, which callers treat as
        // null.
        if (digits) return QDate(v[0], v[1], v[2]);
    }
    QRegularExpressionMatch m = separated.match(t);
    // The back-reference \2 demands the same separator twice, so "1990-5/3" matches no pattern and
    // gives a null date.
    if (m.hasMatch()) return QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    for (const QRegularExpression *re : {&compact, &chinese}) {
        m = re->match(t);
        if (m.hasMatch()) return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    return {};
}

QString invalidDateMessage(const QString &field, const QString &text)
{
    return QStringLiteral("%1：“%2”不是有效的日期。").arg(field, text);
}

QString notANumberMessage(const QString &field, const QString &text)
{
    return QStringLiteral("%1：“%2”不是有效的数值。").arg(field, text);
}

QString cutToLength(const QString &text, int maxUnits)
{
    // A zero or negative limit leaves the text whole.
    if (maxUnits <= 0 || text.size() <= maxUnits) return text;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    f.setPosition(maxUnits);
    // When maxUnits falls inside a character, e.g. between the halves of a surrogate pair, the cut
    // moves back to the boundary before it, so the result can be shorter than maxUnits.
    const qsizetype at = f.isAtBoundary() ? maxUnits : f.toPreviousBoundary();
    return text.left(std::max<qsizetype>(at, 0));
}

std::optional<qint64> parseWholeNumber(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    *ok = true;
    if (t.isEmpty()) return std::nullopt;
    int i = 0;
    if (t[0] == u'-' || t[0] == u'+') i = 1;
    // A bare sign, or more than ten digits after it, is refused before conversion: "12345678901"
    // fails here even though it would fit in a qint64.
    if (i == t.size() || t.size() - i > 10) { *ok = false; return std::nullopt; }
    for (int j = i; j < t.size(); ++j)
        if (t[j] < u'0' || t[j] > u'9') { *ok = false; return std::nullopt; }
    const qint64 v = t.toLongLong(ok);
    // Integer columns hold 32-bit values.
    if (!*ok || v > 2147483647LL || v < -2147483648LL) { *ok = false; return std::nullopt; }
    return v;
}

QString amountRefusal(AmountProblem problem, const QString &field, const QString &text)
{
    switch (problem) {
    case AmountProblem::TooManyDecimals: return QStringLiteral("%1：“%2”的小数超过四位，无法保存。").arg(field, text);
    case AmountProblem::OutOfRange:
        return QStringLiteral("%1：“%2”超出允许的金额范围（%3），无法保存。").arg(field, text, Money::boundText());
    default: return QStringLiteral("%1：“%2”不是有效的金额，无法保存。").arg(field, text);
    }
}

QVariant storageFromText(const ColumnDef &col, const QString &text, const QString &field)
{
    const QString name = field.isEmpty() ? col.name : field;
    switch (col.type) {
    case ColType::Text:
        return cutToLength(text, col.length);
    case ColType::Memo:
        return text;
    case ColType::AutoNumber:
    case ColType::Integer: {
        bool ok = false;
        const auto v = parseWholeNumber(text, &ok);
        if (!ok) throw ValueError(QStringLiteral("%1：“%2”不是整数，无法保存。").arg(name, text));
        // Empty text stores NULL, not zero.
        return v ? QVariant(*v) : QVariant();
    }
    case ColType::Currency: {
        AmountProblem why;
        const auto m = Money::parse(text, Rounding::Exact, &why);
        if (!m) throw ValueError(amountRefusal(why, name, text));
        return moneyToStorage(*m);
    }
    case ColType::Date: {
        const QString t = text.trimmed();
        // An emptied date field stores the zero date, not NULL, so dateFromStorage reads it back
        // as null.
        if (t.isEmpty()) return kZeroDateText;
        const QDate d = parseDateText(t);
        if (!d.isValid()) throw ValueError(QStringLiteral("%1：“%2”不是有效的日期，无法保存。").arg(name, text));
        return dateToStorage(d);
    }
    case ColType::YesNo: {
        const QString t = text.trimmed().toLower();
        // The text is lowered so "TRUE" counts. Any other text, "0" or an unknown word alike,
        // stores 0 rather than throwing.
        return qint64(t == QLatin1String("1") || t == QLatin1String("true") || t == QStringLiteral("是"));
    }
    }
    return text;
}

std::optional<Money> readStoredMoney(const QVariant &stored)
{
    // NULL is zero.
    if (stored.isNull() || !stored.isValid()) return Money();
    switch (stored.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return Money::fromUnits(stored.toLongLong());
    case QMetaType::QString: {
        // Text-kept amounts (the non-motor table keeps two amounts as text).
        AmountProblem why;
        const QString s = stored.toString();
        if (auto m = Money::parse(s, Rounding::Exact, &why)) return m;
        // Only an amount with too many decimals is rounded to cents. Any other problem with the
        // text makes it no amount.
        if (why == AmountProblem::TooManyDecimals) return Money::parse(s, Rounding::Cents);
        return std::nullopt;
    }
    default:
        // Nothing this program writes: a real number or a blob in an amount.
        return std::nullopt;
    }
}

Money moneyFromStorage(const QVariant &stored) { return readStoredMoney(stored).value_or(Money()); }

QVariant moneyToStorage(Money m)
{
    if (!m.inRange()) throw ValueError(QStringLiteral("金额超出允许的范围（%1），无法保存。").arg(Money::boundText()));
    // Zero goes to NULL, which readStoredMoney reads back as zero.
    return m.isZero() ? QVariant() : QVariant(m.units());
}

QString editTextFromStorage(ColType type, const QVariant &stored)
{
    switch (type) {
    case ColType::Currency: {
        const auto m = readStoredMoney(stored);
        // An unreadable amount is handed to the editor as its stored text, so the user sees it
        // rather than a silent zero.
        return m ? m->exactText() : stored.toString();
    }
    case ColType::Date: return dateText(dateFromStorage(stored));
    // A NULL value converts to 0 and shows as "0".
    case ColType::YesNo: return stored.toLongLong() != 0 ? QStringLiteral("1") : QStringLiteral("0");
    case ColType::Integer:
    case ColType::AutoNumber: return stored.isNull() ? QString() : QString::number(stored.toLongLong());
    default: return stored.isNull() ? QString() : stored.toString();
    }
}

QString displayTextFromStorage(ColType type, const QVariant &stored)
{
    switch (type) {
    case ColType::Currency: {
        // A NULL amount shows as an empty cell.
        if (stored.isNull()) return QString();
        const auto m = readStoredMoney(stored);
        return m ? m->displayText() : stored.toString();
    }
    case ColType::YesNo: return stored.toLongLong() != 0 ? QStringLiteral("是") : QStringLiteral("否");
    default: return editTextFromStorage(type, stored);
    }
}

} // namespace tolvaris
