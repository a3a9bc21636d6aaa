// The text model of TDEVeza: positions, editing primitives, selection, undo and redo,
// clipboard exchange and the log pane's appends.

#include "textview/DEVeza.h"

#include "platform/MessageBox.h"
#include "textview/AppServices.h"
#include "textview/DpiScale.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>

namespace velv {

QString CleanInsertText(const QString& text)
{
    QString out = NormalizeToCrLf(text);
    out.remove(QChar(0));
    return out;
}

namespace {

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

bool IsDeletingKind(TUndoAction a)
{
    return a == uaInsert || a == uaDelInsert || a == uaoverwIns || a == uaBoxInsert;
}

bool IsPairedKind(TUndoAction a)
{
    return a == uaDelete || a == uaoverwDel || a == uaBoxdelete;
}

} // namespace

TDEVeza::TDEVeza(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("DEVeza"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    SetUpTouch();
    // Whether a drag is taken is decided per drag (DragMode, ReadOnly, the data offered).
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    std::tie(dpix, dpiy) = GetDpiScale();
    FLines.Add(QString(kEndMark));
    FDragScrollTimer = new QTimer(this);
    FDragScrollTimer->setObjectName(QStringLiteral("DragScrollTimer"));
    FDragScrollTimer->setInterval(40);
    connect(FDragScrollTimer, &QTimer::timeout, this, &TDEVeza::DragScrollTick);
    FCaretBlink = new QTimer(this);
    FCaretBlink->setObjectName(QStringLiteral("CaretBlinkTimer"));
    FCaretBlink->setInterval(500);
    connect(FCaretBlink, &QTimer::timeout, this, [this] {
        FCaretOn = !FCaretOn;
        const QPoint c = GetCurPostoPix(FCurposX, FCurposY);
        viewport()->update(c.x() - 1, c.y(), 4, AFontsizeY);
    });
    QFont f;
    f.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("Noto Sans Mono CJK JP"),
                   QStringLiteral("Noto Sans CJK JP"), QStringLiteral("monospace")});
    f.setPointSize(12);
    setFont(f);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MeasureFont();
    SetColumn(FColumn);
    UpdateScrollBars();
}

TDEVeza::~TDEVeza() = default;

// ---- Positions ------------------------------------------------------------------------------

int TDEVeza::VisLen(int y) const
{
    if (y < 0 || y >= LineCount()) return 0;
    return int(VisibleText(FLines.StringsView().at(y)).size());
}

int TDEVeza::TextLen(int y) const
{
    if (y < 0 || y >= LineCount()) return 0;
    const QString& s = FLines.StringsView().at(y);
    return int(HasEndMark(s) ? s.size() - 1 : s.size());
}

TDEVeza::Pos TDEVeza::ClampPos(Pos p) const
{
    p.y = std::clamp(p.y, 0, LineCount() - 1);
    const int len = VisLen(p.y);
    p.x = std::clamp(p.x, 0, len);
    if (p.x > 0 && p.x < len && Item(p.y).at(p.x).isLowSurrogate()) --p.x;
    return p;
}

// `n` characters of text further on, line marks counted ("\r\n" is two).
TDEVeza::Pos TDEVeza::Advance(Pos p, qsizetype n) const
{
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

// Replaces the text between two positions (from <= to) and re-cuts the paragraphs around
// the change. The unit of work is the run of whole paragraphs covering both positions, so
// an edit costs what its paragraphs cost, never the whole text.
TDEVeza::EditResult TDEVeza::ReplaceRange(Pos from, Pos to, const QString& text)
{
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
    qsizetype caret = off1 + text.size();
    int k = 0;
    while (k + 1 < items.size() && caret >= items.at(k).size())
        caret -= items.at(k++).size();
    result.end = {int(caret), p0 + k};
    LinesChanged(p0, p0 + int(items.size()) - 1, items.size() != p1 - p0 + 1);
    return result;
}

QStringList TDEVeza::CutParagraphs(const QString& joined) const
{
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

QStringList TDEVeza::CutParagraph(const QString& paragraph) const
{
    if (!FWordWrap) return {paragraph};
    QStringView rest = paragraph;
    QStringList out;
    for (;;) {
        const QStringView visible = VisibleText(rest);
        int n = FitCount(visible.toString());
        if (n >= visible.size()) {
            out += rest.toString();
            return out;
        }
        if (n > 1 && visible.at(n - 1).isHighSurrogate()) --n;
        n = std::max(n, visible.at(0).isHighSurrogate() && visible.size() > 1 ? 2 : 1);
        out += rest.first(n).toString();
        rest = rest.sliced(n);
    }
}

// ---- Editing --------------------------------------------------------------------------------

void TDEVeza::InsertAtCaret(const QString& raw, bool record)
{
    const QString text = CleanInsertText(raw);
    if (Selmode()) DeleteSelection(record);
    if (text.isEmpty()) return;
    if (FBoxSelmode) {
        PasteBox(text, record);
        return;
    }
    const Pos at = ClampPos({FCurposX, FCurposY});
    const EditResult r = ReplaceRange(at, at, text);
    if (record) EditSave(uaInsert, text, at.y, at.x);
    SetCaretInternal(r.end);
}

TDEVeza::Pos TDEVeza::SelStart() const
{
    if (AllFselflug) return {0, 0};
    Pos a{FGCurposX, FGCurposy};
    Pos b{FEcurposx, FEcurposy};
    NormalizeSelection(a, b);
    return a;
}

TDEVeza::Pos TDEVeza::SelEnd() const
{
    if (AllFselflug) return {VisLen(LineCount() - 1), LineCount() - 1};
    Pos a{FGCurposX, FGCurposy};
    Pos b{FEcurposx, FEcurposy};
    NormalizeSelection(a, b);
    return b;
}

void TDEVeza::NormalizeSelection(Pos& a, Pos& b) const
{
    a = ClampPos(a);
    b = ClampPos(b);
    if (b < a) std::swap(a, b);
}

void TDEVeza::DeleteSelection(bool record, TUndoAction action)
{
    if (!Selmode()) return;
    if (FBoxSelmode && !AllFselflug) {
        DeleteBox(record);
        return;
    }
    const Pos a = SelStart();
    const Pos b = SelEnd();
    Fselflug = AllFselflug = false;
    const EditResult r = ReplaceRange(a, b, QString());
    if (record) EditSave(action, r.removed, a.y, a.x);
    SetCaretInternal(a);
    TouchSelectionGone();
}

void TDEVeza::DeleteChar(bool forward, bool word)
{
    if (Selmode()) {
        DeleteSelection(true);
        NotifyChange();
        return;
    }
    const Pos caret = ClampPos({FCurposX, FCurposY});
    Pos other = caret;
    const bool atEnd = caret.y == LineCount() - 1 && caret.x >= VisLen(caret.y);
    const QString vis = VisibleText(Item(caret.y)).toString();
    // Next to a tab, a line break or the end of the text a word deletion is a plain one.
    const bool plain = !word || (forward ? atEnd || caret.x >= vis.size() || vis[caret.x] == u'\t'
                                         : caret.x == 0 || vis[caret.x - 1] == u'\t');
    if (forward) {
        if (atEnd) return;
        if (!plain) {
            other = WordRight(caret);
        } else if (caret.x < vis.size()) {
            other.x += vis[caret.x].isHighSurrogate() && caret.x + 1 < vis.size() ? 2 : 1;
        } else if (HasBreakMark(Item(caret.y))) {
            other = {0, caret.y + 1};
        } else {
            other = Advance({0, caret.y + 1}, 1); // end of a wrapped piece
        }
        const EditResult r = ReplaceRange(caret, other, QString());
        EditSave(uadelkey, r.removed, caret.y, caret.x);
        SetCaretInternal(caret);
    } else {
        if (caret.x == 0 && caret.y == 0) return;
        if (!plain) {
            other = WordLeft(caret);
        } else if (caret.x > 0) {
            other.x -= caret.x > 1 && vis[caret.x - 1].isLowSurrogate() ? 2 : 1;
        } else {
            const int prev = caret.y - 1;
            other = {VisLen(prev), prev};
            if (!HasLineMark(Item(prev))) other = ClampPos({VisLen(prev) - 1, prev});
        }
        const EditResult r = ReplaceRange(other, caret, QString());
        EditSave(uaDelete, r.removed, other.y, other.x);
        SetCaretInternal(other);
    }
    NotifyChange();
}

void TDEVeza::TypeText(const QString& raw)
{
    const QString text = CleanInsertText(raw);
    if (text.isEmpty()) return;
    const bool overwrite = !FInsMode && !Selmode() && !FBoxSelmode;
    if (overwrite && FCurposX < VisLen(FCurposY) && !text.contains(u"\r\n")) {
        const Pos at = ClampPos({FCurposX, FCurposY});
        const int n = std::min<int>(int(text.size()), VisLen(at.y) - at.x);
        const EditResult r = ReplaceRange(at, {at.x + n, at.y}, text);
        EditSave(uaoverwDel, r.removed, at.y, at.x);
        EditSave(uaoverwIns, text, at.y, at.x);
        SetCaretInternal(r.end);
    } else {
        // A run of typed characters undoes as one step, as users expect of an editor.
        const bool hadSelection = Selmode();
        const Pos at = ClampPos({FCurposX, FCurposY});
        int nx = 0;
        int ny = 0;
        WtoNcurpos(at.x, at.y, nx, ny);
        const bool extend = !hadSelection && !FBoxSelmode && !UndoList.isEmpty() &&
                            UndoList.front().Action == uaInsert && FTypingRun &&
                            UndoList.front().posy == ny &&
                            UndoList.front().Posx + UndoList.front().Line.size() == nx &&
                            !text.contains(u"\r\n") && !UndoList.front().Line.contains(u"\r\n");
        if (extend && undosize + text.size() <= UndoBuf) {
            const EditResult r = ReplaceRange(at, at, text);
            UndoList.front().Line += text;
            undosize += text.size();
            SetModifiedFlag(true);
            ClearRedo();
            SetCaretInternal(r.end);
        } else {
            InsertAtCaret(text, true);
        }
    }
    FTypingRun = true;
    ScrollToCaret(crNormal);
    NotifyChange();
}

// ---- Undo -----------------------------------------------------------------------------------

void TDEVeza::SetModifiedFlag(bool on)
{
    if (Fmodified == on) return;
    Fmodified = on;
    if (OnChangeModify) OnChangeModify(this, on);
}

void TDEVeza::Setmodified(bool on)
{
    SetModifiedFlag(on);
}

void TDEVeza::ClearRedo()
{
    if (!UndoRec) return;
    const bool had = FCanRedo;
    RedoList.clear();
    Redosize = 0;
    FCanRedo = false;
    if (had && OnChangeRedoMode) OnChangeRedoMode(this, false);
}

void TDEVeza::EditSave(TUndoAction action, const QString& text, int y, int x)
{
    if (text.isEmpty()) return;
    SetModifiedFlag(true);
    FTypingRun = false;
    ClearRedo();
    if (!UndoRec || UndoBuf <= 0) return;
    if (x == -1) {
        const Pos s = SelStart();
        x = s.x;
        y = s.y;
    }
    while (!UndoList.isEmpty() && undosize + text.size() > UndoBuf) {
        undosize -= UndoList.back().Line.size();
        UndoList.removeLast();
        Undofail = true;
    }
    if (text.size() > UndoBuf) {
        Undofail = true;
        return;
    }
    TUndoRecord rec{action, x, y, text};
    if (FWordWrap) WtoNcurpos(x, y, rec.Posx, rec.posy);
    UndoList.prepend(rec);
    undosize += text.size();
}

void TDEVeza::ApplyRecord(const TUndoRecord& rec, bool undo)
{
    Q_UNUSED(undo);
    if (rec.Action == uaBoxInsert || rec.Action == uaBoxdelete) {
        ApplyBox(rec.Line, rec.Action == uaBoxdelete);
        return;
    }
    if (rec.Action == uaBoxoverw) return;
    Pos at;
    if (FWordWrap)
        NtoWcurpos(rec.Posx, rec.posy, at.x, at.y);
    else
        at = {rec.Posx, rec.posy};
    at = ClampPos(at);
    if (IsDeletingKind(rec.Action)) {
        ReplaceRange(at, Advance(at, rec.Line.size()), QString());
        SetCaretInternal(at);
        return;
    }
    const EditResult r = ReplaceRange(at, at, rec.Line);
    SetCaretInternal(rec.Action == uaDelete ? r.end : at);
}

// A box record is a run of pieces "x,y,n," + n characters.
void TDEVeza::ApplyBox(const QString& pieces, bool insert)
{
    struct Piece
    {
        int x, y;
        QString text;
    };
    QList<Piece> list;
    qsizetype i = 0;
    while (i < pieces.size()) {
        int values[3] = {0, 0, 0};
        for (int& v : values) {
            const qsizetype comma = pieces.indexOf(u',', i);
            bool ok = false;
            if (comma > i) v = pieces.sliced(i, comma - i).toInt(&ok);
            if (!ok || v < 0) {
                InfoBox(QStringLiteral("Error:OC010_BoxUndo"));
                return;
            }
            i = comma + 1;
        }
        if (i + values[2] > pieces.size()) {
            InfoBox(QStringLiteral("Error:OC010_BoxUndo"));
            return;
        }
        list.append({values[0], values[1], pieces.sliced(i, values[2])});
        i += values[2];
    }
    // Bottom-up, so that a re-cut paragraph never shifts the lines still to be done.
    for (qsizetype k = list.size() - 1; k >= 0; --k) {
        Pos at;
        if (FWordWrap)
            NtoWcurpos(list[k].x, list[k].y, at.x, at.y);
        else
            at = {list[k].x, list[k].y};
        at = ClampPos(at);
        if (insert)
            ReplaceRange(at, at, list[k].text);
        else
            ReplaceRange(at, Advance(at, list[k].text.size()), QString());
        SetCaretInternal(at);
    }
}

bool TDEVeza::StepRecords(QList<TUndoRecord>& from, QList<TUndoRecord>& to, bool undo)
{
    if (from.isEmpty()) return false;
    Fselflug = AllFselflug = false;
    TUndoRecord rec = from.takeFirst();
    ApplyRecord(rec, undo);
    const bool deleting = IsDeletingKind(rec.Action);
    rec.Action = Opposite(rec.Action);
    to.prepend(rec);
    if (deleting && !from.isEmpty() && IsPairedKind(from.front().Action) &&
        from.front().Posx == rec.Posx && from.front().posy == rec.posy) {
        TUndoRecord next = from.takeFirst();
        ApplyRecord(next, undo);
        next.Action = Opposite(next.Action);
        to.prepend(next);
    }
    return true;
}

void TDEVeza::UpdateModified()
{
    SetModifiedFlag(!UndoList.isEmpty() || Undofail);
}

void TDEVeza::AfterUndoStep()
{
    FTypingRun = false;
    undosize = 0;
    for (const auto& r : UndoList)
        undosize += r.Line.size();
    FCanRedo = !RedoList.isEmpty();
    UpdateModified();
    ScrollToCaret(crNormal);
    NotifyChange();
}

void TDEVeza::Undo()
{
    if (UndoList.isEmpty() || UndoBuf <= 0) return;
    const bool couldRedo = FCanRedo;
    StepRecords(UndoList, RedoList, true);
    AfterUndoStep();
    if (!couldRedo && FCanRedo && OnChangeRedoMode) OnChangeRedoMode(this, true);
}

void TDEVeza::Redo()
{
    if (RedoList.isEmpty()) return;
    StepRecords(RedoList, UndoList, false);
    AfterUndoStep();
    if (!FCanRedo && OnChangeRedoMode) OnChangeRedoMode(this, false);
}

void TDEVeza::ClearUndoRecord()
{
    UndoList.clear();
    RedoList.clear();
    undosize = Redosize = 0;
    Undofail = false;
    FCanRedo = false;
    FTypingRun = false;
    Fmodified = false;
    if (OnChangeModify) OnChangeModify(this, false);
    if (OnChangeRedoMode) OnChangeRedoMode(this, false);
}

// ---- Caret and selection --------------------------------------------------------------------

void TDEVeza::SetCaretInternal(Pos p)
{
    p = ClampPos(p);
    FOldCaret = {FCurposX, FCurposY};
    FCurposX = p.x;
    FCurposY = p.y;
    if (!Fselflug) {
        FGCurposX = FEcurposx = p.x;
        FGCurposy = FEcurposy = p.y;
    }
    FKeepPixX = -1;
    FCaretOn = true;
}

void TDEVeza::MoveCaret(Pos p, bool extend, TMoveMode mode)
{
    p = ClampPos(p);
    const Pos oldCaret{FCurposX, FCurposY};
    FTypingRun = false;
    EraseHitFocus();
    FSearchParam.ChangeFindSt = true; // the next search starts from here
    if (extend) {
        if (AllFselflug) {
            AllFselflug = false;
            FGCurposX = 0;
            FGCurposy = 0;
            Repaint();
        } else if (!Fselflug) {
            FGCurposX = oldCaret.x;
            FGCurposy = oldCaret.y;
        }
        FEcurposx = p.x;
        FEcurposy = p.y;
        Fselflug = !(Pos{FGCurposX, FGCurposy} == p);
        RepaintLines(std::min(oldCaret.y, p.y), std::max(oldCaret.y, p.y));
        FOldCaret = oldCaret;
        FCurposX = p.x;
        FCurposY = p.y;
        FCaretOn = true;
        SelectionChanged();
    } else {
        if (Selmode()) ResetSel();
        SetCaretInternal(p);
        RepaintLines(oldCaret.y, oldCaret.y);
        RepaintLines(p.y, p.y);
    }
    ScrollToCaret(mode);
    if (OnMoveCaret) OnMoveCaret(this);
    if (OnUserCaretDraw) OnUserCaretDraw(this, false);
}

void TDEVeza::SelectionChanged()
{
    if (OnSelectionChange) OnSelectionChange(this);
}

void TDEVeza::CurSet(int x, int y, TMoveMode mode)
{
    const bool had = Selmode();
    MoveCaret({x, y}, false, mode);
    FSearchParam.ChangeFindSt = true;
    if (!had) SelectionChanged();
}

void TDEVeza::ResetSel()
{
    if (!Selmode()) return;
    const Pos a = SelStart();
    const Pos b = SelEnd();
    const bool all = AllFselflug;
    Fselflug = AllFselflug = false;
    FGCurposX = FEcurposx = FCurposX;
    FGCurposy = FEcurposy = FCurposY;
    FSearchParam.ChangeFindSt = true;
    EraseHitFocus();
    if (all)
        Repaint();
    else
        RepaintLines(a.y, b.y);
    TouchSelectionGone();
    SelectionChanged();
}

bool TDEVeza::GetSelLine(int& x1, int& y1, int& x2, int& y2) const
{
    if (!Selmode()) {
        x1 = x2 = FCurposX;
        y1 = y2 = FCurposY;
        return false;
    }
    const Pos a = SelStart();
    Pos b = SelEnd();
    if (b.x == 0 && b.y > 0 && !AllFselflug) {
        b.y -= 1;
        b.x = int(Item(b.y).size());
    }
    x1 = a.x;
    y1 = a.y;
    x2 = b.x;
    y2 = b.y;
    return true;
}

void TDEVeza::SetSelLine(int x1, int y1, int x2, int y2)
{
    ResetSel();
    Pos a = ClampPos({x1, y1});
    Pos b{x2, y2};
    // The end of an item with a mark is the start of the next item.
    if (b.y >= 0 && b.y < LineCount() - 1 && b.x >= VisLen(b.y) && HasLineMark(Item(b.y)))
        b = {0, b.y + 1};
    b = ClampPos(b);
    FGCurposX = a.x;
    FGCurposy = a.y;
    FEcurposx = FCurposX = b.x;
    FEcurposy = FCurposY = b.y;
    Fselflug = !(a == b);
    RepaintLines(std::min(a.y, b.y), std::max(a.y, b.y));
    ScrollToCaret(crNormal);
    SelectionChanged();
}

void TDEVeza::SelectAll()
{
    if (LineCount() == 1 && Item(0).size() == 1) return; // the end mark alone
    AllFselflug = true;
    Fselflug = false;
    EraseHitFocus();
    FSearchParam.ChangeFindSt = true;
    Repaint();
    if (OnUserCaretDraw) OnUserCaretDraw(this, false);
    SelectionChanged();
}

void TDEVeza::SetSelLength(int n)
{
    ResetSel();
    if (n == 0) return;
    const Pos caret = ClampPos({FCurposX, FCurposY});
    Pos target = caret;
    if (n > 0) {
        target = Advance(caret, n);
    } else {
        // Backwards: walk from the start of the text to the offset n characters earlier.
        int nx = 0;
        int ny = 0;
        qsizetype offset = 0;
        for (int k = 0; k < caret.y; ++k)
            offset += TextLen(k);
        offset = std::max<qsizetype>(0, offset + caret.x + n);
        target = Advance({0, 0}, offset);
        Q_UNUSED(nx);
        Q_UNUSED(ny);
    }
    FGCurposX = caret.x;
    FGCurposy = caret.y;
    FEcurposx = FCurposX = target.x;
    FEcurposy = FCurposY = target.y;
    Fselflug = !(caret == target);
    Repaint();
    SelectionChanged();
}

QString TDEVeza::GetStr(int x1, int y1, int x2, int y2) const
{
    Pos a = ClampPos({x1, y1});
    Pos b{x2, y2};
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

QString TDEVeza::SelText() const
{
    if (!Selmode()) return {};
    if (FBoxSelmode && !AllFselflug) return BoxText();
    const Pos a = SelStart();
    const Pos b = SelEnd();
    return GetStr(a.x, a.y, b.x, b.y);
}

// ---- Box selection --------------------------------------------------------------------------

void TDEVeza::BoxColumns(int y, int& c1, int& c2) const
{
    const int len = VisLen(y);
    if (BoxColumFix) {
        c1 = std::min(FGCurposX, FEcurposx);
        c2 = std::max(FGCurposX, FEcurposx);
        c1 = std::clamp(c1, 0, len);
        c2 = std::clamp(c2, 0, len);
        const QString s = Item(y);
        if (c1 > 0 && c1 < len && s.at(c1).isLowSurrogate()) ++c1; // inward
        if (c2 > 0 && c2 < len && s.at(c2).isLowSurrogate()) --c2;
        c2 = std::max(c1, c2);
        return;
    }
    const int px1 = PixelWidth(FGCurposy, FGCurposX);
    const int px2 = PixelWidth(FEcurposy, FEcurposx);
    c1 = CharAtPixel(y, std::min(px1, px2));
    c2 = std::max(c1, CharAtPixel(y, std::max(px1, px2)));
}

QString TDEVeza::BoxText() const
{
    const int y1 = std::min(FGCurposy, FEcurposy);
    const int y2 = std::max(FGCurposy, FEcurposy);
    QString out;
    for (int y = y1; y <= y2; ++y) {
        int c1 = 0;
        int c2 = 0;
        BoxColumns(y, c1, c2);
        out += Item(y).mid(c1, c2 - c1) + u"\r\n";
    }
    return out;
}

void TDEVeza::DeleteBox(bool record)
{
    const int y1 = std::clamp(std::min(FGCurposy, FEcurposy), 0, LineCount() - 1);
    const int y2 = std::clamp(std::max(FGCurposy, FEcurposy), 0, LineCount() - 1);
    QList<std::pair<int, int>> cols;
    for (int y = y1; y <= y2; ++y) {
        int c1 = 0;
        int c2 = 0;
        BoxColumns(y, c1, c2);
        cols.append({c1, c2});
    }
    Fselflug = false;
    QString pieces;
    for (int y = y2; y >= y1; --y) {
        const auto [c1, c2] = cols.at(y - y1);
        if (c2 <= c1) continue;
        const EditResult r = ReplaceRange({c1, y}, {c2, y}, QString());
        int nx = c1;
        int ny = y;
        if (FWordWrap) WtoNcurpos(c1, y, nx, ny);
        pieces.prepend(QStringLiteral("%1,%2,%3,").arg(nx).arg(ny).arg(r.removed.size()) +
                       r.removed);
    }
    if (record) EditSave(uaBoxdelete, pieces, y1, cols.front().first);
    SetCaretInternal({cols.front().first, y1});
}

void TDEVeza::PasteBox(const QString& text, bool record)
{
    QStringList rows = text.split(QStringLiteral("\r\n"));
    if (rows.size() > 1 && rows.back().isEmpty()) rows.removeLast();
    const Pos start = ClampPos({FCurposX, FCurposY});
    const int px = PixelWidth(start.y, start.x);
    QString inserted;
    QString removed;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        int y = start.y + int(i);
        if (y >= LineCount()) {
            // A missing line at the end of the text is added.
            const int last = LineCount() - 1;
            ReplaceRange({VisLen(last), last}, {VisLen(last), last}, QStringLiteral("\r\n"));
            y = LineCount() - 1;
        }
        int x = CharAtPixel(y, px);
        if (x >= VisLen(y) && PixelWidth(y, VisLen(y)) < px) {
            const int pad = std::max(0, (px - PixelWidth(y, VisLen(y))) / std::max(1, Sglspcw));
            rows[i].prepend(QString(pad, u' '));
            x = VisLen(y);
        }
        int nx = x;
        int ny = y;
        if (FWordWrap) WtoNcurpos(x, y, nx, ny);
        if (!FInsMode) {
            const int n = std::min<int>(int(rows[i].size()), VisLen(y) - x);
            if (n > 0) {
                const EditResult r = ReplaceRange({x, y}, {x + n, y}, QString());
                removed += QStringLiteral("%1,%2,%3,").arg(nx).arg(ny).arg(n) + r.removed;
            }
        }
        ReplaceRange({x, y}, {x, y}, rows[i]);
        inserted += QStringLiteral("%1,%2,%3,").arg(nx).arg(ny).arg(rows[i].size()) + rows[i];
    }
    if (record) {
        EditSave(uaBoxdelete, removed, start.y, start.x);
        EditSave(uaBoxInsert, inserted, start.y, start.x);
    }
    SetCaretInternal(start);
}

// ---- Words ----------------------------------------------------------------------------------

int TDEVeza::WordClass(QChar c) const
{
    const char16_t u = c.unicode();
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
    if (c.isLetterOrNumber()) return 9;
    return 10;
}

TDEVeza::Pos TDEVeza::WordLeft(Pos p) const
{
    const QString vis = VisibleText(Item(p.y)).toString();
    if (p.x == 0) {
        if (p.y == 0) return p;
        return {VisLen(p.y - 1), p.y - 1};
    }
    int x = p.x;
    while (x > 0 && WordClass(vis[x - 1]) == 0)
        --x;
    if (x == 0) return {0, p.y};
    const int cls = WordClass(vis[x - 1]);
    while (x > 0 && WordClass(vis[x - 1]) == cls)
        --x;
    return {x, p.y};
}

TDEVeza::Pos TDEVeza::WordRight(Pos p) const
{
    const QString vis = VisibleText(Item(p.y)).toString();
    if (p.x >= vis.size()) {
        if (p.y >= LineCount() - 1) return p;
        return {0, p.y + 1};
    }
    int x = p.x;
    const int cls = WordClass(vis[x]);
    while (x < vis.size() && WordClass(vis[x]) == cls)
        ++x;
    while (x < vis.size() && WordClass(vis[x]) == 0)
        ++x;
    return {x, p.y};
}

void TDEVeza::WordSel()
{
    const QString vis = VisibleText(Item(FCurposY)).toString();
    if (vis.isEmpty()) return;
    int x = std::min<int>(FCurposX, int(vis.size()) - 1);
    const int cls = WordClass(vis[x]);
    int a = x;
    int b = x;
    while (a > 0 && WordClass(vis[a - 1]) == cls)
        --a;
    while (b < vis.size() && WordClass(vis[b]) == cls)
        ++b;
    SetSelLine(a, FCurposY, b, FCurposY);
}

// ---- Host operations ------------------------------------------------------------------------

void TDEVeza::NotifyChange()
{
    if (OnChange) OnChange(this);
}

void TDEVeza::ResetState()
{
    FCurposX = FCurposY = FGCurposX = FGCurposy = FEcurposx = FEcurposy = 0;
    Fselflug = AllFselflug = FBoxSelmode = false;
    FInsMode = true;
    EndTouch();
    FTouch = {};
    FMouseDown = false;
    FKeepPixX = -1;
    FSearchParam.cselposy = -1;
    FSearchParam.ChangeFindSt = true;
    FHitFocusColour = QColor();
    FMarkedRuns.clear();
    ClearUndoRecord();
    CLTopOfs = 0;
    CLLeftOfs = 0;
    FWidestSeen = 0;
}

void TDEVeza::Clear()
{
    FLines.Clear();
    FLines.Add(QString(kEndMark));
    ResetState();
    UpdateGutter();
    Repaint();
}

void TDEVeza::SetText(const QString& text)
{
    QString t = text;
    if (!HasEndMark(t)) t += kEndMark;
    ResetState();
    FLines.SetText(t);
    RefreshWrap();
}

void TDEVeza::TextPaste(const QString& text)
{
    InsertAtCaret(text, true);
    ScrollToCaret(crNormal);
    NotifyChange();
}

void TDEVeza::SetEnd()
{
    const int last = LineCount() - 1;
    const Pos end{VisLen(last), last};
    const bool extend = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) || FMouseDown;
    if (FCurposX == end.x && FCurposY == end.y && !Selmode()) return;
    MoveCaret(end, extend, crNormal);
    SetTopLine(iVscrollMax());
    CLLeftOfs = std::max(0, LinePixelWidth(last) + xlimit() - TextWidth());
    Repaint();
}

void TDEVeza::SetHome()
{
    const bool extend = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) || FMouseDown;
    MoveCaret({0, 0}, extend, crNormal);
    SetTopLine(0);
    CLLeftOfs = 0;
    Repaint();
}

void TDEVeza::PrintText2(const QString& text, int& first, int& last)
{
    ResetSel();
    const int count = LineCount();
    first = std::clamp(first, 0, count - 1);
    const int oldScrollMax = iVscrollMax();
    const bool scrolledSideways = CLLeftOfs != 0;
    Pos from{0, first};
    Pos to = from;
    int removedLines = 0;
    if (last >= 0) {
        last = std::clamp(last, first, count - 1);
        to = last >= count - 1 ? Pos{VisLen(count - 1), count - 1} : Pos{0, last + 1};
        removedLines = last - first + 1;
    }
    const bool wrap = FWordWrap;
    FWordWrap = false; // the inserted text is not re-wrapped
    const EditResult r = ReplaceRange(from, to, CleanInsertText(text));
    FWordWrap = wrap;
    EditSave(uaDelete, r.removed, from.y, from.x);
    EditSave(uaInsert, CleanInsertText(text), from.y, from.x);
    SetCaretInternal(r.end);
    const int inserted = LineCount() - count + removedLines;
    if (iVscrollMax() != oldScrollMax || scrolledSideways) {
        CLLeftOfs = 0;
        Repaint();
    }
    if (inserted != removedLines)
        last = std::min(CLTopOfs + VisibleLines() - 1, LineCount() - 1);
    else
        last = first + removedLines - (HasLineMark(text) ? 1 : 0);
    NotifyChange();
}

void TDEVeza::PrintText(const QString& text, int x1, int y1, int x2, int y2)
{
    if (x1 < 0) x1 = FGCurposX;
    if (y1 < 0) y1 = FGCurposy;
    ResetSel();
    const Pos from = ClampPos({x1, y1});
    Pos to = from;
    if (y2 >= 0) {
        y2 = std::clamp(y2, 0, LineCount() - 1);
        if (x2 < 0 || (!FWordWrap && x2 >= VisLen(y2))) {
            to = y2 >= LineCount() - 1 ? Pos{VisLen(y2), y2} : Pos{0, y2 + 1};
        } else if (FWordWrap && x2 > VisLen(y2)) {
            to = Advance({0, y2}, x2);
        } else {
            to = ClampPos({x2, y2});
        }
        if (to < from) to = from;
    }
    const EditResult r = ReplaceRange(from, to, CleanInsertText(text));
    EditSave(uaDelete, r.removed, from.y, from.x);
    EditSave(uaInsert, CleanInsertText(text), from.y, from.x);
    SetCaretInternal(r.end);
    ScrollToCaret(crNormal);
    NotifyChange();
}

void TDEVeza::TxtCopy()
{
    if (!Selmode()) return;
    QGuiApplication::clipboard()->setText(SelText());
}

void TDEVeza::Cut()
{
    if (!Selmode()) return;
    TxtCopy();
    DeleteSelection(true);
    ScrollToCaret(crNormal);
    NotifyChange();
}

void TDEVeza::Paste()
{
    const QString text = ReadClipboardText();
    if (text.isEmpty()) return;
    const bool box = FBoxSelmode;
    if (Selmode()) DeleteSelection(true);
    FBoxSelmode = box;
    InsertAtCaret(text, true);
    FBoxSelmode = false;
    ScrollToCaret(crNormal);
    NotifyChange();
}

void TDEVeza::ClearSelection()
{
    if (!Selmode()) return;
    DeleteSelection(true);
    NotifyChange();
}

bool TDEVeza::LoadFromFile(const QString& path)
{
    TCharCode code = cdAuto;
    return LoadFromFile2(path, code);
}

bool TDEVeza::LoadFromFile2(const QString& path, TCharCode& code)
{
    FLines.LoadFromFile(path, code);
    ResetState();
    RefreshWrap();
    return code != cdNull;
}

bool TDEVeza::SaveToFile(const QString& path)
{
    const TCharCode code = FLines.CharCode() == cdNull ? DefCharCode : FLines.CharCode();
    return FLines.SaveToFile(path, code);
}

bool TDEVeza::SaveToFile2(const QString& path, TCharCode code, TEOLCode eol)
{
    return FLines.SaveToFile(path, code == cdNull ? DefCharCode : code, eol);
}

quint32 TDEVeza::DEVezaGetCaretPos() const
{
    return (quint32(std::min(FCurposY, 32767)) << 16) | quint32(FCurposX & 0xFFFF);
}

int TDEVeza::DEVezaSetCaretPos(quint32 lParam)
{
    const int top = CLTopOfs;
    const int left = CLLeftOfs;
    CurSet(int(lParam & 0xFFFF), int(lParam >> 16), crNormal);
    return top != CLTopOfs || left != CLLeftOfs ? 1 : 0;
}

int TDEVeza::DispCurposX2() const
{
    const QString before = VisibleText(Item(FCurposY)).left(FCurposX).toString();
    return int(AnsiByteLength(ExpandTabs(before), before.size() * 8));
}

// ---- Paragraphs -----------------------------------------------------------------------------

int TDEVeza::GetWrapTopIndex(int index) const
{
    index = std::clamp(index, 0, LineCount() - 1);
    while (index > 0 && !HasLineMark(FLines.StringsView().at(index - 1)))
        --index;
    return index;
}

int TDEVeza::GetWrapendIndex(int index) const
{
    index = std::clamp(index, 0, LineCount() - 1);
    while (index < LineCount() - 1 && !HasLineMark(FLines.StringsView().at(index)))
        ++index;
    return index;
}

bool TDEVeza::ISInnerWrap(int index) const
{
    if (index < 0 || index >= LineCount()) return false;
    if (!HasLineMark(Item(index))) return true;
    return GetWrapTopIndex(index) != index;
}

void TDEVeza::GetWrapColumn(int& first, int& last) const
{
    first = GetWrapTopIndex(first);
    last = GetWrapendIndex(last);
}

QString TDEVeza::GetNonWrapStr(int index) const
{
    const int top = GetWrapTopIndex(index);
    const int end = GetWrapendIndex(index);
    QString out;
    for (int k = top; k <= end; ++k)
        out += Item(k);
    return StripLineMarks(out);
}

void TDEVeza::WtoNcurpos(int x, int y, int& nx, int& ny) const
{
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

void TDEVeza::NtoWcurpos(int nx, int ny, int& x, int& y) const
{
    const QStringList& items = FLines.StringsView();
    int k = 0;
    for (int seen = 0; seen < ny && k < LineCount() - 1; ++k)
        if (HasLineMark(items.at(k))) ++seen;
    // Walk the pieces of the paragraph; a position at the end of a piece without a mark is
    // the start of the next piece.
    while (k < LineCount() - 1 && !HasLineMark(items.at(k)) && nx >= items.at(k).size()) {
        nx -= int(items.at(k).size());
        ++k;
    }
    x = nx;
    y = k;
}

QString TDEVeza::JUSplit(QString& text, const QString& delimiter)
{
    const qsizetype at = delimiter.isEmpty() ? -1 : text.indexOf(delimiter);
    if (at < 0) {
        QString all = text;
        text.clear();
        return all;
    }
    QString head = text.left(at);
    text.remove(0, at + delimiter.size());
    return head;
}

// ---- The log pane's appends -----------------------------------------------------------------

void TDEVeza::AppendLine(const QString& line)
{
    AppendParagraphs({line});
}

void TDEVeza::AppendLines(const QStringList& lines)
{
    if (!lines.isEmpty()) AppendParagraphs(lines);
}

void TDEVeza::AppendParagraphs(const QStringList& lines)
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
        joined.chop(1);
        items += CutParagraphs(joined + u"\r\n");
    }
    items.reserve(items.size() + lines.size() + 1);
    for (const QString& line : lines)
        items += CutParagraphs(CleanInsertText(line) + u"\r\n");
    items += QString(kEndMark);
    FLines.ReplaceItems(first, last - first + 1, items);
    // Caret and anchor keep their coordinates; only one standing on the replaced end line
    // may need pulling back inside its (now longer) line.
    const Pos caret = ClampPos({FCurposX, FCurposY});
    FCurposX = caret.x;
    FCurposY = caret.y;
    LinesChanged(first, LineCount() - 1, true);
}

void TDEVeza::ReplaceLastLine(const QString& line)
{
    const int last = LineCount() - 1;
    if (last == 0 && VisLen(0) == 0) {
        AppendLine(line);
        return;
    }
    const int end = VisLen(last) > 0 ? last : last - 1;
    const int top = GetWrapTopIndex(end);
    QStringList items = CutParagraphs(CleanInsertText(line) + u"\r\n");
    const int replaced = last - top + 1;
    // Undo records may point into the replaced paragraph: they can no longer be applied.
    if (!UndoList.isEmpty() || !RedoList.isEmpty()) {
        Undofail = Undofail || !UndoList.isEmpty();
        UndoList.clear();
        undosize = 0;
        ClearRedo();
    }
    items += QString(kEndMark);
    FLines.ReplaceItems(top, replaced, items);
    const Pos caret = ClampPos({FCurposX, FCurposY});
    FCurposX = caret.x;
    FCurposY = caret.y;
    if (Fselflug) {
        const Pos a = ClampPos({FGCurposX, FGCurposy});
        const Pos b = ClampPos({FEcurposx, FEcurposy});
        FGCurposX = a.x;
        FGCurposy = a.y;
        FEcurposx = b.x;
        FEcurposy = b.y;
    }
    LinesChanged(top, top + int(items.size()) - 1, items.size() != replaced);
}

int TDEVeza::ParagraphCount() const
{
    int n = 0;
    for (const QString& s : FLines.StringsView())
        if (HasBreakMark(s)) ++n;
    return n + (VisLen(LineCount() - 1) > 0 ? 1 : 0);
}

void TDEVeza::ScrollToEnd()
{
    SetTopLine(iVscrollMax());
}

bool TDEVeza::IsScrolledToEnd() const
{
    return CLTopOfs >= iVscrollMax();
}

} // namespace velv
