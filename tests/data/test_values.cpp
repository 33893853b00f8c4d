// Value codecs: editor text -> stored value -> editor and grid text.
#include "values.h"

#include <gtest/gtest.h>

using namespace tolvaris;

namespace {

// Looks up a column of the motor table by its stored name; a missing name fails the current test
// and is named in the message.
const ColumnDef &motorColumn(const char *name)
{
    const ColumnDef *c = findTable(kMotorTable)->column(QString::fromUtf8(name));
    EXPECT_NE(c, nullptr) << name;
    return *c;
}

// Shorthand so the tests can write UTF-8 literals, including the Chinese column names and typed
// values, as plain QStrings.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace

TEST(Values, DatesFromStorage)
{
    struct Case { QVariant stored; QDate expected; };
    const Case cases[] = {
        {QVariant(), QDate()},
        {QVariant(QStringLiteral("1899-12-30")), QDate()},
        {QVariant(QStringLiteral("1899-12-30 00:00:00")), QDate()},
        {QVariant(QString()), QDate()},
        {QVariant(QStringLiteral("2024-02-29")), QDate(2024, 2, 29)},
        {QVariant(QStringLiteral("2024-02-29 13:45:00")), QDate(2024, 2, 29)},
        {QVariant(QStringLiteral("junk")), QDate()},
        {QVariant(QStringLiteral("2023-02-29")), QDate()},
    };
    for (const auto &c : cases) {
        // A null variant, an empty string, junk, an impossible day such as 2023-02-29, and the
        // 1899-12-30 zero date with or without a time all read as no date; a valid date keeps only
        // its day part, even when a time follows.
        const QDate d = dateFromStorage(c.stored);
        EXPECT_EQ(d, c.expected) << c.stored.toString().toStdString();
        // Shown text is Qt's yyyy-MM-dd form, or empty for no date, so the zero date never reaches
        // the grid.
        EXPECT_EQ(dateText(d), c.expected.isValid() ? c.expected.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    }
    // Writing no date stores kZeroDateText rather than null, the same text the reads above turn
    // back into no date.
    EXPECT_EQ(dateToStorage(QDate()), kZeroDateText);
    EXPECT_EQ(dateToStorage(QDate(2025, 1, 5)), QStringLiteral("2025-01-05"));
    // The shown and stored form is Qt's own at every year, short ones padded.
    for (const QDate d : {QDate(1, 1, 1), QDate(999, 12, 31), QDate(1899, 12, 30), QDate(9999, 12, 31),
                          QDate(10000, 1, 1), QDate(-44, 3, 15)}) {
        // These years cover one-digit, three-digit, five-digit and negative years, so padding and
        // sign follow Qt's formatter rather than a fixed four digits.
        EXPECT_EQ(dateText(d), d.toString(QStringLiteral("yyyy-MM-dd"))) << d.year();
        EXPECT_EQ(dateToStorage(d), dateText(d)) << d.year();
    }
}

TEST(Values, StorageFromText)
{
    // The columns are chosen for the kind of value each holds, as their variable names say; the
    // cases below depend on those types and on the text column being 50 characters wide.
    const ColumnDef &integer = motorColumn("后排保险费");
    const ColumnDef &currency = motorColumn("保险费合计");
    const ColumnDef &date = motorColumn("保险起期");
    const ColumnDef &text = motorColumn("备注");
    const ColumnDef &yesno = motorColumn("注销");
    // An inline memo column with width 0: the 70000-character case below shows a memo is stored
    // whole and never cut.
    const ColumnDef memo{QStringLiteral("bz"), ColType::Memo, 0, {}};
    // Sixty CJK characters against a 50-wide text column, cut to the first 50.
    const QString long60 = QString(60, QChar(u'保'));
    const QString long70k = QString(70000, QChar(u'x'));

    struct Case { const ColumnDef *col; QString in; QVariant expected; };
    // Currency is stored in units of one ten-thousandth, for example 12.345 × 10000 = 123450 and
    // 1,234.5678 gives 12345678, while a zero amount stores null; a blank date stores the
    // zero-date text and a blank yes/no stores 0.
    const Case cases[] = {
        {&integer, s(""), QVariant()},
        {&integer, s(" 42 "), QVariant(qint64(42))},
        {&integer, s("-7"), QVariant(qint64(-7))},
        {&integer, s("+2147483647"), QVariant(qint64(2147483647))},
        // Amounts are stored as typed, to four decimals.
        {&currency, s(""), QVariant()},
        {&currency, s("0"), QVariant()},
        {&currency, s("0.0000"), QVariant()},
        {&currency, s("0.004"), QVariant(qint64(40))},
        {&currency, s("12.345"), QVariant(qint64(123450))},
        {&currency, s("100.555"), QVariant(qint64(1005550))},
        {&currency, s("-0.005"), QVariant(qint64(-50))},
        {&currency, s("1234.5"), QVariant(qint64(12345000))},
        {&currency, s("1,234.5678"), QVariant(qint64(12345678))},
        {&currency, s("2.50000"), QVariant(qint64(25000))},
        {&currency, s("-1,000,000,000,000"), QVariant(qint64(-Money::kMaxUnits))},
        {&date, s(""), QVariant(kZeroDateText)},
        {&date, s(" 2024-03-01 "), QVariant(QStringLiteral("2024-03-01"))},
        {&date, s("1990/5/3"), QVariant(QStringLiteral("1990-05-03"))},
        {&date, s("1990年5月3日"), QVariant(QStringLiteral("1990-05-03"))},
        {&text, s(""), QVariant(QString())},
        {&text, long60, QVariant(long60.left(50))},
        {&text, s("O'Brien"), QVariant(s("O'Brien"))},
        {&memo, long70k, QVariant(long70k)},
        {&yesno, s("1"), QVariant(qint64(1))},
        {&yesno, s("是"), QVariant(qint64(1))},
        {&yesno, s(""), QVariant(qint64(0))},
        {&yesno, s("0"), QVariant(qint64(0))},
    };
    for (const auto &c : cases) {
        const QVariant v = storageFromText(*c.col, c.in);
        // Nullness is always compared, but values are compared only when a value is expected,
        // because an empty text or a zero amount may come back as any null variant.
        EXPECT_EQ(v.isNull(), c.expected.isNull()) << c.col->name.toStdString() << " " << c.in.left(20).toStdString();
        if (!c.expected.isNull()) {
            EXPECT_EQ(v, c.expected) << c.col->name.toStdString() << " " << c.in.left(20).toStdString();
        }
    }
    // Pins the cut length itself at the column width, so a cut counted in bytes rather than
    // characters would fail here.
    EXPECT_EQ(storageFromText(text, long60).toString().size(), 50);
}

TEST(Values, RefusedTextNamesColumnAndValue)
{
    struct Case { const char *column; const char *in; const char *field; const char *named; };
    // Each row gives a column, refused text, an optional field label, and a phrase the error must
    // contain, usually the label or the column name when the label is empty, though some rows
    // expect a phrase about the limit instead.
    const Case cases[] = {
        {"利润", "350.5", "", "利润"},
        {"后排保险费", "350.5", "", "后排保险费"},
        {"后排保险费", "abc", "", "后排保险费"},
        {"后排保险费", "2147483648", "", "后排保险费"},  // beyond a 32-bit column
        {"后排保险费", "1e3", "后排座位保费", "后排座位保费"},
        {"保险费合计", "1,00", "", "保险费合计"},
        {"保险费合计", "abc", "保险费", "保险费"},
        {"保险金额", "100.55555", "保险金额", "四位"},
        {"保险金额", "1000000000000.01", "保险金额", "±1,000,000,000,000.00"},
        {"保险费合计", "99999999999999", "保险费", "超出允许的金额范围"},
        {"初登年月", "2026-1", "", "初登年月"},
        {"保险起期", "2024-02-30", "", "保险起期"},
        {"保险起期", "tomorrow", "", "保险起期"},
    };
    for (const auto &c : cases) {
        try {
            // The third argument is the label the user sees, and an empty one falls back to the
            // column name; reaching the next line means the bad text was accepted.
            storageFromText(motorColumn(c.column), s(c.in), s(c.field));
            ADD_FAILURE() << c.column << " accepted " << c.in;
        } catch (const ValueError &e) {
            // An error must name where it happened and quote what was typed, so one message lets
            // the user find the field.
            EXPECT_TRUE(e.message().contains(s(c.named))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(s(c.in))) << e.message().toStdString();
        }
    }
}

TEST(Values, EditAndDisplayText)
{
    struct Case { ColType type; QVariant stored; const char *edit; const char *display; };
    // Edit text keeps all four decimals, with no grouping, while display rounds once to cents and
    // groups thousands: 1005550 units edits as 100.555 and shows 100.56; -49 units shows 0.00
    // without a sign; text or double values that are not units are shown as stored.
    const Case cases[] = {
        {ColType::Currency, QVariant(), "", ""},
        {ColType::Currency, QVariant(qint64(12345000)), "1234.5", "1,234.50"},
        {ColType::Currency, QVariant(qint64(-50000)), "-5", "-5.00"},
        {ColType::Currency, QVariant(qint64(1005550)), "100.555", "100.56"},   // edited in full, shown rounded once
        {ColType::Currency, QVariant(qint64(-49)), "-0.0049", "0.00"},
        {ColType::Currency, QVariant(QStringLiteral("12.34")), "12.34", "12.34"},
        {ColType::Currency, QVariant(QStringLiteral("abc")), "abc", "abc"},       // shown as stored, not as 0
        {ColType::Currency, QVariant(1.5), "1.5", "1.5"},
        {ColType::Date, QVariant(kZeroDateText), "", ""},
        {ColType::Date, QVariant(), "", ""},
        {ColType::Date, QVariant(QStringLiteral("2024-06-01")), "2024-06-01", "2024-06-01"},
        {ColType::YesNo, QVariant(), "0", "否"},
        {ColType::YesNo, QVariant(qint64(1)), "1", "是"},
        {ColType::Integer, QVariant(), "", ""},
        {ColType::Integer, QVariant(qint64(0)), "0", "0"},
        {ColType::Text, QVariant(), "", ""},
        {ColType::Text, QVariant(QStringLiteral("张三")), "张三", "张三"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(editTextFromStorage(c.type, c.stored), s(c.edit)) << int(c.type) << " " << c.edit;
        EXPECT_EQ(displayTextFromStorage(c.type, c.stored), s(c.display)) << int(c.type) << " " << c.display;
    }
}

TEST(Values, MoneyStorageRoundTrip)
{
    // Stored as held: an amount field has rounded what was typed already.
    EXPECT_TRUE(moneyToStorage(Money()).isNull());
    // Stored as held: 49 units (0.0049) is not rounded to cents on the way in.
    EXPECT_EQ(moneyToStorage(Money::fromUnits(49)), QVariant(qint64(49)));
    EXPECT_EQ(moneyToStorage(Money::fromUnits(-Money::kMaxUnits)), QVariant(qint64(-Money::kMaxUnits)));
    // One unit beyond kMaxUnits is refused, not clamped, while the negative limit itself passes.
    EXPECT_THROW(moneyToStorage(Money::fromUnits(Money::kMaxUnits + 1)), ValueError);

    // What a stored value reads as; text-kept amounts are read exactly, or
    // rounded once to cents beyond four decimals.
    struct Case { QVariant stored; std::optional<qint64> units; };
    // Text amounts with at most four decimals are read exactly (-1.005 gives -10050), and longer
    // ones are rounded to cents once: 1.004999 becomes 1.00, -2.67501 becomes -2.68, 0.00495
    // becomes 0; grouped text reads, but a comma as the decimal mark or a double does not.
    const Case cases[] = {
        {QVariant(), 0},
        {QVariant(qint64(123400)), 123400},
        {QVariant(QString()), 0},
        {QVariant(QStringLiteral("12.34")), 123400},
        {QVariant(QStringLiteral("-1.005")), -10050},
        {QVariant(QStringLiteral("0.00495")), 0},
        {QVariant(QStringLiteral("1.004999")), 10000},
        {QVariant(QStringLiteral("-2.67501")), -26800},
        {QVariant(QStringLiteral("1,234.5")), 12345000},
        {QVariant(QStringLiteral("abc")), std::nullopt},
        {QVariant(QStringLiteral("12,34")), std::nullopt},
        {QVariant(1.5), std::nullopt},
    };
    for (const auto &c : cases) {
        const auto m = readStoredMoney(c.stored);
        ASSERT_EQ(m.has_value(), c.units.has_value()) << c.stored.toString().toStdString();
        if (m) {
            EXPECT_EQ(m->units(), *c.units) << c.stored.toString().toStdString();
            // When readStoredMoney can read a value, moneyFromStorage must return the same amount;
            // when it cannot, moneyFromStorage yields zero instead.
            EXPECT_EQ(moneyFromStorage(c.stored), *m);
        } else {
            EXPECT_TRUE(moneyFromStorage(c.stored).isZero());
        }
    }
}

TEST(Values, DatesTypedTheEverydayWay)
{
    struct Case { const char *typed; QDate expected; };
    // Dashes, slashes, dots, eight bare digits and the Chinese year-month-day marks are accepted
    // with a four-digit year, and a single separator must be used throughout; short years, a
    // missing day, extra digits and full-width digits are refused.
    const Case cases[] = {
        {"1990-05-03", QDate(1990, 5, 3)},
        {"1990-5-3", QDate(1990, 5, 3)},
        {"1990/5/3", QDate(1990, 5, 3)},
        {"1990.5.3", QDate(1990, 5, 3)},
        {"19900503", QDate(1990, 5, 3)},
        {"1990年5月3日", QDate(1990, 5, 3)},
        {"1990年05月03", QDate(1990, 5, 3)},
        {" 2024/12/31 ", QDate(2024, 12, 31)},
        {"2024-02-29", QDate(2024, 2, 29)},
        {"", QDate()},
        {"2026-02-30", QDate()},
        {"2026-1", QDate()},
        {"2026-13-01", QDate()},
        {"1990/5-3", QDate()},   // one separator, used twice
        {"1990053", QDate()},
        {"199005031", QDate()},
        {"90-5-3", QDate()},
        {"1990年5月", QDate()},
        {"2024-0a-01", QDate()},
        {"２０２４-01-01", QDate()},
        {"tomorrow", QDate()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parseDateText(s(c.typed)), c.expected) << c.typed;
        const ColumnDef &date = motorColumn("保险起期");
        if (c.expected.isValid()) {
            // Every accepted spelling must also save through a date column as the normalised
            // stored form.
            EXPECT_EQ(storageFromText(date, s(c.typed)), QVariant(dateToStorage(c.expected))) << c.typed;
        } else if (!QString::fromUtf8(c.typed).trimmed().isEmpty()) {
            EXPECT_THROW(storageFromText(date, s(c.typed), s("保险起期")), ValueError) << c.typed;
        }
    }
    // The exact refusal text: the label, then the typed value in Chinese quotes.
    EXPECT_EQ(invalidDateMessage(s("生日"), s("2026-02-30")), s("生日：“2026-02-30”不是有效的日期。"));
}

// A text cut to its column never splits a character: not an emoji's
// surrogate pair, not a letter from its accents, not a joined emoji.
TEST(Values, CutKeepsWholeCharacters)
{
    const QString a49 = QString(49, QLatin1Char('a'));
    const QString a48 = QString(48, QLatin1Char('a'));
    struct Case { QString in; int max; QString expected; };
    // max counts UTF-16 units, and the cut drops a whole user-visible character whose units would
    // pass max: a surrogate pair, a letter with its combining accent, a skin-toned or flag emoji,
    // or an eight-unit joined family that does not fit in 5 and so leaves nothing.
    const Case cases[] = {
        {a49 + s("😀"), 50, a49},                       // the pair would end at 51
        {a48 + s("😀"), 50, a48 + s("😀")},             // fits exactly
        {a48 + s("😀x"), 50, a48 + s("😀")},
        {a49 + s("é"), 50, a49},                  // base and its accent go together
        {a48 + s("éx"), 50, a48 + s("é")},
        {a48 + s("👍🏽"), 50, a48},                       // emoji with skin tone: four units
        {a48 + s("🇨🇳"), 50, a48},                        // a flag: two pairs
        {s("👨‍👩‍👧") + a49, 5, QString()},                  // a family of three joined: eight units, whole or not at all
        {QString(60, QChar(u'保')), 50, QString(50, QChar(u'保'))},
        {s("短"), 50, s("短")},
        {s("😀"), 1, QString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cutToLength(c.in, c.max), c.expected) << c.in.toStdString();
        // Saving into a text column of that width must cut the same way, so storageFromText and
        // cutToLength cannot drift apart.
        EXPECT_EQ(storageFromText(ColumnDef{s("c"), ColType::Text, c.max, {}}, c.in).toString(), c.expected);
    }
}
