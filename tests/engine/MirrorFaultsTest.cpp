// Faults produced for real: a full or read-only file system (a small tmpfs, root only),
// an empty mount folder, a folder that vanishes between two steps.

#include "JobRun.h"
#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velv::test {
namespace {

// Turns a mounted tmpfs read-only once it holds what the test needs.
bool RemountReadOnly(const QString& folder)
{
    return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                   nullptr) == 0;
}

#define REQUIRE_TMPFS(fs)                                                                          \
    if (!(fs).mounted()) GTEST_SKIP() << "needs root to mount a tmpfs"

// Root reads any file whatever its mode. For its lifetime this thread, and the job thread
// it starts, read only what the mode bits allow: a source with mode 000 is then unreadable,
// as it is for everyone else. Nothing to do for another user.
class ScopedModeBitsHold
{
public:
    ScopedModeBitsHold()
    {
        if (::geteuid() != 0 || ::syscall(SYS_capget, &mHeader, mSaved) != 0) return;
        __user_cap_data_struct lowered[2] = {mSaved[0], mSaved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        mHeader.pid = 0;
        mLowered = ::syscall(SYS_capset, &mHeader, lowered) == 0;
    }
    ~ScopedModeBitsHold()
    {
        if (mLowered) ::syscall(SYS_capset, &mHeader, mSaved);
    }
    ScopedModeBitsHold(const ScopedModeBitsHold&) = delete;
    ScopedModeBitsHold& operator=(const ScopedModeBitsHold&) = delete;
    bool holds() const { return ::geteuid() != 0 || mLowered; }

private:
    __user_cap_header_struct mHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct mSaved[2] = {};
    bool mLowered = false;
};

// A source file nobody may read is that file's failure: before, its EACCES was taken for the
// destination's, the whole mirror stopped with "(001)" and none of the others was copied.
TEST(MirrorFaults, ASourceThatCannotBeReadIsThatFilesErrorAndTheRestIsCopied)
{
    const QString t = MakeTempDir(QStringLiteral("t")), m = MakeTempDir(QStringLiteral("m"));
    for (int n = 0; n < 20; ++n)
        WriteFile(t + u"f" + QString::number(n) + u".dwg", "drawing");
    WriteFile(t + u"locked.dwg", "private");
    ASSERT_EQ(::chmod(QFile::encodeName(t + u"locked.dwg").constData(), 0), 0);
    SetRecords({MirrorRecord(t, m, false)});

    ScopedModeBitsHold hold;
    if (!hold.holds()) GTEST_SKIP() << "cannot give up reading every file";
    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

    EXPECT_EQ(out.countContaining(QStringLiteral("(001)")), 0) << out.dump().toStdString();
    EXPECT_EQ(out.countContaining(QStringLiteral("ｺﾋﾟｰ先の容量がいっぱい")), 0);
    EXPECT_EQ(out.countContaining(QStringLiteral("(002)")), 1);
    EXPECT_EQ(out.countContaining(u"Error:" + t + u"locked.dwg"), 1) << "its own error line";
    EXPECT_EQ(out.errors, 1);
    EXPECT_EQ(out.copied, 20);
    EXPECT_FALSE(QFileInfo::exists(m + u"locked.dwg"));
}

TEST(MirrorFaults, FullDestinationStopsTheBackupWithOneAbortLine)
{
    const QString t = MakeTempDir(QStringLiteral("t")), m = MakeTempDir(QStringLiteral("m"));
    ScopedTmpfs fs(m, "size=256k");
    REQUIRE_TMPFS(fs);
    WriteFile(t + u"a/big.txt", QByteArray(600 * 1024, 'x'));
    WriteFile(t + u"a/small.txt", "s");
    WriteFile(t + u"top.txt", "t");
    TDataRec rec = MirrorRecord(t, m, false);
    SetRecords({rec});

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

    // Sub-folders come first in the walk: once "a" hits the full disk, the target's own
    // files are not tried.
    EXPECT_EQ(out.countContaining(QStringLiteral("(001)")), 1) << out.dump().toStdString();
    EXPECT_TRUE(out.has(t + u"a/ の増分ｺﾋﾟｰを中止しました。"));
    EXPECT_FALSE(QFileInfo::exists(m + u"top.txt"));
    EXPECT_FALSE(QFileInfo::exists(m + u"a/big.txt"));
    EXPECT_EQ(out.errors, 1);
}

// The error byte is combined by OR: an ordinary failure (1) before the full disk (2) makes
// 3, which is neither "= 2" (abort line) nor "< 2" (further copying).
TEST(MirrorFaults, OrdinaryFailureBeforeAFullDiskGivesNoAbortLine)
{
    const QString t = MakeTempDir(QStringLiteral("t")), m = MakeTempDir(QStringLiteral("m"));
    ScopedTmpfs fs(m, "size=256k");
    REQUIRE_TMPFS(fs);
    WriteFile(t + u"a/vanishing.txt", "v");
    WriteFile(t + u"big.txt", QByteArray(600 * 1024, 'x'));
    SetRecords({MirrorRecord(t, m, false)});

    // The source file goes away between the listing and its copy: an ordinary failure.
    const JobOutcome out =
        RunJob({.state = TbackUpState::stBackUP, .onLine = [&](const QString& line) {
                    if (line.startsWith(u"   [増分ｺﾋﾟｰ] vanishing.txt"))
                        QFile::remove(t + u"a/vanishing.txt");
                }});

    EXPECT_EQ(out.countContaining(QStringLiteral("(002)")), 2) << out.dump().toStdString();
    EXPECT_EQ(out.countContaining(QStringLiteral("(001)")), 0);
    EXPECT_EQ(out.countContaining(QStringLiteral("ｺﾋﾟｰを中止しました。")), 0);
    EXPECT_EQ(out.errors, 2);
}

// A source whose reads end before its size (a share that died mid-copy; here the files of a
// sysfs folder) is no copy: the mirror keeps its old copy, names the file in an error line
// and counts it, and leaves nothing under a real name for a later run to take as done.
TEST(MirrorFaults, SourceThatReadsShortKeepsTheOldCopyAndIsAnError)
{
    const QString source = ReadLessFile();
    if (source.isEmpty()) GTEST_SKIP() << "no sysfs file that reads shorter than its size";
    const qsizetype slash = source.lastIndexOf(u'/');
    const QString t = source.left(slash + 1), name = source.mid(slash + 1);
    const QString m = MakeTempDir(QStringLiteral("m"));
    WriteFile(m + name, "old copy", QDateTime::currentDateTime().addDays(-400));
    TDataRec rec = MirrorRecord(t, m, true);
    rec.SubFoldercopyF = false;
    SetRecords({rec});

    for (int run = 0; run < 2; ++run) {
        const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});
        EXPECT_TRUE(out.has(u"Error:" + source + u" が\r\n" + m + u" に書込できません(002)"))
            << out.dump().toStdString();
        EXPECT_EQ(out.copied, 0);
        EXPECT_GT(out.errors, 0);
        EXPECT_EQ(out.errors, out.countContaining(QStringLiteral("(002)")));
    }
    EXPECT_EQ(ReadFile(m + name), "old copy");
    EXPECT_EQ(QDir(m).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{name});
}

TEST(MirrorFaults, UndeletableFileAndFolderAreReportedAndTheRestGoesOn)
{
    const QString t = MakeTempDir(QStringLiteral("t")), m = MakeTempDir(QStringLiteral("m"));
    const QDateTime when = QDateTime::currentDateTime().addDays(-1);
    WriteFile(t + u"ro/keep.txt", "k", when);
    WriteFile(m + u"orphan.txt", "o");
    ScopedTmpfs fs(m + u"ro", "size=256k");
    REQUIRE_TMPFS(fs);
    WriteFile(m + u"ro/keep.txt", "k", when);
    WriteFile(m + u"ro/orphan.txt", "o");
    ASSERT_TRUE(RemountReadOnly(m + u"ro"));
    TDataRec rec = MirrorRecord(t, m, true);
    SetRecords({rec});

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

    EXPECT_TRUE(out.has(u"   [削除] " + m + u"ro/orphan.txt <NG>")) << out.dump().toStdString();
    EXPECT_TRUE(out.has(u"Error:" + m + u"ro/\r\nは削除できませんでした(007)"));
    EXPECT_FALSE(QFileInfo::exists(m + u"orphan.txt"));
    EXPECT_EQ(out.deletedFiles, 1);
    EXPECT_EQ(out.errors, 1);
}

// Between listing m/sub/ and its end, the source folder goes away and someone drops a file
// into the mirror folder: the folder was no deletion the plan agreed to, so it stays, with
// the late file, for the next run to judge.
TEST(MirrorFaults, FolderWhoseSourceVanishesAfterThePlanStays)
{
    const QString t = MakeTempDir(QStringLiteral("t")), m = MakeTempDir(QStringLiteral("m"));
    WriteFile(t + u"sub/a.txt", "a");
    WriteFile(m + u"sub/orphan.txt", "o");
    SetRecords({MirrorRecord(t, m, true)});

    const JobOutcome out =
        RunJob({.state = TbackUpState::stBackUP, .onLine = [&](const QString& line) {
                    if (line == u"   [削除] " + m + u"sub/orphan.txt") {
                        QDir(t + u"sub").removeRecursively();
                        WriteFile(m + u"sub/late.txt", "l");
                    }
                }});

    EXPECT_EQ(out.countContaining(u"[削除] " + m + u"sub/ "), 0) << out.dump().toStdString();
    EXPECT_TRUE(QFileInfo::exists(m + u"sub/late.txt"));
    EXPECT_FALSE(QFileInfo::exists(m + u"sub/orphan.txt"));
    EXPECT_EQ(out.errors, 0);
}

// An empty mount folder under /mnt is a drive that is not ready: a mirror against it
// would see a target without files and delete the whole copy.
TEST(MirrorFaults, TargetOnAnUnmountedMountFolderDeletesNothing)
{
    const QString mount = QStringLiteral("/mnt/velv-test-%1/").arg(getpid());
    if (!QDir().mkpath(mount)) GTEST_SKIP() << "cannot create " << mount.toStdString();
    const QString m = MakeTempDir(QStringLiteral("m"));
    WriteFile(m + u"precious.txt", "p");
    SetRecords({MirrorRecord(mount, m, true)});

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});
    QDir().rmdir(mount);

    EXPECT_TRUE(QFileInfo::exists(m + u"precious.txt")) << out.dump().toStdString();
    EXPECT_EQ(out.deletedFiles, 0);
    EXPECT_GE(out.errors, 1);
}

TEST(MirrorFaults, MirrorOnAnUnmountedMountFolderIsUnusable)
{
    const QString mount = QStringLiteral("/mnt/velv-test-m%1/").arg(getpid());
    if (!QDir().mkpath(mount)) GTEST_SKIP() << "cannot create " << mount.toStdString();
    const QString t = MakeTempDir(QStringLiteral("t"));
    WriteFile(t + u"a.txt", "a");
    TDataRec rec = MirrorRecord(t, mount + u"copy/", true);
    rec.BackUpName = QStringLiteral("B");
    SetRecords({rec});

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});
    const bool made = QFileInfo::exists(mount + u"copy");
    QDir(mount).removeRecursively();

    EXPECT_FALSE(made) << "nothing may be created on the disk beneath the mount folder";
    EXPECT_TRUE(out.has(u"Error:" + mount + u"copy/\r\n" +
                        u"記録媒体が接続されていないか、ﾄﾞﾗｲﾌﾞの準備ができていません。"))
        << out.dump().toStdString();
    EXPECT_EQ(out.errors, 1);
}

} // namespace
} // namespace velv::test
