#pragma once

namespace velv {

// Routes the program's boxes to real message boxes and its beeps to the desktop. On the
// offscreen platform nobody can see a box, so the unattended answers stay in place.
void InstallWidgetMessageBoxes();

} // namespace velv
