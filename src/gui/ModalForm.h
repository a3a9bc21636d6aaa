#pragma once
// Showing a modal form from a command. A form that fails (throws) is reported with its
// error code, so one broken dialog never takes the window down with it.

#include <QString>
#include <functional>

namespace velv {

// Runs `form`, which shows a modal form and answers whether it was accepted. A failure
// shows `errorCode` and counts as not accepted.
bool RunGuarded(const QString& errorCode, const std::function<bool()>& form);

// RunGuarded between `trayOff(true)` and `trayOff(false)`: the tray menu cannot open the
// window or end the program while the form is up.
bool RunModalForm(const std::function<void(bool off)>& trayOff, const QString& errorCode,
                  const std::function<bool()>& form);

} // namespace velv
