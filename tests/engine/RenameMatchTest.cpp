// Which entries gone from a mirror folder are the same ones under a new name in its source:
// a clear match pairs them, anything less leaves them to be deleted and copied.

#include "engine/RenameMatch.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velv {
namespace {

constexpr qint64 kSecond = 1000000000;
constexpr qint64 kT = qint64(1700000000) * kSecond;

FolderEntry File(qint64 size, qint64 mtimeNs = kT)
{
    FolderEntry e;
    e.size = size;
    e.mtimeNs = mtimeNs;
    e.isFile = true;
    return e;
}

// A folder of `count` small files "f0" … (1 KiB, one second apart).
RenameSide Folder(const QString& name, int count)
{
    RenameSide side{name, true, {}};
    for (int k = 0; k < count; ++k)
        side.files.insert(u"sub/f"_s + QString::number(k), File(1024, kT + k * kSecond));
    return side;
}

RenameSide Single(const QString& name, qint64 size, qint64 mtimeNs = kT)
{
    return {name, false, {{QString(), File(size, mtimeNs)}}};
}

RenameSide Edited(RenameSide side, int files)
{
    for (int k = 0; k < files; ++k)
        side.files[u"sub/f"_s + QString::number(k)].size += 1;
    return side;
}

struct MatchCase
{
    const char* name;
    QList<RenameSide> gone, added;
    QList<RenamePair> pairs;
    TimeGrain grain = TimeGrain::Exact;
};

class MatchRenamesTest : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(MatchRenamesTest, PairsOnlyClearMatches)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(MatchRenames(c.gone, c.added, c.grain), c.pairs);
}

constexpr qint64 kMiB = qint64(1) << 20;

RenameSide WithFile(RenameSide side, const QString& path, FolderEntry e)
{
    side.files.insert(path, e);
    return side;
}

const MatchCase kCases[] = {
    {"SameFolder", {Folder(u"a"_s, 6)}, {Folder(u"b"_s, 6)}, {{u"a"_s, u"b"_s}}},
    // Edits, additions and deletions inside are put right by the passes after the move.
    {"MostFilesSame",
     {Folder(u"a"_s, 10)},
     {WithFile(Edited(Folder(u"b"_s, 9), 2), u"new"_s, File(5))},
     {{u"a"_s, u"b"_s}}},
    {"HalfChangedIsNoMatch", {Folder(u"a"_s, 8)}, {Edited(Folder(u"b"_s, 8), 4)}, {}},
    {"HalfGoneIsNoMatch", {Folder(u"a"_s, 8)}, {Folder(u"b"_s, 4)}, {}},
    {"TooFewSmallFiles", {Folder(u"a"_s, 3)}, {Folder(u"b"_s, 3)}, {}},
    {"FewLargeFilesAreWorthIt",
     {WithFile(Folder(u"a"_s, 1), u"big"_s, File(kMiB))},
     {WithFile(Folder(u"b"_s, 1), u"big"_s, File(kMiB))},
     {{u"a"_s, u"b"_s}}},
    {"OtherPathsInside",
     {Folder(u"a"_s, 6)},
     {[] {
         RenameSide s = Folder(u"b"_s, 0);
         for (auto [k, v] : Folder(u"x"_s, 6).files.asKeyValueRange())
             s.files.insert(u"other/"_s + k, v);
         return s;
     }()},
     {}},
    // Two places the folder could have gone: which one is a guess, so neither.
    {"TwoSameNewFolders", {Folder(u"a"_s, 6)}, {Folder(u"b"_s, 6), Folder(u"c"_s, 6)}, {}},
    {"TwoSameOldFolders", {Folder(u"a"_s, 6), Folder(u"b"_s, 6)}, {Folder(u"c"_s, 6)}, {}},
    // One ambiguous pair does not hide a clear one beside it.
    {"ClearPairBesideAmbiguousOnes",
     {Folder(u"a"_s, 6), Single(u"x.step"_s, 2 * kMiB)},
     {Folder(u"b"_s, 6), Folder(u"c"_s, 6), Single(u"y.step"_s, 2 * kMiB)},
     {{u"x.step"_s, u"y.step"_s}}},
    {"LargeFile",
     {Single(u"x.step"_s, kMiB)},
     {Single(u"y.step"_s, kMiB)},
     {{u"x.step"_s, u"y.step"_s}}},
    {"SmallFile", {Single(u"x.step"_s, kMiB - 1)}, {Single(u"y.step"_s, kMiB - 1)}, {}},
    {"LargeFileOtherSize", {Single(u"x.step"_s, kMiB)}, {Single(u"y.step"_s, kMiB + 1)}, {}},
    {"LargeFileOtherTime", {Single(u"x.step"_s, kMiB)}, {Single(u"y.step"_s, kMiB, kT + 1)}, {}},
    {"LargeFileTimeOnAFatDrive",
     {Single(u"x.step"_s, kMiB, kT)},
     {Single(u"y.step"_s, kMiB, kT + kSecond / 2)},
     {{u"x.step"_s, u"y.step"_s}},
     TimeGrain::TwoSeconds},
    {"FolderIsNoFile",
     {Single(u"x"_s, kMiB)},
     {WithFile(Folder(u"y"_s, 0), QString(), File(kMiB))},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MatchRenamesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace velv
