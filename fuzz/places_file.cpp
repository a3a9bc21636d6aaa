// "Velv_places.ini", the file system each folder of a backup was last used on: read at
// every run for each folder, and rewritten after each good one.
#include "FuzzSupport.h"
#include "settings/FolderPlaces.h"

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::PutInput(QStringLiteral("Velv_places.ini"), data, size);
    RememberedPlace(QStringLiteral("/srv/nas-cad/"));
    CheckFolderPlace(fuzz::WorkDir());
    RememberFolderPlaces({fuzz::WorkDir()});
    ForgetFolderPlaces({QStringLiteral("/srv/nas-cad/"), fuzz::WorkDir()});
    return 0;
}
