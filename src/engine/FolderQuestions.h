#pragma once
// Folder checks that ask the user. GUI thread only: they wait on message boxes, so the
// job thread never calls them (it reports through its status lines instead).

#include <QString>

namespace velv {

// Creates `folder` with its parents; a folder that cannot be made is explained in a box.
// GUI thread only.
bool CreateFolderChecked(const QString& folder);
// Asks to create a missing folder, then checks it can be written; `folderOut` gets the
// folder with its trailing "/" on success, `folderIn` as it was otherwise. GUI thread only.
bool EnsureFolderInteractive(const QString& folderIn, QString& folderOut);

} // namespace velv
