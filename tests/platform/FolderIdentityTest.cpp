// Which folder a path names: the folder it leads to, and whether a link stands anywhere on
// the way, the folder itself included.

#include "platform/FolderIdentity.h"

#include "common/TestSupport.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velv {
namespace {

// One row of the table: a path below the test folder, whether it must lead to an existing folder,
// and whether a link must be reported on the way.
struct PathCase
{
    const char* name;
    const char16_t* path; // below a test folder holding "real/sub/" and "link" -> "real"
    bool exists;
    bool throughLink;
};

// Lets gtest name a failing parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

class FolderIdentityOfPath : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(FolderIdentityOfPath, TellsTheFolderAndAnyLinkOnTheWay)
{
    const PathCase& c = GetParam();
    const QString root = test::MakeTempDir(u"identity"_s);
    ASSERT_TRUE(QDir().mkpath(root + u"real/sub"));
    // The link points at the folder "real", so every path starting with "link" passes through a
    // link.
    ASSERT_TRUE(QFile::link(root + u"real", root + u"link"));

    const FolderIdentity id = FolderIdentityOf(root + QString::fromUtf16(c.path));

    EXPECT_EQ(id.exists, c.exists);
    EXPECT_EQ(id.throughLink, c.throughLink);
    // A missing folder has no device and inode to compare.
    if (!c.exists) return;
    // Drops the path's first component and puts "real" in its place, so "link/sub/" becomes
    // "real/sub/". That path names the same folder with no link, so its device and inode must
    // match.
    const FolderIdentity real =
        FolderIdentityOf(root + u"real/"_s + QString::fromUtf16(c.path).section(u'/', 1));
    EXPECT_EQ(id.device, real.device);
    EXPECT_EQ(id.inode, real.inode);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FolderIdentityOfPath,
    ::testing::Values(PathCase{"plain", u"real/sub/", true, false},
                      PathCase{"the_folder_a_link", u"link/", true, true},
                      PathCase{"the_folder_a_link_without_slash", u"link", true, true},
                      PathCase{"a_parent_a_link", u"link/sub/", true, true},
                      PathCase{"missing_below_a_link", u"link/new/", false, true},
                      PathCase{"missing_plain", u"real/new/deeper/", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FolderIdentity, InodeNumbersAreKeptWhereTheFileSystemStoresThem)
{
    // The first list must count as keeping inode numbers and the second as not.
    for (const QString& kept : {u"ext4"_s, u"xfs"_s, u"btrfs"_s, u"nfs4"_s, u"ntfs3"_s})
        EXPECT_TRUE(KeepsInodeNumbers(kept)) << kept.toStdString();
    for (const QString& madeUp :
         {u"vfat"_s, u"exfat"_s, u"fuse.sshfs"_s, u"fuseblk"_s, u"fuse"_s, u"cifs"_s, u"smb3"_s})
        EXPECT_FALSE(KeepsInodeNumbers(madeUp)) << madeUp.toStdString();
}

} // namespace
} // namespace velv
