#pragma once
// A system-wide hot key. On X11 it is a key grab on the root window. Under Wayland no program
// sees keys meant for another window, so the key is asked of the desktop portal's global
// shortcuts where the session offers them. Where neither exists (a compositor without that
// portal, the offscreen platform) registering does nothing: the system settings dialog tells
// the user how to bind the key in the desktop instead.

#include <QAbstractNativeEventFilter>
#include <QKeySequence>
#include <QList>
#include <QObject>

namespace velv {

class TPortalShortcuts;

class GlobalHotKey : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    enum class Kind { KeyGrab, Portal, None };
    // What this desktop offers. Asks the session bus (at most a second) off X11.
    static Kind Detect();

    explicit GlobalHotKey(QObject* parent = nullptr);
    GlobalHotKey(Kind kind, QObject* parent);
    ~GlobalHotKey() override;
    Kind kind() const { return mKind; }

    // Parses shortcut text such as "Ctrl+Alt+A"; an empty sequence when it is no key.
    static QKeySequence ParseKey(const QString& text);

    enum class Result { Registered, NotAKey, Taken };
    // Adds the grab of `key`; earlier keys stay registered. NotAKey when the key cannot be
    // expressed on this desktop, Taken when another program holds it (nothing grabbed);
    // Registered (and nothing done) where global keys do not exist. Through the portal the
    // answer comes later: refused() when the desktop or the user declines.
    Result Register(const QKeySequence& key);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void activated();
    // The portal did not take the key; `reason` is for standard error.
    void refused(const QString& reason);

private:
    struct Grab
    {
        quint8 keycode;
        quint16 modifiers;
    };
    Result GrabKey(const QKeySequence& key);

    Kind mKind;
    QList<Grab> mGrabs;
    TPortalShortcuts* mPortal = nullptr;
};

} // namespace velv
