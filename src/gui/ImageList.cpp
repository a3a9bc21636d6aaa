/*
 * Draws the program's icons in code instead of from image files, each shape on a 32 × 32 grid.
 * VelvIcon takes a name, looks up a drawing function in Painters() by the part before any "+" and,
 * if there is one, a corner mark in Marks() by the part after it. It wraps the function, or the
 * pair drawn one over the other, in a DrawnIconEngine. That engine draws a pixmap only when a size
 * is asked for, rounds the size down to one of kSizes and keeps each drawn size. Both tables and
 * the icon cache are function-local statics built on first use and shared by every caller.
 */
#include "gui/ImageList.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QStyle>
#include <QStyleOption>
#include <functional>

namespace velv {

namespace {

// Everything is drawn on a 32 × 32 grid with one outline colour.
const QColor kLine(0x34, 0x44, 0x58);
// Fill colours shared by the shapes below; each shape also takes its colour as a parameter, so an
// icon can darken or swap it.
const QColor kFolder(0xF2, 0xC1, 0x4E);
const QColor kPaper(0xFB, 0xFB, 0xF8);
const QColor kGreen(0x2E, 0xA0, 0x4A);
const QColor kRed(0xD8, 0x36, 0x36);
const QColor kBlue(0x2F, 0x6F, 0xD6);

using Painter = std::function<void(QPainter&)>;

QPen Outline(double width = 1.6)
{
    return QPen(kLine, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void Ball(QPainter& p, const QColor& colour, const QRectF& r = QRectF(5, 5, 22, 22))
{
    // The highlight sits 35 % across and 30 % down with a radius of three quarters of the width.
    // For the default rect (5, 5, 22, 22) that is a centre of (12.7, 11.6) and a radius of 16.5.
    // The gradient runs light, plain at 0.45, then dark at the rim, so the ball looks lit from the
    // upper left.
    QRadialGradient g(r.left() + r.width() * 0.35, r.top() + r.height() * 0.3, r.width() * 0.75);
    g.setColorAt(0, colour.lighter(175));
    g.setColorAt(0.45, colour);
    g.setColorAt(1, colour.darker(150));
    p.setPen(QPen(colour.darker(170), 1.2));
    p.setBrush(g);
    p.drawEllipse(r);
}

void Folder(QPainter& p, const QRectF& r = QRectF(3, 8, 26, 19), const QColor& c = kFolder)
{
    // The tab rises 4 units above r.top() (from top + 3 to top − 1), so the top edge of `r` is not
    // the highest point drawn. With the default rect the tab's top is at y = 7.
    QPainterPath path;
    path.moveTo(r.left(), r.top() + 3);
    path.lineTo(r.left(), r.bottom());
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.right(), r.top() + 3);
    path.lineTo(r.left() + r.width() * 0.45, r.top() + 3);
    path.lineTo(r.left() + r.width() * 0.35, r.top() - 1);
    path.lineTo(r.left() + 2, r.top() - 1);
    path.closeSubpath();
    p.setPen(Outline());
    p.setBrush(c);
    p.drawPath(path);
    p.drawLine(QPointF(r.left(), r.top() + 6), QPointF(r.right(), r.top() + 6));
}

void Page(QPainter& p, const QRectF& r = QRectF(7, 3, 18, 26), bool lines = true)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    // The folded corner is 6 units square, cut from the upper right and drawn with two lines after
    // the outline.
    path.lineTo(r.right() - 6, r.top());
    path.lineTo(r.right(), r.top() + 6);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(Outline());
    p.setBrush(kPaper);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - 6, r.top()), QPointF(r.right() - 6, r.top() + 6));
    p.drawLine(QPointF(r.right() - 6, r.top() + 6), QPointF(r.right(), r.top() + 6));
    if (!lines) return;
    p.setPen(QPen(QColor(0x9A, 0xA6, 0xB4), 1.4));
    // Text lines start 10 below the top, then repeat every 4 while y < bottom − 3. For the default
    // rect (top 3, bottom 29) that gives lines at 13, 17, 21 and 25: four lines.
    for (double y = r.top() + 10; y < r.bottom() - 3; y += 4)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

// A thick arrow from `a` to `b` with a filled head.
void Arrow(QPainter& p, QPointF a, QPointF b, const QColor& c = kGreen, double width = 3.2)
{
    // `line` feeds nothing drawn below.
    const QLineF line(a, b);
    QLineF back(b, a);
    // The shaft ends 7 units short of `b`, so its round cap stays hidden under the head. For an
    // arrow from (16, 1) to (16, 22) the shaft stops at (16, 15).
    back.setLength(7);
    const QLineF shaft(a, back.p2());
    // Each stroke is drawn twice, dark and 1.6 wider first, then in the colour, which leaves a
    // thin dark outline around it.
    p.setPen(QPen(c.darker(130), width + 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(shaft);
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(shaft);
    QLineF side1 = back, side2 = back;
    // QLineF::setAngle turns the line about p1, here `b`. The two sides leave the tip at ±35° from
    // the shaft and are 8.5 long. For the downward example the head's back corners land near (16 ±
    // 4.9, 15.0).
    side1.setAngle(back.angle() + 35);
    side2.setAngle(back.angle() - 35);
    side1.setLength(8.5);
    side2.setLength(8.5);
    QPolygonF head({b, side1.p2(), side2.p2()});
    p.setPen(QPen(c.darker(130), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c);
    p.drawPolygon(head);
    Q_UNUSED(line);
}

void Badge(QPainter& p, const QColor& c, const QString& glyph, const QRectF& r = {17, 17, 14, 14})
{
    Ball(p, c, r);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    // The glyph's pixel height is 80 % of the badge's height, truncated. The help badge of height
    // 26 gives 20.8, so 20 px.
    f.setPixelSize(static_cast<int>(r.height() * 0.8));
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, glyph);
}

void Plus(QPainter& p, QPointF c, const QColor& colour)
{
    // The same two-pass outline as Arrow: a dark stroke 6.5 wide under a 3.6-wide coloured one.
    // Each arm reaches 5 from the centre.
    p.setPen(QPen(colour.darker(140), 6.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));
    p.setPen(QPen(colour, 3.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));
}

void Cross(QPainter& p, QPointF c, double s = 5)
{
    // `s` is the half-length of each diagonal, so the default cross covers 10 × 10 around `c`.
    for (auto [w, col] : {std::pair{6.5, kRed.darker(140)}, std::pair{3.6, kRed}}) {
        p.setPen(QPen(col, w, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x() - s, c.y() - s), QPointF(c.x() + s, c.y() + s));
        p.drawLine(QPointF(c.x() - s, c.y() + s), QPointF(c.x() + s, c.y() - s));
    }
}

// A tab sheet: the sign of one backup.
void Sheet(QPainter& p, QPointF o, const QColor& c = QColor(0xCF, 0xE0, 0xF6))
{
    QPainterPath path;
    // The sheet spans `o` to `o` + (20, 20). Its tab runs from x 1 to 10 and rises to y 1, above
    // the body, which starts at y 6.
    path.moveTo(o + QPointF(0, 6));
    path.lineTo(o + QPointF(0, 20));
    path.lineTo(o + QPointF(20, 20));
    path.lineTo(o + QPointF(20, 6));
    path.lineTo(o + QPointF(10, 6));
    path.lineTo(o + QPointF(10, 1));
    path.lineTo(o + QPointF(1, 1));
    path.lineTo(o + QPointF(1, 6));
    p.setPen(Outline());
    p.setBrush(c);
    p.drawPath(path);
}

void Cycle(QPainter& p, const QString& glyph, const QColor& c)
{
    // Qt arcs count in sixteenths of a degree, counter-clockwise from three o'clock. The two 140°
    // arcs cover 30–170° and 210–350°, leaving gaps at the left and right where the two triangles
    // sit as arrowheads.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c.darker(130), 5.2, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(QRectF(5, 5, 22, 22), 30 * 16, 140 * 16);
    p.drawArc(QRectF(5, 5, 22, 22), 210 * 16, 140 * 16);
    p.setPen(QPen(c, 3.0, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(QRectF(5, 5, 22, 22), 30 * 16, 140 * 16);
    p.drawArc(QRectF(5, 5, 22, 22), 210 * 16, 140 * 16);
    p.setPen(QPen(c.darker(130), 1));
    p.setBrush(c);
    // The left head points down and the right head points up, so the circle reads as turning one
    // way.
    p.drawPolygon(QPolygonF({QPointF(1, 13), QPointF(9, 13), QPointF(5, 19)}));
    p.drawPolygon(QPolygonF({QPointF(31, 19), QPointF(23, 19), QPointF(27, 13)}));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(kLine);
    p.drawText(QRectF(8, 8, 16, 16), Qt::AlignCenter, glyph);
}

void Gear(QPainter& p, QPointF c, double r, const QColor& colour)
{
    QPainterPath path;
    // Sixteen points alternate between full radius and 0.72 of it, 22.5° apart, which gives eight
    // teeth.
    for (int i = 0; i < 16; ++i) {
        const double a = i * M_PI / 8;
        const double rr = (i % 2 == 0) ? r : r * 0.72;
        const QPointF pt(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
        i == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    path.closeSubpath();
    // With OddEvenFill the inner circle of radius 0.3 r is left unfilled, which makes the hub
    // hole.
    path.addEllipse(c, r * 0.3, r * 0.3);
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(Outline(1.3));
    p.setBrush(colour);
    p.drawPath(path);
}

void Lens(QPainter& p, QPointF c)
{
    // The handle is drawn first, so the glass covers its inner end. The glass fill has alpha 220,
    // so the icon beneath shows faintly through it.
    p.setPen(QPen(kLine, 4.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(5, 5), c + QPointF(11, 11));
    p.setPen(Outline(2.2));
    p.setBrush(QColor(0xD8, 0xEC, 0xFF, 220));
    p.drawEllipse(c, 7, 7);
}

const QHash<QString, Painter>& Painters()
{
    // Keyed by the base name that VelvIcon takes from before any "+". Each function draws in grid
    // units and sets its own pen and brush.
    static const QHash<QString, Painter> painters = {
        {QStringLiteral("bit2"), [](QPainter& p) { Ball(p, QColor(0x98, 0x98, 0x98)); }},
        {QStringLiteral("bit3"), [](QPainter& p) { Ball(p, QColor(0xE0, 0x2E, 0x2E)); }},
        {QStringLiteral("bit4"), [](QPainter& p) { Ball(p, QColor(0xF2, 0xC4, 0x10)); }},
        {QStringLiteral("bit5"), [](QPainter& p) { Ball(p, QColor(0x2E, 0xB0, 0x40)); }},
        {QStringLiteral("bit6"), [](QPainter& p) { Ball(p, QColor(0x2E, 0x6C, 0xE6)); }},
        {QStringLiteral("bit7"), [](QPainter& p) { Ball(p, QColor(0x8A, 0x3E, 0xC8)); }},
        {QStringLiteral("bit8"), [](QPainter& p) { Ball(p, QColor(0xE6, 0x2E, 0xB4)); }},
        {QStringLiteral("backup"),
         [](QPainter& p) {
             Folder(p, QRectF(3, 12, 26, 17));
             Arrow(p, QPointF(16, 1), QPointF(16, 22));
         }},
        {QStringLiteral("backupall"),
         [](QPainter& p) {
             // The back folder is darker and drawn first, so the front folder overlaps it.
             Folder(p, QRectF(7, 8, 23, 15), kFolder.darker(115));
             Folder(p, QRectF(2, 14, 23, 15));
             Arrow(p, QPointF(13, 0), QPointF(13, 24));
         }},
        {QStringLiteral("revisioncopy"),
         [](QPainter& p) {
             Page(p, QRectF(3, 2, 18, 25));
             // A clock face is drawn over the lower-right corner of the page. Its two hands meet
             // at (22.5, 22.5).
             Ball(p, QColor(0xF4, 0xF8, 0xFF), QRectF(14, 14, 17, 17));
             p.setPen(QPen(kLine, 1.8, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(22.5, 22.5), QPointF(22.5, 17.5));
             p.drawLine(QPointF(22.5, 22.5), QPointF(26, 24.5));
         }},
        {QStringLiteral("mirrorcopy"),
         [](QPainter& p) {
             Folder(p, QRectF(1, 4, 13, 11));
             Folder(p, QRectF(18, 18, 13, 11));
             Arrow(p, QPointF(10, 19), QPointF(19, 10), kBlue, 2.6);
             Arrow(p, QPointF(21, 13), QPointF(12, 22), kBlue, 2.6);
         }},
        {QStringLiteral("addcopy"),
         [](QPainter& p) {
             Folder(p, QRectF(3, 12, 26, 17));
             Arrow(p, QPointF(4, 3), QPointF(18, 17), kBlue);
             Plus(p, QPointF(24, 7), kGreen);
         }},
        {QStringLiteral("syccopy1"), [](QPainter& p) { Cycle(p, QStringLiteral("1"), kGreen); }},
        {QStringLiteral("syccopy2"), [](QPainter& p) { Cycle(p, QStringLiteral("2"), kBlue); }},
        {QStringLiteral("syccopyall"),
         [](QPainter& p) { Cycle(p, QStringLiteral("A"), QColor(0xE0, 0x80, 0x20)); }},
        {QStringLiteral("openfile"),
         [](QPainter& p) {
             Page(p, QRectF(3, 3, 18, 26));
             Arrow(p, QPointF(13, 21), QPointF(29, 5), kBlue, 2.8);
         }},
        {QStringLiteral("open"),
         [](QPainter& p) {
             // The back of an open folder, darkened, with a lighter slanted front face drawn over
             // it.
             Folder(p, QRectF(2, 8, 24, 19), kFolder.darker(112));
             QPolygonF front({QPointF(2, 27), QPointF(7, 15), QPointF(31, 15), QPointF(26, 27)});
             p.setPen(Outline());
             p.setBrush(kFolder.lighter(110));
             p.drawPolygon(front);
         }},
        {QStringLiteral("additem"),
         [](QPainter& p) {
             Sheet(p, QPointF(2, 4));
             Plus(p, QPointF(24, 23), kGreen);
         }},
        {QStringLiteral("deleteitem"),
         [](QPainter& p) {
             Sheet(p, QPointF(2, 4));
             Cross(p, QPointF(24, 23));
         }},
        {QStringLiteral("copyfolder"),
         [](QPainter& p) {
             Sheet(p, QPointF(2, 3), QColor(0xB8, 0xCE, 0xEC));
             Sheet(p, QPointF(10, 10));
         }},
        {QStringLiteral("property"),
         [](QPainter& p) {
             Sheet(p, QPointF(2, 3));
             Gear(p, QPointF(23, 23), 8, QColor(0xB0, 0xB8, 0xC4));
         }},
        {QStringLiteral("explorer"),
         [](QPainter& p) {
             Folder(p, QRectF(2, 6, 22, 17));
             Lens(p, QPointF(19, 19));
         }},
        // The one-way copies of the sync copy dialog: folder 1 above, folder 2 below.
        {QStringLiteral("down"), [](QPainter& p) { Arrow(p, QPointF(16, 4), QPointF(16, 28)); }},
        {QStringLiteral("up"), [](QPainter& p) { Arrow(p, QPointF(16, 28), QPointF(16, 4)); }},
        {QStringLiteral("stop"),
         [](QPainter& p) {
             // The vertices sit at 22.5° plus multiples of 45° on a radius of 13 around (16, 16).
             // That makes the top, bottom and side edges straight.
             QPolygonF oct;
             for (int i = 0; i < 8; ++i) {
                 const double a = M_PI / 8 + i * M_PI / 4;
                 oct << QPointF(16 + 13 * std::cos(a), 16 + 13 * std::sin(a));
             }
             p.setPen(QPen(kRed.darker(150), 1.6));
             p.setBrush(kRed);
             p.drawPolygon(oct);
             p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(10, 16), QPointF(22, 16));
         }},
        {QStringLiteral("mante"),
         [](QPainter& p) {
             Folder(p, QRectF(2, 9, 22, 17));
             p.setPen(QPen(QColor(0x70, 0x78, 0x84), 4.5, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(14, 29), QPointF(25, 16));
             p.setPen(Outline(1.3));
             p.setBrush(QColor(0xB0, 0xB8, 0xC4));
             p.drawEllipse(QPointF(26, 13), 5.5, 5.5);
             p.setBrush(Qt::white);
             p.drawEllipse(QPointF(27.5, 11.5), 2.2, 2.2);
         }},
        {QStringLiteral("help"),
         [](QPainter& p) { Badge(p, kBlue, QStringLiteral("?"), QRectF(3, 3, 26, 26)); }},
        {QStringLiteral("system"),
         [](QPainter& p) {
             Gear(p, QPointF(13, 13), 11, QColor(0xB0, 0xB8, 0xC4));
             Gear(p, QPointF(24, 24), 7, QColor(0x8C, 0xA8, 0xD8));
         }},
        {QStringLiteral("copy"),
         [](QPainter& p) {
             Page(p, QRectF(3, 2, 16, 21));
             Page(p, QRectF(12, 9, 16, 21));
         }},
        {QStringLiteral("paste"),
         [](QPainter& p) {
             p.setPen(Outline());
             p.setBrush(QColor(0xC8, 0x96, 0x5A));
             p.drawRoundedRect(QRectF(3, 5, 20, 24), 2, 2);
             p.setBrush(QColor(0xB0, 0xB8, 0xC4));
             p.drawRoundedRect(QRectF(8, 2, 10, 6), 1.5, 1.5);
             Page(p, QRectF(13, 11, 16, 19));
         }},
        {QStringLiteral("cut"),
         [](QPainter& p) {
             p.setPen(QPen(QColor(0x70, 0x78, 0x84), 2.6, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(10, 3), QPointF(21, 21));
             p.drawLine(QPointF(22, 3), QPointF(11, 21));
             p.setPen(Outline(2.2));
             p.setBrush(kRed);
             p.drawEllipse(QPointF(9, 24), 5, 5);
             p.drawEllipse(QPointF(23, 24), 5, 5);
             p.setBrush(Qt::white);
             p.drawEllipse(QPointF(9, 24), 2, 2);
             p.drawEllipse(QPointF(23, 24), 2, 2);
         }},
        {QStringLiteral("rename"),
         [](QPainter& p) {
             p.setPen(Outline());
             p.setBrush(kPaper);
             p.drawRect(QRectF(2, 9, 28, 14));
             QFont f = p.font();
             f.setPixelSize(11);
             f.setBold(true);
             p.setFont(f);
             p.drawText(QRectF(3, 9, 19, 14), Qt::AlignCenter, QStringLiteral("ab"));
             p.setPen(QPen(kBlue, 2));
             p.drawLine(QPointF(24, 5), QPointF(24, 27));
             p.drawLine(QPointF(21, 5), QPointF(27, 5));
             p.drawLine(QPointF(21, 27), QPointF(27, 27));
         }},
        {QStringLiteral("trash"),
         [](QPainter& p) {
             p.setPen(Outline());
             p.setBrush(QColor(0xC4, 0xD0, 0xDC));
             p.drawPolygon(
                 QPolygonF({QPointF(7, 9), QPointF(25, 9), QPointF(23, 29), QPointF(9, 29)}));
             p.drawRoundedRect(QRectF(4, 5, 24, 4), 1.5, 1.5);
             p.drawRect(QRectF(12, 2, 8, 3));
             p.setPen(QPen(kLine, 1.4));
             for (double x : {12.0, 16.0, 20.0})
                 p.drawLine(QPointF(x, 13), QPointF(x, 26));
         }},
        {QStringLiteral("delete"),
         [](QPainter& p) {
             Page(p, QRectF(3, 2, 18, 25));
             Cross(p, QPointF(23, 23));
         }},
        {QStringLiteral("velvane"),
         [](QPainter& p) {
             Folder(p, QRectF(2, 7, 28, 22), QColor(0x5A, 0x8E, 0xE0));
             p.setPen(QPen(Qt::white, 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.setBrush(Qt::NoBrush);
             p.drawPolyline(QPolygonF({QPointF(9, 20), QPointF(14, 25), QPointF(24, 14)}));
         }},
    };
    return painters;
}

// A corner mark drawn over an icon: the image beneath keeps its meaning (the age of the
// last good run stays green, yellow or red), the mark adds what went wrong since.
void ExclamationBadge(QPainter& p, const QColor& c)
{
    // The white rim keeps the badge apart from the icon below. The badge fills the lower-right
    // corner from 15 to 32, and the bar and dot form the exclamation mark.
    const QRectF r(15, 15, 17, 17);
    p.setPen(QPen(Qt::white, 1.6));
    p.setBrush(c);
    p.drawEllipse(r);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(22.2, 18, 2.8, 7.5), 1.2, 1.2);
    p.drawEllipse(QRectF(22.2, 26.6, 2.8, 2.8));
}

void ClockBadge(QPainter& p)
{
    // The same corner disc as ExclamationBadge, with clock hands in place of the mark.
    const QRectF r(15, 15, 17, 17);
    p.setPen(QPen(Qt::white, 1.6));
    p.setBrush(QColor(0x2E, 0x4C, 0x9A));
    p.drawEllipse(r);
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(23.5, 23.5), QPointF(23.5, 18.5));
    p.drawLine(QPointF(23.5, 23.5), QPointF(27, 25.5));
}

const QHash<QString, Painter>& Marks()
{
    // Keyed by the part after "+", so "backup+failed" draws the backup image with the red badge
    // over it.
    static const QHash<QString, Painter> marks = {
        {QStringLiteral("failed"),
         [](QPainter& p) { ExclamationBadge(p, QColor(0xC8, 0x10, 0x10)); }},
        {QStringLiteral("errors"),
         [](QPainter& p) { ExclamationBadge(p, QColor(0xE8, 0x8A, 0x00)); }},
        {QStringLiteral("overdue"), [](QPainter& p) { ClockBadge(p); }},
    };
    return marks;
}

QPixmap Render(const Painter& paint, int size)
{
    QPixmap pixmap(size, size);
    // The transparent fill lets the icon show on any background.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Scaling by size / 32 maps the grid onto the pixmap. Size 20 gives a factor of 0.625, and
    // size 64 gives 2.
    p.scale(size / 32.0, size / 32.0);
    paint(p);
    return pixmap;
}

// Must stay in ascending order: Side keeps the last size that fits, and kSizes[0] is the fallback.
const int kSizes[] = {16, 20, 24, 32, 48, 64};

// Draws an icon at a size only when something shows it at that size: a window that is
// never on screen (a run without a display) then draws none of them.
class DrawnIconEngine final : public QIconEngine
{
public:
    explicit DrawnIconEngine(const Painter& paint) : mPaint(paint) {}

    // The copy takes the drawn pixmaps along with the drawing function.
    QIconEngine* clone() const override { return new DrawnIconEngine(*this); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int size : kSizes)
            sizes.append(QSize(size, size));
        return sizes;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = Side(size);
        return QSize(side, side);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        const int side = Side(size);
        // operator[] inserts a null pixmap on first use, which triggers one Render. Every mode
        // after that reuses the same drawn pixmap.
        QPixmap& drawn = mDrawn[side];
        if (drawn.isNull()) drawn = Render(mPaint, side);
        // Disabled and Selected images come from the application style, made from the normal
        // pixmap each time they are asked for and not kept.
        if (mode == QIcon::Normal || mode == QIcon::Active) return drawn;
        QStyleOption option;
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, drawn, &option);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The pixmap is drawn at a snapped size and stretched by drawPixmap to fill `rect`.
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

private:
    // The largest drawn size that fits, as an icon of fixed pixmaps answers.
    static int Side(const QSize& size)
    {
        // Takes the smaller side, so a non-square request still gets a square that fits it.
        const int wanted = qMin(size.width(), size.height());
        int side = kSizes[0];
        // For wanted = 30 the loop keeps 24; for 100 it keeps 64. For 10 nothing fits and the
        // pixmap stays at 16, larger than asked.
        for (int s : kSizes)
            if (s <= wanted) side = s;
        return side;
    }

    Painter mPaint;
    QHash<int, QPixmap> mDrawn;
};

} // namespace

QIcon VelvIcon(const QString& name)
{
    // Keyed by the full name, mark included. A name that matches nothing is cached as a null QIcon
    // as well.
    static QHash<QString, QIcon> cache;
    const auto found = cache.constFind(name);
    if (found != cache.constEnd()) return *found;
    QIcon icon;
    // The split is at the first "+", so the mark part is everything after it.
    const qsizetype plus = name.indexOf(u'+');
    const QString base = plus < 0 ? name : name.left(plus);
    const auto painter = Painters().constFind(base);
    const auto mark = plus < 0 ? Marks().constEnd() : Marks().constFind(name.mid(plus + 1));
    // A plain name needs only its painter. A name with "+" needs both the painter and the mark,
    // else the icon stays null: "backup+unknown" does not fall back to the plain backup icon.
    if (painter != Painters().constEnd() && plus < 0) {
        icon = QIcon(new DrawnIconEngine(*painter));
    } else if (painter != Painters().constEnd() && mark != Marks().constEnd()) {
        // Copies of both functions are held by the new function, so it does not depend on the
        // tables. The base image is drawn first and the mark over it.
        const Painter under = *painter, over = *mark;
        icon = QIcon(new DrawnIconEngine([under, over](QPainter& p) {
            under(p);
            over(p);
        }));
    }
    cache.insert(name, icon);
    return icon;
}

QStringList VelvIconNames()
{
    // Only base names, with no marks, in the hash's unspecified order.
    return Painters().keys();
}

} // namespace velv
