#pragma once
// The body of a job: which backups it walks, which copy kinds run for each, and the fixed
// order of their steps.

#include "engine/RunPlan.h"
#include "settings/BackUpOutcome.h"

#include <QStringList>

namespace velv {

class TBackUpJobThread;
struct TDataRec;

class TRunSequence
{
public:
    explicit TRunSequence(TBackUpJobThread& job) : mJob(job) {}

    void Execute();
    void RunBackups();
    // Answers whether a copy kind remained selected after the folder checks.
    bool RunOneBackup(int i);

private:
    void RunMaintenance();
    void PlanAhead();
    bool RoomForPlan(int i);
    bool CopyWhatFits(const BackUpPlan& plan, const QList<RoomShortage>& shortages,
                      const TDataRec& r);
    void RunWalks(int i, const TDataRec& r, bool rev, bool mir, bool keepLines);
    bool NothingToWalk(int i);
    const BackUpPlan* PlanOf(int i) const;
    void RunMirrorAndWalk(int i, const TDataRec& r, bool rev, bool mir);
    void RunSync(int i, int n);
    // Keeps in the job's results how backup i's run ended, and answers it; Unknown when
    // nothing of it was selected.
    RunOutcome KeepOutcome(int i, bool ran, int errorsBefore, int copiedBefore,
                           qsizetype unusableBefore);

    // Set by RunOneBackup: a copy kind that walks the target was selected, but the target
    // folder was missing or its medium was not mounted.
    bool mTargetUnavailable = false;
    // The folders of the backup being run, remembered where they are once it succeeded.
    QStringList mUsedFolders;
    // The plans PlanAhead made, by backup (BackUpPlan::index).
    QList<BackUpPlan> mPlans;

    TBackUpJobThread& mJob;
};

} // namespace velv
