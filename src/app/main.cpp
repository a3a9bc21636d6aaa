// Entry: folders, the move of an old installation, the start switches, one running
// instance, then the main window shown or hidden.

#include "app/SingleInstance.h"
#include "gui/MessageBoxes.h"
#include "gui/QtTranslation.h"
#include "mainwindow/MainForm.h"
#include "platform/DateTimeNumber.h"
#include "platform/MessageBox.h"
#include "platform/StandardFolders.h"
#include "settings/StartUp.h"
#include "settings/SystemSettings.h"
#include "textview/DpiScale.h"

#include <QApplication>
#include <QTimer>
#include <exception>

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

int RunMainWindow(QApplication& app, const StartSwitches& switches, SingleInstance& instance)
{
    // The first step of creating the window: the system settings, the backup list and the
    // file lists. A backup list that cannot be read ends the program without saving.
    if (!LoadSystemSettings()) return 0;
    TVelvMainForm form;
    QObject::connect(&instance, &SingleInstance::handOverReceived, &form,
                     &TVelvMainForm::TrayOpenMessage);
    if (switches.StartVisible || switches.AppOpenAutoExecF) {
        AppHiddenF = false;
        form.show();
    } else {
        AppHiddenF = true;
        // The purpose of "/t" is an unattended copy: it runs for a hidden window too.
        if (TaskModeF) QTimer::singleShot(0, &form, &TVelvMainForm::StartHiddenTask);
    }
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    const QString firstArgument = FirstArgument(argc, argv);
    TaskModeF = IsTaskArgument(firstArgument);
    ChooseHeadlessPlatform(TaskModeF);
    KeepTimeZoneLoaded();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velvane"));
    InstallQtTranslation(); // without it Qt's own buttons stay in English; nothing else changes
    InstallWidgetMessageBoxes();

    if (!ResolveFolders()) return 0;
    const bool migrated = MigrateOldInstallation();
    const StartSwitches switches = ReadStartSwitches(migrated);

    SingleInstance instance(SettingsDir);
    if (instance.acquire(TaskModeF, firstArgument) != SingleInstance::Outcome::Primary) return 0;

    // No display name: the desktop would add it to every caption, and each caption already
    // begins with the program's name.
    std::tie(DpiScaleX, DpiScaleY) = GetDpiScale();
    try {
        return RunMainWindow(app, switches, instance);
    } catch (const std::exception&) {
        InfoBox(QStringLiteral("Error:DSAP002"));
    } catch (...) {
        InfoBox(QStringLiteral("Error:DSAP002"));
    }
    return 1;
}
