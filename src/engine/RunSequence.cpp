#include "engine/RunSequence.h"

#include "engine/BackUpJobThread.h"
#include "engine/MirrorCopy.h"
#include "engine/PlanJob.h"
#include "engine/SelectionRules.h"
#include "engine/SyncCopy.h"
#include "platform/ReadAhead.h"
#include "settings/FolderPlaces.h"

#include <QScopeGuard>
#include <algorithm>

namespace velv {

namespace {

// A run whose copies failed thins nothing: its revision folder may lack what the older ones
// hold, and a run failing day after day must not thin away every good copy.
void ThinAfterWalk(TBackUpJobThread& job, const TDataRec& r, int errorsBefore)
{
    if (job.DiskErr1 != 0 ||
        job.counters().ErrorCount.load(std::memory_order_relaxed) != errorsBefore) {
        job.PostStatusLine(u"   " + r.RevisionPath +
                               u" はｺﾋﾟｰにｴﾗｰがあったため間引きませんでした。",
                           Vis::Warning, true);
        return;
    }
    job.PostStatusLine(r.RevisionPath + u" のﾘﾋﾞｼﾞｮﾝﾌｫﾙﾀﾞを間引いています...", Vis::Status, false);
    TDeleteFolderParam p;
    p.dTagetDir = p.dCurrentpath = r.RevisionPath;
    p.dDelTime = r.AutodelDay;
    p.dRenamerejF = true;
    p.dThin = r.Thinning;
    job.CleanRevisionFolders(p);
}

} // namespace

// The job's body is its run sequence.
void TBackUpJobThread::Execute()
{
    if (Planning()) PrepareStandIn();
    // The walks' listings on a cold disk overlap with those of the folders they enter next.
    ReadAhead readAhead;
    readAhead.AlsoRead(QString::fromUtf16(kBackUpDataName).toStdString());
    const ReadAhead::Scope scope(readAhead);
    TRunSequence(*this).Execute();
}

void TRunSequence::Execute()
{
    mJob.RecycleF = mJob.config().RecycleChk;
    switch (mJob.FState) {
    case TbackUpState::stManualSycCopy:
        mJob.SyncResult = TSyncCopy(mJob).RunSyncCopy(mJob.FSycCopyParam);
        break;
    case TbackUpState::stFileMante:
        RunMaintenance();
        break;
    default:
        RunBackups();
        break;
    }
}

void TRunSequence::RunMaintenance()
{
    // Maintenance deletes for good: the user asked for exactly these folders to go.
    mJob.RecycleF = false;
    TDeleteFolderParam p = mJob.FDeleteFolderParam;
    if (!p.dAlldelF) {
        mJob.CleanRevisionFolders(p);
        return;
    }
    for (int i = 0; i < mJob.RecordCount(); ++i) {
        p.dTagetDir = p.dCurrentpath = mJob.Record(i).RevisionPath;
        mJob.CleanRevisionFolders(p);
    }
}

void TRunSequence::RunBackups()
{
    const int count = mJob.RecordCount();
    const int first = mJob.FAllF ? 0 : mJob.config().CurrentRecIndex;
    const int last = mJob.FAllF ? count - 1 : first;
    if (!mJob.Planning() && mJob.config().PlanFirst) PlanAhead();
    const auto followNone = qScopeGuard([this] { mJob.FollowPlan(nullptr); });
    for (int i = std::max(first, 0); i <= last && i < count; ++i) {
        if (mJob.StopRequested()) break;
        const int errorsBefore = mJob.counters().ErrorCount.load();
        const int copiedBefore = mJob.counters().CopiedCount.load();
        const qsizetype unusableBefore = mJob.UnusableFolderLines().size();
        mJob.ResetFirstError();
        if (mJob.Planning()) mJob.BeginPlan(i, mJob.Record(i).BackUpName);
        const bool ran = RunOneBackup(i);
        const RunOutcome outcome = KeepOutcome(i, ran, errorsBefore, copiedBefore, unusableBefore);
        // "Last backup" tells the user when their files were last safe: a failed or stopped
        // run would show a fresh date over files that were never copied. A run with nothing
        // to copy and no error is a success: everything was already up to date.
        if (mJob.Planning()) continue; // nothing was done, nothing is learnt
        if (outcome != RunOutcome::Succeeded && outcome != RunOutcome::Errors) continue;
        MarkBackUpDone(i);
        // Where its folders were from start to end is where they belong: a later run that
        // finds one of them elsewhere finds a drive or share that is not connected.
        if (const auto places = mJob.PlacesToLearn(mUsedFolders); !places.isEmpty())
            RememberFolderPlaces(places);
    }
}

// Every backup of the job is planned before the first is run: the plans tell the job's size,
// so its progress is the share of the planned work done, and each backup's room is judged
// before anything is copied into it. The run decides every file again as it goes.
void TRunSequence::PlanAhead()
{
    TJobConfig config = mJob.config();
    config.PlanFirst = false;
    const PlanFor run{&mJob.host(), [this] { return mJob.StopRequested(); }};
    mPlans = RunPlanJob(mJob.FState, mJob.FAllF, config, run).plans;
    qint64 work = 0;
    for (const BackUpPlan& plan : std::as_const(mPlans))
        work += PlanWork(plan);
    mJob.SetWorkPlanned(work);
}

// A destination that cannot take what the plan writes into it gets nothing, unless the
// user has the newest files copied, as many as fit: a half-filled disk helps nobody, and
// the next run would start over. The room is looked at now, after the backups before this
// one took theirs.
bool TRunSequence::RoomForPlan(int i)
{
    const BackUpPlan* plan = PlanOf(i);
    if (!plan) return true;
    const QList<RoomShortage> shortages = RoomShortages(*plan);
    if (shortages.isEmpty()) return true;
    const TDataRec& r = mJob.Record(i);
    const bool fit = CopyWhatFits(*plan, shortages, r);
    for (const RoomShortage& s : shortages) {
        if (fit) {
            mJob.PostStatusLine(RoomShortageLine(s), Vis::Error, true);
            mJob.AddError();
        } else {
            mJob.BackUpRefused(RoomShortageLine(s));
        }
    }
    return fit;
}

// A revision folder holds all the changed files of its folder or is no revision: its copy
// is never cut short.
bool TRunSequence::CopyWhatFits(const BackUpPlan& plan, const QList<RoomShortage>& shortages,
                                const TDataRec& r)
{
    QString text = QStringLiteral("ｺﾋﾟｰ先の空き容量が足りません。");
    for (const RoomShortage& s : shortages) {
        if (r.RevisionCopyF && s.folder == r.RevisionPath) return false;
        text += u'\r' + RoomShortageText(s);
    }
    text += QStringLiteral("\r\r新しいﾌｧｲﾙから、入るだけｺﾋﾟｰしますか？");
    if (mJob.AskSafeConfirm(text) != Answer::Yes) return false;
    QHash<QString, qint64> cutoffs;
    // A little is kept free: the file system needs room of its own for what it is given.
    for (const RoomShortage& s : shortages)
        cutoffs.insert(s.folder, NewestThatFit(plan, s.folder, s.free - s.free / 50));
    mJob.LimitForRoom(std::move(cutoffs));
    return true;
}

RunOutcome TRunSequence::KeepOutcome(int i, bool ran, int errorsBefore, int copiedBefore,
                                     qsizetype unusableBefore)
{
    const bool unusable = mTargetUnavailable || mJob.BackUpIncompleteF ||
                          mJob.UnusableFolderLines().size() > unusableBefore;
    if (!ran && !unusable) return RunOutcome::Unknown; // nothing of it was selected
    const int errors = mJob.counters().ErrorCount.load() - errorsBefore;
    const bool copied = mJob.counters().CopiedCount.load() > copiedBefore;
    const RunOutcome outcome = DecideOutcome(unusable, errors, copied, mJob.StopRequested());
    const TBackUpRunResult result{i, mJob.Record(i).BackUpName, outcome, errors,
                                  mJob.FirstErrorLine()};
    mJob.RunResults().append(result);
    return outcome;
}

bool TRunSequence::RunOneBackup(int i)
{
    const TDataRec& r = mJob.Record(i);
    mJob.BeginBackUp();
    mJob.FollowPlan(PlanOf(i));
    const TJobKinds k = mJob.host().GetJobState(i, r, mJob.FState);
    const bool wantRev = k.revisioncopyF && r.RevisionCopyF;
    const bool wantMir = k.MirrorCopyF && r.MirroringF;
    bool targetOk = true;
    const auto target = [&] { return targetOk = mJob.CheckTargetPath(i); };
    const bool rev = wantRev && target();
    const bool mir = wantMir && target() && mJob.CheckMirrorPath(i);
    mTargetUnavailable = !targetOk;
    const bool s1 = k.SycCopy1F && r.subcopy1F;
    const bool s2 = k.SycCopy2F && r.subcopy2F;
    mUsedFolders = FoldersOf(r, {.Revision = rev, .Mirror = mir, .Sync1 = s1, .Sync2 = s2});

    mJob.PostStatusLine(u"------------" + r.BackUpName + u"------------", Vis::Always, false);
    const bool any = rev || mir || s1 || s2;
    if (mJob.Planning()) {
        if (rev) mJob.PlannedDirection(u"ﾘﾋﾞｼﾞｮﾝ: " + r.TagetDir + u" → " + r.RevisionPath);
        // A thinning backup makes room for its revisions itself, by its free-space floor.
        BackUpPlan* plan = mJob.CurrentPlan();
        if (plan && rev && r.AutodelF && r.Thinning.Enabled) plan->roomOfItsOwn = r.RevisionPath;
        if (mir)
            mJob.PlannedDirection(
                (r.MirrorDelF ? QStringLiteral("ﾐﾗｰ: ") : QStringLiteral("増分: ")) + r.TagetDir +
                u" → " + r.MirrorPath);
    } else {
        if (any && !RoomForPlan(i)) return true;
        mJob.host().ClearFileList(i, false);
    }

    if (!NothingToWalk(i)) RunWalks(i, r, rev, mir, !s1 && !s2);
    mJob.host().ProgressStep();
    if (s1) RunSync(i, 1);
    mJob.host().ProgressStep();
    if (s2) RunSync(i, 2);
    mJob.host().ProgressStep();
    if (const int n = mJob.TakeLeftOutForRoom())
        mJob.PostStatusLine(u"空き容量が足りないため、" + QString::number(n) +
                                u"個のﾌｧｲﾙをｺﾋﾟｰしませんでした",
                            Vis::Error, true);
    return any;
}

// The revision clean-up, the mirror's deletion pass and the walk of the target. A plan made
// where no sync follows keeps what the walks said (a sync's own checks are not planned to
// be skipped), and whether they found nothing amiss.
void TRunSequence::RunWalks(int i, const TDataRec& r, bool rev, bool mir, bool keepLines)
{
    const bool keep = mJob.Planning() && keepLines;
    const int errorsBefore = mJob.counters().ErrorCount.load();
    mJob.KeepWalkLines(keep);
    // A thinning backup thins after its walk, when the day's copies are in and known good.
    const bool thin = rev && r.AutodelF && r.Thinning.Enabled;
    if (rev && r.AutodelF && !thin && !mJob.StopRequested()) {
        mJob.PostStatusLine(r.RevisionPath + u" の古いﾘﾋﾞｼﾞｮﾝﾌｫﾙﾀﾞを削除しています...", Vis::Status,
                            false);
        TDeleteFolderParam p;
        p.dTagetDir = p.dCurrentpath = r.RevisionPath;
        p.dDelTime = r.AutodelDay;
        p.dRenamerejF = true;
        mJob.CleanRevisionFolders(p);
    }
    RunMirrorAndWalk(i, r, rev, mir);
    if (thin && !mJob.StopRequested()) ThinAfterWalk(mJob, r, errorsBefore);
    mJob.KeepWalkLines(false);
    BackUpPlan* plan = keep ? mJob.CurrentPlan() : nullptr;
    if (plan)
        plan->walkedClean =
            !mJob.StopRequested() && mJob.counters().ErrorCount.load() == errorsBefore;
}

// Where the plan, made at the job's start, found nothing to do in the walks, the run says
// what they said and does not walk the same folders again: the only change a second walk
// could find is one made in the moments since, which the next run finds.
bool TRunSequence::NothingToWalk(int i)
{
    const BackUpPlan* plan = mJob.Planning() ? nullptr : PlanOf(i);
    if (!plan || !plan->NothingToDo()) return false;
    mJob.SayPlannedLines(plan->walkLines);
    mJob.host().ProgressStep(); // the one between the deletion pass and the walk
    return true;
}

const BackUpPlan* TRunSequence::PlanOf(int i) const
{
    const auto plan = std::find_if(mPlans.cbegin(), mPlans.cend(),
                                   [i](const BackUpPlan& p) { return p.index == i; });
    return plan == mPlans.cend() ? nullptr : &*plan;
}

// The mirror's deletion pass, then the walk of the target tree with the revision copy and
// the mirror's copy; the walk takes the listings the deletion pass kept.
void TRunSequence::RunMirrorAndWalk(int i, const TDataRec& r, bool rev, bool mir)
{
    const ListingCache::Scope keep(mJob.Listings());
    if (mir && r.MirrorDelF && !mJob.StopRequested()) {
        mJob.PostStatusLine(r.MirrorPath + u" のﾐﾗｰﾘﾝｸﾞ削除をしています...", Vis::Always, false);
        TMirrorCopy(mJob).DeleteMirrorOrphans(i);
    }
    mJob.host().ProgressStep();
    if ((rev || mir) && !mJob.StopRequested()) {
        mJob.PostStatusLine(r.TagetDir + u" のﾊﾞｯｸｱｯﾌﾟをしています...", Vis::Always, true);
        mJob.ScanTargetFolder(i, r.TagetDir, r.RejectPath, r.AllRejectPath, rev, mir,
                              r.FoldertaisyoF ? 1 : 0);
    }
}

void TRunSequence::RunSync(int i, int n)
{
    QStringList& markers = mJob.JobEndDeleteList();
    const qsizetype markersBefore = markers.size();
    const int errorsBefore = mJob.counters().ErrorCount.load();
    TSyncCopy(mJob).PrepareSyncCopy(mJob.FState, i, n);
    // A baton run that failed or was stopped half-way keeps its markers: the next run must
    // finish the overwrite, not merge the half-overwritten folder back into its parent.
    if (mJob.counters().ErrorCount.load() != errorsBefore || mJob.StopRequested())
        markers.remove(markersBefore, markers.size() - markersBefore);
}

} // namespace velv
