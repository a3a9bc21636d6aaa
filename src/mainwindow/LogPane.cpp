/*
 * Gives each log pane its fixed look and colours error lines as the pane draws them.
 * ConfigureLogPane runs once per pane, and PaintErrorMark runs for each user-draw event.
 */
#include "mainwindow/LogPane.h"

#include "platform/ScreenScale.h"
#include "text/JUStrings.h"
#include "textview/DEVeza.h"

#include <QColor>
#include <algorithm>

namespace velv {

QColor LogPaneColor()
{
    return QColor(0xC0, 0xC0, 0xC0);
}

void ConfigureLogPane(TDEVeza* pane, LogPaneKind kind)
{
    const bool main = kind == LogPaneKind::Main;
    pane->ReadOnly = true;
    pane->UndoBuf = 0;
    pane->DragMode = dmManual;
    pane->Version = main ? QStringLiteral("DEVeza Ver3.00") : QStringLiteral("DEVeza Ver3.01");
    QFont font = pane->font();
    font.setFamilies({QStringLiteral("メイリオ"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("sans-serif")});
    // Follows the screen's scale but never drops below one pixel, so even a tiny scale still gives
    // a valid font size.
    font.setPixelSize(std::max(1, ScaleY(12)));
    pane->setFont(font);
    pane->SetColor(LogPaneColor());
    pane->SetShowEOF(false);
    // A log line ends where its text does: a mark at every end only hides the last word.
    pane->SetShowCR(false);
    pane->SetHorzScrollBar(main);
    // The column is set to the widest the view holds, so a line wraps only past it.
    pane->SetColumn(pane->MaxCurposX());
}

void PaintErrorMark(TDEVeza* pane, int line, const PaintBand& band)
{
    // A line number outside the pane's lines paints nothing.
    if (line < 0 || line >= pane->axLinesCount()) return;
    // Line marks are stripped first, so the search sees only the line's own text.
    if (StripLineMarks(pane->axLines(line)).contains(u"Error:"))
        pane->SetTxtColor2(0, line, 5, Qt::black, Qt::red, false, band.left, band.top, band.right,
                           band.bottom);
}

} // namespace velv
