/*
 * Sets the login fields of the shared state and keeps a single instance, built on first call, for
 * the process.
 */
#include "appstate.h"

namespace tolvaris {

void AppState::logIn(const QString &name, const QString &quanxian)
{
    CurrentUser = name;
    IsOrdinaryUser = quanxian == QLatin1String("0");
}

void AppState::updateRightsText()
{
    RightsText = IsOrdinaryUser ? QStringLiteral("普通用户") : QStringLiteral("高级用户");
}

AppState &appState()
{
    static AppState s;
    return s;
}

} // namespace tolvaris
