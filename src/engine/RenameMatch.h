#pragma once
// Which entries of a mirror folder that are about to be deleted reappear under a new name in
// the same folder of the source. Such an entry is moved to its new name instead of being
// deleted and copied again in full. Only a clear match counts: any doubt, and the entry is
// deleted and copied as before. What the move brings along that differs from the source is
// put right afterwards by the ordinary comparison.

#include "platform/FileSystem.h"
#include "platform/TimeGrain.h"

#include <QHash>
#include <QList>
#include <QString>

namespace velv {

// One side of a possible rename: a folder with its files at every depth (by path relative
// to it), or a single file (its one entry under the empty path).
struct RenameSide
{
    QString name;
    bool isFolder = false;
    QHash<QString, FolderEntry> files;
};

struct RenamePair
{
    QString from; // the destination's name
    QString to;   // the source's new name
    friend bool operator==(const RenamePair&, const RenamePair&) = default;
};

// A single file is worth moving from this size on; a folder once its matching files reach
// this many bytes or kRenameMinFiles files.
inline constexpr qint64 kRenameMinBytes = qint64(1) << 20;
inline constexpr int kRenameMinFiles = 4;
inline constexpr qsizetype kRenameMaxPairs = 4096;

// Pairs each entry of `gone` (the destination's, without a source of its name) with the one
// entry of `added` (the source's, without a copy of its name) that matches it: same kind;
// more than half of the files of either side the same (path, size and time, compared as a
// copy is); and enough of them to be worth it. An entry that matches more than one on the
// other side is left unpaired, and so is each of those. Past kRenameMaxPairs comparisons (a
// folder reorganised wholesale) nothing is paired: every pair costs a comparison of trees.
QList<RenamePair> MatchRenames(const QList<RenameSide>& gone, const QList<RenameSide>& added,
                               TimeGrain grain);

} // namespace velv
