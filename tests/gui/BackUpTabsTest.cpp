// The backups' tabs: new, delete, clone, reorder, switching and what a close keeps.

#include "MainWindowFixture.h"
#include "dialogs/PropatyForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

// Accepts the property dialog of a new backup with a fresh target folder.
void AcceptWithANewTarget(QDialog* dialog)
{
    // The static counter gives each call its own folder name: New1, New2 and so on.
    static int made = 0;
    QLineEdit* dir = Child<QLineEdit>(dialog, u"TagetDirBox"_qs);
    // Selecting first makes the insert replace the box's text, as typing over it would.
    dir->selectAll();
    dir->insert(MakeTempDir(u"New%1"_qs.arg(++made)));
    Child<QPushButton>(dialog, u"OKB"_qs)->click();
    // Still visible means OK was refused; the dialog is rejected so it closes either way and the
    // failure is reported.
    if (dialog->isVisible()) {
        ADD_FAILURE() << "the dialog refused OK";
        dialog->reject();
    }
}

TEST_F(MainWindowTest, FirstStartCreatesTheFirstBackupThroughTheRealDialog)
{
    // With setup not done, opening the window runs the first-start path that shows the property
    // dialog.
    SystemSettings.SetupDoneF = false;
    // Collects the message boxes; their texts go into the failure message when OK is refused.
    ScopedResponder responder; // the dialog's first-start notice
    const QString target = MakeTempDir(u"Drawings"_qs);
    const WhenDialogShows answer([&](QDialog* dialog) {
        ASSERT_NE(qobject_cast<TpropatyForm*>(dialog), nullptr);
        QLineEdit* name = Child<QLineEdit>(dialog, u"BackUpNameBox"_qs);
        name->selectAll();
        name->insert(u"図面"_qs); // as typed: the box counts as modified
        QLineEdit* dir = Child<QLineEdit>(dialog, u"TagetDirBox"_qs);
        dir->selectAll();
        dir->insert(target);
        Child<QPushButton>(dialog, u"OKB"_qs)->click();
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog refused OK: "
                          << responder.texts().join(u'|').toStdString();
            dialog->reject();
        }
    });
    auto form = Open(-1);
    EXPECT_EQ(TabTexts(*form), QStringList{u"図面"_qs});
    ASSERT_EQ(DataRecList.count(), 1);
    EXPECT_EQ(DataRecList.at(0).TagetDir, target);
    EXPECT_TRUE(SystemSettings.SetupDoneF);
    EXPECT_EQ(form->windowTitle(), u"Velvane ＞ BackUP:[ "_qs + target + u" ]"_qs);
}

TEST_F(MainWindowTest, FirstStartCancelledEndsTheProgram)
{
    SystemSettings.SetupDoneF = false;
    ScopedResponder responder;
    // Every dialog shown is cancelled, the first-start one included.
    const WhenDialogShows cancel([](QDialog* dialog) { dialog->reject(); });
    // The first showing runs inside the event loop; cancelling ends that loop.
    TVelvMainForm form;
    form.show();
    QTimer guard;
    guard.setSingleShot(true);
    // Exits with 2 after ten seconds, so a first start that never ends the loop shows as 2 rather
    // than 0.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(DataRecList.count(), 0);
    EXPECT_FALSE(SystemSettings.SetupDoneF);
    // The program does not just vanish: the user is told why it ends.
    EXPECT_EQ(responder.texts().value(responder.texts().size() - 1),
              u"ﾊﾞｯｸｱｯﾌﾟが設定されなかったため、Velvaneを終了します。\r"
              u"次回の起動時にあらためて設定できます。"_qs);
}

TEST_F(MainWindowTest, NewBackupGoesAfterTheCurrentOneOrIsDroppedOnCancel)
{
    AddBackUp(u"Work"_qs, 3);
    AddBackUp(u"Other"_qs);
    auto form = Open(0);
    {
        // Scoped so this cancelling answer is gone before the accepting one below is set up.
        const WhenDialogShows cancel([](QDialog* dialog) { dialog->reject(); });
        form->action(u"CreateNewBackUpAction"_qs)->trigger();
        EXPECT_EQ(cancel.answered(), 1);
    }
    EXPECT_EQ(TabTexts(*form), (QStringList{u"Work"_qs, u"Other"_qs}));
    EXPECT_EQ(form->CurrentRecIndex, 0);
    // The cancel left the current backup and its three list items untouched.
    EXPECT_EQ(List(*form)->topLevelItemCount(), 3);

    const WhenDialogShows ok(AcceptWithANewTarget);
    form->action(u"CreateNewBackUpAction"_qs)->trigger();
    // The new backup takes the default name and sits right after the current tab, at index 1, and
    // becomes current with an empty list.
    EXPECT_EQ(TabTexts(*form), (QStringList{u"Work"_qs, u"BackUpList"_qs, u"Other"_qs}));
    EXPECT_EQ(form->CurrentRecIndex, 1);
    EXPECT_EQ(Tabs(*form)->currentIndex(), 1);
    EXPECT_EQ(List(*form)->topLevelItemCount(), 0);
    // The accepting answer is still alive, so this dialog is accepted too; the new record goes
    // after index 1 and gets "_(2)" since the default name is taken.
    form->action(u"CreateNewBackUpAction"_qs)->trigger();
    EXPECT_EQ(DataRecList.at(2).BackUpName, u"BackUpList_(2)");
}

// The guard every modal form of the window runs in: a form that fails is reported with
// its code and counts as cancelled, and the tray menu comes back either way.
TEST_F(MainWindowTest, AFailingModalFormIsReportedAndCountsAsCancelled)
{
    AddBackUp(u"Work"_qs);
    auto form = Open(0);
    bool trayOffMeanwhile = false;
    ScopedResponder responder;
    // RunModal takes the error code to report and a callable that shows the form and returns
    // whether it was accepted.
    const bool accepted = form->RunModal(u"Error:MA001"_qs, [&]() -> bool {
        // Read while the form runs, before the throw.
        trayOffMeanwhile = !form->action(u"JpopClose"_qs)->isEnabled();
        throw std::runtime_error("no dialog");
    });
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(trayOffMeanwhile);
    // The only box shown is the error code itself.
    EXPECT_EQ(responder.texts(), QStringList{u"Error:MA001"_qs});
    EXPECT_TRUE(form->action(u"JpopClose"_qs)->isEnabled());
}

TEST_F(MainWindowTest, DeletingTheOnlyBackupLeavesAFreshOneWithoutDialog)
{
    AddBackUp(u"Work"_qs, 5);
    // A non-default value, so the check below proves the record was replaced, not kept.
    DataRecList.update(0, [&](TDataRec& r) { r.maxlistc = 77; });
    auto form = Open(0);
    // Cancels any dialog; answered() then shows whether the property dialog came up at all.
    const WhenDialogShows dialog([](QDialog* shown) { shown->reject(); });
    {
        // Answering No keeps the backup and sounds a question beep.
        ScopedResponder no({Answer::No});
        form->action(u"DeleteBackUpItemAction"_qs)->trigger();
        EXPECT_EQ(no.texts(), QStringList{u"Workを削除します。よろしいですか?"_qs});
        EXPECT_EQ(no.beeps(), QList<BeepKind>{BeepKind::Question});
        EXPECT_EQ(DataRecList.at(0).BackUpName, u"Work");
    }
    ScopedResponder yes({Answer::Yes});
    form->action(u"DeleteBackUpItemAction"_qs)->trigger();
    EXPECT_EQ(dialog.answered(), 0);
    ASSERT_EQ(DataRecList.count(), 1);
    const TDataRec rec = DataRecList.at(0);
    EXPECT_EQ(rec.BackUpName, u"BackUpList");
    // Back to the default of a fresh record, not the 77 set above.
    EXPECT_EQ(rec.maxlistc, TDataRec().maxlistc);
    EXPECT_TRUE(rec.TagetDir.isEmpty());
    EXPECT_TRUE(rec.FileList->isEmpty());
    EXPECT_EQ(TabTexts(*form), QStringList{u"BackUpList"_qs});
    EXPECT_EQ(List(*form)->topLevelItemCount(), 0);
    EXPECT_EQ(form->windowTitle(), u"Velvane ＜未設定＞");
}

TEST_F(MainWindowTest, DeletingTheLastTabShowsTheNewLastOne)
{
    AddBackUp(u"A"_qs);
    AddBackUp(u"B"_qs);
    AddBackUp(u"C"_qs, 2);
    auto form = Open(2);
    ScopedResponder yes({Answer::Yes});
    form->action(u"DeleteBackUpItemAction"_qs)->trigger();
    EXPECT_EQ(TabTexts(*form), (QStringList{u"A"_qs, u"B"_qs}));
    // The current index moves back from the removed 2 to the new last tab, 1.
    EXPECT_EQ(form->CurrentRecIndex, 1);
    EXPECT_EQ(Tabs(*form)->currentIndex(), 1);
}

TEST_F(MainWindowTest, CloningTwiceCountsTheNameUp)
{
    AddBackUp(u"Work"_qs, 4);
    AddBackUp(u"Other"_qs);
    DataRecList.update(0, [&](TDataRec& r) {
        r.LastBackUp = u"2024年06月01日 12:00"_qs;
        r.LastBackUp2 = 45444;
        r.ColumnWidth1 = 333;
    });
    auto form = Open(0);
    // The second clone is made from the first, which is current by then, and its name counts up to
    // "_(3)".
    form->action(u"CopyBackUpItemAction"_qs)->trigger();
    form->action(u"CopyBackUpItemAction"_qs)->trigger();
    EXPECT_EQ(TabTexts(*form),
              (QStringList{u"Work"_qs, u"Work_(2)"_qs, u"Work_(3)"_qs, u"Other"_qs}));
    EXPECT_EQ(form->CurrentRecIndex, 2);
    for (int i : {1, 2}) {
        const TDataRec clone = DataRecList.at(i);
        EXPECT_EQ(clone.TagetDir, DataRecList.at(0).TagetDir);
        // A clone keeps the target folder and sets the revision and old folders to it, but keeps
        // no mirror, no last backup date, and the default column width instead of 333.
        EXPECT_EQ(clone.RevisionPath, clone.TagetDir);
        EXPECT_EQ(clone.OldCurDir, clone.TagetDir);
        EXPECT_TRUE(clone.MirrorPath.isEmpty());
        EXPECT_TRUE(clone.LastBackUp.isEmpty());
        EXPECT_EQ(clone.LastBackUp2, -1);
        EXPECT_EQ(clone.ColumnWidth1, 250);
        EXPECT_TRUE(clone.FileList->isEmpty());
        // Compares the list pointers: each clone owns its own empty list instead of sharing the
        // original's.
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
    // Both drops, onto the dragged tab itself and past the last tab, leave the order as it was.
    form->TabControl1DragDrop(tabs->tabRect(0).center()); // onto itself
    form->TabControl1DragDrop(outside);
    EXPECT_EQ(TabTexts(*form), (QStringList{u"A"_qs, u"B"_qs, u"C"_qs}));

    form->TabControl1DragDrop(tabs->tabRect(2).center());
    // Dropping A onto C's tab moves it to the end; the record moves in DataRecList as well, and
    // the current index follows it to 2.
    EXPECT_EQ(TabTexts(*form), (QStringList{u"B"_qs, u"C"_qs, u"A"_qs}));
    EXPECT_EQ(DataRecList.at(2).BackUpName, u"A");
    EXPECT_EQ(form->CurrentRecIndex, 2);
    EXPECT_EQ(tabs->currentIndex(), 2);
}

TEST_F(MainWindowTest, TabChangeShowsTheBackupOnlyWhenTheTimerFires)
{
    AddBackUp(u"A"_qs, 2);
    AddBackUp(u"B"_qs, 5);
    DataRecList.update(1, [&](TDataRec& r) { r.LastBackUp = u"2024年06月01日 12:00"_qs; });
    auto form = Open(0);
    // Changing the tab only starts TabSeetDragTimer; the shown backup stays A until the timer
    // fires.
    Tabs(*form)->setCurrentIndex(1);
    EXPECT_EQ(form->CurrentRecIndex, 0);
    EXPECT_EQ(List(*form)->topLevelItemCount(), 2);
    EXPECT_TRUE(Child<QTimer>(form.get(), u"TabSeetDragTimer"_qs)->isActive());
    // Firing it shows B: five items and its last backup time in the label.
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
    DataRecList.update(1, [&](TDataRec& r) {
        // "clear" in LastBackUp marks the list to be emptied when the backup is shown.
        r.LastBackUp = u"clear"_qs;
        r.LastBackUp2 = 45000;
    });
    auto form = Open(0);
    form->ShowBackUp(1);
    EXPECT_EQ(List(*form)->topLevelItemCount(), 0);
    EXPECT_TRUE(DataRecList.at(1).FileList->isEmpty());
    EXPECT_TRUE(DataRecList.at(1).LastBackUp.isEmpty());
    EXPECT_EQ(DataRecList.at(1).LastBackUp2, -1);
    // bit3 is the icon for a backup never made, as in the caption test.
    EXPECT_EQ(Child<QLabel>(form.get(), u"EndBackUpImage"_qs)->property("imageName"), u"bit3"_qs);
}

TEST_F(MainWindowTest, ClosingSavesAndTheNextStartRestoresBackupsListsAndTab)
{
    AddBackUp(u"図面"_qs, 3);
    AddBackUp(u"Parts"_qs, 120);
    {
        auto form = Open(0);
        Tabs(*form)->setCurrentIndex(1);
        FireTimer(form.get(), u"TabSeetDragTimer"_qs);
        // Selects row 7 of the 120, to show that the selected row is not what gets restored.
        form->SelectList(1, 7);
        ScopedResponder responder;
        EXPECT_TRUE(form->close());
        EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(u'|').toStdString();
    }
    // Copied before the records are cleared, to compare with what the next start reads back.
    const TFileList parts = *DataRecList.at(1).FileList;
    DataRecList.clear();
    // Resets the settings so only what the close wrote to disk can bring the backups back.
    SystemSettings = TSystemSettings{};

    ScopedResponder responder;
    ASSERT_TRUE(LoadSystemSettings());
    auto form = Open(CurrentIndexAsStored());
    EXPECT_EQ(TabTexts(*form), (QStringList{u"図面"_qs, u"Parts"_qs}));
    EXPECT_EQ(form->CurrentRecIndex, 1);
    EXPECT_EQ(*DataRecList.at(1).FileList, parts);
    EXPECT_EQ(List(*form)->topLevelItemCount(), 120);
    EXPECT_EQ(List(*form)->currentIndex().row(), 0); // the stored row is always 0
    EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(u'|').toStdString();
}

} // namespace
