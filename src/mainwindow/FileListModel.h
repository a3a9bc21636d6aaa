#pragma once
// The list rules moved down to the core so that the dialogs can share them; this name
// stays for the main window's files.
#include "settings/FileListModel.h"

namespace velv {

// Whether `recindex` names a record of DataRecList.
inline bool ValidRecIndex(int recindex)
{
    return recindex >= 0 && recindex < DataRecList.count();
}

} // namespace velv
