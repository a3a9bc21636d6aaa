// The main window's shell: tray icon and menu, hot key, the system settings, help, modal
// forms and the caption the copy buttons show while hovered.

#include "dialogs/SystempropatyForm.h"
#include "gui/Help.h"
#include "gui/ImageList.h"
#include "gui/ModalForm.h"
#include "gui/TrayAvailability.h"
#include "mainwindow/CommandLayout.h"
#include "mainwindow/GlobalHotKey.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/VersionForm.h"
#include "platform/MessageBox.h"
#include "platform/Scheduler.h"
#include "settings/StartUp.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <cstdio>

namespace velv {

namespace {

const QString kTitle = QStringLiteral("Velvane");

} // namespace

void TVelvMainForm::CreateTray()
{
    IconPopUp = new QMenu(this);
    IconPopUp->setObjectName(QStringLiteral("IconPopUp"));
    IconPopUp->addAction(action(QStringLiteral("JpopOpen")));
    IconPopUp->addSeparator();
    IconPopUp->addAction(action(QStringLiteral("JpopClose")));
    IconPopUp->addAction(action(QStringLiteral("JpopAllEnd")));
    TrayIcon1 = new QSystemTrayIcon(VelvIcon(QStringLiteral("velvane")), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(kTitle);
    TrayIcon1->setContextMenu(IconPopUp);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) ShowMainWindow();
            });
    TrayIconSet();
}

void TVelvMainForm::TrayIconSet()
{
    TrayIcon1->setVisible(SystemSettings.TrayModeF && TrayAvailable());
}

void TVelvMainForm::AppCloseCommand()
{
    // Without a tray the close box only minimizes a resident window, and "すべて終了" sits
    // in a menu nobody can open: the window's own "終了" is then the way to end.
    if (SystemSettings.TrayModeF && !TrayAvailable()) QuitRequestedF = true;
    close();
}

void TVelvMainForm::DeleteImageSet()
{
    const QString image =
        SystemSettings.RecycleChk ? QStringLiteral("trash") : QStringLiteral("delete");
    QAction* del = action(QStringLiteral("DelFileAction"));
    del->setIcon(VelvIcon(image));
    del->setProperty("imageName", image);
}

void TVelvMainForm::SystemPropertyAction()
{
    const bool accepted = RunModal(QStringLiteral("Error:MA020"), [this] {
        TSystempropatyForm dialog(SystemSettings, CurrentRecIndex, this);
        connect(&dialog, &TSystempropatyForm::helpRequested, this, &velv::ShowHelp);
        const ScheduleState schedule = ReadSchedule(ActiveSchedulerTools());
        dialog.setSchedule(schedule, QCoreApplication::applicationFilePath());
        const GlobalHotKey::Kind keys = mHotKey ? mHotKey->kind() : GlobalHotKey::Detect();
        dialog.setDesktopAbilities(
            {.HotKey = keys != GlobalHotKey::Kind::None, .Tray = TrayAvailable()});
        if (dialog.exec() != QDialog::Accepted) return false;
        const bool trayModeBefore = SystemSettings.TrayModeF;
        ApplySystemSettings(dialog.settings());
        ApplyDesktopSession(schedule.schedule, dialog.schedule(), trayModeBefore);
        return true;
    });
    if (accepted) SaveCommitted();
}

void TVelvMainForm::ApplySystemSettings(const TSystemSettings& settings)
{
    const QString previousKey = SystemSettings.HotKeyText;
    SystemSettings = settings;
    // The key before keeps working and stays the one saved.
    if (settings.HotKeyText != previousKey && !HotKeySet()) SystemSettings.HotKeyText = previousKey;
    TrayIconSet();
    DeleteImageSet();
}

// The scheduled task and the start at login live with the desktop session, not in our
// settings files: each is written only when the user changed it in the dialog.
void TVelvMainForm::ApplyDesktopSession(const TaskSchedule& before, const TaskSchedule& after,
                                        bool trayModeBefore)
{
    const QString program = QCoreApplication::applicationFilePath();
    QString error;
    if (!(after == before) && !ApplySchedule(after, program, error, ActiveSchedulerTools()))
        FailureBox(error);
    if (SystemSettings.TrayModeF != trayModeBefore &&
        !SetAutostart(SystemSettings.TrayModeF, program))
        FailureBox(u"ﾛｸﾞｲﾝ時の起動を設定できませんでした。\r" + AutostartPath());
}

void TVelvMainForm::TrayEnable(Ttrayopenmode openmode)
{
    action(QStringLiteral("JpopOpen"))->setEnabled(openmode == Ttrayopenmode::jyotyu);
    action(QStringLiteral("JpopClose"))->setEnabled(openmode == Ttrayopenmode::Normal);
    action(QStringLiteral("JpopAllEnd"))->setEnabled(true);
}

void TVelvMainForm::ShowMainWindow()
{
    // Back to the state it was minimized from: a maximized window stays maximized.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!AppHiddenF) {
        show();
        ForceForeground(this);
        return;
    }
    TrayEnable(Ttrayopenmode::Normal);
    if (!JobRunningF()) EnableMainActions(true);
    show();
    AppHiddenF = false;
    ForceForeground(this);
    ShowUnseenLog();
}

void TVelvMainForm::ForceForeground(QWidget* handle)
{
    if (!handle) return;
    if (handle == this && isActiveWindow()) return;
    handle->raise();
    handle->activateWindow();
}

bool TVelvMainForm::HotKeySet()
{
    QAction* open = action(QStringLiteral("JpopOpen"));
    if (SystemSettings.HotKeyText.isEmpty()) {
        open->setShortcut({});
        return true;
    }
    const QKeySequence key = GlobalHotKey::ParseKey(SystemSettings.HotKeyText);
    if (!mHotKey) {
        mHotKey = new GlobalHotKey(this);
        connect(mHotKey, &GlobalHotKey::activated, this, &TVelvMainForm::ShowMainWindow);
        // The desktop asked the user, who said no, or its portal failed: nothing to answer.
        connect(mHotKey, &GlobalHotKey::refused, this, [](const QString& reason) {
            std::fputs((QStringLiteral("Velvane: ﾎｯﾄｷｰを登録できませんでした (") + reason + u")\n")
                           .toLocal8Bit()
                           .constData(),
                       stderr);
        });
    }
    const GlobalHotKey::Result result = mHotKey->Register(key);
    if (result == GlobalHotKey::Result::Taken) {
        InfoBox(SystemSettings.HotKeyText +
                QStringLiteral(" は他のﾌﾟﾛｸﾞﾗﾑが使用しているため、ﾎｯﾄｷｰに設定できません。"));
        return false;
    }
    if (result != GlobalHotKey::Result::Registered) {
        InfoBox(QStringLiteral("Error:MA021"));
        return false;
    }
    open->setShortcut(key);
    // The tray menu only shows the key; the grab above is what answers it.
    open->setShortcutContext(Qt::WidgetShortcut);
    return true;
}

void TVelvMainForm::ShowHelp(int context)
{
    velv::ShowHelp(context);
}

bool TVelvMainForm::RunModal(const QString& errorCode, const std::function<bool()>& form)
{
    return RunModalForm(
        [this](bool off) { TrayEnable(off ? Ttrayopenmode::disable : Ttrayopenmode::Normal); },
        errorCode, form);
}

void TVelvMainForm::HelpBlockAcAction()
{
    // Help pages are plain HTML here: nothing blocks them, but a desktop may have no browser
    // for them. Say what happens then and where the pages are, and show them right away.
    InfoBox(QStringLiteral("ﾍﾙﾌﾟはHTMLのﾍﾟｰｼﾞです。") + u'\r' +
            QStringLiteral("既定のWebﾌﾞﾗｳｻﾞで開けない場合は、Velvaneのﾍﾙﾌﾟﾋﾞｭｰｱで表示します。") +
            u'\r' + u'\r' +
            QStringLiteral("ﾌﾞﾗｳｻﾞで見るには、ﾃﾞｽｸﾄｯﾌﾟの設定で既定のWebﾌﾞﾗｳｻﾞを選んでください") +
            u'\r' +
            QStringLiteral("(端末では xdg-settings set default-web-browser ﾌﾞﾗｳｻﾞ名.desktop)。") +
            u'\r' + u'\r' + QStringLiteral("ﾍﾙﾌﾟのﾌｧｲﾙ: ") + HelpDir() + u'\r' + u'\r' +
            QStringLiteral("(このﾒﾆｭｰは次回の起動から表示されなくなります。)"));
    ShowHelpViewer(HelpPage(HelpContext::Contents));
    SystemSettings.HelpBlockMenuF = false;
}

void TVelvMainForm::VersionAction()
{
    RunModal(QStringLiteral("Error:MA013"), [this] {
        TverForm box(this);
        return box.exec() == QDialog::Accepted;
    });
}

void TVelvMainForm::TrayOpenMessage(bool taskMode, const QString& argument)
{
    Q_UNUSED(argument); // only the flag travels on
    const bool afterClose = AppHiddenF;
    ShowMainWindow();
    // A window shown for the first time here finishes its first showing before the task
    // flag changes: run later, it would take the handed-over task for a start-up copy.
    RunPendingFirstShow();
    TaskModeF = taskMode;
    if (TaskModeF) emit taskModeRequested(afterClose);
}

bool TVelvMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched->parent() == BackUPButtonBar &&
        (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        const QString caption =
            event->type() == QEvent::Enter && !AllModeF && ValidIndex(CurrentRecIndex)
                ? TCommandLayout::HoverCaption(DataRecList.at(CurrentRecIndex),
                                               watched->objectName())
                : QString();
        if (caption.isEmpty())
            UpdateWindowCaption(CurrentRecIndex);
        else
            setWindowTitle(caption);
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace velv
