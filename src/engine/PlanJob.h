#pragma once
// A planning job run to its end (TJobConfig::PlanOnly): what the job of `state` would do
// now, per backup, and the lines it logged on the way (a folder that cannot be used, a
// listing that failed). Run on a thread of its own, which writes nothing.

#include "engine/BackUpJobThread.h"
#include "engine/RunPlan.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace velv {

struct PlanReport
{
    QList<BackUpPlan> plans;
    QStringList loggedLines;
    // As TBackUpJobThread::UnusableFolderLines: a backup the run could not do at all.
    QStringList unusableFolders;
};

// The run a plan is made for, where it is made by a run.
struct PlanFor
{
    // Decides which copy kinds each backup runs, as for the run (JobHost::GetJobState); its
    // other calls are not made.
    JobHost* kinds = nullptr;
    // Looked at while the plan is made: true ends it early.
    std::function<bool()> stopRequested;
};

// Waits for the plan; `config` is the run's own, PlanOnly set here.
PlanReport RunPlanJob(TbackUpState state, bool allF, TJobConfig config, const PlanFor& run = {});

// The plan as the preview prints it: each backup's summary, any shortage of room, and its
// actions.
QStringList PlanReportLines(const PlanReport& report);

} // namespace velv
