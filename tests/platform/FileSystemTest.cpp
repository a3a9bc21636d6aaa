#include "platform/FileSystem.h"

#include "common/TestSupport.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/inotify.h>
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

// A listing's names share one block of text. Each stays whole and ends where it ends, for
// as long as anything holds it, however the others are changed or let go.
TEST(ListFolder, NamesOutliveTheirListingAndChangeAlone)
{
    const QString dir = MakeTempDir(QStringLiteral("names"));
    QStringList written{u"a"_qs, u"図面_01.dwg"_qs, u"\U0001F600 plan.txt"_qs, u"ccc"_qs};
    for (const QString& name : written)
        WriteFile(dir + name, "x");
    QStringList names;
    QString alone;
    {
        QList<FolderEntry> list;
        ASSERT_EQ(ListFolder(dir, list), ListStatus::Ok);
        for (const FolderEntry& e : std::as_const(list)) {
            names << e.name;
            EXPECT_EQ(e.name.utf16()[e.name.size()], 0) << e.name.toStdString();
        }
        alone = list.last().name;
    }
    written.sort();
    names.sort();
    EXPECT_EQ(names, written);
    QStringList before = names;
    names.first() += u"-changed";
    EXPECT_EQ(names.mid(1), before.mid(1));
    // The last holder of the block may grow in place, over names nobody holds any more.
    names.clear();
    before.clear();
    const QString text(alone.constData(), alone.size()); // a copy of its own
    alone += QString(300, u'z');
    EXPECT_EQ(alone, text + QString(300, u'z'));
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

    // The source's failures carry its mark: none of them is the destination's.
    EXPECT_EQ(CopyFileReplacing(dir + u"vanished.txt", dir + u"dst.txt"), ENOENT | kSourceSide);
    EXPECT_EQ(CopyFileReplacing(dir + u"srclink", dir + u"dst.txt"),
              ELOOP | kSourceSide); // never followed
    EXPECT_EQ(CopyFileReplacing(dir + u"sub", dir + u"dst.txt"), EISDIR | kSourceSide);
    WriteFile(dir + u"src.txt", "new");
    EXPECT_EQ(CopyFileReplacing(dir + u"src.txt", dir + u"sub"), EISDIR);
    EXPECT_EQ(CopyFileReplacing(dir + u"src.txt", dir + u"none/dst.txt"), ENOENT);

    EXPECT_EQ(ReadFile(dir + u"dst.txt"), "old");
    EXPECT_EQ(AllNames(dir), (QStringList{u"dst.txt"_qs, u"src.txt"_qs, u"srclink"_qs, u"sub"_qs}));
    EXPECT_EQ(AllNames(dir + u"sub"), QStringList{u"x"_qs});
}

// A drawing still being saved while it is copied, whether it grows or is cut short and
// written again: the copy is never a mix of versions.
// The source is changed between two chunks of the copy, by the copy's own watch: a thread
// writing beside the copy may not run at all while a loaded machine copies the whole file.
class ChangingSource : public CopyWatch
{
public:
    ChangingSource(int fd, std::function<void(int fd, int step)> change)
        : mFd(fd), mChange(std::move(change))
    {}
    bool CopyCancelled() const override { return false; }
    void CopyProgress(qint64, qint64) override { mChange(mFd, mStep++); }

private:
    int mFd;
    std::function<void(int fd, int step)> mChange;
    int mStep = 0;
};

TEST(CopyFileReplacing, SourceChangedDuringTheCopyKeepsTheOldDestination)
{
    constexpr int kChunk = 64 * 1024;
    constexpr int kSize = 8 * kChunk;
    const std::pair<const char*, std::function<void(int fd, int step)>> changes[] = {
        {"grows", [](int fd, int) { std::ignore = ::write(fd, "+", 1); }},
        {"cut short",
         [](int fd, int step) { std::ignore = ::ftruncate(fd, step % 2 ? kSize / 2 : kSize); }},
    };
    SetCopyChunkForTests(kChunk);
    for (const auto& [kind, change] : changes) {
        SCOPED_TRACE(kind);
        const QString dir = MakeTempDir(QStringLiteral("changing"));
        WriteFile(dir + u"src.dwg", QByteArray(kSize, 's'));
        WriteFile(dir + u"dst.dwg", "old");
        const int fd = ::open(QFile::encodeName(dir + u"src.dwg").constData(),
                              O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ChangingSource watch(fd, change);
        const int err = CopyFileReplacing(dir + u"src.dwg", dir + u"dst.dwg", &watch);
        ::close(fd);

        EXPECT_EQ(err, EAGAIN | kSourceSide);
        EXPECT_EQ(ReadFile(dir + u"dst.dwg"), "old");
        EXPECT_EQ(AllNames(dir), (QStringList{u"dst.dwg"_qs, u"src.dwg"_qs}));
    }
    SetCopyChunkForTests(0);
}

// A source whose reads end before its size (a network share that died mid-copy; here a
// sysfs file, which reads as a short line) gives no copy: the old one stays, untouched.
TEST(CopyFileReplacing, SourceThatReadsLessThanItsSizeIsNoCopy)
{
    const QString source = test::ReadLessFile();
    if (source.isEmpty()) GTEST_SKIP() << "no sysfs file that reads shorter than its size";
    const QString dir = MakeTempDir(QStringLiteral("readless"));
    WriteFile(dir + u"dst", "old copy");
    SetMtimeNs(dir + u"dst", 1600000000000000000);

    EXPECT_EQ(CopyFileReplacing(source, dir + u"dst"), EIO | kSourceSide);
    EXPECT_EQ(ReadFile(dir + u"dst"), "old copy");
    FolderEntry e;
    ASSERT_EQ(StatPath(dir + u"dst", e), 0);
    EXPECT_EQ(e.mtimeNs, 1600000000000000000);
    EXPECT_EQ(AllNames(dir), QStringList{u"dst"_qs});
}

// The folder the user chose may be a link; below it nothing is followed, whether the kernel
// resolves the whole path at once or the walk goes step by step.
TEST(OpenFolderBelow, FollowsTheChosenFolderAndNoLinkBelowIt)
{
    for (const bool stepByStep : {false, true}) {
        SCOPED_TRACE(stepByStep ? "step by step" : "at once");
        ResolveStepByStep(stepByStep);
        const QString real = MakeTempDir(QStringLiteral("real")),
                      outside = MakeTempDir(QStringLiteral("outside"));
        const QString root = real.chopped(1) + u"-link/";
        ASSERT_TRUE(QFile::link(real.chopped(1), root.chopped(1)));
        QDir().mkpath(real + u"a/b");
        ASSERT_TRUE(QFile::link(outside.chopped(1), real + u"a/sub"));
        ASSERT_TRUE(QFile::link(real + u"gone", real + u"dangling"));

        DestFolder f;
        bool created = true;
        EXPECT_EQ(OpenFolderBelow(root, {}, f, false, &created), 0);
        EXPECT_FALSE(created);
        EXPECT_EQ(OpenFolderBelow(root, u"a/b/"_qs, f, false), 0);
        EXPECT_EQ(OpenFolderBelow(root, u"a/new/deeper/"_qs, f, true, &created), 0);
        EXPECT_TRUE(created);
        EXPECT_TRUE(QFileInfo(real + u"a/new/deeper").isDir());
        EXPECT_EQ(OpenFolderBelow(root, u"a/missing/"_qs, f, false), ENOENT);
        EXPECT_EQ(OpenFolderBelow(root, u"a/../a/"_qs, f, false), EINVAL);
        for (const bool create : {false, true}) {
            for (const QString& rel : {u"a/sub/"_qs, u"a/sub/new/"_qs, u"dangling/"_qs}) {
                const int err = OpenFolderBelow(root, rel, f, create);
                EXPECT_TRUE(err == ELOOP || err == ENOTDIR) << rel.toStdString() << ": " << err;
            }
        }
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        EXPECT_FALSE(QFileInfo::exists(real + u"gone"));
        QFile::remove(root.chopped(1));
    }
    ResolveStepByStep(false);
}

// A watch that records what the copy told it and cancels on one of its looks.
struct RecordingWatch final : CopyWatch
{
    int cancelOnLook = -1; // counted from 0; -1: never
    mutable int looks = 0;
    QList<qint64> done;
    qint64 total = 0;

    bool CopyCancelled() const override { return looks++ == cancelOnLook; }
    void CopyProgress(qint64 d, qint64 t) override
    {
        done << d;
        total = t;
    }
};

// A copy of many chunks looks at its watch between them: cancelled, it answers ECANCELED,
// its temporary file is gone and the old copy is as it was; a file of one chunk never
// looks. Into a tmpfs the in-kernel copy is refused and the read/write loop copies instead.
class CopyWatchTest : public ::testing::TestWithParam<bool>
{
};

TEST_P(CopyWatchTest, CancelledBetweenChunksOrReportedChunkByChunk)
{
    constexpr qint64 kChunk = 64 * 1024;
    const QString dir = MakeTempDir(QStringLiteral("watched"));
    const QString dest = dir + u"dest/";
    QDir().mkpath(dest);
    std::optional<test::ScopedTmpfs> tmpfs;
    if (GetParam()) {
        tmpfs.emplace(dest, "size=2m");
        if (!tmpfs->mounted()) GTEST_SKIP() << tmpfs->error();
    }
    const qint64 size = 4 * kChunk + 100;
    QByteArray content(size, Qt::Uninitialized);
    for (qint64 k = 0; k < size; ++k)
        content[k] = char(k % 253);
    WriteFile(dir + u"big.bin", content);
    WriteFile(dir + u"one.bin", content.left(kChunk));
    SetCopyChunkForTests(kChunk);

    const struct
    {
        const char* name;
        const char16_t* source;
        int cancelOnLook;
        int error;
        QList<qint64> reported;
    } rows[] = {
        {"whole", u"big.bin", -1, 0, {kChunk, 2 * kChunk, 3 * kChunk, 4 * kChunk}},
        {"cancelled on the second look", u"big.bin", 1, ECANCELED, {kChunk}},
        {"cancelled on the first look", u"big.bin", 0, ECANCELED, {}},
        {"one chunk", u"one.bin", 0, 0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(dest + u"copy.bin", "old copy");
        RecordingWatch watch;
        watch.cancelOnLook = row.cancelOnLook;
        const QString source = dir + QString::fromUtf16(row.source);
        EXPECT_EQ(CopyFileReplacing(source, dest + u"copy.bin", &watch), row.error);
        EXPECT_EQ(watch.done, row.reported);
        if (!row.reported.isEmpty()) {
            EXPECT_EQ(watch.total, size);
        }
        EXPECT_EQ(ReadFile(dest + u"copy.bin"),
                  row.error ? QByteArray("old copy") : ReadFile(source));
        EXPECT_EQ(AllNames(dest), QStringList{u"copy.bin"_qs});
    }
    SetCopyChunkForTests(0);
}

INSTANTIATE_TEST_SUITE_P(Destinations, CopyWatchTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tmpfs" : "SameDisk"; });

TEST(CopyFileInto, ReplacesALinkAtTheNameAndLeavesItsTarget)
{
    const QString dir = MakeTempDir(QStringLiteral("into"));
    WriteFile(dir + u"src.txt", "source");
    WriteFile(dir + u"outside.txt", "outside");
    QDir().mkpath(dir + u"dest");
    ASSERT_TRUE(QFile::link(dir + u"outside.txt", dir + u"dest/a.txt"));
    DestFolder f;
    ASSERT_EQ(OpenFolderBelow(dir, u"dest/"_qs, f, false), 0);
    EXPECT_EQ(CopyFileInto(dir + u"src.txt", f, u"a.txt"_qs), 0);
    EXPECT_FALSE(QFileInfo(dir + u"dest/a.txt").isSymLink());
    EXPECT_EQ(ReadFile(dir + u"dest/a.txt"), "source");
    EXPECT_EQ(ReadFile(dir + u"outside.txt"), "outside");
    EXPECT_EQ(QDir(dir + u"dest").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({u"a.txt"_qs}));
}

// A move inside a destination folder: never over what stands at the new name, and a link
// moves as a link, its target left where it is.
TEST(RenameNoReplaceIn, MovesWithinTheFolderAndReplacesNothing)
{
    const QString dir = MakeTempDir(QStringLiteral("move"));
    WriteFile(dir + u"d/old/f.txt", "f");
    WriteFile(dir + u"d/taken/g.txt", "g");
    WriteFile(dir + u"d/file.txt", "file");
    WriteFile(dir + u"outside/h.txt", "h");
    ASSERT_TRUE(QFile::link(dir + u"outside", dir + u"d/link"));
    DestFolder d;
    ASSERT_EQ(OpenFolderBelow(dir, u"d/"_qs, d, false), 0);

    EXPECT_EQ(RenameNoReplaceIn(d, u"old"_qs, u"taken"_qs), EEXIST);
    EXPECT_EQ(RenameNoReplaceIn(d, u"old"_qs, u"file.txt"_qs), EEXIST);
    EXPECT_EQ(RenameNoReplaceIn(d, u"missing"_qs, u"new"_qs), ENOENT);
    EXPECT_EQ(ReadFile(dir + u"d/taken/g.txt"), "g");
    EXPECT_EQ(ReadFile(dir + u"d/file.txt"), "file");

    EXPECT_EQ(RenameNoReplaceIn(d, u"old"_qs, u"new"_qs), 0);
    EXPECT_EQ(ReadFile(dir + u"d/new/f.txt"), "f");
    EXPECT_EQ(RenameNoReplaceIn(d, u"link"_qs, u"link2"_qs), 0);
    EXPECT_TRUE(QFileInfo(dir + u"d/link2").isSymLink());
    EXPECT_EQ(AllNames(dir + u"outside"), QStringList({u"h.txt"_qs}));
    EXPECT_EQ(AllNames(dir + u"d"),
              QStringList({u"file.txt"_qs, u"link2"_qs, u"new"_qs, u"taken"_qs}));
}

// A temporary name is a leftover only when no running process writes it: the id in the
// name tells; names without one come from older versions.
TEST(TempNames, LeftoverOnlyWhenItsProcessIsGone)
{
    const QString self = QString::number(::getpid());
    const struct
    {
        QString name;
        bool temp, leftover;
    } cases[] = {
        {u".~velv-"_qs + self + u"-3fa9.tmp", true, false},
        {u".~velv-2147483646-3fa9.tmp"_qs, true, true},
        {u".~velv-"_qs + self + u"-3fa9-BackUpData.dat.tmp", true, false},
        {u".~velv-2147483646-3fa9-BackUpData.dat.tmp"_qs, true, true},
        {u".~velv-1a2b3c4d5e6f.tmp"_qs, true, true},
        {u".~velv-.tmp"_qs, false, false},
        {u"~velv-1-2.tmp"_qs, false, false},
        {u".~velv-1-2.txt"_qs, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsCopyTempName(c.name), c.temp) << c.name.toStdString();
        EXPECT_EQ(IsLeftoverTempName(c.name), c.leftover) << c.name.toStdString();
    }
}

// On a share the id in a name means nothing (another computer's copy may be growing it):
// only a temporary file unchanged for an hour, whose name was made more than an hour ago,
// is surely dead. A copy gives its file the source's old time before the rename, so the
// file's time alone never tells.
TEST(TempNames, DeadOnlyWhenSurelyNoCopyWritesIt)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 hourNs = 3600LL * 1000000000, nowNs = now * 1000000000;
    // This computer's mark, as a name made here carries it.
    const QString dir = MakeTempDir(u"marks"_qs);
    DestFolder folder;
    ASSERT_EQ(OpenFolderBelow(dir, {}, folder, false), 0);
    QString made;
    ASSERT_EQ(CreateTempIn(folder, {}, made), 0);
    const QString here = made.section(u'h', 1).section(u'r', 0, 0);
    const QString there = here == u"00000000" ? u"11111111"_qs : u"00000000"_qs;
    const auto named = [&](qint64 pid, qint64 born, const QString& host = {}) {
        return u".~velv-%1-t%2h%3r9c1e.tmp"_qs.arg(pid).arg(QString::number(born, 16),
                                                            host.isEmpty() ? there : host);
    };
    const qint64 gone = 2147483646, self = ::getpid();
    const struct
    {
        const char* what;
        QString name;
        qint64 mtimeNs;
        bool shared, dead;
    } cases[] = {
        {"local, process gone", named(gone, now), nowNs, false, true},
        {"local, process running", named(self, now), nowNs, false, false},
        {"share, another computer's, made now", named(gone, now), nowNs, true, false},
        {"share, this computer's, process gone", named(gone, now, here), nowNs, true, true},
        {"share, this computer's, process running", named(self, now, here), nowNs, true, false},
        {"share, old time given, made now", named(gone, now), nowNs - 400 * hourNs, true, false},
        {"share, made and last written long ago", named(gone, now - 7200), nowNs - 2 * hourNs, true,
         true},
        {"share, made long ago, still growing", named(gone, now - 7200), nowNs, true, false},
        {"share, older version's name, old", u".~velv-5-3fa9.tmp"_qs, nowNs - 2 * hourNs, true,
         true},
        {"no time looked at", named(gone, now - 7200), 0, true, false},
    };
    for (const auto& c : cases) {
        FolderEntry e;
        e.name = c.name;
        e.isFile = true;
        e.mtimeNs = c.mtimeNs;
        EXPECT_EQ(IsDeadTemp(e, c.shared, nowNs), c.dead) << c.what;
    }
}

// The names created in `folder` while `write` runs, as the file system saw them.
QStringList NamesCreatedDuring(const QString& folder, const std::function<void()>& write)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_CREATE) < 0) {
        ADD_FAILURE() << "inotify: " << std::strerror(errno);
        return {};
    }
    write();
    QStringList names;
    alignas(inotify_event) char buffer[16384];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0) names << QFile::decodeName(event->name);
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(fd);
    return names;
}

// A file the program writes for itself is written under a temporary name that says which
// file it will be, so that a walk anywhere can leave it alone; a copy's temporary name
// says nothing (in a source such a name is the user's file). A name too long to be told
// gives a plain temporary name, never a cut one.
TEST(TempNames, AWrittenFileNamesItsTemporaryFileACopyDoesNot)
{
    const QString dir = MakeTempDir(QStringLiteral("tagged"));
    WriteFile(dir + u"a.txt", "a");
    const QString longName(240, u'n');
    const struct
    {
        const char* what;
        std::function<int()> write;
        QString written;
    } cases[] = {
        {"record", [&] { return WriteFileReplacing(dir + u"BackUpData.dat", "x"); },
         u"BackUpData.dat"_qs},
        {"long name", [&] { return WriteFileReplacing(dir + longName, "x"); }, QString()},
        {"copy over a file", [&] { return CopyFileReplacing(dir + u"a.txt", dir + u"b.txt"); },
         QString()},
    };
    WriteFile(dir + u"b.txt", "old b");
    for (const auto& c : cases) {
        int result = -1;
        const QStringList created = NamesCreatedDuring(dir, [&] { result = c.write(); });
        EXPECT_EQ(result, 0) << c.what;
        ASSERT_EQ(created.size(), 1) << c.what;
        EXPECT_TRUE(IsCopyTempName(created[0])) << c.what;
        EXPECT_EQ(WrittenNameOfTemp(created[0]).toString(), c.written) << c.what;
    }
}

// Where the file system makes files without a name, a copy to a new name makes no other
// name at all: a kill leaves nothing to clean up.
TEST(TempNames, ACopyToANewNameMakesNoTemporaryNameWhereFilesCanBeUnnamed)
{
    const QString dir = MakeTempDir(QStringLiteral("unnamed"));
    const int probe = ::open(QFile::encodeName(dir).constData(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0) GTEST_SKIP() << "no unnamed files on this file system";
    ::close(probe);
    const QDateTime saved(QDate(2024, 5, 6), QTime(7, 8, 9));
    WriteFile(dir + u"a.txt", "a", saved);
    int result = -1;
    const QStringList created = NamesCreatedDuring(
        dir, [&] { result = CopyFileReplacing(dir + u"a.txt", dir + u"b.txt"); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(created, QStringList{u"b.txt"_qs});
    EXPECT_EQ(ReadFile(dir + u"b.txt"), "a");
    EXPECT_EQ(QFileInfo(dir + u"b.txt").lastModified(), saved);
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

// A stamp changes with every entry added, removed or renamed, not with a file's content.
TEST(StampFolder, FollowsTheFolderEntriesAndTheDrivesClock)
{
    const QString dir = MakeTempDir(QStringLiteral("stamp"));
    WriteFile(dir + u"a.txt", "a");
    const auto changesStamp = [&](const std::function<void()>& change) {
        const FolderStamp before = StampFolder(dir);
        change();
        return StampFolder(dir) != before;
    };
    EXPECT_TRUE(changesStamp([&] { WriteFile(dir + u"b.txt", "b"); }));
    EXPECT_TRUE(changesStamp([&] { QFile::rename(dir + u"b.txt", dir + u"c.txt"); }));
    EXPECT_TRUE(changesStamp([&] { QFile::remove(dir + u"c.txt"); }));
    EXPECT_FALSE(changesStamp([&] {
        QFile f(dir + u"a.txt");
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write("edited in place");
    }));
    EXPECT_EQ(StampFolder(dir + u"a.txt"), FolderStamp{});
    EXPECT_EQ(StampFolder(dir + u"missing/"), FolderStamp{});

    EXPECT_FALSE(FineFolderTimes(QStringLiteral("/proc/")));
    test::ScopedTmpfs tmpfs(dir);
    if (!tmpfs.mounted()) GTEST_SKIP() << tmpfs.error();
    EXPECT_TRUE(FineFolderTimes(dir));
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
