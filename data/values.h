#pragma once
// Conversions between what users type, what is stored and what is shown,
// per column type of the schema.
#include "money.h"
#include "schema.h"
#include "valueerror.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

namespace tolvaris {

inline const QString kZeroDateText = QStringLiteral("1899-12-30");
inline const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
inline const QString kTimeFormat = QStringLiteral("HH:mm:ss");

// The one date formatter of the program: yyyy-MM-dd. Every date that is
// stored or bound goes through dateToStorage; a null date is the zero date.
QString dateToStorage(const QDate &d);
// The zero date, NULL, and unreadable text read as a null (empty) date.
QDate dateFromStorage(const QVariant &stored);
// yyyy-MM-dd or "" for an empty date.
QString dateText(const QDate &d);
// A date as people type it: 1990-05-03, 1990-5-3, 1990/5/3, 1990.5.3,
// 19900503 or 1990年5月3日. A null date for anything else (2026-02-30, 2026-1)
// and for an empty text; callers tell the two apart by the text.
QDate parseDateText(const QString &text);
// "生日：“2026-02-30”不是有效的日期。"
QString invalidDateMessage(const QString &field, const QString &text);
// The conversion error for a text that is no number where one is computed
// with: "净保费比例：“.”不是有效的数值。"
QString notANumberMessage(const QString &field, const QString &text);

// The text cut to at most maxUnits UTF-16 code units (a text column's
// length), never inside a character: not between the two halves of a
// surrogate pair, nor between a character and its combining marks.
QString cutToLength(const QString &text, int maxUnits);

// Whole number as typed: optional sign and digits, blanks around ignored.
// Empty text is "no value" (nullopt with ok=true).
std::optional<qint64> parseWholeNumber(const QString &text, bool *ok);

// Converts what an editor field holds (its text) to the value stored in the
// column. Throws ValueError naming `field` (the column name when empty).
//   Text/Memo: the text (Text cut to its length); Integer: whole number or NULL;
//   Currency: the amount as typed, up to four decimals ("1,234.5678" too),
//     NULL for empty or zero; more decimals or beyond the bound are refused;
//   Date: any form parseDateText reads, stored yyyy-MM-dd, or the zero date;
//   YesNo: "1"/"true"/"是" → 1, else 0.
QVariant storageFromText(const ColumnDef &col, const QString &text, const QString &field = {});
// The message refusing `text` as an amount for `field`.
QString amountRefusal(AmountProblem problem, const QString &field, const QString &text);

// The text an editor field loads: amounts as stored, up to four decimals
// ("" for zero), dates yyyy-MM-dd ("" for the empty date), whole numbers,
// "1"/"0" for yes/no. An amount that cannot be read is given as stored.
QString editTextFromStorage(ColType type, const QVariant &stored);

// The text a grid shows: amounts with two decimals and separators, dates
// yyyy-MM-dd ("" for the empty date), yes/no as 是/否. An amount that cannot
// be read shows as stored.
QString displayTextFromStorage(ColType type, const QVariant &stored);

// A stored amount: units of a currency column or the text of an amount kept
// as text (read exactly, or rounded once to cents beyond four decimals).
// NULL and "" are zero; nullopt when the value is no amount.
std::optional<Money> readStoredMoney(const QVariant &stored);
// The same, with an unreadable value taken as zero: only for callers that
// have reported it or cannot (see readStoredMoney).
Money moneyFromStorage(const QVariant &stored);
// NULL for zero, the units otherwise; ValueError beyond the bound.
QVariant moneyToStorage(Money m);

} // namespace tolvaris
