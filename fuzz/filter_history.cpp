// "FilterList.ini", the filter history, as read at start.
#include "FuzzSupport.h"
#include "platform/StandardFolders.h"
#include "settings/BackupListFile.h"
#include "settings/SystemSettings.h"

#include <QFile>

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::PutInput(QStringLiteral("FilterList.ini"), data, size);
    // Removing these files keeps anything an earlier input left behind from being read along with
    // this input's FilterList.ini.
    QFile::remove(SettingsIniPath);
    QFile::remove(BackupListPath());
    DataRecList.clear();
    EndWithoutSavingF = false;
    LoadSystemSettings();
    // Each history row that was loaded is split as a filter row.
    for (const QString& row : SystemSettings.FilterHistory)
        SplitFilterRow(row);
    return 0;
}
