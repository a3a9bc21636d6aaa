// Who is told what after a run: the policy of the desktop notices.

#include "engine/RunNotices.h"

#include "common/TestSupport.h"
#include "engine/JobOutcomes.h"
#include "platform/StandardFolders.h"

#include <gtest/gtest.h>

namespace velv::test {
namespace {

using namespace Qt::StringLiterals;

// Checks the desktop notice policy through NoticesAfterRun, NoticeTaken and OverdueNotice, with
// each test given a new temporary SettingsDir. A notice stays pending until NoticeTaken marks it
// for a day. After that, the same result gives nothing more that day, but does give a notice again
// the next day.
class RunNoticesTest : public ::testing::Test
{
protected:
    void SetUp() override { SettingsDir = MakeTempDir(u"settings"_s); }
    void TearDown() override { SettingsDir.clear(); }
};

TEST_F(RunNoticesTest, OnlyRunsNobodyWatchedThatWentWrongAreAnnounced)
{
    const QDate today(2026, 3, 2);
    struct Case
    {
        const char* name;
        RunOutcome outcome;
        bool unattended, notifySuccess;
        int notices;
        bool critical;
    };
    // Only unattended Failed or Errors runs give a notice, plus Succeeded runs when notifySuccess
    // is set; Failed alone is critical. A watched run or a Stopped run gives none, even with
    // notifySuccess.
    const Case cases[] = {
        {"failed, unattended", RunOutcome::Failed, true, false, 1, true},
        {"errors, unattended", RunOutcome::Errors, true, false, 1, false},
        {"failed, watched", RunOutcome::Failed, false, false, 0, false},
        {"succeeded, unattended", RunOutcome::Succeeded, true, false, 0, false},
        {"succeeded, asked for", RunOutcome::Succeeded, true, true, 1, false},
        {"stopped", RunOutcome::Stopped, true, true, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A distinct name per case, B0, B1 and so on, keeps the cases apart, and the summary must
        // start with it.
        const QString name = u"B%1"_s.arg(n++);
        const TBackUpRunResult r{0, name, c.outcome, 2, u"Error:x\r\n(009) /m/"_s};
        const QList<TRunNotice> notices =
            NoticesAfterRun({r}, c.unattended, c.notifySuccess, today);
        ASSERT_EQ(notices.size(), c.notices);
        if (c.notices == 0) continue;
        EXPECT_EQ(notices[0].Critical, c.critical);
        EXPECT_TRUE(notices[0].Summary.startsWith(name));
        if (c.outcome != RunOutcome::Succeeded) {
            // The body turns the CRLF into a bare LF: "Error:x\r\n(009) /m/" becomes
            // "Error:x\n(009) /m/".
            EXPECT_EQ(notices[0].Body, u"Error:x\n(009) /m/"_s);
        }
        EXPECT_EQ(NoticesAfterRun({r}, c.unattended, c.notifySuccess, today).size(), 1)
            << "a notice no service took is sent again";
        NoticeTaken(notices[0], today);
        EXPECT_TRUE(NoticesAfterRun({r}, c.unattended, c.notifySuccess, today).isEmpty())
            << "once a day";
        EXPECT_EQ(NoticesAfterRun({r}, c.unattended, c.notifySuccess, today.addDays(1)).size(), 1);
    }
}

TEST_F(RunNoticesTest, AnOverdueBackupIsAnnouncedOnceADayApartFromItsFailures)
{
    const QDate today(2026, 3, 2);
    const TBackUpRunResult failed{0, u"A"_s, RunOutcome::Failed, 1, u"Error:x"_s};
    const QList<TRunNotice> failure = NoticesAfterRun({failed}, true, false, today);
    ASSERT_EQ(failure.size(), 1);
    NoticeTaken(failure[0], today);
    // Even after the failure notice for "A" is taken today, the overdue notice still comes, so the
    // two are marked apart; the 7 days appear in the summary as "7日以上".
    const QList<TRunNotice> overdue = OverdueNotice(u"A"_s, 7, today);
    ASSERT_EQ(overdue.size(), 1);
    EXPECT_TRUE(overdue[0].Summary.contains(u"7日以上"));
    NoticeTaken(overdue[0], today);
    EXPECT_TRUE(OverdueNotice(u"A"_s, 7, today).isEmpty());
}

} // namespace
} // namespace velv::test
