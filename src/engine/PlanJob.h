#pragma once
// A planning job run to its end (TJobConfig::PlanOnly): what the job of `state` would do
// now, per backup, and the lines it logged on the way (a folder that cannot be used, a
// listing that failed). Run on a thread of its own, which writes nothing.

#include "engine/BackUpJobThread.h"
#include "engine/RunPlan.h"

#include <QList>
#include <QStringList>

namespace velv {

struct PlanReport
{
    QList<BackUpPlan> plans;
    QStringList loggedLines;
    // As TBackUpJobThread::UnusableFolderLines: a backup the run could not do at all.
    QStringList unusableFolders;
};

// Waits for the plan; `config` is the run's own, PlanOnly set here.
PlanReport RunPlanJob(TbackUpState state, bool allF, TJobConfig config);

// The plan as the preview prints it: each backup's summary, any shortage of room, and its
// actions.
QStringList PlanReportLines(const PlanReport& report);

} // namespace velv
