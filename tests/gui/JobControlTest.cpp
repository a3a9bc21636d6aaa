/*
 * Tests of the job controller that writes status lines to the pane and drives the progress bar and
 * label. Lines are sent as New, Append or Direct, may come from a worker thread, and reach the
 * widgets through the event loop, so each test processes events or waits before checking. The
 * cases cover a pane of 1200 paragraphs, where progress lines are overwritten, a short pane,
 * message files in several character codes, call order across threads, a large file's progress,
 * and a question asked from a worker.
 */
#include "mainwindow/JobControl.h"

#include "common/TestSupport.h"
#include "platform/StandardFolders.h"
#include "settings/SystemSettings.h"
#include "text/CharCode.h"
#include "text/JUStrings.h"
#include "textview/DEVeza.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace velv;
using namespace velv::test;

namespace {

// A New line starts a paragraph and an Append line adds to the last one; both are otherwise built
// the same.
TStatusLine New(const QString& text)
{
    return TStatusLine{text, LineKind::New, Vis::Always, true, false};
}

TStatusLine Append(const QString& text)
{
    return TStatusLine{text, LineKind::Append, Vis::Always, true, false};
}

// fromEnd 1 is the last paragraph and 2 the one before; with N display lines, fromEnd 1 reads line
// N - 2.
QString Paragraph(const TDEVeza& pane, int fromEnd)
{
    // The last display line is the empty end line; paragraphs of the log are not wrapped
    // in these tests.
    return StripLineMarks(pane.axLines(pane.axLinesCount() - 1 - fromEnd));
}

TEST(JobControlPane, LongPaneOverwritesProgressLinesButNeverAnErrorLine)
{
    TDEVeza pane;
    TJobControl jobs({});
    jobs.SetPane(&pane);
    // 1200 paragraphs make the pane long, so the overwriting behaviour applies to the lines that
    // follow.
    for (int i = 0; i < 1200; ++i)
        jobs.StatusLine(New(QStringLiteral("line %1").arg(i)));
    QCoreApplication::processEvents();
    const int before = pane.ParagraphCount();
    ASSERT_EQ(before, 1200);

    for (const TStatusLine& line :
         {New(QStringLiteral("増分 a.txt... ")), Append(QStringLiteral(" <OK>")),
          New(QStringLiteral("増分 b.txt... ")), Append(QStringLiteral(" <OK>")),
          New(QStringLiteral("Error:c.txt が使用中(001)")), New(QStringLiteral("増分 d.txt... ")),
          Append(QStringLiteral(" <OK>"))})
        jobs.StatusLine(line);
    // Lines that follow others closely come with the next batch, a moment later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.ParagraphCount() != before; }));

    // Seven lines add only two paragraphs, the error line and d.txt's line; a.txt's and b.txt's
    // progress lines leave none of their own.
    EXPECT_EQ(pane.ParagraphCount(), before + 2);
    EXPECT_EQ(Paragraph(pane, 2), u"Error:c.txt が使用中(001)");
    EXPECT_EQ(Paragraph(pane, 1), u"増分 d.txt...  <OK>");
}

// A start-up message reaches the pane in whatever code it was saved in.
TEST(JobControlPane, MessageFileIsShownInItsOwnCharacterCode)
{
    const QString text =
        QStringLiteral("本日はサーバーの保守のため、ネットワークのフォルダは使えません。\r\n"
                       "ご不便をおかけしますがよろしくお願いします。");
    const QString folder = MakeTempDir(QStringLiteral("message"));
    // Each code is written and read back; the \r\n splits the message into two paragraphs, checked
    // against the text before \r and after \n.
    for (TCharCode code : {cdSJis, cdEUC, cdJIS, cdUTF_8, cdUTF_8_BOM, cdUTF_16LE_BOM}) {
        const QString path = folder + QStringLiteral("openmessage.txt");
        ASSERT_TRUE(WriteTextFile(path, text, code));
        TDEVeza pane;
        TJobControl jobs({});
        jobs.SetPane(&pane);
        EXPECT_TRUE(jobs.PaneFile(path)) << int(code);
        EXPECT_EQ(pane.ParagraphCount(), 2) << int(code);
        EXPECT_EQ(Paragraph(pane, 2), text.section(u'\r', 0, 0)) << int(code);
        EXPECT_EQ(Paragraph(pane, 1), text.section(u'\n', 1)) << int(code);
    }

    TDEVeza pane;
    TJobControl jobs({});
    jobs.SetPane(&pane);
    ScopedResponder responder;
    // A missing file gives false, adds nothing to the pane and raises no message.
    EXPECT_FALSE(jobs.PaneFile(folder + QStringLiteral("missing.txt")));
    EXPECT_EQ(pane.ParagraphCount(), 0);
    EXPECT_TRUE(responder.texts().isEmpty());
}

TEST(JobControlPane, LongPaneKeepsTheProgressLineBeforeADirectErrorLine)
{
    TDEVeza pane;
    TJobControl jobs({});
    jobs.SetPane(&pane);
    for (int i = 0; i < 1200; ++i)
        jobs.StatusLine(New(QStringLiteral("line %1").arg(i)));
    jobs.StatusLine(New(QStringLiteral("   [ﾐﾗｰｺﾋﾟｰ] a.dwg -> /mnt/usb/ ")));
    jobs.StatusLine({QStringLiteral("Error:ｺﾋﾟｰ先の容量がいっぱいか、書込できません。(code:28)"),
                     LineKind::Direct, Vis::Error, true, true});
    QCoreApplication::processEvents();
    // After a Direct error line, the progress line just before it is kept rather than overwritten.
    EXPECT_EQ(Paragraph(pane, 2), u"   [ﾐﾗｰｺﾋﾟｰ] a.dwg -> /mnt/usb/ ");
    EXPECT_EQ(Paragraph(pane, 1), u"Error:ｺﾋﾟｰ先の容量がいっぱいか、書込できません。(code:28)");
}

TEST(JobControlPane, ShortPaneKeepsEveryLineAndHiddenLinesStayOut)
{
    TDEVeza pane;
    TJobControl jobs({});
    jobs.SetPane(&pane);
    jobs.StatusLine(New(QStringLiteral("ｺﾋﾟｰ a... ")));
    jobs.StatusLine(Append(QStringLiteral(" <OK>")));
    // This line is sent as not shown, so only the two copy lines end up in the pane.
    jobs.StatusLine({QStringLiteral("hidden"), LineKind::New, Vis::File, false, false});
    jobs.StatusLine(New(QStringLiteral("ｺﾋﾟｰ b... ")));
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.ParagraphCount(), 2);
    EXPECT_EQ(Paragraph(pane, 2), u"ｺﾋﾟｰ a...  <OK>");
    EXPECT_EQ(Paragraph(pane, 1), u"ｺﾋﾟｰ b... ");
}

TEST(JobControlPane, WorkerCallsKeepTheirOrderAcrossThreads)
{
    TDEVeza pane;
    QStringList added;
    // The first callback records each added entry's name, to check order across threads.
    TJobControl jobs({[&](int, const TFileEntry& e, const QString&) { added << e.Name; }, {}});
    jobs.SetPane(&pane);
    QProgressBar bar;
    bar.setRange(0, 8);
    jobs.SetProgressBar(&bar);
    std::thread worker([&] {
        for (int i = 0; i < 500; ++i) {
            jobs.StatusLine(New(QString::number(i)));
            jobs.Additem(0, TFileEntry{QString::number(i), 0, {}}, {});
        }
        jobs.ProgressStep();
        jobs.ProgressStep();
    });
    worker.join();
    QCoreApplication::processEvents();
    // All 500 entries arrive in the order the worker sent them, and the last status line is the
    // last paragraph.
    ASSERT_EQ(added.size(), 500);
    EXPECT_EQ(added.first(), u"0");
    EXPECT_EQ(added.last(), u"499");
    EXPECT_EQ(Paragraph(pane, 1), u"499");
    // Two steps from the worker on a 0 to 8 bar give value 2.
    EXPECT_EQ(bar.value(), 2);
}

// While a large file copies, the bar follows that file and the label shows its bytes; when
// it ends, or the job moves on, the bar is the job's steps again and the label is empty.
TEST(JobControlPane, BarAndLabelFollowALargeFileThenGoBackToTheSteps)
{
    TJobControl jobs({});
    QProgressBar bar;
    bar.setRange(0, 8);
    QLabel label;
    jobs.SetProgressBar(&bar);
    jobs.SetProgressLabel(&label);
    constexpr qint64 MB = 1 << 20;
    jobs.ProgressStep();
    // 175 MB of 700 MB in 5000 ms is 35 MB per second; the 525 MB left take 15 seconds, and the
    // bar shows a quarter.
    jobs.CopyProgress({175 * MB, 700 * MB, 5000, false});
    QCoreApplication::processEvents();
    EXPECT_EQ(label.text(), u"175.0 MB / 700.0 MB 残り約 15秒");
    EXPECT_EQ(bar.value() * 4, bar.maximum());

    // The finished flag clears the label and returns the bar to the job's 8 steps, at the one step
    // taken.
    jobs.CopyProgress({700 * MB, 700 * MB, 20000, true});
    EXPECT_TRUE(QTest::qWaitFor([&] { return label.text().isEmpty(); }));
    EXPECT_EQ(bar.maximum(), 8);
    EXPECT_EQ(bar.value(), 1);

    jobs.CopyProgress({MB, 700 * MB, 300, false});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !label.text().isEmpty(); }));
    // After 300 ms the label shows sizes only, without a remaining time.
    EXPECT_EQ(label.text(), u"1.0 MB / 700.0 MB"); // too early for a rate
    // The job's next step takes the bar back as well.
    jobs.ProgressStep();
    EXPECT_TRUE(QTest::qWaitFor([&] { return label.text().isEmpty(); }));
    EXPECT_EQ(bar.maximum(), 8);
    EXPECT_EQ(bar.value(), 2);
}

TEST(JobControlPane, QuestionFromTheWorkerIsAskedOnTheGuiThreadAfterEarlierLines)
{
    TDEVeza pane;
    TJobControl jobs({});
    jobs.SetPane(&pane);
    ScopedResponder beeps;
    // -1 means not yet asked; the loop below serves events until the responder sets it.
    std::atomic<int> linesWhenAsked = -1;
    const MessageResponder previous = SetMessageResponder([&](const MessageRequest& request) {
        linesWhenAsked = pane.ParagraphCount();
        // Only a question offering Yes, No and All gets All, so the result shows which buttons the
        // overwrite question had.
        return request.buttons == Buttons::YesNoAll ? Answer::All : Answer::No;
    });
    Answer answer = Answer::No;
    std::thread worker([&] {
        jobs.StatusLine(New(QStringLiteral("before")));
        answer = jobs.AskOverwriteConfirm(QStringLiteral("次の上書きｺﾋﾟｰを実行しますか？"));
    });
    // Serve the worker's blocking call.
    while (linesWhenAsked < 0)
        QCoreApplication::processEvents();
    worker.join();
    SetMessageResponder(previous);
    EXPECT_EQ(answer, Answer::All);
    // The worker's earlier "before" line had reached the pane when the question was shown.
    EXPECT_EQ(linesWhenAsked, 1);
    EXPECT_EQ(beeps.beeps(), QList<BeepKind>{BeepKind::Question});
}

} // namespace
