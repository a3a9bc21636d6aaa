#pragma once
// Switches the machine off through logind, for a user who asked to have it off once the
// close-time copies are done. logind decides whether this user may: where it needs a
// password it asks for one itself (the call is interactive), so a refusal here is final.

#include <QString>
#include <functional>

class QObject;

namespace velv {

// How long the program counts down before it asks, so that someone still at the machine
// can say no.
inline constexpr int kShutdownDelaySeconds = 30;

// Why logind would not switch the machine off now; empty when it would, perhaps after
// asking for a password. Waits at most a second, as every question to logind does.
QString PowerOffRefusal();

// Asks logind to switch the machine off and returns at once. `done` runs on `context`'s
// thread with an empty text once logind has taken the request, else with the reason. It
// never runs after `context` is gone.
void RequestPowerOff(QObject* context, std::function<void(const QString& failure)> done);

} // namespace velv
