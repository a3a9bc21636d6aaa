// The program on a Wayland compositor: weston on its headless backend, the window and every
// dialog of the main window shown there, a backup run from the window, and the program
// itself running a scheduled copy. Wayland.* start weston; OnWayland.* is the window side,
// run by Wayland.* as a second process of this program on the Wayland platform.

#include "Weston.h"
#include "app/TaskSettings.h"
#include "common/GuiSupport.h"
#include "common/TestSupport.h"
#include "gui/MainWindowFixture.h"
#include "platform/StandardFolders.h"

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

// Wayland.WindowDialogsAndABackupUnderWeston starts weston and runs this same test binary again as
// a child limited to OnWayland.*, with an environment that points Qt at weston's socket. It then
// judges the child only by its exit and merged output. The OnWayland fixture skips unless Qt
// really chose the wayland platform, so a child started without that environment tests nothing and
// the parent rejects any skip. The scheduled-copy test hands the same environment to the installed
// program instead. kExposeMs is how long a window or dialog may take to be exposed on weston.
constexpr int kExposeMs = 10000;

// Copies this process's environment, forces the Wayland platform on weston's absolute socket path
// and drops DISPLAY, so the child inherits no X display.
QProcessEnvironment WaylandEnvironment(const Weston& weston)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
    env.insert(u"WAYLAND_DISPLAY"_s, weston.socket());
    env.remove(u"DISPLAY"_s);
    return env;
}

// Skips when Missing() names what is lacking, else declares a running Weston called `name` in the
// calling scope, so it lives until the test ends. GTEST_SKIP and ASSERT_TRUE return from the
// enclosing function, so it is used only as a statement in a TEST body.
#define START_WESTON(name)                                                                         \
    if (const std::string missing = Weston::Missing(); !missing.empty()) GTEST_SKIP() << missing;  \
    Weston name;                                                                                   \
    ASSERT_TRUE(name.running()) << name.error()

TEST(Wayland, WindowDialogsAndABackupUnderWeston)
{
    START_WESTON(weston);
    QProcess windowSide;
    windowSide.setProcessEnvironment(WaylandEnvironment(weston));
    // Merged channels let one readAll hold the whole gtest report together with any Qt warnings,
    // for the failure messages below.
    windowSide.setProcessChannelMode(QProcess::MergedChannels);
    // Ends with this test even when ctest kills it for its time.
    windowSide.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The child is this binary itself, filtered to the window side; the OnWayland fixture sees the
    // environment set above.
    windowSide.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=OnWayland.*"_s});
    // Three minutes for the window side; if it overruns it is killed and reaped, so readAll still
    // returns what it printed.
    const bool ended = windowSide.waitForFinished(180000);
    if (!ended) {
        windowSide.kill();
        windowSide.waitForFinished(5000);
    }
    const std::string out = windowSide.readAll().toStdString();
    ASSERT_TRUE(ended) << "the window side did not end\n" << out << weston.log().toStdString();
    EXPECT_EQ(windowSide.exitStatus(), QProcess::NormalExit) << out;
    EXPECT_EQ(windowSide.exitCode(), 0) << out;
    // One passed test and no SKIPPED line are both required, since a skipped window side would
    // otherwise still exit 0.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}

// The program as installed, not a test of its parts: without Qt's Wayland plugin it ended
// here before its first line.
TEST(Wayland, TheProgramRunsAScheduledCopyUnderWeston)
{
    START_WESTON(weston);
    ASSERT_TRUE(ResolveFolders());
    const QString target = MakeTempDir(u"work"_s);
    const QString mirror = MakeTempDir(u"mirror"_s);
    WriteFile(target + u"a.dwg", "drawing a");
    // The mirror must end up holding a.dwg with its exact bytes, which is what the last check
    // reads.
    ASSERT_TRUE(WriteTaskSettings(target, mirror));

    const TaskRun run = RunHeadlessTask(WaylandEnvironment(weston));
    ASSERT_TRUE(run.ended) << "velvane /t did not end by itself";
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(ReadFile(mirror + u"a.dwg"), QByteArray("drawing a"));
}

class OnWayland : public MainWindowTest
{
protected:
    // Only the child started under weston gets past this; in a plain run of the suite the test
    // skips before any main-window setup.
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"wayland")
            GTEST_SKIP() << "the window side of Wayland.*, run by it under weston";
        MainWindowTest::SetUp();
    }
};

TEST_F(OnWayland, MainWindowEveryDialogAndABackup)
{
    const int index = AddBackUp(u"Work"_s);
    const QString mirror = MakeTempDir(u"mirror"_s);
    // A mirror folder is set so that the backup at the end can be checked in both the mirror and
    // the dated folder inside the target.
    DataRecList.update(index, [&](TDataRec& rec) {
        rec.MirroringF = true;
        rec.MirrorPath = mirror;
    });
    const QString target = DataRecList.at(index).TagetDir;
    WriteFile(target + u"a.dwg", "drawing a");
    auto form = Open(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), kExposeMs));

    // Each menu action by object name, paired with the class name of the dialog it must open;
    // names carry the namespace because they are compared with the meta-object's class name.
    const struct
    {
        const char16_t* action;
        const char* dialog;
    } dialogs[] = {
        {u"BackUpPropertyAction", "velv::TpropatyForm"},
        {u"OptionCopy1Action", "velv::TSubCopyForm"},
        {u"SystemPropertyAction", "velv::TSystempropatyForm"},
        {u"FolderOpenAction2", "velv::TFileOpenForm"},
        {u"MenteAction", "velv::TMenteForm"},
        {u"VersionAction", "velv::TverForm"},
    };
    for (const auto& d : dialogs) {
        QString shown;
        bool exposed = false;
        // When the action shows its dialog, the handler records its class, waits for weston to
        // expose it and rejects it, so the loop can go on to the next action.
        const WhenDialogShows answer([&](QDialog* dialog) {
            shown = QString::fromLatin1(dialog->metaObject()->className());
            exposed = QTest::qWaitForWindowExposed(dialog, kExposeMs);
            dialog->reject();
        });
        form->action(QString::fromUtf16(d.action))->trigger();
        // If no dialog appeared, `shown` stays empty and this fails, naming the action.
        EXPECT_EQ(shown, QString::fromLatin1(d.dialog))
            << QString::fromUtf16(d.action).toStdString();
        EXPECT_TRUE(exposed) << d.dialog;
    }

    // A backup from the window; after the job ends, the file must be in the mirror and in today's
    // "BackUp yyyy_MM_dd" folder under the target.
    form->action(u"BackUpAction"_s)->trigger();
    ASSERT_TRUE(WaitForJobEnd(*form, 60000));
    const QString day = QDate::currentDate().toString(u"yyyy_MM_dd"_s);
    EXPECT_EQ(ReadFile(mirror + u"a.dwg"), QByteArray("drawing a"));
    EXPECT_EQ(ReadFile(target + u"BackUp " + day + u"/a.dwg"), QByteArray("drawing a"));
}

} // namespace
