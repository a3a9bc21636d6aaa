// The file list: rows, sorting, the worker's list calls, selection, keys and preview.

#include "MainWindowFixture.h"
#include "platform/ScreenScale.h"
#include "settings/FileListModel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

// The list holds 402 entries, but the view shows only the first 300. The columns are file name,
// folder, time and size, and the UserRole data of column 0 holds a colour mark chosen by
// extension.
TEST_F(MainWindowTest, ViewShowsAtMost300RowsWithFolderAndColourMarks)
{
    const int i = AddBackUp(u"Work"_qs);
    TFileList list;
    const QDateTime t(QDate(2024, 6, 1), QTime(12, 0));
    list.append({u"plan/a.dwg"_qs, 1234567, t});
    list.append({u"b.txt"_qs, 5, t});
    for (int k = 0; k < 400; ++k)
        list.append({QStringLiteral("x%1.doc").arg(k), k, t});
    SetList(i, list);
    auto form = Open(0);
    QTreeWidget* view = List(*form);
    ASSERT_EQ(view->topLevelItemCount(), 300);
    EXPECT_EQ(view->topLevelItem(0)->text(0), u"a.dwg");
    EXPECT_EQ(view->topLevelItem(0)->text(1), u"plan");
    EXPECT_EQ(view->topLevelItem(0)->text(2), u"24/06/01 12:00");
    EXPECT_EQ(view->topLevelItem(0)->text(3).trimmed(), QLocale().toString(1234567));
    EXPECT_EQ(view->topLevelItem(0)->data(0, Qt::UserRole), u"bit6"_qs); // ".dwg": blue
    EXPECT_EQ(view->topLevelItem(1)->data(0, Qt::UserRole), QString());  // ".txt": none
    EXPECT_EQ(view->topLevelItem(2)->data(0, Qt::UserRole), u"bit3"_qs); // ".doc": red
    EXPECT_EQ(view->topLevelItem(1)->text(1), QString());
    EXPECT_EQ(view->headerItem()->text(3), u"サイズ[byte]");
}

TEST_F(MainWindowTest, AdditemAndClearFileList)
{
    // maxlistc is set to 50, below the 80 entries, so trimming shows only when ClearFileList runs
    // and not on Additem.
    const int i = AddBackUp(u"Work"_qs, 80);
    DataRecList.update(i, [&](TDataRec& r) { r.maxlistc = 50; });
    auto form = Open(0);
    const QDateTime now = QDateTime::currentDateTime();
    // The folder prefix "sub/" is joined to the name, so the entry is stored as sub/f3.txt.
    form->Additem(i, {u"f3.txt"_qs, 7, now}, u"sub/"_qs);
    EXPECT_EQ(DataRecList.at(i).FileList->size(), 80); // replaced, moved to the top
    EXPECT_EQ(DataRecList.at(i).FileList->at(0).Name, u"sub/f3.txt");
    EXPECT_EQ(DataRecList.at(i).FileList->at(0).Size, 7);

    form->BackUpListColumnClick(2); // "日付" again: oldest first, no trimming
    // With false, ClearFileList trims to maxlistc only in the newest-first time order, as
    // TrimFileList does. With true, it empties the list.
    form->ClearFileList(i, false);
    EXPECT_EQ(DataRecList.at(i).FileList->size(), 80);
    form->BackUpListColumnClick(2); // newest first again
    form->ClearFileList(i, false);
    EXPECT_EQ(DataRecList.at(i).FileList->size(), 50);
    form->ClearFileList(i, true);
    EXPECT_TRUE(DataRecList.at(i).FileList->isEmpty());
    // Index 7 is past the single backup, and the call must not touch any list.
    form->Additem(7, {u"x.txt"_qs, 1, now}, QString()); // no such backup: ignored
}

TEST_F(MainWindowTest, ColumnClicksSortAndKeepTheSelectedRow)
{
    const int i = AddBackUp(u"Work"_qs);
    const QDateTime t(QDate(2024, 6, 1), QTime(12, 0));
    // Sizes, times and names are chosen so that the size, time and name orders all differ.
    SetList(i, {{u"m.txt"_qs, 3'000'000'000LL, t},
                {u"k.txt"_qs, 1024, t.addDays(-1)},
                {u"z.txt"_qs, 10, t.addDays(-2)}});
    auto form = Open(0);
    form->SelectList(0, 1); // k.txt
    // The first click on the size column sorts ascending, a second click on the same column
    // reverses, and a click on another column clears the reversal.
    form->BackUpListColumnClick(3);
    EXPECT_EQ(Column(*form, 0), (QStringList{u"z.txt"_qs, u"k.txt"_qs, u"m.txt"_qs}));
    EXPECT_EQ(List(*form)->currentItem()->text(0), u"k.txt");
    form->BackUpListColumnClick(3);
    EXPECT_EQ(Column(*form, 0), (QStringList{u"m.txt"_qs, u"k.txt"_qs, u"z.txt"_qs}));
    EXPECT_TRUE(form->sortFlipF);
    form->BackUpListColumnClick(0);
    EXPECT_EQ(Column(*form, 0), (QStringList{u"k.txt"_qs, u"m.txt"_qs, u"z.txt"_qs}));
    EXPECT_FALSE(form->sortFlipF);
    EXPECT_EQ(form->sorttype, Tsorttype2::namesort);

    // After a job: the unreversed order of the window's sort, top row selected.
    form->updateFileList(0, Tsorttype2::timesort);
    // The rows come back newest first by time, the order of the sort passed in, with no reversal,
    // and the current row is reset to 0.
    EXPECT_EQ(Column(*form, 0), (QStringList{u"m.txt"_qs, u"k.txt"_qs, u"z.txt"_qs}));
    EXPECT_EQ(List(*form)->currentIndex().row(), 0);
}

TEST_F(MainWindowTest, ChgFileListRemovesAndRenamesByResolvedPath)
{
    const int i = AddBackUp(u"Work"_qs);
    const QString dir = DataRecList.at(i).TagetDir;
    const QDateTime t = QDateTime::currentDateTime();
    SetList(i, {{u"a/b.txt"_qs, 1, t}, {u"c.txt"_qs, 2, t}, {u"A/B.txt"_qs, 3, t}});
    auto form = Open(0);
    // The full path is resolved against the entries ignoring case. "A/b.TXT" matches "a/b.txt" at
    // index 0 before "A/B.txt", and only that entry goes, as the remaining size of 3 shows.
    form->ChgFileList(dir + u"A/b.TXT"_qs, QString(), Tchgstate::delList);
    ASSERT_EQ(DataRecList.at(i).FileList->size(), 2); // the first match only
    EXPECT_EQ(DataRecList.at(i).FileList->at(1).Size, 3);
    // Both paths are given in full, and the new entry name is stored relative to the target.
    form->ChgFileList(dir + u"c.txt"_qs, dir + u"d/e.txt"_qs, Tchgstate::Rename);
    EXPECT_EQ(DataRecList.at(i).FileList->at(0).Name, u"d/e.txt");
    EXPECT_EQ(List(*form)->topLevelItemCount(), 3); // the view waits for Listupdate
    form->ChgFileList({}, {}, Tchgstate::Listupdate);
    // After Listupdate, the folder column shows d for the renamed entry and A for the one left
    // over.
    EXPECT_EQ(Column(*form, 1), (QStringList{u"d"_qs, u"A"_qs}));
}

// Files renamed or deleted outside the program: their rows go when the user comes back to
// the window or a job ends, and a stale row that is opened is reported missing once and goes.
TEST_F(MainWindowTest, RowsOfFilesRenamedOrDeletedElsewhereLeaveTheList)
{
    // The non-ASCII, nested folder checks that rows are still matched to files once a parent
    // folder is renamed.
    const int i = AddBackUp(u"図面"_qs);
    const QString dir = DataRecList.at(i).TagetDir;
    for (const char16_t* name :
         {u"C保育園増築/構造/S-01.dwg", u"big.dwg", u"keep.dwg", u"open.dwg"})
        WriteFile(dir + QString::fromUtf16(name), "x");
    const QDateTime t = QDateTime::currentDateTime();
    SetList(i, {{u"C保育園増築/構造/S-01.dwg"_qs, 1, t},
                {u"big.dwg"_qs, 1, t.addSecs(-1)},
                {u"keep.dwg"_qs, 1, t.addSecs(-2)},
                {u"open.dwg"_qs, 1, t.addSecs(-3)}});
    auto form = Open(0);
    ASSERT_EQ(Column(*form, 0).size(), 4);

    // Renaming the folder makes S-01.dwg stale, and removing big.dwg makes its row stale. Toggling
    // the active window sets off the re-check.
    ASSERT_TRUE(QDir(dir).rename(u"C保育園増築/構造"_qs, u"C保育園増築/構造計算"_qs));
    ASSERT_TRUE(QFile::remove(dir + u"big.dwg"));
    // To the file manager and back.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(form.get());
    EXPECT_EQ(Column(*form, 0), (QStringList{u"keep.dwg"_qs, u"open.dwg"_qs}));

    // open.dwg is removed after that check, so only the open command finds it missing. It reports
    // once, and the row leaves both the view and the stored list.
    ASSERT_TRUE(QFile::remove(dir + u"open.dwg"));
    List(*form)->setCurrentItem(List(*form)->topLevelItem(1));
    ScopedResponder responder;
    form->action(u"FileOpenAction"_qs)->trigger();
    EXPECT_EQ(responder.texts().size(), 1);
    EXPECT_EQ(Column(*form, 0), QStringList{u"keep.dwg"_qs});
    EXPECT_EQ(DataRecList.at(i).FileList->size(), 1);
}

TEST_F(MainWindowTest, ListActionsNeedRowsASelectionAndNoJob)
{
    AddBackUp(u"Work"_qs, 3);
    AddBackUp(u"Empty"_qs);
    auto form = Open(0);
    QAction* open = form->action(u"FileOpenAction"_qs);
    EXPECT_TRUE(open->isEnabled());              // row 0 is selected after showing
    form->action(u"BackUpAction"_qs)->trigger(); // runs until its end is handled
    ASSERT_TRUE(form->JobRunningF());
    // While a job runs, enabling the list actions still leaves the open command disabled.
    form->EnableListActions(true);
    EXPECT_FALSE(open->isEnabled());
    ASSERT_TRUE(WaitForJobEnd(*form));
    // The Empty backup has no rows, so nothing is selected, and both open and delete stay
    // disabled.
    form->ShowBackUp(1);
    EXPECT_FALSE(open->isEnabled());
    EXPECT_FALSE(form->action(u"DelFileAction"_qs)->isEnabled());
}

TEST_F(MainWindowTest, ArrowKeysMoveBetweenTabsAndListAndThePreviewFollowsLater)
{
    const int i = AddBackUp(u"Work"_qs);
    const QString dir = DataRecList.at(i).TagetDir;
    test::WriteFile(dir + u"a.txt"_qs, "a");
    test::WriteFile(dir + u"b.txt"_qs, "b");
    const QDateTime t = QDateTime::currentDateTime();
    SetList(i, {{u"a.txt"_qs, 1, t}, {u"b.txt"_qs, 1, t}});
    auto form = Open(0);
    QWidget* preview = Child<QWidget>(form.get(), u"previewpanel"_qs);
    QLabel* image = Child<QLabel>(form.get(), u"Image1"_qs);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(image->isVisible());
    EXPECT_EQ(image->property("previewPath"), QVariant(dir + u"a.txt"_qs));

    // Down moves the selection at once, but the preview follows only when IconPreviewTimer fires.
    // FireTimer fires it without waiting.
    QTest::keyClick(List(*form), Qt::Key_Down);
    EXPECT_EQ(List(*form)->currentIndex().row(), 1);
    EXPECT_TRUE(Child<QTimer>(form.get(), u"IconPreviewTimer"_qs)->isActive());
    EXPECT_EQ(image->property("previewPath"), QVariant(dir + u"a.txt"_qs)); // not yet
    FireTimer(form.get(), u"IconPreviewTimer"_qs);
    EXPECT_EQ(image->property("previewPath"), QVariant(dir + u"b.txt"_qs));

    List(*form)->setCurrentItem(List(*form)->topLevelItem(0));
    List(*form)->setFocus();
    // Up on row 0 moves focus to the tabs, and Down on the tabs brings it back to the list.
    QTest::keyClick(List(*form), Qt::Key_Up);
    EXPECT_TRUE(Tabs(*form)->hasFocus());
    QTest::keyClick(Tabs(*form), Qt::Key_Down);
    EXPECT_TRUE(List(*form)->hasFocus());

    QFile::remove(dir + u"a.txt"_qs); // gone since it was listed: nothing to preview
    form->SelectList(0, 0);
    EXPECT_TRUE(preview->isVisible()); // the frame stays in its corner, empty
    EXPECT_FALSE(image->isVisible());
}

TEST_F(MainWindowTest, ColumnsKeepToTheirLimits)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    QHeaderView* header = List(*form)->header();
    const struct
    {
        int column, dragged, kept;
    } cases[] = {{0, 10, 50}, {1, 5000, 1200}, {2, 20, 80}, {3, 900, 800}, {3, 300, 300}};
    for (const auto& c : cases) {
        header->resizeSection(c.column, ScaleX(c.dragged));
        EXPECT_EQ(header->sectionSize(c.column), ScaleX(c.kept)) << c.column << " " << c.dragged;
    }
}

} // namespace
