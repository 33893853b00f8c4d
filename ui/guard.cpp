/*
 * Runs a command and turns a DbError, ValueError or other std::exception into text that is logged
 * with qWarning and shown as an error. Exceptions of any other type are not caught here.
 */
#include "guard.h"

#include "connection.h"
#include "values.h"

#include <QPointer>
#include <QWidget>

namespace tolvaris {

void reportError(MessageService &messages, QWidget *parent, const QString &text)
{
    qWarning("%s", qUtf8Printable(text));
    messages.error(parent, kErrorTitle, text);
}

bool runGuarded(MessageService &messages, QWidget *parent, const std::function<void()> &command)
{
    // The command may close (and delete) its own window.
    const QPointer<QWidget> window(parent);
    QString failure;
    try {
        command();
        return true;
    } catch (const DbError &e) {
        failure = e.message();
    } catch (const ValueError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // window.data() is null once the command has deleted its window, so the error is then shown
    // without a parent.
    reportError(messages, window.data(), failure);
    return false;
}

} // namespace tolvaris
