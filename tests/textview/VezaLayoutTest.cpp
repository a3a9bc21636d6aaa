/*
 * Checks the layout of a text view over its document: tab expansion with a map from input to
 * output indexes, pixel offsets and character positions in both directions, how much of a string
 * fits a width, and line height with row lookup. Each test builds its own fixture, so each starts
 * with an unwrapped document and a measured 12-point monospace font.
 */
#include "textview/VezaLayout.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace velv;

namespace {

struct Fixture
{
    TVezaDocument doc;
    // Declared after doc, so doc is already constructed when the layout is bound to it.
    TVezaLayout layout{doc};
    explicit Fixture(const QString& text = {})
    {
        doc.SetWordWrap(false);
        QFont f(QStringLiteral("monospace"));
        f.setPointSize(12);
        layout.Measure(f, 10, uPercent);
        if (!text.isEmpty()) doc.ReplaceRange({0, 0}, {0, 0}, text);
    }
};

TEST(VezaLayout, TabsStopEveryTabCountColumnsADoubleByteCharacterCountingTwo)
{
    Fixture fx;
    struct Case
    {
        int tabs;
        QString in;
        QString out;
        QList<int> map;
    };
    // Each map gives, for every input index and for the end, the index in the expanded string. 漢
    // counts two columns, so in "漢\tx" the tab fills columns 2 and 3 with two spaces and x lands
    // at index 3.
    const Case cases[] = {
        {4, u"a\tb"_qs, u"a   b"_qs, {0, 1, 4, 5}},
        {4, u"\t"_qs, u"    "_qs, {0, 4}},
        {4, u"漢\tx"_qs, u"漢  x"_qs, {0, 1, 3, 4}},
        {4, u"abcd\t"_qs, u"abcd    "_qs, {0, 1, 2, 3, 4, 8}},
        {1, u"a\t\tb"_qs, u"a  b"_qs, {0, 1, 2, 3, 4}},
        {20, u"\t"_qs, QString(8, u' '), {0, 8}}, // at most 8
        {4, u"plain"_qs, u"plain"_qs, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        fx.layout.SetTabCount(c.tabs);
        QList<int> map;
        EXPECT_EQ(fx.layout.ExpandTabs(c.in, &map), c.out) << c.in.toStdString();
        EXPECT_EQ(map, c.map) << c.in.toStdString();
    }
}

TEST(VezaLayout, PixelsAndCharactersMapBothWaysAndFollowEdits)
{
    Fixture fx(u"abcdef\r\n\tx\r\n\U0001F600z"_qs);
    const TVezaLayout& l = fx.layout;
    // Every boundary of "abcdef", 0 through 6, must come back from its own pixel offset; beyond
    // either end the position clamps to 0 or to the line length.
    for (int x = 0; x <= 6; ++x)
        EXPECT_EQ(l.CharAtPixel(0, l.PixelWidth(0, x)), x) << x;
    EXPECT_EQ(l.CharAtPixel(0, -5), 0);
    EXPECT_EQ(l.CharAtPixel(0, 100000), 6);
    // Nearer to the next boundary: that one.
    const int mid = (l.PixelWidth(0, 2) + 3 * l.PixelWidth(0, 3)) / 4;
    EXPECT_EQ(l.CharAtPixel(0, mid), 3);
    // A surrogate pair is never split.
    EXPECT_NE(l.CharAtPixel(2, l.PixelWidth(2, 1)), 1);
    // Out of range lines have no width.
    EXPECT_EQ(l.PixelWidth(-1, 3), 0);
    EXPECT_EQ(l.PixelWidth(99, 3), 0);

    // The shaped line is dropped when its string changes, and when the tab stops do.
    const int before = l.LinePixelWidth(0);
    fx.doc.ReplaceRange({6, 0}, {6, 0}, u"ghij"_qs);
    EXPECT_GT(l.LinePixelWidth(0), before);
    EXPECT_EQ(l.WidestSeen(), l.LinePixelWidth(0));
    const int tab6 = l.PixelWidth(1, 1);
    fx.layout.SetTabCount(2);
    EXPECT_LT(l.PixelWidth(1, 1), tab6);
    fx.layout.ResetWidest();
    EXPECT_EQ(l.WidestSeen(), 0);
}

TEST(VezaLayout, FitCountTakesWhatTheWidthHolds)
{
    Fixture fx;
    const QFontMetrics fm(fx.layout.Font());
    const QString piece(300, u'x');
    const int seven = fm.horizontalAdvance(QString(7, u'x'));
    EXPECT_EQ(fx.layout.FitCount(piece, seven), 7);
    EXPECT_EQ(fx.layout.FitCount(piece, seven - 1), 6);
    EXPECT_EQ(fx.layout.FitCount(piece, -1), 300); // no limit
    EXPECT_EQ(fx.layout.FitCount(u"short"_qs, 100000), 5);
    // Tabs count at their expanded width.
    fx.layout.SetTabCount(8);
    // With 8 tab columns the leading tab alone is wider than seven x's, so not even it fits.
    EXPECT_EQ(fx.layout.FitCount(u"\txxxxxxxx"_qs, seven), 0);
}

TEST(VezaLayout, LineHeightAndRows)
{
    Fixture fx;
    TVezaLayout& l = fx.layout;
    const QFont font = l.Font();
    struct Case
    {
        int space;
        TLineSizeUnit unit;
        int extra;
    };
    // Percent spacing is taken of this height and rounded: 50 percent of an 18-pixel height adds
    // 9.
    const int h = QFontMetrics(font).height();
    const Case cases[] = {
        {0, uPixel, 0},
        {5, uPixel, 5},
        {200, uPixel, 100}, // at most 100
        {50, uPercent, int(std::nearbyint(h / 2.0))},
    };
    for (const Case& c : cases) {
        l.Measure(font, c.space, c.unit);
        EXPECT_EQ(l.AFontsizeY, l.FontSizeY + c.extra) << c.space;
    }
    const int a = l.AFontsizeY;
    // RowAt floors py by AFontsizeY, so negative offsets fall to rows above 0: with a = 20, 19
    // gives 0, 20 gives 1, -1 gives -1 and -21 gives -2.
    const std::pair<int, int> rows[] = {{0, 0}, {a - 1, 0}, {a, 1}, {-1, -1}, {-a - 1, -2}};
    for (const auto& [py, row] : rows)
        EXPECT_EQ(l.RowAt(py), row) << py;
}

} // namespace
