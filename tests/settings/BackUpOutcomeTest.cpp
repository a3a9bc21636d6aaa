// The outcome file: what it keeps of each backup's last run, when a backup is overdue and
// the once-a-day notices.

#include "settings/BackUpOutcome.h"

#include "SettingsFilesSupport.h"
#include "platform/DateTimeNumber.h"

#include <QFile>

namespace velv::test {
namespace {

using namespace Qt::StringLiterals;

// No body: all setup comes from SettingsFilesTest.
class BackUpOutcomeTest : public SettingsFilesTest
{
};

TEST_F(BackUpOutcomeTest, KeepsEachBackupsLastRunAndItsLastSuccess)
{
    const QDateTime monday(QDate(2026, 3, 2), QTime(21, 0));
    const QDateTime tuesday = monday.addDays(1);
    // The arguments are name, outcome, error count, first error, whether the run was scheduled,
    // and time. Tuesday's failed run for the same backup overwrites Monday's success.
    ASSERT_TRUE(RecordRunOutcome(u"図面"_s, RunOutcome::Succeeded, 0, {}, true, monday));
    ASSERT_TRUE(
        RecordRunOutcome(u"経理"_s, RunOutcome::Errors, 2, u"Error:a\r\nb(002)"_s, false, monday));
    ASSERT_TRUE(
        RecordRunOutcome(u"図面"_s, RunOutcome::Failed, 1, u"Error:x(009) /m/"_s, false, tuesday));

    const TBackUpOutcome drawings = ReadBackUpOutcome(u"図面"_s);
    EXPECT_EQ(drawings.Outcome, RunOutcome::Failed);
    // Times are compared as seconds since epoch, so sub-second parts and time-spec differences
    // cannot fail the check.
    EXPECT_EQ(drawings.Time.toSecsSinceEpoch(), tuesday.toSecsSinceEpoch());
    // A failed run leaves the earlier LastSuccess in place.
    EXPECT_EQ(drawings.LastSuccess.toSecsSinceEpoch(), monday.toSecsSinceEpoch());
    EXPECT_EQ(drawings.FirstError, u"Error:x(009) /m/"_s);
    // Tuesday's run passed false, so once Scheduled is true it stays true.
    EXPECT_TRUE(drawings.Scheduled) << "a scheduled run once is enough";

    const TBackUpOutcome accounts = ReadBackUpOutcome(u"経理"_s);
    EXPECT_EQ(accounts.Outcome, RunOutcome::Errors);
    EXPECT_EQ(accounts.Errors, 2);
    // "\r\n" inside the text is stored as one space: "Error:a\r\nb(002)" reads back as "Error:a
    // b(002)".
    EXPECT_EQ(accounts.FirstError, u"Error:a b(002)"_s) << "one line in the file";
    EXPECT_FALSE(accounts.LastSuccess.isValid());
    EXPECT_EQ(ReadBackUpOutcome(u"other"_s).Outcome, RunOutcome::Unknown);
}

TEST_F(BackUpOutcomeTest, AnUnreadableOrDamagedFileMeansNothingKnown)
{
    // An unknown outcome word and a non-numeric time give Unknown and an invalid time, not an
    // error.
    WriteFile(BackUpOutcomePath(), "[BackUp1]\nName=図面\nOutcome=exploded\nTime=abc\n");
    EXPECT_EQ(ReadBackUpOutcome(u"図面"_s).Outcome, RunOutcome::Unknown);
    EXPECT_FALSE(ReadBackUpOutcome(u"図面"_s).Time.isValid());
    // A file that does not decode as text also reads as nothing known.
    WriteFile(BackUpOutcomePath(), "\xff\xfe\x00\xd8 not text");
    EXPECT_EQ(ReadBackUpOutcome(u"図面"_s).Outcome, RunOutcome::Unknown);
}

TEST_F(BackUpOutcomeTest, RenameCarriesTheRecordAndKeepsOthers)
{
    // Return values are ignored here because only the rename is under test. Without a time
    // argument the record still holds Failed.
    RecordRunOutcome(u"A"_s, RunOutcome::Failed, 1, {}, false);
    RecordRunOutcome(u"B"_s, RunOutcome::Succeeded, 0, {}, false);
    // OverdueDays must travel with the rename too.
    SetOverdueDays(u"A"_s, 3);
    ASSERT_TRUE(RenameBackUpOutcome(u"A"_s, u"C"_s));
    EXPECT_EQ(ReadBackUpOutcome(u"A"_s).Outcome, RunOutcome::Unknown);
    EXPECT_EQ(ReadBackUpOutcome(u"C"_s).Outcome, RunOutcome::Failed);
    EXPECT_EQ(ReadBackUpOutcome(u"C"_s).OverdueDays, 3);
    EXPECT_EQ(ReadBackUpOutcome(u"B"_s).Outcome, RunOutcome::Succeeded);
}

// What a scheduled run's exit status says and what the outcome file keeps come from one
// decision: a backup that copied nothing but errors, or could not use a folder, is a failure
// (2) even where another of its copy kinds copied.
TEST(OutcomeDecision, OutcomeAndExitStatusAgree)
{
    // The four inputs of DecideOutcome, plus the outcome and exit status expected from them.
    struct Case
    {
        const char* name;
        bool unusable;
        int errors;
        bool copied, stopped;
        RunOutcome outcome;
        int exit;
    };
    // For example, 10 errors with nothing copied gives Failed and exit 2, while 3 errors with a
    // copy gives Errors and exit 1. Stopped wins over errors, but not over an unusable folder,
    // which stays Failed with exit 2.
    const Case cases[] = {
        {"nothing to do", false, 0, false, false, RunOutcome::Succeeded, 0},
        {"copied", false, 0, true, false, RunOutcome::Succeeded, 0},
        {"some files failed", false, 3, true, false, RunOutcome::Errors, 1},
        {"every file failed, none copied", false, 10, false, false, RunOutcome::Failed, 2},
        {"a folder could not be used", true, 1, true, false, RunOutcome::Failed, 2},
        {"stopped", false, 0, true, true, RunOutcome::Stopped, 1},
        {"stopped before a copy failed", false, 1, false, true, RunOutcome::Stopped, 1},
        {"stopped on an unusable folder", true, 1, false, true, RunOutcome::Failed, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunOutcome outcome = DecideOutcome(c.unusable, c.errors, c.copied, c.stopped);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(ExitStatusOf(outcome), c.exit);
    }
    // Unknown maps to exit 0, the same as Succeeded.
    EXPECT_EQ(ExitStatusOf(RunOutcome::Unknown), 0);
}

TEST(Overdue, DaysInForceAndTheReferenceOfTheLastGoodRun)
{
    const QDateTime now(QDate(2026, 3, 20), QTime(9, 0));
    // The date-time number from ten days ago, truncated to int, is passed as the backup list's own
    // day when the outcome file has no success.
    const int tenDaysAgo = int(ToDateTimeNumber(now.addDays(-10)));
    struct Case
    {
        const char* name;
        bool scheduled;
        int chosen;             // OverdueDays
        int lastSuccessDaysAgo; // below 0: none in the file
        int lastBackUpDay;      // the backup list's own day, below 0: none
        int triedDaysAgo;       // below 0: never tried
        bool overdue;
    };
    // With no days chosen, a scheduled backup is overdue after 7 days and 7 days already counts.
    // An unscheduled one is never overdue. Chosen days apply either way, and 0 turns the check
    // off. Without a LastSuccess, the list's day is used and then the last try time. With none of
    // these, a backup is not overdue even with 1 day chosen.
    const Case cases[] = {
        {"scheduled, 7 by default, 8 days", true, -1, 8, -1, 1, true},
        {"scheduled, 7 by default, 6 days", true, -1, 6, -1, 1, false},
        {"exactly the days", true, -1, 7, -1, 1, true},
        {"not scheduled: off by default", false, -1, 30, -1, 1, false},
        {"chosen for an unscheduled backup", false, 2, 3, -1, 1, true},
        {"chosen off for a scheduled backup", true, 0, 30, -1, 1, false},
        {"only the backup list knows: 10 days", true, -1, -1, tenDaysAgo, 1, true},
        {"never succeeded, tried 8 days ago", true, -1, -1, -1, 8, true},
        {"never succeeded, tried today", true, -1, -1, -1, 0, false},
        {"nothing known at all", false, 1, -1, -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a default record. LastSuccess and Time are set only when their day
        // counts are 0 or more.
        TBackUpOutcome o;
        o.Scheduled = c.scheduled;
        o.OverdueDays = c.chosen;
        if (c.lastSuccessDaysAgo >= 0) o.LastSuccess = now.addDays(-c.lastSuccessDaysAgo);
        if (c.triedDaysAgo >= 0) o.Time = now.addDays(-c.triedDaysAgo);
        EXPECT_EQ(IsOverdue(o, c.lastBackUpDay, now), c.overdue);
    }
}

TEST_F(BackUpOutcomeTest, ANoticeIsClaimedOncePerBackupKindAndDay)
{
    const QDate today(2026, 3, 2);
    EXPECT_TRUE(ClaimDailyNotice(u"A"_s, u"failed"_s, today));
    EXPECT_FALSE(ClaimDailyNotice(u"A"_s, u"failed"_s, today));
    EXPECT_TRUE(ClaimDailyNotice(u"A"_s, u"errors"_s, today));
    EXPECT_TRUE(ClaimDailyNotice(u"B"_s, u"failed"_s, today));
    // Claiming the next day drops the older entries. Notified then holds only that day's claim,
    // written as the date followed by the kind.
    EXPECT_TRUE(ClaimDailyNotice(u"A"_s, u"failed"_s, today.addDays(1)));
    EXPECT_EQ(ReadBackUpOutcome(u"A"_s).Notified, QStringList{u"2026-03-03 failed"_s})
        << "older days are dropped";
}

} // namespace
} // namespace velv::test
