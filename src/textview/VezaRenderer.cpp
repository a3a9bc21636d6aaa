// Painting of one display line: its runs, selection, links, marks and line end.

#include "textview/VezaRenderer.h"

#include "platform/ScreenScale.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace velv {

namespace {

// Skips ahead to the first index at or after `from` (a negative `from` counts as 0) whose
// character is one of `chars`. Gives -1 when there is none.
qsizetype FindAnyOf(const QString& text, qsizetype from, QStringView chars)
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i < text.size(); ++i)
        if (chars.contains(text[i])) return i;
    return -1;
}

} // namespace

void TVezaRenderer::PaintLine(QPainter& p, int y, int s1, int s2, const Frame& frame,
                              const UserDraw& userDraw) const
{
    const int len = FDoc.VisLen(y);
    // s2 <= s1 means nothing on the line is selected. Otherwise the line becomes up to three
    // segments. With len 10, s1 3 and s2 12, it paints [0,3) plain, then [3,10) selected, and the
    // line end selected.
    if (s2 <= s1) {
        PaintSegment(p, y, 0, len, false, frame, userDraw);
    } else {
        if (s1 > 0) PaintSegment(p, y, 0, s1, false, frame, userDraw);
        PaintSegment(p, y, s1, std::min(s2, len), true, frame, userDraw);
        if (s2 < len) PaintSegment(p, y, s2, len, false, frame, userDraw);
    }
    PaintLineEnd(p, y, s2 > len && s1 <= len);
}

void TVezaRenderer::PaintSegment(QPainter& p, int y, int x1, int x2, bool selected,
                                 const Frame& frame, const UserDraw& userDraw) const
{
    const QRect& band = frame.band;
    // A selected segment is drawn as complemented text on the selection colour, with complemented
    // marks. It gets no quote colour, links or host drawing.
    if (selected) {
        PaintRun(p, y, x1, x2 - x1, Complement(FStyle.Text), FStyle.Selection, false, false, false,
                 band, frame);
        PaintMarks(p, y, x1, x2, Complement(FStyle.Mark));
        return;
    }
    const QColor colour = IsQuoteLine(y) ? FStyle.Quote : FStyle.Text;
    PaintRun(p, y, x1, x2 - x1, colour, QColor(), false, false, false, band, frame);
    // The area shrinks from the whole band to the segment's own pixels, so that host drawing and
    // link runs of one segment stay out of the others. The left edge is never before the band's
    // left.
    QRect area = band;
    if (x1 > 0 || x2 < FDoc.VisLen(y)) {
        area.setLeft(std::max(band.left(), FLayout.PixelWidth(y, x1)));
        if (x2 < FDoc.VisLen(y)) area.setRight(FLayout.PixelWidth(y, x2) - 1);
    }
    if (userDraw) {
        // save and restore keep whatever the host changes in the painter from leaking into the
        // rest of the line.
        p.save();
        userDraw(p, area);
        p.restore();
        // The default state for whatever draws next.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(FStyle.Mark, 1, Qt::SolidLine));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setFont(FLayout.Font());
    }
    if (FStyle.ColourItems) {
        for (const Run& run : LinkRuns(y)) {
            // Link runs are in line coordinates and are cut to this segment. A run that crosses a
            // selection boundary is coloured only on the plain side.
            const int a = std::max(run.start, x1);
            const int b = std::min(run.start + run.length, x2);
            if (a < b)
                // On the background again, so the text is not drawn twice over itself.
                PaintRun(p, y, a, b - a, FStyle.Url, FStyle.Back, run.underline, false, false, area,
                         frame);
        }
    }
    PaintMarks(p, y, x1, x2, FStyle.Mark);
}

void TVezaRenderer::PaintRun(QPainter& p, int y, int start, int length, const QColor& text,
                             const QColor& back, bool underline, bool bold, bool italic,
                             const QRect& clip, const Frame& frame) const
{
    TVezaLayout::LineLayout& layout = FLayout.Layout(y);
    // start and length count visible characters and are clamped to the line. PrefixWidth turns
    // them into pixels, and map turns them into expanded indices for the glyphs.
    const int len = int(layout.map.size()) - 1;
    start = std::clamp(start, 0, len);
    const int end = std::clamp(start + std::max(0, length), start, len);
    if (end <= start) return;
    const int x0 = FLayout.PrefixWidth(layout, start);
    const int x1 = FLayout.PrefixWidth(layout, end);
    const int ascent = FLayout.FontAscent;
    // The run covers its pixels over the full row height, cut to the clip and the visible area.
    // When nothing is left, nothing is painted.
    QRect r(x0, 0, x1 - x0, FLayout.AFontsizeY);
    r &= clip;
    r &= frame.visible;
    if (r.isEmpty()) return;
    p.save();
    p.setClipRect(r);
    if (back.isValid()) p.fillRect(r, back);
    p.setPen(text);
    const int from = layout.map[start];
    const int count = layout.map[end] - from;
    // Bold or italic text needs another font, so the expanded substring is drawn anew at the
    // baseline. Plain text reuses the glyphs already shaped.
    if (bold || italic) {
        QFont f = FLayout.Font();
        f.setUnderline(underline);
        f.setBold(bold);
        f.setItalic(italic);
        p.setFont(f);
        p.drawText(QPoint(x0, ascent), layout.expanded.mid(from, count));
    } else {
        // The glyphs shaped for the layout, placed where the layout put them.
        const QTextLine line = layout.text->lineAt(0);
        // The layout's line sits at y 0 with its baseline at line.ascent(). This origin moves that
        // baseline to FontAscent, where the other paths draw.
        const QPointF origin(0, ascent - line.ascent());
        for (const QGlyphRun& run : layout.text->glyphRuns(from, count))
            p.drawGlyphRun(origin, run);
        if (underline) {
            const QFontMetrics fm(FLayout.Font());
            // The underline lies at least 1 pixel below the baseline and is at least 1 pixel
            // thick, even when the font reports 0.
            const int uy = ascent + std::max(1, fm.underlinePos());
            p.fillRect(QRect(x0, uy, x1 - x0, std::max(1, fm.lineWidth())), text);
        }
    }
    p.restore();
}

void TVezaRenderer::PaintMarks(QPainter& p, int y, int x1, int x2, const QColor& colour) const
{
    // Returns before any layout lookup when no kind of mark is shown.
    if (!FStyle.ShowDblSpace && !FStyle.ShowSglSpace && !FStyle.ShowTAB) return;
    TVezaLayout::LineLayout& layout = FLayout.Layout(y);
    const QStringView vis = VisibleText(layout.item);
    QPen dotted(colour);
    dotted.setDashPattern({1, 1});
    // Only characters inside both the segment and the visible text are looked at.
    for (int i = std::max(0, x1); i < std::min<int>(x2, int(vis.size())); ++i) {
        const QChar c = vis[i];
        const bool space =
            (c == QChar(0x3000) && FStyle.ShowDblSpace) || (c == u' ' && FStyle.ShowSglSpace);
        const bool tab = c == u'\t' && FStyle.ShowTAB;
        if (!space && !tab) continue; // measure only where a mark goes
        const int px = FLayout.PrefixWidth(layout, i);
        const int w = FLayout.PrefixWidth(layout, i + 1) - px;
        if (space) {
            p.setPen(dotted);
            // A dotted box inset by 2 pixels: a 16-pixel space with FontSizeY 16 gets
            // drawRect(px+2, 2, 11, 11).
            p.drawRect(px + 2, 2, w - 5, FLayout.FontSizeY - 5);
        } else {
            p.setPen(colour);
            // A tab is drawn as a horizontal arrow at half the font height, one single-space width
            // long. The head is two 3-pixel strokes back from its tip, whatever the tab's expanded
            // width.
            const int mid = FLayout.FontSizeY / 2;
            const int end = px + FLayout.Sglspcw;
            p.drawLine(px, mid, end, mid);
            p.drawLine(end, mid, end - 3, mid - 3);
            p.drawLine(end, mid, end - 3, mid + 3);
        }
    }
}

void TVezaRenderer::PaintLineEnd(QPainter& p, int y, bool selected) const
{
    // The mark goes right after the last visible character. Text that ends the document gets the
    // end label and never a line-break mark.
    const QString item = FDoc.Item(y);
    const int x = FLayout.PixelWidth(y, FDoc.VisLen(y));
    if (HasEndMark(item)) {
        if (!FStyle.ShowEOF) return;
        p.setPen(FStyle.Mark);
        p.drawText(QPoint(x, FLayout.FontAscent), QStringLiteral("[EOF]"));
        return;
    }
    if (!HasBreakMark(item)) return;
    QColor colour = FStyle.Mark;
    if (selected) {
        // The selected line end is filled 8 pixels wide even when ShowCR hides the arrow itself.
        p.fillRect(QRect(x, 0, 8, FLayout.AFontsizeY), FStyle.Selection);
        colour = Complement(FStyle.Mark);
    }
    if (!FStyle.ShowCR) return;
    // The arrow's sizes scale with the screen's dots per inch. It is a vertical stroke at x+sx
    // from kaigyotop down to kaigyoHeight, with two strokes rising sy from its foot, to the left
    // to x and to the right to x+ex.
    const int sx = ToScreenPixels(4, FStyle.dpix);
    const int ex = ToScreenPixels(8, FStyle.dpix);
    const int sy = ToScreenPixels(4, FStyle.dpiy);
    const int top = FLayout.kaigyotop;
    const int bottom = FLayout.kaigyoHeight;
    p.setPen(colour);
    p.drawLine(x + sx, top, x + sx, bottom);
    p.drawLine(x + sx, bottom, x, bottom - sy);
    p.drawLine(x + sx, bottom, x + ex, bottom - sy);
}

bool TVezaRenderer::IsQuoteLine(int y) const
{
    if (!FStyle.ColourItems || FStyle.QuoteMarks.isEmpty()) return false;
    // The paragraph's first display line decides, so wrapped continuation lines keep the quote
    // colour.
    const QString first = FDoc.Item(FDoc.GetWrapTopIndex(y));
    // An empty line, a bare line break or the end mark is never a quote line.
    if (first.isEmpty() || first.at(0) == u'\r' || first.at(0) == kEndMark) return false;
    // The first character, or the first surrogate pair, must occur in QuoteMarks. Any character of
    // that string counts: with ">|", a line starting with '|' is a quote line.
    const qsizetype n = first.at(0).isHighSurrogate() && first.size() > 1 ? 2 : 1;
    return FStyle.QuoteMarks.contains(first.left(n));
}

// Links, "tag:" items and HTML tags of line y, found by scanning its paragraph from the
// paragraph's first display line, so that a run cut by word wrap keeps its colour.
QList<TVezaRenderer::Run> TVezaRenderer::LinkItems(const QString& text, bool html)
{
    // Only ASCII letters are lowered, one QChar for one QChar, so the prefixes match in any case
    // and run positions stay valid in the original text.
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
            // A link runs to the first space, brace, angle bracket, backtick, backslash or tab, or
            // else to the end. i becomes stop - 1, so the scan resumes after the run.
            qsizetype stop = FindAnyOf(lower, i + 5, u" }<>`\\\t");
            if (stop < 0) stop = lower.size();
            add(i, stop, true);
            i = stop - 1;
        } else if (at.startsWith(u"tag:")) {
            // A "tag:" item runs through its first '.' after the prefix and then on to the next of
            // the listed characters. Without a '.' it takes the rest of the text.
            qsizetype stop = lower.indexOf(u'.', i + 4);
            stop = stop < 0 ? -1 : FindAnyOf(lower, stop, u":\t/*?\"<>|");
            if (stop < 0) stop = lower.size();
            add(i, stop, true);
            i = stop - 1;
        } else if (html && lower[i] == u'<') {
            // A tag runs from '<' through the next '>', or to the end when there is none. A lone
            // '>' gets a one-character run, and neither kind is underlined.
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

QList<TVezaRenderer::Run> TVezaRenderer::LinkRuns(int y) const
{
    const int top = FDoc.GetWrapTopIndex(y);
    // The text spans the paragraph from its first display line through y + 1 at most. A link that
    // starts above y keeps its colour, and one that goes on into the next line ends where it
    // really ends.
    const int end = std::min(FDoc.GetWrapendIndex(y), y + 1);
    QString text;
    int lineStart = 0;
    for (int k = top; k <= end; ++k) {
        if (k == y) lineStart = int(text.size());
        text += VisibleText(FDoc.Item(k));
    }
    const int lineEnd = lineStart + FDoc.VisLen(y);
    QList<Run> runs;
    for (const Run& item : LinkItems(text, FStyle.HtmlTags)) {
        const int s = std::max(item.start, lineStart);
        const int e = std::min(item.start + item.length, lineEnd);
        if (s < e) runs.append({s - lineStart, e - s, item.underline});
    }
    return runs;
}

} // namespace velv
