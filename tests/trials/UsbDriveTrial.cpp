// The USB drive does the asking, on a real file system: an ext4 image with a UUID of its own,
// loop-mounted by the trial (as the desktop's automount would) and announced by the UDisks2
// stand-in on a private system bus. The backup whose mirror lies on it runs, its copies are
// exact, and the drive is unmounted at the end (the stand-in runs `umount` for its Unmount)
// and switched off. Needs root and loop devices; skipped with the reason otherwise.

#include "JobRun.h"
#include "TreeTools.h"
#include "Trials.h"
#include "common/StandInBus.h"
#include "common/TestSupport.h"
#include "engine/DriveArrivals.h"
#include "platform/MountTable.h"
#include "platform/StandardFolders.h"
#include "settings/BackUpDrives.h"
#include "settings/StartUp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

const QString kUuid = u"3f1c2b7a-9d4e-4c61-8a55-0e7b6d2c9f10"_s;

bool Execute(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool Mounted(const QString& folder)
{
    const QString point = WithoutTrailingSlash(folder);
    const QList<MountEntry> table = ReadMountTable();
    return std::any_of(table.begin(), table.end(),
                       [&](const MountEntry& e) { return e.place.mountPoint == point; });
}

// An ext4 image with a fixed UUID and label, mounted on `folder` for the object's lifetime
// (unless something else unmounted it).
class Ext4Image
{
public:
    Ext4Image(const QString& image, const QString& folder) : mImage(image), mFolder(folder)
    {
        if (::geteuid() != 0) {
            mError = "loop mounts need root";
            return;
        }
        if (QStandardPaths::findExecutable(u"mkfs.ext4"_s).isEmpty()) {
            mError = "mkfs.ext4 is not installed (Debian package e2fsprogs)";
            return;
        }
        QDir().mkpath(folder);
        if (!Execute(u"truncate"_s, {u"-s"_s, u"64M"_s, image}) ||
            !Execute(u"mkfs.ext4"_s,
                     {u"-q"_s, u"-F"_s, u"-U"_s, kUuid, u"-L"_s, u"VELVUSB"_s, image})) {
            mError = "cannot make the ext4 image";
            return;
        }
        if (!Mount()) mError = "the image cannot be loop-mounted (no loop devices here)";
    }
    ~Ext4Image()
    {
        if (Mounted(mFolder)) ::umount2(QFile::encodeName(mFolder).constData(), MNT_DETACH);
    }
    Ext4Image(const Ext4Image&) = delete;
    Ext4Image& operator=(const Ext4Image&) = delete;

    bool Mount() { return Execute(u"mount"_s, {u"-o"_s, u"loop"_s, mImage, mFolder}); }
    const std::string& error() const { return mError; }

private:
    QString mImage, mFolder;
    std::string mError;
};

bool ProcessEventsUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

// Files equal in content and nanosecond time on both sides.
void ExpectSameTrees(const Snapshot& copy, const Snapshot& source)
{
    EXPECT_EQ(copy.files.keys(), source.files.keys());
    for (auto it = source.files.cbegin(); it != source.files.cend(); ++it) {
        EXPECT_EQ(copy.files.value(it.key()).content, it->content) << it.key().toStdString();
        EXPECT_EQ(copy.files.value(it.key()).mtimeNs, it->mtimeNs) << it.key().toStdString();
    }
}

TEST(UsbDrive, PluggedInTheMirrorRunsCopiesExactlyAndTheDriveIsUnmounted)
{
    ASSERT_TRUE(ResolveFolders());
    PrivateBus system(PrivateBus::Kind::System);
    if (!system.running()) GTEST_SKIP() << system.error();
    system.Export();
    const QString root = MakeTempDir(u"usb"_s);
    const QString media = root + u"media/VELVUSB/";
    Ext4Image image(root + u"usb.img", media);
    if (!image.error().empty()) GTEST_SKIP() << image.error();
    StandIn udisks(system, StandIn::UDisksRunUmount);
    ASSERT_TRUE(udisks.running()) << udisks.error();
    // The drive is there, not mounted yet as far as the desktop has told.
    ASSERT_TRUE(udisks.AddVolume(u"loop0"_s, kUuid, u"VELVUSB"_s));

    const QString target = root + u"work/";
    GenerateTree(target, 45, 30);
    const QString mirror = media + u"backup/";
    QDir().mkpath(mirror);
    TDataRec rec = MirrorRecord(target, mirror, true);
    rec.BackUpName = u"Drawings"_s;
    SetRecords({rec});
    TBackUpDrives drives;
    drives.Run = DriveRun::WhenDue;
    drives.EjectAfterRun = true;
    drives.Drives = {{kUuid, u"VELVUSB"_s, {}, {}}};
    ASSERT_TRUE(WriteBackUpDrives(rec.BackUpName, drives));

    std::optional<JobOutcome> run;
    std::optional<Snapshot> copied;
    TDriveArrivals* arrivals = nullptr;
    TDriveArrivals::Host host{
        [&](int index) {
            run = RunJob({.current = index});
            copied = TakeSnapshot(mirror);
            QTimer::singleShot(0, arrivals, [&, index] {
                arrivals->JobEnded(
                    {{index, rec.BackUpName, run->outcomes.value(0), run->errors, {}}});
            });
            return true;
        },
        [] { return false; }, [] { return DataRecList.all(); }};
    TDriveArrivals watcher(host, true);
    arrivals = &watcher;
    watcher.PlugInWaitTimer->setInterval(100);

    // The desktop's automount, and UDisks2's word of it.
    ASSERT_TRUE(Mounted(media));
    ASSERT_TRUE(udisks.MountVolume(u"loop0"_s, WithoutTrailingSlash(media)));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !udisks.Calls(u"PowerOff"_s).isEmpty(); }, 60000))
        << (run ? run->dump().toStdString() : std::string("the backup never started"));

    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->errors, 0) << run->dump().toStdString();
    EXPECT_EQ(run->outcomes, QList<RunOutcome>{RunOutcome::Succeeded});
    ExpectSameTrees(*copied, TakeSnapshot(target));
    EXPECT_EQ(udisks.Calls(u"Unmount"_s).size(), 1);
    EXPECT_FALSE(Mounted(media)) << "the drive is still mounted";
    EXPECT_TRUE(FindDrive(ReadBackUpDrives(rec.BackUpName), kUuid)->LastSuccess.isValid());

    // What reached the disk stays there once it is plugged in again.
    ASSERT_TRUE(image.Mount());
    ExpectSameTrees(TakeSnapshot(mirror), TakeSnapshot(target));
    std::printf("[trial] usb drive: %lld files mirrored, unmounted and switched off\n",
                static_cast<long long>(copied->files.size()));
}

} // namespace
} // namespace velv::test
