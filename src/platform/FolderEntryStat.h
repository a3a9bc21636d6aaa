#pragma once
// Shared by the listing and the single looks at a file: an entry's kind, size and time from
// one stat of it (its name already set).

#include "platform/FileSystem.h"

#include <sys/stat.h>

namespace velv {

void FillEntry(FolderEntry& e, const struct stat& st);

} // namespace velv
