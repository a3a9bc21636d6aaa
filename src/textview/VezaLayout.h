#pragma once
// TVezaLayout: the measures of the view's font and the pixel geometry of the document's
// display lines. A line's tab-expanded text is shaped once and kept while the line's string
// stays the same (the store shares it, so an edit replaces it), which keeps painting and
// hit-testing of a long log cheap.

#include "textview/VezaDocument.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>
#include <cmath>
#include <memory>

class QTextLayout;

namespace velv {

// Nearest integer, ties to even, as every rounding of the layout and of the painting.
inline int RoundEven(double v)
{
    return int(std::nearbyint(v));
}

enum TLineSizeUnit { uPercent, uPixel };

class TVezaLayout
{
public:
    // A display line's text with tabs expanded and the pixel widths of its prefixes.
    struct LineLayout
    {
        QString item;
        QString expanded;
        QList<int> map;
        std::shared_ptr<QTextLayout> text; // shaped once: widths and glyphs of every run
    };

    explicit TVezaLayout(const TVezaDocument& doc) : FDoc(doc) {}

    // Takes the font's measures; the line height adds `lineSpace` (percent of the font's
    // height or pixels, 0..100). Forgets every shaped line.
    void Measure(const QFont& font, int lineSpace, TLineSizeUnit unit);
    const QFont& Font() const { return FFont; }
    int TabCount() const { return FTabCount; }
    // Tab stops every `count` columns (1..8); forgets every shaped line.
    void SetTabCount(int count);

    // Tabs become spaces up to the next stop (a double-byte character counting two
    // columns); `map` gives, for each character and the end, its index in the result.
    QString ExpandTabs(const QString& visible, QList<int>* map = nullptr) const;
    LineLayout& Layout(int y) const;
    // Width of the first x characters of display line y; the whole line; the character
    // boundary nearest to a pixel offset.
    int PixelWidth(int y, int x) const;
    int LinePixelWidth(int y) const;
    int CharAtPixel(int y, int px) const;
    int PrefixWidth(LineLayout& layout, int x) const;
    // How many characters of `piece` fit in `width` pixels (negative: all).
    int FitCount(const QString& piece, int width) const;
    // The row a pixel offset from the top of row 0 falls in (rows above it negative).
    int RowAt(int py) const;
    // The widest line measured since the last ResetWidest().
    int WidestSeen() const { return FWidestSeen; }
    void ResetWidest() { FWidestSeen = 0; }

    int FontSizeX = 8;
    int FontSizeY = 16;
    int AFontsizeY = 18;
    int FontAscent = 12;
    int kaigyoHeight = 13;
    int kaigyotop = 3;
    int Dblspcw = 16;
    int Sglspcw = 8;
    int Fmaxcurposx = 2047;
    int FMaxCharWidth = 32;

private:
    const TVezaDocument& FDoc;
    QFont FFont;
    int FTabCount = 6;
    mutable int FWidestSeen = 0;
    mutable QHash<int, LineLayout> FLayoutCache;
};

} // namespace velv
