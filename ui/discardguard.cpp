#include "discardguard.h"

#include "fields.h"
#include "services.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace tolvaris {

const QString DiscardGuard::kTitle = QStringLiteral("提示");
const QString DiscardGuard::kText = QStringLiteral("是否放弃本次输入的内容？");

DiscardGuard::DiscardGuard(QDialog *dialog, MessageService &messages)
    : QObject(dialog), dialog_(dialog), messages_(messages)
{
    setObjectName(QStringLiteral("discardGuard"));
    dialog->installEventFilter(this);
}

void DiscardGuard::watch(QWidget *root)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    auto dirty = [this] { markDirty(); };
    for (QWidget *w : widgets) {
        bool takesText = true;
        if (auto *d = qobject_cast<DateEdit *>(w)) {
            connect(d, &QLineEdit::textEdited, this, dirty);
            // A day picked in the calendar arrives while the calendar is open.
            connect(d, &DateEdit::dateChanged, this, [this, d] {
                if (d->calendarDialog()) markDirty();
            });
        } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            connect(e, &QLineEdit::textEdited, this, dirty);
        } else if (auto *c = qobject_cast<QComboBox *>(w)) {
            connect(c, &QComboBox::activated, this, dirty);
            // Typed text. The line edit comes and goes with list-only mode,
            // and a text the program sets leaves it unmodified.
            connect(c, &QComboBox::editTextChanged, this, [this, c] {
                if (c->lineEdit() && c->lineEdit()->isModified()) markDirty();
            });
        } else if (auto *t = qobject_cast<QPlainTextEdit *>(w)) {
            // A text the program sets leaves nothing to undo.
            connect(t, &QPlainTextEdit::textChanged, this, [this, t] {
                if (t->document()->isUndoAvailable()) markDirty();
            });
        } else if (auto *b = qobject_cast<QAbstractButton *>(w); b && b->isCheckable()) {
            connect(b, &QAbstractButton::clicked, this, dirty);
            takesText = false;
        } else {
            takesText = false;
        }
        // Input-method compositions are seen on the fields that take text.
        if (takesText) w->installEventFilter(this);
    }
}

bool DiscardGuard::mayClose()
{
    if (!dirty_) return true;
    return messages_.yesNo(dialog_, kTitle, kText);
}

bool DiscardGuard::endComposition()
{
    QWidget *w = composing_;
    composing_ = nullptr;
    if (!w) return false;
    // An input method that lets Esc through: drop its unfinished text, as
    // one that keeps Esc to itself would.
    QInputMethodEvent cancel;
    QCoreApplication::sendEvent(w, &cancel);
    QGuiApplication::inputMethod()->reset();
    return true;
}

bool DiscardGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == dialog_) {
        // Esc reaches the dialog only when nothing inside took it; the close
        // box arrives as a close request.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel)) {
            if (endComposition()) return true;
            return !mayClose();
        }
        if (event->type() == QEvent::Close && dialog_->isVisible() && !mayClose()) {
            event->ignore();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::InputMethod) {
        const bool open = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
        if (open) composing_ = qobject_cast<QWidget *>(watched);
        else if (composing_ == watched) composing_ = nullptr;
    } else if (event->type() == QEvent::FocusOut && composing_ == watched) {
        composing_ = nullptr;
    }
    return false;
}

} // namespace tolvaris
