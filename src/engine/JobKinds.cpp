/*
 * Maps a job kind to the four copy flags (revision, mirror, sync 1, sync 2). Most kinds take them
 * from the backup's linkage flags for that kind; the two single manual copies fix them outright.
 */
#include "engine/JobKinds.h"

namespace velv {

TJobKinds JobKindsFor(const TDataRec& r, TbackUpState state)
{
    using enum TbackUpState;
    switch (state) {
    case stBackUP:
        return {r.BackUpSycF_r, r.BackUpSycF_m, r.BackUpSycF_C1, r.BackUpSycF_C2};
    case stOpen:
        return {r.OpenSycF_r, r.OpenSycF_m, r.OpenSycF_C1, r.OpenSycF_C2};
    case stClose:
        return {r.CloseSycF_r, r.CloseSycF_m, r.CloseSycF_C1, r.CloseSycF_C2};
    case stTask:
        return {r.TaskSycF_r, r.TaskSycF_m, r.TaskSycF_C1, r.TaskSycF_C2};
    // The single manual copies ignore the record's flags and select their one kind outright.
    case stManualRevCopy:
        return {true, false, false, false};
    case stManualMirrCopy:
        return {false, true, false, false};
    case stAllBackUP:
        return {r.AllSycF_r, r.AllSycF_m, r.AllSycF_C1, r.AllSycF_C2};
    // The all-backups manual kinds keep only their own kind's AllSycF flag, so a backup with that
    // flag off gets nothing selected.
    case stAllManualRevCopy:
        return {r.AllSycF_r, false, false, false};
    case stAllManualMirrCopy:
        return {false, r.AllSycF_m, false, false};
    case stAllManualSyc1Copy:
        return {false, false, r.AllSycF_C1, false};
    case stAllManualSyc2Copy:
        return {false, false, false, r.AllSycF_C2};
    case stAllManualSyccopy:
        return {false, false, r.AllSycF_C1, r.AllSycF_C2};
    case stManualSycCopy:
    case stFileMante:
        break;
    }
    // stManualSycCopy, stFileMante and any value outside the enum end here with all four flags
    // false.
    return {};
}

} // namespace velv
