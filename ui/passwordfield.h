#pragma once
// Password fields: every character shows as "*" (not the style's bullet).
class QLineEdit;

namespace tolvaris {

// Hides the typed text of `edit` behind one "*" per character.
void setPasswordEcho(QLineEdit *edit);

} // namespace tolvaris
