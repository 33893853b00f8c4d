/*
 * Turns typed amounts into exact counts of ten-thousandths and back into text. Each path does its
 * intermediate work in __int128, so digits, products and sums cannot wrap before the bound check,
 * and narrows to qint64 only afterwards. parse, roundedToCents, text and percentOf all round
 * through divRoundHalfAway. parse and percentOf report failures through refuse, and percentOf
 * reads its ratio with Decimal::parse.
 */
#include "money.h"

#include <limits>

namespace tolvaris {

namespace {

// Rounds the magnitude and then restores the sign, so halves go away from zero. For -250 / 100:
// a=250, q=2, remainder 50 doubled is 100 ≥ 100, so q=3 and the result is -3.
__int128 divRoundHalfAway(__int128 num, __int128 den)
{
    // Moving the sign onto the numerator keeps den positive for the remainder test below.
    if (den < 0) { num = -num; den = -den; }
    const bool neg = num < 0;
    __int128 a = neg ? -num : num;
    __int128 q = a / den;
    if ((a % den) * 2 >= den) ++q;
    return neg ? -q : q;
}

// A zero or negative n gives 1.
constexpr __int128 pow10(int n)
{
    __int128 r = 1;
    while (n-- > 0) r *= 10;
    return r;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Lets a caller write `return refuse(...)`, recording the reason only when a slot was passed.
std::optional<Money> refuse(AmountProblem why, AmountProblem *problem)
{
    if (problem) *problem = why;
    return std::nullopt;
}

} // namespace

Money Money::checked(__int128 units)
{
    // The bound is tested on the wide value, so the qint64 cast below never truncates.
    if (units > kMaxUnits || units < -kMaxUnits)
        throw ValueError(QStringLiteral("金额超出允许的范围（%1）。").arg(boundText()));
    return fromUnits(qint64(units));
}

// yuan × 10000 is formed in 128 bits, so a huge qint64 reaches the range check instead of
// wrapping.
Money Money::fromWhole(qint64 yuan) { return checked(__int128(yuan) * kScale); }

QString Money::boundText() { return QStringLiteral("±") + fromUnits(kMaxUnits).displayText(); }

std::optional<Decimal> Decimal::parse(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) { neg = t[i] == u'-'; ++i; }
    qint64 mant = 0;
    int scale = 0, digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.') {
            if (point) return std::nullopt;
            point = true;
            continue;
        }
        if (!isDigit(c)) return std::nullopt;
        // Zeros before the first significant digit are skipped, so "007.5" gives mantissa 75 and
        // scale 1 without spending the digit limit. Zeros after the point still count.
        if (mant == 0 && c == u'0' && !point) continue;  // leading zeros
        // 18 digits keep the mantissa below 10^18, inside qint64.
        if (++digits > 18) return std::nullopt;
        mant = mant * 10 + (c.unicode() - u'0');
        if (point) ++scale;
    }
    // A lone point or a bare sign is not a number.
    if (t.isEmpty() || t == QLatin1String(".") || t == QLatin1String("-") || t == QLatin1String("+")
        || t == QLatin1String("-.") || t == QLatin1String("+."))
        return std::nullopt;
    Decimal d;
    d.mantissa = neg ? -mant : mant;
    d.scale = scale;
    return d;
}

std::optional<Money> Money::parse(const QString &text, Rounding rounding, AmountProblem *problem)
{
    if (problem) *problem = AmountProblem::None;
    const QString t = text.trimmed();
    // An empty field is zero, not a refusal.
    if (t.isEmpty()) return Money();
    qsizetype i = 0;
    bool neg = false;
    if (t[0] == u'-' || t[0] == u'+') {
        neg = t[0] == u'-';
        ++i;
    }

    // Whole part: digits, with "," only between complete groups of three.
    __int128 whole = 0;
    int wholeDigits = 0, group = 0;
    bool grouped = false, tooLong = false;
    for (; i < t.size() && t[i] != u'.'; ++i) {
        const QChar c = t[i];
        if (c == u',') {
            // The first group may hold one to three digits, and every later one exactly three.
            // ",5" is refused here, and "12,34" is refused after the loop.
            if (wholeDigits == 0 || (grouped ? group != 3 : group > 3)) return refuse(AmountProblem::NotANumber, problem);
            grouped = true;
            group = 0;
            continue;
        }
        if (!isDigit(c)) return refuse(AmountProblem::NotANumber, problem);
        ++wholeDigits;
        ++group;
        // Once past the bound the value stops growing, so even a very long digit run cannot
        // overflow the 128-bit accumulator.
        if (whole > kMaxUnits) tooLong = true;  // keep reading: the text may still be no number
        else whole = whole * 10 + (c.unicode() - u'0');
    }
    if (grouped && group != 3) return refuse(AmountProblem::NotANumber, problem);

    // Decimals: the first four kept, the fifth decides the rounding to
    // cents, any later non-zero one is a decimal beyond four.
    int frac = 0, fracDigits = 0;
    int third = 0;  // the third decimal: rounding to cents goes up from 5
    bool beyondFour = false;
    const bool point = i < t.size();
    if (point) {
        for (++i; i < t.size(); ++i) {
            const QChar c = t[i];
            if (!isDigit(c)) return refuse(AmountProblem::NotANumber, problem);
            const int d = c.unicode() - u'0';
            if (fracDigits < 4) frac = frac * 10 + d;
            else if (d != 0) beyondFour = true;
            if (fracDigits == 2) third = d;
            ++fracDigits;
        }
    }
    // A bare sign or a lone point has no digits at all.
    if (wholeDigits == 0 && fracDigits == 0) return refuse(AmountProblem::NotANumber, problem);
    if (tooLong) return refuse(AmountProblem::OutOfRange, problem);
    // Pads the kept decimals to four places: "1.5" gives frac 5, then 5000.
    for (int k = std::min(fracDigits, 4); k < 4; ++k) frac *= 10;

    __int128 units;
    if (rounding == Rounding::Exact) {
        if (beyondFour) return refuse(AmountProblem::TooManyDecimals, problem);
        units = whole * kScale + frac;
    } else {
        // Halves away from zero on the magnitude: up exactly when the third
        // decimal is 5 or more, whatever follows it.
        __int128 cents = whole * 100 + frac / 100;
        // For "2.345" with Cents: cents = 200 + 3450/100 = 234, and the third decimal 5 lifts it
        // to 235, giving 23500 units.
        if (third >= 5) ++cents;
        units = cents * 100;
    }
    // units is still a magnitude here, so this one test also bounds negative amounts.
    if (units > kMaxUnits) return refuse(AmountProblem::OutOfRange, problem);
    return fromUnits(qint64(neg ? -units : units));
}

Money Money::roundedToCents() const
{
    // Example: v_ 10050 (1.005) divided by 100 is 100.5, which rounds to 101, giving 10100 (1.01).
    // The check is needed because fromUnits accepts any stored value.
    const __int128 r = divRoundHalfAway(v_, 100) * 100;
    if (r > std::numeric_limits<qint64>::max() || r < std::numeric_limits<qint64>::min())
        throw ValueError(QStringLiteral("金额超出允许的范围（%1）。").arg(boundText()));
    return fromUnits(qint64(r));
}

QString Money::text(int decimals, unsigned style) const
{
    decimals = std::clamp(decimals, 0, 4);
    // Example: v_ 12345678 with 2 decimals is divided by 100, and 123456.78 rounds to 123457,
    // which is shown as "1234.57".
    const __int128 q = divRoundHalfAway(v_, pow10(4 - decimals));
    // The test is on the rounded value, so 0.004 shown with two decimals is also "".
    if (q == 0 && (style & EmptyZero)) return QString();
    unsigned __int128 a = q < 0 ? (unsigned __int128)(-q) : (unsigned __int128)q;

    // Built backwards in a small buffer: grids format many of these.
    char buf[48];
    char *p = buf + sizeof buf;
    int shown = decimals;
    // When every decimal is zero, shown drops to 0 and no point is written.
    if (style & TrimZeros) {
        while (shown > 0 && a % 10 == 0) {
            a /= 10;
            --shown;
        }
    }
    for (int k = 0; k < shown; ++k) {
        *--p = char('0' + int(a % 10));
        a /= 10;
    }
    // Only written when decimals remain, so TrimZeros on a whole amount shows no point.
    if (shown > 0) *--p = '.';
    int digits = 0;
    // The do-while writes at least one whole digit, so 0.5 shows as "0.5". A 19-digit quotient
    // with six separators, four decimals, the point and the sign fits well inside the buffer.
    do {
        if ((style & Separators) && digits > 0 && digits % 3 == 0) *--p = ',';
        *--p = char('0' + int(a % 10));
        a /= 10;
        ++digits;
    } while (a > 0);
    // The sign follows the rounded value, so an amount that rounds to zero shows no minus.
    if (q < 0) *--p = '-';
    return QString::fromLatin1(p, int(buf + sizeof buf - p));
}

std::optional<Money> Money::percentOf(const QString &percent, AmountProblem *problem) const
{
    if (problem) *problem = AmountProblem::None;
    auto d = Decimal::parse(percent);
    if (!d) return refuse(AmountProblem::NotANumber, problem);
    // v × m / 10^scale / 100, rounded to cents: work in cents of the result.
    const __int128 num = __int128(v_) * d->mantissa;
    // The first 100 is for percent and the second turns units into cents. For 100.00 at "12.5":
    // 1000000 × 125 / (10 × 10000) = 1250 cents, which is 125000 units (12.50).
    const __int128 den = pow10(d->scale) * 100 * 100;  // → cents
    const __int128 units = divRoundHalfAway(num, den) * 100;
    if (units > kMaxUnits || units < -kMaxUnits) return refuse(AmountProblem::OutOfRange, problem);
    return fromUnits(qint64(units));
}

} // namespace tolvaris
