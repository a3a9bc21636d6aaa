// The backup list as read at start: any bytes in "Velv_data.ini", then the list written
// back out as it would be saved.
#include "FuzzSupport.h"
#include "settings/BackupListFile.h"
#include "settings/SystemSettings.h"

#include <QFile>

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::PutInput(QStringLiteral("Velv_data.ini"), data, size);
    QFile::remove(BackupListBakPath());
    DataRecList.clear();
    EndWithoutSavingF = false;
    SystemSettings = TSystemSettings{};
    SystemSettings.SettingsVersion = kSettingsFormatVersion;
    if (LoadBackupList()) BackupListLines();
    DataRecList.clear();
    return 0;
}
