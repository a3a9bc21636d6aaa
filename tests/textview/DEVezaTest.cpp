/*
 * Unit tests for TDEVeza's editing, wrapping, undo, selection, search, scrolling, mouse,
 * log-append, painting, file and caret-message behaviour. Items reads the stored lines raw: each
 * keeps its own "\r\n", and the last holds the end mark kEnd. View makes a sized, shown widget for
 * tests that need a viewport or painting; the rest use a bare TDEVeza. Key and Type drive the view
 * through QTest key clicks, so the view's own key handling and read-only checks apply.
 */
#include "textview/DEVeza.h"

#include "common/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace velv;

namespace {

// The NUL character that ends the last stored item; a fresh view holds it alone.
const QChar kEnd = QChar(0);

QStringList Items(const TDEVeza& v)
{
    return v.Lines()->StringsView();
}

// A shown view, so that it has a viewport size and paints.
struct View
{
    TDEVeza v;
    View(int w = 480, int h = 300)
    {
        v.resize(w, h);
        v.show();
        QApplication::processEvents();
    }
    TDEVeza* operator->() { return &v; }
};

void Key(TDEVeza& v, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(&v, key, mods);
}

void Type(TDEVeza& v, const QString& text)
{
    // toLatin1 turns any character above U+00FF into 0, so only Latin-1 text can be typed this
    // way.
    for (QChar c : text)
        QTest::keyClick(&v, c.toLatin1());
}

TEST(DEVeza, NewViewHoldsTheEndMarkAlone)
{
    TDEVeza v;
    EXPECT_EQ(Items(v), QStringList{QString(kEnd)});
    EXPECT_TRUE(v.GetText().isEmpty());
    // With no text there is nothing to select, so SelectAll leaves selection mode off.
    v.SelectAll();
    EXPECT_FALSE(v.Selmode());
    // The published defaults that the host relies on.
    EXPECT_TRUE(v.WordWrap());
    EXPECT_EQ(v.Column(), 72);
    EXPECT_EQ(v.UndoBuf, 1015808);
    EXPECT_EQ(v.TabCount(), 6);
    EXPECT_EQ(v.DefCharCode, cdUTF_8_BOM);
    EXPECT_FALSE(v.ReadOnly);
    EXPECT_TRUE(v.insmode());
    // Derived from the font width: with a FontWidth of 8, 32767 / 8 = 4095 and 4095 / 2 = 2047.
    EXPECT_EQ(v.MaxCurposX(), (32767 / v.FontWidth()) / 2);
}

TEST(DEVeza, TextPasteMovesTheCaretAndKeepsMarks)
{
    TDEVeza v;
    int changes = 0;
    v.OnChange = [&](TDEVeza*) { ++changes; };
    // The bare "\n" is stored as "\r\n". A trailing break leaves the caret at column 0 of the item
    // that holds only the end mark, and the whole paste raises OnChange once.
    v.TextPaste(QStringLiteral("ab\ncd\r\n"));
    EXPECT_EQ(Items(v), (QStringList{u"ab\r\n"_qs, u"cd\r\n"_qs, QString(kEnd)}));
    EXPECT_EQ(v.CurposY(), 2);
    EXPECT_EQ(v.CurposX(), 0);
    EXPECT_EQ(changes, 1);
    v.CurSet(1, 0);
    // "X\r\nY" is inserted after "a", splitting the line. The caret lands after "Y", at (1,1).
    v.TextPaste(QStringLiteral("X\r\nY"));
    EXPECT_EQ(v.GetText(), u"aX\r\nYb\r\ncd\r\n");
    EXPECT_EQ(v.CurposX(), 1);
    EXPECT_EQ(v.CurposY(), 1);
    EXPECT_TRUE(v.modified());
}

TEST(DEVeza, WordWrapCutsAtTheColumn)
{
    View view;
    TDEVeza& v = view.v;
    // The column reads back as 10 after SetColumn(5), and the cuts below fall every 10 characters.
    v.SetColumn(5);
    EXPECT_EQ(v.Column(), 10);
    const QString para = QString(25, u'a');
    v.SetText(para + u"\r\nnext");
    // 25 characters cut at 10 give 10 + 10 + 5; the last piece keeps the break. "next" with the
    // end mark makes the fourth item.
    ASSERT_EQ(v.axLinesCount(), 4);
    EXPECT_EQ(Items(v)[0], QString(10, u'a'));
    EXPECT_EQ(Items(v)[1], QString(10, u'a'));
    EXPECT_EQ(Items(v)[2], QString(5, u'a') + u"\r\n");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(v.GetNonWrapStr(i), para);
    EXPECT_TRUE(v.ISInnerWrap(1));
    EXPECT_TRUE(v.ISInnerWrap(2));
    EXPECT_FALSE(v.ISInnerWrap(3));
    int nx = 0;
    int ny = 0;
    v.WtoNcurpos(3, 2, nx, ny);
    EXPECT_EQ(nx, 23);
    EXPECT_EQ(ny, 0);
    int x = 0;
    int y = 0;
    v.NtoWcurpos(2, 1, x, y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 3);

    // A surrogate pair that a cut would split moves whole to the next line.
    const QString emoji = QStringLiteral("\U0001F600");
    // Nine "b" plus a two-unit emoji would need a cut between its surrogates at 10, so the whole
    // emoji goes to the next line.
    v.SetText(QString(9, u'b') + emoji + u"c");
    EXPECT_EQ(Items(v)[0], QString(9, u'b'));
    EXPECT_TRUE(Items(v)[1].startsWith(emoji));

    // Typing into a wrapped paragraph re-cuts it and the caret stays on its character.
    v.SetText(QString(10, u'a'));
    v.CurSet(10, 0);
    // Typing at column 10 re-cuts the paragraph, and the caret follows "xy" onto the new line at
    // column 2.
    Type(v, QStringLiteral("xy"));
    EXPECT_EQ(Items(v), (QStringList{QString(10, u'a'), u"xy"_qs + kEnd}));
    EXPECT_EQ(v.CurposY(), 1);
    EXPECT_EQ(v.CurposX(), 2);

    // Switching wrap off joins the pieces again.
    v.SetWordWrap(false);
    EXPECT_EQ(Items(v), QStringList{QString(10, u'a') + u"xy" + kEnd});
    EXPECT_EQ(v.CurposX(), 12);
}

TEST(DEVeza, ReadOnlyBlocksEditingKeysButNotMovingAndCopying)
{
    View view;
    TDEVeza& v = view.v;
    v.SetText(QStringLiteral("abc\r\ndef"));
    v.ReadOnly = true;
    QApplication::clipboard()->setText(QStringLiteral("PASTE"));
    v.CurSet(1, 0);
    const QString before = v.GetText();
    // Every one of these edits the text: typing, Return, Tab, both deletions, paste, cut, undo,
    // and the Shift+Insert and Shift+Delete paste and cut.
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } blocked[] = {
        {Qt::Key_X, Qt::NoModifier},         {Qt::Key_Return, Qt::NoModifier},
        {Qt::Key_Tab, Qt::NoModifier},       {Qt::Key_Backspace, Qt::NoModifier},
        {Qt::Key_Delete, Qt::NoModifier},    {Qt::Key_V, Qt::ControlModifier},
        {Qt::Key_X, Qt::ControlModifier},    {Qt::Key_Z, Qt::ControlModifier},
        {Qt::Key_Insert, Qt::ShiftModifier}, {Qt::Key_Delete, Qt::ShiftModifier},
    };
    for (const auto& k : blocked) {
        Key(v, k.key, k.mods);
        EXPECT_EQ(v.GetText(), before) << k.key;
    }
    EXPECT_TRUE(v.insmode());
    Key(v, Qt::Key_Insert); // the mode toggle is blocked too
    EXPECT_TRUE(v.insmode());
    EXPECT_FALSE(v.modified());

    Key(v, Qt::Key_Right);
    EXPECT_EQ(v.CurposX(), 2);
    Key(v, Qt::Key_Down);
    EXPECT_EQ(v.CurposY(), 1);
    Key(v, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(v.Selmode());
    Key(v, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"abc\r\ndef");

    // The host's own operations still work.
    v.SetEnd();
    // Host calls such as TextPaste are not checked against ReadOnly; only user input is.
    v.TextPaste(QStringLiteral("\r\nghi"));
    EXPECT_EQ(v.GetText(), u"abc\r\ndef\r\nghi");
}

TEST(DEVeza, BackspaceAndCustomEditRules)
{
    TDEVeza v;
    QList<bool> edits;
    v.OnCustomEdit = [&](TDEVeza*, bool deleteF) { edits.append(deleteF); };
    v.SetText(QStringLiteral("abcd"));
    v.CurSet(2, 0);
    // Backspace removes "b", leaving "acd" with the caret at 1; Delete then removes "c".
    Key(v, Qt::Key_Backspace, Qt::ShiftModifier);
    EXPECT_EQ(v.GetText(), u"abcd"); // Shift+Backspace does nothing
    Key(v, Qt::Key_Backspace);
    Key(v, Qt::Key_Delete);
    EXPECT_EQ(v.GetText(), u"ad");
    EXPECT_TRUE(edits.isEmpty()); // never while CustomEditF is false

    v.CustomEditF = true;
    // From "ad" with the caret at 1: Delete removes "d", Backspace removes "a", then "z" and a tab
    // are typed. Each reports deleteF true only for Delete, and the edits still happen.
    Key(v, Qt::Key_Delete);
    Key(v, Qt::Key_Backspace);
    Type(v, QStringLiteral("z"));
    Key(v, Qt::Key_Tab);
    EXPECT_EQ(edits, (QList<bool>{true, false, false, false}));
    EXPECT_EQ(v.GetText(), u"z\t");
}

TEST(DEVeza, BackspaceJoinsLinesAndWordDeletion)
{
    TDEVeza v;
    v.SetText(QStringLiteral("one two\r\nthree"));
    v.CurSet(0, 1);
    // Backspace at column 0 joins the line to the one above, with the caret at the join: "one two"
    // is 7 long.
    Key(v, Qt::Key_Backspace);
    EXPECT_EQ(v.GetText(), u"one twothree");
    EXPECT_EQ(v.CurposX(), 7);
    // Ctrl+Backspace removes the word before the caret, and Ctrl+Delete removes the word after it
    // together with its following space.
    Key(v, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(v.GetText(), u"one three");
    v.CurSet(0, 0);
    Key(v, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(v.GetText(), u"three");
}

TEST(DEVeza, UndoRedoOfTypedRunPasteAndOverwrite)
{
    TDEVeza v;
    QList<bool> redoModes;
    v.OnChangeRedoMode = [&](TDEVeza*, bool on) { redoModes.append(on); };
    Type(v, QStringLiteral("abc"));
    EXPECT_EQ(v.GetText(), u"abc");
    // Undoing back to the start also clears modified. OnChangeRedoMode reports true when a redo
    // becomes possible and false once the redo is used up.
    v.Undo(); // a typed run undoes as one step
    EXPECT_TRUE(v.GetText().isEmpty());
    EXPECT_FALSE(v.modified());
    EXPECT_TRUE(v.CanRedo());
    v.Redo();
    EXPECT_EQ(v.GetText(), u"abc");
    EXPECT_EQ(v.CurposX(), 3);
    EXPECT_FALSE(v.CanRedo());
    EXPECT_EQ(redoModes, (QList<bool>{true, false}));

    // A paste over a selection undoes as one step and redoes as one.
    v.SetSelLine(1, 0, 2, 0);
    QApplication::clipboard()->setText(QStringLiteral("X\nY"));
    Key(v, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(v.GetText(), u"aX\r\nYc");
    Key(v, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(v.GetText(), u"abc");
    v.Redo();
    EXPECT_EQ(v.GetText(), u"aX\r\nYc");
    // Back to "abc" for the overwrite check.
    v.Undo();

    // Overwrite mode: typed characters replace, and undo puts the old ones back.
    v.CurSet(0, 0);
    Key(v, Qt::Key_Insert);
    EXPECT_FALSE(v.insmode());
    Type(v, QStringLiteral("Z"));
    EXPECT_EQ(v.GetText(), u"Zbc");
    v.Undo();
    EXPECT_EQ(v.GetText(), u"abc");
    v.Redo();
    EXPECT_EQ(v.GetText(), u"Zbc");

    // Delete key: undo puts the character back with the caret where it was.
    v.CurSet(1, 0);
    Key(v, Qt::Key_Delete);
    EXPECT_EQ(v.GetText(), u"Zc");
    v.Undo();
    EXPECT_EQ(v.GetText(), u"Zbc");
    EXPECT_EQ(v.CurposX(), 1);
}

// The limits themselves are the document's; the published fields must reach it.
TEST(DEVeza, UndoBufferReachesTheDocument)
{
    // A zero buffer keeps no undo record: the paste still marks the view modified, but Undo leaves
    // the text as it is.
    TDEVeza v;
    v.UndoBuf = 0;
    v.TextPaste(QStringLiteral("abc"));
    EXPECT_TRUE(v.modified());
    v.Undo();
    EXPECT_EQ(v.GetText(), u"abc");
    v.UndoRec = false;
    EXPECT_FALSE(v.Document()->UndoRec);
}

TEST(DEVeza, SelectionQueriesAndBoxCopy)
{
    View view;
    TDEVeza& v = view.v;
    v.SetWordWrap(false);
    v.SetText(QStringLiteral("abcdef\r\n123456\r\nxyzuvw"));
    // The end (0,1) is reported as (8,0), the end of the item before it: "abcdef" is 6 characters
    // plus the 2 of "\r\n".
    v.SetSelLine(2, 0, 0, 1);
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    ASSERT_TRUE(v.GetSelLine(x1, y1, x2, y2));
    EXPECT_EQ(x2, 8); // end of the previous item, mark included
    EXPECT_EQ(y2, 0);
    EXPECT_EQ(v.SelText(), u"cdef\r\n");

    v.BoxSelMode = true;
    v.CurSet(1, 0);
    // With BoxSelMode, a mouse drag from (1,0) to (4,2) selects columns 1 to 4 of each line. The
    // copy ends every row with "\r\n", the last one included.
    QTest::mousePress(v.viewport(), Qt::LeftButton, {}, v.GetCurPostoPix(1, 0) + QPoint(0, 2));
    QTest::mouseMove(v.viewport(), v.GetCurPostoPix(4, 2) + QPoint(0, 2));
    QTest::mouseRelease(v.viewport(), Qt::LeftButton, {}, v.GetCurPostoPix(4, 2) + QPoint(0, 2));
    ASSERT_TRUE(v.Selmode());
    v.TxtCopy();
    EXPECT_EQ(QApplication::clipboard()->text(), u"bcd\r\n234\r\nyzu\r\n");

    // Deleting the box and undoing it.
    v.ClearSelection();
    EXPECT_EQ(v.GetText(), u"aef\r\n156\r\nxvw");
    v.Undo();
    EXPECT_EQ(v.GetText(), u"abcdef\r\n123456\r\nxyzuvw");
}

TEST(DEVeza, FindUpWalksErrorLinesThenReportsNoHitThenWraps)
{
    TDEVeza v;
    v.SetText(QStringLiteral("ok\r\nok\r\nError: one\r\nok\r\nok\r\nError: two\r\nok"));
    QList<int> hits;
    int noHits = 0;
    // The matcher returns a 1-based column, and 0 for no match, since indexOf gives -1 and -1 + 1
    // is 0.
    v.OnFind = [](TDEVeza*, const QString& str, const QString& findchr, int, int& x, int&) {
        x = int(str.indexOf(findchr)) + 1;
    };
    v.OnFindHit = [&](TDEVeza*, const QString&, int, int y, int, int) { hits.append(y); };
    v.OnFindNoHit = [&](TDEVeza*, const QString& f) {
        EXPECT_EQ(f, u"Error:");
        ++noHits;
    };
    v.FindInit(QStringLiteral("Error:"));
    v.SetEnd();
    v.FindUP();
    v.FindUP();
    EXPECT_EQ(hits, (QList<int>{5, 2}));
    EXPECT_EQ(noHits, 0);
    v.FindUP();
    EXPECT_EQ(noHits, 1);
    v.FindUP();
    EXPECT_EQ(hits, (QList<int>{5, 2, 5}));
    EXPECT_EQ(v.CurposY(), 5);

    v.FindInit(QStringLiteral("Error:"));
    v.CurSet(0, 0);
    v.FindDown();
    v.FindDown();
    EXPECT_EQ(hits, (QList<int>{5, 2, 5, 2, 5}));

    // Without a matcher nothing is ever found.
    v.OnFind = nullptr;
    // With no OnFind no line ever matches, so only a no-hit is reported.
    v.FindDown();
    EXPECT_EQ(noHits, 2);
}

TEST(DEVeza, FindChangeReplacesAllAndUndoes)
{
    TDEVeza v;
    v.SetText(QStringLiteral("a-b-c\r\n-d"));
    v.OnFind = [](TDEVeza*, const QString& str, const QString& f, int, int& x, int&) {
        x = int(str.indexOf(f)) + 1;
    };
    int replaced = -1;
    v.OnFindChangeEnd = [&](TDEVeza*, const QString&, const QString&, int n) { replaced = n; };
    // All three "-" become "+\r\n", and each new break adds a line. OnFindChangeEnd reports the
    // count.
    v.FindChange(QStringLiteral("-"), QStringLiteral("+\r\n"), true, false, true);
    EXPECT_EQ(replaced, 3);
    EXPECT_EQ(v.GetText(), u"a+\r\nb+\r\nc\r\n+\r\nd");
}

TEST(DEVeza, WheelScrollsInWholeNotchesOnly)
{
    View view(300, 200);
    TDEVeza& v = view.v;
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    v.AppendLines(lines);
    v.ScrollToEnd();
    const int bottom = v.ClOffsetY();
    ASSERT_GT(bottom, 10);
    const auto wheel = [&](int delta) {
        const QPointF at(50, 50);
        QWheelEvent ev(at, v.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(v.viewport(), &ev);
    };
    // 60 is half of the standard 120 per notch. The view keeps the rest, so the second 60
    // completes a notch and scrolls up WheelStep lines.
    wheel(60);
    EXPECT_EQ(v.ClOffsetY(), bottom); // less than one notch
    wheel(60);
    EXPECT_EQ(v.ClOffsetY(), bottom - v.WheelStep); // together they make one
    // Two notches down would pass the end, but the offset stops at the bottom it started from.
    wheel(-240);
    EXPECT_EQ(v.ClOffsetY(), bottom);
}

TEST(DEVeza, ExtraMouseButtonsOnlyAlone)
{
    View view;
    TDEVeza& v = view.v;
    QList<int> buttons;
    v.OnMouseXDown = [&](TDEVeza*, int n) { buttons.append(n); };
    // Back with Shift held is ignored. Back alone reports 1 and Forward reports 2.
    QTest::mousePress(v.viewport(), Qt::BackButton, Qt::ShiftModifier, QPoint(20, 20));
    QTest::mouseRelease(v.viewport(), Qt::BackButton, Qt::ShiftModifier, QPoint(20, 20));
    QTest::mousePress(v.viewport(), Qt::BackButton, {}, QPoint(20, 20));
    QTest::mouseRelease(v.viewport(), Qt::BackButton, {}, QPoint(20, 20));
    QTest::mousePress(v.viewport(), Qt::ForwardButton, {}, QPoint(20, 20));
    QTest::mouseRelease(v.viewport(), Qt::ForwardButton, {}, QPoint(20, 20));
    EXPECT_EQ(buttons, (QList<int>{1, 2}));
}

TEST(DEVeza, ClickShiftClickAndDragSelectWithEdgeScrolling)
{
    View view(300, 200);
    TDEVeza& v = view.v;
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("row %1").arg(i);
    v.AppendLines(lines);
    QWidget* vp = v.viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, v.GetCurPostoPix(1, 1) + QPoint(1, 2));
    EXPECT_EQ(v.CurposY(), 1);
    EXPECT_EQ(v.CurposX(), 1);
    // Shift-click extends from the caret at (1,1) to (3,2): "ow 1" plus the break plus "row".
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, v.GetCurPostoPix(3, 2) + QPoint(1, 2));
    EXPECT_EQ(v.SelText(), u"ow 1\r\nrow");

    // Down the left margin the selection follows the rows from their start.
    QTest::mousePress(vp, Qt::LeftButton, {}, v.GetCurPostoPix(2, 5) + QPoint(1, 2));
    // At the left margin the caret goes to column 0 of the row under the pointer, and no
    // auto-scroll starts.
    QTest::mouseMove(vp, QPoint(1, v.GetCurPostoPix(0, 3).y() + 2));
    EXPECT_EQ(v.CurposY(), 3);
    EXPECT_EQ(v.CurposX(), 0);
    EXPECT_FALSE(v.DragScrollTimer()->isActive());
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(1, v.GetCurPostoPix(0, 3).y() + 2));

    // Dragging below the text scrolls one line per timer tick.
    QTest::mousePress(vp, Qt::LeftButton, {}, v.GetCurPostoPix(0, 0) + QPoint(1, 2));
    // Below the viewport the drag-scroll timer starts. Each timeout, fired here by hand, moves the
    // caret one line down and scrolls as needed.
    QTest::mouseMove(vp, QPoint(40, vp->height() + 10));
    ASSERT_TRUE(v.DragScrollTimer()->isActive());
    const int y = v.CurposY();
    for (int i = 0; i < 20; ++i)
        QMetaObject::invokeMethod(v.DragScrollTimer(), "timeout");
    EXPECT_EQ(v.CurposY(), y + 20);
    EXPECT_GT(v.ClOffsetY(), 0);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(40, vp->height() + 10));
    EXPECT_FALSE(v.DragScrollTimer()->isActive());
    EXPECT_TRUE(v.Selmode());
}

TEST(DEVeza, LogAppendsLeaveCaretAndSelectionAlone)
{
    TDEVeza v;
    // The setup of a log view: read-only, with no undo kept.
    v.ReadOnly = true;
    v.UndoBuf = 0;
    v.AppendLine(QStringLiteral("first"));
    v.AppendLines({QStringLiteral("second"), QStringLiteral("third")});
    EXPECT_EQ(Items(v),
              (QStringList{u"first\r\n"_qs, u"second\r\n"_qs, u"third\r\n"_qs, QString(kEnd)}));
    v.SetSelLine(1, 0, 3, 0);
    v.ReplaceLastLine(QStringLiteral("50%"));
    v.ReplaceLastLine(QStringLiteral("100%"));
    EXPECT_EQ(v.GetText(), u"first\r\nsecond\r\n100%\r\n");
    EXPECT_EQ(v.SelText(), u"ir");
    // Three paragraphs but four items, since the end mark stays on an item of its own.
    EXPECT_EQ(v.ParagraphCount(), 3);
    EXPECT_EQ(v.axLinesCount(), 4);
    // A text that ends without a break gets one before the appended line.
    v.Clear();
    v.TextPaste(QStringLiteral("open"));
    // "open" has no break, so one is added first. The embedded "\r\n" then splits the appended
    // text into two lines.
    v.AppendLine(QStringLiteral("next\r\nsplit"));
    EXPECT_EQ(v.GetText(), u"open\r\nnext\r\nsplit\r\n");
    EXPECT_FALSE(v.CanRedo());

    // Replacing the last line drops undo records that could point into it.
    TDEVeza w;
    w.TextPaste(QStringLiteral("typed"));
    // After the replace, Undo changes nothing, and the view stays modified.
    w.ReplaceLastLine(QStringLiteral("progress"));
    w.Undo();
    EXPECT_EQ(w.GetText(), u"progress\r\n");
    EXPECT_TRUE(w.modified());
}

TEST(DEVeza, QuoteLinesAndLinksAreColouredAcrossTheWrap)
{
    View view(600, 200);
    TDEVeza& v = view.v;
    v.SetColor(Qt::white);
    v.SetQuotMarkColor(Qt::green);
    // Column 10 makes ">quoted text that wraps" wrap, so more than one display line belongs to the
    // quoted paragraph.
    v.SetColumn(10);
    v.SetText(QStringLiteral("x\r\n>quoted text that wraps\r\n>last"));
    ASSERT_GT(v.axLinesCount(), 2);
    const QImage image = v.viewport()->grab().toImage();
    // Every display line of the quoted paragraph, the last one included, is green.
    for (int y = 1; y < v.axLinesCount(); ++y) {
        const QRect row(v.GetCurPostoPix(0, y), QSize(60, v.LineHeight()));
        bool green = false;
        // A row counts as green if any pixel in its first 60 pixels has green above 150 and red
        // below 100.
        for (int py = row.top(); py < row.bottom() && !green; ++py)
            for (int px = row.left(); px < row.right() && !green; ++px)
                green =
                    image.pixelColor(px, py).green() > 150 && image.pixelColor(px, py).red() < 100;
        EXPECT_TRUE(green) << y;
    }
}

TEST(DEVeza, PrintText2ReplacesWholeLines)
{
    TDEVeza v;
    v.AppendLines({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("progress 1")});
    int first = v.axLinesCount() - 2;
    int last = v.axLinesCount() - 1;
    // Replaces display lines first to last with the text, here the last line. The end-mark item
    // stays last.
    v.PrintText2(QStringLiteral("progress 2\r\n"), first, last);
    EXPECT_EQ(v.GetText(), u"a\r\nb\r\nprogress 2\r\n");
    EXPECT_EQ(Items(v).last(), QString(kEnd));
    first = 0;
    last = -1;
    // With last at -1, nothing is replaced: "top " is inserted at the start of line first.
    v.PrintText2(QStringLiteral("top "), first, last);
    EXPECT_EQ(v.GetText(), u"top a\r\nb\r\nprogress 2\r\n");
}

TEST(DEVeza, UserDrawColoursRunsOfVisibleLinesOnly)
{
    View view(600, 200);
    TDEVeza& v = view.v;
    v.SetColor(Qt::white);
    QStringList lines{QStringLiteral("Error: disk full"), QStringLiteral("ok http://x.y/z done")};
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("filler %1").arg(i);
    v.AppendLines(lines);
    QList<int> drawn;
    bool outOfViewPainted = true;
    v.OnUserClientTextDraw = [&](TDEVeza* s, int l1, int l2, int, int, int, int) {
        EXPECT_EQ(l1, l2);
        drawn.append(l1);
        if (s->Lines()->Get(l1).contains(u"Error:"))
            s->SetTxtColor2(0, l1, 5, Qt::black, Qt::red, false, -1, 0, 0, 0);
        // A line scrolled out of view is never painted.
        s->SetTxtColor2(0, 90, 5, Qt::black, Qt::green, false, -1, 0, 0, 0);
    };
    const QImage image = v.viewport()->grab().toImage();
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_EQ(drawn.first(), 0);
    // Only lines within the visible range are handed to the callback.
    EXPECT_LE(drawn.last(), v.ClOffsetY() + v.ClLineCount());
    int red = 0;
    int green = 0;
    int blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == Qt::red) ++red;
            if (c == Qt::green) ++green;
            if (c.blue() > 200 && c.red() < 80 && c.green() < 80) ++blue; // the link
        }
    }
    EXPECT_GT(red, 20);
    EXPECT_EQ(green, 0);
    EXPECT_GT(blue, 5);
    outOfViewPainted = green > 0;
    EXPECT_FALSE(outOfViewPainted);
}

TEST(DEVeza, SaveAndLoadThroughTheStore)
{
    const QString dir = velv::test::MakeTempDir(QStringLiteral("view"));
    TDEVeza v;
    v.TextPaste(QStringLiteral("日本語\r\nabc"));
    // A view that never loaded a file saves in DefCharCode, UTF-8 with a BOM: the bytes EF BB BF,
    // then the UTF-8 text.
    ASSERT_TRUE(v.SaveToFile(dir + u"a.txt")); // never loaded: DefCharCode
    EXPECT_EQ(velv::test::ReadFile(dir + u"a.txt"),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("日本語\r\nabc").toUtf8());
    TDEVeza w;
    // Loading detects the encoding, so axCharCode reports the BOM form, and a fresh load is not
    // modified.
    ASSERT_TRUE(w.LoadFromFile(dir + u"a.txt"));
    EXPECT_EQ(w.GetText(), u"日本語\r\nabc");
    EXPECT_EQ(w.axCharCode(), cdUTF_8_BOM);
    EXPECT_FALSE(w.modified());
}

TEST(DEVeza, CaretMessagesPackLineAndColumn)
{
    View view;
    TDEVeza& v = view.v;
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("line %1").arg(i);
    v.AppendLines(lines);
    EXPECT_EQ(v.DEVezaSetCaretPos((250u << 16) | 3u), 1);
    EXPECT_EQ(v.DEVezaGetCaretPos(), (250u << 16) | 3u);
    const quint32 inView = quint32(v.ClOffsetY() + 3);
    // A line already on screen answers 0.
    EXPECT_EQ(v.DEVezaSetCaretPos((inView << 16) | 1u), 0); // already in view
}

} // namespace
