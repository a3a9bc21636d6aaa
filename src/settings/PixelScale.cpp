/*
 * Converts stored 96-DPI sizes to screen pixels and back, guarding both the factor and the int
 * range of the result.
 */
#include "settings/PixelScale.h"

#include <climits>
#include <cmath>

namespace velv {

namespace {

double SafeFactor(double factor)
{
    return std::isfinite(factor) && factor > 0 ? factor : 1.0;
}

int RoundToInt(double value)
{
    const double rounded = std::nearbyint(value);
    // For example, 2147483647 * 1.5 rounds above INT_MAX and is clamped to INT_MAX.
    if (!(rounded > INT_MIN)) return INT_MIN;
    if (!(rounded < INT_MAX)) return INT_MAX;
    return static_cast<int>(rounded);
}

} // namespace

int ToScreenPixels(int value96, double factor)
{
    return RoundToInt(value96 * SafeFactor(factor));
}

int To96Dpi(int pixels, double factor)
{
    return RoundToInt(pixels / SafeFactor(factor));
}

} // namespace velv
