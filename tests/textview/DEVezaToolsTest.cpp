/*
 * Exercises TDEVeza's text tools, queries and painting on a real, shown widget. Each test builds a
 * fresh View, runs one call and checks GetText, the values handed back, or pixels grabbed from the
 * viewport. The tests cover whole-paragraph line deletion, trimming, alignment and tab expansion,
 * word and tag walks, the line store's end line and its refused adds, head-only file loading,
 * colour marks and caret pixels.
 */
#include "common/TestSupport.h"
#include "textview/AppServices.h"
#include "textview/DEVeza.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

using namespace velv;
using velv::test::MakeTempDir;
using velv::test::WriteFile;

namespace {

// Sizes and shows the widget and processes events before SetText, so calls that depend on layout
// (display line counts, caret pixels) see a real viewport.
struct View
{
    TDEVeza v;
    explicit View(const QString& text)
    {
        v.resize(480, 300);
        v.show();
        QApplication::processEvents();
        v.SetText(text);
    }
    // Grabs the viewport rather than the whole widget, so only the painted text area is compared.
    QImage Shot() { return v.viewport()->grab().toImage(); }
};

TEST(DEVezaTools, LineDelTopAndEndWorkOnTheWholeParagraph)
{
    // Column 10 cuts the first paragraph into display lines of 10 and 5 characters.
    const struct
    {
        bool top;
        int x, y;
        const char16_t* expected;
    } cases[] = {
        {true, 2, 1, u"mno\r\nxyz"},
        {false, 2, 1, u"abcdefghijkl\r\nxyz"},
        {false, 0, 0, u"\r\nxyz"},
        {true, 0, 0, u"abcdefghijklmno\r\nxyz"},
    };
    // Each case gets a fresh View because LineDelTop and LineDelEnd change the text. Caret (2,1)
    // sits on 'm', paragraph index 12: LineDelTop keeps "mno" and LineDelEnd keeps "abcdefghijkl".
    for (const auto& c : cases) {
        View view(u"abcdefghijklmno\r\nxyz"_qs);
        view.v.SetColumn(10);
        // Two display lines for the wrapped paragraph plus one for "xyz".
        ASSERT_EQ(view.v.axLinesCount(), 3);
        view.v.CurSet(c.x, c.y);
        c.top ? view.v.LineDelTop() : view.v.LineDelEnd();
        EXPECT_EQ(view.v.GetText(), QString::fromUtf16(c.expected)) << c.top << c.x << c.y;
    }
    View view(u"abc def"_qs);
    view.v.SetSelLine(1, 0, 3, 0);
    view.v.LineDelEnd();
    EXPECT_EQ(view.v.GetText(), u"a def"); // a selection goes, and only it
}

TEST(DEVezaTools, TrimAlignAndTabsRewriteParagraphsAndKeepTheirMarks)
{
    // The text holds ASCII spaces and tabs, plus U+3000 full-width spaces that only fullWidth=true
    // trims, as the first two cases show.
    const QString text = u" \t a b\u3000 \r\n\u3000c \r\nlast"_qs;
    using Trim = void (TDEVeza::*)(int&, int&, bool);
    const struct
    {
        Trim trim; // or, when null, `apply`
        int first, last;
        bool fullWidth;
        void (*apply)(TDEVeza&);
        const char16_t* expected;
    } cases[] = {
        {&TDEVeza::JUTrim, 0, 1, true, nullptr, u"a b\r\nc\r\nlast"},
        {&TDEVeza::JUTrim, 0, 1, false, nullptr, u"a b\u3000\r\n\u3000c\r\nlast"},
        {&TDEVeza::JUTrimLeft, 1, 1, true, nullptr, u" \t a b\u3000 \r\nc \r\nlast"},
        {&TDEVeza::JUTrimRight, 0, 0, true, nullptr, u" \t a b\r\n\u3000c \r\nlast"},
        {nullptr, 0, 0, false, [](TDEVeza& v) { v.MoveStr(2, 2, msRight, 8); },
         u" \t a b\u3000 \r\n\u3000c \r\n    last"},
        {nullptr, 0, 0, false, [](TDEVeza& v) { v.MoveStr(1, 1, msCenter, 7); },
         u" \t a b\u3000 \r\n   c\r\nlast"},
        {nullptr, 0, 0, false, [](TDEVeza& v) { v.TabtoSpace(0, 0); },
         u"       a b\u3000 \r\n\u3000c \r\nlast"},
    };
    for (const auto& c : cases) {
        View view(text);
        // Copied because the trim methods take the paragraph range by reference.
        int first = c.first, last = c.last;
        // Calls through the member pointer when a trim is set, otherwise the case's lambda.
        c.trim ? (view.v.*c.trim)(first, last, c.fullWidth) : c.apply(view.v);
        EXPECT_EQ(view.v.GetText(), QString::fromUtf16(c.expected));
    }

    View view(u"ab\tc"_qs);
    // "ab" fills two columns, so four more reach the next stop at 6.
    EXPECT_EQ(view.v.GetTabCount(u"ab"_qs), 4);   // TabCount 6
    EXPECT_EQ(view.v.GetTabCount(u"全角"_qs), 2); // full-width counts two columns
    EXPECT_EQ(view.v.TabtoSpc(u"ab\tc"_qs), u"ab    c");
    view.v.CurSet(4, 0);
    QString head;
    // Caret column 4 is past 'c'; the index counts expanded columns, so "ab\tc" gives 7 and head
    // holds the expanded text up to the caret.
    EXPECT_EQ(view.v.GetCurIndex(head), 7);
    EXPECT_EQ(head, u"ab    c");
}

TEST(DEVezaTools, GetLimWordAndTagSearchWalkTheText)
{
    View view(u"ab,cd|ef\r\ngh"_qs);
    int x = 0, y = 0;
    QStringList words;
    for (int i = 0; i < 4; ++i) {
        // Each call returns one word and moves x,y past what ended it. '|' and the line end stop a
        // word just as the given ',' does.
        words << view.v.GetLimWord(x, y, u","_qs);
        words << QString::number(x) + u',' + QString::number(y);
    }
    EXPECT_EQ(words, (QStringList{u"ab"_qs, u"3,0"_qs, u"cd"_qs, u"6,0"_qs, u"ef"_qs, u"0,1"_qs,
                                  u"gh"_qs, u"2,1"_qs}));

    view.v.SetText(u"see http://x.org/a b\r\nno link\r\nTag:file.txt:3"_qs);
    QStringList found;
    QString item;
    // TagSearch sets y negative once the text is exhausted, which ends the loop.
    for (x = 0, y = 0; y >= 0;) {
        view.v.TagSearch(x, y, true, item);
        found << item;
    }
    EXPECT_EQ(found, (QStringList{u"http://x.org/a"_qs, u"no link"_qs, u"Tag:file.txt"_qs}));
    // Column 6 lies inside the URL; the call returns it and moves y to the next line.
    x = 6;
    y = 0;
    EXPECT_TRUE(view.v.TagSearch(x, y, false, item));
    EXPECT_EQ(item, u"http://x.org/a");
    EXPECT_EQ(y, 1);
    // Column 1 is in "see", which holds no tag, so the call fails.
    x = 1;
    y = 0;
    EXPECT_FALSE(view.v.TagSearch(x, y, false, item));
    y = -1;
    EXPECT_FALSE(view.v.TagSearch(x, y, true, item));
}

TEST(DEVezaTools, StoreAccessKeepsTheEndLine)
{
    View view(u"one two three\r\nfour"_qs);
    view.v.SetColumn(10);
    QStringList paragraphs;
    // Even with wrapping at column 10, whole paragraphs come back.
    view.v.GetNonWrapLine(paragraphs, 1, 2);
    EXPECT_EQ(paragraphs, (QStringList{u"one two three"_qs, u"four"_qs}));
    // Clearing, deleting the only line and assigning an empty list each leave one empty line.
    view.v.axLinesClear();
    EXPECT_EQ(view.v.axLinesCount(), 1);
    view.v.axLinesDelete(0);
    EXPECT_EQ(view.v.axLinesCount(), 1);
    view.v.axLinesAssign({});
    EXPECT_EQ(view.v.axLinesCount(), 1);
    EXPECT_EQ(view.v.GetText(), u"");
}

// The line store only reports what it refused; the view tells the user, in the words the
// store once showed itself, and the same for every failure of a list.
TEST(DEVezaTools, RefusedLineIsToldByTheView)
{
    // Collects every message the view shows while in scope.
    velv::test::ScopedResponder responder;
    View view(u"b"_qs);
    view.v.Lines()->SetDuplicates(dupError);
    view.v.Lines()->SetSorted(true);
    // Re-adding the existing "b" is refused as a duplicate; "a" is accepted, so the count is 2 and
    // one message is shown.
    view.v.axLinesAdd(view.v.Lines()->Get(0));
    view.v.axLinesAdd(u"a"_qs);
    EXPECT_EQ(view.v.axLinesCount(), 2);
    EXPECT_EQ(responder.texts(), QStringList{u"文字列リストは重複を許しません"_qs});

    const struct
    {
        TListError error;
        QStringList told;
    } cases[] = {
        {TListError::None, {}},
        {TListError::TooLarge, {u"データが大きすぎて操作が完了できませんでした"_qs}},
        {TListError::Failed, {u"操作が完了できませんでした"_qs}},
    };
    for (const auto& c : cases) {
        velv::test::ScopedResponder told;
        // None must show nothing; each error shows exactly one text.
        ShowListError(c.error);
        EXPECT_EQ(told.texts(), c.told) << int(c.error);
    }
}

TEST(DEVezaTools, LoadFromFile3DecodesTheHeadOnly)
{
    const QString dir = MakeTempDir(u"head"_qs);
    // The first three bytes are the UTF-8 byte order mark, followed by three three-byte
    // characters.
    WriteFile(dir + u"bom.txt", "\xEF\xBB\xBF" + QString(u"日本語"_qs).toUtf8());
    View view(u"kept"_qs);
    TCharCode code = cdAuto;
    QString text;
    // The limit of 9 covers the three mark bytes and two characters, hence "日本"; the view's own
    // text stays "kept".
    ASSERT_TRUE(view.v.LoadFromFile3(dir + u"bom.txt", code, 9, text));
    EXPECT_EQ(int(code), int(cdUTF_8));
    EXPECT_EQ(text, u"日本");
    EXPECT_EQ(view.v.GetText(), u"kept");
    EXPECT_FALSE(view.v.LoadFromFile3(dir + u"missing.txt", code, 9, text));
}

TEST(DEVezaTools, SetTxtColorStaysUntilNormalAndCaretPixelsFollow)
{
    View view(u"colour me\r\nplain"_qs);
    const QImage before = view.Shot();
    view.v.SetTxtColor(0, 0, 6, Qt::white, Qt::darkRed, false);
    const QImage coloured = view.Shot();
    EXPECT_NE(coloured, before);
    view.v.DrawLine(-1, -1);
    EXPECT_EQ(view.Shot(), coloured); // a repaint keeps it
    view.v.SetTxtColor(0, 0, 6, Qt::white, Qt::darkRed, true);
    EXPECT_EQ(view.Shot(), before);

    view.v.CurSet(0, 0);
    const int x0 = view.v.CaretX();
    view.v.CurSet(3, 1);
    EXPECT_GT(view.v.CaretX(), x0);
    // OldCaretX and OldCaretY hold the caret's previous pixel position, one line above the new one
    // here.
    EXPECT_EQ(view.v.OldCaretX(), x0);
    EXPECT_EQ(view.v.CaretY() - view.v.OldCaretY(), view.v.LineHeight());
}

} // namespace
