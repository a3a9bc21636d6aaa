#pragma once
// The job's watch over its file copies: the stop request ends a copy between its chunks,
// and the copy of a large file tells the host how far it got, a few times a second at most.
// A file copied in one chunk costs a look at the clock and nothing else.

#include "engine/JobHost.h"
#include "platform/FileSystem.h"

#include <QString>
#include <atomic>
#include <chrono>

namespace velv {

class TCopyMeter final : public CopyWatch
{
public:
    // `stop` is the job's stop request; reports go to `host` at most every `intervalMs`.
    TCopyMeter(const std::atomic<bool>& stop, JobHost& host, int intervalMs);

    // Around the copy of one file: End sends the Finished report of a file that sent any.
    void Begin();
    void End();

    bool CopyCancelled() const override;
    void CopyProgress(qint64 done, qint64 total) override;
    void CopyShared() override { mShared = true; }
    void CopyDone(qint64 bytes) override;
    // The file copied since Begin shares its blocks with its source.
    bool Shared() const { return mShared; }
    // The bytes of every file copied whole, and those of the copy under way: what the job
    // has written so far, read from any thread.
    qint64 BytesWritten() const
    {
        return mWhole.load(std::memory_order_relaxed) + mPart.load(std::memory_order_relaxed);
    }

private:
    using Clock = std::chrono::steady_clock;
    qint64 ElapsedMs(Clock::time_point now) const;

    const std::atomic<bool>& mStop;
    JobHost& mHost;
    const Clock::duration mInterval;
    Clock::time_point mStart;
    Clock::time_point mLastSent;
    TCopyProgress mLast;
    bool mReported = false;
    bool mShared = false;
    std::atomic<qint64> mWhole{0};
    std::atomic<qint64> mPart{0};
};

// The status text of a file copy in progress: "123.4 MB / 700.0 MB", and once the rate is
// known, " 残り約 2分".
QString CopyProgressText(const TCopyProgress& progress);
// The time a file copy still needs at its rate so far; below 0 while the rate is not known.
qint64 CopyLeftMs(const TCopyProgress& progress);

// The status text of the job's remaining time, from how long its last whole run took
// (`expectedMs`, 0 when unknown) and how long this one has run: "全体の残り約 10分", and under a
// minute "全体の残り1分未満". Empty when nothing is known or the estimate has been passed.
// The job needs at least what its current file still needs (`fileLeftMs`, below 0: unknown).
// The job's length by its plan: `elapsedMs` so far, and the work `left` at the rate of the
// work `done` in `ms` (since the plan was known). 0 while the rate is not known yet.
struct WorkRate
{
    qint64 ms = 0;
    qint64 done = 0;
};
qint64 ExpectedJobMs(qint64 elapsedMs, WorkRate rate, qint64 left);

QString JobRemainingText(qint64 expectedMs, qint64 elapsedMs, qint64 fileLeftMs = -1);

} // namespace velv
