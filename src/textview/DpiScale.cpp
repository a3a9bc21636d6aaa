/*
 * Turns the primary screen's logical DPI into scale factors against a 96 DPI baseline, so 144 DPI
 * gives 1.5.
 */
#include "textview/DpiScale.h"

#include <QGuiApplication>
#include <QScreen>

namespace velv {

std::pair<double, double> GetDpiScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {1.0, 1.0};
    const double x = screen->logicalDotsPerInchX() / 96.0;
    const double y = screen->logicalDotsPerInchY() / 96.0;
    return {x > 0 ? x : 1.0, y > 0 ? y : 1.0};
}

} // namespace velv
