// The run sequence: which copy kinds each job kind selects, the checks, the order of the
// steps, stop handling and the maintenance job.

#include "EngineTrees.h"
#include "JobRun.h"
#include "common/TestSupport.h"
#include "engine/JobKinds.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace velv::test {
namespace {

using Flag = bool TDataRec::*;

// One row per job kind: for each of the four outputs (revision, mirror, sync 1, sync 2) either a
// pointer to the record flag that output must follow, or nullptr, in which case the output is
// taken from `fixed`.
struct KindsRow
{
    // The job kind this row describes, passed as the second argument to JobKindsFor.
    TbackUpState state;
    // The linkage flag each output follows; nullptr = a constant (given in `fixed`).
    Flag rev, mir, s1, s2;
    // Read only for outputs whose pointer is nullptr; the manual revision row's {true, false,
    // false, false} means a revision copy alone, whatever the record says.
    TJobKinds fixed;
};

// The "All…" manual kinds each follow only the AllSycF flag of their own output, the scheduled
// kinds follow their own trigger's four flags, and the manual sync and maintenance kinds take
// every output from `fixed`.
const KindsRow kKinds[] = {
    {TbackUpState::stBackUP,
     &TDataRec::BackUpSycF_r,
     &TDataRec::BackUpSycF_m,
     &TDataRec::BackUpSycF_C1,
     &TDataRec::BackUpSycF_C2,
     {}},
    {TbackUpState::stOpen,
     &TDataRec::OpenSycF_r,
     &TDataRec::OpenSycF_m,
     &TDataRec::OpenSycF_C1,
     &TDataRec::OpenSycF_C2,
     {}},
    {TbackUpState::stClose,
     &TDataRec::CloseSycF_r,
     &TDataRec::CloseSycF_m,
     &TDataRec::CloseSycF_C1,
     &TDataRec::CloseSycF_C2,
     {}},
    {TbackUpState::stTask,
     &TDataRec::TaskSycF_r,
     &TDataRec::TaskSycF_m,
     &TDataRec::TaskSycF_C1,
     &TDataRec::TaskSycF_C2,
     {}},
    {TbackUpState::stManualRevCopy,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     {true, false, false, false}},
    {TbackUpState::stManualMirrCopy,
     nullptr,
     nullptr,
     nullptr,
     nullptr,
     {false, true, false, false}},
    {TbackUpState::stAllBackUP,
     &TDataRec::AllSycF_r,
     &TDataRec::AllSycF_m,
     &TDataRec::AllSycF_C1,
     &TDataRec::AllSycF_C2,
     {}},
    {TbackUpState::stAllManualRevCopy, &TDataRec::AllSycF_r, nullptr, nullptr, nullptr, {}},
    {TbackUpState::stAllManualMirrCopy, nullptr, &TDataRec::AllSycF_m, nullptr, nullptr, {}},
    {TbackUpState::stAllManualSyc1Copy, nullptr, nullptr, &TDataRec::AllSycF_C1, nullptr, {}},
    {TbackUpState::stAllManualSyc2Copy, nullptr, nullptr, nullptr, &TDataRec::AllSycF_C2, {}},
    {TbackUpState::stAllManualSyccopy,
     nullptr,
     nullptr,
     &TDataRec::AllSycF_C1,
     &TDataRec::AllSycF_C2,
     {}},
    {TbackUpState::stManualSycCopy, nullptr, nullptr, nullptr, nullptr, {}},
    {TbackUpState::stFileMante, nullptr, nullptr, nullptr, nullptr, {}},
};

// Every row is checked against records in which exactly one of the twenty linkage flags
// is on, and one in which all are: an output must follow its own flag and no other.
TEST(JobKinds, EachJobKindFollowsItsOwnLinkageFlags)
{
    // The twenty linkage flags: five triggers (All, BackUp, Open, Close, Task) for each of the
    // four outputs, so each one can be switched on alone below.
    const Flag all[] = {&TDataRec::AllSycF_r,    &TDataRec::BackUpSycF_r,  &TDataRec::OpenSycF_r,
                        &TDataRec::CloseSycF_r,  &TDataRec::TaskSycF_r,    &TDataRec::AllSycF_m,
                        &TDataRec::BackUpSycF_m, &TDataRec::OpenSycF_m,    &TDataRec::CloseSycF_m,
                        &TDataRec::TaskSycF_m,   &TDataRec::AllSycF_C1,    &TDataRec::BackUpSycF_C1,
                        &TDataRec::OpenSycF_C1,  &TDataRec::CloseSycF_C1,  &TDataRec::TaskSycF_C1,
                        &TDataRec::AllSycF_C2,   &TDataRec::BackUpSycF_C2, &TDataRec::OpenSycF_C2,
                        &TDataRec::CloseSycF_C2, &TDataRec::TaskSycF_C2};
    // Adding or removing a row in kKinds means changing this count with it.
    EXPECT_EQ(std::size(kKinds), 14u);
    for (const KindsRow& row : kKinds) {
        // Names the failing row by its state's numeric value, since the loop body is shared by all
        // fourteen rows.
        SCOPED_TRACE(static_cast<int>(row.state));
        // Builds the result the row predicts for a record: each output reads its flag through the
        // member pointer or falls back to `fixed`; e.g. stAllManualMirrCopy with only AllSycF_m on
        // predicts mirror true and the other three from `fixed`.
        const auto expect = [&](const TDataRec& r) {
            const auto pick = [&](Flag f, bool fixed) { return f ? r.*f : fixed; };
            return TJobKinds{pick(row.rev, row.fixed.revisioncopyF),
                             pick(row.mir, row.fixed.MirrorCopyF),
                             pick(row.s1, row.fixed.SycCopy1F), pick(row.s2, row.fixed.SycCopy2F)};
        };
        // Every flag is cleared explicitly, so the single-flag cases below do not depend on
        // TDataRec's default values.
        TDataRec none;
        for (Flag f : all)
            none.*f = false;
        EXPECT_EQ(JobKindsFor(none, row.state), expect(none));
        // Turning on one flag at a time catches a kind that reads a wrong flag: for stBackUP, a
        // record with only OpenSycF_m on must still predict nothing from the Open flags.
        for (Flag on : all) {
            TDataRec r = none;
            r.*on = true;
            EXPECT_EQ(JobKindsFor(r, row.state), expect(r));
        }
        // A default-constructed record checks the same rule against whatever defaults TDataRec
        // has.
        EXPECT_EQ(JobKindsFor(TDataRec{}, row.state), expect(TDataRec{}));
    }
}

// A revision copy that is set up but not linked to this kind, and a mirror that is linked but not
// set up, must both be skipped, leaving only the name banner.
TEST(RunOneBackup, NothingSelectedRunsNothingAndIsNotMarkedDone)
{
    const QString t = MakeTempDir(QStringLiteral("t"));
    WriteFile(t + u"a.txt", "a");
    TDataRec rec;
    rec.BackUpName = QStringLiteral("B");
    rec.TagetDir = t;
    rec.RevisionPath = t;
    rec.BackUpSycF_r = false; // revision copy set up, not linked to "BackUP"
    rec.MirroringF = false;   // linked, not set up
    SetRecords({rec});

    // One record, run as the "BackUP" kind.
    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

    EXPECT_EQ(out.lines, QStringList{QStringLiteral("------------B------------")});
    // Progress still advances by four for the record, even though no copy ran.
    EXPECT_EQ(out.progressSteps, 4);
    // An empty LastBackUp means the record was not marked done: a run that selected nothing is not
    // a backup.
    EXPECT_TRUE(GetDataRec(0).LastBackUp.isEmpty());
    // The target still holds only a.txt, so no revision folder was created inside it.
    EXPECT_EQ(QDir(t).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
}

TEST(RunOneBackup, MissingTargetIsReportedOnceForEachKindThatNeedsIt)
{
    const QString root = MakeTempDir(QStringLiteral("root"));
    // The target folder does not exist; the mirror folder is a sibling that does not exist yet
    // either.
    TDataRec rec = MirrorRecord(root + u"gone/", root + u"mirror/", true);
    rec.RevisionCopyF = true;
    // The revision copy is also enabled and points at the same missing folder, so two kinds each
    // need the target.
    rec.RevisionPath = root + u"gone/";
    SetRecords({rec});

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

    // The 022 message names the backup and the missing target.
    const QString line =
        u"Error:" + rec.BackUpName + u"の対象ﾌｫﾙﾀﾞが見つかりません(022) " + rec.TagetDir;
    // Counted twice, once for the revision copy and once for the mirror, not once per record.
    EXPECT_EQ(out.lines.count(line), 2) << out.dump().toStdString();
    EXPECT_EQ(out.errors, 2);
    EXPECT_FALSE(QFileInfo::exists(root + u"mirror/")); // the mirror check never ran
    EXPECT_TRUE(GetDataRec(0).LastBackUp.isEmpty());
}

// "Last backup" is the time the files were last safe: a run that failed leaves it.
TEST(RunBackups, LastBackUpIsSetOnlyByARunThatCouldBeTrusted)
{
    // One scenario of which copies succeed, and whether the record must end up marked as backed
    // up.
    struct Case
    {
        const char* name;
        bool targetHasFile;  // a changed file that the revision copy must copy
        bool revisionBroken; // the revision folder cannot be made (006)
        bool mirrorBroken;   // a mirror whose folder cannot be made (009)
        // Whether LastBackUp must be set after the run.
        bool marked;
    };
    // The first case shows that an empty target still counts as a successful backup; the third
    // shows that one failed kind unmarks the run even though the revision copy did copy a.txt.
    const Case cases[] = {
        {"nothing to copy, no error", false, false, false, true},
        {"every copy failed", true, true, true, false},
        // A folder it needed could not be used: the backup failed, whatever else it copied.
        {"one kind failed, the other copied", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = MakeTempDir(QStringLiteral("root"));
        const QString t = MakeTempDir(QStringLiteral("t"));
        if (c.targetHasFile) WriteFile(t + u"a.txt", "a");
        // A plain file where folders are expected, so any path beneath root + "file/" cannot be
        // created.
        WriteFile(root + u"file", "a plain file where a folder should be made");
        TDataRec rec;
        rec.BackUpName = QStringLiteral("B");
        rec.TagetDir = t;
        // When not broken, revisions go into the target itself, which already exists.
        rec.RevisionPath = c.revisionBroken ? root + u"file/rev/" : t;
        // The mirror is enabled only in the broken case, and then always with a path under the
        // plain file.
        rec.MirroringF = c.mirrorBroken;
        rec.MirrorPath = root + u"file/mirror/";
        SetRecords({rec});

        const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

        // Errors appear exactly when some kind was broken.
        EXPECT_EQ(out.errors > 0, c.revisionBroken || c.mirrorBroken) << out.dump().toStdString();
        EXPECT_EQ(!GetDataRec(0).LastBackUp.isEmpty(), c.marked) << out.dump().toStdString();
        // LastBackUp2 must be non-negative when marked and negative otherwise, in step with the
        // LastBackUp text.
        EXPECT_EQ(GetDataRec(0).LastBackUp2 >= 0, c.marked);
    }
}

// Three mirror records, each with one file to copy, run with the "all" kind; a stop is requested
// as soon as B1's banner is printed.
TEST(RunBackups, StopDuringTheSecondBackupStartsNoThird)
{
    QList<TDataRec> recs;
    for (int i = 0; i < 3; ++i) {
        const QString t = MakeTempDir(QStringLiteral("t%1").arg(i));
        WriteFile(t + u"a.txt", "a");
        TDataRec rec = MirrorRecord(t, MakeTempDir(QStringLiteral("m%1").arg(i)), false);
        rec.BackUpName = QStringLiteral("B%1").arg(i);
        recs.append(rec);
    }
    SetRecords(recs);

    // `.all = true` makes the job walk every record, in the order given to SetRecords.
    const JobOutcome out =
        RunJob({.state = TbackUpState::stAllBackUP, .all = true, .onLine = [](const QString& line) {
                    // Stopping from the line callback lands after B1's banner but before any of
                    // its copying.
                    if (line == u"------------B1------------") RequestStop();
                }});

    EXPECT_TRUE(out.has(QStringLiteral("------------B0------------")));
    EXPECT_FALSE(out.has(QStringLiteral("------------B2------------"))) << out.dump().toStdString();
    // B0 finished in full before the stop; B1 copied nothing and B2 never printed its banner.
    EXPECT_TRUE(QFileInfo::exists(recs[0].MirrorPath + u"a.txt"));
    EXPECT_FALSE(QFileInfo::exists(recs[1].MirrorPath + u"a.txt"));
    EXPECT_FALSE(QFileInfo::exists(recs[2].MirrorPath + u"a.txt"));
    // 8 fits four progress steps each for B0 and the stopped B1, with none for B2.
    EXPECT_EQ(out.progressSteps, 8);
    // The record that never ran keeps its empty LastBackUp.
    EXPECT_TRUE(GetDataRec(2).LastBackUp.isEmpty());
}

// With trash use requested, maintenance must still delete old revision folders outright rather
// than move them to the trash.
TEST(Maintenance, NeverUsesTheTrashWhateverRecycleChkSays)
{
    QList<TDataRec> recs;
    for (int i = 0; i < 2; ++i) {
        const QString t = MakeTempDir(QStringLiteral("t%1").arg(i));
        // Two revision folders per record; their age is set by modification time below, not taken
        // from their names.
        WriteFile(t + u"BackUp 2024_01_01/a.txt", "a");
        WriteFile(t + u"BackUp 2024_02_01/a.txt", "a");
        // The older folder is 31 days before the newer one, which sits at BaseTime.
        SetMTime(t + u"BackUp 2024_01_01", BaseTime().addDays(-31));
        SetMTime(t + u"BackUp 2024_02_01", BaseTime());
        TDataRec rec;
        rec.BackUpName = QStringLiteral("B%1").arg(i);
        rec.TagetDir = rec.RevisionPath = t;
        recs.append(rec);
    }
    SetRecords(recs);
    // The user's trash files folder under the desktop data location (typically
    // ~/.local/share/Trash/files/).
    const QString trash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Trash/files/";
    // Emptied first, so the check below sees only what this run puts there.
    QDir(trash).removeRecursively();
    TDeleteFolderParam p;
    // A keep period of 0 with delete-all on makes every revision folder old enough to go.
    p.dDelTime = 0;
    p.dAlldelF = true;

    const JobOutcome out =
        RunJob({.state = TbackUpState::stFileMante, .recycle = true, .clean = p});

    // Passes if the trash folder is absent or empty after the run.
    EXPECT_FALSE(QFileInfo::exists(trash) && !QDir(trash).isEmpty()) << out.dump().toStdString();
    // Period 0 still keeps each backup's newest revision folder.
    for (const TDataRec& r : recs) {
        // The older folder is deleted and the newest kept in each target.
        EXPECT_FALSE(QFileInfo::exists(r.TagetDir + u"BackUp 2024_01_01"));
        EXPECT_TRUE(QFileInfo::exists(r.TagetDir + u"BackUp 2024_02_01"));
    }
    // One folder deleted per record, two records.
    EXPECT_EQ(out.deletedFolders, 2);
}

} // namespace
} // namespace velv::test
