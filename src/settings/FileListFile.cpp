#include "settings/FileListFile.h"

namespace velv {

bool LoadFileLists()
{
    return true;
}

bool SaveFileLists()
{
    return true;
}

} // namespace velv
