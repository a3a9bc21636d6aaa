// The document's lines, edits, undo and redo, words and search.

#include "textview/VezaDocument.h"

#include "textview/AppServices.h"

namespace velv {

// Line breaks become CR LF, and U+0000 is removed because the document reserves it as the end mark
// of its last line.
QString CleanInsertText(const QString& text)
{
    QString out = NormalizeToCrLf(text);
    out.remove(QChar(0));
    return out;
}

namespace {

// Maps each action to the edit that reverses it, so a record moved between the undo and redo lists
// replays the other way; uaBoxoverw and any unlisted value map to themselves.
TUndoAction Opposite(TUndoAction a)
{
    switch (a) {
    case uaInsert:
        return uaDelete;
    case uaDelete:
        return uaInsert;
    case uaDelInsert:
        return uadelkey;
    case uadelkey:
        return uaDelInsert;
    case uaoverwDel:
        return uaoverwIns;
    case uaoverwIns:
        return uaoverwDel;
    case uaBoxInsert:
        return uaBoxdelete;
    case uaBoxdelete:
        return uaBoxInsert;
    default:
        return a;
    }
}

// Records whose replay removes their Line text: ApplyRecord deletes for these kinds and inserts
// for all others.
bool IsDeletingKind(TUndoAction a)
{
    return a == uaInsert || a == uaDelInsert || a == uaoverwIns || a == uaBoxInsert;
}

// Kinds that may sit right behind a deleting record at the same paragraph position; StepRecords
// then replays the two as one replacement.
bool IsPairedKind(TUndoAction a)
{
    return a == uaDelete || a == uaoverwDel || a == uaBoxdelete;
}

} // namespace

// The document starts as one line holding only the end mark, so LineCount() - 1 is always a valid
// index; any error the list recorded is passed to ShowListError.
TVezaDocument::TVezaDocument(QObject* parent) : QObject(parent)
{
    FLines.Add(QString(kEndMark));
    ShowListError(FLines.TakeError());
}

// ---- Positions ------------------------------------------------------------------------------

int TVezaDocument::VisLen(int y) const
{
    // Rows outside the lines count as empty rather than failing.
    if (y < 0 || y >= LineCount()) return 0;
    return int(VisibleText(FLines.StringsView().at(y)).size());
}

int TVezaDocument::TextLen(int y) const
{
    if (y < 0 || y >= LineCount()) return 0;
    const QString& s = FLines.StringsView().at(y);
    // The end mark is dropped but a "\r\n" break counts: "ab\r\n" gives 4, "ab" plus the end mark
    // gives 2.
    return int(HasEndMark(s) ? s.size() - 1 : s.size());
}

TVezaDocument::Pos TVezaDocument::ClampPos(Pos p) const
{
    p.y = std::clamp(p.y, 0, LineCount() - 1);
    const int len = VisLen(p.y);
    p.x = std::clamp(p.x, 0, len);
    // A caret must not split a surrogate pair: in "a" followed by one emoji (indices 0, 1, 2), x =
    // 2 moves back to 1.
    if (p.x > 0 && p.x < len && Item(p.y).at(p.x).isLowSurrogate()) --p.x;
    return p;
}

// `n` characters of text further on, line marks counted ("\r\n" is two).
TVezaDocument::Pos TVezaDocument::Advance(Pos p, qsizetype n) const
{
    // Each pass consumes the rest of a line, its break included, until n runs out. With lines
    // "ab\r\n" and "cd", n = 5 from {0,0} gives {1,1}; n = 4 lands at {0,1} because a position
    // after a break belongs to the next line, while a wrapped piece without a mark keeps n ==
    // avail at its own end. On the last line the count stops at its end.
    for (;;) {
        const int avail = TextLen(p.y) - p.x;
        const bool last = p.y >= LineCount() - 1;
        if (n < avail || last || (n == avail && !HasBreakMark(Item(p.y)))) {
            p.x += int(std::min<qsizetype>(n, avail));
            return p;
        }
        n -= avail;
        ++p.y;
        p.x = 0;
    }
}

QString TVezaDocument::GetStr(Pos a, Pos b) const
{
    // The start is clamped to visible text but the end to TextLen, so b may take in a line's
    // break; lines between are copied whole with their marks, and the end mark is removed from the
    // result.
    a = ClampPos(a);
    b.y = std::clamp(b.y, 0, LineCount() - 1);
    b.x = std::clamp(b.x, 0, TextLen(b.y));
    if (b < a) std::swap(a, b);
    if (a.y == b.y) return Item(a.y).mid(a.x, b.x - a.x);
    QString out = Item(a.y).mid(a.x);
    for (int k = a.y + 1; k < b.y; ++k)
        out += Item(k);
    out += Item(b.y).left(b.x);
    out.remove(QChar(kEndMark));
    return out;
}

// ---- Wrapping -------------------------------------------------------------------------------

QStringList TVezaDocument::CutParagraphs(const QString& joined) const
{
    // Cuts at every "\r\n", keeping the break with its paragraph; text after the last break, such
    // as the final line with its end mark, is the last paragraph. Empty input gives an empty list.
    QStringList out;
    qsizetype start = 0;
    while (start < joined.size()) {
        qsizetype end = joined.indexOf(u"\r\n", start);
        end = end < 0 ? joined.size() : end + 2;
        out += CutParagraph(joined.sliced(start, end - start));
        start = end;
    }
    return out;
}

QStringList TVezaDocument::CutParagraph(const QString& paragraph) const
{
    // Without wrapping or a fit counter a paragraph stays one line.
    if (!FWordWrap || !FFit) return {paragraph};
    QStringView rest = paragraph;
    QStringList out;
    for (;;) {
        const QStringView visible = VisibleText(rest);
        int n = FFit(visible.toString());
        // When everything fits, the rest, marks included, is the last piece; only that piece
        // carries the paragraph's mark.
        if (n >= visible.size()) {
            out += rest.toString();
            return out;
        }
        // A piece never ends on a high surrogate, which would split a pair.
        if (n > 1 && visible.at(n - 1).isHighSurrogate()) --n;
        // Each piece takes at least one character, two when it starts with a surrogate pair, so a
        // width too narrow for anything still makes progress: a fit of 0 for an emoji followed by
        // "x" cuts after the emoji.
        n = std::max(n, visible.at(0).isHighSurrogate() && visible.size() > 1 ? 2 : 1);
        out += rest.first(n).toString();
        rest = rest.sliced(n);
    }
}

void TVezaDocument::Rewrap()
{
    const QStringList& items = FLines.StringsView();
    QStringList out;
    out.reserve(items.size());
    QString paragraph;
    // Pieces are joined until one carrying a break or end mark closes the paragraph.
    for (const QString& item : items) {
        paragraph += item;
        if (!HasLineMark(item)) continue;
        out += CutParagraph(paragraph);
        paragraph.clear();
    }
    // Text left without a mark is given the end mark, so the text still ends with it after the
    // re-cut.
    if (!paragraph.isEmpty()) out += CutParagraph(paragraph + kEndMark);
    FLines.ReplaceItems(0, FLines.Count(), out);
}

// ---- Paragraphs -----------------------------------------------------------------------------

int TVezaDocument::GetWrapTopIndex(int index) const
{
    index = std::clamp(index, 0, LineCount() - 1);
    // A line continues the paragraph above it while the line before carries no mark.
    while (index > 0 && !HasLineMark(FLines.StringsView().at(index - 1)))
        --index;
    return index;
}

int TVezaDocument::GetWrapendIndex(int index) const
{
    index = std::clamp(index, 0, LineCount() - 1);
    // Walks down to the piece that carries the paragraph's mark, stopping at the last line.
    while (index < LineCount() - 1 && !HasLineMark(FLines.StringsView().at(index)))
        ++index;
    return index;
}

bool TVezaDocument::ISInnerWrap(int index) const
{
    if (index < 0 || index >= LineCount()) return false;
    // A piece without a mark is followed by another piece; a marked one is inner only if pieces
    // precede it.
    if (!HasLineMark(Item(index))) return true;
    return GetWrapTopIndex(index) != index;
}

QString TVezaDocument::GetNonWrapStr(int index) const
{
    const int top = GetWrapTopIndex(index);
    const int end = GetWrapendIndex(index);
    QString out;
    for (int k = top; k <= end; ++k)
        out += Item(k);
    return StripLineMarks(out);
}

void TVezaDocument::WtoNcurpos(int x, int y, int& nx, int& ny) const
{
    // ny counts the marked lines above y, and top tracks the first piece of y's paragraph; nx adds
    // the lengths of the pieces above y in it. Pieces "abc" and "de\r\n" at rows 0 and 1 turn
    // (1,1) into (4,0).
    y = std::clamp(y, 0, LineCount() - 1);
    const QStringList& items = FLines.StringsView();
    ny = 0;
    int top = 0;
    for (int k = 0; k < y; ++k) {
        if (HasLineMark(items.at(k))) {
            ++ny;
            top = k + 1;
        }
    }
    nx = x;
    for (int k = top; k < y; ++k)
        nx += int(items.at(k).size());
}

void TVezaDocument::NtoWcurpos(int nx, int ny, int& x, int& y) const
{
    const QStringList& items = FLines.StringsView();
    int k = 0;
    // The first loop skips ny marked lines to reach the paragraph's first piece.
    for (int seen = 0; seen < ny && k < LineCount() - 1; ++k)
        if (HasLineMark(items.at(k))) ++seen;
    // Walk the pieces of the paragraph; a position at the end of a piece without a mark is
    // the start of the next piece.
    while (k < LineCount() - 1 && !HasLineMark(items.at(k)) && nx >= items.at(k).size()) {
        // Continuing the example: (4,0) passes "abc" (nx 1) and stops at the marked "de\r\n",
        // giving (1,1). nx is not clamped here; FromParagraph clamps it.
        nx -= int(items.at(k).size());
        ++k;
    }
    x = nx;
    y = k;
}

int TVezaDocument::ParagraphCount() const
{
    int n = 0;
    for (const QString& s : FLines.StringsView())
        if (HasBreakMark(s)) ++n;
    // Every break is a paragraph, and the final line counts only when it holds text, so a document
    // holding just the end mark has 0.
    return n + (VisLen(LineCount() - 1) > 0 ? 1 : 0);
}

// ---- Editing --------------------------------------------------------------------------------

// The paragraphs around the change are cut again. The unit of work is the run of whole
// paragraphs covering both positions, so an edit costs what its paragraphs cost, never
// the whole text.
TVezaDocument::EditResult TVezaDocument::ReplaceRange(Pos from, Pos to, const QString& text)
{
    // Both rows must lie within the lines and from must not come after to; the offsets are found
    // while joining the affected pieces into one string.
    const int p0 = GetWrapTopIndex(from.y);
    const int p1 = GetWrapendIndex(to.y);
    QString joined;
    qsizetype off1 = -1;
    qsizetype off2 = -1;
    for (int k = p0; k <= p1; ++k) {
        if (k == from.y) off1 = joined.size() + from.x;
        if (k == to.y) off2 = joined.size() + to.x;
        joined += FLines.StringsView().at(k);
    }
    EditResult result;
    result.removed = joined.mid(off1, off2 - off1);
    joined.replace(off1, off2 - off1, text);
    const QStringList items = CutParagraphs(joined);
    FLines.ReplaceItems(p0, p1 - p0 + 1, items);
    // The caret is placed by walking the new pieces: with pieces "abc" and "de\r\n", an offset of
    // 3 lands at {0, p0 + 1}, since the end of an unmarked piece is the start of the next one; the
    // last piece keeps any overflow.
    qsizetype caret = off1 + text.size();
    int k = 0;
    while (k + 1 < items.size() && caret >= items.at(k).size())
        caret -= items.at(k++).size();
    result.end = {int(caret), p0 + k};
    // The flag tells listeners whether the lines below the edited range moved.
    emit linesChanged(p0, p0 + int(items.size()) - 1, items.size() != p1 - p0 + 1);
    return result;
}

void TVezaDocument::AppendParagraphs(const QStringList& lines)
{
    const int last = LineCount() - 1;
    int first = last;
    QStringList items;
    if (VisLen(last) > 0) {
        // The text ends without a break: that paragraph is closed first.
        first = GetWrapTopIndex(last);
        QString joined;
        for (int k = first; k <= last; ++k)
            joined += Item(k);
        // chop removes the end mark so the closed paragraph gets a break instead.
        joined.chop(1);
        items += CutParagraphs(joined + u"\r\n");
    }
    items.reserve(items.size() + lines.size() + 1);
    for (const QString& line : lines)
        items += CutParagraphs(CleanInsertText(line) + u"\r\n");
    // Whether or not the old last line had text, it is replaced, and a fresh end-mark line closes
    // the text.
    items += QString(kEndMark);
    FLines.ReplaceItems(first, last - first + 1, items);
    emit linesChanged(first, LineCount() - 1, true);
}

void TVezaDocument::ReplaceLastParagraph(const QString& line)
{
    const int last = LineCount() - 1;
    // An empty document has no paragraph to replace, so the line is appended instead.
    if (last == 0 && VisLen(0) == 0) {
        AppendParagraphs({line});
        return;
    }
    // When the last line holds only the end mark, the paragraph to replace ends on the line above;
    // that end line is replaced too and written again after the new paragraph.
    const int end = VisLen(last) > 0 ? last : last - 1;
    const int top = GetWrapTopIndex(end);
    QStringList items = CutParagraphs(CleanInsertText(line) + u"\r\n");
    const int replaced = last - top + 1;
    // Undo records may point into the replaced paragraph: they can no longer be applied.
    if (!FUndoList.isEmpty() || !FRedoList.isEmpty()) {
        // FUndoFail records that history was lost, which AfterStep uses to keep the document
        // modified.
        FUndoFail = FUndoFail || !FUndoList.isEmpty();
        FUndoList.clear();
        FUndoSize = 0;
        ClearRedo();
    }
    items += QString(kEndMark);
    FLines.ReplaceItems(top, replaced, items);
    emit linesChanged(top, top + int(items.size()) - 1, items.size() != replaced);
}

bool TVezaDocument::CanExtendTyping(Pos at, const QString& text) const
{
    if (FUndoList.isEmpty() || !FTypingRun) return false;
    const TUndoRecord& last = FUndoList.front();
    int nx = 0;
    int ny = 0;
    WtoNcurpos(at.x, at.y, nx, ny);
    // Positions are compared in paragraph coordinates, like the records; without wrapping every
    // line carries a mark, so they equal display coordinates.
    return last.Action == uaInsert && last.posy == ny && last.Posx + last.Line.size() == nx &&
           !text.contains(u"\r\n") && !last.Line.contains(u"\r\n") &&
           FUndoSize + text.size() <= UndoBuf;
}

TVezaDocument::EditResult TVezaDocument::ExtendTyping(Pos at, const QString& text)
{
    // Unlike EditSave this grows the newest record and leaves the typing run on.
    const EditResult r = ReplaceRange(at, at, text);
    FUndoList.front().Line += text;
    FUndoSize += text.size();
    SetModifiedFlag(true);
    ClearRedo();
    return r;
}

// ---- Undo -----------------------------------------------------------------------------------

void TVezaDocument::SetModifiedFlag(bool on)
{
    // The signal fires only on a real change.
    if (FModified == on) return;
    FModified = on;
    emit modifiedChanged(on);
}

void TVezaDocument::SetModified(bool on)
{
    SetModifiedFlag(on);
}

void TVezaDocument::ClearRedo()
{
    // When UndoRec is off the redo list is left as it is.
    if (!UndoRec) return;
    const bool had = FCanRedo;
    FRedoList.clear();
    FCanRedo = false;
    if (had) emit redoChanged(false);
}

void TVezaDocument::EditSave(TUndoAction action, const QString& text, int y, int x)
{
    // Empty text neither records nor marks the document modified.
    if (text.isEmpty()) return;
    SetModifiedFlag(true);
    // Any recorded edit ends a typing run, so the next typed text starts a new record unless the
    // host turns the run on again.
    FTypingRun = false;
    ClearRedo();
    if (!UndoRec || UndoBuf <= 0) return;
    // Oldest records (at the back) are dropped until the new text fits: with UndoBuf 10, 8
    // characters held and 5 new, records go until at most 5 remain.
    while (!FUndoList.isEmpty() && FUndoSize + text.size() > UndoBuf) {
        FUndoSize -= FUndoList.back().Line.size();
        FUndoList.removeLast();
        FUndoFail = true;
    }
    // A text larger than the whole buffer is not recorded, and the lost history is flagged.
    if (text.size() > UndoBuf) {
        FUndoFail = true;
        return;
    }
    TUndoRecord rec{action, x, y, text};
    // With wrapping the position is stored in paragraph coordinates, so a later re-cut does not
    // invalidate it.
    if (FWordWrap) WtoNcurpos(x, y, rec.Posx, rec.posy);
    FUndoList.prepend(rec);
    FUndoSize += text.size();
}

TVezaDocument::Pos TVezaDocument::FromParagraph(int nx, int ny) const
{
    Pos at{nx, ny};
    if (FWordWrap) NtoWcurpos(nx, ny, at.x, at.y);
    return ClampPos(at);
}

void TVezaDocument::ApplyRecord(const TUndoRecord& rec, QList<Pos>& carets)
{
    // uaBoxdelete replays as an insertion of its pieces; uaBoxoverw is not replayed and adds no
    // caret.
    if (rec.Action == uaBoxInsert || rec.Action == uaBoxdelete) {
        ApplyBox(rec.Line, rec.Action == uaBoxdelete, carets);
        return;
    }
    if (rec.Action == uaBoxoverw) return;
    const Pos at = FromParagraph(rec.Posx, rec.posy);
    if (IsDeletingKind(rec.Action)) {
        ReplaceRange(at, Advance(at, rec.Line.size()), QString());
        carets.append(at);
        return;
    }
    const EditResult r = ReplaceRange(at, at, rec.Line);
    // Reinserting deleted text after uaDelete leaves the caret after it; the other insert kinds
    // leave it at the start.
    carets.append(rec.Action == uaDelete ? r.end : at);
}

// A box record is a run of pieces "x,y,n," + n characters.
void TVezaDocument::ApplyBox(const QString& pieces, bool insert, QList<Pos>& carets)
{
    struct Piece
    {
        int x, y;
        QString text;
    };
    QList<Piece> list;
    qsizetype i = 0;
    while (i < pieces.size()) {
        // Each piece needs three non-negative numbers, each ended by a comma, then that many
        // characters. "2,0,3,abc" gives x 2, y 0, text "abc". A missing comma, empty or bad
        // number, or short text emits recordBroken before any edit, so nothing is applied.
        int values[3] = {0, 0, 0};
        for (int& v : values) {
            const qsizetype comma = pieces.indexOf(u',', i);
            bool ok = false;
            if (comma > i) v = pieces.sliced(i, comma - i).toInt(&ok);
            if (!ok || v < 0) {
                emit recordBroken();
                return;
            }
            i = comma + 1;
        }
        if (i + values[2] > pieces.size()) {
            emit recordBroken();
            return;
        }
        list.append({values[0], values[1], pieces.sliced(i, values[2])});
        i += values[2];
    }
    // Bottom-up, so that a re-cut paragraph never shifts the lines still to be done.
    for (qsizetype k = list.size() - 1; k >= 0; --k) {
        const Pos at = FromParagraph(list[k].x, list[k].y);
        if (insert)
            ReplaceRange(at, at, list[k].text);
        else
            ReplaceRange(at, Advance(at, list[k].text.size()), QString());
        carets.append(at);
    }
}

void TVezaDocument::StepRecords(QList<TUndoRecord>& from, QList<TUndoRecord>& to,
                                QList<Pos>& carets)
{
    // The newest record is replayed, flipped and pushed to the front of the other list.
    TUndoRecord rec = from.takeFirst();
    ApplyRecord(rec, carets);
    const bool deleting = IsDeletingKind(rec.Action);
    rec.Action = Opposite(rec.Action);
    to.prepend(rec);
    // A deleting record followed by a paired kind at the same paragraph position is one
    // replacement, so both are replayed in one step.
    if (deleting && !from.isEmpty() && IsPairedKind(from.front().Action) &&
        from.front().Posx == rec.Posx && from.front().posy == rec.posy) {
        TUndoRecord next = from.takeFirst();
        ApplyRecord(next, carets);
        next.Action = Opposite(next.Action);
        to.prepend(next);
    }
}

void TVezaDocument::AfterStep()
{
    // The size is recounted from the records, and the document stays modified while records remain
    // or history was lost; undoing the only record with no loss clears it.
    FTypingRun = false;
    FUndoSize = 0;
    for (const auto& r : FUndoList)
        FUndoSize += r.Line.size();
    FCanRedo = !FRedoList.isEmpty();
    SetModifiedFlag(!FUndoList.isEmpty() || FUndoFail);
}

QList<TVezaDocument::Pos> TVezaDocument::Undo()
{
    QList<Pos> carets;
    // CanUndo also fails when UndoBuf is 0 or less.
    if (!CanUndo()) return carets;
    const bool couldRedo = FCanRedo;
    StepRecords(FUndoList, FRedoList, carets);
    AfterStep();
    // redoChanged fires only when redo becomes possible.
    if (!couldRedo && FCanRedo) emit redoChanged(true);
    return carets;
}

QList<TVezaDocument::Pos> TVezaDocument::Redo()
{
    QList<Pos> carets;
    if (FRedoList.isEmpty()) return carets;
    StepRecords(FRedoList, FUndoList, carets);
    AfterStep();
    if (!FCanRedo) emit redoChanged(false);
    return carets;
}

void TVezaDocument::ClearUndoRecord()
{
    FUndoList.clear();
    FRedoList.clear();
    FUndoSize = 0;
    FUndoFail = false;
    FCanRedo = false;
    FTypingRun = false;
    // Unlike SetModifiedFlag, both signals fire even when nothing changed.
    FModified = false;
    emit modifiedChanged(false);
    emit redoChanged(false);
}

// ---- Words ----------------------------------------------------------------------------------

int TVezaDocument::WordClass(QChar c)
{
    const char16_t u = c.unicode();
    // Only equality between classes matters: word moves stop where the class changes. ASCII blanks
    // are 0, and other ASCII symbols join letters and digits except the five in class 2.
    if (u < 0x80) {
        if (QChar::isLetterOrNumber(u) || u == u'_') return 1;
        if (u == u' ' || u == u'\t') return 0;
        if (u == u'<' || u == u':' || u == u'>' || u == u'(' || u == u')') return 2;
        return 1; // other half-width symbols join letters and digits
    }
    if (u >= 0xFF61 && u <= 0xFF9F) return 3;                  // half-width katakana
    if (u >= 0x3041 && u <= 0x309F) return 4;                  // hiragana
    if ((u >= 0x30A1 && u <= 0x30FF) || u == 0x30FC) return 5; // katakana
    if (u >= 0x4E00 && u <= 0x9FFF) return 6;                  // ideographs
    if (u >= 0xFF10 && u <= 0xFF5A) return 7;                  // full-width letters
    if (u == 0x3000) return 8;
    // Other letters and digits share class 9; everything else is 10.
    if (c.isLetterOrNumber()) return 9;
    return 10;
}

TVezaDocument::Pos TVezaDocument::WordLeft(Pos p) const
{
    const QString vis = VisibleText(Item(p.y)).toString();
    // At a line start the caret goes to the end of the previous line.
    if (p.x == 0) {
        if (p.y == 0) return p;
        return {VisLen(p.y - 1), p.y - 1};
    }
    int x = p.x;
    // Blanks are skipped, then one run of a single class: in "foo  bar", x = 5 moves to 3, then to
    // 0.
    while (x > 0 && WordClass(vis[x - 1]) == 0)
        --x;
    if (x == 0) return {0, p.y};
    const int cls = WordClass(vis[x - 1]);
    while (x > 0 && WordClass(vis[x - 1]) == cls)
        --x;
    return {x, p.y};
}

TVezaDocument::Pos TVezaDocument::WordRight(Pos p) const
{
    const QString vis = VisibleText(Item(p.y)).toString();
    // At a line end the caret goes to the start of the next line.
    if (p.x >= vis.size()) {
        if (p.y >= LineCount() - 1) return p;
        return {0, p.y + 1};
    }
    int x = p.x;
    const int cls = WordClass(vis[x]);
    // The run under the caret is skipped, then blanks: in "foo  bar", x = 0 moves to 3, then to 5.
    while (x < vis.size() && WordClass(vis[x]) == cls)
        ++x;
    while (x < vis.size() && WordClass(vis[x]) == 0)
        ++x;
    return {x, p.y};
}

bool TVezaDocument::WordAt(int x, int y, int& a, int& b) const
{
    const QString vis = VisibleText(Item(y)).toString();
    if (vis.isEmpty()) return false;
    // A position past the end is taken as the last character.
    x = std::min<int>(x, int(vis.size()) - 1);
    const int cls = WordClass(vis[x]);
    a = b = x;
    while (a > 0 && WordClass(vis[a - 1]) == cls)
        --a;
    while (b < vis.size() && WordClass(vis[b]) == cls)
        ++b;
    return true;
}

// ---- Search ---------------------------------------------------------------------------------

bool TVezaDocument::SearchLine(int y, int from, int limit, bool lastHit, int& hitX, int& hitLen)
{
    // With no matcher or an empty search string nothing is found.
    if (!FMatcher || FSearch.findchr.isEmpty()) return false;
    QString line = Item(y);
    if (HasEndMark(line)) line.chop(1);
    // The line is cut at the limit before from is applied, so a hit must lie wholly before the
    // limit.
    if (limit >= 0) line.truncate(limit);
    from = std::clamp(from, 0, int(line.size()));
    QString window = line.mid(from);
    const int own = int(window.size());
    if (limit < 0) {
        // Following lines, without end marks but with breaks, are appended until at least the
        // search length lies beyond this line or Endposy is passed, so a hit starting here may run
        // past its end.
        for (int k = y + 1; k < LineCount() && k <= FSearch.Endposy; ++k) {
            QString next = Item(k);
            if (HasEndMark(next)) next.chop(1);
            window += next;
            if (window.size() - own >= FSearch.findchr.size()) break;
        }
    }
    // The window and its bounds are left in FSearch for the host.
    FSearch.StartPOSY = y;
    FSearch.Searchinex = from;
    FSearch.SearchLineren = own;
    FSearch.Textstack = window;
    bool found = false;
    int offset = 0;
    while (offset <= own) {
        int x = 0;
        int len = int(FSearch.findchr.size());
        FMatcher(window.mid(offset), FSearch.findchr, y, x, len);
        // The matcher answers 1-based; a hit starting beyond this line's own text belongs to a
        // later line and is rejected.
        if (x <= 0 || offset + x - 1 >= own) break;
        hitX = from + offset + x - 1;
        hitLen = len;
        found = true;
        if (!lastHit) break;
        // The next pass starts one past the hit's first character, so overlapping hits count: a
        // hit at x = 3 from offset 0 reports from + 2 and resumes at offset 3.
        offset += x;
    }
    return found;
}

bool TVezaDocument::FindForward(Pos start, Pos& hit, int& len)
{
    // Windows may draw on lines up to the end of the text.
    FSearch.Endposy = LineCount() - 1;
    for (int y = start.y; y < LineCount(); ++y) {
        int hx = 0;
        if (SearchLine(y, y == start.y ? start.x : 0, -1, false, hx, len)) {
            hit = {hx, y};
            return true;
        }
    }
    return false;
}

bool TVezaDocument::FindBackward(Pos start, Pos& hit, int& len)
{
    for (int y = std::min(start.y, LineCount() - 1); y >= 0; --y) {
        int hx = 0;
        // On the start line only text before start.x is searched; no lines are appended, so a
        // backward hit never straddles lines.
        const int limit = y == start.y ? start.x : int(Item(y).size());
        if (SearchLine(y, 0, limit, true, hx, len)) {
            hit = {hx, y};
            return true;
        }
    }
    return false;
}

} // namespace velv
