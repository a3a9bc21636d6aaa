#pragma once

#include <utility>

namespace velv {

// Horizontal and vertical pixels per logical inch of the primary screen, each / 96;
// 1 when there is no screen to ask.
std::pair<double, double> GetDpiScale();

} // namespace velv
