#pragma once
// Texts that carry file and folder names, shown as they are. Qt reads a tool tip (and a
// label left to guess) as rich text when it looks like markup: a name such as
// "<a href=…>x</a>" would show as a link, a name with "<b>" would lose its characters.

#include <QString>

class QLabel;

namespace velv {

// `text` as a tool tip shows it word for word.
QString PlainToolTip(const QString& text);

// The label shows its text as it is.
void ShowPlainText(QLabel* label);

} // namespace velv
