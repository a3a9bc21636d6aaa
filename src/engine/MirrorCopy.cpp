#include "engine/MirrorCopy.h"

#include "engine/BackUpJobThread.h"
#include "engine/CaseTwins.h"
#include "engine/FileOps.h"
#include "engine/SelectionRules.h"
#include "engine/SideIndex.h"
#include "platform/FileSystem.h"
#include "platform/TimeGrain.h"

#include <algorithm>

namespace velv {

namespace {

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
    const TDataRec& r = mJob.Record(i);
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
        if (!ownTemps && users) continue;
        if (mJob.Planning())
            mJob.PlannedHousekeeping();
        else
            touched |= RemoveFileIn(folder, e.name) == 0;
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
            } else if (mJob.Planning() && o.keepNewer && d && d->isFile &&
                       CompareCopyTimes(*d, e, run.grain) > 0) {
                mJob.Planned(
                    {PlanAction::Skip, D + e.name, QStringLiteral("ｺﾋﾟｰ先の方が新しい"), 0});
            } else if (o.twoWay && o.forward && d &&
                       TwoVersionsInOneGrain(run, source, e, folder, *d)) {
                if (mJob.Planning()) {
                    mJob.Planned({PlanAction::Conflict, D + e.name,
                                  u"同じ時刻に両方で変更されました: " + S + e.name, 0, true});
                    continue;
                }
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
    if (mJob.Planning()) {
        PlanCopy(run, source, src, D, dest);
        return true;
    }
    if (mJob.LeftOutForRoom(run.userRoot, src.mtimeNs)) {
        mJob.PostStatusLine(u"   [" + o.label + u"ｺﾋﾟｰ] " + n +
                                u" は空き容量が足りないためｺﾋﾟｰしません",
                            Vis::File, true);
        return true;
    }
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

void TMirrorCopy::PlanCopy(const CopyRun& run, const Listed& source, const FolderEntry& src,
                           const QString& D, const DestFolder& dest)
{
    FolderEntry dst;
    bool exists = StatIn(dest, src.name, dst) == 0 && dst.isFile;
    // A file the plan renames into place is compared as the file it will be.
    if (const QString from = mJob.PlannedOrigin(D + src.name); !exists && !from.isEmpty()) {
        exists = StatIn(dest, from.mid(from.lastIndexOf(u'/') + 1), dst) == 0 && dst.isFile;
        if (exists && !NeedsCopy(run.o, run.grain, src, &dst)) return;
    }
    const int newer = exists ? CompareCopyTimes(dst, src, run.grain) : 0;
    QString why = !exists     ? QStringLiteral("ｺﾋﾟｰ先にありません")
                  : newer < 0 ? QStringLiteral("更新日時が新しい")
                  : newer > 0 ? QStringLiteral("ｺﾋﾟｰ先の方が新しい")
                              : QStringLiteral("ｻｲｽﾞが違います");
    if (!run.o.forward) why += u" (" + source.path + u" から)";
    PlanItem item(exists ? PlanAction::Update : PlanAction::New, D + src.name, why, src.size,
                  newer > 0);
    item.replaces = exists ? dst.size : 0;
    item.mtimeNs = src.mtimeNs;
    mJob.Planned(std::move(item), run.userRoot);
    mJob.CopyDoneF = true;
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

// The walk's incremental copy or mirror of each folder is this one's.
void TBackUpJobThread::IncrementalCopyFolder(int i, const QString& P, const DestFolder& folder,
                                             const QList<FolderEntry>& listed)
{
    TMirrorCopy(*this).CopyFolder(i, P, folder, listed);
}

void TMirrorCopy::CopyFolder(int i, const QString& P, const DestFolder& folder,
                             const QList<FolderEntry>& listed)
{
    const TDataRec& r = mJob.Record(i);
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

} // namespace velv
