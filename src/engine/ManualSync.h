#pragma once
// A sync copy the user runs by hand: what the sync copy dialog decides, the job parameter
// made from it, the folder checks before it runs, and the baton marker around it. No
// widget here: the dialog fills a TSubCopyRun and the main window runs it.

#include "engine/FileOps.h"
#include "settings/DataRec.h"

#include <QString>

namespace velv {

// The run the dialog hands out.
struct TSubCopyRun
{
    int recindex = 0;
    int OpcopyNo = 1;
    QString path1; // the source of a one-way run
    QString path2; // its destination; the other folder of a two-way run
    QString BackUpext;
    QString rejpath;
    QString allrejpath;
    bool sSubFolderCopyF = false;
    bool sExttaisyoF = true;
    bool sFolderTaisyoF = false;
    bool sUpdateListF = false;
    bool OnewayCopyF = false;
    bool DelFileF = false;
    bool DontNewWriteF = false;
    bool BattoncopyF = false;
};

// The stored settings of sync copy n (1 or 2) of a record, as member pointers, so a form
// loads and saves either copy through one table.
struct TSubCopyFields
{
    QString TDataRec::*path1;
    QString TDataRec::*path2;
    QString TDataRec::*ext;
    QString TDataRec::*rejPath;
    QString TDataRec::*allRejPath;
    QString TDataRec::*name;
    bool TDataRec::*enabled; // linked to the automatic runs at all
    bool TDataRec::*subFolders;
    bool TDataRec::*extTaisyo;
    bool TDataRec::*folderTaisyo;
    bool TDataRec::*updateList;
};
const TSubCopyFields& SubCopyFields(int OpcopyNo);

// The job parameter of a run. A two-way run never carries the one-way options.
TSycCopyParam SycCopyParamOf(const TSubCopyRun& run);

// Why folder 2 cannot be paired with folder 1 (both with a trailing "/"), as the message
// the user sees; empty when it can. Folder 2 need not exist yet.
QString SyncPairProblem(const QString& folder1, const QString& folder2);

// Removes "SynchroData.dat" from both folders (a trailing "/" is added); a missing marker
// is no failure.
void DeleteSynchroMarkers(const QString& folder1, const QString& folder2);

// After a one-way run with the baton option: the marker in the folder that received the
// copy, so the next run carries on from there. Only a run that ended without a stop and
// without an error leaves one (`clean`). False when nothing was written or the write
// failed (reported through `job`).
bool WriteBatonMarker(const TSycCopyParam& p, bool clean, const JobErrorReport* job);

} // namespace velv
