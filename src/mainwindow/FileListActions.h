#pragma once
// The file commands of the main window's list: open, copy and paste through the program's
// copy buffer, copy under a new name, rename in place, remove from the list, delete to
// the trash, show the folder, and files dropped on the list. Each keeps the list in step
// with the disk through the window's list operations.

#include "engine/FileActions.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>

class QAction;
class QLineEdit;
class QMimeData;
class QTreeWidgetItem;

namespace velv {

class TBackUpListView;
class TVelvMainForm;

class TFileListActions : public QObject
{
    Q_OBJECT
public:
    TFileListActions(TVelvMainForm& window, TBackUpListView* list);

    void FileOpenAction();
    void FileCopyAction();
    void PasteAction();
    void CopyAction();
    void RenameAction();
    void DellistAction();
    void DelFileAction();
    // The file manager on the start folder (OpenExplolerAction) or on the target folder.
    void OpenExplolerAction();
    void OpenExplolerAction2();

    // Where the folder commands start: the folder of the first selected row, else the
    // target folder or the folder of the list's first entry.
    QString StartFolder() const;
    // The list update after a paste: the copied file as a new row after the selection.
    void PasteOne(const QString& destination, bool existed);
    // Files dropped on the list: copied into the target folder and listed.
    void DropFilesToTarget(const QStringList& paths);
    // "貼り付け(&P)" is enabled exactly while the copy buffer holds paths.
    void UpdatePasteAction();
    // The image of "削除(&X)": the trash while deletions go to it, else a plain delete.
    void UpdateDelFileImage();

    // The current backup's list as the file commands change it (also the browser's).
    TFileListAccess ListAccess();

    // In-place rename: start (false when the row may not be edited here) and end.
    bool BackUpListEditing(QTreeWidgetItem* item);
    void BackUpListEdited(QTreeWidgetItem* item, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CanAct() const;
    QString RowFolder(int row) const;
    QString TagetDir() const;
    void InsertEntryAfterSelection(const QString& path, int row);
    bool AcceptsDrop(const QMimeData* data) const;
    // While a rename runs the edit box owns Ctrl+C, Ctrl+V, Ctrl+X and Del.
    void HoldShortcuts();
    void RestoreShortcuts();

    TVelvMainForm& w;
    TBackUpListView* mList;
    QList<QPair<QPointer<QAction>, QKeySequence>> mHeldShortcuts;
    QTreeWidgetItem* mEditedItem = nullptr;
    QString mEditedName;
};

} // namespace velv
