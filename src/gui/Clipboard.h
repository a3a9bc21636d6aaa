#pragma once
// Putting text on the system clipboard from a command.

#include <QString>

namespace velv {

// Puts `text` on the system clipboard as text; "Error:CLP1" when there is no clipboard,
// "Error:CLP2" when it did not take the text. False after the box.
bool PutTextOnClipboard(const QString& text);

} // namespace velv
