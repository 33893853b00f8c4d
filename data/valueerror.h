#pragma once
#include <QString>
#include <stdexcept>

namespace tolvaris {

// A value that cannot be stored in its column, or an amount beyond what the
// program keeps. The message names the field and the value and is meant for
// the user.
class ValueError : public std::runtime_error {
public:
    explicit ValueError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

} // namespace tolvaris
