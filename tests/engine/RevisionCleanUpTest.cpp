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
#include <unistd.h>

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
        config.Records = DataRecList.all();
        config.RecycleChk = recycle;
        TBackUpJobThread job(TbackUpState::stBackUP, false, false, {}, p, host, config);
        job.CleanRevisionFolders(p);
        jobLog = job.JobLogList();
        errors = job.counters().ErrorCount;
        deletedFolders = job.counters().DeletedFolderCount;
        deletedFiles = job.counters().DeletedFileCount;
    }

    QString revs;
    RecordingHost host;
    QStringList jobLog;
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

// No period takes a folder's last copy: a period of 0 keeps the newest one too, and the
// record of the file times that belongs to it.
TEST_F(CleanUp, TheNewestStaysHoweverOldWhateverThePeriod)
{
    Revision(u"only/"_s, u"BackUp 2001_01_01"_s, 9000);
    WriteFile(revs + u"only/BackUpData.dat", "x");
    for (const int days : {1, 0}) {
        host = {};
        Clean(days);
        EXPECT_EQ(EntryNames(revs + u"only"),
                  QStringList({u"BackUp 2001_01_01"_s, u"BackUpData.dat"_s}))
            << "period " << days;
        EXPECT_TRUE(host.Has(u"   " + revs + u" に削除するﾌｫﾙﾀﾞはありませんでした。"));
        EXPECT_FALSE(host.Has(u"   " + revs + u"only/ に削除するﾌｫﾙﾀﾞはありませんでした。"));
    }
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

// The job log names each folder that went; folders that kept all their revisions add no
// line, and only a clean-up that took nothing at all says so once.
TEST_F(CleanUp, JobLogListsTheDeletedFoldersOnly)
{
    Revision({}, u"BackUp 2024_03_30"_s, 0);
    Revision({}, u"BackUp 2024_01_01"_s, 90);
    for (const char16_t* folder : {u"a/", u"b/", u"c/d/"})
        Revision(QString::fromUtf16(folder), u"BackUp 2024_03_30"_s, 0);
    Revision(u"c/d/"_s, u"BackUp 2023_01_01"_s, 400);
    Clean(14);
    jobLog.sort(); // the walk takes sub-folders first
    EXPECT_EQ(jobLog, QStringList({u"   [削除] "_s + revs + u"BackUp 2024_01_01/",
                                   u"   [削除] "_s + revs + u"c/d/BackUp 2023_01_01/"}));
    for (const TStatusLine& line : host.lines)
        EXPECT_FALSE(line.Text.contains(u"削除するﾌｫﾙﾀﾞはありませんでした"))
            << line.Text.toStdString();
}

TEST_F(CleanUp, PeriodZeroKeepsOnlyTheNewestOfEachFolder)
{
    Revision({}, u"BackUp 2024_03_30"_s, 0);
    Revision(u"sub/"_s, u"BackUp 2024_03_30"_s, 0);
    Revision(u"sub/"_s, u"BackUp 2024_03_29"_s, 1);
    Revision(u"sub/"_s, u"BackUp 2024_03_29_1"_s, 0);
    SetMTime(revs + u"sub/BackUp 2024_03_29_1", BaseTime().addSecs(-1));
    WriteFile(revs + u"BackUpData.dat", "x");
    WriteFile(revs + u"sub/BackUpData.dat", "x");
    WriteFile(revs + u"sub/keep.txt", "x");
    Clean(0);
    EXPECT_EQ(EntryNames(revs),
              QStringList({u"BackUp 2024_03_30"_s, u"BackUpData.dat"_s, u"sub"_s}));
    EXPECT_EQ(EntryNames(revs + u"sub"),
              QStringList({u"BackUp 2024_03_30"_s, u"BackUpData.dat"_s, u"keep.txt"_s}));
    EXPECT_EQ(deletedFolders, 2);
}

// A link inside a revision folder goes as a link: what it points to stays, also when it
// points to a folder. A link at the level of the revision folders is no revision folder.
TEST_F(CleanUp, LinksAreRemovedAsLinksNeverFollowed)
{
    const QString outside = MakeTempDir(u"outside"_s);
    WriteFile(outside + u"dir/precious.dwg", "p");
    WriteFile(outside + u"file.dwg", "f");
    Revision({}, u"BackUp 2024_03_30"_s, 0);
    const auto oldRevisionWithLinks = [&] {
        const QByteArray old = QFile::encodeName(revs + u"BackUp 2024_01_01/");
        QDir().mkpath(revs + u"BackUp 2024_01_01");
        ::symlink(QFile::encodeName(outside + u"dir").constData(),
                  QByteArray(old + "dirlink").constData());
        ::symlink(QFile::encodeName(outside + u"file.dwg").constData(),
                  QByteArray(old + "filelink").constData());
        SetMTime(revs + u"BackUp 2024_01_01", BaseTime().addDays(-90));
    };
    ASSERT_EQ(::symlink(QFile::encodeName(outside + u"dir").constData(),
                        QFile::encodeName(revs + u"BackUp 2023_01_01").constData()),
              0);
    for (const bool recycle : {false, true}) {
        if (recycle) QDir().mkpath(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")));
        oldRevisionWithLinks();
        Clean(14, recycle);
        EXPECT_EQ(EntryNames(revs), QStringList({u"BackUp 2023_01_01"_s, u"BackUp 2024_03_30"_s}));
        EXPECT_EQ(ReadFile(outside + u"dir/precious.dwg"), "p");
        EXPECT_EQ(ReadFile(outside + u"file.dwg"), "f");
        EXPECT_EQ(errors, 0);
    }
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
    // An earlier test of this process may have trashed a folder of the same name.
    QDir(trash).removeRecursively();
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
    // An earlier test of this process may have trashed a folder of the same name.
    QDir(trash).removeRecursively();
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
    EXPECT_TRUE(host.Has(u"   " + revs + u" に削除するﾌｫﾙﾀﾞはありませんでした。"));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(deletedFolders, 0);
}

// The first run of a backup with clean-up on comes before its revision folder exists: there
// is nothing to clean yet, which is no error (it was "にアクセスできません", and exit 1).
TEST(CleanUpFirstRun, ARevisionFolderNotYetMadeIsNoError)
{
    const QString root = MakeTempDir(u"firstRun"_s);
    const QString target = root + u"target/";
    WriteFile(target + u"a.dwg", "x", BaseTime());
    TDataRec r = RevisionRecord(target, root + u"revs/");
    r.AutodelF = true;
    PutRecords({r});

    RecordingHost host;
    const JobResult result = RunThreadJob(host);
    const QStringList lines = host.Transcript(root);
    EXPECT_EQ(result.errors, 0) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(u"Error:"_s).isEmpty()) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(root + u"revs/" + TodaysRevisionName() + u"/a.dwg"));
}

} // namespace
} // namespace velv::test
