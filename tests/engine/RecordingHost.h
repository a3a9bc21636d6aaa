#pragma once
// A job host for tests: keeps every status line with its visibility, every file-list call
// and progress step, and answers questions from a script. Runs jobs to their end.

#include "engine/BackUpJobThread.h"
#include "engine/JobHost.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <functional>

namespace velv::test {

class RecordingHost : public JobHost
{
public:
    // Script.
    QList<Answer> answers;        // for AskOverwriteConfirm and AskSafeConfirm, in order
    Answer fallback = Answer::No; // once they are used up
    // Sees every line as it arrives, on the worker's thread; may stop the job.
    std::function<void(const TStatusLine&)> onLine;
    // The job being run by RunThreadJob, for onLine to stop.
    TBackUpJobThread* job = nullptr;
    void RequestStop()
    {
        if (job) job->RequestStop();
    }

    // Record.
    QList<TStatusLine> lines;
    QStringList questions;
    QStringList added;   // "index:addpath+name"
    QStringList cleared; // "index:AlldelF"
    int progressSteps = 0;
    QList<TCopyProgress> copyProgress;

    void StatusLine(TStatusLine line) override;
    void ClearFileList(int recindex, bool AlldelF) override;
    void Additem(int recindex, const TFileEntry& Searchrec, const QString& addpath) override;
    void ProgressStep() override;
    void CopyProgress(const TCopyProgress& progress) override;
    Answer AskOverwriteConfirm(const QString& text) override;
    Answer AskSafeConfirm(const QString& text) override;

    // The log view's lines: appended text joined to its line, hidden lines included.
    QStringList View() const;
    // As View, each line prefixed with its visibility and ", log" when logged; `root`
    // is written as "<ROOT>/" and today's revision folder date as "<DATE>".
    QStringList Transcript(const QString& root = {}) const;
    bool Has(const QString& line) const { return View().contains(line); }
    int CountContaining(const QString& part) const;
    // The line with exactly this text (the first one), or nullptr.
    const TStatusLine* Find(const QString& text) const;
};

// A job's defaults, with the backup list as DataRecList holds it now.
TJobConfig JobConfigWithRecords();

// Runs a job of `state` on its own thread against `host` and waits for its end.
struct JobRun
{
    TbackUpState state = TbackUpState::stBackUP;
    bool all = false;
    TJobConfig config;
    TDeleteFolderParam clean;
    TSycCopyParam sync;
};
// The job's counters and log list after it ended.
struct JobResult
{
    int errors = 0, copied = 0, deletedFiles = 0, deletedFolders = 0;
    QStringList log;
};
JobResult RunThreadJob(RecordingHost& host, const JobRun& run = {});

// One backup of the revision copy only: `target` into `revisions`, sub-folders included.
TDataRec RevisionRecord(const QString& target, const QString& revisions);
void PutRecords(const QList<TDataRec>& records);

// Today's revision folder name, "BackUp yyyy_MM_dd".
QString TodaysRevisionName();

} // namespace velv::test
