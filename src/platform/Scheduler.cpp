#include "platform/Scheduler.h"

#include "platform/FileSystem.h"
#include "platform/SafeRead.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>

namespace velv {

namespace {

constexpr qint64 kMaxUnitBytes = 64 << 10;

QString ConfigHome()
{
    if (!RoamingAppDataDir.isEmpty()) return RoamingAppDataDir;
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString TimerPath()
{
    return SystemdUserDir() + QString::fromUtf16(kTaskUnitName) + u".timer";
}

QString ServicePath()
{
    return SystemdUserDir() + QString::fromUtf16(kTaskUnitName) + u".service";
}

struct ToolResult
{
    bool ok = false;
    QByteArray out;
};

// A helper program with an argument list (never a shell line), stopped after 20 s so a
// hanging session bus cannot freeze the dialog for ever.
ToolResult RunTool(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(5000)) return {};
    if (!input.isNull()) process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            process.readAllStandardOutput()};
}

bool UserSystemdRuns(const SchedulerTools& tools)
{
    return RunTool(tools.systemctl, {QStringLiteral("--user"), QStringLiteral("show-environment")})
        .ok;
}

// systemd splits ExecStart at blanks. Only a path that passed ScheduleProgramProblem comes
// here: nothing inside the quotes needs an escape.
QString SystemdQuoted(const QString& text)
{
    return u'"' + text + u'"';
}

// The desktop entry's Exec rules: quoted, with ", `, $ and \ escaped inside the quotes.
QString DesktopExecQuoted(const QString& text)
{
    QString quoted;
    for (const QChar c : text) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

// cron hands the line to /bin/sh; as for SystemdQuoted, the path holds no quote and no "%"
// (a line end to cron).
QString ShellQuoted(const QString& text)
{
    return u'\'' + text + u'\'';
}

bool WriteUnit(const QString& path, const QString& text)
{
    return MakeFolderPath(SystemdUserDir()) == 0 && WriteFileReplacing(path, text.toUtf8()) == 0;
}

QStringList CrontabLines(const SchedulerTools& tools)
{
    // "crontab -l" fails when the user has no crontab yet: that is an empty one.
    const ToolResult listed = RunTool(tools.crontab, {QStringLiteral("-l")});
    QStringList lines = QString::fromUtf8(listed.out).split(u'\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool ApplyCron(const TaskSchedule& schedule, const QString& program, const SchedulerTools& tools)
{
    QStringList lines = CrontabLines(tools);
    const qsizetype before = lines.size();
    lines.erase(std::remove_if(
                    lines.begin(), lines.end(),
                    [](const QString& l) { return l.endsWith(QString::fromUtf16(kCronMarker)); }),
                lines.end());
    if (schedule.kind != ScheduleKind::Off)
        lines << CronLine(schedule, program);
    else if (lines.size() == before)
        return true; // nothing of ours: leave the crontab alone
    return RunTool(tools.crontab, {QStringLiteral("-")}, (lines.join(u'\n') + u'\n').toUtf8()).ok;
}

bool IsControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

} // namespace

SchedulerTools& ActiveSchedulerTools()
{
    static SchedulerTools tools;
    return tools;
}

TaskSchedule ScheduleFromTimer(const QString& text)
{
    static const QRegularExpression daily(
        QStringLiteral("^OnCalendar=\\*-\\*-\\* (\\d\\d):(\\d\\d)"),
        QRegularExpression::MultilineOption);
    const auto m = daily.match(text);
    if (m.hasMatch())
        return {ScheduleKind::Daily, QTime(m.captured(1).toInt(), m.captured(2).toInt())};
    if (text.contains(QStringLiteral("\nOnStartupSec="))) return {ScheduleKind::AtLogin, {}};
    return {};
}

TaskSchedule ScheduleFromCron(const QString& line)
{
    if (line.startsWith(QStringLiteral("@reboot"))) return {ScheduleKind::AtLogin, {}};
    const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() < 2) return {};
    const QTime time(parts[1].toInt(), parts[0].toInt());
    return time.isValid() ? TaskSchedule{ScheduleKind::Daily, time} : TaskSchedule{};
}

QString SystemdUserDir()
{
    return ConfigHome() + QStringLiteral("systemd/user/");
}

QString ServiceUnitText(const QString& program)
{
    return QStringLiteral("[Unit]\n"
                          "Description=Velvane scheduled copies\n"
                          "\n"
                          "[Service]\n"
                          "Type=oneshot\n"
                          // Nobody watches a timer's run: no window, no waits for a Stop press.
                          "Environment=QT_QPA_PLATFORM=offscreen\n"
                          "ExecStart=") +
           SystemdQuoted(program) + QStringLiteral(" /t\n");
}

QString TimerUnitText(const TaskSchedule& schedule)
{
    const QString when =
        schedule.kind == ScheduleKind::Daily
            ? u"OnCalendar=*-*-* " + schedule.time.toString(QStringLiteral("HH:mm")) +
                  u":00\nPersistent=true\n"
            // A minute after the session's manager starts, so the desktop has settled.
            : QStringLiteral("OnStartupSec=1min\n");
    return QStringLiteral("[Unit]\n"
                          "Description=Velvane scheduled copies\n"
                          "\n"
                          "[Timer]\n") +
           when +
           QStringLiteral("\n"
                          "[Install]\n"
                          "WantedBy=timers.target\n");
}

QString CronLine(const TaskSchedule& schedule, const QString& program)
{
    const QString when = schedule.kind == ScheduleKind::Daily
                             ? QString::number(schedule.time.minute()) + u' ' +
                                   QString::number(schedule.time.hour()) + u" * * *"
                             : QStringLiteral("@reboot");
    return when + u" QT_QPA_PLATFORM=offscreen " + ShellQuoted(program) + u" /t " +
           QString::fromUtf16(kCronMarker);
}

ScheduleState ReadSchedule(const SchedulerTools& tools)
{
    // A unit is a few lines: a larger file, a link or a FIFO in its place is not the timer
    // this program wrote, and is never followed, waited on or read whole.
    QByteArray timer;
    if (ReadOwnFile(TimerPath(), timer, kMaxUnitBytes) == OwnFileRead::Ok)
        return {ScheduleFromTimer(QString::fromUtf8(timer)), ScheduleBackend::Systemd};
    for (const QString& line : CrontabLines(tools))
        if (line.endsWith(QString::fromUtf16(kCronMarker)))
            return {ScheduleFromCron(line), ScheduleBackend::Cron, CronDaemonRunning(tools.proc)};
    return {};
}

bool CronDaemonRunning(const QString& proc)
{
    static const QStringList daemons{QStringLiteral("cron"), QStringLiteral("crond"),
                                     QStringLiteral("cronie"), QStringLiteral("fcron")};
    const QStringList pids = QDir(proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool number = false;
        pid.toUInt(&number);
        if (!number) continue;
        QFile comm(proc + u'/' + pid + u"/comm");
        if (comm.open(QIODevice::ReadOnly) &&
            daemons.contains(QString::fromUtf8(comm.readAll().trimmed())))
            return true;
    }
    return false;
}

QString ScheduleProgramProblem(const QString& program)
{
    const QString head = QStringLiteral("ｽｹｼﾞｭｰﾙを設定できませんでした。\r");
    // systemd takes only a normalized absolute path as the program of ExecStart.
    if (!program.startsWith(u'/') || QDir::cleanPath(program) != program)
        return head + u"ﾌﾟﾛｸﾞﾗﾑのﾊﾟｽが正しい絶対ﾊﾟｽではありません:\r" + program;
    // Quotes and backslashes in the program's name make systemd refuse the unit; "%" and "$"
    // would be read as specifiers, variables or cron's line ends. None can be escaped in
    // both places alike.
    const auto unsafe = [](QChar c) { return IsControl(c) || QStringView(u"\"'\\%$").contains(c); };
    if (std::any_of(program.begin(), program.end(), unsafe))
        return head + u"ﾌﾟﾛｸﾞﾗﾑのﾊﾟｽに使えない文字 (\" ' \\ % $ 改行など) があります。\r" +
               u"ﾌｫﾙﾀﾞ名を変えてから設定してください:\r" + program;
    return {};
}

bool ApplySchedule(const TaskSchedule& schedule, const QString& program, QString& error,
                   const SchedulerTools& tools)
{
    if (schedule.kind != ScheduleKind::Off) {
        error = ScheduleProgramProblem(program);
        if (!error.isEmpty()) return false; // nothing written, nothing enabled
    }
    if (!UserSystemdRuns(tools)) {
        if (ApplyCron(schedule, program, tools)) return true;
        error = QStringLiteral(
            "ｽｹｼﾞｭｰﾙを設定できませんでした。\r(systemd も crontab も使用できません)");
        return false;
    }
    const auto systemctl = [&tools](std::initializer_list<QString> args) {
        return RunTool(tools.systemctl, QStringList{QStringLiteral("--user")} + QStringList(args))
            .ok;
    };
    const QString timerName = QString::fromUtf16(kTaskUnitName) + u".timer";
    ApplyCron({}, program, tools); // a line of an earlier fallback goes
    if (schedule.kind == ScheduleKind::Off) {
        if (QFile::exists(TimerPath()))
            systemctl({QStringLiteral("disable"), QStringLiteral("--now"), timerName});
        QFile::remove(TimerPath());
        QFile::remove(ServicePath());
        systemctl({QStringLiteral("daemon-reload")});
        return true;
    }
    if (!WriteUnit(ServicePath(), ServiceUnitText(program)) ||
        !WriteUnit(TimerPath(), TimerUnitText(schedule))) {
        error = u"ﾀｲﾏｰを書き込めませんでした。\r" + SystemdUserDir();
        return false;
    }
    // restart, not start: a timer that runs already must take its new time.
    if (!systemctl({QStringLiteral("daemon-reload")}) ||
        !systemctl({QStringLiteral("enable"), timerName}) ||
        !systemctl({QStringLiteral("restart"), timerName})) {
        error = QStringLiteral("ﾀｲﾏｰを有効にできませんでした。");
        return false;
    }
    return true;
}

QString AutostartPath()
{
    return ConfigHome() + QStringLiteral("autostart/jp.brindle.Velvane.desktop");
}

bool SetAutostart(bool on, const QString& program)
{
    if (!on) return !QFile::exists(AutostartPath()) || QFile::remove(AutostartPath());
    // A line break in the path would end the Exec line and begin a line of its own in the
    // entry (another Exec, a Hidden=true): no escape of the entry's format holds it.
    if (std::any_of(program.begin(), program.end(), IsControl)) return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Velvane\n"
                                        "Comment=Velvane in the notification area\n"
                                        "Comment[ja]=通知領域に常駐する Velvane\n"
                                        "Exec=") +
                         DesktopExecQuoted(program) +
                         QStringLiteral("\n"
                                        "Icon=velvane\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n");
    return MakeFolderPath(ConfigHome() + QStringLiteral("autostart/")) == 0 &&
           WriteFileReplacing(AutostartPath(), text.toUtf8()) == 0;
}

} // namespace velv
