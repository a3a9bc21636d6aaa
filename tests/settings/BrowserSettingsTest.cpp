/*
 * Checks two parts of the browser's settings. One is the filter history helper: how it orders
 * entries, drops duplicates and caps its length. The other is the file-open window's settings: how
 * they are saved and then loaded again when the display scale has changed.
 */
#include "settings/BrowserSettings.h"

#include "settings/SettingsFilesSupport.h"

#include <QDir>

using namespace velv;
using namespace velv::test;

namespace {

// Re-adding "a" moves it to the front, and an empty text is ignored. After 150 more adds there are
// 152 entries, and only the newest 100 are kept, from 149 down to 50, so "a" and "b" drop out.
TEST(FilterHistory, NewestFirstNoDuplicatesAtMostAHundred)
{
    QStringList history{u"b"_qs, u"a"_qs};
    AddToFilterHistory(history, u"a"_qs);
    AddToFilterHistory(history, {});
    EXPECT_EQ(history, (QStringList{u"a"_qs, u"b"_qs}));
    for (int i = 0; i < 150; ++i)
        AddToFilterHistory(history, QString::number(i));
    EXPECT_EQ(history.size(), kMaxFilterHistory);
    EXPECT_EQ(history.first(), u"149");
    EXPECT_EQ(history.last(), u"50");
}

class BrowserSettingsTest : public SettingsFilesTest
{
};

TEST_F(BrowserSettingsTest, WindowSettingsSurviveAStartAtAnotherScale)
{
    // A hotkey written beforehand in another section shows that saving only the file-open settings
    // leaves the rest of the file as it was.
    WriteFile(SettingsIniPath, "[System]\nHotkeyC=Ctrl+Alt+B\n");
    SetDpiScale({2.0, 2.0});
    SystemSettings.FileOpenWidth = 1600;
    SystemSettings.FileOpenColumWidth2 = 300;
    SystemSettings.FileOpenSplitterPos = 400;
    SystemSettings.FileOpenAfterCloseF = false;
    ASSERT_TRUE(SaveFileOpenSettings());

    SetDpiScale({1.0, 1.0});
    ScopedResponder responder;
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_EQ(SystemSettings.HotKeyText, u"Ctrl+Alt+B"); // other sections kept
    // Widths saved at scale 2 come back halved at scale 1, so 1600 becomes 800 and 300 becomes
    // 150. The splitter position stays at 400.
    EXPECT_EQ(SystemSettings.FileOpenWidth, 800);
    EXPECT_EQ(SystemSettings.FileOpenColumWidth2, 150);
    EXPECT_EQ(SystemSettings.FileOpenSplitterPos, 400);
    EXPECT_FALSE(SystemSettings.FileOpenAfterCloseF);

    // With a folder at the file's path the save must fail, and the failure reaches the user as
    // code FO003.
    QDir().mkpath(SettingsIniPath + u".d");
    SettingsIniPath += u".d"; // a folder where the file should be
    EXPECT_FALSE(SaveFileOpenSettings());
    EXPECT_EQ(responder.texts(), QStringList{u"Error:FO003"_qs});
}

} // namespace
