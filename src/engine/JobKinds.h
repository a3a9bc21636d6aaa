#pragma once
// Which copy kinds a job kind selects for one backup, from the backup's linkage flags.

#include "settings/DataRec.h"

namespace velv {

struct TJobKinds
{
    bool revisioncopyF = false;
    bool MirrorCopyF = false;
    bool SycCopy1F = false;
    bool SycCopy2F = false;

    friend bool operator==(const TJobKinds&, const TJobKinds&) = default;
};

// stManualSycCopy and stFileMante do not run the per-backup sequence: nothing is selected.
TJobKinds JobKindsFor(const TDataRec& rec, TbackUpState state);

} // namespace velv
