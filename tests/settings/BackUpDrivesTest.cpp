// "Velv_drives.ini": the plug-in settings of each backup and the drives it has been on, each
// with its own last good run; names that follow a renamed backup; a notice once a day.

#include "settings/BackUpDrives.h"

#include "common/TestSupport.h"
#include "platform/StandardFolders.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

class BackUpDrivesTest : public ::testing::Test
{
protected:
    // Points the global SettingsDir at a fresh temporary folder, so each test starts without
    // Velv_drives.ini.
    void SetUp() override { SettingsDir = MakeTempDir(u"settings"_s); }
};

TEST_F(BackUpDrivesTest, NothingKnownReadsAsOff)
{
    const TBackUpDrives none = ReadBackUpDrives(u"A"_s);
    EXPECT_FALSE(none.Known);
    EXPECT_EQ(none.Run, DriveRun::Off);
    EXPECT_FALSE(none.EjectAfterRun);
    EXPECT_TRUE(none.Drives.isEmpty());
    // Reading an unknown backup returns defaults with Known false and does not create the file.
    EXPECT_FALSE(QFile::exists(BackUpDrivesPath()));
}

TEST_F(BackUpDrivesTest, WrittenAndReadBackPerBackUp)
{
    const QDateTime when = QDateTime(QDate(2026, 12, 1), QTime(10, 30));
    TBackUpDrives a;
    a.Run = DriveRun::Always;
    a.EjectAfterRun = true;
    a.Drives = {{u"1111-AAAA"_s, u"BACKUP"_s, u"ﾃﾞｨｽｸA"_s, when},
                {u"2222-BBBB"_s, u"BACKUP"_s, {}, {}}};
    ASSERT_TRUE(WriteBackUpDrives(u"A"_s, a));
    TBackUpDrives b;
    b.Run = DriveRun::WhenDue;
    // A name with spaces and "=" must stay a separate backup. The reads below keep A's drives and
    // B's Run apart.
    ASSERT_TRUE(WriteBackUpDrives(u"B = two"_s, b));

    TBackUpDrives readA = ReadBackUpDrives(u"A"_s);
    EXPECT_TRUE(readA.Known);
    EXPECT_EQ(readA.Run, DriveRun::Always);
    EXPECT_TRUE(readA.EjectAfterRun);
    ASSERT_EQ(readA.Drives.size(), 2);
    EXPECT_EQ(readA.Drives[0].Name, u"ﾃﾞｨｽｸA");
    EXPECT_EQ(readA.Drives[0].LastSuccess, when);
    EXPECT_EQ(readA.Drives[1].ShownName(), u"BACKUP");
    EXPECT_FALSE(readA.Drives[1].LastSuccess.isValid());
    EXPECT_EQ(ReadBackUpDrives(u"B = two"_s).Run, DriveRun::WhenDue);
    EXPECT_TRUE(ReadBackUpDrives(u"B = two"_s).Drives.isEmpty());
}

TEST_F(BackUpDrivesTest, EachDriveKeepsItsOwnLastRun)
{
    const QDateTime first(QDate(2026, 11, 1), QTime(9, 0));
    const QDateTime second(QDate(2026, 11, 15), QTime(9, 0));
    ASSERT_TRUE(NoteDriveSuccess(u"A"_s, u"1111-AAAA"_s, u"A_DISK"_s, first));
    ASSERT_TRUE(NoteDriveSuccess(u"A"_s, u"2222-BBBB"_s, u"B_DISK"_s, second));
    // AddRotationDrive records a drive without a last success.
    ASSERT_TRUE(AddRotationDrive(u"A"_s, u"3333-CCCC"_s, {}));
    const TBackUpDrives a = ReadBackUpDrives(u"A"_s);
    ASSERT_EQ(a.Drives.size(), 3);
    // The lower-case uuid still finds "1111-AAAA", so FindDrive compares uuids without regard to
    // case.
    EXPECT_EQ(FindDrive(a, u"1111-aaaa"_s)->LastSuccess, first);
    EXPECT_EQ(FindDrive(a, u"2222-BBBB"_s)->LastSuccess, second);
    EXPECT_FALSE(FindDrive(a, u"3333-CCCC"_s)->LastSuccess.isValid());
    EXPECT_EQ(FindDrive(a, u"3333-CCCC"_s)->ShownName(), u"3333-CCCC");
    // A drive noted without a run keeps the run it had.
    ASSERT_TRUE(AddRotationDrive(u"A"_s, u"1111-AAAA"_s, u"A_DISK"_s));
    // Calling AddRotationDrive on a drive that already has a last success keeps that time.
    EXPECT_EQ(FindDrive(ReadBackUpDrives(u"A"_s), u"1111-AAAA"_s)->LastSuccess, first);
    EXPECT_EQ(a.Run, DriveRun::Off); // noting drives turns nothing on
}

TEST_F(BackUpDrivesTest, FollowsARenamedBackUp)
{
    ASSERT_TRUE(NoteDriveSuccess(u"A"_s, u"1111-AAAA"_s, {}));
    // The whole record moves: the old name reads as unknown and the new one has the drive.
    ASSERT_TRUE(RenameBackUpDrives(u"A"_s, u"A2"_s));
    EXPECT_FALSE(ReadBackUpDrives(u"A"_s).Known);
    EXPECT_EQ(ReadBackUpDrives(u"A2"_s).Drives.size(), 1);
}

TEST_F(BackUpDrivesTest, PlugInNoticeOnceADay)
{
    const QDate today(2026, 12, 14);
    // Only the first claim for a backup on a given day returns true. Another backup, or the next
    // day, claims afresh.
    EXPECT_TRUE(ClaimPlugInNotice(u"A"_s, today));
    EXPECT_FALSE(ClaimPlugInNotice(u"A"_s, today));
    EXPECT_TRUE(ClaimPlugInNotice(u"B"_s, today));
    EXPECT_TRUE(ClaimPlugInNotice(u"A"_s, today.addDays(1)));
}

TEST_F(BackUpDrivesTest, AValueWithALineBreakStaysOneLine)
{
    // The name holds line breaks and text shaped like a new section. Reading back one drive and no
    // backup "X" shows that writing keeps the value on one line.
    ASSERT_TRUE(NoteDriveSuccess(u"A"_s, u"1111-AAAA"_s, u"BAD\n[BackUp1]\nName=X"_s));
    const TBackUpDrives a = ReadBackUpDrives(u"A"_s);
    ASSERT_EQ(a.Drives.size(), 1);
    EXPECT_FALSE(ReadBackUpDrives(u"X"_s).Known);
}

} // namespace
