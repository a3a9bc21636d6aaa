#include "mainwindow/JobControl.h"

#include "engine/BackUpJobThread.h"
#include "engine/CopyProgress.h"
#include "engine/JobOutcomes.h"
#include "gui/OneShot.h"
#include "platform/HandOver.h"
#include "platform/SleepInhibitor.h"
#include "platform/StandardFolders.h"
#include "settings/BackUpOutcome.h"
#include "settings/RunJournal.h"
#include "settings/StartUp.h"
#include "settings/SystemSettings.h"
#include "text/CharCode.h"
#include "text/JUStrings.h"
#include "textview/AppServices.h"
#include "textview/DEVeza.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <future>
#include <utility>

namespace velv {

namespace {

// Past this many lines in the pane, progress lines overwrite each other.
constexpr int kPaneLineLimit = 1000;
constexpr int kRepaintMs = 1000;
// While the worker keeps sending, what it sent is taken in batches this far apart: one
// wake-up of this thread per status line cost more than the job's own work on a rescan.
constexpr int kBatchMs = 15;

QString StateKeyword(TbackUpState state)
{
    using enum TbackUpState;
    switch (state) {
    case stBackUP:
        return QStringLiteral("BackUp");
    case stOpen:
        return QStringLiteral("Open");
    case stClose:
        return QStringLiteral("Close");
    case stTask:
        return QStringLiteral("Task");
    case stManualRevCopy:
        return QStringLiteral("RevCopy");
    case stManualMirrCopy:
        return QStringLiteral("MirrCopy");
    case stManualSycCopy:
        return QStringLiteral("SycCopy");
    case stAllBackUP:
        return QStringLiteral("AllBackUp");
    case stAllManualRevCopy:
        return QStringLiteral("AllRevCopy");
    case stAllManualMirrCopy:
        return QStringLiteral("AllMirrCopy");
    case stAllManualSyc1Copy:
        return QStringLiteral("AllSyc1Copy");
    case stAllManualSyc2Copy:
        return QStringLiteral("AllSyc2Copy");
    case stAllManualSyccopy:
        return QStringLiteral("AllSycCopy");
    case stFileMante:
        return QStringLiteral("Maintenance");
    }
    return {};
}

// A job's duration is remembered for its kind and what it covers: a run of one backup says
// little of a run of all of them.
QString JobDurationKey(TbackUpState state, bool allF, int recIndex)
{
    if (allF) return StateKeyword(state) + u":*";
    if (recIndex < 0 || recIndex >= DataRecList.count()) return {};
    return StateKeyword(state) + u':' + DataRecList.at(recIndex).BackUpName;
}

// A call the worker hands to the window's thread. Posted as an event of our own rather than
// as a queued call: the event is whole before it is marked handed over, and the receiver
// takes it over before it reads any of it (see HandOver.h).
class CallEvent : public QEvent
{
public:
    explicit CallEvent(std::function<void()> call) : QEvent(EventType()), mCall(std::move(call)) {}
    // Also when the event is dropped unrun: Qt deletes it on the receiver's thread.
    ~CallEvent() override { TakeOver(this); }
    CallEvent(const CallEvent&) = delete;
    CallEvent& operator=(const CallEvent&) = delete;

    static QEvent::Type EventType()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    void Run() const { mCall(); }

private:
    std::function<void()> mCall;
};

} // namespace

TJobConfig ConfigFromSettings(int currentRecIndex)
{
    return MakeJobConfig(DataRecList.all(), SystemSettings, currentRecIndex);
}

TJobControl::TJobControl(Services services, QObject* parent)
    : QObject(parent), mServices(std::move(services))
{
    repaintTimer = new QTimer(this);
    repaintTimer->setObjectName(QStringLiteral("repaintTimer"));
    repaintTimer->setInterval(kRepaintMs);
    connect(repaintTimer, &QTimer::timeout, this, [this] {
        Drain();
        ShowProgressText();
        if (mPane) mPane->viewport()->update();
    });
    mBatchTimer = OneShot(this, QStringLiteral("BatchTimer"), kBatchMs);
    connect(mBatchTimer, &QTimer::timeout, this, &TJobControl::Drain);
}

TJobControl::~TJobControl()
{
    if (!mWorker) return;
    // The worker may be waiting for an answer from this thread: keep answering until it
    // has seen the stop request and ended.
    mWorker->RequestStop();
    while (!mWorker->wait(20))
        QCoreApplication::processEvents();
}

bool TJobControl::StartJob(TbackUpState state, bool allF, bool allmodeF, int currentRecIndex,
                           const TSycCopyParam& sync, const TDeleteFolderParam& clean,
                           const QString& jobText, bool yesToAll)
{
    if (mRunning) return false;
    StopF = false;
    Counts = {};
    mOwnErrors = 0;
    JobLogList.clear();
    UnusableFolders.clear();
    mLastParagraph.clear();
    if (mPane) mPane->Clear();
    const bool task = state == TbackUpState::stTask;
    const QString text = !jobText.isEmpty() ? jobText
                         : task ? QStringLiteral("ｽｹｼﾞｭｰﾙされたﾀｽｸの")
                                : QStringLiteral("ｺﾋﾟｰ");
    StatusDraw(JobHeaderLine(text, !task && allmodeF, QDateTime::currentDateTime(),
                             !(TaskModeF && NoWatcherF)));
    mSteps = 0;
    mStepCount = 4 * (allF ? qMax(1, DataRecList.count()) : 1);
    mBarOnFile = false;
    for (const QString& line : std::exchange(PendingLogLines, {}))
        StatusDraw(line);
    RunResults.clear();
    mWaitingForDrive = WaitingForDrive ? WaitingForDrive(state) : QSet<int>();
    // A process that dies in the middle of the job leaves this mark for its next start.
    MarkRunStarted(task ? QStringLiteral("ｽｹｼﾞｭｰﾙされたﾀｽｸ") : text);
    if (mProgress) {
        mProgress->setRange(0, mStepCount);
        mProgress->setValue(0);
    }
    mJobKey = JobDurationKey(state, allF, currentRecIndex);
    mExpectedMs = LastJobMs(mJobKey);
    mJobClock.start();
    mWorkClock.invalidate();
    ShowProgressText();
    mRunning = true;
    mSleepLock = std::make_unique<TSleepInhibitor>();
    TJobConfig config = ConfigFromSettings(currentRecIndex);
    config.YesToAllF = yesToAll;
    mWorker = std::make_unique<TBackUpJobThread>(state, allF, allmodeF, sync, clean, *this, config);
    connect(mWorker.get(), &QThread::finished, this, &TJobControl::WorkerFinished);
    repaintTimer->start();
    emit jobStarted();
    mWorker->start();
    return true;
}

TJobKinds TJobControl::GetJobState(int recindex, const TDataRec& rec, TbackUpState state)
{
    // The drive is asked for in a notice; the backup runs when it is plugged in.
    if (mWaitingForDrive.contains(recindex)) return {};
    return JobHost::GetJobState(recindex, rec, state);
}

void TJobControl::StopJob()
{
    if (mWorker) mWorker->RequestStop();
    StopF = true;
}

void TJobControl::WorkerFinished()
{
    if (!mWorker) return;
    mWorker->wait(); // the thread has ended its run: only what follows the job remains
    Drain();
    repaintTimer->stop();
    // A copy cut off by the stop may have left its bytes on show.
    BarBackToSteps();
    Counts = CountsOf(mWorker->counters());
    Counts.ErrorCount += mOwnErrors;
    JobLogList += mWorker->JobLogList();
    UnusableFolders = mWorker->UnusableFolderLines();
    RunResults = mWorker->RunResults();
    KeepJobOutcomes(RunResults, mWorker->FState == TbackUpState::stTask);
    RememberDuration();
    const QStringList markers = mWorker->JobEndDeleteList();
    mWorker.reset();
    // The bar counts the steps again, which a plan's share of work had stood in for.
    if (mProgress) {
        mProgress->setRange(0, mStepCount);
        mProgress->setValue(mSteps);
    }
    mSleepLock.reset();
    mRunning = false;
    for (const QString& path : markers)
        QFile::remove(path);
    MarkRunEnded();
    mExpectedMs = 0;
    if (mProgressLabel) mProgressLabel->clear();
    emit jobFinished();
}

void TJobControl::RememberDuration()
{
    if (StopF || mWorker->StopRequested()) return;
    // A job refused at its start took no time worth remembering: every backup it had failed.
    const bool refused = !RunResults.isEmpty() &&
                         std::all_of(RunResults.cbegin(), RunResults.cend(),
                                     [](auto& r) { return r.Outcome == RunOutcome::Failed; });
    if (!refused) RememberJobMs(mJobKey, mJobClock.elapsed());
}

void TJobControl::ShowProgressText()
{
    const qint64 elapsed = mJobClock.isValid() ? mJobClock.elapsed() : 0;
    const qint64 expected = ShowPlannedWork(elapsed);
    if (!mProgressLabel) return;
    if (!mBarOnFile) {
        mProgressLabel->setText(JobRemainingText(expected, elapsed));
        return;
    }
    QString text = CopyProgressText(mFileProgress);
    const QString job = JobRemainingText(expected, elapsed, CopyLeftMs(mFileProgress));
    if (!job.isEmpty()) text += u" / " + job;
    mProgressLabel->setText(text);
}

// Once the job has planned its work, the bar shows the share of it done (but for the file the
// bar follows), and the job's length is the time so far and the work left at the rate of
// the work done since the plan was known: the planning's own time tells nothing of that
// rate. Before that, and for a job without a plan, the last run's length is the guess.
qint64 TJobControl::ShowPlannedWork(qint64 elapsedMs)
{
    const qint64 planned = WorkPlanned();
    if (planned <= 0) return mExpectedMs;
    const qint64 done = std::clamp<qint64>(mWorker->WorkDone(), 0, planned);
    if (!mWorkClock.isValid()) {
        mWorkClock.start();
        mWorkAtPlan = done;
    }
    if (mProgress && !mBarOnFile) {
        constexpr int kScale = 1000;
        mProgress->setRange(0, kScale);
        mProgress->setValue(int(done * kScale / planned));
    }
    const qint64 expected =
        ExpectedJobMs(elapsedMs, {mWorkClock.elapsed(), done - mWorkAtPlan}, planned - done);
    return expected > 0 ? expected : mExpectedMs;
}

void TJobControl::JobEndCom(bool MessShowF, bool MentemodeF)
{
    if (MessShowF)
        for (const QString& line : JobSummaryLines(StopF, MentemodeF, Counts))
            StatusDraw(line);
    SaveLogList();
    if (mPane) mPane->viewport()->update();
}

bool TJobControl::SaveLogList()
{
    const LogSaveResult result = SaveLogFile(SettingsDir + u"log/", JobLogList);
    JobLogList.clear();
    if (result == LogSaveResult::NoFolder || result == LogSaveResult::WriteFailed) {
        // Not logged: the log that would hold it is the one that failed.
        const QString text = QStringLiteral("ﾛｸﾞﾌｧｲﾙを作成できませんでした。");
        InsertLine(text);
        // The pane is all a watching user needs; an unattended run has no pane anybody
        // reads, and its log was the only trace it would have left.
        std::fputs((text + u' ' + SettingsDir + u"log/\n").toLocal8Bit().constData(), stderr);
        return false;
    }
    return result == LogSaveResult::Saved;
}

void TJobControl::StatusDraw(const QString& line, bool shown)
{
    if (shown) InsertLine(line);
    JobLogList.append(line);
}

void TJobControl::AddError()
{
    ++mOwnErrors;
    ++Counts.ErrorCount;
}

void TJobControl::PaneText(const QString& text)
{
    InsertLine(text);
}

bool TJobControl::PaneFile(const QString& path)
{
    if (!mPane || !QFileInfo(path).isFile()) return false;
    TJUStrings lines;
    TCharCode code = cdAuto;
    lines.LoadFromFile(path, code);
    ShowListError(lines.TakeError());
    if (code == cdNull || code == cdBIN) return false;
    QStringList text;
    for (qsizetype i = 0; i < lines.Count(); ++i) {
        QString line = lines.Get(i);
        while (line.endsWith(u'\r') || line.endsWith(u'\n'))
            line.chop(1);
        text << line;
    }
    // The file's last line break ends its last line; it starts no empty one.
    while (!text.isEmpty() && text.last().isEmpty())
        text.removeLast();
    if (text.isEmpty()) return false;
    mLastParagraph = text.last();
    mPane->AppendLines(text);
    mPane->ScrollToEnd();
    return true;
}

void TJobControl::InsertLine(const QString& line)
{
    // A line may carry a CR LF of its own (the job header): one pane line each.
    const QStringList lines = line.split(QStringLiteral("\r\n"));
    mLastParagraph = lines.last();
    if (!mPane) return;
    mPane->AppendLines(lines);
    mPane->ScrollToEnd();
}

bool TJobControl::PaneIsLong()
{
    // A pane of few lines has few paragraphs. Counting them looks at every line, which on
    // each status line of a long job would cost more than the job: a pane found long stays
    // long while lines are only added or replaced.
    if (!mPane || mPane->axLinesCount() <= kPaneLineLimit) return mPaneLong = false;
    if (!mPaneLong) mPaneLong = mPane->ParagraphCount() > kPaneLineLimit;
    return mPaneLong;
}

void TJobControl::StatusBeginDraw(const QString& line)
{
    // Once the pane is long, a progress paragraph gives way to the next line, while error
    // lines and other lines stay.
    const bool longPane = PaneIsLong();
    const QString& last = mLastParagraph;
    const bool progress =
        !last.contains(u"Error:") && (last.contains(u"した。") || last.contains(u"** ") ||
                                      last.contains(u"... ") || last.contains(u" <OK>"));
    if (longPane && progress) {
        mLastParagraph = line;
        mPane->ReplaceLastLine(line);
        mPane->ScrollToEnd();
        return;
    }
    InsertLine(line);
}

void TJobControl::StatusendDraw(const QString& text)
{
    mLastParagraph += text;
    if (!mPane) return;
    mPane->ReplaceLastLine(mLastParagraph);
    mPane->ScrollToEnd();
}

// ---- Worker side ------------------------------------------------------------------------

void TJobControl::Post(Call call)
{
    bool post = false;
    {
        QMutexLocker lock(&mQueueMutex);
        mQueue.append(std::move(call));
        post = !mDrainPosted;
        mDrainPosted = true;
    }
    if (post) PostCall([this] { Drain(); });
}

void TJobControl::Drain()
{
    QList<Call> calls;
    {
        QMutexLocker lock(&mQueueMutex);
        calls.swap(mQueue);
        mDrainPosted = !calls.isEmpty();
    }
    for (const Call& call : std::as_const(calls))
        Apply(call);
    // More is likely to follow: the next drain comes by the timer, not by a call each.
    if (!calls.isEmpty()) mBatchTimer->start();
}

void TJobControl::Apply(const Call& call)
{
    if (const auto* line = std::get_if<TStatusLine>(&call)) {
        if (!line->Shown) return;
        if (line->Kind == LineKind::Append)
            StatusendDraw(line->Text);
        else if (line->Kind == LineKind::Direct)
            InsertLine(line->Text); // never in place of the progress line that names the file
        else
            StatusBeginDraw(line->Text);
    } else if (const auto* add = std::get_if<AddItemCall>(&call)) {
        if (mServices.Additem) mServices.Additem(add->recindex, add->entry, add->addpath);
    } else if (const auto* clear = std::get_if<ClearCall>(&call)) {
        if (mServices.ClearFileList) mServices.ClearFileList(clear->recindex, clear->all);
    } else if (const auto* copy = std::get_if<TCopyProgress>(&call)) {
        ApplyCopyProgress(*copy);
    } else {
        ApplyStep();
    }
}

void TJobControl::ApplyStep()
{
    BarBackToSteps();
    if (WorkPlanned()) { // the bar shows the plan's work; the steps are kept for the end
        mSteps = qMin(mSteps + 1, mStepCount);
        return;
    }
    if (!mProgress) return;
    // A bar that was never set reads -1.
    mSteps = qMin(qMax(mProgress->value(), 0) + 1, mProgress->maximum());
    mProgress->setValue(mSteps);
}

void TJobControl::BarBackToSteps()
{
    if (!std::exchange(mBarOnFile, false)) return;
    if (mProgress && !WorkPlanned()) {
        mProgress->setRange(0, mStepCount);
        mProgress->setValue(mSteps);
    }
    ShowProgressText();
}

void TJobControl::ApplyCopyProgress(const TCopyProgress& progress)
{
    if (progress.Finished) {
        BarBackToSteps();
        return;
    }
    if (!mBarOnFile && mProgress && !WorkPlanned()) {
        mSteps = qMax(mProgress->value(), 0);
        mStepCount = mProgress->maximum();
    }
    mBarOnFile = true;
    mFileProgress = progress;
    ShowProgressText();
    if (!mProgress) return;
    constexpr int kScale = 1000;
    mProgress->setRange(0, kScale);
    const qint64 done = qBound<qint64>(0, progress.Done, progress.Total);
    mProgress->setValue(progress.Total > 0 ? int(done * kScale / progress.Total) : 0);
}

void TJobControl::StatusLine(TStatusLine line)
{
    Post(std::move(line));
}

void TJobControl::ClearFileList(int recindex, bool AlldelF)
{
    Post(ClearCall{recindex, AlldelF});
}

void TJobControl::Additem(int recindex, const TFileEntry& Searchrec, const QString& addpath)
{
    Post(AddItemCall{recindex, Searchrec, addpath});
}

void TJobControl::ProgressStep()
{
    Post(ProgressCall{});
}

void TJobControl::CopyProgress(const TCopyProgress& progress)
{
    Post(progress);
}

Answer TJobControl::AskOverwriteConfirm(const QString& text)
{
    return AskOnGuiThread([&text] { return AskYesNoAll(text); });
}

Answer TJobControl::AskSafeConfirm(const QString& text)
{
    return AskOnGuiThread([&text] { return AskYesNoSafe(text); });
}

Answer TJobControl::AskOnGuiThread(const std::function<Answer()>& ask)
{
    // The worker waits on a future, not in a blocking queued call: the sanitizer sees this
    // wait, never the semaphore inside Qt. A question dropped unasked (the window gone)
    // breaks its promise, and that answers No.
    auto answer = std::make_shared<std::promise<Answer>>();
    std::future<Answer> reply = answer->get_future();
    PostCall([this, &ask, answer] {
        // Everything the worker sent before the question is shown first.
        Drain();
        answer->set_value(ask());
    });
    try {
        return reply.get();
    } catch (const std::future_error&) {
        return Answer::No;
    }
}

void TJobControl::PostCall(std::function<void()> call)
{
    auto* event = new CallEvent(std::move(call));
    HandOver(event);
    QCoreApplication::postEvent(this, event);
}

void TJobControl::customEvent(QEvent* event)
{
    // Before the event's type is read: that too was written on the worker's thread.
    TakeOver(event);
    if (event->type() != CallEvent::EventType()) return QObject::customEvent(event);
    static_cast<const CallEvent*>(event)->Run();
}

} // namespace velv
