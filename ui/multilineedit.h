#pragma once
// The program's multi-line text box. A paste or a drop takes plain text
// only, and an empty clipboard pastes nothing: Qt's own paste into a plain
// text box crashes on clipboard data without a single format (what X11
// hands out when nobody owns the clipboard), and the unsaved form with it.
#include <QPlainTextEdit>

namespace tolvaris {

class MultiLineEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MultiLineEdit(QWidget *parent = nullptr);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};

} // namespace tolvaris
