// The main window's file list side: the worker's list calls, the view's forwards, the
// caption and the command states that follow the current backup.

#include "engine/FileOps.h"
#include "gui/ImageList.h"
#include "gui/PlainText.h"
#include "mainwindow/BackUpListView.h"
#include "mainwindow/BackUpTabBar.h"
#include "mainwindow/CommandLayout.h"
#include "mainwindow/JobControl.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/OutcomeMarks.h"
#include "platform/MessageBox.h"

#include <QAction>
#include <QLabel>
#include <QMutexLocker>
#include <algorithm>
#include <exception>

namespace velv {

namespace {

const QString kTitle = QStringLiteral("Velvane");

} // namespace

// Job code hands rows in through this method, so the list mutex is held across both the index
// check and the update. The stored name is addpath put in front of the entry's own name, so "sub/"
// and "a.txt" become "sub/a.txt". A std::exception thrown while adding is shown as MA014 and does
// not reach the caller.
void TVelvMainForm::Additem(int recindex, const TFileEntry& Searchrec, const QString& addpath)
{
    try {
        QMutexLocker lock(&DataRecList.mutex());
        if (!ValidIndex(recindex)) return;
        TFileEntry entry = Searchrec;
        entry.Name = addpath + Searchrec.Name;
        DataRecList.update(recindex, [&](TDataRec& rec) { AddFileEntry(*rec.FileList, entry); });
    } catch (const std::exception&) {
        InfoBox(QStringLiteral("Error:MA014"));
    }
}

// With AlldelF the whole list is emptied. Otherwise TrimFileList gets the record's maxlistc
// together with the window's current sort order and flip.
void TVelvMainForm::ClearFileList(int recindex, bool AlldelF)
{
    QMutexLocker lock(&DataRecList.mutex());
    if (!ValidIndex(recindex)) return;
    DataRecList.update(recindex, [&](TDataRec& rec) {
        if (AlldelF)
            rec.FileList->clear();
        else
            TrimFileList(*rec.FileList, rec.maxlistc, sorttype, sortFlipF);
    });
}

// This always works on the current backup. For delList and Rename, the row is found by path1
// relative to TagetDir, and an absent path changes nothing. Rename stores path2 relative to
// TagetDir. Addlist does nothing.
void TVelvMainForm::ChgFileList(const QString& path1, const QString& path2, Tchgstate Action)
{
    if (!ValidIndex(CurrentRecIndex)) return;
    switch (Action) {
    case Tchgstate::delList:
    case Tchgstate::Rename:
        DataRecList.update(CurrentRecIndex, [&](TDataRec& rec) {
            const int i = FindEntryByPath(*rec.FileList, rec.TagetDir, path1);
            if (i < 0) return;
            if (Action == Tchgstate::delList)
                rec.FileList->removeAt(i);
            else
                (*rec.FileList)[i].Name = RelativePath(path2, rec.TagetDir);
        });
        break;
    // Rebuilds the view from the record and puts the selection back on the first row.
    case Tchgstate::Listupdate:
        BackUpList->Refill(CurrentRecIndex);
        SelectList(CurrentRecIndex, 0);
        break;
    case Tchgstate::Addlist:
        break;
    }
}

// These forwarders hand their arguments to the list view unchanged.
void TVelvMainForm::FillFileListView(int recindex, bool FolderF, bool IconF)
{
    BackUpList->FillFileListView(recindex, FolderF, IconF);
}

void TVelvMainForm::SelectList(int recindex, int Index)
{
    BackUpList->SelectList(recindex, Index);
}

void TVelvMainForm::Preview(int recindex)
{
    BackUpList->Preview(recindex);
}

QStringList TVelvMainForm::SelectedPathList() const
{
    return BackUpList->SelectedPathList();
}

// Saves the view of the current backup into its record. A negative selected row is stored as 0,
// and only the widths of columns 0, 1 and 3 are kept.
void TVelvMainForm::StoreViewState()
{
    if (!ValidIndex(CurrentRecIndex)) return;
    const int selected = std::max(BackUpList->FirstSelectedRow(), 0);
    const int width1 = BackUpList->columnWidth(0);
    const int width2 = BackUpList->columnWidth(1);
    const int width4 = BackUpList->columnWidth(3);
    DataRecList.update(CurrentRecIndex, [&](TDataRec& rec) {
        rec.SelectFileItem = selected;
        rec.ColumnWidth1 = width1;
        rec.ColumnWidth2 = width2;
        rec.ColumnWidth4 = width4;
    });
}

// Returns true only when at least one entry was dropped. The view is refilled only when the backup
// is both current and shown in the tab bar, and the first selected row stays selected.
bool TVelvMainForm::DropVanishedFiles(int recindex)
{
    // A job adds rows of its own meanwhile; its end looks again.
    if (!ValidIndex(recindex) || JobRunningF() || editf) return false;
    int dropped = 0;
    DataRecList.update(recindex, [&](TDataRec& rec) {
        dropped = DropVanishedEntries(*rec.FileList, rec.TagetDir);
    });
    if (dropped == 0) return false;
    if (recindex == CurrentRecIndex && TabControl1->currentIndex() == recindex) {
        const int selected = std::max(BackUpList->FirstSelectedRow(), 0);
        BackUpList->Refill(recindex);
        SelectList(recindex, selected);
    }
    return true;
}

// The sort is passed false for the flip, so sortFlipF is ignored here. An empty list returns
// before the view is touched. A sorted list reaches the view only if it is current and shown, and
// then row 0 is selected.
void TVelvMainForm::updateFileList(int recindex, Tsorttype2 LSorttype)
{
    if (!ValidIndex(recindex)) return;
    const bool sorted = DataRecList.update(recindex, [&](TDataRec& rec) {
        if (rec.FileList->isEmpty()) return false;
        SortFileEntries(*rec.FileList, LSorttype, false);
        return true;
    });
    if (!sorted) return;
    if (recindex != CurrentRecIndex || TabControl1->currentIndex() != recindex) return;
    BackUpList->Refill(recindex);
    SelectList(recindex, 0);
}

// Columns 0 to 3 map to name, folder, time and size order. Clicking column 2 twice first gives
// timesort unflipped, then flips it. Any column outside 0..3 is ignored.
void TVelvMainForm::BackUpListColumnClick(int column)
{
    static constexpr Tsorttype2 kOrders[] = {Tsorttype2::namesort, Tsorttype2::foldersort,
                                             Tsorttype2::timesort, Tsorttype2::sizesort};
    if (column < 0 || column > 3 || !ValidIndex(CurrentRecIndex)) return;
    if (kOrders[column] == sorttype) {
        sortFlipF = !sortFlipF;
    } else {
        sorttype = kOrders[column];
        sortFlipF = false;
    }
    BackUpList->SortBy(CurrentRecIndex, sorttype, sortFlipF);
}

// All mode takes precedence over the target folder, and an empty TagetDir gives the "unset" title.
// The sub panel is refreshed on every call.
void TVelvMainForm::UpdateWindowCaption(int recindex)
{
    if (!ValidIndex(recindex)) return;
    const TDataRec rec = DataRecList.at(recindex);
    if (AllModeF)
        setWindowTitle(kTitle + QStringLiteral(" ＞すべてを対象"));
    else if (!rec.TagetDir.isEmpty())
        setWindowTitle(kTitle + QStringLiteral(" ＞ ") + QStringLiteral("BackUP:[ ") +
                       rec.TagetDir + QStringLiteral(" ]"));
    else
        setWindowTitle(kTitle + QStringLiteral(" ＜未設定＞"));
    ShowSubPanel(recindex);
}

void TVelvMainForm::ShowSubPanel(int recindex)
{
    if (!ValidIndex(recindex)) return;
    const TDataRec rec = DataRecList.at(recindex);
    // One summary taken at the current time feeds the label, its tooltip with the last run's first
    // error, and the age icon.
    const TOutcomeSummary outcome = SummaryOf(rec, QDateTime::currentDateTime());
    TagetDirLabel->setText(OutcomeLabel(rec, outcome));
    TagetDirLabel->setToolTip(PlainToolTip(outcome.Last.FirstError));
    const QString age = AgeIconName(rec, outcome, TodayNumber());
    EndBackUpImage->setPixmap(VelvIcon(age).pixmap(EndBackUpImage->size()));
    // The property records which icon name is currently shown.
    EndBackUpImage->setProperty("imageName", age);
}

// List commands turn on only when asked for, when the view has at least one row, and when no job
// is running.
void TVelvMainForm::EnableListActions(bool on)
{
    mCommands->EnableListActions(on && BackUpList->topLevelItemCount() > 0 && !JobRunningF());
}

// Switches the main commands, the tab bar and the list commands together and records the result in
// ActionsEnabledF. Revision and mirror copy are allowed in All mode, or otherwise when the current
// backup has that flag; without a valid backup, only All mode allows them.
void TVelvMainForm::EnableMainActions(bool on)
{
    mCommands->EnableMainActions(on);
    // Sync copy 2 has no All mode form: it stays off there, also after a job.
    action(QStringLiteral("OptionCopy2Action"))->setEnabled(on && !AllModeF);
    TabControl1->setEnabled(on);
    const bool valid = ValidIndex(CurrentRecIndex);
    const TDataRec rec = valid ? DataRecList.at(CurrentRecIndex) : TDataRec();
    const bool revision = valid && rec.RevisionCopyF;
    const bool mirror = valid && rec.MirroringF;
    action(QStringLiteral("RevisionCopyAction"))->setEnabled(on && (AllModeF || revision));
    action(QStringLiteral("MirrorCopyAction"))->setEnabled(on && (AllModeF || mirror));
    // Error search also needs errors counted by the job or marked in the pane, and the printlev4
    // setting.
    action(QStringLiteral("FindErrAction"))
        ->setEnabled(on && (ErrorCount() >= 1 || mPaneErrorsF) && SystemSettings.printlev4);
    EnableListActions(on);
    ActionsEnabledF = on;
}

void TVelvMainForm::UpdateCopyButtons(int index)
{
    // An invalid index leaves the copy buttons as they are.
    if (!ValidIndex(index)) return;
    mCommands->UpdateCopyButtons(DataRecList.at(index), AllModeF, JobRunningF());
}

} // namespace velv
