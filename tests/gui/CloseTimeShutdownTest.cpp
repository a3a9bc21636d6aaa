// After the close-time copies the machine is switched off, when the user chose so: only
// after copies that all went well, after a countdown that can be stopped, and through
// logind, here the stand-in on a private system bus. Whatever keeps it on is said in the
// window, in the job's log and, where the user may have walked away, in a box.

#include "MainWindowFixture.h"
#include "common/StandInBus.h"
#include "mainwindow/EndInfoForm.h"
#include "mainwindow/JobControl.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

class CloseTimeShutdownTest : public WindowTestBase
{
protected:
    void SetUp() override
    {
        WindowTestBase::SetUp();
        if (!mSystem.running()) GTEST_SKIP() << mSystem.error();
        mSystem.Export(); // before anything in this process reaches for the system bus
        SystemSettings.AppCloseAutoExecF = true;
        SystemSettings.ShutdownAfterF = true;
    }

    static void AddBackUp(bool withTarget = true)
    {
        const int i = DataRecList.count();
        NewDataRec(i, u"図面"_s);
        const QString target = MakeTempDir(u"target"_s);
        DataRecList.update(i, [&](TDataRec& rec) {
            rec.TagetDir = target;
            rec.RevisionPath = target;
        });
        if (withTarget)
            WriteFile(target + u"a.dwg", "a");
        else
            QDir(target).removeRecursively();
    }

    enum class Stop { Never, BeforeTheStart, DuringTheCopies };

    // The close-time window with its copies run to their end.
    void RunCopies(Stop stop = Stop::Never)
    {
        mForm = Open();
        mEnd = std::make_unique<TEndInfoForm>(mJobs, 0, mForm.get());
        mEnd->show();
        QCoreApplication::processEvents();
        if (stop == Stop::BeforeTheStart) mEnd->StopB->click();
        FireTimer(mEnd.get(), u"StartTimer"_s);
        // The job's end reaches this thread only once it looks at its events again.
        if (stop == Stop::DuringTheCopies) mEnd->StopB->click();
        ASSERT_TRUE(WaitForJobEnd(mJobs));
        QCoreApplication::processEvents();
    }

    QStringList PaneLines() const
    {
        QStringList lines;
        for (int i = 0; i < mEnd->DEVeza1->axLinesCount(); ++i)
            lines << StripLineMarks(mEnd->DEVeza1->axLines(i));
        return lines;
    }
    static QString Log() { return QString::fromUtf8(ReadFile(SettingsDir + u"log/VelvLog1.txt")); }
    QString Panel() const { return Child<QLabel>(mEnd.get(), "Panel1")->text(); }

    PrivateBus mSystem{PrivateBus::Kind::System};
    TJobControl mJobs{{}};
    std::unique_ptr<TVelvMainForm> mForm;
    std::unique_ptr<TEndInfoForm> mEnd;
};

TEST_F(CloseTimeShutdownTest, GoodCopiesCountDownAndThenAskLogind)
{
    StandIn logind(mSystem, StandIn::Login);
    ASSERT_TRUE(logind.running()) << logind.error();
    ScopedResponder responder;
    AddBackUp();
    RunCopies();

    EXPECT_EQ(logind.Calls(u"CanPowerOff"_s).size(), 1);
    EXPECT_TRUE(mEnd->ShutdownTimer->isActive());
    EXPECT_EQ(mEnd->ShutdownTimer->interval(), 30000);
    EXPECT_FALSE(mEnd->CloseTimer->isActive());
    EXPECT_TRUE(mEnd->StopB->isEnabled());
    EXPECT_TRUE(Panel().startsWith(u"あと30秒で"_s)) << Panel().toStdString();
    FireTimer(mEnd.get(), u"CountdownTimer"_s);
    EXPECT_TRUE(Panel().startsWith(u"あと29秒で"_s)) << Panel().toStdString();
    EXPECT_TRUE(PaneLines().contains(u"30秒後にｺﾝﾋﾟｭｰﾀをｼｬｯﾄﾀﾞｳﾝします。"_s));
    EXPECT_TRUE(logind.Calls(u"PowerOff"_s).isEmpty()) << "switched off before the countdown ended";

    FireTimer(mEnd.get(), u"ShutdownTimer"_s);
    ASSERT_TRUE(logind.WaitForCall(u"PowerOff"_s));
    EXPECT_EQ(logind.Calls(u"PowerOff"_s).first().Field(u"interactive"_s), u"true");
    ASSERT_TRUE(QTest::qWaitFor([this] { return !mEnd->isVisible(); }, 5000));
    EXPECT_EQ(mEnd->result(), QDialog::Accepted);
    // One log of the whole close, summary and shutdown alike, written before the end.
    const QString log = Log();
    EXPECT_TRUE(log.contains(u"作業が終了しました。"_s) && log.contains(u"ｼｬｯﾄﾀﾞｳﾝします。"_s))
        << log.toStdString();
    EXPECT_FALSE(QFile::exists(SettingsDir + u"log/VelvLog2.txt"));
    EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(u'\n').toStdString();
}

// Stop, Esc and closing the window all stop the countdown; the window then closes as
// after any close-time copy.
TEST_F(CloseTimeShutdownTest, CountdownCanBeStopped)
{
    StandIn logind(mSystem, StandIn::Login);
    ASSERT_TRUE(logind.running()) << logind.error();
    AddBackUp();
    for (const char* how : {"StopB", "Esc", "close"}) {
        RunCopies();
        ASSERT_TRUE(mEnd->ShutdownTimer->isActive()) << how;
        if (QByteArray(how) == "StopB")
            mEnd->StopB->click();
        else if (QByteArray(how) == "Esc")
            QTest::keyClick(mEnd->DEVeza1, Qt::Key_Escape);
        else
            mEnd->close();
        EXPECT_FALSE(mEnd->ShutdownTimer->isActive()) << how;
        EXPECT_FALSE(mEnd->CountdownTimer->isActive()) << how;
        EXPECT_TRUE(PaneLines().contains(u"ｼｬｯﾄﾀﾞｳﾝは取り消されました。"_s)) << how;
        EXPECT_TRUE(Log().contains(u"ｼｬｯﾄﾀﾞｳﾝは取り消されました。"_s)) << how;
        if (QByteArray(how) != "close") {
            EXPECT_TRUE(mEnd->CloseTimer->isActive()) << how;
        }
        mEnd.reset();
    }
    // The session ending meanwhile closes the window from outside; its log is still written.
    RunCopies();
    mEnd->done(QDialog::Rejected);
    mEnd.reset();
    EXPECT_TRUE(Log().contains(u"30秒後にｺﾝﾋﾟｭｰﾀをｼｬｯﾄﾀﾞｳﾝします。"_s));
    EXPECT_FALSE(Log().contains(u"取り消されました"_s)) << "not the newest log";

    QTest::qWait(50);
    EXPECT_TRUE(logind.Calls(u"PowerOff"_s).isEmpty());
}

// Copies that were stopped or went wrong keep the machine on for someone to look at them,
// and so does a shutdown the user never chose: logind is not even asked.
TEST_F(CloseTimeShutdownTest, NoShutdownAfterStoppedOrFailedCopiesOrWhenNotChosen)
{
    StandIn logind(mSystem, StandIn::Login);
    ASSERT_TRUE(logind.running()) << logind.error();
    struct Case
    {
        const char* what;
        bool chosen;
        bool target;
        Stop stop;
        QString line; // empty: nothing is said about a shutdown
        bool box;
    };
    const QList<Case> cases = {
        {"not chosen", false, true, Stop::Never, {}, false},
        {"errors", true, false, Stop::Never,
         u"終了時のｺﾋﾟｰでｴﾗｰが発生したため、ｼｬｯﾄﾀﾞｳﾝしませんでした。"_s, true},
        {"stopped before the start", true, true, Stop::BeforeTheStart,
         u"ｼｬｯﾄﾀﾞｳﾝは取り消されました。"_s, false},
        {"stopped during the copies", true, true, Stop::DuringTheCopies,
         u"終了時のｺﾋﾟｰが中止されたため、ｼｬｯﾄﾀﾞｳﾝしませんでした。"_s, false},
    };
    for (const Case& c : cases) {
        DataRecList.clear();
        SystemSettings.ShutdownAfterF = c.chosen;
        AddBackUp(c.target);
        ScopedResponder responder;
        RunCopies(c.stop);
        EXPECT_FALSE(mEnd->ShutdownTimer->isActive()) << c.what;
        EXPECT_TRUE(mEnd->CloseTimer->isActive()) << c.what;
        const QStringList lines = PaneLines();
        EXPECT_EQ(lines.filter(u"ｼｬｯﾄﾀﾞｳﾝ"_s),
                  c.line.isEmpty() ? QStringList() : QStringList{c.line})
            << c.what;
        EXPECT_EQ(responder.texts().size(), c.box ? 1 : 0) << c.what;
        if (c.box) {
            EXPECT_TRUE(responder.texts().first().startsWith(c.line)) << c.what;
        }
        mEnd.reset();
    }
    EXPECT_TRUE(logind.Calls(u"CanPowerOff"_s).isEmpty());
    EXPECT_TRUE(logind.Calls(u"PowerOff"_s).isEmpty());
}

// A refusal, asked beforehand or on the request itself, is an error line in the log and a
// box for whoever expected the machine to be off.
TEST_F(CloseTimeShutdownTest, RefusalIsReported)
{
    AddBackUp();
    for (const bool onRequest : {false, true}) {
        LoginAnswers answers;
        answers.canPowerOff = onRequest ? u"yes"_s : u"no"_s;
        answers.refusePowerOff = onRequest;
        StandIn logind(mSystem, StandIn::Login, answers);
        ASSERT_TRUE(logind.running()) << logind.error();
        ScopedResponder responder;
        RunCopies();
        if (onRequest) {
            FireTimer(mEnd.get(), u"ShutdownTimer"_s);
            ASSERT_TRUE(QTest::qWaitFor([this] { return mEnd->CloseTimer->isActive(); }, 5000));
        }
        EXPECT_EQ(logind.Calls(u"PowerOff"_s).size(), onRequest ? 1 : 0);
        EXPECT_TRUE(mEnd->CloseTimer->isActive()) << onRequest;
        const QStringList errors = PaneLines().filter(u"Error:ｼｬｯﾄﾀﾞｳﾝできま"_s);
        ASSERT_EQ(errors.size(), 1) << PaneLines().join(u'\n').toStdString();
        EXPECT_TRUE(errors[0].contains(u"許可されていません"_s)) << errors[0].toStdString();
        EXPECT_TRUE(Log().contains(errors[0])) << onRequest;
        ASSERT_EQ(responder.texts().size(), 1) << onRequest;
        EXPECT_TRUE(responder.texts()[0].contains(u"ｼｬｯﾄﾀﾞｳﾝできませんでした"_s));
        mEnd.reset();
    }
}

} // namespace
