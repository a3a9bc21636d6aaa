#pragma once
// The file browser of one backup: a folder tree and the chosen folder's files, from
// which the user opens, copies, pastes, renames and deletes files and restores saved
// copies from the backup's revision folders and its mirror.

#include "engine/Restore.h"
#include "settings/FileListModel.h"

#include <QDialog>
#include <QKeySequence>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTimer;
class QTreeWidgetItem;

namespace Ui {
class TFileOpenForm;
}

namespace velv {

class TFolderPane;

// What the browser asks of the window that owns the backup's file list. Any of them may
// be left empty.
struct TFileOpenHost
{
    // Opens the files; true when the backup's list gained an entry. `addListOnly` only
    // puts them on the list.
    std::function<bool(const QStringList& paths, bool listChange, bool addListOnly)> openFiles;
    // A restored file for the top of the backup's list.
    std::function<void(const QString& path)> addToList;
    // The list shown again in the browser's order, after restored files were added.
    std::function<void(Tsorttype2 order, bool flip)> showList;
    // A deleted file leaves the list.
    std::function<void(const QString& path)> removeFromList;
    // Names changed or files went: the list is read again when the browser closes.
    std::function<void()> listChanged;
    // The lines of a restore, for the job log.
    std::function<void(const QStringList& lines)> writeLog;
};

class TFileOpenForm : public QDialog
{
    Q_OBJECT
public:
    // Browses backup `recIndex` of DataRecList, starting at `startFolder`.
    TFileOpenForm(int recIndex, const QString& startFolder, TFileOpenHost host,
                  QWidget* parent = nullptr);
    ~TFileOpenForm() override;

    bool AddListF = true; // follows AddListChk
    bool editF = false;   // a name is being edited in place

    // The folder listed, with its trailing "/".
    QString currentFolder() const;
    bool restoreAllowed() const;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    QAction* addAction(QMenu* menu, const char* name, const QString& text,
                       void (TFileOpenForm::*slot)(), const QKeySequence& key = {});
    void connectControls();
    void loadSettings();
    void saveSettings();
    void listLoaded();
    void updateCommands();
    void updatePreview();
    void reload(int selectIndex = 0);

    void openSelected(bool addListOnly);
    void OpenItemClick() { openSelected(false); }
    void AddListItemClick() { openSelected(true); }
    void ExplorerClick();
    void CopyClick();
    void PasteClick();
    void RestoreSelectedClick() { restore(false); }
    void RestoreAllClick() { restore(true); }
    void restore(bool all);
    void RestoreElsewhereClick();
    void runRestore(const QList<RestoreItem>& plan, bool addToList);
    void writeLog(const RestoreOutcome& outcome);
    void NamedCopyClick();
    void RenameClick();
    void renameEdited(QTreeWidgetItem* item);
    void endEdit();
    void DeleteClick();
    void VersionsClick();
    void KeepRevisionClick();
    // The current folder when it is a revision folder of the backup the mark can be set on.
    QString markableRevision() const;
    bool IsRevisionKept(const QString& folder) const;
    void UpdateClick();
    void dropFiles(const QStringList& paths);
    // A file copied into the folder takes its row after the first selected one.
    void showCopied(const QString& destination);
    int firstSelectedRow() const;

    std::unique_ptr<Ui::TFileOpenForm> ui;
    int mRecIndex;
    TFileOpenHost mHost;
    TFolderPane* mPane;
    QString mStartFolder;
    QMenu* PopupMenu1;
    QMenu* PopupMenu2;
    QTimer* FilterTimer;
    QTimer* PreviewTimer;
    QString findchar;
    bool mListChanged = false;
    QString mEditedName;
    QList<QAction*> mEditKeys; // the actions whose keys an edit box needs
    QList<QKeySequence> mHeldKeys;
};

} // namespace velv
