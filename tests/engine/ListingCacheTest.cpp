// Listings kept from one pass for the next: handed over only while current, and a run that
// uses them does and says exactly what a run listing every folder itself does.

#include "engine/ListingCache.h"

#include "JobRun.h"
#include "TreeTools.h"
#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

// Folders in these tests settle after 20 ms instead of the drives' 2 s.
constexpr int kSettleMs = 20;
constexpr int kNeverSettles = 1000000000;

void LetFoldersSettle()
{
    QThread::msleep(kSettleMs * 3);
}

QList<FolderEntry> Listed(const QString& folder)
{
    QList<FolderEntry> entries;
    ListFolder(folder, entries);
    return entries;
}

QStringList Names(const QList<FolderEntry>& entries)
{
    QStringList names;
    for (const FolderEntry& e : entries)
        names << e.name;
    return names;
}

TEST(ListingCache, HandsOverOnlyWhatIsCurrentSettledAndWithinItsScope)
{
    const QString d = MakeTempDir(QStringLiteral("lc"));
    WriteFile(d + u"a.txt", "a");
    WriteFile(d + u"b.txt", "b");
    LetFoldersSettle();
    ListingCache cache(kSettleMs);
    QList<FolderEntry> out;

    cache.Keep(d, StampFolder(d), Listed(d));
    EXPECT_FALSE(cache.Take(d, out)) << "kept with no scope open";
    {
        const ListingCache::Scope scope(cache);
        cache.Keep(d, StampFolder(d), Listed(d));
        ASSERT_TRUE(cache.Take(d, out));
        EXPECT_EQ(Names(out), Names(Listed(d)));
        EXPECT_FALSE(cache.Take(d, out)) << "handed over twice";

        cache.Keep(d, StampFolder(d), Listed(d));
        WriteFile(d + u"c.txt", "c");
        EXPECT_FALSE(cache.Take(d, out)) << "a file was added since";

        cache.Keep(d, StampFolder(d), Listed(d));
        EXPECT_FALSE(cache.Take(d, out)) << "changed a moment ago: not settled";

        LetFoldersSettle();
        cache.Keep(d, StampFolder(d), Listed(d));
        EXPECT_GT(cache.Bytes(), 0);
    }
    EXPECT_EQ(cache.Bytes(), 0);
    EXPECT_FALSE(cache.Take(d, out)) << "the scope's end forgets";

    ListingCache small(kSettleMs, 100);
    const ListingCache::Scope scope(small);
    small.Keep(d, StampFolder(d), Listed(d));
    EXPECT_FALSE(small.Take(d, out)) << "over the budget";
    EXPECT_EQ(small.Handed(), 0);
    EXPECT_EQ(cache.Handed(), 1);
}

qsizetype FolderCount(const QString& root)
{
    const QList<TreeEntry> tree = ListTree(root);
    return 1 + std::count_if(tree.begin(), tree.end(),
                             [](const TreeEntry& e) { return e.name.endsWith(u'/'); });
}

// On a drive whose folder times are fine, a folder settles after a few clock ticks.
TEST(ListingCache, DriveDecidesHowLongAFolderMustSettle)
{
    const QString d = MakeTempDir(QStringLiteral("lc-drive"));
    ScopedTmpfs tmpfs(d);
    if (!tmpfs.mounted()) GTEST_SKIP() << tmpfs.error();
    WriteFile(d + u"a.txt", "a");
    ListingCache cache;
    const ListingCache::Scope scope(cache);
    QList<FolderEntry> out;
    cache.Keep(d, StampFolder(d), Listed(d));
    EXPECT_FALSE(cache.Take(d, out));
    QThread::msleep(100);
    cache.Keep(d, StampFolder(d), Listed(d));
    EXPECT_TRUE(cache.Take(d, out));
}

void CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from + u'.', to}), 0);
}

// The lines of a run with its folders written as names, in sorted order: two trees made
// alike may list their entries in different orders.
QStringList Normalized(const JobOutcome& out, const QList<std::pair<QString, QString>>& roots)
{
    QStringList lines;
    for (QString line : out.lines) {
        for (const auto& [root, name] : roots)
            line.replace(root, name);
        lines << line;
    }
    lines.sort();
    return lines;
}

// Two copies of one situation: the first run keeps listings, the second lists every folder.
struct Twin
{
    QString a1, a2, b1, b2;
};

Twin MakeTwin(const QString& name)
{
    return {MakeTempDir(name + u"-a1"), MakeTempDir(name + u"-a2"), MakeTempDir(name + u"-b1"),
            MakeTempDir(name + u"-b2")};
}

void ExpectSameRuns(const Twin& t, const JobOutcome& kept, const JobOutcome& fresh)
{
    EXPECT_EQ(Normalized(kept, {{t.a1, u"<1>/"_s}, {t.a2, u"<2>/"_s}}),
              Normalized(fresh, {{t.b1, u"<1>/"_s}, {t.b2, u"<2>/"_s}}));
    EXPECT_EQ(kept.copied, fresh.copied);
    EXPECT_EQ(kept.deletedFiles, fresh.deletedFiles);
    EXPECT_EQ(kept.errors, fresh.errors);
    EXPECT_EQ(DescribeTree(ListTree(t.a1)), DescribeTree(ListTree(t.b1)));
    EXPECT_EQ(DescribeTree(ListTree(t.a2)), DescribeTree(ListTree(t.b2)));
    EXPECT_EQ(fresh.listingsTaken, 0);
}

TEST(KeptListings, MirrorRunsAsWithFreshListings)
{
    const Twin t = MakeTwin(QStringLiteral("klm"));
    GenerateTree(t.a1, 11, 120);
    SetRecords({MirrorRecord(t.a1, t.a2, true)});
    RunJob({.state = TbackUpState::stBackUP});
    ChangeTree(t.a1, 12);
    WriteFile(t.a2 + u"orphan/gone.txt", "o");
    CopyTree(t.a1, t.b1);
    CopyTree(t.a2, t.b2);
    LetFoldersSettle();

    const JobOutcome kept = RunJob({.state = TbackUpState::stBackUP, .listingSettleMs = kSettleMs});
    SetRecords({MirrorRecord(t.b1, t.b2, true)});
    const JobOutcome fresh =
        RunJob({.state = TbackUpState::stBackUP, .listingSettleMs = kNeverSettles});

    ExpectSameRuns(t, kept, fresh);
    EXPECT_GT(kept.deletedFiles, 0);
    // At least the listing of every source folder the deletion pass saw ("added/" and
    // "added/deeper/" are new).
    EXPECT_GE(kept.listingsTaken, FolderCount(t.a1) - 2);
}

TEST(KeptListings, TwoWaySyncRunsAsWithFreshListings)
{
    const Twin t = MakeTwin(QStringLiteral("kls"));
    GenerateTree(t.a1, 21, 120);
    TDataRec rec = SyncRecord(t.a1, t.a2);
    rec.SubFoldercopyop1 = true;
    SetRecords({rec});
    RunJob({.state = TbackUpState::stBackUP});
    // A change in one folder of the second side: the first direction leaves the other
    // folder pairs as they were.
    const TreeEntry changed = ListTree(t.a2).constLast();
    ASSERT_FALSE(changed.name.endsWith(u'/'));
    WriteFile(t.a2 + changed.name, "changed");
    WriteFile(t.a2 + u"added/new.txt", "new");
    CopyTree(t.a1, t.b1);
    CopyTree(t.a2, t.b2);
    LetFoldersSettle();

    const JobOutcome kept = RunJob({.state = TbackUpState::stBackUP, .listingSettleMs = kSettleMs});
    rec.SubcopyPath1_1 = t.b1;
    rec.SubcopyPath1_2 = t.b2;
    SetRecords({rec});
    const JobOutcome fresh =
        RunJob({.state = TbackUpState::stBackUP, .listingSettleMs = kNeverSettles});

    ExpectSameRuns(t, kept, fresh);
    EXPECT_GT(kept.copied, 0);
    EXPECT_GE(kept.listingsTaken, 2 * (FolderCount(t.a1) - 2))
        << "the second direction listed everything again";
}

// Between the first direction and the second, the user saves over a file of folder 1 in
// place and puts an older version back in place of a file of folder 2: neither folder
// changes, so both listings of the first direction are taken.
TEST(KeptListings, ChangesMadeBetweenTheTwoDirectionsAreRespected)
{
    const QString p1 = MakeTempDir(QStringLiteral("klc1")),
                  p2 = MakeTempDir(QStringLiteral("klc2"));
    const QDateTime t = QDateTime::currentDateTime().addDays(-2);
    for (const char* name : {"edited.txt", "restored.txt"}) {
        WriteFile(p1 + QString::fromLatin1(name), "1", t);
        WriteFile(p2 + QString::fromLatin1(name), "2", t.addSecs(60)); // newer: goes to 1
    }
    SetRecords({SyncRecord(p1, p2)});
    LetFoldersSettle();
    const auto writeInPlace = [](const QString& path, const QByteArray& content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
        f.write(content);
    };

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP,
                                   .onLine =
                                       [&](const QString& line) {
                                           if (line != u"   更新をﾁｪｯｸ... " + p2) return;
                                           writeInPlace(p1 + u"edited.txt", "users");
                                           writeInPlace(p2 + u"restored.txt", "older");
                                           SetMtime(p2 + u"restored.txt", 2 * 86400 + 600);
                                           QFile::remove(p2 + u"deleted.txt");
                                       },
                                   .listingSettleMs = kSettleMs});

    EXPECT_EQ(ReadFile(p1 + u"edited.txt"), "users") << out.dump().toStdString();
    EXPECT_EQ(ReadFile(p1 + u"restored.txt"), "1");
    EXPECT_EQ(out.errors, 0);
    EXPECT_EQ(out.copied, 0);
    EXPECT_EQ(out.listingsTaken, 2);
}

// The source folder goes while the deletion pass runs: the walk after it lists its parent
// again instead of copying from a listing of a folder that is no more.
TEST(KeptListings, SourceFolderRemovedDuringTheDeletionPassIsNotCopied)
{
    const QString t = MakeTempDir(QStringLiteral("klt")), m = MakeTempDir(QStringLiteral("klm2"));
    WriteFile(t + u"keep.txt", "k");
    WriteFile(t + u"sub/a.txt", "a");
    WriteFile(m + u"orphan.txt", "o");
    SetRecords({MirrorRecord(t, m, true)});
    LetFoldersSettle();

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP,
                                   .onLine =
                                       [&](const QString& line) {
                                           if (line == u"   [削除] " + m + u"orphan.txt")
                                               QDir(t + u"sub").removeRecursively();
                                       },
                                   .listingSettleMs = kSettleMs});

    EXPECT_EQ(out.errors, 0) << out.dump().toStdString();
    EXPECT_TRUE(QFileInfo::exists(m + u"keep.txt"));
    EXPECT_FALSE(QFileInfo::exists(m + u"sub"));
}

} // namespace
} // namespace velv::test
