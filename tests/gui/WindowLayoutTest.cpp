// The window's first impression: what a resize, a maximized window and the first start
// leave on screen.

#include "MainWindowFixture.h"
#include "platform/ScreenScale.h"

#include <QFontMetrics>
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

QRect RectIn(const QWidget* window, const QWidget* w)
{
    return {w->mapTo(window, QPoint()), w->size()};
}

// The log pane's part of the splitter's two panes.
double LogShare(TVelvMainForm& form)
{
    const QList<int> sizes = Child<QSplitter>(&form, u"Splitter1"_qs)->sizes();
    return double(sizes[1]) / (sizes[0] + sizes[1]);
}

TEST_F(WindowLayoutTest, PreviewStandsBesideTheListsTopRightCornerNeverOverAColumn)
{
    AddBackUp(u"Work"_qs, 3);
    auto form = Open(0);
    QTreeWidget* list = List(*form);
    QWidget* preview = Child<QWidget>(form.get(), u"previewpanel"_qs);
    const auto check = [&] {
        const QRect box = RectIn(form.get(), preview);
        const QRect columns = RectIn(form.get(), list);
        EXPECT_TRUE(preview->isVisible());
        EXPECT_FALSE(box.intersects(columns))
            << "preview at " << box.x() << ", list to " << columns.right();
        EXPECT_LE(box.left() - columns.right(), ScaleX(8)); // still by its corner
        EXPECT_EQ(box.top(), columns.top() + ScaleY(28));
    };
    for (const QSize size : {QSize(1000, 700), QSize(640, 480), QSize(780, 590)}) {
        SCOPED_TRACE(size.width());
        form->resize(size);
        Settle();
        check();
    }
    form->showMaximized();
    Settle();
    check();
}

TEST_F(WindowLayoutTest, MaximizedStateAndTheLogPanesShareOutliveARestart)
{
    AddBackUp(u"Work"_qs);
    {
        auto form = Open(0);
        form->showMaximized();
        Settle();
        auto* splitter = Child<QSplitter>(form.get(), u"Splitter1"_qs);
        const QList<int> sizes = splitter->sizes();
        const int total = sizes[0] + sizes[1];
        splitter->setSizes({total - total * 2 / 5, total * 2 / 5});
        emit splitter->splitterMoved(splitter->sizes()[0], 1); // as the user's drag does
        form->SaveCommitted();
    }
    SystemSettings = TSystemSettings{};
    ASSERT_TRUE(LoadSystemSettings()); // the next start
    auto form = Open(0);
    Settle();
    EXPECT_TRUE(form->isMaximized());
    EXPECT_NEAR(LogShare(*form), 0.4, 0.02);
    form->showNormal();
    for (const QSize size : {QSize(700, 480), QSize(760, 590)}) {
        SCOPED_TRACE(size.height());
        form->resize(size);
        Settle();
        EXPECT_FALSE(form->isMaximized());
        EXPECT_NEAR(LogShare(*form), 0.4, 0.02);
    }
}

TEST_F(WindowLayoutTest, AnOlderFilesPanelHeightServesWhileTheListKeepsItsRoom)
{
    AddBackUp(u"Work"_qs);
    const struct
    {
        int pixels;
        double share; // of a 560 pixels high window
    } cases[] = {
        {200, 200.0 / 560},
        {900, 220.0 / 600}, // a maximized window's panel on a tall screen: the first start's
        {0, 220.0 / 600},   // a panel that kept nothing, as damaged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixels);
        SystemSettings.SplitterPos = c.pixels;
        SystemSettings.LogPaneShare = 0; // no such key in the file
        SystemSettings.WindowHeight = 560;
        auto form = Open(0);
        Settle();
        EXPECT_NEAR(LogShare(*form), c.share, 0.04);
    }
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
    // The log pane shows a job's first lines, not three of them.
    const int lines = form.LogPane()->height() / QFontMetrics(form.LogPane()->font()).lineSpacing();
    EXPECT_GE(lines, 8) << form.width() << "x" << form.height();
    EXPECT_FALSE(form.LogPane()->ShowCR()) << "no mark at the end of every line";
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
