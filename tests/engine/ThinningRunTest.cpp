// Thinning in a real backup run: after the day's revision copy the revision tree is thinned
// by the backup's rule, kept and renamed folders stay, a run whose copies failed thins
// nothing, and a drive below its free-space floor loses old revision folders before the copy.

#include "EngineTrees.h"
#include "JobRun.h"
#include "RecordingHost.h"
#include "common/TestSupport.h"
#include "engine/Maintenance.h"
#include "engine/Thinning.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

QString NameOf(const QDate& day)
{
    return u"BackUp " + day.toString(u"yyyy_MM_dd");
}

class ThinningRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        target = MakeTempDir(u"target"_s);
        revs = MakeTempDir(u"revs"_s);
        WriteFile(target + u"a.dwg", "today");
    }

    // Revision folders of `folder` for every day from `first` to `last`, each with a.dwg.
    void Days(const QString& folder, const QDate& first, const QDate& last,
              const QByteArray& content = "x")
    {
        for (QDate d = first; d <= last; d = d.addDays(1))
            WriteFile(revs + folder + NameOf(d) + u"/a.dwg", content);
    }

    TDataRec Record(const TThinRule& rule) const
    {
        TDataRec r = RevisionRecord(target, revs);
        r.AutodelF = true;
        r.Thinning = rule;
        return r;
    }

    JobOutcome Run(const TThinRule& rule, const QDate& today)
    {
        SetRecords({Record(rule)});
        return RunJob({.today = today});
    }

    QString target, revs;
};

TThinRule WeeksOnly(int weeks)
{
    TThinRule r;
    r.Enabled = true;
    r.KeepAllDays = 0;
    r.Days = 0;
    r.Weeks = weeks;
    r.Months = 0;
    r.Years = 0;
    return r;
}

TEST_F(ThinningRun, TheDaysCopyIsInBeforeTheTreeIsThinnedAndKeptFoldersStay)
{
    const QDate today(2026, 12, 16); // Wednesday
    Days({}, QDate(2026, 11, 1), today.addDays(-1));
    Days(u"sub/"_s, QDate(2026, 11, 20), QDate(2026, 12, 10));
    QDir().rename(revs + NameOf(QDate(2026, 11, 3)),
                  revs + NameOf(QDate(2026, 11, 3)) + u" 提出版");
    WriteFile(revs + NameOf(QDate(2026, 11, 5)) + u"/" + QString::fromUtf16(kKeepMarker), "");

    const JobOutcome out = Run(WeeksOnly(2), today);
    EXPECT_EQ(out.errors, 0) << out.dump().toStdString();
    // This week's newest is the copy made today; last week's its Sunday.
    EXPECT_EQ(EntryNames(revs),
              QStringList({NameOf(QDate(2026, 11, 3)) + u" 提出版", NameOf(QDate(2026, 11, 5)),
                           NameOf(QDate(2026, 12, 13)), NameOf(today), u"sub"_s}));
    EXPECT_TRUE(QFileInfo::exists(revs + NameOf(today) + u"/a.dwg"));
    // Weeks count back from the newest folder of each folder, not from the day of the run.
    EXPECT_EQ(EntryNames(revs + u"sub"),
              QStringList({NameOf(QDate(2026, 12, 6)), NameOf(QDate(2026, 12, 10))}));
    EXPECT_TRUE(out.has(u"   [間引き] " + revs + NameOf(QDate(2026, 12, 12)) + u"/ <OK>"));
    EXPECT_TRUE(out.logged.contains(u"   [間引き] " + revs + NameOf(QDate(2026, 11, 2)) + u'/'));
}

TEST_F(ThinningRun, ARunWithErrorsThinsNothing)
{
    const QDate today(2026, 12, 16);
    Days({}, QDate(2026, 11, 1), today.addDays(-1));
    // A name no record can hold is an error of the walk.
    WriteFile(target + u"b\nc.dwg", "x");
    const JobOutcome out = Run(WeeksOnly(1), today);
    EXPECT_GT(out.errors, 0);
    EXPECT_EQ(EntryNames(revs).size(), 45 + 1); // every day and today's
    EXPECT_TRUE(out.has(u"   " + revs + u" はｺﾋﾟｰにｴﾗｰがあったため間引きませんでした。"));
}

TEST_F(ThinningRun, ACutOffCopyLeavesItsMarkAndTheFolderBeforeItStays)
{
    const QDate today(2026, 12, 16);
    Days({}, QDate(2026, 12, 1), QDate(2026, 12, 10));
    // Cut off on the 9th: the next run tidies it and leaves the mark of a failed copy.
    WriteFile(revs + NameOf(QDate(2026, 12, 9)) + u"/" + QString::fromUtf16(kIncompleteMarker), "");
    const JobOutcome out = Run(WeeksOnly(0), today);
    EXPECT_EQ(out.errors, 0) << out.dump().toStdString();
    EXPECT_EQ(EntryNames(revs), QStringList({NameOf(QDate(2026, 12, 8)), NameOf(today)}));
}

// The marks the user sets from the browser and the versions view: a file in the folder,
// set and cleared through the folder opened below the revision path.
TEST_F(ThinningRun, KeepMarksTravelWithTheFolderAndAreSeenByTheOldRuleToo)
{
    const QString folder = revs + NameOf(QDate(2026, 1, 1)) + u'/';
    WriteFile(folder + u"a.dwg", "x");
    WriteFile(revs + NameOf(QDate(2026, 3, 1)) + u"/a.dwg", "x");
    EXPECT_EQ(MarkRevisionKept(revs, folder, true), 0);
    EXPECT_TRUE(QFileInfo::exists(folder + QString::fromUtf16(kKeepMarker)));
    EXPECT_NE(MarkRevisionKept(revs, target, true), 0);           // not below it
    EXPECT_NE(MarkRevisionKept(revs, revs + u"sub/"_s, true), 0); // no revision folder
    ASSERT_TRUE(QFile::link(revs, revs + u"link"_s));
    EXPECT_NE(MarkRevisionKept(revs, revs + u"link/" + NameOf(QDate(2026, 3, 1)) + u'/', true), 0);

    // The period rule of old: the folder is 59 days older than the newest, and stays.
    TDataRec r = RevisionRecord(target, revs);
    r.AutodelF = true;
    r.AutodelDay = 14;
    SetRecords({r});
    RunJob({.today = QDate(2026, 3, 1)});
    EXPECT_TRUE(QFileInfo::exists(folder + u"a.dwg"));
    DestFolder root;
    ASSERT_EQ(OpenFolderBelow(revs, {}, root, false), 0);
    EXPECT_TRUE(IsMarkedKept(root, NameOf(QDate(2026, 1, 1))));

    EXPECT_EQ(MarkRevisionKept(revs, folder, false), 0);
    EXPECT_FALSE(QFileInfo::exists(folder + QString::fromUtf16(kKeepMarker)));
    EXPECT_EQ(MarkRevisionKept(revs, folder, false), 0); // cleared twice is no fault
}

TEST_F(ThinningRun, PreviewNamesWhatGoesAndTheRuleThatKeepsTheRest)
{
    Days({}, QDate(2026, 11, 1), QDate(2026, 12, 16), QByteArray(1000, 'x'));
    const TThinPlan plan = PlanThinning(revs, WeeksOnly(2));
    EXPECT_EQ(plan.staying, 2);
    EXPECT_EQ(plan.going, 44);
    EXPECT_EQ(plan.bytes, 44 * 1000);
    const QString text = ThinPlanText(plan);
    EXPECT_TRUE(text.contains(u"残す  2026/12/13  週: 2026-W50"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"削除  2026/11/01  1000 ﾊﾞｲﾄ"_s)) << text.toStdString();
    // Nothing was touched.
    EXPECT_EQ(EntryNames(revs).size(), 46);
}

// A small real drive: the floor (a quarter of it) is crossed, the oldest folders beyond one
// a month go before the copy, and the copy is made.
TEST_F(ThinningRun, BelowTheFloorOldFoldersGoBeforeTheCopy)
{
    revs = MakeTempDir(u"small"_s);
    ScopedTmpfs drive(revs, "size=2m");
    if (!drive.mounted()) GTEST_SKIP() << drive.error();
    Days({}, QDate(2026, 10, 20), QDate(2026, 11, 15), QByteArray(60 * 1024, 'x'));
    WriteFile(target + u"a.dwg", QByteArray(60 * 1024, 'y'));
    TThinRule rule = WeeksOnly(kForEver);
    rule.KeepAllDays = kForEver; // the rule alone would keep everything
    rule.FloorPercent = 25;
    const JobOutcome out = Run(rule, QDate(2026, 11, 16));
    EXPECT_EQ(out.errors, 0) << out.dump().toStdString();
    const QString first = u"   [間引き] " + revs + NameOf(QDate(2026, 10, 20)) + u"/ <OK>";
    ASSERT_TRUE(out.has(first)) << out.dump().toStdString();
    EXPECT_LT(out.lines.indexOf(first), out.lines.indexOf(u"   [ﾘﾋﾞｼﾞｮﾝｺﾋﾟｰ] a.dwg <OK>"_s));
    EXPECT_TRUE(QFileInfo::exists(revs + NameOf(QDate(2026, 11, 16)) + u"/a.dwg"));
    // October's newest stays.
    EXPECT_TRUE(QFileInfo::exists(revs + NameOf(QDate(2026, 10, 31))));
    QStorageInfo room(revs);
    EXPECT_GE(room.bytesAvailable() + 60 * 1024 + 8192, room.bytesTotal() / 4);

    // When nothing more may go, the run says so before it copies: a floor of the whole
    // drive takes all but one folder a month.
    WriteFile(target + u"a.dwg", QByteArray(60 * 1024, 'w'));
    rule.FloorPercent = 100;
    const JobOutcome full = Run(rule, QDate(2026, 11, 17));
    const qsizetype said = full.dump().indexOf(u"これ以上間引けるﾘﾋﾞｼﾞｮﾝﾌｫﾙﾀﾞがありません"_s);
    ASSERT_GE(said, 0) << full.dump().toStdString();
    EXPECT_EQ(EntryNames(revs),
              QStringList({NameOf(QDate(2026, 10, 31)), NameOf(QDate(2026, 11, 16)),
                           NameOf(QDate(2026, 11, 17))}));
    EXPECT_LT(said, full.dump().indexOf(u"[ﾘﾋﾞｼﾞｮﾝｺﾋﾟｰ]"_s));
}

} // namespace
} // namespace velv::test
