#pragma once
// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts on the
// session bus). Under Wayland the compositor alone sees every key press, so a program cannot
// grab a key: it asks the portal for a shortcut, the desktop may let the user confirm or
// change it, and the portal reports each press.
//
// Every Bind opens a session of its own and keeps it: a shortcut bound before keeps working
// next to a new one, as a key grab would.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusMessage;

namespace velv {

class TPortalShortcuts : public QObject
{
    Q_OBJECT
public:
    explicit TPortalShortcuts(QObject* parent = nullptr);

    // Whether the session bus offers the portal's global shortcuts. Asks the bus (within a
    // second), so call it when the answer is needed, not on every key.
    static bool Available();

    // The trigger text the portal understands ("CTRL+ALT+a") for a key with modifiers;
    // empty when the key has no name there.
    static QString TriggerOf(QKeyCombination key);

    // Asks for the shortcut `id` with its preferred trigger. Answers at once; the portal
    // answers later with bound() or refused().
    void Bind(const QString& id, const QString& description, const QString& trigger);

signals:
    // The portal took the shortcut; `trigger` is how the desktop describes the key it chose.
    void bound(const QString& id, const QString& trigger);
    // The portal or the user declined, or the bus failed; `reason` for standard error.
    void refused(const QString& id, const QString& reason);
    // A shortcut of ours was pressed.
    void activated(const QString& id);

private slots:
    void OnResponse(const QDBusMessage& message);
    void OnActivated(const QDBusMessage& message);

private:
    struct Pending
    {
        QString RequestPath;
        bool Binding = false; // false: the session is being created
        QString Id, Description, Trigger;
        QString Session;
    };
    // Starts a portal call whose answer arrives as a Response on its request object.
    void Call(Pending pending, const QString& method, const QList<QVariant>& arguments,
              const QString& token);
    void SendBind(Pending pending);
    void Fail(const Pending& pending, const QString& reason);

    QList<Pending> mPending;
    QStringList mSessions;
    int mToken = 0;
};

} // namespace velv
