#pragma once

#include "platform/MessageBox.h"

#include <functional>
#include <memory>

class QMessageBox;

namespace velv {

// The box a request is shown in: its icon, text and standard buttons.
std::unique_ptr<QMessageBox> MakeMessageBox(const MessageRequest& request);

// Shows boxes through `show` on the GUI thread. An information box of another thread is
// handed to the GUI thread and answered Ok at once; another thread's question gets the
// unattended answer.
MessageResponder GuiThreadResponder(std::function<Answer(const MessageRequest&)> show);

// Routes the program's boxes to real message boxes and its beeps to the desktop. On the
// offscreen platform nobody can see a box, so the unattended answers stay in place.
void InstallWidgetMessageBoxes();

} // namespace velv
