// A copy that ran while the window was hidden in the tray: its failure reaches the desktop,
// and the notice's "ログを見る" brings the window up on the run's log.

#include "MainWindowFixture.h"
#include "common/StandInBus.h"
#include "mainwindow/JobControl.h"
#include "settings/BackUpOutcome.h"
#include "settings/RunJournal.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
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
    QFile::remove(RunJournalPath());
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
    const QStringList lines = PaneLines(form);
    const QString pane = lines.join(u'\n');
    // The run failed outright: the pane says so, not "errors".
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(),
              u"見ていない間のｺﾋﾟｰが失敗しました。ﾛｸﾞ: " + SettingsDir + u"log/VelvLogUnseen.txt");
    EXPECT_TRUE(pane.contains(u"(009) " + rec.MirrorPath)) << pane.toStdString();
    // The error search reaches the run's error lines.
    QAction* findErr = form.findChild<QAction*>(u"FindErrAction"_s);
    ASSERT_TRUE(findErr);
    EXPECT_TRUE(findErr->isEnabled());
    QCoreApplication::processEvents();
    // The text stays in sight: the pane is not scrolled past its lines' ends.
    EXPECT_EQ(form.LogPane()->ClOffsetX(), 0);
    findErr->trigger();
    EXPECT_TRUE(form.LogPane()->SelText().startsWith(u"Error:"))
        << form.LogPane()->SelText().toStdString();
}

// The desktop (a launcher, a notice whose run has ended) reaches the running window through
// the application interface on the session bus.
TEST_F(UnattendedRunTest, ActivateActionShowLogBringsTheWindowUpOnThatLog)
{
    PrivateBus session(PrivateBus::Kind::Session);
    if (!session.running()) GTEST_SKIP() << session.error();
    session.Export();
    NewDataRec(0, u"図面"_s);
    const QString log = SettingsDir + u"log/VelvLogUnseen.txt";
    ASSERT_TRUE(QDir().mkpath(SettingsDir + u"log"));
    WriteFile(log, "ｺﾋﾟｰ開始\r\nError:ﾐﾗｰﾌｫﾙﾀﾞを作成できません。(009) /media/usb/\r\n終了\r\n");
    ASSERT_TRUE(RememberUnseenLog({log, RunOutcome::Failed}));
    SystemSettings.TrayModeF = true;
    AppHiddenF = true;

    TVelvMainForm form;
    form.CurrentRecIndex = 0;
    form.BuildTabs();
    ASSERT_FALSE(form.isVisible());
    QDBusConnection caller = QDBusConnection::connectToBus(session.address(), u"velv-desktop"_s);
    QDBusMessage call =
        QDBusMessage::createMethodCall(u"jp.brindle.Velvane"_s, u"/jp/brindle/Velvane"_s,
                                       u"org.freedesktop.Application"_s, u"ActivateAction"_s);
    call << u"show-log"_s << QVariant::fromValue(QVariantList{log}) << QVariantMap();
    QDBusPendingCall pending = caller.asyncCall(call, 5000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 5000));
    EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
    EXPECT_TRUE(form.isVisible());
    const QStringList lines = PaneLines(form);
    EXPECT_EQ(lines.count(u"見ていない間のｺﾋﾟｰが失敗しました。ﾛｸﾞ: " + log), 1)
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.join(u'\n').contains(u"(009) /media/usb/"));
    EXPECT_TRUE(PeekUnseenLog().Path.isEmpty()) << "seen";
    EXPECT_TRUE(form.findChild<QAction*>(u"FindErrAction"_s)->isEnabled());
}

} // namespace
