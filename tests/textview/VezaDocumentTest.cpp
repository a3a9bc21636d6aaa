#include "textview/VezaDocument.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velv;

namespace {

using Pos = TVezaDocument::Pos;
const QChar kEnd = QChar(0);

// A document that wraps every paragraph at `column` characters, as a fixed-pitch layout.
struct Doc
{
    TVezaDocument d;
    explicit Doc(const QString& text = {}, int column = 0)
    {
        if (column > 0)
            d.SetFitCounter(
                [column](const QString& s) { return int(std::min<qsizetype>(s.size(), column)); });
        d.SetWordWrap(column > 0);
        if (!text.isEmpty()) Insert({0, 0}, text);
        d.ClearUndoRecord();
    }
    QStringList Items() const { return d.Lines().StringsView(); }
    QString Text() const { return d.Lines().GetTextStr(nlCRLF); }
    // An insertion as the view records it.
    Pos Insert(Pos at, const QString& text)
    {
        const auto r = d.ReplaceRange(at, at, text);
        d.EditSave(uaInsert, text, at.y, at.x);
        return r.end;
    }
    // A replacement recorded as a pair, as a paste over a selection is.
    void Replace(Pos a, Pos b, const QString& text)
    {
        const auto r = d.ReplaceRange(a, b, text);
        d.EditSave(uaDelete, r.removed, a.y, a.x);
        d.EditSave(uaInsert, text, a.y, a.x);
    }
};

TEST(VezaDocument, EditsRecutTheirParagraphsAndReportTheLinesTheyTouched)
{
    Doc doc(u"head\r\n"_qs + QString(15, u'a') + u"\r\ntail", 10);
    ASSERT_EQ(doc.Items(),
              (QStringList{u"head\r\n"_qs, QString(10, u'a'), u"aaaaa\r\n"_qs, u"tail"_qs + kEnd}));
    QSignalSpy changed(&doc.d, &TVezaDocument::linesChanged);

    // Into the wrapped paragraph: it is cut again, one line more, the caret after "XYZ".
    auto r = doc.d.ReplaceRange({8, 1}, {8, 1}, u"XYZ\r\nQ"_qs);
    EXPECT_EQ(doc.Items(), (QStringList{u"head\r\n"_qs, u"aaaaaaaaXY"_qs, u"Z\r\n"_qs,
                                        u"Qaaaaaaa\r\n"_qs, u"tail"_qs + kEnd}));
    EXPECT_EQ(r.end, (Pos{1, 3}));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0], (QVariantList{1, 3, true}));

    // Across paragraphs; the removed text keeps its marks.
    r = doc.d.ReplaceRange({2, 0}, {1, 3}, QString());
    EXPECT_EQ(r.removed, u"ad\r\naaaaaaaaXYZ\r\nQ"_qs);
    EXPECT_EQ(doc.Text(), u"heaaaaaaa\r\ntail"_qs);
    // Within one line: the count stays, only that line is reported.
    doc.d.ReplaceRange({0, 1}, {1, 1}, u"T"_qs);
    EXPECT_EQ(changed.last(), (QVariantList{1, 1, false}));
    EXPECT_EQ(doc.d.GetStr({7, 0}, {2, 1}), u"aa\r\nTa"_qs);

    // Without wrapping a long paragraph stays one line.
    Doc flat(QString(30, u'b'));
    EXPECT_EQ(flat.Items(), QStringList{QString(30, u'b') + kEnd});
}

TEST(VezaDocument, UndoAndRedoRestoreTextCaretAndFlags)
{
    Doc doc(u"abc"_qs);
    QList<bool> redo;
    QList<bool> modified;
    QObject::connect(&doc.d, &TVezaDocument::redoChanged, [&](bool on) { redo.append(on); });
    QObject::connect(&doc.d, &TVezaDocument::modifiedChanged,
                     [&](bool on) { modified.append(on); });

    // A replacement undoes as one step (both records) and redoes as one.
    doc.Replace({1, 0}, {2, 0}, u"X\r\nY"_qs);
    EXPECT_EQ(doc.Text(), u"aX\r\nYc"_qs);
    EXPECT_TRUE(doc.d.Modified());
    ASSERT_TRUE(doc.d.CanUndo());
    auto carets = doc.d.Undo();
    EXPECT_EQ(doc.Text(), u"abc"_qs);
    ASSERT_FALSE(carets.isEmpty());
    EXPECT_EQ(carets.last(), (Pos{2, 0})); // after the text put back
    EXPECT_FALSE(doc.d.Modified());
    EXPECT_TRUE(doc.d.CanRedo());
    carets = doc.d.Redo();
    EXPECT_EQ(doc.Text(), u"aX\r\nYc"_qs);
    EXPECT_FALSE(doc.d.CanRedo());
    EXPECT_EQ(redo, (QList<bool>{true, false}));
    EXPECT_EQ(modified, (QList<bool>{true, false, true}));

    // A new edit after an undo throws the redo records away.
    doc.d.Undo();
    doc.Insert({0, 0}, u"z"_qs);
    EXPECT_FALSE(doc.d.CanRedo());
    EXPECT_FALSE(doc.d.HasRedoRecords());
    EXPECT_EQ(redo.last(), false);
}

TEST(VezaDocument, UndoFollowsParagraphsAcrossANewWrap)
{
    Doc doc(QString(25, u'a'), 10);
    doc.Insert({3, 2}, u"XY"_qs); // paragraph column 23
    EXPECT_EQ(doc.d.UndoRecords().front().Posx, 23);
    doc.d.SetFitCounter([](const QString& s) { return int(std::min<qsizetype>(s.size(), 8)); });
    doc.d.Rewrap();
    ASSERT_EQ(doc.d.LineCount(), 4);
    const auto carets = doc.d.Undo();
    EXPECT_EQ(doc.Text(), QString(25, u'a'));
    EXPECT_EQ(carets.last(), (Pos{7, 2}));
}

TEST(VezaDocument, TypedRunsJoinOnlyWhileContiguous)
{
    Doc doc;
    Pos at = doc.Insert({0, 0}, u"a"_qs);
    doc.d.SetTypingRun(true);
    struct Case
    {
        Pos at;
        QString text;
        bool joins;
    };
    const Case cases[] = {
        {{1, 0}, u"b"_qs, true},
        {{0, 0}, u"b"_qs, false},    // not where the run ends
        {{1, 0}, u"\r\n"_qs, false}, // a break ends the run
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc.d.CanExtendTyping(c.at, c.text), c.joins) << c.text.size() << c.at.x;
    at = doc.d.ExtendTyping(at, u"b"_qs).end;
    EXPECT_EQ(doc.d.UndoRecords().size(), 1);
    EXPECT_EQ(doc.d.UndoRecords().front().Line, u"ab"_qs);
    doc.d.SetTypingRun(false); // the caret moved away
    EXPECT_FALSE(doc.d.CanExtendTyping(at, u"c"_qs));
    doc.d.Undo();
    EXPECT_TRUE(doc.Text().isEmpty());
}

TEST(VezaDocument, UndoLimits)
{
    Doc none;
    none.d.UndoBuf = 0;
    none.Insert({0, 0}, u"abc"_qs);
    EXPECT_TRUE(none.d.Modified());
    EXPECT_FALSE(none.d.CanUndo());
    EXPECT_TRUE(none.d.Undo().isEmpty());
    EXPECT_EQ(none.Text(), u"abc"_qs);

    Doc small;
    small.d.UndoBuf = 5;
    const Pos end = small.Insert({0, 0}, u"123456"_qs); // more than the buffer: not recorded
    EXPECT_TRUE(small.d.UndoFail());
    small.Insert(end, u"ab"_qs);
    small.Insert({0, 0}, u"wxyz"_qs); // pushes the older record out
    EXPECT_EQ(small.d.UndoRecords().size(), 1);
    small.d.Undo();
    small.d.Undo(); // nothing left to undo
    EXPECT_EQ(small.Text(), u"123456ab"_qs);
    EXPECT_TRUE(small.d.Modified()); // the lost steps still count
    small.d.ClearUndoRecord();
    EXPECT_FALSE(small.d.Modified());
    EXPECT_FALSE(small.d.UndoFail());

    // Records off: edits mark the text modified and record nothing.
    Doc off;
    off.d.UndoRec = false;
    off.Insert({0, 0}, u"q"_qs);
    EXPECT_TRUE(off.d.Modified());
    EXPECT_FALSE(off.d.CanUndo());
}

TEST(VezaDocument, ABrokenBoxRecordIsReportedAndLeavesTheText)
{
    Doc doc(u"abc\r\ndef"_qs);
    doc.d.EditSave(uaBoxInsert, u"0,0,x,ab"_qs, 0, 0);
    QSignalSpy broken(&doc.d, &TVezaDocument::recordBroken);
    doc.d.Undo();
    EXPECT_EQ(broken.size(), 1);
    EXPECT_EQ(doc.Text(), u"abc\r\ndef"_qs);

    // A good one removes its pieces bottom-up.
    doc.d.EditSave(uaBoxInsert, u"1,0,1,b1,1,1,e"_qs, 0, 1);
    doc.d.Undo();
    EXPECT_EQ(doc.Text(), u"ac\r\ndf"_qs);
    doc.d.Redo();
    EXPECT_EQ(doc.Text(), u"abc\r\ndef"_qs);
}

TEST(VezaDocument, AppendsAndTheLastParagraph)
{
    Doc doc(u"open"_qs);
    doc.Insert({4, 0}, u"ed"_qs);
    doc.d.AppendParagraphs({u"next\nsplit"_qs});
    EXPECT_EQ(doc.Text(), u"opened\r\nnext\r\nsplit\r\n"_qs);
    EXPECT_EQ(doc.d.ParagraphCount(), 3);
    // Replacing the last paragraph drops the records that could point into it.
    doc.d.ReplaceLastParagraph(u"50%"_qs);
    doc.d.ReplaceLastParagraph(u"100%"_qs);
    EXPECT_EQ(doc.Text(), u"opened\r\nnext\r\n100%\r\n"_qs);
    EXPECT_FALSE(doc.d.CanUndo());
    EXPECT_TRUE(doc.d.UndoFail());
    EXPECT_TRUE(doc.d.Modified());

    Doc empty;
    empty.d.ReplaceLastParagraph(u"first"_qs);
    EXPECT_EQ(empty.Items(), (QStringList{u"first\r\n"_qs, QString(kEnd)}));
}

TEST(VezaDocument, WordMotion)
{
    Doc doc(u"ab  cd:ef ｶﾀｶﾅかな漢字\r\nx"_qs);
    struct Case
    {
        Pos from, left, right;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0}, {4, 0}},                              // start of the text
        {{5, 0}, {4, 0}, {6, 0}},                              // inside a word
        {{6, 0}, {4, 0}, {7, 0}},                              // a colon is a class of its own
        {{10, 0}, {7, 0}, {14, 0}},                            // half-width katakana, then hiragana
        {{14, 0}, {10, 0}, {16, 0}},                           // hiragana, then ideographs
        {{18, 0}, {16, 0}, {0, 1}},                            // end of a line goes to the next
        {{0, 1}, {18, 0}, {1, 1}},   {{1, 1}, {0, 1}, {1, 1}}, // end of the text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(doc.d.WordLeft(c.from), c.left) << c.from.x << "," << c.from.y;
        EXPECT_EQ(doc.d.WordRight(c.from), c.right) << c.from.x << "," << c.from.y;
    }
    int a = 0;
    int b = 0;
    ASSERT_TRUE(doc.d.WordAt(15, 0, a, b));
    EXPECT_EQ(a, 14);
    EXPECT_EQ(b, 16);
    Doc empty;
    EXPECT_FALSE(empty.d.WordAt(0, 0, a, b));
}

TEST(VezaDocument, SearchFindsHitsBothWaysAndAcrossAWrap)
{
    Doc doc(u"ok\r\nError: one\r\nok "_qs + QString(5, u'x') + u"Error: two", 10);
    TSearchParam& sp = doc.d.Search();
    sp.findchr = u"Error:"_qs;
    Pos hit;
    int len = 0;
    // Without a matcher nothing is ever found.
    EXPECT_FALSE(doc.d.FindForward({0, 0}, hit, len));
    doc.d.SetMatcher([](const QString& str, const QString& f, int, int& x, int&) {
        x = int(str.indexOf(f)) + 1;
    });
    ASSERT_TRUE(doc.d.FindForward({0, 0}, hit, len));
    EXPECT_EQ(hit, (Pos{0, 1}));
    EXPECT_EQ(len, 6);
    // The second hit straddles the end of a wrapped piece.
    ASSERT_TRUE(doc.d.FindForward({1, 1}, hit, len));
    EXPECT_EQ(hit, (Pos{8, 2}));
    EXPECT_EQ(doc.d.Item(2).mid(8), u"Er"_qs);
    // Backwards: the last hit before the start.
    ASSERT_TRUE(doc.d.FindBackward({0, 2}, hit, len));
    EXPECT_EQ(hit, (Pos{0, 1}));
    EXPECT_FALSE(doc.d.FindBackward({0, 1}, hit, len));
}

} // namespace
