/*
 * Runs a backup job on its own thread in plan-only mode and turns the plans it returns into
 * preview lines. PlanHost acts as the job's host: it passes copy-kind decisions on to the caller's
 * host, keeps the logged lines, and drops progress and file-list calls.
 */
#include "engine/PlanJob.h"

namespace velv {

namespace {

// Keeps what the plan logs; its progress lines are of no use once the plan is shown.
class PlanHost final : public JobHost
{
public:
    explicit PlanHost(JobHost* kinds) : mKinds(kinds) {}
    TJobKinds GetJobState(int recindex, const TDataRec& rec, TbackUpState state) override
    {
        // Without a caller's host, the base class decides.
        return mKinds ? mKinds->GetJobState(recindex, rec, state)
                      : JobHost::GetJobState(recindex, rec, state);
    }
    void StatusLine(TStatusLine line) override
    {
        if (line.Logged && line.Kind != LineKind::Append) mLines.append(line.Text);
    }
    void ClearFileList(int, bool) override {}
    void Additem(int, const TFileEntry&, const QString&) override {}
    void ProgressStep() override {}
    // A plan asks nothing (see TJobConfig::PlanOnly); were it to, nothing would be done.
    Answer AskOverwriteConfirm(const QString&) override { return Answer::No; }
    QStringList TakeLines() { return std::move(mLines); }

private:
    JobHost* mKinds;
    QStringList mLines;
};

} // namespace

PlanReport RunPlanJob(TbackUpState state, bool allF, TJobConfig config, const PlanFor& run)
{
    config.PlanOnly = true;
    PlanHost host(run.kinds);
    TBackUpJobThread job(state, allF, false, {}, {}, host, config);
    job.start();
    constexpr int kStopLookMs = 50;
    // Waits in 50 ms slices, so a stop request is noticed within about that time. The loop ends
    // only when the thread has finished, so `host` outlives the job.
    while (!job.wait(kStopLookMs))
        if (run.stopRequested && run.stopRequested()) job.RequestStop();
    return {job.Plans(), host.TakeLines(), job.UnusableFolderLines()};
}

QStringList PlanReportLines(const PlanReport& report)
{
    QStringList lines = report.loggedLines;
    for (const BackUpPlan& plan : report.plans) {
        lines += PlanSummaryLines(plan);
        for (const RoomShortage& s : RoomShortages(plan))
            lines << RoomShortageLine(s);
        lines += PlanItemLines(plan);
    }
    return lines;
}

} // namespace velv
