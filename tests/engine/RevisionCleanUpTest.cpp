// Clean-up of revision folders on real trees: the keeping period counted from the newest
// revision folder of each folder, renamed revision folders, the records of the file times,
// and where deleted folders go.

#include "EngineTrees.h"
#include "RecordingHost.h"
#include "common/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

class CleanUp : public ::testing::Test
{
protected:
    void SetUp() override { revs = MakeTempDir(QStringLiteral("revs")); }

    // A revision folder `daysBefore` days older than the newest time, holding one file.
    void Revision(const QString& folder, const QString& name, int daysBefore)
    {
        const QString path = revs + folder + name;
        WriteFile(path + u"/a.dwg", "x");
        SetMTime(path, BaseTime().addDays(-daysBefore));
    }

    void Clean(int days, bool recycle = false)
    {
        TDeleteFolderParam p;
        p.dTagetDir = p.dCurrentpath = revs;
        p.dDelTime = days;
        TJobConfig config;
        config.RecycleChk = recycle;
        TBackUpJobThread job(TbackUpState::stBackUP, false, false, {}, p, host, config);
        job.CleanRevisionFolders(p);
        errors = job.counters().ErrorCount;
        deletedFolders = job.counters().DeletedFolderCount;
        deletedFiles = job.counters().DeletedFileCount;
    }

    QString revs;
    RecordingHost host;
    int errors = 0, deletedFolders = 0, deletedFiles = 0;
};

TEST_F(CleanUp, KeepsWhatIsWithinThePeriodOfTheNewestRevisionFolder)
{
    Revision({}, u"BackUp 2024_03_30"_s, 0);
    Revision({}, u"BackUp 2024_03_29"_s, 1);
    Revision({}, u"BackUp 2024_03_25"_s, 5);
    Revision({}, u"BackUp 2024_03_10"_s, 20);
    Revision({}, u"BackUp 2024_02_29_1"_s, 30);
    WriteFile(revs + u"BackUpData.dat", "a.dwg\r\n1\r\n");
    Clean(14);
    EXPECT_EQ(EntryNames(revs), QStringList({u"BackUp 2024_03_25"_s, u"BackUp 2024_03_29"_s,
                                             u"BackUp 2024_03_30"_s, u"BackUpData.dat"_s}));
    EXPECT_EQ(deletedFolders, 2);
    EXPECT_EQ(deletedFiles, 2);
    EXPECT_EQ(errors, 0);
    const TStatusLine* line = host.Find(u"   [削除] " + revs + u"BackUp 2024_03_10/");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Level, Vis::File);
    EXPECT_TRUE(host.Has(u"   [削除] " + revs + u"BackUp 2024_03_10/ <OK>"));
    EXPECT_FALSE(host.Has(u"   " + revs + u" に削除するﾌｫﾙﾀﾞはありませんでした。"));
}

TEST_F(CleanUp, TheNewestStaysHoweverOldUnlessThePeriodIsZero)
{
    Revision(u"only/"_s, u"BackUp 2001_01_01"_s, 9000);
    WriteFile(revs + u"only/BackUpData.dat", "x");
    Clean(1);
    EXPECT_EQ(EntryNames(revs + u"only"),
              QStringList({u"BackUp 2001_01_01"_s, u"BackUpData.dat"_s}));
    EXPECT_TRUE(host.Has(u"   " + revs + u"only/ に削除するﾌｫﾙﾀﾞはありませんでした。"));

    host = {};
    Clean(0);
    EXPECT_TRUE(EntryNames(revs + u"only").isEmpty());
}

// A clean-up killed half-way through an old folder leaves it with the time of the kill.
TEST_F(CleanUp, HalfDeletedOldFolderDoesNotPassForTheNewest)
{
    Revision({}, u"BackUp 2024_03_05"_s, 0);
    Revision({}, u"BackUp 2024_02_28"_s, 6);
    Revision({}, u"BackUp 2024_01_01"_s, 64);
    SetMTime(revs + u"BackUp 2024_01_01", QDateTime::currentDateTime());
    Clean(14);
    EXPECT_EQ(EntryNames(revs), QStringList({u"BackUp 2024_02_28"_s, u"BackUp 2024_03_05"_s}));
    EXPECT_EQ(deletedFolders, 1);
}

TEST_F(CleanUp, PeriodZeroEmptiesTheTreeOfRevisionFoldersAndRecords)
{
    Revision({}, u"BackUp 2024_03_30"_s, 0);
    Revision(u"sub/"_s, u"BackUp 2024_03_30"_s, 0);
    Revision(u"sub/"_s, u"BackUp 2024_03_30_1"_s, 0);
    WriteFile(revs + u"BackUpData.dat", "x");
    WriteFile(revs + u"sub/BackUpData.dat", "x");
    WriteFile(revs + u"sub/keep.txt", "x");
    Clean(0);
    EXPECT_EQ(EntryNames(revs), QStringList({u"sub"_s}));
    EXPECT_EQ(EntryNames(revs + u"sub"), QStringList({u"keep.txt"_s}));
    EXPECT_EQ(deletedFolders, 3);
}

TEST_F(CleanUp, RenamedRevisionFolderStaysAndIsCleanedInside)
{
    Revision({}, u"BackUp 2024_03_05 old"_s, 400);
    Revision(u"BackUp 2024_03_05 old/"_s, u"BackUp 2023_01_01"_s, 100);
    Revision(u"BackUp 2024_03_05 old/"_s, u"BackUp 2023_03_01"_s, 30);
    Revision({}, u"BackUp 2024_03_30"_s, 0);
    Clean(14);
    EXPECT_EQ(EntryNames(revs), QStringList({u"BackUp 2024_03_05 old"_s, u"BackUp 2024_03_30"_s}));
    EXPECT_EQ(EntryNames(revs + u"BackUp 2024_03_05 old"),
              QStringList({u"BackUp 2023_03_01"_s, u"a.dwg"_s}));
}

TEST_F(CleanUp, FolderWithoutRevisionFoldersLosesItsRecord)
{
    WriteFile(revs + u"plain/BackUpData.dat", "x");
    WriteFile(revs + u"plain/work.dwg", "x");
    Revision({}, u"BackUp 2024_03_30"_s, 0);
    WriteFile(revs + u"BackUpData.dat", "x");
    Clean(14);
    EXPECT_EQ(EntryNames(revs + u"plain"), QStringList({u"work.dwg"_s}));
    EXPECT_TRUE(QFileInfo::exists(revs + u"BackUpData.dat"));
}

TEST_F(CleanUp, RecycleSendsWholeFoldersToTheTrash)
{
    const QString trash = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + u"/Trash/";
    QDir().mkpath(trash);
    Revision({}, u"BackUp 2024_03_30"_s, 0);
    Revision({}, u"BackUp 2024_01_01"_s, 90);
    Clean(14, true);
    EXPECT_EQ(EntryNames(revs), QStringList({u"BackUp 2024_03_30"_s}));
    EXPECT_EQ(EntryNames(trash + u"files"), QStringList({u"BackUp 2024_01_01"_s}));
    EXPECT_TRUE(QFileInfo::exists(trash + u"files/BackUp 2024_01_01/a.dwg"));
    EXPECT_EQ(deletedFolders, 1);
    EXPECT_EQ(deletedFiles, 0);
}

TEST_F(CleanUp, MaintenanceJobDeletesForGoodWhateverTheTrashSetting)
{
    const QString trash = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + u"/Trash/";
    QDir().mkpath(trash);
    Revision({}, u"BackUp 2024_03_30"_s, 0);
    Revision({}, u"BackUp 2024_01_01"_s, 90);
    JobRun run;
    run.state = TbackUpState::stFileMante;
    run.config.RecycleChk = true;
    run.clean.dTagetDir = run.clean.dCurrentpath = revs;
    run.clean.dDelTime = 14;
    const JobResult result = RunThreadJob(host, run);
    EXPECT_EQ(EntryNames(revs), QStringList({u"BackUp 2024_03_30"_s}));
    EXPECT_FALSE(QFileInfo::exists(trash + u"files/BackUp 2024_01_01"));
    EXPECT_EQ(result.deletedFolders, 1);
    EXPECT_EQ(result.deletedFiles, 1);
}

TEST_F(CleanUp, UndeletableFolderIsReported)
{
    if (!MountTmpfs(revs + u"ro", u"size=1m"_s))
        GTEST_SKIP() << "a folder that cannot be deleted needs a read-only mount, which needs root";
    Revision(u"ro/"_s, u"BackUp 2024_03_30"_s, 0);
    Revision(u"ro/"_s, u"BackUp 2024_01_01"_s, 90);
    QProcess::execute(u"mount"_s, {u"-o"_s, u"remount,ro"_s, revs + u"ro"});
    Clean(14);
    Unmount(revs + u"ro");
    const QString folder = revs + u"ro/BackUp 2024_01_01/";
    EXPECT_TRUE(host.Has(u"   [削除] " + folder + u" <NG>"));
    EXPECT_TRUE(host.Has(u"Error:" + folder + u" を削除できませんでした(012)"));
    EXPECT_TRUE(host.Has(u"   " + revs + u"ro/ に削除するﾌｫﾙﾀﾞはありませんでした。"));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(deletedFolders, 0);
}

} // namespace
} // namespace velv::test
