// A destination other users can write to: a folder the job listed is swapped for a link to a
// folder of the user's own while the job runs. Deletions go through the folders the job
// opened, never through the link: the folder it points at keeps every file.

#include "JobRun.h"
#include "common/TestSupport.h"
#include "engine/Restore.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace velv::test {
namespace {

using namespace Qt::StringLiterals;

// Puts a link to `victim` where the folder `folder` stands (the folder itself moves aside).
void SwapForLink(const QString& folder, const QString& victim)
{
    const QString path = WithoutTrailingSlash(folder);
    ASSERT_TRUE(QDir().rename(path, path + u".moved"));
    ASSERT_TRUE(QFile::link(WithoutTrailingSlash(victim), path));
}

QStringList Names(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// The mirror's deletion pass: one folder of orphans is swapped after the first deletion, and
// an orphan folder (no source at all) is swapped too.
TEST(PlantedLinks, TheMirrorsDeletionsNeverReachThroughALink)
{
    const QString t = MakeTempDir(u"t"_s), m = MakeTempDir(u"m"_s);
    const QString victim = MakeTempDir(u"victim"_s);
    QDir(WithoutTrailingSlash(m) + u".moved").removeRecursively();
    for (const QString& f : {u"a"_s, u"b"_s}) {
        WriteFile(t + f + u"/keep.txt", "k");
        WriteFile(m + f + u"/keep.txt", "k");
        WriteFile(m + f + u"/orphan.txt", "o");
    }
    WriteFile(m + u"gone/orphan.txt", "o");
    for (const QString& n : {u"keep.txt"_s, u"orphan.txt"_s})
        WriteFile(victim + n, "the user's own");
    SetRecords({MirrorRecord(t, m, true)});

    bool swapped = false;
    const JobOutcome out = RunJob({.onLine = [&](const QString& line) {
        if (swapped || !line.startsWith(u"   [削除] " + m)) return;
        swapped = true;
        // Every folder the pass has not reached yet.
        for (const QString& f : {u"a/"_s, u"b/"_s, u"gone/"_s})
            if (!line.startsWith(u"   [削除] " + m + f)) SwapForLink(m + f, victim);
    }});

    ASSERT_TRUE(swapped) << out.dump().toStdString();
    EXPECT_EQ(Names(victim), QStringList({u"keep.txt"_s, u"orphan.txt"_s}))
        << out.dump().toStdString();
    EXPECT_EQ(ReadFile(victim + u"orphan.txt"), "the user's own");
}

// Revision clean-up: an expired revision folder (planted by another user, say) is swapped for
// a link to the user's folder just as it is deleted; the link goes, the folder stays whole.
TEST(PlantedLinks, RevisionCleanUpRemovesALinkAsALink)
{
    const QString revs = MakeTempDir(u"revs"_s), victim = MakeTempDir(u"victim"_s);
    const QString expired = revs + u"BackUp 2000_01_01/"_s;
    QDir(WithoutTrailingSlash(expired) + u".moved").removeRecursively();
    WriteFile(expired + u"a.dwg", "old");
    WriteFile(revs + u"BackUp 2026_12_01/a.dwg", "new");
    WriteFile(victim + u"a.dwg", "the user's own");
    WriteFile(victim + u"sub/b.dwg", "the user's own");

    const JobOutcome out =
        RunJob({.state = TbackUpState::stFileMante,
                .clean = {.dTagetDir = revs, .dCurrentpath = revs, .dDelTime = 30},
                .onLine = [&](const QString& line) {
                    if (line == u"   [削除] " + expired) SwapForLink(expired, victim);
                }});

    EXPECT_EQ(Names(victim), QStringList({u"a.dwg"_s, u"sub"_s})) << out.dump().toStdString();
    EXPECT_TRUE(QFileInfo::exists(victim + u"sub/b.dwg"));
    EXPECT_FALSE(QFileInfo(WithoutTrailingSlash(expired)).isSymLink());
}

// A restore reads the saved copy and writes the target only through folders opened from
// their roots: a revision folder or a target folder swapped for a link to the user's private
// folder fails the restore, and the private folder is neither read nor changed.
TEST(PlantedLinks, ARestoreNeitherReadsNorWritesThroughALink)
{
    enum Swapped { SavedCopy, TargetFolder, SavedCopyRestoredElsewhere };
    for (const Swapped swapped : {SavedCopy, TargetFolder, SavedCopyRestoredElsewhere}) {
        const QString target = MakeTempDir(u"target"_s), revs = MakeTempDir(u"revs"_s);
        const QString victim = MakeTempDir(u"private"_s), elsewhere = MakeTempDir(u"picked"_s);
        const QString saved = revs + u"x/BackUp 2024_05_01/f.dwg"_s;
        WriteFile(saved, "saved");
        WriteFile(target + u"x/f.dwg", "current");
        WriteFile(victim + u"f.dwg", "the user's own");
        TDataRec rec;
        rec.TagetDir = target;
        rec.RevisionPath = revs;
        const QList<RestoreItem> plan = swapped == SavedCopyRestoredElsewhere
                                            ? RestorePlanInto({saved}, elsewhere, rec)
                                            : RestorePlan({saved}, rec);
        ASSERT_EQ(plan.size(), 1);
        const QString folder =
            swapped == TargetFolder ? target + u"x/"_s : revs + u"x/BackUp 2024_05_01/"_s;
        QDir(WithoutTrailingSlash(folder) + u".moved").removeRecursively();
        SwapForLink(folder, victim);

        const RestoreOutcome outcome = RestoreItems(plan);

        EXPECT_TRUE(outcome.restored.isEmpty()) << swapped;
        EXPECT_EQ(Names(victim), QStringList({u"f.dwg"_s})) << swapped;
        EXPECT_EQ(ReadFile(victim + u"f.dwg"), "the user's own") << swapped;
        EXPECT_TRUE(Names(elsewhere).isEmpty()) << swapped;
        if (swapped != TargetFolder) {
            EXPECT_EQ(ReadFile(target + u"x/f.dwg"), "current");
        }
    }
}

// Reads: a folder the walk is about to enter is swapped for a link to the user's private
// folder. Nothing of that folder may be read into any copy; the swapped folder is an error.
struct ReadCase
{
    const char* name;
    bool sync;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlantedLinkReads : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(PlantedLinkReads, NoCopyReadsThroughALink)
{
    const QString shared = MakeTempDir(u"shared"_s), local = MakeTempDir(u"local"_s);
    const QString victim = MakeTempDir(u"private"_s);
    const QString swapped = shared + u"plans/"_s;
    QDir(WithoutTrailingSlash(swapped) + u".moved").removeRecursively();
    WriteFile(shared + u"top.dwg", "shared");
    WriteFile(swapped + u"plan.dwg", "shared");
    WriteFile(victim + u"secret.dwg", "the user's own");
    WriteFile(victim + u"BackUpData.dat", "planted");
    if (GetParam().sync) {
        TDataRec rec = SyncRecord(local, shared);
        rec.SubFoldercopyop1 = true;
        SetRecords({rec});
    } else {
        TDataRec rec = MirrorRecord(shared, local, true);
        rec.RevisionPath = local + u"revs/"_s;
        rec.RevisionCopyF = true;
        SetRecords({rec});
    }

    bool done = false;
    const JobOutcome out =
        RunJob({.state = TbackUpState::stBackUP, .onLine = [&](const QString& line) {
                    if (done || line != u"   更新をﾁｪｯｸ... " + swapped) return;
                    done = true;
                    SwapForLink(swapped, victim);
                }});

    ASSERT_TRUE(done) << out.dump().toStdString();
    QDirIterator it(local, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        EXPECT_NE(ReadFile(path), "the user's own") << path.toStdString();
    }
    EXPECT_TRUE(out.has(u"Error:" + swapped + u" にアクセスできません"))
        << out.dump().toStdString();
    EXPECT_EQ(Names(victim), QStringList({u"BackUpData.dat"_s, u"secret.dwg"_s}));
    EXPECT_EQ(ReadFile(victim + u"BackUpData.dat"), "planted");
}

INSTANTIATE_TEST_SUITE_P(Walks, PlantedLinkReads,
                         ::testing::Values(ReadCase{"TargetWalk", false},
                                           ReadCase{"TwoWaySync", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace velv::test
