// Touch input of TDEVeza: tap, press and hold, one-finger pan and the markers that show
// the finger where the caret and the selection ends are.

#include "platform/ScreenScale.h"
#include "textview/DEVeza.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QTouchEvent>

namespace velv {

namespace {

// How far from a marker's apex a finger still counts as on the marker: a finger is much
// wider than the marker, and it rests below the line, not on it.
constexpr int kFingerSide = 20;
constexpr int kFingerDepth = 44;

// The glide after a flick: a tick of 16 ms, the speed kept from one tick to the next, the
// speed it needs to start and the one it stops at (pixels per millisecond), and a cap that
// keeps two events a microsecond apart from throwing the text to its end.
constexpr int kInertiaTick = 16;
constexpr double kInertiaDecay = 0.9;
constexpr double kInertiaStart = 0.3;
constexpr double kInertiaStop = 0.05;
constexpr double kMaxSpeed = 4.0;

bool OnMarker(QPoint apex, QPoint finger)
{
    return std::abs(finger.x() - apex.x()) <= kFingerSide && finger.y() >= apex.y() &&
           finger.y() <= apex.y() + kFingerDepth;
}

// The outline is the fill's colour value lightened by 0x555555 as one number, so a carry
// runs from one channel into the next, as it does for a stored colour value.
QColor OutlineColour(const QColor& fill)
{
    const int value = fill.red() | (fill.green() << 8) | (fill.blue() << 16);
    const int outline = std::min(value + 5592405, 0xFFFFFF);
    return QColor(outline & 0xFF, (outline >> 8) & 0xFF, outline >> 16);
}

} // namespace

void TDEVeza::SetUpTouch()
{
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    FTouchHoldTimer = new QTimer(this);
    FTouchHoldTimer->setObjectName(QStringLiteral("TouchHoldTimer"));
    FTouchHoldTimer->setSingleShot(true);
    connect(FTouchHoldTimer, &QTimer::timeout, this, &TDEVeza::TouchHoldTick);
    FPanInertiaTimer = new QTimer(this);
    FPanInertiaTimer->setObjectName(QStringLiteral("PanInertiaTimer"));
    FPanInertiaTimer->setInterval(kInertiaTick);
    connect(FPanInertiaTimer, &QTimer::timeout, this, &TDEVeza::PanInertiaTick);
    FTouchClock.start();
}

bool TDEVeza::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return HandleTouchEvent(static_cast<QTouchEvent*>(event));
    default:
        return QAbstractScrollArea::viewportEvent(event);
    }
}

bool TDEVeza::HandleTouchEvent(QTouchEvent* event)
{
    const QInputDevice* device = event->device();
    const bool screen = device && device->type() == QInputDevice::DeviceType::TouchScreen;
    // A second finger, or a touch pad, is for the platform's own gestures, not for the caret.
    if (!screen || event->type() == QEvent::TouchCancel || event->points().size() != 1) {
        TouchCancel();
        event->ignore();
        return false;
    }
    const QPoint pt = event->points().constFirst().position().toPoint();
    if (event->type() == QEvent::TouchBegin) {
        setFocus(Qt::OtherFocusReason);
        FLastPressTouch = true;
        TouchDown(pt);
    } else if (FTouch.down) {
        TouchMove(pt);
        if (event->type() == QEvent::TouchEnd) TouchUp();
    }
    event->accept();
    return true;
}

void TDEVeza::TouchDown(QPoint pt)
{
    // A finger on a gliding text stops it, as it would stop a sheet of paper.
    StopInertia();
    FTouch = TouchTrack{};
    FTouch.start = FTouch.last = pt;
    FTouch.down = true;
    FPanLast = pt;
    FPanVelocity = {};
    FPanStamp = FTouchClock.nsecsElapsed();
    FTouchHoldTimer->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
}

void TDEVeza::TouchMove(QPoint pt)
{
    if (!FTouch.panning) {
        if ((pt - FTouch.start).manhattanLength() < QApplication::startDragDistance()) return;
        FTouch.moved = true;
        FTouchHoldTimer->stop();
        // A finger that moves after its hold chose a word has nothing left to do.
        if (FTouch.held || !Touch.PanGestures) return;
        FTouch.panning = true;
        PanBegin(FTouch.start);
    }
    const qint64 now = FTouchClock.nsecsElapsed();
    const double ms = std::max(1.0, double(now - FPanStamp) / 1e6);
    FPanVelocity = FPanVelocity * 0.2 + QPointF(pt - FTouch.last) / ms * 0.8;
    FPanStamp = now;
    FTouch.last = pt;
    PanStep(pt);
}

void TDEVeza::TouchUp()
{
    FTouchHoldTimer->stop();
    const TouchTrack done = FTouch;
    FTouch.down = false;
    if (!done.panning) {
        if (!done.moved && !done.held) TouchTap(done.start);
        return;
    }
    // Only a scroll glides on: a caret or a selection end stays where the finger left it.
    const bool scrolls = FTouchMode != toSelect && FTouchMode != toDragMove;
    double speed = std::hypot(FPanVelocity.x(), FPanVelocity.y());
    if (Touch.PanInertia && scrolls && speed >= kInertiaStart) {
        if (speed > kMaxSpeed) FPanVelocity *= kMaxSpeed / speed;
        FInertiaPos = done.last;
        FPanInertiaTimer->start();
        return;
    }
    PanEnd(done.last);
}

void TDEVeza::TouchCancel()
{
    FTouchHoldTimer->stop();
    if (FTouch.panning && !FPanInertiaTimer->isActive()) PanEnd(FTouch.last);
    FTouch.down = false;
}

void TDEVeza::TouchHoldTick()
{
    if (!FTouch.down || FTouch.moved) return;
    FTouch.held = true;
    TouchHold(FTouch.start);
}

// A tap places the caret as a click does and puts a marker under it.
void TDEVeza::TouchTap(QPoint pt)
{
    // A second tap on the same spot is a double click, and nothing else.
    const bool second =
        FLastTap.isValid() &&
        FLastTap.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
        (pt - FLastTapPos).manhattanLength() < QApplication::startDragDistance();
    if (second) {
        FLastTap.invalidate();
        if (OnDblClick) OnDblClick(this);
        return;
    }
    FLastTap.start();
    FLastTapPos = pt;
    int x = 0;
    int y = 0;
    GetPixtoCurpos(pt, x, y);
    FBoxSelmode = BoxSelMode;
    MoveCaret({x, y}, false);
    FTouchMode = toPoint;
    SyncTouchMarkers();
}

// Press and hold: the word under the finger is selected and the menu offered beside it.
void TDEVeza::TouchHold(QPoint pt)
{
    int x = 0;
    int y = 0;
    GetPixtoCurpos(pt, x, y);
    FBoxSelmode = false;
    MoveCaret({x, y}, false);
    WordSel();
    FTouchMode = toSelect;
    SyncTouchMarkers();
    ShowTouchPopup();
}

// Beside the selection rather than under the finger, so the menu hides neither the
// selection nor its markers: below it when there is more room below, else above.
void TDEVeza::ShowTouchPopup()
{
    if (!PopupMenu) return;
    const Pos a = Selmode() ? SelStart() : Pos{FCurposX, FCurposY};
    const Pos b = Selmode() ? SelEnd() : a;
    const QPoint pa = GetCurPostoPix(a.x, a.y);
    const QPoint pb = GetCurPostoPix(b.x, b.y);
    const int above = pa.y();
    const int below = viewport()->height() - (pb.y() + FLayout.AFontsizeY);
    const int x = std::min(pa.x(), pb.x());
    const QPoint local = above < below
                             ? QPoint(x, pb.y() + ToScreenPixels(27, dpiy) + FLayout.AFontsizeY)
                             : QPoint(x, pa.y() - ToScreenPixels(5, dpiy) - TouchPopUpMenuHeight);
    PopupMenu->popup(viewport()->mapToGlobal(local));
}

// ---- Pan ------------------------------------------------------------------------------------

bool TDEVeza::RaiseGesture(int flags, QPoint pt)
{
    if (!OnGesture) return false;
    bool handled = false;
    OnGesture(this, TGestureEventInfo{flags, pt, pt - FTouch.start}, handled);
    return handled;
}

void TDEVeza::PanBegin(QPoint pt)
{
    FPanLast = pt;
    if (RaiseGesture(TGestureEventInfo::gfBegin, pt)) return;
    if (FTouchMode == toPoint && OnMarker(MarkerApex({FCurposX, FCurposY}), pt)) {
        FTouchMode = toDragMove;
    } else if (FTouchMode == toSelect && Fselflug && !FBoxSelmode &&
               OnMarker(MarkerApex({FGCurposX, FGCurposy}), pt)) {
        SwapSelectionEnds();
    }
}

// The movement since the last step, in whole lines or columns of the larger axis. Moving
// the caret takes columns twice as wide, so that a finger can hit a single character.
void TDEVeza::PanStep(QPoint pt, int flags)
{
    if (RaiseGesture(flags, pt)) {
        FPanLast = pt;
        return;
    }
    const bool caret = FTouchMode == toSelect || FTouchMode == toDragMove;
    const QPoint d = pt - FPanLast;
    const int line = std::max(1, FLayout.AFontsizeY);
    const int column = std::max(1, FLayout.FontSizeX * (caret ? 2 : 1));
    const int lines = d.y() / line;
    const int columns = d.x() / column;
    if (lines == 0 && columns == 0) return;
    // The rest of a step stays for the next one, so that the text keeps up with a slow
    // finger; the other axis starts afresh, so a pan down does not drift sideways.
    const bool vertical = std::abs(lines) >= std::abs(columns);
    FPanLast = vertical ? QPoint(pt.x(), FPanLast.y() + lines * line)
                        : QPoint(FPanLast.x() + columns * column, pt.y());
    if (caret) {
        if (vertical)
            PanArrows(lines > 0 ? Qt::Key_Down : Qt::Key_Up, std::abs(lines));
        else
            PanArrows(columns > 0 ? Qt::Key_Right : Qt::Key_Left, std::abs(columns));
        return;
    }
    // Scrolling goes against the finger: the text follows it as paper would.
    if (FScrollBarsDirty) UpdateScrollBars();
    if (vertical) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() - lines * bar->singleStep());
    } else {
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - columns * FLayout.FontSizeX);
    }
}

void TDEVeza::PanInertiaTick()
{
    FPanVelocity *= kInertiaDecay;
    FInertiaPos += FPanVelocity * kInertiaTick;
    if (std::hypot(FPanVelocity.x(), FPanVelocity.y()) < kInertiaStop) {
        StopInertia();
        return;
    }
    PanStep(FInertiaPos.toPoint(), TGestureEventInfo::gfInertia);
}

void TDEVeza::StopInertia()
{
    if (!FPanInertiaTimer->isActive()) return;
    FPanInertiaTimer->stop();
    PanEnd(FInertiaPos.toPoint());
}

void TDEVeza::PanArrows(Qt::Key key, int count)
{
    const auto mods = FTouchMode == toSelect ? Qt::ShiftModifier : Qt::NoModifier;
    for (int i = 0; i < count; ++i) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        HandleMoveKey(&press);
    }
}

void TDEVeza::PanEnd(QPoint pt)
{
    FTouch.panning = false;
    if (RaiseGesture(TGestureEventInfo::gfEnd, pt)) return;
    if (FTouchMode == toDragMove) {
        FTouchMode = toPoint;
    } else if (FTouchMode == toSelect) {
        ShowTouchPopup();
    }
}

// The finger took the anchor's marker: that end becomes the one that moves.
void TDEVeza::SwapSelectionEnds()
{
    const Pos anchor{FGCurposX, FGCurposy};
    FGCurposX = FCurposX;
    FGCurposy = FCurposY;
    FCurposX = FEcurposx = anchor.x;
    FCurposY = FEcurposy = anchor.y;
    FKeepPixX = -1;
}

void TDEVeza::EndTouch()
{
    FTouchHoldTimer->stop();
    StopInertia();
    if (FTouchMode == toNone) return;
    FTouchMode = toNone;
    SyncTouchMarkers();
}

void TDEVeza::TouchSelectionGone()
{
    if (FTouchMode == toSelect) EndTouch();
}

// ---- Markers ----------------------------------------------------------------------------------

// The apex hangs from the bottom of the position's line; no apex for a line off the screen.
QPoint TDEVeza::MarkerApex(Pos p) const
{
    if (p.y < CLTopOfs || p.y > CLTopOfs + VisibleLines()) return {-1, -1};
    const QPoint c = GetCurPostoPix(p.x, p.y);
    if (c.x() < TextLeft()) return {-1, -1};
    return {c.x(), c.y() + FLayout.AFontsizeY};
}

QList<QPoint> TDEVeza::MarkerApexes() const
{
    QList<Pos> ends;
    switch (FTouchMode) {
    case toPoint:
    case toDragMove:
        ends = {{FCurposX, FCurposY}};
        break;
    case toSelect:
        ends = {{FCurposX, FCurposY}};
        if (Fselflug && !(Pos{FGCurposX, FGCurposy} == ends.first()))
            ends.append({FGCurposX, FGCurposy});
        break;
    default:
        break;
    }
    QList<QPoint> apexes;
    for (const Pos& p : ends) {
        const QPoint apex = MarkerApex(p);
        if (apex.y() >= 0) apexes.append(apex);
    }
    return apexes;
}

// Six corners: the apex, the two shoulders, the two bottom corners and the notch between.
QPolygon TDEVeza::MarkerShape(QPoint apex) const
{
    const int x = apex.x();
    const int top = apex.y();
    const int side = ToScreenPixels(6, dpix);
    const int shoulder = top + ToScreenPixels(6, dpiy);
    const int bottom = top + ToScreenPixels(25, dpiy);
    return QPolygon({QPoint(x, top), QPoint(x + side, shoulder), QPoint(x + side, bottom),
                     QPoint(x, bottom - ToScreenPixels(3, dpiy)), QPoint(x - side, bottom),
                     QPoint(x - side, shoulder)});
}

QRect TDEVeza::MarkerRect(QPoint apex) const
{
    return MarkerShape(apex).boundingRect().adjusted(-1, -1, 1, 1);
}

void TDEVeza::PaintTouchMarkers(QPainter& p, const QRect& dirty)
{
    for (const QPoint& apex : MarkerApexes()) {
        if (!MarkerRect(apex).intersects(dirty)) continue;
        bool handled = false;
        if (ONTouchMarkerDraw) ONTouchMarkerDraw(this, apex.x(), apex.y(), true, handled);
        if (handled) continue;
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(TouchMarkerColor);
        p.setPen(OutlineColour(TouchMarkerColor));
        const QPolygon shape = MarkerShape(apex);
        p.drawPolygon(shape);
        // Aliased outlines leave out some end points; the corners belong to the shape.
        p.drawPoints(shape);
        p.setBrush(Qt::NoBrush);
    }
}

// Markers that moved or went away are erased where they were; new places are painted.
void TDEVeza::SyncTouchMarkers()
{
    const QList<QPoint> now = MarkerApexes();
    if (now == FMarkerApexes) return;
    const QList<QPoint> before = std::exchange(FMarkerApexes, now);
    for (const QPoint& apex : before) {
        if (now.contains(apex)) continue;
        bool handled = false;
        if (ONTouchMarkerDraw) ONTouchMarkerDraw(this, apex.x(), apex.y(), false, handled);
        if (!handled) viewport()->update(MarkerRect(apex));
    }
    for (const QPoint& apex : now)
        if (!before.contains(apex)) viewport()->update(MarkerRect(apex));
}

} // namespace velv
