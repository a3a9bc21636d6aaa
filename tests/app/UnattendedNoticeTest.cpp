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
#include "settings/RunJournal.h"
#include "settings/StartUp.h"
#include "text/JUStrings.h"
#include "textview/DEVeza.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

QProcessEnvironment TaskEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    return env;
}

// Runs "velvane /t" to its end. A run whose notice is shown stays for its action: the user
// of `server` dismisses each notice, as one does who has read it.
int RunTask(const StandIn* server = nullptr, const QProcessEnvironment& env = TaskEnvironment(),
            QByteArray* err = nullptr)
{
    QProcess velvane;
    velvane.setProcessEnvironment(env);
    velvane.start(QStringLiteral(VELVANE_EXE), {u"/t"_s});
    QElapsedTimer timer;
    timer.start();
    QSet<QString> dismissed;
    while (!velvane.waitForFinished(100)) {
        if (timer.elapsed() > 60000) {
            ADD_FAILURE() << "velvane /t did not end by itself";
            velvane.kill();
            velvane.waitForFinished();
            return -1;
        }
        if (!server) continue;
        for (const StandInCall& call : server->Calls(u"Notify"_s))
            if (!dismissed.contains(call.Field(u"id"_s))) {
                dismissed.insert(call.Field(u"id"_s));
                server->EmitNotificationClosed(call.Field(u"id"_s).toUInt());
            }
    }
    if (err) *err = velvane.readAllStandardError();
    return velvane.exitCode();
}

// A backup whose mirror folder cannot be made: each scheduled run of it fails.
QString WriteFailingTask()
{
    const QString target = MakeTempDir(u"work"_s);
    WriteFile(target + u"a.dwg", "drawing a");
    const QString plain = MakeTempDir(u"plain"_s);
    WriteFile(plain + u"file", "a plain file where the mirror should be");
    const QString unplugged = plain + u"file/mirror/";
    EXPECT_TRUE(WriteTaskSettings(target, unplugged));
    return unplugged;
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
    const QString unplugged = WriteFailingTask();
    const QString target = MakeTempDir(u"work"_s);
    WriteFile(target + u"a.dwg", "drawing a");

    EXPECT_EQ(RunTask(&server), 2);
    ASSERT_TRUE(server.WaitForCall(u"Notify"_s));
    EXPECT_EQ(RunTask(&server), 2) << "the same failure the same day";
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
    EXPECT_EQ(RunTask(&server), 0);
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
    EXPECT_TRUE(shown.contains(u"見ていない間のｺﾋﾟｰが失敗しました。ﾛｸﾞ: " + SettingsDir +
                               u"log/VelvLogUnseen.txt"))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"(009) " + unplugged)) << shown.toStdString();
    EXPECT_TRUE(TakeUnseenLog().Path.isEmpty()) << "shown once";
}

TEST(UnattendedNotice, WithoutANotificationServiceTheRunStillEndsPromptly)
{
    START_SESSION_BUS(session); // a bus, but nobody owns the notification name
    ASSERT_TRUE(ResolveFolders());
    WriteFailingTask();

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(RunTask(), 2);
    EXPECT_LT(timer.elapsed(), 20000) << "generous: only a hang fails this";
    EXPECT_EQ(ReadBackUpOutcome(u"Work"_s).Outcome, RunOutcome::Failed);
    EXPECT_TRUE(ReadBackUpOutcome(u"Work"_s).Notified.isEmpty())
        << "nobody was told, so nothing counts as told";

    // The service is back: the same failure the same day is told now.
    StandIn server(session, StandIn::Notifications);
    ASSERT_TRUE(server.running()) << server.error();
    EXPECT_EQ(RunTask(&server), 2);
    EXPECT_EQ(server.Calls(u"Notify"_s).size(), 1);
    EXPECT_EQ(ReadBackUpOutcome(u"Work"_s).Notified.size(), 1);
}

// cron hands its jobs neither a bus address nor a runtime folder, yet the session of the
// user who is logged in listens at /run/user/<uid>/bus: a run started as cron starts it tells
// that session. Without any session Qt's complaint about the missing runtime folder is not
// the first thing the run says.
TEST(UnattendedNotice, ARunStartedAsCronStartsItFindsTheUsersSessionBus)
{
    const QString userRuntime = u"/run/user/"_s + QString::number(::geteuid());
    if (!QFileInfo(u"/run/user"_s).isDir() || QFileInfo::exists(userRuntime))
        GTEST_SKIP() << "no /run/user, or a session of this user runs there: left alone";
    if (!QDir().mkdir(userRuntime)) GTEST_SKIP() << "cannot make " << userRuntime.toStdString();
    const auto removeRuntime = qScopeGuard([&] { QDir(userRuntime).removeRecursively(); });
    ASSERT_TRUE(
        QFile::setPermissions(userRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment env = TaskEnvironment();
    for (const QString& name :
         {u"DBUS_SESSION_BUS_ADDRESS"_s, u"XDG_RUNTIME_DIR"_s, u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s})
        env.remove(name);
    ASSERT_TRUE(ResolveFolders());
    WriteFailingTask();
    {
        PrivateBus session(PrivateBus::Kind::Session, userRuntime + u"/bus");
        if (!session.running()) GTEST_SKIP() << session.error();
        StandIn server(session, StandIn::Notifications);
        ASSERT_TRUE(server.running()) << server.error();
        EXPECT_EQ(RunTask(&server, env), 2);
        ASSERT_EQ(server.Calls(u"Notify"_s).size(), 1);
        EXPECT_EQ(server.Calls(u"Notify"_s).first().Field(u"urgency"_s), u"2");
        EXPECT_EQ(ReadBackUpOutcome(u"Work"_s).Notified.size(), 1);
    }

    QDir(userRuntime).removeRecursively();
    QByteArray err;
    EXPECT_EQ(RunTask(nullptr, env, &err), 2);
    EXPECT_TRUE(err.startsWith("ｽﾘｰﾌﾟを抑止できません") || err.startsWith("Error:"))
        << err.toStdString();
    EXPECT_FALSE(err.contains("XDG_RUNTIME_DIR")) << err.toStdString();
}

// The notice outlives the run's window: its "ログを見る" starts the program the way the desktop
// does (D-Bus activation through the service file) on that run's log.
TEST(UnattendedNotice, TheNoticesActionAfterTheRunStartsTheWindowOnItsLog)
{
    PrivateBus session(PrivateBus::Kind::Session, {}, QStringLiteral(VELV_SERVICE_DIR));
    if (!session.running()) GTEST_SKIP() << session.error();
    session.Export();
    StandIn server(session, StandIn::NotificationsKept);
    ASSERT_TRUE(server.running()) << server.error();
    ASSERT_TRUE(ResolveFolders());
    const QString unplugged = WriteFailingTask();

    QProcess task;
    task.setProcessEnvironment(TaskEnvironment());
    task.start(QStringLiteral(VELVANE_EXE), {u"/t"_s});
    ASSERT_TRUE(server.WaitForCall(u"Notify"_s, 1, 60000));
    const StandInCall notice = server.Calls(u"Notify"_s).first();
    const TUnseenLog unseen = PeekUnseenLog();
    EXPECT_EQ(unseen.Path, SettingsDir + u"log/VelvLogUnseen.txt");
    EXPECT_EQ(unseen.Outcome, RunOutcome::Failed);
    EXPECT_TRUE(ReadFile(unseen.Path).contains(unplugged.toUtf8()));
    EXPECT_FALSE(task.waitForFinished(1000)) << "ended before its notice was answered";

    ASSERT_TRUE(server.EmitActionInvoked(notice.Field(u"id"_s).toUInt(), u"show-log"_s));
    ASSERT_TRUE(task.waitForFinished(30000));
    EXPECT_EQ(task.exitCode(), 2) << task.readAllStandardError().toStdString();

    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    const QString app = u"jp.brindle.Velvane"_s;
    EXPECT_TRUE(bus.interface()->isServiceRegistered(app).value()) << "the bus started the program";
    // The window it opened has shown the log: nothing is left unseen.
    EXPECT_TRUE(QTest::qWaitFor([] { return PeekUnseenLog().Path.isEmpty(); }, 20000));
    const uint pid = bus.interface()->servicePid(app).value();
    ASSERT_GT(pid, 0u);
    ::kill(pid_t(pid), SIGTERM);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !bus.interface()->isServiceRegistered(app).value(); }, 20000));
}

} // namespace
