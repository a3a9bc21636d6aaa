// The job thread's status channel, its checks and folder creation, and whole jobs run on
// their own thread through a recording host.

#include "EngineTrees.h"
#include "RecordingHost.h"
#include "common/TestSupport.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

// Builds a plain backup job over the current DataRecList with no sync or clean-up parameters. The
// caller's config keeps its other settings, but its Records are replaced.
TBackUpJobThread MakeJob(RecordingHost& host, TJobConfig config = {})
{
    config.Records = DataRecList.all();
    return TBackUpJobThread(TbackUpState::stBackUP, false, false, {}, {}, host, config);
}

TEST(StatusChannel, LinesCarryTheirVisibilityAndGoToTheLogWhenAsked)
{
    RecordingHost host;
    TJobConfig config;
    config.Records = DataRecList.all();
    config.Print.printlev1 = false;
    config.Print.printlev3 = false;
    TBackUpJobThread job(TbackUpState::stBackUP, false, false, {}, {}, host, config);
    job.PostStatusLine(u"always"_s, Vis::Always, true);
    job.PostStatusLine(u"status"_s, Vis::Status, false);
    job.PostStatusLine(u"file"_s, Vis::File, false);
    job.AppendStatusLine(u" <OK>"_s, Vis::File);
    job.PostStatusLine(u"warning"_s, Vis::Warning, true);
    job.PostStatusLineIf(false, u"error but not now"_s, Vis::Error, false);
    job.PostStatusLine(u"created"_s, Vis::StatusOrFile, false);
    job.DirectStatusLine(u"direct"_s, Vis::Error);

    EXPECT_EQ(host.View(), QStringList({u"always"_s, u"status"_s, u"file <OK>"_s, u"warning"_s,
                                        u"error but not now"_s, u"created"_s, u"direct"_s}));
    // host.lines has eight entries against seven in View: the appended " <OK>" is an entry of its
    // own, which View joins to "file".
    QList<bool> shown;
    for (const TStatusLine& l : host.lines)
        shown << l.Shown;
    // In this print configuration the Status and StatusOrFile lines are hidden, and
    // PostStatusLineIf with false still posts its line, only hidden. The other levels are shown.
    EXPECT_EQ(shown, QList<bool>({true, false, true, true, false, false, true, true}));
    EXPECT_EQ(host.lines[7].Kind, LineKind::Direct);
    // Only the lines posted with the log flag set reach the job log, plus the direct line.
    EXPECT_EQ(job.JobLogList(), QStringList({u"always"_s, u"warning"_s, u"direct"_s}));
}

TEST(StatusChannel, CopyErrorReportGoesThroughTheDirectOutput)
{
    RecordingHost host;
    TBackUpJobThread job = MakeJob(host);
    // The return value differs by code (2 for 28, 1 for 5). The message text is the same for both,
    // with the code appended, and each reaches the job log.
    EXPECT_EQ(job.ReportCopyError(28), 2);
    EXPECT_EQ(job.ReportCopyError(5), 1);
    EXPECT_EQ(job.JobLogList(),
              QStringList({u"Error:ｺﾋﾟｰ先の容量がいっぱいか、書込できません。(code:28)"_s,
                           u"Error:ｺﾋﾟｰ先の容量がいっぱいか、書込できません。(code:5)"_s}));
}

TEST(JobChecks, TargetAndMirrorPaths)
{
    const QString root = MakeTempDir(u"checks"_s);
    // The target folder is never created, so the first record's target check fails.
    TDataRec r = RevisionRecord(root + u"missing/", root + u"revs/");
    r.BackUpName = u"図面"_s;
    r.MirrorPath = root + u"mirror/new/";
    TDataRec blocked = r;
    blocked.TagetDir = root;
    blocked.MirrorPath = root + u"file/mirror/";
    // A plain file named file makes the second record's mirror path impossible to create.
    WriteFile(root + u"file", "x");
    PutRecords({r, blocked});

    RecordingHost host;
    TBackUpJobThread job = MakeJob(host);
    EXPECT_FALSE(job.CheckTargetPath(0));
    EXPECT_TRUE(job.CheckTargetPath(1));
    // The missing mirror folder is made, including its parent new/, and passes its write check.
    EXPECT_TRUE(job.CheckMirrorPath(0));
    EXPECT_TRUE(QFileInfo(r.MirrorPath).isDir());
    EXPECT_EQ(EntryNames(r.MirrorPath), QStringList()); // the write test leaves nothing
    EXPECT_FALSE(job.CheckMirrorPath(1));

    // Both lines name the folder and reach the job log: the log is all that an unattended
    // run leaves of a backup that did not run.
    const QString missing = u"Error:図面の対象ﾌｫﾙﾀﾞが見つかりません(022) "_s + r.TagetDir;
    const QString mirror = u"Error:図面\r\nのﾐﾗｰﾊﾟｽが見つからないか、書き込みができません(009) "_s +
                           blocked.MirrorPath;
    EXPECT_EQ(host.View(), QStringList({missing, mirror}));
    EXPECT_EQ(host.lines[0].Level, Vis::Error);
    EXPECT_TRUE(host.lines[0].Logged);
    EXPECT_TRUE(host.lines[1].Logged);
    EXPECT_EQ(job.JobLogList(), QStringList({missing, mirror}));
    // UnusableFolderLines gathers the same two lines, one per failed check. ErrorCount counts each
    // of them.
    EXPECT_EQ(job.UnusableFolderLines(), QStringList({missing, mirror}));
    EXPECT_EQ(job.counters().ErrorCount, 2);
}

TEST(JobChecks, SyncPathsPostOneLineForTheLastFailure)
{
    const QString root = MakeTempDir(u"sync"_s);
    WriteFile(root + u"file", "x");
    struct Case
    {
        QString p1, p2;
        bool ok;
        QString line;
        int errors;
    };
    // Each case gives the two paths, the expected result, the single expected line (empty for
    // none) and the expected error count.
    const QList<Case> cases = {
        {root, root + u"made/"_s, true, {}, 0},
        {root + u"gone/"_s, root + u"made2/"_s, false,
         u"Error:"_s + root + u"gone/が見つかりません(020)", 1},
        {root + u"gone/"_s, root + u"file/x/"_s, false,
         u"Error:"_s + root + u"file/x/が見つからないか、書き込みができません(021)", 2},
        {{}, root, false, {}, 0},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        TBackUpJobThread job = MakeJob(host);
        // A fresh job per case, so lines and error counts do not carry over from one case to the
        // next.
        EXPECT_EQ(job.CheckSyncPaths(c.p1, c.p2), c.ok) << c.p1.toStdString();
        const QStringList lines = c.line.isEmpty() ? QStringList() : QStringList({c.line});
        EXPECT_EQ(host.View(), lines);
        EXPECT_EQ(job.UnusableFolderLines(), lines);
        // In the third case both paths fail: the count is 2, yet only the line for the second path
        // is posted. An empty first path fails with no line and no error.
        EXPECT_EQ(job.counters().ErrorCount, c.errors) << c.p1.toStdString();
    }
    EXPECT_TRUE(QFileInfo(root + u"made").isDir());
    // made2 is created even though its partner gone/ was missing, so the second path is handled
    // after the first one fails.
    EXPECT_TRUE(QFileInfo(root + u"made2").isDir());
}

TEST(JobChecks, HeldRootIsCreatedWithParentsOrReports006)
{
    const QString root = MakeTempDir(u"ensure"_s);
    WriteFile(root + u"file", "x");
    RecordingHost host;
    TBackUpJobThread job = MakeJob(host);
    // An existing folder is returned without any line.
    EXPECT_NE(job.HeldRoot(root), nullptr);
    // Missing parents are created in one go and reported once, as a StatusOrFile line indented by
    // three spaces.
    EXPECT_NE(job.HeldRoot(root + u"a/b/"), nullptr);
    // A path running through a plain file cannot be created: null, and an error 006 line naming
    // the path.
    EXPECT_EQ(job.HeldRoot(root + u"file/c/"), nullptr);
    // An empty path also gives null and an 006 error, with no path in its line. The two failures
    // make ErrorCount 2.
    EXPECT_EQ(job.HeldRoot({}), nullptr);
    EXPECT_EQ(host.View(), QStringList({u"   "_s + root + u"a/b/ ﾌｫﾙﾀﾞを作成しました。",
                                        u"Error:"_s + root + u"file/c/ ﾌｫﾙﾀﾞが作成できません(006)",
                                        u"Error: ﾌｫﾙﾀﾞが作成できません(006)"_s}));
    EXPECT_EQ(host.lines[0].Level, Vis::StatusOrFile);
    EXPECT_TRUE(host.lines[1].Logged);
    EXPECT_EQ(job.counters().ErrorCount, 2);
}

TEST(JobHeader, NamesTheJobAllModeAndTheTime)
{
    const QDateTime at(QDate(2024, 3, 5), QTime(9, 7), Qt::LocalTime);
    // The weekday name comes from the running locale, so it is built with QLocale rather than
    // written out. dayName(2) is Tuesday, and 2024-03-05 is a Tuesday. Hours are zero-padded.
    const QString when = u"2024年3月5日 "_s + QLocale().dayName(2) + u" 09:07";
    // With the third argument true, the label gets an "all" prefix. The fourth argument, true
    // unless given, adds the Esc hint.
    EXPECT_EQ(JobHeaderLine(u"ｺﾋﾟｰ"_s, true, at),
              u"------------ すべてのｺﾋﾟｰ開始 (中止:Esc)------------\r\n"_s + when);
    EXPECT_EQ(JobHeaderLine(u"ｽｹｼﾞｭｰﾙされたﾀｽｸの"_s, false, at),
              u"------------ ｽｹｼﾞｭｰﾙされたﾀｽｸの開始 (中止:Esc)------------\r\n"_s + when);
    EXPECT_EQ(JobHeaderLine(u"ｽｹｼﾞｭｰﾙされたﾀｽｸの"_s, false, at, false),
              u"------------ ｽｹｼﾞｭｰﾙされたﾀｽｸの開始------------\r\n"_s + when);
}

// One small revision job from start to finish, every line with its visibility.
TEST(WholeJob, SmallRevisionJobPostsTheExpectedLines)
{
    const QString root = MakeTempDir(u"job"_s);
    const QString target = root + u"target/";
    // The file is written with BaseTime as its time.
    WriteFile(target + u"図面/a.dwg", "x", BaseTime());
    QDir().mkpath(root + u"revs");
    TDataRec r = RevisionRecord(target, root + u"revs/");
    r.AutodelF = true;
    r.UpdateListF = true;
    PutRecords({r});

    RecordingHost host;
    JobRun run;
    // printlev2 is off, so the fixture records the transcript under that print setting.
    run.config.Print.printlev2 = false;
    const JobResult result = RunThreadJob(host, run);

    QStringList expected;
    ASSERT_EQ(
        ReadTextLines(QStringLiteral(VELV_FIXTURES "/engine/small_revision_job.txt"), expected),
        ReadResult::Ok);
    // On a mismatch the whole transcript is printed, which makes it easy to compare with the
    // fixture file.
    EXPECT_EQ(host.Transcript(root), expected) << host.Transcript(root).join(u'\n').toStdString();
    EXPECT_EQ(result.errors, 0);
    EXPECT_EQ(result.copied, 1);
    // The job log keeps only the backup's start line and the per-folder revision copy line.
    EXPECT_EQ(result.log, QStringList({target + u" のﾊﾞｯｸｱｯﾌﾟをしています...",
                                       target + u"図面/ のﾘﾋﾞｼﾞｮﾝｺﾋﾟｰを実行しています... "}));
    EXPECT_EQ(host.progressSteps, 4);
    EXPECT_EQ(host.cleared, QStringList({u"0:false"_s}));
    EXPECT_EQ(host.added, QStringList({u"0:図面/a.dwg"_s}));
    // A completed run writes the record's LastBackUp.
    EXPECT_FALSE(GetDataRec(0).LastBackUp.isEmpty());
}

TEST(WholeJob, StopsHalfWayAndLeavesTheRestForTheNextRun)
{
    const QString root = MakeTempDir(u"stop"_s);
    const QString target = root + u"target/";
    for (const QString& f : {u"one"_s, u"two"_s, u"three"_s})
        WriteFile(target + f + u"/a.dwg", "x", BaseTime());
    PutRecords({RevisionRecord(target, root + u"revs/"), RevisionRecord(target, root + u"r2/")});

    RecordingHost host;
    int folders = 0;
    host.onLine = [&](const TStatusLine& line) {
        // The stop is requested as the second folder's revision copy starts.
        if (line.Text.contains(u"のﾘﾋﾞｼﾞｮﾝｺﾋﾟｰを実行しています") && ++folders == 2)
            host.RequestStop();
    };
    JobRun run;
    run.state = TbackUpState::stAllBackUP;
    run.all = true;
    const JobResult result = RunThreadJob(host, run);
    // Three folders each hold a file, yet copied ends at 2.
    EXPECT_EQ(result.copied, 2);
    // No posted line names BackUpData.
    EXPECT_EQ(host.CountContaining(u"BackUpData"_s), 0);
    int records = 0;
    for (const QString& f : {u"one"_s, u"two"_s, u"three"_s})
        records += QFileInfo::exists(target + f + u"/BackUpData.dat") ? 1 : 0;
    EXPECT_EQ(records, 1);                         // the folder copied before the stop
    EXPECT_FALSE(QFileInfo::exists(root + u"r2")); // the second backup never started
    // Only one line carries the dash run.
    EXPECT_EQ(host.CountContaining(u"------------"_s), 1);
}

} // namespace
} // namespace velv::test
