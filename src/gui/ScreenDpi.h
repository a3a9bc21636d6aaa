#pragma once

namespace velv {

// Takes the primary screen's pixels per logical inch as the program's scale factors (see
// platform/ScreenScale.h); 1 where there is no screen to ask. Called once at start, before any
// window or job exists.
void SetDpiScaleFromScreen();

} // namespace velv
