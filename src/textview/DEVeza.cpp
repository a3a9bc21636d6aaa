// TDEVeza's editing on top of its document: the caret and the selection, typing and
// deleting, undo and redo steps, clipboard exchange and the log pane's appends.

#include "textview/DEVeza.h"

#include "platform/MessageBox.h"
#include "platform/ScreenScale.h"
#include "textview/AppServices.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>

namespace velv {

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
    const DpiScale scale = GetDpiScale();
    dpix = scale.x;
    dpiy = scale.y;
    ConnectDocument();
    FDragScrollTimer = new QTimer(this);
    FDragScrollTimer->setObjectName(QStringLiteral("DragScrollTimer"));
    FDragScrollTimer->setInterval(40);
    connect(FDragScrollTimer, &QTimer::timeout, this, &TDEVeza::DragScrollTick);
    FCaretBlink = new QTimer(this);
    FCaretBlink->setObjectName(QStringLiteral("CaretBlinkTimer"));
    FCaretBlink->setInterval(500);
    // Every 500 ms this flips FCaretOn and repaints only a 4-pixel strip starting one pixel left
    // of the caret, one font height tall, not the whole viewport.
    connect(FCaretBlink, &QTimer::timeout, this, [this] {
        FCaretOn = !FCaretOn;
        const QPoint c = GetCurPostoPix(FCurposX, FCurposY);
        viewport()->update(c.x() - 1, c.y(), 4, FLayout.AFontsizeY);
    });
    QFont f;
    // The families are tried in order, so a system without the first falls back to the next,
    // ending at the generic monospace.
    f.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("Noto Sans Mono CJK JP"),
                   QStringLiteral("Noto Sans CJK JP"), QStringLiteral("monospace")});
    f.setPointSize(12);
    setFont(f);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // MeasureFont follows setFont so it measures the chosen font; SetColumn and UpdateScrollBars
    // run only after that.
    MeasureFont();
    SetColumn(FColumn);
    UpdateScrollBars();
}

TDEVeza::~TDEVeza() = default;

void TDEVeza::ConnectDocument()
{
    // The document asks the view's FitCount how many characters of a piece fit, so word wrap is
    // measured with the view's own font.
    FDoc.SetFitCounter([this](const QString& piece) { return FitCount(piece); });
    connect(&FDoc, &TVezaDocument::linesChanged, this, &TDEVeza::LinesChanged);
    connect(&FDoc, &TVezaDocument::modifiedChanged, this, [this](bool on) {
        if (OnChangeModify) OnChangeModify(this, on);
    });
    connect(&FDoc, &TVezaDocument::redoChanged, this, [this](bool on) {
        if (OnChangeRedoMode) OnChangeRedoMode(this, on);
    });
    // A broken undo record is only reported in a box; nothing in the view is changed here.
    connect(&FDoc, &TVezaDocument::recordBroken, this,
            [] { InfoBox(QStringLiteral("Error:OC010_BoxUndo")); });
}

// ---- Editing --------------------------------------------------------------------------------

void TDEVeza::InsertAtCaret(const QString& raw, bool record)
{
    // Cleaning runs first, so an insertion that cleans to nothing still deletes the selection but
    // inserts nothing.
    const QString text = CleanInsertText(raw);
    if (Selmode()) DeleteSelection(record);
    if (text.isEmpty()) return;
    // In box mode the text goes in as a block through PasteBox, which also leaves the caret where
    // it puts it.
    if (FBoxSelmode) {
        PasteBox(text, record);
        return;
    }
    // The caret is clamped so a stale position past the line end inserts at the line end; the undo
    // record uses the same clamped position.
    const Pos at = ClampPos({FCurposX, FCurposY});
    const EditResult r = ReplaceRange(at, at, text);
    if (record) EditSave(uaInsert, text, at.y, at.x);
    SetCaretInternal(r.end);
}

TDEVeza::Pos TDEVeza::SelStart() const
{
    // With everything selected the start is the text origin, whatever the anchor fields hold.
    if (AllFselflug) return {0, 0};
    Pos a{FGCurposX, FGCurposy};
    Pos b{FEcurposx, FEcurposy};
    NormalizeSelection(a, b);
    return a;
}

TDEVeza::Pos TDEVeza::SelEnd() const
{
    // With everything selected the end is the visible end of the last item, whatever the anchor
    // fields hold.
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
    // After a backward drag the anchor can lie after the end; both are clamped and then swapped so
    // a comes first.
    if (b < a) std::swap(a, b);
}

void TDEVeza::DeleteSelection(bool record, TUndoAction action)
{
    if (!Selmode()) return;
    // A box selection is removed as a block by DeleteBox, except under select-all, which is
    // removed as one stream.
    if (FBoxSelmode && !AllFselflug) {
        DeleteBox(record);
        return;
    }
    const Pos a = SelStart();
    const Pos b = SelEnd();
    // The flags are cleared before the edit so SetCaretInternal collapses anchor and end onto the
    // new caret.
    Fselflug = AllFselflug = false;
    const EditResult r = ReplaceRange(a, b, QString());
    // r.removed is the text the edit actually took out, recorded at the start position so undo can
    // put it back there.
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
    // atEnd holds only on the last item at or past its visible length, where there is nothing left
    // to delete forward.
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
            // A surrogate pair is deleted whole: a high surrogate with a unit after it removes two
            // units, so an emoji at x 3 removes x 3 to 5.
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
            // Backspace after a low surrogate removes the pair, but only when x is above 1 so the
            // high unit exists.
            other.x -= caret.x > 1 && vis[caret.x - 1].isLowSurrogate() ? 2 : 1;
        } else {
            const int prev = caret.y - 1;
            other = {VisLen(prev), prev};
            // A wrapped piece carries no line mark, so its end and the next piece's start are the
            // same place; stepping back one more character makes backspace remove a visible
            // character.
            if (!HasLineMark(Item(prev))) other = ClampPos({VisLen(prev) - 1, prev});
        }
        const EditResult r = ReplaceRange(other, caret, QString());
        // A backward deletion is recorded as uaDelete at the earlier position, while a forward one
        // uses uadelkey at the caret that did not move.
        EditSave(uaDelete, r.removed, other.y, other.x);
        SetCaretInternal(other);
    }
    NotifyChange();
}

void TDEVeza::TypeText(const QString& raw)
{
    const QString text = CleanInsertText(raw);
    if (text.isEmpty()) return;
    // Overwrite applies only in overwrite mode with no selection and no box mode; otherwise typing
    // inserts.
    const bool overwrite = !FInsMode && !Selmode() && !FBoxSelmode;
    // Text with a line break, or a caret at the line end, falls back to insertion; n is capped at
    // what remains of the line, so "xyz" typed two characters before the end replaces two and adds
    // one.
    if (overwrite && FCurposX < VisLen(FCurposY) && !text.contains(u"\r\n")) {
        const Pos at = ClampPos({FCurposX, FCurposY});
        const int n = std::min<int>(int(text.size()), VisLen(at.y) - at.x);
        const EditResult r = ReplaceRange(at, {at.x + n, at.y}, text);
        // Overwrite saves two records at the same position: first the characters removed, then the
        // ones typed.
        EditSave(uaoverwDel, r.removed, at.y, at.x);
        EditSave(uaoverwIns, text, at.y, at.x);
        SetCaretInternal(r.end);
    } else {
        // A run of typed characters undoes as one step, as users expect of an editor.
        const bool hadSelection = Selmode();
        const Pos at = ClampPos({FCurposX, FCurposY});
        // A typing run is extended only with no selection and outside box mode, and only when the
        // document agrees the text can join the run.
        if (!hadSelection && !FBoxSelmode && FDoc.CanExtendTyping(at, text)) {
            SetCaretInternal(FDoc.ExtendTyping(at, text).end);
        } else {
            InsertAtCaret(text, true);
        }
    }
    // Every path through TypeText marks a typing run; MoveCaret clears the mark, so moving the
    // caret ends the run.
    FDoc.SetTypingRun(true);
    ScrollToCaret(crNormal);
    NotifyChange();
}

// ---- Undo -----------------------------------------------------------------------------------

void TDEVeza::Setmodified(bool on)
{
    FDoc.SetModified(on);
}

void TDEVeza::AfterUndoStep(const QList<Pos>& carets)
{
    // Each caret position from the undo step is applied in turn, so the caret ends on the last
    // one.
    for (const Pos& p : carets)
        SetCaretInternal(p);
    ScrollToCaret(crNormal);
    NotifyChange();
}

void TDEVeza::Undo()
{
    if (!FDoc.CanUndo()) return;
    // The selection is dropped first so SetCaretInternal also resets anchor and end with each
    // caret it sets.
    Fselflug = AllFselflug = false;
    AfterUndoStep(FDoc.Undo());
}

void TDEVeza::Redo()
{
    if (!FDoc.HasRedoRecords()) return;
    Fselflug = AllFselflug = false;
    AfterUndoStep(FDoc.Redo());
}

void TDEVeza::ClearUndoRecord()
{
    FDoc.ClearUndoRecord();
}

// ---- Caret and selection --------------------------------------------------------------------

void TDEVeza::SetCaretInternal(Pos p)
{
    // The caret is clamped into the text, and its previous position is kept in FOldCaret.
    p = ClampPos(p);
    FOldCaret = {FCurposX, FCurposY};
    FCurposX = p.x;
    FCurposY = p.y;
    // Without a selection anchor and end follow the caret, keeping SelStart and SelEnd equal to
    // it.
    if (!Fselflug) {
        FGCurposX = FEcurposx = p.x;
        FGCurposy = FEcurposy = p.y;
    }
    // FKeepPixX -1 drops the remembered pixel column, and the caret shows at once rather than at
    // the next blink.
    FKeepPixX = -1;
    FCaretOn = true;
}

void TDEVeza::MoveCaret(Pos p, bool extend, TMoveMode mode)
{
    p = ClampPos(p);
    const Pos oldCaret{FCurposX, FCurposY};
    // Any caret move ends the typing run, so the next typed character starts a new undo step.
    FDoc.SetTypingRun(false);
    EraseHitFocus();
    FDoc.Search().ChangeFindSt = true; // the next search starts from here
    if (extend) {
        // Extending from a select-all anchors the new selection at the text origin and repaints
        // everything, since the whole text was highlighted.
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
        // Coming back onto the anchor leaves no selection, because Fselflug is false when the new
        // end equals the anchor.
        Fselflug = !(Pos{FGCurposX, FGCurposy} == p);
        RepaintLines(std::min(oldCaret.y, p.y), std::max(oldCaret.y, p.y));
        FOldCaret = oldCaret;
        FCurposX = p.x;
        FCurposY = p.y;
        FCaretOn = true;
        SelectionChanged();
    } else {
        // A plain move drops any selection, then repaints only the old and the new caret lines.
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
    FDoc.Search().ChangeFindSt = true;
    // With a selection, ResetSel inside MoveCaret already raised SelectionChanged, so it is raised
    // here only when there was none.
    if (!had) SelectionChanged();
}

void TDEVeza::ResetSel()
{
    if (!Selmode()) return;
    const Pos a = SelStart();
    const Pos b = SelEnd();
    const bool all = AllFselflug;
    Fselflug = AllFselflug = false;
    // Anchor and end collapse onto the caret, so the caret keeps its place when the selection
    // goes.
    FGCurposX = FEcurposx = FCurposX;
    FGCurposy = FEcurposy = FCurposY;
    FDoc.Search().ChangeFindSt = true;
    EraseHitFocus();
    // A select-all highlights the whole text and needs a full repaint; an ordinary selection
    // repaints only its own lines.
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
    // A selection ending at column 0 of a later line is reported as ending on the line before, at
    // that item's raw length with its marks, so a whole-line selection does not count the next
    // line.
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
    // Equal ends leave no selection, but the caret still moves to b.
    Fselflug = !(a == b);
    RepaintLines(std::min(a.y, b.y), std::max(a.y, b.y));
    ScrollToCaret(crNormal);
    SelectionChanged();
}

void TDEVeza::SelectAll()
{
    if (LineCount() == 1 && Item(0).size() == 1) return; // the end mark alone
    // Select-all is a flag of its own with Fselflug cleared; SelStart and SelEnd then ignore the
    // anchor fields.
    AllFselflug = true;
    Fselflug = false;
    EraseHitFocus();
    FDoc.Search().ChangeFindSt = true;
    Repaint();
    if (OnUserCaretDraw) OnUserCaretDraw(this, false);
    SelectionChanged();
}

void TDEVeza::SetSelLength(int n)
{
    ResetSel();
    // A zero length leaves only the reset; a negative length selects backwards from the caret.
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
        // The caret becomes a text offset by adding the TextLen of every line above it.
        for (int k = 0; k < caret.y; ++k)
            offset += TextLen(k);
        // Clamping at 0 stops a backward length that is too long at the text start; offset 5 with
        // n -8 gives 0.
        offset = std::max<qsizetype>(0, offset + caret.x + n);
        target = Advance({0, 0}, offset);
        Q_UNUSED(nx);
        Q_UNUSED(ny);
    }
    // The anchor stays at the caret and the caret moves to the target, so with a negative length
    // the caret ends at the start of the selection.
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
    return FDoc.GetStr({x1, y1}, {x2, y2});
}

QString TDEVeza::SelText() const
{
    if (!Selmode()) return {};
    // A box selection returns its block text, except under select-all.
    if (FBoxSelmode && !AllFselflug) return BoxText();
    const Pos a = SelStart();
    const Pos b = SelEnd();
    return GetStr(a.x, a.y, b.x, b.y);
}

// ---- Words ----------------------------------------------------------------------------------

void TDEVeza::WordSel()
{
    int a = 0;
    int b = 0;
    // WordAt gives the word's columns on the caret line; when no word is found nothing is
    // selected.
    if (FDoc.WordAt(FCurposX, FCurposY, a, b)) SetSelLine(a, FCurposY, b, FCurposY);
}

// ---- Host operations ------------------------------------------------------------------------

void TDEVeza::NotifyChange()
{
    if (OnChange) OnChange(this);
}

void TDEVeza::ResetState()
{
    // Resets everything tied to positions in the old text: caret, selection, modes, touch and
    // mouse state, search focus, marks, undo records and scroll offsets; insert mode is switched
    // back on.
    FCurposX = FCurposY = FGCurposX = FGCurposy = FEcurposx = FEcurposy = 0;
    Fselflug = AllFselflug = FBoxSelmode = false;
    FInsMode = true;
    EndTouch();
    FTouch = {};
    FMouseDown = false;
    FKeepPixX = -1;
    FDoc.Search().cselposy = -1;
    FDoc.Search().ChangeFindSt = true;
    FHitFocusColour = QColor();
    FMarkedRuns.clear();
    ClearUndoRecord();
    CLTopOfs = 0;
    CLLeftOfs = 0;
    FLayout.ResetWidest();
}

void TDEVeza::Clear()
{
    FDoc.Lines().Clear();
    // An empty view still holds one item, the end mark alone, which SelectAll treats as nothing to
    // select.
    FDoc.Lines().Add(QString(kEndMark));
    ResetState();
    UpdateGutter();
    Repaint();
    // Any list failure is shown only now, after the view has been rebuilt and repainted, so no box
    // opens while the change is half done.
    ReportLinesError();
}

void TDEVeza::ReportLinesError()
{
    ShowListError(FDoc.Lines().TakeError());
}

void TDEVeza::SetText(const QString& text)
{
    QString t = text;
    // The text must finish with the end mark, so one is added when it is missing.
    if (!HasEndMark(t)) t += kEndMark;
    ResetState();
    FDoc.Lines().SetText(t);
    RefreshWrap();
    ReportLinesError();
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
    // Shift or a held mouse button makes the jump extend the selection.
    const bool extend = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) || FMouseDown;
    // When the caret is already at the end and nothing is selected, nothing changes and nothing is
    // repainted.
    if (FCurposX == end.x && FCurposY == end.y && !Selmode()) return;
    MoveCaret(end, extend, crNormal);
    SetTopLine(iVscrollMax());
    // The horizontal offset is the last line's pixel width plus xlimit() minus the text width,
    // never below 0; 900 + 10 - 800 gives 110.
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
    // first is clamped into the list and written back; a negative last means insert before first
    // without removing anything.
    first = std::clamp(first, 0, count - 1);
    const int oldScrollMax = iVscrollMax();
    const bool scrolledSideways = CLLeftOfs != 0;
    Pos from{0, first};
    Pos to = from;
    int removedLines = 0;
    if (last >= 0) {
        last = std::clamp(last, first, count - 1);
        // Up to the final item the range runs to its visible end; otherwise it ends at the next
        // item's start, taking last's line break with it.
        to = last >= count - 1 ? Pos{VisLen(count - 1), count - 1} : Pos{0, last + 1};
        removedLines = last - first + 1;
    }
    const bool wrap = FDoc.WordWrap();
    FDoc.SetWordWrap(false); // the inserted text is not re-wrapped
    const EditResult r = ReplaceRange(from, to, CleanInsertText(text));
    FDoc.SetWordWrap(wrap);
    // The replacement is recorded as two steps at the start of line first: the removed text, then
    // the inserted text.
    EditSave(uaDelete, r.removed, from.y, from.x);
    EditSave(uaInsert, CleanInsertText(text), from.y, from.x);
    SetCaretInternal(r.end);
    const int inserted = LineCount() - count + removedLines;
    // A changed scroll range, or a view scrolled sideways, resets the horizontal offset and
    // repaints everything.
    if (iVscrollMax() != oldScrollMax || scrolledSideways) {
        CLLeftOfs = 0;
        Repaint();
    }
    // last is written back: the last visible line when the line count changed, otherwise the last
    // replaced line, one less when the text ends with a line mark.
    if (inserted != removedLines)
        last = std::min(CLTopOfs + VisibleLines() - 1, LineCount() - 1);
    else
        last = first + removedLines - (HasLineMark(text) ? 1 : 0);
    NotifyChange();
}

void TDEVeza::PrintText(const QString& text, int x1, int y1, int x2, int y2)
{
    // A negative start means the selection anchor, which must be read before ResetSel collapses it
    // onto the caret.
    if (x1 < 0) x1 = FGCurposX;
    if (y1 < 0) y1 = FGCurposy;
    ResetSel();
    const Pos from = ClampPos({x1, y1});
    Pos to = from;
    if (y2 >= 0) {
        y2 = std::clamp(y2, 0, LineCount() - 1);
        // A negative x2, or one past the line end without wrap, runs the range through the line
        // break to the next item's start, or to the text end on the last item.
        if (x2 < 0 || (!FDoc.WordWrap() && x2 >= VisLen(y2))) {
            to = y2 >= LineCount() - 1 ? Pos{VisLen(y2), y2} : Pos{0, y2 + 1};
        } else if (FDoc.WordWrap() && x2 > VisLen(y2)) {
            // With wrap, an x2 past the piece is counted in characters from the piece's start, so
            // it can reach into the pieces that follow.
            to = Advance({0, y2}, x2);
        } else {
            to = ClampPos({x2, y2});
        }
        // An end before the start becomes an empty range, so the call only inserts.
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
    // Box mode is kept across the deletion, which may change it, and switched off after the insert
    // so later input is not boxed.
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
    // cdAuto leaves the choice of character code to the list; the code found comes back through
    // code.
    TCharCode code = cdAuto;
    return LoadFromFile2(path, code);
}

bool TDEVeza::LoadFromFile2(const QString& path, TCharCode& code)
{
    FDoc.Lines().LoadFromFile(path, code);
    ResetState();
    RefreshWrap();
    ReportLinesError();
    // Success is judged by the code not being cdNull after the load; ResetState and RefreshWrap
    // rebuild the view in either case.
    return code != cdNull;
}

bool TDEVeza::SaveToFile(const QString& path)
{
    // A list with no known code is saved in DefCharCode.
    const TCharCode code =
        FDoc.Lines().CharCode() == cdNull ? DefCharCode : FDoc.Lines().CharCode();
    return FDoc.Lines().SaveToFile(path, code);
}

bool TDEVeza::SaveToFile2(const QString& path, TCharCode code, TEOLCode eol)
{
    return FDoc.Lines().SaveToFile(path, code == cdNull ? DefCharCode : code, eol);
}

quint32 TDEVeza::DEVezaGetCaretPos() const
{
    return (quint32(std::min(FCurposY, 32767)) << 16) | quint32(FCurposX & 0xFFFF);
}

int TDEVeza::DEVezaSetCaretPos(quint32 lParam)
{
    const int top = CLTopOfs;
    const int left = CLLeftOfs;
    // Unpacks the same layout and answers 1 when the move scrolled the view, else 0.
    CurSet(int(lParam & 0xFFFF), int(lParam >> 16), crNormal);
    return top != CLTopOfs || left != CLLeftOfs ? 1 : 0;
}

int TDEVeza::DispCurposX2() const
{
    const QString before = VisibleText(Item(FCurposY)).left(FCurposX).toString();
    // The displayed column is the AnsiByteLength of the tab-expanded text before the caret, not
    // its character count.
    return int(AnsiByteLength(ExpandTabs(before), before.size() * 8));
}

// ---- Paragraphs -----------------------------------------------------------------------------

void TDEVeza::GetWrapColumn(int& first, int& last) const
{
    first = GetWrapTopIndex(first);
    last = GetWrapendIndex(last);
}

void TDEVeza::WtoNcurpos(int x, int y, int& nx, int& ny) const
{
    FDoc.WtoNcurpos(x, y, nx, ny);
}

void TDEVeza::NtoWcurpos(int nx, int ny, int& x, int& y) const
{
    FDoc.NtoWcurpos(nx, ny, x, y);
}

QString TDEVeza::JUSplit(QString& text, const QString& delimiter)
{
    // Cuts text at the first delimiter and returns the part before it; "a,b,c" with "," returns
    // "a" and leaves "b,c". With no match or an empty delimiter, the whole text is returned and
    // text is left empty.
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
    FDoc.AppendParagraphs(lines);
    // Caret and anchor keep their coordinates; only one standing on the replaced end line
    // may need pulling back inside its (now longer) line.
    const Pos caret = ClampPos({FCurposX, FCurposY});
    FCurposX = caret.x;
    FCurposY = caret.y;
}

void TDEVeza::ReplaceLastLine(const QString& line)
{
    FDoc.ReplaceLastParagraph(line);
    const Pos caret = ClampPos({FCurposX, FCurposY});
    FCurposX = caret.x;
    FCurposY = caret.y;
    // Anchor and end are clamped only while a selection exists; without one they are left as they
    // are.
    if (Fselflug) {
        const Pos a = ClampPos({FGCurposX, FGCurposy});
        const Pos b = ClampPos({FEcurposx, FEcurposy});
        FGCurposX = a.x;
        FGCurposy = a.y;
        FEcurposx = b.x;
        FEcurposy = b.y;
    }
}

int TDEVeza::ParagraphCount() const
{
    return FDoc.ParagraphCount();
}

void TDEVeza::ScrollToEnd()
{
    SetTopLine(iVscrollMax());
}

bool TDEVeza::IsScrolledToEnd() const
{
    // Being at or beyond the largest top line counts as scrolled to the end.
    return CLTopOfs >= iVscrollMax();
}

} // namespace velv
