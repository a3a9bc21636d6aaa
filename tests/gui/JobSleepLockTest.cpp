// A job keeps the machine from suspending: the logind stand-in on a private system bus sees
// the lock taken when a job starts and given back when it ends, however it ends.

#include "MainWindowFixture.h"
#include "common/StandInBus.h"

#include <QAction>
#include <QTest>
#include <memory>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

class JobSleepLockTest : public WindowTestBase
{
protected:
    void SetUp() override
    {
        WindowTestBase::SetUp();
        if (!mSystem.running()) GTEST_SKIP() << mSystem.error();
        mSystem.Export(); // before the window's first job reaches for the system bus
        NewDataRec(0, u"A"_s);
        TDataRec rec = DataRecList.at(0);
        rec.TagetDir = MakeTempDir(u"A"_s);
        rec.RevisionPath = rec.TagetDir;
        DataRecList.replace(0, rec);
        for (int k = 0; k < 20; ++k)
            WriteFile(rec.TagetDir + u"sub/f%1.dwg"_s.arg(k), "dwg");
    }

    static void Start(TVelvMainForm& form)
    {
        form.action(u"BackUpAction"_s)->trigger();
        ASSERT_TRUE(form.JobRunningF());
    }

    PrivateBus mSystem{PrivateBus::Kind::System};
};

TEST_F(JobSleepLockTest, HeldFromTheStartUntilTheJobEndsOrIsStopped)
{
    StandIn logind(mSystem, StandIn::Login);
    ASSERT_TRUE(logind.running()) << logind.error();
    auto form = Open();

    for (const bool stop : {false, true}) {
        const qsizetype before = logind.Calls(u"Inhibit"_s).size();
        Start(*form);
        const QList<StandInCall> taken = logind.Calls(u"Inhibit"_s);
        ASSERT_EQ(taken.size(), before + 1) << stop;
        QMap<QString, QString> asked = taken.last().Fields;
        asked.remove(u"lock"_s);
        EXPECT_EQ(asked, (QMap<QString, QString>{{u"what"_s, u"sleep"_s},
                                                 {u"who"_s, u"Velvane"_s},
                                                 {u"why"_s, u"バックアップ中"_s},
                                                 {u"mode"_s, u"block"_s}}));
        // The job's end is handled on this thread, which has not looked at its events yet.
        EXPECT_EQ(logind.Calls(u"Released"_s).size(), before) << stop;
        if (stop) QTest::keyClick(form.get(), Qt::Key_Escape);
        ASSERT_TRUE(WaitForJobEnd(*form));
        ASSERT_TRUE(logind.WaitForCall(u"Released"_s, int(before) + 1)) << stop;
        EXPECT_EQ(logind.Calls(u"Released"_s).last().Field(u"lock"_s),
                  taken.last().Field(u"lock"_s));
        const QString end = stop ? u"作業を中断しました。"_s : u"作業が終了しました。"_s;
        EXPECT_TRUE(PaneLines(*form).contains(end)) << stop;
    }
}

// Without the lock the backup still runs, to its normal end.
TEST_F(JobSleepLockTest, JobRunsWhenLogindRefusesOrIsMissing)
{
    auto form = Open();
    for (const bool present : {true, false}) {
        std::unique_ptr<StandIn> logind;
        if (present) {
            logind = std::make_unique<StandIn>(mSystem, StandIn::Login, true);
            ASSERT_TRUE(logind->running()) << logind->error();
        }
        Start(*form);
        ASSERT_TRUE(WaitForJobEnd(*form));
        const QStringList lines = PaneLines(*form);
        EXPECT_TRUE(lines.contains(u"作業が終了しました。"_s)) << present;
        EXPECT_EQ(form->ErrorCount(), 0) << lines.join(u'\n').toStdString();
        if (present) {
            EXPECT_EQ(logind->Calls(u"Inhibit"_s).size(), 1);
        }
    }
}

} // namespace
