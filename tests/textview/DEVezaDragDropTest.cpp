/*
 * Tests how TDEVeza drags selected text, takes drops and handles input-method composition. Drags
 * start with a real mouse press, move and release on the viewport. ScopedDrop installs a drag
 * runner through TDEVeza::SetDragRunner. When the view starts a drag, the runner is handed the
 * mime data and the allowed actions, replays enter, move and drop on a chosen target through
 * DropOn, and reports the action taken. The IME tests send QInputMethodEvents straight to the view
 * and read its answers through inputMethodQuery.
 */
#include "common/TestSupport.h"
#include "textview/DEVeza.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace velv;

namespace {

// A sized, shown view; DragMode and text are set only after the first event pass, so the viewport
// already has its size.
struct View
{
    TDEVeza v;
    explicit View(const QString& text, TJUDragMode mode = dmOLEAuto)
    {
        v.resize(480, 300);
        v.show();
        QApplication::processEvents();
        v.DragMode = mode;
        v.SetText(text);
    }
    // Maps column x of display line y to a viewport point, a pixel right and two down from the
    // spot GetCurPostoPix gives.
    QPoint At(int x, int y) const { return v.GetCurPostoPix(x, y) + QPoint(1, 2); }
};

// Sends the drag events a drop at `to` brings, and answers the action the view took.
Qt::DropAction DropOn(TDEVeza& target, QMimeData* data, QPoint to, Qt::DropActions allowed,
                      Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QDragEnterEvent enter(to, allowed, data, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(target.viewport(), &enter);
    // A refused enter means no move or drop is sent, so views that are no drop target answer
    // IgnoreAction here.
    if (!enter.isAccepted()) return Qt::IgnoreAction;
    QDragMoveEvent move(to, allowed, data, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(target.viewport(), &move);
    QDropEvent drop(to, allowed, data, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(target.viewport(), &drop);
    // The action counts only if the view accepted the drop; an unaccepted drop reads as
    // IgnoreAction whatever dropAction holds.
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// Installs a drag loop that drops on `target` at `to` with `mods` held.
struct ScopedDrop
{
    // Kept so the destructor puts the earlier runner back, letting one ScopedDrop per test replace
    // it without leaking into the next.
    TDEVeza::DragRunner previous;
    int drags = 0;
    Qt::DropActions allowed;
    ScopedDrop(TDEVeza* target, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The lambda captures this, so it must not run after the ScopedDrop is gone; the
        // destructor removing it keeps that true. A null target stands for a cancelled drag: the
        // runner answers IgnoreAction without sending any event.
        previous = TDEVeza::SetDragRunner(
            [this, target, to, mods](TDEVeza*, QMimeData* data, Qt::DropActions allowed) {
                // Counts the drags the view actually started, and records the actions it offered,
                // so tests can check that no drag began or that only copying was allowed.
                ++drags;
                this->allowed = allowed;
                return target ? DropOn(*target, data, to, allowed, mods) : Qt::IgnoreAction;
            });
    }
    ~ScopedDrop() { TDEVeza::SetDragRunner(previous); }
};

// Presses inside the selection at `from` and moves far enough to start a drag.
void Drag(View& view, QPoint from)
{
    QTest::mousePress(view.v.viewport(), Qt::LeftButton, {}, from);
    // Moves startDragDistance plus two pixels to the right, past the threshold, so the press turns
    // into a drag. The tests check the outcome as soon as Drag returns.
    QTest::mouseMove(view.v.viewport(), from + QPoint(QApplication::startDragDistance() + 2, 0));
    QTest::mouseRelease(view.v.viewport(), Qt::LeftButton, {}, from);
}

// The text is "abc def\r\nxyz" with "abc" selected. A move to (7,0) removes "abc" and inserts it
// at the line end: " def" + "abc" gives " defabc". A drop at (1,1) lands after "x", giving
// "xabcyz". With Ctrl held the source is kept. A drop inside the selection changes nothing.
TEST(DEVezaDrag, SelectionMovesInsideTheViewAndCopiesWithCtrl)
{
    const struct
    {
        Qt::KeyboardModifiers mods;
        int dropX, dropY;
        const char16_t* expected;
    } cases[] = {
        {Qt::NoModifier, 7, 0, u" defabc\r\nxyz"}, // after the selection, on its line
        {Qt::NoModifier, 1, 1, u" def\r\nxabcyz"}, // a line below
        {Qt::ControlModifier, 7, 0, u"abc defabc\r\nxyz"},
        {Qt::ControlModifier, 0, 1, u"abc def\r\nabcxyz"},
        {Qt::NoModifier, 2, 0, u"abc def\r\nxyz"}, // inside the selection: unchanged
    };
    for (const auto& c : cases) {
        View view(u"abc def\r\nxyz"_qs);
        int changes = 0;
        view.v.OnChange = [&](TDEVeza*) { ++changes; };
        view.v.SetSelLine(0, 0, 3, 0);
        ScopedDrop drop(&view.v, view.At(c.dropX, c.dropY), c.mods);
        Drag(view, view.At(1, 0));
        EXPECT_EQ(drop.drags, 1);
        EXPECT_EQ(view.v.GetText(), QString::fromUtf16(c.expected)) << c.dropX << ',' << c.dropY;
        // After every drop, the inside one included, the selection is gone and OnChange has fired
        // at least once.
        EXPECT_FALSE(view.v.Selmode());
        EXPECT_GE(changes, 1);
    }
}

TEST(DEVezaDrag, MovedUndoesAsTwoSteps)
{
    View view(u"abc def"_qs);
    view.v.SetSelLine(0, 0, 3, 0);
    ScopedDrop drop(&view.v, view.At(7, 0));
    Drag(view, view.At(1, 0));
    ASSERT_EQ(view.v.GetText(), u" defabc");
    // A move is two edits, the insertion and the removal, so one Undo does not restore the text;
    // two are needed.
    view.v.Undo();
    view.v.Undo();
    EXPECT_EQ(view.v.GetText(), u"abc def");
}

TEST(DEVezaDrag, ToAnotherViewMovesOrCopiesAndACancelKeepsTheText)
{
    const struct
    {
        Qt::KeyboardModifiers mods;
        bool cancel;
        const char16_t* source;
        const char16_t* target;
    } cases[] = {
        {Qt::NoModifier, false, u" def", u"abcxyz"},
        {Qt::ControlModifier, false, u"abc def", u"abcxyz"},
        {Qt::NoModifier, true, u"abc def", u"xyz"},
    };
    for (const auto& c : cases) {
        View source(u"abc def"_qs);
        View target(u"xyz"_qs);
        // Cleared first, so that finding "abc" on the clipboard afterwards shows it was the move
        // that put it there.
        QApplication::clipboard()->clear();
        source.v.SetSelLine(0, 0, 3, 0);
        // For the cancel case the runner gets no target, so the drop answers IgnoreAction and the
        // source keeps both its text and its selection.
        ScopedDrop drop(c.cancel ? nullptr : &target.v, target.At(0, 0), c.mods);
        Drag(source, source.At(1, 0));
        EXPECT_EQ(source.v.GetText(), QString::fromUtf16(c.source));
        EXPECT_EQ(target.v.GetText(), QString::fromUtf16(c.target));
        // A move leaves the text on the clipboard too.
        if (!c.cancel && c.mods == Qt::NoModifier) {
            EXPECT_EQ(QApplication::clipboard()->text(), u"abc");
        }
        EXPECT_EQ(source.v.Selmode(), c.cancel);
    }
}

TEST(DEVezaDrag, ModesDecideWhoTakesTheDrag)
{
    {
        // dmAutomatic: only the view itself takes the text.
        View source(u"abc def"_qs, dmAutomatic);
        // In dmAutomatic the drag still goes to the runner, but the other view takes nothing and
        // the source is not cut.
        View other(u"xyz"_qs, dmOLEAuto);
        source.v.SetSelLine(0, 0, 3, 0);
        ScopedDrop drop(&other.v, other.At(0, 0));
        Drag(source, source.At(1, 0));
        EXPECT_EQ(other.v.GetText(), u"xyz");
        EXPECT_EQ(source.v.GetText(), u"abc def");
    }
    {
        // dmManual with a handler that refuses: the press removes the selection.
        View view(u"abc def"_qs, dmManual);
        // The handler sets can to false, so no drag is started (drags stays 0) and the press just
        // clears the selection.
        view.v.OnManualStartDrag = [](TDEVeza*, const QString&, bool& can) { can = false; };
        view.v.SetSelLine(0, 0, 3, 0);
        ScopedDrop drop(&view.v, view.At(7, 0));
        Drag(view, view.At(1, 0));
        EXPECT_EQ(drop.drags, 0);
        EXPECT_FALSE(view.v.Selmode());
    }
    {
        // Read-only: text may only be copied out, and nothing is dropped in.
        View source(u"abc def"_qs);
        source.v.ReadOnly = true;
        View target(u"xyz"_qs);
        source.v.SetSelLine(0, 0, 3, 0);
        ScopedDrop drop(&target.v, target.At(0, 0));
        Drag(source, source.At(1, 0));
        // A read-only source offers only CopyAction, so the text can leave it but is never cut
        // from it.
        EXPECT_EQ(drop.allowed, Qt::CopyAction);
        EXPECT_EQ(source.v.GetText(), u"abc def");
        QMimeData text;
        text.setText(u"dropped"_qs);
        // As a target the read-only view refuses at enter, so nothing is inserted.
        EXPECT_EQ(DropOn(source.v, &text, source.At(0, 0), Qt::CopyAction), Qt::IgnoreAction);
        EXPECT_EQ(source.v.GetText(), u"abc def");
    }
}

TEST(DEVezaDrop, TextFromElsewhereAndFiles)
{
    View view(u"one two"_qs);
    int textDrops = 0;
    QString files;
    view.v.OnOLEDropText = [&](TDEVeza*) { ++textDrops; };
    view.v.OnOLEDropFiles = [&](TDEVeza*, const QString& f) { files = f; };

    QMimeData text;
    text.setText(u"NEW\nline "_qs);
    // Text from outside is copied even when moving is allowed. Its bare "\n" is stored as "\r\n",
    // giving "one NEW\r\nline two".
    EXPECT_EQ(DropOn(view.v, &text, view.At(4, 0), Qt::CopyAction | Qt::MoveAction),
              Qt::CopyAction);
    EXPECT_EQ(view.v.GetText(), u"one NEW\r\nline two");
    EXPECT_EQ(textDrops, 1);

    QMimeData three;
    three.setUrls({QUrl::fromLocalFile(u"/w/a.txt"_qs), QUrl::fromLocalFile(u"/w/b c.txt"_qs),
                   QUrl::fromLocalFile(u"/w/d.txt"_qs)});
    three.setText(u"ignored"_qs);
    // When URLs are present they go to OnOLEDropFiles as local paths joined by '|', and any text
    // carried alongside them is not inserted.
    EXPECT_EQ(DropOn(view.v, &three, view.At(0, 0), Qt::CopyAction), Qt::CopyAction);
    EXPECT_EQ(files, u"/w/a.txt|/w/b c.txt|/w/d.txt");
    EXPECT_EQ(view.v.GetText(), u"one NEW\r\nline two"); // files never become text

    // Without a file handler, or outside dmOLEAuto, the view is no drop target.
    view.v.OnOLEDropFiles = nullptr;
    QMimeData onlyFiles;
    onlyFiles.setUrls({QUrl::fromLocalFile(u"/w/a.txt"_qs)});
    EXPECT_EQ(DropOn(view.v, &onlyFiles, view.At(0, 0), Qt::CopyAction), Qt::IgnoreAction);
    view.v.DragMode = dmManual;
    EXPECT_EQ(DropOn(view.v, &text, view.At(0, 0), Qt::CopyAction), Qt::IgnoreAction);
}

void SendPreedit(TDEVeza& v, const QString& text)
{
    // A preedit with the cursor attribute placed after its last character.
    QInputMethodEvent event(text, {{QInputMethodEvent::Cursor, int(text.size()), 1}});
    QCoreApplication::sendEvent(&v, &event);
}

void SendCommit(TDEVeza& v, const QString& text)
{
    // An empty preedit carrying only a commit string, as an input method sends when composition
    // ends.
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(&v, &event);
}

QVariant Query(TDEVeza& v, Qt::InputMethodQuery query)
{
    // Calls through the QWidget interface, so virtual dispatch reaches whatever override the view
    // has.
    return static_cast<QWidget&>(v).inputMethodQuery(query);
}

TEST(DEVezaIme, PreeditIsShownThenCommitted)
{
    View view(u"ab"_qs);
    view.v.setFocus();
    view.v.CurSet(1, 0);
    QStringList events;
    view.v.OnIMEChanging = [&](TDEVeza*) { events << u"changing"_qs; };
    view.v.OnIMEChanged = [&](TDEVeza*) { events << u"changed"_qs; };

    // Two preedit updates raise OnIMEChanging only once: once at the start of composition, not on
    // each update.
    for (const QString& step : {u"に"_qs, u"にほ"_qs})
        SendPreedit(view.v, step);
    EXPECT_TRUE(view.v.IMEChangingF());
    EXPECT_EQ(view.v.PreeditText(), u"にほ");
    EXPECT_EQ(view.v.GetText(), u"ab"); // shown, not yet in the text
    EXPECT_EQ(events, QStringList{u"changing"_qs});
    // The composition is drawn where the caret stands.
    const QImage shown = view.v.viewport()->grab().toImage();
    // Clearing the preedit changes the painted viewport, which shows the composition was drawn. It
    // is then set again before the commit.
    SendPreedit(view.v, {});
    EXPECT_NE(view.v.viewport()->grab().toImage(), shown);
    SendPreedit(view.v, u"にほ"_qs);
    events.clear();

    SendCommit(view.v, u"日本"_qs);
    // The commit goes in at the caret, column 1, and the caret ends after it: 1 + 2 = 3.
    EXPECT_EQ(view.v.GetText(), u"a日本b");
    EXPECT_EQ(view.v.CurposX(), 3);
    EXPECT_FALSE(view.v.IMEChangingF());
    EXPECT_EQ(view.v.PreeditText(), u"");
    EXPECT_EQ(events, QStringList{u"changed"_qs});
}

TEST(DEVezaIme, ReadOnlyRefusesCompositionAndReconversionReplacesTheSelection)
{
    View view(u"かな漢字"_qs);
    view.v.ReadOnly = true;
    // A read-only view reports the input method as disabled and ignores both preedit and commit
    // events.
    EXPECT_FALSE(Query(view.v, Qt::ImEnabled).toBool());
    SendPreedit(view.v, u"x"_qs);
    SendCommit(view.v, u"x"_qs);
    EXPECT_EQ(view.v.GetText(), u"かな漢字");
    EXPECT_FALSE(view.v.IMEChangingF());

    view.v.ReadOnly = false;
    // Selects columns 2 to 4, "漢字". In imrManual mode IMEReConvert calls the handler, puts the
    // caret at the selection start (2) and answers the selection and its anchor (4) to the input
    // method.
    view.v.SetSelLine(2, 0, 4, 0);
    int manual = 0;
    view.v.OnIMEReConvert = [&](TDEVeza*) { ++manual; };
    view.v.IMEReconvMode = imrManual;
    view.v.IMEReConvert();
    EXPECT_EQ(manual, 1);
    EXPECT_EQ(view.v.CurposX(), 2);
    EXPECT_EQ(Query(view.v, Qt::ImCurrentSelection).toString(), u"漢字");
    EXPECT_EQ(Query(view.v, Qt::ImAnchorPosition).toInt(), 4);
    // The input method answers with the new conversion in place of the selection.
    SendCommit(view.v, u"感じ"_qs);
    EXPECT_EQ(view.v.GetText(), u"かな感じ");

    // A selection over two lines is no reconversion: it is only removed.
    view.v.SetText(u"ab\r\ncd"_qs);
    view.v.SetSelLine(1, 0, 1, 1);
    view.v.IMEReConvert();
    EXPECT_EQ(manual, 1);
    EXPECT_FALSE(view.v.Selmode());

    int conversion = 0, sentence = 0;
    // The third argument comes back as GetImeStatus's result. While it is false the view asks for
    // Latin input through ImhPreferLatin; once it is true that hint is cleared.
    view.v.SetImeStatus(0, 8, false);
    EXPECT_FALSE(view.v.GetImeStatus(conversion, sentence));
    EXPECT_EQ(sentence, 8);
    EXPECT_TRUE(view.v.inputMethodHints() & Qt::ImhPreferLatin);
    view.v.SetImeStatus(1, 8, true);
    EXPECT_TRUE(view.v.GetImeStatus(conversion, sentence));
    EXPECT_FALSE(view.v.inputMethodHints() & Qt::ImhPreferLatin);
}

} // namespace
