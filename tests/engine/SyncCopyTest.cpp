// Sync copy: two-way newer-wins, the baton marker and its one-way runs, the folder checks.

#include "JobRun.h"
#include "TreeTools.h"
#include "common/TestSupport.h"
#include "engine/SyncMarker.h"
#include "platform/TimeGrain.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace velv::test {
namespace {

using namespace Qt::StringLiterals;

// The order here is the column order of Origins().
const QStringList kFiles = {QStringLiteral("newer.txt"), QStringLiteral("older.txt"),
                            QStringLiteral("only1.txt"), QStringLiteral("only2.txt")};

// newer.txt is newer in folder 1, older.txt newer in folder 2; each folder has a file of
// its own. Contents name the folder they came from.
void MakePair(const QString& p1, const QString& p2)
{
    // A base time two days back; each pair of times differs by 60 seconds, so which copy is newer
    // is never ambiguous.
    const QDateTime t = QDateTime::currentDateTime().addDays(-2);
    WriteFile(p1 + u"newer.txt", "1", t.addSecs(60));
    WriteFile(p2 + u"newer.txt", "2", t);
    WriteFile(p1 + u"older.txt", "1", t);
    WriteFile(p2 + u"older.txt", "2", t.addSecs(60));
    WriteFile(p1 + u"only1.txt", "1", t);
    WriteFile(p2 + u"only2.txt", "2", t);
}

// "1 2 - 2": the origin of newer, older, only1 and only2 in a folder ("-" = absent).
QString Origins(const QString& folder)
{
    // Each file contributes its content ("1" or "2") or "-" if absent; e.g. a fresh MakePair gives
    // "1 1 1 -" for folder 1 and "2 2 - 2" for folder 2.
    QStringList out;
    for (const QString& f : kFiles) {
        const QString path = folder + f;
        out.append(QFileInfo::exists(path) ? QString::fromUtf8(ReadFile(path))
                                           : QStringLiteral("-"));
    }
    return out.join(u' ');
}

// A two-way sync copies each file toward its older or missing side and deletes nothing in either
// folder.
TEST(SyncTwoWay, NewerWinsInBothDirectionsAndNothingIsDeleted)
{
    const QString p1 = MakeTempDir(QStringLiteral("p1")), p2 = MakeTempDir(QStringLiteral("p2"));
    MakePair(p1, p2);
    WriteFile(p1 + u"sub/deep.txt", "1");
    TDataRec rec = SyncRecord(p1, p2);
    // Subfolders are included in the sync, so sub/deep.txt must travel too.
    rec.SubFoldercopyop1 = true;
    SetRecords({rec});

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

    // Both folders end "1 2 1 2": newer.txt came from folder 1, older.txt from folder 2, and each
    // folder-only file was copied across.
    EXPECT_EQ(Origins(p1), QStringLiteral("1 2 1 2")) << out.dump().toStdString();
    EXPECT_EQ(Origins(p2), QStringLiteral("1 2 1 2"));
    EXPECT_TRUE(QFileInfo::exists(p2 + u"sub/deep.txt"));
    // "->" marks a copy from folder 1 to folder 2, "<-" a copy from folder 2 into folder 1.
    EXPECT_TRUE(out.has(u"   [同期ｺﾋﾟｰ] newer.txt -> " + p2 + u" <OK>"));
    EXPECT_TRUE(out.has(u"   [同期ｺﾋﾟｰ] older.txt <- " + p2 + u" <OK>"));
    // Five copies: newer and only1 to folder 2, older and only2 to folder 1, and sub/deep.txt to
    // folder 2.
    EXPECT_EQ(out.copied, 5);
    EXPECT_EQ(out.deletedFiles + out.errors, 0);
    EXPECT_TRUE(out.questions.isEmpty());

    // A second run finds both folders equal, copies nothing, and reports that there was nothing to
    // copy.
    const JobOutcome again = RunJob({.state = TbackUpState::stBackUP});
    EXPECT_EQ(again.copied, 0);
    EXPECT_TRUE(again.has(QStringLiteral("B1 の同期ｺﾋﾟｰ(1)にｺﾋﾟｰするﾌｧｲﾙはありませんでした。")));
}

// Both folders keep fine times: an edit made within 2 seconds of a copy whose time is a
// whole second is newer, and goes across.
TEST(SyncTwoWay, AnEditWithinTwoSecondsOfAWholeSecondCopyIsNewer)
{
    const QString p1 = MakeTempDir(QStringLiteral("p1")), p2 = MakeTempDir(QStringLiteral("p2"));
    WriteFile(p1 + u"a.txt", "copy");
    // SetMtime takes whole seconds and nanoseconds: folder 1's copy is at exactly 100 s, folder
    // 2's edit at 100.3 s.
    SetMtime(p1 + u"a.txt", 100, 0);
    WriteFile(p2 + u"a.txt", "edit");
    SetMtime(p2 + u"a.txt", 100, 300000000);
    SetRecords({SyncRecord(p1, p2)});

    // With both folders keeping exact times, 100.3 s is newer than 100 s, so the edit is copied
    // into folder 1.
    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

    EXPECT_EQ(ReadFile(p1 + u"a.txt"), "edit") << out.dump().toStdString();
    EXPECT_EQ(out.copied, 1);
}

// On a folder that keeps whole seconds, an edit on each side within one second carries one
// time: the times cannot say which is newer, so the sync says so and overwrites neither.
TEST(SyncTwoWay, TwoVersionsInOneSecondOnAWholeSecondFolderAreAConflict)
{
    // One scenario of folder 2's content, and whether the run must report a conflict.
    struct Case
    {
        const char* name;
        const char* content2;
        bool conflict;
    };
    for (const Case c :
         {Case{"two versions", "edit on 2", true}, Case{"one version", "edit", false}}) {
        SCOPED_TRACE(c.name);
        const QString p1 = MakeTempDir(u"p1"_s), p2 = MakeTempDir(u"p2"_s);
        // Folder 2 is treated as keeping whole seconds, so folder 1's 100.3 s and folder 2's 100 s
        // count as the same time.
        PretendTimeGrainForTests(p2, TimeGrain::WholeSeconds);
        WriteFile(p1 + u"a.txt", "edit on 1");
        SetMtime(p1 + u"a.txt", 100, 300000000);
        WriteFile(p2 + u"a.txt", c.content2);
        // In the one-version case folder 1 is rewritten with the same "edit" content as folder 2,
        // so the files differ only in their times.
        if (!c.conflict) WriteFile(p1 + u"a.txt", "edit");
        // The times are set after all writes, since writing a file resets its modification time.
        SetMtime(p2 + u"a.txt", 100, 0);
        SetMtime(p1 + u"a.txt", 100, 300000000);
        SetRecords({SyncRecord(p1, p2)});

        const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});
        // Restores exact time handling for every folder before the checks, so later tests see real
        // time grains.
        PretendTimeGrainForTests({}, TimeGrain::Exact);

        const QString line =
            u"Error:"_s + p1 + u"a.txt と " + p2 + u"a.txt は同じ時刻に両方で変更されました";
        // Differing contents at the same time are reported as a conflict; identical contents need
        // no copy.
        EXPECT_EQ(out.has(line), c.conflict) << out.dump().toStdString();
        EXPECT_EQ(out.errors, c.conflict ? 1 : 0);
        // Neither file is overwritten in either case.
        EXPECT_EQ(out.copied, 0);
        EXPECT_EQ(ReadFile(p2 + u"a.txt"), QByteArray(c.content2));
    }
}

// One scenario of baton markers in the two folders, the kind of run, the answer given to the
// overwrite question, and the expected results.
struct MarkerCase
{
    const char* name;
    const char* marker1; // content of SynchroData.dat in folder 1, nullptr = none
    const char* marker2;
    TbackUpState state;
    Answer answer;
    int question; // 0 none, 1 "folder 1 -> folder 2", 2 "folder 2 -> folder 1"
    bool deleteWarning;
    const char* after1; // Origins() of each folder after the job
    const char* after2;
    int markersToDelete; // 1 = folder 1's, 2 = folder 2's, 3 = both
};

// The first case ends with folder 1 turned into a copy of folder 2, only1.txt deleted; the close
// run ignores the marker and syncs both ways; answering No copies nothing but still schedules the
// marker's deletion; an unparsable marker runs a plain two-way sync.
const MarkerCase kMarkerCases[] = {
    {"Marker1InFolder2", nullptr, "1", TbackUpState::stBackUP, Answer::Yes, 2, true, "2 2 - 2",
     "2 2 - 2", 2},
    {"MarkerAtCloseIsTwoWayAndStays", nullptr, "1", TbackUpState::stClose, Answer::Yes, 0, false,
     "1 2 1 2", "1 2 1 2", 0},
    {"NoStillConsumesTheMarker", nullptr, "1", TbackUpState::stBackUP, Answer::No, 2, true,
     "1 1 1 -", "2 2 - 2", 2},
    {"Marker2KeepsNewerFiles", nullptr, "2", TbackUpState::stBackUP, Answer::Yes, 2, false,
     "1 2 1 2", "2 2 - 2", 2},
    {"MarkersInBothFolders", "0", "3", TbackUpState::stTask, Answer::Yes, 1, false, "1 1 1 -",
     "1 1 1 2", 3},
    {"GarbageMarkerIsIgnored", nullptr, "two", TbackUpState::stBackUP, Answer::Yes, 0, false,
     "1 2 1 2", "1 2 1 2", 0},
};

// Has no members of its own; it exists so each MarkerCase runs as a separate named test.
class SyncMarkers : public ::testing::TestWithParam<MarkerCase>
{
};

TEST_P(SyncMarkers, DecideDirectionAndAreConsumed)
{
    const MarkerCase& c = GetParam();
    const QString p1 = MakeTempDir(QStringLiteral("p1")), p2 = MakeTempDir(QStringLiteral("p2"));
    MakePair(p1, p2);
    // Markers are written after MakePair, as extra files alongside the four compared ones.
    if (c.marker1) WriteFile(p1 + kSynchroDataName, c.marker1);
    if (c.marker2) WriteFile(p2 + kSynchroDataName, c.marker2);
    SetRecords({SyncRecord(p1, p2)});
    // Collects the message boxes shown during the run, checked below.
    ScopedResponder boxes;

    // The single answer is given to the single overwrite question, if one is asked.
    const JobOutcome out = RunJob({.state = c.state, .answers = {c.answer}});

    QStringList questions;
    // OverwriteConfirmText takes the source folder first, so question 2 puts folder 2 before
    // folder 1.
    if (c.question == 1) questions.append(OverwriteConfirmText(p1, p2, c.deleteWarning));
    if (c.question == 2) questions.append(OverwriteConfirmText(p2, p1, c.deleteWarning));
    EXPECT_EQ(out.questions, questions);
    EXPECT_EQ(Origins(p1), QString::fromUtf8(c.after1)) << out.dump().toStdString();
    EXPECT_EQ(Origins(p2), QString::fromUtf8(c.after2));
    QStringList toDelete;
    if (c.markersToDelete & 1) toDelete.append(p1 + kSynchroDataName);
    if (c.markersToDelete & 2) toDelete.append(p2 + kSynchroDataName);
    // Markers are not removed during the run but listed for deletion at the end, folder 1's before
    // folder 2's.
    EXPECT_EQ(out.deleteAtEnd, toDelete);
    // The marker itself never travels to the other folder.
    EXPECT_EQ(QFileInfo::exists(p1 + kSynchroDataName), c.marker1 != nullptr);
    // Only the "two" marker is unparsable.
    const bool garbage = QByteArray(c.marker2 ? c.marker2 : "") == "two";
    // An unparsable marker shows exactly one box and writes one log line naming the marker file,
    // but is not counted as an error.
    EXPECT_EQ(boxes.texts(),
              garbage ? QStringList{QStringLiteral("Error:SubCopy2")} : QStringList{});
    EXPECT_EQ(out.has(u"Error:SubCopy2 " + p2 + kSynchroDataName), garbage);
    EXPECT_EQ(out.errors, 0);
}

// The test name comes from the case name, so names must stay letters, digits and underscores, as
// googletest requires.
INSTANTIATE_TEST_SUITE_P(Cases, SyncMarkers, ::testing::ValuesIn(kMarkerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two records, each with a marker in folder 2 and a newer x.txt there; answering All to the first
// question must cover the second record too.
TEST(SyncOneWay, YesToAllCarriesOverToLaterRunsOfTheJob)
{
    QList<TDataRec> recs;
    QStringList seconds;
    for (int i = 0; i < 2; ++i) {
        const QString p1 = MakeTempDir(QStringLiteral("a%1").arg(i));
        const QString p2 = MakeTempDir(QStringLiteral("b%1").arg(i));
        // Folder 1's copy is a day older, so only an overwrite from folder 2 puts "new" there.
        WriteFile(p1 + u"x.txt", "old", QDateTime::currentDateTime().addDays(-1));
        WriteFile(p2 + u"x.txt", "new");
        WriteFile(p2 + kSynchroDataName, "0");
        TDataRec rec = SyncRecord(p1, p2);
        rec.BackUpName = QStringLiteral("B%1").arg(i);
        recs.append(rec);
        // The folders that receive the overwrite, checked after the run.
        seconds.append(p1);
    }
    SetRecords(recs);

    const JobOutcome out =
        RunJob({.state = TbackUpState::stAllBackUP, .all = true, .answers = {Answer::All}});

    // Only the first record asks; the second runs on the earlier answer.
    EXPECT_EQ(out.questions.size(), 1);
    for (const QString& p1 : seconds)
        EXPECT_EQ(ReadFile(p1 + u"x.txt"), QByteArray("new"));
    // The second record's one-way run took place, with no second question.
    EXPECT_TRUE(out.has(QStringLiteral("B1 の上書ｺﾋﾟｰ(1)をしています...")));
}

// An unattended run answers No for nobody to see; its log must say what was declined.
TEST(SyncOneWay, AnUnattendedAnswerIsWrittenToTheJobLog)
{
    // Runs once without anyone watching and once with a responder in place.
    for (const bool unattended : {true, false}) {
        SCOPED_TRACE(unattended);
        const QString p1 = MakeTempDir(QStringLiteral("p1")),
                      p2 = MakeTempDir(QStringLiteral("p2"));
        MakePair(p1, p2);
        WriteFile(p1 + kSynchroDataName, "0");
        SetRecords({SyncRecord(p1, p2)});
        std::optional<ScopedResponder> someoneSees;
        // The run is expected to count as unattended only when no ScopedResponder is alive.
        if (!unattended) someoneSees.emplace();

        const JobOutcome out = RunJob({.state = TbackUpState::stBackUP, .answers = {Answer::No}});

        const QString said = QStringLiteral("無人の実行のため、次の問いに「いいえ」と答えました:");
        const QString asked = u"   " + p1 + u" -> " + p2;
        EXPECT_EQ(out.has(said) && out.has(asked), unattended) << out.dump().toStdString();
        // `logged` is the job log, which a scheduled run keeps after the window is gone.
        EXPECT_EQ(out.logged.contains(said) && out.logged.contains(asked), unattended);
        if (unattended) {
            // The declined question's folders appear two lines after the notice.
            EXPECT_EQ(out.lines.indexOf(said) + 2, out.lines.indexOf(asked));
        }
    }
}

// A failed overwrite keeps the baton, so the next run finishes it instead of merging the
// half-overwritten folder back into its parent.
TEST(SyncOneWay, FailedRunKeepsItsMarkerForTheNextRun)
{
    const QString p1 = MakeTempDir(QStringLiteral("p1")), p2 = MakeTempDir(QStringLiteral("p2"));
    WriteFile(p2 + u"x.txt", "2");
    // Folder 1 has a folder named x.txt, so folder 2's file x.txt cannot be copied over it.
    WriteFile(p1 + u"x.txt/in the way", "1");
    WriteFile(p2 + kSynchroDataName, "0");
    SetRecords({SyncRecord(p1, p2)});

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP, .answers = {Answer::Yes}});

    EXPECT_GE(out.errors, 1) << out.dump().toStdString();
    // The failed run does not schedule the marker for deletion.
    EXPECT_TRUE(out.deleteAtEnd.isEmpty());
}

// A one-way run started from the sync dialog with yes-to-all must not ask again, even with
// deletion on.
TEST(SyncOneWay, ManualRunFromTheDialogDoesNotAskAgain)
{
    const QString p1 = MakeTempDir(QStringLiteral("p1")), p2 = MakeTempDir(QStringLiteral("p2"));
    MakePair(p1, p2);
    SetRecords({SyncRecord(p1, p2)});
    TSycCopyParam p;
    p.cPath1 = p1;
    p.cPath2 = p2;
    // One-way from cPath1 to cPath2, with deletion of files that exist only in the destination.
    p.cOnewaycopyF = true;
    p.cDelFileF = true;

    const JobOutcome out =
        RunJob({.state = TbackUpState::stManualSycCopy, .yesToAll = true, .sync = p});

    EXPECT_TRUE(out.questions.isEmpty());
    // Folder 2 becomes a copy of folder 1: older.txt is overwritten even though folder 2's copy
    // was newer, and only2.txt is deleted.
    EXPECT_EQ(Origins(p2), QStringLiteral("1 1 1 -")) << out.dump().toStdString();
    // Only only2.txt is deleted.
    EXPECT_EQ(out.deletedFiles, 1);
    EXPECT_TRUE(out.has(u"   [上書ｺﾋﾟｰ] older.txt -> " + p2 + u" <OK>"));
}

TEST(SyncChecks, MissingOrUncreatableFoldersSkipTheRun)
{
    const QString root = MakeTempDir(QStringLiteral("root"));
    WriteFile(root + u"file", "f");
    // `missing` does not exist; `blocked` cannot be made because it lies beneath a plain file.
    const QString missing = root + u"missing/", blocked = root + u"file/sub/";
    const QString good = MakeTempDir(QStringLiteral("good"));
    struct Case
    {
        QString p1, p2, line;
        int errors;
    };
    // With both folders bad, only the 021 line is shown, yet both failures count as errors.
    const Case cases[] = {
        {missing, good, missing + u"が見つかりません(020)", 1},
        {good, blocked, blocked + u"が見つからないか、書き込みができません(021)", 1},
        {missing, blocked, blocked + u"が見つからないか、書き込みができません(021)", 2},
    };
    for (const Case& c : cases) {
        SetRecords({SyncRecord(c.p1, c.p2)});
        const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});
        // Each case shows exactly one error line.
        EXPECT_EQ(out.countContaining(QStringLiteral("Error:")), 1) << out.dump().toStdString();
        EXPECT_TRUE(out.has(u"Error:" + c.line)) << out.dump().toStdString();
        EXPECT_EQ(out.errors, c.errors);
        EXPECT_EQ(out.copied, 0);
    }
    // The plain file is left in place; it is never removed to make room for a folder.
    EXPECT_TRUE(QFileInfo::exists(root + u"file"));
}

// A sync folder on a removable disk that is not plugged in: nothing is created on the disk
// beneath the empty mount folder, and nothing is copied.
TEST(SyncChecks, FolderOnAnUnmountedMountFolderIsNotTouched)
{
    // An empty folder under /mnt, named by process id so parallel runs do not collide; the test is
    // skipped where it cannot be created.
    const QString mount = QStringLiteral("/mnt/velv-test-s%1/").arg(getpid());
    if (!QDir().mkpath(mount)) GTEST_SKIP() << "cannot create " << mount.toStdString();
    const QString p1 = MakeTempDir(QStringLiteral("p1"));
    WriteFile(p1 + u"a.txt", "a");
    SetRecords({SyncRecord(p1, mount + u"work/")});

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});
    // The contents are listed before the cleanup, so the check below sees what the run created.
    const QStringList left = QDir(mount).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QDir(mount).removeRecursively();

    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    EXPECT_TRUE(out.has(u"Error:" + mount + u"work/\r\n" +
                        u"記録媒体が接続されていないか、ﾄﾞﾗｲﾌﾞの準備ができていません。"))
        << out.dump().toStdString();
    EXPECT_EQ(out.errors, 1);
    EXPECT_EQ(out.copied, 0);
}

} // namespace
} // namespace velv::test
