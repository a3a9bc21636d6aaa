#include "JobRun.h"

#include "engine/BackUpJobThread.h"

#include <QMutex>
#include <atomic>

namespace velv::test {

namespace {

std::atomic<TBackUpJobThread*> gRunning{nullptr};

// Keeps every shown line, answers the overwrite question from a script, counts the rest.
class RecordingHost : public JobHost
{
public:
    RecordingHost(const JobSetup& setup, JobOutcome& out) : mSetup(setup), mOut(out)
    {
        mAnswers = setup.answers;
    }

    void StatusLine(TStatusLine line) override
    {
        if (!line.Shown) return;
        if (line.Kind == LineKind::Append && !mOut.lines.isEmpty()) {
            mOut.lines.last() += line.Text;
            return;
        }
        mOut.lines.append(line.Text);
        if (mSetup.onLine) mSetup.onLine(line.Text);
    }
    void ClearFileList(int, bool) override {}
    void Additem(int recindex, const TFileEntry& entry, const QString& addpath) override
    {
        mOut.added.append(QString::number(recindex) + u':' + addpath + entry.Name);
    }
    void ProgressStep() override { ++mOut.progressSteps; }
    Answer AskOverwriteConfirm(const QString& text) override
    {
        mOut.questions.append(text);
        return mAnswers.isEmpty() ? Answer::No : mAnswers.takeFirst();
    }

private:
    const JobSetup& mSetup;
    JobOutcome& mOut;
    QList<Answer> mAnswers;
};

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
    JobOutcome out;
    RecordingHost host(setup, out);
    TJobConfig config;
    config.RecycleChk = setup.recycle;
    config.YesToAllF = setup.yesToAll;
    config.CurrentRecIndex = setup.current;
    TBackUpJobThread job(setup.state, setup.all, setup.all, setup.sync, setup.clean, host, config);
    gRunning = &job;
    job.start();
    job.wait();
    gRunning = nullptr;
    out.logged = job.JobLogList();
    out.deleteAtEnd = job.JobEndDeleteList();
    out.errors = job.counters().ErrorCount;
    out.copied = job.counters().CopiedCount;
    out.deletedFiles = job.counters().DeletedFileCount;
    out.deletedFolders = job.counters().DeletedFolderCount;
    return out;
}

void RequestStop()
{
    if (TBackUpJobThread* job = gRunning) job->RequestStop();
}

void SetRecords(const QList<TDataRec>& records)
{
    DataRecList.clear();
    for (int i = 0; i < records.size(); ++i)
        DataRecList.insert(i, records[i]);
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
