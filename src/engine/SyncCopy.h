#pragma once
// Sync copy: two folders kept equal in both directions (newer file wins, nothing is
// deleted), or a one-way overwrite copy from the folder that holds the baton marker.

#include "engine/SyncMarker.h"
#include "settings/DataRec.h"

namespace velv {

class TBackUpJobThread;

class TSyncCopy
{
public:
    explicit TSyncCopy(TBackUpJobThread& job) : mJob(job) {}

    // Sync copy n (1 or 2) of backup i in a job of kind `state`: checks both folders,
    // reads the markers (not at program close) and runs.
    void PrepareSyncCopy(TbackUpState state, int i, int n);

    // Always answers true.
    bool RunSyncCopy(const TSycCopyParam& p);

private:
    TSynchroMarker ReadMarker(const QString& folder);
    bool DrivesReady(const QString& p1, const QString& p2);
    void RunOneWay(const TSycCopyParam& p, const QString& name, unsigned v);
    void RunTwoWay(const TSycCopyParam& p, const QString& name, unsigned v);

    TBackUpJobThread& mJob;
};

} // namespace velv
