#include "engine/MirrorCopy.h"

#include "engine/BackUpJobThread.h"
#include "engine/CaseTwins.h"
#include "engine/FileOps.h"
#include "engine/MirrorRenames.h"
#include "engine/SelectionRules.h"
#include "platform/FileSystem.h"
#include "platform/TimeGrain.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace velv {

namespace {

// What one side of a folder pair holds, in listing order and looked up by exact name (the
// file system is case-sensitive, so two names differing in case are two files).
struct SideIndex
{
    ListStatus status = ListStatus::Failed; // names that are no valid text count as Ok
    bool complete = false;                  // listed Ok: no entry left out
    int error = 0;                          // the errno of a Missing or Failed listing
    FolderStamp stamp;                      // the folder as it was when it was listed
    QList<FolderEntry> list;

    // `hint`: where the name stands in the other side's listing, if known. A copy the mirror made
    // was written in its source's order and lists in the same order, so the entry at the
    // same place is tried first. Folders do not keep that order (the file system places a
    // new folder's inode where it likes), so a miss looks through a short list, and only a
    // long one is hashed: building the hash costs more than a few comparisons of lengths.
    const FolderEntry* find(const QString& name, qsizetype hint = -1) const
    {
        if (hint >= 0 && hint < list.size() && Same(list[hint].name, name)) return &list[hint];
        if (list.size() <= kScanned) {
            for (const FolderEntry& e : list)
                if (Same(e.name, name)) return &e;
            return nullptr;
        }
        if (at.isEmpty()) {
            at.reserve(list.size());
            for (qsizetype k = 0; k < list.size(); ++k)
                at.insert(list[k].name, k);
        }
        const auto it = at.constFind(name);
        return it == at.constEnd() ? nullptr : &list[it.value()];
    }

private:
    // Exact equality of two names, without the ordering work of a string comparison.
    static bool Same(const QString& a, const QString& b)
    {
        return a.size() == b.size() &&
               std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QChar)) == 0;
    }
    static constexpr qsizetype kScanned = 48;
    mutable QHash<QString, qsizetype> at;
};

SideIndex IndexOf(QList<FolderEntry> list, ListStatus status)
{
    SideIndex index;
    index.complete = status == ListStatus::Ok;
    // Names that are not valid UTF-8 are left out on both sides alike: none can match.
    index.status = status == ListStatus::InvalidName ? ListStatus::Ok : status;
    index.list = std::move(list);
    return index;
}

// `folder` is a path, or a destination folder opened without following links.
template <class Folder>
SideIndex IndexFolder(const Folder& folder, ListDetail detail = ListDetail::Full)
{
    QList<FolderEntry> list;
    int error = 0;
    const ListStatus status = ListFolder(folder, list, nullptr, &error, detail);
    SideIndex index = IndexOf(std::move(list), status);
    index.error = error;
    return index;
}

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

// Whether `src` is copied over `dst` (none: nothing of that name at the destination).
// Only a regular file is a copy: a link standing at the name (whatever its time) is
// replaced by the copy, its target left alone.
bool NeedsCopy(const TCopyChangedOptions& o, TimeGrain grain, const FolderEntry& src,
               const FolderEntry* dst)
{
    if (!dst || !dst->isFile) return true;
    const int c = CompareCopyTimes(*dst, src, grain);
    if (o.copyIfDiffers) return c != 0 || dst->size != src.size;
    return c < 0 || (o.copyIfNewer && c > 0 && !o.keepNewer);
}

// Keeps the disk reading the next few small files of a folder while one is copied, so a
// first copy of many small files does not wait for each file's first read in turn. Large
// files are left to the kernel's own read-ahead. `Copied` tells whether an entry is copied.
template <class Copied> class ContentAhead
{
public:
    ContentAhead(const DestFolder& S, const QList<FolderEntry>& sources, Copied copied)
        : mS(S), mSources(sources), mCopied(std::move(copied))
    {}
    // Before the copy of entry `i`.
    void Before(qsizetype i)
    {
        mNext = std::max(mNext, i + 1);
        for (; mNext < mSources.size() && mNext <= i + kFiles; ++mNext) {
            const FolderEntry& e = mSources[mNext];
            if (e.isFile && e.size <= kLargest && mCopied(e)) HintWillRead(mS, e.name);
        }
    }

private:
    static constexpr qsizetype kFiles = 8;
    static constexpr qint64 kLargest = 1 << 20;
    const DestFolder& mS;
    const QList<FolderEntry>& mSources;
    Copied mCopied;
    qsizetype mNext = 0;
};

} // namespace

struct TMirrorCopy::CopyRun
{
    int i = 0;
    const TCopyChangedOptions& o;
    QString destRoot;
    QString tagetDir;
    QString userRoot; // no link below it is followed
    TimeGrain grain = TimeGrain::Exact;
    // A two-way sync's pairs changed since then may hold two versions of one time.
    qint64 changedSinceNs = 0;
};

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

void TMirrorCopy::CopyChangedFiles(int i, const QString& S, uint8_t& err, unsigned v,
                                   const TCopyChangedOptions& options, const QString& D)
{
    CopyChanged(i, S, err, v, options, D, nullptr);
}

void TMirrorCopy::CopyChanged(int i, const QString& S, uint8_t& err, unsigned v,
                              const TCopyChangedOptions& options, const QString& D,
                              const Listed* listed)
{
    const QString userRoot = options.destRoot.isEmpty() ? D : options.destRoot;
    TimeGrainCache& grains = mJob.TimeGrains();
    const TimeGrain grain = Coarser(
        grains.Of(options.sourceRoot.isEmpty() ? S : options.sourceRoot), grains.Of(userRoot));
    const TDataRec r = GetDataRec(i);
    CopyRun run{i, options, D, r.TagetDir, userRoot, grain};
    if (options.twoWay && grain != TimeGrain::Exact) {
        const QDateTime good = ReadBackUpOutcome(r.BackUpName).LastSuccess;
        // A grain before the last good run began: its copies were made within it.
        constexpr qint64 kMarginNs = 2LL * 1000000000;
        run.changedSinceNs = good.isValid() ? good.toMSecsSinceEpoch() * 1000000 - kMarginNs : 0;
    }
    CopyFolderFiles(run, S, err, v, D, listed);
}

// Answers false when the run must stop at once (destination full or denied).
bool TMirrorCopy::CopyFolderFiles(CopyRun& run, const QString& S, uint8_t& err, unsigned v,
                                  const QString& D, const Listed* listed, const SubFolder* from,
                                  const SubFolder* in)
{
    DestFolder dest;
    if (in ? !mJob.EnsureSubFolder(in->parent, in->name, D, dest)
           : !mJob.EnsureFolderBelow(run.userRoot, D, dest)) {
        err |= 1;
        return true;
    }
    mJob.PostStatusLine(u"   更新をﾁｪｯｸ... " + S, Vis::Status, false);
    if (listed) return CopyEntries(run, *listed, err, v, D, dest);
    DestFolder source;
    if (from ? OpenSubFolder(from->parent, from->name, source, false) != 0
             : !mJob.OpenSourceFolder(run.o.sourceRoot, S, source)) {
        // Gone since its parent was listed, or swapped for a link: never read through.
        if (from) mJob.NoAccessError(S);
        return true;
    }
    QList<FolderEntry> sources;
    // Taken only where the listing may be kept.
    const FolderStamp stamp = run.o.keepListings ? StampOf(source) : FolderStamp();
    if (!mJob.ListFolderReported(source, S, sources)) return true;
    return CopyEntries(run, {S, source, stamp, sources}, err, v, D, dest);
}

bool TMirrorCopy::CopyEntries(CopyRun& run, const Listed& source, uint8_t& err, unsigned v,
                              const QString& D, const DestFolder& folder)
{
    const TCopyChangedOptions& o = run.o;
    const QString& S = source.path;
    const QList<FolderEntry>& sources = source.entries;
    // Asked before D is stamped and listed: in an empty folder the probe writes a file.
    CaseTwins twins(mJob.CaseFolding().Folds(run.userRoot));
    QList<FolderEntry> keptList;
    FolderStamp stamp;
    const bool kept = mJob.Listings().Take(D, keptList);
    if (!kept && o.keepListings) stamp = StampOf(folder);
    const SideIndex dest =
        kept ? IndexOf(std::move(keptList), ListStatus::Ok) : IndexFolder(folder);
    if (dest.status != ListStatus::Ok) {
        // Without the destination's times every file would look missing; copy nothing.
        mJob.NoAccessError(D);
        err |= 1;
        return true;
    }
    bool touched = false; // written into D: its listing is no longer the one above
    // A temporary name in the destination that no copy writes any more is a killed copy's
    // leftover, unless the source holds a file of that name: then it is the user's, copied
    // here like any other.
    const bool ownTemps = o.sourceIsDestination;
    int shared = -1; // asked only where a temporary name is found
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    for (const FolderEntry& e : dest.list) {
        if (!e.isFile || !IsCopyTempName(e.name)) continue;
        if (shared < 0) shared = MayBeShared(folder.fd()) ? 1 : 0;
        if (!IsDeadTemp(e, shared == 1, nowNs)) continue;
        const bool users = std::any_of(sources.begin(), sources.end(), [&](const FolderEntry& s) {
            return s.isFile && s.name == e.name;
        });
        if (ownTemps || !users) touched |= RemoveFileIn(folder, e.name) == 0;
    }
    const auto copied = [&](const FolderEntry& e) {
        return !(ownTemps && IsCopyTempName(e.name)) &&
               MatchesFileFilter(e.name, o.extensions, o.extMode) &&
               NeedsCopy(o, run.grain, e, dest.find(e.name, &e - sources.data()));
    };
    ContentAhead ahead(source.folder, sources, copied);
    for (qsizetype k = 0; k < sources.size(); ++k) {
        const FolderEntry& e = sources[k];
        if (ownTemps && e.isFile && IsCopyTempName(e.name)) {
            // Ours: a leftover goes when this folder is the destination of the other
            // direction; one still being written is no file to copy.
        } else if (ownTemps && e.isFile && e.name.startsWith(u".fuse_hidden")) {
            // A FUSE client's own: a file removed while open, gone once it is closed.
        } else if (e.isDir) {
            const QString sub = S + e.name + u'/';
            if (o.recurse && !e.isLink && !IsRevisionFolderName(e.name) &&
                EnterFolder(o.firstLevel, o.deeperLevel, S, v, e.name, sub == run.destRoot) &&
                !CaseTwinLeftOut(mJob, twins, S, e.name, D)) {
                const FolderEntry* d = dest.find(e.name, k);
                touched |= !d || !d->isDir; // made there, or found not to be a folder
                const SubFolder from{source.folder, e.name}, in{folder, e.name};
                if (!CopyFolderFiles(run, sub, err, v | 2, D + e.name + u'/', nullptr, &from, &in))
                    return false;
            }
        } else if (e.isFile && MatchesFileFilter(e.name, o.extensions, o.extMode) &&
                   !CaseTwinLeftOut(mJob, twins, S, e.name, D)) {
            const FolderEntry* d = dest.find(e.name, k);
            if (NeedsCopy(o, run.grain, e, d)) {
                // Only a copy waits for the disk: a folder with nothing to copy asks for nothing.
                ahead.Before(k);
                touched = true;
                if (!CopyIfStillNeeded(run, source, e, err, D, folder)) return false;
            } else if (o.twoWay && o.forward && d &&
                       TwoVersionsInOneGrain(run, source, e, folder, *d)) {
                mJob.PostStatusLine(u"Error:" + S + e.name + u" と " + D + e.name +
                                        u" は同じ時刻に両方で変更されました",
                                    Vis::Error, true);
                mJob.AddError();
            }
        }
        if (mJob.StopRequested()) return true;
    }
    // The first direction of a two-way sync leaves its listings to the second, which would
    // otherwise list the same folders again: the source's always (nothing was written into
    // it, and its stamp still vouches for it), the destination's where nothing was written.
    if (touched)
        mJob.Listings().Forget(D);
    else if (o.keepListings && dest.complete)
        mJob.Listings().Keep(D, stamp, dest.list);
    if (o.keepListings) mJob.Listings().Keep(S, source.stamp, sources);
    return true;
}

// A two-way sync decides by time, newer wins; on a file system that keeps whole or two
// seconds, two edits made within one grain of each other carry the same time, and neither
// would ever be copied. Only pairs that changed since the backup's last good run are read:
// a pair that was already the same then has been compared before.
bool TMirrorCopy::TwoVersionsInOneGrain(const CopyRun& run, const Listed& source,
                                        const FolderEntry& src, const DestFolder& dest,
                                        const FolderEntry& dst)
{
    if (run.grain == TimeGrain::Exact || !dst.isFile || dst.size != src.size ||
        dst.mtimeNs == src.mtimeNs || CompareCopyTimes(dst, src, run.grain) != 0 ||
        std::max(dst.mtimeNs, src.mtimeNs) < run.changedSinceNs)
        return false;
    // Only two files that stand still are two versions: one being replaced by another
    // computer's copy would show its new bytes under the time listed for the old ones.
    const auto unchanged = [&] {
        FolderEntry a, b;
        return StatIn(source.folder, src.name, a) == 0 && StatIn(dest, dst.name, b) == 0 &&
               a.mtimeNs == src.mtimeNs && a.size == src.size && b.mtimeNs == dst.mtimeNs &&
               b.size == dst.size;
    };
    // A copy in flight into either folder (another computer's, on a share) may be replacing
    // one of the two right now: in doubt, no conflict, and the next run decides.
    const auto copyInFlight = [](const DestFolder& folder) {
        QList<FolderEntry> list;
        ListFolder(folder, list, nullptr, nullptr, ListDetail::KindsOnly);
        return std::any_of(list.cbegin(), list.cend(),
                           [](const FolderEntry& e) { return IsCopyTempName(e.name); });
    };
    bool same = true;
    return unchanged() && CompareContentIn(source.folder, dest, src.name, same) == 0 && !same &&
           unchanged() && !copyInFlight(dest) && !copyInFlight(source.folder);
}

// The listings may be older than this moment (kept from an earlier pass, or made before a
// long walk below): whether to replace is decided again on both files as they are now, so
// a change made since is never overwritten.
bool TMirrorCopy::CopyIfStillNeeded(CopyRun& run, const Listed& source, const FolderEntry& listed,
                                    uint8_t& err, const QString& D, const DestFolder& dest)
{
    FolderEntry src = listed, now;
    if (StatIn(source.folder, listed.name, src) != 0 || !src.isFile) src = listed;
    const FolderEntry* dst = StatIn(dest, listed.name, now) == 0 ? &now : nullptr;
    return !NeedsCopy(run.o, run.grain, src, dst) || CopyOneFile(run, source, src, err, D, dest);
}

bool TMirrorCopy::CopyOneFile(CopyRun& run, const Listed& source, const FolderEntry& src,
                              uint8_t& err, const QString& D, const DestFolder& dest)
{
    const TCopyChangedOptions& o = run.o;
    const QString& S = source.path;

    const QString& n = src.name;
    mJob.PostStatusLine(u"   [" + o.label + u"ｺﾋﾟｰ] " +
                            (o.forward ? n + u" -> " + D : n + u" <- " + S),
                        Vis::File, false);
    int error = 0;
    if (mJob.CopyFileWatched(source.folder, n, dest, D + n, error)) {
        mJob.AppendStatusLine(QStringLiteral(" <OK>"), Vis::File);
        ++mJob.counters().CopiedCount;
        const bool mirror = o.label == u"ﾐﾗｰ" || o.label == u"増分";
        ++(mirror ? mJob.counters().MirrorCopiedCount : mJob.counters().SyncCopiedCount);
        const TFileEntry entry{n, src.size, src.mtime()};
        if (o.listMode == 1 && PathPrefixMatch(S, run.tagetDir, true))
            mJob.host().Additem(run.i, entry, RelativePath(S, run.tagetDir));
        else if (o.listMode == 2 && PathPrefixMatch(D, run.tagetDir, true))
            mJob.host().Additem(run.i, entry, RelativePath(D, run.tagetDir));
        mJob.CopyDoneF = true;
        return true;
    }
    if (mJob.CopyStopped(error)) {
        // The walk ends at its next look at the stop request.
        mJob.AppendStatusLine(QStringLiteral(" <中断>"), Vis::File);
        return true;
    }
    mJob.AppendStatusLine(QStringLiteral(" <NG>"), Vis::File);
    mJob.AddError();
    err |= ClassifyCopyError(error);
    if (err == 2) {
        mJob.PostStatusLine(u"Error:ｺﾋﾟｰ先の容量がいっぱいか、書込できません(001) " + S + n,
                            Vis::Error, true);
        return false;
    }
    mJob.PostStatusLine(u"Error:" + S + n + u" が" + u"\r\n" + D + u" に書込できません(002)",
                        Vis::Error, true);
    mJob.CopyDoneF = true;
    return true;
}

bool TMirrorCopy::EnterFolder(const QString& firstLevel, const QString& deeperLevel,
                              const QString& parent, unsigned v, const QString& name,
                              bool isDestination, bool* held)
{
    const auto warn = [this, held](const QString& line) {
        if (held)
            *held = true;
        else
            mJob.PostStatusLine(line, Vis::Warning, false);
    };
    if (!isDestination) return MatchesFolderFilter(firstLevel, deeperLevel, parent, v, name, warn);
    // The folder being copied into lies inside the walked tree: entering it would nest
    // the copy one level deeper on every run.
    warn(u"   ** 対象から除外 ** " + parent + name + u'/');
    return false;
}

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
        DeleteIn(plan, C, F, v);
        // Nothing to delete, move or say: a second walk would only look at the same listings
        // again.
        if (plan.doomed == 0 && !plan.acts && plan.renames.isEmpty()) return;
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

bool TMirrorCopy::DeletionAgreed(const DeleteRun& plan, const QString& C)
{
    const bool emptied = plan.sourceFiles == 0 && plan.doomed > 0;
    const bool mass =
        plan.doomed >= mJob.config().MassDeletionMinimum && plan.doomed * 2 > plan.destFiles;
    if (!emptied && !mass) return true;
    const QString count = QString::number(plan.doomed);
    const QString why = emptied ? QStringLiteral("ｺﾋﾟｰ元のﾌｫﾙﾀﾞにﾌｧｲﾙがひとつもありません。")
                                : QStringLiteral("ｺﾋﾟｰ先のﾌｧｲﾙの半分以上が削除されます。");
    const QString text = why + u'\r' + u"ｺﾋﾟｰ元: " + plan.sourceRoot + u'\r' + u"ｺﾋﾟｰ先: " + C +
                         u"\r\r" + u"ｺﾋﾟｰ先の" + count + u"個のﾌｧｲﾙ(全" +
                         QString::number(plan.destFiles) + u"個)を削除しますか？";
    if (mJob.AskDeletionConfirm(text) == Answer::Yes) return true;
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
            ++keptEntries;
            run.destFiles += run.dry;
            changed |= !run.dry;
        } else if (!doomed(F + e.name)) {
            ++keptEntries;
        } else if (run.dry) {
            ++run.destFiles;
            ++run.doomed;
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
    const TDataRec r = GetDataRec(run.i);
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
    if (run.dry) return DeleteIn(run, C.path + from + u'/', F + to + u'/', v | 2, &old);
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

void TMirrorCopy::CopyFolder(int i, const QString& P, const DestFolder& folder,
                             const QList<FolderEntry>& listed)
{
    const TDataRec r = GetDataRec(i);
    // An empty mirror path would make every destination relative to the current folder.
    if (r.MirrorPath.isEmpty()) return;
    // A share that went away during the walk leaves its empty mount folder behind: the
    // rest of the copies would fill the disk beneath.
    if (!mJob.DriveReady(r.MirrorPath)) {
        mJob.DiskErr2 = 2;
        return;
    }
    mJob.CopyDoneF = false;
    const QString label = r.MirrorDelF ? QStringLiteral("ﾐﾗｰ") : QStringLiteral("増分");
    mJob.PostStatusLine(P + u" を" + label + u"ｺﾋﾟｰしています... ", Vis::Always, true);
    TCopyChangedOptions o;
    o.listMode = r.AddcopyUpdateF ? 1 : 0;
    // The mirror is the program's own: a copy there that differs from its source in any
    // way (a file given an older time, as unpacking does) is out of date.
    o.copyIfDiffers = r.MirrorDelF;
    o.extMode = r.ExttaisyoF;
    o.label = label;
    o.extensions = r.CopyExt;
    o.destRoot = r.MirrorPath;
    o.sourceRoot = r.TagetDir;
    const Listed source{P, folder, {}, listed};
    CopyChanged(i, P, mJob.DiskErr2, 3, o, r.MirrorPath + RelativePath(P, r.TagetDir), &source);
    if (mJob.DiskErr2 == 2)
        mJob.PostStatusLine(P + u" の" + label + u"ｺﾋﾟｰを中止しました。", Vis::Error, true);
    else if (!mJob.CopyDoneF && !mJob.StopRequested())
        mJob.PostStatusLine(u"   " + P + u" に" + label + u"ｺﾋﾟｰするﾌｧｲﾙはありませんでした。",
                            Vis::Status, false);
}

void TMirrorCopy::DeleteMirrorOrphans(int i)
{
    const TDataRec r = GetDataRec(i);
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
