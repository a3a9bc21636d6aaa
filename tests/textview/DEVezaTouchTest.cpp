/*
 * Drives TDEVeza's touch handling through its viewport with synthetic fingers, as real touch
 * sequences or as mouse events tagged with a touch device, and checks touch modes, caret and
 * selection, scrolling, gesture callbacks and marker drawing. Finger turns down, move and up into
 * either kind of event and processes events after each, so the view has settled before the next
 * check. TouchView logs every ONTouchMarkerDraw call as an apex and a draw-or-erase flag; Drawn
 * and Erased sum up that log after Render has forced a paint. Hold and the flick test fire the
 * view's named timers directly, so no test waits on real time.
 */
#include "common/GuiSupport.h"
#include "platform/ScreenScale.h"
#include "textview/DEVeza.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace velv;
using velv::test::FireTimer;

namespace {

// One touch device, created on first use and shared by every touch sequence and every synthesized
// mouse event.
QPointingDevice* TouchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// A finger reaches the view either as touch events or as the mouse events a platform made
// from them; the view must answer both the same way.
enum class Input { Touch, Mouse };

struct Finger
{
    TDEVeza& v;
    Input input = Input::Touch;

    void Send(QEvent::Type type, QPoint at)
    {
        QWidget* vp = v.viewport();
        if (input == Input::Touch) {
            // The sequence is sent when seq goes out of scope at the end of this block, before the
            // processEvents below. Every touch uses point id 0, so one finger is tracked
            // throughout.
            auto seq = QTest::touchEvent(vp, TouchScreen());
            if (type == QEvent::MouseButtonPress)
                seq.press(0, at, vp);
            else if (type == QEvent::MouseMove)
                seq.move(0, at, vp);
            else
                seq.release(0, at, vp);
        } else {
            // A move carries no button, press and release carry LeftButton, and the button state
            // is empty only on release. Passing the touch device marks the event as coming from a
            // touch screen.
            const bool up = type == QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, vp->mapToGlobal(at),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              up ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier, TouchScreen());
            QApplication::sendEvent(vp, &event);
        }
        QApplication::processEvents();
    }
    void Down(QPoint at) { Send(QEvent::MouseButtonPress, at); }
    void Move(QPoint at) { Send(QEvent::MouseMove, at); }
    void Up(QPoint at) { Send(QEvent::MouseButtonRelease, at); }
    void Tap(QPoint at)
    {
        Down(at);
        Up(at);
    }
    void Hold(QPoint at)
    {
        Down(at);
        // Firing the hold timer between down and up stands in for a long press.
        FireTimer(&v, QStringLiteral("TouchHoldTimer"));
        QApplication::processEvents();
        Up(at);
    }
    // A pan in small moves, as a finger makes them.
    void Pan(QPoint from, QPoint to, int steps = 8)
    {
        Down(from);
        for (int i = 1; i <= steps; ++i)
            Move(from + (to - from) * i / steps);
        Up(to);
    }
};

struct MarkerCall
{
    // Point the view reported for the marker; draw is false for an erase.
    QPoint apex;
    bool draw;
};

// A shown view of numbered lines that records every marker draw and erase.
struct TouchView
{
    TDEVeza v;
    QList<MarkerCall> calls;
    // Copied into the handler's `handled`, so true means the handler replaces the view's own
    // marker drawing.
    bool takeOver = false;

    explicit TouchView(int lines = 100, const QString& text = QStringLiteral("hello world again"))
    {
        QStringList all;
        for (int i = 0; i < lines; ++i)
            all << QStringLiteral("%1 %2").arg(text).arg(i);
        v.SetText(all.join(u"\r\n"));
        // A test's pan is a flick at any speed; only the test of the glide wants one.
        v.Touch.PanInertia = false;
        v.ONTouchMarkerDraw = [this](TDEVeza*, int x, int y, bool mode, bool& handled) {
            calls.append({{x, y}, mode});
            handled = takeOver;
        };
        // Sized and shown only after the text and the handler are set, so the first paint already
        // reports markers.
        v.resize(480, 300);
        v.show();
        QApplication::processEvents();
    }
    // The client point of a text position, a little inside its character cell.
    QPoint At(int x, int y) const
    {
        // GetCurPostoPix gives the top left of the cell; 2 px right and half a line down lands
        // inside it.
        const QPoint c = v.GetCurPostoPix(x, y);
        return c + QPoint(2, v.LineHeight() / 2);
    }
    // One line height below the cell's top, at its left edge: the point the marker handler
    // reports.
    QPoint Apex(int x, int y) const { return v.GetCurPostoPix(x, y) + QPoint(0, v.LineHeight()); }
    QList<QPoint> Drawn() const
    {
        QList<QPoint> out;
        for (const MarkerCall& c : calls)
            if (c.draw && !out.contains(c.apex)) out.append(c.apex);
        return out;
    }
    int Erased() const
    {
        // Counts every erase, repeats included.
        return int(std::count_if(calls.begin(), calls.end(), [](auto& c) { return !c.draw; }));
    }
    QImage Render()
    {
        // Pending updates are painted first, so the marker calls are logged before the grab.
        QApplication::processEvents();
        return v.viewport()->grab().toImage();
    }
};

TEST(DEVezaTouch, TapPlacesTheCaretWithOneMarkerByTouchOrByMouseFromTouch)
{
    for (Input input : {Input::Touch, Input::Mouse}) {
        // Both input kinds must give the same caret, mode and marker.
        SCOPED_TRACE(int(input));
        TouchView t;
        Finger f{t.v, input};
        f.Tap(t.At(4, 2));
        EXPECT_EQ(t.v.TouchMode(), toPoint);
        EXPECT_EQ(t.v.CurposY(), 2);
        EXPECT_EQ(t.v.CurposX(), 4);
        t.Render();
        EXPECT_EQ(t.Drawn(), QList<QPoint>{t.Apex(4, 2)});
        // A second tap moves the marker with the caret; the old one is erased.
        t.calls.clear();
        f.Tap(t.At(1, 3));
        t.Render();
        EXPECT_EQ(t.Drawn(), QList<QPoint>{t.Apex(1, 3)});
        EXPECT_EQ(t.Erased(), 1);
    }
}

TEST(DEVezaTouch, HoldSelectsTheWordMarksBothEndsAndOffersTheMenuBesideIt)
{
    TouchView t;
    QMenu menu;
    menu.addAction(QStringLiteral("ｺﾋﾟｰ"));
    t.v.PopupMenu = &menu;
    Finger f{t.v};
    // "world" spans columns 6 to 11 of "hello world again 1".
    f.Hold(t.At(7, 1)); // in "world"
    EXPECT_EQ(t.v.TouchMode(), toSelect);
    EXPECT_EQ(t.v.SelText(), u"world");
    t.Render();
    QList<QPoint> drawn = t.Drawn();
    // Sorted by x because the order in which the two ends are drawn is not part of the check.
    std::sort(drawn.begin(), drawn.end(), [](QPoint a, QPoint b) { return a.x() < b.x(); });
    EXPECT_EQ(drawn, (QList<QPoint>{t.Apex(6, 1), t.Apex(11, 1)}));
    // More room below the line than above it: the menu opens below, clear of the markers.
    ASSERT_TRUE(menu.isVisible());
    // The expected position starts at the selection's left end, under the line of its right end.
    const QPoint local(t.v.GetCurPostoPix(6, 1).x(),
                       t.v.GetCurPostoPix(11, 1).y() + 27 + t.v.LineHeight());
    EXPECT_EQ(menu.pos(), t.v.viewport()->mapToGlobal(local));
    menu.hide();
    // Lifting the finger after the hold is no tap, and a tap later leaves the selection.
    EXPECT_EQ(t.v.TouchMode(), toSelect);
    f.Tap(t.At(2, 4));
    EXPECT_FALSE(t.v.Selmode());
    EXPECT_EQ(t.v.TouchMode(), toPoint);
}

TEST(DEVezaTouch, EachWayOutOfATouchModeErasesItsMarkers)
{
    struct Case
    {
        const char* name;
        bool hold;
        std::function<void(TouchView&)> leave;
        int markers;
    };
    // Leaving toPoint erases one marker, the caret's; leaving toSelect erases two, one at each
    // end.
    const QList<Case> cases = {
        {"key press ends toPoint", false,
         [](TouchView& t) { QTest::keyClick(&t.v, Qt::Key_Right); }, 1},
        {"mouse press ends toPoint", false,
         [](TouchView& t) { QTest::mouseClick(t.v.viewport(), Qt::LeftButton, {}, t.At(3, 5)); },
         1},
        {"mouse press ends toSelect", true,
         [](TouchView& t) { QTest::mouseClick(t.v.viewport(), Qt::LeftButton, {}, t.At(3, 5)); },
         2},
        {"removing the selection ends toSelect", true, [](TouchView& t) { t.v.ResetSel(); }, 2},
        {"deleting the selection ends toSelect", true, [](TouchView& t) { t.v.ClearSelection(); },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchView t;
        Finger f{t.v};
        if (c.hold)
            f.Hold(t.At(7, 1));
        else
            f.Tap(t.At(7, 1));
        // Marks from entering the mode are painted and cleared, so only erases caused by leave are
        // counted.
        t.Render();
        t.calls.clear();
        c.leave(t);
        t.Render();
        EXPECT_EQ(t.v.TouchMode(), toNone);
        EXPECT_EQ(t.Erased(), c.markers);
        EXPECT_TRUE(t.Drawn().isEmpty());
    }
}

TEST(DEVezaTouch, PanWithoutAMarkerScrollsAgainstTheFinger)
{
    struct Case
    {
        const char* name;
        QPoint move; // in lines and columns
        int top;     // top line afterwards, from 20
        int left;    // columns scrolled afterwards, from 10
    };
    const QList<Case> cases = {
        {"down three lines scrolls up", {0, 3}, 17, 10},
        {"up two lines scrolls down", {0, -2}, 22, 10},
        {"right four columns scrolls left", {4, 0}, 20, 6},
        {"mostly down: only the lines act", {1, 3}, 17, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchView t(100, QString(200, u'w'));
        t.v.SetWordWrap(false);
        t.v.SetHorzScrollBar(true);
        QApplication::processEvents();
        t.v.verticalScrollBar()->setValue(20);
        // Horizontal offsets are in pixels, so ten columns means ten font widths.
        t.v.horizontalScrollBar()->setValue(10 * t.v.FontWidth());
        QApplication::processEvents();
        const int caretRow = t.v.CurposY() - t.v.ClOffsetY();
        const QPoint from(200, 120);
        // Half a step more than whole steps: the rest is dropped, not rounded up.
        const auto half = [](int n, int unit) { return n * unit + (n < 0 ? -unit : unit) / 2; };
        // The last case also moves one column, but a mostly vertical pan scrolls only lines, so
        // left stays 10.
        const QPoint by(half(c.move.x(), t.v.FontWidth()), half(c.move.y(), t.v.LineHeight()));
        Finger{t.v}.Pan(from, from + by);
        EXPECT_EQ(t.v.ClOffsetY(), c.top);
        // ClOffsetX is in pixels and ClOffsetY in lines.
        EXPECT_EQ(t.v.ClOffsetX(), c.left * t.v.FontWidth());
        EXPECT_EQ(t.v.TouchMode(), toNone);
        // As with the scroll bar, the caret keeps its row on the screen.
        EXPECT_EQ(t.v.CurposY() - t.v.ClOffsetY(), caretRow);
    }
}

TEST(DEVezaTouch, PanFromTheCaretMarkerMovesTheCaretElsewhereScrolls)
{
    struct Case
    {
        const char* name;
        QPoint grip;  // where the pan starts, from the caret marker's apex
        QPoint steps; // lines and caret columns moved
        int caretX, caretY, top;
    };
    const QList<Case> cases = {
        {"on the marker, down two lines", {5, 10}, {0, 2}, 6, 5, 0},
        {"on the marker, right three columns", {-5, 40}, {3, 0}, 9, 3, 0},
        {"on the marker, left two columns", {0, 2}, {-2, 0}, 4, 3, 0},
        {"beside the marker, up two lines", {30, 10}, {0, -2}, 6, 5, 2},
        {"above the marker, up two lines", {0, -4}, {0, -2}, 6, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchView t;
        Finger f{t.v};
        // The tap places the caret and its marker at (6,3).
        f.Tap(t.At(6, 3));
        const QPoint from = t.Apex(6, 3) + c.grip;
        // Moving the caret takes columns twice as wide as scrolling does.
        const QPoint by(c.steps.x() * 2 * t.v.FontWidth() + (c.steps.x() > 0 ? 3 : -3),
                        c.steps.y() * t.v.LineHeight() + (c.steps.y() > 0 ? 3 : -3));
        // Moves are sent by hand instead of Pan so the mode can be checked before the finger
        // lifts.
        f.Down(from);
        for (int i = 1; i <= 6; ++i)
            f.Move(from + by * i / 6);
        // Cases that do not scroll are the ones that grip the marker and drag the caret.
        const bool drags = c.top == 0;
        EXPECT_EQ(t.v.TouchMode(), drags ? toDragMove : toPoint);
        f.Up(from + by);
        EXPECT_EQ(t.v.TouchMode(), toPoint);
        EXPECT_EQ(t.v.ClOffsetY(), c.top);
        EXPECT_EQ(t.v.CurposX(), c.caretX);
        EXPECT_EQ(t.v.CurposY(), c.caretY);
        EXPECT_FALSE(t.v.Selmode());
        // The marker went along with the caret.
        t.calls.clear();
        t.Render();
        // Only the new apex is drawn after the repaint.
        EXPECT_EQ(t.Drawn(), QList<QPoint>{t.Apex(t.v.CurposX(), t.v.CurposY())});
    }
}

TEST(DEVezaTouch, PanOnASelectionMarkerMovesThatEndAndOffersTheMenuAgain)
{
    struct Case
    {
        const char* name;
        int from;    // column of the marker the finger takes
        int columns; // columns moved
        const char* selected;
    };
    const QList<Case> cases = {
        {"the anchor's marker swaps the ends", 6, -2, "o world"},
        {"the moving end's marker extends", 11, 2, "world a"},
        {"the moving end crosses the anchor", 11, -7, "o "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchView t;
        QMenu menu;
        menu.addAction(QStringLiteral("ｺﾋﾟｰ"));
        t.v.PopupMenu = &menu;
        Finger f{t.v};
        // Holding inside "world" selects columns 6 to 11 with a marker at each end.
        f.Hold(t.At(7, 1));
        ASSERT_EQ(t.v.SelText(), u"world");
        menu.hide();
        // Just inside the marker below the chosen end.
        const QPoint from = t.Apex(c.from, 1) + QPoint(2, 8);
        // Moving a selection end, like moving the caret, takes columns two font widths wide.
        // Anchor 6 to 4 gives "o world", end 11 to 13 gives "world a", and end 11 to 4 crosses the
        // anchor for "o ".
        f.Pan(from, from + QPoint(c.columns * 2 * t.v.FontWidth() + (c.columns > 0 ? 3 : -3), 0));
        EXPECT_EQ(t.v.SelText(), QString::fromUtf8(c.selected));
        EXPECT_EQ(t.v.TouchMode(), toSelect);
        EXPECT_TRUE(menu.isVisible());
        t.calls.clear();
        t.Render();
        // Both end markers are redrawn after the pan.
        EXPECT_EQ(t.Drawn().size(), 2);
    }
}

TEST(DEVezaTouch, AHandledGestureIsLeftToTheHost)
{
    TouchView t;
    QList<int> flags;
    // Claiming every gesture must stop the view from scrolling itself.
    t.v.OnGesture = [&](TDEVeza*, const TGestureEventInfo& info, bool& handled) {
        flags.append(info.Flags);
        handled = true;
    };
    Finger{t.v}.Pan({200, 120}, {200, 20});
    EXPECT_EQ(t.v.ClOffsetY(), 0);
    // At least a begin, one update and an end.
    ASSERT_GE(flags.size(), 3);
    EXPECT_EQ(flags.first(), TGestureEventInfo::gfBegin);
    EXPECT_EQ(flags.last(), TGestureEventInfo::gfEnd);
}

TEST(DEVezaTouch, ASecondTapOnTheSameSpotIsADoubleClickOnly)
{
    TouchView t;
    int doubles = 0;
    t.v.OnDblClick = [&](TDEVeza*) { ++doubles; };
    Finger f{t.v};
    f.Tap(t.At(4, 2));
    // One pixel off still counts as the same spot.
    f.Tap(t.At(4, 2) + QPoint(1, 1));
    EXPECT_EQ(doubles, 1);
    // A tap elsewhere is no double click and moves the caret as usual.
    f.Tap(t.At(8, 5));
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(t.v.CurposX(), 8);
    EXPECT_EQ(t.v.CurposY(), 5);
}

TEST(DEVezaTouch, AFlickScrollsOnUntilItSlowsDownOrAFingerStopsIt)
{
    TouchView t;
    t.v.Touch.PanInertia = true;
    QList<int> flags;
    t.v.OnGesture = [&](TDEVeza*, const TGestureEventInfo& info, bool&) {
        flags.append(info.Flags);
    };
    // Found by object name, so the glide timer must keep this name.
    auto* glide = t.v.findChild<QTimer*>(QStringLiteral("PanInertiaTimer"));
    ASSERT_TRUE(glide);
    const auto flick = [&] {
        t.v.verticalScrollBar()->setValue(60);
        QApplication::processEvents();
        flags.clear();
        // Three moves of a little over three lines down scroll back from 60, so the top is at most
        // 57 at lift-off.
        Finger{t.v}.Pan({200, 60}, {200, 60 + 3 * t.v.LineHeight() + 2}, 3);
    };

    flick();
    const int lifted = t.v.ClOffsetY();
    EXPECT_LE(lifted, 57);
    ASSERT_TRUE(glide->isActive());
    // Bounded so a glide that never stops fails the test instead of hanging it.
    for (int i = 0; i < 1000 && glide->isActive(); ++i)
        FireTimer(&t.v, QStringLiteral("PanInertiaTimer"));
    EXPECT_FALSE(glide->isActive());
    // The glide kept scrolling the same way after the finger lifted.
    EXPECT_LT(t.v.ClOffsetY(), lifted);
    EXPECT_TRUE(flags.contains(TGestureEventInfo::gfInertia));
    EXPECT_EQ(flags.last(), TGestureEventInfo::gfEnd);

    flick();
    ASSERT_TRUE(glide->isActive());
    // A new finger down stops the glide and ends its gesture.
    Finger{t.v}.Down({100, 100});
    EXPECT_FALSE(glide->isActive());
    EXPECT_EQ(flags.last(), TGestureEventInfo::gfEnd);
    Finger{t.v}.Up({100, 100});

    // A caret moved by a finger stays where the finger left it.
    t.v.verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    Finger f{t.v};
    f.Tap(t.At(6, 3));
    const QPoint grip = t.Apex(6, 3) + QPoint(0, 10);
    f.Pan(grip, grip + QPoint(0, 2 * t.v.LineHeight() + 2), 2);
    EXPECT_FALSE(glide->isActive());
    EXPECT_EQ(t.v.CurposY(), 5);
}

TEST(DEVezaTouch, MarkerShapeOnScreenAndAHandlerThatTakesOver)
{
    // Another factor on each axis, taken by the view when it is made, so that a size scaled on
    // the wrong axis, or not at all, misses its probe.
    const DpiScale scale{1.5, 1.25};
    struct ScaleForThisTest
    {
        // Set before TouchView is built because the view takes the scale when it is made; the
        // destructor resets it so later tests are unaffected.
        explicit ScaleForThisTest(DpiScale s) { SetDpiScale(s); }
        ~ScaleForThisTest() { SetDpiScale({}); }
    } scaled(scale);
    TouchView t(1, QStringLiteral("ab"));
    // Fill 0x0000B0 as a colour value: its outline 0x555605 carries into the next channel.
    t.v.TouchMarkerColor = QColor(0xB0, 0, 0);
    const QColor outline(0x05, 0x56, 0x55);
    const QColor fill(0xB0, 0, 0);
    const QColor back = t.v.Color();
    Finger{t.v}.Tap(t.At(1, 0));
    const QPoint apex = t.Apex(1, 0);
    // Turns marker-shape units into screen pixels, x and y each with its own factor.
    const auto sx = [&](int n) { return ToScreenPixels(n, scale.x); };
    const auto sy = [&](int n) { return ToScreenPixels(n, scale.y); };
    struct Probe
    {
        const char* where;
        int dx, dy;
        QColor colour;
    };
    const QList<Probe> probes = {
        {"apex", 0, 0, outline},
        {"inside", 0, sy(12), fill},
        {"right shoulder", sx(6), sy(6), outline},
        {"right of the shoulder", sx(6) + 1, sy(6), back},
        {"right bottom corner", sx(6), sy(25), outline},
        {"left bottom corner", -sx(6), sy(25), outline},
        {"left of the left side", -sx(6) - 1, sy(15), back},
        {"below the bottom", sx(6), sy(25) + 1, back},
        {"notch top", 0, sy(25) - sy(3), outline},
        {"inside the notch", 0, sy(25) - 1, back},
        {"above the notch", 0, sy(25) - sy(3) - 1, fill},
    };
    // One paint, then every probe is read from the same image at apex plus its offset.
    const QImage shown = t.Render();
    for (const Probe& p : probes)
        EXPECT_EQ(shown.pixelColor(apex + QPoint(p.dx, p.dy)), p.colour) << p.where;

    // A handler that takes over: the view raises the event at the apex and draws nothing.
    t.takeOver = true;
    t.calls.clear();
    // Nothing else has changed, so an update is needed to make the view paint and call the handler
    // again.
    t.v.viewport()->update();
    const QImage bare = t.Render();
    // The handler is still called at the same apex, but every probe shows the background.
    EXPECT_EQ(t.Drawn(), QList<QPoint>{apex});
    for (const Probe& p : probes)
        EXPECT_EQ(bare.pixelColor(apex + QPoint(p.dx, p.dy)), back) << p.where;
}

} // namespace
