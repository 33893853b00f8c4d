/*
 * Tests the guard that asks before an edited dialog closes. Each case builds a fresh Form, a
 * dialog holding one field of each kind the editors use with a guard watching the whole dialog,
 * then does one thing to a field, either as the user would or through a setter. It checks isDirty
 * and what closing then does: a dirty form shows exactly one question through FakeMessages and
 * stays open on No, and a clean form closes without asking. The second test covers markClean and
 * Esc around an input-method composition, using commit to hand over finished text the way an input
 * method does.
 */
#include "discardguard.h"
#include "fakeservices.h"
#include "fields.h"
#include "formbuilder.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace tolvaris;

namespace {

// A dialog with one field of every kind the editors use, watched by a guard.
struct Form {
    // Declared first so it exists when the field initializers below pass &dialog as parent; every
    // field is its child and is deleted with it.
    QDialog dialog;
    // Records each question the guard shows in calls and replies from answers, where false gives
    // No; tests fill answers before anything that may ask.
    FakeMessages messages;
    QLineEdit *line = new QLineEdit(&dialog);
    AmountEdit *amount = new AmountEdit(&dialog);
    DateEdit *date = new DateEdit(&dialog);
    ComboField *listOnly = new ComboField(&dialog);
    ComboField *typed = new ComboField(&dialog);
    ComboField *later = new ComboField(&dialog);  // made typed after the guard watches
    MemoEdit *memo = new MemoEdit(&dialog);
    QCheckBox *check = new QCheckBox(QStringLiteral("锁定"), &dialog);
    ChoicePair *choice = new ChoicePair(QStringLiteral("已出"), QStringLiteral("未出"), &dialog);
    // Assigned in the constructor body, after every field above has been created and laid out.
    DiscardGuard *guard;

    Form()
    {
        auto *lay = new QVBoxLayout(&dialog);
        for (QWidget *w : std::initializer_list<QWidget *>{line, amount, date, listOnly, typed, later, memo, check, choice})
            lay->addWidget(w);
        for (ComboField *c : {listOnly, typed, later}) c->addItems({QString(), QStringLiteral("男"), QStringLiteral("女")});
        listOnly->setListOnly(true);
        typed->setListOnly(false);
        // later starts list-only and is switched to typed only inside its own cases, after watch
        // has run, to check that typing into a field changed after watching still counts.
        later->setListOnly(true);
        // The guard is parented to the dialog, and watch is given the whole dialog rather than
        // each field.
        guard = new DiscardGuard(&dialog, messages);
        guard->watch(&dialog);
        // Shown last, so close acts on a visible dialog and isVisible afterwards tells whether the
        // close went through.
        dialog.show();
    }
};

void commit(QWidget *w, const QString &text)
{
    // No preedit and only a commit string: the text arrives as finished input, not through key
    // presses.
    QInputMethodEvent e;
    e.setCommitString(text);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

TEST(DiscardGuard, CountsTheUsersEditsNotTheProgramsValues)
{
    struct Case {
        const char *name;
        std::function<void(Form &)> act;
        bool dirty;
    };
    // Most fields appear twice, once changed as the user would and once through a setter; only the
    // user's way is expected to make the form dirty.
    const Case cases[] = {
        {"line typed", [](Form &f) { QTest::keyClicks(f.line, QStringLiteral("ab")); }, true},
        {"line committed by an input method", [](Form &f) { commit(f.line, QStringLiteral("王")); }, true},
        {"line set", [](Form &f) { f.line->setText(QStringLiteral("ab")); }, false},
        {"amount typed", [](Form &f) { QTest::keyClicks(f.amount, QStringLiteral("12")); }, true},
        {"amount set", [](Form &f) { f.amount->setPlainText(QStringLiteral("12")); }, false},
        {"date typed", [](Form &f) { QTest::keyClicks(f.date, QStringLiteral("2024-01-02")); }, true},
        {"date set", [](Form &f) { f.date->setDate(QDate(2024, 1, 2)); }, false},
        {"date picked in the calendar",
         [](Form &f) {
             f.date->openCalendar();
             ASSERT_TRUE(f.date->calendarDialog());
             f.date->calendarWidget()->setSelectedDate(QDate(2024, 1, 2));
             // The date is chosen in the calendar widget and confirmed with the calendar dialog's
             // own OK button, so the change arrives through the calendar and not through setDate.
             f.date->calendarDialog()->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
             EXPECT_EQ(f.date->date(), QDate(2024, 1, 2));
         },
         true},
        {"date calendar cancelled",
         [](Form &f) {
             f.date->openCalendar();
             ASSERT_TRUE(f.date->calendarDialog());
             // Cancel leaves the date as it was, so nothing counts as edited.
             f.date->calendarDialog()->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
         },
         false},
        {"list-only drop-down, key Down", [](Form &f) { QTest::keyClick(f.listOnly, Qt::Key_Down); }, true},
        {"list-only drop-down set", [](Form &f) { f.listOnly->setText(QStringLiteral("女")); }, false},
        {"typed drop-down typed", [](Form &f) { QTest::keyClicks(f.typed->lineEdit(), QStringLiteral("x")); }, true},
        {"typed drop-down set", [](Form &f) { f.typed->setText(QStringLiteral("未知")); }, false},
        {"drop-down made typed later, typed",
         [](Form &f) {
             f.later->setListOnly(false);
             QTest::keyClicks(f.later->lineEdit(), QStringLiteral("x"));
         },
         true},
        {"drop-down made typed later, set",
         [](Form &f) {
             f.later->setListOnly(false);
             f.later->setText(QStringLiteral("未知"));
         },
         false},
        {"memo typed", [](Form &f) { QTest::keyClicks(f.memo, QStringLiteral("ab")); }, true},
        {"memo set", [](Form &f) { f.memo->setText(QStringLiteral("ab")); }, false},
        {"check box clicked", [](Form &f) { QTest::mouseClick(f.check, Qt::LeftButton, {}, QPoint(6, f.check->height() / 2)); }, true},
        {"check box set", [](Form &f) { f.check->setChecked(true); }, false},
        {"choice clicked", [](Form &f) { QTest::mouseClick(f.choice->button(1), Qt::LeftButton); }, true},
        {"choice set", [](Form &f) { f.choice->setChoice(1); }, false},
    };
    for (const Case &c : cases) {
        // A fresh Form per case, so no edit, recorded call or queued answer carries over from an
        // earlier case.
        Form f;
        c.act(f);
        EXPECT_EQ(f.guard->isDirty(), c.dirty) << c.name;
        // What the user sees of it: a question before closing, or none.
        f.messages.answers = {false};
        // One No is queued: a dirty form asks once and stays open, while a clean form asks nothing
        // and the close goes through.
        f.dialog.close();
        EXPECT_EQ(f.messages.calls.size(), c.dirty ? 1u : 0u) << c.name;
        EXPECT_EQ(f.dialog.isVisible(), c.dirty) << c.name;
    }
}

TEST(DiscardGuard, MarkCleanForgetsEarlierEditsAndEscEndsACompositionFirst)
{
    Form f;
    QTest::keyClicks(f.line, QStringLiteral("ab"));
    // markClean forgets the typing before it, but the guard keeps watching: the memo typing
    // afterwards makes the form dirty again.
    f.guard->markClean();
    EXPECT_FALSE(f.guard->isDirty());
    QTest::keyClicks(f.memo, QStringLiteral("c"));
    EXPECT_TRUE(f.guard->isDirty());

    // Esc while composing ends the composition only; the next Esc asks.
    QInputMethodEvent compose(QStringLiteral("zhong"), {});
    QCoreApplication::sendEvent(f.line, &compose);
    // Preedit text with nothing committed is an open composition; this Esc must only end it,
    // showing no question and leaving the dialog open.
    QTest::keyClick(f.line, Qt::Key_Escape);
    EXPECT_TRUE(f.messages.calls.empty());
    EXPECT_TRUE(f.dialog.isVisible());
    // With No queued, the second Esc asks once and the dialog stays open.
    f.messages.answers = {false};
    QTest::keyClick(f.line, Qt::Key_Escape);
    ASSERT_EQ(f.messages.calls.size(), 1u);
    EXPECT_EQ(f.messages.calls[0].answer, QStringLiteral("No"));
    EXPECT_TRUE(f.dialog.isVisible());
    // A composition that the input method finished is nothing to end.
    QCoreApplication::sendEvent(f.line, &compose);
    commit(f.line, QStringLiteral("中"));
    // Yes this time: the Esc after a committed composition asks the second question and the dialog
    // closes, rejected.
    f.messages.answers = {true};
    QTest::keyClick(f.line, Qt::Key_Escape);
    EXPECT_EQ(f.messages.calls.size(), 2u);
    EXPECT_FALSE(f.dialog.isVisible());
    EXPECT_EQ(f.dialog.result(), int(QDialog::Rejected));
}
