/*
 * Checks the conversions between 96-dpi units and screen pixels. ToScreenPixels multiplies by the
 * factor and To96Dpi divides by it, each rounding halves to even and clamping to the int range. A
 * factor that is zero, negative, NaN or infinite counts as 1. StoredToScreenPixels first clamps a
 * stored size to 0..kMaxStoredExtent, and SetDpiScale sets a per-axis factor that GetDpiScale,
 * ScaleX and ScaleY read.
 */
#include "platform/ScreenScale.h"

#include <climits>
#include <gtest/gtest.h>
#include <limits>

namespace velv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Conversion
{
    int from;
    double factor;
    int to;
};

TEST(ScreenScale, ToScreenPixelsRoundsHalvesToEvenAndStaysWithinInt)
{
    // Products past the int range clamp to INT_MAX or INT_MIN, and a tiny factor rounds to 0.
    const Conversion cases[] = {
        {700, 1.5, 1050},
        {10, 1.25, 12},  // 12.5: halves go to even, not away from zero
        {14, 1.25, 18},  // 17.5
        {175, 1.5, 262}, // 262.5
        {-5, 1.5, -8},   // -7.5
        {20, 2.0, 40},
        {3, 0.0, 3}, // a factor that is not a positive number counts as 1
        {3, -2.0, 3},
        {3, kNaN, 3},
        {3, kInf, 3},
        {3, -kInf, 3},
        {INT_MAX, 2.0, INT_MAX},
        {INT_MIN, 2.0, INT_MIN},
        {1000, 1e300, INT_MAX},
        {-1000, 1e300, INT_MIN},
        {1000, 1e-300, 0},
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(ToScreenPixels(c.from, c.factor), c.to) << c.from << " x " << c.factor;
}

TEST(ScreenScale, To96DpiRoundsHalvesToEvenAndStaysWithinInt)
{
    // Dividing by 1e-300 overflows and clamps, while INT_MAX divided by 1e300 gives 0.
    const Conversion cases[] = {
        {1050, 1.5, 700},
        {5, 2.0, 2}, // 2.5
        {7, 2.0, 4}, // 3.5
        {-5, 2.0, -2},
        {3, 0.0, 3},
        {3, -0.5, 3},
        {3, kNaN, 3},
        {3, kInf, 3},
        {INT_MAX, 0.5, INT_MAX},
        {INT_MIN, 0.5, INT_MIN},
        {1, 1e-300, INT_MAX},
        {-1, 1e-300, INT_MIN},
        {INT_MAX, 1e300, 0},
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(To96Dpi(c.from, c.factor), c.to) << c.from << " / " << c.factor;
}

TEST(ScreenScale, StoredSizesAreKeptToTheirRangeBeforeScaling)
{
    // INT_MAX is first cut to kMaxStoredExtent and then multiplied by 1.5; -1 and INT_MIN become
    // 0.
    const Conversion cases[] = {
        {700, 1.5, 1050},
        {-1, 1.5, 0},
        {INT_MIN, 2.0, 0},
        {INT_MAX, 1.5, kMaxStoredExtent * 3 / 2},
        {kMaxStoredExtent + 1, 1.0, kMaxStoredExtent},
        {700, kNaN, 700},
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(StoredToScreenPixels(c.from, c.factor), c.to) << c.from << " x " << c.factor;
}

// The factors the GUI sets are read on each axis; a screen that reports nonsense counts as
// 96 dpi rather than as no size at all.
TEST(ScreenScale, EachAxisUsesItsOwnFactor)
{
    // ScaleY(10) is 12.5, which rounds to the even 12.
    SetDpiScale({1.5, 1.25});
    EXPECT_EQ(GetDpiScale().x, 1.5);
    EXPECT_EQ(GetDpiScale().y, 1.25);
    EXPECT_EQ(ScaleX(10), 15);
    EXPECT_EQ(ScaleY(10), 12);

    const std::pair<double, double> damaged[] = {{0.0, kNaN}, {-1.0, kInf}, {kNaN, -kInf}};
    for (const auto& [x, y] : damaged) {
        SetDpiScale({x, y});
        EXPECT_EQ(GetDpiScale().x, 1.0) << x;
        EXPECT_EQ(GetDpiScale().y, 1.0) << y;
        EXPECT_EQ(ScaleX(7), 7);
        EXPECT_EQ(ScaleY(7), 7);
    }
    // The scale is process-wide, so it is set from an empty value before later tests run.
    SetDpiScale({});
}

} // namespace
} // namespace velv
