#pragma once
// Stored window sizes and column widths are kept at 96 DPI and converted with the screen
// scale factor, rounded to the nearest pixel (halves to even). A factor that is not a
// positive number counts as 1, and results stay within int, so a damaged file can never
// produce an overflow.

namespace velv {

int ToScreenPixels(int value96, double factor);
int To96Dpi(int pixels, double factor);

} // namespace velv
