// The maintenance request without its dialog: the keeping period as typed, and the count of
// what a clean-up will take, which must agree with what it then takes.

#include "engine/Maintenance.h"

#include "EngineTrees.h"
#include "JobRun.h"
#include "RecordingHost.h"
#include "common/TestSupport.h"
#include "engine/BackUpJobThread.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

// ParseKeepingDays accepts an empty text as 0 and any whole number from 0 upwards. Negatives,
// fractions and a trailing unit are rejected.
TEST(KeepingDays, WholeDaysFromZeroUpwards)
{
    struct Case
    {
        QString text;
        bool ok;
        int days;
    } cases[] = {{{}, true, 0},         {u"0"_s, true, 0},   {u"14"_s, true, 14},
                 {u"999"_s, true, 999}, {u"x"_s, false, 0},  {u"-1"_s, false, 0},
                 {u"1.5"_s, false, 0},  {u"7日"_s, false, 0}};
    for (const Case& c : cases) {
        // Starts at -5 so a successful parse visibly writes the value. The value is compared only
        // on success.
        int days = -5;
        EXPECT_EQ(ParseKeepingDays(c.text, days), c.ok) << c.text.toStdString();
        if (c.ok) {
            EXPECT_EQ(days, c.days) << c.text.toStdString();
        }
    }
}

// Each test gets a fresh revs folder. Revision puts an a.dwg inside a folder below revs and sets
// that folder's time to BaseTime minus the given days. Param builds a clean-up over revs with the
// given period.
class Plan : public ::testing::Test
{
protected:
    void SetUp() override { revs = MakeTempDir(u"revs"_s); }

    void Revision(const QString& path, int daysBefore, const QByteArray& content)
    {
        WriteFile(revs + path + u"/a.dwg", content);
        // The time is set after the write, because writing the file inside the folder changes the
        // folder's time.
        SetMTime(revs + path, BaseTime().addDays(-daysBefore));
    }

    TDeleteFolderParam Param(int days) const
    {
        TDeleteFolderParam p;
        p.dTagetDir = p.dCurrentpath = revs;
        p.dDelTime = days;
        return p;
    }

    QString revs;
};

TEST_F(Plan, CountsWhatTheCleanUpThenDeletes)
{
    Revision(u"BackUp 2024_03_30"_s, 0, "newest");
    // With a 14-day period, this folder (29 days, 5 bytes) and sub/BackUp 2023_12_01 (120 days, 10
    // bytes) are due. The 0-day and 5-day folders are kept, so 2 folders and 15 bytes.
    Revision(u"BackUp 2024_03_01"_s, 29, "12345");
    Revision(u"sub/BackUp 2024_03_30"_s, 0, "x");
    Revision(u"sub/BackUp 2023_12_01"_s, 120, "1234567890");
    Revision(u"sub/BackUp 2024_03_25"_s, 5, "kept");
    // A link inside a folder that goes counts as nothing: its target stays.
    const QString big = MakeTempDir(u"big"_s) + u"big.bin";
    WriteFile(big, QByteArray(100000, 'b'));
    ::symlink(QFile::encodeName(big).constData(),
              QFile::encodeName(revs + u"sub/BackUp 2023_12_01/link.bin").constData());
    // The time is set again because creating the link changed the folder's time.
    SetMTime(revs + u"sub/BackUp 2023_12_01", BaseTime().addDays(-120));

    const TCleanUpPlan plan = PlanCleanUp(Param(14), DataRecList.all());
    EXPECT_EQ(plan.folders, 2);
    // 15 = 5 + 10: the link's 100000-byte target is not counted.
    EXPECT_EQ(plan.bytes, 15);
    EXPECT_EQ(plan.unreadable, 0);
    ASSERT_EQ(plan.list.size(), 2);
    EXPECT_EQ(plan.list[0].path, revs + u"BackUp 2024_03_01/");
    EXPECT_EQ(plan.list[0].bytes, 5);
    // msecs is the folder time that was set, not the time its file was written.
    EXPECT_EQ(plan.list[0].msecs, BaseTime().addDays(-29).toMSecsSinceEpoch());
    EXPECT_EQ(plan.list[1].path, revs + u"sub/BackUp 2023_12_01/");
    EXPECT_EQ(plan.list[1].bytes, 10);

    RecordingHost host;
    TBackUpJobThread job(TbackUpState::stFileMante, false, false, {}, Param(14), host,
                         JobConfigWithRecords());
    // The clean-up deletes exactly the planned count, and a new plan afterwards finds nothing
    // left.
    job.CleanRevisionFolders(Param(14));
    EXPECT_EQ(job.counters().DeletedFolderCount, plan.folders);
    EXPECT_EQ(PlanCleanUp(Param(14), DataRecList.all()).folders, 0);
    EXPECT_TRUE(QFile::exists(big));
}

TEST_F(Plan, PeriodZeroCountsAllButTheNewestOfEachFolder)
{
    Revision(u"BackUp 2024_03_30"_s, 0, "a");
    Revision(u"BackUp 2024_03_29"_s, 1, "bb");
    Revision(u"deep/er/BackUp 2020_01_01"_s, 2000, "ccc");
    const TCleanUpPlan plan = PlanCleanUp(Param(0), DataRecList.all());
    // The top folder has two revisions, so the older one (2 bytes) is counted. deep/er has only
    // its newest and is kept despite being 2000 days old.
    EXPECT_EQ(plan.folders, 1);
    EXPECT_EQ(plan.bytes, 2);
}

TEST_F(Plan, AllBackUpsCountsEveryRevisionFolder)
{
    const QString other = MakeTempDir(u"other"_s);
    Revision(u"BackUp 2024_03_30"_s, 0, "a");
    Revision(u"BackUp 2024_01_01"_s, 90, "bb");
    WriteFile(other + u"BackUp 2024_03_30/a.dwg", "x");
    WriteFile(other + u"BackUp 2023_01_01/a.dwg", "yyy");
    SetMTime(other + u"BackUp 2023_01_01", BaseTime().addDays(-400));
    SetMTime(other + u"BackUp 2024_03_30", BaseTime());
    TDataRec r1, r2;
    r1.RevisionPath = revs;
    r2.RevisionPath = other;
    SetRecords({r1, r2});
    TDeleteFolderParam p = Param(14);
    p.dAlldelF = true;
    // With dAlldelF set, the folders come from each record's RevisionPath. The period still
    // applies: bb (90 days, 2 bytes) and yyy (400 days, 3 bytes) give 2 folders and 5 bytes.
    p.dCurrentpath = p.dTagetDir = u"/nowhere/"_s; // not used for all backups
    const TCleanUpPlan plan = PlanCleanUp(p, DataRecList.all());
    EXPECT_EQ(plan.folders, 2);
    EXPECT_EQ(plan.bytes, 5);
    // Cleared so the records set here do not reach later tests.
    DataRecList.clear();
}

TEST_F(Plan, FolderListGivesDateSizeAndTotal)
{
    const QDateTime day(QDate(2024, 1, 5), QTime(9, 30));
    // bytes is 2148, which shows as 2.1 KB (2148 / 1024 ≈ 2.10).
    TCleanUpPlan plan{.folders = 2, .bytes = 2048 + 100};
    // Written later than its day: judged by the end of that day, listed under the day itself.
    const QDateTime endOfDay(QDate(2023, 10, 16), QTime(0, 0));
    // The third entry sits at midnight starting 2023-10-16, yet it is listed as 2023/10/15 with no
    // time. 2048 bytes shows as 2.0 KB, and 100 stays in bytes.
    plan.list = {{u"/r/BackUp 2024_01_05/"_s, day.toMSecsSinceEpoch(), 2048},
                 {u"/r/sub/BackUp 2023_12_24/"_s, day.addDays(-12).toMSecsSinceEpoch(), 100},
                 {u"/r/BackUp 2023_10_15_1/"_s, endOfDay.toMSecsSinceEpoch(), 0}};
    EXPECT_EQ(MaintenanceFolderList(plan).split(u'\n'),
              QStringList({u"2024/01/05 09:30      2.0 KB  /r/BackUp 2024_01_05/"_s,
                           u"2023/12/24 09:30    100 ﾊﾞｲﾄ  /r/sub/BackUp 2023_12_24/"_s,
                           u"2023/10/15            0 ﾊﾞｲﾄ  /r/BackUp 2023_10_15_1/"_s,
                           u"合計: 2個のﾌｫﾙﾀﾞ  2.1 KB"_s}));
}

TEST_F(Plan, QuestionNamesCountSizeAndAForeignFolder)
{
    TDataRec r;
    r.RevisionPath = revs;
    SetRecords({r});
    // 3 * 1024 * 1024 / 2 bytes is shown as 1.5 MB.
    const TCleanUpPlan plan{.folders = 3, .bytes = 3 * 1024 * 1024 / 2};
    const QString inside = MaintenanceConfirmText(plan, revs + u"sub/"_s, false, DataRecList.all());
    EXPECT_EQ(inside, u"3個のﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞ (1.5 MB) を完全に削除します。\rよろしいですか？"_s);
    // /home/ lies under no record's RevisionPath, so the question is prefixed with a warning
    // naming it.
    const QString foreign = MaintenanceConfirmText(plan, u"/home/"_s, false, DataRecList.all());
    EXPECT_TRUE(foreign.startsWith(u"/home/\rはどのﾊﾞｯｸｱｯﾌﾟのﾘﾋﾞｼﾞｮﾝﾌｫﾙﾀﾞでもありません。"_s));
    EXPECT_TRUE(foreign.endsWith(inside));
    // With the fourth argument true, the same foreign folder gets the plain question without the
    // warning.
    EXPECT_EQ(MaintenanceConfirmText(plan, u"/home/"_s, true, DataRecList.all()), inside);
    DataRecList.clear();
}

} // namespace
} // namespace velv::test
