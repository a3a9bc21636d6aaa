// "Velv_drives.ini", the USB drives of each backup: read when a drive is plugged in, by the
// property dialog and at the end of every run, and rewritten when a run reached a drive.
#include "FuzzSupport.h"
#include "settings/BackUpDrives.h"

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::PutInput(QStringLiteral("Velv_drives.ini"), data, size);
    const TBackUpDrives drives = ReadBackUpDrives(QStringLiteral("Drawings"));
    for (const TRotationDrive& d : drives.Drives)
        FindDrive(drives, d.Uuid);
    NoteDriveSuccess(QStringLiteral("Drawings"), QStringLiteral("1111-AAAA"),
                     QStringLiteral("USB"));
    ClaimPlugInNotice(QStringLiteral("Drawings"), QDate(2026, 12, 14));
    RenameBackUpDrives(QStringLiteral("Drawings"), QStringLiteral("Plans"));
    return 0;
}
