/*
 * Supplies a second, unprivileged local account for trials and runs code as that account in forked
 * children. Get finds or creates the account, which needs root; ShareWith gives it group write
 * access to a tree; AsCoworker runs one function as it and returns that function's answer. Swapper
 * forks a long-lived child as the account that keeps exchanging a folder and a link. The trial
 * steers that child through a Control block in shared anonymous memory, moving it between Run,
 * PauseAsked, Paused and Stop, while the child reports readiness, swap counts and errors back
 * through the same block.
 */
#include "Coworker.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <new>
#include <pwd.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

constexpr char kUserName[] = "velvtrial-coworker";

bool Lookup(Coworker& coworker)
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // Fails both on a lookup error and when the name is simply absent; Get treats both as not made
    // yet.
    if (::getpwnam_r(kUserName, &entry, buffer, sizeof buffer, &found) != 0 || !found) return false;
    coworker.uid = found->pw_uid;
    coworker.gid = found->pw_gid;
    return true;
}

// In a forked child: no supplementary groups, then the group, then the user, for good.
bool Become(const Coworker& coworker)
{
    // Groups change first and the uid last, because once the uid is no longer root the process may
    // not change its groups. Setting the real, effective and saved ids alike leaves no way back to
    // root.
    return ::setgroups(0, nullptr) == 0 &&
           ::setresgid(coworker.gid, coworker.gid, coworker.gid) == 0 &&
           ::setresuid(coworker.uid, coworker.uid, coworker.uid) == 0;
}

} // namespace

Coworker Coworker::Get()
{
    Coworker coworker;
    if (::geteuid() != 0) {
        coworker.error = "needs root (a second user plays the co-worker)";
        return coworker;
    }
    // Trial processes side by side may add it at the same moment: one wins, the others
    // find /etc/passwd locked or the user there already, and look again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (Lookup(coworker)) return coworker;
        QProcess::execute(u"useradd"_s,
                          {u"--system"_s, u"--no-create-home"_s, u"--user-group"_s, u"--shell"_s,
                           u"/usr/sbin/nologin"_s, QString::fromLatin1(kUserName)});
        if (Lookup(coworker)) return coworker;
        // Ten rounds with 200 ms between them give racing processes about two seconds to settle.
        QThread::msleep(200);
    }
    coworker.error = std::string("could not make the user ") + kUserName + " (useradd)";
    return coworker;
}

void ShareWith(const Coworker& coworker, const QString& folder)
{
    QStringList folders{folder};
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Links are not listed, so chmod, which follows links, never reaches outside the tree.
        if (!it.fileInfo().isSymLink()) folders.append(it.filePath());
    }
    for (const QString& path : std::as_const(folders)) {
        const QByteArray name = QFile::encodeName(path);
        // A uid of -1 keeps the owner and changes only the group. 02775 sets the setgid bit, so
        // new entries inherit that group. A failure is printed, and the remaining folders are
        // still processed.
        if (::lchown(name.constData(), uid_t(-1), coworker.gid) != 0 ||
            ::chmod(name.constData(), 02775) != 0)
            std::perror(name.constData());
    }
}

int AsCoworker(const Coworker& coworker, int (*body)(const QByteArray&, const QByteArray&),
               const QByteArray& a, const QByteArray& b)
{
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    // Masking with 0x7f keeps body's answer in 0..127, so it can never equal 0xff, which marks a
    // failed change of user. _exit skips the parent's exit handlers and stdio buffers.
    if (pid == 0) ::_exit(Become(coworker) ? body(a, b) & 0x7f : 0xff);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) != 0xff ? WEXITSTATUS(status) : -1;
}

// Shared between the trial and its swapper, in memory both map.
struct Swapper::Control
{
    enum State : int { Run, PauseAsked, Paused, Stop };
    // Starts Paused, so the child touches nothing until the first Resume.
    std::atomic<int> state{Paused};
    std::atomic<int> ready{0}; // 1: running as the co-worker; -1: could not become it
    std::atomic<long> swaps{0};
    std::atomic<int> lastError{0};
};

namespace {

// Whichever of the two names the job removed comes back: the link if no link is left,
// else an empty folder.
void Restock(int dir, const char* folder, const char* link, const char* victim,
             std::atomic<int>& lastError)
{
    struct stat a
    {
    };
    struct stat b
    {
    };
    const bool hasA = ::fstatat(dir, folder, &a, AT_SYMLINK_NOFOLLOW) == 0;
    const bool hasB = ::fstatat(dir, link, &b, AT_SYMLINK_NOFOLLOW) == 0;
    // The first absent name is the one to restore; with both names present there is nothing to do.
    const char* missing = !hasA ? folder : !hasB ? link : nullptr;
    if (!missing) return;
    // Swaps move the folder and the link back and forth between the two names. So the type of what
    // is left, not its name, decides what to make: a folder beside a surviving link, otherwise a
    // link to victim.
    const bool linkLeft = (hasA && S_ISLNK(a.st_mode)) || (hasB && S_ISLNK(b.st_mode));
    const int made = linkLeft ? ::mkdirat(dir, missing, 02775) : ::symlinkat(victim, dir, missing);
    if (made != 0 && errno != EEXIST) lastError.store(errno);
}

} // namespace

Swapper::Swapper(const Coworker& coworker, const QString& parent, const QString& folder,
                 const QString& link, const QString& victim)
    : mParent(QFile::encodeName(parent)), mFolder(QFile::encodeName(folder)),
      mLink(QFile::encodeName(link)), mVictim(QFile::encodeName(victim))
{
    void* memory =
        ::mmap(nullptr, sizeof(Control), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        mError = "mmap failed";
        return;
    }
    // Placement new puts the atomics in the shared page, so after fork both processes see the same
    // Control.
    mControl = new (memory) Control;
    // Taken before fork so the child can tell whether its parent is still the trial.
    const pid_t trial = ::getpid();
    mPid = ::fork();
    if (mPid < 0) {
        mError = "fork failed";
        return;
    }
    if (mPid == 0) {
        Control& c = *mControl;
        if (!Become(coworker)) {
            c.ready.store(-1);
            ::_exit(1);
        }
        // Set after the change of user, which clears it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the trial died before the death signal was armed, the child has already been
        // reparented and would never receive the signal, so it leaves.
        if (::getppid() != trial) ::_exit(1);
        c.ready.store(1);
        int dir = -1;
        for (;;) {
            const int state = c.state.load();
            if (state == Control::Stop) ::_exit(0);
            if (state != Control::Run) {
                // The trial rebuilds the parent while paused: open it afresh on resuming.
                if (dir >= 0) ::close(dir);
                dir = -1;
                int asked = Control::PauseAsked;
                // Only a pending PauseAsked becomes Paused, so a Stop or Run stored meanwhile is
                // not overwritten.
                c.state.compare_exchange_strong(asked, Control::Paused);
                ::usleep(200);
                continue;
            }
            if (dir < 0 &&
                (dir = ::open(mParent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
                c.lastError.store(errno);
                ::usleep(200);
                continue;
            }
            // RENAME_EXCHANGE swaps the two names atomically; ENOENT means one of them is gone,
            // and Restock puts it back.
            if (::renameat2(dir, mFolder.constData(), dir, mLink.constData(), RENAME_EXCHANGE) == 0)
                c.swaps.fetch_add(1);
            else if (errno == ENOENT)
                Restock(dir, mFolder.constData(), mLink.constData(), mVictim.constData(),
                        c.lastError);
            else
                c.lastError.store(errno);
        }
    }
    // Waits about five seconds for the child to report. A child that never reports leaves ready at
    // 0, which also counts as an error.
    for (int waited = 0; mControl->ready.load() == 0 && waited < 5000; ++waited)
        ::usleep(1000);
    if (mControl->ready.load() != 1) mError = "the swapper could not become the co-worker";
}

Swapper::~Swapper()
{
    if (mPid > 0) {
        mControl->state.store(Control::Stop);
        int status = 0;
        bool gone = false;
        for (int waited = 0; !gone && waited < 5000; ++waited) {
            // Polls without blocking for about five seconds before killing the child, so a stuck
            // child cannot hang the destructor.
            gone = ::waitpid(mPid, &status, WNOHANG) == mPid;
            if (!gone) ::usleep(1000);
        }
        if (!gone) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, &status, 0);
        }
    }
    if (mControl) ::munmap(mControl, sizeof(Control));
}

void Swapper::Resume()
{
    if (mControl) mControl->state.store(Control::Run);
}

bool Swapper::Pause()
{
    if (!mControl || mPid <= 0) return false;
    int running = Control::Run;
    // Only a running child is asked to pause; one already Paused makes the loop below return at
    // once.
    mControl->state.compare_exchange_strong(running, Control::PauseAsked);
    for (int waited = 0; waited < 10000; ++waited) {
        if (mControl->state.load() == Control::Paused) return true;
        ::usleep(1000);
    }
    return false;
}

long Swapper::Swaps() const
{
    return mControl ? mControl->swaps.load() : 0;
}

int Swapper::LastError() const
{
    return mControl ? mControl->lastError.load() : 0;
}

} // namespace velv::test
