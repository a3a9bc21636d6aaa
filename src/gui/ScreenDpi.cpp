/*
 * The scale on each axis is logical DPI over 96, so 96 gives 1.0 and 144 gives 1.5; with no
 * primary screen, a default-constructed scale is passed.
 */
#include "gui/ScreenDpi.h"

#include "platform/ScreenScale.h"

#include <QGuiApplication>
#include <QScreen>

namespace velv {

void SetDpiScaleFromScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return SetDpiScale({});
    SetDpiScale({screen->logicalDotsPerInchX() / 96.0, screen->logicalDotsPerInchY() / 96.0});
}

} // namespace velv
