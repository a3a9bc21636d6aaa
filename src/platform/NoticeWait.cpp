/*
 * Records the notification server's ActionInvoked and NotificationClosed signals from the session
 * bus, and lets a caller wait in a nested event loop until one of its notices is acted on or
 * closed. Both slots store what arrived and emit changed, which wakes WaitForAction to test again.
 */
#include "platform/NoticeWait.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace velv {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

TNoticeWait::TNoticeWait(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // An empty service accepts the signal from any sender. Without a session bus nothing is
    // listened for, and every wait ends at once.
    bus.connect(QString(), kPath, kService, QStringLiteral("ActionInvoked"), this,
                SLOT(OnActionInvoked(uint, QString)));
    bus.connect(QString(), kPath, kService, QStringLiteral("NotificationClosed"), this,
                SLOT(OnClosed(uint, uint)));
}

void TNoticeWait::OnActionInvoked(uint id, const QString& key)
{
    // Kept for the object's lifetime, so a later wait for the same id answers at once.
    mActions.append({id, key});
    emit changed();
}

void TNoticeWait::OnClosed(uint id, uint /*reason*/)
{
    mClosed.insert(id);
    emit changed();
}

void TNoticeWait::Stop()
{
    mStopped = true;
    emit changed();
}

QString TNoticeWait::WaitForAction(const QList<uint>& ids, int limitMs)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &TNoticeWait::changed, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    for (;;) {
        // Some servers close a notice before they report its action: the action counts.
        for (const auto& [id, key] : std::as_const(mActions))
            if (ids.contains(id)) return key;
        const bool open =
            std::any_of(ids.begin(), ids.end(), [&](uint id) { return !mClosed.contains(id); });
        if (!open || mStopped || !limit.isActive() || !QDBusConnection::sessionBus().isConnected())
            return {};
        // A change or the timeout quits the loop and every condition is tested again; an action
        // for another id only wakes it.
        loop.exec();
    }
}

} // namespace velv
