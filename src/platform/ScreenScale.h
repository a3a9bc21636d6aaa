#pragma once
// Pixel sizes are designed, and kept in the settings files, at 96 dpi; this screen may have
// more pixels per logical inch. Its factors are measured once by the GUI before any window
// opens or job starts, and may then be read from any thread.
//
// Every conversion rounds to the nearest pixel (halves to even). A factor that is not a
// positive number counts as 1, and results stay within int, so a damaged file or a screen
// that reports nothing can never produce an overflow.

namespace velv {

// Sizes read from a settings file (window, panel, column, at 96 dpi) are kept within this:
// larger than any screen, yet a window of it still fits in memory. A damaged value of two
// thousand million pixels would otherwise ask for a window image of tens of gigabytes.
inline constexpr int kMaxStoredExtent = 16384;

// Horizontal and vertical pixels per logical inch, each / 96.
struct DpiScale
{
    double x = 1.0;
    double y = 1.0;
};

void SetDpiScale(DpiScale scale);
DpiScale GetDpiScale();

int ToScreenPixels(int value96, double factor);
int To96Dpi(int pixels, double factor);

// A size read from a settings file, kept within [0, kMaxStoredExtent] before it is scaled.
int StoredToScreenPixels(int stored96, double factor);

// Sizes designed at 96 dpi, on this screen's horizontal and vertical axes.
int ScaleX(int value96);
int ScaleY(int value96);

} // namespace velv
