// Dragging text out of and into TDEVeza, dropped files, and input-method composition.

#include "textview/DEVeza.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QUrl>

namespace velv {

namespace {

// A drag of dmAutomatic offers only this format, so only the view it started in takes it.
const QString kOwnDragFormat = QStringLiteral("application/x-velvane-textview-drag");

// The view that started the running drag (none when no drag runs).
QPointer<TDEVeza> gDragOrigin;

TDEVeza::DragRunner& Runner()
{
    static TDEVeza::DragRunner runner;
    return runner;
}

// "DragCur1" (move) and "DragCur2" (copy): an arrow carrying a sheet of text, the copy
// cursor with a plus sign.
QPixmap DragCursorImage(bool copy)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({{0, 0}, {0, 13}, {4, 10}, {7, 15}, {9, 14}, {6, 9}, {10, 9}}));
    p.drawRect(9, 13, 10, 8);
    p.drawLine(11, 16, 17, 16);
    p.drawLine(11, 18, 15, 18);
    if (copy) {
        p.fillRect(16, 2, 7, 7, Qt::white);
        p.drawLine(19, 3, 19, 7);
        p.drawLine(17, 5, 21, 5);
    }
    return pm;
}

Qt::DropAction RunPlatformDrag(TDEVeza* origin, QMimeData* data, Qt::DropActions allowed)
{
    auto* drag = new QDrag(origin);
    drag->setMimeData(data);
    drag->setDragCursor(DragCursorImage(false), Qt::MoveAction);
    drag->setDragCursor(DragCursorImage(true), Qt::CopyAction);
    return drag->exec(allowed, allowed & Qt::MoveAction ? Qt::MoveAction : Qt::CopyAction);
}

QStringList LocalFiles(const QMimeData* data)
{
    QStringList paths;
    if (data && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) paths << url.toLocalFile();
        }
    }
    return paths;
}

} // namespace

TDEVeza::DragRunner TDEVeza::SetDragRunner(DragRunner runner)
{
    std::swap(Runner(), runner);
    return runner;
}

// ---- Positions as offsets into the whole text ------------------------------------------------

qsizetype TDEVeza::OffsetOf(Pos p) const
{
    p = ClampPos(p);
    qsizetype offset = p.x;
    for (int k = 0; k < p.y; ++k)
        offset += TextLen(k);
    return offset;
}

// ---- Dragging out ---------------------------------------------------------------------------

void TDEVeza::DragInit()
{
    FTxtDragF = true;
    FSelfDropped = false;
    Dcurposx = FGCurposX;
    Dcurposy = FGCurposy;
    FMouseDown = false;
    FDragScrollTimer->stop();
}

void TDEVeza::StartTextDrag()
{
    FDragPending = false;
    const QString text = SelText();
    if (text.isEmpty()) return;
    auto* data = new QMimeData;
    if (DragMode == dmAutomatic)
        data->setData(kOwnDragFormat, text.toUtf8());
    else
        data->setText(text);
    // Text may be copied out of a read-only view, never moved out of it.
    const Qt::DropActions allowed =
        ReadOnly ? Qt::CopyAction : Qt::DropActions(Qt::CopyAction | Qt::MoveAction);
    DragInit();
    gDragOrigin = this;
    Qt::DropAction result = Qt::IgnoreAction;
    if (Runner()) {
        result = Runner()(this, data, allowed);
        delete data;
    } else {
        result = RunPlatformDrag(this, data, allowed);
    }
    gDragOrigin = nullptr;
    DropFinish(FSelfDropped, result);
}

void TDEVeza::DropFinish(bool selfDrop, Qt::DropAction result)
{
    FTxtDragF = false;
    FDropShown = false;
    FMouseDown = false;
    FDragScrollTimer->stop();
    FKeyRepeats = 0;
    // A drag that was cancelled or refused leaves the text as it was.
    if (!selfDrop && Selmode() && !ReadOnly) {
        if (result == Qt::MoveAction)
            Cut();
        else if (result == Qt::CopyAction)
            ResetSel();
    }
    viewport()->unsetCursor();
    viewport()->setCursor(Qt::IBeamCursor);
    Repaint();
    if (OnUserCaretDraw) OnUserCaretDraw(this, false);
}

// ---- Dropping in ----------------------------------------------------------------------------

void TDEVeza::MoveSynchroMouse(QPoint pt)
{
    int x = 0;
    int y = 0;
    GetPixtoCurpos(pt, x, y);
    const Pos old = FDropPos;
    FDropPos = ClampPos({x, y});
    FDropShown = true;
    RepaintLines(std::min(old.y, FDropPos.y), std::max(old.y, FDropPos.y));
}

void TDEVeza::DropText(const QString& raw, bool selfDrop)
{
    const QString text = CleanInsertText(raw);
    const Pos at = FDropPos;
    const bool inside = Selmode() && !FBoxSelmode && !(at < SelStart()) && at < SelEnd();
    if (selfDrop && (inside || ReadOnly)) {
        ResetSel();
        NotifyChange();
        return;
    }
    Pos target = at;
    if (selfDrop && !FDropCopy && Selmode()) {
        // Moving: the text before the drop point shrinks by what leaves it.
        const qsizetype drop = OffsetOf(at);
        const qsizetype start = OffsetOf(SelStart());
        const qsizetype end = OffsetOf(SelEnd());
        const bool box = FBoxSelmode;
        DeleteSelection(true);
        FBoxSelmode = box;
        target = drop >= end ? Advance({0, 0}, drop - (end - start)) : at;
    } else if (!inside || selfDrop) {
        ResetSel();
    }
    if (!Selmode()) SetCaretInternal(target);
    InsertAtCaret(text, true);
    FBoxSelmode = false;
    ScrollToCaret(crNormal);
    Repaint();
    NotifyChange();
}

void TDEVeza::OLEDragInitEx()
{
    DragInit();
    gDragOrigin = this;
}

void TDEVeza::OLEDragOverEx(QPoint pt)
{
    MoveSynchroMouse(pt);
}

void TDEVeza::OLEDropTextEx(const QString& text, QPoint pt)
{
    MoveSynchroMouse(pt);
    FDropCopy = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
    const bool self = gDragOrigin == this;
    DropText(text, self);
    if (self) FSelfDropped = true;
    FDropShown = false;
}

void TDEVeza::OLEDropfinishEx()
{
    const bool self = FSelfDropped;
    gDragOrigin = nullptr;
    DropFinish(self, self ? Qt::IgnoreAction : Qt::MoveAction);
}

bool TDEVeza::AcceptsTextDrop(const QMimeData* data) const
{
    if (ReadOnly || !data) return false;
    if (data->hasFormat(kOwnDragFormat)) return gDragOrigin == this;
    // Files come first: a list of files never turns into text (Qt offers urls as text).
    return DragMode == dmOLEAuto && data->hasText() && LocalFiles(data).isEmpty();
}

bool TDEVeza::AcceptsFileDrop(const QMimeData* data) const
{
    return DragMode == dmOLEAuto && OnOLEDropFiles && !LocalFiles(data).isEmpty();
}

Qt::DropAction TDEVeza::DropActionFor(const QDropEvent* event) const
{
    if (AcceptsFileDrop(event->mimeData())) return Qt::CopyAction;
    // Text from a view of this program moves unless Ctrl is held; other text is copied.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool move = gDragOrigin && !ctrl && (event->possibleActions() & Qt::MoveAction);
    return move ? Qt::MoveAction : Qt::CopyAction;
}

void TDEVeza::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!isEnabled() || !(AcceptsFileDrop(data) || AcceptsTextDrop(data))) {
        event->ignore();
        return;
    }
    if (!AcceptsFileDrop(data)) {
        setFocus(Qt::OtherFocusReason);
        MoveSynchroMouse(event->position().toPoint());
    }
    event->setDropAction(DropActionFor(event));
    event->accept();
}

void TDEVeza::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!AcceptsFileDrop(data) && !AcceptsTextDrop(data)) {
        event->ignore();
        return;
    }
    if (!AcceptsFileDrop(data)) {
        const QPoint pt = event->position().toPoint();
        MoveSynchroMouse(pt);
        // Near an edge the view scrolls, so that every line can be reached.
        const int bottom = TextTop() + VisibleLines() * FLayout.AFontsizeY;
        if (pt.y() < TextTop() + FLayout.AFontsizeY / 2)
            SetTopLine(CLTopOfs - 1);
        else if (pt.y() >= bottom - FLayout.AFontsizeY / 2)
            SetTopLine(CLTopOfs + 1);
    }
    event->setDropAction(DropActionFor(event));
    event->accept();
}

void TDEVeza::dragLeaveEvent(QDragLeaveEvent* event)
{
    FDropShown = false;
    Repaint();
    event->accept();
}

void TDEVeza::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    FDropShown = false;
    if (AcceptsFileDrop(data)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        OnOLEDropFiles(this, LocalFiles(data).join(u'|'));
        return;
    }
    if (!AcceptsTextDrop(data)) {
        event->ignore();
        return;
    }
    const QString text = data->hasFormat(kOwnDragFormat)
                             ? QString::fromUtf8(data->data(kOwnDragFormat))
                             : data->text();
    MoveSynchroMouse(event->position().toPoint());
    FDropShown = false;
    FDropCopy = event->modifiers() & Qt::ControlModifier;
    const bool self = gDragOrigin == this;
    const Qt::DropAction action = DropActionFor(event);
    DropText(text, self);
    // The view moved its own text already: the origin has nothing left to do.
    if (self) FSelfDropped = true;
    event->setDropAction(action);
    event->accept();
    if (OnOLEDropText) OnOLEDropText(this);
}

// ---- Composition ----------------------------------------------------------------------------

void TDEVeza::inputMethodEvent(QInputMethodEvent* event)
{
    event->accept();
    const bool wasComposing = FIMEChanging;
    if (ReadOnly) {
        // Nothing is composed into a read-only view; a composition under way is dropped.
        FPreedit.clear();
        FIMEChanging = false;
        if (wasComposing && OnIMEChanged) OnIMEChanged(this);
        return;
    }
    const QString commit = event->commitString();
    if (event->replacementLength() > 0 && !Selmode()) {
        // The input method replaces text around the caret (a reconversion's result).
        const Pos caret = ClampPos({FCurposX, FCurposY});
        const int from = std::clamp(caret.x + event->replacementStart(), 0, VisLen(caret.y));
        const int to = std::clamp(from + event->replacementLength(), from, VisLen(caret.y));
        SetSelLine(from, caret.y, to, caret.y);
    }
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        if (commit.isEmpty())
            ClearSelection();
        else
            TypeText(commit);
        if (CustomEditF && OnCustomEdit) OnCustomEdit(this, false);
    }
    FPreedit = event->preeditString();
    FPreeditCursor = int(FPreedit.size());
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) FPreeditCursor = a.start;
    }
    FIMEChanging = !FPreedit.isEmpty();
    if (!wasComposing && FIMEChanging && OnIMEChanging) OnIMEChanging(this);
    if (wasComposing && !FIMEChanging && OnIMEChanged) OnIMEChanged(this);
    RepaintLines(FCurposY, FCurposY);
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

// The composition is drawn over the caret's line: the rest of the line moves aside, so the
// text being composed reads in place.
void TDEVeza::PaintComposition(QPainter& p)
{
    if (FDropShown) {
        const QPoint d = GetCurPostoPix(FDropPos.x, FDropPos.y);
        if (d.x() >= 0 && d.y() >= 0)
            p.fillRect(QRect(d.x(), d.y(), 2, FLayout.FontSizeY), FFontColor);
    }
    if (FPreedit.isEmpty()) return;
    const QPoint c = GetCurPostoPix(FCurposX, FCurposY);
    if (c.x() < 0 || c.y() < 0) return;
    const QFontMetrics fm(font());
    const int w = fm.horizontalAdvance(FPreedit);
    QString rest = VisibleText(Item(FCurposY)).toString().mid(FCurposX);
    rest.replace(u'\t', u' ');
    p.fillRect(QRect(c.x(), c.y(), viewport()->width() - c.x(), FLayout.AFontsizeY), FColor);
    p.setPen(FFontColor);
    p.drawText(QPoint(c.x(), c.y() + FLayout.FontAscent), FPreedit);
    p.drawText(QPoint(c.x() + w, c.y() + FLayout.FontAscent), rest);
    const int uy = c.y() + FLayout.FontAscent + std::max(1, fm.underlinePos());
    p.drawLine(c.x(), uy, c.x() + w, uy);
    const int cx = c.x() + fm.horizontalAdvance(FPreedit.left(FPreeditCursor));
    p.fillRect(QRect(cx, c.y(), 2, FLayout.FontSizeY), FFontColor);
}

void TDEVeza::SetImeStatus(int conversion, int sentence, bool open)
{
    FImeConversion = conversion;
    FImeSentence = sentence;
    FImeOpen = open;
    ApplyImeHints();
}

bool TDEVeza::GetImeStatus(int& conversion, int& sentence) const
{
    conversion = FImeConversion;
    sentence = FImeSentence;
    return FImeOpen;
}

void TDEVeza::ApplyImeHints()
{
    // A closed input method, or one not in native mode, asks for plain Latin input.
    Qt::InputMethodHints hints = inputMethodHints();
    hints.setFlag(Qt::ImhPreferLatin, !FImeOpen || !(FImeConversion & 1));
    setInputMethodHints(hints);
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImHints);
}

void TDEVeza::IMEReConvert()
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!GetSelLine(x1, y1, x2, y2) || y1 != y2 || FBoxSelmode || AllFselflug || FIMEChanging) {
        ResetSel();
        return;
    }
    const QString text = SelText();
    // The caret goes to the selection's start, the selection stays: the input method
    // replaces it with the conversion the user picks.
    FGCurposX = x2;
    FGCurposy = y1;
    FEcurposx = FCurposX = x1;
    FEcurposy = FCurposY = y1;
    Repaint();
    if (IMEReconvMode == imrManual) {
        if (OnIMEReConvert) OnIMEReConvert(this);
        return;
    }
    IMEReconvertJob(text);
}

bool TDEVeza::IMEReconvertJob(const QString& text)
{
    // No reading service can be asked here. The input method sees the selection through
    // its queries (ImCurrentSelection, ImAnchorPosition) and reconverts it when the user
    // asks it to; nothing else happens.
    Q_UNUSED(text);
    if (!hasFocus()) return false;
    QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
    return false;
}

} // namespace velv
