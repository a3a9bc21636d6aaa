// A stop during the copy of a large file ends that copy between its chunks and starts
// nothing more; the copy of a large file reports its bytes to the host as it goes.

#include "EngineTrees.h"
#include "JobRun.h"
#include "RecordingHost.h"
#include "common/TestSupport.h"
#include "engine/BackUpJobThread.h"
#include "engine/CopyProgress.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/statfs.h>
#include <thread>

namespace velv::test {
namespace {

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

// Btrfs and XFS copy by sharing blocks: at once, in no chunks, with nothing to stop.
bool SharesBlocks(const QString& folder)
{
    struct statfs fs;
    if (::statfs(QFile::encodeName(folder).constData(), &fs) != 0) return false;
    const auto type = static_cast<unsigned long>(fs.f_type);
    return type == 0x9123683E || type == 0x58465342;
}

// Copies move `bytes` per chunk and pause after each, for the lifetime of this object.
class SlowCopies
{
public:
    SlowCopies(qint64 bytes, int pauseMs) { SetCopyChunkForTests(bytes, pauseMs); }
    ~SlowCopies() { SetCopyChunkForTests(0); }
    SlowCopies(const SlowCopies&) = delete;
    SlowCopies& operator=(const SlowCopies&) = delete;
};

QStringList TempFilesBelow(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (IsCopyTempName(it.fileName())) found << it.filePath();
    }
    return found;
}

QByteArray Pattern(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype k = 0; k < size; ++k)
        bytes[k] = char(seed + k % 251);
    return bytes;
}

constexpr qint64 kChunk = 64 * 1024;
constexpr int kPauseMs = 80;
// 64 chunks of 80 ms: the whole copy would take over five seconds.
const QByteArray kBig = Pattern(64 * kChunk, 'n');
const QByteArray kOld = Pattern(1000, 'o');

// One copy kind stopped in its big file. `setUp` writes the tree below the root and answers
// the record; `oldCopy` is the big file's earlier copy, which must stay as it was.
// `laterWork` is a file only a copy after the stop would have made.
struct StopCase
{
    const char* kind;
    std::function<TDataRec(const QString& root)> setUp;
    QString oldCopy;
    QString laterWork;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.kind;
}

class StopDuringALargeFile : public ::testing::TestWithParam<StopCase>
{
};

TEST_P(StopDuringALargeFile, EndsAtOnceKeepsTheOldCopyAndStartsNothingMore)
{
    const StopCase& c = GetParam();
    const QString root = MakeTempDir(QStringLiteral("stop"));
    if (SharesBlocks(root)) GTEST_SKIP() << "copies here share blocks: no chunks to stop between";
    WriteFile(root + u"target/big.bin", kBig, BaseTime());
    SetRecords({c.setUp(root)});
    WriteFile(root + c.oldCopy, kOld, BaseTime().addDays(-1));
    const SlowCopies slow(kChunk, kPauseMs);

    RecordingHost host;
    TBackUpJobThread job(TbackUpState::stBackUP, false, false, {}, {}, host,
                         JobConfigWithRecords());
    std::atomic<bool> ended{false}, announced{false};
    // The copy's line comes just before its first chunk; a few chunks later it is under way
    // (its file may have no name yet, so it cannot be looked for in the folder).
    host.onLine = [&](const TStatusLine& line) {
        if (line.Text.contains(u"big.bin")) announced = true;
    };
    Clock::time_point stoppedAt{};
    std::thread stopper([&] {
        while (!ended && !announced)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * kPauseMs));
        stoppedAt = Clock::now();
        job.RequestStop();
    });
    job.start();
    job.wait();
    const Clock::time_point endedAt = Clock::now();
    ended = true;
    stopper.join();

    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - stoppedAt).count();
    std::printf("[stop] %s: the job ended %lld ms after the stop\n", c.kind, (long long)ms);
    const QString log = host.View().join(u'\n');
    EXPECT_LT(ms, 2000) << log.toStdString();
    EXPECT_EQ(TempFilesBelow(root), QStringList());
    EXPECT_EQ(ReadFile(root + c.oldCopy), kOld);
    EXPECT_FALSE(QFileInfo::exists(root + c.laterWork)) << log.toStdString();
    // The cut-off file is the job's last word (anything started after it would have said
    // so): no error line, nothing counted, no "no files" line of a copy that never ended.
    EXPECT_TRUE(host.View().last().contains(u"big.bin")) << log.toStdString();
    EXPECT_TRUE(host.View().last().endsWith(u" <中断>")) << log.toStdString();
    EXPECT_EQ(host.CountContaining(u"big.bin"_s), 1) << "a second copy of it started";
    EXPECT_FALSE(log.contains(u"Error:")) << log.toStdString();
    EXPECT_EQ(job.counters().CopiedCount, 0);
    EXPECT_EQ(job.counters().ErrorCount, 0);
    // A stopped backup is not done: its date would vouch for files it never copied.
    EXPECT_TRUE(GetDataRec(0).LastBackUp.isEmpty());
}

TDataRec RevisionAndMirror(const QString& root)
{
    TDataRec r = RevisionRecord(root + u"target/", root + u"revs/");
    r.MirroringF = r.MirrorDelF = true;
    r.MirrorPath = root + u"mirror/";
    return r;
}

TDataRec MirrorOnly(const QString& root)
{
    return MirrorRecord(root + u"target/", root + u"mirror/", true);
}

// The mirror, then a sync copy the stop must keep from starting.
TDataRec MirrorThenSync(const QString& root)
{
    TDataRec r = MirrorOnly(root);
    r.subcopy1F = true;
    r.SubcopyPath1_1 = root + u"s1/";
    r.SubcopyPath1_2 = root + u"s2/";
    WriteFile(r.SubcopyPath1_1 + u"s.txt", "s", BaseTime());
    return r;
}

TDataRec TwoWaySync(const QString& root)
{
    // A file only the second direction would bring back.
    WriteFile(root + u"other/only2.txt", "2", BaseTime());
    return SyncRecord(root + u"target/", root + u"other/");
}

INSTANTIATE_TEST_SUITE_P(
    CopyKinds, StopDuringALargeFile,
    ::testing::Values(
        // The revision copy is cut off: not even the mirror copy of its folder starts.
        StopCase{"revision then mirror", RevisionAndMirror, u"mirror/big.bin"_s,
                 u"target/BackUpData.dat"_s},
        StopCase{"mirror", MirrorThenSync, u"mirror/big.bin"_s, u"s2/s.txt"_s},
        StopCase{"two-way sync", TwoWaySync, u"other/big.bin"_s, u"target/only2.txt"_s}),
    [](const auto& info) {
        return QString::fromUtf8(info.param.kind)
            .replace(u' ', u'_')
            .replace(u'-', u'_')
            .toStdString();
    });

// The bytes of a file of many chunks reach the host as they arrive, and once more when its
// copy ends; a file copied at full speed sends nothing between two reports' interval.
TEST(CopyProgress, ReportsTheBytesOfAFileOfManyChunks)
{
    const QString root = MakeTempDir(QStringLiteral("progress"));
    if (SharesBlocks(root)) GTEST_SKIP() << "copies here share blocks: no chunks to report";
    WriteFile(root + u"target/big.bin", Pattern(16 * kChunk + 100, 'b'));
    WriteFile(root + u"target/small.txt", "small");
    SetRecords({MirrorOnly(root)});
    const SlowCopies chunks(kChunk, 0);

    struct Row
    {
        int intervalMs;
        int reports; // before the Finished one
    };
    for (const Row row : {Row{0, 16}, Row{60000, 0}}) {
        SCOPED_TRACE(row.intervalMs);
        QDir(root + u"mirror/").removeRecursively();
        RecordingHost host;
        JobRun run;
        run.config.CopyProgressMs = row.intervalMs;
        const JobResult result = RunThreadJob(host, run);
        ASSERT_EQ(result.copied, 2);

        const QList<TCopyProgress>& seen = host.copyProgress;
        ASSERT_EQ(seen.size(), row.reports ? row.reports + 1 : 0);
        for (int k = 0; k < row.reports; ++k) {
            EXPECT_EQ(seen[k].Done, (k + 1) * kChunk);
            EXPECT_EQ(seen[k].Total, 16 * kChunk + 100);
            EXPECT_FALSE(seen[k].Finished);
        }
        if (row.reports) {
            EXPECT_TRUE(seen.last().Finished);
        }
    }
}

TEST(CopyProgress, TextGivesBytesAndOnceTheRateIsKnownTheTimeLeft)
{
    constexpr qint64 MB = 1 << 20;
    const struct
    {
        TCopyProgress progress;
        QString text;
    } rows[] = {
        {{0, 700 * MB, 0, false}, u"0 ﾊﾞｲﾄ / 700.0 MB"_s},
        {{100 * MB, 700 * MB, 500, false}, u"100.0 MB / 700.0 MB"_s}, // too early for a rate
        {{350 * MB, 700 * MB, 30000, false}, u"350.0 MB / 700.0 MB 残り約 30秒"_s},
        {{100 * MB, 700 * MB, 20000, false}, u"100.0 MB / 700.0 MB 残り約 2分"_s},
        {{1024 * MB, 10240 * MB, 600000, false}, u"1.0 GB / 10.0 GB 残り約 1時間30分"_s},
        {{700 * MB, 700 * MB, 70000, false}, u"700.0 MB / 700.0 MB"_s},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CopyProgressText(row.progress), row.text);
}

TEST(CopyProgress, JobRemainingTextFromTheLastRunsDuration)
{
    constexpr qint64 Min = 60000;
    const struct
    {
        qint64 expectedMs, elapsedMs, fileLeftMs;
        QString text;
    } rows[] = {
        {0, 5000, -1, {}},                  // never ran to its end
        {10 * Min, 10 * Min, -1, {}},       // passed: no stale figure
        {10 * Min, 12 * Min, 30 * Min, {}}, // passed, whatever the file says
        {10 * Min, 9 * Min + 30000, -1, u"全体の残り1分未満"_s},
        {10 * Min, 0, -1, u"全体の残り約 10分"_s},
        {10 * Min, 1, -1, u"全体の残り約 10分"_s}, // a part of a minute counts whole
        {3 * 60 * Min, 30 * Min, -1, u"全体の残り約 2時間30分"_s},
        {10 * Min, 8 * Min, 5 * Min, u"全体の残り約 5分"_s}, // the file needs longer
        {10 * Min, 8 * Min, 30000, u"全体の残り約 2分"_s},
    };
    for (const auto& row : rows)
        EXPECT_EQ(JobRemainingText(row.expectedMs, row.elapsedMs, row.fileLeftMs), row.text)
            << row.expectedMs << ' ' << row.elapsedMs << ' ' << row.fileLeftMs;
}

} // namespace
} // namespace velv::test
