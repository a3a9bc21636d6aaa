#include "engine/RunSequence.h"

#include "engine/BackUpJobThread.h"
#include "engine/MirrorCopy.h"
#include "engine/SelectionRules.h"
#include "engine/SyncCopy.h"
#include "platform/ReadAhead.h"
#include "settings/FolderPlaces.h"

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
    for (int i = std::max(first, 0); i <= last && i < count; ++i) {
        if (mJob.StopRequested()) break;
        const int errorsBefore = mJob.counters().ErrorCount.load();
        const int copiedBefore = mJob.counters().CopiedCount.load();
        const qsizetype unusableBefore = mJob.UnusableFolderLines().size();
        mJob.ResetFirstError();
        if (mJob.Planning()) mJob.BeginPlan(mJob.Record(i).BackUpName);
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
        if (mir)
            mJob.PlannedDirection(
                (r.MirrorDelF ? QStringLiteral("ﾐﾗｰ: ") : QStringLiteral("増分: ")) + r.TagetDir +
                u" → " + r.MirrorPath);
    } else {
        mJob.host().ClearFileList(i, false);
    }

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
    const int errorsBefore = mJob.counters().ErrorCount.load(std::memory_order_relaxed);
    RunMirrorAndWalk(i, r, rev, mir);
    if (thin && !mJob.StopRequested()) ThinAfterWalk(mJob, r, errorsBefore);
    mJob.host().ProgressStep();
    if (s1) RunSync(i, 1);
    mJob.host().ProgressStep();
    if (s2) RunSync(i, 2);
    mJob.host().ProgressStep();
    return any;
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
