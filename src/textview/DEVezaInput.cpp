// Keyboard, mouse, wheel and touch input of TDEVeza.

#include "textview/DEVeza.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>

namespace velv {

namespace {

// One wheel notch in Qt's angleDelta units (eighths of a degree), so 120 is a 15 degree step.
constexpr int kWheelNotch = 120;

} // namespace

// ---- Keyboard -------------------------------------------------------------------------------

void TDEVeza::keyPressEvent(QKeyEvent* event)
{
    // Counts consecutive auto-repeat presses: holding a key gives 0 on the first press and then 1,
    // 2, 3 on the repeats, and any fresh press resets it to 0.
    FKeyRepeats = event->isAutoRepeat() ? FKeyRepeats + 1 : 0;
    if (FTouchMode == toPoint) EndTouch();
    // The conversion key on a selection asks for its reconversion.
    if (event->key() == Qt::Key_Henkan && Selmode() && !ReadOnly) {
        IMEReConvert();
        event->accept();
        return;
    }
    // Movement keys are tried before editing keys, so Ctrl+Insert is taken by HandleMoveKey as
    // copy and never reaches the Insert case of HandleEditKey, while plain or Shift+Insert falls
    // through to it.
    if (HandleMoveKey(event) || HandleEditKey(event)) {
        event->accept();
        return;
    }
    const QString text = event->text();
    // Shift is left out of the mask, so Shift+letter still types its capital, but any Ctrl, Alt or
    // Meta makes the key a shortcut rather than text.
    const auto mods =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Only the first character is checked; control characters fail isPrint and end in ignore
    // below.
    if (!text.isEmpty() && mods == 0 && text.at(0).isPrint()) {
        if (!ReadOnly) {
            TypeText(text);
            // OnCustomEdit gets false for typed text and for Backspace, and true only for Delete.
            if (CustomEditF && OnCustomEdit) OnCustomEdit(this, false);
        }
        // Printable keys are accepted even in ReadOnly, so they are swallowed instead of reaching
        // the parent.
        event->accept();
        return;
    }
    event->ignore();
}

bool TDEVeza::HandleMoveKey(QKeyEvent* event)
{
    const auto mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    // The caret is clamped into the lines before any text is indexed with it below.
    const Pos caret = ClampPos({FCurposX, FCurposY});
    const int last = LineCount() - 1;
    switch (event->key()) {
    case Qt::Key_Left: {
        Pos p = caret;
        if (ctrl) {
            p = WordLeft(caret);
        } else if (caret.x > 0) {
            const QString vis = VisibleText(Item(caret.y)).toString();
            // Left steps over a whole surrogate pair: with an emoji at columns 1 and 2 and the
            // caret at 3, the low surrogate at 2 sends the caret to 1. At column 0 the caret goes
            // to the end of the previous line.
            p.x -= caret.x > 1 && vis[caret.x - 1].isLowSurrogate() ? 2 : 1;
        } else if (caret.y > 0) {
            p = {VisLen(caret.y - 1), caret.y - 1};
        }
        MoveCaret(p, shift);
        return true;
    }
    case Qt::Key_Right: {
        Pos p = caret;
        if (ctrl) {
            p = WordRight(caret);
        } else if (caret.x < VisLen(caret.y)) {
            const QString vis = VisibleText(Item(caret.y)).toString();
            // The size check makes a lone high surrogate at line end a single step; past the line
            // end the caret goes to the start of the next line, and on the last line it stays.
            p.x += vis[caret.x].isHighSurrogate() && caret.x + 1 < vis.size() ? 2 : 1;
        } else if (caret.y < last) {
            p = {0, caret.y + 1};
        }
        MoveCaret(p, shift);
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // FKeepPixX holds the pixel column across vertical moves, so Up or Down over a short line
        // comes back to the first column on longer lines; a negative value means none is held, and
        // it is written after MoveCaret so the next vertical move sees it.
        const int keep = FKeepPixX >= 0 ? FKeepPixX : PixelWidth(caret.y, caret.x);
        // The clamp keeps Up on the first line and Down on the last line as moves in place.
        const int y = std::clamp(caret.y + (event->key() == Qt::Key_Up ? -1 : 1), 0, last);
        MoveCaret({CharAtPixel(y, keep), y}, shift);
        FKeepPixX = keep;
        return true;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int page = VisibleLines();
        const int dir = event->key() == Qt::Key_PageUp ? -1 : 1;
        const int keep = FKeepPixX >= 0 ? FKeepPixX : PixelWidth(caret.y, caret.x);
        const int y = std::clamp(caret.y + dir * page, 0, last);
        SetTopLine(CLTopOfs + dir * page);
        MoveCaret({CharAtPixel(y, keep), y}, shift);
        FKeepPixX = keep;
        return true;
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
        const bool home = event->key() == Qt::Key_Home;
        if (ctrl) {
            MoveCaret(home ? Pos{0, 0} : Pos{VisLen(last), last}, shift);
            // Ctrl+Home and Ctrl+End also scroll the view to its top or to iVscrollMax.
            SetTopLine(home ? 0 : iVscrollMax());
        } else {
            MoveCaret({home ? 0 : VisLen(caret.y), caret.y}, shift);
        }
        return true;
    }
    case Qt::Key_Comma:
    case Qt::Key_Period:
        if (!ctrl) return false;
        // Ctrl+comma and Ctrl+period go to the line start or end like Home and End.
        MoveCaret({event->key() == Qt::Key_Comma ? 0 : VisLen(caret.y), caret.y}, shift);
        return true;
    case Qt::Key_A:
        // With Shift, Ctrl+A and Ctrl+C are not taken here and HandleEditKey has no case for them,
        // so keyPressEvent ignores them.
        if (!ctrl || shift) return false;
        SelectAll();
        return true;
    case Qt::Key_C:
        if (!ctrl || shift) return false;
        TxtCopy();
        return true;
    case Qt::Key_Insert:
        if (!ctrl) return false;
        TxtCopy();
        return true;
    case Qt::Key_Escape:
        EraseHitFocus();
        // Setting ChangeFindSt makes the next FindDown or FindUP start from the caret instead of
        // continuing after the last hit.
        FDoc.Search().ChangeFindSt = true;
        return true;
    default:
        return false;
    }
}

// The editing keys; with ReadOnly they are taken and do nothing.
bool TDEVeza::HandleEditKey(QKeyEvent* event)
{
    // Meta is masked out, and the tests below compare exactly, so Ctrl+Shift+V is neither ctrl nor
    // shift and is not taken.
    const auto mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool ctrl = mods == Qt::ControlModifier;
    const bool shift = mods == Qt::ShiftModifier;
    const bool plain = mods == Qt::NoModifier;
    // The action is chosen first and run later, so a matching key is reported as taken even when
    // ReadOnly stops it from running.
    std::function<void()> action;
    switch (event->key()) {
    case Qt::Key_V:
        if (ctrl) action = [this] { Paste(); };
        break;
    case Qt::Key_X:
        if (ctrl) action = [this] { Cut(); };
        break;
    case Qt::Key_Z:
        if (ctrl) action = [this] { Undo(); };
        break;
    case Qt::Key_Insert:
        if (shift) action = [this] { Paste(); };
        // Plain Insert flips overwrite mode and reports the new state to the host.
        if (plain)
            action = [this] {
                FInsMode = !FInsMode;
                if (OnChangeInsMode) OnChangeInsMode(this, FInsMode);
            };
        break;
    case Qt::Key_Delete:
        if (shift) action = [this] { Cut(); };
        // Shift+Delete cuts; Delete alone or with Ctrl deletes forward, passing ctrl on to
        // DeleteChar.
        if (plain || ctrl)
            action = [this, ctrl] {
                DeleteChar(true, ctrl);
                ScrollToCaret(crNormal);
                if (CustomEditF && OnCustomEdit) OnCustomEdit(this, true);
            };
        break;
    case Qt::Key_Backspace:
        // Only without Shift: Shift+Backspace does nothing at all.
        if (plain || ctrl)
            action = [this, ctrl] {
                DeleteChar(false, ctrl);
                ScrollToCaret(crNormal);
                if (CustomEditF && OnCustomEdit) OnCustomEdit(this, false);
            };
        else if (shift)
            action = [] {};
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain || shift)
            action = [this] {
                // Indent is copied from the first row of the wrapped paragraph, not from the
                // caret's row: spaces, tabs and U+3000 up to the first other character, so "\t
                // foo" gives "\t  ".
                QString indent;
                if (AutoIndent) {
                    const QString first = VisibleText(Item(GetWrapTopIndex(FCurposY))).toString();
                    for (QChar c : first) {
                        if (c != u' ' && c != u'\t' && c != QChar(0x3000)) break;
                        indent += c;
                    }
                }
                FDoc.SetTypingRun(false);
                // The new line starts with CRLF followed by the copied indent.
                InsertAtCaret(QStringLiteral("\r\n") + indent, true);
                ScrollToCaret(crNormal);
                NotifyChange();
            };
        break;
    case Qt::Key_Tab:
        // Without WantTabs, Tab is not taken here and focusNextPrevChild moves focus instead.
        if (plain && WantTabs)
            action = [this] {
                TypeText(QStringLiteral("\t"));
                if (CustomEditF && OnCustomEdit) OnCustomEdit(this, false);
            };
        break;
    default:
        break;
    }
    if (!action) return false;
    if (!ReadOnly) action();
    return true;
}

bool TDEVeza::focusNextPrevChild(bool next)
{
    // Returning false keeps Tab inside the widget, so it reaches keyPressEvent.
    if (WantTabs) return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

QVariant TDEVeza::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return !ReadOnly;
    case Qt::ImCursorRectangle: {
        const QPoint c = GetCurPostoPix(FCurposX, FCurposY);
        // The input method's cursor sits after the preedit text up to its cursor, measured in the
        // widget font, as a box 2 pixels wide and FLayout.FontSizeY high.
        const int dx = QFontMetrics(font()).horizontalAdvance(FPreedit.left(FPreeditCursor));
        return QRect(c.x() + dx, c.y(), 2, FLayout.FontSizeY);
    }
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        // Positions are UTF-16 offsets within the caret's line, matching the surrounding text
        // returned below.
        return FCurposX;
    case Qt::ImAnchorPosition:
        // The selection, when it lies on the caret's line, is what a reconversion takes.
        return Fselflug && !FBoxSelmode && FGCurposy == FCurposY ? FGCurposX : FCurposX;
    case Qt::ImCurrentSelection:
        return Fselflug && !FBoxSelmode && FGCurposy == FCurposY ? SelText() : QString();
    case Qt::ImSurroundingText:
        return VisibleText(Item(FCurposY)).toString();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- Focus --------------------------------------------------------------------------------

void TDEVeza::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    FCaretOn = true;
    // The caret is shown at once and its row repainted, so it appears without waiting for the
    // first blink.
    FCaretBlink->start();
    RepaintLines(FCurposY, FCurposY);
}

void TDEVeza::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    FCaretBlink->stop();
    // The edge-scroll timer is stopped as well, so a drag cannot keep scrolling after focus is
    // lost.
    FDragScrollTimer->stop();
    RepaintLines(FCurposY, FCurposY);
}

void TDEVeza::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // A font change rebuilds the layout through ReDesign.
    if (event->type() == QEvent::FontChange) ReDesign();
}

// ---- Mouse ----------------------------------------------------------------------------------

bool TDEVeza::IsTouchEvent(const QMouseEvent* event) const
{
    const QPointingDevice* device = event->pointingDevice();
    // A press counts as touch when Qt or the platform synthesized it, or when it came from a
    // touchscreen.
    return event->source() != Qt::MouseEventNotSynthesized ||
           (device && device->type() == QInputDevice::DeviceType::TouchScreen);
}

void TDEVeza::mousePressEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    if (button == Qt::BackButton || button == Qt::ForwardButton) {
        // Only the extra button alone: no other button, neither Shift nor Ctrl.
        const bool alone = event->buttons() == button &&
                           !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
        // The host gets 1 for Back and 2 for Forward; these buttons never take focus or move the
        // caret.
        if (alone && OnMouseXDown) OnMouseXDown(this, button == Qt::BackButton ? 1 : 2);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const bool touch = IsTouchEvent(event);
    FLastPressTouch = touch;
    // A real mouse press ends any touch in progress.
    if (!touch) EndTouch();
    // A hold that the platform itself turned into a right click starts afresh.
    if (touch && button != Qt::LeftButton) FTouch = {};
    if (button != Qt::LeftButton) return;
    const QPoint pt = event->position().toPoint();
    // A finger acts when it is lifted: only then is it known to be a tap and not a pan.
    if (touch) {
        TouchDown(pt);
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    int x = 0;
    int y = 0;
    GetPixtoCurpos(pt, x, y);
    if (Selmode() && !shift && IsInnerSelect(pt)) {
        bool canDrag = DragMode != dmManual;
        // For dmManual the host decides: canDrag starts true and the host may clear it.
        if (DragMode == dmManual && OnManualStartDrag) {
            canDrag = true;
            OnManualStartDrag(this, SelText(), canDrag);
        }
        // A press that may not drag removes the selection. One that may waits for the
        // pointer to move, so a plain click inside the selection still places the caret.
        if (!canDrag) {
            MoveCaret({x, y}, false);
        } else {
            FDragPending = true;
            FDragPressPos = pt;
        }
        return;
    }
    FMouseDown = true;
    FMousePos = pt;
    if (pt.x() < TextLeft() - 4 && CLLeftOfs == 0 && !shift) {
        const int next = y + 1 < LineCount() ? y + 1 : y;
        SetSelLine(0, y, next == y ? VisLen(y) : 0, next);
        return;
    }
    // Box mode is chosen only on a fresh press, from BoxSelMode or a held Alt; Shift extends in
    // the mode already set.
    if (!shift) FBoxSelmode = BoxSelMode || (event->modifiers() & Qt::AltModifier);
    MoveCaret({x, y}, shift);
    // After a plain click the next search starts from the new caret.
    if (!shift) FDoc.Search().ChangeFindSt = true;
}

void TDEVeza::mouseMoveEvent(QMouseEvent* event)
{
    if (FTouch.down) {
        TouchMove(event->position().toPoint());
        return;
    }
    if (FDragPending && (event->buttons() & Qt::LeftButton)) {
        const QPoint moved = event->position().toPoint() - FDragPressPos;
        // The drag starts only once the pointer has moved the platform drag distance, measured as
        // a Manhattan length from the press point.
        if (moved.manhattanLength() >= QApplication::startDragDistance()) StartTextDrag();
        return;
    }
    if (!FMouseDown || !(event->buttons() & Qt::LeftButton)) return;
    FMousePos = event->position().toPoint();
    // Beyond an edge the view scrolls on the timer; in the left margin of an unscrolled view
    // the selection follows the pointer's row from the line start.
    const int bottom = TextTop() + VisibleLines() * FLayout.AFontsizeY;
    const bool edge = FMousePos.y() < TextTop() || FMousePos.y() >= bottom ||
                      FMousePos.x() >= viewport()->width() ||
                      (FMousePos.x() < TextLeft() && CLLeftOfs > 0);
    if (!edge) {
        FDragScrollTimer->stop();
        int x = 0;
        int y = 0;
        // The x is raised to TextLeft, so a pointer in the margin maps to column 0 of its row.
        GetPixtoCurpos({std::max(FMousePos.x(), TextLeft()), FMousePos.y()}, x, y);
        MoveCaret({x, y}, true);
    } else if (!FDragScrollTimer->isActive()) {
        // Started once; DragScrollTick then steps while the pointer stays beyond the edge.
        FDragScrollTimer->start();
    }
}

void TDEVeza::mouseReleaseEvent(QMouseEvent* event)
{
    if (FTouch.down) {
        TouchMove(event->position().toPoint());
        TouchUp();
        return;
    }
    if (FDragPending) {
        // A press in the selection that never moved far enough to drag places the caret at the
        // press point and drops the selection.
        FDragPending = false;
        int x = 0;
        int y = 0;
        GetPixtoCurpos(FDragPressPos, x, y);
        MoveCaret({x, y}, false);
    }
    FMouseDown = false;
    FDragScrollTimer->stop();
    if (OnUserCaretDraw) OnUserCaretDraw(this, false);
}

void TDEVeza::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is the host's: the control itself does nothing with it.
    if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
}

// One step of edge scrolling while the button is held outside the text area.
void TDEVeza::DragScrollTick()
{
    // The timer stops itself once the button is up.
    if (!FMouseDown) {
        FDragScrollTimer->stop();
        return;
    }
    const Pos caret = ClampPos({FCurposX, FCurposY});
    const int bottom = TextTop() + VisibleLines() * FLayout.AFontsizeY;
    // Each tick moves the caret one line, keeping its pixel column, or one character; a vertical
    // edge takes precedence over a horizontal one.
    const int keep = PixelWidth(caret.y, caret.x);
    if (FMousePos.y() >= bottom && caret.y < LineCount() - 1) {
        MoveCaret({CharAtPixel(caret.y + 1, keep), caret.y + 1}, true);
    } else if (FMousePos.y() < TextTop() && caret.y > 0) {
        MoveCaret({CharAtPixel(caret.y - 1, keep), caret.y - 1}, true);
    } else if (FMousePos.x() >= viewport()->width() && caret.x < VisLen(caret.y)) {
        MoveCaret({caret.x + 1, caret.y}, true);
    } else if (FMousePos.x() < TextLeft() && CLLeftOfs > 0 && caret.x > 0) {
        MoveCaret({caret.x - 1, caret.y}, true);
    }
}

bool TDEVeza::IsInnerSelect(QPoint pt) const
{
    if (!Selmode()) return false;
    int x = 0;
    int y = 0;
    GetPixtoCurpos(pt, x, y);
    int x1 = 0;
    int x2 = 0;
    SelectionRangeOn(y, x1, x2);
    // The row's range is half-open: with x1 = 3 and x2 = 7, column 7 is outside the selection.
    return x >= x1 && x < x2;
}

void TDEVeza::wheelEvent(QWheelEvent* event)
{
    // Partial notches add up, so a fine-grained wheel or a touchpad still scrolls, but one
    // movement of less than a notch never does.
    FWheelRest += event->angleDelta().y();
    // Integer division truncates toward zero, so the rest keeps its sign: +200 gives 1 notch with
    // 80 left over, a further +40 makes 120 and another notch, and -130 gives -1 with -10 left.
    const int notches = FWheelRest / kWheelNotch;
    FWheelRest -= notches * kWheelNotch;
    event->accept();
    if (notches == 0) return;
    const int old = CLTopOfs;
    // A positive delta (wheel turned away) scrolls up by WheelStep lines per notch.
    SetTopLine(CLTopOfs - notches * WheelStep);
    // The shift is measured after SetTopLine, so a scroll cut short at either end moves the caret
    // only as far as the view moved.
    const int delta = CLTopOfs - old;
    // Unless CaretScrollFix is set or a selection exists, the caret moves with the view, and all
    // three position pairs are set so anchor and end follow it.
    if (!CaretScrollFix && delta != 0 && !Selmode()) {
        const Pos p = ClampPos({FCurposX, FCurposY + delta});
        FCurposX = FGCurposX = FEcurposx = p.x;
        FCurposY = FGCurposy = FEcurposy = p.y;
    }
}

void TDEVeza::contextMenuEvent(QContextMenuEvent* event)
{
    // A platform that turns a press and hold into a right click: the word under the finger
    // is selected first, unless the hold was already seen as one.
    if (event->reason() == QContextMenuEvent::Mouse && FLastPressTouch) {
        if (!FTouch.held) TouchHold(event->pos());
        return;
    }
    // Otherwise the host's PopupMenu, if any, opens at the pointer.
    if (PopupMenu) PopupMenu->popup(event->globalPos());
}

} // namespace velv
