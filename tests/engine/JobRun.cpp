/*
 * Runs one backup job for the engine tests. RunJob turns a JobSetup into a TJobConfig and a
 * TBackUpJobThread wired to a RecordingHost. It runs the thread to the end and passes its run
 * results to KeepJobOutcomes. Finally it copies what the host recorded and what the job counted
 * into a JobOutcome. The record helpers build minimal mirror and two-way sync records; SetRecords
 * stores them, and RunJob reads them from DataRecList when it starts.
 */
#include "JobRun.h"

#include "RecordingHost.h"
#include "engine/BackUpJobThread.h"
#include "engine/JobOutcomes.h"

#include <atomic>

namespace velv::test {

namespace {

// Set only while a job runs, so RequestStop reaches the live host and does nothing otherwise.
// Atomic because it is read through RequestStop from a line callback while RunJob sets and clears
// it.
std::atomic<RecordingHost*> gHost{nullptr};

} // namespace

int JobOutcome::countContaining(const QString& part) const
{
    int n = 0;
    for (const QString& line : lines)
        n += line.contains(part) ? 1 : 0;
    return n;
}

JobOutcome RunJob(const JobSetup& setup)
{
    RecordingHost host;
    host.answers = setup.answers;
    if (setup.onLine)
        host.onLine = [&](const TStatusLine& line) {
            if (line.Kind != LineKind::Append) setup.onLine(line.Text);
        };
    TJobConfig config;
    config.Records = DataRecList.all();
    config.RecycleChk = setup.recycle;
    config.YesToAllF = setup.yesToAll;
    config.CurrentRecIndex = setup.current;
    config.ListingSettleMs = setup.listingSettleMs;
    config.Today = setup.today;
    TBackUpJobThread job(setup.state, setup.all, setup.all, setup.sync, setup.clean, host, config);
    host.job = &job;
    // Set before start so a callback fired by the job's first line can already request a stop.
    gHost = &host;
    job.start();
    // wait blocks until the worker thread finishes, so the host and the job are not read while
    // still being written.
    job.wait();
    // Cleared before the results are read, so a stray RequestStop after the job has ended finds no
    // host.
    gHost = nullptr;
    host.job = nullptr;
    // As a front end ends a job.
    KeepJobOutcomes(job.RunResults(), setup.state == TbackUpState::stTask);

    JobOutcome out;
    out.lines = host.View();
    out.logged = job.JobLogList();
    out.questions = host.questions;
    out.added = host.added;
    out.deleteAtEnd = job.JobEndDeleteList();
    out.progressSteps = host.progressSteps;
    out.errors = job.counters().ErrorCount;
    out.copied = job.counters().CopiedCount;
    out.deletedFiles = job.counters().DeletedFileCount;
    out.deletedFolders = job.counters().DeletedFolderCount;
    for (const TBackUpRunResult& r : job.RunResults())
        out.outcomes.append(r.Outcome);
    out.renamed = job.counters().RenamedCount;
    // Handed counts the kept listings that a later pass actually used.
    out.listingsTaken = job.Listings().Handed();
    return out;
}

void RequestStop()
{
    if (RecordingHost* host = gHost) host->RequestStop();
}

void SetRecords(const QList<TDataRec>& records)
{
    PutRecords(records);
}

TDataRec MirrorRecord(const QString& target, const QString& mirror, bool mirrorDel)
{
    TDataRec rec;
    rec.BackUpName = QStringLiteral("B");
    rec.TagetDir = target;
    rec.RevisionPath = target;
    rec.RevisionCopyF = false;
    rec.MirroringF = true;
    rec.MirrorDelF = mirrorDel;
    rec.MirrorPath = mirror;
    rec.SubFoldercopyF = true;
    return rec;
}

TDataRec SyncRecord(const QString& p1, const QString& p2)
{
    TDataRec rec;
    rec.BackUpName = QStringLiteral("B1");
    rec.RevisionCopyF = false;
    rec.subcopy1F = true;
    rec.SubcopyPath1_1 = p1;
    rec.SubcopyPath1_2 = p2;
    return rec;
}

} // namespace velv::test
