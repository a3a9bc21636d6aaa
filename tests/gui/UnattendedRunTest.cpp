// A copy that ran while the window was hidden in the tray: its failure reaches the desktop,
// and the notice's "ログを見る" brings the window up on the run's log.

#include "MainWindowFixture.h"
#include "common/StandInBus.h"
#include "mainwindow/JobControl.h"
#include "settings/BackUpOutcome.h"

#include <QAction>
#include <QFile>
#include <memory>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

class UnattendedRunTest : public WindowTestBase
{
};

TEST_F(UnattendedRunTest, ANoticeOfAHiddenRunOpensTheWindowOnItsLog)
{
    PrivateBus session(PrivateBus::Kind::Session);
    if (!session.running()) GTEST_SKIP() << session.error();
    session.Export(); // before the window's tray icon reaches for the session bus
    StandIn server(session, StandIn::Notifications);
    ASSERT_TRUE(server.running()) << server.error();
    QFile::remove(BackUpOutcomePath());
    NewDataRec(0, u"図面"_s);
    TDataRec rec = DataRecList.at(0);
    rec.TagetDir = rec.RevisionPath = MakeTempDir(u"work"_s);
    WriteFile(rec.TagetDir + u"a.dwg", "a");
    const QString plain = MakeTempDir(u"plain"_s);
    WriteFile(plain + u"file", "x");
    rec.MirroringF = true;
    rec.MirrorPath = plain + u"file/mirror/";
    DataRecList.replace(0, rec);
    SystemSettings.TrayModeF = true;

    TVelvMainForm form;
    form.CurrentRecIndex = 0;
    form.BuildTabs();
    // Resident and hidden, as after a start at login.
    form.StartJob(TbackUpState::stBackUP, false, false);
    ASSERT_TRUE(form.JobRunningF());
    ASSERT_TRUE(WaitForJobEnd(form));
    ASSERT_TRUE(server.WaitForCall(u"Notify"_s));
    const StandInCall notice = server.Calls(u"Notify"_s).first();
    EXPECT_TRUE(notice.Field(u"body"_s).contains(u"(009) " + rec.MirrorPath));

    form.LogPane()->Clear();
    ASSERT_TRUE(server.EmitActionInvoked(notice.Field(u"id"_s).toUInt(), u"show-log"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.isVisible(); }, 5000));
    const QString pane = PaneLines(form).join(u'\n');
    EXPECT_TRUE(pane.contains(u"見ていない間のｺﾋﾟｰでｴﾗｰがありました。")) << pane.toStdString();
    EXPECT_TRUE(pane.contains(u"(009) " + rec.MirrorPath)) << pane.toStdString();
}

} // namespace
