#include "guard.h"

#include "connection.h"
#include "services.h"
#include "values.h"

#include <QWidget>

namespace tolvaris {

bool runGuarded(MessageService &messages, QWidget *parent, const std::function<void()> &command)
{
    QString failure;
    try {
        command();
        return true;
    } catch (const ValueError &e) {
        failure = e.message();
    } catch (const DbError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    qWarning("%s: %s", parent ? qUtf8Printable(parent->objectName()) : "", qUtf8Printable(failure));
    messages.error(parent, QStringLiteral("提示"), failure);
    return false;
}

} // namespace tolvaris
