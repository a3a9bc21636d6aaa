/*
 * Tests loading and saving the program's system settings against files on disk: the ini file, the
 * backup list beside it and the filter history. A test writes the files it needs with the
 * fixture's helpers, calls LoadSystemSettings and/or SaveSystemSettings, then checks the globals
 * SystemSettings, GlobalFilters and DataRecList or reads the saved ini back through SavedIni.
 * SaveSystemSettings takes the window rectangle and the screen the window must be kept on.
 * ScopedResponder collects the messages the code would show, so a test can check that none
 * appeared or exactly which ones did.
 */
#include "settings/SystemSettings.h"

#include "platform/IniFile.h"
#include "settings/SettingsFilesSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

using namespace velv;
using namespace velv::test;

namespace {

// Fixture whose helpers read what a save left on disk rather than the settings in memory.
class SystemSettingsTest : public SettingsFilesTest
{
protected:
    // Loads the ini afresh on each call, so every check sees the file as the last save wrote it. A
    // failed load is reported by the EXPECT but the object is still returned.
    static IniFile SavedIni()
    {
        IniFile ini(SettingsIniPath);
        EXPECT_TRUE(ini.load());
        return ini;
    }
    // A key the save did not write reads back as -12345, which no expected number in these tests
    // equals, so an absent key fails the comparison instead of passing as zero.
    static int SavedInteger(const char16_t* key, const QString& section = u"System"_qs)
    {
        return SavedIni().readInteger(section, QString::fromUtf16(key), -12345);
    }
    // The screen SaveSystemSettings keeps the window on in most tests. A 700x560 window at the
    // origin fits inside it unchanged.
    const QRect mScreen{0, 0, 1920, 1080};
};

TEST_F(SystemSettingsTest, MissingFileStartsWithEveryDefault)
{
    ScopedResponder responder;
    ASSERT_TRUE(LoadSystemSettings());
    // A missing ini is not an error, so no message is shown.
    EXPECT_TRUE(responder.texts().isEmpty());
    const TSystemSettings& s = SystemSettings;
    EXPECT_EQ(Config1Of(s), kDefaultConfig1);
    EXPECT_TRUE(s.printlev1 && s.printlev2 && s.printlev3 && s.printlev4);
    EXPECT_TRUE(s.RecycleChk && s.HelpBlockMenuF);
    EXPECT_FALSE(s.SetupDoneF || s.AppCloseAutoExecF || s.CloseErrorF || s.AllModeF);
    EXPECT_EQ(s.SettingsVersion, 0);
    EXPECT_EQ(s.HotKeyText, u"Ctrl+Alt+A");
    EXPECT_EQ(QRect(s.WindowLeft, s.WindowTop, s.WindowWidth, s.WindowHeight),
              QRect(100, 100, 700, 560));
    EXPECT_EQ(s.CurrentRecIndex, -1);
    EXPECT_EQ(s.SplitterPos, 125);
    EXPECT_EQ(s.StartCount, 1);
    EXPECT_TRUE(s.StartVisible);
    EXPECT_FALSE(s.TrayModeF || s.AppOpenAutoExecF);
    EXPECT_EQ(s.Mente.FDELDay, u"14");
    EXPECT_TRUE(s.Mente.RenameFolderDelRejF);
    EXPECT_EQ(s.FileOpenWidth, 700);
    EXPECT_EQ(s.FileOpenHeight, 620);
    EXPECT_EQ(s.FileOpenSplitterPos, 235);
    EXPECT_TRUE(s.FilterHistory.isEmpty());
    EXPECT_EQ(GlobalFilters, DefaultGlobalFilters());
    EXPECT_EQ(DataRecList.count(), 0);
}

TEST_F(SystemSettingsTest, GeometryIsScaledOnReadAndKeptOnScreenOnSave)
{
    WriteFile(SettingsIniPath, "[System]\ntop=-20\nleft=30\nwidth=700\nheight=560\n"
                               "[FileOpenDlg]\nwidth=700\nColumWidth1=250\n");
    // Sizes are multiplied by the DPI scale, widths by 1.5 and heights by 1.25: 700 becomes 1050,
    // 560 becomes 700 and the column width 250 becomes 375. The left position of 30 is kept
    // unscaled, and the negative top becomes 0.
    SetDpiScale({1.5, 1.25});
    ScopedResponder responder;
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_EQ(SystemSettings.WindowTop, 0);
    EXPECT_EQ(SystemSettings.WindowLeft, 30);
    EXPECT_EQ(SystemSettings.WindowWidth, 1050);
    EXPECT_EQ(SystemSettings.WindowHeight, 700);
    EXPECT_EQ(SystemSettings.FileOpenTop, 0); // the main window's when absent
    EXPECT_EQ(SystemSettings.FileOpenWidth, 1050);
    EXPECT_EQ(SystemSettings.FileOpenColumWidth1, 375);

    struct Case
    {
        QRect window;
        QRect screen;
        QPoint saved;
    };
    // Saved positions are clamped to the screen. 5000 becomes 1920-100=1820 and 2000 becomes
    // 1080-100=980, so the window stops 100 pixels short of the right and bottom edges. -50 and
    // -10 are raised to the top-left corner, and a position already inside is kept.
    const Case cases[] = {
        {{5000, 2000, 1050, 700}, mScreen, {1820, 980}},
        {{-50, -10, 1050, 700}, mScreen, {0, 0}},
        {{400, 300, 1050, 700}, mScreen, {400, 300}},
        // A second monitor left of the first: the limit is the right edge, not the width.
        {{3000, 0, 1050, 700}, QRect(-1920, 0, 3840, 1080), {1820, 0}},
        {{-2500, 0, 1050, 700}, QRect(-1920, 0, 3840, 1080), {-1920, 0}},
    };
    // The rectangle passed in is 1050x700, yet every case expects 700x560 in the file, the sizes
    // before scaling. The dialog keeps its 700 and 250 in every case.
    for (const Case& c : cases) {
        ASSERT_TRUE(SaveSystemSettings(c.window, c.screen));
        EXPECT_EQ(QPoint(SavedInteger(u"left"), SavedInteger(u"top")), c.saved);
        EXPECT_EQ(SavedInteger(u"width"), 700);
        EXPECT_EQ(SavedInteger(u"height"), 560);
        EXPECT_EQ(SavedInteger(u"width", u"FileOpenDlg"_qs), 700);
        EXPECT_EQ(SavedInteger(u"ColumWidth1", u"FileOpenDlg"_qs), 250);
    }
}

TEST_F(SystemSettingsTest, StartCounterCountsOnUnlessDocumentsMoved)
{
    // Runs once with the documents folder unchanged and once with it moved. In the first run
    // OpenC=57 loads as 58; a different stored MyDocumentdir restarts the count at 1. Either way
    // the save writes the count as loaded, together with the current DocumentsDir.
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved);
        const QString docs = moved ? u"/somewhere/else/"_qs : DocumentsDir;
        WriteFile(SettingsIniPath, "[System]\nOpenC=57\nMyDocumentdir=" + docs.toUtf8() + "\n");
        ASSERT_TRUE(LoadSystemSettings());
        EXPECT_EQ(SystemSettings.StartCount, moved ? 1 : 58);
        ASSERT_TRUE(SaveSystemSettings(QRect(0, 0, 700, 560), mScreen));
        EXPECT_EQ(SavedInteger(u"OpenC"), moved ? 1 : 58);
        EXPECT_EQ(SavedIni().readString(u"System"_qs, u"MyDocumentdir"_qs, {}), DocumentsDir);
    }
}

// The mass-deletion question's minimum is set by hand, can only be raised, and is never
// written into a file that did not have it.
TEST_F(SystemSettingsTest, MassDeletionMinimumIsReadAndOnlyRaises)
{
    // 500 is kept, while 10 and the non-number "x" both give 100.
    for (const auto& [text, expected] : {std::pair{"500", 500}, {"10", 100}, {"x", 100}}) {
        WriteFile(SettingsIniPath, QByteArray("[System]\nMassDeletionMinimum=") + text + "\n");
        ASSERT_TRUE(LoadSystemSettings());
        EXPECT_EQ(SystemSettings.MassDeletionMinimum, expected) << text;
    }
    // With no file at all the minimum has its default, and the save leaves the key out.
    QFile::remove(SettingsIniPath);
    ASSERT_TRUE(LoadSystemSettings());
    ASSERT_TRUE(SaveSystemSettings(QRect(0, 0, 700, 560), mScreen));
    EXPECT_FALSE(SavedIni().hasKey(u"System"_qs, u"MassDeletionMinimum"_qs));
}

TEST_F(SystemSettingsTest, Config1BitsMapToTheirFlags)
{
    // Each known Config1 bit paired with the flag it sets. Setting one mask alone must set that
    // flag and read back as exactly that mask.
    const std::pair<int, bool TSystemSettings::*> bits[] = {
        {0x4000, &TSystemSettings::HelpBlockMenuF}, {0x2000, &TSystemSettings::AppCloseAutoExecF},
        {0x800, &TSystemSettings::RecycleChk},      {0x400, &TSystemSettings::printlev1},
        {0x200, &TSystemSettings::printlev2},       {0x100, &TSystemSettings::printlev3},
        {0x80, &TSystemSettings::printlev4},        {0x40, &TSystemSettings::SetupDoneF},
        {0x20, &TSystemSettings::CloseErrorF},      {0x10, &TSystemSettings::AppAutoSearchF},
        {0x2, &TSystemSettings::AllModeF},          {0x1, &TSystemSettings::ShutdownAfterF},
    };
    for (const auto& [mask, flag] : bits) {
        SCOPED_TRACE(mask);
        TSystemSettings s;
        SetConfig1(s, mask);
        EXPECT_TRUE(s.*flag);
        EXPECT_EQ(Config1Of(s), mask);
    }
    // Reserved bits are dropped and written 0.
    TSystemSettings s;
    // Of 0xFFFF only the twelve listed bits survive, whose OR is 0x6FF3; 0x8000, 0x1000, 0x8 and
    // 0x4 are cleared.
    SetConfig1(s, 0xFFFF);
    EXPECT_EQ(Config1Of(s), 0x6FF3);
}

TEST_F(SystemSettingsTest, GlobalFiltersSplitIntoRowsAndSaveWithBothBars)
{
    // A row holds three filters separated by '|'. A fourth item is dropped, a shorter row is
    // padded with empty strings, an empty value gives an empty row, and a missing key keeps that
    // row's default.
    WriteFile(SettingsIniPath, "[System]\nGlFilttext1=.xls|.slddrw\nGlFilttext2=\n"
                               "GlFilttext3=a|b|c|d\n");
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_EQ(GlobalFilters[0], (std::array<QString, 3>{u".xls"_qs, u".slddrw"_qs, {}}));
    EXPECT_EQ(GlobalFilters[1], (std::array<QString, 3>{}));
    EXPECT_EQ(GlobalFilters[2], (std::array<QString, 3>{u"a"_qs, u"b"_qs, u"c"_qs}));
    EXPECT_EQ(GlobalFilters[3], DefaultGlobalFilters()[3]); // absent key: default
    // Saved rows always have three fields, so two bars even when empty. The sixth row shows that
    // the save also writes rows the file lacked.
    ASSERT_TRUE(SaveSystemSettings(QRect(0, 0, 700, 560), mScreen));
    const IniFile ini = SavedIni();
    EXPECT_EQ(ini.readString(u"System"_qs, u"GlFilttext1"_qs, {}), u".xls|.slddrw|");
    EXPECT_EQ(ini.readString(u"System"_qs, u"GlFilttext2"_qs, {}), u"||");
    EXPECT_EQ(ini.readString(u"System"_qs, u"GlFilttext6"_qs, {}), u"||");
}

TEST_F(SystemSettingsTest, EveryValueSurvivesSaveAndLoad)
{
    // Values are moved off their defaults so the round trip cannot pass on defaults alone.
    TSystemSettings& s = SystemSettings;
    s.HotKeyText = u"Ctrl+Shift+F12"_qs;
    s.SolidWorksDir = u"non"_qs;
    s.CurrentRecIndex = 3;
    s.SplitterPos = 222;
    s.LogPaneShare = 437;
    s.WindowMaximized = true;
    s.StartCount = 41;
    // Every known bit except RecycleChk (0x6FF3 without 0x800). This includes SetupDoneF, so the
    // backup list takes part in the round trip.
    SetConfig1(s, 0x6FF3 & ~0x800);
    s.TrayModeF = true;
    s.StartVisible = false;
    s.AppOpenAutoExecF = true;
    s.NotifySuccessF = true;
    s.FilterHistory = {u"*.dwg"_qs, u"図面*"_qs};
    GlobalFilters[5] = {u".step"_qs, {}, u".igs"_qs};
    // One backup record, to check that the list is written and read back with the settings.
    NewDataRec(0, u"Only"_qs);
    const Tfilttext filters = GlobalFilters;
    ASSERT_TRUE(SaveSystemSettings(QRect(40, 50, 900, 650), mScreen));

    // The expected result is the state as saved, plus what the load adds: the format version the
    // save wrote, a start count one above the saved 41, and the geometry passed to the save.
    TSystemSettings expected = s;
    expected.SettingsVersion = kSettingsFormatVersion;
    expected.StartCount = 42;
    expected.WindowLeft = 40;
    expected.WindowTop = 50;
    expected.WindowWidth = 900;
    expected.WindowHeight = 650;
    expected.FileOpenLeft = 40; // no section of its own yet: follows the main window
    expected.FileOpenTop = 50;
    // Clears memory, so every expected value must come from the files.
    ResetState();
    ScopedResponder responder;
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_TRUE(responder.texts().isEmpty());
    EXPECT_TRUE(SystemSettings == expected);
    EXPECT_EQ(GlobalFilters, filters);
    ASSERT_EQ(DataRecList.count(), 1); // SetupDoneF was part of the saved word
    EXPECT_EQ(GetDataRec(0).BackUpName, u"Only");
}

TEST_F(SystemSettingsTest, SavingKeepsKeysItDoesNotKnowAndLeavesDialogSectionsAlone)
{
    // The file holds a key the code does not know, a section it does not use, and dialog sections
    // whose values will differ from memory at save time.
    WriteFile(SettingsIniPath, "[System]\nVersion=1261\nFuture=yes\n[Other]\nkey=value\n"
                               "[Mentenance]\nFDELDay=30\n[FileOpenDlg]\nwidth=801\n");
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_EQ(SystemSettings.Mente.FDELDay, u"30");
    SystemSettings.Mente.FDELDay = u"7"_qs;
    SystemSettings.FileOpenWidth = 555;
    // The save keeps Future and [Other] and rewrites Version as kSettingsFormatVersion. It leaves
    // [Mentenance] and [FileOpenDlg] as read, although memory now holds 7 and 555.
    ASSERT_TRUE(SaveSystemSettings(QRect(0, 0, 700, 560), mScreen));
    const IniFile ini = SavedIni();
    EXPECT_EQ(ini.readString(u"System"_qs, u"Future"_qs, {}), u"yes");
    EXPECT_EQ(ini.readString(u"Other"_qs, u"key"_qs, {}), u"value");
    EXPECT_EQ(ini.readInteger(u"System"_qs, u"Version"_qs, 0), kSettingsFormatVersion);
    EXPECT_EQ(ini.keys(u"Mentenance"_qs), QStringList{u"FDELDay"_qs});
    EXPECT_EQ(ini.readString(u"Mentenance"_qs, u"FDELDay"_qs, {}), u"30");
    EXPECT_EQ(ini.keys(u"FileOpenDlg"_qs), QStringList{u"width"_qs});
    EXPECT_EQ(ini.readInteger(u"FileOpenDlg"_qs, u"width"_qs, 0), 801);

    // A first save of a new installation writes neither section.
    QFile::remove(SettingsIniPath);
    ASSERT_TRUE(SaveSystemSettings(QRect(0, 0, 700, 560), mScreen));
    EXPECT_TRUE(SavedIni().keys(u"Mentenance"_qs).isEmpty());
    EXPECT_TRUE(SavedIni().keys(u"FileOpenDlg"_qs).isEmpty());
}

TEST_F(SystemSettingsTest, BackupDataFlagLoadsTheListWithTheStoredVersion)
{
    // An older Version, with Config1 written in hex after '$'. 0x4FC0 includes SetupDoneF (0x40),
    // so the backup list is loaded.
    WriteFile(SettingsIniPath, "[System]\nVersion=1261\nConfig1=$4FC0\n");
    WriteFile(BackupListPath(), ListFile({BlockLines({{46, {}}})}));
    ScopedResponder responder;
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_TRUE(responder.texts().isEmpty());
    ASSERT_EQ(DataRecList.count(), 1);
    // The record's option and link flags depend on the Version stored in the ini, not on the
    // current format.
    EXPECT_EQ(OptionFlagsOf(GetDataRec(0)), 0x68000);
    EXPECT_EQ(LinkFlagsOf(GetDataRec(0)), 0xFFFFF);
}

TEST_F(SystemSettingsTest, BrokenListEndsTheProgramWithoutSaving)
{
    // Config1 20416 is 0x4FC0 in decimal. The list holds only its first two lines, while the .bak
    // copy is a complete list.
    WriteFile(SettingsIniPath, "[System]\nVersion=1400\nConfig1=20416\n");
    WriteFile(BackupListPath(), "1.47\r\n1\r\n");
    WriteFile(BackupListBakPath(), ListFile({BlockLines()}));
    ScopedResponder responder;
    // The load fails, restores the list (the last message is kRestoredText) and sets
    // EndWithoutSavingF. After that a save returns false and changes nothing: the list keeps the
    // restored bytes, the ini keeps its Config1, and no filter history is created.
    EXPECT_FALSE(LoadSystemSettings());
    EXPECT_TRUE(EndWithoutSavingF);
    EXPECT_EQ(responder.texts().last(), kRestoredText);
    const QByteArray restored = ReadFile(BackupListPath());
    EXPECT_FALSE(SaveSystemSettings(QRect(0, 0, 700, 560), mScreen));
    EXPECT_EQ(ReadFile(BackupListPath()), restored);
    EXPECT_EQ(SavedInteger(u"Config1"), 20416);
    EXPECT_FALSE(QFileInfo::exists(FilterListPath()));
}

TEST_F(SystemSettingsTest, FilterHistoryReadsAnyEncodingAndIsWrittenWithBom)
{
    // The history is written as UTF-16 little-endian with its BOM and contains an empty line,
    // which the load drops.
    const QString text = u"*.dwg\r\n\r\n図面*\r\n"_qs;
    WriteFile(FilterListPath(),
              QByteArray("\xFF\xFE") +
                  QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_EQ(SystemSettings.FilterHistory, (QStringList{u"*.dwg"_qs, u"図面*"_qs}));
    // Whatever encoding it was read in, the save rewrites the history as UTF-8 with a BOM and CRLF
    // after each entry.
    ASSERT_TRUE(SaveSystemSettings(QRect(0, 0, 700, 560), mScreen));
    EXPECT_EQ(ReadFile(FilterListPath()),
              QByteArray("\xEF\xBB\xBF*.dwg\r\n") + u"図面*"_qs.toUtf8() + "\r\n");
}

TEST_F(SystemSettingsTest, FailuresAreReportedAndTheRestStillHappens)
{
    // An unreadable history does not stop the backup list from loading.
    WriteFile(SettingsIniPath, "[System]\nVersion=1400\nConfig1=20416\nHotkeyC=F9\n");
    WriteFile(BackupListPath(), ListFile({BlockLines()}));
    // A directory at the history's path makes the history unreadable and unwritable.
    QDir().mkpath(FilterListPath());
    {
        ScopedResponder responder;
        ASSERT_TRUE(LoadSystemSettings());
        // Only the history fails, with one message; the list still loads its one record and the
        // ini its hotkey.
        EXPECT_EQ(responder.texts(), QStringList{u"Error:MA005_002"_qs});
        EXPECT_EQ(DataRecList.count(), 1);
        EXPECT_EQ(SystemSettings.HotKeyText, u"F9");
    }
    // Nor does an unwritable one stop "Velv.ini" and the list from being saved.
    {
        ScopedResponder responder;
        // Removing the list first lets the test see it written again.
        QFile::remove(BackupListPath());
        // The history alone makes the save return false and shows one message naming its path; the
        // ini and the list are still written.
        EXPECT_FALSE(SaveSystemSettings(QRect(0, 0, 700, 560), mScreen));
        EXPECT_EQ(responder.texts(),
                  QStringList{FilterListPath() + u"\rの書き込みに失敗しました。"});
        EXPECT_EQ(SavedIni().readString(u"System"_qs, u"HotkeyC"_qs, {}), u"F9");
        EXPECT_TRUE(QFileInfo::exists(BackupListPath()));
    }
    // An unwritable "Velv.ini" gives MA006; the list is still written.
    {
        QDir().rmdir(FilterListPath());
        QFile::remove(SettingsIniPath);
        // The ini's path becomes a directory with an entry inside, so it can be neither written
        // nor removed as a file.
        QDir().mkpath(SettingsIniPath + u"/blocked");
        QFile::remove(BackupListPath());
        ScopedResponder responder;
        EXPECT_FALSE(SaveSystemSettings(QRect(0, 0, 700, 560), mScreen));
        EXPECT_EQ(responder.texts(), QStringList{u"Error:MA006"_qs});
        EXPECT_TRUE(QFileInfo::exists(BackupListPath()));
    }
    // And an unreadable one gives MA005_000 with every default.
    {
        ScopedResponder responder;
        // Reading that directory as the ini fails with its own message and leaves every setting at
        // its default, checked here through Config1.
        ASSERT_TRUE(LoadSystemSettings());
        EXPECT_EQ(responder.texts(), QStringList{u"Error:MA005_000"_qs});
        EXPECT_EQ(Config1Of(SystemSettings), kDefaultConfig1);
    }
}

TEST_F(SystemSettingsTest, NoBackupsMeansNoListIsWritten)
{
    // With DataRecList empty, the save writes the ini but creates no list file.
    ASSERT_TRUE(SaveSystemSettings(QRect(0, 0, 700, 560), mScreen));
    EXPECT_TRUE(QFileInfo::exists(SettingsIniPath));
    EXPECT_FALSE(QFileInfo::exists(BackupListPath()));
}

} // namespace
