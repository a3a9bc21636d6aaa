// Each backup's run ends in one outcome, kept in the outcome file: succeeded, finished with
// errors, failed, stopped.

#include "EngineTrees.h"
#include "JobRun.h"
#include "RecordingHost.h"
#include "common/TestSupport.h"
#include "platform/StandardFolders.h"
#include "settings/BackUpOutcome.h"
#include "settings/FolderPlaces.h"

#include <QFile>
#include <gtest/gtest.h>

namespace velv::test {
namespace {

using namespace Qt::StringLiterals;

class BackUpOutcomeRun : public ::testing::Test
{
protected:
    void SetUp() override { SettingsDir = MakeTempDir(u"settings"_s); }
    void TearDown() override { SettingsDir.clear(); }
};

TEST_F(BackUpOutcomeRun, EachWayARunEndsIsKeptPerBackup)
{
    enum class Fault { None, FileVanishes, MirrorUnusable, Stop };
    struct Case
    {
        const char* name;
        Fault fault;
        RunOutcome outcome;
        int errors;
        const char16_t* firstError; // a part of it
    };
    const Case cases[] = {
        {"all copied", Fault::None, RunOutcome::Succeeded, 0, u""},
        {"one file of two failed", Fault::FileVanishes, RunOutcome::Errors, 1, u"(002)"},
        // The trial's case: the revision copy worked, the mirror's drive was gone.
        {"mirror unusable beside a working revision copy", Fault::MirrorUnusable,
         RunOutcome::Failed, 1, u"(009)"},
        {"stopped", Fault::Stop, RunOutcome::Stopped, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(BackUpOutcomePath());
        // Each case's folders are new ones under the same names: a backup set up afresh.
        QFile::remove(FolderPlacesPath());
        const QString t = MakeTempDir(u"t"_s), m = MakeTempDir(u"m"_s);
        const QString root = MakeTempDir(u"root"_s);
        WriteFile(t + u"a.txt", "a");
        WriteFile(t + u"b.txt", "b");
        WriteFile(root + u"file", "a plain file where the mirror folder should be");
        TDataRec rec = MirrorRecord(t, m, false);
        rec.BackUpName = u"図面"_s;
        if (c.fault == Fault::MirrorUnusable) {
            rec.RevisionCopyF = true;
            rec.RevisionPath = MakeTempDir(u"rev"_s);
            rec.MirrorPath = root + u"file/mirror/";
        }
        SetRecords({rec});

        const JobOutcome out =
            RunJob({.state = TbackUpState::stTask, .onLine = [&](const QString& line) {
                        if (c.fault == Fault::FileVanishes && line.contains(u"] b.txt"))
                            QFile::remove(t + u"b.txt");
                        if (c.fault == Fault::Stop && line == u"------------図面------------")
                            RequestStop();
                    }});

        const TBackUpOutcome kept = ReadBackUpOutcome(u"図面"_s);
        EXPECT_EQ(kept.Outcome, c.outcome) << out.dump().toStdString();
        EXPECT_EQ(kept.Errors, c.errors);
        EXPECT_TRUE(kept.FirstError.contains(QString::fromUtf16(c.firstError)))
            << kept.FirstError.toStdString();
        EXPECT_EQ(kept.LastSuccess.isValid(), c.outcome == RunOutcome::Succeeded);
        EXPECT_TRUE(kept.Scheduled);
        if (c.fault == Fault::MirrorUnusable) {
            EXPECT_TRUE(kept.FirstError.endsWith(rec.MirrorPath)) << "the line names the folder";
        }
    }
}

// Errors are counted per backup: a second backup that copied cleanly is not blamed for the
// first one's failure, in a job of several.
TEST_F(BackUpOutcomeRun, ErrorsAreCountedPerBackup)
{
    const QString root = MakeTempDir(u"root"_s);
    WriteFile(root + u"file", "x");
    const QString t0 = MakeTempDir(u"t0"_s), t1 = MakeTempDir(u"t1"_s);
    WriteFile(t0 + u"a.txt", "a");
    WriteFile(t1 + u"a.txt", "a");
    TDataRec broken = MirrorRecord(t0, root + u"file/m/", false);
    broken.BackUpName = u"broken"_s;
    TDataRec fine = MirrorRecord(t1, MakeTempDir(u"m1"_s), false);
    fine.BackUpName = u"fine"_s;
    SetRecords({broken, fine});

    const JobOutcome out = RunJob({.state = TbackUpState::stAllBackUP, .all = true});

    EXPECT_EQ(ReadBackUpOutcome(u"broken"_s).Outcome, RunOutcome::Failed)
        << out.dump().toStdString();
    EXPECT_EQ(ReadBackUpOutcome(u"fine"_s).Outcome, RunOutcome::Succeeded);
    EXPECT_EQ(ReadBackUpOutcome(u"fine"_s).Errors, 0);
    EXPECT_FALSE(ReadBackUpOutcome(u"fine"_s).Scheduled) << "a button's run is not a schedule's";
}

// The job only reports how its backups ended; the outcome file is its owner's to write once
// the job has ended, so a process killed half-way leaves the outcomes as they were.
TEST_F(BackUpOutcomeRun, TheWorkerLeavesTheOutcomeFileToTheJobsOwner)
{
    const QString t = MakeTempDir(u"t"_s);
    WriteFile(t + u"a.txt", "a");
    SetRecords({MirrorRecord(t, MakeTempDir(u"m"_s), false)});
    RecordingHost host;
    ASSERT_EQ(RunThreadJob(host, {.state = TbackUpState::stTask}).copied, 1);
    EXPECT_FALSE(QFile::exists(BackUpOutcomePath()));
}

} // namespace
} // namespace velv::test
