#pragma once
// Metadata read-ahead for a walk over a tree on a cold cache. While the walk lists one
// folder, a few threads list and look at the folders it will enter next, so the disk
// reads of several folders overlap instead of coming one after another. Nothing found
// is handed back: the walk still lists every folder itself, in its own order, and finds
// the kernel's caches warm. Only reads are made, and links are never followed.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velv {

class ReadAhead
{
public:
    // `threads` readers; at most `queued` folders wait, the oldest hints go first when
    // more come (they lie furthest from where the walk is). `always` reads ahead whatever
    // the disk's speed (for the tests: a temporary folder is always in the cache).
    explicit ReadAhead(int threads = 3, size_t queued = 256, bool always = false);

    // A small file that the walk reads in every folder it enters (a folder's record):
    // read ahead with the folder. Set before the first hint.
    void AlsoRead(std::string name) { mAlsoRead = std::move(name); }
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Active for the listings made on the calling thread while it lives.
    class Scope
    {
    public:
        explicit Scope(ReadAhead& readAhead);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ReadAhead* mPrevious;
    };

    // The read-ahead of the calling thread's walk, or none.
    static ReadAhead* Current();

    // Called by a listing of the folder open at `fd` that took `elapsedNs` for `entries`
    // entries: answers whether its sub-folders are worth reading ahead (the disk is slow
    // now, not the cache answering).
    bool Wanted(long long elapsedNs, size_t entries);
    // The sub-folders `names` of the folder open at `fd`, in the order the walk enters
    // them. `fd` is duplicated; the caller keeps its own.
    void Hint(int fd, const std::vector<std::string>& names);

private:
    struct Item
    {
        std::shared_ptr<int> parent; // a descriptor of the parent folder, closed with its last hint
        std::string name;
    };
    void Run();
    void Read(const Item& item);
    void NoteSlow(long long elapsedNs, size_t entries);

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<Item> mQueue;
    size_t mLimit;
    bool mStop = false;
    bool mAlways;
    std::string mAlsoRead;
    int mSlowCredit = 0; // listings still read ahead since the disk was last seen slow
    std::vector<std::thread> mThreads;
};

} // namespace velv
