#include "passwordfield.h"

#include <QLineEdit>

namespace tolvaris {

void setPasswordEcho(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    // The mask character is a style hint; 42 is "*".
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

} // namespace tolvaris
