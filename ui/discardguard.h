#pragma once
// Keeps an editor from throwing away what the user typed. Esc or the close
// box on a dialog with unsaved input first asks "是否放弃本次输入的内容？"
// (是/否) and the dialog stays open on 否; with nothing typed it closes at
// once. Esc that only ends an input-method composition ends just that (open
// drop-downs and calendars are windows of their own and close themselves).
// The dialog's own "退出" button, connected to QDialog::reject, closes
// without asking.
//
// An editor installs it once, after building its fields:
//     guard_ = new DiscardGuard(this, ctx_.messages());
//     guard_->watch(this);
// and calls markClean() wherever its form is saved or filled anew.
#include <QObject>
#include <QPointer>
#include <QString>

class QDialog;
class QWidget;

namespace tolvaris {

class MessageService;

class DiscardGuard : public QObject {
    Q_OBJECT
public:
    static const QString kTitle;  // "提示"
    static const QString kText;   // "是否放弃本次输入的内容？"

    // Watches `dialog`'s close requests; a child of the dialog.
    DiscardGuard(QDialog *dialog, MessageService &messages);

    // Counts the user's edits in the input fields under `root`: typing or
    // pasting in line edits, drop-downs and multi-line text, picking from a
    // drop-down or a date field's calendar, clicking a check box or a
    // choice. Values the program sets (loads, clears, formulas) do not
    // count.
    void watch(QWidget *root);

    bool isDirty() const { return dirty_; }
    void markDirty() { dirty_ = true; }
    void markClean() { dirty_ = false; }

    // With unsaved input, asks; true when the dialog may close.
    bool mayClose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool endComposition();

    QDialog *dialog_;
    MessageService &messages_;
    bool dirty_ = false;
    // The field holding an unfinished input-method composition, if any.
    QPointer<QWidget> composing_;
};

} // namespace tolvaris
