/*
 * Drives the main window through its actions and public methods: backups made, deleted, cloned and
 * moved between tabs, the file list view and its sorting, captions, the command layout, the tray,
 * hot keys, help and the version box. Modal dialogs are answered by `WhenDialogShows`, which polls
 * for the active modal widget. The property dialog is replaced by `DialogAnswer`, and message
 * boxes are answered and recorded by `ScopedResponder`. Each test starts from an empty backup list
 * and default, set-up settings, and opens a shown window through `Open`.
 */
#include "common/TestSupport.h"
#include "dialogs/PropatyForm.h"
#include "mainwindow/MainForm.h"
#include "platform/StandardFolders.h"
#include "settings/StartUp.h"
#include "settings/SystemSettings.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace velv;
using velv::test::MakeTempDir;
using velv::test::ScopedResponder;
using namespace Qt::StringLiterals;

namespace {

// Throws with the object's name instead of returning null, so a missing widget stops the test with
// a readable reason.
template <class T> T* Child(QObject* root, const QString& name)
{
    T* child = root->findChild<T*>(name);
    if (!child) throw std::runtime_error("no object named " + name.toStdString());
    return child;
}

// Sends the timer's timeout signal through the meta-object system, so its slots run now rather
// than after the interval. Whether the timer stays active is up to those slots.
void FireTimer(QObject* root, const QString& name)
{
    QMetaObject::invokeMethod(Child<QTimer>(root, name), "timeout");
}

// Runs `answer` on the next modal dialog once it is shown (polling, never blocking).
void WhenDialogShows(std::function<void(QDialog*)> answer, int triesLeft = 500)
{
    // Every 10 ms it looks for an active modal dialog. With 500 tries that is about 5 seconds. A
    // modal dialog runs its own event loop, so these timers still fire while it is open.
    QTimer::singleShot(10, [answer, triesLeft] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            answer(dialog);
        else if (triesLeft > 0)
            WhenDialogShows(answer, triesLeft - 1);
    });
}

// Answers the property dialog the next time it is shown, from the dialog's own buttons.
class DialogAnswer
{
public:
    // Installs a property dialog runner that counts its calls and returns `answer`, and keeps the
    // runner it replaced. Instances are destroyed in reverse order, so nested answers restore the
    // runners one by one back to the first.
    explicit DialogAnswer(std::function<bool()> answer)
    {
        mPrevious = TVelvMainForm::SetPropertyDialogRunner([this, answer](QWidget*) {
            // Counted before `answer` runs, so a throwing answer still counts as a call.
            ++calls;
            return answer();
        });
    }
    // Restores the runner that was in place when this one was installed.
    ~DialogAnswer() { TVelvMainForm::SetPropertyDialogRunner(mPrevious); }
    int calls = 0;

private:
    TVelvMainForm::PropertyDialogRunner mPrevious;
};

// Each test gets an empty backup list and default settings marked as set up, with the window
// neither hidden nor in task mode.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ResolveFolders()); // saving on close writes into the test's own folder
        DataRecList.clear();
        SystemSettings = TSystemSettings{};
        SystemSettings.SetupDoneF = true;
        AppHiddenF = false;
        QuitRequestedF = false;
        TaskModeF = false;
    }
    void TearDown() override { DataRecList.clear(); }

    // Edits the appended record in place through a reference and returns its index. With `entries`
    // = 3 the list holds sub/f0.txt, sub/f1.txt and sub/f2.txt with sizes 0, 1 and 2, each one
    // second older than the one before. The mirror path is set but never created.
    static int AddBackUp(const QString& name, int entries = 0)
    {
        const int i = DataRecList.count();
        NewDataRec(i, name);
        // A reference into the list, so the edits below need no write-back.
        TDataRec& rec = DataRecList[i];
        rec.TagetDir = MakeTempDir(name);
        rec.RevisionPath = rec.TagetDir;
        rec.MirrorPath = QStringLiteral("/mnt/mirror/") + name + u'/';
        const QDateTime t0(QDate(2024, 6, 1), QTime(12, 0));
        for (int k = 0; k < entries; ++k)
            rec.FileList->append({QStringLiteral("sub/f%1.txt").arg(k), k, t0.addSecs(-k)});
        return i;
    }

    // The current index as saved into the settings, which the restart test reopens at.
    static int CurrentIndexAsStored() { return SystemSettings.CurrentRecIndex; }

    // A window as the start leaves it once shown for the first time.
    std::unique_ptr<TVelvMainForm> Open(int current = 0)
    {
        auto form = std::make_unique<TVelvMainForm>();
        form->CurrentRecIndex = current;
        form->BuildTabs();
        form->show();
        QCoreApplication::processEvents(); // the first showing's steps
        return form;
    }

    // Widgets are found by object name. A missing one throws through `Child`.
    static QTabBar* Tabs(TVelvMainForm& f) { return Child<QTabBar>(&f, u"TabControl1"_qs); }
    static QTreeWidget* List(TVelvMainForm& f) { return Child<QTreeWidget>(&f, u"BackUpList"_qs); }
    static QStringList TabTexts(TVelvMainForm& f)
    {
        QStringList texts;
        for (int i = 0; i < Tabs(f)->count(); ++i)
            texts << Tabs(f)->tabText(i);
        return texts;
    }
    static QStringList Column(TVelvMainForm& f, int column)
    {
        QStringList texts;
        for (int i = 0; i < List(f)->topLevelItemCount(); ++i)
            texts << List(f)->topLevelItem(i)->text(column);
        return texts;
    }
};

// ---- backups: new, delete, clone, reorder ----------------------------------------------

TEST_F(MainWindowTest, FirstStartCreatesTheFirstBackupThroughTheRealDialog)
{
    // With set-up not done, the first showing opens the property dialog to create the first
    // backup.
    SystemSettings.SetupDoneF = false;
    ScopedResponder responder; // the dialog's first-start notice
    const QString target = MakeTempDir(u"Drawings"_qs);
    // Scheduled before `Open`, because the dialog appears during the first showing's event
    // processing.
    WhenDialogShows([&](QDialog* dialog) {
        ASSERT_NE(qobject_cast<TpropatyForm*>(dialog), nullptr);
        QLineEdit* name = Child<QLineEdit>(dialog, u"BackUpNameBox"_qs);
        name->selectAll();
        name->insert(u"図面"_qs); // as typed: the box counts as modified
        QLineEdit* dir = Child<QLineEdit>(dialog, u"TagetDirBox"_qs);
        dir->selectAll();
        dir->insert(target);
        // OK goes through the dialog's own checks. A dialog still visible afterwards refused them,
        // and is rejected so its modal loop ends and the test cannot hang.
        Child<QPushButton>(dialog, u"OKB"_qs)->click();
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog refused OK: "
                          << responder.texts().join(u'|').toStdString();
            dialog->reject();
        }
    });
    // -1: no record exists yet, so none is current.
    auto form = Open(-1);
    EXPECT_EQ(TabTexts(*form), QStringList{u"図面"_qs});
    ASSERT_EQ(DataRecList.count(), 1);
    EXPECT_EQ(DataRecList.at(0).TagetDir, target);
    EXPECT_TRUE(SystemSettings.SetupDoneF);
    // The caption shows the new target.
    EXPECT_EQ(form->windowTitle(), u"Velvane ＞ BackUP:[ "_qs + target + u" ]"_qs);
}

TEST_F(MainWindowTest, FirstStartCancelledEndsTheProgram)
{
    SystemSettings.SetupDoneF = false;
    ScopedResponder responder;
    WhenDialogShows([](QDialog* dialog) { dialog->reject(); });
    // The first showing runs inside the event loop; cancelling ends that loop.
    TVelvMainForm form;
    // Tabs are not built here. The first-start dialog opens from the event loop started below.
    form.show();
    // After 10 s the loop is ended with code 2, so a hang fails the exit-code check below instead
    // of blocking the run.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // Cancelling creates no record and leaves set-up undone.
    EXPECT_EQ(DataRecList.count(), 0);
    EXPECT_FALSE(SystemSettings.SetupDoneF);
}

TEST_F(MainWindowTest, NewBackupGoesAfterTheCurrentOneOrIsDroppedOnCancel)
{
    AddBackUp(u"Work"_qs, 3);
    AddBackUp(u"Other"_qs);
    auto form = Open(0);
    {
        // A cancelled dialog leaves the tabs, the current record and the shown list as they were.
        DialogAnswer cancel([] { return false; });
        form->action(u"CreateNewBackUpAction"_qs)->trigger();
        EXPECT_EQ(cancel.calls, 1);
    }
    EXPECT_EQ(TabTexts(*form), (QStringList{u"Work"_qs, u"Other"_qs}));
    EXPECT_EQ(form->CurrentRecIndex, 0);
    EXPECT_EQ(List(*form)->topLevelItemCount(), 3);

    DialogAnswer ok([] { return true; });
    form->action(u"CreateNewBackUpAction"_qs)->trigger();
    // With Work current at 0, the new backup goes in at 1, takes the default name, becomes current
    // and shows an empty list.
    EXPECT_EQ(TabTexts(*form), (QStringList{u"Work"_qs, u"BackUpList"_qs, u"Other"_qs}));
    EXPECT_EQ(form->CurrentRecIndex, 1);
    EXPECT_EQ(Tabs(*form)->currentIndex(), 1);
    EXPECT_EQ(List(*form)->topLevelItemCount(), 0);
    // Now the current record is 1, so the next one goes in at 2. Its default name is already
    // taken, so "_(2)" is added.
    form->action(u"CreateNewBackUpAction"_qs)->trigger();
    EXPECT_EQ(DataRecList.at(2).BackUpName, u"BackUpList_(2)");

    // A dialog that fails is reported and its backup not kept.
    DialogAnswer broken([]() -> bool { throw std::runtime_error("no dialog"); });
    ScopedResponder responder;
    form->action(u"CreateNewBackUpAction"_qs)->trigger();
    EXPECT_EQ(responder.texts(), QStringList{u"Error:MA001"_qs});
    // The failed one is dropped. The four are Work, BackUpList, BackUpList_(2) and Other, and the
    // current record stays 2.
    EXPECT_EQ(DataRecList.count(), 4);
    EXPECT_EQ(form->CurrentRecIndex, 2);
}

TEST_F(MainWindowTest, DeletingTheOnlyBackupLeavesAFreshOneWithoutDialog)
{
    AddBackUp(u"Work"_qs, 5);
    // A non-default list limit, so the reset to a fresh record can be seen.
    DataRecList[0].maxlistc = 77;
    auto form = Open(0);
    DialogAnswer dialog([] { return true; });
    {
        // No keeps the backup, after a question-kind beep and the name in the message.
        ScopedResponder no({Answer::No});
        form->action(u"DeleteBackUpItemAction"_qs)->trigger();
        EXPECT_EQ(no.texts(), QStringList{u"Workを削除します。よろしいですか?"_qs});
        EXPECT_EQ(no.beeps(), QList<BeepKind>{BeepKind::Question});
        EXPECT_EQ(DataRecList.at(0).BackUpName, u"Work");
    }
    ScopedResponder yes({Answer::Yes});
    form->action(u"DeleteBackUpItemAction"_qs)->trigger();
    // Deleting the only backup puts a default record in its place, without the property dialog.
    EXPECT_EQ(dialog.calls, 0);
    ASSERT_EQ(DataRecList.count(), 1);
    const TDataRec rec = DataRecList.at(0);
    EXPECT_EQ(rec.BackUpName, u"BackUpList");
    EXPECT_EQ(rec.maxlistc, TDataRec().maxlistc);
    EXPECT_TRUE(rec.TagetDir.isEmpty());
    EXPECT_TRUE(rec.FileList->isEmpty());
    EXPECT_EQ(TabTexts(*form), QStringList{u"BackUpList"_qs});
    EXPECT_EQ(List(*form)->topLevelItemCount(), 0);
    // The caption shows the unset state.
    EXPECT_EQ(form->windowTitle(), u"Velvane ＜未設定＞");
}

TEST_F(MainWindowTest, DeletingTheLastTabShowsTheNewLastOne)
{
    AddBackUp(u"A"_qs);
    AddBackUp(u"B"_qs);
    AddBackUp(u"C"_qs, 2);
    // The last of three tabs is current.
    auto form = Open(2);
    ScopedResponder yes({Answer::Yes});
    form->action(u"DeleteBackUpItemAction"_qs)->trigger();
    EXPECT_EQ(TabTexts(*form), (QStringList{u"A"_qs, u"B"_qs}));
    // Deleting it makes the new last tab, B at 1, current.
    EXPECT_EQ(form->CurrentRecIndex, 1);
    EXPECT_EQ(Tabs(*form)->currentIndex(), 1);
}

TEST_F(MainWindowTest, CloningTwiceCountsTheNameUp)
{
    AddBackUp(u"Work"_qs, 4);
    AddBackUp(u"Other"_qs);
    // A last backup time, day number and column width on the source, to show that clones do not
    // carry them over.
    DataRecList[0].LastBackUp = u"2024年06月01日 12:00"_qs;
    DataRecList[0].LastBackUp2 = 45444;
    DataRecList[0].ColumnWidth1 = 333;
    auto form = Open(0);
    form->action(u"CopyBackUpItemAction"_qs)->trigger();
    // The first clone, Work_(2), becomes current at 1. The second then goes in after it at 2, with
    // the count raised to 3.
    form->action(u"CopyBackUpItemAction"_qs)->trigger();
    EXPECT_EQ(TabTexts(*form),
              (QStringList{u"Work"_qs, u"Work_(2)"_qs, u"Work_(3)"_qs, u"Other"_qs}));
    EXPECT_EQ(form->CurrentRecIndex, 2);
    for (int i : {1, 2}) {
        const TDataRec clone = DataRecList.at(i);
        // A clone keeps the source's target, uses it as revision path and old folder, and starts
        // with no mirror, no last backup and a column width of 250.
        EXPECT_EQ(clone.TagetDir, DataRecList.at(0).TagetDir);
        EXPECT_EQ(clone.RevisionPath, clone.TagetDir);
        EXPECT_EQ(clone.OldCurDir, clone.TagetDir);
        EXPECT_TRUE(clone.MirrorPath.isEmpty());
        EXPECT_TRUE(clone.LastBackUp.isEmpty());
        EXPECT_EQ(clone.LastBackUp2, -1);
        EXPECT_EQ(clone.ColumnWidth1, 250);
        EXPECT_TRUE(clone.FileList->isEmpty());
        // Each clone has its own list object, not the source's shared one.
        EXPECT_NE(clone.FileList, DataRecList.at(0).FileList);
    }
    EXPECT_EQ(DataRecList.at(0).FileList->size(), 4);
    EXPECT_TRUE(form->action(u"CopyBackUpItemAction"_qs)->isEnabled());
}

TEST_F(MainWindowTest, TabDragMovesTheRecordOnlyOntoAnotherTab)
{
    AddBackUp(u"A"_qs, 1);
    AddBackUp(u"B"_qs);
    AddBackUp(u"C"_qs);
    auto form = Open(0);
    QTabBar* tabs = Tabs(*form);
    const QPoint outside(tabs->tabRect(2).right() + 50, tabs->tabRect(2).center().y());
    // A drop onto the dragged tab itself, and one past the last tab's right edge, both leave the
    // order alone.
    form->TabControl1DragDrop(tabs->tabRect(0).center()); // onto itself
    form->TabControl1DragDrop(outside);
    EXPECT_EQ(TabTexts(*form), (QStringList{u"A"_qs, u"B"_qs, u"C"_qs}));

    // Dropping current tab A onto the third tab moves its record to the end. The current index
    // follows it to 2.
    form->TabControl1DragDrop(tabs->tabRect(2).center());
    EXPECT_EQ(TabTexts(*form), (QStringList{u"B"_qs, u"C"_qs, u"A"_qs}));
    EXPECT_EQ(DataRecList.at(2).BackUpName, u"A");
    EXPECT_EQ(form->CurrentRecIndex, 2);
    EXPECT_EQ(tabs->currentIndex(), 2);
}

TEST_F(MainWindowTest, TabChangeShowsTheBackupOnlyWhenTheTimerFires)
{
    AddBackUp(u"A"_qs, 2);
    AddBackUp(u"B"_qs, 5);
    DataRecList[1].LastBackUp = u"2024年06月01日 12:00"_qs;
    auto form = Open(0);
    // Changing tab only arms the timer. The current record and the list stay on A's 2 rows until
    // it fires.
    Tabs(*form)->setCurrentIndex(1);
    EXPECT_EQ(form->CurrentRecIndex, 0);
    EXPECT_EQ(List(*form)->topLevelItemCount(), 2);
    EXPECT_TRUE(Child<QTimer>(form.get(), u"TabSeetDragTimer"_qs)->isActive());
    // Firing shows B's 5 rows and its last backup time, and the timer stops.
    FireTimer(form.get(), u"TabSeetDragTimer"_qs);
    EXPECT_EQ(form->CurrentRecIndex, 1);
    EXPECT_EQ(List(*form)->topLevelItemCount(), 5);
    EXPECT_FALSE(Child<QTimer>(form.get(), u"TabSeetDragTimer"_qs)->isActive());
    EXPECT_EQ(Child<QLabel>(form.get(), u"TagetDirLabel"_qs)->text(),
              u"最終BackUp 2024年06月01日 12:00");
}

TEST_F(MainWindowTest, ShowBackUpEmptiesAListMarkedClear)
{
    AddBackUp(u"A"_qs, 3);
    AddBackUp(u"B"_qs, 3);
    // "clear" as last backup marks the list to be emptied when it is next shown.
    DataRecList[1].LastBackUp = u"clear"_qs;
    DataRecList[1].LastBackUp2 = 45000;
    auto form = Open(0);
    // Emptied on showing: the list, the last backup text and the day number (reset to -1). The age
    // icon is bit3, as for a backup never run in the caption test.
    form->ShowBackUp(1);
    EXPECT_EQ(List(*form)->topLevelItemCount(), 0);
    EXPECT_TRUE(DataRecList.at(1).FileList->isEmpty());
    EXPECT_TRUE(DataRecList.at(1).LastBackUp.isEmpty());
    EXPECT_EQ(DataRecList.at(1).LastBackUp2, -1);
    EXPECT_EQ(Child<QLabel>(form.get(), u"EndBackUpImage"_qs)->property("imageName"), u"bit3"_qs);
}

TEST_F(MainWindowTest, ClosingSavesAndTheNextStartRestoresBackupsListsAndTab)
{
    AddBackUp(u"図面"_qs, 3);
    AddBackUp(u"Parts"_qs, 120);
    {
        auto form = Open(0);
        // Parts becomes current through the tab timer, and its row 7 is selected before closing.
        Tabs(*form)->setCurrentIndex(1);
        FireTimer(form.get(), u"TabSeetDragTimer"_qs);
        form->SelectList(1, 7);
        ScopedResponder responder;
        // Closing saves without any message.
        EXPECT_TRUE(form->close());
        EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(u'|').toStdString();
    }
    const TFileList parts = *DataRecList.at(1).FileList;
    // Memory is emptied, so everything checked below comes from what was saved.
    DataRecList.clear();
    SystemSettings = TSystemSettings{};

    ScopedResponder responder;
    // Reloads the saved settings and backups; `Open` then uses the stored current index.
    ASSERT_TRUE(LoadSystemSettings());
    auto form = Open(CurrentIndexAsStored());
    EXPECT_EQ(TabTexts(*form), (QStringList{u"図面"_qs, u"Parts"_qs}));
    EXPECT_EQ(form->CurrentRecIndex, 1);
    // Parts' 120 entries come back equal and are all shown.
    EXPECT_EQ(*DataRecList.at(1).FileList, parts);
    EXPECT_EQ(List(*form)->topLevelItemCount(), 120);
    EXPECT_EQ(List(*form)->currentIndex().row(), 0); // the stored row is always 0
    EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(u'|').toStdString();
}

// ---- file list --------------------------------------------------------------------------

TEST_F(MainWindowTest, ViewShowsAtMost300RowsWithFolderAndColourMarks)
{
    const int i = AddBackUp(u"Work"_qs);
    TFileList& list = *DataRecList[i].FileList;
    const QDateTime t(QDate(2024, 6, 1), QTime(12, 0));
    list.append({u"plan/a.dwg"_qs, 1234567, t});
    list.append({u"b.txt"_qs, 5, t});
    // 402 entries in all, more than the view shows.
    for (int k = 0; k < 400; ++k)
        list.append({QStringLiteral("x%1.doc").arg(k), k, t});
    auto form = Open(0);
    QTreeWidget* view = List(*form);
    // The view stops at 300 rows.
    ASSERT_EQ(view->topLevelItemCount(), 300);
    // "plan/a.dwg" is split into name "a.dwg" and folder "plan". The time is shown as yy/MM/dd
    // hh:mm, and the size in locale digit grouping, padded.
    EXPECT_EQ(view->topLevelItem(0)->text(0), u"a.dwg");
    EXPECT_EQ(view->topLevelItem(0)->text(1), u"plan");
    EXPECT_EQ(view->topLevelItem(0)->text(2), u"24/06/01 12:00");
    EXPECT_EQ(view->topLevelItem(0)->text(3).trimmed(), QLocale().toString(1234567));
    EXPECT_EQ(view->topLevelItem(0)->data(0, Qt::UserRole), u"bit6"_qs); // ".dwg": blue
    EXPECT_EQ(view->topLevelItem(1)->data(0, Qt::UserRole), QString());  // ".txt": none
    EXPECT_EQ(view->topLevelItem(2)->data(0, Qt::UserRole), u"bit3"_qs); // ".doc": red
    // An entry without a folder leaves the folder column empty.
    EXPECT_EQ(view->topLevelItem(1)->text(1), QString());
    EXPECT_EQ(view->headerItem()->text(3), u"サイズ[byte]");
}

TEST_F(MainWindowTest, AdditemAndClearFileList)
{
    const int i = AddBackUp(u"Work"_qs, 80);
    // The limit of 50 is below the 80 entries present, so trimming has something to remove.
    DataRecList[i].maxlistc = 50;
    auto form = Open(0);
    const QDateTime now = QDateTime::currentDateTime();
    // Name "f3.txt" under "sub/" matches the existing sub/f3.txt, so the count stays 80 and its
    // size becomes 7.
    form->Additem(i, {u"f3.txt"_qs, 7, now}, u"sub/"_qs);
    EXPECT_EQ(DataRecList.at(i).FileList->size(), 80); // replaced, moved to the top
    EXPECT_EQ(DataRecList.at(i).FileList->at(0).Name, u"sub/f3.txt");
    EXPECT_EQ(DataRecList.at(i).FileList->at(0).Size, 7);

    form->BackUpListColumnClick(2); // "日付" again: oldest first, no trimming
    form->ClearFileList(i, false);
    EXPECT_EQ(DataRecList.at(i).FileList->size(), 80);
    form->BackUpListColumnClick(2); // newest first again
    form->ClearFileList(i, false);
    EXPECT_EQ(DataRecList.at(i).FileList->size(), 50);
    form->ClearFileList(i, true);
    // A full clear empties the list whatever the sort.
    EXPECT_TRUE(DataRecList.at(i).FileList->isEmpty());
    form->Additem(7, {u"x.txt"_qs, 1, now}, QString()); // no such backup: ignored
}

TEST_F(MainWindowTest, ColumnClicksSortAndKeepTheSelectedRow)
{
    const int i = AddBackUp(u"Work"_qs);
    const QDateTime t(QDate(2024, 6, 1), QTime(12, 0));
    *DataRecList[i].FileList = {{u"m.txt"_qs, 3'000'000'000LL, t},
                                {u"k.txt"_qs, 1024, t.addDays(-1)},
                                {u"z.txt"_qs, 10, t.addDays(-2)}};
    auto form = Open(0);
    // k.txt is selected before sorting, to check that it stays selected.
    form->SelectList(0, 1); // k.txt
    // The first click on size sorts ascending: 10, 1024, 3e9 gives z, k, m.
    form->BackUpListColumnClick(3);
    EXPECT_EQ(Column(*form, 0), (QStringList{u"z.txt"_qs, u"k.txt"_qs, u"m.txt"_qs}));
    EXPECT_EQ(List(*form)->currentItem()->text(0), u"k.txt");
    // A second click on the same column reverses the order and sets the flip flag.
    form->BackUpListColumnClick(3);
    EXPECT_EQ(Column(*form, 0), (QStringList{u"m.txt"_qs, u"k.txt"_qs, u"z.txt"_qs}));
    EXPECT_TRUE(form->sortFlipF);
    // A different column sorts ascending again, clears the flip and switches the sort type to
    // name.
    form->BackUpListColumnClick(0);
    EXPECT_EQ(Column(*form, 0), (QStringList{u"k.txt"_qs, u"m.txt"_qs, u"z.txt"_qs}));
    EXPECT_FALSE(form->sortFlipF);
    EXPECT_EQ(form->sorttype, Tsorttype2::namesort);

    // After a job: the unreversed order of the window's sort, top row selected.
    form->updateFileList(0, Tsorttype2::timesort);
    EXPECT_EQ(Column(*form, 0), (QStringList{u"m.txt"_qs, u"k.txt"_qs, u"z.txt"_qs}));
    EXPECT_EQ(List(*form)->currentIndex().row(), 0);
}

TEST_F(MainWindowTest, ChgFileListRemovesAndRenamesByResolvedPath)
{
    const int i = AddBackUp(u"Work"_qs);
    const QString dir = DataRecList.at(i).TagetDir;
    const QDateTime t = QDateTime::currentDateTime();
    *DataRecList[i].FileList = {{u"a/b.txt"_qs, 1, t}, {u"c.txt"_qs, 2, t}, {u"A/B.txt"_qs, 3, t}};
    auto form = Open(0);
    // Matching ignores case, so "A/b.TXT" matches both entries; only the first, a/b.txt, is
    // removed, leaving c.txt and A/B.txt (size 3).
    form->ChgFileList(dir + u"A/b.TXT"_qs, QString(), Tchgstate::delList);
    ASSERT_EQ(DataRecList.at(i).FileList->size(), 2); // the first match only
    EXPECT_EQ(DataRecList.at(i).FileList->at(1).Size, 3);
    // Full paths are cut to the backup's target, so the new name is stored as "d/e.txt".
    form->ChgFileList(dir + u"c.txt"_qs, dir + u"d/e.txt"_qs, Tchgstate::Rename);
    EXPECT_EQ(DataRecList.at(i).FileList->at(0).Name, u"d/e.txt");
    EXPECT_EQ(List(*form)->topLevelItemCount(), 3); // the view waits for Listupdate
    form->ChgFileList({}, {}, Tchgstate::Listupdate);
    // After the view update, the folder column reads d and A.
    EXPECT_EQ(Column(*form, 1), (QStringList{u"d"_qs, u"A"_qs}));
}

TEST_F(MainWindowTest, ListActionsNeedRowsASelectionAndNoJob)
{
    AddBackUp(u"Work"_qs, 3);
    AddBackUp(u"Empty"_qs);
    auto form = Open(0);
    QAction* open = form->action(u"FileOpenAction"_qs);
    EXPECT_TRUE(open->isEnabled()); // row 0 is selected after showing
    // A running job disables list actions even with a row selected.
    form->JobRunningF = true;
    form->EnableListActions(true);
    EXPECT_FALSE(open->isEnabled());
    form->JobRunningF = false;
    // An empty backup has no row to act on, so opening and deleting are off.
    form->ShowBackUp(1);
    EXPECT_FALSE(open->isEnabled());
    EXPECT_FALSE(form->action(u"DelFileAction"_qs)->isEnabled());
}

TEST_F(MainWindowTest, ArrowKeysMoveBetweenTabsAndListAndThePreviewFollowsLater)
{
    const int i = AddBackUp(u"Work"_qs);
    const QString dir = DataRecList.at(i).TagetDir;
    // Real files under the target, so the preview has something to show.
    test::WriteFile(dir + u"a.txt"_qs, "a");
    test::WriteFile(dir + u"b.txt"_qs, "b");
    const QDateTime t = QDateTime::currentDateTime();
    *DataRecList[i].FileList = {{u"a.txt"_qs, 1, t}, {u"b.txt"_qs, 1, t}};
    auto form = Open(0);
    QWidget* preview = Child<QWidget>(form.get(), u"previewpanel"_qs);
    QLabel* image = Child<QLabel>(form.get(), u"Image1"_qs);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(image->isVisible());
    EXPECT_EQ(image->property("previewPath"), QVariant(dir + u"a.txt"_qs));

    QTest::keyClick(List(*form), Qt::Key_Down);
    EXPECT_EQ(List(*form)->currentIndex().row(), 1);
    // Down moves the row at once and arms the preview timer. The preview changes only when the
    // timer fires.
    EXPECT_TRUE(Child<QTimer>(form.get(), u"IconPreviewTimer"_qs)->isActive());
    EXPECT_EQ(image->property("previewPath"), QVariant(dir + u"a.txt"_qs)); // not yet
    FireTimer(form.get(), u"IconPreviewTimer"_qs);
    EXPECT_EQ(image->property("previewPath"), QVariant(dir + u"b.txt"_qs));

    List(*form)->setCurrentItem(List(*form)->topLevelItem(0));
    List(*form)->setFocus();
    // Up on the top row hands focus to the tabs, and Down on the tabs hands it back to the list.
    QTest::keyClick(List(*form), Qt::Key_Up);
    EXPECT_TRUE(Tabs(*form)->hasFocus());
    QTest::keyClick(Tabs(*form), Qt::Key_Down);
    EXPECT_TRUE(List(*form)->hasFocus());

    QFile::remove(dir + u"a.txt"_qs); // gone since it was listed: nothing to preview
    form->SelectList(0, 0);
    EXPECT_TRUE(preview->isVisible()); // the frame stays in its corner, empty
    EXPECT_FALSE(image->isVisible());
}

// ---- captions ---------------------------------------------------------------------------

TEST_F(MainWindowTest, WindowCaptionLabelAndAgeIcon)
{
    const int i = AddBackUp(u"Work"_qs);
    auto form = Open(0);
    QLabel* age = Child<QLabel>(form.get(), u"EndBackUpImage"_qs);
    struct Case
    {
        int daysAgo; // -1: never
        const char16_t* icon;
    };
    for (const Case& c : {Case{-1, u"bit3"}, Case{0, u"bit5"}, Case{29, u"bit5"}, Case{30, u"bit4"},
                          Case{59, u"bit4"}, Case{60, u"bit3"}}) {
        // Day numbers count back from `TodayNumber()`. -1 means never backed up. Ages 0 to 29 days
        // give bit5, 30 to 59 give bit4, and 60 or more, or never, give bit3.
        DataRecList[i].LastBackUp2 = c.daysAgo < 0 ? -1 : TodayNumber() - c.daysAgo;
        form->UpdateWindowCaption(i);
        EXPECT_EQ(age->property("imageName").toString(), QString::fromUtf16(c.icon)) << c.daysAgo;
    }
    // The caption names the target. The label shows that no backup has been run.
    EXPECT_EQ(form->windowTitle(), u"Velvane ＞ BackUP:[ "_qs + DataRecList.at(i).TagetDir + u" ]");
    EXPECT_EQ(Child<QLabel>(form.get(), u"TagetDirLabel"_qs)->text(), u"＜BackUp 未実施＞");
    // Checking All mode changes the caption, renames sync copy 1's action and disables sync copy
    // 2. Unchecking gives back the unset caption.
    form->action(u"ALLBackUpAction"_qs)->setChecked(true);
    EXPECT_EQ(form->windowTitle(), u"Velvane ＞すべてを対象");
    EXPECT_EQ(form->action(u"OptionCopy1Action"_qs)->text(), u"同期ｺﾋﾟｰ");
    EXPECT_FALSE(form->action(u"OptionCopy2Action"_qs)->isEnabled());
    form->action(u"ALLBackUpAction"_qs)->setChecked(false);
    EXPECT_EQ(form->action(u"OptionCopy1Action"_qs)->text(), u"<未設定>");
}

TEST_F(MainWindowTest, ColumnsKeepToTheirLimits)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    QHeaderView* header = List(*form)->header();
    // Sizes are in pixels scaled by `DpiScaleX`, rounded.
    const auto scaled = [](int px) { return int(std::lround(px * DpiScaleX)); };
    const struct
    {
        int column, dragged, kept;
    } cases[] = {{0, 10, 50}, {1, 5000, 1200}, {2, 20, 80}, {3, 900, 800}, {3, 300, 300}};
    for (const auto& c : cases) {
        header->resizeSection(c.column, scaled(c.dragged));
        EXPECT_EQ(header->sectionSize(c.column), scaled(c.kept)) << c.column << " " << c.dragged;
    }
}

TEST_F(MainWindowTest, CopyButtonsShowWhatTheyWouldDoInTheCaption)
{
    const int i = AddBackUp(u"Work"_qs);
    // A reference into the list: changes made after opening are read when the caption is next
    // built, on hover.
    TDataRec& rec = DataRecList[i];
    rec.SubFoldercopyF = true;
    rec.MirroringF = true;
    rec.SycCopy2Name = u"図面"_qs;
    auto form = Open(0);
    const QString home = form->windowTitle();
    // Sends enter and leave events to a button, and returns the caption shown between them.
    const auto hover = [&form](const char16_t* button) {
        QWidget* w = Child<QWidget>(form.get(), QString::fromUtf16(button));
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(w, &enter);
        const QString caption = form->windowTitle();
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
        return caption;
    };
    const QString t = rec.TagetDir, m = rec.MirrorPath;
    // SubFoldercopyF adds " with SubFolder".
    EXPECT_EQ(hover(u"TBItem12"), u"Velvane ＞ RevisionCopy:[ "_qs + t + u" ] with SubFolder");
    // Mirroring without deletion is an add copy shown with "->". With deletion it is a mirror
    // shown with "<->".
    EXPECT_EQ(hover(u"MirrorCopyB"),
              u"Velvane ＞ AddCopy:[ "_qs + t + u" -> " + m + u" ] with SubFolder");
    rec.MirrorDelF = true;
    rec.SubFoldercopyF = false;
    EXPECT_EQ(hover(u"MirrorCopyB"), u"Velvane ＞ Mirror:[ "_qs + t + u" <-> " + m + u" ]");
    EXPECT_EQ(hover(u"OptionCopyB1"), u"Velvane ＞ Copy1:<未設定>"_qs);
    EXPECT_EQ(hover(u"OptionCopyB2"), u"Velvane ＞ Copy2:[ 図面 ]"_qs);
    // Leaving every button gives back the caption from before the hovers.
    EXPECT_EQ(form->windowTitle(), home);
    rec.MirroringF = false;
    // With mirroring off, the mirror button leaves the caption unchanged.
    EXPECT_EQ(hover(u"MirrorCopyB"), home);
    form->action(u"ALLBackUpAction"_qs)->setChecked(true);
    EXPECT_EQ(hover(u"TBItem12"), u"Velvane ＞すべてを対象"_qs);
}

// ---- window shell -----------------------------------------------------------------------

TEST_F(MainWindowTest, CommandLayoutHasEveryNamedActionWithCaptionKeyAndImage)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    struct Case
    {
        const char16_t* name;
        const char16_t* text;
        const char16_t* key;
        bool image;
    };
    // An empty key string means no shortcut. `image` says whether the action has an icon.
    const Case cases[] = {
        {u"FileOpenAction", u"ｱｲﾃﾑを開く(&N)", u"Return", true},
        {u"FolderOpenAction", u"ﾌｫﾙﾀﾞを開く(&O)...", u"Ctrl+O", true},
        {u"OpenExplolerAction", u"参照(&E)...", u"Ctrl+E", true},
        {u"FindErrAction", u"Err検索(&R)", u"Ctrl+R", false},
        {u"BackUpAction", u"BackUP(&B)", u"", true},
        {u"CreateNewBackUpAction", u"新しいﾊﾞｯｸｱｯﾌﾟを追加(&N)", u"", true},
        {u"FileCopyAction", u"ｺﾋﾟｰ(&C)", u"Ctrl+C", true},
        {u"PasteAction", u"貼り付け(&P)", u"Ctrl+V", true},
        {u"CopyAction", u"名前を付けてｺﾋﾟｰ(&F)...", u"Ctrl+F", false},
        {u"RenameAction", u"ﾘﾈｰﾑ(&R)", u"F2", true},
        {u"DellistAction", u"ﾘｽﾄから削除(&D)", u"Ctrl+X", true},
        {u"DelFileAction", u"削除(&X)", u"Del", true},
        {u"StopAction", u"中止(&X)", u"", true},
        {u"VersionAction", u"ﾊﾞｰｼﾞｮﾝ情報...", u"", false},
    };
    for (const Case& c : cases) {
        QAction* a = form->findChild<QAction*>(QString::fromUtf16(c.name));
        ASSERT_NE(a, nullptr) << QString::fromUtf16(c.name).toStdString();
        EXPECT_EQ(a->text(), QString::fromUtf16(c.text));
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromUtf16(c.key)));
        EXPECT_EQ(!a->icon().isNull(), c.image) << QString::fromUtf16(c.name).toStdString();
    }
    QStringList menus;
    for (QAction* m : form->menuBar()->actions())
        menus << m->text();
    EXPECT_EQ(menus, (QStringList{u"ファイル(&F)"_qs, u"バックアップ(&B)"_qs, u"編集(&E)"_qs,
                                  u"設定(&S)"_qs, u"ヘルプ(&H)"_qs}));
    for (const char16_t* bar : {u"FileToolBar", u"BackUPButtonBar", u"SettingToolBar"})
        EXPECT_NE(form->findChild<QToolBar*>(QString::fromUtf16(bar)), nullptr);
    for (const char16_t* button : {u"TBItem12", u"MirrorCopyB", u"OptionCopyB1", u"OptionCopyB2"})
        EXPECT_NE(form->findChild<QWidget*>(QString::fromUtf16(button)), nullptr);
    // Separators are actions too, so they count towards these sizes.
    EXPECT_EQ(Child<QMenu>(form.get(), u"PopupMenu1"_qs)->actions().size(), 11);
    EXPECT_EQ(Child<QMenu>(form.get(), u"TabPopupMenu"_qs)->actions().size(), 8);

    // Menus carry their own captions; an entry still runs its command and follows its state.
    QStringList file;
    for (QAction* a : Child<QMenu>(form.get(), u"FileMenu"_qs)->actions())
        if (!a->isSeparator()) file << a->text();
    // Menu entries use their own full-width captions, not the actions' half-width texts.
    EXPECT_EQ(file, (QStringList{u"アイテムを開く(&N)"_qs, u"フォルダを開く(&O)..."_qs,
                                 u"参照(&E)..."_qs, u"Err検索(&R)"_qs, u"最新のログを開く(&L)"_qs,
                                 u"ログのフォルダを開く(&D)"_qs, u"終了(&X)"_qs}));
    QAction* version = Child<QMenu>(form.get(), u"HelpMenu"_qs)->actions().last();
    EXPECT_EQ(version->text(), u"バージョン情報..."_qs);
    // Disabling the action also disables its menu entry.
    form->action(u"VersionAction"_qs)->setEnabled(false);
    EXPECT_FALSE(version->isEnabled());
    QAction* sync1 = form->findChild<QAction*>(u"OpCopyMenu1"_qs);
    ASSERT_NE(sync1, nullptr);
    // The sync-copy menu entry takes its caption from the sync copy 1 action.
    EXPECT_EQ(sync1->text(), form->action(u"OptionCopy1Action"_qs)->text());
    ScopedResponder responder;
    // The first tab menu entry only reports that the command is not yet available.
    Child<QMenu>(form.get(), u"TabPopupMenu"_qs)->actions().first()->trigger();
    EXPECT_EQ(responder.texts(), QStringList{u"この機能はまだ使用できません。"_qs});
}

TEST_F(MainWindowTest, CommandsOfLaterStagesSayTheyAreNotAvailable)
{
    AddBackUp(u"Work"_qs, 1);
    auto form = Open(0);
    ScopedResponder responder;
    form->action(u"MenteAction"_qs)->trigger();
    EXPECT_EQ(responder.texts(), QStringList{u"この機能はまだ使用できません。"_qs});
}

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
    // disable turns off both open and hide; jyotyu turns on open only; Normal turns on hide only.
    // Ending stays on in all three modes.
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
    // Set after opening; closing is then read as hiding into the tray.
    SystemSettings.TrayModeF = true;
    const auto hideIntoTray = [&] {
        form->close();
        ASSERT_FALSE(form->isVisible());
        ASSERT_TRUE(AppHiddenF);
        ASSERT_TRUE(form->action(u"JpopOpen"_qs)->isEnabled());
    };
    hideIntoTray();
    // Opening from the tray shows the window, clears the hidden flag and enables hide.
    form->action(u"JpopOpen"_qs)->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(AppHiddenF);
    EXPECT_TRUE(form->action(u"JpopClose"_qs)->isEnabled());

    hideIntoTray();
    QList<bool> handed;
    QObject::connect(form.get(), &TVelvMainForm::taskModeRequested,
                     [&](bool afterClose) { handed << afterClose; });
    // A task handed to a hidden window shows it, sets task mode and asks for closing after the
    // task (`true`).
    form->TrayOpenMessage(true, u"/t"_qs);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(TaskModeF);
    EXPECT_EQ(handed, QList<bool>{true}); // hidden before: asked to close again afterwards
    // The message without a task clears task mode and emits nothing.
    form->TrayOpenMessage(false, {});
    EXPECT_FALSE(TaskModeF);
    EXPECT_EQ(handed.size(), 1);
}

TEST_F(MainWindowTest, HotKeyText)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    QAction* open = form->action(u"JpopOpen"_qs);
    // The tray-open action's default hot key.
    EXPECT_EQ(open->shortcut(), QKeySequence(u"Ctrl+Alt+A"_qs));

    TVelvMainForm::PropertyDialogRunner none;
    struct Case
    {
        QString text;
        QStringList messages;
        QKeySequence shortcut;
    };
    // An empty text removes the hot key without a message. A whole combination is taken as it is.
    // An unfinished combination, or two combinations in sequence, is reported as Error:MA021 and
    // leaves no hot key.
    const Case cases[] = {
        {QString(), {}, QKeySequence()},
        {u"Ctrl+Shift+F5"_qs, {}, QKeySequence(u"Ctrl+Shift+F5"_qs)},
        {u"Ctrl+Alt+"_qs, {u"Error:MA021"_qs}, QKeySequence()},
        {u"Ctrl+B, Ctrl+C"_qs, {u"Error:MA021"_qs}, QKeySequence()},
    };
    for (const Case& c : cases) {
        // Cleared first, so a shortcut left from the case before cannot pass for this one.
        open->setShortcut({});
        SystemSettings.HotKeyText = c.text;
        ScopedResponder responder;
        form->HotKeySet();
        EXPECT_EQ(responder.texts(), c.messages) << c.text.toStdString();
        EXPECT_EQ(open->shortcut(), c.shortcut) << c.text.toStdString();
    }
}

// Stands in as the handler for file URLs. It records each URL and opens nothing.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Found by name through the meta-object system. The moc include at the end of the file
    // provides it.
    void open(const QUrl& url) { urls << url; }
};

TEST_F(MainWindowTest, HelpOpensThePageOfItsContext)
{
    // Help pages are read from the resources folder beside the tests' sources, so the pages exist.
    ProgramDir = QDir::cleanPath(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../resources")) + u'/';
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(u"file"_qs, &recorder, "open");
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    form->action(u"OpenHelpAction"_qs)->trigger();
    // Context 3 opens the property page. 999 is not a known context and falls back to the index
    // page.
    form->ShowHelp(3);
    form->ShowHelp(999);
    // Removed before the checks, so a failed ASSERT cannot leave the handler pointing at a
    // destroyed recorder.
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
    // More than 100 starts.
    SystemSettings.StartCount = 101;
    auto form = Open(0);
    QAction* item = form->action(u"HelpBlockAcAction"_qs);
    // The item is still shown on this start, but its flag is already cleared, so later starts will
    // not show it.
    EXPECT_TRUE(item->isVisible()); // this start still shows it
    EXPECT_FALSE(SystemSettings.HelpBlockMenuF);

    SystemSettings.HelpBlockMenuF = true;
    ScopedResponder responder;
    // Triggering shows the instructions once, opens one help page and clears the flag.
    item->trigger();
    QDesktopServices::unsetUrlHandler(u"file"_qs);
    ASSERT_EQ(responder.texts().size(), 1);
    EXPECT_TRUE(
        responder.texts().at(0).startsWith(u"ﾍﾙﾌﾟﾌｧｲﾙのﾌﾟﾛﾊﾟﾃｨを開きます。\r下の方にある\r"_qs));
    EXPECT_FALSE(SystemSettings.HelpBlockMenuF);
    EXPECT_EQ(recorder.urls.size(), 1);

    SystemSettings.StartCount = 5;
    SystemSettings.HelpBlockMenuF = false;
    // A new window built with the flag off hides the item from the start.
    auto next = std::make_unique<TVelvMainForm>();
    EXPECT_FALSE(next->action(u"HelpBlockAcAction"_qs)->isVisible());
}

TEST_F(MainWindowTest, VersionBox)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    QString title, caption;
    bool trayDisabled = false;
    // Reads the box while it is open: its caption and title label, and whether tray hiding is
    // locked during it.
    WhenDialogShows([&](QDialog* box) {
        caption = box->windowTitle();
        title = Child<QLabel>(box, u"TitleLabel"_qs)->text();
        trayDisabled = !form->action(u"JpopClose"_qs)->isEnabled();
        Child<QPushButton>(box, u"OKButton"_qs)->click();
    });
    form->action(u"VersionAction"_qs)->trigger();
    EXPECT_EQ(caption, u"バージョン情報");
    EXPECT_EQ(title, u"Velvane Ver1.47");
    EXPECT_TRUE(trayDisabled);
    // Tray hiding comes back once the box is closed.
    EXPECT_TRUE(form->action(u"JpopClose"_qs)->isEnabled());
}

} // namespace

#include "MainWindowTest.moc"
