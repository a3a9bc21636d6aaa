#include "gui/MessageBoxes.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTextEdit>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace velv;

namespace {

// A worker's information box (an unreadable sync marker, a failed clean-up) reaches the
// user, shown by the GUI thread, and the worker does not wait for it.
TEST(GuiThreadResponder, WorkerMessagesAreShownOnTheGuiThreadAndQuestionsGetTheSafeAnswer)
{
    QStringList shown;
    bool onGuiThread = true;
    const MessageResponder respond = GuiThreadResponder([&](const MessageRequest& request) {
        shown << request.text;
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
        return request.buttons == Buttons::Ok ? Answer::Ok : Answer::Yes;
    });

    Answer info = Answer::Cancel, question = Answer::Cancel;
    std::thread worker([&] {
        info = respond({QStringLiteral("Error:SubCopy2"), Buttons::Ok});
        question = respond({QStringLiteral("上書きしますか?"), Buttons::YesNo});
    });
    worker.join(); // finishes while the GUI thread has not shown anything yet
    EXPECT_EQ(info, Answer::Ok);
    EXPECT_EQ(question, Answer::No);
    EXPECT_TRUE(shown.isEmpty());

    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Error:SubCopy2")});
    EXPECT_TRUE(onGuiThread);

    // On the GUI thread itself the box is shown and answered at once.
    EXPECT_EQ(respond({QStringLiteral("q"), Buttons::YesNo}), Answer::Yes);
}

// A question about a list of things shows the list at once, not behind a button.
TEST(MakeMessageBox, ListIsOpenFromTheStart)
{
    const QString list = QStringLiteral("2024/01/02 00:00  8 ﾊﾞｲﾄ  /r/BackUp 2024_01_01/");
    const auto box = MakeMessageBox(
        {.text = QStringLiteral("削除しますか？"), .buttons = Buttons::YesNo, .details = list});
    box->show();
    const auto* shown = box->findChild<QTextEdit*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->toPlainText(), list);
    EXPECT_EQ(box->detailedText(), list);
}

// "ｽｹｼﾞｭｰﾙを設定できませんでした。" came with the icon of a plain information.
TEST(MakeMessageBox, AFailureShowsTheWarningIcon)
{
    EXPECT_EQ(
        MakeMessageBox({.text = QStringLiteral("ｽｹｼﾞｭｰﾙを設定できませんでした。"), .failure = true})
            ->icon(),
        QMessageBox::Warning);
    EXPECT_EQ(MakeMessageBox({.text = QStringLiteral("完了しました。")})->icon(),
              QMessageBox::Information);
}

// A box names files and folders; Qt would read a text that looks like markup as rich text,
// and a name "<a href=…>CLICK</a>" would show as a link in the restore question.
TEST(MakeMessageBox, NamesInTheTextAreShownAsTheyAre)
{
    const QString text = u"<a href=\"https://example.com/\">CLICK</a>.dwg を復元します。"_qs;
    const auto box = MakeMessageBox({.text = text, .buttons = Buttons::YesNo});
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), text);
}

} // namespace
