/*
 * Implements the copy meter and the remaining-time texts. Begin restarts the clock for one file,
 * CopyProgress records every chunk but sends a report only once the interval has passed, and End
 * sends a closing Finished report only for a file that already sent one. CopyDone moves a finished
 * file's bytes from the partial count into the whole count, so BytesWritten stays readable from
 * another thread. CopyLeftMs extrapolates one file's rate, and ExpectedJobMs extrapolates the
 * job's work rate.
 */
#include "engine/CopyProgress.h"

#include "engine/Maintenance.h"

#include <cmath>

namespace velv {

namespace {

// Below this the rate of the first chunks says little: the disk's cache took them.
constexpr qint64 kRateKnownMs = 1000;

QString RemainingText(qint64 seconds)
{
    // Under a minute, 0 seconds shows as 1, so the text never says zero.
    if (seconds < 60) return u"残り約 " + QString::number(std::max<qint64>(seconds, 1)) + u"秒";
    // Rounded up: 61 s gives 2 minutes; 3661 s gives (3661+59)/60 = 62 minutes, shown as 1時間2分.
    const qint64 minutes = (seconds + 59) / 60;
    if (minutes < 60) return u"残り約 " + QString::number(minutes) + u"分";
    return u"残り約 " + QString::number(minutes / 60) + u"時間" + QString::number(minutes % 60) +
           u"分";
}

} // namespace

TCopyMeter::TCopyMeter(const std::atomic<bool>& stop, JobHost& host, int intervalMs)
    : mStop(stop), mHost(host), mInterval(std::chrono::milliseconds(intervalMs))
{}

void TCopyMeter::Begin()
{
    mStart = mLastSent = Clock::now();
    mReported = false;
    mShared = false;
}

void TCopyMeter::End()
{
    // The partial count is cleared even for a copy that never reached CopyDone, so its bytes drop
    // out of BytesWritten.
    mPart.store(0, std::memory_order_relaxed);
    if (!mReported) return;
    mReported = false;
    TCopyProgress last = mLast;
    last.ElapsedMs = ElapsedMs(Clock::now());
    last.Finished = true;
    mHost.CopyProgress(last);
}

bool TCopyMeter::CopyCancelled() const
{
    return mStop.load(std::memory_order_relaxed);
}

void TCopyMeter::CopyProgress(qint64 done, qint64 total)
{
    mPart.store(done, std::memory_order_relaxed);
    const Clock::time_point now = Clock::now();
    mLast = {done, total, ElapsedMs(now), false};
    // mLast is updated before the throttle check, so End's closing report carries the latest chunk
    // even when that chunk was not sent.
    if (now - mLastSent < mInterval) return;
    mLastSent = now;
    mReported = true;
    mHost.CopyProgress(mLast);
}

void TCopyMeter::CopyDone(qint64 bytes)
{
    mPart.store(0, std::memory_order_relaxed);
    mWhole.fetch_add(bytes, std::memory_order_relaxed);
}

qint64 TCopyMeter::ElapsedMs(Clock::time_point now) const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - mStart).count();
}

qint64 CopyLeftMs(const TCopyProgress& p)
{
    if (p.ElapsedMs < kRateKnownMs || p.Done <= 0 || p.Done >= p.Total) return -1;
    // Linear extrapolation: 100 MB of 400 MB done in 2000 ms leaves 300 × 2000 / 100 = 6000 ms.
    return qint64(std::ceil(double(p.Total - p.Done) * double(p.ElapsedMs) / double(p.Done)));
}

QString CopyProgressText(const TCopyProgress& p)
{
    QString text = SizeText(p.Done) + u" / " + SizeText(p.Total);
    const qint64 leftMs = CopyLeftMs(p);
    if (leftMs < 0) return text;
    return text + u' ' + RemainingText((leftMs + 999) / 1000);
}

qint64 ExpectedJobMs(qint64 elapsedMs, WorkRate rate, qint64 left)
{
    if (rate.done <= 0 || rate.ms < kRateKnownMs) return 0;
    // Remaining work at the observed rate: 50 units done in 10000 ms with 25 left adds 5000 ms to
    // the elapsed time.
    return elapsedMs + qint64(double(left) * double(rate.ms) / double(rate.done));
}

QString JobRemainingText(qint64 expectedMs, qint64 elapsedMs, qint64 fileLeftMs)
{
    if (expectedMs <= 0 || elapsedMs >= expectedMs) return {};
    // The job cannot end before its current file does, so the larger of the two remainders wins.
    const qint64 leftMs = std::max(expectedMs - elapsedMs, fileLeftMs);
    // Only a rough figure: a job's runs differ by more than the seconds would tell.
    if (leftMs < 60000) return QStringLiteral("全体の残り1分未満");
    return u"全体の" + RemainingText((leftMs + 999) / 1000);
}

} // namespace velv
