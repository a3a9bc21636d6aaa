/*
 * Sets up a system-wide key that emits activated, by one of three means chosen in Detect. Under
 * X11 it grabs the key on the root window and matches key presses in nativeEventFilter. Elsewhere
 * it binds a desktop portal shortcut and forwards the portal's activated and refused signals. With
 * no suitable platform it does nothing. Register dispatches on the chosen kind, and for X11 each
 * grab is made once per lock combination. The destructor releases those grabs.
 */
#include "mainwindow/GlobalHotKey.h"

#include "platform/PortalShortcuts.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

namespace velv {

namespace {

xcb_connection_t* Connection()
{
    // A connection exists only on the xcb platform. On any other platform X11 grabs are never
    // used.
    if (QGuiApplication::platformName() != u"xcb") return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The X keysym of a Qt key, for the keys a hot key is made of.
quint32 KeySymOf(int key)
{
    // Letters, digits and F-keys are mapped by offset: Key_C gives 0x61 + 2 = 0x63, and Key_F3
    // gives 0xFFBE + 2. Keys not listed give 0, which Register reports as NotAKey.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 0x61 + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0x30 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return 0xFFBE + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_Home:
        return 0xFF50;
    case Qt::Key_Left:
        return 0xFF51;
    case Qt::Key_Up:
        return 0xFF52;
    case Qt::Key_Right:
        return 0xFF53;
    case Qt::Key_Down:
        return 0xFF54;
    case Qt::Key_PageUp:
        return 0xFF55;
    case Qt::Key_PageDown:
        return 0xFF56;
    case Qt::Key_End:
        return 0xFF57;
    case Qt::Key_Insert:
        return 0xFF63;
    case Qt::Key_Delete:
        return 0xFFFF;
    case Qt::Key_Pause:
        return 0xFF13;
    default:
        return 0;
    }
}

quint8 KeyCodeOf(xcb_connection_t* c, quint32 keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const quint8 first = setup->min_keycode;
    // Covers every keycode from min_keycode to max_keycode.
    const quint8 count = setup->max_keycode - first + 1;
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr);
    if (!reply) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    quint8 found = 0;
    // Each keycode has perCode keysym columns. The first keycode with a matching keysym in any
    // column wins, and 0 means none matched or the request failed.
    for (int i = 0; i < count && !found; ++i)
        for (int j = 0; j < perCode; ++j)
            if (syms[i * perCode + j] == keysym) {
                found = static_cast<quint8>(first + i);
                break;
            }
    // xcb replies are allocated with malloc, so they are released with free.
    free(reply);
    return found;
}

quint16 ModifiersOf(Qt::KeyboardModifiers m)
{
    quint16 mods = 0;
    if (m & Qt::ShiftModifier) mods |= XCB_MOD_MASK_SHIFT;
    if (m & Qt::ControlModifier) mods |= XCB_MOD_MASK_CONTROL;
    // Alt is sent as Mod1 and Meta as Mod4. nativeEventFilter compares presses against the same
    // four masks.
    if (m & Qt::AltModifier) mods |= XCB_MOD_MASK_1;
    if (m & Qt::MetaModifier) mods |= XCB_MOD_MASK_4;
    return mods;
}

// Caps Lock and Num Lock must not stop the key from working.
constexpr quint16 kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                  XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

const QString kShortcutId = QStringLiteral("show-window");

} // namespace

GlobalHotKey::Kind GlobalHotKey::Detect()
{
    if (Connection()) return Kind::KeyGrab;
    // Nobody presses keys on these; a scheduled run must not open portal sessions.
    const QString platform = QGuiApplication::platformName();
    // An xcb platform without a connection gets no hot key either.
    if (platform == u"offscreen" || platform == u"minimal" || platform == u"xcb") return Kind::None;
    return TPortalShortcuts::Available() ? Kind::Portal : Kind::None;
}

GlobalHotKey::GlobalHotKey(QObject* parent) : GlobalHotKey(Detect(), parent) {}

GlobalHotKey::GlobalHotKey(Kind kind, QObject* parent) : QObject(parent), mKind(kind)
{
    // The native filter is installed only for key grabs. The portal kind receives key presses
    // through its own signals.
    if (mKind == Kind::KeyGrab) qApp->installNativeEventFilter(this);
    if (mKind != Kind::Portal) return;
    mPortal = new TPortalShortcuts(this);
    connect(mPortal, &TPortalShortcuts::activated, this, [this](const QString& id) {
        if (id == kShortcutId) emit activated();
    });
    connect(mPortal, &TPortalShortcuts::refused, this,
            [this](const QString&, const QString& reason) { emit refused(reason); });
}

GlobalHotKey::~GlobalHotKey()
{
    // Only the key-grab kind holds grabs to release.
    xcb_connection_t* c = mKind == Kind::KeyGrab ? Connection() : nullptr;
    if (!c) return;
    qApp->removeNativeEventFilter(this);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (const Grab& g : mGrabs)
        for (quint16 lock : kLockMasks)
            xcb_ungrab_key(c, g.keycode, root, g.modifiers | lock);
    xcb_flush(c);
}

QKeySequence GlobalHotKey::ParseKey(const QString& text)
{
    const QKeySequence seq = QKeySequence::fromString(text, QKeySequence::PortableText);
    // Only single-key sequences are accepted: "Ctrl+Alt+K" passes, while "Ctrl+K, Ctrl+L" (count
    // 2) or an unknown key gives an empty sequence.
    if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown) return {};
    return seq;
}

GlobalHotKey::Result GlobalHotKey::Register(const QKeySequence& key)
{
    if (key.isEmpty()) return Result::NotAKey;
    switch (mKind) {
    case Kind::KeyGrab:
        return GrabKey(key);
    case Kind::Portal: {
        const QString trigger = TPortalShortcuts::TriggerOf(key[0]);
        if (trigger.isEmpty()) return Result::NotAKey;
        mPortal->Bind(kShortcutId, QStringLiteral("Velvaneのｳｲﾝﾄﾞｳを開く"), trigger);
        // The portal answers later, so this reports Registered at once and any refusal arrives
        // through the refused signal.
        return Result::Registered;
    }
    case Kind::None:
        break;
    }
    // With no hot key mechanism the call succeeds without doing anything.
    return Result::Registered;
}

GlobalHotKey::Result GlobalHotKey::GrabKey(const QKeySequence& key)
{
    xcb_connection_t* c = Connection();
    // Without a connection there is nothing to grab, and the key is reported as registered.
    if (!c) return Result::Registered;
    const quint32 keysym = KeySymOf(key[0].key());
    const quint8 keycode = keysym ? KeyCodeOf(c, keysym) : 0;
    if (!keycode) return Result::NotAKey;
    const Grab grab{keycode, ModifiersOf(key[0].keyboardModifiers())};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The server refuses a grab that another program holds; asking for the answer is
    // the only way to tell the user instead of a key that silently does nothing.
    QList<quint16> grabbed;
    bool taken = false;
    for (quint16 lock : kLockMasks) {
        // Each lock combination is grabbed and checked in turn, and the loop stops at the first
        // error.
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            c, 1, root, grab.modifiers | lock, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            free(error);
            taken = true;
            break;
        }
        grabbed << lock;
    }
    // On failure the lock variants already grabbed are released, so no partial grab is left
    // behind. On success the grab is remembered for matching and for the destructor.
    if (taken)
        for (quint16 lock : std::as_const(grabbed))
            xcb_ungrab_key(c, keycode, root, grab.modifiers | lock);
    else
        mGrabs.append(grab);
    xcb_flush(c);
    return taken ? Result::Taken : Result::Registered;
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<xcb_generic_event_t*>(message);
    // Masking with 0x7F removes the bit that marks events sent by other clients, so those key
    // presses match as well.
    if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    const quint16 relevant =
        XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    for (const Grab& g : mGrabs)
        if (g.keycode == press->detail && g.modifiers == (press->state & relevant)) {
            emit activated();
            return true;
        }
    return false;
}

} // namespace velv
