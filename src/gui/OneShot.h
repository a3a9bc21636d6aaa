#pragma once
// The single-shot timers of the windows: each named, so that a test finds it by its object
// name and fires it rather than waiting for it.

#include <QObject>
#include <QString>
#include <QTimer>

namespace velv {

// A single-shot timer of `ms` milliseconds owned by `parent`, not yet started.
inline QTimer* OneShot(QObject* parent, const QString& name, int ms)
{
    auto* timer = new QTimer(parent);
    timer->setObjectName(name);
    timer->setInterval(ms);
    timer->setSingleShot(true);
    return timer;
}

} // namespace velv
