/*
 * Turns a hand-run sync copy into the job parameter, checks whether two folders may be paired, and
 * removes or writes the "SynchroData.dat" marker in them. The dialog's TSubCopyRun passes through
 * SycCopyParamOf. SubCopyFields lets one form read and write either stored copy of a record.
 */
#include "engine/ManualSync.h"

#include "engine/SelectionRules.h"
#include "engine/SyncMarker.h"
#include "platform/FileSystem.h"

#include <QFile>

namespace velv {

// Any number other than 2, including 0 or 3, gets copy 1's table. Both tables are built once, on
// first call.
const TSubCopyFields& SubCopyFields(int OpcopyNo)
{
    static const TSubCopyFields first = {
        &TDataRec::SubcopyPath1_1,     &TDataRec::SubcopyPath1_2,
        &TDataRec::SubCopyExt1,        &TDataRec::SubcopyRejPath1,
        &TDataRec::allSubcopyRejPath1, &TDataRec::SycCopy1Name,
        &TDataRec::subcopy1F,          &TDataRec::SubFoldercopyop1,
        &TDataRec::subcopy1ExttaisyoF, &TDataRec::subcopy1FoldertaisyoF,
        &TDataRec::Subcopy1UpdateListF};
    static const TSubCopyFields second = {
        &TDataRec::SubcopyPath2_1,     &TDataRec::SubcopyPath2_2,
        &TDataRec::SubCopyExt2,        &TDataRec::SubcopyRejPath2,
        &TDataRec::allSubcopyRejPath2, &TDataRec::SycCopy2Name,
        &TDataRec::subcopy2F,          &TDataRec::SubFoldercopyop2,
        &TDataRec::subcopy2ExttaisyoF, &TDataRec::subcopy2FoldertaisyoF,
        &TDataRec::Subcopy2UpdateListF};
    return OpcopyNo == 2 ? second : first;
}

TSycCopyParam SycCopyParamOf(const TSubCopyRun& run)
{
    TSycCopyParam p;
    p.cRecindex = run.recindex;
    p.cOpcopyNo = run.OpcopyNo;
    p.cPath1 = run.path1;
    p.cPath2 = run.path2;
    p.cBackUpExt = run.BackUpext;
    p.cRejpath = run.rejpath;
    p.callRejpath = run.allrejpath;
    p.cSubFolderCopyF = run.sSubFolderCopyF;
    p.cExttaisyoF = run.sExttaisyoF;
    p.cFolderTaisyoF = run.sFolderTaisyoF;
    p.cUpdateListF = run.sUpdateListF;
    p.cOnewaycopyF = run.OnewayCopyF;
    // Each one-way option is ANDed with OnewayCopyF, so a two-way run whose dialog still has
    // DelFileF set gets cDelFileF false.
    p.cDelFileF = run.OnewayCopyF && run.DelFileF;
    p.cbattonCopyF = run.OnewayCopyF && run.BattoncopyF;
    p.cDontNewWriteF = run.OnewayCopyF && run.DontNewWriteF;
    return p;
}

QString SyncPairProblem(const QString& folder1, const QString& folder2)
{
    // A missing or relative folder and a folder identical to folder 1 get this same message.
    const QString wrong = QStringLiteral("ﾌｫﾙﾀﾞが存在しないか、指定が間違っています。");
    // A folder typed without its full path would be taken from wherever the program runs.
    if (!folder2.startsWith(u'/') || !IsUsableFolderPath(folder2, false)) return wrong;
    // Compared without case, so "/a/B/" and "/A/b/" count as one folder.
    if (folder2.compare(folder1, Qt::CaseInsensitive) == 0) return wrong;
    // Each run would copy the outer folder into itself one level deeper.
    if (PathPrefixMatch(folder1, folder2, true))
        return QStringLiteral("一方のﾌｫﾙﾀﾞがもう一方のﾌｫﾙﾀﾞの中にあります。\r") + folder1 + u"\r" +
               folder2;
    if (!CheckDriveReady(folder2, false))
        return QStringLiteral("記録媒体が接続されていないか、ﾄﾞﾗｲﾌﾞの準備ができていません。\r") +
               folder2;
    // Writability is asked only of an existing folder, since folder 2 may still be created by the
    // run.
    if (FolderExists(folder2) && !CanWriteFolder(folder2, false))
        return folder2 + u"\r" + u"は設定できないか、書き込み禁止です。";
    return {};
}

void DeleteSynchroMarkers(const QString& folder1, const QString& folder2)
{
    // An empty folder is skipped, and the other one is still cleared.
    for (const QString& folder : {folder1, folder2})
        if (!folder.isEmpty()) QFile::remove(WithTrailingBackslash(folder) + kSynchroDataName);
}

bool WriteBatonMarker(const TSycCopyParam& p, bool clean, const JobErrorReport* job)
{
    // Any stop, error, two-way run or missing destination leaves no marker, and nothing is
    // reported.
    if (!clean || !p.cOnewaycopyF || !p.cbattonCopyF || p.cPath2.isEmpty()) return false;
    // The marker is one line, built from the delete and don't-overwrite options.
    return SaveListUtf8({SynchroDataContent(p.cDelFileF, p.cDontNewWriteF)},
                        WithTrailingBackslash(p.cPath2) + kSynchroDataName, job);
}

} // namespace velv
