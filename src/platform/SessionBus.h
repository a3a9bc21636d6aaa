#pragma once
// The user's session bus for a process started outside the desktop session. cron (and
// `env -i`) hand a program neither DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR, yet the
// session of a logged-in user listens at "$XDG_RUNTIME_DIR/bus": without looking there a
// scheduled run that fails tells nobody.

#include <QString>

namespace velv {

// Where the session bus of this user is to be found when the environment names none:
// "<runtime>/bus" when it is a socket of this user. `runtimeDir` is $XDG_RUNTIME_DIR, or,
// when that is unset, `userRuntimeDir` ("/run/user/<uid>/") when it is a folder of this user
// closed to others. Empty when the environment already names a bus or none is found.
QString FoundSessionBusAddress(const QString& runtimeDir, const QString& userRuntimeDir);

// Points DBUS_SESSION_BUS_ADDRESS (and an unset XDG_RUNTIME_DIR) at what is found, before
// anything in the process touches the bus. Answers the address set, empty when none.
QString UseUserSessionBus();

// `path` as a D-Bus address ("unix:path=..." with the address escapes).
QString UnixBusAddress(const QString& path);

} // namespace velv
