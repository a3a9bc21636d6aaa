// What a scheduled run leaves for whoever looks later: its exit status, each backup's
// outcome, and the report of a run that was killed before it ended.

#include "TaskSettings.h"
#include "common/GuiSupport.h"
#include "common/StandInBus.h"
#include "common/TestSupport.h"
#include "platform/StandardFolders.h"
#include "settings/BackUpOutcome.h"
#include "settings/StartUp.h"

#include <QDir>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

// "velvane /t" headless; it must end by itself.
TaskRun RunTask(rlim_t fileSizeLimit = 0)
{
    // A limit of 0 leaves the run's writes unbounded; a positive limit makes each write past that
    // many bytes fail.
    TaskRun run = RunHeadlessTask(HeadlessEnvironment(), fileSizeLimit);
    // EXPECT rather than ASSERT, since gtest's fatal assertions can only be used in functions that
    // return void.
    EXPECT_TRUE(run.ended) << "velvane /t did not end by itself";
    return run;
}

QString JobLog()
{
    return QString::fromUtf8(ReadFile(SettingsDir + u"log/VelvLog1.txt"));
}

class TaskOutcomeTest : public ::testing::Test
{
protected:
    // Each test resolves the folders first, so SettingsDir, which JobLog reads, points at this
    // run's settings folder.
    void SetUp() override { ASSERT_TRUE(ResolveFolders()); }
};

TEST_F(TaskOutcomeTest, ExitStatusSaysHowTheRunEnded)
{
    // 64 KiB lets "drawing a" (9 bytes) be copied but not big.dwg (100000 bytes), so exactly one
    // file fails.
    constexpr rlim_t kLimit = 64 * 1024;
    enum class Fault { None, FileTooLarge, MirrorUnusable };
    struct Case
    {
        const char* name;
        Fault fault;
        int status;
        RunOutcome outcome;
    };
    // Exit status 0, 1 and 2 pair with Succeeded, Errors and Failed, in that order.
    const Case cases[] = {
        {"every backup succeeded", Fault::None, 0, RunOutcome::Succeeded},
        {"a file could not be copied", Fault::FileTooLarge, 1, RunOutcome::Errors},
        {"the mirror cannot be used", Fault::MirrorUnusable, 2, RunOutcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = MakeTempDir(u"work"_s);
        QString mirror = MakeTempDir(u"mirror"_s);
        WriteFile(target + u"a.dwg", "drawing a");
        if (c.fault == Fault::FileTooLarge) WriteFile(target + u"big.dwg", QByteArray(100000, 'b'));
        if (c.fault == Fault::MirrorUnusable) {
            // A plain file named "file" means that mirror + "file/m/" lies below something that is
            // not a folder, so the mirror cannot be made.
            WriteFile(mirror + u"file", "a plain file where a folder should be");
            mirror += u"file/m/"_s;
        }
        ASSERT_TRUE(WriteTaskSettings(target, mirror));

        const TaskRun run = RunTask(c.fault == Fault::FileTooLarge ? kLimit : 0);

        EXPECT_EQ(run.exitCode, c.status) << run.err.toStdString();
        // The outcome is kept under the backup's name, Work, which is the name WriteTaskSettings
        // gives it.
        const TBackUpOutcome kept = ReadBackUpOutcome(u"Work"_s);
        EXPECT_EQ(kept.Outcome, c.outcome);
        EXPECT_TRUE(kept.Scheduled);
        if (c.status == 1) {
            EXPECT_TRUE(run.errText().contains(u"ｴﾗｰがありました")) << run.err.toStdString();
        }
    }
}

// A run killed in the middle of its copy (a crash, an out-of-memory kill, a power cut) wrote
// no log and no outcome: the next start says that it never ended.
TEST_F(TaskOutcomeTest, ARunKilledMidCopyIsReportedAtTheNextStart)
{
    // The desktop hears of it too, where a notification service runs.
    PrivateBus session(PrivateBus::Kind::Session);
    // Stays null where no private session bus runs, so the notification checks near the end are
    // skipped.
    std::unique_ptr<StandIn> server;
    if (session.running()) {
        session.Export();
        server = std::make_unique<StandIn>(session, StandIn::Notifications);
    }
    const QString target = MakeTempDir(u"work"_s), mirror = MakeTempDir(u"mirror"_s);
    // 3000 files of 8192 bytes, about 24 MB, keep the copy going long enough to be killed partway;
    // k = 7 gives f00007.dwg.
    constexpr int kFiles = 3000;
    for (int k = 0; k < kFiles; ++k)
        WriteFile(target + u"sub/f%1.dwg"_s.arg(k, 5, 10, QChar(u'0')), QByteArray(8192, 'd'));
    ASSERT_TRUE(WriteTaskSettings(target, mirror));

    QProcess velvane;
    velvane.setProcessEnvironment(HeadlessEnvironment());
    velvane.start(QStringLiteral(VELVANE_EXE), {u"/t"_s});
    ASSERT_TRUE(velvane.waitForStarted());
    // QDir::count includes "." and "..", which is why the check after the kill subtracts 2.
    const auto copying = [&] { return QDir(mirror + u"sub"_s).count() >= 100; };
    ASSERT_TRUE(QTest::qWaitFor(copying, 30000)) << velvane.readAllStandardError().data();
    ASSERT_EQ(::kill(pid_t(velvane.processId()), SIGKILL), 0);
    ASSERT_TRUE(velvane.waitForFinished(30000));
    // If all 3000 files arrived, the kill came after the copy had ended and the test would show
    // nothing.
    ASSERT_LT(int(QDir(mirror + u"sub"_s).count()) - 2, kFiles) << "the copy ended before the kill";

    // The killed run left no outcome, which is what this run finds and reports.
    const TaskRun next = RunTask();

    EXPECT_TRUE(next.errText().contains(u"Error:前回のｽｹｼﾞｭｰﾙされたﾀｽｸ")) << next.err.toStdString();
    EXPECT_TRUE(next.errText().contains(u"は終了しませんでした")) << next.err.toStdString();
    const QString log = JobLog();
    EXPECT_TRUE(log.contains(u"は終了しませんでした")) << "the next run's log keeps it";
    // The report concerns the previous run, so this run still exits with 0.
    EXPECT_EQ(next.exitCode, 0) << "the run itself went well";
    if (server && server->running()) {
        ASSERT_TRUE(server->WaitForCall(u"Notify"_s));
        const StandInCall notice = server->Calls(u"Notify"_s).first();
        EXPECT_TRUE(notice.Field(u"body"_s).contains(u"は終了しませんでした"));
        EXPECT_EQ(notice.Field(u"urgency"_s), u"2");
    }
    // A third run must not find the report again: it counts zero.
    EXPECT_EQ(RunTask().errText().count(u"は終了しませんでした"), 0) << "reported once";
}

} // namespace
