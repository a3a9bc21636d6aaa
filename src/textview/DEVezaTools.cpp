// Line, tab, word and store utilities of TDEVeza, and colouring asked for outside painting.

#include "textview/DEVeza.h"

#include <QFile>
#include <QPainter>

namespace velv {

namespace {

bool IsBlank(QChar c, bool fullWidth)
{
    // U+3000 counts as blank only when fullWidth is set.
    return c == u' ' || c == u'\t' || (fullWidth && c == QChar(0x3000));
}

QString TrimStart(const QString& s, bool fullWidth)
{
    qsizetype i = 0;
    while (i < s.size() && IsBlank(s[i], fullWidth))
        ++i;
    return s.mid(i);
}

QString TrimEnd(const QString& s, bool fullWidth)
{
    qsizetype n = s.size();
    while (n > 0 && IsBlank(s[n - 1], fullWidth))
        --n;
    return s.left(n);
}

} // namespace

// ---- Deleting around the caret --------------------------------------------------------------

void TDEVeza::DeleteRange(Pos a, Pos b)
{
    // An empty or reversed range does nothing.
    if (!(a < b)) return;
    ResetSel();
    const EditResult r = ReplaceRange(a, b, QString());
    EditSave(uaDelete, r.removed, a.y, a.x);
    SetCaretInternal(a);
    ScrollToCaret(crNormal);
    Repaint();
    NotifyChange();
}

void TDEVeza::LineDelTop()
{
    // With a selection only ClearSelection is called, and the caret's line is left alone.
    if (Selmode()) {
        ClearSelection();
        return;
    }
    const Pos caret = ClampPos({FCurposX, FCurposY});
    // Deletes from the start of the paragraph's first wrapped row, not just the caret's row.
    DeleteRange({0, GetWrapTopIndex(caret.y)}, caret);
}

void TDEVeza::LineDelEnd()
{
    if (Selmode()) {
        ClearSelection();
        return;
    }
    const Pos caret = ClampPos({FCurposX, FCurposY});
    // Deletes to the end of the paragraph's last wrapped row.
    const int end = GetWrapendIndex(caret.y);
    DeleteRange(caret, {VisLen(end), end});
}

// ---- Paragraph rewriting --------------------------------------------------------------------

void TDEVeza::ReplaceParagraphs(int& first, int& last,
                                const std::function<QString(const QString&)>& change)
{
    // first and last are widened to whole paragraphs and written back by reference.
    first = GetWrapTopIndex(first);
    last = GetWrapendIndex(std::max(first, last));
    QString text;
    for (int k = first; k <= last;) {
        const int end = GetWrapendIndex(k);
        // change receives the joined paragraph; CRLF is added back only when its last row has a
        // break mark, so a final paragraph without one stays unterminated.
        text += change(GetNonWrapStr(k));
        if (HasBreakMark(Item(end))) text += u"\r\n";
        k = end + 1;
    }
    PrintText2(text, first, last);
    // The rewritten paragraphs were put back whole: cut them to the wrap width again.
    if (FDoc.WordWrap()) {
        RefreshWrap();
        Repaint();
    }
}

void TDEVeza::JUTrim(int& first, int& last, bool fullWidth)
{
    ReplaceParagraphs(first, last, [fullWidth](const QString& s) {
        return TrimEnd(TrimStart(s, fullWidth), fullWidth);
    });
}

void TDEVeza::JUTrimLeft(int& first, int& last, bool fullWidth)
{
    ReplaceParagraphs(first, last,
                      [fullWidth](const QString& s) { return TrimStart(s, fullWidth); });
}

void TDEVeza::JUTrimRight(int& first, int& last, bool fullWidth)
{
    ReplaceParagraphs(first, last, [fullWidth](const QString& s) { return TrimEnd(s, fullWidth); });
}

void TDEVeza::MoveStr(int first, int last, TMoveState state, int column)
{
    ReplaceParagraphs(first, last, [&](const QString& s) -> QString {
        // Blanks including U+3000 are always trimmed first, so msLeft gives the trimmed text with
        // no padding.
        const QString text = TrimEnd(TrimStart(s, true), true);
        const int width = int(AnsiByteLength(text, text.size()));
        const int room = std::max(0, column - width);
        // Width is taken from AnsiByteLength: with column 40 and width 10, right gets 30 spaces
        // and centre 15.
        const int pad = state == msRight ? room : state == msCenter ? room / 2 : 0;
        return QString(pad, u' ') + text;
    });
}

void TDEVeza::TabtoSpace(int first, int last)
{
    ReplaceParagraphs(first, last, [this](const QString& s) { return TabtoSpc(s); });
}

void TDEVeza::TabtoSpace2()
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Without a selection the whole document is converted.
    if (!GetSelLine(x1, y1, x2, y2)) {
        y1 = 0;
        y2 = LineCount() - 1;
    }
    TabtoSpace(y1, y2);
}

QString TDEVeza::TabtoSpc(const QString& text) const
{
    return ExpandTabs(text);
}

QString TDEVeza::LineTabtoSpc(int index) const
{
    if (index < 0 || index >= LineCount()) return {};
    return ExpandTabs(VisibleText(Item(index)).toString());
}

int TDEVeza::GetTabCount(const QString& head) const
{
    const int t = std::clamp(TabCount(), 1, 8);
    // Tab size is clamped to 1..8, and the result is the columns to the next stop: with size 4, a
    // head of width 6 gives 2 and one of width 8 gives a full 4.
    return t - int(AnsiByteLength(head, head.size()) % t);
}

int TDEVeza::GetCurIndex(QString& text) const
{
    const Pos caret = ClampPos({FCurposX, FCurposY});
    // The returned count is the caret's column in the line with tabs expanded.
    text = ExpandTabs(VisibleText(Item(caret.y)).left(caret.x).toString());
    return int(text.size());
}

// ---- Words and items of a paragraph ---------------------------------------------------------

int TDEVeza::ParagraphOffset(int x, int y) const
{
    int offset = 0;
    // Rows 10 and 10 long before the caret row and x = 3 give offset 23.
    for (int k = GetWrapTopIndex(y); k < y; ++k)
        offset += VisLen(k);
    return offset + std::clamp(x, 0, VisLen(y));
}

TDEVeza::Pos TDEVeza::ParagraphPos(int top, qsizetype offset) const
{
    const int end = GetWrapendIndex(top);
    int k = top;
    // The inverse of ParagraphOffset: an offset on a row boundary maps to the next row's start, so
    // 10 with rows of 10 gives {0, top + 1}; on the last row it is clamped to the row length.
    while (k < end && offset >= VisLen(k)) {
        offset -= VisLen(k);
        ++k;
    }
    return {int(std::min<qsizetype>(offset, VisLen(k))), k};
}

QString TDEVeza::GetLimWord(int& x, int& y, const QString& delimiters) const
{
    if (y < 0 || y >= LineCount()) return {};
    // Space, pipe and tab always end a word, besides the given delimiters.
    const QString stops = delimiters + u" |\t";
    const QString text = GetNonWrapStr(y);
    const int top = GetWrapTopIndex(y);
    const int end = GetWrapendIndex(y);
    const qsizetype at = ParagraphOffset(x, y);
    qsizetype a = at;
    while (a > 0 && !stops.contains(text[a - 1]))
        --a;
    qsizetype b = at;
    while (b < text.size() && !stops.contains(text[b]))
        ++b;
    const QString word = text.mid(a, b - a);
    // Stops after the word are skipped, so x and y land on the next word, the next paragraph's
    // start, or the end of the last row, ready for the following call.
    while (b < text.size() && stops.contains(text[b]))
        ++b;
    if (b < text.size()) {
        const Pos p = ParagraphPos(top, b);
        x = p.x;
        y = p.y;
    } else if (end < LineCount() - 1) {
        x = 0;
        y = end + 1;
    } else {
        x = VisLen(end);
        y = end;
    }
    return word;
}

bool TDEVeza::TagSearch(int& x, int& y, bool TopOnlyF, QString& text) const
{
    text.clear();
    if (y < 0 || y >= LineCount()) {
        y = -1;
        return false;
    }
    const QString paragraph = GetNonWrapStr(y);
    const qsizetype at = ParagraphOffset(x, y);
    const QList<Run> items = TVezaRenderer::LinkItems(paragraph, false);
    // TopOnlyF takes the first link item, or the whole paragraph when there is none; otherwise the
    // item holding the offset is taken, the last one winning if several overlap.
    if (TopOnlyF) {
        text = items.isEmpty() ? paragraph : paragraph.mid(items[0].start, items[0].length);
    } else {
        for (const Run& item : items) {
            if (at >= item.start && at < item.start + item.length)
                text = paragraph.mid(item.start, item.length);
        }
    }
    const int end = GetWrapendIndex(y);
    x = 0;
    // y becomes -1 after the last paragraph, so a caller's loop can stop on it.
    y = end < LineCount() - 1 ? end + 1 : -1;
    return !text.isEmpty();
}

// ---- The store ------------------------------------------------------------------------------

void TDEVeza::axLinesDelete(int index)
{
    if (index < 0 || index >= LineCount()) return;
    FDoc.Lines().Delete(index);
    // The store is never left empty: an end-mark line is added back.
    if (FDoc.Lines().Count() == 0) FDoc.Lines().Add(QString(kEndMark));
    ReportLinesError();
}

void TDEVeza::axLinesClear()
{
    FDoc.Lines().Clear();
    FDoc.Lines().Add(QString(kEndMark));
    ReportLinesError();
}

void TDEVeza::axLinesAssign(const QStringList& list)
{
    FDoc.Lines().Clear();
    FDoc.Lines().AddStrings(list);
    if (FDoc.Lines().Count() == 0) FDoc.Lines().Add(QString(kEndMark));
    ReportLinesError();
}

void TDEVeza::axLinesAssign2(const TJUStrings& list)
{
    FDoc.Lines().Assign(list);
    if (FDoc.Lines().Count() == 0) FDoc.Lines().Add(QString(kEndMark));
    ReportLinesError();
}

void TDEVeza::GetNonWrapLine(QStringList& list, int first, int last) const
{
    if (LineCount() == 0) return;
    first = std::clamp(first, 0, LineCount() - 1);
    // The loop starts at the top of first's paragraph and yields one string per paragraph.
    last = std::clamp(last, first, LineCount() - 1);
    for (int k = GetWrapTopIndex(first); k <= last; k = GetWrapendIndex(k) + 1)
        list.append(GetNonWrapStr(k));
}

bool TDEVeza::LoadFromFile3(const QString& path, TCharCode& code, qint64 size, QString& text) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // At most size bytes are read; a negative size reads nothing.
    const QByteArray bytes = file.read(std::max<qint64>(0, size));
    // code is in and out: it is detected only for cdAuto or cdNull, and the result is written
    // back.
    if (code == cdAuto || code == cdNull) code = DetectCharCode(bytes);
    text = DecodeBytes(bytes, 0, bytes.size(), code);
    return true;
}

// ---- Colouring outside painting --------------------------------------------------------------

void TDEVeza::SetTxtColor(int x, int y, int length, const QColor& text, const QColor& back,
                          bool normal)
{
    if (y < 0 || y >= LineCount() || length <= 0) return;
    const Pos end = Advance(ClampPos({x, y}), length);
    if (normal) {
        // Every run on the touched rows is removed, not just the given span.
        FMarkedRuns.removeIf([&](const MarkedRun& r) { return r.y >= y && r.y <= end.y; });
    } else {
        // Drawn as a selection is, in the run's own colours, over whatever the line shows.
        for (int k = y, from = x, left = length; k <= end.y && left > 0; ++k, from = 0) {
            const int n = std::min(left, VisLen(k) - from);
            if (n > 0) FMarkedRuns.append({from, k, n, text, back});
            // Each row break costs 2 of length: x = 8 on a 10-column row with length 5 marks 2
            // there and 1 on the next row.
            left -= std::max(0, n) + (HasBreakMark(Item(k)) ? 2 : 0);
        }
    }
    RepaintLines(y, end.y);
}

void TDEVeza::PaintMarkedRuns(QPainter& p, int y)
{
    for (const MarkedRun& r : std::as_const(FMarkedRuns)) {
        // Runs are painted in stored order, so a later run covers an earlier one.
        if (r.y == y)
            FRenderer.PaintRun(p, y, r.x, r.length, r.text, r.back, false, false, false,
                               LineFrame(y).band, LineFrame(y));
    }
}

void TDEVeza::ColorPrintTextRC(int first, int last, const QRect& rect)
{
    if (LineCount() == 0) return;
    first = std::clamp(first, 0, LineCount() - 1);
    last = std::clamp(last, first, LineCount() - 1);
    const QRect lines = RowRect(first).united(RowRect(last));
    // Only the part of rect that falls on rows first..last is repainted.
    viewport()->update(rect.intersected(lines));
}

void TDEVeza::ClearTextRC(int left, int top, int right, int bottom)
{
    // A left of -1 repaints the whole viewport; right and bottom are exclusive.
    if (left == -1)
        viewport()->update();
    else
        viewport()->update(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
}

} // namespace velv
