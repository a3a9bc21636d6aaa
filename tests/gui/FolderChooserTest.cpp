/*
 * Tests the two folder choosers with GoogleTest: TDirSelectForm, which picks one folder from a
 * tree or a typed path and lists its files, and TFolderSelectForm, which toggles direct
 * sub-folders of a base folder into a "|"-separated list. Each test builds folders on disk under a
 * temporary directory, finds widgets by object name, answers message boxes in order with
 * ScopedResponder, and clicks tree nodes with real mouse events through ClickFolder.
 */
#include "common/GuiSupport.h"
#include "common/TestSupport.h"
#include "dialogs/DirSelectForm.h"
#include "dialogs/FolderSelectForm.h"
#include "dialogs/FolderTree.h"
#include "engine/FileOps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace velv {
namespace {

using test::Child;
using test::FireTimer;
using test::MakeTempDir;
using test::ScopedResponder;
using test::WriteFile;

// Names in column 0 in the order shown.
QStringList Rows(QTreeWidget* list)
{
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names.append(list->topLevelItem(i)->text(0));
    return names;
}

// Clicks the node of `folder` the way a user does, on its caption.
void ClickFolder(TFolderTree* tree, const QString& folder)
{
    ASSERT_TRUE(tree->selectFolder(folder)) << folder.toStdString();
    QTreeWidgetItem* item = tree->currentItem();
    tree->setCurrentItem(item->parent()); // the click, not selectFolder, makes it current
    // The node is scrolled into view first, since a click at a rectangle outside the viewport
    // would miss it.
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    ASSERT_EQ(tree->selectedFolder(), folder);
}

// A folder with two files a day apart, an editor leftover and a sub-folder with one file.
QString MakeTree()
{
    // a.txt is a day older than b.txt, so newest first puts b.txt first; plan.bak is a leftover
    // that lists hide.
    const QString dir = MakeTempDir(u"tree"_qs);
    const QDateTime now = QDateTime::currentDateTime();
    WriteFile(dir + u"a.txt", "a", now.addDays(-1));
    WriteFile(dir + u"b.txt", "bb", now);
    WriteFile(dir + u"plan.bak", "x", now);
    WriteFile(dir + u"sub/inner.dwg", "i", now);
    QDir().mkpath(dir + u"sub/deep");
    return dir;
}

TEST(DirSelectForm, ListsFollowsTheTreeSortsAndCreatesTheTypedFolder)
{
    const QString dir = MakeTree();
    // Opened with the trailing "/" removed; the path box shows it with one.
    TDirSelectForm form(dir.chopped(1));
    form.show();
    auto* edit = Child<QLineEdit>(&form, "Edit1");
    auto* list = Child<QTreeWidget>(&form, "ListView1");
    auto* tree = Child<TFolderTree>(&form, "DirectoryListBox1");
    EXPECT_EQ(edit->text(), dir);
    EXPECT_EQ(Rows(list), (QStringList{u"b.txt"_qs, u"a.txt"_qs})); // newest first, no .bak

    QHeaderView* header = list->header();
    // The first click on the name header sorts by name ascending, and the second reverses it.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    EXPECT_EQ(Rows(list), (QStringList{u"a.txt"_qs, u"b.txt"_qs}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    EXPECT_EQ(Rows(list), (QStringList{u"b.txt"_qs, u"a.txt"_qs}));

    // Clicking a node updates the path box at once, but the list only after ReloadTimer fires.
    ClickFolder(tree, dir + u"sub/");
    EXPECT_EQ(edit->text(), dir + u"sub/");
    auto* timer = Child<QTimer>(&form, "ReloadTimer");
    EXPECT_TRUE(timer->isActive()); // the list follows after the delay
    FireTimer(&form, u"ReloadTimer"_qs);
    EXPECT_EQ(Rows(list), QStringList{u"inner.dwg"_qs});

    // Enter in the path box goes to the folder and never closes the dialog.
    edit->setFocus();
    edit->setText(dir.chopped(1));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(edit->text(), dir);
    EXPECT_EQ(Rows(list).size(), 2);

    // With these answers used in order, the first OK on a missing nested path keeps the dialog
    // open with the not-found message last, and the second creates the whole path, accepts, and
    // returns it with a trailing "/".
    ScopedResponder responder({Answer::No, Answer::Yes});
    edit->setText(dir + u"made/new");
    Child<QPushButton>(&form, "OKButton")->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(responder.texts().last(), u"ﾌｧｲﾙかﾌｫﾙﾀﾞが存在しないか、名前の指定が間違っています。");
    Child<QPushButton>(&form, "OKButton")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(QFileInfo(dir + u"made/new").isDir());
    EXPECT_EQ(form.folder(), dir + u"made/new/");
}

// The node of the current folder lies opened and within the tree's visible part.
void ExpectCurrentInView(TFolderTree* tree, const QString& folder)
{
    // Processes events so the scroll that follows the dialog's sizing has run before the check.
    QCoreApplication::processEvents(); // the scroll once the dialog has its size
    QTreeWidgetItem* item = tree->currentItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(tree->selectedFolder(), folder);
    EXPECT_TRUE(item->isExpanded());
    const QRect row = tree->visualItemRect(item);
    EXPECT_TRUE(tree->viewport()->rect().contains(row.topLeft()) &&
                row.bottom() <= tree->viewport()->height())
        << row.y() << " in a viewport " << tree->viewport()->height() << " high";
}

// Many sibling folders put the start folder far below the tree's first page.
QString MakeCrowdedTree()
{
    // Names carry two digits, so f79 sorts last and lies far below the tree's first page.
    const QString dir = MakeTempDir(u"crowd"_qs);
    for (int i = 0; i < 80; ++i)
        QDir().mkpath(dir + QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')));
    QDir().mkpath(dir + u"f79/inner/deep");
    WriteFile(dir + u"f79/inner/plan.dwg", "p");
    return dir;
}

// A typed path that exists opens there, and one still to be made opens at its nearest existing
// parent; in both cases the box keeps the typed path and no message appears.
TEST(DirSelectForm, OpensAtTheBoxsFolderOrItsNearestExistingParentInView)
{
    const QString dir = MakeCrowdedTree();
    const struct
    {
        QString typed, shown;
    } cases[] = {
        {dir + u"f79/inner", dir + u"f79/inner/"},
        {dir + u"f79/inner/new/newer/", dir + u"f79/inner/"}, // to be created on OK
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ScopedResponder responder; // no complaint about a folder still to be made
        TDirSelectForm form(c.typed);
        form.show();
        auto* tree = Child<TFolderTree>(&form, "DirectoryListBox1");
        ExpectCurrentInView(tree, c.shown);
        EXPECT_EQ(Child<QLineEdit>(&form, "Edit1")->text(), WithTrailingBackslash(c.typed));
        EXPECT_EQ(Rows(Child<QTreeWidget>(&form, "ListView1")), QStringList{u"plan.dwg"_qs});
        EXPECT_TRUE(responder.texts().isEmpty());
    }
}

TEST(DirSelectForm, AnEmptyBoxOpensAtHome)
{
    // With no path given, the tree opens at the home folder, written with a trailing separator.
    TDirSelectForm form;
    form.show();
    EXPECT_EQ(Child<TFolderTree>(&form, "DirectoryListBox1")->selectedFolder(),
              WithTrailingBackslash(QDir::homePath()));
}

TEST(FolderSelectForm, OpensAtTheBaseFolderInView)
{
    const QString dir = MakeCrowdedTree();
    // The base folder's node is opened and in view, showing its one sub-folder, inner/deep.
    TFolderSelectForm form({}, dir + u"f79/inner", dir + u"f79/inner/");
    form.show();
    auto* tree = Child<TFolderTree>(&form, "DirectoryListbox1");
    ExpectCurrentInView(tree, dir + u"f79/inner/");
    // Its sub-folders, the ones that may be picked, are in sight.
    EXPECT_EQ(tree->currentItem()->childCount(), 1);
}

// Clicking a direct sub-folder of the base adds it to the front of the list, and deeper folders or
// the base itself are refused with a message; once freeselectF is set any folder may be picked,
// and clicking one already listed removes it.
TEST(FolderSelectForm, ClicksToggleDirectSubFoldersOnly)
{
    const QString dir = MakeTree();
    // The empty entries of the starting list are dropped, leaving only "x".
    TFolderSelectForm form(u"|x||"_qs, dir.chopped(1), dir); // as typed, without its "/"
    form.show();
    auto* edit = Child<QPlainTextEdit>(&form, "Edit1");
    auto* tree = Child<TFolderTree>(&form, "DirectoryListbox1");
    EXPECT_EQ(tree->selectedFolder(), dir);

    ScopedResponder responder;
    ClickFolder(tree, dir + u"sub/");
    EXPECT_EQ(edit->toPlainText(), u"sub|x");
    EXPECT_EQ(Rows(Child<QTreeWidget>(&form, "ListView1")), QStringList{u"inner.dwg"_qs});
    ClickFolder(tree, dir + u"sub/deep/");
    // The two refused clicks each give the message and leave the list as it was.
    ClickFolder(tree, dir);
    EXPECT_EQ(responder.texts(), QStringList(2, u"対象の直下以外は選択できません。"_qs));
    EXPECT_EQ(edit->toPlainText(), u"sub|x");

    form.freeselectF = true;
    ClickFolder(tree, dir + u"sub/deep/");
    // Clicking sub again takes it out, leaving the deep folder added in front of x.
    ClickFolder(tree, dir + u"sub/");
    Child<QPushButton>(&form, "OKButton")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.list(), u"deep|x");
}

} // namespace
} // namespace velv
