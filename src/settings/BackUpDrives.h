#pragma once
// "Velv_drives.ini": what each backup knows of the USB drives its destinations live on —
// whether plugging one in runs the backup, whether the drive is made safe to pull after
// that run, and the drives it has been on (several, taken home in turn), each with its own
// last good run. Kept in a file of its own beside the backup list, whose fixed blocks older
// versions read; a missing or unreadable file only means that nothing is known.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace velv {

// "ﾄﾞﾗｲﾌﾞを接続したら実行": never, when the backup is due (no good run today, or
// overdue), or every time the drive comes.
enum class DriveRun { Off = 0, WhenDue = 1, Always = 2 };

struct TRotationDrive
{
    QString Uuid;
    QString Label; // the file system's label when last seen
    QString Name;  // the user's name for it ("ﾃﾞｨｽｸA"); empty: none given
    QDateTime LastSuccess;
    // The name the user gave, else the label, else the UUID.
    QString ShownName() const;
    bool operator==(const TRotationDrive&) const = default;
};

struct TBackUpDrives
{
    bool Known = false; // the file holds a section for the backup
    DriveRun Run = DriveRun::Off;
    bool EjectAfterRun = false; // "完了したら取り外せるようにする"
    QList<TRotationDrive> Drives;
    // The day the user was last told to plug a drive in for a run that wanted it.
    QDate PlugInAsked;
    bool operator==(const TBackUpDrives&) const = default;
};

// Empty while no settings folder is set.
QString BackUpDrivesPath();

TBackUpDrives ReadBackUpDrives(const QString& backUp);
bool WriteBackUpDrives(const QString& backUp, const TBackUpDrives& drives);
// A backup renamed keeps its drives.
bool RenameBackUpDrives(const QString& from, const QString& to);

// A good run of `backUp` reached the drive `uuid` (labelled `label`): the drive is one of
// the backup's from now on, with `when` as its last good run.
bool NoteDriveSuccess(const QString& backUp, const QString& uuid, const QString& label,
                      const QDateTime& when = QDateTime::currentDateTime());
// Adds the drive to the backup's drives without a run (the user chose it as a rotation drive).
bool AddRotationDrive(const QString& backUp, const QString& uuid, const QString& label);
// Counts the "plug in" notice as sent for `day`; false when one already went out that day.
bool ClaimPlugInNotice(const QString& backUp, const QDate& day);

// Whether the file system `source` (a mount source, "UUID=…") is a rotation drive of a backup
// that uses `folder`: another drive than at the folder's last good run, yet one of its own.
bool OnRotationDrive(const QString& folder, const QString& source);

// The drive of `drives` with that UUID; null when none.
const TRotationDrive* FindDrive(const TBackUpDrives& drives, const QString& uuid);

} // namespace velv
