#include "platform/ReadAhead.h"

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velv {

namespace {

thread_local ReadAhead* gCurrent = nullptr;

// A listing from the cache costs a few microseconds an entry; one that waits for the disk
// costs tens. Between the two the cache is assumed, so a warm run spends nothing here.
constexpr long long kSlowBaseNs = 150'000;
constexpr long long kSlowPerEntryNs = 15'000;
// How many listings after the last slow one are still read ahead: the walk's own
// listings turn fast once the read-ahead works, so the readers renew it too.
constexpr int kCredit = 64;

bool IsSlow(long long elapsedNs, size_t entries)
{
    return elapsedNs > kSlowBaseNs + kSlowPerEntryNs * (long long)entries;
}

long long Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

ReadAhead::ReadAhead(int threads, size_t queued, bool always)
    : mLimit(std::max<size_t>(1, queued)), mAlways(always)
{
    for (int k = 0; k < threads; ++k)
        mThreads.emplace_back([this] { Run(); });
}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard lock(mMutex);
        mStop = true;
        mQueue.clear();
    }
    mWake.notify_all();
    for (std::thread& t : mThreads)
        t.join();
}

ReadAhead::Scope::Scope(ReadAhead& readAhead) : mPrevious(gCurrent)
{
    gCurrent = &readAhead;
}

ReadAhead::Scope::~Scope()
{
    gCurrent = mPrevious;
}

ReadAhead* ReadAhead::Current()
{
    return gCurrent;
}

bool ReadAhead::Wanted(long long elapsedNs, size_t entries)
{
    std::lock_guard lock(mMutex);
    if (mAlways || IsSlow(elapsedNs, entries))
        mSlowCredit = kCredit;
    else if (mSlowCredit > 0)
        --mSlowCredit;
    return mSlowCredit > 0;
}

void ReadAhead::NoteSlow(long long elapsedNs, size_t entries)
{
    if (!IsSlow(elapsedNs, entries)) return;
    std::lock_guard lock(mMutex);
    mSlowCredit = kCredit;
}

void ReadAhead::Hint(int fd, const std::vector<std::string>& names)
{
    if (names.empty()) return;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    auto parent = std::shared_ptr<int>(new int(copy), [](int* p) {
        ::close(*p);
        delete p;
    });
    {
        std::lock_guard lock(mMutex);
        if (mStop) return;
        // The walk goes depth first: the newest hints are the next folders it enters, so
        // they go to the front, the first of them first.
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            mQueue.push_front({parent, *it});
        while (mQueue.size() > mLimit)
            mQueue.pop_back();
    }
    mWake.notify_all();
}

void ReadAhead::Run()
{
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mMutex);
            mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
            if (mStop) return;
            item = std::move(mQueue.front());
            mQueue.pop_front();
        }
        Read(item);
    }
}

void ReadAhead::Read(const Item& item)
{
    const long long start = Now();
    const int fd =
        ::openat(*item.parent, item.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::pair<ino_t, std::string>> entries;
    while (const dirent* d = ::readdir(dir)) {
        const char* n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        entries.emplace_back(d->d_ino, n);
    }
    // In the order the inodes lie on the disk, as the walk will look at them.
    std::sort(entries.begin(), entries.end());
    struct stat st;
    for (const auto& e : entries) {
        ::fstatat(fd, e.second.c_str(), &st, AT_SYMLINK_NOFOLLOW);
        if (!mAlsoRead.empty() && e.second == mAlsoRead && S_ISREG(st.st_mode)) {
            const int file =
                ::openat(fd, e.second.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (file >= 0) {
                ::posix_fadvise(file, 0, 0, POSIX_FADV_WILLNEED);
                ::close(file);
            }
        }
    }
    ::closedir(dir);
    NoteSlow(Now() - start, entries.size());
}

} // namespace velv
