// What a copy finds in its destination and must not trust: links below the folder the user
// chose (never entered, never kept as "the copy"), and the temporary files of a killed copy
// (ours to remove; a source's files of that name are the user's and are copied).

#include "EngineTrees.h"
#include "JobRun.h"
#include "RecordingHost.h"
#include "common/TestSupport.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

// No process has this id (ids end far below it): the temporary file of a killed copy.
const QString kDeadTemp = u".~velv-2147483646-9c.tmp"_s;

QStringList Sorted(QStringList names)
{
    names.sort();
    return names;
}

bool IsLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

struct FolderLinkCase
{
    const char* name;
    bool sync;
    bool linkInFirst; // sync: the link stands in folder 1 (the copy 2 -> 1 meets it)
};

void PrintTo(const FolderLinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class FolderLinkInDestination : public ::testing::TestWithParam<FolderLinkCase>
{
};

// The source has a real folder "sub"; the destination has a link "sub" to a folder outside
// holding an older "shared.txt". Nothing may be written through the link.
TEST_P(FolderLinkInDestination, IsReportedAndNothingIsWrittenOutside)
{
    const FolderLinkCase& c = GetParam();
    const QString a = MakeTempDir(u"a"_s), b = MakeTempDir(u"b"_s);
    const QString outside = MakeTempDir(u"outside"_s);
    const QString src = c.linkInFirst ? b : a, dst = c.linkInFirst ? a : b;
    WriteFile(outside + u"shared.txt", "outside", DaysAgo(3));
    WriteFile(src + u"sub/shared.txt", "source", DaysAgo(1));
    WriteFile(src + u"sub/new.txt", "source", DaysAgo(1));
    ASSERT_TRUE(QFile::link(outside.chopped(1), dst + u"sub"));
    TDataRec rec = c.sync ? SyncRecord(a, b) : MirrorRecord(a, b, false);
    rec.SubFoldercopyop1 = true;
    SetRecords({rec});

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

    EXPECT_EQ(EntryNames(outside), QStringList({u"shared.txt"_s})) << out.dump().toStdString();
    EXPECT_EQ(ReadFile(outside + u"shared.txt"), "outside");
    EXPECT_TRUE(IsLink(dst + u"sub"));
    EXPECT_TRUE(out.logged.contains(u"Error:" + dst + u"sub/ ﾌｫﾙﾀﾞが作成できません(006)"));
    EXPECT_GE(out.errors, 1);
}

INSTANTIATE_TEST_SUITE_P(Copies, FolderLinkInDestination,
                         ::testing::Values(FolderLinkCase{"incremental", false, false},
                                           FolderLinkCase{"sync_1_to_2", true, false},
                                           FolderLinkCase{"sync_2_to_1", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A link at a file's name in the mirror is no copy, however new it looks: the copy
// replaces the link and leaves the file it pointed at alone. The mirror folder the user
// chose is itself a link, and is followed.
TEST(FileLinkInDestination, IsReplacedByTheCopy)
{
    for (const bool mirrorDel : {false, true}) {
        const QString t = MakeTempDir(u"t"_s), real = MakeTempDir(u"real"_s);
        const QString outside = MakeTempDir(u"outside"_s), m = t.chopped(1) + u"-m/";
        ASSERT_TRUE(QFile::link(real.chopped(1), m.chopped(1)));
        WriteFile(t + u"a.txt", "source", DaysAgo(2));
        WriteFile(outside + u"a.txt", "outside", DaysAgo(2));
        ASSERT_TRUE(QFile::link(outside + u"a.txt", real + u"a.txt")); // the link is new
        SetRecords({MirrorRecord(t, m, mirrorDel)});

        const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

        EXPECT_FALSE(IsLink(real + u"a.txt")) << out.dump().toStdString();
        EXPECT_EQ(ReadFile(real + u"a.txt"), "source");
        EXPECT_EQ(ReadFile(outside + u"a.txt"), "outside");
        EXPECT_EQ(out.copied, 1);
        EXPECT_EQ(out.errors, 0);
        QFile::remove(m.chopped(1));
    }
}

// Leftovers of a killed copy in the mirror go, whether the mirror deletes or not; a file of
// the target with such a name is the user's: copied, kept, and not copied again.
TEST(Leftovers, GoFromTheDestinationWhileTheSourcesTempNamesAreCopied)
{
    for (const bool mirrorDel : {false, true}) {
        const QString t = MakeTempDir(u"t"_s), m = MakeTempDir(u"m"_s);
        const QString users = u".~velv-1a2b.tmp"_s;
        const QString running =
            u".~velv-"_s + QString::number(QCoreApplication::applicationPid()) + u"-7.tmp";
        WriteFile(t + users, "user's", DaysAgo(1));
        WriteFile(t + u"sub/a.txt", "a", DaysAgo(1));
        WriteFile(m + kDeadTemp, "partial");
        WriteFile(m + u".~velv-5e1f00.tmp", "partial, older version");
        WriteFile(m + u"sub/" + kDeadTemp, "partial");
        WriteFile(m + running, "being written"); // by a copy still running
        SetRecords({MirrorRecord(t, m, mirrorDel)});

        const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

        EXPECT_EQ(Sorted(EntryNames(m)), Sorted({running, users, u"sub"_s}))
            << out.dump().toStdString();
        EXPECT_EQ(EntryNames(m + u"sub"), QStringList({u"a.txt"_s}));
        EXPECT_EQ(ReadFile(m + users), "user's");
        EXPECT_EQ(out.copied, 2);
        EXPECT_EQ(out.deletedFiles + out.errors, 0);
        EXPECT_EQ(RunJob({.state = TbackUpState::stBackUP}).copied, 0);
    }
}

// Both folders of a sync copy are destinations: a leftover in either goes, and no temporary
// file is copied to the other side, not even one that a running copy still writes.
TEST(Leftovers, GoFromBothSyncFolders)
{
    const QString p1 = MakeTempDir(u"p1"_s), p2 = MakeTempDir(u"p2"_s);
    const QString running =
        u".~velv-"_s + QString::number(QCoreApplication::applicationPid()) + u"-7.tmp";
    WriteFile(p1 + kDeadTemp, "partial");
    WriteFile(p1 + running, "being written");
    WriteFile(p2 + u".~velv-2147483645-0.tmp", "partial");
    WriteFile(p1 + u"a.txt", "a", DaysAgo(1));
    SetRecords({SyncRecord(p1, p2)});

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

    EXPECT_EQ(Sorted(EntryNames(p1)), Sorted({running, u"a.txt"_s})) << out.dump().toStdString();
    EXPECT_EQ(EntryNames(p2), QStringList({u"a.txt"_s}));
    EXPECT_EQ(out.copied, 1);
    EXPECT_EQ(out.errors, 0);
}

// Two computers on one target folder: the other's record or marker being written there
// (under a process id that may or may not run here) is neither recorded, nor put into a
// revision folder, nor mirrored; one that has not changed for an hour is a leftover and goes.
TEST(Leftovers, StateFileTempNamesAreNeverTakenWhoeverWritesThem)
{
    const QString t = MakeTempDir(u"t"_s), revs = MakeTempDir(u"revs"_s);
    const QString m = MakeTempDir(u"m"_s);
    const QString dead = u".~velv-2147483646-9c-BackUpData.dat.tmp"_s;
    const QString running = u".~velv-"_s + QString::number(QCoreApplication::applicationPid()) +
                            u"-7-SynchroData.dat.tmp";
    const QString stale = u".~velv-1-5e-BackUpData.dat.tmp"_s; // pid 1 runs here by chance
    WriteFile(t + u"a.txt", "a", DaysAgo(1));
    WriteFile(t + dead, "record");
    WriteFile(t + running, "3");
    WriteFile(t + stale, "record", QDateTime::currentDateTime().addSecs(-7200));
    TDataRec rec = RevisionRecord(t, revs);
    rec.MirroringF = true;
    rec.MirrorPath = m;
    SetRecords({rec});

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

    EXPECT_EQ(EntryNames(revs + TodaysRevisionName()), QStringList({u"a.txt"_s}))
        << out.dump().toStdString();
    EXPECT_EQ(EntryNames(m), QStringList({u"a.txt"_s}));
    QStringList record;
    ASSERT_EQ(ReadTextLines(t + u"BackUpData.dat", record), ReadResult::Ok);
    EXPECT_EQ(record.size(), 2);
    EXPECT_EQ(record.value(0), u"a.txt"_s);
    EXPECT_EQ(Sorted(EntryNames(t)), Sorted({dead, running, u"BackUpData.dat"_s, u"a.txt"_s}));
    EXPECT_EQ(out.errors, 0);
}

} // namespace
} // namespace velv::test
