// Font measures, tab expansion, the shaped-line cache and pixel geometry.

#include "textview/VezaLayout.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <cmath>

namespace velv {

namespace {

// Gives the column count a character adds when tab stops are found. Characters below 0x80 and
// those in U+FF61..U+FF9F count one without asking AnsiByteLength. A low surrogate counts nothing,
// so a pair adds only what its first half added. Every other character counts whatever
// AnsiByteLength reports for it alone.
int AnsiBytesOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F)) return 1;
    if (c.isLowSurrogate()) return 0;
    return int(AnsiByteLength(QStringView(&c, 1), 1));
}

} // namespace

void TVezaLayout::Measure(const QFont& font, int lineSpace, TLineSizeUnit unit)
{
    FFont = font;
    const QFontMetrics fm(font);
    // The average width as the classic text metrics define it: that of the letter x. (A CJK
    // font's own average counts full-width glyphs and would halve every column.)
    FontSizeX = std::max(1, fm.horizontalAdvance(u'x'));
    // The height is at least 1 as well, since RowAt divides by the line height that is built from
    // it.
    FontSizeY = std::max(1, fm.height());
    FontAscent = fm.ascent();
    const int space = std::clamp(lineSpace, 0, 100);
    // lineSpace is clamped to 0..100 in either unit. With FontSizeY 16, 20 percent adds
    // RoundEven(3.2) = 3 for a line height of 19, while 20 pixels makes it 36.
    AFontsizeY = FontSizeY + (unit == uPercent ? RoundEven(space * FontSizeY / 100.0) : space);
    // The renderer draws the line-end arrow from y = kaigyotop to y = kaigyoHeight, that is 20% to
    // 80% of the font height: for 16 that is 3 to RoundEven(12.8) = 13.
    kaigyoHeight = RoundEven(0.8 * FontSizeY);
    kaigyotop = RoundEven(0.2 * FontSizeY);
    Dblspcw = fm.horizontalAdvance(QChar(0x3000));
    Sglspcw = std::max(1, fm.horizontalAdvance(u' '));
    Fmaxcurposx = (32767 / FontSizeX) / 2;
    // An upper bound for any glyph, fallback fonts included, so that most lines are known
    // to fit without measuring them.
    FMaxCharWidth = std::max({fm.maxWidth(), 2 * FontSizeY, Dblspcw});
    // Every shaped line was shaped with the old font, so none of them may be reused.
    FLayoutCache.clear();
}

void TVezaLayout::SetTabCount(int count)
{
    FTabCount = std::clamp(count, 1, 8);
    // The tab width changes the expanded text of every line with a tab, so the shaped lines are
    // dropped.
    FLayoutCache.clear();
}

QString TVezaLayout::ExpandTabs(const QString& visible, QList<int>* map) const
{
    if (!visible.contains(u'\t')) {
        if (map) {
            // Without tabs every index maps to itself, with one extra entry for the end of the
            // text.
            map->resize(visible.size() + 1);
            for (int i = 0; i <= visible.size(); ++i)
                (*map)[i] = i;
        }
        return visible;
    }
    const int t = FTabCount;
    QString out;
    int bytes = 0;
    if (map) map->resize(visible.size() + 1);
    for (qsizetype i = 0; i < visible.size(); ++i) {
        if (map) (*map)[i] = int(out.size());
        const QChar c = visible[i];
        if (c == u'\t') {
            // Columns count from 1. With a tab width of 6 after "abc" (bytes 3), col is 4 and n =
            // 6 - (9 % 6) = 3, so the next character starts at column 7. A tab that sits right on
            // a stop (bytes 6) gets a full 6 spaces.
            const int col = bytes + 1;
            const int n = t - ((col + t - 1) % t);
            out += QString(n, u' ');
            bytes += n;
        } else {
            out += c;
            // Columns advance by bytes, not characters, so a double-byte character moves the next
            // stop as two columns do.
            bytes += AnsiBytesOf(c);
        }
    }
    if (map) (*map)[visible.size()] = int(out.size());
    return out;
}

TVezaLayout::LineLayout& TVezaLayout::Layout(int y) const
{
    const QString item = FDoc.Item(y);
    // An entry is reused only while the document still hands out the very same string buffer of
    // the same size. Any replaced string is shaped anew.
    auto it = FLayoutCache.find(y);
    if (it != FLayoutCache.end() && it->item.constData() == item.constData() &&
        it->item.size() == item.size())
        return *it;
    // The cache is bounded by emptying it whole once it holds more than 512 lines, rather than
    // dropping single entries.
    if (FLayoutCache.size() > 512) FLayoutCache.clear();
    LineLayout layout;
    layout.item = item;
    layout.expanded = ExpandTabs(VisibleText(item).toString(), &layout.map);
    layout.text = std::make_shared<QTextLayout>(layout.expanded, FFont);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.text->setTextOption(option);
    layout.text->setCacheEnabled(true);
    layout.text->beginLayout();
    layout.text->createLine().setPosition(QPointF(0, 0));
    layout.text->endLayout();
    return *FLayoutCache.insert(y, layout);
}

int TVezaLayout::PrefixWidth(LineLayout& layout, int x) const
{
    // x counts characters of the visible text, and map turns it into an index of the expanded
    // text. For "a\tb" with tab width 6, map is [0,1,6,7], so x = 2 measures up to expanded index
    // 6.
    x = std::clamp(x, 0, int(layout.map.size()) - 1);
    if (x == 0) return 0;
    return int(std::lround(layout.text->lineAt(0).cursorToX(layout.map[x])));
}

int TVezaLayout::PixelWidth(int y, int x) const
{
    if (y < 0 || y >= FDoc.LineCount()) return 0;
    return PrefixWidth(Layout(y), x);
}

int TVezaLayout::LinePixelWidth(int y) const
{
    const int w = PixelWidth(y, FDoc.VisLen(y));
    // FWidestSeen is mutable, so this const query can record the widest line for WidestSeen().
    FWidestSeen = std::max(FWidestSeen, w);
    return w;
}

int TVezaLayout::CharAtPixel(int y, int px) const
{
    if (y < 0 || y >= FDoc.LineCount()) return 0;
    LineLayout& layout = Layout(y);
    const auto width = [&](int x) { return PrefixWidth(layout, x); };
    int lo = 0;
    int hi = int(layout.map.size()) - 1;
    if (px <= 0) return 0;
    // A pixel at or past the line's end gives the end index; the binary search below then only has
    // to handle pixels inside the text.
    if (width(hi) <= px) return hi;
    while (hi - lo > 1) { // width(lo) <= px < width(hi)
        const int mid = (lo + hi) / 2;
        if (width(mid) <= px)
            lo = mid;
        else
            hi = mid;
    }
    // The nearer boundary wins, and a tie goes to lo. With width(lo) = 10, width(hi) = 18 and px =
    // 14, both sides are 4, so lo is chosen.
    int x = px - width(lo) > width(hi) - px ? hi : lo;
    const QString& item = layout.item;
    // A boundary between the two halves of a surrogate pair moves back to before the pair.
    if (x > 0 && x < hi && item.at(x).isLowSurrogate()) --x;
    return x;
}

int TVezaLayout::FitCount(const QString& piece, int w) const
{
    if (w < 0) return int(piece.size());
    // With FMaxCharWidth 32, ten characters fit in 400 pixels unmeasured, since 320 <= 400.
    if (piece.size() * qsizetype(FMaxCharWidth) <= w) return int(piece.size());
    const QFontMetrics fm(FFont);
    const auto width = [&](int n) { return fm.horizontalAdvance(ExpandTabs(piece.left(n))); };
    // Only a prefix about as long as the width can hold is measured, so a very long line
    // is cut piece by piece without measuring all of its rest for every piece.
    const int narrow = std::max(1, fm.horizontalAdvance(u'i'));
    // The search starts at the count that would fit if every character were as narrow as 'i', plus
    // two. It doubles while that prefix still fits, and a binary search follows. Tabs are expanded
    // from the start of the piece.
    int hi = int(std::min<qsizetype>(piece.size(), w / narrow + 2));
    while (hi < piece.size() && width(hi) <= w)
        hi = int(std::min<qsizetype>(piece.size(), qsizetype(hi) * 2));
    if (width(hi) <= w) return hi;
    int lo = 0; // width(lo) <= w < width(hi)
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (width(mid) <= w)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

int TVezaLayout::RowAt(int py) const
{
    // Negative offsets count down from row -1. With a line height of 18, py = -1 gives -1 and py =
    // -20 gives -2.
    return py >= 0 ? py / AFontsizeY : -1 - (-py) / AFontsizeY;
}

} // namespace velv
