#include "mainwindow/GlobalHotKey.h"

#include <QKeySequence>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

using namespace velv;

namespace {

// Needs a real X display (xvfb-run with QT_QPA_PLATFORM=xcb); elsewhere there are no
// global keys to take.
TEST(GlobalHotKey, KeyHeldByAnotherProgramIsRefusedAndOthersStillRegister)
{
    if (!GlobalHotKey::Supported()) GTEST_SKIP() << "no X display";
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

} // namespace
