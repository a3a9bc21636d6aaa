#pragma once
// Notices on the desktop through the freedesktop notification service of the session bus.
// A desktop without that service, or without a session bus, just shows nothing: a notice
// is never worth holding up a backup for.

#include <QObject>
#include <QSet>
#include <QString>

class QDBusConnection;

namespace velv {

struct TDesktopNotice
{
    QString Summary;
    QString Body;
    bool Critical = false; // urgency hint 2 (critical), else 1 (normal)
    QString ActionKey;     // empty: no action
    QString ActionText;    // e.g. "ログを見る"
};

class TDesktopNotifier : public QObject
{
    Q_OBJECT
public:
    explicit TDesktopNotifier(QObject* parent = nullptr);

    // Sends one notification. Answers the service's id for it, or 0 when no service answered
    // within a second or there is no session bus; never fails the caller. The body is text:
    // a service that reads markup in it (it offers "body-markup", asked once) gets it
    // escaped, so a file name never becomes a link or a tag in the notice.
    uint Notify(const TDesktopNotice& notice);

signals:
    // The service's ActionInvoked for a notification this object sent.
    void actionInvoked(uint id, const QString& key);

private slots:
    void OnActionInvoked(uint id, const QString& key);

private:
    enum class Markup { Read, NotRead, NoService };
    // Whether the service reads markup in a body; asked until a service answers.
    Markup BodyMarkup(QDBusConnection& bus);

    // Kept after the notice closes: some servers report the action after the close.
    QSet<uint> mSent;
    bool mAskedCapabilities = false;
    bool mBodyMarkup = false;
};

} // namespace velv
