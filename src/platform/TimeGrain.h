#pragma once
// How finely a file system keeps modification times, and the comparison of a copy's time
// with its source's that follows from it. A copy on a coarse file system reads back older
// than its source; only the allowance that file system needs may hide that, or real edits
// made shortly after a copy are never copied.

#include "platform/FileSystem.h"

#include <QHash>
#include <QString>
#include <QStringView>

namespace velv {

enum class TimeGrain {
    Exact,        // nanoseconds or 100 ns: ext4, XFS, Btrfs, tmpfs, NFS, SMB in the kernel
    WholeSeconds, // sshfs and other file systems not known to keep finer times
    TwoSeconds,   // FAT and exFAT drives
};

// The grain of a file-system type as /proc/self/mountinfo names it ("ext4", "vfat",
// "fuse.sshfs", "fuseblk"); FUSE mounts are judged by their subtype.
TimeGrain TimeGrainOfType(QStringView type);

// The coarser of two grains: a pair of folders copied both ways needs the allowance of
// either side.
TimeGrain Coarser(TimeGrain a, TimeGrain b);

// -1 when `dst` is older than `src`, 0 when the two count as the same time, +1 when `dst`
// is newer. Files of different sizes get no allowance. Otherwise, where one of the two
// times is a whole second (what a coarse file system made of it), WholeSeconds compares
// whole seconds and TwoSeconds takes times less than 2 seconds apart as the same.
int CompareCopyTimes(const FolderEntry& dst, const FolderEntry& src, TimeGrain grain);

// Folders below `folder` count as kept in `grain` (empty: none), for tests of coarse file
// systems that a test cannot mount.
void PretendTimeGrainForTests(const QString& folder, TimeGrain grain);

// The grain of the file systems that hold a job's folders: the mount table is read once per
// device, and each folder asked for is looked up once.
class TimeGrainCache
{
public:
    TimeGrain Of(const QString& folder);

private:
    QHash<QString, TimeGrain> mByFolder;
    QHash<quint64, TimeGrain> mByDevice;
};

} // namespace velv
