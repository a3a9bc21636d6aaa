#pragma once
// Pixel sizes designed at 96 dpi, turned into this screen's pixels.

namespace velv {

int ScaleX(double pixels);
int ScaleY(double pixels);

} // namespace velv
