#pragma once
// The worker of one copy or clean-up job: its arguments, the status channel through which
// it reports every step, the job counters, and the checks and folder creation that every
// copy kind shares. The revision copy and the clean-up of revision folders are members too
// (RevisionCopy.cpp, RevisionCleanUp.cpp); the job's body is its run sequence (Execute, in
// RunSequence.cpp) and the walk's copy of a folder the mirror's (in MirrorCopy.cpp).

#include "engine/CopyProgress.h"
#include "engine/JobHost.h"
#include "engine/ListingCache.h"
#include "engine/RunPlan.h"
#include "platform/CaseFolding.h"
#include "platform/FileSystem.h"
#include "platform/FolderIdentity.h"
#include "platform/TimeGrain.h"
#include "settings/BackUpOutcome.h"
#include "settings/DataRec.h"
#include "settings/FolderPlaces.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>

namespace velv {

struct TSystemSettings;

// What a job takes from the system settings and the main window when it is created, so the
// worker reads no program-wide setting while it runs.
struct TJobConfig
{
    TPrintLevels Print;
    bool RecycleChk = false; // deletions go to the trash (RecycleF), except in maintenance
    bool YesToAllF = false;  // the one-way sync question is already answered
    int CurrentRecIndex = 0; // the backup of a job that is not in All mode
    // How long a folder must have stood unchanged for a pass to keep its listing for the
    // next (ListingCache); below 0, as long as its drive needs.
    int ListingSettleMs = -1;
    // A mirror deletion pass that would take more than half of the destination's files asks
    // first when it would take at least this many.
    int MassDeletionMinimum = 100;
    // How often at most the copy of a large file reports how far it got.
    int CopyProgressMs = 250;
    // The job decides as a run would and writes nothing: what it would do goes into a plan
    // per backup (Plans()), and no question is asked.
    bool PlanOnly = false;
    // A run plans each backup first: the plan gives the job's size for its progress, and a
    // destination without room for it is not written into at all.
    bool PlanFirst = false;
    // The backup list as it stood when the job was made; indexes into it are those of the
    // host's calls.
    QList<TDataRec> Records;
    // The day the revision copies are dated and thinned by; none: the clock's. A trial runs
    // a year of days in seconds with it.
    QDate Today;
};

// The job settings of backup `currentRecIndex` (outside All mode) from the system settings,
// with the backup list `records`: made once, as the job is made.
TJobConfig MakeJobConfig(const QList<TDataRec>& records, const TSystemSettings& settings,
                         int currentRecIndex);

// How one backup of the job ended.
struct TBackUpRunResult
{
    int Index = -1;
    QString Name;
    RunOutcome Outcome = RunOutcome::Unknown;
    int Errors = 0;
    QString FirstError;
};

// Written by the worker while the job runs; final once the thread has finished.
struct TJobCounters
{
    std::atomic<int> ErrorCount{0};
    std::atomic<int> CopiedCount{0};
    std::atomic<int> DeletedFileCount{0};
    std::atomic<int> DeletedFolderCount{0};
    std::atomic<int> RenamedCount{0}; // mirror folders and files moved to a new name
    // Revision copies that share their blocks with the file they keep (a reflink).
    std::atomic<int> SharedRevisionCount{0};
    // CopiedCount by copy kind: one file copied by two kinds counts twice in the total.
    std::atomic<int> RevisionCopiedCount{0};
    std::atomic<int> MirrorCopiedCount{0}; // mirror and incremental copy
    std::atomic<int> SyncCopiedCount{0};
};

class TBackUpJobThread : public QThread
{
public:
    // Stores the arguments; `start()` runs the job on the new thread, `Execute()` runs it on
    // the calling one. `host` must outlive the job.
    TBackUpJobThread(TbackUpState State, bool AllF, bool allmodeF,
                     const TSycCopyParam& SycCopyParam, const TDeleteFolderParam& FDParam,
                     JobHost& host, const TJobConfig& config = {});
    // Asks a running job to stop and waits for it.
    ~TBackUpJobThread() override;

    // The whole job (the thread's body).
    void Execute();
    // QThread::wait, after which everything the job wrote is seen as written before: the
    // thread holds mRunMutex while it runs. A ThreadSanitizer build sees that mutex, while
    // Qt's own end-of-thread wait is hidden from it.
    bool wait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever))
    {
        return QThread::wait(deadline) && RunEnded();
    }
    bool wait(unsigned long ms) { return QThread::wait(ms) && RunEnded(); }

    // The termination request; safe from any thread. The job ends at its next check.
    void RequestStop() { mStop.store(true, std::memory_order_relaxed); }
    bool StopRequested() const { return mStop.load(std::memory_order_relaxed); }

    // Backup `i` of the list as it stood when the job was made (an empty record for an index
    // outside it): the job never reads the window's list, which the user may edit meanwhile.
    const TDataRec& Record(int i) const;
    int RecordCount() const { return int(mConfig.Records.size()); }

    // Results, complete once the job has ended.
    const TJobCounters& counters() const { return mCounters; }
    TJobCounters& counters() { return mCounters; }
    // The logged lines of the job, in order.
    const QStringList& JobLogList() const { return mJobLogList; }
    // The error lines of the folders a backup needed and could not use (a missing or
    // unmounted target, an unusable mirror or sync folder), in order: what such a backup was
    // asked to copy was not copied at all.
    const QStringList& UnusableFolderLines() const { return mUnusableFolderLines; }
    // The outcome of each backup the job ran, in order; complete once the job has ended.
    const QList<TBackUpRunResult>& RunResults() const { return mRunResults; }
    QList<TBackUpRunResult>& RunResults() { return mRunResults; }
    // The first error line posted since the last ResetFirstError: what a notice of the
    // backup's failure names.
    const QString& FirstErrorLine() const { return mFirstErrorLine; }
    void ResetFirstError() { mFirstErrorLine.clear(); }
    // Marker files to delete when the job ends.
    QStringList& JobEndDeleteList() { return mJobEndDeleteList; }

    // A planning job (TJobConfig::PlanOnly): its copies, deletions and renames only go into
    // the plan of the backup being planned.
    bool Planning() const { return mConfig.PlanOnly; }
    QDate RunDay() const { return mConfig.Today.isValid() ? mConfig.Today : QDate::currentDate(); }
    void BeginPlan(int index, const QString& name)
    {
        BackUpPlan plan;
        plan.index = index;
        plan.name = name;
        mPlans.append(plan);
    }
    // An action of the backup being planned; `destinationRoot` is the folder the user chose
    // that a copy writes into.
    void Planned(PlanItem item, const QString& destinationRoot = {});
    void PlannedDirection(const QString& line);
    void PlannedQuestion(const QString& text);
    // The run would write something no plan item names (BackUpPlan::housekeeping).
    void PlannedHousekeeping()
    {
        if (!mPlans.isEmpty()) mPlans.back().housekeeping = true;
    }
    // The plan of the backup being planned, null outside a plan.
    BackUpPlan* CurrentPlan() { return mPlans.isEmpty() ? nullptr : &mPlans.back(); }
    // The plan a run follows for the backup it runs now, made at the job's start; null when
    // there is none. A deletion pass the plan holds is taken from it.
    void FollowPlan(const BackUpPlan* plan) { mFollowed = plan; }
    const PlannedDeletion* FollowedDeletion(const QString& key) const
    {
        if (!mFollowed) return nullptr;
        const auto it = mFollowed->deletions.constFind(key);
        return it == mFollowed->deletions.cend() ? nullptr : &*it;
    }
    void PlannedDeletionPass(const QString& key, PlannedDeletion pass)
    {
        if (!mPlans.isEmpty()) mPlans.back().deletions.insert(key, std::move(pass));
    }
    // While set, a planning job keeps every line it says in BackUpPlan::walkLines.
    void KeepWalkLines(bool keep) { mKeepWalkLines = keep; }
    // The lines of a plan with nothing to do, said as the run's own.
    void SayPlannedLines(const QList<TStatusLine>& lines);
    // A rename the plan holds (in the mirror, from a folder or file renamed in the target):
    // what a later step of the plan finds at `to` is what stands at `from` now.
    void PlannedMove(const QString& from, const QString& to) { mPlannedMoves.insert(to, from); }
    QString PlannedOrigin(const QString& path) const { return mPlannedMoves.value(path); }
    const QList<BackUpPlan>& Plans() const { return mPlans; }
    // The job's size by its plan (PlanWork), 0 while it has none, and how much of it is
    // done: read by the host from its own thread.
    qint64 WorkPlanned() const { return mWorkPlanned.load(std::memory_order_relaxed); }
    void SetWorkPlanned(qint64 work) { mWorkPlanned.store(work, std::memory_order_relaxed); }
    qint64 WorkDone() const;
    // Copies into a destination without room for all of them: by destination folder, the
    // last write below which a file is left out, so that the newest files are the ones
    // copied. LeftOutForRoom counts each file it leaves out; TakeLeftOutForRoom answers
    // the count and ends the limits.
    void LimitForRoom(QHash<QString, qint64> cutoffs) { mRoomCutoffs = std::move(cutoffs); }
    bool LeftOutForRoom(const QString& destinationRoot, qint64 mtimeNs);
    int TakeLeftOutForRoom();

    JobHost& host() { return mHost; }
    const TJobConfig& config() const { return mConfig; }
    // Listings one pass keeps for the next (see ListingCache); ListFolderReported takes
    // from it first.
    ListingCache& Listings() { return mListings; }
    // How finely the file systems of the job's folders keep times, found once per job.
    TimeGrainCache& TimeGrains() { return mTimeGrains; }
    // Which destination folders of this job take names differing only in case for one.
    CaseFoldingCache& CaseFolding() { return mCaseFolding; }

    // Job state.
    const TbackUpState FState;
    const bool FAllF;
    const bool FallmodeF; // carried for the caller; the job does not read it
    TSycCopyParam FSycCopyParam;
    TDeleteFolderParam FDeleteFolderParam;
    bool RecycleF = false;
    // Write state of the current backup's revision copy and incremental copy/mirror:
    // 0 no failure, 1 a file could not be copied, 2 the destination is full or denied
    // (DiskErr2 accumulates by OR, so 3 = both).
    std::uint8_t DiskErr1 = 0;
    std::uint8_t DiskErr2 = 0;
    bool YesToAllF = false;
    bool CopyDoneF = false;
    // Set when a folder of the current backup was not connected or a deletion was refused:
    // the backup is then not marked done, and no place of its folders is remembered.
    bool BackUpIncompleteF = false;
    // Called as each backup starts: what a backup stopped or refused stays with it.
    void BeginBackUp()
    {
        DiskErr1 = DiskErr2 = 0;
        BackUpIncompleteF = false;
        mFloorExhausted = false;
        mDeletionsStopped = false;
    }
    Answer DialogResult = Answer::No;
    bool SyncResult = false;

    // Status channel.
    bool Shows(Vis level) const { return mConfig.Print.Shows(level); }
    // A new line; with `log` it also goes to JobLogList.
    void PostStatusLine(const QString& text, Vis level, bool log);
    // As PostStatusLine, shown only when `shown` holds as well as the display setting.
    void PostStatusLineIf(bool shown, const QString& text, Vis level, bool log);
    // Added to the last line (" <OK>", " <NG>"); never logged.
    void AppendStatusLine(const QString& text, Vis level);
    // The main window's direct output: a new line, always logged.
    void DirectStatusLine(const QString& text, Vis level);
    void AddError() { mCounters.ErrorCount.fetch_add(1, std::memory_order_relaxed); }
    // The error line of a path that cannot be read or listed, logged and counted.
    void NoAccessError(const QString& path);
    // Posts (logged) and keeps the error line of a folder that cannot be used (see
    // UnusableFolderLines): also a deletion pass refused because its source looked emptied.
    void UnusableFolder(const QString& line);
    // The same, counted as an error, for a backup that must not be marked done.
    void BackUpRefused(const QString& line);
    // A failed write reported as the "(code:" line through the direct output; answers the
    // error class (2 full or denied, else 1).
    int ReportCopyError(int error);
    // CopyFileOverwrite of the file `name` of `from` into `folder` for this job: the stop
    // request ends the copy between its chunks, and the host hears how far the copy of a
    // large file got.
    bool CopyFileWatched(const DestFolder& from, const QString& name, const DestFolder& folder,
                         const QString& destination, int& error);
    // The last CopyFileWatched made a copy that shares its blocks with the source.
    bool LastCopyShared() const { return mCopyMeter.Shared(); }
    // The copy ended because the user stopped the job: nothing failed, nothing was copied,
    // and nothing more is to be started.
    bool CopyStopped(int error) const { return error == ECANCELED && StopRequested(); }

    // Checks and folder creation.
    bool CheckTargetPath(int i);
    bool CheckMirrorPath(int i);
    bool CheckSyncPaths(const QString& p1, const QString& p2);
    // A destination folder d inside `root`, the folder the user chose (see HeldRoot):
    // opened, and made where missing, without following a link below the root; a link
    // there is reported like a folder that cannot be made.
    bool EnsureFolderBelow(const QString& root, const QString& d, DestFolder& out);
    // The same for `d`, the folder `name` in `parent` (already opened below the root).
    bool EnsureSubFolder(const DestFolder& parent, const QString& name, const QString& d,
                         DestFolder& out);
    // False, with an error line, when `folder` is not connected: it lies on a mount folder
    // with nothing mounted, or on another file system than at its last successful use, or
    // on another than earlier in this job (its share went away); or it is no longer the
    // folder it was then (a link, or another folder, put in its place). Neither a copy nor
    // a deletion may work against such a folder.
    bool DriveReady(const QString& folder);
    bool FolderConnected(const QString& folder);
    // The folder `root` as this job holds it open: a destination or target root found
    // connected, opened once (made first where missing), so that everything made below it
    // later is made in the folder that was checked, never in the bare mount folder a share
    // leaves behind. Null when it cannot be opened or has moved (the not-connected line said).
    // A source root (`make` false) is never made: null, and nothing said, where it is missing.
    const DestFolder* HeldRoot(const QString& root, bool make = true);
    // The source folder S, inside `root` (a target or sync folder the user chose), opened
    // without following a link below the root: a folder another user swapped for a link is
    // never read through. 0 or errno (ELOOP where a link stands in the way).
    int OpenSourceBelow(const QString& root, const QString& S, DestFolder& out);
    // The same, said as an error line where the folder cannot be opened.
    bool OpenSourceFolder(const QString& root, const QString& S, DestFolder& out);
    // The folders of `folders` this job found connected, all still on the device they were
    // found on: what may be remembered as their places. None when any of them moved during
    // the run (or cannot be looked at now): its place would be the bare mount folder's.
    QList<FolderOnDevice> PlacesToLearn(const QStringList& folders);
    // Stops every deletion of the current backup for the rest of the run: a source folder a
    // deletion compared against could no longer be looked at, or was not the folder it was.
    void StopDeletions(const QString& folder);
    bool DeletionsStopped() const { return mDeletionsStopped; }
    // The folder as the job found it when it checked it connected (all zero when it did not).
    FolderStamp CheckedStamp(const QString& folder) const { return mCheckedStamps.value(folder); }
    // A folder opened below `root` (a DriveReady folder) lies on the device the root was
    // found on: a share that went away between the check and the opening leaves the
    // folder beneath it. False, with the error line of DriveReady, when it does not.
    bool OnConnectedDevice(const QString& root, const DestFolder& folder);
    // The deletion question (see JobHost::AskSafeConfirm), written to the job log as
    // well when nobody watches.
    Answer AskSafeConfirm(const QString& text);
    // An unexpected failure inside a step: its box, and an error line in the log, since a
    // box raised on the worker thread reaches no one in a window.
    void ReportFault(const QString& code);
    // Lists the opened folder `folder`, known as P, or takes the listing a previous pass of
    // this step kept of that same folder; a folder that cannot be listed, and each name that
    // is no valid text, is reported as an error. False when nothing could be listed.
    bool ListFolderReported(const DestFolder& folder, const QString& P, QList<FolderEntry>& entries,
                            ListDetail detail = ListDetail::Full);
    Answer AskOverwriteConfirm(const QString& text);

    // Revision copy.
    void ScanTargetFolder(int i, const QString& P, const QString& R, const QString& A, bool rev,
                          bool mir, unsigned v);
    std::uint8_t CopyRevision(int i, const QString& P, const DestFolder& folder);

    // Clean-up of revision folders.
    void CleanRevisionFolders(const TDeleteFolderParam& p);
    // Deletes the folder `name` of the opened folder `parent` (known as `f`) with all it
    // holds, or moves it to the trash; logged and counted. Everything below it is reached
    // through descriptors opened without following links: a folder swapped for a link
    // meanwhile goes as a link, and nothing it points at is touched.
    bool DeleteFolderLogged(const DestFolder& parent, const QString& name, const QString& f);
    // The same with `tag` in place of "[削除]", to the trash only with `recycle`.
    bool DeleteFolderLogged(const DestFolder& parent, const QString& name, const QString& f,
                            const QString& tag, bool recycle);
    bool DeleteFolderTree(const DestFolder& parent, const QString& name, const QString& f);

protected:
    void run() override;

    // The incremental copy or mirror of folder P of the target tree, run by ScanTargetFolder
    // after the folder's revision copy when the walk includes it and DiskErr2 < 2. `listed`
    // is the walk's own listing of P, so the folder is not read a second time; `folder` is
    // P as the walk opened it.
    virtual void IncrementalCopyFolder(int i, const QString& P, const DestFolder& folder,
                                       const QList<FolderEntry>& listed);

private:
    bool RunEnded();
    std::uint8_t CopyRevisionFiles(int i, const QString& P, const DestFolder& folder,
                                   const QStringList& files);
    // The revision copy of `files` of P, as a plan.
    void PlanRevision(const TDataRec& r, const QString& P, const DestFolder& source,
                      const QStringList& files);
    // ScanTargetFolder of P, opened from `parent` (else from the target's root).
    void ScanFolder(int i, const QString& P, const DestFolder* parent, const QString& R,
                    const QString& A, bool rev, bool mir, unsigned v);
    // Today's revision folder of P, made (or an incomplete one reopened) below RevisionPath
    // without following a link there; `D` receives its path.
    bool OpenRevisionFolder(int i, const QString& P, DestFolder& out, QString& D);
    void WriteBackUpData(const DestFolder& folder, const QString& P, const QStringList& lines);
    void LogUnattendedAnswer(const QString& text, Answer answer);
    void KeepFirstError(const QString& text, Vis level);
    void Say(TStatusLine line);
    void NotConnectedError(const QString& folder);
    // `now` (a stamp of `folder`) is the folder this job found when it checked `folder`
    // connected; true where either could not be looked at.
    bool IsCheckedFolder(const QString& folder, const FolderStamp& now) const;
    // This job made the root `folder` where none stood: a later run, even after this one
    // was stopped or killed, must not take it for a folder someone else put there.
    void FolderMade(const QString& folder);
    // `folder` stays not connected for the rest of the job; false, with its error line.
    bool MovedDuringJob(const QString& folder);
    // For a planning job, `err` of opening a destination folder that a run would make: the
    // empty stand-in is opened instead.
    int StandInIfMissing(int err, DestFolder& out);
    void PrepareStandIn();
    // The outcome of opening or making destination folder `d`, said as the user sees it.
    bool FolderEnsured(int err, bool created, const QString& d);
    void CleanFolder(const TDeleteFolderParam& p, const DestFolder& folder);
    // Before a revision copy of backup `i`: a drive below the backup's free-space floor loses
    // its oldest revision folders that the floor's rule lets go (ThinAtFloor.cpp).
    void KeepFreeSpaceFloor(int i);
    bool mFloorExhausted = false; // said once per backup that nothing more may go

    std::mutex mRunMutex;
    JobHost& mHost;
    const TJobConfig mConfig;
    std::atomic<bool> mStop{false};
    std::atomic<qint64> mWorkPlanned{0};
    QHash<QString, qint64> mRoomCutoffs;
    bool mKeepWalkLines = false;
    const BackUpPlan* mFollowed = nullptr;
    int mLeftOutForRoom = 0;
    TCopyMeter mCopyMeter;
    TJobCounters mCounters;
    QStringList mJobLogList;
    QStringList mJobEndDeleteList;
    QStringList mUnusableFolderLines;
    QList<TBackUpRunResult> mRunResults;
    QString mFirstErrorLine;
    ListingCache mListings;
    // The device of each folder found connected in this job: a later look that finds it on
    // another device finds a share that went away meanwhile, and the folder stays not
    // connected for the rest of the job (mMovedFolders), even should the share come back.
    QHash<QString, quint64> mConnectedDevices;
    QHash<QString, FolderStamp> mCheckedStamps;
    QHash<QString, FolderIdentity> mCheckedIdentities;
    QSet<QString> mMovedFolders;
    QHash<QString, std::shared_ptr<DestFolder>> mHeldRoots;
    QList<BackUpPlan> mPlans;
    QHash<QString, QString> mPlannedMoves;
    // A planning job stands this empty folder in for every destination folder not made yet.
    QString mEmptyFolder;
    std::unique_ptr<QTemporaryDir> mStandIn;
    bool mDeletionsStopped = false;
    TimeGrainCache mTimeGrains;
    CaseFoldingCache mCaseFolding;
};

// The first line of a job's log: "------------ " + ("すべての" in All mode) + job text +
// "開始 (中止:Esc)------------", CR LF, and the local date and time with the weekday. A job
// nobody watches (`watched` false) offers no key to stop it.
QString JobHeaderLine(const QString& jobText, bool allMode, const QDateTime& now,
                      bool watched = true);

} // namespace velv
