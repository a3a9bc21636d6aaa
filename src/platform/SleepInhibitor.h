#pragma once
// Keeps the machine from suspending while a backup runs: a "block" lock of logind on the
// system bus, held as long as this object holds the descriptor logind handed out. Where
// logind is absent or refuses, the job runs without the lock: one line on standard error
// says so, and nothing waits more than a second.

namespace velv {

class TSleepInhibitor
{
public:
    // Takes the lock.
    TSleepInhibitor();
    // Releases it.
    ~TSleepInhibitor();
    TSleepInhibitor(const TSleepInhibitor&) = delete;
    TSleepInhibitor& operator=(const TSleepInhibitor&) = delete;

    bool Held() const { return mFd >= 0; }
    void Release();

private:
    int mFd = -1;
};

} // namespace velv
