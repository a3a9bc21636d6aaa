#pragma once
// A second local user who can write to the backup's shared destination, and what that
// user does there: swap a folder for a link to a folder of the desktop user's, over and
// over, while a job runs.

#include <QByteArray>
#include <QString>
#include <string>
#include <sys/types.h>

namespace velv::test {

// The co-worker: a system account without home or login, made on first use and kept, so
// that trial processes running side by side share one account and none removes it from
// under another.
struct Coworker
{
    uid_t uid = 0;
    gid_t gid = 0;
    std::string error; // why there is none (not root, no useradd)

    static Coworker Get();
};

// Makes `folder` and every folder below it the co-worker's group's and group-writable, as
// a folder co-workers share is; links are left alone.
void ShareWith(const Coworker& coworker, const QString& folder);

// Runs `body` in a child process as the co-worker and answers what it answers (an errno
// value; -1 when the child could not become the co-worker). `body` runs after a fork of a
// process with threads: system calls on buffers made beforehand, nothing that allocates.
int AsCoworker(const Coworker& coworker, int (*body)(const QByteArray&, const QByteArray&),
               const QByteArray& a, const QByteArray& b);

// A child process of the co-worker's that swaps `folder` of `parent` with a link named
// `link` to `victim` (renameat2 with RENAME_EXCHANGE) as fast as it can, and puts back
// whichever of the two the job removed. It starts paused; the trial resumes it around each
// run and pauses it to look at and rebuild the folders. It dies with the test process.
class Swapper
{
public:
    Swapper(const Coworker& coworker, const QString& parent, const QString& folder,
            const QString& link, const QString& victim);
    ~Swapper(); // stops the child and waits for it
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;

    std::string error() const { return mError; }
    void Resume();
    // Back at the top of its loop, touching nothing until resumed; false when it did not
    // get there in time.
    bool Pause();
    long Swaps() const;    // exchanges made so far
    int LastError() const; // errno of the last call that failed other than by ENOENT

private:
    struct Control;
    Control* mControl = nullptr;
    pid_t mPid = -1;
    QByteArray mParent, mFolder, mLink, mVictim;
    std::string mError;
};

} // namespace velv::test
