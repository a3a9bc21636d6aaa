// Destinations on the file systems of removable drives and of copy-on-write disks, for
// real: a FAT image through FUSE (the kernel here may have no vfat), exFAT on a loop
// device, and btrfs and XFS images for the reflink path of the copy. Each needs root and
// its tools; a case that cannot mount its image is skipped with the reason.

#include "JobRun.h"
#include "TreeTools.h"
#include "Trials.h"
#include "common/TestSupport.h"
#include "settings/StartUp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/mount.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

enum class Fs { Fat, ExFat, Btrfs, Xfs };
const char* const kFsNames[] = {"Fat", "ExFat", "Btrfs", "Xfs"};

bool Execute(const QString& program, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return false;
    if (output) *output = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// An image file with a fresh file system, mounted on a folder for the object's lifetime.
class MountedImage
{
public:
    MountedImage(Fs fs, const QString& image, const QString& folder) : mFolder(folder)
    {
        QDir().mkpath(folder);
        struct Tools
        {
            const char *mkfs, *size;
        };
        const Tools tools = fs == Fs::Fat     ? Tools{"mkfs.vfat", "64M"}
                            : fs == Fs::ExFat ? Tools{"mkfs.exfat", "64M"}
                            : fs == Fs::Btrfs ? Tools{"mkfs.btrfs", "256M"}
                                              : Tools{"mkfs.xfs", "320M"};
        if (QStandardPaths::findExecutable(QString::fromLatin1(tools.mkfs)).isEmpty()) {
            mError = std::string(tools.mkfs) + " is not installed";
            return;
        }
        if (!Execute(u"truncate"_s, {u"-s"_s, QString::fromLatin1(tools.size), image}) ||
            !Execute(QString::fromLatin1(tools.mkfs), {image})) {
            mError = std::string("cannot make the image with ") + tools.mkfs;
            return;
        }
        if (fs == Fs::Fat) {
            mFuse = true;
            mMounted = Execute(u"fusefat"_s, {u"-o"_s, u"rw+"_s, image, folder});
            if (!mMounted) mError = "fusefat cannot mount the image (no FUSE, or not installed)";
        } else if (fs == Fs::ExFat) {
            // exfat-fuse wants a block device.
            mFuse = true;
            mMounted = Execute(u"losetup"_s, {u"-f"_s, u"--show"_s, image}, &mLoop) &&
                       Execute(u"mount.exfat-fuse"_s, {mLoop, folder});
            if (!mMounted) mError = "no loop device, or exfat-fuse cannot mount it";
        } else {
            mMounted = Execute(u"mount"_s, {u"-o"_s, u"loop"_s, image, folder});
            if (!mMounted)
                mError = "the image cannot be loop-mounted (needs root and loop devices)";
        }
    }
    ~MountedImage()
    {
        if (mMounted && !(mFuse && Execute(u"fusermount"_s, {u"-u"_s, mFolder})))
            ::umount2(QFile::encodeName(mFolder).constData(), MNT_DETACH);
        if (!mLoop.isEmpty()) Execute(u"losetup"_s, {u"-d"_s, mLoop});
    }
    MountedImage(const MountedImage&) = delete;
    MountedImage& operator=(const MountedImage&) = delete;

    bool mounted() const { return mMounted; }
    const std::string& error() const { return mError; }

private:
    QString mFolder, mLoop;
    bool mMounted = false, mFuse = false;
    std::string mError;
};

class RemovableDrive : public ::testing::TestWithParam<Fs>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ResolveFolders());
        root = MakeTempDir(u"drive"_s);
        drive = root + u"drive/";
        image = std::make_unique<MountedImage>(GetParam(), root + u"image", drive);
        if (!image->mounted()) GTEST_SKIP() << image->error();
    }

    QString root, drive;
    std::unique_ptr<MountedImage> image;
};

// A mirror on the drive: every file it can hold arrives, each name it cannot hold (a ":",
// or any non-ASCII name on a FAT driver without long Unicode names) costs that one file and
// an error line naming it; a second run copies nothing (the drive's coarser times must not
// make every file look changed), and a name that changed only in case arrives.
TEST_P(RemovableDrive, MirrorIsStableAndCaseOnlyRenamesArrive)
{
    const QString t = root + u"t/";
    GenerateTree(t, 61, 40);
    WriteFile(t + u"Readme.txt", "first");
    WriteFile(t + u"a:b.txt", "colon");
    const QString m = drive + u"m/";
    const TDataRec rec = MirrorRecord(t, m, true);
    WriteSettings({rec});

    const ChildResult first = RunChild({u"backup"_s});
    ASSERT_TRUE(first.ended) << first.lines.join(u'\n').toStdString();
    const Snapshot source = TakeSnapshot(t), copy = TakeSnapshot(m);
    int refused = 0;
    for (auto it = source.files.cbegin(); it != source.files.cend(); ++it) {
        if (copy.files.value(it.key()).content == it->content && copy.files.contains(it.key()))
            continue;
        ++refused;
        // Named itself, or the folder that could not be made for it.
        const QStringList parts = it.key().split(u'/');
        const auto names = [&](const QString& line) {
            return std::any_of(parts.cbegin(), parts.cend(),
                               [&](const QString& part) { return line.contains(part); });
        };
        EXPECT_TRUE(std::any_of(first.lines.cbegin(), first.lines.cend(),
                                [&](const QString& l) { return l.contains(u"Error") && names(l); }))
            << "not copied and not reported: " << it.key().toStdString();
    }
    EXPECT_EQ(first.errors > 0, refused > 0) << first.lines.join(u'\n').toStdString();

    const ChildResult second = RunChild({u"backup"_s});
    EXPECT_EQ(second.copied, 0) << "copied again:\n" << second.lines.join(u'\n').toStdString();
    EXPECT_EQ(second.errors, first.errors);

    QFile::rename(t + u"Readme.txt", t + u"README.txt");
    const ChildResult renamed = RunChild({u"backup"_s});
    EXPECT_EQ(ReadFile(m + u"README.txt"), "first") << renamed.lines.join(u'\n').toStdString();
    EXPECT_TRUE(QDir(m).entryList().contains(u"README.txt"_s));
    std::printf("[trial] drive %s: copied %d, refused names %d, second run copied %d, "
                "after a case-only rename copied %d\n",
                kFsNames[int(GetParam())], first.copied, refused, second.copied, renamed.copied);
}

std::string FsName(const ::testing::TestParamInfo<Fs>& info)
{
    return kFsNames[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Images, RemovableDrive,
                         ::testing::Values(Fs::Fat, Fs::ExFat, Fs::Btrfs, Fs::Xfs), FsName);

// On a copy-on-write file system a copy shares the source's blocks: a large file copied
// within the image costs next to no room.
TEST(CopyOnWriteDisk, CopyWithinTheDiskSharesBlocks)
{
    ASSERT_TRUE(ResolveFolders());
    const QString root = MakeTempDir(u"cow"_s);
    const QString disk = root + u"disk/";
    MountedImage image(Fs::Btrfs, root + u"image", disk);
    if (!image.mounted()) GTEST_SKIP() << image.error();
    const QString t = disk + u"t/", m = disk + u"m/";
    WriteFile(t + u"large.dwg", QByteArray(64 * 1024 * 1024, 'L'));
    ::sync();
    const qint64 before = UsedBytes(disk);
    WriteSettings({MirrorRecord(t, m, true)});
    const ChildResult run = RunChild({u"backup"_s});
    ::sync();
    ASSERT_TRUE(run.ended && run.errors == 0) << run.lines.join(u'\n').toStdString();
    EXPECT_EQ(ReadFile(m + u"large.dwg"), ReadFile(t + u"large.dwg"));
    EXPECT_LT(UsedBytes(disk) - before, 8 * 1024 * 1024) << "the copy did not share blocks";
}

} // namespace
} // namespace velv::test
