// A folder or large file renamed in the target is moved in the mirror, not deleted and
// copied again; where the match is not clear, the mirror deletes and copies as before.
// Either way the mirror ends equal to its target.

#include "EngineTrees.h"
#include "JobRun.h"
#include "TreeTools.h"
#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

constexpr int kProjectFiles = 6;

// A project folder: files at two depths, each of its own size and time.
void MakeProject(const QString& folder, const QString& tag = u"p"_s)
{
    for (int k = 0; k < kProjectFiles; ++k) {
        const QString path = folder + (k % 2 ? u"parts/"_s : QString()) + tag + QString::number(k);
        WriteFile(path + u".dwg"_s, QByteArray(100 + k, char('a' + k)), BaseTime().addSecs(k));
    }
}

void Rename(const QString& from, const QString& to)
{
    ASSERT_TRUE(QDir().rename(from, to)) << from.toStdString();
}

quint64 Inode(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

struct RenameCase
{
    const char* name;
    void (*make)(const QString& t);
    void (*change)(const QString& t, const QString& m);
    const char* from = nullptr; // the move expected, relative to the mirror
    const char* to = nullptr;
    int copied = 0, deletedFiles = 0, deletedFolders = 0;
    bool treeEqual = true;
};

const RenameCase kCases[] = {
    {"FolderRenamed", [](const QString& t) { MakeProject(t + u"A/"); },
     [](const QString& t, const QString&) { Rename(t + u"A", t + u"B"); }, "A/", "B/"},
    {"FolderRenamedWithChangesInside", [](const QString& t) { MakeProject(t + u"A/"); },
     [](const QString& t, const QString&) {
         Rename(t + u"A", t + u"B");
         WriteFile(t + u"B/p0.dwg", "edited", BaseTime().addDays(1));
         WriteFile(t + u"B/parts/new.dwg", "new", BaseTime());
         QFile::remove(t + u"B/p2.dwg");
     },
     "A/", "B/", 2, 1, 0},
    {"CaseOnly", [](const QString& t) { MakeProject(t + u"Proj/"); },
     [](const QString& t, const QString&) { Rename(t + u"Proj", t + u"proj"); }, "Proj/", "proj/"},
    {"LargeFileRenamed",
     [](const QString& t) { WriteFile(t + u"x.step", QByteArray(1 << 20, 's'), BaseTime()); },
     [](const QString& t, const QString&) { Rename(t + u"x.step", t + u"y.step"); }, "x.step",
     "y.step"},
    {"SmallFileIsCopied",
     [](const QString& t) { WriteFile(t + u"x.step", QByteArray(1000, 's'), BaseTime()); },
     [](const QString& t, const QString&) { Rename(t + u"x.step", t + u"y.step"); }, nullptr,
     nullptr, 1, 1, 0},
    // B's copy stands at the new name: A's copy goes, B's is brought up to date.
    {"RenamedOntoANameThatExisted",
     [](const QString& t) {
         MakeProject(t + u"A/");
         MakeProject(t + u"B/", u"q"_s);
     },
     [](const QString& t, const QString&) {
         QDir(t + u"B").removeRecursively();
         Rename(t + u"A", t + u"B");
     },
     nullptr, nullptr, kProjectFiles, 2 * kProjectFiles, 1},
    {"TwoNewFoldersWithTheSameContent", [](const QString& t) { MakeProject(t + u"A/"); },
     [](const QString& t, const QString&) {
         Rename(t + u"A", t + u"B");
         MakeProject(t + u"C/");
     },
     nullptr, nullptr, 2 * kProjectFiles, kProjectFiles, 1},
    {"MovedToAnotherFolder", [](const QString& t) { MakeProject(t + u"s1/A/"); },
     [](const QString& t, const QString&) {
         QDir().mkpath(t + u"s2");
         Rename(t + u"s1/A", t + u"s2/A");
     },
     nullptr, nullptr, kProjectFiles, kProjectFiles, 1},
    // The new name is a link to the folder: a walk never follows it, so nothing moves there.
    {"LinkInTheTarget", [](const QString& t) { MakeProject(t + u"A/"); },
     [](const QString& t, const QString&) {
         Rename(t + u"A", t + u"../outside");
         QFile::link(t + u"../outside", t + u"B");
     },
     nullptr, nullptr, 0, kProjectFiles, 1, false},
    // The mirror's A is a link to a folder elsewhere holding the same files: it goes as a
    // link, and its folder stays as it was.
    {"LinkInTheMirror", [](const QString& t) { MakeProject(t + u"A/"); },
     [](const QString& t, const QString& m) {
         Rename(m + u"A", m + u"../elsewhere");
         QFile::link(m + u"../elsewhere", m + u"A");
         Rename(t + u"A", t + u"B");
     },
     nullptr, nullptr, kProjectFiles, 1, 0},
    // The mirror keeps a hidden folder it never enters: moving A would carry it to B.
    {"CopyHoldingWhatTheMirrorKeeps", [](const QString& t) { MakeProject(t + u"A/"); },
     [](const QString& t, const QString& m) {
         WriteFile(m + u"A/.cache/c.bin", "c");
         Rename(t + u"A", t + u"B");
     },
     nullptr, nullptr, kProjectFiles, kProjectFiles + 1, 1},
};

class MirrorRenames : public ::testing::TestWithParam<RenameCase>
{
};

TEST_P(MirrorRenames, MirrorEndsEqualToItsTarget)
{
    const RenameCase& c = GetParam();
    const QString root = MakeTempDir(u"r"_s);
    const QString t = root + u"t/", m = root + u"m/";
    QDir().mkpath(t);
    QDir().mkpath(m);
    WriteFile(t + u"keep.dwg", "k", BaseTime()); // more files stay than go
    WriteFile(t + u"keep2.dwg", "k", BaseTime());
    c.make(t);
    SetRecords({MirrorRecord(t, m, true)});
    ASSERT_EQ(RunJob({}).errors, 0);
    const QString from = c.from ? m + QString::fromUtf8(c.from) : QString();
    const QString fromFile = from.endsWith(u'/') ? from + u"p4.dwg" : from;
    const quint64 inode = c.from ? Inode(fromFile) : 0;
    c.change(t, m);

    const JobOutcome out = RunJob({});

    const std::string dump = out.dump().toStdString();
    EXPECT_EQ(out.errors, 0) << dump;
    if (c.treeEqual) {
        EXPECT_EQ(DescribeTree(ListTree(m)), DescribeTree(ListTree(t)));
    }
    EXPECT_EQ(out.renamed, c.from ? 1 : 0) << dump;
    EXPECT_EQ(out.countContaining(u"名前変更しました"_s), c.from ? 1 : 0) << dump;
    if (c.from) {
        const QString to = QString::fromUtf8(c.to);
        const QString line = u"   "_s + from + u" を " + to + u" に名前変更しました";
        EXPECT_TRUE(out.logged.contains(line)) << dump;
        // The same file, moved: not one byte of it was copied again.
        EXPECT_EQ(Inode(m + to + fromFile.mid(from.size())), inode);
    }
    EXPECT_EQ(out.copied, c.copied) << dump;
    EXPECT_EQ(out.deletedFiles, c.deletedFiles) << dump;
    EXPECT_EQ(out.deletedFolders, c.deletedFolders) << dump;
    // What a link pointed at keeps every file.
    for (const QString& aside : QStringList{root + u"outside/", root + u"elsewhere/"}) {
        if (QFileInfo::exists(aside)) {
            EXPECT_EQ(ListTree(aside).size(), kProjectFiles + 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MirrorRenames, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A move deletes nothing: the folder's files are neither in the Trash nor gone for good.
TEST(MirrorRenames, MovedFolderSendsNothingToTheTrash)
{
    const QString trash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Trash/files/";
    QDir(trash).removeRecursively();
    const QString t = MakeTempDir(u"t"_s), m = MakeTempDir(u"m"_s);
    WriteFile(t + u"keep.dwg", "k", BaseTime());
    MakeProject(t + u"A/");
    SetRecords({MirrorRecord(t, m, true)});
    ASSERT_EQ(RunJob({.recycle = true}).errors, 0);
    Rename(t + u"A", t + u"B");

    const JobOutcome out = RunJob({.recycle = true});

    EXPECT_EQ(out.renamed, 1) << out.dump().toStdString();
    EXPECT_EQ(out.deletedFiles + out.deletedFolders, 0);
    EXPECT_TRUE(ListTree(trash).isEmpty()) << DescribeTree(ListTree(trash)).toStdString();
    EXPECT_EQ(DescribeTree(ListTree(m)), DescribeTree(ListTree(t)));
}

// A drive that folds case holds "Proj" and "proj" as one name. Whether the kernel lets the
// spelling change or the copy is made again, the mirror ends with the target's spelling and
// every file, and the next run finds nothing to do.
TEST(MirrorRenames, CaseOnlyRenameOnAFatDrive)
{
    const QString t = MakeTempDir(u"t"_s), root = MakeTempDir(u"d"_s);
    ScopedFatImage fat(root + u"fat/");
    if (!fat.mounted()) GTEST_SKIP() << fat.error();
    const QString m = root + u"fat/m/";
    WriteFile(t + u"keep.dwg", "k", BaseTime());
    MakeProject(t + u"Proj/");
    SetRecords({MirrorRecord(t, m, true)});
    ASSERT_EQ(RunJob({}).errors, 0);
    Rename(t + u"Proj", t + u"proj");

    const JobOutcome out = RunJob({});

    EXPECT_EQ(out.errors, 0) << out.dump().toStdString();
    EXPECT_EQ(EntryNames(m), QStringList({u"keep.dwg"_s, u"proj"_s}));
    for (const TreeEntry& e : ListTree(t + u"proj/")) {
        if (!e.name.endsWith(u'/')) {
            EXPECT_EQ(ReadFile(m + u"proj/" + e.name), ReadFile(t + u"proj/" + e.name));
        }
    }
    const JobOutcome again = RunJob({});
    EXPECT_EQ(again.renamed + again.copied + again.deletedFiles + again.deletedFolders, 0)
        << again.dump().toStdString();
}

} // namespace
} // namespace velv::test
