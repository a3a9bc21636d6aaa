// The places and outcome files lie beside the backup list, where anything that writes the
// settings folder may have left them any size: a value or a file far past what a sound one
// holds is not taken, and the rest of the file still counts.

#include "SettingsFilesSupport.h"
#include "settings/BackUpOutcome.h"
#include "settings/FolderPlaces.h"

namespace velv::test {
namespace {

using namespace Qt::StringLiterals;

class PlacesAndOutcomeBounds : public SettingsFilesTest
{
};

QByteArray Repeated(const QByteArray& piece, qsizetype bytes)
{
    QByteArray out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes)
        out += piece;
    return out;
}

TEST_F(PlacesAndOutcomeBounds, AValueNoSoundFileHoldsIsNotTaken)
{
    const QByteArray sound = "[Folder1]\nPath=/srv/a/\nMountPoint=/srv\nSource=nas:/a\nType=nfs\n";
    WriteFile(FolderPlacesPath(), sound + "[Folder2]\nPath=/srv/b/\nMountPoint=" +
                                      Repeated("m", 1 << 20) + "\nSource=nas:/b\nType=nfs\n");
    EXPECT_EQ(RememberedPlace(u"/srv/a/"_s).source, u"nas:/a"_s);
    EXPECT_TRUE(RememberedPlace(u"/srv/b/"_s).isEmpty()) << "a mount point of 1 MB is none";

    WriteFile(BackUpOutcomePath(), "[BackUp1]\nName=図面\nOutcome=errors\nErrors=2\nFirstError=" +
                                       Repeated("e", 1 << 20) + "\nNotified=" +
                                       Repeated("2026-03-02 failed;", 1 << 20) + "\n");
    const TBackUpOutcome o = ReadBackUpOutcome(u"図面"_s);
    EXPECT_EQ(o.Outcome, RunOutcome::Errors);
    EXPECT_EQ(o.Errors, 2);
    EXPECT_LE(o.FirstError.size(), 8192);
    EXPECT_TRUE(o.FirstError.startsWith(u"eee"));
    EXPECT_LE(o.Notified.size(), 16);
}

// Which folder a path named is told by three keys a version that knew only the mounts did
// not write: without them, or with a value no folder has, the folder is known by its mount
// alone, never refused for it.
TEST_F(PlacesAndOutcomeBounds, AFolderIsToldApartOnlyBySoundValues)
{
    const auto section = [](int n, const QByteArray& path,
                            const QByteArray& identity) -> QByteArray {
        return "[Folder" + QByteArray::number(n) + "]\nPath=" + path +
               "\nMountPoint=/srv\nSource=nas:/a\nType=nfs\n" + identity;
    };
    WriteFile(
        FolderPlacesPath(),
        section(1, "/srv/sound/", "Device=41\nInode=7\nLink=1\n") + section(2, "/srv/old/", {}) +
            section(3, "/srv/long/", "Device=" + Repeated("9", 1 << 20) + "\nInode=7\nLink=0\n") +
            section(4, "/srv/link/", "Device=41\nInode=7\nLink=yes\n") +
            section(5, "/srv/minus/", "Device=-1\nInode=7\nLink=0\n"));
    const RememberedFolder sound = RememberedFolderOf(u"/srv/sound/"_s);
    ASSERT_TRUE(sound.identity.has_value());
    EXPECT_EQ(*sound.identity, (FolderIdentity{true, 41, 7, true}));
    for (const QString& f : {u"/srv/old/"_s, u"/srv/long/"_s, u"/srv/link/"_s, u"/srv/minus/"_s}) {
        const RememberedFolder r = RememberedFolderOf(f);
        EXPECT_EQ(r.place.source, u"nas:/a"_s) << f.toStdString();
        EXPECT_FALSE(r.identity.has_value()) << f.toStdString();
    }
}

// A file many times larger than thousands of backups need (here 5 MB) is not read line by
// line.
TEST_F(PlacesAndOutcomeBounds, AFileFarLargerThanASoundOneIsNotRead)
{
    const QByteArray padding = Repeated(";\n", 5 << 20);
    WriteFile(FolderPlacesPath(),
              "[Folder1]\nPath=/srv/a/\nMountPoint=/srv\nSource=nas:/a\nType=nfs\n" + padding);
    EXPECT_TRUE(RememberedPlace(u"/srv/a/"_s).isEmpty());
    WriteFile(BackUpOutcomePath(), "[BackUp1]\nName=図面\nOutcome=failed\n" + padding);
    EXPECT_EQ(ReadBackUpOutcome(u"図面"_s).Outcome, RunOutcome::Unknown);
}

} // namespace
} // namespace velv::test
