#pragma once
// The main window's side of a job: it starts the worker, brings the worker's calls to the
// GUI thread, shows the status lines in a log pane and closes the job with its summary and
// log file. Status lines arrive in an ordered queue that the GUI thread drains in batches,
// so a job of tens of thousands of lines never waits on the window line by line.

#include "engine/BackUpJobThread.h"
#include "engine/JobHost.h"
#include "engine/JobLog.h"
#include "settings/DataRec.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <variant>

class QLabel;
class QProgressBar;
class QTimer;

namespace velv {

// The job settings the system settings give, for backup `currentRecIndex` outside All mode.
TJobConfig ConfigFromSettings(int currentRecIndex);

class TBackUpJobThread;
class TDEVeza;
class TSleepInhibitor;

class TJobControl : public QObject, public JobHost
{
    Q_OBJECT
public:
    // What the worker reaches of the main window besides the pane.
    struct Services
    {
        std::function<void(int recindex, const TFileEntry& entry, const QString& addpath)> Additem;
        std::function<void(int recindex, bool AlldelF)> ClearFileList;
    };

    TJobControl(Services services, QObject* parent = nullptr);
    ~TJobControl() override;

    // The pane that receives output: the close-time window swaps its own in while it exists.
    void SetPane(TDEVeza* pane)
    {
        mPane = pane;
        mPaneLong = false;
    }
    TDEVeza* Pane() const { return mPane; }
    void SetProgressBar(QProgressBar* bar) { mProgress = bar; }
    // Where the bytes of a large file's copy are shown while the bar follows that file.
    void SetProgressLabel(QLabel* label) { mProgressLabel = label; }

    // Locks nothing itself: the caller disables its commands. Clears the pane, the log list,
    // the counters and the stop flag, shows the header and starts the worker; the job ends
    // with jobFinished(). False when a job already runs.
    // `jobText` replaces the header's "ｺﾋﾟｰ"; `yesToAll`: the one-way sync question has been
    // answered already.
    bool StartJob(TbackUpState state, bool allF, bool allmodeF, int currentRecIndex,
                  const TSycCopyParam& sync = {}, const TDeleteFolderParam& clean = {},
                  const QString& jobText = {}, bool yesToAll = false);
    // The stop request of "中止" and Esc.
    void StopJob();
    // Summary (when `MessShowF`), the marker files of the job, and the log file.
    void JobEndCom(bool MessShowF, bool MentemodeF);

    bool JobRunningF() const { return mRunning; }
    bool StopF = false;
    JobCounts Counts;
    QStringList JobLogList;
    // The error lines of the folders the last job could not use (see TBackUpJobThread).
    QStringList UnusableFolders;
    // How each backup of the last job ended (see TBackUpJobThread::RunResults).
    QList<TBackUpRunResult> RunResults;
    // Lines the next job's log begins with, after its header (said before it started).
    QStringList PendingLogLines;
    // Which backups a job of a kind leaves out because the drive they run on is not plugged
    // in (see TDriveArrivals): asked as each job starts; none when unset.
    std::function<QSet<int>(TbackUpState)> WaitingForDrive;

    // Main-thread output: shown when `shown`, always logged.
    void StatusDraw(const QString& line, bool shown = true);
    // An error the main window counts while a job may run (a refused scheduled task): it
    // stays in Counts when the worker's own counts arrive.
    void AddError();
    // Text straight into the pane, not logged (notices before a job).
    void PaneText(const QString& text);
    // The lines of a text file in whatever character code it was written, into the pane
    // as PaneText puts them. A missing or unreadable file shows nothing; false then.
    bool PaneFile(const QString& path);
    // Writes JobLogList as the newest log file and empties it.
    bool SaveLogList();

    // JobHost, called on the worker thread.
    void StatusLine(TStatusLine line) override;
    void ClearFileList(int recindex, bool AlldelF) override;
    void Additem(int recindex, const TFileEntry& Searchrec, const QString& addpath) override;
    void ProgressStep() override;
    void CopyProgress(const TCopyProgress& progress) override;
    Answer AskOverwriteConfirm(const QString& text) override;
    Answer AskSafeConfirm(const QString& text) override;
    TJobKinds GetJobState(int recindex, const TDataRec& rec, TbackUpState state) override;

signals:
    void jobStarted();
    // The worker has ended and everything it sent has been applied; Counts are final.
    void jobFinished();

protected:
    void customEvent(QEvent* event) override;

private:
    struct AddItemCall
    {
        int recindex;
        TFileEntry entry;
        QString addpath;
    };
    struct ClearCall
    {
        int recindex;
        bool all;
    };
    struct ProgressCall
    {
    };
    using Call = std::variant<TStatusLine, AddItemCall, ClearCall, ProgressCall, TCopyProgress>;

    void Post(Call call);
    // Runs `call` on this object's thread, in the order posted.
    void PostCall(std::function<void()> call);
    void Drain();
    // Runs a question on this object's thread, after what the worker sent before it.
    Answer AskOnGuiThread(const std::function<Answer()>& ask);
    void Apply(const Call& call);
    void ApplyStep();
    // The bar follows the file being copied, the label shows its bytes; Finished gives the
    // bar back to the job's steps.
    void ApplyCopyProgress(const TCopyProgress& progress);
    void BarBackToSteps();
    // The label: the file's bytes while the bar follows one, and the job's remaining time.
    void ShowProgressText();
    // Answers the job's expected length in ms (0: not known).
    qint64 ShowPlannedWork(qint64 elapsedMs);
    qint64 WorkPlanned() const { return mWorker ? mWorker->WorkPlanned() : 0; }
    // Remembers how long the job took when it ran to its end.
    void RememberDuration();
    void WorkerFinished();
    bool PaneIsLong();
    void StatusBeginDraw(const QString& line);
    void StatusendDraw(const QString& text);
    void InsertLine(const QString& line);

    Services mServices;
    TDEVeza* mPane = nullptr;
    QProgressBar* mProgress = nullptr;
    QLabel* mProgressLabel = nullptr;
    // The job's steps done and their number, kept while the bar follows a file.
    int mSteps = 0;
    int mStepCount = 0;
    bool mBarOnFile = false;
    TCopyProgress mFileProgress; // the last report of the file the bar follows
    // The job's kind and what it covers, its clock, and how long its last whole run took.
    QString mJobKey;
    QElapsedTimer mJobClock;
    qint64 mExpectedMs = 0;
    // From when the job's plan was first seen, and the work done by then.
    QElapsedTimer mWorkClock;
    qint64 mWorkAtPlan = 0;
    QTimer* repaintTimer = nullptr;
    QTimer* mBatchTimer = nullptr;
    std::unique_ptr<TBackUpJobThread> mWorker;
    // Held from the job's start to its end, however it ends.
    std::unique_ptr<TSleepInhibitor> mSleepLock;
    bool mRunning = false;
    // Set before the worker starts and only read while it runs.
    QSet<int> mWaitingForDrive;
    int mOwnErrors = 0;
    QString mLastParagraph;
    bool mPaneLong = false; // the pane held more than kPaneLineLimit paragraphs

    // A std mutex, not Qt's: a ThreadSanitizer build sees its waits, never those inside Qt.
    std::mutex mQueueMutex;
    QList<Call> mQueue;
    bool mDrainPosted = false; // a drain is on its way: a posted call or mBatchTimer
};

} // namespace velv
