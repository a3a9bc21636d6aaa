// The scheduled task and the autostart entry on real files, with small scripts standing in
// for systemctl and crontab so that no test touches the real session or the user's crontab.

#include "platform/Scheduler.h"

#include "common/TestSupport.h"
#include "platform/StandardFolders.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace velv;
using namespace velv::test;

namespace {

// Each test gets its own ScopedFakeScheduler. mTools and mCron are read from it during
// construction, which works because members are initialised in declaration order and mFake comes
// first. mTools refers into mFake and is valid only while the fixture lives.
class SchedulerTest : public ::testing::Test
{
protected:
    // The standard folders are resolved before each test, so the folder values used by the
    // scheduler and by the assertions are set before anything is applied.
    void SetUp() override { ResolveStandardFolders(); }

    ScopedFakeScheduler mFake;
    const SchedulerTools& mTools = mFake.tools();
    const QString mCron = mFake.crontabPath();
    // The blank in this path makes each test check the quoting: double quotes in the service and
    // single quotes in the crontab.
    const QString mProgram = QStringLiteral("/opt/my tools/velvane");
};

TEST_F(SchedulerTest, DailyTimerIsWrittenEnabledReadBackAndRemoved)
{
    // Starting the fake session is what makes systemd the backend here; the crontab test below
    // leaves it out and gets cron.
    mFake.startSession();
    QString error;
    ASSERT_TRUE(ApplySchedule({ScheduleKind::Daily, QTime(7, 30)}, mProgram, error, mTools))
        << error.toStdString();
    const QString timer = QString::fromUtf8(ReadFile(SystemdUserDir() + u"velvane-task.timer"));
    const QString service = QString::fromUtf8(ReadFile(SystemdUserDir() + u"velvane-task.service"));
    EXPECT_TRUE(timer.contains(u"\nOnCalendar=*-*-* 07:30:00\nPersistent=true\n"))
        << timer.toStdString();
    EXPECT_TRUE(timer.contains(u"\nWantedBy=timers.target\n"));
    EXPECT_TRUE(service.contains(u"\nExecStart=\"/opt/my tools/velvane\" /t\n"))
        << service.toStdString();
    // The calls are checked in order: the environment probe first, then daemon-reload so the new
    // unit files are read before the timer is enabled, then restart so the new time takes effect.
    EXPECT_EQ(mFake.calls(), QStringList({u"--user show-environment"_qs, u"--user daemon-reload"_qs,
                                          u"--user enable velvane-task.timer"_qs,
                                          u"--user restart velvane-task.timer"_qs}));
    const ScheduleState read = ReadSchedule(mTools);
    EXPECT_EQ(read.backend, ScheduleBackend::Systemd);
    EXPECT_TRUE(read.schedule == TaskSchedule({ScheduleKind::Daily, QTime(7, 30)}));
    EXPECT_FALSE(QFile::exists(mCron)) << "no crontab is created while systemd serves";

    // An empty TaskSchedule means off, as the Off kind read back below shows; switching off
    // deletes both unit files and disables the timer with --now.
    ASSERT_TRUE(ApplySchedule({}, mProgram, error, mTools));
    EXPECT_FALSE(QFile::exists(SystemdUserDir() + u"velvane-task.timer"));
    EXPECT_FALSE(QFile::exists(SystemdUserDir() + u"velvane-task.service"));
    EXPECT_TRUE(mFake.calls().contains(u"--user disable --now velvane-task.timer"_qs));
    EXPECT_EQ(ReadSchedule(mTools).schedule.kind, ScheduleKind::Off);
}

// A program in a folder with blanks and Japanese letters, as users name them, still gives a
// service systemd runs.
TEST_F(SchedulerTest, UnitsPassSystemdsOwnCheck)
{
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty()) GTEST_SKIP() << "systemd-analyze is not installed";
    const QString dir = MakeTempDir(QStringLiteral("units"));
    // A real copy of /bin/true in a folder named with blanks and Japanese letters gives
    // systemd-analyze an executable at the ExecStart path.
    const QString program = MakeTempDir(QStringLiteral("my tools 図面")) + u"velvane";
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
    ASSERT_EQ(ScheduleProgramProblem(program), QString());
    WriteFile(dir + u"velvane-task.service", ServiceUnitText(program).toUtf8());
    // The same service is verified with a daily timer and with a login timer; the login one
    // carries a null time.
    for (const TaskSchedule& s : {TaskSchedule{ScheduleKind::Daily, QTime(23, 5)},
                                  TaskSchedule{ScheduleKind::AtLogin, {}}}) {
        WriteFile(dir + u"velvane-task.timer", TimerUnitText(s).toUtf8());
        QProcess verify;
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start(analyze, {QStringLiteral("verify"), dir + u"velvane-task.timer",
                               dir + u"velvane-task.service"});
        ASSERT_TRUE(verify.waitForFinished(30000));
        EXPECT_EQ(verify.exitCode(), 0) << verify.readAll().toStdString();
    }
}

TEST_F(SchedulerTest, WithoutUserSystemdOneMarkedCrontabLineIsKept)
{
    // No session is started, so the fake offers no user systemd and the schedule goes to the
    // crontab; the user's line written first must survive every change.
    WriteFile(mCron, "0 1 * * * backup-photos\n");
    QString error;
    ASSERT_TRUE(ApplySchedule({ScheduleKind::Daily, QTime(6, 5)}, mProgram, error, mTools));
    // 6:05 becomes the cron fields "5 6 * * *", minute before hour; the path is single-quoted, and
    // the trailing marker comment is how the line is found again.
    EXPECT_EQ(ReadFile(mCron), "0 1 * * * backup-photos\n"
                               "5 6 * * * QT_QPA_PLATFORM=offscreen '/opt/my tools/velvane' /t "
                               "# velvane-task\n");
    ASSERT_TRUE(ApplySchedule({ScheduleKind::AtLogin, {}}, mProgram, error, mTools));
    const ScheduleState read = ReadSchedule(mTools);
    EXPECT_EQ(read.backend, ScheduleBackend::Cron);
    EXPECT_EQ(read.schedule.kind, ScheduleKind::AtLogin);
    // cronRunning stays false until the fake's startCron.
    EXPECT_FALSE(read.cronRunning) << "no cron daemon runs the line";
    mFake.startCron();
    EXPECT_TRUE(ReadSchedule(mTools).cronRunning);
    EXPECT_EQ(ReadFile(mCron).count("velvane-task"), 1) << "the line is replaced, not added";

    ASSERT_TRUE(ApplySchedule({}, mProgram, error, mTools));
    EXPECT_EQ(ReadFile(mCron), "0 1 * * * backup-photos\n") << "the user's own lines stay";
    EXPECT_FALSE(QFile::exists(SystemdUserDir() + u"velvane-task.timer"));
}

// Before, a program path holding a quote gave a service systemd rejects, and the timer was
// enabled all the same. Such a path is refused before any file or tool is touched, for
// either tool; a schedule can still be switched off.
TEST_F(SchedulerTest, ProgramPathThatCannotBeScheduledIsRefusedBeforeAnythingIsWritten)
{
    // Each path holds a double or single quote, a backslash, a percent or dollar sign, a line
    // break or tab, or is relative or contains a .. step.
    const QStringList refused = {
        u"/opt/a \"b\"/velvane"_qs, u"/opt/a'b/velvane"_qs,
        u"/opt/a\\b/velvane"_qs,    u"/opt/100%/velvane"_qs,
        u"/opt/$HOME/velvane"_qs,   u"/opt/a\nb/velvane"_qs,
        u"/opt/a\tb/velvane"_qs,    u"velvane"_qs,
        u"/opt/../velvane"_qs,
    };
    // Refused both without and with a user systemd, so the check runs before either backend is
    // chosen.
    for (const bool session : {false, true}) {
        if (session) mFake.startSession();
        for (const QString& program : refused) {
            QString error;
            EXPECT_FALSE(ApplySchedule({ScheduleKind::Daily, QTime(7, 30)}, program, error, mTools))
                << program.toStdString();
            // The message is the fixed heading and a carriage return, with the refused path after
            // a last carriage return.
            EXPECT_TRUE(error.startsWith(u"ｽｹｼﾞｭｰﾙを設定できませんでした。\r"))
                << error.toStdString();
            EXPECT_TRUE(error.endsWith(u'\r' + program)) << error.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(SystemdUserDir() + u"velvane-task.service"));
    EXPECT_FALSE(QFile::exists(SystemdUserDir() + u"velvane-task.timer"));
    EXPECT_FALSE(QFile::exists(mCron));
    // No systemctl call is recorded even after the session was started.
    EXPECT_EQ(mFake.calls(), QStringList()) << "systemctl was not even asked";

    QString error;
    // Switching off still succeeds when given a refused program path.
    EXPECT_TRUE(ApplySchedule({}, refused[0], error, mTools)) << error.toStdString();
}

TEST_F(SchedulerTest, NeitherSystemdNorCrontabIsReported)
{
    // Tool paths that do not exist give neither backend, so applying fails with the same heading.
    const SchedulerTools missing{u"/nonexistent/systemctl"_qs, u"/nonexistent/crontab"_qs};
    QString error;
    EXPECT_FALSE(ApplySchedule({ScheduleKind::Daily, QTime(6, 5)}, mProgram, error, missing));
    EXPECT_TRUE(error.startsWith(u"ｽｹｼﾞｭｰﾙを設定できませんでした。")) << error.toStdString();
}

TEST(Autostart, EntryExistsExactlyWhileResidentModeIsOn)
{
    ResolveStandardFolders();
    // A double quote, refused by the schedule, is accepted here: the entry escapes it as
    // backslash-quote inside the quoted Exec value.
    ASSERT_TRUE(SetAutostart(true, QStringLiteral("/opt/a \"b\"/velvane")));
    EXPECT_EQ(AutostartPath(), RoamingAppDataDir + u"autostart/jp.brindle.Velvane.desktop");
    const QByteArray entry = ReadFile(AutostartPath());
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/a \\\"b\\\"/velvane\"\n")) << entry.toStdString();
    const QString validate =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The entry is validated only where desktop-file-validate is installed; otherwise only the
    // Exec line is checked.
    if (!validate.isEmpty()) {
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(validate, {AutostartPath()});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
    }
    // Turning it off deletes the entry, and turning it off again still returns true.
    ASSERT_TRUE(SetAutostart(false, QString()));
    EXPECT_FALSE(QFile::exists(AutostartPath()));
    EXPECT_TRUE(SetAutostart(false, QString())) << "already off is fine";
}

// A line break in the program's path ended the Exec line, and what followed was a line of
// the entry: "Exec=" of another program ran at every login. Refused as the schedule does.
TEST(Autostart, APathWithAControlCharacterIsRefusedAndNothingWritten)
{
    ResolveStandardFolders();
    // Line feed, tab, carriage return and DEL (0x7f) each make SetAutostart return false with no
    // entry left behind.
    for (const QString& program :
         {u"/opt/v\nExec=/tmp/evil\nX=/velvane"_qs, u"/opt/a\tb/velvane"_qs,
          u"/opt/a\rb/velvane"_qs, u"/opt/a\x7f/velvane"_qs}) {
        EXPECT_FALSE(SetAutostart(true, program));
        EXPECT_FALSE(QFile::exists(AutostartPath()));
    }
}

} // namespace
