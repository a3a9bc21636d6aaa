// "Velv.ini" as read at start, with no backup list beside it.
#include "FuzzSupport.h"
#include "settings/BackupListFile.h"
#include "settings/SystemSettings.h"

#include <QFile>

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::PutInput(QStringLiteral("Velv.ini"), data, size);
    QFile::remove(FilterListPath());
    QFile::remove(BackupListPath());
    DataRecList.clear();
    EndWithoutSavingF = false;
    LoadSystemSettings();
    Config1Of(SystemSettings);
    DataRecList.clear();
    return 0;
}
