#pragma once
// Which mounted file system holds a folder, as /proc/self/mountinfo tells it. A folder on a
// share or a removable drive that is no longer mounted is still there, empty, on the file
// system beneath: only the mount that holds it tells the two apart.

#include <QByteArray>
#include <QList>
#include <QString>

namespace velv {

struct MountPlace
{
    QString mountPoint; // without a trailing "/"; "/" for the root
    QString source;     // the device or share; a block device by its file system's UUID
    QString type;       // "ext4", "fuse.sshfs", …
    bool isEmpty() const { return mountPoint.isEmpty(); }
    bool operator==(const MountPlace&) const = default;
};

struct MountEntry
{
    quint64 device = 0; // as st_dev
    MountPlace place;
};

// The lines of a mountinfo text, in order; malformed lines are left out.
QList<MountEntry> ParseMountInfo(const QByteArray& text);

// This process's mount table now; empty when it cannot be read.
QList<MountEntry> ReadMountTable();

// The mount holding `realPath` (a path without links, no trailing "/"): the deepest mount
// point above it on `device`, else the deepest above it at all (a subvolume reports a
// device of its own). Empty when none does.
MountPlace FindMountPlace(const QList<MountEntry>& mounts, quint64 device, const QString& realPath);

// The place of `folder`, or of its nearest existing parent when it does not exist (yet).
// Empty when it cannot be looked at.
MountPlace MountPlaceOf(const QString& folder);
// As MountPlaceOf, while `folder` stays on `device` (as DeviceOfFolder gave it) from the
// first look to the last; empty once it does not.
MountPlace MountPlaceOnDevice(const QString& folder, quint64 device);

// st_dev of `folder` (links followed), or of its nearest existing parent; 0 when it cannot
// be looked at for another reason than "no such folder".
quint64 DeviceOfFolder(const QString& folder);
// The bytes an unprivileged user may still write on the file system of `folder` (or of its
// nearest existing parent); -1 when it cannot tell.
qint64 FreeBytesOf(const QString& folder);
// st_dev of an open file or folder; 0 when it cannot be looked at.
quint64 DeviceOfFd(int fd);

} // namespace velv
