#pragma once
// The one boundary at which a window's command meets the user: a refused
// value or a database error is shown (title "提示") and goes no further, so
// nothing is thrown back through Qt's signal and slot code.
#include <QString>
#include <functional>

class QWidget;

namespace tolvaris {

class MessageService;

// Runs `command`; on failure shows the message over `parent` and returns false.
bool runGuarded(MessageService &messages, QWidget *parent, const std::function<void()> &command);

} // namespace tolvaris
