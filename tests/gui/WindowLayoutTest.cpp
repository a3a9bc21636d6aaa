// The window's first impression: what a resize, a maximized window and the first start
// leave on screen.

#include "MainWindowFixture.h"
#include "gui/Dpi.h"

#include <QHeaderView>
#include <QSplitter>
#include <QTest>

namespace velv::test {
namespace {

using WindowLayoutTest = MainWindowTest;

void Settle()
{
    for (int k = 0; k < 3; ++k)
        QCoreApplication::processEvents();
}

TEST_F(WindowLayoutTest, PreviewStaysAtTheListsTopRightCornerThroughResizes)
{
    AddBackUp(u"Work"_qs, 3);
    auto form = Open(0);
    QTreeWidget* list = List(*form);
    QWidget* preview = Child<QWidget>(form.get(), u"previewpanel"_qs);
    const auto atCorner = [&] {
        return preview->x() == list->viewport()->width() - preview->width() &&
               preview->y() == ScaleY(28);
    };
    for (const QSize size : {QSize(1000, 700), QSize(640, 480), QSize(780, 590)}) {
        SCOPED_TRACE(size.width());
        form->resize(size);
        Settle();
        EXPECT_TRUE(atCorner()) << preview->x() << " in a client area " << list->viewport()->width()
                                << " wide";
    }
    form->showMaximized();
    Settle();
    EXPECT_TRUE(atCorner());
}

TEST_F(WindowLayoutTest, ALargerWindowGivesTheLogPaneItsShare)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    form->resize(700, 640);
    Settle();
    auto* splitter = Child<QSplitter>(form.get(), u"Splitter1"_qs);
    const QList<int> before = splitter->sizes();
    form->resize(700, 900); // as a maximized window on a 1280×900 screen
    Settle();
    const QList<int> after = splitter->sizes();
    // The log pane takes part of the added height in its proportion, not none of it.
    const int added = after[0] + after[1] - before[0] - before[1];
    ASSERT_GT(added, 0);
    EXPECT_GE(after[1] - before[1], added * before[1] / (before[0] + before[1]) - 2)
        << before[1] << " -> " << after[1];
}

TEST_F(WindowLayoutTest, FirstWindowShowsEveryColumnWhole)
{
    SystemSettings.SetupDoneF = false; // the settings of a first start
    TVelvMainForm form;
    SystemSettings.SetupDoneF = true; // no first-backup dialog in this test
    NewDataRec(0, u"BackUpList"_qs);
    form.CurrentRecIndex = 0;
    form.BuildTabs();
    form.show();
    form.ShowBackUp(0);
    Settle();
    QTreeWidget* list = List(form);
    EXPECT_LE(list->header()->length(), list->viewport()->width());
}

TEST_F(WindowLayoutTest, SecondStartRestoresAMinimizedWindowAsItWas)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    for (const bool maximized : {true, false}) {
        SCOPED_TRACE(maximized);
        maximized ? form->showMaximized() : form->showNormal();
        form->showMinimized();
        form->TrayOpenMessage(false, QString());
        EXPECT_FALSE(form->isMinimized());
        EXPECT_EQ(form->isMaximized(), maximized);
    }
}

} // namespace
} // namespace velv::test
