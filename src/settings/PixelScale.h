#pragma once
// Stored window sizes and column widths are kept at 96 DPI and converted with the screen
// scale factor, rounded to the nearest pixel (halves to even). A factor that is not a
// positive number counts as 1, and results stay within int, so a damaged file can never
// produce an overflow.

namespace velv {

// Sizes read from a settings file (window, panel, column, at 96 DPI) are kept within this:
// larger than any screen, yet a window of it still fits in memory. A damaged value of two
// thousand million pixels would otherwise ask for a window image of tens of gigabytes.
inline constexpr int kMaxStoredExtent = 16384;

int ToScreenPixels(int value96, double factor);
int To96Dpi(int pixels, double factor);

} // namespace velv
