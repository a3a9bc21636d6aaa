// A scheduled run nobody watches tells the desktop how it went: one notice per backup and
// outcome a day, through the notification service of the session bus (a stand-in on a
// private bus here), and the window opened afterwards shows the run's log. Each case sets
// its bus up before anything touches one and runs in a process of its own (ctest).

#include "TaskSettings.h"
#include "common/GuiSupport.h"
#include "common/StandInBus.h"
#include "common/TestSupport.h"
#include "mainwindow/MainForm.h"
#include "platform/StandardFolders.h"
#include "settings/BackUpOutcome.h"
#include "settings/StartUp.h"
#include "text/JUStrings.h"
#include "textview/DEVeza.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

int RunTask()
{
    QProcess velvane;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    velvane.setProcessEnvironment(env);
    velvane.start(QStringLiteral(VELVANE_EXE), {u"/t"_s});
    EXPECT_TRUE(velvane.waitForFinished(60000)) << "velvane /t did not end by itself";
    return velvane.exitCode();
}

QStringList PaneLines(TVelvMainForm& f)
{
    QStringList lines;
    for (int i = 0; i < f.LogPane()->axLinesCount(); ++i)
        lines << StripLineMarks(f.LogPane()->axLines(i));
    return lines;
}

#define START_SESSION_BUS(name)                                                                    \
    PrivateBus name(PrivateBus::Kind::Session);                                                    \
    if (!name.running()) GTEST_SKIP() << name.error();                                             \
    name.Export()

TEST(UnattendedNotice, AFailedScheduledRunIsAnnouncedOnceADayAndItsLogShownLater)
{
    START_SESSION_BUS(session);
    StandIn server(session, StandIn::Notifications);
    ASSERT_TRUE(server.running()) << server.error();
    ASSERT_TRUE(ResolveFolders());
    const QString target = MakeTempDir(u"work"_s);
    WriteFile(target + u"a.dwg", "drawing a");
    const QString plain = MakeTempDir(u"plain"_s);
    WriteFile(plain + u"file", "a plain file where the mirror should be");
    const QString unplugged = plain + u"file/mirror/";
    ASSERT_TRUE(WriteTaskSettings(target, unplugged));

    EXPECT_EQ(RunTask(), 2);
    ASSERT_TRUE(server.WaitForCall(u"Notify"_s));
    EXPECT_EQ(RunTask(), 2) << "the same failure the same day";
    const QList<StandInCall> calls = server.Calls(u"Notify"_s);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].Field(u"urgency"_s), u"2");
    EXPECT_TRUE(calls[0].Field(u"summary"_s).contains(u"Work"))
        << calls[0].Field(u"summary"_s).toStdString();
    EXPECT_TRUE(calls[0].Field(u"body"_s).contains(u"(009) " + unplugged))
        << calls[0].Field(u"body"_s).toStdString();
    EXPECT_EQ(calls[0].Field(u"actions"_s), u"show-log|ログを見る");

    // Plugged in again: a good run says nothing.
    ASSERT_TRUE(WriteTaskSettings(target, MakeTempDir(u"mirror"_s)));
    EXPECT_EQ(RunTask(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.Calls(u"Notify"_s).size(), 1);

    // The user opens the window: the log of the last failed run nobody saw is in the pane.
    ScopedResponder responder;
    TaskModeF = false;
    NoWatcherF = false;
    ASSERT_TRUE(LoadSystemSettings());
    SystemSettings.StartVisible = true;
    TVelvMainForm form;
    form.show();
    QCoreApplication::processEvents();
    const QStringList pane = PaneLines(form);
    const QString shown = pane.join(u'\n');
    EXPECT_TRUE(
        shown.contains(u"見ていない間のｺﾋﾟｰでｴﾗｰがありました。ﾛｸﾞ: " + SettingsDir + u"log/"))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"(009) " + unplugged)) << shown.toStdString();
    EXPECT_TRUE(TakeUnseenLog().isEmpty()) << "shown once";
}

TEST(UnattendedNotice, WithoutANotificationServiceTheRunStillEndsPromptly)
{
    START_SESSION_BUS(session); // a bus, but nobody owns the notification name
    ASSERT_TRUE(ResolveFolders());
    const QString target = MakeTempDir(u"work"_s);
    WriteFile(target + u"a.dwg", "drawing a");
    const QString plain = MakeTempDir(u"plain"_s);
    WriteFile(plain + u"file", "x");
    ASSERT_TRUE(WriteTaskSettings(target, plain + u"file/mirror/"));

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(RunTask(), 2);
    EXPECT_LT(timer.elapsed(), 20000) << "generous: only a hang fails this";
    EXPECT_EQ(ReadBackUpOutcome(u"Work"_s).Outcome, RunOutcome::Failed);
}

} // namespace
