/*
 * Pure helpers over backup records and drive settings: the destination folders and drive UUIDs a
 * backup uses, whether a plug-in run is due, which rotation drives are overdue, and the notice
 * texts. DriveUuidsOf merges the rotation drives with the UUIDs remembered for the destination
 * folders, and DriveRunDue and OverdueDrives compare last-success times with now.
 */
#include "engine/DriveRuns.h"

#include "platform/DateTimeNumber.h"
#include "settings/FolderPlaces.h"

#include <cmath>

namespace velv {

QStringList DestinationsOf(const TDataRec& rec)
{
    // Order is revision, mirror, then the sync paths 1_1, 1_2, 2_1 and 2_2; empty paths and exact
    // duplicates are dropped afterwards.
    QStringList folders{rec.MirrorPath, rec.SubcopyPath1_1, rec.SubcopyPath1_2, rec.SubcopyPath2_1,
                        rec.SubcopyPath2_2};
    // A revision path equal to the target, ignoring case, is the source itself rather than a copy.
    if (rec.RevisionPath.compare(rec.TagetDir, Qt::CaseInsensitive) != 0)
        folders.prepend(rec.RevisionPath);
    folders.removeAll(QString());
    folders.removeDuplicates();
    return folders;
}

QString UuidOfSource(const QString& source)
{
    // 5 is the length of the "UUID=" prefix.
    return source.startsWith(u"UUID=") ? source.mid(5) : QString();
}

QStringList RememberedDriveUuids(const TDataRec& rec)
{
    QStringList uuids;
    for (const QString& folder : DestinationsOf(rec)) {
        const QString uuid = UuidOfSource(RememberedPlace(folder).source);
        // Duplicates are dropped ignoring case, and the order of the first destination that names
        // each UUID is kept.
        if (!uuid.isEmpty() && !uuids.contains(uuid, Qt::CaseInsensitive)) uuids << uuid;
    }
    return uuids;
}

QStringList DriveUuidsOf(const TDataRec& rec, const TBackUpDrives& drives)
{
    QStringList uuids;
    // Rotation drives come first and are not deduplicated among themselves; a remembered UUID is
    // added only when new, ignoring case.
    for (const TRotationDrive& d : drives.Drives)
        uuids << d.Uuid;
    for (const QString& uuid : RememberedDriveUuids(rec))
        if (!uuids.contains(uuid, Qt::CaseInsensitive)) uuids << uuid;
    return uuids;
}

bool DriveRunDue(const TBackUpDrives& drives, const QString& uuid, const TBackUpOutcome& outcome,
                 int lastBackUpDay, const QDateTime& now)
{
    const TRotationDrive* drive = FindDrive(drives, uuid);
    // A listed drive uses only its own last success; an unlisted one falls back to the backup's,
    // then to its day number when that is not negative.
    QDateTime last = drive ? drive->LastSuccess : outcome.LastSuccess;
    if (!drive && !last.isValid() && lastBackUpDay >= 0) last = FromDateTimeNumber(lastBackUpDay);
    // No known success, or one on another calendar day, makes the run due; on the same day it is
    // due only when the backup is overdue.
    if (!last.isValid() || last.date() != now.date()) return true;
    return IsOverdue(outcome, lastBackUpDay, now);
}

QString DriveName(const TBackUpDrives& drives, const QString& uuid, const QString& label)
{
    if (const TRotationDrive* d = FindDrive(drives, uuid)) {
        TRotationDrive named = *d;
        // A rotation drive without a label of its own borrows the volume's label before it is
        // named.
        if (named.Label.isEmpty()) named.Label = label;
        return named.ShownName();
    }
    return label.isEmpty() ? uuid : label;
}

int DriveOverdueDays(const TBackUpDrives& drives, const TBackUpOutcome& outcome)
{
    // A backup that its drive runs is as regular as a scheduled one.
    if (outcome.OverdueDays < 0 && drives.Run != DriveRun::Off) return kDefaultOverdueDays;
    return EffectiveOverdueDays(outcome);
}

QList<TDriveOverdue> OverdueDrives(const QString& backUp, const TBackUpDrives& drives,
                                   int overdueDays, const QDateTime& now)
{
    QList<TDriveOverdue> overdue;
    // With one drive the backup's own warning says it all.
    if (overdueDays <= 0 || drives.Drives.size() < 2) return overdue;
    for (const TRotationDrive& d : drives.Drives) {
        if (!d.LastSuccess.isValid()) continue;
        // Whole days between date-time numbers, floored: 13.9 days counts as 13, so with
        // overdueDays at 14 that drive is not yet listed.
        const int days = int(std::floor(ToDateTimeNumber(now) - ToDateTimeNumber(d.LastSuccess)));
        if (days >= overdueDays) overdue.append({backUp, d.Uuid, d.ShownName(), days});
    }
    return overdue;
}

QString DriveOverdueLine(const TDriveOverdue& d)
{
    return QStringLiteral("%1: %2日 BackUpされていません").arg(d.Drive).arg(d.Days);
}

QString DriveArrivedText(const QString& drive, const QString& backUp)
{
    return QStringLiteral("USBﾃﾞｨｽｸ「%1」が接続されました。10秒後に「%2」のﾊﾞｯｸｱｯﾌﾟを開始します。")
        .arg(drive, backUp);
}

QString DriveRemovableText(const QString& drive)
{
    return QStringLiteral("「%1」を取り外せます。").arg(drive);
}

QString DriveBusyText(const QString& drive)
{
    return QStringLiteral("「%1」は他のﾌﾟﾛｸﾞﾗﾑが使用中のため、接続したままにしました。").arg(drive);
}

QString DriveNotEjectedText(const QString& drive)
{
    return QStringLiteral("「%1」を取り外せる状態にできませんでした。").arg(drive);
}

QString DriveKeptAfterErrorsText(const QString& drive, const QString& backUp)
{
    // The arguments go in backup-then-drive order to match %1 and %2 of the text, which is the
    // reverse of the parameter order.
    return QStringLiteral("「%1」のﾊﾞｯｸｱｯﾌﾟでｴﾗｰがありました。「%2」は接続したままにしました。")
        .arg(backUp, drive);
}

QString PlugInText(const QStringList& drives, const QString& backUp)
{
    QStringList quoted;
    for (const QString& d : drives)
        quoted << u"「" + d + u"」";
    // Several drives are each wrapped in 「」 and joined with または.
    return QStringLiteral("「%1」のﾊﾞｯｸｱｯﾌﾟ先のUSBﾃﾞｨｽｸ%2を接続してください。"
                          "接続するとﾊﾞｯｸｱｯﾌﾟを開始します。")
        .arg(backUp, quoted.join(QStringLiteral("または")));
}

} // namespace velv
