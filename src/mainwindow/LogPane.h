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

// The band of one user-draw event: the host paints inside it only, so a selected part of
// the line keeps the selection's colours.
struct PaintBand
{
    int left, top, right, bottom;
};

// Paints the "Error" of a line holding "Error:" black on red.
void PaintErrorMark(TDEVeza* pane, int line, const PaintBand& band);

} // namespace velv
