#pragma once
// The scheduled task and the tray at login, set up the way a Linux desktop expects: a
// systemd user service + timer pair that runs "velvane /t" (one marked crontab line where no
// user systemd runs), and an XDG autostart entry. Main thread only: these start short-lived
// helper programs and wait for them.

#include <QString>
#include <QTime>

namespace velv {

enum class ScheduleKind { Off, Daily, AtLogin };

struct TaskSchedule
{
    ScheduleKind kind = ScheduleKind::Off;
    QTime time = QTime(21, 0); // Daily only

    bool operator==(const TaskSchedule& other) const
    {
        return kind == other.kind && (kind != ScheduleKind::Daily || time == other.time);
    }
};

enum class ScheduleBackend { None, Systemd, Cron };

// The helper programs, replaceable so that tests can stand in for them.
struct SchedulerTools
{
    QString systemctl = QStringLiteral("systemctl");
    QString crontab = QStringLiteral("crontab");
    // Where the running processes are listed (one folder per process with its "comm").
    QString proc = QStringLiteral("/proc");
};

// The tools the program uses; tests put stand-ins here.
SchedulerTools& ActiveSchedulerTools();

struct ScheduleState
{
    TaskSchedule schedule;
    ScheduleBackend backend = ScheduleBackend::None;
    // A crontab line runs only while a cron daemon does: without one it is written in vain.
    bool cronRunning = true;
};

// Whether a cron daemon (cron, crond, cronie, fcron) is among the processes of `proc`.
bool CronDaemonRunning(const QString& proc = QStringLiteral("/proc"));

inline constexpr char16_t kTaskUnitName[] = u"velvane-task";
inline constexpr char16_t kCronMarker[] = u"# velvane-task";

// Empty when `program` can stand as it is in a unit's ExecStart and in a crontab line (an
// absolute path; blanks are fine); otherwise the message for the user that says why not.
QString ScheduleProgramProblem(const QString& program);

QString SystemdUserDir(); // $XDG_CONFIG_HOME/systemd/user/
QString ServiceUnitText(const QString& program);
QString TimerUnitText(const TaskSchedule& schedule);
QString CronLine(const TaskSchedule& schedule, const QString& program);

// The schedule a timer unit's text or our crontab line sets; Off when it sets none this
// program writes.
TaskSchedule ScheduleFromTimer(const QString& text);
TaskSchedule ScheduleFromCron(const QString& line);

// Where the schedule stands now: the timer unit if there is one, else our crontab line.
ScheduleState ReadSchedule(const SchedulerTools& tools = {});

// Writes (or removes, for Off) the schedule. Prefers the user's systemd; falls back to
// crontab. A program ScheduleProgramProblem refuses is refused before anything is written.
// On failure `error` holds a short Japanese message for the user and what was set before
// stays as it was as far as the tools allow.
bool ApplySchedule(const TaskSchedule& schedule, const QString& program, QString& error,
                   const SchedulerTools& tools = {});

// $XDG_CONFIG_HOME/autostart/jp.brindle.Velvane.desktop: present exactly while `on`. A
// program path holding a control character (a line break, a tab) is refused: false, and
// nothing is written.
QString AutostartPath();
bool SetAutostart(bool on, const QString& program);

} // namespace velv
