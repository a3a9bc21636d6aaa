// The run journal: the mark a died run leaves, the log of an unwatched run not seen yet, how
// long each kind of job took; and what an earlier version kept of them in the outcome file.

#include "settings/RunJournal.h"

#include "SettingsFilesSupport.h"

#include <QFile>

namespace velv::test {
namespace {

using namespace Qt::StringLiterals;

class RunJournalTest : public SettingsFilesTest
{
};

TEST_F(RunJournalTest, ARunThatNeverEndedIsTakenOnce)
{
    EXPECT_FALSE(TakeDiedRun().has_value());
    const QDateTime started(QDate(2026, 3, 2), QTime(21, 0, 5));
    ASSERT_TRUE(MarkRunStarted(u"ｽｹｼﾞｭｰﾙされたﾀｽｸ"_s, started));
    ASSERT_TRUE(MarkRunEnded());
    EXPECT_FALSE(TakeDiedRun().has_value()) << "a run that ended left nothing";

    ASSERT_TRUE(RememberJobMs(u"BackUp:A"_s, 500));
    ASSERT_TRUE(MarkRunStarted(u"ｽｹｼﾞｭｰﾙされたﾀｽｸ"_s, started));
    const std::optional<TRunMark> died = TakeDiedRun();
    ASSERT_TRUE(died.has_value());
    EXPECT_EQ(died->Started.toSecsSinceEpoch(), started.toSecsSinceEpoch());
    EXPECT_EQ(died->Job, u"ｽｹｼﾞｭｰﾙされたﾀｽｸ"_s);
    EXPECT_FALSE(TakeDiedRun().has_value());
    EXPECT_EQ(LastJobMs(u"BackUp:A"_s), 500) << "the rest stays";
    EXPECT_FALSE(QFile::exists(BackUpOutcomePath())) << "the runs are no outcome";
}

TEST_F(RunJournalTest, RemembersEachKindOfJobsDuration)
{
    // A name may hold what a key of the file cannot: '=', spaces at its ends.
    const QString odd = u"BackUp: a=b %20 "_s;
    ASSERT_TRUE(RememberJobMs(u"BackUp:図面"_s, 90000));
    ASSERT_TRUE(RememberJobMs(u"BackUp:*"_s, 5LL * 24 * 3600 * 1000 * 10)); // past an int
    ASSERT_TRUE(RememberJobMs(odd, 1234));
    ASSERT_TRUE(RememberJobMs(u"BackUp:図面"_s, 60000)); // the newest run counts
    EXPECT_EQ(LastJobMs(u"BackUp:図面"_s), 60000);
    EXPECT_EQ(LastJobMs(u"BackUp:*"_s), 5LL * 24 * 3600 * 1000 * 10);
    EXPECT_EQ(LastJobMs(odd), 1234);
    EXPECT_EQ(LastJobMs(u"BackUp: a"_s), 0);
    EXPECT_EQ(LastJobMs(u"Task:図面"_s), 0);

    WriteFile(RunJournalPath(), "[Jobs]\nBackUp:a=abc\nBackUp:b=-5\nBackUp:c=\n");
    for (const QString& key : {u"BackUp:a"_s, u"BackUp:b"_s, u"BackUp:c"_s})
        EXPECT_EQ(LastJobMs(key), 0) << key.toStdString();
}

TEST_F(RunJournalTest, AnUnseenLogIsPeekedUntilTaken)
{
    ASSERT_TRUE(RememberUnseenLog({u"/l/VelvLog_1.txt"_s, RunOutcome::Failed}));
    EXPECT_EQ(PeekUnseenLog().Path, u"/l/VelvLog_1.txt"_s);
    const TUnseenLog taken = TakeUnseenLog();
    EXPECT_EQ(taken.Path, u"/l/VelvLog_1.txt"_s);
    EXPECT_EQ(taken.Outcome, RunOutcome::Failed);
    EXPECT_TRUE(PeekUnseenLog().Path.isEmpty());
    EXPECT_TRUE(TakeUnseenLog().Path.isEmpty());
}

// A user who had an earlier version keeps what it knew of the runs: a run that died under
// it is still reported, its unseen log still shown, its durations still estimate.
TEST_F(RunJournalTest, WhatAnEarlierVersionKeptInTheOutcomeFileIsTakenOverOnce)
{
    const QByteArray earlier =
        ReadFile(QStringLiteral(VELV_FIXTURES "/settings/earlier_outcome.ini"));
    WriteFile(BackUpOutcomePath(), earlier);

    const TUnseenLog unseen = PeekUnseenLog();
    EXPECT_EQ(unseen.Path, u"/home/ann/.config/Velv/log/VelvLog_unseen.txt"_s);
    EXPECT_EQ(unseen.Outcome, RunOutcome::Errors);
    EXPECT_EQ(LastJobMs(u"BackUp:図面"_s), 90000);
    EXPECT_EQ(LastJobMs(u"Task:*"_s), 123456);
    const std::optional<TRunMark> died = TakeDiedRun();
    ASSERT_TRUE(died.has_value());
    EXPECT_EQ(died->Job, u"ｽｹｼﾞｭｰﾙされたﾀｽｸ"_s);
    EXPECT_EQ(died->Started.date(), QDate(2026, 3, 3));

    const QString outcomes = QString::fromUtf8(ReadFile(BackUpOutcomePath()));
    for (const QString& section : {u"[Run]"_s, u"[Unseen]"_s, u"[Jobs]"_s})
        EXPECT_FALSE(outcomes.contains(section)) << section.toStdString();
    EXPECT_EQ(ReadBackUpOutcome(u"経理 = 月末"_s).OverdueDays, 3) << "the outcomes stay";

    // Put back by an earlier version run once more: the journal has its own file by now.
    WriteFile(BackUpOutcomePath(), earlier);
    EXPECT_FALSE(TakeDiedRun().has_value());
    EXPECT_EQ(ReadFile(BackUpOutcomePath()), earlier);
}

} // namespace
} // namespace velv::test
