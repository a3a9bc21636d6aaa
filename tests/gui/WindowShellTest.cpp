// The window's shell: tray, hot key, help and the version box.

#include "MainWindowFixture.h"
#include "gui/Help.h"
#include "mainwindow/JobControl.h"
#include "platform/Scheduler.h"
#include "platform/Shell.h"
#include "text/CharCode.h"
#include "text/JUStrings.h"
#include "textview/DEVeza.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTextBrowser>
#include <QTimeEdit>
#include <QUrl>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

// For each tray mode, TrayEnable sets whether the open and hide items are enabled. Per the table,
// disable turns both off, jyotyu enables only open, and Normal enables only hide. The end item
// stays enabled in all three modes.
TEST_F(MainWindowTest, TrayMenuStates)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    QAction* open = form->action(u"JpopOpen"_qs);
    QAction* hide = form->action(u"JpopClose"_qs);
    QAction* end = form->action(u"JpopAllEnd"_qs);
    // One row per mode, holding the expected enabled state of the open and hide items after
    // TrayEnable.
    struct Case
    {
        Ttrayopenmode mode;
        bool open, hide;
    };
    for (const Case& c :
         {Case{Ttrayopenmode::disable, false, false}, Case{Ttrayopenmode::jyotyu, true, false},
          Case{Ttrayopenmode::Normal, false, true}}) {
        form->TrayEnable(c.mode);
        EXPECT_EQ(open->isEnabled(), c.open);
        EXPECT_EQ(hide->isEnabled(), c.hide);
        EXPECT_TRUE(end->isEnabled());
    }
}

// With TrayModeF set, closing the window hides it instead of ending the program. Two ways back are
// tried from the hidden state: the tray's open item, and a message as a second start sends it.
TEST_F(MainWindowTest, TrayModeHidesAndEveryWayBackShowsTheWindow)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    SystemSettings.TrayModeF = true;
    // The ASSERTs inside the lambda return only from the lambda, so a failed check skips the rest
    // of that lambda but not the rest of the test.
    const auto hideIntoTray = [&] {
        form->close();
        ASSERT_FALSE(form->isVisible());
        ASSERT_TRUE(AppHiddenF);
        ASSERT_TRUE(form->action(u"JpopOpen"_qs)->isEnabled());
    };
    hideIntoTray();
    form->action(u"JpopOpen"_qs)->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(AppHiddenF);
    EXPECT_TRUE(form->action(u"JpopClose"_qs)->isEnabled());

    hideIntoTray();
    // This records every taskModeRequested emission with its argument, so the test sees both how
    // often the form asked and whether it asked to close afterwards.
    QList<bool> handed;
    QObject::connect(form.get(), &TVelvMainForm::taskModeRequested,
                     [&](bool afterClose) { handed << afterClose; });
    // A message carrying "/t" while the window is hidden shows it, turns TaskModeF on and emits
    // exactly one request.
    form->TrayOpenMessage(true, u"/t"_qs);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(TaskModeF);
    EXPECT_EQ(handed, QList<bool>{true}); // hidden before: asked to close again afterwards
    // A plain message with no text clears TaskModeF and emits nothing more, so the count stays at
    // one.
    form->TrayOpenMessage(false, {});
    EXPECT_FALSE(TaskModeF);
    EXPECT_EQ(handed.size(), 1);
}

// Without a tray a hidden window could not be reached: resident mode minimizes it, the task
// bar and every way back restore it, and the window's own "終了" ends the program.
TEST_F(MainWindowTest, WithoutATrayResidentModeMinimizesAndTheWindowsCloseEnds)
{
    // The override comes before Open, so the form is built believing there is no tray and leaves
    // its icon hidden.
    OverrideTrayAvailable(false);
    SystemSettings.TrayModeF = true;
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    EXPECT_FALSE(Child<QSystemTrayIcon>(form.get(), u"TrayIcon1"_qs)->isVisible());
    // Without a tray, close leaves the window visible but minimized, still counts it as hidden,
    // and enables the open item as the tray mode does.
    const auto closeBox = [&] {
        form->close();
        ASSERT_TRUE(form->isVisible());
        ASSERT_TRUE(form->isMinimized());
        ASSERT_TRUE(AppHiddenF);
        ASSERT_TRUE(form->action(u"JpopOpen"_qs)->isEnabled());
    };
    closeBox();
    // For the restore to count, the form must react to the window-state change itself and clear
    // AppHiddenF.
    form->setWindowState(Qt::WindowNoState); // restored from the task bar
    EXPECT_FALSE(AppHiddenF);
    EXPECT_TRUE(form->action(u"JpopClose"_qs)->isEnabled());
    closeBox();
    form->action(u"JpopOpen"_qs)->trigger(); // the hot key, a second start
    EXPECT_FALSE(form->isMinimized());
    EXPECT_FALSE(AppHiddenF);

    // Both flags are filled inside the dialog callback while the dialog is open, and are checked
    // only after it has been rejected.
    bool hotKeyLabel = false, trayLabel = false;
    {
        // The braces limit this handler to the one dialog opened by the trigger below.
        const WhenDialogShows answer([&](QDialog* dialog) {
            // isHidden reads each label's own hidden flag, so the answer does not depend on
            // whether the dialog counts as visible yet.
            hotKeyLabel = !Child<QLabel>(dialog, "HotKeyUnavailableLabel")->isHidden();
            trayLabel = !Child<QLabel>(dialog, "NoTrayLabel")->isHidden();
            dialog->reject();
        });
        form->action(u"SystemPropertyAction"_qs)->trigger();
    }
    EXPECT_TRUE(trayLabel);
    EXPECT_TRUE(hotKeyLabel); // the offscreen platform has no global keys either

    // Unlike the close box above, this item ends the program: the window goes away and
    // QuitRequestedF is set.
    form->action(u"AppCloseAction"_qs)->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(QuitRequestedF);
}

// HotKeySet parses SystemSettings.HotKeyText into the open item's shortcut. An empty text quietly
// leaves no shortcut. A full combination such as Ctrl+Shift+F5 is taken as it is. An unfinished
// key or a two-step sequence reports Error:MA021 and leaves no shortcut.
TEST_F(MainWindowTest, HotKeyText)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    QAction* open = form->action(u"JpopOpen"_qs);
    EXPECT_EQ(open->shortcut(), QKeySequence(u"Ctrl+Alt+A"_qs));

    struct Case
    {
        QString text;
        QStringList messages;
        QKeySequence shortcut;
    };
    const Case cases[] = {
        {QString(), {}, QKeySequence()},
        {u"Ctrl+Shift+F5"_qs, {}, QKeySequence(u"Ctrl+Shift+F5"_qs)},
        {u"Ctrl+Alt+"_qs, {u"Error:MA021"_qs}, QKeySequence()},
        {u"Ctrl+B, Ctrl+C"_qs, {u"Error:MA021"_qs}, QKeySequence()},
    };
    for (const Case& c : cases) {
        // The shortcut is cleared first, so a leftover from the previous row cannot pass as this
        // row's result; the third row would otherwise still show Ctrl+Shift+F5.
        open->setShortcut({});
        SystemSettings.HotKeyText = c.text;
        // Made inside the loop, the responder captures only the messages of this one case.
        ScopedResponder responder;
        form->HotKeySet();
        EXPECT_EQ(responder.texts(), c.messages) << c.text.toStdString();
        EXPECT_EQ(open->shortcut(), c.shortcut) << c.text.toStdString();
    }
}

// The help folder of the sources, as an installed program finds it beside itself.
void UseSourceHelp()
{
    // The trailing slash lets later code append "help/" and a page name directly to ProgramDir.
    ProgramDir = QDir::cleanPath(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../resources")) + u'/';
}

// Only a visible top-level widget named HelpViewer counts. Null means no built-in viewer is
// showing.
QTextBrowser* HelpViewer()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == u"HelpViewer" && w->isVisible())
            return qobject_cast<QTextBrowser*>(w);
    return nullptr;
}

// Four requests reach the fake opener in order. Context 3 maps to property.html, and the unknown
// context 999 falls back to index.html. Every path must exist under the sources' help folder, and
// no built-in viewer may appear while the opener succeeds.
TEST_F(MainWindowTest, HelpOpensThePageOfItsContext)
{
    UseSourceHelp();
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    // The fake opener records each path it is asked to open instead of starting a program.
    const ScopedFakeOpener browser;
    form->action(u"OpenHelpAction"_qs)->trigger();
    form->ShowHelp(3);
    form->ShowHelp(999);
    form->action(u"HelpSearchAction"_qs)->trigger();
    const QStringList opened = browser.opened();
    ASSERT_EQ(opened.size(), 4);
    const char16_t* pages[] = {u"mainwindow.html", u"property.html", u"index.html",
                               u"keywords.html"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(opened.at(k), ProgramDir + u"help/" + QString::fromUtf16(pages[k]));
        EXPECT_TRUE(QFileInfo::exists(opened.at(k)));
    }
    EXPECT_EQ(HelpViewer(), nullptr);
}

// With no browser for HTML, help still shows, in the built-in viewer.
TEST_F(MainWindowTest, HelpWithoutABrowserShowsInTheBuiltInViewer)
{
    UseSourceHelp();
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    const ScopedFakeOpener noBrowser(3); // xdg-open: no application for the page
    ScopedResponder responder;
    // Each command is paired with the page its viewer must load; the trace names the command that
    // failed.
    for (const auto& [command, page] : {std::pair{u"OpenHelpAction"_qs, u"mainwindow.html"_qs},
                                        std::pair{u"HelpSearchAction"_qs, u"keywords.html"_qs}}) {
        SCOPED_TRACE(command.toStdString());
        form->action(command)->trigger();
        QTextBrowser* viewer = HelpViewer();
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->source().toLocalFile(), ProgramDir + u"help/" + page);
        EXPECT_FALSE(viewer->toPlainText().isEmpty());
    }
    // The fallback is silent: neither command may raise a message.
    EXPECT_TRUE(responder.texts().isEmpty());
    // Deleting the viewer keeps a later HelpViewer lookup from finding this one.
    delete HelpViewer();
}

// Every opener that fails says so, and says it the same way.
TEST_F(MainWindowTest, OpenersThatFailSaySo)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    // The log file exists beforehand, so the failure can come only from the opener.
    QDir().mkpath(SettingsDir + u"log");
    test::WriteFile(SettingsDir + u"log/VelvLog1.txt", "log");
    const ScopedFakeOpener nothingOpens(3);
    const QString log = SettingsDir + u"log/";
    // One command targets the newest log file and the other the log folder. Each must report
    // OpenFailedText of its own target.
    for (const auto& [command, target] :
         {std::pair{u"OpenLogAction"_qs, QString(log + u"VelvLog1.txt")},
          std::pair{u"OpenLogAction2"_qs, log}}) {
        SCOPED_TRACE(command.toStdString());
        ScopedResponder responder;
        form->action(command)->trigger();
        EXPECT_EQ(responder.texts(), QStringList{OpenFailedText(target)});
    }
    // A folder named in the log pane, opened from it.
    form->Jobs()->PaneText(u"Error:"_qs + log + u"x.txt が見つかりません(020)"_qs);
    TDEVeza* pane = form->LogPane();
    int line = pane->axLinesCount() - 1;
    while (line > 0 && !pane->axLines(line).startsWith(u"Error:"))
        --line;
    // Selecting the whole line gives the double click its text. The path is taken from that line,
    // and the message names the log folder that holds x.txt.
    pane->SetSelLine(0, line, 0, line);
    ScopedResponder responder;
    form->LogPane()->OnDblClick(form->LogPane());
    EXPECT_EQ(responder.texts(), QStringList{OpenFailedText(log)});
}

TEST_F(MainWindowTest, HelpBlockItemFollowsTheFlagAsReadAndEndsAfter100Starts)
{
    UseSourceHelp();
    AddBackUp(u"Work"_qs);
    SystemSettings.HelpBlockMenuF = true;
    // A StartCount above 100 ends the item. The form clears HelpBlockMenuF as it reads it, yet
    // keeps the item for this start.
    SystemSettings.StartCount = 101;
    auto form = Open(0);
    QAction* item = form->action(u"HelpBlockAcAction"_qs);
    EXPECT_TRUE(item->isVisible()); // this start still shows it
    EXPECT_FALSE(SystemSettings.HelpBlockMenuF);

    // Setting the flag again lets the test see that triggering the item clears it too.
    SystemSettings.HelpBlockMenuF = true;
    ScopedResponder responder;
    item->trigger();
    // There is exactly one message. It is checked by its opening words, by the absence of the
    // Windows unblocking wording, and by naming the help folder; the index page then opens in the
    // built-in viewer.
    ASSERT_EQ(responder.texts().size(), 1);
    // Advice for this system: no Windows blocking mark, where the pages are, and the pages.
    EXPECT_TRUE(responder.texts().at(0).startsWith(u"ﾍﾙﾌﾟはHTMLのﾍﾟｰｼﾞです。"_qs));
    EXPECT_FALSE(responder.texts().at(0).contains(u"ﾌﾞﾛｯｸの解除"_qs));
    EXPECT_TRUE(responder.texts().at(0).contains(ProgramDir + u"help/"));
    ASSERT_NE(HelpViewer(), nullptr);
    EXPECT_EQ(HelpViewer()->source().toLocalFile(), ProgramDir + u"help/index.html");
    delete HelpViewer();
    EXPECT_FALSE(SystemSettings.HelpBlockMenuF);

    // A new form is built with the flag off and only five starts, and it hides the item.
    SystemSettings.StartCount = 5;
    SystemSettings.HelpBlockMenuF = false;
    auto next = std::make_unique<TVelvMainForm>();
    EXPECT_FALSE(next->action(u"HelpBlockAcAction"_qs)->isVisible());
}

// The box says what is real: the versions, the help folder (opened by its link) and the
// licence; no web page that does not exist.
TEST_F(MainWindowTest, VersionBox)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    QString caption, title, version, help, licence;
    QStringList shown;
    bool trayDisabled = false;
    // The folder shower is swapped so the help link only records the folder it was asked for. The
    // previous shower is put back once the box closes.
    const FolderShower previous = SetFolderShower([&](const QString& folder) {
        shown << folder;
        return true;
    });
    // Every label is read inside the callback while the box is still open, before OK closes it.
    const WhenDialogShows answer([&](QDialog* box) {
        caption = box->windowTitle();
        title = Child<QLabel>(box, u"TitleLabel"_qs)->text();
        version = Child<QLabel>(box, u"VersionLabel"_qs)->text();
        auto* helpLabel = Child<QLabel>(box, u"HelpFolderLabel"_qs);
        help = helpLabel->text();
        licence = Child<QLabel>(box, u"LicenceLabel"_qs)->text();
        // Emitting linkActivated with HelpDir's file URL stands in for a click on the link.
        emit helpLabel->linkActivated(QUrl::fromLocalFile(HelpDir()).toString());
        // While the box is open the tray's hide item is disabled; it must be enabled again after
        // the box closes.
        trayDisabled = !form->action(u"JpopClose"_qs)->isEnabled();
        Child<QPushButton>(box, u"OKButton"_qs)->click();
    });
    form->action(u"VersionAction"_qs)->trigger();
    SetFolderShower(previous);
    EXPECT_EQ(caption, u"バージョン情報");
    EXPECT_EQ(title, u"Velvane Ver1.47");
    // The version label must hold a three-part program number and data format 1.47, for example
    // 1.2.3 before the slash.
    EXPECT_TRUE(
        version.contains(QRegularExpression(u"^ﾌﾟﾛｸﾞﾗﾑ \\d+\\.\\d+\\.\\d+ / ﾃﾞｰﾀ形式 1\\.47$"_s)))
        << version.toStdString();
    EXPECT_TRUE(help.contains(HelpDir().toHtmlEscaped())) << help.toStdString();
    EXPECT_EQ(shown, QStringList{HelpDir()});
    EXPECT_TRUE(licence.startsWith(u"ﾗｲｾﾝｽ: "_s)) << licence.toStdString();
    // None of the four texts may contain "http", so the box shows no web address.
    for (const QString& text : {title, version, help, licence})
        EXPECT_FALSE(text.contains(u"http"_s)) << text.toStdString();
    EXPECT_TRUE(trayDisabled);
    EXPECT_TRUE(form->action(u"JpopClose"_qs)->isEnabled());
}

// What OK hands back becomes the settings, with the hot key, the tray menu and the delete
// image following them; Cancel changes nothing.
TEST_F(MainWindowTest, SystemSettingsDialogAppliesWhatOkHandsBack)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    // The default image is "trash", matching the recycle box that starts checked.
    EXPECT_EQ(form->action(u"DelFileAction"_qs)->property("imageName"), u"trash"_qs);
    // The loop runs Cancel first, then OK, with the same edits each time. After Cancel the
    // defaults remain; after OK recycling is off, tray mode is on, the hot key is Ctrl+Alt+B and
    // the image is "delete".
    for (bool ok : {false, true}) {
        bool trayDisabled = false;
        const WhenDialogShows answer([&](QDialog* dialog) {
            trayDisabled = !form->action(u"JpopClose"_qs)->isEnabled();
            // Each click toggles its box: recycling goes from on to off and tray mode from off to
            // on.
            Child<QCheckBox>(dialog, "RecycleChk")->click();
            Child<QCheckBox>(dialog, "TrayModechk")->click();
            // A key click into the hot key field with Ctrl and Alt records Ctrl+Alt+B.
            QTest::keyClick(Child<QWidget>(dialog, "HotKey1"), Qt::Key_B,
                            Qt::ControlModifier | Qt::AltModifier);
            Child<QPushButton>(dialog, ok ? "OKB" : "BitBtn1")->click();
        });
        form->action(u"SystemPropertyAction"_qs)->trigger();
        // The callback must have run exactly once, so the dialog showed exactly once.
        EXPECT_EQ(answer.answered(), 1);
        EXPECT_TRUE(trayDisabled);
        EXPECT_TRUE(form->action(u"JpopClose"_qs)->isEnabled());
        EXPECT_EQ(SystemSettings.RecycleChk, !ok);
        EXPECT_EQ(SystemSettings.TrayModeF, ok);
        EXPECT_EQ(SystemSettings.HotKeyText, ok ? u"Ctrl+Alt+B"_qs : u"Ctrl+Alt+A"_qs);
        EXPECT_EQ(form->action(u"JpopOpen"_qs)->shortcut(),
                  QKeySequence(ok ? u"Ctrl+Alt+B"_qs : u"Ctrl+Alt+A"_qs));
        EXPECT_EQ(form->action(u"DelFileAction"_qs)->property("imageName"),
                  ok ? u"delete"_qs : u"trash"_qs);
    }
}

// The dialog shows the schedule as it stands, writes it only when changed, and the entry
// that starts the program at login follows resident mode.
TEST_F(MainWindowTest, SystemSettingsDialogSetsTheScheduleAndTheStartAtLogin)
{
    // A started user session makes the fake scheduler write systemd timer files rather than a
    // crontab line.
    ScopedFakeScheduler scheduler;
    scheduler.startSession();
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    // Each run opens the settings dialog, applies the edit, presses OK, and checks that the dialog
    // showed once.
    const auto run = [&form](const std::function<void(QDialog*)>& edit) {
        const WhenDialogShows answer([&](QDialog* dialog) {
            edit(dialog);
            Child<QPushButton>(dialog, "OKB")->click();
        });
        form->action(u"SystemPropertyAction"_qs)->trigger();
        EXPECT_EQ(answer.answered(), 1);
    };
    run([](QDialog* dialog) {
        EXPECT_TRUE(Child<QRadioButton>(dialog, "ScheduleOffRadio")->isChecked());
        EXPECT_FALSE(Child<QTimeEdit>(dialog, "ScheduleTimeEdit")->isEnabled());
        Child<QRadioButton>(dialog, "ScheduleDailyRadio")->click();
        Child<QTimeEdit>(dialog, "ScheduleTimeEdit")->setTime(QTime(6, 45));
        Child<QCheckBox>(dialog, "TrayModechk")->setChecked(true);
    });
    // Daily at 6:45 is written as the timer's OnCalendar line; turning tray mode on adds the login
    // autostart entry.
    EXPECT_TRUE(ReadFile(SystemdUserDir() + u"velvane-task.timer"_qs)
                    .contains("OnCalendar=*-*-* 06:45:00"));
    EXPECT_TRUE(QFileInfo::exists(AutostartPath()));

    // The call count before and after an unchanged OK must match, so reopening and accepting
    // rewrites nothing.
    const qsizetype callsBefore = scheduler.calls().size();
    run([](QDialog* dialog) {
        EXPECT_TRUE(Child<QRadioButton>(dialog, "ScheduleDailyRadio")->isChecked());
        EXPECT_EQ(Child<QTimeEdit>(dialog, "ScheduleTimeEdit")->time(), QTime(6, 45));
        EXPECT_TRUE(Child<QLabel>(dialog, "ScheduleStateLabel")->text().contains(u"systemd"));
    });
    EXPECT_EQ(scheduler.calls().size(), callsBefore) << "nothing changed, nothing written";

    // Turning the schedule off removes the timer file; turning tray mode off removes the autostart
    // entry.
    run([](QDialog* dialog) {
        Child<QRadioButton>(dialog, "ScheduleOffRadio")->click();
        Child<QCheckBox>(dialog, "TrayModechk")->setChecked(false);
    });
    EXPECT_FALSE(QFileInfo::exists(SystemdUserDir() + u"velvane-task.timer"_qs));
    EXPECT_FALSE(QFileInfo::exists(AutostartPath()));
}

// A crontab line nobody runs is no schedule: the dialog says that no cron daemon runs it.
TEST_F(MainWindowTest, SystemSettingsDialogSaysWhenNoCronDaemonRunsTheCrontabLine)
{
    ScopedFakeScheduler scheduler; // no user systemd: the schedule goes to crontab
    AddBackUp(u"Work"_qs);
    QString error;
    // The crontab line is applied before the form opens, so the dialog finds an existing schedule
    // to describe.
    ASSERT_TRUE(ApplySchedule({ScheduleKind::Daily, QTime(18, 0)}, u"/usr/bin/velvane"_qs, error,
                              scheduler.tools()));
    auto form = Open(0);
    // The first round has no cron running and the label must include the not-running note. After
    // startCron the note must be gone. Both rounds mention crontab and the login session.
    for (const bool cron : {false, true}) {
        if (cron) scheduler.startCron();
        QString label;
        const WhenDialogShows answer([&](QDialog* dialog) {
            label = Child<QLabel>(dialog, "ScheduleStateLabel")->text();
            // Cancel is pressed so nothing is rewritten between the two rounds.
            Child<QPushButton>(dialog, "BitBtn1")->click();
        });
        form->action(u"SystemPropertyAction"_qs)->trigger();
        ASSERT_EQ(answer.answered(), 1);
        EXPECT_TRUE(label.contains(u"crontab")) << label.toStdString();
        EXPECT_EQ(label.contains(u"cron が動いていない"), !cron) << label.toStdString();
        EXPECT_TRUE(label.contains(u"ﾃﾞｽｸﾄｯﾌﾟにﾛｸﾞｲﾝ中")) << label.toStdString();
    }
}

// A note left in the settings folder greets every start, in whatever code it was saved.
TEST_F(MainWindowTest, StartUpMessageFileIsShownInTheLog)
{
    AddBackUp(u"Work"_qs);
    const QString note = u"本日は保守のため、共有フォルダは使えません。"_qs;
    // The note is saved in Shift JIS, so the start must detect that code to read it.
    ASSERT_TRUE(WriteTextFile(SettingsDir + u"openmessage.txt"_qs, note, cdSJis));
    auto form = Open(0);
    QStringList lines;
    for (qsizetype i = 0; i < form->LogPane()->Lines()->Count(); ++i)
        lines << form->LogPane()->Lines()->Get(i);
    const QString log = lines.join(QString());
    EXPECT_TRUE(log.contains(note)) << log.toStdString();
    // The note must come before the start line, so it greets the start before anything else is
    // logged.
    EXPECT_LT(log.indexOf(note), log.indexOf(u"Velvane 起動"_qs));

    // With the file gone, a second form shows no message and logs exactly one line fewer, the line
    // the note took.
    QFile::remove(SettingsDir + u"openmessage.txt"_qs);
    ScopedResponder responder;
    auto plain = Open(0);
    EXPECT_TRUE(responder.texts().isEmpty());
    EXPECT_EQ(plain->LogPane()->Lines()->Count(), form->LogPane()->Lines()->Count() - 1);
}

} // namespace
