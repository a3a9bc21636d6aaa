#pragma once
// Finds, in one folder of a mirror, the folders and large files that are gone from the
// source only because they were renamed there: the deletion pass moves their copies to the
// new names instead of deleting them, and the copy pass then finds them in place.

#include "engine/MirrorOptions.h"
#include "engine/RenameMatch.h"
#include "platform/FileSystem.h"
#include "platform/TimeGrain.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velv {

// One folder C of the mirror and its source folder F, both listed in full.
struct MirrorFolderPair
{
    const QString& C;
    const DestFolder& destFolder; // C, opened
    const QList<FolderEntry>& dest;
    const QString& F;
    const DestFolder& sourceFolder; // F, opened
    const QList<FolderEntry>& source;
};

// What the mirror's two passes take, so that nothing is moved where they would not go.
struct MirrorRenameRules
{
    const TDeleteOrphansOptions& o;
    unsigned v; // the level of the entries of C
    QString sourceRoot;
    // The backup's own destinations: a source folder holding one is never a new name.
    QStringList ownFolders;
    TimeGrain grain = TimeGrain::Exact;
};

// The moves to make in C. A folder copy qualifies only when the deletion pass would take
// all it holds, so a move never keeps what deleting it would have removed.
QList<RenamePair> FindMirrorRenames(const MirrorFolderPair& pair, const MirrorRenameRules& rules);

} // namespace velv
