#pragma once
// TVezaRenderer: paints one display line with its origin at (0,0), the top left of the
// line's first character, so that the view only has to place the painter on each row. The
// colours and the marks it shows come from a TVezaStyle.

#include "textview/VezaLayout.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>
#include <functional>

class QPainter;

namespace velv {

// The colour with every channel inverted: marks drawn over any background stay visible.
inline QColor Complement(const QColor& c)
{
    return QColor::fromRgb(c.rgb() ^ 0xFFFFFF);
}

struct TVezaStyle
{
    QColor Back = Qt::white;
    QColor Text = Qt::black;
    QColor Selection = Qt::black;
    QColor Mark = QColor(0, 128, 128); // line ends, the end of the text, spaces and tabs
    QColor Url = Qt::blue;
    QColor Quote = QColor(128, 128, 128);
    QString QuoteMarks = QStringLiteral(">");
    bool ColourItems = true; // links, "tag:" items and quote lines
    bool HtmlTags = false;
    bool ShowEOF = true;
    bool ShowCR = true;
    bool ShowDblSpace = true;
    bool ShowSglSpace = false;
    bool ShowTAB = false;
    double dpix = 1.0;
    double dpiy = 1.0;
};

class TVezaRenderer
{
public:
    struct Run
    {
        int start = 0;
        int length = 0;
        bool underline = false;
    };
    // Where a line is painted, in its own coordinates: the band of its row and the part of
    // the text area that may be painted at all.
    struct Frame
    {
        QRect band;
        QRect visible;
    };
    // Lets the host colour runs of its own over the plain text of a segment (`area`: the
    // segment's part of the band).
    using UserDraw = std::function<void(QPainter& p, const QRect& area)>;

    TVezaRenderer(const TVezaDocument& doc, const TVezaLayout& layout) : FDoc(doc), FLayout(layout)
    {}
    TVezaStyle& Style() { return FStyle; }
    const TVezaStyle& Style() const { return FStyle; }

    // The text of line y with the selected characters [s1, s2) (s2 past the text: the
    // line's mark too) and its line end.
    void PaintLine(QPainter& p, int y, int s1, int s2, const Frame& frame,
                   const UserDraw& userDraw) const;
    void PaintRun(QPainter& p, int y, int start, int length, const QColor& text, const QColor& back,
                  bool underline, bool bold, bool italic, const QRect& clip,
                  const Frame& frame) const;
    void PaintMarks(QPainter& p, int y, int x1, int x2, const QColor& colour) const;

    bool IsQuoteLine(int y) const;
    QList<Run> LinkRuns(int y) const;
    // Links and "tag:" items of a text (underlined), with `html` also HTML tags.
    static QList<Run> LinkItems(const QString& text, bool html);

private:
    void PaintSegment(QPainter& p, int y, int x1, int x2, bool selected, const Frame& frame,
                      const UserDraw& userDraw) const;
    void PaintLineEnd(QPainter& p, int y, bool selected) const;

    const TVezaDocument& FDoc;
    const TVezaLayout& FLayout;
    TVezaStyle FStyle;
};

} // namespace velv
