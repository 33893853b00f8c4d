#include "multilineedit.h"

#include <QMimeData>

namespace tolvaris {

namespace {
// The plain text a paste or drop would insert; "" when there is none.
QString pastedText(const QMimeData *source)
{
    if (!source || !source->hasText()) return {};
    return source->text();
}
} // namespace

MultiLineEdit::MultiLineEdit(QWidget *parent) : QPlainTextEdit(parent) {}

bool MultiLineEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return !pastedText(source).isEmpty();
}

// Every paste comes here (keys, context menu, paste()), and so do drops.
void MultiLineEdit::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly()) return;
    const QString text = pastedText(source);
    if (!text.isEmpty()) insertPlainText(text);
}

} // namespace tolvaris
