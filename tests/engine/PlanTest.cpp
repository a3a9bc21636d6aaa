// A planning job run on the calling thread, where no kernel seal holds it: its own hooks
// alone keep every folder as it was, while the plan names each action a run would take.

#include "JobRun.h"
#include "RecordingHost.h"
#include "TreeTools.h"
#include "common/TestSupport.h"
#include "engine/BackUpJobThread.h"
#include "engine/RunPlan.h"
#include "platform/MountTable.h"
#include "settings/DataRec.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

struct Planned
{
    QList<BackUpPlan> plans;
    QStringList lines;
};

Planned PlanOnThisThread()
{
    RecordingHost host;
    TJobConfig config;
    config.Records = DataRecList.all();
    config.PlanOnly = true;
    TBackUpJobThread job(TbackUpState::stBackUP, false, false, {}, {}, host, config);
    job.Execute();
    return {job.Plans(), host.View()};
}

QStringList Actions(const BackUpPlan& plan, const QString& root)
{
    QStringList actions;
    for (const PlanItem& item : plan.items)
        actions << PlanActionName(item.action) + u' ' + QString(item.path).remove(root);
    actions.sort();
    return actions;
}

// Every kind a mirror with its revisions and a two-way sync meets in one run: a new file,
// a changed one, one gone from the target, a folder renamed there, a revision folder past
// its keeping period, and a file changed on the sync side.
TEST(PlanOnly, NamesEveryActionAndChangesNothing)
{
    const QString root = MakeTempDir(u"plan"_s);
    const QString t = root + u"t/", m = root + u"m/", s = root + u"s/";
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    WriteFile(t + u"keep.dwg", "keep", old);
    WriteFile(t + u"a.dwg", "new a");
    WriteFile(t + u"new.dwg", "new");
    WriteFile(t + u"renamed/big.dwg", QByteArray(2 << 20, 'x'), old);
    WriteFile(m + u"keep.dwg", "keep", old);
    WriteFile(m + u"a.dwg", "old a", old.addDays(-1));
    WriteFile(m + u"gone.dwg", "gone", old);
    WriteFile(m + u"folder/big.dwg", QByteArray(2 << 20, 'x'), old);
    WriteFile(t + u"BackUp 2000_01_01/keep.dwg", "keep", old);
    // Kept for 30 days after the newest one, which always stays.
    const QString yesterday = QDate::currentDate().addDays(-1).toString(u"yyyy_MM_dd");
    WriteFile(t + u"BackUp " + yesterday + u"/keep.dwg", "keep", old);
    WriteFile(s + u"keep.dwg", "keep, edited", QDateTime::currentDateTime().addSecs(-60));
    TDataRec r = MirrorRecord(t, m, true);
    r.RevisionCopyF = true;
    r.AutodelF = true;
    r.AutodelDay = 30;
    r.subcopy1F = true;
    r.SubcopyPath1_1 = t;
    r.SubcopyPath1_2 = s;
    r.SubFoldercopyop1 = true;
    SetRecords({r});
    const QString before = DescribeTree(ListTree(root));

    const Planned planned = PlanOnThisThread();
    EXPECT_EQ(DescribeTree(ListTree(root)), before);
    ASSERT_EQ(planned.plans.size(), 1);
    const QStringList actions = Actions(planned.plans[0], root);
    for (const QString& expected :
         {u"削除 m/gone.dwg"_s, u"名前変更 m/folder/"_s, u"新規 m/new.dwg"_s, u"更新 m/a.dwg"_s,
          u"削除 t/BackUp 2000_01_01/"_s, u"更新 t/keep.dwg"_s, u"新規 s/a.dwg"_s})
        EXPECT_TRUE(actions.contains(expected)) << expected.toStdString() << '\n'
                                                << actions.join(u'\n').toStdString();
    EXPECT_TRUE(std::any_of(actions.begin(), actions.end(), [](const QString& a) {
        return a.startsWith(u"ﾘﾋﾞｼﾞｮﾝ t/BackUp ");
    })) << actions.join(u'\n').toStdString();
    // The renamed folder's file is moved, not copied again.
    EXPECT_FALSE(actions.contains(u"新規 m/renamed/big.dwg"_s));
    EXPECT_FALSE(planned.lines.join(u'\n').contains(u"Error:"))
        << planned.lines.join(u'\n').toStdString();
}

// The mirror that would lose most of its files: the plan keeps the question the run would
// ask, and asks nothing.
TEST(PlanOnly, AMassDeletionIsNotedNotAsked)
{
    const QString root = MakeTempDir(u"mass"_s);
    const QString t = root + u"t/", m = root + u"m/";
    WriteFile(t + u"one.dwg", "1");
    for (int k = 0; k < 120; ++k)
        WriteFile(m + u"f" + QString::number(k) + u".dwg", "x");
    SetRecords({MirrorRecord(t, m, true)});
    const Planned planned = PlanOnThisThread();
    ASSERT_EQ(planned.plans.size(), 1);
    EXPECT_EQ(planned.plans[0].Count(PlanAction::Delete), 120);
    ASSERT_EQ(planned.plans[0].questions.size(), 1);
    EXPECT_TRUE(
        planned.plans[0].questions[0].startsWith(u"ｺﾋﾟｰ先のﾌｧｲﾙの半分以上が削除されます。"));
    EXPECT_EQ(QDir(m).entryList(QDir::Files).size(), 120);
}

// A run plans every backup before it copies anything.
struct PlannedRun
{
    qint64 planned = 0;
    qint64 done = 0;
    QList<TBackUpRunResult> results;
    QStringList log;
};

PlannedRun RunPlanningFirst(QList<Answer> answers = {})
{
    RecordingHost host;
    host.answers = std::move(answers);
    TJobConfig config = JobConfigWithRecords();
    config.PlanFirst = true;
    TBackUpJobThread job(TbackUpState::stBackUP, false, false, {}, {}, host, config);
    job.start();
    job.wait();
    return {job.WorkPlanned(), job.WorkDone(), job.RunResults(), job.JobLogList()};
}

// The job's progress is the share of its plan done: what the plan weighed is what the run
// then did, a file of several chunks and a deletion included.
TEST(PlanFirst, TheRunDoesTheWorkItsPlanWeighed)
{
    const QString root = MakeTempDir(u"planfirst"_s);
    const QString t = root + u"t/", m = root + u"m/";
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    WriteFile(t + u"a.dwg", QByteArray(1000, 'a'));
    WriteFile(t + u"sub/b.dwg", QByteArray(3 << 20, 'b'));
    WriteFile(m + u"gone.dwg", "gone", old);
    SetRecords({MirrorRecord(t, m, true)});

    const PlannedRun run = RunPlanningFirst();
    EXPECT_EQ(run.planned, 1000 + (3 << 20) + 3 * kFileWork) << run.log.join(u'\n').toStdString();
    EXPECT_EQ(run.done, run.planned);
    EXPECT_TRUE(QFile::exists(m + u"sub/b.dwg"));
    EXPECT_FALSE(QFile::exists(m + u"gone.dwg"));

    const PlannedRun again = RunPlanningFirst();
    EXPECT_EQ(again.planned, 0) << "nothing left to do weighs nothing";
    ASSERT_EQ(again.results.size(), 1);
    EXPECT_EQ(again.results.at(0).Outcome, RunOutcome::Succeeded);
}

// A destination that cannot hold what the plan writes into it is not written into at all,
// unless the user has the newest files copied, as many as fit: the run says both figures,
// and the backup is not done, or done with an error. The large file is sparse, so it costs
// the test's own disk nothing.
struct RoomCase
{
    Answer answer;
    QStringList copied;
    RunOutcome outcome;
};

class PlanFirstRoom : public testing::TestWithParam<RoomCase>
{
};

TEST_P(PlanFirstRoom, ADestinationGetsWhatFitsOrNothing)
{
    const QString root = MakeTempDir(u"planroom"_s);
    const QString t = root + u"t/", m = root + u"m/";
    ASSERT_TRUE(QDir().mkpath(m));
    const qint64 free = FreeBytesOf(m);
    ASSERT_GT(free, 0);
    QFile huge(t + u"huge.dwg");
    ASSERT_TRUE(QDir().mkpath(t));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(free + (qint64(1) << 30)));
    ASSERT_TRUE(huge.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                 QFileDevice::FileModificationTime));
    huge.close();
    WriteFile(t + u"new.dwg", "new");
    WriteFile(t + u"older.dwg", "older", QDateTime::currentDateTime().addDays(-3));
    SetRecords({MirrorRecord(t, m, true)});

    const PlannedRun run = RunPlanningFirst({GetParam().answer});
    const QString log = run.log.join(u'\n');
    const QString line = u"Error:" + m + u" の空き容量が足りません。必要: ";
    EXPECT_EQ(std::count_if(
                  run.log.cbegin(), run.log.cend(),
                  [&](const QString& l) { return l.startsWith(line) && l.contains(u" 空き: "); }),
              1)
        << log.toStdString();
    EXPECT_EQ(QDir(m).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              GetParam().copied);
    ASSERT_EQ(run.results.size(), 1);
    EXPECT_EQ(run.results.at(0).Outcome, GetParam().outcome);
    const bool fit = GetParam().answer == Answer::Yes;
    EXPECT_EQ(log.contains(u"huge.dwg は空き容量が足りないためｺﾋﾟｰしません"), fit);
    EXPECT_EQ(run.log.contains(u"空き容量が足りないため、2個のﾌｧｲﾙをｺﾋﾟｰしませんでした"_s), fit);
}

// A destination that thins its own revisions to make room is not judged by the room it has.
TEST(PlanFirst, ARevisionPathThatThinsItselfIsNotJudged)
{
    const QString r = MakeTempDir(u"thinroom"_s);
    BackUpPlan plan;
    plan.Add({PlanAction::Revision, r + u"BackUp 2026_12_14/huge.dwg", {}, qint64(1) << 60}, r);
    EXPECT_EQ(RoomShortages(plan).size(), 1);
    plan.roomOfItsOwn = r;
    EXPECT_TRUE(RoomShortages(plan).isEmpty());
}

// Newest first: the file older than the one that does not fit is left out as well.
INSTANTIATE_TEST_SUITE_P(Answers, PlanFirstRoom,
                         testing::Values(RoomCase{Answer::No, {}, RunOutcome::Failed},
                                         RoomCase{
                                             Answer::Yes, {u"new.dwg"_s}, RunOutcome::Errors}));

// A run that plans first does what a run without a plan does, line for line and file for
// file: where its plan found nothing to do it walks no folder again, and where the plan
// found only a folder's record to bring up to date, it walks.
enum class Change { None, FileRemoved, Edits };

class PlanFirstLikeARun : public testing::TestWithParam<Change>
{
};

QString TreeWithoutRecordTimes(const QString& root)
{
    QList<TreeEntry> tree = ListTree(root);
    for (TreeEntry& e : tree)
        if (e.name.endsWith(u"BackUpData.dat")) e.mtimeNs = 0; // written when the run ran
    return DescribeTree(tree);
}

// Without the mirror, a file gone from the target is no action, but its folder's record is
// written anew.
QStringList SecondRun(const QString& root, bool planFirst, bool mirror)
{
    SetRecords({[&] {
        TDataRec r = MirrorRecord(root + u"t/", root + u"m/", true);
        r.MirroringF = mirror;
        r.RevisionCopyF = true;
        r.AutodelF = true;
        r.AutodelDay = 30;
        return r;
    }()});
    RecordingHost host;
    JobRun run;
    run.config = JobConfigWithRecords();
    run.config.PlanFirst = planFirst;
    RunThreadJob(host, run);
    return host.Transcript(root);
}

TEST_P(PlanFirstLikeARun, SaysAndDoesWhatARunWithoutAPlanDoes)
{
    const QString a = MakeTempDir(u"likea"_s), b = MakeTempDir(u"likeb"_s);
    GenerateTree(a + u"t/", 31, 60);
    const bool mirror = GetParam() != Change::FileRemoved;
    SecondRun(a, false, mirror);
    switch (GetParam()) {
    case Change::None:
        break;
    case Change::FileRemoved: {
        const QStringList files = QDir(a + u"t/").entryList(QDir::Files);
        ASSERT_FALSE(files.isEmpty());
        ASSERT_TRUE(QFile::remove(a + u"t/" + files.first()));
        break;
    }
    case Change::Edits:
        ChangeTree(a + u"t/", 32);
        break;
    }
    ASSERT_EQ(QProcess::execute(u"cp"_s, {u"-a"_s, a + u".", b}), 0);

    if (GetParam() == Change::None) {
        // On the same folders, so that their listings come in the same order.
        const QStringList plain = SecondRun(a, false, mirror);
        EXPECT_EQ(SecondRun(a, true, mirror), plain);
        return;
    }
    // Two copies of a tree list their folders in orders of their own.
    QStringList planned = SecondRun(a, true, mirror);
    QStringList plain = SecondRun(b, false, mirror);
    planned.sort();
    plain.sort();
    EXPECT_EQ(planned, plain);
    EXPECT_EQ(TreeWithoutRecordTimes(a), TreeWithoutRecordTimes(b));
}

INSTANTIATE_TEST_SUITE_P(Changes, PlanFirstLikeARun,
                         testing::Values(Change::None, Change::FileRemoved, Change::Edits));

// The run's deletion pass deletes what the job's plan named and the run finds still gone
// from the source: a file deleted from the target after the plan was made waits for the next
// run, and a file brought back meanwhile keeps its copy.
TEST(PlanFirst, TheMirrorDeletesOnlyWhatThePlanNamedAndIsStillGone)
{
    const QString root = MakeTempDir(u"plandel"_s);
    const QString t = root + u"t/", m = root + u"m/";
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    WriteFile(t + u"keep.dwg", "keep", old);
    WriteFile(t + u"later.dwg", "later", old);
    WriteFile(m + u"keep.dwg", "keep", old);
    WriteFile(m + u"later.dwg", "later", old);
    WriteFile(m + u"back.dwg", "back", old);
    SetRecords({MirrorRecord(t, m, true)});

    RecordingHost host;
    host.onLine = [&](const TStatusLine& line) {
        if (!line.Text.startsWith(u"------------")) return;
        QFile::remove(t + u"later.dwg");
        WriteFile(t + u"back.dwg", "back", old);
    };
    JobRun run;
    run.config = JobConfigWithRecords();
    run.config.PlanFirst = true;
    const JobResult result = RunThreadJob(host, run);
    EXPECT_EQ(result.errors, 0) << host.View().join(u'\n').toStdString();
    EXPECT_EQ(result.deletedFiles, 0);
    EXPECT_TRUE(QFile::exists(m + u"later.dwg")) << "not named by the plan";
    EXPECT_TRUE(QFile::exists(m + u"back.dwg")) << "its source is back";

    RecordingHost next;
    EXPECT_EQ(RunThreadJob(next, run).deletedFiles, 1);
    EXPECT_FALSE(QFile::exists(m + u"later.dwg"));
}

} // namespace
