// What damaged, lost, hostile or extreme settings files do at load: the backups still load
// when the list is there, a FIFO or a link is refused without hanging, a damaged list keeps
// its original and its Japanese, and no number gets past its meaningful range.

#include "platform/TextFile.h"
#include "settings/SettingsFilesSupport.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

using namespace velv;
using namespace velv::test;

namespace {

class SettingsSafetyTest : public SettingsFilesTest
{
};

struct IniCase
{
    const char* name;
    const char* content; // nullptr: no "Velv.ini" at all
};

class LostBackupDataFlag : public SettingsSafetyTest, public ::testing::WithParamInterface<IniCase>
{
};

// The list decides, not the flag that only records it was saved: before, each of these
// loaded no backup, and a scheduled run ended at once having done nothing.
TEST_P(LostBackupDataFlag, ListThatExistsIsLoaded)
{
    if (GetParam().content) WriteFile(SettingsIniPath, GetParam().content);
    WriteFile(BackupListPath(), ListFile({BlockLines({{1, u"図面"_qs}})}));
    ScopedResponder responder;
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(u" / ").toStdString();
    ASSERT_EQ(DataRecList.count(), 1);
    EXPECT_EQ(DataRecList.at(0).BackUpName, u"図面");
    EXPECT_TRUE(SystemSettings.SetupDoneF);
}

INSTANTIATE_TEST_SUITE_P(
    Ini, LostBackupDataFlag,
    ::testing::Values(IniCase{"missing", nullptr}, IniCase{"empty", ""},
                      IniCase{"noConfig1", "[System]\nVersion=1400\n"},
                      IniCase{"config1Zero", "[System]\nVersion=1400\nConfig1=0\n"},
                      IniCase{"cutShort", "[System]\nVersion=1400\nHotkeyC=Ctrl+Alt+A\nConf"}),
    [](const ::testing::TestParamInfo<IniCase>& info) { return info.param.name; });

TEST_F(SettingsSafetyTest, FirstStartWithoutListStaysAFirstStart)
{
    ScopedResponder responder;
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_TRUE(responder.texts().isEmpty());
    EXPECT_EQ(DataRecList.count(), 0);
    EXPECT_FALSE(SystemSettings.SetupDoneF);
    EXPECT_FALSE(EndWithoutSavingF);
}

// Run in a child killed after a few seconds: a FIFO under the list's name hung every
// start for ever, a link was read through.
TEST_F(SettingsSafetyTest, ListThatIsNoRegularFileIsDamagedNotWaitedOn)
{
    for (const char* kind : {"fifo", "link"}) {
        SCOPED_TRACE(kind);
        WriteFile(BackupListBakPath(), ListFile({BlockLines({{1, u"Saved"_qs}})}));
        QFile::remove(BackupListPath());
        const QByteArray list = QFile::encodeName(BackupListPath());
        if (QByteArray(kind) == "fifo") {
            ASSERT_EQ(::mkfifo(list.constData(), 0600), 0);
        } else {
            const QString elsewhere = MakeTempDir(u"elsewhere"_qs) + u"list.ini";
            WriteFile(elsewhere, ListFile({BlockLines({{1, u"Stranger"_qs}})}));
            ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), list.constData()), 0);
        }
        const int outcome = RunInChild(
            [] {
                ScopedResponder responder;
                const bool loaded = LoadBackupList();
                // Refused, then recovered from the previous generation: nothing of the
                // stranger's list was read.
                const bool recovered = !loaded && responder.texts().contains(kRestoredText) &&
                                       responder.texts().first().startsWith(kLoadErrorText);
                return recovered ? 0 : 1;
            },
            10);
        EXPECT_EQ(outcome, 0);
    }
}

// A list without a mark and with one bad byte was read entirely as CP932: "図面" became
// "蝗ｳ髱｢", and the next save destroyed the original bytes.
TEST_F(SettingsSafetyTest, DamagedListKeepsItsJapaneseAndItsOriginal)
{
    const QByteArray clean =
        ListFile({BlockLines({{1, u"図面"_qs}, {2, u"/home/ann/図面/"_qs}, {5, u"reject"_qs}})});
    QByteArray damaged = clean.mid(3); // no mark
    damaged.replace("reject", "rej\xFF"
                              "ct");
    damaged = "\xEF\xBB" + damaged; // and a damaged one in front
    WriteFile(BackupListPath(), damaged);
    TakeSettingsNotices();

    ScopedResponder responder;
    ASSERT_TRUE(LoadBackupList());
    ASSERT_EQ(DataRecList.count(), 1);
    EXPECT_EQ(DataRecList.at(0).BackUpName, u"図面");
    EXPECT_EQ(DataRecList.at(0).TagetDir, u"/home/ann/図面/");
    ASSERT_TRUE(SaveBackupList());
    EXPECT_EQ(ReadFile(BackupListPath() + u".broken"), damaged);
    EXPECT_EQ(TakeSettingsNotices().size(), 1);
}

struct ExtremeCase
{
    int line;
    const char* value;
    int TDataRec::*field;
    int expected;
};

// Before, these reached the window and the clean-up as they were: an overflow in the age
// icon and the splitter, and a negative keeping period that made clean-up delete every
// revision folder but the newest.
TEST_F(SettingsSafetyTest, ExtremeNumbersAreKeptToTheirRange)
{
    const ExtremeCase cases[] = {
        {28, "-2147483648", &TDataRec::LastBackUp2, -1},
        {28, "2147483647", &TDataRec::LastBackUp2, -1},
        {28, "45000", &TDataRec::LastBackUp2, 45000},
        {25, "-2147483648", &TDataRec::AutodelDay, 2958465 + 693593},
        {25, "30", &TDataRec::AutodelDay, 30},
        {26, "-5", &TDataRec::SelectFileItem, 0},
        {27, "2147483647", &TDataRec::maxlistc, 1000000},
        {27, "-1", &TDataRec::maxlistc, 0},
        {48, "2147483647", &TDataRec::ColumnWidth1, kMaxStoredExtent * 3 / 2},
        {49, "-2147483648", &TDataRec::ColumnWidth2, 0},
    };
    SetDpiScale({1.5, 1.0});
    for (const ExtremeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " = " << c.value);
        ResetState();
        WriteFile(BackupListPath(),
                  ListFile({BlockLines({{c.line, QString::fromLatin1(c.value)}})}));
        ScopedResponder responder;
        ASSERT_TRUE(LoadBackupList());
        EXPECT_EQ(DataRecList.at(0).*c.field, c.expected);
    }

    WriteFile(SettingsIniPath, "[System]\nConfig1=20352\nSplitterPos=-2147483648\n"
                               "width=2147483647\nheight=2147483647\nActiveTabIndex=-9\n"
                               "[FileOpenDlg]\nSplitterPos=2147483647\nColumWidth1=-2147483648\n");
    QFile::remove(BackupListPath());
    ResetState();
    SetDpiScale({1.0, 1.0});
    ASSERT_TRUE(LoadSystemSettings());
    const TSystemSettings& s = SystemSettings;
    EXPECT_EQ(s.SplitterPos, 0);
    EXPECT_EQ(s.WindowWidth, kMaxStoredExtent);
    EXPECT_EQ(s.WindowHeight, kMaxStoredExtent);
    EXPECT_EQ(s.CurrentRecIndex, -1);
    EXPECT_EQ(s.FileOpenSplitterPos, kMaxStoredExtent);
    EXPECT_EQ(s.FileOpenColumWidth1, 0);
}

} // namespace
