// Incremental copy and mirror on real trees.

#include "JobRun.h"
#include "TreeTools.h"
#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace velv::test {
namespace {

bool Exists(const QString& path)
{
    return QFileInfo::exists(path);
}

// One target tree and one out-of-date destination, run once as incremental copy and once
// as mirror: what each leaves in the destination.
struct MirrorCase
{
    const char* path;        // relative to the destination
    const char* incremental; // expected content, nullptr = absent
    const char* mirror;
};

const MirrorCase kMirrorCases[] = {
    {"same.txt", "destin", "destin"},            // equal times and sizes never copy
    {"older.txt", "target", "target"},           // out of date: copied
    {"newer.txt", "dest", "target"},             // newer destination: only the mirror replaces it
    {"resized.txt", "dest cut short", "target"}, // same time, other size: the same
    {"new.txt", "target", "target"},             // missing: copied
    {"orphan.txt", "dest", nullptr},             // no source: the mirror deletes it
    {"orphan.log", "dest", "dest"},              // outside the extension rule: kept
    {"gone/deep/z.txt", "dest", nullptr},        // folder without source: removed whole
    {"gone/", "", nullptr},
    {"sub/y.txt", "target", "target"},
    {"sub/orphan2.txt", "dest", nullptr},
    {"～tilde/x.txt", "target", "target"}, // a "～" folder is copied by this kind
    {"BackUpData.dat", nullptr, nullptr},  // the record of the revision copy stays home
};

void MakeMirrorFixture(const QString& t, const QString& m)
{
    const QDateTime base = QDateTime::currentDateTime().addDays(-3);
    WriteFile(t + u"same.txt", "target", base);
    WriteFile(m + u"same.txt", "destin", base);
    WriteFile(t + u"older.txt", "target", base.addSecs(60));
    WriteFile(m + u"older.txt", "dest", base);
    WriteFile(t + u"newer.txt", "target", base);
    WriteFile(m + u"newer.txt", "dest", base.addSecs(60));
    WriteFile(t + u"resized.txt", "target", base);
    WriteFile(m + u"resized.txt", "dest cut short", base);
    WriteFile(t + u"new.txt", "target", base);
    WriteFile(m + u"orphan.txt", "dest", base);
    WriteFile(m + u"orphan.log", "dest", base);
    WriteFile(m + u"gone/deep/z.txt", "dest", base);
    WriteFile(t + u"sub/y.txt", "target", base);
    WriteFile(m + u"sub/orphan2.txt", "dest", base);
    WriteFile(t + u"～tilde/x.txt", "target", base);
}

class MirrorKinds : public ::testing::TestWithParam<bool>
{
};

TEST_P(MirrorKinds, DestinationAfterOneRun)
{
    const bool mirror = GetParam();
    const QString t = MakeTempDir(QStringLiteral("target")),
                  m = MakeTempDir(QStringLiteral("mirror"));
    MakeMirrorFixture(t, m);
    TDataRec rec = MirrorRecord(t, m, mirror);
    rec.CopyExt = QStringLiteral(".txt");
    SetRecords({rec});

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

    for (const MirrorCase& c : kMirrorCases) {
        const QString path = m + QString::fromUtf8(c.path);
        const char* expected = mirror ? c.mirror : c.incremental;
        SCOPED_TRACE(c.path);
        if (!expected) {
            EXPECT_FALSE(Exists(path)) << out.dump().toStdString();
        } else {
            ASSERT_TRUE(Exists(path)) << out.dump().toStdString();
            if (*expected) {
                EXPECT_EQ(ReadFile(path), QByteArray(expected));
            }
        }
    }
    const QString label = mirror ? QStringLiteral("ﾐﾗｰ") : QStringLiteral("増分");
    EXPECT_TRUE(out.has(QStringLiteral("   [%1ｺﾋﾟｰ] older.txt -> %2 <OK>").arg(label, m)))
        << out.dump().toStdString();
    EXPECT_EQ(out.copied, mirror ? 6 : 4);
    EXPECT_EQ(out.errors, 0);
    EXPECT_EQ(out.deletedFiles, mirror ? 3 : 0);   // orphan.txt, sub/orphan2.txt, gone/deep/z.txt
    EXPECT_EQ(out.deletedFolders, mirror ? 1 : 0); // gone/ as one folder deletion
    EXPECT_EQ(out.progressSteps, 4);
    EXPECT_FALSE(GetDataRec(0).LastBackUp.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(IncrementalAndMirror, MirrorKinds, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Mirror" : "Incremental"; });

QString TrashFiles()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Trash/files/";
}

TEST(MirrorDeletion, GoesToTrashOnlyWithRecycleChk)
{
    for (const bool recycle : {true, false}) {
        SCOPED_TRACE(recycle);
        QDir(TrashFiles()).removeRecursively();
        const QString t = MakeTempDir(QStringLiteral("t")), m = MakeTempDir(QStringLiteral("m"));
        WriteFile(t + u"kept.txt", "k"); // a target without files would be asked about first
        WriteFile(m + u"orphan.txt", "old");
        WriteFile(m + u"gone/z.txt", "old");
        SetRecords({MirrorRecord(t, m, true)});

        const JobOutcome out = RunJob({.state = TbackUpState::stBackUP, .recycle = recycle});

        EXPECT_FALSE(Exists(m + u"orphan.txt"));
        EXPECT_FALSE(Exists(m + u"gone"));
        EXPECT_EQ(Exists(TrashFiles() + u"orphan.txt"), recycle);
        EXPECT_EQ(Exists(TrashFiles() + u"gone/z.txt"), recycle);
        EXPECT_EQ(out.errors, 0) << out.dump().toStdString();
    }
}

// The temporary folders keep fine times: there a destination time that happens to be a
// whole second is no sign of a coarse drive, and an edit made within 2 seconds of the copy
// is copied.
TEST(MirrorWalk, FineDestinationGetsNoTwoSecondAllowance)
{
    const QString t = MakeTempDir(QStringLiteral("t")), m = MakeTempDir(QStringLiteral("m"));
    struct Case
    {
        const char* name;
        int srcAgo;
        long srcNs;
        bool copied;
    };
    // Each destination copy is "same", 101 seconds old to the whole second.
    const Case cases[] = {
        {"unchanged.txt", 101, 0, false},
        {"edit03.txt", 101, 300000000, true}, // edited 0.3 s after the copy, same size
        {"edit12.txt", 100, 200000000, true}, // 1.2 s after
        {"older.txt", 104, 0, true},          // the mirror copies an older source too
    };
    for (const Case& c : cases) {
        WriteFile(t + QString::fromUtf8(c.name), "same");
        SetMtime(t + QString::fromUtf8(c.name), c.srcAgo, c.srcNs);
        WriteFile(m + QString::fromUtf8(c.name), "same");
        SetMtime(m + QString::fromUtf8(c.name), 101, 0);
    }
    SetRecords({MirrorRecord(t, m, true)});

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

    for (const Case& c : cases)
        EXPECT_EQ(out.countContaining(QStringLiteral("] ") + QString::fromUtf8(c.name) + u" ->"),
                  c.copied ? 1 : 0)
            << c.name << "\n"
            << out.dump().toStdString();
}

// A FAT drive keeps times to 2 seconds: its copies must not look out of date on every run,
// while an edit 2 seconds later or a change of size still copies.
TEST(MirrorWalk, FatDestinationKeepsTheTwoSecondAllowance)
{
    const QString t = MakeTempDir(QStringLiteral("t")), root = MakeTempDir(QStringLiteral("d"));
    ScopedFatImage fat(root + u"fat/");
    if (!fat.mounted()) GTEST_SKIP() << fat.error();
    const QString m = root + u"fat/m/";
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        WriteFile(t + QString::fromUtf8(name), "same");
        SetMtime(t + QString::fromUtf8(name), 100, 700000000);
    }
    SetRecords({MirrorRecord(t, m, true)});
    ASSERT_EQ(RunJob({.state = TbackUpState::stBackUP}).copied, 3);

    const JobOutcome again = RunJob({.state = TbackUpState::stBackUP});
    EXPECT_EQ(again.copied, 0) << again.dump().toStdString();

    SetMtime(t + u"b.txt", 97, 700000000);
    WriteFile(t + u"c.txt", "longer");
    SetMtime(t + u"c.txt", 100, 700000000);
    const JobOutcome changed = RunJob({.state = TbackUpState::stBackUP});
    EXPECT_EQ(changed.copied, 2) << changed.dump().toStdString();
    EXPECT_EQ(ReadFile(m + u"c.txt"), "longer");
}

// A deletion pass that finds no file to delete may still have work: an empty folder whose
// source is gone, or a folder it leaves out and says so. Each case alone, so that neither
// makes the pass run for the other.
TEST(MirrorDeletion, WorkWithoutDoomedFiles)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString& m)> setUp;
        std::function<void(const QString& m, const JobOutcome& out)> check;
    };
    const Case cases[] = {
        {"empty folder without source",
         [](const QString& m) { ASSERT_TRUE(QDir().mkpath(m + u"gone/empty")); },
         [](const QString& m, const JobOutcome& out) {
             EXPECT_FALSE(Exists(m + u"gone"));
             EXPECT_EQ(out.deletedFolders, 1);
         }},
        {"hidden folder left out", [](const QString& m) { WriteFile(m + u".hidden/x.txt", "x"); },
         [](const QString& m, const JobOutcome& out) {
             EXPECT_TRUE(out.has(u"   ** 対象から除外 ** " + m + u".hidden/"));
             EXPECT_TRUE(Exists(m + u".hidden/x.txt"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString t = MakeTempDir(QStringLiteral("t")), m = MakeTempDir(QStringLiteral("m"));
        const QDateTime when = QDateTime::currentDateTime().addDays(-1);
        WriteFile(t + u"a.txt", "a", when);
        WriteFile(m + u"a.txt", "a", when);
        c.setUp(m);
        SetRecords({MirrorRecord(t, m, true)});

        const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

        c.check(m, out);
        EXPECT_EQ(out.deletedFiles, 0) << out.dump().toStdString();
        EXPECT_EQ(out.copied, 0);
        EXPECT_EQ(out.errors, 0);
    }
}

TEST(MirrorWalk, MirrorInsideItsTargetIsNotNested)
{
    const QString t = MakeTempDir(QStringLiteral("t"));
    const QString m = t + u"mirror/";
    WriteFile(t + u"a.txt", "a");
    WriteFile(t + u"sub/b.txt", "b");
    SetRecords({MirrorRecord(t, m, true)});

    for (int run = 0; run < 2; ++run) {
        const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});
        EXPECT_TRUE(out.has(u"   ** 対象から除外 ** " + m)) << out.dump().toStdString();
        EXPECT_EQ(out.errors, 0);
    }
    EXPECT_TRUE(Exists(m + u"a.txt"));
    EXPECT_TRUE(Exists(m + u"sub/b.txt"));
    EXPECT_FALSE(Exists(m + u"mirror"));
}

TEST(MirrorWalk, TargetInsideItsMirrorIsNeverDeleted)
{
    const QString m = MakeTempDir(QStringLiteral("m"));
    const QString t = m + u"work/";
    WriteFile(t + u"a.txt", "a");
    WriteFile(m + u"orphan.txt", "x");
    SetRecords({MirrorRecord(t, m, true)});

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

    EXPECT_TRUE(Exists(t + u"a.txt")) << out.dump().toStdString();
    EXPECT_TRUE(Exists(m + u"a.txt"));
    EXPECT_FALSE(Exists(m + u"orphan.txt"));
}

TEST(MirrorWalk, CopiedFilesJoinTheFileListOnlyWithAddcopyUpdateF)
{
    for (const bool add : {true, false}) {
        const QString t = MakeTempDir(QStringLiteral("t")), m = MakeTempDir(QStringLiteral("m"));
        WriteFile(t + u"sub/b.txt", "b");
        TDataRec rec = MirrorRecord(t, m, false);
        rec.AddcopyUpdateF = add;
        SetRecords({rec});
        const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});
        EXPECT_EQ(out.added, add ? QStringList{QStringLiteral("0:sub/b.txt")} : QStringList{});
    }
}

// rsync is the reference for what a mirror of a plain tree must look like.
TEST(MirrorWalk, EqualsRsyncOfAGeneratedTree)
{
    if (QStandardPaths::findExecutable(QStringLiteral("rsync")).isEmpty())
        GTEST_SKIP() << "rsync is not installed";
    const QString t = MakeTempDir(QStringLiteral("t"));
    const QString m = MakeTempDir(QStringLiteral("m")), r = MakeTempDir(QStringLiteral("r"));
    GenerateTree(t, 7, 120);
    const auto rsync = [&] {
        return QProcess::execute(QStringLiteral("rsync"),
                                 {QStringLiteral("-a"), QStringLiteral("--delete"), t, r});
    };
    ASSERT_EQ(rsync(), 0);
    SetRecords({MirrorRecord(t, m, true)});
    RunJob({.state = TbackUpState::stBackUP});
    ASSERT_EQ(DescribeTree(ListTree(m)), DescribeTree(ListTree(r)));

    ChangeTree(t, 11);
    ASSERT_EQ(rsync(), 0);
    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});
    EXPECT_EQ(out.errors, 0) << out.dump().toStdString();
    EXPECT_EQ(DescribeTree(ListTree(m)), DescribeTree(ListTree(r)));
}

} // namespace
} // namespace velv::test
