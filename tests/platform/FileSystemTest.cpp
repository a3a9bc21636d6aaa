#include "platform/FileSystem.h"

#include "common/TestSupport.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace velv {
namespace {

using test::MakeTempDir;
using test::ReadFile;
using test::WriteFile;

// Every name in a folder, temporary files and hidden ones included.
QStringList AllNames(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void SetMtimeNs(const QString& path, qint64 ns)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

mode_t ModeOf(const QString& path)
{
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

const FolderEntry* Find(const QList<FolderEntry>& list, const QString& name)
{
    for (const FolderEntry& e : list)
        if (e.name == name) return &e;
    return nullptr;
}

TEST(ListFolder, OnePassGivesKindSizeTimeAndHiddenWithoutFollowingLinks)
{
    const QString dir = MakeTempDir(QStringLiteral("list"));
    WriteFile(dir + u"図面.dwg", "12345");
    SetMtimeNs(dir + u"図面.dwg", 1700000000123456789);
    WriteFile(dir + u".hidden", "x");
    WriteFile(dir + u"sub/inner.txt", "x");
    QFile::link(dir + u"sub", dir + u"link");
    QFile::link(dir + u"gone", dir + u"dangling");
    WriteFile(dir + u".~velv-1a2b.tmp", "partial copy");

    QList<FolderEntry> list;
    ASSERT_EQ(ListFolder(dir, list), ListStatus::Ok);
    // "." and ".." are left out; a temporary name is listed too: in a source it is the user's.
    ASSERT_EQ(list.size(), 6);

    const FolderEntry* file = Find(list, QStringLiteral("図面.dwg"));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isFile && !file->isDir && !file->isLink && !file->hidden);
    EXPECT_EQ(file->size, 5);
    EXPECT_EQ(file->mtimeNs, 1700000000123456789);
    EXPECT_EQ(file->mtime().toMSecsSinceEpoch(), 1700000000123);

    EXPECT_TRUE(Find(list, QStringLiteral(".hidden"))->hidden);
    EXPECT_TRUE(Find(list, QStringLiteral("sub"))->isDir);
    for (const char16_t* link : {u"link", u"dangling"}) {
        const FolderEntry* e = Find(list, QString::fromUtf16(link));
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->isLink && !e->isDir && !e->isFile);
    }

    // Names and kinds alone agree with the full listing, links included.
    QList<FolderEntry> kinds;
    ASSERT_EQ(ListFolder(dir, kinds, nullptr, nullptr, ListDetail::KindsOnly), ListStatus::Ok);
    ASSERT_EQ(kinds.size(), list.size());
    for (const FolderEntry& k : kinds) {
        const FolderEntry* full = Find(list, k.name);
        ASSERT_TRUE(full) << k.name.toStdString();
        EXPECT_EQ(std::tuple(k.isDir, k.isLink, k.isFile, k.hidden),
                  std::tuple(full->isDir, full->isLink, full->isFile, full->hidden))
            << k.name.toStdString();
    }
}

TEST(ListFolder, NamesThatAreNotUtf8AreReportedNotMangled)
{
    const QString dir = MakeTempDir(QStringLiteral("badname"));
    WriteFile(dir + u"good.txt", "x");
    const QByteArray bad = QFile::encodeName(dir) + "caf\xe9.txt"; // Latin-1 "café"
    ::close(::open(bad.constData(), O_CREAT | O_WRONLY, 0644));

    QList<FolderEntry> list;
    QStringList badNames;
    EXPECT_EQ(ListFolder(dir, list, &badNames), ListStatus::InvalidName);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0).name, u"good.txt");
    EXPECT_EQ(badNames, QStringList{QStringLiteral("caf\\xe9.txt")});
    ::unlink(bad.constData()); // the test folder's clean-up could not name it
}

// A name may begin with a byte order mark; it is a character of that name, and dropping it
// would give the name of its neighbour.
TEST(ListFolder, LeadingByteOrderMarkStaysPartOfTheName)
{
    const QString dir = MakeTempDir(QStringLiteral("bom"));
    const QString marked = QChar(0xFEFF) + QStringLiteral("a.txt");
    WriteFile(dir + u"a.txt", "plain");
    WriteFile(dir + marked, "marked");
    QList<FolderEntry> list;
    ASSERT_EQ(ListFolder(dir, list), ListStatus::Ok);
    QStringList names;
    for (const FolderEntry& e : std::as_const(list))
        names << e.name;
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.txt"), marked}));
    EXPECT_EQ(ReadFile(dir + marked), "marked");
}

TEST(ListFolder, MissingAndUnreadableFoldersAreTold)
{
    const QString dir = MakeTempDir(QStringLiteral("missing"));
    WriteFile(dir + u"file", "x");
    QList<FolderEntry> list;
    int error = 0;
    EXPECT_EQ(ListFolder(dir + u"none/", list, nullptr, &error), ListStatus::Missing);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(ListFolder(dir + u"file/", list, nullptr, &error), ListStatus::Missing);
    EXPECT_EQ(ProbePath(dir + u"none"), Existence::Missing);
    EXPECT_EQ(ProbePath(dir + u"file"), Existence::Exists);
    // "Not a folder" on the way is missing too; anything else would be Unknown.
    EXPECT_EQ(ProbePath(dir + u"file/x"), Existence::Missing);
}

TEST(CopyFileReplacing, CarriesContentModeAndTimeAndReplacesTheLinkNotItsTarget)
{
    const QString dir = MakeTempDir(QStringLiteral("copy"));
    WriteFile(dir + u"src.txt", "new content");
    ::chmod(QFile::encodeName(dir + u"src.txt").constData(), 0640);
    SetMtimeNs(dir + u"src.txt", 1600000000987654321);
    WriteFile(dir + u"target.txt", "must stay");
    QFile::link(dir + u"target.txt", dir + u"dst.txt");

    ASSERT_EQ(CopyFileReplacing(dir + u"src.txt", dir + u"dst.txt"), 0);
    EXPECT_EQ(ReadFile(dir + u"dst.txt"), "new content");
    EXPECT_FALSE(QFileInfo(dir + u"dst.txt").isSymLink());
    EXPECT_EQ(ReadFile(dir + u"target.txt"), "must stay");
    EXPECT_EQ(ModeOf(dir + u"dst.txt"), 0640u);
    FolderEntry e;
    ASSERT_EQ(StatPath(dir + u"dst.txt", e), 0);
    EXPECT_EQ(e.mtimeNs, 1600000000987654321);
    EXPECT_EQ(AllNames(dir).size(), 3);
}

TEST(CopyFileReplacing, FailureLeavesTheDestinationAndNoTemporaryFile)
{
    const QString dir = MakeTempDir(QStringLiteral("copyfail"));
    WriteFile(dir + u"dst.txt", "old");
    QFile::link(dir + u"dst.txt", dir + u"srclink");
    WriteFile(dir + u"sub/x", "x");

    EXPECT_EQ(CopyFileReplacing(dir + u"vanished.txt", dir + u"dst.txt"), ENOENT);
    EXPECT_EQ(CopyFileReplacing(dir + u"srclink", dir + u"dst.txt"), ELOOP); // never followed
    EXPECT_EQ(CopyFileReplacing(dir + u"sub", dir + u"dst.txt"), EISDIR);
    WriteFile(dir + u"src.txt", "new");
    EXPECT_EQ(CopyFileReplacing(dir + u"src.txt", dir + u"sub"), EISDIR);
    EXPECT_EQ(CopyFileReplacing(dir + u"src.txt", dir + u"none/dst.txt"), ENOENT);

    EXPECT_EQ(ReadFile(dir + u"dst.txt"), "old");
    EXPECT_EQ(AllNames(dir), (QStringList{u"dst.txt"_qs, u"src.txt"_qs, u"srclink"_qs, u"sub"_qs}));
    EXPECT_EQ(AllNames(dir + u"sub"), QStringList{u"x"_qs});
}

TEST(WriteFileReplacing, KeepsTheModeOfTheFileItReplaces)
{
    const QString dir = MakeTempDir(QStringLiteral("write"));
    WriteFile(dir + u"list.ini", "old");
    ::chmod(QFile::encodeName(dir + u"list.ini").constData(), 0600);
    ASSERT_EQ(WriteFileReplacing(dir + u"list.ini", "new"), 0);
    EXPECT_EQ(ReadFile(dir + u"list.ini"), "new");
    EXPECT_EQ(ModeOf(dir + u"list.ini"), 0600u);
    EXPECT_EQ(WriteFileReplacing(dir + u"none/list.ini", "x"), ENOENT);
}

TEST(MakeFolderPath, CreatesParentsAndRefusesAFileInTheWay)
{
    const QString dir = MakeTempDir(QStringLiteral("mkdir"));
    EXPECT_EQ(MakeFolderPath(dir + u"a/b/c/"), 0);
    EXPECT_TRUE(FolderExists(dir + u"a/b/c"));
    EXPECT_EQ(MakeFolderPath(dir + u"a/b/c"), 0);
    WriteFile(dir + u"file", "x");
    EXPECT_NE(MakeFolderPath(dir + u"file/d"), 0);
    EXPECT_NE(MakeFolderPath(dir + u"file"), 0);
}

TEST(DriveFolderOf, MountFoldersAreTheirOwnDrive)
{
    const struct
    {
        const char16_t* path;
        const char16_t* drive;
    } cases[] = {
        {u"/media/ann/USB/work/a.txt", u"/media/ann/USB/"},
        {u"/media/ann/USB", u"/media/ann/USB/"},
        {u"/run/media/ann/DISK 2/x/", u"/run/media/ann/DISK 2/"},
        {u"/mnt/nas/projects/", u"/mnt/nas/"},
        {u"/media/ann/", u"/"},
        {u"/home/ann/work/", u"/"},
        {u"/mnt/../home/", u"/"},
        {u"relative/path", u""},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriveFolderOf(QString::fromUtf16(c.path)), QString::fromUtf16(c.drive))
            << QString::fromUtf16(c.path).toStdString();
}

TEST(IsMountPoint, ReadsTheMountTable)
{
    EXPECT_TRUE(IsMountPoint(QStringLiteral("/")));
    EXPECT_TRUE(IsMountPoint(QStringLiteral("/proc/")));
    const QString dir = MakeTempDir(QStringLiteral("mount point"));
    EXPECT_FALSE(IsMountPoint(dir));
    test::ScopedTmpfs tmpfs(dir);
    if (!tmpfs.mounted()) GTEST_SKIP() << tmpfs.error();
    EXPECT_TRUE(IsMountPoint(dir)); // the space in the name is escaped in the table
}

QString InfoFileText(const QString& name)
{
    return QString::fromUtf8(ReadFile(HomeTrashDir() + u"info/" + name + u".trashinfo"));
}

TEST(MoveToTrash, FileLandsInTheHomeTrashWithItsInfo)
{
    // The test's data folder does not exist yet: the trash must still be the home trash.
    ASSERT_FALSE(QFileInfo::exists(qEnvironmentVariable("XDG_DATA_HOME")));
    const QString dir = MakeTempDir(QStringLiteral("trash me"));
    WriteFile(dir + u"図面 1.dwg", "first");
    ASSERT_EQ(MoveToTrash(dir + u"図面 1.dwg"), 0);
    WriteFile(dir + u"図面 1.dwg", "second");
    ASSERT_EQ(MoveToTrash(dir + u"図面 1.dwg"), 0);

    EXPECT_FALSE(QFileInfo::exists(dir + u"図面 1.dwg"));
    const QString trash = HomeTrashDir();
    EXPECT_TRUE(trash.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    EXPECT_EQ(ReadFile(trash + u"files/図面 1.dwg"), "first");
    EXPECT_EQ(ReadFile(trash + u"files/図面 1.dwg.2"), "second");
    const QString info = InfoFileText(QStringLiteral("図面 1.dwg"));
    const QByteArray encoded = QFile::encodeName(dir + u"図面 1.dwg").toPercentEncoding("/");
    EXPECT_TRUE(
        info.startsWith(u"[Trash Info]\nPath=" + QString::fromLatin1(encoded) + u"\nDeletionDate="))
        << info.toStdString();
    EXPECT_FALSE(InfoFileText(QStringLiteral("図面 1.dwg.2")).isEmpty());
    EXPECT_EQ(MoveToTrash(dir + u"none"), ENOENT);
}

TEST(MoveToTrash, LongNameIsShortenedInTheTrashAndKeptInItsInfo)
{
    const QString dir = MakeTempDir(QStringLiteral("long"));
    const QString name = QString(83, u'あ') + u".txt"; // 253 bytes
    WriteFile(dir + name, "long");
    ASSERT_EQ(MoveToTrash(dir + name), 0);
    EXPECT_FALSE(QFileInfo::exists(dir + name));
    const QStringList trashed = QDir(HomeTrashDir() + u"files").entryList({QStringLiteral("あ*")});
    ASSERT_EQ(trashed.size(), 1);
    EXPECT_TRUE(trashed.at(0).endsWith(u".txt"));
    EXPECT_EQ(ReadFile(HomeTrashDir() + u"files/" + trashed.at(0)), "long");
    const QByteArray encoded = QFile::encodeName(dir + name).toPercentEncoding("/");
    EXPECT_TRUE(InfoFileText(trashed.at(0)).contains(QString::fromLatin1(encoded)));
}

TEST(MoveToTrash, LinkToAFolderGoesAsALink)
{
    const QString dir = MakeTempDir(QStringLiteral("trash link"));
    WriteFile(dir + u"target/keep.txt", "keep");
    QFile::link(dir + u"target", dir + u"link");
    ASSERT_EQ(MoveToTrash(dir + u"link/"), 0);
    EXPECT_FALSE(QFileInfo(dir + u"link").isSymLink());
    EXPECT_EQ(ReadFile(dir + u"target/keep.txt"), "keep");
    EXPECT_TRUE(QFileInfo(HomeTrashDir() + u"files/link").isSymLink());
}

TEST(MoveToTrash, ItemOnAnotherFileSystemUsesItsTopFolderTrash)
{
    const QString dir = MakeTempDir(QStringLiteral("other fs"));
    test::ScopedTmpfs tmpfs(dir);
    if (!tmpfs.mounted()) GTEST_SKIP() << tmpfs.error();
    WriteFile(dir + u"sub/a.txt", "a");
    ASSERT_EQ(MoveToTrash(dir + u"sub/a.txt"), 0);
    const QString trash = dir + u".Trash-" + QString::number(::getuid()) + u'/';
    EXPECT_EQ(ReadFile(trash + u"files/a.txt"), "a");
    EXPECT_TRUE(ReadFile(trash + u"info/a.txt.trashinfo").contains("\nPath=sub/a.txt\n"));
    EXPECT_FALSE(QFileInfo::exists(HomeTrashDir() + u"files/a.txt"));
}

} // namespace
} // namespace velv
