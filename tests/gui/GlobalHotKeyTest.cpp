#include "mainwindow/GlobalHotKey.h"

#include "common/StandInBus.h"

#include <QKeySequence>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

// Needs a real X display (xvfb-run with QT_QPA_PLATFORM=xcb); elsewhere there are no
// global keys to take.
TEST(GlobalHotKey, KeyHeldByAnotherProgramIsRefusedAndOthersStillRegister)
{
    if (GlobalHotKey::Detect() != GlobalHotKey::Kind::KeyGrab) GTEST_SKIP() << "no X display";
    // Another client holds Ctrl+Alt+B, as another program would.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> other(
        xcb_connect(nullptr, nullptr), xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(other.get()), 0);
    const xcb_setup_t* setup = xcb_get_setup(other.get());
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    xcb_keycode_t code = 0; // the key that types "b"
    {
        auto* reply = xcb_get_keyboard_mapping_reply(
            other.get(),
            xcb_get_keyboard_mapping(other.get(), setup->min_keycode,
                                     setup->max_keycode - setup->min_keycode + 1),
            nullptr);
        ASSERT_NE(reply, nullptr);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        for (int i = 0; i < count && !code; ++i)
            for (int j = 0; j < reply->keysyms_per_keycode; ++j)
                if (syms[i * reply->keysyms_per_keycode + j] == 0x62)
                    code = xcb_keycode_t(setup->min_keycode + i);
        free(reply);
    }
    ASSERT_NE(code, 0);
    xcb_void_cookie_t cookie =
        xcb_grab_key_checked(other.get(), 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, code,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    ASSERT_EQ(xcb_request_check(other.get(), cookie), nullptr);

    GlobalHotKey hotKey;
    EXPECT_EQ(hotKey.Register(QKeySequence(QStringLiteral("Ctrl+Alt+B"))),
              GlobalHotKey::Result::Taken);
    EXPECT_EQ(hotKey.Register(QKeySequence(QStringLiteral("Ctrl+Alt+C"))),
              GlobalHotKey::Result::Registered);
    EXPECT_EQ(hotKey.Register(QKeySequence()), GlobalHotKey::Result::NotAKey);
}

// Under Wayland the key goes to the desktop portal: the key as the preferred trigger of a
// shortcut, and the portal's report of a press as the hot key's.
TEST(GlobalHotKey, ThroughThePortalAPressShowsAsActivated)
{
    PrivateBus session(PrivateBus::Kind::Session);
    if (!session.running()) GTEST_SKIP() << session.error();
    session.Export();
    StandIn portal(session, StandIn::Portal);
    ASSERT_TRUE(portal.running()) << portal.error();

    GlobalHotKey hotKey(GlobalHotKey::Kind::Portal, nullptr);
    QSignalSpy activated(&hotKey, &GlobalHotKey::activated);
    EXPECT_EQ(hotKey.Register(QKeySequence(u"Ctrl+Alt+B"_s)), GlobalHotKey::Result::Registered);
    ASSERT_TRUE(portal.WaitForCall(u"BindShortcuts"_s));
    const StandInCall bind = portal.Calls(u"BindShortcuts"_s).first();
    EXPECT_EQ(bind.Field(u"preferred_trigger"_s), u"CTRL+ALT+b");
    // A key the portal has no name for is refused at once, as one X cannot grab.
    EXPECT_EQ(hotKey.Register(QKeySequence(u"Ctrl+Alt+,"_s)), GlobalHotKey::Result::NotAKey);

    ASSERT_TRUE(portal.EmitShortcutActivated(bind.Field(u"session"_s), bind.Field(u"id"_s)));
    EXPECT_TRUE(activated.wait(5000));
}

} // namespace
