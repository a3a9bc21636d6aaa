/*
 * Handles the file commands and file drops for the main window's backup list. It is installed as
 * an event filter on the list and its viewport. Every command first checks CanAct: no job running
 * and a valid current record. Changes go through DataRecList.update or the window's ChgFileList,
 * then the list is rebuilt or reselected and SaveCommitted is called. Renaming runs RenameAction,
 * then BackUpListEditing, then the delegate's commitData, then BackUpListEdited. While it runs,
 * w.editf is set and clashing shortcuts are parked in mHeldShortcuts. They are restored on commit
 * or on closeEditor.
 */
#include "mainwindow/FileListActions.h"

#include "dialogs/NamedCopyForm.h"
#include "dialogs/SearchDirInfoForm.h"
#include "engine/FileOps.h"
#include "gui/Clipboard.h"
#include "gui/ImageList.h"
#include "mainwindow/BackUpListView.h"
#include "mainwindow/MainForm.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "settings/SystemSettings.h"
#include "textview/DEVeza.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>

namespace velv {

namespace {

QString FolderOf(const QString& path)
{
    // Keeps everything up to and including the last '/': "/a/b.txt" gives "/a/". With no '/', the
    // index -1 gives an empty string.
    return path.left(path.lastIndexOf(u'/') + 1);
}

QString FileNameOf(const QString& path)
{
    // Everything after the last '/'. With no '/', the whole string is returned.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The keys an edit box needs for itself while a row is renamed: copy, paste, cut and
// delete, and Enter, which ends the rename instead of opening the file.
constexpr const char16_t* kEditKeysActions[] = {u"FileCopyAction", u"PasteAction", u"DellistAction",
                                                u"DelFileAction", u"FileOpenAction"};

} // namespace

TFileListActions::TFileListActions(TVelvMainForm& window, TBackUpListView* list)
    : QObject(&window), w(window), mList(list)
{
    setObjectName(QStringLiteral("FileListActions"));
    // Editing never starts from clicks or keys. Only RenameAction opens the editor, after
    // BackUpListEditing has accepted the row.
    mList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mList->viewport()->setAcceptDrops(true);
    mList->viewport()->installEventFilter(this);
    mList->installEventFilter(this);
    QAbstractItemDelegate* delegate = mList->itemDelegate();
    // A commit is handled only while a rename started by this class is open and the editor is a
    // line edit.
    connect(delegate, &QAbstractItemDelegate::commitData, this, [this](QWidget* editor) {
        auto* box = qobject_cast<QLineEdit*>(editor);
        if (mEditedItem && box) BackUpListEdited(mEditedItem, box->text());
    });
    // Esc, or an edit that ended without a commit: the rename is over all the same.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this] {
        // After a commit, BackUpListEdited has already cleared editf, so this only acts on an edit
        // that ended without a commit.
        if (!w.editf) return;
        RestoreShortcuts();
        mEditedItem = nullptr;
    });
    connect(&CopiedFileList(), &TCopiedFileList::changed, this,
            &TFileListActions::UpdatePasteAction);
    // Files copied in a file manager can be pasted here too.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &TFileListActions::UpdatePasteAction);
    UpdatePasteAction();
    UpdateDelFileImage();
}

// ---- Shared ---------------------------------------------------------------------------------

bool TFileListActions::CanAct() const
{
    // Acts only while no job is running and the current record index lies inside DataRecList.
    return !w.JobRunningF() && DataRecList.count() > 0 && w.CurrentRecIndex >= 0 &&
           w.CurrentRecIndex < DataRecList.count();
}

QString TFileListActions::TagetDir() const
{
    // Empty when CanAct fails. Callers such as AcceptsDrop and DropFilesToTarget use the empty
    // result to refuse.
    return CanAct() ? WithTrailingBackslash(DataRecList.at(w.CurrentRecIndex).TagetDir) : QString();
}

QString TFileListActions::RowFolder(int row) const
{
    const TFileList list = DataRecList.fileList(w.CurrentRecIndex);
    // A row outside the current record's file list falls back to the target folder.
    if (row < 0 || row >= list.size()) return TagetDir();
    // Entry names are resolved against the target folder, so a name with subfolders gives that
    // subfolder.
    return FolderOf(ResolvePath(TagetDir(), list.at(row).Name));
}

TFileListAccess TFileListActions::ListAccess()
{
    // The record index is captured now, so the callbacks keep acting on this record even if the
    // current record changes later.
    const int rec = w.CurrentRecIndex;
    return {TagetDir(), [this, rec] { w.ClearFileList(rec, false); },
            [this, rec](const TFileEntry& e) { w.Additem(rec, e, QString()); },
            [this] { w.ChgFileList({}, {}, Tchgstate::Listupdate); }};
}

QString TFileListActions::StartFolder() const
{
    const QString target = TagetDir();
    const int row = mList->FirstSelectedRow();
    if (row >= 0) {
        const QString folder = RowFolder(row);
        // A selected row whose folder no longer exists falls back to the target folder.
        return FolderExists(folder) ? folder : target;
    }
    if (mList->topLevelItemCount() == 0) return target;
    // With no selection, the first row's folder is used, without checking that it exists.
    return RowFolder(0);
}

void TFileListActions::UpdatePasteAction()
{
    w.action(QStringLiteral("PasteAction"))->setEnabled(CanPaste());
}

void TFileListActions::UpdateDelFileImage()
{
    w.action(QStringLiteral("DelFileAction"))
        ->setIcon(VelvIcon(SystemSettings.RecycleChk ? QStringLiteral("trash")
                                                     : QStringLiteral("delete")));
}

// A new entry for a file just copied, after row `row` (at the top for -1), with the file's
// own time and size; the rows are rebuilt and the new one selected.
void TFileListActions::InsertEntryAfterSelection(const QString& path, int row)
{
    FolderEntry e;
    // A file that cannot be stat'ed is not listed.
    if (StatPath(path, e) != 0) return;
    const int rec = w.CurrentRecIndex;
    const TFileEntry entry{RelativePath(path, TagetDir()), e.size, e.mtime()};
    const int at = DataRecList.update(rec, [&](TDataRec& r) {
        // Examples: row -1 inserts at 0, row 1 inserts at 2, and row 4 in a list of 3 entries
        // inserts at the end (3).
        const int place = std::clamp(row + 1, 0, int(r.FileList->size()));
        r.FileList->insert(place, entry);
        return place;
    });
    // The rows are rebuilt from the record before the new entry is selected, since `at` indexes
    // the updated list.
    mList->Refill(rec);
    w.SelectList(rec, at);
}

// ---- Open and show --------------------------------------------------------------------------

void TFileListActions::FileOpenAction()
{
    if (!CanAct() || mList->FirstSelectedRow() < 0) return;
    // Saved only when OpenFile reports a change to the list.
    if (OpenFile(w.SelectedPathList(), w.AddlistF, false, ListAccess())) w.SaveCommitted();
    // A row whose file had gone was just reported missing: it leaves the list.
    if (w.DropVanishedFiles(w.CurrentRecIndex)) w.SaveCommitted();
}

void TFileListActions::OpenExplolerAction()
{
    if (CanAct()) ShowFolder(StartFolder());
}

void TFileListActions::OpenExplolerAction2()
{
    if (CanAct()) ShowFolder(TagetDir());
}

// ---- Copy, paste, copy under a name ---------------------------------------------------------

void TFileListActions::FileCopyAction()
{
    if (!CanAct() || mList->FirstSelectedRow() < 0) return;
    // During a rename this puts the selected row's text on the clipboard instead of copying files.
    if (w.editf) {
        PutTextOnClipboard(mList->topLevelItem(mList->FirstSelectedRow())->text(0));
        return;
    }
    CopyFiles(w.SelectedPathList());
}

void TFileListActions::PasteAction()
{
    // Nothing is pasted when CanAct fails or the copy buffer and clipboard give no sources.
    const QStringList sources = CanAct() ? PasteSources() : QStringList();
    if (sources.isEmpty()) return;
    const int row = mList->FirstSelectedRow();
    const QString folder = row >= 0 ? RowFolder(row) : TagetDir();
    const PasteOutcome out = CopyFilesIntoFolder(
        sources, folder, true,
        [this](const QString& destination, bool existed) { PasteOne(destination, existed); });
    // Saved only when at least one file was copied.
    if (out.copied > 0) w.SaveCommitted();
    // The same-folder notice appears only when nothing was copied and nothing failed, but at least
    // one source was already in the destination.
    if (out.copied == 0 && out.sameFile > 0 && out.failed == 0)
        InfoBox(QStringLiteral("貼り付け先は元のﾌｧｲﾙと同じﾌｫﾙﾀﾞです。"));
}

void TFileListActions::PasteOne(const QString& destination, bool existed)
{
    // The selection is read before the wait, so the new row lands after the row that was selected
    // when the paste began.
    const int row = mList->FirstSelectedRow();
    if (!WaitForFile(destination, true)) return;
    // An overwritten file already had a row. That row is removed so the file appears once, at its
    // new position.
    if (existed) {
        const QString target = TagetDir();
        DataRecList.update(w.CurrentRecIndex, [&](TDataRec& rec) {
            const int old = FindEntryByPath(*rec.FileList, target, destination);
            if (old >= 0) rec.FileList->removeAt(old);
        });
    }
    InsertEntryAfterSelection(destination, row);
}

void TFileListActions::CopyAction()
{
    const QList<QTreeWidgetItem*> selected = mList->selectedItems();
    // Requires exactly one selected row and no focus on the log pane.
    if (!CanAct() || selected.size() != 1 || w.LogPane()->hasFocus()) return;
    const int row = mList->indexOfTopLevelItem(selected.first());
    const QString folder = RowFolder(row);
    const QString name = selected.first()->text(0);
    QString newName;
    // The dialog runs through RunModal, and only an accepted dialog with a new name gives `ok`.
    const bool ok = w.RunModal(QStringLiteral("Error:MA018"), [&] {
        TNamedCopyForm form(folder + name, &w);
        if (form.exec() != QDialog::Accepted) return false;
        newName = form.newName();
        return true;
    });
    if (!ok) return;
    // Another file under the chosen name is the user's: replaced only when they say so.
    if (ProbePath(folder + newName) != Existence::Missing &&
        AskYesNo(newName + u'\r' + u"と同名のﾌｧｲﾙが存在します。上書きしますか？") != Answer::Yes)
        return;
    if (!CopyOneFile(folder + name, folder + newName, false)) {
        InfoBox(QStringLiteral(
            "ｺﾋﾟｰに失敗しました。ﾌｧｲﾙが使用中か、ﾃﾞｨｽｸの空きが足りない可能性があります。"));
        return;
    }
    // The row is added only once the new file can be seen on disk.
    if (!WaitForFile(folder + newName, true)) return;
    InsertEntryAfterSelection(folder + newName, row);
    w.SaveCommitted();
}

// ---- Rename in place ------------------------------------------------------------------------

void TFileListActions::RenameAction()
{
    // Focus is set first so the editor opens in the list.
    mList->setFocus();
    const QList<QTreeWidgetItem*> selected = mList->selectedItems();
    // A rename already in progress blocks a second one.
    if (w.editf || selected.size() != 1) return;
    // The current item is preferred, falling back to the single selected row.
    QTreeWidgetItem* item = mList->currentItem() ? mList->currentItem() : selected.first();
    if (!BackUpListEditing(item)) return;
    // The editable flag is set per item because the list's edit triggers are off.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    mList->editItem(item, 0);
}

bool TFileListActions::BackUpListEditing(QTreeWidgetItem* item)
{
    if (!CanAct() || !item) return false;
    // The full path is the row's folder plus the visible name.
    const QString path = RowFolder(mList->indexOfTopLevelItem(item)) + item->text(0);
    if (ProbePath(path) == Existence::Missing) {
        InfoBox(QStringLiteral("対象ﾌｧｲﾙが存在しません。"));
        return false;
    }
    // Model files keep their references only when the model program renames them.
    if (IsSolidWorksModel(path)) {
        // These files are handed to StartSolidWorksExplorer instead of being renamed here.
        StartSolidWorksExplorer(path, &w);
        return false;
    }
    mEditedItem = item;
    // The old name is kept, because the item's text will already hold the edited text at commit.
    mEditedName = item->text(0);
    w.editf = true;
    HoldShortcuts();
    return true;
}

void TFileListActions::BackUpListEdited(QTreeWidgetItem* item, const QString& text)
{
    // The row is looked up before mEditedItem is cleared and the shortcuts are restored.
    const int row = mList->indexOfTopLevelItem(item);
    const QString oldname = mEditedName;
    mEditedItem = nullptr;
    RestoreShortcuts();
    // The rows were rebuilt meanwhile: the row and its folder are no longer known.
    if (row < 0) return;
    const QString folder = RowFolder(row);
    // RenameFile returns the name that resulted. The row shows that name, which may differ from
    // `text`.
    const QString result = RenameFile(text, folder, oldname);
    mList->topLevelItem(row)->setText(0, result);
    // Nothing was renamed when the result equals the old name. Otherwise, for example "a.txt" to
    // "b.txt", a Rename change is recorded from folder+"a.txt" to folder+"b.txt".
    if (result == oldname) return;
    w.ChgFileList(folder + oldname, folder + result, Tchgstate::Rename);
    w.SaveCommitted();
}

void TFileListActions::HoldShortcuts()
{
    mHeldShortcuts.clear();
    // The commands and the list's own menu entries, which answer the same keys.
    QList<QAction*> holders = mList->actions();
    // The keys to hold are the current shortcuts of the five named window actions.
    QList<QKeySequence> keys;
    for (const char16_t* name : kEditKeysActions) {
        holders.append(w.action(QString::fromUtf16(name)));
        keys.append(holders.last()->shortcut());
    }
    for (QAction* a : std::as_const(holders)) {
        // An action is held only when its shortcut equals one of those keys, so list menu entries
        // bound to the same keys are cleared too.
        if (a->shortcut().isEmpty() || !keys.contains(a->shortcut())) continue;
        mHeldShortcuts.append({a, a->shortcut()});
        a->setShortcut(QKeySequence());
    }
}

void TFileListActions::RestoreShortcuts()
{
    for (const auto& [a, keys] : std::as_const(mHeldShortcuts)) {
        // The QPointer skips actions that were deleted during the rename.
        if (a) a->setShortcut(keys);
    }
    mHeldShortcuts.clear();
    // Clearing editf here ends the rename for every path, whether it was committed or cancelled.
    w.editf = false;
}

// ---- Remove and delete ----------------------------------------------------------------------

void TFileListActions::DellistAction()
{
    const int row = mList->FirstSelectedRow();
    if (!CanAct() || row < 0 || w.LogPane()->hasFocus()) return;
    // Each selected path is marked removed from the list. A single Listupdate then refreshes the
    // rows, and the same row index is selected again.
    for (const QString& path : w.SelectedPathList())
        w.ChgFileList(path, {}, Tchgstate::delList);
    w.ChgFileList({}, {}, Tchgstate::Listupdate);
    w.SelectList(w.CurrentRecIndex, row);
    w.SaveCommitted();
}

void TFileListActions::DelFileAction()
{
    const int row = mList->FirstSelectedRow();
    if (!CanAct() || row < 0) return;
    const QStringList paths = w.SelectedPathList();
    bool all = false;
    for (const QString& path : paths) {
        if (!all) {
            const QString question = path + u'\r' + u"を削除します。よろしいですか?";
            // The "all" answer is offered only when more than one file is selected.
            const Answer a = paths.size() > 1 ? AskYesNoAll(question) : AskYesNo(question);
            // No skips only this file. All stops the asking. Any other answer except Yes cancels
            // the rest.
            if (a == Answer::No) continue;
            if (a == Answer::All) all = true;
            if (a != Answer::Yes && a != Answer::All) break;
        }
        // Paths already missing are skipped without a message.
        if (ProbePath(path) == Existence::Missing) continue;
        // Always to the trash, whatever the recycle setting says: the user can take it back.
        if (SendToRecycleBin(path))
            w.ChgFileList(path, {}, Tchgstate::delList);
        else
            InfoBox(path + u'\r' + u"を削除できませんでした。");
    }
    // The refresh and the save run even when nothing was deleted.
    w.ChgFileList({}, {}, Tchgstate::Listupdate);
    w.SelectList(w.CurrentRecIndex, row);
    w.SaveCommitted();
}

// ---- Drops ----------------------------------------------------------------------------------

bool TFileListActions::AcceptsDrop(const QMimeData* data) const
{
    QStringList paths;
    // DropFilesToList is called here only to test the data, and the paths it fills are thrown
    // away.
    return w.isEnabled() && CanAct() && w.ActionsEnabledF && !TagetDir().isEmpty() &&
           DropFilesToList(data, paths);
}

void TFileListActions::DropFilesToTarget(const QStringList& paths)
{
    if (!CanAct() || TagetDir().isEmpty()) return;
    w.ForceForeground(&w);
    const int rec = w.CurrentRecIndex;
    // The record's rows are cleared before copying. Each copied file is then added by its bare
    // file name, with one refresh per file.
    w.ClearFileList(rec, false);
    const PasteOutcome out =
        CopyFilesIntoFolder(paths, TagetDir(), false, [this, rec](const QString& dest, bool) {
            FolderEntry e;
            if (StatPath(dest, e) == 0)
                w.Additem(rec, TFileEntry{FileNameOf(dest), e.size, e.mtime()}, QString());
            w.ChgFileList({}, {}, Tchgstate::Listupdate);
        });
    if (out.copied > 0) w.SaveCommitted();
    // A file that was not copied is said even when others were.
    if (!out.ended && (out.failed > 0 || (out.copied == 0 && out.sameFile > 0)))
        InfoBox(QStringLiteral(
            "1つ以上のｺﾋﾟｰに失敗しました。ﾌｧｲﾙが使用中か、ﾃﾞｨｽｸの空きがありません。"));
}

bool TFileListActions::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Only events on the viewport are handled. Anything else goes on to QObject::eventFilter.
        if (watched != mList->viewport()) break;
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (AcceptsDrop(drag->mimeData())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // Returning true keeps the list's own drag handling from running, whether the drag was
        // accepted or ignored.
        return true;
    }
    case QEvent::Drop: {
        if (watched != mList->viewport()) break;
        auto* drop = static_cast<QDropEvent*>(event);
        QStringList paths;
        // A drop is checked again when it lands, and the paths are taken from the data at that
        // point.
        if (!AcceptsDrop(drop->mimeData()) || !DropFilesToList(drop->mimeData(), paths)) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        DropFilesToTarget(paths);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velv
