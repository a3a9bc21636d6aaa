// Which mount holds a folder, read from mountinfo lines as the kernel writes them.

#include "platform/MountTable.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

using namespace Qt::StringLiterals;

namespace velv {
namespace {

const QByteArray kMountInfo =
    "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 21 0:45 / /srv/nas-cad rw,nosuid shared:9 master:3 - fuse.sshfs ann@nas:/cad rw\n"
    "31 21 0:46 / /home/ann/My\\040NAS rw - cifs //nas/share rw\n"
    "32 21 0:47 / /home/ann/My\\040NAS rw - cifs //nas/other rw\n"
    "33 21 0:50 /sub /data rw - btrfs /dev/sdb2 rw\n"
    "garbage line\n"
    "34 21 8:1 /home /home/ann/bind rw - ext4 /dev/sda1 rw\n";

struct PlaceCase
{
    const char* path;
    quint64 device;
    const char* mountPoint;
    const char* source;
};

TEST(MountTable, FindsTheMountThatHoldsAFolder)
{
    const QList<MountEntry> mounts = ParseMountInfo(kMountInfo);
    ASSERT_EQ(mounts.size(), 6) << "the malformed line is left out";
    const PlaceCase cases[] = {
        {"/srv/nas-cad/図面", makedev(0, 45), "/srv/nas-cad", "ann@nas:/cad"},
        // Gone: the folder now lies on the root's device, below the old mount point.
        {"/srv/nas-cad/図面", makedev(8, 1), "/", "/dev/sda1"},
        {"/srv/nas-cadx", makedev(8, 1), "/", "/dev/sda1"},
        // Escaped blank; the later mount over the same point hides the earlier one.
        {"/home/ann/My NAS/a", makedev(0, 47), "/home/ann/My NAS", "//nas/other"},
        // A subvolume reports a device of its own: the deepest mount above it counts.
        {"/data/x/y", makedev(0, 99), "/data", "/dev/sdb2"},
        {"/home/ann/bind/x", makedev(8, 1), "/home/ann/bind", "/dev/sda1"},
    };
    for (const PlaceCase& c : cases) {
        const MountPlace p = FindMountPlace(mounts, c.device, QString::fromUtf8(c.path));
        EXPECT_EQ(p.mountPoint, QString::fromUtf8(c.mountPoint)) << c.path;
        EXPECT_EQ(p.source, QString::fromUtf8(c.source)) << c.path;
    }
    EXPECT_EQ(FindMountPlace(mounts, makedev(0, 45), u"/srv/nas-cad"_s).type, u"fuse.sshfs"_s);
    EXPECT_TRUE(FindMountPlace({}, 0, u"/x"_s).isEmpty());
}

TEST(MountTable, AFolderNotYetMadeHasThePlaceOfItsParent)
{
    const QString home = QDir::homePath();
    const MountPlace place = MountPlaceOf(home + u"/not/yet/made/");
    EXPECT_FALSE(place.isEmpty());
    EXPECT_EQ(place, MountPlaceOf(home));
    EXPECT_EQ(DeviceOfFolder(home + u"/not/yet/"), DeviceOfFolder(home));
    EXPECT_NE(DeviceOfFolder(home), 0u);
}

// A share that dropped after a run last looked at it leaves its folder on the file system
// beneath: that place is never the one given for the device the run found.
TEST(MountTable, APlaceOnADeviceIsGivenOnlyWhileTheFolderIsOnIt)
{
    const QString home = QDir::homePath();
    const quint64 device = DeviceOfFolder(home);
    EXPECT_EQ(MountPlaceOnDevice(home, device), MountPlaceOf(home));
    EXPECT_TRUE(MountPlaceOnDevice(home, device + 1).isEmpty());
    EXPECT_EQ(MountPlaceOnDevice(home, 0), MountPlaceOf(home));
}

} // namespace
} // namespace velv
