#pragma once
// What the share trials build and look at: a design office's tree, a drop timed into the
// copy of a large file, and what a copy must hold after a run, a drop or an outage.

#include "ShareServers.h"
#include "Trials.h"

#include <QString>
#include <atomic>
#include <memory>
#include <thread>

namespace velv::test {

// The long form's sizes come from the environment: VELV_TRIAL_SHARE_FILES (default 200)
// and VELV_TRIAL_DROPS, the drops per direction (default 1).
int ShareTreeFiles();
int ShareDropRounds();
// VELV_TRIAL_SHARE_KILLS: the server kills per target layout (default 3).
int ShareKillRounds();
// VELV_TRIAL_SHARE_LOOPS: the loops of two computers on one share (default 2).
int ShareComputerLoops();

// Japanese folder and file names two levels deep, at least 20 folders and one more for
// every 20 files beyond 400, sizes up to 64 KB, times with nanoseconds (which a share
// cuts to whole seconds). Answers the number of folders.
int MakeOfficeTree(const QString& root, int files, unsigned seed);
// 10 MB of fresh random bytes, their time `secondsAgo` before now (after it when negative).
void WriteLargeFile(const QString& path, unsigned seed, int secondsAgo);

// One run of the job child that drops `share` while it copies the file named `large`:
// the job waits at that file's step until a watcher runs, which drops the share as soon
// as the copy being written into `watched` holds a megabyte.
struct DropRun
{
    ChildResult run;
    bool dropped = false; // false: the copy was done before the watcher saw it
};
DropRun RunWithDrop(ServedShare& share, const QString& watched, const QString& large);

// Job children run side by side, each as another computer: its own settings folder and,
// with `machineId`, a machine id and a process-id space of its own whose ids start far from
// this one's, so that the id in its temporary names means nothing to the others. Answers,
// for each, its error lines (empty: it ended with no error).
struct Computer
{
    QString configHome;
    QString machineId; // a file holding it; empty: this machine's
};
QStringList RunSideBySide(const QList<Computer>& computers);

// Watches the share's exported folder (the server's side, every folder below it) for a
// temporary copy of ours that goes without becoming a file: removed, or hidden by a FUSE
// client that unlinks an open file.
class TempRemovalWatch
{
public:
    explicit TempRemovalWatch(const QString& folder);
    ~TempRemovalWatch();
    TempRemovalWatch(const TempRemovalWatch&) = delete;
    TempRemovalWatch& operator=(const TempRemovalWatch&) = delete;
    QStringList Removed(); // the names seen go since the last call

private:
    struct State;
    std::unique_ptr<State> mState;
};

// `copy` holds exactly the files of `source`: the same bytes, the same time in whole
// seconds, no temporary copy left.
void CheckSameFiles(const Snapshot& source, const Snapshot& copy, Faults& faults,
                    const QString& where);
// After a broken run: every file under a real name in `now` is either the source's whole
// version or the one the copy held `before`, and no old file whose source is still there
// has gone. Answers the files lost.
int CheckNothingLost(const Snapshot& source, const Snapshot& before, const Snapshot& now,
                     Faults& faults, const QString& where);
// Every file of `source` (the job's own records left out) has a revision in `revisions`
// holding its bytes.
void CheckRevisionsHold(const Snapshot& source, const Snapshot& revisions, Faults& faults,
                        const QString& where);

// What lies in a mount point whose share is gone: written into the bare folder.
QStringList BareEntries(const QString& mountPoint);
// Removes everything below `folder`, leaving the folder itself.
void EmptyFolder(const QString& folder);

// The first backup's last-done text, and setting it to a day long past, both through the
// program's own load and save so that whatever else the settings remember stays.
QString LastBackUp();
void ForgetLastBackUp();
QString LongPast();

bool Posted(const ChildResult& run, const QString& text);
// The first folder below `target` whose mirror copy the run reported, relative to it.
QString FirstFolderCopied(const ChildResult& run, const QString& target);
QString StepLines(const ChildResult& run);

} // namespace velv::test
