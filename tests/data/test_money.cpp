#include "money.h"

#include <gtest/gtest.h>
#include <functional>
#include <limits>

using namespace tolvaris;

namespace {

const char *problemName(AmountProblem p)
{
    switch (p) {
    case AmountProblem::None: return "none";
    case AmountProblem::NotANumber: return "!number";
    case AmountProblem::TooManyDecimals: return "!decimals";
    case AmountProblem::OutOfRange: return "!range";
    }
    return "?";
}

// The amount in full ("" for zero), or why the text was refused.
std::string parsed(const char *text, Rounding r)
{
    AmountProblem why = AmountProblem::None;
    const auto m = Money::parse(QString::fromUtf8(text), r, &why);
    if (!m) return problemName(why);
    EXPECT_EQ(why, AmountProblem::None) << text;
    return m->exactText().toStdString();
}

constexpr qint64 kMax = Money::kMaxUnits;
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();
constexpr qint64 kInt64Min = std::numeric_limits<qint64>::min();

} // namespace

// Rounded once from the exact typed decimal, never first to four places:
// 0.00495 is 0.00, not 0.0050 and then 0.01.
TEST(Money, ParseRoundsOnceOrKeepsWhatWasTyped)
{
    struct Case { const char *in, *cents, *exact; };
    const Case cases[] = {
        {"", "", ""},
        {"0", "", ""},
        {"800", "800", "800"},
        {"12.5", "12.5", "12.5"},
        {"0.00495", "", "!decimals"},
        {"1.004999", "1", "!decimals"},
        {"0.005", "0.01", "0.005"},
        {"-0.005", "-0.01", "-0.005"},
        {"-0.00495", "", "!decimals"},
        {"-1.004999", "-1", "!decimals"},
        {"2.675", "2.68", "2.675"},
        {"100.555", "100.56", "100.555"},
        {"1.2345", "1.23", "1.2345"},
        {"41.66625", "41.67", "!decimals"},
        {"0.99999", "1", "!decimals"},
        {"1.50000", "1.5", "1.5"},  // zeros beyond four decimals lose nothing
        {"1,234.56", "1234.56", "1234.56"},
        {"-1,234,567.891", "-1234567.89", "-1234567.891"},
        {"  7.10 ", "7.1", "7.1"},
        {".5", "0.5", "0.5"},
        {"5.", "5", "5"},
        {"+3", "3", "3"},
        {"1000000000000", "1000000000000", "1000000000000"},
        {"-1,000,000,000,000.00", "-1000000000000", "-1000000000000"},
        {"999999999999.995", "1000000000000", "999999999999.995"},
        {"999999999999.99999", "1000000000000", "!decimals"},
        {"1000000000000.01", "!range", "!range"},
        {"1000000000000.005", "!range", "!range"},
        {"99999999999999", "!range", "!range"},
        {"-99999999999999999999999999", "!range", "!range"},
        {"abc", "!number", "!number"},
        {"1.2.3", "!number", "!number"},
        {"-", "!number", "!number"},
        {".", "!number", "!number"},
        {"1e5", "!number", "!number"},
        {"１２", "!number", "!number"},
        {"--1", "!number", "!number"},
        {"1 000", "!number", "!number"},
        {"1,00", "!number", "!number"},        // "1,5" is no grouping: refused, not read as 15
        {"12,34.5", "!number", "!number"},
        {"1,2345", "!number", "!number"},
        {",123", "!number", "!number"},
        {"1234,567", "!number", "!number"},
        {"1,234,", "!number", "!number"},
        {"1.234,5", "!number", "!number"},
        {"9999999999999999999999x", "!number", "!number"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parsed(c.in, Rounding::Cents), c.cents) << "cents: " << c.in;
        EXPECT_EQ(parsed(c.in, Rounding::Exact), c.exact) << "exact: " << c.in;
    }
}

TEST(Money, OneFormatterForEveryText)
{
    struct Case { qint64 units; const char *plain, *display, *fixed, *exact, *whole, *three; };
    const Case cases[] = {
        {0, "", "0.00", "0.00", "", "0", "0.000"},
        {1234500, "123.45", "123.45", "123.45", "123.45", "123", "123.450"},
        {12345678, "1234.57", "1,234.57", "1234.57", "1234.5678", "1235", "1234.568"},
        {12345000, "1234.5", "1,234.50", "1234.50", "1234.5", "1235", "1234.500"},  // 1234.5 → 1235: halves away
        {-50, "-0.01", "-0.01", "-0.01", "-0.005", "0", "-0.005"},
        {-49, "", "0.00", "0.00", "-0.0049", "0", "-0.005"},                      // never "-0.00"
        {-12345000, "-1234.5", "-1,234.50", "-1234.50", "-1234.5", "-1235", "-1234.500"},
        {10000, "1", "1.00", "1.00", "1", "1", "1.000"},
        {kMax, "1000000000000", "1,000,000,000,000.00", "1000000000000.00", "1000000000000", "1000000000000",
         "1000000000000.000"},
        // Stored values beyond the bound still show (a wrapped amount of an old file).
        {kInt64Max, "922337203685477.58", "922,337,203,685,477.58", "922337203685477.58", "922337203685477.5807",
         "922337203685478", "922337203685477.581"},
        {kInt64Min, "-922337203685477.58", "-922,337,203,685,477.58", "-922337203685477.58",
         "-922337203685477.5808", "-922337203685478", "-922337203685477.581"},
    };
    for (const auto &c : cases) {
        const Money m = Money::fromUnits(c.units);
        EXPECT_EQ(m.plainText(), QString::fromLatin1(c.plain)) << c.units;
        EXPECT_EQ(m.displayText(), QString::fromLatin1(c.display)) << c.units;
        EXPECT_EQ(m.fixedText(), QString::fromLatin1(c.fixed)) << c.units;
        EXPECT_EQ(m.exactText(), QString::fromLatin1(c.exact)) << c.units;
        EXPECT_EQ(m.text(0, Money::Fixed), QString::fromLatin1(c.whole)) << c.units;
        EXPECT_EQ(m.text(3, Money::Fixed), QString::fromLatin1(c.three)) << c.units;
    }
    EXPECT_EQ(Money::boundText(), QStringLiteral("±1,000,000,000,000.00"));
}

TEST(Money, ArithmeticNeverWrapsAround)
{
    const Money max = Money::fromUnits(kMax);
    const Money unit = Money::fromUnits(1);
    EXPECT_EQ((max - unit + unit), max);
    EXPECT_EQ(Money::fromUnits(-kMax) + max - max, Money::fromUnits(-kMax));
    EXPECT_EQ(Money::fromWhole(1'000'000'000'000), max);

    struct Refused { const char *what; std::function<Money()> op; };
    const Refused refused[] = {
        {"max + 0.0001", [&] { return max + unit; }},
        {"-max - 0.0001", [&] { return Money::fromUnits(-kMax) - unit; }},
        {"+= past the bound", [&] { Money m = max; m += unit; return m; }},
        {"stored extremes added", [] { return Money::fromUnits(kInt64Max) + Money::fromUnits(kInt64Max); }},
        {"stored extremes subtracted", [] { return Money::fromUnits(kInt64Min) - Money::fromUnits(kInt64Max); }},
        {"whole yuan past the bound", [] { return Money::fromWhole(1'000'000'000'001); }},
        {"whole yuan that would overflow", [] { return Money::fromWhole(kInt64Max); }},
        {"negative whole yuan that would overflow", [] { return Money::fromWhole(kInt64Min); }},
    };
    for (const auto &r : refused) {
        try {
            const Money m = r.op();
            ADD_FAILURE() << r.what << " gave " << m.units();
        } catch (const ValueError &e) {
            EXPECT_TRUE(e.message().contains(Money::boundText())) << e.message().toStdString();
        }
    }
}

TEST(Money, PercentOfRoundsOnceAndRefusesBeyondTheBound)
{
    struct Case { qint64 units; const char *ratio; const char *expected; };
    const Case cases[] = {
        {3333300, "12.5", "41.67"},
        {10000000, "80", "800"},
        {-10000, "0.5", "-0.01"},
        {10000, "0.4999", ""},               // 0.004999 rounds to nothing
        {1, "50", ""},                       // 0.00005
        {1000000, "1000", "1000"},
        {kMax, "100", "1000000000000"},
        {kMax, "100.001", "!range"},
        {9999999999990000, "1000", "!range"},  // 999,999,999,999 at 1000 %
        {kInt64Max, "1000", "!range"},         // a stored extreme: refused, not wrapped
        {kInt64Min, "999999999999999999", "!range"},
        {10000, ".", "!number"},
        {10000, "abc", "!number"},
    };
    for (const auto &c : cases) {
        AmountProblem why = AmountProblem::None;
        const auto m = Money::fromUnits(c.units).percentOf(QString::fromLatin1(c.ratio), &why);
        EXPECT_EQ(m ? m->exactText().toStdString() : std::string(problemName(why)), c.expected)
            << c.units << " × " << c.ratio;
    }
}
