// The mirror's deletion pass, and the baton one-way sync's: what has no source any more
// goes, judged first by a planning pass that deletes nothing.

#include "engine/BackUpJobThread.h"
#include "engine/FileOps.h"
#include "engine/MirrorCopy.h"
#include "engine/MirrorRenames.h"
#include "engine/SelectionRules.h"
#include "engine/SideIndex.h"
#include "platform/FileSystem.h"
#include "platform/TimeGrain.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <vector>

namespace velv {

namespace {

// What deleting the folder `name` of `parent` would take: its files and links, at every
// depth, counted through descriptors (a link is one file, never entered).
qint64 CountTreeFiles(const DestFolder& parent, const QString& name)
{
    DestFolder folder;
    if (OpenSubFolder(parent, name, folder, false) != 0) return 0;
    QList<FolderEntry> list;
    const ListStatus status = ListFolder(folder, list, nullptr, nullptr, ListDetail::KindsOnly);
    if (status != ListStatus::Ok && status != ListStatus::InvalidName) return 0;
    qint64 files = 0;
    for (const FolderEntry& e : std::as_const(list))
        files += e.isDir && !e.isLink ? CountTreeFiles(folder, e.name) : 1;
    return files;
}

// The source folder F (inside `root`) as the planning pass kept it, or listed now; kept
// again for the passes after this one. A folder that became a link is no listing at all.
SideIndex ListSource(TBackUpJobThread& job, const QString& root, const QString& F)
{
    ListingCache& kept = job.Listings();
    DestFolder folder;
    SideIndex source;
    if (const int err = job.OpenSourceBelow(root, F, folder)) {
        source.status = err == ENOENT || err == ENOTDIR ? ListStatus::Missing : ListStatus::Failed;
        source.error = err;
        return source;
    }
    QList<FolderEntry> list;
    FolderStamp stamp;
    if (kept.Take(F, list, &stamp) && SameFolder(folder, stamp)) {
        source = IndexOf(std::move(list), ListStatus::Ok);
    } else {
        stamp = StampOf(folder);
        source = IndexFolder(folder);
    }
    if (source.complete) kept.Keep(F, stamp, source.list);
    // Where the full listing left an entry out (one that cannot be looked at), deciding
    // what to delete goes back to names and kinds, which is all it needs.
    if (source.status == ListStatus::Ok && !source.complete)
        source = IndexFolder(folder, ListDetail::KindsOnly);
    source.stamp = stamp;
    return source;
}

// The root a source folder lies in is still the folder the job checked (`checked`; all zero:
// the job did not check it, and it need only be there).
bool RootUnchanged(const QString& root, const FolderStamp& checked)
{
    const FolderStamp now = StampFolder(root);
    if (checked.device == 0) return now.device != 0;
    return now.device == checked.device && now.inode == checked.inode;
}

// Deciding what has no source needs a source that can be looked at. A denied folder is that
// folder's own error and keeps its copies; any other failure to list it (a share gone:
// ENOTCONN, EIO, ESTALE, ENODEV), or a folder missing while its root is no longer the folder
// the job checked, means nothing of the source can be trusted any more: every deletion of the
// backup stops.
bool SourceTrusted(TBackUpJobThread& job, const QString& root, const FolderStamp& checked,
                   const QString& F, const SideIndex& source)
{
    bool trusted = true;
    if (source.status == ListStatus::Failed)
        trusted = source.error == EACCES || source.error == EPERM;
    else if (source.status == ListStatus::Missing)
        trusted = RootUnchanged(root, checked);
    if (!trusted) job.StopDeletions(F);
    return trusted;
}

// Just before something goes from the copy of F: F is still the folder (device and inode)
// that was listed, below the root the job checked. A share that died since leaves its bare
// mount folder under the same path, empty.
bool SourceConfirmed(TBackUpJobThread& job, const QString& root, const FolderStamp& checked,
                     const QString& F, const SideIndex& source)
{
    bool same = RootUnchanged(root, checked);
    if (same && source.status != ListStatus::Missing) {
        DestFolder folder;
        const FolderStamp now =
            job.OpenSourceBelow(root, F, folder) == 0 ? StampOf(folder) : FolderStamp();
        same =
            now.device != 0 && now.device == source.stamp.device && now.inode == source.stamp.inode;
    }
    if (!same) job.StopDeletions(F);
    return same;
}

// The source folder was missing when it was listed, or has gone since (the walk took a
// while). Anything but "no such folder" keeps the copy.
bool SourceGone(TBackUpJobThread& job, ListStatus listed, const QString& root, const QString& F)
{
    if (listed == ListStatus::Missing) return true;
    if (listed == ListStatus::Failed) return false;
    DestFolder folder;
    const int err = job.OpenSourceBelow(root, F, folder);
    return err == ENOENT || err == ENOTDIR;
}

} // namespace

struct TMirrorCopy::DeleteRun
{
    int i = 0;
    const TDeleteOrphansOptions& o;
    QString destRoot;
    QString sourceRoot;
    // The planning pass: it deletes nothing and says nothing, it counts.
    bool dry = false;
    qint64 sourceFiles = 0; // in the source folders it looked at
    qint64 destFiles = 0;   // in the destination, within the copy's filters
    qint64 doomed = 0;      // of those, the ones the pass would delete
    // The real pass would remove or say something beyond the doomed files: a leftover, an
    // emptied folder, a folder left out or one that cannot be read.
    bool acts = false;
    // Renames the planning pass found, by source folder: old name -> new name.
    QHash<QString, QHash<QString, QString>> renames = {};
    // The source root as the job found it connected.
    FolderStamp rootStamp = {};
    // Temporary names in the destination may be another computer's copies in flight.
    bool sharedDest = true;
    qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    // What the planning pass would delete, by source path (a folder's ends in "/"): the real
    // pass deletes nothing else, so the rules that judged the plan judge every deletion.
    QSet<QString> doomedSources = {};
};

void TMirrorCopy::DeleteOrphans(int i, const QString& R, const QString& C,
                                const QString& sourceRoot, const TDeleteOrphansOptions& options,
                                unsigned v)
{
    try {
        // An empty mount folder looks like a source without files: delete nothing then.
        if (!mJob.DriveReady(sourceRoot) || !mJob.DriveReady(R)) return;
        // What the pass would delete is known before anything goes: a source emptied by
        // mistake, or one that shows only part of itself, must not cost the copy.
        if (mJob.DeletionsStopped()) return;
        const QString F = sourceRoot + RelativePath(C, R);
        DeleteRun plan{i, options, R, sourceRoot, true};
        plan.rootStamp = mJob.CheckedStamp(sourceRoot);
        plan.sharedDest = MayBeShared(R);
        const QString key = DeletionPassKey(sourceRoot, C);
        if (const PlannedDeletion* planned = mJob.FollowedDeletion(key)) {
            TakePlannedPass(plan, *planned);
        } else {
            DeleteIn(plan, C, F, v);
            if (mJob.Planning() && !mJob.StopRequested()) KeepPlannedPass(key, plan);
        }
        // Nothing to delete, move or say: a second walk would only look at the same listings
        // again.
        if (plan.doomed == 0 && !plan.acts && plan.renames.isEmpty()) return;
        if (mJob.Planning()) {
            if (plan.acts) mJob.PlannedHousekeeping();
            PlanQuestion(plan, C);
            return;
        }
        if (mJob.StopRequested() || mJob.DeletionsStopped() || !DeletionAgreed(plan, C)) return;
        DeleteRun run{i, options, R, sourceRoot};
        run.renames = std::move(plan.renames);
        run.rootStamp = plan.rootStamp;
        run.sharedDest = plan.sharedDest;
        run.doomedSources = std::move(plan.doomedSources);
        DeleteIn(run, C, F, v);
    } catch (const std::exception&) {
        mJob.ReportFault(QStringLiteral("Error:MA012"));
    }
}

void TMirrorCopy::TakePlannedPass(DeleteRun& run, const PlannedDeletion& planned)
{
    run.sourceFiles = planned.sourceFiles;
    run.destFiles = planned.destFiles;
    run.doomed = planned.doomed;
    run.acts = planned.acts;
    run.renames = planned.renames;
    run.doomedSources = planned.doomedSources;
}

void TMirrorCopy::KeepPlannedPass(const QString& key, const DeleteRun& run)
{
    PlannedDeletion pass;
    pass.sourceFiles = run.sourceFiles;
    pass.destFiles = run.destFiles;
    pass.doomed = run.doomed;
    pass.acts = run.acts;
    pass.renames = run.renames;
    pass.doomedSources = run.doomedSources;
    mJob.PlannedDeletionPass(key, std::move(pass));
}

QString TMirrorCopy::DeletionQuestion(const DeleteRun& plan, const QString& C) const
{
    const bool emptied = plan.sourceFiles == 0 && plan.doomed > 0;
    const bool mass =
        plan.doomed >= mJob.config().MassDeletionMinimum && plan.doomed * 2 > plan.destFiles;
    if (!emptied && !mass) return {};
    const QString count = QString::number(plan.doomed);
    const QString why = emptied ? QStringLiteral("ｺﾋﾟｰ元のﾌｫﾙﾀﾞにﾌｧｲﾙがひとつもありません。")
                                : QStringLiteral("ｺﾋﾟｰ先のﾌｧｲﾙの半分以上が削除されます。");
    const QString text = why + u'\r' + u"ｺﾋﾟｰ元: " + plan.sourceRoot + u'\r' + u"ｺﾋﾟｰ先: " + C +
                         u"\r\r" + u"ｺﾋﾟｰ先の" + count + u"個のﾌｧｲﾙ(全" +
                         QString::number(plan.destFiles) + u"個)を削除しますか？";
    return text;
}

void TMirrorCopy::PlanQuestion(const DeleteRun& plan, const QString& C)
{
    QString text = DeletionQuestion(plan, C);
    if (!text.isEmpty()) mJob.PlannedQuestion(text.replace(u'\r', u' '));
}

bool TMirrorCopy::DeletionAgreed(const DeleteRun& plan, const QString& C)
{
    const QString text = DeletionQuestion(plan, C);
    if (text.isEmpty()) return true;
    const QString count = QString::number(plan.doomed);
    if (mJob.AskSafeConfirm(text) == Answer::Yes) return true;
    mJob.BackUpRefused(u"Error:" + C + u"\r\n" + u"の" + count +
                       u"個のﾌｧｲﾙの削除を中止しました。ｺﾋﾟｰ元のﾌｫﾙﾀﾞを確認してください(023)");
    return false;
}

// Both sides are listed in full, so that the copy pass after this one finds them kept.
// Answers whether C itself went. The planning pass (run.dry) deletes nothing, says nothing
// and counts what the real one would delete.
bool TMirrorCopy::DeleteIn(DeleteRun& run, const QString& C, const QString& F, unsigned v,
                           const SubFolder* in)
{
    const TDeleteOrphansOptions& o = run.o;
    ListingCache& kept = mJob.Listings();
    int keptEntries = 0;
    const SideIndex source = ListSource(mJob, run.sourceRoot, F);
    if (!SourceTrusted(mJob, run.sourceRoot, run.rootStamp, F, source)) return false;
    if (run.dry)
        run.sourceFiles += std::count_if(source.list.begin(), source.list.end(),
                                         [](const FolderEntry& e) { return e.isFile; });
    // C is read and changed only through a descriptor opened from its parent without
    // following a link: a folder another user swapped for a link is never entered.
    DestFolder folder;
    const int openError = OpenDeletionFolder(run, C, in, folder);
    if (openError == ELOOP || openError == ENOTDIR) {
        if (!run.dry) mJob.NoAccessError(C);
        run.acts = true;
        return false;
    }
    QList<FolderEntry> entries;
    FolderStamp stamp;
    ListStatus listed = openError ? ListStatus::Missing : ListStatus::Ok;
    // A listing kept by the path holds for the folder opened only while it is that folder.
    if (!openError && !(kept.Take(C, entries, &stamp) && SameFolder(folder, stamp))) {
        stamp = StampOf(folder);
        listed = ListFolder(folder, entries);
    }
    const bool complete = listed == ListStatus::Ok;
    if (listed == ListStatus::InvalidName)
        listed = ListFolder(folder, entries, nullptr, nullptr, ListDetail::KindsOnly);
    if (listed == ListStatus::Missing || listed == ListStatus::Failed) {
        if (!run.dry) mJob.NoAccessError(C);
        run.acts = true;
    } else if (source.status == ListStatus::Failed) {
        // A source that cannot be looked at keeps everything: nothing is deleted for it.
        if (!run.dry) mJob.NoAccessError(F);
        run.acts = true;
        keptEntries = 1;
        entries.clear();
    }
    // Each copy's source, looked up once for the rename search and the loop below.
    std::vector<const FolderEntry*> sourceOf(size_t(entries.size()));
    for (qsizetype k = 0; k < entries.size(); ++k)
        sourceOf[size_t(k)] = source.find(entries.at(k).name, k);
    // Only a copy without a source of its name can have been renamed; most folders have none.
    const bool hasOrphan = std::find(sourceOf.begin(), sourceOf.end(), nullptr) != sourceOf.end();
    const QHash<QString, QString> renames =
        complete && source.complete && hasOrphan
            ? RenamesIn(run, {folder, C}, F, entries, source.list, v)
            : QHash<QString, QString>();
    // The new name of `e` where it was renamed in the source and still is; else empty.
    const auto renamedTo = [&](const FolderEntry& e) {
        const auto it = renames.constFind(e.name);
        if (it == renames.cend() || source.find(e.name)) return QString();
        const FolderEntry* n = source.find(*it);
        return n && n->isDir == e.isDir && !n->isLink ? *it : QString();
    };
    // Looked at just before each deletion or move in C: the source it was compared against
    // must still be the folder that was listed.
    const auto sourceHolds = [&] {
        return SourceConfirmed(mJob, run.sourceRoot, run.rootStamp, F, source);
    };
    // Whether the real pass may delete what has no source at `key`: the plan counted it, and
    // the source is still the one compared against.
    const auto doomed = [&](const QString& key) {
        if (run.dry) {
            run.doomedSources.insert(key);
            return true;
        }
        return run.doomedSources.contains(key) && sourceHolds();
    };
    bool changed = false;
    for (qsizetype k = 0; k < entries.size(); ++k) {
        if (mJob.DeletionsStopped()) return false;
        const FolderEntry& e = std::as_const(entries)[k];
        const FolderEntry* s = sourceOf[size_t(k)];
        if (e.isFile && !s && IsCopyTempName(e.name)) {
            // Ours, not the user's: a killed copy's leftover goes, a copy still being
            // written by another run stays.
            if (!IsDeadTemp(e, run.sharedDest, run.nowNs)) {
                ++keptEntries;
            } else if (!run.dry) {
                RemoveFileIn(folder, e.name);
                changed = true;
            } else {
                run.acts = true;
            }
        } else if (e.isDir && !e.isLink) {
            const QString sub = C + e.name + u'/';
            bool held = false; // the planning pass says nothing, but the real one will
            const bool enter =
                o.recurse && !IsRevisionFolderName(e.name) &&
                EnterFolder(o.firstLevel, o.deeperLevel, C, v, e.name,
                            Encloses(sub, run.sourceRoot), run.dry ? &held : nullptr);
            run.acts |= held;
            if (enter) {
                const QString to = renamedTo(e);
                const SubFolder here{folder, e.name};
                if (s && s->isDir)
                    changed |= DeleteIn(run, sub, F + e.name + u'/', v | 2, &here);
                else if (!to.isEmpty() && (run.dry || sourceHolds()))
                    changed |= FollowRenamedFolder(run, {folder, C}, F, e.name, to, v);
                else if (to.isEmpty() && doomed(F + e.name + u'/'))
                    changed |= DeleteFolder(run, here, sub);
                else
                    ++keptEntries;
            }
        } else if ((s && !s->isDir) || !MatchesFileFilter(e.name, o.extensions, o.extMode)) {
            ++keptEntries;
            run.destFiles += run.dry;
        } else if (const QString to = renamedTo(e);
                   !to.isEmpty() &&
                   (run.dry || (sourceHolds() && MoveRenamed({folder, C}, e.name, to, false)))) {
            if (run.dry) PlanRename(C + e.name, to);
            ++keptEntries;
            run.destFiles += run.dry;
            changed |= !run.dry;
        } else if (!doomed(F + e.name)) {
            ++keptEntries;
        } else if (run.dry) {
            ++run.destFiles;
            ++run.doomed;
            if (mJob.Planning())
                mJob.Planned({PlanAction::Delete, C + e.name, QStringLiteral("ｺﾋﾟｰ元にありません"),
                              e.size, true},
                             run.destRoot);
        } else {
            DeleteOneFile(folder, C, e.name);
            changed = true;
        }
        if (mJob.StopRequested() || mJob.DeletionsStopped()) return false;
    }
    if (run.dry && keptEntries == 0 && C != run.destRoot && source.status == ListStatus::Missing) {
        run.acts = true;
        run.doomedSources.insert(F);
    }
    if (!run.dry && keptEntries == 0 && C != run.destRoot &&
        SourceGone(mJob, source.status, run.sourceRoot, F) && run.doomedSources.contains(F) && in &&
        sourceHolds()) {
        RemoveFolder(*in, C);
        return true;
    }
    // A listing of C kept by another way in (nested folders) is stale once C changed.
    if (complete && !changed)
        kept.Keep(C, stamp, std::move(entries));
    else
        kept.Forget(C);
    return false;
}

// A folder of the copy whose source is gone: deleted with all it holds, or counted.
bool TMirrorCopy::DeleteFolder(DeleteRun& run, const SubFolder& sub, const QString& path)
{
    if (!run.dry) {
        mJob.DeleteFolderLogged(sub.parent, sub.name, path);
        return true;
    }
    run.acts = true; // an empty folder goes too
    const qint64 files = CountTreeFiles(sub.parent, sub.name);
    if (mJob.Planning())
        mJob.Planned({PlanAction::Delete, path,
                      u"ｺﾋﾟｰ元にありません (" + QString::number(files) + u" ﾌｧｲﾙ)", 0, true});
    run.destFiles += files;
    run.doomed += files;
    return false;
}

int TMirrorCopy::OpenDeletionFolder(const DeleteRun& run, const QString& C, const SubFolder* in,
                                    DestFolder& out)
{
    if (in) return OpenSubFolder(in->parent, in->name, out, false);
    const DestFolder* root = mJob.HeldRoot(run.destRoot);
    return root ? OpenFolderBelow(*root, RelativePath(C, run.destRoot), out, false) : ENOENT;
}

QHash<QString, QString> TMirrorCopy::RenamesIn(DeleteRun& run, const Opened& C, const QString& F,
                                               const QList<FolderEntry>& dest,
                                               const QList<FolderEntry>& source, unsigned v)
{
    if (!run.o.followRenames) return {};
    if (!run.dry) return run.renames.take(F);
    DestFolder sourceFolder;
    if (mJob.OpenSourceBelow(run.sourceRoot, F, sourceFolder) != 0) return {};
    const TDataRec& r = mJob.Record(run.i);
    MirrorRenameRules rules{run.o, v, run.sourceRoot, {run.destRoot}};
    if (r.RevisionPath != r.TagetDir) rules.ownFolders << r.RevisionPath;
    TimeGrainCache& grains = mJob.TimeGrains();
    rules.grain = Coarser(grains.Of(run.sourceRoot), grains.Of(run.destRoot));
    QHash<QString, QString> found;
    for (const RenamePair& p :
         FindMirrorRenames({C.path, C.folder, dest, F, sourceFolder, source}, rules))
        found.insert(p.from, p.to);
    if (!found.isEmpty()) run.renames.insert(F, found);
    return found;
}

bool TMirrorCopy::FollowRenamedFolder(DeleteRun& run, const Opened& C, const QString& F,
                                      const QString& from, const QString& to, unsigned v)
{
    // The planning pass counts what the real one will delete inside the folder once moved.
    const SubFolder old{C.folder, from}, moved{C.folder, to};
    if (run.dry) {
        PlanRename(C.path + from + u'/', to + u'/');
        return DeleteIn(run, C.path + from + u'/', F + to + u'/', v | 2, &old);
    }
    if (!MoveRenamed(C, from, to, true)) return DeleteFolder(run, old, C.path + from + u'/');
    DeleteIn(run, C.path + to + u'/', F + to + u'/', v | 2, &moved);
    return true;
}

// Within C only, never following a link, and never over anything that stands at the new
// name: a move that cannot be made so is no move.
bool TMirrorCopy::MoveRenamed(const Opened& C, const QString& from, const QString& to, bool folder)
{
    if (RenameNoReplaceIn(C.folder, from, to) != 0) return false;
    const QString slash = folder ? QStringLiteral("/") : QString();
    mJob.PostStatusLine(u"   " + C.path + from + slash + u" を " + to + slash +
                            u" に名前変更しました",
                        Vis::Status, true);
    ++mJob.counters().RenamedCount;
    return true;
}

void TMirrorCopy::PlanRename(const QString& path, const QString& to)
{
    if (!mJob.Planning()) return;
    mJob.Planned({PlanAction::Rename, path, u"→ " + to, 0});
    const QString folder = path.endsWith(u'/') ? path.chopped(1) : path;
    mJob.PlannedMove(path, folder.left(folder.lastIndexOf(u'/') + 1) + to);
}

void TMirrorCopy::DeleteOneFile(const DestFolder& folder, const QString& C, const QString& n)
{
    mJob.PostStatusLine(u"   [削除] " + C + n, Vis::File, false);
    if (DeleteFileIn(folder, n, C + n, mJob.RecycleF)) {
        mJob.AppendStatusLine(QStringLiteral(" <OK>"), Vis::File);
        ++mJob.counters().DeletedFileCount;
        return;
    }
    mJob.AppendStatusLine(QStringLiteral(" <NG>"), Vis::File);
    mJob.PostStatusLine(u"Error:" + C + u"\r\n" + u"は削除できませんでした(007)", Vis::Error, true);
    mJob.AddError();
}

void TMirrorCopy::RemoveFolder(const SubFolder& C, const QString& path)
{
    mJob.PostStatusLine(u"   [削除] " + path, Vis::Status, false);
    if (RemoveEmptyFolderIn(C.parent, C.name) == 0) {
        mJob.AppendStatusLine(QStringLiteral(" <OK>"), Vis::Status);
        ++mJob.counters().DeletedFolderCount;
        return;
    }
    mJob.AppendStatusLine(QStringLiteral(" <NG>"), Vis::Status);
    mJob.PostStatusLine(u"Error:" + path + u"\r\n" + u"ﾌｫﾙﾀﾞは削除できませんでした(008)",
                        Vis::Error, true);
    mJob.AddError();
}

void TMirrorCopy::DeleteMirrorOrphans(int i)
{
    const TDataRec& r = mJob.Record(i);
    TDeleteOrphansOptions o;
    o.firstLevel = r.RejectPath;
    o.deeperLevel = r.AllRejectPath;
    o.extensions = r.CopyExt;
    o.recurse = r.SubFoldercopyF;
    o.extMode = r.ExttaisyoF;
    o.followRenames = true;
    DeleteOrphans(i, r.MirrorPath, r.MirrorPath, r.TagetDir, o, r.FoldertaisyoF ? 1 : 0);
}

} // namespace velv
