#pragma once
// What one incremental copy, mirror or sync copy run is asked to do, apart from the copy
// itself: the rename finder reads the same rules as the deletion pass it serves.

#include <QString>

namespace velv {

// The arguments of one CopyChangedFiles run that stay the same for every folder it enters.
struct TCopyChangedOptions
{
    int listMode = 0;         // 0 none, 1 add when the source lies in TagetDir, 2 the destination
    bool keepNewer = false;   // never replace a destination newer than its source
    bool forward = true;      // per-file line "n -> D" or "n <- S"
    bool copyIfNewer = false; // also copy over a newer destination
    // Copy whenever size or time differ, in either direction (the mirror, whose copies no
    // one else writes).
    bool copyIfDiffers = false;
    // One direction of a two-way sync: two versions the times cannot tell apart are a
    // conflict, said once (in the forward direction) and copied neither way.
    bool twoWay = false;
    bool extMode = true; // the extension list names what is taken
    bool recurse = false;
    // The source is a destination too (a sync folder): a temporary file there is ours,
    // never copied.
    bool sourceIsDestination = false;
    // Keeps the listings of each folder pair it leaves unchanged (ListingCache), for a pass
    // in the other direction over the same two folders.
    bool keepListings = false;
    QString destRoot;    // the folder the user chose that D lies in; empty: D itself
    QString sourceRoot;  // the same for S
    QString label;       // "ﾐﾗｰ", "増分", "上書", "同期"
    QString firstLevel;  // first-level folder list
    QString deeperLevel; // deeper-level excluded names
    QString extensions;
};

struct TDeleteOrphansOptions
{
    QString firstLevel;
    QString deeperLevel;
    QString extensions;
    bool recurse = false;
    bool extMode = true;
    // A folder or large file gone from the source only because it was renamed there is
    // moved to its new name instead (the mirror's own copy, no one else's).
    bool followRenames = false;
};

} // namespace velv
