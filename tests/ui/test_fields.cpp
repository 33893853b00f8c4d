/*
 * Drives the input widgets under test (amount, date and drop-down fields, key filters and the
 * Enter chain) with real key events, input-method commits, clipboard pastes and focus changes,
 * then checks the texts, values and signals that come out. Each test builds a Window, shows it and
 * waits until it is active, because the amount and date fields switch between a display text and
 * an editing text on focus events. The helpers above the tests turn one string into key clicks, a
 * single key, a commit or a paste, so one rule can be tried along each input path. Most tests walk
 * a table of cases and stream the case into each failure message.
 */
#include "fields.h"
#include "values.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>

using namespace tolvaris;

namespace {

// Types text one character at a time as a keyboard would, Chinese included
// (QTest::keyClicks cannot send non-Latin-1 text).
void typeText(QWidget *w, const QString &text)
{
    // Each key event carries the character as its text and Qt::Key_unknown as its code, so a
    // filter sees only the text; characters go one QChar at a time, which would split an emoji's
    // two UTF-16 units, so typeKey is used for those.
    for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// One key whose text is `text` (an emoji is one key of two UTF-16 units).
void typeKey(QWidget *w, const QString &text)
{
    // The whole string rides on one key event, so both halves of a surrogate pair arrive together
    // and a length limit must take or refuse them as one character.
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text, Qt::NoModifier);
}

// Delivers text the way an input method finishes it: a QInputMethodEvent with only a commit string
// and no key event, so the tests can check that filters and limits also hold on this path.
void commitText(QWidget *w, const QString &text)
{
    // A default-constructed event has no preedit text and no attributes, so only the commit string
    // changes the field.
    QInputMethodEvent ev;
    ev.setCommitString(text);
    QApplication::sendEvent(w, &ev);
}

// Overwrites the system clipboard, then calls paste(), which inserts at the cursor or over the
// selection without any key event; a rule applied only to keystrokes would not see this text.
void paste(QLineEdit *e, const QString &text)
{
    QApplication::clipboard()->setText(text);
    e->paste();
}

// A shown, active window so that focus really moves.
struct Window {
    // Top-level window; every child added through add() is reparented into it by the layout and
    // destroyed with it.
    QWidget w;
    // Declared after w, so w is already constructed when the layout is created on it.
    QVBoxLayout *lay = new QVBoxLayout(&w);
    // Names the child so failure messages can report it, appends it below the earlier children and
    // returns it with its own type for the caller.
    template <class T> T *add(T *child, const char *name)
    {
        child->setObjectName(QString::fromLatin1(name));
        lay->addWidget(child);
        return child;
    }
    void show()
    {
        w.show();
        w.activateWindow();
        // Without an active window setFocus() delivers no focus-in or focus-out events, and the
        // display and editing texts that the tests compare would never swap.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
};

} // namespace

// Each case gives a value, the editing text (plainText) and the text shown without focus.
// 1234567.891 becomes 1234567.89: editing text "1234567.89" without separators, display
// "1,234,567.89" with separators and two decimals; 12.5 shows "12.5" when edited and "12.50" when
// not; a value that rounds to zero shows nothing either way.
TEST(AmountEdit, TextsByFocus)
{
    struct Case { const char *value, *plain, *display; };
    const Case cases[] = {
        {"0", "", ""},
        {"0.004", "", ""},  // rounds to zero: empty
        {"800", "800", "800.00"},
        {"12.5", "12.5", "12.50"},
        {"41.6662", "41.67", "41.67"},
        {"-0.005", "-0.01", "-0.01"},
        {"1234567.891", "1234567.89", "1,234,567.89"},
    };
    Window win;
    auto *amount = win.add(new AmountEdit, "amount");
    auto *other = win.add(new QLineEdit, "other");
    win.show();
    for (const auto &c : cases) {
        // Parsed exactly, so any rounding in the expected texts is the field's own: 41.6662 gives
        // 41.67 and -0.005 gives -0.01, away from zero. The dereference relies on every case text
        // parsing.
        const Money m = *Money::parse(QString::fromLatin1(c.value), Rounding::Exact);
        // Focus leaves before the value is set, so text() must be the display form at once,
        // without a focus-out to trigger it.
        other->setFocus();
        amount->setValue(m);
        EXPECT_EQ(amount->plainText(), QString::fromLatin1(c.plain)) << c.value;
        EXPECT_EQ(amount->text(), QString::fromLatin1(c.display)) << c.value << " without focus";
        // A real focus-in with a reason; the field is expected to show the editing text, while
        // plainText() is the same with or without focus.
        amount->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(amount->text(), QString::fromLatin1(c.plain)) << c.value << " with focus";
        EXPECT_EQ(amount->plainText(), QString::fromLatin1(c.plain)) << c.value;
    }
    // Leaving the field after the last case brings back the separated display text.
    other->setFocus();
    EXPECT_EQ(amount->text(), QStringLiteral("1,234,567.89"));
}

TEST(AmountEdit, TypingAndChangeSignal)
{
    Window win;
    auto *amount = win.add(new AmountEdit, "amount");
    auto *other = win.add(new QLineEdit, "other");
    win.show();
    // Counts valueChanged emissions; every count below is cumulative over the whole test.
    QSignalSpy changed(amount, &AmountEdit::valueChanged);

    amount->setFocus();
    // The 'a' and the second point are refused, leaving "-12.53"; fromUnits(-125300) is that
    // value, so one whole is 10000 units.
    QTest::keyClicks(amount, QLatin1String("-12a.5.3"));
    EXPECT_EQ(amount->text(), QStringLiteral("-12.53"));
    EXPECT_EQ(amount->value(), Money::fromUnits(-125300));
    // "-" alone is zero (no change), then -1, -12, -12. (same value), -12.5, -12.53.
    EXPECT_EQ(changed.count(), 4);
    // The cursor goes to the start, where a minus already stands, so the second minus is refused
    // and the text is unchanged.
    QTest::keyClick(amount, Qt::Key_Home);
    QTest::keyClicks(amount, QLatin1String("-"));  // a minus only at the start
    EXPECT_EQ(amount->text(), QStringLiteral("-12.53"));
    QTest::keyClick(amount, Qt::Key_End);
    // Backspace at the end removes the 3; -12.5 differs from -12.53, which gives the fifth signal.
    QTest::keyClick(amount, Qt::Key_Backspace);
    EXPECT_EQ(amount->plainText(), QStringLiteral("-12.5"));
    EXPECT_EQ(changed.count(), 5);

    // Focus changes switch the text, not the value: no signal.
    other->setFocus();
    // Without focus the same value shows with two decimals.
    EXPECT_EQ(amount->text(), QStringLiteral("-12.50"));
    amount->setFocus();
    EXPECT_EQ(changed.count(), 5);

    // Setting a value signals like typing; the same value again does not.
    amount->setValue(Money::fromWhole(1600));
    amount->setValue(Money::fromWhole(1600));
    // The count must be exactly six before last() reads the newest emission.
    ASSERT_EQ(changed.count(), 6);
    // The signal's argument is read back from the spy's QVariant as Money, so Money has to be
    // usable as a QVariant type.
    EXPECT_EQ(changed.last().at(0).value<Money>(), Money::fromWhole(1600));
    // A mirror setting the same value back while the user types keeps the
    // half-typed text.
    QTest::keyClicks(amount, QLatin1String("."));
    amount->setValue(Money::fromWhole(1600));
    EXPECT_EQ(amount->text(), QStringLiteral("1600."));
    EXPECT_EQ(changed.count(), 6);

    // Deleting every digit empties the field: zero.
    amount->selectAll();
    // Delete on the whole selection leaves an empty text, which the field takes as zero: a change
    // from 1600, hence signal seven.
    QTest::keyClick(amount, Qt::Key_Delete);
    EXPECT_TRUE(amount->isEmpty());
    EXPECT_EQ(changed.count(), 7);

    // Paste goes through the same rule.
    paste(amount, QStringLiteral("abc"));
    EXPECT_EQ(amount->text(), QString());
    // After the refused paste the field is still empty, so "99.9" becomes its whole text.
    paste(amount, QStringLiteral("99.9"));
    EXPECT_EQ(amount->plainText(), QStringLiteral("99.9"));

    // A read-only field takes no typed characters, so the text stays "99.9".
    amount->setReadOnly(true);
    QTest::keyClicks(amount, QLatin1String("5"));
    EXPECT_EQ(amount->plainText(), QStringLiteral("99.9"));
}

// Clearing empties the field, also while the user is in it with a text
// that is still zero: the next amount typed must not start from it.
TEST(AmountEdit, ClearEmptiesAHalfTypedZero)
{
    Window win;
    auto *amount = win.add(new AmountEdit, "amount");
    win.show();
    amount->setFocus();
    // Each text leaves the value at zero: a lone minus, a lone point, an explicit zero, and 0.004,
    // which rounds to zero at two decimals.
    for (const char *typed : {"-", ".", "-0.00", "0.004"}) {
        QTest::keyClicks(amount, QLatin1String(typed));
        // Asserted because the rest of the iteration needs exactly this text; keyClicks types at
        // the cursor, so the field must have been empty before.
        ASSERT_EQ(amount->text(), QLatin1String(typed));
        // Created after the typing, so it counts only what clearValue() and the typing below emit.
        QSignalSpy changed(amount, &AmountEdit::valueChanged);
        amount->clearValue();
        EXPECT_EQ(amount->text(), QString()) << typed;
        EXPECT_EQ(changed.count(), 0) << typed;  // the value was zero already
        // Had the half-typed text survived, the 5 would have made -5, .5, -0.005 or 0.0045 instead
        // of 5.
        QTest::keyClicks(amount, QLatin1String("5"));
        EXPECT_EQ(amount->value(), Money::fromWhole(5)) << typed;
        // Empties the field again so the next iteration types into nothing.
        amount->clearValue();
        EXPECT_TRUE(amount->isEmpty());
    }
}

// What is typed is rounded once, from the exact decimal, to two decimals.
TEST(AmountEdit, TypedAmountsRoundOnce)
{
    // Each case gives typed text, the editing text after rounding and the value in units of
    // 1/10000. Rounding happens once, from the typed decimal to two places: 1.004999 becomes 1.00,
    // not the 1.01 that a step through 1.005 would give; halves go away from zero (0.005 to 0.01,
    // -0.005 to -0.01); 2.675 gives 2.68 although the nearest double to 2.675 lies below it.
    struct Case { const char *typed, *plain; qint64 units; };
    const Case cases[] = {
        {"0.00495", "", 0},
        {"1.004999", "1", 10000},
        {"0.005", "0.01", 100},
        {"-0.005", "-0.01", -100},
        {"-1.004999", "-1", -10000},
        {"2.675", "2.68", 26800},
        {"12.345678", "12.35", 123500},
        {"1,234.565", "1234.57", 12345700},
    };
    Window win;
    auto *amount = win.add(new AmountEdit, "amount");
    win.show();
    amount->setFocus();
    for (const auto &c : cases) {
        // With all selected, the first typed character replaces the previous case's text.
        amount->selectAll();
        QTest::keyClicks(amount, QLatin1String(c.typed));
        EXPECT_EQ(amount->plainText(), QString::fromLatin1(c.plain)) << c.typed;
        EXPECT_EQ(amount->value().units(), c.units) << c.typed;
    }
    // A value set by the program is held as the field shows it.
    amount->setValue(Money::fromUnits(1005550));
    EXPECT_EQ(amount->value().units(), 1005600);
}

TEST(AmountEdit, ThousandsSeparatorsAsDisplayed)
{
    Window win;
    auto *amount = win.add(new AmountEdit, "amount");
    auto *other = win.add(new QLineEdit, "other");
    win.show();
    amount->setFocus();
    // Separators may be typed where the display would put them; the text keeps them and the value
    // is 1234.56, that is 12345600 units.
    QTest::keyClicks(amount, QLatin1String("1,234.56"));
    EXPECT_EQ(amount->text(), QStringLiteral("1,234.56"));
    EXPECT_EQ(amount->value().units(), 12345600);
    // A comma after the decimal point is refused.
    QTest::keyClicks(amount, QLatin1String(","));  // not among the decimals
    EXPECT_EQ(amount->text(), QStringLiteral("1,234.56"));
    // The typed text is already in display form, so leaving the field does not change it.
    other->setFocus();
    EXPECT_EQ(amount->text(), QStringLiteral("1,234.56"));

    // The display text, copied and pasted back, is the same amount.
    amount->setValue(Money::fromWhole(2000));
    const QString shown = amount->text();
    EXPECT_EQ(shown, QStringLiteral("2,000.00"));
    amount->setFocus();
    amount->selectAll();
    // A pasted text with separators in their places is taken: 1,234,567.5 is 12345675000 units.
    paste(amount, QStringLiteral("1,234,567.5"));
    EXPECT_EQ(amount->value().units(), 12345675000);
    amount->selectAll();
    // Pasting back the display text "2,000.00" yields the value it was made from.
    paste(amount, shown);
    EXPECT_EQ(amount->value(), Money::fromWhole(2000));

    // Separators do not count against the limit of typed characters.
    amount->clearValue();
    amount->setMaxChars(7);
    QTest::keyClicks(amount, QLatin1String("1,234,5678"));
    // In "1,234,5678" the eighth digit is refused while both commas stay where they were typed, so
    // the field holds 1234567.
    EXPECT_EQ(amount->text(), QStringLiteral("1,234,567"));
    EXPECT_EQ(amount->value(), Money::fromWhole(1234567));
}

TEST(AmountEdit, AnAmountBeyondTheBoundIsRefusedAndTold)
{
    Window win;
    auto *amount = win.add(new AmountEdit, "amount");
    win.show();
    // valueChanged counts accepted edits; inputRefused carries the text that a refused edit would
    // have made.
    QSignalSpy changed(amount, &AmountEdit::valueChanged);
    QSignalSpy refused(amount, &AmountEdit::inputRefused);
    amount->setFocus();

    // Typed: the digit that goes beyond a trillion is not taken.
    QTest::keyClicks(amount, QLatin1String("99999999999999"));
    // Twelve nines make 999,999,999,999, below the bound; a thirteenth would make
    // 9,999,999,999,999 and is refused, as is the fourteenth: two refusals, and twelve value
    // changes, one per accepted digit.
    EXPECT_EQ(amount->text(), QStringLiteral("999999999999"));
    EXPECT_EQ(amount->value(), Money::fromWhole(999999999999));
    ASSERT_EQ(refused.count(), 2);
    // The refusal reports the whole would-be text of thirteen nines, not the key alone.
    EXPECT_EQ(refused.at(0).at(0).toString(), QStringLiteral("9999999999999"));
    EXPECT_EQ(changed.count(), 12);

    // Exactly the bound is an amount; past it is not.
    amount->selectAll();
    // "1000000000000.0" equals the bound and is accepted; the final 1 would make 1000000000000.01
    // and is the third refusal.
    QTest::keyClicks(amount, QLatin1String("1000000000000.01"));
    EXPECT_EQ(amount->text(), QStringLiteral("1000000000000.0"));
    EXPECT_EQ(refused.count(), 3);

    // Pasted, also by the program: the field goes back to what it held.
    amount->setValue(Money::fromWhole(500));
    amount->selectAll();
    paste(amount, QStringLiteral("99999999999999"));
    // Pending events run before the checks, so anything the field does after the paste call has
    // happened by then.
    QApplication::processEvents();
    EXPECT_EQ(amount->text(), QStringLiteral("500"));
    EXPECT_EQ(amount->value(), Money::fromWhole(500));
    ASSERT_EQ(refused.count(), 4);
    // A refused paste reports the pasted text itself.
    EXPECT_EQ(refused.last().at(0).toString(), QStringLiteral("99999999999999"));
    // Builds the refusal message from a caption and the refused text, with the bound written with
    // separators and two decimals; FormBuilder::fieldRefused carries a message of this same form.
    EXPECT_EQ(amountInputRefusal(QStringLiteral("保险费"), QStringLiteral("99999999999999")),
              QStringLiteral("保险费：“99999999999999”超出允许的金额范围（±1,000,000,000,000.00），未被接受。"));
}

TEST(AmountEdit, MaxCharsLimitsTypingNotTheDisplay)
{
    Window win;
    auto *amount = win.add(new AmountEdit, "amount");
    auto *other = win.add(new QLineEdit, "other");
    win.show();
    amount->setMaxChars(7);
    amount->setFocus();
    // Only the first seven of the nine typed digits are taken.
    QTest::keyClicks(amount, QLatin1String("123456789"));
    EXPECT_EQ(amount->text(), QStringLiteral("1234567"));
    other->setFocus();
    EXPECT_EQ(amount->text(), QStringLiteral("1,234,567.00"));  // the display is not cut
}

TEST(KeyFilters, NumericFilterRefusesASecondPointAndEverythingElse)
{
    Window win;
    auto *e = win.add(new QLineEdit, "policyNo");
    // The filter goes on a plain QLineEdit, not on a field class of its own.
    installNumericFilter(e);
    win.show();
    e->setFocus();
    // Letters, a second point, space, minus and plus are refused, so "12a.3.4 -+" leaves "12.34";
    // the Chinese numeral typed next is refused as well.
    QTest::keyClicks(e, QLatin1String("12a.3.4 -+"));
    typeText(e, QStringLiteral("五"));
    EXPECT_EQ(e->text(), QStringLiteral("12.34"));
    // Editing keys still work under the filter.
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(e->text(), QStringLiteral("12.3"));

    // Paste and input-method commits cannot bypass the rule.
    paste(e, QStringLiteral("5.6"));
    EXPECT_EQ(e->text(), QStringLiteral("12.3"));
    paste(e, QStringLiteral("56"));
    EXPECT_EQ(e->text(), QStringLiteral("12.356"));
    // The committed Chinese numeral is refused and the committed 7 is appended.
    commitText(e, QStringLiteral("七"));
    commitText(e, QStringLiteral("7"));
    EXPECT_EQ(e->text(), QStringLiteral("12.3567"));

    // After clearing, a first point is taken on its own and the second is refused.
    e->clear();
    QTest::keyClicks(e, QLatin1String("."));
    QTest::keyClicks(e, QLatin1String("."));
    EXPECT_EQ(e->text(), QStringLiteral("."));
}

TEST(KeyFilters, PhoneFilter)
{
    Window win;
    auto *phone = win.add(new QLineEdit, "sj");
    // The phone filter allows at most 11 characters.
    installPhoneFilter(phone, 11);
    win.show();
    phone->setFocus();
    // Points pass this filter any number of times while letters do not, so the eight keys leave
    // "139.15".
    for (const char *key : {"1", "3", "a", "9", ".", "1", ".", "5"}) QTest::keyClicks(phone, QLatin1String(key));
    EXPECT_EQ(phone->text(), QStringLiteral("139.15"));

    phone->clear();
    // Typing stops at 11 characters; the last two digits are dropped.
    QTest::keyClicks(phone, QLatin1String("1380013800099"));
    EXPECT_EQ(phone->text(), QStringLiteral("13800138000"));
    phone->clear();
    // The dashes make the whole paste refused, so the field stays empty.
    paste(phone, QStringLiteral("139-1234-5678"));
    EXPECT_EQ(phone->text(), QString());
    // Thirteen pasted digits are kept to 11 characters rather than refused.
    paste(phone, QStringLiteral("1391234567899"));
    EXPECT_EQ(phone->text().size(), 11);

    // A stored text the filter would refuse is shown and can still be edited.
    phone->setText(QStringLiteral("010-8888"));
    phone->end(false);
    QTest::keyClick(phone, Qt::Key_Backspace);
    EXPECT_EQ(phone->text(), QStringLiteral("010-888"));
}

TEST(DateEdit, EmptyStateTypingAndClearing)
{
    Window win;
    auto *date = win.add(new DateEdit, "sr");
    auto *other = win.add(new QLineEdit, "other");
    win.show();
    // dateChanged counts are cumulative over the test.
    QSignalSpy changed(date, &DateEdit::dateChanged);

    EXPECT_TRUE(date->isEmpty());
    EXPECT_EQ(date->text(), QString());
    // An empty field stores as the text dateToStorage gives for its date, here "1899-12-30"; read
    // back through dateFromStorage, that text leaves the field empty and emits nothing.
    EXPECT_EQ(dateToStorage(date->date()), QStringLiteral("1899-12-30"));
    date->setDate(dateFromStorage(QStringLiteral("1899-12-30")));
    EXPECT_TRUE(date->isEmpty());
    EXPECT_EQ(changed.count(), 0);

    // Dates show as yyyy-MM-dd with zero padding.
    date->setDate(QDate(2024, 3, 5));
    EXPECT_EQ(date->text(), QStringLiteral("2024-03-05"));
    EXPECT_EQ(changed.count(), 1);

    // A short date counts when the field is left; a text that is no date falls back.
    date->setFocus();
    date->selectAll();
    QTest::keyClicks(date, QLatin1String("2023-1-9"));
    EXPECT_EQ(date->date(), QDate(2024, 3, 5));  // not yet: "2023-1-1" was on the way
    // Leaving the field takes "2023-1-9" as 9 January 2023 and rewrites it with padding.
    other->setFocus();
    EXPECT_EQ(date->date(), QDate(2023, 1, 9));
    EXPECT_EQ(date->text(), QStringLiteral("2023-01-09"));
    // A text that is no date stays as typed, and the field keeps its date.
    date->setFocus();
    date->selectAll();
    // The x is refused; "2023-02-30" is kept as typed because 30 February does not exist, and
    // date() stays at the previous date.
    QTest::keyClicks(date, QLatin1String("2023-02-30x"));
    EXPECT_EQ(date->text(), QStringLiteral("2023-02-30"));
    EXPECT_EQ(date->date(), QDate(2023, 1, 9));
    // Leaving does not rewrite or clear a text that is no date; textIsDate() reports it instead.
    other->setFocus();
    EXPECT_EQ(date->text(), QStringLiteral("2023-02-30"));
    EXPECT_FALSE(date->textIsDate());
    EXPECT_EQ(date->date(), QDate(2023, 1, 9));
    date->setFocus();
    date->selectAll();
    QTest::keyClicks(date, QLatin1String("2023-12-31"));
    EXPECT_EQ(date->date(), QDate(2023, 12, 31));  // a complete date counts at once

    // Delete on the selected text empties the date.
    date->setFocus();
    date->selectAll();
    QTest::keyClick(date, Qt::Key_Delete);
    EXPECT_TRUE(date->isEmpty());
    EXPECT_EQ(date->dateText(), QString());
    // dateChanged carries a null QDate for the emptied field.
    EXPECT_EQ(changed.last().at(0).toDate(), QDate());
}

// Each case gives the typed text, the date it should give (null when none) and the text after
// leaving. Slashes, points, eight digits, the year-month-day characters and unpadded dashes all
// give 3 May 1990, shown as 1990-05-03 after leaving; an impossible day or a missing day gives no
// date, and the text stays as typed.
TEST(DateEdit, EverydayFormsBecomeDatesAndOtherTextsAreTold)
{
    struct Case { const char *typed; QDate date; const char *shown; };
    const Case cases[] = {
        {"1990/5/3", QDate(1990, 5, 3), "1990-05-03"},
        {"1990.5.3", QDate(1990, 5, 3), "1990-05-03"},
        {"19900503", QDate(1990, 5, 3), "1990-05-03"},
        {"1990年5月3日", QDate(1990, 5, 3), "1990-05-03"},
        {"1990-5-3", QDate(1990, 5, 3), "1990-05-03"},
        {"2026-02-30", QDate(), "2026-02-30"},
        {"2026-1", QDate(), "2026-1"},
        {"1990年5月", QDate(), "1990年5月"},
    };
    Window win;
    auto *date = win.add(new DateEdit, "sr");
    auto *other = win.add(new QLineEdit, "other");
    // A button for the final check, where focus moves to it instead of to a field.
    auto *button = win.add(new QPushButton(QStringLiteral("保存")), "save");
    win.show();
    // invalidDate carries the text that is no date.
    QSignalSpy told(date, &DateEdit::invalidDate);
    for (const auto &c : cases) {
        // fromUtf8 because some case texts hold Chinese characters.
        const QString typed = QString::fromUtf8(c.typed);
        date->clearDate();
        date->setFocus();
        // typeText rather than keyClicks, which cannot send the Chinese characters.
        typeText(date, typed);
        EXPECT_EQ(date->text(), typed) << c.typed;  // nothing typed is lost on the way
        EXPECT_EQ(date->textIsDate(), c.date.isValid()) << c.typed;
        EXPECT_EQ(date->typedDate(), c.date) << c.typed;
        // Cleared after typing, so only what the focus-out emits is counted.
        told.clear();
        other->setFocus();
        // Pending events run before counting, so an emission that follows the focus-out through
        // the event loop is included.
        QApplication::processEvents();
        EXPECT_EQ(date->date(), c.date) << c.typed;
        EXPECT_EQ(date->text(), QString::fromUtf8(c.shown)) << c.typed;
        ASSERT_EQ(told.count(), c.date.isValid() ? 0 : 1) << c.typed;
        if (!c.date.isValid()) {
            EXPECT_EQ(told.first().at(0).toString(), typed);
        }
    }

    // Going to a button is left to the button's command: no word here.
    told.clear();
    date->setFocus();
    date->selectAll();
    QTest::keyClicks(date, QLatin1String("2026-1"));
    button->setFocus();
    QApplication::processEvents();
    // Though the text is no date, moving focus to a button emits no invalidDate.
    EXPECT_EQ(told.count(), 0);
    EXPECT_FALSE(date->textIsDate());
}

TEST(DateEdit, CalendarWindowPicksAndClears)
{
    Window win;
    auto *date = win.add(new DateEdit, "clsj");
    win.show();
    date->setDate(QDate(2024, 3, 5));
    date->setFocus();
    // F4 opens the calendar; calendarDialog() then returns its dialog.
    QTest::keyClick(date, Qt::Key_F4);
    QDialog *dlg = date->calendarDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("请选择日期"));
    QCalendarWidget *cal = date->calendarWidget();
    ASSERT_NE(cal, nullptr);
    // The calendar opens on the field's date.
    EXPECT_EQ(cal->selectedDate(), QDate(2024, 3, 5));
    EXPECT_EQ(dlg->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));

    cal->setSelectedDate(QDate(2024, 4, 20));
    emit cal->activated(cal->selectedDate());  // double-click / Enter on a day
    // The pick and the closing are checked after pending events have run.
    QApplication::processEvents();
    EXPECT_EQ(date->date(), QDate(2024, 4, 20));
    // The dialog may be deleted or only hidden; either passes.
    EXPECT_TRUE(date->calendarDialog() == nullptr || !date->calendarDialog()->isVisible());

    date->openCalendar();
    ASSERT_NE(date->calendarDialog(), nullptr);
    // The clear button is found by its object name; clicking it empties the field.
    date->calendarDialog()->findChild<QPushButton *>(QStringLiteral("clearDateButton"))->click();
    EXPECT_TRUE(date->isEmpty());

    // Cancel leaves the date alone; a read-only field opens no calendar.
    date->setDate(QDate(2020, 1, 1));
    date->openCalendar();
    date->calendarWidget()->setSelectedDate(QDate(2021, 1, 1));
    // Cancel discards the calendar's selection of 1 January 2021.
    date->calendarDialog()->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(date->date(), QDate(2020, 1, 1));
    // Lets the cancelled dialog finish closing before the read-only check.
    QApplication::processEvents();
    date->setReadOnly(true);
    // On a read-only field openCalendar must show no dialog.
    date->openCalendar();
    EXPECT_TRUE(date->calendarDialog() == nullptr || !date->calendarDialog()->isVisible());
}

// A limited field takes whole characters: an emoji or an accented letter
// that does not fit is left out, never cut in half.
TEST(KeyFilters, LimitedFieldsKeepWholeCharacters)
{
    Window win;
    auto *e = win.add(new QLineEdit, "name");
    auto *combo = win.add(new ComboField, "way");
    e->setMaxLength(5);
    // keepWholeCharacters goes on the plain line edit; the combo gets its five-unit limit through
    // setMaxTextLength.
    keepWholeCharacters(e);
    combo->setMaxTextLength(5);
    // Typed mode, so the combo has a line edit to type into.
    combo->setListOnly(false);
    win.show();

    struct Case { const char *how; std::function<void(QLineEdit *)> input; const char *expected; };
    // "abcd" is four units and the emoji two, so the emoji is left out whole; "abc" plus the emoji
    // is exactly five and fits.
    const Case cases[] = {
        {"typed", [](QLineEdit *l) { typeText(l, QStringLiteral("abcd")), typeKey(l, QStringLiteral("😀")); }, "abcd"},
        {"typed, fits", [](QLineEdit *l) { typeText(l, QStringLiteral("abc")), typeKey(l, QStringLiteral("😀")); }, "abc😀"},
        {"pasted by keys", [](QLineEdit *l) {
             typeText(l, QStringLiteral("abc"));
             QApplication::clipboard()->setText(QStringLiteral("x😀y"));
             // Ctrl+V goes through the key path, unlike the paste() helper; "abc" plus x makes
             // four units, the emoji would pass five, and the paste is cut there, so the y after
             // it is left out too.
             QTest::keyClick(l, Qt::Key_V, Qt::ControlModifier);
         }, "abcx"},
        {"input method", [](QLineEdit *l) {
             typeText(l, QStringLiteral("abcd"));
             // The accented letter after "abcd" does not fit whole and is left out rather than
             // cut.
             commitText(l, QStringLiteral("é"));
         }, "abcd"},
        {"input method, cut before the accented letter", [](QLineEdit *l) {
             typeText(l, QStringLiteral("abc"));
             // The x fits; the accented letter after it does not and is left out.
             commitText(l, QStringLiteral("xé"));
         }, "abcx"},
    };
    // The same cases run on the plain line edit and on the combo's line edit.
    for (QLineEdit *field : {e, combo->lineEdit()}) {
        // QComboBox::lineEdit() is null unless the combo is editable.
        ASSERT_NE(field, nullptr);
        for (const auto &c : cases) {
            field->clear();
            field->setFocus();
            c.input(field);
            EXPECT_EQ(field->text(), QString::fromUtf8(c.expected)) << c.how << " in " << field->objectName().toStdString();
        }
    }
}

TEST(ComboField, ListOnlyAndTypedModes)
{
    Window win;
    auto *combo = win.add(new ComboField, "xb");
    win.show();
    // The empty first item is the "nothing chosen" entry at index 0.
    combo->addItems({QString(), QStringLiteral("男"), QStringLiteral("女")});
    QSignalSpy changed(combo, &ComboField::textChanged);

    // A new ComboField starts list-only.
    EXPECT_TRUE(combo->isListOnly());
    combo->setText(QStringLiteral("女"));
    EXPECT_EQ(combo->text(), QStringLiteral("女"));
    combo->setText(QStringLiteral("未知"));  // not in the list: nothing chosen
    EXPECT_EQ(combo->text(), QString());
    // clearText chooses the empty first item.
    combo->clearText();
    EXPECT_EQ(combo->currentIndex(), 0);

    combo->setListOnly(false);
    // In typed mode an unlisted text is kept.
    combo->setText(QStringLiteral("未知"));
    EXPECT_EQ(combo->text(), QStringLiteral("未知"));
    combo->setText(QStringLiteral("男"));
    // setText with a listed text also selects its index.
    EXPECT_EQ(combo->currentIndex(), 1);
    // Only a lower bound: how many textChanged emissions each setText gives is not pinned.
    EXPECT_GE(changed.count(), 3);

    // Typed text is kept as typed: no completion turns "女士" into anything else.
    combo->setFocus();
    combo->lineEdit()->clear();
    // Typing at the combo is delivered to its line edit.
    typeText(combo, QStringLiteral("女士"));
    EXPECT_EQ(combo->text(), QStringLiteral("女士"));
    QTest::keyClick(combo, Qt::Key_Backspace);
    EXPECT_EQ(combo->text(), QStringLiteral("女"));

    combo->setMaxTextLength(3);
    combo->lineEdit()->clear();
    // Typing stops at three characters.
    QTest::keyClicks(combo, QLatin1String("abcdef"));
    EXPECT_EQ(combo->text(), QStringLiteral("abc"));

    // Back to list-only: a listed text stays chosen.
    combo->setText(QStringLiteral("女"));
    combo->setListOnly(true);
    EXPECT_EQ(combo->text(), QStringLiteral("女"));
    // Replacing the items with a list that still holds the chosen text keeps it chosen.
    combo->setItems({QString(), QStringLiteral("女"), QStringLiteral("其他")});
    EXPECT_EQ(combo->text(), QStringLiteral("女"));
}

TEST(EnterChain, MovesAlongPairsShowsTabsAndIgnoresFieldsWithoutEntry)
{
    QDialog dlg;
    auto *lay = new QVBoxLayout(&dlg);
    auto *a = new QLineEdit(&dlg);
    auto *b = new ComboField(&dlg);
    b->setListOnly(false);
    auto *c = new QLineEdit(&dlg);
    auto *stop = new QLineEdit(&dlg);
    auto *unlisted = new QLineEdit(&dlg);
    auto *disabled = new QLineEdit(&dlg);
    // Disabled, so it cannot take focus; it serves as the unreachable Enter target below.
    disabled->setEnabled(false);
    auto *tabs = new QTabWidget(&dlg);
    auto *page1 = new QWidget;
    auto *page2 = new QWidget;
    // d sits on the second page, which is not current at first.
    auto *d = new QLineEdit(page2);
    tabs->addTab(page1, QStringLiteral("基本信息"));
    tabs->addTab(page2, QStringLiteral("帐务"));
    auto *ok = new QPushButton(QStringLiteral("保存"), &dlg);
    // As the default button it would be pressed by an Enter the dialog receives; okClicks checks
    // that never happens.
    ok->setDefault(true);
    for (QWidget *w : QList<QWidget *>{a, b, c, stop, unlisted, disabled, tabs, ok}) lay->addWidget(w);
    QSignalSpy okClicks(ok, &QPushButton::clicked);

    EnterChain chain;
    // Enter in a moves to b, and in b to c.
    chain.addSequence({a, b, c});
    // Enter in c makes page2 current in tabs and then focuses d there.
    chain.add(c, tabs, page2, d);
    // Enter in stop is swallowed and moves nowhere.
    chain.addStop(stop);
    chain.add(stop, disabled);  // an entry replaces the stop
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));

    a->setFocus();
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_TRUE(b->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);  // the editable drop-down's line edit
    EXPECT_TRUE(c->hasFocus());
    EXPECT_EQ(tabs->currentWidget(), page1);
    QTest::keyClick(c, Qt::Key_Return);
    // The chain switched the tab before giving focus to d, which sits on that page.
    EXPECT_EQ(tabs->currentWidget(), page2);
    EXPECT_TRUE(d->hasFocus());

    // A target that cannot take the focus: Enter stays, raises nothing and
    // does not press the default button.
    stop->setFocus();
    QTest::keyClick(stop, Qt::Key_Return);
    EXPECT_TRUE(stop->hasFocus());
    EXPECT_EQ(okClicks.count(), 0);
    // advance() returns false for a widget never added to the chain.
    EXPECT_FALSE(chain.advance(unlisted));

    // The drop-down's line edit is made anew when its mode changes: still chained.
    b->setListOnly(true);
    b->setListOnly(false);
    b->setFocus();
    // Enter is sent to the newly made line edit, which now holds the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(c->hasFocus());
}

// Key reactions and the Enter step go through the chain's one dispatcher: a
// field's reactions first, in the order added, then Enter. A reaction that
// handles a key ends it there.
TEST(EnterChain, AsksKeyReactionsInOrderBeforeTheEnterStep)
{
    QDialog dlg;
    auto *lay = new QVBoxLayout(&dlg);
    auto *a = new QLineEdit(&dlg);
    auto *b = new ComboField(&dlg);
    b->setListOnly(false);
    auto *c = new QLineEdit(&dlg);
    auto *stop = new QLineEdit(&dlg);
    auto *ok = new QPushButton(QStringLiteral("保存"), &dlg);
    ok->setDefault(true);
    for (QWidget *w : QList<QWidget *>{a, b, c, stop, ok}) lay->addWidget(w);
    QSignalSpy okClicks(ok, &QPushButton::clicked);

    // Each reaction records in log what it saw; returning true ends the key there.
    QStringList log;
    EnterChain chain;
    chain.addSequence({a, b, c});
    chain.addStop(stop);
    // Handles Down only; every other key goes on.
    chain.addKeyReaction(a, [&](const KeyStroke &k) {
        if (k.key != Qt::Key_Down) return false;
        log << QStringLiteral("a:down");
        return true;
    });
    // Sees every key and handles none; isEnter() is true for Return and for the keypad's Enter, as
    // the cases show.
    chain.addKeyReaction(b, [&](const KeyStroke &k) {
        log << QStringLiteral("b1:") + (k.isEnter() ? QStringLiteral("enter") : k.text);
        return false;
    });
    // Asked after b1 because it was added later; handles F2 only.
    chain.addKeyReaction(b, [&](const KeyStroke &k) {
        log << QStringLiteral("b2");
        return k.key == Qt::Key_F2;
    });
    // A field with reactions only: the key goes on to the field.
    chain.addKeyReaction(c, [&](const KeyStroke &k) {
        log << QStringLiteral("c:") + k.text;
        return false;
    });
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));

    // Key sends a key click, Commit an input-method commit.
    enum Input { Key, Commit };
    // Per case: the field to start in, the kind of input, its key or committed text, the expected
    // log, the widget expected to hold the focus after, and the field's expected text.
    struct Case {
        const char *name;
        QWidget *field;
        Input input;
        int key;
        const char *text;
        QStringList log;
        QWidget *focus;
        const char *fieldText;
    };
    const Case cases[] = {
        {"a handled key stops there", a, Key, Qt::Key_Down, "", {QStringLiteral("a:down")}, a, "ab"},
        {"Enter without a reaction moves on", a, Key, Qt::Key_Return, "", {}, b, "ab"},
        {"every reaction sees Enter, then the chain moves", b, Key, Qt::Key_Return, "",
         {QStringLiteral("b1:enter"), QStringLiteral("b2")}, c, ""},
        {"the keypad's Enter too", b, Key, Qt::Key_Enter, "", {QStringLiteral("b1:enter"), QStringLiteral("b2")}, c, ""},
        {"the second reaction handles F2: no Enter step, no text", b, Key, Qt::Key_F2, "",
         {QStringLiteral("b1:"), QStringLiteral("b2")}, b, ""},
        {"a typed key reaches the reactions and the field", b, Key, Qt::Key_X, "x",
         {QStringLiteral("b1:x"), QStringLiteral("b2")}, b, "x"},
        {"an input method's commit is a key with its text", b, Commit, 0, "张",
         {QStringLiteral("b1:张"), QStringLiteral("b2")}, b, "张"},
        {"a reaction-only field keeps its key", c, Key, Qt::Key_Y, "y", {QStringLiteral("c:y")}, c, "y"},
        {"a stop swallows Enter", stop, Key, Qt::Key_Return, "", {}, stop, ""},
    };
    for (const Case &t : cases) {
        // Names the case in every failure inside this iteration.
        SCOPED_TRACE(t.name);
        // Resets every field; a holds "ab", so a key that reached it would change that text.
        a->setText(QStringLiteral("ab"));
        b->clearText();
        c->clear();
        stop->clear();
        log.clear();
        t.field->setFocus();
        // b's keys go to its line edit, which is what holds the focus.
        QWidget *target = t.field == b ? static_cast<QWidget *>(b->lineEdit()) : t.field;
        if (t.input == Commit) commitText(target, QString::fromUtf8(t.text));
        else QTest::keyClick(target, Qt::Key(t.key), t.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(log, t.log);
        QWidget *fw = QApplication::focusWidget();
        // The focus may be on a child of the expected widget, such as the combo's line edit.
        EXPECT_TRUE(fw == t.focus || t.focus->isAncestorOf(fw));
        // b is read through ComboField::text(), the others as line edits.
        const QString text = t.field == b ? b->text() : static_cast<QLineEdit *>(t.field)->text();
        EXPECT_EQ(text, QString::fromUtf8(t.fieldText));
    }
    // No case, the Enter cases included, pressed the default button.
    EXPECT_EQ(okClicks.count(), 0);
}
