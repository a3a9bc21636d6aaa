#include "engine/PlanJob.h"

namespace velv {

namespace {

// Keeps what the plan logs; its progress lines are of no use once the plan is shown.
class PlanHost final : public JobHost
{
public:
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
    QStringList mLines;
};

} // namespace

PlanReport RunPlanJob(TbackUpState state, bool allF, TJobConfig config)
{
    config.PlanOnly = true;
    PlanHost host;
    TBackUpJobThread job(state, allF, false, {}, {}, host, config);
    job.start();
    job.wait();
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
