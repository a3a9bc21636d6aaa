#pragma once
// "Velv_places.ini": for each folder a backup uses (target, mirror, revision and sync
// folders), the file system it was on at its last successful use. A folder that now lies on
// another one — its share or drive is no longer mounted, so the path names the empty
// mount folder beneath — is not connected: nothing is copied into it and nothing deleted
// against it. Kept in a file of its own so the backup list keeps its format for older
// versions; an unreadable or missing file only means that nothing is known yet.

#include "platform/MountTable.h"
#include "settings/DataRec.h"

#include <QString>
#include <QStringList>

namespace velv {

enum class PlaceCheck {
    Unknown, // never used successfully, or the folder cannot be looked at now
    Same,
    Moved, // on another file system than at its last successful use
};

// Empty while no settings folder is set.
QString FolderPlacesPath();

PlaceCheck CheckFolderPlace(const QString& folder);
// The place remembered for `folder`; empty when none is.
MountPlace RememberedPlace(const QString& folder);
// Remembers the current places of `folders` (empty ones are skipped). False when the file
// could not be written.
bool RememberFolderPlaces(const QStringList& folders);
// The user moved these folders on purpose (or typed new ones): whatever was remembered
// for them goes, and their next successful use is remembered instead.
bool ForgetFolderPlaces(const QStringList& folders);

// The folders `rec` names: target, revision, mirror and the four sync folders (empty ones
// left out).
QStringList FoldersOf(const TDataRec& rec);

} // namespace velv
