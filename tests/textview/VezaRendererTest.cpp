#include "textview/VezaRenderer.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace velv;

namespace {

// One line painted into an image of its own, origin at the top left.
struct Fixture
{
    TVezaDocument doc;
    TVezaLayout layout{doc};
    TVezaRenderer renderer{doc, layout};
    explicit Fixture(const QString& text)
    {
        doc.SetWordWrap(false);
        QFont f(QStringLiteral("monospace"));
        f.setPointSize(12);
        layout.Measure(f, 10, uPercent);
        doc.ReplaceRange({0, 0}, {0, 0}, text);
        TVezaStyle& s = renderer.Style();
        s.Back = Qt::white;
        s.Text = Qt::black;
        s.Selection = Qt::blue;
        s.Mark = Qt::red;
        s.Url = Qt::green;
        s.Quote = Qt::magenta;
    }
    QImage Paint(int y, int s1 = 0, int s2 = 0, const TVezaRenderer::UserDraw& user = {})
    {
        QImage image(600, layout.AFontsizeY, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(layout.Font());
        const QRect all(0, 0, image.width(), image.height());
        renderer.PaintLine(p, y, s1, s2, {all, all}, user);
        return image;
    }
    // Whether any pixel of columns [x1, x2) of line y has the colour.
    bool Has(const QImage& image, int y, int x1, int x2, QColor c) const
    {
        const int from = layout.PixelWidth(y, x1);
        const int to = x2 < 0 ? image.width() : layout.PixelWidth(y, x2);
        for (int py = 0; py < image.height(); ++py)
            for (int px = from; px < to; ++px)
                if (image.pixelColor(px, py) == c) return true;
        return false;
    }
};

TEST(VezaRenderer, SelectionLinksQuotesAndMarksInTheirColours)
{
    Fixture fx(u"plain http://x.example/a tail\r\n>quoted\r\nend"_qs);
    const QImage plain = fx.Paint(0);
    EXPECT_TRUE(fx.Has(plain, 0, 0, 5, Qt::black));
    EXPECT_TRUE(fx.Has(plain, 0, 6, 24, Qt::green)); // the link
    EXPECT_FALSE(fx.Has(plain, 0, 25, 29, Qt::green));
    EXPECT_TRUE(fx.Has(plain, 0, 29, -1, Qt::red)); // the line end mark
    EXPECT_FALSE(fx.Has(plain, 0, 0, 29, Qt::blue));

    // Selected characters on the selection colour; past the text, the mark's box too.
    const QImage selected = fx.Paint(0, 1, 3);
    EXPECT_TRUE(fx.Has(selected, 0, 1, 3, Qt::blue));
    EXPECT_FALSE(fx.Has(selected, 0, 3, 29, Qt::blue));
    const QImage throughEnd = fx.Paint(0, 26, 30);
    EXPECT_TRUE(fx.Has(throughEnd, 0, 29, -1, Qt::blue));

    EXPECT_TRUE(fx.Has(fx.Paint(1), 1, 0, 7, Qt::magenta));
    // The end of the text is marked only when asked for.
    EXPECT_TRUE(fx.Has(fx.Paint(2), 2, 3, -1, Qt::red));
    fx.renderer.Style().ShowEOF = false;
    EXPECT_FALSE(fx.Has(fx.Paint(2), 2, 3, -1, Qt::red));
    fx.renderer.Style().ColourItems = false;
    EXPECT_FALSE(fx.Has(fx.Paint(0), 0, 6, 24, Qt::green));
    EXPECT_FALSE(fx.Has(fx.Paint(1), 1, 0, 7, Qt::magenta));
}

TEST(VezaRenderer, HostColoursRunsInTheSegmentItIsGiven)
{
    Fixture fx(u"abc Error: x"_qs);
    QList<QRect> areas;
    const QImage image = fx.Paint(0, 0, 2, [&](QPainter& p, const QRect& area) {
        areas.append(area);
        const QRect clip(0, 0, 600, fx.layout.AFontsizeY);
        fx.renderer.PaintRun(p, 0, 4, 6, Qt::cyan, Qt::yellow, false, false, false, area,
                             {clip, clip});
    });
    // Asked once, for the unselected rest of the line only.
    ASSERT_EQ(areas.size(), 1);
    EXPECT_EQ(areas[0].left(), fx.layout.PixelWidth(0, 2));
    EXPECT_TRUE(fx.Has(image, 0, 4, 10, Qt::yellow));
    EXPECT_FALSE(fx.Has(image, 0, 0, 4, Qt::yellow));
}

} // namespace
