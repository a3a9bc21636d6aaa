// Entry: folders, the move of an old installation, the start switches, one running
// instance, then the main window shown or hidden.

#include "app/SingleInstance.h"
#include "app/TaskPreview.h"
#include "engine/RunNotices.h"
#include "gui/MessageBoxes.h"
#include "gui/QtTranslation.h"
#include "gui/ScreenDpi.h"
#include "mainwindow/MainForm.h"
#include "platform/ApplicationService.h"
#include "platform/DateTimeNumber.h"
#include "platform/MessageBox.h"
#include "platform/NoticeWait.h"
#include "platform/QuitSignals.h"
#include "platform/SessionBus.h"
#include "platform/StandardFolders.h"
#include "platform/TextFile.h"
#include "settings/StartUp.h"
#include "settings/SystemSettings.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

using namespace velv;

namespace {

QString FirstArgument(int argc, char** argv)
{
    return argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
}

// An unattended scheduled run (cron, a systemd timer) has no desktop to show a window on.
void ChooseHeadlessPlatform(bool taskMode)
{
    const bool noDisplay =
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (taskMode && noDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// A run that cron starts outside any session has no runtime folder; Qt says so on standard
// error, where the user of a failed run then reads it first. Our own runtime needs are met
// without it (the single-instance lock has a folder of its own).
QtMessageHandler gQtMessages = nullptr;

void QuietRuntimeFolderWarning(QtMsgType type, const QMessageLogContext& context,
                               const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(u"QStandardPaths: XDG_RUNTIME_DIR not set"))
        return;
    if (gQtMessages)
        gQtMessages(type, context, message);
    else
        std::fputs((message + u'\n').toLocal8Bit().constData(), stderr);
}

void PrintError(const QString& line)
{
    std::fputs((line + u'\n').toLocal8Bit().constData(), stderr);
}

// A scheduled run that copies nothing says why and fails, so that the timer or cron job that
// started it shows the failure instead of a backup that silently stopped.
int TaskNotRun(const QString& reason)
{
    PrintError(u"ｽｹｼﾞｭｰﾙされたﾀｽｸを実行できませんでした: " + reason);
    return 2;
}

// The status follows the outcomes the run kept for its backups (`outcomeStatus`): a backup
// that failed — a folder it needed could not be used, or it copied nothing and had errors —
// fails the run (2), also when the other backups did their part. A run that copied but had
// errors, or was stopped, did only part of its work (1). `failures` are the lines of what
// could not run at all.
int TaskOutcome(QStringList failures, int outcomeStatus, bool hadErrors)
{
    const int status = std::max({outcomeStatus, failures.isEmpty() ? 0 : 2, hadErrors ? 1 : 0});
    if (status == 1)
        PrintError(u"ｽｹｼﾞｭｰﾙされたﾀｽｸでｴﾗｰがありました。ﾛｸﾞ: " + SettingsDir + u"log/VelvLog1.txt");
    if (status < 2) return status;
    failures.removeDuplicates(); // both copy kinds of a backup report a missing target
    for (QString& line : failures)
        PrintError(line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    PrintError(u"ｽｹｼﾞｭｰﾙされたﾀｽｸで実行できなかったﾊﾞｯｸｱｯﾌﾟがあります。ﾛｸﾞ: " + SettingsDir +
               u"log/VelvLog1.txt");
    return 2;
}

int NotStarted(const QString& reason)
{
    return TaskModeF ? TaskNotRun(reason) : 0;
}

// A scheduled run's notice outlives it; the server reports the chosen action to the sender
// alone. So the run, its work done and its window gone, stays while its notice is shown and
// passes "ログを見る" on to the program as the desktop starts it (or to the running window). Not
// longer than this: a systemd timer does not start the next day's run while this one lasts.
constexpr int kNoticeWaitMs = 20 * 60 * 60 * 1000;

void PassNoticeActionOn(TNoticeWait& wait, const QHash<uint, QString>& notices,
                        std::unique_ptr<SingleInstance>& instance, const QuitSignals& quitSignals)
{
    if (notices.isEmpty()) return;
    // The next run, or the user's start of the window, must not be handed to this one.
    instance.reset();
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &wait, &TNoticeWait::Stop);
    const QList<uint> ids = notices.keys();
    const QString key = wait.WaitForAction(ids, kNoticeWaitMs);
    if (key != QStringView(kShowLogAction)) return;
    QString log;
    for (const uint id : ids)
        if (!notices.value(id).isEmpty()) log = notices.value(id);
    if (!ActivateApplicationAction(key, {log}))
        PrintError(u"ﾛｸﾞを表示するｳｨﾝﾄﾞｳを開けませんでした: " + log);
}

int PreviewTask()
{
    if (!LoadSystemSettings())
        return NotStarted(QStringLiteral("ﾊﾞｯｸｱｯﾌﾟの設定を読み込めませんでした。"));
    if (DataRecList.count() == 0)
        return TaskNotRun(u"ﾊﾞｯｸｱｯﾌﾟが設定されていません (" + SettingsDir + u")");
    return RunTaskPreview();
}

int RunMainWindow(QApplication& app, const StartSwitches& switches,
                  std::unique_ptr<SingleInstance>& instance)
{
    const QuitSignals quitSignals;
    TNoticeWait noticeWait; // from the start: an action chosen during the run counts
    // The first step of creating the window: the system settings, the backup list and the
    // file lists. A backup list that cannot be read ends the program without saving.
    const bool startedAsTask = TaskModeF; // a close in resident mode clears the flag
    const bool loaded = LoadSystemSettings();
    for (const QString& notice : TakeSettingsNotices())
        InfoBox(notice);
    if (!loaded) return NotStarted(QStringLiteral("ﾊﾞｯｸｱｯﾌﾟの設定を読み込めませんでした。"));
    // Backups that loaded are the backup data the flag records, also when the flag was lost
    // with a damaged "Velv.ini".
    if (DataRecList.count() > 0) SystemSettings.SetupDoneF = true;
    // Nobody is there to set up a first backup.
    if (TaskModeF && DataRecList.count() == 0)
        return TaskNotRun(u"ﾊﾞｯｸｱｯﾌﾟが設定されていません (" + SettingsDir + u")");
    TVelvMainForm form;
    // The stored size is kept within what a screen can hold; a window larger than every
    // screen only costs memory (the offscreen platform keeps no such limit of its own).
    if (const QScreen* screen = form.screen())
        form.resize(form.size().boundedTo(screen->virtualSize()));
    QObject::connect(instance.get(), &SingleInstance::handOverReceived, &form,
                     &TVelvMainForm::TrayOpenMessage);
    // A logout, a shutdown or Ctrl+C ends the program as its quit does; one that arrived
    // while the settings were read is taken once the loop runs.
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &form,
                     [&form](int) { form.EndSessionQuit(); });
    // Without a display nobody sees the window of a scheduled run: drawing it would only
    // lengthen the run.
    const bool unseen = TaskModeF && NoWatcherF;
    if ((switches.StartVisible || switches.AppOpenAutoExecF) && !unseen) {
        AppHiddenF = false;
        form.show();
    } else {
        AppHiddenF = true;
        // The purpose of "/t" is an unattended copy: it runs for a hidden window too.
        if (TaskModeF) QTimer::singleShot(0, &form, &TVelvMainForm::StartHiddenTask);
    }
    const int status = app.exec();
    if (status != 0 || !startedAsTask) return status;
    const int outcome =
        TaskOutcome(form.TaskFailures(), form.TaskOutcomeStatus(), form.TaskHadErrors());
    std::fflush(stderr);
    QObject::disconnect(&quitSignals, nullptr, &form, nullptr);
    if (NoWatcherF) PassNoticeActionOn(noticeWait, form.NoticeLogs(), instance, quitSignals);
    return outcome;
}

} // namespace

int main(int argc, char** argv)
{
    const QString firstArgument = FirstArgument(argc, argv);
    TaskModeF = IsTaskArgument(firstArgument);
    ChooseHeadlessPlatform(TaskModeF);
    // Before anything asks for the bus: Qt keeps the first connection it makes.
    UseUserSessionBus();
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        gQtMessages = qInstallMessageHandler(QuietRuntimeFolderWarning);
    KeepTimeZoneLoaded();

    QApplication app(argc, argv);
    NoWatcherF = QGuiApplication::platformName() == u"offscreen";
    QApplication::setApplicationName(QStringLiteral("Velvane"));
    InstallQtTranslation(); // without it Qt's own buttons stay in English; nothing else changes
    InstallWidgetMessageBoxes();

    if (!ResolveFolders()) return NotStarted(QStringLiteral("設定ﾌｫﾙﾀﾞがありません。"));
    // A preview changes nothing and hands nothing over: "/t" alone would make a running
    // window run the task for real.
    if (TaskModeF && IsPreviewArgument(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString()))
        return PreviewTask();
    const bool migrated = MigrateOldInstallation();
    const StartSwitches switches = ReadStartSwitches(migrated);

    auto instance = std::make_unique<SingleInstance>(SettingsDir);
    switch (instance->acquire(TaskModeF, firstArgument)) {
    case SingleInstance::Outcome::Primary:
        break;
    case SingleInstance::Outcome::HandedOver:
        return 0; // the running instance runs it
    case SingleInstance::Outcome::OtherRunningSilent:
    case SingleInstance::Outcome::HandOverFailed:
    case SingleInstance::Outcome::Refused:
        return NotStarted(QStringLiteral("実行中のVelvaneに引き継げませんでした。"));
    }

    // No display name: the desktop would add it to every caption, and each caption already
    // begins with the program's name.
    SetDpiScaleFromScreen();
    try {
        return RunMainWindow(app, switches, instance);
    } catch (const std::exception&) {
        InfoBox(QStringLiteral("Error:DSAP002"));
    } catch (...) {
        InfoBox(QStringLiteral("Error:DSAP002"));
    }
    return 1;
}
