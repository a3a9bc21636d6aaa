/*
 * Unit tests for the file helpers in FileOps: the temp-name rules, path comparisons, folder
 * checks, copying with error classes, deletion and recycling, list saving and folder listing. Each
 * test works in its own folder from MakeTempDir. Tests that expect a message wrap the call in a
 * ScopedResponder and compare its recorded texts. AllNames then shows that no stray or partial
 * file was left behind. Tests that need a full or read-only disk mount a small tmpfs and skip when
 * the mount fails.
 */
#include "engine/FileOps.h"

#include "common/TestSupport.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velv {
namespace {

using test::MakeTempDir;
using test::ReadFile;
using test::ScopedResponder;
using test::WriteFile;

// Lists every entry in the folder, hidden and system ones included but not "." or "..", sorted by
// name, so a leftover temp file cannot hide from the checks that use it.
QStringList AllNames(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The two flags switch the rule sets on separately: temp covers the backup and temp extensions and
// a trailing tilde, and numbered covers the "~(n)" form. So "report~(2).doc" counts with numbered
// on even when temp is off, but not with numbered off. "report~().doc" fails because the brackets
// hold no digits.
TEST(IsTempFileName, Table)
{
    const struct
    {
        const char16_t* name;
        bool temp, numbered, expected;
    } cases[] = {
        {u"report~(2).doc", true, true, true},  {u"data.BAK", true, true, true},
        {u"x.tmp", true, true, true},           {u"notes~", true, true, true},
        {u"backup.txt", true, true, false},     {u"a.XLK", true, true, true},
        {u"doc.wbk", true, true, true},         {u"a.$$$", true, true, true},
        {u"a.bak.txt", true, true, false},      {u"report~(2).doc", true, false, false},
        {u"x.tmp", false, true, false},         {u"report~(12).doc", false, true, true},
        {u"report~().doc", false, true, false}, {u"x.tmp", false, false, false},
        {u"x.ＴＭＰ", true, false, false}, // full-width letters are other letters
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(IsTempFileName(name, c.temp, c.numbered), c.expected)
            << name.toStdString() << ' ' << c.temp << c.numbered;
    }
}

TEST(PathHelpers, RelativePathAndPrefixMatchIgnoreCase)
{
    // The base is compared without regard to case, and the match is cut off after the base's
    // trailing slash.
    EXPECT_EQ(RelativePath(u"/Work/A/b.txt"_qs, u"/work/"_qs), u"A/b.txt");
    EXPECT_EQ(RelativePath(u"/Work/A/b.txt"_qs, u"/data/"_qs), u"/Work/A/b.txt");
    // Case folding also covers full-width letters, so "Ｗork" matches the base "ｗork".
    EXPECT_EQ(RelativePath(u"/Ｗork/a"_qs, u"/ｗork/"_qs), u"a");
    // A path that equals the base minus its slash is not inside it, so it comes back whole.
    EXPECT_EQ(RelativePath(u"/work"_qs, u"/work/"_qs), u"/work");
    EXPECT_EQ(RelativePath(u"/work/"_qs, u"/work/"_qs), u"");

    // With the flag false, only the second path starting with the first counts. With it true,
    // either path may hold the other. An empty path never matches.
    EXPECT_TRUE(PathPrefixMatch(u"/Work/"_qs, u"/work/a/"_qs, false)); // b begins with a
    EXPECT_FALSE(PathPrefixMatch(u"/work/a/"_qs, u"/work/"_qs, false));
    EXPECT_TRUE(PathPrefixMatch(u"/work/a/"_qs, u"/WORK/"_qs, true)); // one inside the other
    EXPECT_FALSE(PathPrefixMatch(u"/work/a/"_qs, u"/data/"_qs, true));
    EXPECT_FALSE(PathPrefixMatch(u""_qs, u"/work/"_qs, true));
    EXPECT_FALSE(PathPrefixMatch(u""_qs, u""_qs, false));

    // Despite its name, the helper appends a forward slash. It appends nothing to an empty string.
    EXPECT_EQ(WithTrailingBackslash(u"/a"_qs), u"/a/");
    EXPECT_EQ(WithTrailingBackslash(u"/a/"_qs), u"/a/");
    EXPECT_EQ(WithTrailingBackslash(u""_qs), u"");
}

// Each case gets a fresh responder, so a usable path must raise no message and an unusable one
// must raise exactly one, naming the path.
TEST(PathHelpers, UsableFolderPathsAndNames)
{
    const struct
    {
        const char16_t* path;
        bool usable;
    } cases[] = {
        {u"//server/share/dir/", true}, // a double slash at the very start is allowed
        {u"/a//b/", false},
        {u"/home/ann/work/", true},
        {u"/home/ann/NetHood/x/", false},
        {u"/home/ann/Local Settings/", false},
        {u"/data/RECYCLED/", false},
        {u"/home/ann/.local/share/Trash/files/", false},
        {u"/media/ann/USB/.Trash-1000/files/", false},
    };
    for (const auto& c : cases) {
        ScopedResponder responder;
        const QString path = QString::fromUtf16(c.path);
        EXPECT_EQ(IsUsableFolderPath(path, true), c.usable) << path.toStdString();
        EXPECT_EQ(responder.texts(),
                  c.usable ? QStringList() : QStringList{path + u"\rの指定が間違っています。"});
    }
    EXPECT_TRUE(IsValidFolderName(u"図面 2024"_qs));
    for (const char16_t* bad :
         {u"a/b", u"a\\b", u"a:b", u"a*", u"a?", u"a\"", u"a<", u"a>", u"a|b", u"a\tb"})
        EXPECT_FALSE(IsValidFolderName(QString::fromUtf16(bad)));
    // Only the extension of the last path component is checked. A leading part of "sldprt" or
    // "sldasm" is enough, while "slddrw" does not count.
    const std::pair<const char16_t*, bool> models[] = {
        {u"Part1.SLDPRT", true},    {u"asm.sldasm", true},
        {u"a.sld", true}, // part of an extension still counts
        {u"drawing.slddrw", false}, {u"noext", false},
        {u"models/p.sldprt", true}, {u"v1.sldprt/readme", false}, // the dot belongs to a folder
        {u"a.b.sldasm", true},
    };
    for (const auto& [name, model] : models)
        EXPECT_EQ(IsSolidWorksModel(QString::fromUtf16(name)), model)
            << QString::fromUtf16(name).toStdString();
}

// Only the folder part of the path has to exist. The file itself is never checked, and just the
// failing call adds a message.
TEST(PathHelpers, FolderOfAFilePath)
{
    const QString dir = MakeTempDir(u"folderof"_qs);
    ScopedResponder responder;
    EXPECT_TRUE(CheckFolderOfPath(dir + u"a.txt", true));
    EXPECT_FALSE(CheckFolderOfPath(dir + u"none/a.txt", true));
    EXPECT_EQ(responder.texts(),
              QStringList{u"対象ﾌｫﾙﾀﾞが見つからないか、指定が間違っています。"_qs});
}

// DataRecList is shared state, so it is cleared before and after the test to keep other tests from
// seeing these records. Record a mirrors to /backup/a/, and record b does not mirror.
TEST(PathUsedByOtherBackUp, TargetsAlwaysMirrorsOfOthers)
{
    DataRecList.clear();
    TDataRec a;
    a.TagetDir = u"/work/a/"_qs;
    a.MirroringF = true;
    a.MirrorPath = u"/backup/a/"_qs;
    TDataRec b;
    b.TagetDir = u"/work/b/"_qs;
    DataRecList.insert(0, a);
    DataRecList.insert(1, b);
    const auto used = [](const char16_t* path, int edited, const char16_t* typed) {
        return PathUsedByOtherBackUp(DataRecList, QString::fromUtf16(path), edited,
                                     QString::fromUtf16(typed));
    };
    // The second argument is the index of the record being edited, here b. So a's target and a's
    // mirror are the other record's paths.
    EXPECT_TRUE(used(u"/WORK/", 1, u"/work/b/"));          // holds a's target
    EXPECT_TRUE(used(u"/backup/a/old/", 1, u"/work/b/"));  // inside a's mirror
    // When a itself is being edited, a path inside its own mirror is not a clash.
    EXPECT_FALSE(used(u"/backup/a/old/", 0, u"/work/a/")); // a's own mirror
    EXPECT_FALSE(used(u"/data/", 1, u"/work/b/"));
    // The edited backup counts with its target as typed, never the stored one.
    EXPECT_TRUE(used(u"/data/", 1, u"/data/b/"));
    EXPECT_FALSE(used(u"/work/b/", 1, u"/data/b/"));
    // The typed target is used only for the check. The stored record keeps its old value.
    EXPECT_EQ(DataRecList.at(1).TagetDir, u"/work/b/");
    DataRecList.clear();
}

// The destination is set read-only first. Success means it was still overwritten, is writable
// afterwards, and took the source's modification time.
TEST(CopyFileOverwrite, ReplacesAReadOnlyDestinationAndLeavesItWritable)
{
    const QString dir = MakeTempDir(u"readonly"_qs);
    WriteFile(dir + u"src.txt", "new");
    WriteFile(dir + u"dst.txt", "old");
    QFile::setPermissions(dir + u"dst.txt", QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    ASSERT_TRUE(CopyFileOverwrite(dir + u"src.txt", dir + u"dst.txt"));
    EXPECT_EQ(ReadFile(dir + u"dst.txt"), "new");
    EXPECT_TRUE(QFileInfo(dir + u"dst.txt").permissions() & QFileDevice::WriteOwner);
    EXPECT_EQ(QFileInfo(dir + u"dst.txt").lastModified(),
              QFileInfo(dir + u"src.txt").lastModified());
}

// The error value carries more than a plain errno: ErrnoOf extracts the code and IsSourceError
// tells whether the source side failed. The same value is kept as LastFileError.
TEST(CopyFileOverwrite, VanishedSourceIsAnOrdinaryFailure)
{
    const QString dir = MakeTempDir(u"vanished"_qs);
    WriteFile(dir + u"dst.txt", "old");
    int error = 0;
    EXPECT_FALSE(CopyFileOverwrite(dir + u"gone.txt", dir + u"dst.txt", &error));
    EXPECT_EQ(ErrnoOf(error), ENOENT);
    EXPECT_TRUE(IsSourceError(error)) << "the source's failure, never the destination's";
    EXPECT_EQ(LastFileError(), error);
    EXPECT_EQ(ClassifyCopyError(error), 1);
    // The failed copy must leave the old destination and no other file.
    EXPECT_EQ(ReadFile(dir + u"dst.txt"), "old");
    EXPECT_EQ(AllNames(dir), QStringList{u"dst.txt"_qs});
}

TEST(CopyFileOverwrite, FullDiskIsClassTwoAndKeepsTheOldDestination)
{
    const QString dir = MakeTempDir(u"full"_qs);
    // A 1 MiB tmpfs receives a 2 << 20 = 2,097,152 byte file, which cannot fit, so the copy has to
    // stop with ENOSPC.
    test::ScopedTmpfs tmpfs(dir + u"disk", "size=1m");
    if (!tmpfs.mounted()) GTEST_SKIP() << tmpfs.error();
    const QString disk = dir + u"disk/";
    WriteFile(dir + u"big.bin", QByteArray(2 << 20, 'x'));
    WriteFile(disk + u"big.bin", "old version");

    int error = 0;
    EXPECT_FALSE(CopyFileOverwrite(dir + u"big.bin", disk + u"big.bin", &error));
    // A destination-side failure comes back as the bare errno, with no source marking.
    EXPECT_EQ(error, ENOSPC);
    QStringList lines;
    // With the second argument true, the callback receives one log line holding the code.
    EXPECT_EQ(ClassifyCopyError(error, true, [&](const QString& l) { lines.append(l); }), 2);
    EXPECT_EQ(lines, QStringList{u"Error:ｺﾋﾟｰ先の容量がいっぱいか、書込できません。(code:" +
                                 QString::number(ENOSPC) + u')'});
    // The old content survives and no partial file remains beside it.
    EXPECT_EQ(ReadFile(disk + u"big.bin"), "old version");
    EXPECT_EQ(AllNames(disk), QStringList{u"big.bin"_qs});
}

TEST(ClassifyCopyError, DeniedAndFullAreTwo)
{
    // Full disk, quota and permission errors are class 2, and the other codes tested are class 1.
    for (int code : {ENOSPC, EDQUOT, EACCES, EPERM, EROFS})
        EXPECT_EQ(ClassifyCopyError(code), 2) << code;
    for (int code : {ENOENT, EIO, EISDIR, ENAMETOOLONG})
        EXPECT_EQ(ClassifyCopyError(code), 1) << code;
    // With logging off, the callback must never run. FAIL inside it would fail the test.
    EXPECT_EQ(ClassifyCopyError(EIO, false, [](const QString&) { FAIL(); }), 1);
}

TEST(DeleteFileOrRecycle, DeletesFilesAndLinksButNoFolderAndNothingTooLong)
{
    const QString dir = MakeTempDir(u"delete"_qs);
    WriteFile(dir + u"a.txt", "a");
    // A read-only file can still be deleted.
    QFile::setPermissions(dir + u"a.txt", QFileDevice::ReadOwner);
    WriteFile(dir + u"target/keep.txt", "keep");
    QFile::link(dir + u"target", dir + u"link");

    EXPECT_TRUE(DeleteFileOrRecycle(dir + u"a.txt", false));
    EXPECT_FALSE(QFileInfo::exists(dir + u"a.txt"));
    // A symlink to a folder is removed as a link, and the folder it points to keeps its contents.
    EXPECT_TRUE(DeleteFileOrRecycle(dir + u"link", false));
    EXPECT_FALSE(QFileInfo(dir + u"link").isSymLink());
    EXPECT_EQ(ReadFile(dir + u"target/keep.txt"), "keep");
    EXPECT_FALSE(DeleteFileOrRecycle(dir + u"target", true)); // a folder is not a file
    EXPECT_EQ(LastFileError(), EISDIR);
    EXPECT_FALSE(DeleteFileOrRecycle(dir + u"none", false));

    // The test folder plus PathLimitBytes() characters always exceeds the limit, so the call must
    // fail with ENAMETOOLONG before touching anything.
    const QString tooLong = dir + QString(PathLimitBytes(), u'x');
    EXPECT_FALSE(DeleteFileOrRecycle(tooLong, true));
    EXPECT_EQ(LastFileError(), ENAMETOOLONG);
    // Only the link's target folder should remain.
    EXPECT_EQ(AllNames(dir), QStringList{u"target"_qs});
}

TEST(DeleteFileOrRecycle, RecycledFileLandsInTheTestsOwnTrash)
{
    const QString dir = MakeTempDir(u"recycle"_qs);
    WriteFile(dir + u"drawing.dwg", "lines");
    ASSERT_TRUE(DeleteFileOrRecycle(dir + u"drawing.dwg", true));
    // HomeTrashDir must lie under the test root, so recycling here never reaches the user's real
    // trash. The files/ and info/ layout with a .trashinfo entry follows the freedesktop trash
    // format.
    const QString trash = HomeTrashDir();
    ASSERT_TRUE(trash.startsWith(test::TestRoot()));
    EXPECT_EQ(ReadFile(trash + u"files/drawing.dwg"), "lines");
    EXPECT_TRUE(ReadFile(trash + u"info/drawing.dwg.trashinfo").startsWith("[Trash Info]\nPath=/"));
}

TEST(DeleteFolderOrRecycle, EmptyOnlyUnlessRecycledAndLinksStayLinks)
{
    const QString dir = MakeTempDir(u"delfolder"_qs);
    WriteFile(dir + u"full/a.txt", "a");
    QDir().mkpath(dir + u"empty");
    WriteFile(dir + u"target/keep.txt", "keep");
    QFile::link(dir + u"target", dir + u"link");

    // Without recycling, only an empty folder or a link to a folder is removed. A folder with
    // contents stays.
    EXPECT_FALSE(DeleteFolderOrRecycle(dir + u"full/", false));
    EXPECT_EQ(ReadFile(dir + u"full/a.txt"), "a");
    EXPECT_TRUE(DeleteFolderOrRecycle(dir + u"empty/", false));
    EXPECT_TRUE(DeleteFolderOrRecycle(dir + u"link/", false));
    EXPECT_EQ(ReadFile(dir + u"target/keep.txt"), "keep");
    // Recycling moves the whole folder, contents included, into the trash.
    EXPECT_TRUE(DeleteFolderOrRecycle(dir + u"full/", true));
    EXPECT_EQ(ReadFile(HomeTrashDir() + u"files/full/a.txt"), "a");
    EXPECT_EQ(AllNames(dir), QStringList{u"target"_qs});
}

TEST(CheckDriveReady, EmptyMountFolderIsNotReady)
{
    // Only the unmounted path is checked with messages on, so exactly one text is expected. The
    // relative path fails silently.
    ScopedResponder responder;
    EXPECT_TRUE(CheckDriveReady(u"/home/ann/work/"_qs, true));
    EXPECT_FALSE(CheckDriveReady(u"relative/"_qs, false));
    EXPECT_FALSE(CheckDriveReady(u"/mnt/velv-nothing-mounted-here/work/"_qs, true));
    // /proc/self/ is on a mounted file system, so it counts as ready.
    EXPECT_TRUE(CheckDriveReady(u"/proc/self/"_qs, false)); // "/" is always ready
    EXPECT_EQ(responder.texts(),
              QStringList{u"記録媒体が接続されていないか、ﾄﾞﾗｲﾌﾞの準備ができていません。"_qs});
}

TEST(CanWriteFolder, ProbesAndCleansUpOrSaysWhy)
{
    const QString dir = MakeTempDir(u"canwrite"_qs);
    ScopedResponder responder;
    // The probe writes into the folder and removes what it wrote, so the folder must be empty
    // afterwards.
    EXPECT_TRUE(CanWriteFolder(dir, true));
    EXPECT_TRUE(AllNames(dir).isEmpty());
    EXPECT_FALSE(CanWriteFolder(dir + u"none/", true));
    EXPECT_EQ(responder.texts(), QStringList{dir + u"none/\rは設定できないか、書き込み禁止です。"});

    test::ScopedTmpfs readOnly(dir + u"ro", "size=64k", true);
    if (!readOnly.mounted()) GTEST_SKIP() << readOnly.error();
    // On a read-only mount, the failure is kept as LastFileError, and it classifies as class 2
    // like other write refusals.
    EXPECT_FALSE(CanWriteFolder(dir + u"ro/", false));
    EXPECT_EQ(ClassifyCopyError(LastFileError()), 2);
}

TEST(SaveListUtf8, WritesBomAndCrLfOrReportsTheFailure)
{
    const QString dir = MakeTempDir(u"save"_qs);
    ASSERT_TRUE(SaveListUtf8({u"一"_qs, u"two"_qs}, dir + u"list.txt"));
    // The expected bytes are a UTF-8 BOM, then each item in UTF-8 followed by CRLF, the last line
    // included.
    EXPECT_EQ(ReadFile(dir + u"list.txt"), "\xEF\xBB\xBF\xE4\xB8\x80\r\ntwo\r\n");

    ScopedResponder responder;
    EXPECT_FALSE(SaveListUtf8({}, dir + u"none/list.txt"));
    EXPECT_FALSE(SaveFilterListUtf8({}, dir + u"none/filter.ini"));
    // The two savers word their message differently: the filter file's message has a \r after the
    // path.
    EXPECT_EQ(responder.texts(),
              (QStringList{dir + u"none/list.txtの書き込みに失敗しました。",
                           dir + u"none/filter.ini\rの書き込みに失敗しました。"}));

    int errors = 0;
    QStringList lines;
    // Inside a job, a failure bumps the error counter once and logs the line built by
    // CopyErrorLine, instead of showing a message.
    const JobErrorReport job{[&] { ++errors; }, [&](const QString& l) { lines.append(l); }};
    EXPECT_FALSE(SaveListUtf8({}, dir + u"none/list.txt", &job));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(lines, QStringList{CopyErrorLine(ENOENT)});
    // Still two texts, the ones from before, so the job path added no message.
    EXPECT_EQ(responder.texts().size(), 2); // no box in a job
}

TEST(WaitForFile, FindsAFileOrGivesUpWithAMessage)
{
    const QString dir = MakeTempDir(u"wait"_qs);
    WriteFile(dir + u"there", "x");
    ScopedResponder responder;
    EXPECT_TRUE(WaitForFile(dir + u"there", true));
    // Only a file that never appears produces the message naming it.
    EXPECT_FALSE(WaitForFile(dir + u"never", true));
    EXPECT_EQ(responder.texts(), QStringList{dir + u"never\rの作成に失敗しました。"});
}

TEST(ListFolderFiles, TakesPlainFilesThatPassMaskTempRulesAndFilter)
{
    const QString dir = MakeTempDir(u"listfiles"_qs);
    for (const char16_t* name :
         {u"a.dwg", u"B.DWG", u"c.txt", u"x.tmp", u"r~(2).dwg", u".hidden", u"noext"})
        WriteFile(dir + QString::fromUtf16(name), "12");
    // A folder and a symlink that match the mask must still be skipped, since only plain files are
    // listed.
    QDir().mkpath(dir + u"folder.dwg");
    QFile::link(dir + u"a.dwg", dir + u"link.dwg");

    const auto names = [](const TFileList& list) {
        QStringList out;
        for (const TFileEntry& e : list)
            out.append(e.Name);
        out.sort();
        return out;
    };
    ScopedResponder responder;
    TFileList list;
    // With "*.*", a name with no dot still matches, and the temp names are dropped. The hidden
    // file is dropped too.
    EXPECT_TRUE(ListFolderFiles(dir + u"*.*", list, true, {}, true));
    EXPECT_EQ(names(list), (QStringList{u"B.DWG"_qs, u"a.dwg"_qs, u"c.txt"_qs, u"noext"_qs}));
    // Every file was written with two bytes, so any entry's Size is 2.
    EXPECT_EQ(list.at(0).Size, 2);
    EXPECT_TRUE(list.at(0).Time.isValid());

    list.clear();
    // The mask matches without regard to case, and so does the filter, since "^[ab]" keeps B.DWG.
    EXPECT_TRUE(ListFolderFiles(dir + u"*.dwg", list, false, u"^[ab]"_qs, false));
    EXPECT_EQ(names(list), (QStringList{u"B.DWG"_qs, u"a.dwg"_qs}));
    EXPECT_TRUE(responder.texts().isEmpty());

    // Both an invalid pattern and one that backtracks badly on forty a's followed by "!" must fail
    // with the same SL008 message rather than hang.
    for (const char16_t* filter : {u"(unclosed", u"^(\\w+\\s?)*$"}) {
        ScopedResponder boxes;
        list.clear();
        WriteFile(dir + u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!", "x");
        EXPECT_FALSE(ListFolderFiles(dir + u"*", list, false, QString::fromUtf16(filter), false));
        EXPECT_EQ(boxes.texts(), QStringList{u"Error:SL008"_qs});
    }
    list.clear();
    // A missing subfolder of an existing folder gives success and an empty list, but a path on an
    // unmounted location fails.
    EXPECT_TRUE(ListFolderFiles(dir + u"none/*.*", list, false, {}, false));
    EXPECT_FALSE(ListFolderFiles(u"/mnt/velv-nothing-mounted-here/*.*"_qs, list, false, {}, false));
    EXPECT_TRUE(list.isEmpty());
}

} // namespace
} // namespace velv
