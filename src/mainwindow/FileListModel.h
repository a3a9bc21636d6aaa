#pragma once
// The list rules moved down to the core so that the dialogs can share them; this name
// stays for the main window's files.
#include "settings/FileListModel.h"
