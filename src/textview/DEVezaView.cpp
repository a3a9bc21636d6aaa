// The screen side of TDEVeza: its areas, scrolling, placing each row for the renderer, and
// the margins, gutter, ruler and caret around the lines.

#include "platform/ScreenScale.h"
#include "textview/DEVeza.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <cmath>

namespace velv {

// ---- Metrics and areas ------------------------------------------------------------------------

void TDEVeza::MeasureFont()
{
    FLayout.Measure(font(), FLineSpace, FLineSpaceUnit);
    UpdateGutter();
}

int TDEVeza::TextTop() const
{
    // The top margin is clamped to 0..30 before scaling. A shown ruler pushes the text down to at
    // least its height plus 4 scaled pixels, so rows never start under the ruler.
    int top = ToScreenPixels(std::clamp(FTopMargin, 0, 30), dpiy);
    if (FShowRuler || FShowRulerCur) top = std::max(top, ToScreenPixels(4, dpiy) + FRulerHeight);
    return top;
}

int TDEVeza::TextLeft() const
{
    // The text starts after the scaled left margin plus the gutter width, which is 0 when line
    // numbers are hidden.
    return ToScreenPixels(std::clamp(FLeftMargin, 0, 30), dpix) + FLineNoWidth;
}

int TDEVeza::TextWidth() const
{
    // Clamped at 0, so a viewport narrower than the margin and gutter gives no width instead of a
    // negative one.
    return std::max(0, viewport()->width() - TextLeft());
}

int TDEVeza::TextHeight() const
{
    return std::max(0, viewport()->height() - TextTop());
}

int TDEVeza::VisibleLines() const
{
    // Only whole rows count, and the result is at least 1 even for a tiny or zero row height. For
    // example, 200 pixels of text height with 18-pixel rows gives 11.
    return std::max(1, TextHeight() / std::max(1, FLayout.AFontsizeY));
}

int TDEVeza::SCYofs() const
{
    // FVertScrollLimit is a percentage, 0..50, of the visible rows. For example, 20% of 11 rows is
    // 2.2, which rounds to 2, and adding 1 gives 3.
    return RoundEven(std::clamp(FVertScrollLimit, 0, 50) * VisibleLines() / 100.0) + 1;
}

int TDEVeza::iVscrollMax() const
{
    // With 100 lines, SCYofs 3 and 11 visible rows, the top can reach 91. Rows 91..101 then show
    // the last line with SCYofs - 1 = 2 empty rows below it.
    return std::max(0, LineCount() + SCYofs() - VisibleLines() - 1);
}

int TDEVeza::SCxofs() const
{
    // A fifth of the text width, rounded up and at least 1. For example, 501 pixels gives 101.
    return std::max(1, (TextWidth() + 4) / 5);
}

int TDEVeza::xlimit() const
{
    // This is the extra room kept past the widest line in the horizontal scroll range: 10 pixels
    // in CurSetMode, otherwise a fifth of the width.
    return CurSetMode ? 10 : SCxofs();
}

void TDEVeza::UpdateGutter()
{
    const int old = FLineNoWidth;
    if (!FShowLineNumber) {
        FLineNoWidth = 0;
    } else {
        const QFontMetrics fm(font());
        const int digit = std::max(1, fm.horizontalAdvance(u'0'));
        // The gutter starts at FLineNoColumn digits (1..5, capped at 100 pixels) plus 7 scaled
        // pixels. It then grows in steps of 10 until the digits of the line count and the margin
        // fit.
        const int start =
            std::min(100, std::clamp(FLineNoColumn, 1, 5) * digit) + ToScreenPixels(7, dpix);
        const int needed = int(QString::number(LineCount()).size()) * digit +
                           ToScreenPixels(std::clamp(FLeftMargin, 0, 30), dpix) + 7;
        int width = start;
        while (width < needed)
            width += 10;
        FLineNoWidth = width;
    }
    // A new gutter width moves every row's origin, so the whole view must repaint.
    if (old != FLineNoWidth) FFullRepaint = true;
}

int TDEVeza::FitCount(const QString& piece) const
{
    // The budget is FColumn character widths. With auto wrap it is also capped at the text width.
    int w = FLayout.FontSizeX * FColumn;
    if (FAutoWrap) {
        // When the text area is 10 columns wide or less, the whole piece counts as fitting, so
        // nothing is cut.
        if (TextWidth() <= 10 * FLayout.FontSizeX) return int(piece.size());
        w = std::min(w, TextWidth());
    }
    return FLayout.FitCount(piece, w);
}

// ---- Word wrap --------------------------------------------------------------------------------

void TDEVeza::SetWordWrap(bool on, bool update)
{
    if (on == FDoc.WordWrap()) return;
    FDoc.SetWordWrap(on);
    RefreshWrap();
    // Without update, the queued flush repaints only the dirty rows instead of the whole view.
    if (!update) FFullRepaint = false;
}

void TDEVeza::RefreshWrap()
{
    int cx = 0;
    int cy = 0;
    int gx = 0;
    int gy = 0;
    // Positions survive as paragraph coordinates, which do not depend on the cut.
    WtoNcurpos(FCurposX, FCurposY, cx, cy);
    WtoNcurpos(FGCurposX, FGCurposy, gx, gy);
    // The wrapped coordinates were saved as paragraph coordinates just above. After Rewrap they
    // are mapped back.
    FDoc.Rewrap();
    NtoWcurpos(cx, cy, FCurposX, FCurposY);
    NtoWcurpos(gx, gy, FGCurposX, FGCurposy);
    // The mapped caret may land past the end of a piece, so it is clamped into the document.
    const Pos c = ClampPos({FCurposX, FCurposY});
    FCurposX = c.x;
    FCurposY = c.y;
    // While selecting, the selection end follows the caret.
    if (Fselflug) {
        FEcurposx = FCurposX;
        FEcurposy = FCurposY;
    }
    CLLeftOfs = 0;
    // This clamps the old top to the new line count and schedules the flush.
    SetTopLine(CLTopOfs);
    UpdateGutter();
    Repaint();
}

void TDEVeza::SetColumn(int v)
{
    // Fewer than 10 columns are never used.
    FColumn = std::max(10, v);
    if (FDoc.WordWrap()) RefreshWrap();
}

void TDEVeza::SetAutoWrap(bool on)
{
    FAutoWrap = on;
    if (FDoc.WordWrap()) RefreshWrap();
}

void TDEVeza::RefreshLine()
{
    // With word wrap, the pieces depend on the layout and must be cut again. Without it, a repaint
    // is enough.
    if (FDoc.WordWrap())
        RefreshWrap();
    else
        Repaint();
}

void TDEVeza::ReDesign()
{
    MeasureFont();
    RefreshLine();
}

// ---- Scrolling --------------------------------------------------------------------------------

void TDEVeza::UpdateScrollBars()
{
    // FInOwnScroll makes scrollContentsBy ignore the value changes made here, so they are not
    // taken for a move of the bar by the user.
    FInOwnScroll = true;
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, iVscrollMax());
    v->setPageStep(VisibleLines());
    v->setSingleStep(1);
    v->setValue(CLTopOfs);
    v->setEnabled(LineCount() + SCYofs() > VisibleLines());
    QScrollBar* h = horizontalScrollBar();
    // The caret's line is included, so the range covers it even if that line has not been painted
    // yet.
    const int widest = std::max(FLayout.WidestSeen(), LinePixelWidth(FCurposY));
    // The range is never below CLLeftOfs, so setValue keeps the current offset. For example,
    // widest 900, xlimit 101 and width 500 give 501.
    h->setRange(0, std::max({0, widest + xlimit() - TextWidth(), CLLeftOfs}));
    h->setPageStep(std::max(1, TextWidth()));
    h->setSingleStep(SCxofs());
    h->setValue(CLLeftOfs);
    FInOwnScroll = false;
    FScrollBarsDirty = false;
}

void TDEVeza::SetTopLine(int top)
{
    top = std::clamp(top, 0, iVscrollMax());
    // An unchanged top still schedules a flush while the scroll bars are dirty.
    if (top == CLTopOfs && !FScrollBarsDirty) return;
    CLTopOfs = top;
    FScrollBarsDirty = true;
    ScheduleFlush();
}

void TDEVeza::ScrollToCaret(TMoveMode mode)
{
    const int vis = VisibleLines();
    const int line = FCurposY;
    const int scy = SCYofs();
    int top = CLTopOfs;
    switch (mode) {
    case crNormal:
        if (line <= top)
            top = std::max(0, line - scy + 1);
        else if (line - top > vis - scy)
            top = std::max(0, line - (vis - scy));
        break;
    case crSetCenter:
        top = std::max(0, line - vis / 2);
        break;
    case crSetTop:
        // With 11 rows, int(8.8) is 8, so the top is line - 3 and the caret stands on the fourth
        // row.
        top = std::max(0, line - (vis - int(0.8 * vis)));
        break;
    }
    // When all lines plus the scroll gap fit on the screen, the view never scrolls.
    if (LineCount() + scy <= vis) top = 0;
    SetTopLine(std::min(top, iVscrollMax()));
    const int cx = PixelWidth(FCurposY, FCurposX);
    const int screen = cx - CLLeftOfs;
    // Within 3 pixels of either edge, the view scrolls sideways so the caret stands SCxofs from
    // the right edge, or at offset 0. For example, caret 600, width 500 and SCxofs 100 give a left
    // offset of 200.
    if (screen + 3 > TextWidth() || screen < 3) {
        const int left = std::max(0, cx + SCxofs() - TextWidth());
        if (left != CLLeftOfs) {
            CLLeftOfs = left;
            FScrollBarsDirty = true;
            ScheduleFlush();
        }
    }
}

void TDEVeza::ScheduleFlush()
{
    // Any number of requests in one turn of the event loop lead to a single queued Flush.
    if (FFlushPending) return;
    FFlushPending = true;
    QMetaObject::invokeMethod(this, &TDEVeza::Flush, Qt::QueuedConnection);
}

// Everything the edits of one turn of the event loop left to do on screen: the scroll
// bars once, one blit for a small vertical scroll, and the rows that changed.
void TDEVeza::Flush()
{
    // The flag is cleared first, so a request made during Flush queues a new one.
    FFlushPending = false;
    UpdateScrollBars();
    const int delta = CLTopOfs - FPaintedTop;
    QWidget* vp = viewport();
    // A blit would carry the touch markers along with the text, wherever they belong.
    if (FFullRepaint || CLLeftOfs != FPaintedLeft || std::abs(delta) >= VisibleLines() ||
        (delta != 0 && !FMarkerApexes.isEmpty())) {
        vp->update();
    } else {
        if (delta != 0) {
            const QRect area(0, TextTop(), vp->width(), vp->height() - TextTop());
            // Only the text area is blitted. The ruler above TextTop stays where it is.
            vp->scroll(0, -delta * FLayout.AFontsizeY, area);
            // The caret was blitted along with the text.
            const QPoint c = GetCurPostoPix(FCurposX, FCurposY);
            // These are the caret's blitted copy and its current place, 4 pixels wide around the
            // 2-pixel caret.
            vp->update(QRect(c.x() - 1, c.y() - delta * FLayout.AFontsizeY, 4, FLayout.AFontsizeY));
            vp->update(QRect(c.x() - 1, c.y(), 4, FLayout.AFontsizeY));
        }
        if (FDirtyFirst >= 0) {
            // The dirty range is clipped to the visible rows. For example, 5..huge with top 40 and
            // 11 rows gives 40..51.
            const int first = std::max(FDirtyFirst, CLTopOfs);
            const int last = std::min(FDirtyLast, CLTopOfs + VisibleLines());
            if (first <= last)
                vp->update(QRect(0, TextTop() + (first - CLTopOfs) * FLayout.AFontsizeY,
                                 vp->width(), (last - first + 1) * FLayout.AFontsizeY));
        }
    }
    // The next delta and paintEvent's check compare against these.
    FPaintedTop = CLTopOfs;
    FPaintedLeft = CLLeftOfs;
    FFullRepaint = false;
    FDirtyFirst = FDirtyLast = -1;
    SyncTouchMarkers();
}

void TDEVeza::Repaint()
{
    FFullRepaint = true;
    FScrollBarsDirty = true;
    ScheduleFlush();
}

void TDEVeza::RepaintLines(int first, int last)
{
    if (last < first) std::swap(first, last);
    // Requests join into one span. For example, 3..4 and then 10..12 give 3..12.
    FDirtyFirst = FDirtyFirst < 0 ? first : std::min(FDirtyFirst, first);
    FDirtyLast = std::max(FDirtyLast, last);
    ScheduleFlush();
}

void TDEVeza::LinesChanged(int first, int last, bool countChanged)
{
    if (countChanged) {
        FScrollBarsDirty = true;
        const int oldGutter = FLineNoWidth;
        UpdateGutter();
        if (oldGutter != FLineNoWidth) FFullRepaint = true;
        // A changed line count shifts every later row, so everything from first to the end is
        // dirty. Flush clips this to the screen.
        last = std::numeric_limits<int>::max() / 2;
    }
    RepaintLines(first, last);
}

void TDEVeza::DrawLine(int first, int last)
{
    // A negative bound stands for the first or last visible row.
    if (first < 0) first = CLTopOfs;
    if (last < 0) last = CLTopOfs + VisibleLines();
    RepaintLines(first, last);
}

QRect TDEVeza::RowRect(int y) const
{
    // The row starts one pixel left of TextLeft, as paintEvent's clip does.
    return QRect(TextLeft() - 1, TextTop() + (y - CLTopOfs) * FLayout.AFontsizeY,
                 viewport()->width() - TextLeft() + 1, FLayout.AFontsizeY);
}

QPoint TDEVeza::GetCurPostoPix(int x, int y) const
{
    int px = TextLeft() + PixelWidth(y, x) - CLLeftOfs;
    int py = TextTop() + (y - CLTopOfs) * FLayout.AFontsizeY;
    // -5 puts a column scrolled off the left edge out of sight. PaintCaret and MarkerApex test for
    // it.
    if (px < TextLeft()) px = -5;
    // A row off the screen gets a y above the whole viewport. The partial row after the last whole
    // one still counts as shown.
    if (y < CLTopOfs || y > CLTopOfs + VisibleLines()) py = -(FLayout.AFontsizeY + TextTop());
    return {px, py};
}

void TDEVeza::GetPixtoCurpos(QPoint pixel, int& x, int& y) const
{
    const int row = FLayout.RowAt(pixel.y() - TextTop());
    y = std::clamp(CLTopOfs + row, 0, LineCount() - 1);
    x = CharAtPixel(y, pixel.x() - TextLeft() + CLLeftOfs);
}

void TDEVeza::scrollContentsBy(int, int)
{
    if (FInOwnScroll) return;
    // The user moved a scroll bar: the view follows it, and without CaretScrollFix the
    // caret keeps its row on the screen.
    const int delta = verticalScrollBar()->value() - CLTopOfs;
    CLTopOfs = verticalScrollBar()->value();
    CLLeftOfs = horizontalScrollBar()->value();
    if (!CaretScrollFix && delta != 0 && !Selmode()) {
        // The caret moves by the same number of rows and is clamped into the document. Its anchor
        // and end collapse onto it.
        const Pos p = ClampPos({FCurposX, FCurposY + delta});
        FCurposX = p.x;
        FCurposY = p.y;
        FGCurposX = FEcurposx = p.x;
        FGCurposy = FEcurposy = p.y;
    }
    FScrollBarsDirty = true;
    ScheduleFlush();
}

void TDEVeza::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Auto wrap cuts lines at the text width, so a resize must wrap again.
    if (FDoc.WordWrap() && FAutoWrap) RefreshWrap();
    // The number of visible rows changed, so the top is clamped again.
    SetTopLine(CLTopOfs);
    Repaint();
}

// ---- Painting ---------------------------------------------------------------------------------

void TDEVeza::paintEvent(QPaintEvent* event)
{
    if (FPaintedTop != CLTopOfs || FPaintedLeft != CLLeftOfs) {
        // A scroll is still waiting for its blit: paint everything now instead.
        FPaintedTop = CLTopOfs;
        FPaintedLeft = CLLeftOfs;
        viewport()->update();
    }
    QPainter p(viewport());
    // FCanvas is set only while painting, so SetTxtColor3, called from the user draw events, can
    // paint.
    FCanvas = &p;
    p.setFont(font());
    const QRect rect = event->rect();
    p.fillRect(rect, FColor);
    // A rect starting in the ruler gives a negative quotient, so it is clamped to row 0.
    const int firstRow = std::max(0, (rect.top() - TextTop()) / FLayout.AFontsizeY);
    const int lastRow = std::max(0, (rect.bottom() - TextTop()) / FLayout.AFontsizeY);
    const int first = CLTopOfs + firstRow;
    const int last = std::min(LineCount() - 1, CLTopOfs + lastRow);
    SyncStyle();
    for (int y = first; y <= last; ++y) {
        p.save();
        // Each line is clipped to the text area so it cannot spill over the gutter or the ruler.
        p.setClipRect(QRect(TextLeft() - 1, TextTop(), viewport()->width(), viewport()->height()));
        // PaintLine works in the line's own coordinates, with its origin at the row's left edge
        // minus the horizontal scroll.
        p.translate(LineOrigin(y));
        PaintLine(p, y);
        p.restore();
    }
    // The gutter is painted after the lines so that its background covers anything drawn there.
    if (FShowLineNumber) PaintGutter(p, rect);
    if ((FShowRuler || FShowRulerCur || OnUserAroundDraw) && rect.top() < TextTop()) PaintRuler(p);
    // The underline is drawn only without a selection, with no mouse button down, and when the
    // caret's row is among those painted.
    if (FShowUnderLine && !Selmode() && !FMouseDown && FCurposY >= first && FCurposY <= last) {
        const int uy = TextTop() + (FCurposY - CLTopOfs) * FLayout.AFontsizeY + FLayout.FontSizeY;
        p.setPen(FUlineColor);
        p.drawLine(TextLeft(), uy, viewport()->width(), uy);
        if (OnUserClientDraw)
            OnUserClientDraw(this, TextLeft(), TextTop(), viewport()->width(),
                             TextTop() + TextHeight());
    }
    // The caret, the markers and the composition are painted last, on top of the text.
    PaintCaret(p);
    PaintTouchMarkers(p, rect);
    PaintComposition(p);
    FCanvas = nullptr;
    if (OnPaint) OnPaint(this);
}

void TDEVeza::SelectionRangeOn(int y, int& x1, int& x2) const
{
    // A 0..0 range means nothing is selected on the line.
    x1 = x2 = 0;
    const int len = VisLen(y);
    if (AllFselflug) {
        // With all selected, x2 covers the line and its end mark.
        x2 = len + 1;
        return;
    }
    if (!Fselflug) return;
    if (FBoxSelmode) {
        // A box selection covers only the rows between the anchor and the end. Its columns come
        // from BoxColumns.
        if (y < std::min(FGCurposy, FEcurposy) || y > std::max(FGCurposy, FEcurposy)) return;
        BoxColumns(y, x1, x2);
        return;
    }
    const Pos a = SelStart();
    const Pos b = SelEnd();
    if (y < a.y || y > b.y) return;
    x1 = y == a.y ? a.x : 0;
    x2 = y == b.y ? b.x : len + 1; // len + 1: the line's mark is selected too
}

QPoint TDEVeza::LineOrigin(int y) const
{
    return {TextLeft() - CLLeftOfs, TextTop() + (y - CLTopOfs) * FLayout.AFontsizeY};
}

TVezaRenderer::Frame TDEVeza::LineFrame(int y) const
{
    const QPoint o = LineOrigin(y);
    const QRect textArea(TextLeft(), TextTop(), viewport()->width(), viewport()->height());
    // Both rectangles are moved into line-local coordinates to match the painter's translation.
    return {RowRect(y).translated(-o), textArea.translated(-o)};
}

void TDEVeza::SyncStyle()
{
    // The style is copied from the widget's fields on each paint, so setters only need to repaint.
    TVezaStyle& s = FRenderer.Style();
    s.Back = FColor;
    s.Text = FFontColor;
    s.Selection = FSelColor;
    s.Mark = FCREOFcolor;
    s.Url = FURLColor;
    s.Quote = FQuotMarkColor;
    s.QuoteMarks = FQuotMarkStr;
    s.ColourItems = FColorPrintF;
    s.HtmlTags = FShowHTMLTagColor;
    s.ShowEOF = FShowEOF;
    s.ShowCR = FShowCR;
    s.ShowDblSpace = FShowDblSpace;
    s.ShowSglSpace = FShowSglSpace;
    s.ShowTAB = FShowTAB;
    s.dpix = dpix;
    s.dpiy = dpiy;
}

// `p` stands at the line's origin.
void TDEVeza::PaintLine(QPainter& p, int y)
{
    LinePixelWidth(y); // the scroll range follows the widest line painted
    int s1 = 0;
    int s2 = 0;
    SelectionRangeOn(y, s1, s2);
    const TVezaRenderer::Frame frame = LineFrame(y);
    TVezaRenderer::UserDraw user;
    if (OnUserClientTextDraw) {
        user = [this, y](QPainter&, const QRect& local) {
            // The renderer gives a line-local rect. It is moved back to viewport coordinates, and
            // right/bottom are passed as exclusive edges.
            const QRect a = local.translated(LineOrigin(y));
            OnUserClientTextDraw(this, y, y, a.left(), a.top(), a.right() + 1, a.bottom() + 1);
        };
    }
    FRenderer.PaintLine(p, y, s1, s2, frame, user);
    // The focused search hit is painted over the line in the complement of FHitFocusColour on
    // FHitFocusColour.
    if (FHitFocusColour.isValid() && y == FDoc.Search().cselposy)
        FRenderer.PaintRun(p, y, FDoc.Search().cselposx, FDoc.Search().csellength,
                           Complement(FHitFocusColour), FHitFocusColour, false, false, false,
                           frame.band, frame);
    PaintMarkedRuns(p, y);
}

void TDEVeza::PaintGutter(QPainter& p, const QRect& rect)
{
    // Numbers are right-aligned 7 pixels left of the text.
    const int right = TextLeft() - 7;
    p.fillRect(QRect(0, TextTop(), TextLeft() - 1, viewport()->height()), FColor);
    p.setPen(FCREOFcolor);
    const int firstRow = std::max(0, (rect.top() - TextTop()) / FLayout.AFontsizeY);
    // The loop includes row VisibleLines, the partial row below the last whole one.
    for (int row = firstRow; row <= VisibleLines(); ++row) {
        const int y = CLTopOfs + row;
        if (y >= LineCount()) break;
        const QString n = QString::number(y + 1);
        const int w = QFontMetrics(font()).horizontalAdvance(n);
        p.drawText(QPoint(right - w, TextTop() + row * FLayout.AFontsizeY + FLayout.FontAscent), n);
    }
    // The separator stands 4 pixels left of the text.
    p.drawLine(TextLeft() - 4, TextTop(), TextLeft() - 4, viewport()->height());
}

void TDEVeza::PaintRuler(QPainter& p)
{
    // The ruler ends at the wrap column, or at Fmaxcurposx without wrap.
    const int wrapColumn = FDoc.WordWrap() ? FColumn : FLayout.Fmaxcurposx;
    const int c1 = std::max(1, RoundEven(double(CLLeftOfs) / FLayout.FontSizeX));
    const int c2 = std::min(wrapColumn, RoundEven(double(CLLeftOfs + width()) / FLayout.FontSizeX));
    if (FShowRuler) {
        const int bottom = TextTop() - 1;
        p.setPen(FRulerColor);
        QFont small = font();
        small.setPointSize(9);
        p.setFont(small);
        for (int col = c1; col <= c2; ++col) {
            const int x = TextLeft() + col * FLayout.FontSizeX - CLLeftOfs;
            // Every tenth column gets a full-height tick and its number. The others get a 4-pixel
            // tick.
            if (col % 10 == 0) {
                p.drawLine(x, bottom, x, bottom - FRulerHeight);
                p.drawText(QPoint(x + 2, bottom - 2), QString::number(col));
            } else {
                p.drawLine(x, bottom, x, bottom - 4);
            }
        }
        p.setFont(font());
    }
    if (FShowRulerCur) {
        const int x = GetCurPostoPix(FCurposX, FCurposY).x();
        // XOR combines the caret's column mark with the ticks under it instead of covering them.
        // Its width is capped at 7.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(QRect(x, 0, std::min(FRulerCurWidth, 7), TextTop()), FRulerCurColor);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (OnUserAroundDraw)
        OnUserAroundDraw(this, c1, c2, TextLeft(),
                         width() -
                             (verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0));
    if (OnUserCaretDraw) OnUserCaretDraw(this, true);
}

void TDEVeza::PaintCaret(QPainter& p)
{
    if (!hasFocus() || !FCaretOn) return;
    const QPoint c = GetCurPostoPix(FCurposX, FCurposY);
    // Negative coordinates mean the caret is off the screen.
    if (c.x() < 0 || c.y() < 0) return;
    p.fillRect(QRect(c.x(), c.y(), 2, FLayout.FontSizeY), FFontColor);
}

void TDEVeza::SetTxtColor2(int x, int y, int length, const QColor& text, const QColor& back,
                           bool underline, int left, int top, int right, int bottom)
{
    SetTxtColor3(x, y, length, text, back, underline, false, false, left, top, right, bottom);
}

void TDEVeza::SetTxtColor3(int x, int y, int length, const QColor& text, const QColor& back,
                           bool underline, bool bold, bool italic, int left, int top, int right,
                           int bottom)
{
    // Nothing is drawn outside paintEvent or while the whole text is selected.
    if (!FCanvas || AllFselflug) return;
    if (y < CLTopOfs || y > CLTopOfs + VisibleLines() || y >= LineCount()) return;
    // A run longer than the line goes on at column 0 of the next line. For example, x 8 and length
    // 10 on a 12-character line give 4 characters here and 6 on the next line.
    while (length > 0 && y < LineCount()) {
        const TVezaRenderer::Frame frame = LineFrame(y);
        const QPoint o = LineOrigin(y);
        // left == -1 means no given rectangle, so the row's band is used. The given right and
        // bottom are exclusive.
        const QRect clip =
            left == -1 ? frame.band
                       : QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).translated(-o);
        const int n = std::min(length, VisLen(y) - x);
        if (n > 0) {
            FCanvas->save();
            // The painter is set to the line's origin, replacing any transform it had.
            FCanvas->setTransform(QTransform::fromTranslate(o.x(), o.y()));
            FRenderer.PaintRun(*FCanvas, y, x, n, text, back, underline, bold, italic, clip, frame);
            FCanvas->setClipRect(clip);
            FRenderer.PaintMarks(*FCanvas, y, x, x + n, FCREOFcolor);
            FCanvas->restore();
        }
        // n is negative when x lies past the line's end, so nothing is taken from the length.
        length -= std::max(0, n);
        ++y;
        x = 0;
    }
}

// ---- Property setters that lay out again ------------------------------------------------------

void TDEVeza::SetTopMargin(int v)
{
    FTopMargin = std::clamp(v, 0, 30);
    Repaint();
}

void TDEVeza::SetLeftMargin(int v)
{
    FLeftMargin = std::clamp(v, 0, 30);
    // The left margin is part of the gutter's width, so the gutter is measured again.
    UpdateGutter();
    Repaint();
}

void TDEVeza::SetColor(const QColor& c)
{
    FColor = c;
    Repaint();
}

void TDEVeza::SetShowRuler(bool on)
{
    FShowRuler = on;
    Repaint();
}

void TDEVeza::SetShowRulerCur(bool on)
{
    FShowRulerCur = on;
    Repaint();
}

void TDEVeza::SetRulerHeight(int v)
{
    FRulerHeight = std::max(0, v);
    Repaint();
}

void TDEVeza::SetShowLineNumber(bool on)
{
    FShowLineNumber = on;
    UpdateGutter();
    Repaint();
}

void TDEVeza::SetLineNoColumn(int v)
{
    FLineNoColumn = std::clamp(v, 1, 5);
    UpdateGutter();
    Repaint();
}

void TDEVeza::SetTabCount(int v)
{
    // The tab width changes where characters stand, so lines are laid out again.
    FLayout.SetTabCount(v);
    RefreshLine();
}

void TDEVeza::SetLineSpace(int v)
{
    FLineSpace = std::clamp(v, 0, 100);
    // The line space changes the row height, which every row position depends on.
    MeasureFont();
    Repaint();
}

void TDEVeza::SetLineSpaceUnit(TLineSizeUnit u)
{
    FLineSpaceUnit = u;
    MeasureFont();
    Repaint();
}

void TDEVeza::SetVertScrollLimit(int v)
{
    FVertScrollLimit = std::clamp(v, 0, 50);
    Repaint();
}

void TDEVeza::SetHorzScrollBar(bool on)
{
    FHorzScrollBar = on;
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TDEVeza::SetVertScrollBar(bool on)
{
    FVertScrollBar = on;
    setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

} // namespace velv
