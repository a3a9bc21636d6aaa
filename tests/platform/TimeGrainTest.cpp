#include "platform/TimeGrain.h"

#include "common/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace velv {
namespace {

TEST(TimeGrainOfType, TwoSecondsOnlyForFatAndExfat)
{
    const std::pair<const char16_t*, TimeGrain> cases[] = {
        {u"vfat", TimeGrain::TwoSeconds},
        {u"msdos", TimeGrain::TwoSeconds},
        {u"exfat", TimeGrain::TwoSeconds},
        {u"fuse.fusefat", TimeGrain::TwoSeconds},
        {u"fuseblk", TimeGrain::TwoSeconds}, // exfat-fuse
        {u"fuse.exfat-fuse", TimeGrain::TwoSeconds},
        {u"fuseblk.exfat", TimeGrain::TwoSeconds},
        {u"fuse.sshfs", TimeGrain::WholeSeconds},
        {u"fuse.smbnetfs", TimeGrain::WholeSeconds},
        {u"fuse", TimeGrain::WholeSeconds},
        {u"hfsplus", TimeGrain::WholeSeconds},
        {u"", TimeGrain::WholeSeconds},
        {u"ext4", TimeGrain::Exact},
        {u"xfs", TimeGrain::Exact},
        {u"btrfs", TimeGrain::Exact},
        {u"tmpfs", TimeGrain::Exact},
        {u"nfs4", TimeGrain::Exact},
        {u"cifs", TimeGrain::Exact},
        {u"fuseblk.ntfs-3g", TimeGrain::Exact},
        {u"fuse.fatty", TimeGrain::WholeSeconds}, // a subtype is a whole word, not a prefix
    };
    for (const auto& [type, grain] : cases)
        EXPECT_EQ(TimeGrainOfType(QStringView(type)), grain)
            << QStringView(type).toString().toStdString();
}

TEST(TimeGrain, CoarserOfAPair)
{
    EXPECT_EQ(Coarser(TimeGrain::Exact, TimeGrain::TwoSeconds), TimeGrain::TwoSeconds);
    EXPECT_EQ(Coarser(TimeGrain::WholeSeconds, TimeGrain::Exact), TimeGrain::WholeSeconds);
    EXPECT_EQ(Coarser(TimeGrain::TwoSeconds, TimeGrain::WholeSeconds), TimeGrain::TwoSeconds);
}

// A source saved at X.8 s and copied: a whole-second share reads the copy back as X.0, a FAT
// drive as an even second. The edits after it are what must not be lost.
TEST(CompareCopyTimes, AllowanceFollowsTheGrain)
{
    constexpr qint64 X = 1700000000LL * 1000000000, ms = 1000000;
    struct Case
    {
        const char* what;
        TimeGrain grain;
        qint64 dst, src;
        qint64 dstSize;
        int expected;
    };
    const Case cases[] = {
        {"the copy on a share", TimeGrain::WholeSeconds, X, X + 800 * ms, 10, 0},
        {"edit 0.3 s later", TimeGrain::WholeSeconds, X, X + 1100 * ms, 10, -1},
        {"edit 0.9 s later", TimeGrain::WholeSeconds, X, X + 1700 * ms, 10, -1},
        {"edit 1.2 s later", TimeGrain::WholeSeconds, X, X + 2000 * ms, 10, -1},
        {"other size, same second", TimeGrain::WholeSeconds, X, X + 800 * ms, 9, -1},
        {"newer copy on a share", TimeGrain::WholeSeconds, X + 1000 * ms, X + 800 * ms, 10, 1},
        {"fine times on a share", TimeGrain::WholeSeconds, X + 300 * ms, X + 800 * ms, 10, -1},
        {"the copy on FAT", TimeGrain::TwoSeconds, X, X + 1900 * ms, 10, 0},
        {"rounded up on FAT", TimeGrain::TwoSeconds, X, X - 1500 * ms, 10, 0},
        {"edit 2 s later on FAT", TimeGrain::TwoSeconds, X, X + 2000 * ms, 10, -1},
        {"other size on FAT", TimeGrain::TwoSeconds, X, X + 1900 * ms, 9, -1},
        {"whole second on a fine disk", TimeGrain::Exact, X, X + 300 * ms, 10, -1},
        {"equal", TimeGrain::Exact, X, X, 10, 0},
        {"newer on a fine disk", TimeGrain::Exact, X + 1, X, 10, 1},
    };
    for (const Case& c : cases) {
        FolderEntry dst, src;
        dst.mtimeNs = c.dst;
        dst.size = c.dstSize;
        src.mtimeNs = c.src;
        src.size = 10;
        EXPECT_EQ(CompareCopyTimes(dst, src, c.grain), c.expected) << c.what;
    }
}

// The mount table names a FUSE drive by its subtype; folders below it share its answer, and a
// folder that does not exist yet is asked again once it does.
TEST(TimeGrainCache, FindsTheFileSystemOfAFolder)
{
    const QString root = test::MakeTempDir(QStringLiteral("grain"));
    test::ScopedFatImage fat(root + u"fat/");
    if (!fat.mounted()) GTEST_SKIP() << fat.error();
    TimeGrainCache grains;
    EXPECT_EQ(grains.Of(root + u"fat/"), TimeGrain::TwoSeconds);
    EXPECT_EQ(grains.Of(root + u"fat/later/"), TimeGrain::WholeSeconds);
    QDir().mkpath(root + u"fat/later");
    EXPECT_EQ(grains.Of(root + u"fat/later/"), TimeGrain::TwoSeconds);
}

} // namespace
} // namespace velv
