#pragma once
// The look the program gives its two log panes: the main window's and the close-time
// window's.

class QColor;

namespace velv {

class TDEVeza;

enum class LogPaneKind { Main, CloseTime };

// Read-only, no undo, silver, line marks without the end mark, a line wraps only when it
// is longer than the widest column the view holds.
void ConfigureLogPane(TDEVeza* pane, LogPaneKind kind);

// The pane's background while a job runs and while none does.
QColor LogPaneColor();

// Paints the "Error" of a line holding "Error:" black on red.
void PaintErrorMark(TDEVeza* pane, int line);

} // namespace velv
