/*
 * Converts sizes between 96 dpi and this screen's pixels using process-wide factors that
 * SetDpiScale stores and ScaleX/ScaleY read, so the measured scale must be set before those are
 * called.
 */
#include "platform/ScreenScale.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

namespace velv {

namespace {

// Atomic because the settings code that converts sizes also runs on the job thread.
std::atomic<double> gScaleX{1.0};
std::atomic<double> gScaleY{1.0};

double SafeFactor(double factor)
{
    return std::isfinite(factor) && factor > 0 ? factor : 1.0;
}

int RoundToInt(double value)
{
    const double rounded = std::nearbyint(value);
    // Both tests are negated so that a NaN also ends at INT_MIN; a rounded 3e9 ends at INT_MAX
    // instead of an undefined cast.
    if (!(rounded > INT_MIN)) return INT_MIN;
    if (!(rounded < INT_MAX)) return INT_MAX;
    return static_cast<int>(rounded);
}

} // namespace

void SetDpiScale(DpiScale scale)
{
    gScaleX = SafeFactor(scale.x);
    gScaleY = SafeFactor(scale.y);
}

DpiScale GetDpiScale()
{
    return {gScaleX.load(), gScaleY.load()};
}

int ToScreenPixels(int value96, double factor)
{
    return RoundToInt(value96 * SafeFactor(factor));
}

int To96Dpi(int pixels, double factor)
{
    return RoundToInt(pixels / SafeFactor(factor));
}

int StoredToScreenPixels(int stored96, double factor)
{
    // Clamped before scaling: a stored 20000 at factor 1.5 gives 16384 × 1.5 = 24576.
    return ToScreenPixels(std::clamp(stored96, 0, kMaxStoredExtent), factor);
}

int ScaleX(int value96)
{
    return ToScreenPixels(value96, gScaleX.load());
}

int ScaleY(int value96)
{
    return ToScreenPixels(value96, gScaleY.load());
}

} // namespace velv
