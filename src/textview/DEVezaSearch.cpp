// Search and replace of TDEVeza: the document finds, the view moves the caret and tells
// the host.

#include "textview/DEVeza.h"

namespace velv {

// ---- Search -----------------------------------------------------------------------------------

void TDEVeza::EraseHitFocus()
{
    // An invalid QColor means no hit is highlighted, so there is nothing to erase.
    if (!FHitFocusColour.isValid()) return;
    FHitFocusColour = QColor();
    // Only the row of the last hit is repainted.
    RepaintLines(FDoc.Search().cselposy, FDoc.Search().cselposy);
}

void TDEVeza::SetFindHitFocus(const QColor& colour)
{
    // A negative cselposy means no hit has been found yet.
    if (FDoc.Search().cselposy < 0) return;
    FHitFocusColour = colour;
    RepaintLines(FDoc.Search().cselposy, FDoc.Search().cselposy);
}

// The host may set or drop OnFind at any time; the document sees the one of this search.
void TDEVeza::SyncMatcher()
{
    if (!OnFind) {
        FDoc.SetMatcher(nullptr);
        return;
    }
    // The matcher captures this and calls OnFind each time the document tests a line.
    FDoc.SetMatcher([this](const QString& str, const QString& findchr, int index, int& x,
                           int& len) { OnFind(this, str, findchr, index, x, len); });
}

void TDEVeza::FindInit(const QString& text)
{
    EraseHitFocus();
    // All search state is reset before the new text and the last line as end are set, so counts
    // and the last hit start from nothing.
    FDoc.Search() = TSearchParam();
    FDoc.Search().findchr = text;
    FDoc.Search().Endposy = LineCount() - 1;
    FDoc.Search().ChangeFindSt = true;
}

void TDEVeza::FoundHit(int x, int y, int len)
{
    if (Selmode()) ResetSel();
    const int oldY = FCurposY;
    // The caret goes to the hit start; both the old and the new caret rows are repainted, and the
    // hit is scrolled to the top.
    SetCaretInternal({x, y});
    RepaintLines(oldY, oldY);
    RepaintLines(y, y);
    ScrollToCaret(crSetTop);
    FDoc.Search().cselposx = x;
    FDoc.Search().cselposy = y;
    FDoc.Search().csellength = len;
    FDoc.Search().hitC += 1;
    // Clearing ChangeFindSt makes the next FindDown continue just after this hit.
    FDoc.Search().ChangeFindSt = false;
    FDoc.Search().nonSearchF = false;
    if (OnMoveCaret) OnMoveCaret(this);
    if (OnFindHit) OnFindHit(this, FDoc.Search().findchr, x, y, len, FDoc.Search().hitC);
}

void TDEVeza::FindDown()
{
    SyncMatcher();
    EraseHitFocus();
    TSearchParam& sp = FDoc.Search();
    Pos start{FCurposX, FCurposY};
    // After a miss the search wraps to the document start and the count restarts; after a hit it
    // starts csellength past the hit, at least 1 so a zero-length match is not found again;
    // otherwise it starts at the caret.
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
    // nonSearchF makes the next call wrap around.
    sp.nonSearchF = true;
    sp.ChangeFindSt = false;
    sp.DownFind = true;
    if (OnFindNoHit) OnFindNoHit(this, sp.findchr);
}

void TDEVeza::FindUP()
{
    SyncMatcher();
    EraseHitFocus();
    TSearchParam& sp = FDoc.Search();
    Pos start{FCurposX, FCurposY};
    if (!sp.ChangeFindSt && sp.nonSearchF) {
        // After a miss an upward search wraps to the end of the last line.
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
    // Forcing the wrap branch makes FindDown search from the document top with the count at zero.
    FDoc.Search().ChangeFindSt = false;
    FDoc.Search().nonSearchF = true;
    FindDown();
}

void TDEVeza::FindChange(const QString& text, const QString& replacement, bool whole, bool confirm,
                         bool fromTop)
{
    FindInit(text);
    SyncMatcher();
    TSearchParam& sp = FDoc.Search();
    sp.ChangeStr = replacement;
    sp.kakuninF = confirm;
    sp.AbortF = false;
    Pos pos{FCurposX, FCurposY};
    Pos end{VisLen(LineCount() - 1), LineCount() - 1};
    // Both branches reduce to the document start when fromTop is set and the caret otherwise, with
    // the end at the document end; with a selection and no whole, the selection bounds are the
    // range.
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
        // On the end row matches are limited to end.x; on other rows the limit is -1.
        const int limit = pos.y == end.y ? end.x : -1;
        if (!FDoc.SearchLine(pos.y, pos.x, limit, false, hx, hl)) {
            if (pos.y >= end.y) break;
            pos = {0, pos.y + 1};
            continue;
        }
        bool change = true;
        // The host is asked only while kakuninF is set; it may clear that by reference to replace
        // the rest unasked, or set AbortF to stop.
        if (sp.kakuninF && OnFindChange)
            OnFindChange(this, text, replacement, hx, pos.y, hl, count, change, sp.kakuninF,
                         sp.AbortF);
        if (sp.AbortF) break;
        if (!change) {
            // A declined hit resumes one column past its start.
            pos = {hx + 1, pos.y};
            continue;
        }
        const int before = LineCount();
        const Pos at{hx, pos.y};
        const EditResult r = ReplaceRange(at, Advance(at, hl), insert);
        // Each replacement is recorded as a delete followed by an insert at the same point.
        EditSave(uaDelete, r.removed, at.y, at.x);
        EditSave(uaInsert, insert, at.y, at.x);
        ++count;
        // The end moves by the change in line count, and on its own row by the length difference:
        // end.x of 20 with "cat" replaced by "tiger" becomes 22.
        end.y += LineCount() - before;
        if (end.y == r.end.y && at.y == end.y) end.x += int(insert.size()) - hl;
        // The search resumes after the inserted text, so a replacement containing the pattern is
        // not matched again.
        pos = r.end;
        SetCaretInternal(pos);
    }
    Repaint();
    if (count > 0) NotifyChange();
    if (OnFindChangeEnd) OnFindChangeEnd(this, text, replacement, count);
}

} // namespace velv
