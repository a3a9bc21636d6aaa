/*
 * A test override, once set, answers in place of the desktop; otherwise each call asks
 * QSystemTrayIcon afresh.
 */
#include "gui/TrayAvailability.h"

#include <QSystemTrayIcon>

namespace velv {

namespace {

std::optional<bool> gOverride;

} // namespace

bool TrayAvailable()
{
    return gOverride ? *gOverride : QSystemTrayIcon::isSystemTrayAvailable();
}

void OverrideTrayAvailable(std::optional<bool> available)
{
    gOverride = available;
}

} // namespace velv
