// The window's shell: tray, hot key, help and the version box.

#include "MainWindowFixture.h"
#include "platform/Scheduler.h"
#include "textview/CharCode.h"
#include "textview/DEVeza.h"
#include "textview/JUStrings.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QUrl>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

TEST_F(MainWindowTest, TrayMenuStates)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    QAction* open = form->action(u"JpopOpen"_qs);
    QAction* hide = form->action(u"JpopClose"_qs);
    QAction* end = form->action(u"JpopAllEnd"_qs);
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

TEST_F(MainWindowTest, TrayModeHidesAndEveryWayBackShowsTheWindow)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    SystemSettings.TrayModeF = true;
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
    QList<bool> handed;
    QObject::connect(form.get(), &TVelvMainForm::taskModeRequested,
                     [&](bool afterClose) { handed << afterClose; });
    form->TrayOpenMessage(true, u"/t"_qs);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(TaskModeF);
    EXPECT_EQ(handed, QList<bool>{true}); // hidden before: asked to close again afterwards
    form->TrayOpenMessage(false, {});
    EXPECT_FALSE(TaskModeF);
    EXPECT_EQ(handed.size(), 1);
}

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
        open->setShortcut({});
        SystemSettings.HotKeyText = c.text;
        ScopedResponder responder;
        form->HotKeySet();
        EXPECT_EQ(responder.texts(), c.messages) << c.text.toStdString();
        EXPECT_EQ(open->shortcut(), c.shortcut) << c.text.toStdString();
    }
}

class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

TEST_F(MainWindowTest, HelpOpensThePageOfItsContext)
{
    ProgramDir = QDir::cleanPath(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../resources")) + u'/';
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(u"file"_qs, &recorder, "open");
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    form->action(u"OpenHelpAction"_qs)->trigger();
    form->ShowHelp(3);
    form->ShowHelp(999);
    QDesktopServices::unsetUrlHandler(u"file"_qs);
    ASSERT_EQ(recorder.urls.size(), 3);
    EXPECT_TRUE(recorder.urls.at(0).path().endsWith(u"/help/mainwindow.html"));
    EXPECT_TRUE(recorder.urls.at(1).path().endsWith(u"/help/property.html"));
    EXPECT_TRUE(recorder.urls.at(2).path().endsWith(u"/help/index.html"));
    for (const QUrl& url : recorder.urls)
        EXPECT_TRUE(QFileInfo::exists(url.toLocalFile()));
}

TEST_F(MainWindowTest, HelpBlockItemFollowsTheFlagAsReadAndEndsAfter100Starts)
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(u"file"_qs, &recorder, "open");
    AddBackUp(u"Work"_qs);
    SystemSettings.HelpBlockMenuF = true;
    SystemSettings.StartCount = 101;
    auto form = Open(0);
    QAction* item = form->action(u"HelpBlockAcAction"_qs);
    EXPECT_TRUE(item->isVisible()); // this start still shows it
    EXPECT_FALSE(SystemSettings.HelpBlockMenuF);

    SystemSettings.HelpBlockMenuF = true;
    ScopedResponder responder;
    item->trigger();
    QDesktopServices::unsetUrlHandler(u"file"_qs);
    ASSERT_EQ(responder.texts().size(), 1);
    EXPECT_TRUE(
        responder.texts().at(0).startsWith(u"ﾍﾙﾌﾟﾌｧｲﾙのﾌﾟﾛﾊﾟﾃｨを開きます。\r下の方にある\r"_qs));
    EXPECT_FALSE(SystemSettings.HelpBlockMenuF);
    EXPECT_EQ(recorder.urls.size(), 1);

    SystemSettings.StartCount = 5;
    SystemSettings.HelpBlockMenuF = false;
    auto next = std::make_unique<TVelvMainForm>();
    EXPECT_FALSE(next->action(u"HelpBlockAcAction"_qs)->isVisible());
}

TEST_F(MainWindowTest, VersionBox)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    QString title, caption;
    bool trayDisabled = false;
    const WhenDialogShows answer([&](QDialog* box) {
        caption = box->windowTitle();
        title = Child<QLabel>(box, u"TitleLabel"_qs)->text();
        trayDisabled = !form->action(u"JpopClose"_qs)->isEnabled();
        Child<QPushButton>(box, u"OKButton"_qs)->click();
    });
    form->action(u"VersionAction"_qs)->trigger();
    EXPECT_EQ(caption, u"バージョン情報");
    EXPECT_EQ(title, u"Velvane Ver1.47");
    EXPECT_TRUE(trayDisabled);
    EXPECT_TRUE(form->action(u"JpopClose"_qs)->isEnabled());
}

// What OK hands back becomes the settings, with the hot key, the tray menu and the delete
// image following them; Cancel changes nothing.
TEST_F(MainWindowTest, SystemSettingsDialogAppliesWhatOkHandsBack)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    EXPECT_EQ(form->action(u"DelFileAction"_qs)->property("imageName"), u"trash"_qs);
    for (bool ok : {false, true}) {
        bool trayDisabled = false;
        const WhenDialogShows answer([&](QDialog* dialog) {
            trayDisabled = !form->action(u"JpopClose"_qs)->isEnabled();
            Child<QCheckBox>(dialog, "RecycleChk")->click();
            Child<QCheckBox>(dialog, "TrayModechk")->click();
            QTest::keyClick(Child<QWidget>(dialog, "HotKey1"), Qt::Key_B,
                            Qt::ControlModifier | Qt::AltModifier);
            Child<QPushButton>(dialog, ok ? "OKB" : "BitBtn1")->click();
        });
        form->action(u"SystemPropertyAction"_qs)->trigger();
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
    ScopedFakeScheduler scheduler;
    scheduler.startSession();
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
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
    EXPECT_TRUE(ReadFile(SystemdUserDir() + u"velvane-task.timer"_qs)
                    .contains("OnCalendar=*-*-* 06:45:00"));
    EXPECT_TRUE(QFileInfo::exists(AutostartPath()));

    const qsizetype callsBefore = scheduler.calls().size();
    run([](QDialog* dialog) {
        EXPECT_TRUE(Child<QRadioButton>(dialog, "ScheduleDailyRadio")->isChecked());
        EXPECT_EQ(Child<QTimeEdit>(dialog, "ScheduleTimeEdit")->time(), QTime(6, 45));
        EXPECT_TRUE(Child<QLabel>(dialog, "ScheduleStateLabel")->text().contains(u"systemd"));
    });
    EXPECT_EQ(scheduler.calls().size(), callsBefore) << "nothing changed, nothing written";

    run([](QDialog* dialog) {
        Child<QRadioButton>(dialog, "ScheduleOffRadio")->click();
        Child<QCheckBox>(dialog, "TrayModechk")->setChecked(false);
    });
    EXPECT_FALSE(QFileInfo::exists(SystemdUserDir() + u"velvane-task.timer"_qs));
    EXPECT_FALSE(QFileInfo::exists(AutostartPath()));
}

// A note left in the settings folder greets every start, in whatever code it was saved.
TEST_F(MainWindowTest, StartUpMessageFileIsShownInTheLog)
{
    AddBackUp(u"Work"_qs);
    const QString note = u"本日は保守のため、共有フォルダは使えません。"_qs;
    ASSERT_TRUE(WriteTextFile(SettingsDir + u"openmessage.txt"_qs, note, cdSJis));
    auto form = Open(0);
    QStringList lines;
    for (qsizetype i = 0; i < form->LogPane()->Lines()->Count(); ++i)
        lines << form->LogPane()->Lines()->Get(i);
    const QString log = lines.join(QString());
    EXPECT_TRUE(log.contains(note)) << log.toStdString();
    EXPECT_LT(log.indexOf(note), log.indexOf(u"Velvane 起動"_qs));

    QFile::remove(SettingsDir + u"openmessage.txt"_qs);
    ScopedResponder responder;
    auto plain = Open(0);
    EXPECT_TRUE(responder.texts().isEmpty());
    EXPECT_EQ(plain->LogPane()->Lines()->Count(), form->LogPane()->Lines()->Count() - 1);
}

} // namespace

#include "WindowShellTest.moc"
