#pragma once
// A system-wide hot key. On X11 it is a key grab on the root window; where the desktop
// offers no global hot keys (Wayland, the offscreen platform) registering does nothing.

#include <QAbstractNativeEventFilter>
#include <QKeySequence>
#include <QList>
#include <QObject>

namespace velv {

class GlobalHotKey : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit GlobalHotKey(QObject* parent = nullptr);
    ~GlobalHotKey() override;

    // Parses shortcut text such as "Ctrl+Alt+A"; an empty sequence when it is no key.
    static QKeySequence ParseKey(const QString& text);

    enum class Result { Registered, NotAKey, Taken };
    // Adds the grab of `key`; earlier keys stay registered. NotAKey when the key cannot be
    // expressed on this desktop, Taken when another program holds it (nothing grabbed);
    // Registered (and nothing done) where global keys do not exist.
    Result Register(const QKeySequence& key);
    // Whether keys are grabbed for real on this platform.
    static bool Supported();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void activated();

private:
    struct Grab
    {
        quint8 keycode;
        quint16 modifiers;
    };
    QList<Grab> mGrabs;
};

} // namespace velv
