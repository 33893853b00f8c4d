#pragma once
// User commands (button, menu and key handlers) run through one guard: an
// error they throw is logged and shown through the message service, and
// never passes on into Qt's signal and event code. (The application's
// notify() still catches whatever escapes elsewhere, as a last net.)
#include "services.h"

#include <functional>

namespace tolvaris {

// The title errors are shown under.
inline const QString kErrorTitle = QStringLiteral("提示");

// Logs `text` and shows it as an error.
void reportError(MessageService &messages, QWidget *parent, const QString &text);

// Runs `command`; false when it threw a DbError, ValueError or other
// std::exception, which has then been logged and shown.
bool runGuarded(MessageService &messages, QWidget *parent, const std::function<void()> &command);

// The slot forms, for connect():
//   connect(button, &QPushButton::clicked, this, guarded(messages, this, &TFrmX::SaveClick));
//   connect(action, &QAction::triggered, this, guarded(messages, this, [this] { ... }));
template <typename F>
auto guarded(MessageService &messages, QWidget *parent, F command)
{
    return [&messages, parent, command = std::move(command)] { runGuarded(messages, parent, command); };
}

template <typename W, typename R>
auto guarded(MessageService &messages, W *window, R (W::*method)())
{
    return [&messages, window, method] { runGuarded(messages, window, [window, method] { (window->*method)(); }); };
}

} // namespace tolvaris
