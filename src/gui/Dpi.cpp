#include "gui/Dpi.h"

#include "platform/StandardFolders.h"

#include <cmath>

namespace velv {

namespace {

// A scale that was never measured counts as 96 dpi.
int Scale(double pixels, double scale)
{
    return static_cast<int>(std::lround(pixels * (scale > 0 ? scale : 1.0)));
}

} // namespace

int ScaleX(double pixels)
{
    return Scale(pixels, DpiScaleX);
}

int ScaleY(double pixels)
{
    return Scale(pixels, DpiScaleY);
}

} // namespace velv
