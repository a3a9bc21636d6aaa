// The file browser opened from the main window, and what it may do to the window's list.

#include "dialogs/FileOpenForm.h"
#include "engine/FileActions.h"
#include "engine/FileOps.h"
#include "engine/FolderChoice.h"
#include "gui/Help.h"
#include "mainwindow/FileListActions.h"
#include "mainwindow/JobControl.h"
#include "mainwindow/MainForm.h"
#include "platform/FileSystem.h"

namespace velv {

void TVelvMainForm::FolderOpenCommand(bool targetFolder)
{
    if (!ValidIndex(CurrentRecIndex)) return;
    const int index = CurrentRecIndex;
    const TDataRec rec = DataRecList.at(index);
    QString entry = SelectedPathList().value(0);
    if (entry.isEmpty() && !rec.FileList->isEmpty()) entry = rec.FileList->first().Name;
    const QString start = targetFolder ? rec.TagetDir : BrowserStartFolder(rec, entry);
    RunModal(QStringLiteral("Error:MA017"), [this, index, &start] {
        TFileOpenForm form(index, start, BrowserHost(index), this);
        return form.exec() == QDialog::Accepted;
    });
    // Restored and deleted files changed the list, and the filter went into the history.
    SaveCommitted();
}

TFileOpenHost TVelvMainForm::BrowserHost(int recindex)
{
    const QString target = DataRecList.at(recindex).TagetDir;
    TFileOpenHost host;
    host.openFiles = [this](const QStringList& paths, bool listChange, bool addListOnly) {
        return OpenFile(paths, listChange, addListOnly, FileActions()->ListAccess());
    };
    host.addToList = [this, recindex, target](const QString& path) {
        FolderEntry file;
        if (StatPath(path, file) != 0) return;
        Additem(recindex, TFileEntry{RelativePath(path, target), file.size, file.mtime()}, {});
    };
    host.showList = [this, recindex](Tsorttype2 order, bool) { updateFileList(recindex, order); };
    host.removeFromList = [this](const QString& path) {
        ChgFileList(path, {}, Tchgstate::delList);
    };
    host.listChanged = [this] { ChgFileList({}, {}, Tchgstate::Listupdate); };
    // A restore is no job, but what it wrote over belongs in the log as a copy's would.
    host.writeLog = [this](const QStringList& lines) {
        for (const QString& line : lines)
            mJobs->StatusDraw(line);
        mJobs->SaveLogList();
    };
    return host;
}

} // namespace velv
