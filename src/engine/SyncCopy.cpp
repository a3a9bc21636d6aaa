/*
 * Reads one sync copy's settings from a backup record, checks both folders, and picks either a
 * two-way sync or a one-way overwrite, depending on which folder holds a readable marker.
 * PrepareSyncCopy fills the job's shared FSycCopyParam and hands it to RunSyncCopy. RunSyncCopy
 * branches to RunOneWay or RunTwoWay, and both drive a TMirrorCopy over the job. CopyDoneF on the
 * job is reset before copying and read afterwards to decide whether to report that nothing needed
 * copying.
 */
#include "engine/SyncCopy.h"

#include "engine/BackUpJobThread.h"
#include "engine/ManualSync.h"
#include "engine/MirrorCopy.h"
#include "engine/SyncMarker.h"

namespace velv {

namespace {

// One sync copy's stored settings, copied out of the record so the rest of the code does not go
// through member pointers.
struct SyncSettings
{
    QString p1, p2, ext, list, deepList;
    bool enabled, subFolders, extMode, folderMode, updateList;
};

SyncSettings SettingsOf(const TDataRec& r, int n)
{
    // SubCopyFields(n) supplies member pointers, so the same code reads sync copy 1 or sync copy 2
    // of the record.
    const TSubCopyFields& f = SubCopyFields(n);
    return {r.*f.path1,   r.*f.path2,      r.*f.ext,       r.*f.rejPath,      r.*f.allRejPath,
            r.*f.enabled, r.*f.subFolders, r.*f.extTaisyo, r.*f.folderTaisyo, r.*f.updateList};
}

TCopyChangedOptions CopyOptions(const TSycCopyParam& p)
{
    TCopyChangedOptions o;
    o.extMode = p.cExttaisyoF;
    o.recurse = p.cSubFolderCopyF;
    o.sourceIsDestination = true;
    o.firstLevel = p.cRejpath;
    o.deeperLevel = p.callRejpath;
    o.extensions = p.cBackUpExt;
    return o;
}

} // namespace

TSynchroMarker TSyncCopy::ReadMarker(const QString& folder)
{
    // While planning no list is passed, so markers read during a plan are not queued for deletion
    // at the job's end.
    const TSynchroMarker m =
        ReadSynchroData(folder, mJob.Planning() ? nullptr : &mJob.JobEndDeleteList());
    // The box is shown once the window gets to it; the job log keeps the fault as well.
    if (m.unreadable)
        mJob.PostStatusLine(u"Error:SubCopy2 " + folder + kSynchroDataName, Vis::Error, true);
    return m;
}

void TSyncCopy::PrepareSyncCopy(TbackUpState state, int i, int n)
{
    if (mJob.StopRequested()) return;
    const SyncSettings s = SettingsOf(mJob.Record(i), n);
    if (s.p1.isEmpty() || s.p2.isEmpty() || !s.enabled) return;
    // Checked before CheckSyncPaths, which would create the second folder on the disk
    // beneath an empty mount folder.
    if (!DrivesReady(s.p1, s.p2) || !mJob.CheckSyncPaths(s.p1, s.p2)) return;

    // At program close the markers are left alone, so that run is always two-way.
    TSynchroMarker m1, m2;
    if (state != TbackUpState::stClose) {
        m1 = ReadMarker(s.p1);
        m2 = ReadMarker(s.p2);
    }
    TSycCopyParam& p = mJob.FSycCopyParam;
    p.cRecindex = i;
    p.cOpcopyNo = n;
    p.cBackUpExt = s.ext;
    p.cRejpath = s.list;
    p.callRejpath = s.deepList;
    p.cSubFolderCopyF = s.subFolders;
    p.cExttaisyoF = s.extMode;
    p.cFolderTaisyoF = s.folderMode;
    p.cUpdateListF = s.updateList;
    // If both folders hold a marker, the first one wins; if neither does, the default marker is
    // absent and the run is two-way.
    const TSynchroMarker& parent = m1.present ? m1 : m2;
    // Paths are swapped only when just the second folder holds a marker. For example, a marker
    // only in p2 makes cPath1 = p2 and cPath2 = p1, so p2 becomes the source.
    p.cPath1 = m1.present || !m2.present ? s.p1 : s.p2;
    p.cPath2 = m1.present || !m2.present ? s.p2 : s.p1;
    p.cOnewaycopyF = parent.present;
    p.cDelFileF = parent.deleteF;
    p.cDontNewWriteF = parent.keepNewerF;
    RunSyncCopy(p);
}

bool TSyncCopy::DrivesReady(const QString& p1, const QString& p2)
{
    const bool ready1 = mJob.DriveReady(p1);
    // ready1 is computed before the second call, so both drives are always asked, even when the
    // first is not ready.
    return mJob.DriveReady(p2) && ready1;
}

bool TSyncCopy::RunSyncCopy(const TSycCopyParam& p)
{
    // A stop request or a missing drive still answers true.
    if (mJob.StopRequested() || !DrivesReady(p.cPath1, p.cPath2)) return true;
    const QString name = mJob.Record(p.cRecindex).BackUpName;
    const unsigned v = p.cFolderTaisyoF ? 1 : 0;
    if (p.cOnewaycopyF)
        RunOneWay(p, name, v);
    else
        RunTwoWay(p, name, v);
    return true;
}

void TSyncCopy::RunOneWay(const TSycCopyParam& p, const QString& name, unsigned v)
{
    if (mJob.Planning())
        mJob.PlannedDirection(u"上書(" + QString::number(p.cOpcopyNo) + u"): " + p.cPath1 + u" → " +
                              p.cPath2);
    // No question is asked while planning. An answer of All sets YesToAllF, so later one-way runs
    // of the same job go ahead without asking.
    if (!mJob.YesToAllF && !mJob.Planning()) {
        // The host's question sounds the question beep on its own thread.
        const Answer answer =
            mJob.AskOverwriteConfirm(OverwriteConfirmText(p.cPath1, p.cPath2, p.cDelFileF));
        if (answer == Answer::All)
            mJob.YesToAllF = true;
        else if (answer != Answer::Yes)
            return;
    }
    const QString T = name + u" の上書ｺﾋﾟｰ(" + QString::number(p.cOpcopyNo) + u')';
    mJob.PostStatusLine(T + u"をしています...", Vis::Always, false);
    const ListingCache::Scope keep(mJob.Listings());
    TMirrorCopy copy(mJob);
    // Orphans are deleted before copying: cPath2 is both the root and the folder walked, and it is
    // compared against cPath1.
    if (p.cDelFileF) {
        mJob.PostStatusLine(p.cPath2 + u" の親ﾌｫﾙﾀﾞに存在しないﾌｧｲﾙの削除を実行しています...",
                            Vis::Status, false);
        copy.DeleteOrphans(
            p.cRecindex, p.cPath2, p.cPath2, p.cPath1,
            {p.cRejpath, p.callRejpath, p.cBackUpExt, p.cSubFolderCopyF, p.cExttaisyoF}, v);
    }
    if (mJob.StopRequested()) return;
    // Cleared so that the nothing-to-copy line reflects only this run's copy pass.
    mJob.CopyDoneF = false;
    uint8_t e = 0;
    TCopyChangedOptions o = CopyOptions(p);
    o.keepNewer = p.cDontNewWriteF;
    o.copyIfNewer = true;
    o.label = QStringLiteral("上書");
    copy.CopyChangedFiles(p.cRecindex, p.cPath1, e, v, o, p.cPath2);
    if (e == 2) mJob.PostStatusLine(T + u" の同期ｺﾋﾟｰを中止しました。", Vis::Error, true);
    // Posted only if nothing was copied and no stop was requested; PostStatusLineIf is further
    // conditioned on e being 0.
    if (!mJob.CopyDoneF && !mJob.StopRequested())
        mJob.PostStatusLineIf(e == 0, T + u"にｺﾋﾟｰするﾌｧｲﾙはありませんでした。", Vis::Status,
                              false);
}

void TSyncCopy::RunTwoWay(const TSycCopyParam& p, const QString& name, unsigned v)
{
    mJob.CopyDoneF = false;
    const QString T = name + u" の同期ｺﾋﾟｰ(" + QString::number(p.cOpcopyNo) + u')';
    if (mJob.Planning())
        mJob.PlannedDirection(u"同期(" + QString::number(p.cOpcopyNo) + u"): " + p.cPath1 + u" ⇔ " +
                              p.cPath2);
    mJob.PostStatusLine(T + u"をしています...", Vis::Always, true);
    TCopyChangedOptions o = CopyOptions(p);
    o.listMode = p.cUpdateListF ? 2 : 0;
    o.label = QStringLiteral("同期");
    o.twoWay = true;
    // The first pass keeps its listings so the reverse pass can reuse them; the second pass sets
    // this back to false.
    o.keepListings = true;
    const ListingCache::Scope keep(mJob.Listings());
    TMirrorCopy copy(mJob);
    uint8_t e1 = 0, e2 = 0;
    if (!mJob.StopRequested()) copy.CopyChangedFiles(p.cRecindex, p.cPath1, e1, v, o, p.cPath2);
    // The second pass runs from cPath2 to cPath1 with forward off; the other options are reused
    // from the first pass.
    o.forward = false;
    o.keepListings = false;
    if (!mJob.StopRequested()) copy.CopyChangedFiles(p.cRecindex, p.cPath2, e2, v, o, p.cPath1);
    if (e1 == 2 || e2 == 2)
        mJob.PostStatusLine(T + u" の同期ｺﾋﾟｰを中止しました。", Vis::Error, true);
    if (!mJob.CopyDoneF && !mJob.StopRequested())
        mJob.PostStatusLineIf(e1 + e2 == 0, T + u"にｺﾋﾟｰするﾌｧｲﾙはありませんでした。", Vis::Status,
                              false);
}

} // namespace velv
