#pragma once
// "Velv_places.ini": for each folder a backup uses (target, mirror, revision and sync
// folders), the file system it was on at its last successful use. A folder that now lies on
// another one — its share or drive is no longer mounted, so the path names the empty
// mount folder beneath — is not connected: nothing is copied into it and nothing deleted
// against it. So is a folder that is no longer the one the user chose: a link put where
// there was none, or another folder made in its place on the same drive. A folder is known
// by its path to the letter: "/mnt/Share/" and "/mnt/share/" are two folders, each with a
// place of its own. Kept in a file of its own so the backup list keeps its format for older
// versions; an unreadable or missing file only means that nothing is known yet.

#include "platform/FolderIdentity.h"
#include "platform/MountTable.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace velv {

enum class PlaceCheck {
    Unknown, // never used successfully, or the folder cannot be looked at now
    Same,
    Moved, // on another file system than at its last successful use, or another folder
};

struct RememberedFolder
{
    QString folder;
    MountPlace place;
    // None in a file an earlier version wrote: such a folder is known by its mount alone
    // until its next successful use.
    std::optional<FolderIdentity> identity;
    bool operator==(const RememberedFolder&) const = default;
};

// Empty while no settings folder is set.
QString FolderPlacesPath();

PlaceCheck CheckFolderPlace(const QString& folder);
// What is remembered of `folder`; an empty place when nothing is.
RememberedFolder RememberedFolderOf(const QString& folder);
MountPlace RememberedPlace(const QString& folder);
// Remembers the current places of `folders` and which folders they are (empty ones are
// skipped). False when the file could not be written.
bool RememberFolderPlaces(const QStringList& folders);
// A folder as a run checked it, on the device it found it on.
struct FolderOnDevice
{
    QString folder;
    quint64 device = 0;
};
// As above, but each folder only while it is still on the device the run found it on: a
// share that drops as the run ends must not be learnt as the bare mount folder beneath.
bool RememberFolderPlaces(const QList<FolderOnDevice>& folders);
// A run made `folder` where the folder remembered there was gone: the folder made is the
// one the user chose there from now on, even should that run not end well. Its mount is
// learnt as ever, at the end of a good run.
bool RememberMadeFolder(const QString& folder);
// The user moved these folders on purpose (or typed new ones): whatever was remembered
// for them goes, and their next successful use is remembered instead.
bool ForgetFolderPlaces(const QStringList& folders);

} // namespace velv
