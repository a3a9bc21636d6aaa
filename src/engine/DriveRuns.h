#pragma once
// What a USB drive means for the backups: whether a drive that was plugged in holds one of a
// backup's destinations, whether that backup is due, which drives have gone without a good
// run too long, and the texts of the notices about them. Pure decisions over the records;
// TDriveArrivals acts on them.

#include "settings/BackUpDrives.h"
#include "settings/BackUpOutcome.h"
#include "settings/DataRec.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace velv {

// The folders of `rec` a drive may hold as a copy: the revision path (when not the target
// itself), the mirror path and the sync folders.
QStringList DestinationsOf(const TDataRec& rec);

// The UUID a remembered mount source names ("UUID=…"); empty for any other source.
QString UuidOfSource(const QString& source);
// The UUIDs remembered for `rec`'s destinations in "Velv_places.ini".
QStringList RememberedDriveUuids(const TDataRec& rec);
// Every drive `rec` is known to use: its rotation drives and the remembered ones.
QStringList DriveUuidsOf(const TDataRec& rec, const TBackUpDrives& drives);

// Whether the run that plugging in the drive `uuid` asks for is due: no good run on that
// drive today (or, for a drive not listed, of the backup at all), or the backup is overdue.
bool DriveRunDue(const TBackUpDrives& drives, const QString& uuid, const TBackUpOutcome& outcome,
                 int lastBackUpDay, const QDateTime& now);

// The drive's name as the user knows it: the name given, else its label, else its UUID.
QString DriveName(const TBackUpDrives& drives, const QString& uuid, const QString& label);

// A rotation drive that has gone without a good run for `days` days or more.
struct TDriveOverdue
{
    QString BackUp;
    QString Uuid;
    QString Drive; // shown name
    int Days = 0;
};
// The days after which a drive of a backup that drives run is overdue: the backup's own
// choice, else the default of a scheduled backup; 0 when warnings are off.
int DriveOverdueDays(const TBackUpDrives& drives, const TBackUpOutcome& outcome);
// The drives of a backup with more than one drive that are overdue.
QList<TDriveOverdue> OverdueDrives(const QString& backUp, const TBackUpDrives& drives,
                                   int overdueDays, const QDateTime& now);
// "ﾃﾞｨｽｸB: 14日 BackUpされていません"
QString DriveOverdueLine(const TDriveOverdue& d);

// The notices' texts.
QString DriveArrivedText(const QString& drive, const QString& backUp);
QString DriveRemovableText(const QString& drive);
QString DriveBusyText(const QString& drive);
QString DriveNotEjectedText(const QString& drive);
QString DriveKeptAfterErrorsText(const QString& drive, const QString& backUp);
QString PlugInText(const QStringList& drives, const QString& backUp);

inline constexpr char16_t kCancelDriveRunAction[] = u"cancel-drive-run";
inline constexpr char16_t kCancelDriveRunText[] = u"ｷｬﾝｾﾙ";
// The wait between the notice and the run, in which "ｷｬﾝｾﾙ" stops it.
inline constexpr int kDriveRunDelayMs = 10000;

} // namespace velv
