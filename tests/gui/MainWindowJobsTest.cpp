// Jobs started from the main window: headers, progress, stop, error search and the
// start-up copy, driven through the window's own actions and timers.

#include "MainWindowFixture.h"
#include "common/GuiSupport.h"
#include "common/TestSupport.h"
#include "mainwindow/EndInfoForm.h"
#include "mainwindow/JobControl.h"
#include "mainwindow/MainForm.h"
#include "platform/FileSystem.h"
#include "platform/StandardFolders.h"
#include "settings/RunJournal.h"
#include "settings/StartUp.h"
#include "settings/SystemSettings.h"
#include "text/JUStrings.h"
#include "textview/DEVeza.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

// Extends the shared window fixture with three helpers. One makes a backup whose temporary target
// holds a single small drawing. One looks up an action and throws when it is missing, instead of
// returning null. One turns the wait for a job's end into an assertion.
class MainWindowJobsTest : public WindowTestBase
{
protected:
    // Appends a record through NewDataRec, edits a copy of it and writes the copy back. With
    // `withTarget` false the whole target folder is deleted, so the job meets a missing target and
    // logs errors.
    static void AddBackUp(const QString& name, bool withTarget = true)
    {
        // The new index is the current count, so the record always lands after every existing
        // backup.
        const int i = DataRecList.count();
        NewDataRec(i, name);
        // `at` hands back a copy: edits reach the list only through the `replace` that follows.
        TDataRec rec = DataRecList.at(i);
        rec.TagetDir = MakeTempDir(name);
        rec.RevisionPath = rec.TagetDir;
        DataRecList.replace(i, rec);
        // A present target gets one one-byte file, so each such backup gives exactly one copied
        // file in a fresh run.
        if (withTarget)
            WriteFile(rec.TagetDir + u"a.dwg", "a");
        else
            QDir(rec.TagetDir).removeRecursively();
    }

    // Throwing turns a renamed or missing action into a failed test with a reason, rather than a
    // null dereference inside the test body.
    static QAction* Action(TVelvMainForm& f, const char16_t* name)
    {
        QAction* a = f.action(QString::fromUtf16(name));
        if (!a) throw std::runtime_error("no action");
        return a;
    }

    // The ASSERT returns only from this helper. The timeout is still recorded as a failure of the
    // calling test.
    static void WaitForJobEnd(TVelvMainForm& f) { ASSERT_TRUE(test::WaitForJobEnd(f)); }
};

// Three backups in All mode, each with one file to copy.
TEST_F(MainWindowJobsTest, AllModeBackUpHeaderAndProgressMaximum)
{
    AddBackUp(QStringLiteral("A"));
    AddBackUp(QStringLiteral("B"));
    AddBackUp(QStringLiteral("C"));
    auto form = Open();
    // The mode is checked before the trigger, so the header and the progress maximum are computed
    // for all three records.
    Action(*form, u"ALLBackUpAction")->setChecked(true);
    Action(*form, u"BackUpAction")->trigger();
    // The trigger starts the job before it returns, so the running state, the locked BackUp action
    // and the enabled Stop action can be checked at once.
    EXPECT_TRUE(form->JobRunningF());
    EXPECT_FALSE(Action(*form, u"BackUpAction")->isEnabled());
    EXPECT_TRUE(Action(*form, u"StopAction")->isEnabled());
    // 12 steps for three backups. That is the 4 a single backup's bar goes back to in the
    // large-file test below, times 3.
    EXPECT_EQ(form->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->maximum(), 12);
    EXPECT_EQ(PaneLines(*form).value(0), u"------------ すべてのｺﾋﾟｰ開始 (中止:Esc)------------");
    WaitForJobEnd(*form);
    const QStringList lines = PaneLines(*form);
    EXPECT_TRUE(lines.contains(QStringLiteral("作業が終了しました。")));
    // One a.dwg per backup, so 3 files in total.
    EXPECT_TRUE(lines.contains(QStringLiteral("3個のファイルをコピーしました。")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(Action(*form, u"BackUpAction")->isEnabled());
    // The job logs no errors, so error search stays off after it.
    EXPECT_FALSE(Action(*form, u"FindErrAction")->isEnabled());
    // The job's log file is written under the test's own settings folder.
    EXPECT_TRUE(QFileInfo::exists(SettingsDir + u"log/VelvLog1.txt"));
}

// A mirror whose target was emptied asks the watching user before it deletes anything; the
// question defaults to No, and No keeps the whole copy.
TEST_F(MainWindowJobsTest, EmptiedTargetAsksBeforeTheMirrorDeletes)
{
    // One pass per answer. The list is cleared and rebuilt each time, so each pass starts from a
    // single record with a fresh mirror.
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        DataRecList.clear();
        AddBackUp(QStringLiteral("A"));
        TDataRec rec = DataRecList.at(0);
        // The revision copy is off, so only the mirror with deletion runs against the target.
        rec.RevisionCopyF = false;
        rec.MirroringF = rec.MirrorDelF = true;
        rec.MirrorPath = MakeTempDir(QStringLiteral("m"));
        DataRecList.replace(0, rec);
        // The mirror holds two files while the target's only file is removed below, so the target
        // is empty and deletion would remove both.
        WriteFile(rec.MirrorPath + u"a.dwg", "a");
        WriteFile(rec.MirrorPath + u"b.dwg", "b");
        QFile::remove(rec.TagetDir + u"a.dwg");
        const QString mirror = rec.MirrorPath;
        auto form = Open();
        // Answers the next message box with `answer` and records what was asked.
        ScopedResponder responder({answer});
        Action(*form, u"BackUpAction")->trigger();
        WaitForJobEnd(*form);

        // Exactly one question for the whole job, whichever answer it gets.
        ASSERT_EQ(responder.requests().size(), 1) << PaneLines(*form).join(u'\n').toStdString();
        const MessageRequest& asked = responder.requests().first();
        EXPECT_EQ(asked.buttons, Buttons::YesNo);
        EXPECT_TRUE(asked.defaultNo);
        EXPECT_TRUE(asked.text.contains(QStringLiteral("ｺﾋﾟｰ先の2個のﾌｧｲﾙ(全2個)を削除しますか？")))
            << asked.text.toStdString();
        // Yes removes both mirror files; No keeps all 2.
        EXPECT_EQ(QDir(mirror).entryList(QDir::Files).size(), answer == Answer::Yes ? 0 : 2);
        // Refusing the deletion counts as an error of the job; agreeing does not.
        EXPECT_EQ(form->ErrorCount() > 0, answer == Answer::No);
    }
}

// A revision folder the user renamed to keep it is a kept version, not project work: the
// revision copy does not walk into it, the mirror does not copy it, and the clean-up keeps it.
TEST_F(MainWindowJobsTest, ARenamedRevisionFolderIsKeptNotWalked)
{
    // A project folder with a plain drawing, beside a folder named like a revision folder with a
    // label added.
    AddBackUp(QStringLiteral("図面"));
    TDataRec rec = DataRecList.at(0);
    rec.RevisionCopyF = true;
    rec.SubFoldercopyF = true;
    rec.MirroringF = rec.MirrorDelF = true;
    rec.MirrorPath = MakeTempDir(QStringLiteral("usb"));
    rec.AutodelF = true;
    // Automatic deletion is on with a day count of 0, so the kept folder's survival shows that the
    // clean-up passes it by.
    rec.AutodelDay = 0;
    DataRecList.replace(0, rec);
    const QString kept = rec.TagetDir + u"A邸/BackUp 2026_09_01 提出版/";
    WriteFile(rec.TagetDir + u"A邸/plan.dwg", "plan");
    WriteFile(kept + u"plan.dwg", "plan as handed in");
    auto form = Open();
    Action(*form, u"BackUpAction")->trigger();
    WaitForJobEnd(*form);

    QStringList inKept;
    // Walks everything inside the kept folder, hidden entries included. Each path is cut to its
    // part below `kept`.
    QDirIterator it(kept, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        inKept << it.next().mid(kept.size());
    // Only the file written before the job: the revision copy added nothing inside the kept
    // folder.
    EXPECT_EQ(inKept, QStringList{u"plan.dwg"_s}) << "nothing added inside the kept folder";
    // The project file itself is still mirrored.
    EXPECT_TRUE(QFile::exists(rec.MirrorPath + u"A邸/plan.dwg"));
    EXPECT_FALSE(QFileInfo::exists(rec.MirrorPath + u"A邸/BackUp 2026_09_01 提出版"))
        << "not mirrored as new work";
    // The handed-in content is untouched.
    EXPECT_EQ(ReadFile(kept + u"plan.dwg"), "plan as handed in");
}

// Esc on the window stops a job that has just started.
TEST_F(MainWindowJobsTest, EscStopsTheJob)
{
    AddBackUp(QStringLiteral("A"));
    auto form = Open();
    Action(*form, u"BackUpAction")->trigger();
    QTest::keyClick(form.get(), Qt::Key_Escape);
    // Stop turns off as soon as Esc is handled, before the job has wound down.
    EXPECT_FALSE(Action(*form, u"StopAction")->isEnabled());
    WaitForJobEnd(*form);
    EXPECT_TRUE(PaneLines(*form).contains(QStringLiteral("作業を中断しました。")));
}

// Esc during a large file: the status shows the file's bytes while it copies, and the stop
// ends the copy at once, with no temporary file left and the job summed up as stopped.
TEST_F(MainWindowJobsTest, EscDuringALargeFileEndsItsCopyAtOnce)
{
    // The target ends up holding only big.dwg, 2 << 20 = 2,097,152 bytes.
    AddBackUp(QStringLiteral("A"));
    const QString target = DataRecList.at(0).TagetDir;
    QFile::remove(target + u"a.dwg");
    WriteFile(target + u"big.dwg", QByteArray(2 << 20, 'b'));
    // 32 chunks, 40 ms apart: more than a second of copying.
    SetCopyChunkForTests(64 * 1024, 40);
    auto form = Open();
    auto* label = Child<QLabel>(form.get(), "ProgressLabel");
    auto* bar = Child<QProgressBar>(form.get(), "ProgressBar1");
    Action(*form, u"BackUpAction")->trigger();
    // Waits until the label shows bytes done over the file's size, i.e. the large copy is under
    // way.
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->text().contains(u" / "); }))
        << PaneLines(*form).join(u'\n').toStdString();
    // 2,097,152 bytes is shown as 2.0 MB.
    EXPECT_TRUE(label->text().endsWith(u" / 2.0 MB")) << label->text().toStdString();
    // While a large file copies, the bar counts in thousandths of that file.
    EXPECT_EQ(bar->maximum(), 1000);

    // Timed from just before Esc, so the measure covers the stop and the job's wind-down.
    QElapsedTimer sinceStop;
    sinceStop.start();
    QTest::keyClick(form.get(), Qt::Key_Escape);
    WaitForJobEnd(*form);
    std::printf("[stop] the window's job ended %lld ms after Esc\n", sinceStop.elapsed());
    // The chunked copy is undone before the checks, so no later test copies in slow chunks.
    SetCopyChunkForTests(0);
    EXPECT_LT(sinceStop.elapsed(), 2000);
    const QStringList lines = PaneLines(*form);
    EXPECT_TRUE(lines.contains(QStringLiteral("作業を中断しました。")));
    // A stopped job reports zero files copied and zero errors: stopping is not an error.
    EXPECT_TRUE(lines.contains(QStringLiteral("0個のファイルをコピーしました。")));
    EXPECT_TRUE(lines.contains(QStringLiteral("0件のエラーが発生しました。")));
    EXPECT_TRUE(label->text().isEmpty());
    // After the stop the bar goes back to the job's 4 steps at 0, and the label is cleared.
    EXPECT_EQ(bar->maximum(), 4);
    EXPECT_EQ(bar->value(), 0) << "a stopped job's bar does not stay where the copy was cut off";
    // The revision path is the target itself, so any copy, whole or partial, would appear in the
    // target's tree. So would a temporary file.
    QStringList copies; // of the big file, whole or in part, beside the file itself
    QDirIterator it(target, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (IsCopyTempName(it.fileName()) ||
            (it.fileName() == u"big.dwg" && path != target + u"big.dwg"))
            copies << path;
    }
    EXPECT_EQ(copies, QStringList());
    // A stopped job does not record a last backup time.
    EXPECT_TRUE(DataRecList.at(0).LastBackUp.isEmpty());
}

// The [Jobs] lines of the run journal: how long each kind of job last took.
QStringList RememberedDurations()
{
    // Returns nothing when the journal cannot be opened or has no [Jobs] section.
    QFile file(RunJournalPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype start = text.indexOf(u"[Jobs]");
    if (start < 0) return {};
    // Skips the 6 characters of "[Jobs]" and keeps the text up to the next '['. For example,
    // "[Jobs]\nX\n\n[Next]" gives {"X"}.
    const QString section = text.mid(start + 6).section(u'[', 0, 0);
    return section.split(u'\n', Qt::SkipEmptyParts);
}

// A job that ran before shows its remaining time beside the large file's, from how long its
// last whole run took; a stopped run tells nothing of how long the job takes.
TEST_F(MainWindowJobsTest, SecondRunShowsTheJobsRemainingTimeAndAStopKeepsTheLastDuration)
{
    AddBackUp(QStringLiteral("A"));
    const QString big = DataRecList.at(0).TagetDir + u"big.dwg";
    WriteFile(big, QByteArray(2 << 20, 'b'));
    SetCopyChunkForTests(64 * 1024, 40);
    auto form = Open();
    auto* label = Child<QLabel>(form.get(), "ProgressLabel");
    // Rewrites the big file with new content and a modification time `hours` ahead. The next run
    // then sees a changed file and copies it again.
    const auto changeBig = [&](char fill, int hours) {
        WriteFile(big, QByteArray(2 << 20, fill));
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The file must be open for its time to be set.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(hours * 3600),
                                     QFileDevice::FileModificationTime));
    };

    Action(*form, u"BackUpAction")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->text().contains(u" / 2.0 MB"); }));
    // The first run has no past duration, so only the file's own progress shows.
    EXPECT_FALSE(label->text().contains(u"全体")) << "nothing known of the job yet";
    WaitForJobEnd(*form);
    const QStringList first = RememberedDurations();
    // One whole run gives one remembered line.
    ASSERT_EQ(first.size(), 1);

    changeBig('c', 1);
    Action(*form, u"BackUpAction")->trigger();
    // The second run shows the file's bytes and the job's remaining time together in the label.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return label->text().contains(u" / 2.0 MB") && label->text().contains(u" / 全体の残り");
    })) << label->text().toStdString();
    WaitForJobEnd(*form);
    EXPECT_TRUE(label->text().isEmpty());
    const QStringList second = RememberedDurations();
    // Still one line: the second duration replaces the first.
    ASSERT_EQ(second.size(), 1);

    changeBig('d', 2);
    // Modified 2 hours ahead, newer than the last run's copy, so there is something to copy again.
    Action(*form, u"BackUpAction")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->text().contains(u"全体の残り"); }));
    QTest::keyClick(form.get(), Qt::Key_Escape);
    WaitForJobEnd(*form);
    SetCopyChunkForTests(0);
    EXPECT_TRUE(PaneLines(*form).contains(QStringLiteral("作業を中断しました。")));
    // The stopped run leaves the journal's durations as the second run wrote them.
    EXPECT_EQ(RememberedDurations(), second);
    EXPECT_TRUE(label->text().isEmpty());
}

TEST_F(MainWindowJobsTest, LongLogLinesStayWhole)
{
    AddBackUp(QStringLiteral("A"));
    TDataRec rec = DataRecList.at(0);
    // 80 more characters of folder name, so the path is far longer than an ordinary log line.
    rec.TagetDir += QString(80, u'図') + u'/';
    rec.RevisionPath = rec.TagetDir;
    DataRecList.replace(0, rec);
    WriteFile(rec.TagetDir + u"a.dwg", "a");
    auto form = Open();
    Action(*form, u"BackUpAction")->trigger();
    WaitForJobEnd(*form);
    // The check line holds the whole path, not a shortened one.
    EXPECT_TRUE(PaneLines(*form).contains(u"   更新をﾁｪｯｸ... " + rec.TagetDir))
        << PaneLines(*form).join(u'\n').toStdString();
}

TEST_F(MainWindowJobsTest, TaskHandedToAWindowNeverShownRunsOnceWithoutStartUpCopy)
{
    // Start-up copy is off and the program counts as started into the tray, so only the handed
    // task can start a job.
    AddBackUp(QStringLiteral("A"));
    SystemSettings.AppOpenAutoExecF = false;
    AppHiddenF = true; // started into the tray
    // The window is built but never shown.
    TVelvMainForm form;
    form.CurrentRecIndex = 0;
    form.BuildTabs();
    // Hands over a task with the "/t" argument. Processing events lets the job start.
    form.TrayOpenMessage(true, QStringLiteral("/t"));
    QCoreApplication::processEvents();
    WaitForJobEnd(form);
    const QStringList lines = PaneLines(form);
    EXPECT_EQ(lines.value(0), u"------------ ｽｹｼﾞｭｰﾙされたﾀｽｸの開始 (中止:Esc)------------");
    EXPECT_FALSE(lines.contains(QStringLiteral("起動時のｺﾋﾟｰを準備しています...")))
        << lines.join(u'\n').toStdString();
    // The start-up copy timer never runs on this path.
    EXPECT_FALSE(form.findChild<QTimer*>(QStringLiteral("AppAutoExecTimer"))->isActive());
}

TEST_F(MainWindowJobsTest, EscStopsTheCloseTimeCopyWhileItsPaneHasTheFocus)
{
    AddBackUp(QStringLiteral("A"));
    auto form = Open();
    // A close-time window runs its own job control with no records of its own.
    TJobControl jobs({});
    TEndInfoForm end(jobs, 0, form.get());
    end.show();
    end.DEVeza1->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(end.DEVeza1, Qt::Key_Escape);
    // Esc on the close-time pane sets the stop flag of that job control.
    EXPECT_TRUE(jobs.StopF);
    EXPECT_TRUE(end.isVisible()) << "Esc must not close the window under a running copy";
}

TEST_F(MainWindowJobsTest, ErrorSearchNeedsErrorsAndShownErrorLines)
{
    // With error lines shown and with them hidden. Each pass starts from one backup with a missing
    // target.
    for (const bool printlev4 : {true, false}) {
        DataRecList.clear();
        SystemSettings.printlev4 = printlev4;
        AddBackUp(QStringLiteral("Gone"), false);
        auto form = Open();
        Action(*form, u"BackUpAction")->trigger();
        WaitForJobEnd(*form);
        // Error search is enabled only when the job produced errors and error lines are shown.
        EXPECT_EQ(Action(*form, u"FindErrAction")->isEnabled(), printlev4);
        if (!printlev4) continue;
        // Lines after the errors, so a hit must scroll the pane to be seen.
        for (int k = 0; k < 200; ++k)
            form->Jobs()->PaneText(QStringLiteral("line %1").arg(k));
        ScopedResponder responder;
        // The stop is seen whether or not the pane has the focus: the found line is selected
        // and scrolled into view.
        const auto onErrorLine = [&form] {
            // True when the cursor line starts with "Error:", the selection covers that one line
            // only, and the line lies inside the pane's visible range.
            TDEVeza* pane = form->LogPane();
            const int y = pane->CurposY();
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            return StripLineMarks(pane->axLines(y)).startsWith(u"Error:") &&
                   pane->GetSelLine(x1, y1, x2, y2) && y1 == y && y2 == y &&
                   pane->SelText().startsWith(u"Error:") && y >= pane->ClOffsetY() &&
                   y < pane->ClOffsetY() + pane->ClLineCount();
        };
        // Counts the error lines, so the search can be stepped once per error.
        const qsizetype errorLines =
            PaneLines(*form).filter(QRegularExpression(QStringLiteral("^Error:"))).size();
        ASSERT_GE(errorLines, 1);
        // Each search lands on an error line, with no message in between.
        for (qsizetype k = 0; k < errorLines; ++k) {
            Action(*form, u"FindErrAction")->trigger();
            EXPECT_TRUE(onErrorLine());
        }
        EXPECT_TRUE(responder.texts().isEmpty());
        // One search past the last error reports "not found" once.
        Action(*form, u"FindErrAction")->trigger();
        EXPECT_EQ(responder.texts(), QStringList{QStringLiteral("見つかりませんでした。")});
        Action(*form, u"FindErrAction")->trigger(); // goes round to the last error again
        // Wrapping round gives no further message.
        EXPECT_EQ(responder.texts().size(), 1);
        EXPECT_TRUE(onErrorLine());
    }
}

// A job locks the window and gives back exactly what it took, in All mode too (where
// sync copy 2 stays off).
TEST_F(MainWindowJobsTest, EveryActionIsAfterAJobAsItWasBefore)
{
    AddBackUp(QStringLiteral("A"));
    AddBackUp(QStringLiteral("B"));
    // Mirroring is off for A, and both of A's sync-copy-2 paths point at B's target, so sync copy
    // 2 is available outside All mode.
    DataRecList.update(0, [&](TDataRec& r) { r.MirroringF = false; });
    const QString other = DataRecList.at(1).TagetDir;
    DataRecList.update(0, [&](TDataRec& r) { r.SubcopyPath2_1 = r.SubcopyPath2_2 = other; });
    for (const bool allMode : {true, false}) {
        SCOPED_TRACE(allMode);
        auto form = Open();
        Action(*form, u"ALLBackUpAction")->setChecked(allMode);
        // Names of the enabled, named actions, sorted so the order of `findChildren` does not
        // matter.
        const auto states = [&form] {
            QStringList enabled;
            for (const QAction* a : form->findChildren<QAction*>())
                if (!a->objectName().isEmpty() && a->isEnabled()) enabled << a->objectName();
            enabled.sort();
            return enabled;
        };
        // Once with a list to fill, then with the list as the job leaves it.
        for (int run = 0; run < 2; ++run) {
            const QStringList before = states();
            // Sync copy 2 is offered only outside All mode.
            EXPECT_EQ(before.contains(u"OptionCopy2Action"), !allMode);
            Action(*form, u"BackUpAction")->trigger();
            WaitForJobEnd(*form);
            // Lets state updates queued at the job's end run before the states are read.
            QCoreApplication::processEvents();
            // Only the second run is compared: its state before and after the job should match.
            if (run == 1) {
                EXPECT_EQ(states(), before);
            }
        }
    }
}

// The close-time window shows its whole log, not a strip of it.
TEST_F(MainWindowJobsTest, CloseTimeWindowIsTallEnoughForItsLog)
{
    // Four backups, so the close-time log has several lines per record to fit.
    for (const char* name : {"A", "B", "C", "D"})
        AddBackUp(QString::fromLatin1(name));
    auto form = Open();
    TJobControl jobs({});
    TEndInfoForm end(jobs, 0, form.get());
    end.show();
    QCoreApplication::processEvents();
    // Starting is done by firing the window's start timer directly, rather than waiting for its
    // interval.
    FireTimer(&end, QStringLiteral("StartTimer"));
    ASSERT_TRUE(test::WaitForJobEnd(jobs));
    QCoreApplication::processEvents();
    TDEVeza* pane = end.DEVeza1;
    // Every log line fits within the pane's visible lines.
    EXPECT_GE(pane->ClLineCount(), pane->axLinesCount())
        << pane->ClLineCount() << " of " << pane->axLinesCount() << " lines show";
}

TEST_F(MainWindowJobsTest, StartUpCopyWaitsAndCanBeCancelled)
{
    AddBackUp(QStringLiteral("A"));
    // With start-up copy on, opening the window arms the auto-start timer and shows the preparing
    // line.
    SystemSettings.AppOpenAutoExecF = true;
    auto form = Open();
    EXPECT_TRUE(PaneLines(*form).contains(QStringLiteral("起動時のｺﾋﾟｰを準備しています...")));
    EXPECT_TRUE(form->AppAutoExecTimer->isActive());
    // BackUp stays locked while the start-up copy waits.
    EXPECT_FALSE(Action(*form, u"BackUpAction")->isEnabled());
    // Stop during the wait cancels the pending copy.
    Action(*form, u"StopAction")->trigger();
    form->AppAutoExecTimer->stop();
    // The timer is stopped and its timeout sent by hand, as if the wait had ended. No job starts
    // from it.
    QMetaObject::invokeMethod(form->AppAutoExecTimer, "timeout");
    EXPECT_FALSE(form->JobRunningF());
    EXPECT_TRUE(PaneLines(*form).contains(QStringLiteral("起動時の自動処理は中止されました。")));
    EXPECT_TRUE(Action(*form, u"BackUpAction")->isEnabled());
}

TEST_F(MainWindowJobsTest, ScheduledTaskHeaderHasNoAllModeAndAsksToCloseAfterwards)
{
    AddBackUp(QStringLiteral("A"));
    // A scheduled task starts from the auto-start timer on opening.
    TaskModeF = true;
    auto form = Open();
    // All mode is checked, yet the task's header carries no All-mode wording.
    Action(*form, u"ALLBackUpAction")->setChecked(true);
    ASSERT_TRUE(form->AppAutoExecTimer->isActive());
    form->AppAutoExecTimer->stop();
    QMetaObject::invokeMethod(form->AppAutoExecTimer, "timeout");
    EXPECT_EQ(PaneLines(*form).value(0),
              u"------------ ｽｹｼﾞｭｰﾙされたﾀｽｸの開始 (中止:Esc)------------");
    // The close-wait timer runs alongside the task, to ask about closing afterwards.
    EXPECT_TRUE(form->CloseWaitTimer->isActive());
    WaitForJobEnd(*form);
    // Reset here as well as in TearDown, before the form is destroyed.
    TaskModeF = false;
}

TEST_F(MainWindowJobsTest, ScheduledTaskWithoutADisplayStartsAtOnceAndClosesWhenDone)
{
    AddBackUp(QStringLiteral("A"));
    TaskModeF = true;
    // No one watching: the task does not offer Esc and does not wait to ask about closing.
    NoWatcherF = true;
    auto form = Open();
    // Waits up to about a second for the auto-start timer to fire by itself.
    for (int i = 0; i < 100 && form->AppAutoExecTimer->isActive(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(PaneLines(*form).value(0), u"------------ ｽｹｼﾞｭｰﾙされたﾀｽｸの開始------------")
        << "nobody can press Esc";
    EXPECT_FALSE(form->CloseWaitTimer->isActive());
    WaitForJobEnd(*form);
    // The window hides itself once the job is done. Up to about a second is allowed for that.
    for (int i = 0; i < 100 && form->isVisible(); ++i)
        QTest::qWait(10);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->CloseWaitTimer->isActive());
    // The next start-up copy in the same run waits as usual.
    EXPECT_EQ(form->AppAutoExecTimer->interval(), 2000);
}

TEST_F(MainWindowJobsTest, ErrorNoticeOfTheLastCloseTimeCopyLengthensTheWait)
{
    AddBackUp(QStringLiteral("A"));
    // An error of the last close-time copy is noted at the next start, with start-up copy also on.
    SystemSettings.CloseErrorF = true;
    SystemSettings.AppOpenAutoExecF = true;
    auto form = Open();
    const QStringList lines = PaneLines(*form);
    EXPECT_EQ(lines.value(0), u"前回のﾊﾞｯｸｱｯﾌﾟでｴﾗｰが発生しました。");
    EXPECT_EQ(lines.value(1), u"ﾛｸﾞの記録を参照ください。");
    // The notice lengthens the start-up wait to 3000 ms, against the usual 2000 ms.
    EXPECT_EQ(form->AppAutoExecTimer->interval(), 3000);
    // The flag is cleared once its notice is shown, so the next start does not repeat it.
    EXPECT_FALSE(SystemSettings.CloseErrorF);
    // Stopped so no start-up copy starts while the test tears down.
    form->AppAutoExecTimer->stop();
}

} // namespace
