// Layout, scrolling, painting and search of TDEVeza.

#include "textview/DEVeza.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <cmath>

namespace velv {

namespace {

// Nearest integer, ties to even, as every rounding of the layout.
int RoundEven(double v)
{
    return int(std::nearbyint(v));
}

QColor Complement(const QColor& c)
{
    return QColor::fromRgb(c.rgb() ^ 0xFFFFFF);
}

qsizetype FindAnyOf(const QString& text, qsizetype from, QStringView chars)
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i < text.size(); ++i)
        if (chars.contains(text[i])) return i;
    return -1;
}

} // namespace

// ---- Metrics and areas ------------------------------------------------------------------------

void TDEVeza::MeasureFont()
{
    FLayout.Measure(font(), FLineSpace, FLineSpaceUnit);
    UpdateGutter();
}

int TDEVeza::TextTop() const
{
    int top = RoundEven(std::clamp(FTopMargin, 0, 30) * dpiy);
    if (FShowRuler || FShowRulerCur) top = std::max(top, RoundEven(4 * dpiy) + FRulerHeight);
    return top;
}

int TDEVeza::TextLeft() const
{
    return RoundEven(std::clamp(FLeftMargin, 0, 30) * dpix) + FLineNoWidth;
}

int TDEVeza::TextWidth() const
{
    return std::max(0, viewport()->width() - TextLeft());
}

int TDEVeza::TextHeight() const
{
    return std::max(0, viewport()->height() - TextTop());
}

int TDEVeza::VisibleLines() const
{
    return std::max(1, TextHeight() / std::max(1, FLayout.AFontsizeY));
}

int TDEVeza::SCYofs() const
{
    return RoundEven(std::clamp(FVertScrollLimit, 0, 50) * VisibleLines() / 100.0) + 1;
}

int TDEVeza::iVscrollMax() const
{
    return std::max(0, LineCount() + SCYofs() - VisibleLines() - 1);
}

int TDEVeza::SCxofs() const
{
    return std::max(1, (TextWidth() + 4) / 5);
}

int TDEVeza::xlimit() const
{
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
        const int start =
            std::min(100, std::clamp(FLineNoColumn, 1, 5) * digit) + RoundEven(7 * dpix);
        const int needed = int(QString::number(LineCount()).size()) * digit +
                           RoundEven(std::clamp(FLeftMargin, 0, 30) * dpix) + 7;
        int width = start;
        while (width < needed)
            width += 10;
        FLineNoWidth = width;
    }
    if (old != FLineNoWidth) FFullRepaint = true;
}

int TDEVeza::FitCount(const QString& piece) const
{
    int w = FLayout.FontSizeX * FColumn;
    if (FAutoWrap) {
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
    FDoc.Rewrap();
    NtoWcurpos(cx, cy, FCurposX, FCurposY);
    NtoWcurpos(gx, gy, FGCurposX, FGCurposy);
    const Pos c = ClampPos({FCurposX, FCurposY});
    FCurposX = c.x;
    FCurposY = c.y;
    if (Fselflug) {
        FEcurposx = FCurposX;
        FEcurposy = FCurposY;
    }
    CLLeftOfs = 0;
    SetTopLine(CLTopOfs);
    UpdateGutter();
    Repaint();
}

void TDEVeza::SetColumn(int v)
{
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
    FInOwnScroll = true;
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, iVscrollMax());
    v->setPageStep(VisibleLines());
    v->setSingleStep(1);
    v->setValue(CLTopOfs);
    v->setEnabled(LineCount() + SCYofs() > VisibleLines());
    QScrollBar* h = horizontalScrollBar();
    const int widest = std::max(FLayout.WidestSeen(), LinePixelWidth(FCurposY));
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
        top = std::max(0, line - (vis - int(0.8 * vis)));
        break;
    }
    if (LineCount() + scy <= vis) top = 0;
    SetTopLine(std::min(top, iVscrollMax()));
    const int cx = PixelWidth(FCurposY, FCurposX);
    const int screen = cx - CLLeftOfs;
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
    if (FFlushPending) return;
    FFlushPending = true;
    QMetaObject::invokeMethod(this, &TDEVeza::Flush, Qt::QueuedConnection);
}

// Everything the edits of one turn of the event loop left to do on screen: the scroll
// bars once, one blit for a small vertical scroll, and the rows that changed.
void TDEVeza::Flush()
{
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
            vp->scroll(0, -delta * FLayout.AFontsizeY, area);
            // The caret was blitted along with the text.
            const QPoint c = GetCurPostoPix(FCurposX, FCurposY);
            vp->update(QRect(c.x() - 1, c.y() - delta * FLayout.AFontsizeY, 4, FLayout.AFontsizeY));
            vp->update(QRect(c.x() - 1, c.y(), 4, FLayout.AFontsizeY));
        }
        if (FDirtyFirst >= 0) {
            const int first = std::max(FDirtyFirst, CLTopOfs);
            const int last = std::min(FDirtyLast, CLTopOfs + VisibleLines());
            if (first <= last)
                vp->update(QRect(0, TextTop() + (first - CLTopOfs) * FLayout.AFontsizeY,
                                 vp->width(), (last - first + 1) * FLayout.AFontsizeY));
        }
    }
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
        last = std::numeric_limits<int>::max() / 2;
    }
    RepaintLines(first, last);
}

void TDEVeza::DrawLine(int first, int last)
{
    if (first < 0) first = CLTopOfs;
    if (last < 0) last = CLTopOfs + VisibleLines();
    RepaintLines(first, last);
}

QRect TDEVeza::RowRect(int y) const
{
    return QRect(TextLeft() - 1, TextTop() + (y - CLTopOfs) * FLayout.AFontsizeY,
                 viewport()->width() - TextLeft() + 1, FLayout.AFontsizeY);
}

QPoint TDEVeza::GetCurPostoPix(int x, int y) const
{
    int px = TextLeft() + PixelWidth(y, x) - CLLeftOfs;
    int py = TextTop() + (y - CLTopOfs) * FLayout.AFontsizeY;
    if (px < TextLeft()) px = -5;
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
    if (FDoc.WordWrap() && FAutoWrap) RefreshWrap();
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
    FCanvas = &p;
    p.setFont(font());
    const QRect rect = event->rect();
    p.fillRect(rect, FColor);
    const int firstRow = std::max(0, (rect.top() - TextTop()) / FLayout.AFontsizeY);
    const int lastRow = std::max(0, (rect.bottom() - TextTop()) / FLayout.AFontsizeY);
    const int first = CLTopOfs + firstRow;
    const int last = std::min(LineCount() - 1, CLTopOfs + lastRow);
    for (int y = first; y <= last; ++y) {
        p.save();
        p.setClipRect(QRect(TextLeft() - 1, TextTop(), viewport()->width(), viewport()->height()));
        PaintLine(p, y);
        p.restore();
    }
    if (FShowLineNumber) PaintGutter(p, rect);
    if ((FShowRuler || FShowRulerCur || OnUserAroundDraw) && rect.top() < TextTop()) PaintRuler(p);
    if (FShowUnderLine && !Selmode() && !FMouseDown && FCurposY >= first && FCurposY <= last) {
        const int uy = TextTop() + (FCurposY - CLTopOfs) * FLayout.AFontsizeY + FLayout.FontSizeY;
        p.setPen(FUlineColor);
        p.drawLine(TextLeft(), uy, viewport()->width(), uy);
        if (OnUserClientDraw)
            OnUserClientDraw(this, TextLeft(), TextTop(), viewport()->width(),
                             TextTop() + TextHeight());
    }
    PaintCaret(p);
    PaintTouchMarkers(p, rect);
    PaintComposition(p);
    FCanvas = nullptr;
    if (OnPaint) OnPaint(this);
}

void TDEVeza::SelectionRangeOn(int y, int& x1, int& x2) const
{
    x1 = x2 = 0;
    const int len = VisLen(y);
    if (AllFselflug) {
        x2 = len + 1;
        return;
    }
    if (!Fselflug) return;
    if (FBoxSelmode) {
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

void TDEVeza::PaintLine(QPainter& p, int y)
{
    const int len = VisLen(y);
    LinePixelWidth(y); // the scroll range follows the widest line painted
    int s1 = 0;
    int s2 = 0;
    SelectionRangeOn(y, s1, s2);
    if (s2 <= s1) {
        PaintSegment(p, y, 0, len, false);
    } else {
        if (s1 > 0) PaintSegment(p, y, 0, s1, false);
        PaintSegment(p, y, s1, std::min(s2, len), true);
        if (s2 < len) PaintSegment(p, y, s2, len, false);
    }
    PaintLineEnd(p, y, s2 > len && s1 <= len);
    if (FHitFocusColour.isValid() && y == FSearchParam.cselposy)
        PaintRun(p, y, FSearchParam.cselposx, FSearchParam.csellength, Complement(FHitFocusColour),
                 FHitFocusColour, false, false, false, RowRect(y));
    PaintMarkedRuns(p, y);
}

void TDEVeza::PaintSegment(QPainter& p, int y, int x1, int x2, bool selected)
{
    const QRect band = RowRect(y);
    const int left = TextLeft() - CLLeftOfs;
    if (selected) {
        PaintRun(p, y, x1, x2 - x1, Complement(FFontColor), FSelColor, false, false, false, band);
        PaintMarks(p, y, x1, x2, Complement(FCREOFcolor));
        return;
    }
    const QColor colour = IsQuoteLine(y) ? FQuotMarkColor : FFontColor;
    PaintRun(p, y, x1, x2 - x1, colour, QColor(), false, false, false, band);
    QRect area = band;
    if (x1 > 0 || x2 < VisLen(y)) {
        area.setLeft(std::max(band.left(), left + PixelWidth(y, x1)));
        if (x2 < VisLen(y)) area.setRight(left + PixelWidth(y, x2) - 1);
    }
    if (OnUserClientTextDraw) {
        p.save();
        OnUserClientTextDraw(this, y, y, area.left(), area.top(), area.right() + 1,
                             area.bottom() + 1);
        p.restore();
        // The default state for whatever draws next.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(FCREOFcolor, 1, Qt::SolidLine));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setFont(font());
    }
    if (FColorPrintF) {
        for (const Run& run : LinkRuns(y)) {
            const int a = std::max(run.start, x1);
            const int b = std::min(run.start + run.length, x2);
            if (a < b)
                // On the background again, so the text is not drawn twice over itself.
                PaintRun(p, y, a, b - a, FURLColor, FColor, run.underline, false, false, area);
        }
    }
    PaintMarks(p, y, x1, x2, FCREOFcolor);
}

void TDEVeza::PaintRun(QPainter& p, int y, int start, int length, const QColor& text,
                       const QColor& back, bool underline, bool bold, bool italic,
                       const QRect& clip)
{
    LineLayout& layout = Layout(y);
    const int len = int(layout.map.size()) - 1;
    start = std::clamp(start, 0, len);
    const int end = std::clamp(start + std::max(0, length), start, len);
    if (end <= start) return;
    const int left = TextLeft() - CLLeftOfs;
    const int x0 = left + PrefixWidth(layout, start);
    const int x1 = left + PrefixWidth(layout, end);
    const int top = TextTop() + (y - CLTopOfs) * FLayout.AFontsizeY;
    QRect r(x0, top, x1 - x0, FLayout.AFontsizeY);
    r &= clip;
    r &= QRect(TextLeft(), TextTop(), viewport()->width(), viewport()->height());
    if (r.isEmpty()) return;
    p.save();
    p.setClipRect(r);
    if (back.isValid()) p.fillRect(r, back);
    p.setPen(text);
    const int from = layout.map[start];
    const int count = layout.map[end] - from;
    if (bold || italic) {
        QFont f = font();
        f.setUnderline(underline);
        f.setBold(bold);
        f.setItalic(italic);
        p.setFont(f);
        p.drawText(QPoint(x0, top + FLayout.FontAscent), layout.expanded.mid(from, count));
    } else {
        // The glyphs shaped for the layout, placed where the layout put them.
        const QTextLine line = layout.text->lineAt(0);
        const QPointF origin(left, top + FLayout.FontAscent - line.ascent());
        for (const QGlyphRun& run : layout.text->glyphRuns(from, count))
            p.drawGlyphRun(origin, run);
        if (underline) {
            const QFontMetrics fm(font());
            const int uy = top + FLayout.FontAscent + std::max(1, fm.underlinePos());
            p.fillRect(QRect(x0, uy, x1 - x0, std::max(1, fm.lineWidth())), text);
        }
    }
    p.restore();
}

void TDEVeza::PaintMarks(QPainter& p, int y, int x1, int x2, const QColor& colour)
{
    if (!FShowDblSpace && !FShowSglSpace && !FShowTAB) return;
    LineLayout& layout = Layout(y);
    const QStringView vis = VisibleText(layout.item);
    const int left = TextLeft() - CLLeftOfs;
    const int top = TextTop() + (y - CLTopOfs) * FLayout.AFontsizeY;
    QPen dotted(colour);
    dotted.setDashPattern({1, 1});
    for (int i = std::max(0, x1); i < std::min<int>(x2, int(vis.size())); ++i) {
        const QChar c = vis[i];
        const bool space = (c == QChar(0x3000) && FShowDblSpace) || (c == u' ' && FShowSglSpace);
        const bool tab = c == u'\t' && FShowTAB;
        if (!space && !tab) continue; // measure only where a mark goes
        const int px = left + PrefixWidth(layout, i);
        const int w = PrefixWidth(layout, i + 1) - PrefixWidth(layout, i);
        if (space) {
            p.setPen(dotted);
            p.drawRect(px + 2, top + 2, w - 5, FLayout.FontSizeY - 5);
        } else {
            p.setPen(colour);
            const int mid = top + FLayout.FontSizeY / 2;
            const int end = px + FLayout.Sglspcw;
            p.drawLine(px, mid, end, mid);
            p.drawLine(end, mid, end - 3, mid - 3);
            p.drawLine(end, mid, end - 3, mid + 3);
        }
    }
}

void TDEVeza::PaintLineEnd(QPainter& p, int y, bool selected)
{
    const QString item = Item(y);
    const int x = TextLeft() - CLLeftOfs + PixelWidth(y, VisLen(y));
    const int top = TextTop() + (y - CLTopOfs) * FLayout.AFontsizeY;
    if (HasEndMark(item)) {
        if (!FShowEOF) return;
        p.setPen(FCREOFcolor);
        p.drawText(QPoint(x, top + FLayout.FontAscent), QStringLiteral("[EOF]"));
        return;
    }
    if (!HasBreakMark(item)) return;
    QColor colour = FCREOFcolor;
    if (selected) {
        p.fillRect(QRect(x, top, 8, FLayout.AFontsizeY), FSelColor);
        colour = Complement(FCREOFcolor);
    }
    if (!FShowCR) return;
    const int sx = RoundEven(4 * dpix);
    const int ex = RoundEven(8 * dpix);
    const int sy = RoundEven(4 * dpiy);
    p.setPen(colour);
    p.drawLine(x + sx, top + FLayout.kaigyotop, x + sx, top + FLayout.kaigyoHeight);
    p.drawLine(x + sx, top + FLayout.kaigyoHeight, x, top + FLayout.kaigyoHeight - sy);
    p.drawLine(x + sx, top + FLayout.kaigyoHeight, x + ex, top + FLayout.kaigyoHeight - sy);
}

void TDEVeza::PaintGutter(QPainter& p, const QRect& rect)
{
    const int right = TextLeft() - 7;
    p.fillRect(QRect(0, TextTop(), TextLeft() - 1, viewport()->height()), FColor);
    p.setPen(FCREOFcolor);
    const int firstRow = std::max(0, (rect.top() - TextTop()) / FLayout.AFontsizeY);
    for (int row = firstRow; row <= VisibleLines(); ++row) {
        const int y = CLTopOfs + row;
        if (y >= LineCount()) break;
        const QString n = QString::number(y + 1);
        const int w = QFontMetrics(font()).horizontalAdvance(n);
        p.drawText(QPoint(right - w, TextTop() + row * FLayout.AFontsizeY + FLayout.FontAscent), n);
    }
    p.drawLine(TextLeft() - 4, TextTop(), TextLeft() - 4, viewport()->height());
}

void TDEVeza::PaintRuler(QPainter& p)
{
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
    if (c.x() < 0 || c.y() < 0) return;
    p.fillRect(QRect(c.x(), c.y(), 2, FLayout.FontSizeY), FFontColor);
}

bool TDEVeza::IsQuoteLine(int y) const
{
    if (!FColorPrintF || FQuotMarkStr.isEmpty()) return false;
    const QString first = Item(GetWrapTopIndex(y));
    if (first.isEmpty() || first.at(0) == u'\r' || first.at(0) == kEndMark) return false;
    const qsizetype n = first.at(0).isHighSurrogate() && first.size() > 1 ? 2 : 1;
    return FQuotMarkStr.contains(first.left(n));
}

// Links, "tag:" items and HTML tags of line y, found by scanning its paragraph from the
// paragraph's first display line, so that a run cut by word wrap keeps its colour.
QList<TDEVeza::Run> TDEVeza::LinkItems(const QString& text, bool html)
{
    QString lower = text;
    for (QChar& c : lower)
        if (c.unicode() < 0x80) c = c.toLower();
    QList<Run> runs;
    const auto add = [&](qsizetype a, qsizetype b, bool underline) {
        runs.append({int(a), int(b - a), underline});
    };
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QStringView at = QStringView(lower).sliced(i);
        if (at.startsWith(u"http://") || at.startsWith(u"https:/") || at.startsWith(u"mailto:") ||
            at.startsWith(u"mail:")) {
            qsizetype stop = FindAnyOf(lower, i + 5, u" }<>`\\\t");
            if (stop < 0) stop = lower.size();
            add(i, stop, true);
            i = stop - 1;
        } else if (at.startsWith(u"tag:")) {
            qsizetype stop = lower.indexOf(u'.', i + 4);
            stop = stop < 0 ? -1 : FindAnyOf(lower, stop, u":\t/*?\"<>|");
            if (stop < 0) stop = lower.size();
            add(i, stop, true);
            i = stop - 1;
        } else if (html && lower[i] == u'<') {
            qsizetype stop = lower.indexOf(u'>', i);
            stop = stop < 0 ? lower.size() : stop + 1;
            add(i, stop, false);
            i = stop - 1;
        } else if (html && lower[i] == u'>') {
            add(i, i + 1, false);
        }
    }
    return runs;
}

QList<TDEVeza::Run> TDEVeza::LinkRuns(int y) const
{
    const int top = GetWrapTopIndex(y);
    const int end = std::min(GetWrapendIndex(y), y + 1);
    QString text;
    int lineStart = 0;
    for (int k = top; k <= end; ++k) {
        if (k == y) lineStart = int(text.size());
        text += VisibleText(Item(k));
    }
    const int lineEnd = lineStart + VisLen(y);
    QList<Run> runs;
    for (const Run& item : LinkItems(text, FShowHTMLTagColor)) {
        const int s = std::max(item.start, lineStart);
        const int e = std::min(item.start + item.length, lineEnd);
        if (s < e) runs.append({s - lineStart, e - s, item.underline});
    }
    return runs;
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
    if (!FCanvas || AllFselflug) return;
    if (y < CLTopOfs || y > CLTopOfs + VisibleLines() || y >= LineCount()) return;
    while (length > 0 && y < LineCount()) {
        const QRect clip =
            left == -1 ? RowRect(y) : QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
        const int n = std::min(length, VisLen(y) - x);
        if (n > 0) {
            PaintRun(*FCanvas, y, x, n, text, back, underline, bold, italic, clip);
            FCanvas->save();
            FCanvas->setClipRect(clip);
            PaintMarks(*FCanvas, y, x, x + n, FCREOFcolor);
            FCanvas->restore();
        }
        length -= std::max(0, n);
        ++y;
        x = 0;
    }
}

// ---- Search -----------------------------------------------------------------------------------

void TDEVeza::EraseHitFocus()
{
    if (!FHitFocusColour.isValid()) return;
    FHitFocusColour = QColor();
    RepaintLines(FSearchParam.cselposy, FSearchParam.cselposy);
}

void TDEVeza::SetFindHitFocus(const QColor& colour)
{
    if (FSearchParam.cselposy < 0) return;
    FHitFocusColour = colour;
    RepaintLines(FSearchParam.cselposy, FSearchParam.cselposy);
}

// The host may set or drop OnFind at any time; the document sees the one of this search.
void TDEVeza::SyncMatcher()
{
    if (!OnFind) {
        FDoc.SetMatcher(nullptr);
        return;
    }
    FDoc.SetMatcher([this](const QString& str, const QString& findchr, int index, int& x,
                           int& len) { OnFind(this, str, findchr, index, x, len); });
}

void TDEVeza::FindInit(const QString& text)
{
    EraseHitFocus();
    FSearchParam = TSearchParam();
    FSearchParam.findchr = text;
    FSearchParam.Endposy = LineCount() - 1;
    FSearchParam.ChangeFindSt = true;
}

void TDEVeza::FoundHit(int x, int y, int len)
{
    if (Selmode()) ResetSel();
    const int oldY = FCurposY;
    SetCaretInternal({x, y});
    RepaintLines(oldY, oldY);
    RepaintLines(y, y);
    ScrollToCaret(crSetTop);
    FSearchParam.cselposx = x;
    FSearchParam.cselposy = y;
    FSearchParam.csellength = len;
    FSearchParam.hitC += 1;
    FSearchParam.ChangeFindSt = false;
    FSearchParam.nonSearchF = false;
    if (OnMoveCaret) OnMoveCaret(this);
    if (OnFindHit) OnFindHit(this, FSearchParam.findchr, x, y, len, FSearchParam.hitC);
}

void TDEVeza::FindDown()
{
    SyncMatcher();
    EraseHitFocus();
    TSearchParam& sp = FSearchParam;
    Pos start{FCurposX, FCurposY};
    if (!sp.ChangeFindSt && sp.nonSearchF) {
        start = {0, 0};
        sp.hitC = 0;
    } else if (!sp.ChangeFindSt && sp.cselposy >= 0) {
        start = Advance({sp.cselposx, sp.cselposy}, std::max(1, sp.csellength));
    }
    if (Selmode()) ResetSel();
    Pos hit;
    int len = 0;
    if (FDoc.FindForward(start, hit, len)) {
        FoundHit(hit.x, hit.y, len);
        sp.DownFind = true;
        return;
    }
    sp.nonSearchF = true;
    sp.ChangeFindSt = false;
    sp.DownFind = true;
    if (OnFindNoHit) OnFindNoHit(this, sp.findchr);
}

void TDEVeza::FindUP()
{
    SyncMatcher();
    EraseHitFocus();
    TSearchParam& sp = FSearchParam;
    Pos start{FCurposX, FCurposY};
    if (!sp.ChangeFindSt && sp.nonSearchF) {
        start = {int(Item(LineCount() - 1).size()), LineCount() - 1};
        sp.hitC = 0;
    } else if (!sp.ChangeFindSt && sp.cselposy >= 0) {
        start = {sp.cselposx, sp.cselposy};
    }
    if (Selmode()) ResetSel();
    Pos hit;
    int len = 0;
    if (FDoc.FindBackward(start, hit, len)) {
        FoundHit(hit.x, hit.y, len);
        sp.DownFind = false;
        return;
    }
    sp.nonSearchF = true;
    sp.ChangeFindSt = false;
    sp.DownFind = false;
    if (OnFindNoHit) OnFindNoHit(this, sp.findchr);
}

void TDEVeza::FindStart()
{
    FSearchParam.ChangeFindSt = false;
    FSearchParam.nonSearchF = true;
    FindDown();
}

void TDEVeza::FindChange(const QString& text, const QString& replacement, bool whole, bool confirm,
                         bool fromTop)
{
    FindInit(text);
    SyncMatcher();
    TSearchParam& sp = FSearchParam;
    sp.ChangeStr = replacement;
    sp.kakuninF = confirm;
    sp.AbortF = false;
    Pos pos{FCurposX, FCurposY};
    Pos end{VisLen(LineCount() - 1), LineCount() - 1};
    if (whole || !Selmode()) {
        if (fromTop || !whole) pos = {0, 0};
        if (!whole && !fromTop) pos = {FCurposX, FCurposY};
    } else {
        pos = SelStart();
        end = SelEnd();
    }
    ResetSel();
    const QString insert = CleanInsertText(replacement);
    int count = 0;
    while (pos.y < LineCount() && !(end < pos)) {
        int hx = 0;
        int hl = 0;
        const int limit = pos.y == end.y ? end.x : -1;
        if (!FDoc.SearchLine(pos.y, pos.x, limit, false, hx, hl)) {
            if (pos.y >= end.y) break;
            pos = {0, pos.y + 1};
            continue;
        }
        bool change = true;
        if (sp.kakuninF && OnFindChange)
            OnFindChange(this, text, replacement, hx, pos.y, hl, count, change, sp.kakuninF,
                         sp.AbortF);
        if (sp.AbortF) break;
        if (!change) {
            pos = {hx + 1, pos.y};
            continue;
        }
        const int before = LineCount();
        const Pos at{hx, pos.y};
        const EditResult r = ReplaceRange(at, Advance(at, hl), insert);
        EditSave(uaDelete, r.removed, at.y, at.x);
        EditSave(uaInsert, insert, at.y, at.x);
        ++count;
        end.y += LineCount() - before;
        if (end.y == r.end.y && at.y == end.y) end.x += int(insert.size()) - hl;
        pos = r.end;
        SetCaretInternal(pos);
    }
    Repaint();
    if (count > 0) NotifyChange();
    if (OnFindChangeEnd) OnFindChangeEnd(this, text, replacement, count);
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
    FLayout.SetTabCount(v);
    RefreshLine();
}

void TDEVeza::SetLineSpace(int v)
{
    FLineSpace = std::clamp(v, 0, 100);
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
