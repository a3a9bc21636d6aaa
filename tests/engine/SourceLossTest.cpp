// The mirror's deletions against a source that goes away while they run: a share that dies
// leaves its bare mount folder under the same path, or no folder at all. Nothing more may go
// from the mirror once the source is not the folder the job checked.

#include "JobRun.h"
#include "common/TestSupport.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace velv::test {
namespace {

using namespace Qt::StringLiterals;

const QStringList kFolders = {u"f1"_s, u"f2"_s, u"f3"_s, u"f4"_s};

TEST(SourceLoss, ASourceThatGoesAwayMidPassStopsEveryDeletion)
{
    struct Case
    {
        const char* name;
        bool bareFolderLeft; // an empty folder stands where the source was
    };
    for (const Case c : {Case{"bare mount folder", true}, Case{"nothing at the path", false}}) {
        SCOPED_TRACE(c.name);
        const QString t = MakeTempDir(u"t"_s), m = MakeTempDir(u"m"_s);
        QDir(WithoutTrailingSlash(t) + u".gone").removeRecursively();
        for (const QString& f : kFolders) {
            WriteFile(t + f + u"/keep.txt", "k");
            WriteFile(m + f + u"/keep.txt", "k");
            WriteFile(m + f + u"/orphan.txt", "o");
        }
        SetRecords({MirrorRecord(t, m, true)});

        bool swapped = false;
        const JobOutcome out = RunJob({.onLine = [&](const QString& line) {
            if (swapped || !line.startsWith(u"   [削除] ")) return;
            swapped = true;
            const QString path = WithoutTrailingSlash(t);
            ASSERT_TRUE(QDir().rename(path, path + u".gone"));
            if (c.bareFolderLeft) {
                ASSERT_TRUE(QDir().mkpath(path));
            }
        }});

        ASSERT_TRUE(swapped) << out.dump().toStdString();
        EXPECT_EQ(out.deletedFiles, 1) << out.dump().toStdString(); // the one under way
        int kept = 0, orphans = 0;
        for (const QString& f : kFolders) {
            kept += QFileInfo::exists(m + f + u"/keep.txt");
            orphans += QFileInfo::exists(m + f + u"/orphan.txt");
        }
        EXPECT_EQ(kept, 4);
        EXPECT_EQ(orphans, 3);
        EXPECT_EQ(out.countContaining(u"削除を中止しました(024)"_s), 1);
        EXPECT_EQ(out.outcomes, QList<RunOutcome>{RunOutcome::Failed});
        EXPECT_TRUE(GetDataRec(0).LastBackUp.isEmpty());
    }
}

} // namespace
} // namespace velv::test
