// The names the walks judge by their form alone: revision folders (which the clean-up
// deletes once old), temporary files (which a walk removes) and the records written through
// a temporary name. Any name a user gives a file or folder is such input.
#include "FuzzSupport.h"
#include "engine/FileOps.h"
#include "engine/Maintenance.h"
#include "engine/SelectionRules.h"
#include "platform/FileSystem.h"

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WorkDir();
    const QString name = QString::fromUtf8(fuzz::Bytes(data, size));
    IsRevisionFolderName(name);
    ContainsRevisionFolderName(name);
    RevisionFolderMsecs(name, 0);
    RevisionFolderExpired(RevisionFolderMsecs(name, 0), name, 0,
                          QStringLiteral("BackUp 2024_01_01"), 14);
    IsCopyTempName(name);
    IsLeftoverTempName(name);
    IsStateTempName(name);
    WrittenNameOfTemp(name);
    IsTempFileName(name, true, true);
    int days = 0;
    ParseKeepingDays(name, days);
    return 0;
}
