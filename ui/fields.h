#pragma once
// Editor fields shared by every window: amount fields, key filters for
// numbers and phone numbers, date fields with a calendar, drop-downs that are
// list-only or typed, a two-way choice, and the Enter chain between fields.
#include "money.h"

#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QValidator>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QCalendarWidget;
class QRadioButton;
class QTabWidget;

namespace tolvaris {

// ------------------------------------------------------------ key filters
//
// Validators, not key-event filters: Qt runs them on every change a user
// makes (typed keys, paste, drag and drop, input-method commits), so
// nothing can slip past them. A text set by the program (a loaded value)
// is not checked; a stored text that does not fit can still be edited.

// Digits and the decimal point. With onePoint, a second "." is refused.
class DigitsValidator : public QValidator {
    Q_OBJECT
public:
    explicit DigitsValidator(bool onePoint = true, QObject *parent = nullptr)
        : QValidator(parent), onePoint_(onePoint) {}
    State validate(QString &input, int &pos) const override;
private:
    bool onePoint_;
};

// What amount fields accept while edited: an optional minus at the start,
// digits, one decimal point, and "," as a thousands separator before the
// point ("1,234.56" typed or pasted as the field displays it); at most
// maxChars characters besides the separators (0 = no limit).
class AmountValidator : public QValidator {
    Q_OBJECT
public:
    explicit AmountValidator(QObject *parent = nullptr) : QValidator(parent) {}
    State validate(QString &input, int &pos) const override;
    void setMaxChars(int n) { maxChars_ = n; }
    int maxChars() const { return maxChars_; }
private:
    int maxChars_ = 0;
};

// Policy numbers, ratios, rates: digits, one decimal point, backspace.
void installNumericFilter(QLineEdit *edit);
// A field with a length limit takes whole characters only: what is typed,
// pasted, dropped or committed by an input method beyond the limit is cut
// before an emoji or a letter with its combining marks, never inside it.
// (QLineEdit itself cuts between the two halves of a surrogate pair.)
void keepWholeCharacters(QLineEdit *edit);
// Mobile numbers: digits and one decimal point (any number of points
// without onePoint), at most maxLength characters.
void installPhoneFilter(QLineEdit *edit, int maxLength = 11, bool onePoint = true);

// ---------------------------------------------------------- amount field

// Holds a Money rounded to two decimals: what is typed is rounded once,
// from the exact decimal, halves away from zero. Shows the plain value while
// it has the focus and the currency display otherwise; zero shows as an
// empty field. Reactions (formulas, checks) connect to valueChanged:
// QLineEdit::textChanged also fires when the focus switches between the two
// forms. An amount typed or pasted beyond the bound is not taken: the field
// goes back to its text before it and inputRefused tells the window.
class AmountEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit AmountEdit(QWidget *parent = nullptr);

    Money value() const { return value_; }
    // Emits valueChanged when the value changes. Rounded to two decimals; a
    // stored value beyond the bound is shown as it is (a save refuses it).
    void setValue(Money m);
    // The field's text as comparisons and saves read it: at most two
    // decimals (halves away from zero), no separators, "" for zero.
    QString plainText() const { return value_.plainText(); }
    bool isEmpty() const { return plainText().isEmpty(); }
    // Sets the value from a plain text ("" = zero); false when it is not an amount.
    bool setPlainText(const QString &text);
    // Zero and an empty text, also while the user is in the field with a
    // half-typed text that reads as zero ("-", "0.").
    void clearValue();

    // Longest text the user may type (the plain form); 0 = no limit. Not
    // QLineEdit::setMaxLength, which would cut the longer display text.
    void setMaxChars(int n);
    int maxChars() const { return validator_->maxChars(); }

signals:
    void valueChanged(tolvaris::Money value);
    // The user typed or pasted `text`, an amount beyond the bound; the field
    // kept its value.
    void inputRefused(const QString &text);

protected:
    bool event(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void showValue();
    void assign(Money v);  // value and text, and the signal when the value changes
    void onEdited(const QString &text);
    void refuse(const QString &text);
    void revert(const QString &refused, int cursor);

    Money value_;
    AmountValidator *validator_ = nullptr;
    QString acceptedText_;      // the text the value was last taken from or shown as
    int eventDepth_ = 0;        // inside event(): a refusal is undone when it returns
    std::optional<QString> refused_;
};

// "保险费：“99999999999999”超出允许的金额范围（±1,000,000,000,000.00），未被接受。"
QString amountInputRefusal(const QString &field, const QString &text);

// ------------------------------------------------------------ date field

// A date in yyyy-MM-dd with an empty state (a null QDate, stored as the
// zero date). A complete yyyy-MM-dd typed, any everyday form (2024-3-5,
// 2024/3/5, 2024.3.5, 20240305, 2024年3月5日) when the field is left, or a
// day picked in the calendar sets it, and the text becomes yyyy-MM-dd; an
// empty text (or Delete on the selected text) empties it. A text that is no
// date stays as typed, keeps the field's date, and invalidDate tells the
// window when the user moves on to another field; saves refuse it. The
// calendar opens from the button at the right, or with Alt+Down / F4.
class DateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

    QDate date() const { return date_; }
    void setDate(const QDate &d);  // null = empty; emits dateChanged on a change
    void clearDate() { setDate({}); }
    bool isEmpty() const { return !date_.isValid(); }
    QString dateText() const;      // yyyy-MM-dd or ""
    // The text as it stands (also before the field is left): empty, or a
    // date in one of the forms above; typedDate() is that date (null when empty).
    bool textIsDate() const;
    QDate typedDate() const;

    // Opens the calendar window ("请选择日期"); it stays open until a date is
    // picked or it is cancelled, without blocking the caller.
    void openCalendar();
    QDialog *calendarDialog() const { return calendar_; }
    QCalendarWidget *calendarWidget() const { return calendarWidget_; }

signals:
    void dateChanged(const QDate &date);
    // The user left the field with `text`, which is no date. Not when the
    // focus went to a button: its command checks (a save) or discards.
    void invalidDate(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void onTextChanged(const QString &text);
    bool finishTyping();
    void commit(const QDate &d);

    QDate date_;
    bool settingText_ = false;
    // typedDate() of parsedText_: a save asks for it more than once, and
    // reading a typed date takes several patterns.
    mutable QString parsedText_;
    mutable QDate parsed_;
    mutable bool parsedKnown_ = false;
    QPointer<QDialog> calendar_;
    QCalendarWidget *calendarWidget_ = nullptr;
};

// ------------------------------------------------------------- drop-down

// A drop-down whose current text is what is saved. List-only offers only
// its entries; typed also accepts any text (so that a stored value outside
// the list is shown and kept).
class ComboField : public QComboBox {
    Q_OBJECT
public:
    explicit ComboField(QWidget *parent = nullptr);

    void setListOnly(bool on);
    bool isListOnly() const { return !isEditable(); }

    QString text() const { return currentText(); }
    // List-only: selects the matching entry, or none when the text is not
    // in the list. Typed: shows the text as it is.
    void setText(const QString &text);
    // The empty entry when the list has one, else no entry / no text.
    void clearText();
    void setItems(const QStringList &items);  // keeps the current text where it can
    // Longest typed text (a text column's length); 0 = no limit.
    void setMaxTextLength(int n);
    int maxTextLength() const { return maxTextLength_; }

signals:
    // Every change of the current text: picked, typed or set.
    void textChanged(const QString &text);

private:
    int maxTextLength_ = 0;
};

// ------------------------------------------------------------ choice pair

// Two exclusive choices ("已出" / "未出") where neither is chosen at first.
class ChoicePair : public QWidget {
    Q_OBJECT
public:
    ChoicePair(const QString &first, const QString &second, QWidget *parent = nullptr);

    int choice() const;          // 0, 1, or -1 for neither
    void setChoice(int which);   // -1 clears both
    bool firstChecked() const { return choice() == 0; }
    bool secondChecked() const { return choice() == 1; }
    QRadioButton *button(int which) const { return which == 0 ? first_ : second_; }

signals:
    void choiceChanged(int which);

private:
    QRadioButton *first_;
    QRadioButton *second_;
};

// ------------------------------------------------------------ Enter chain

// A key as a field's reaction sees it: a key press, or text committed by an
// input method (Chinese typing), which arrives as key Qt::Key_unknown with
// the committed text.
struct KeyStroke {
    int key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool isEnter() const;  // Return or the keypad's Enter, no other modifier
};
// True: the key is handled; nothing after the reaction is asked and the field
// does not see the key. False: the key goes on.
using KeyReaction = std::function<bool(const KeyStroke &)>;

// The one place where an editor's fields react to keys. For a key in a field
// it asks, in this order, the field's reactions in the order they were added,
// then the Enter step: Enter (Return or the keypad's Enter) in a "from" field
// moves the focus to its target; a target may first bring a tab page to the
// front. Fields added with addStop() swallow Enter and keep the focus, so that
// Enter in a field without an entry neither moves nor presses a dialog's
// default button. A single filter decides, so the order never depends on
// which filter was installed last.
class EnterChain : public QObject {
    Q_OBJECT
public:
    explicit EnterChain(QObject *parent = nullptr);

    void add(QWidget *from, QWidget *to);
    void add(QWidget *from, QTabWidget *tabs, QWidget *page, QWidget *to);
    void addStop(QWidget *w);
    // Consecutive pairs of the list: a→b, b→c, ...
    void addSequence(const QList<QWidget *> &order);
    void remove(QWidget *from);

    // A reaction to keys in `field` (or in its children, such as an editable
    // drop-down's line edit), asked before the Enter step. A key the field
    // leaves unhandled travels on to its parent, so a reaction that lets the
    // key go on may be asked again for it: such a reaction must bear that.
    void addKeyReaction(QWidget *field, KeyReaction reaction);

    QWidget *target(QWidget *from) const;
    // Moves on from `from` as Enter would; false when it has no entry or the
    // target cannot take the focus (left where it is, no error).
    bool advance(QWidget *from);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        QPointer<QWidget> to;
        QPointer<QTabWidget> tabs;
        QPointer<QWidget> page;
    };
    void watch(QWidget *w);
    QWidget *watchedOwner(QObject *o) const;
    bool dispatch(QWidget *owner, const KeyStroke &k);

    QHash<QWidget *, Entry> entries_;
    QHash<QWidget *, std::vector<KeyReaction>> reactions_;
    QSet<QObject *> watched_;
};

// Focuses a field as moving there by keyboard does (a line edit selects its text).
void focusField(QWidget *w);

} // namespace tolvaris
