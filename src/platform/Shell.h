#pragma once
// Showing a folder to the user in the desktop's file manager.

#include <QString>
#include <functional>

namespace velv {

// Takes the place of the file manager while installed (tests see the folder instead of a
// window opening). Returns the one it replaces; an empty one restores the desktop's.
using FolderShower = std::function<bool(const QString& folder)>;
FolderShower SetFolderShower(FolderShower shower);

// Opens a file manager window on `folder`: through the desktop's file manager service
// when one runs on the session bus, else through xdg-open. False when neither could be
// started.
bool ShowFolder(const QString& folder);

} // namespace velv
