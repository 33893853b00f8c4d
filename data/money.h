#pragma once
// Exact money: a 64-bit count of ten-thousandths, the four decimals a stored
// amount keeps. No double ever reaches storage; sums and splits stay exact.
// Amounts beyond a trillion yuan are refused wherever they would arise, so
// no arithmetic can wrap around.
#include "valueerror.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace tolvaris {

// How a typed decimal becomes an amount.
enum class Rounding {
    Cents,  // rounded once, from the exact decimal, to two decimals, halves away from zero
    Exact,  // kept as typed up to four decimals; a fifth significant decimal is refused
};

// Why a text is not an amount.
enum class AmountProblem { None, NotANumber, TooManyDecimals, OutOfRange };

class Money {
public:
    static constexpr qint64 kScale = 10000;
    // The largest amount the program accepts or computes: 1,000,000,000,000.00.
    static constexpr qint64 kMaxUnits = 1'000'000'000'000LL * kScale;

    constexpr Money() = default;
    // A stored value as it is; reading never refuses (see inRange()).
    static constexpr Money fromUnits(qint64 tenThousandths) { Money m; m.v_ = tenThousandths; return m; }
    // Throws ValueError beyond the bound.
    static Money fromWhole(qint64 yuan);

    constexpr qint64 units() const { return v_; }
    constexpr bool isZero() const { return v_ == 0; }
    constexpr bool inRange() const { return v_ >= -kMaxUnits && v_ <= kMaxUnits; }

    // Parses a decimal as a user types it: optional sign, digits, at most one
    // decimal point, thousands separators only where they group three digits
    // ("1,234.56"); blanks around are ignored and an empty text is zero.
    // nullopt for anything else, with the reason in *problem.
    static std::optional<Money> parse(const QString &text, Rounding rounding, AmountProblem *problem = nullptr);

    // Rounded to two decimals, halves away from zero.
    Money roundedToCents() const;

    // Every text of an amount comes from here: rounded once to `decimals`
    // (0..4) places, halves away from zero.
    enum Style : unsigned {
        Fixed = 0,             // all decimals: "1234.50"
        Separators = 1u << 0,  // thousands separators: "1,234.50"
        TrimZeros = 1u << 1,   // trailing zero decimals (and the point) dropped: "1234.5"
        EmptyZero = 1u << 2,   // "" for an amount that shows as zero
    };
    QString text(int decimals, unsigned style) const;

    // The text amount fields show while edited and that saves write: at most
    // two decimals (rounded), no separators, trailing zeros dropped, "" for zero.
    QString plainText() const { return text(2, TrimZeros | EmptyZero); }
    // Two decimals with thousands separators: "1,234.50"; "0.00" for zero.
    QString displayText() const { return text(2, Separators); }
    // Two decimals, no separators: "1234.50".
    QString fixedText() const { return text(2, Fixed); }
    // The stored value in full: up to four decimals, "" for zero ("100.555").
    QString exactText() const { return text(4, TrimZeros | EmptyZero); }

    // this × percent / 100, exact, rounded to two decimals half away from zero.
    // percent is the decimal text of a ratio ("12.5"). nullopt when it is not
    // a number (NotANumber) or the result is beyond the bound (OutOfRange).
    std::optional<Money> percentOf(const QString &percent, AmountProblem *problem = nullptr) const;

    // Sums and differences beyond the bound throw ValueError.
    friend Money operator+(Money a, Money b) { return checked(__int128(a.v_) + b.v_); }
    friend Money operator-(Money a, Money b) { return checked(__int128(a.v_) - b.v_); }
    Money &operator+=(Money o) { return *this = *this + o; }
    friend constexpr bool operator==(Money a, Money b) { return a.v_ == b.v_; }
    friend constexpr auto operator<=>(Money a, Money b) { return a.v_ <=> b.v_; }

    // "±1,000,000,000,000.00", for messages.
    static QString boundText();

private:
    static Money checked(__int128 units);
    qint64 v_ = 0;
};

// Parses a plain decimal ("12.5", "-3", ".5") into numerator and power of ten.
// Used for ratios; refuses anything but an optional minus, digits and one point.
struct Decimal {
    qint64 mantissa = 0;  // value = mantissa / 10^scale
    int scale = 0;
    static std::optional<Decimal> parse(const QString &text);
};

} // namespace tolvaris
