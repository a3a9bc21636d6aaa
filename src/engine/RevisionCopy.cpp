// The revision walk: for every folder of the target tree, find the files that changed
// since the last walk, copy the folder's files into a new dated revision folder when any
// did, and save the file times for the next walk.

#include "engine/BackUpData.h"
#include "engine/BackUpJobThread.h"
#include "engine/CaseTwins.h"
#include "engine/FileOps.h"
#include "engine/SelectionRules.h"
#include "engine/Thinning.h"
#include "platform/FileSystem.h"

#include <QDate>
#include <QDateTime>
#include <exception>

namespace velv {

namespace {

constexpr QChar kWideTilde = u'～';

qint64 RoundedMsecs(qint64 nsecs)
{
    return nsecs >= 0 ? (nsecs + 500000) / 1000000 : -((-nsecs + 500000) / 1000000);
}

// kIncompleteMarker is written into a revision folder as it is made and removed once every
// file is in: a folder that still holds it was cut off (a kill, a full disk, a failed file),
// and the next copy of the same day fills it instead of making another. Only a folder made by
// this program holds it, and the walks never look inside revision folders.

// The revision folder of today in `parent`: "BackUp 2024_03_05", then "_1", "_2" … while the
// name is taken, unless a taken one is incomplete: it is completed. A name that cannot be
// looked at (a name too long, a disk error) ends the search: making the folder then fails.
QString RevisionFolderName(const DestFolder& parent, const QDate& day, bool& incomplete)
{
    const QString first = u"BackUp " + day.toString(u"yyyy_MM_dd");
    QString name = first;
    FolderEntry e;
    for (int n = 1; StatIn(parent, name, e) == 0; ++n) {
        DestFolder folder;
        FolderEntry marker;
        incomplete = e.isDir && OpenSubFolder(parent, name, folder, false) == 0 &&
                     StatIn(folder, QString::fromUtf16(kIncompleteMarker), marker) == 0;
        if (incomplete) return name;
        name = first + u'_' + QString::number(n);
    }
    incomplete = false;
    return name;
}

// Temporary files in a revision folder are all ours: those that no copy writes any more go.
// Answers whether any is left, that is, a copy still writes into the folder.
bool RemoveLeftoverTemps(const DestFolder& folder, qint64 nowNs)
{
    QList<FolderEntry> entries;
    ListFolder(folder, entries);
    bool left = false;
    const bool shared = MayBeShared(folder.fd());
    for (const FolderEntry& e : std::as_const(entries)) {
        if (!e.isFile || !IsCopyTempName(e.name)) continue;
        if (IsDeadTemp(e, shared, nowNs))
            RemoveFileIn(folder, e.name);
        else
            left = true;
    }
    return left;
}

// Only today's revision folder is ever filled again. Any other one that a copy left cut
// off (on a share, maybe another computer's copy) keeps what it got, loses its leftovers,
// and then its marker, which would otherwise stay in it for good.
void TidyCutOffRevisions(const DestFolder& parent, const QString& current, qint64 nowNs)
{
    QList<FolderEntry> entries;
    const ListStatus listed = ListFolder(parent, entries, nullptr, nullptr, ListDetail::KindsOnly);
    if (listed == ListStatus::Missing || listed == ListStatus::Failed) return;
    const QString marker = QString::fromUtf16(kIncompleteMarker);
    for (const FolderEntry& e : std::as_const(entries)) {
        if (!e.isDir || e.name == current || !IsRevisionFolderName(e.name)) continue;
        DestFolder folder;
        FolderEntry found;
        if (OpenSubFolder(parent, e.name, folder, false) != 0 || StatIn(folder, marker, found) != 0)
            continue;
        if (RemoveLeftoverTemps(folder, nowNs)) continue;
        // Cut off, it may lack files the folder before it holds: the thinning keeps that one.
        CreateFileIn(folder, QString::fromUtf16(kErrorsMarker), {});
        RemoveFileIn(folder, marker);
    }
}

qint64 NowNs()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000000;
}

// Regular files only: a link is neither followed nor copied, as in the mirror; sockets,
// pipes and devices are no files to keep.
bool IsCopyable(const FolderEntry& e)
{
    return e.isFile;
}

// A name with a line break cannot be kept in the record, whose lines pair names and times.
bool FitsTheRecord(const QString& name)
{
    return !name.contains(u'\r') && !name.contains(u'\n');
}

QString ShownName(QString name)
{
    return name.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
}

// A folder the backup writes into must not be walked as part of its own source.
bool IsOwnDestination(const TDataRec& r, const QString& folder)
{
    return (!r.MirrorPath.isEmpty() && folder == r.MirrorPath) ||
           (!r.RevisionPath.isEmpty() && r.RevisionPath != r.TagetDir && folder == r.RevisionPath);
}

} // namespace

void TBackUpJobThread::ScanTargetFolder(int i, const QString& P, const QString& R, const QString& A,
                                        bool rev, bool mir, unsigned v)
{
    ScanFolder(i, P, nullptr, R, A, rev, mir, v);
}

// Every folder of the walk is opened from its parent without following a link, and its
// files are read from it: a folder of a shared target swapped for a link to someone's
// private folder is an error line, never a way into that folder.
void TBackUpJobThread::ScanFolder(int i, const QString& P, const DestFolder* parent,
                                  const QString& R, const QString& A, bool rev, bool mir,
                                  unsigned v)
{
    try {
        const TDataRec& r = Record(i);
        const QString rel = RelativePath(P, r.TagetDir);
        PostStatusLine(u"   更新をﾁｪｯｸ... " + P, Vis::Status, false);

        DestFolder folder;
        if (!parent) {
            if (!OpenSourceFolder(r.TagetDir, P, folder)) return;
        } else if (OpenSubFolder(*parent, P.section(u'/', -2, -2), folder, false) != 0) {
            // Gone since its parent was listed, or swapped for a link: never read through.
            NoAccessError(P);
            return;
        }
        QList<FolderEntry> entries;
        if (!ListFolderReported(folder, P, entries)) return;

        // Read after the listing, whose size bounds it, and kept only as the times of the
        // listed files while the sub-folders are walked.
        TBackUpData O;
        // A record that is no regular file counts as none: every file is copied again. The
        // warning is logged, so a run nobody watched leaves a trace of why it copied so much.
        if (rev && !O.Load(folder, entries))
            PostStatusLine(u"   ** 記録を読めません ** " + P + kBackUpDataName, Vis::Warning, true);
        if (rev && O.WasCut()) {
            PostStatusLine(u"Error:" + P + kBackUpDataName +
                               u" はﾌｫﾙﾀﾞのﾌｧｲﾙ数に対して大きすぎます。残りは読みませんでした。",
                           Vis::Error, true);
            AddError();
        }

        const WarningSink warn = [this](const QString& line) {
            PostStatusLine(line, Vis::Warning, false);
        };
        // Two folders that differ only in case would meet in one folder of such a mirror.
        CaseTwins mirrorFolders(mir && CaseFolding().Folds(r.MirrorPath));
        const qint64 nowNs = NowNs();
        bool changed = false;
        QStringList N; // the new record: name, time, name, time …
        N.reserve(rev ? entries.size() * 2 : 0);
        for (const FolderEntry& e : std::as_const(entries)) {
            const QString& n = e.name;
            if (e.isDir) {
                if (!r.SubFoldercopyF || IsRevisionFolderName(n)) {
                } else if (IsOwnDestination(r, P + n + u'/')) {
                    warn(u"   ** 対象から除外 ** " + P + n + u'/');
                } else if (MatchesFolderFilter(R, A, P, v, n, warn)) {
                    const bool copies =
                        mir && !CaseTwinLeftOut(*this, mirrorFolders, P, n, r.MirrorPath + rel);
                    if ((rev || copies) && (!n.startsWith(kWideTilde) || copies))
                        ScanFolder(i, P + n + u'/', &folder, R, A, rev, copies, (v + 2) % 256);
                }
            } else if (e.isFile && IsStateTempName(n)) {
                // Another run's record being written, here or on another computer: never
                // recorded or copied; once nothing writes it any more, it goes.
                if (!IsStaleTemp(e, nowNs)) {
                } else if (Planning()) {
                    PlannedHousekeeping();
                } else {
                    RemoveFileIn(folder, n);
                }
            } else if (!rev || !IsCopyable(e) || !MatchesFileFilter(n, r.CopyExt, r.ExttaisyoF)) {
            } else if (!FitsTheRecord(n)) {
                NoAccessError(P + ShownName(n));
            } else {
                const qint64 now = RoundedMsecs(e.mtimeNs);
                qint64 saved = 0;
                bool thisChanged = false;
                switch (O.Find(n, saved)) {
                case RecordTime::Missing:
                    thisChanged = true;
                    break;
                case RecordTime::Found:
                    thisChanged = now > saved;
                    break;
                case RecordTime::Malformed:
                    PostStatusLine(u"Error:" + P + u"のﾁｪｯｸ中にｴﾗｰが発生しました。", Vis::Error,
                                   true);
                    AddError();
                    break;
                }
                if (thisChanged) {
                    changed = true;
                    if (r.UpdateListF && !Planning())
                        mHost.Additem(i, {n, e.size, QDateTime::fromMSecsSinceEpoch(now)}, rel);
                }
                N << n << RecordTimeText(now);
            }
            if (StopRequested()) break;
        }
        // A stopped walk copies and records nothing more: the next run finds the same changes.
        if (StopRequested()) return;

        if (rev && DiskErr1 < 2) {
            if (changed && !rel.startsWith(kWideTilde)) {
                PostStatusLine(P + u" のﾘﾋﾞｼﾞｮﾝｺﾋﾟｰを実行しています... ", Vis::Always, true);
                // Listed again: the sub-folders were walked since, which may have taken long.
                DiskErr1 = CopyRevision(i, P, folder);
                if (DiskErr1 == 2)
                    PostStatusLine(P + u" のﾘﾋﾞｼﾞｮﾝｺﾋﾟｰを中止しました。", Vis::Warning, true);
            } else {
                PostStatusLine(u"   " + P + u" にﾘﾋﾞｼﾞｮﾝｺﾋﾟｰするﾌｧｲﾙはありませんでした。",
                               Vis::Status, false);
            }
        }
        // The record vouches for a complete copy: after a failed or stopped one it stays as
        // it was. An unchanged record is not rewritten: on a run that found nothing, writing
        // every folder's record would cost more than the whole check.
        if (!N.isEmpty() && !StopRequested() && DiskErr1 == 0 && !O.Holds(N)) {
            if (Planning())
                PlannedHousekeeping();
            else
                WriteBackUpData(folder, P, N);
        }

        // After a stop, not even the mirror copy of the folder whose revision was cut off.
        if (mir && DiskErr2 < 2 && !StopRequested()) IncrementalCopyFolder(i, P, folder, entries);
    } catch (const std::exception&) {
        ReportFault(QStringLiteral("Error:MA013 "));
    }
}

void TBackUpJobThread::WriteBackUpData(const DestFolder& folder, const QString& P,
                                       const QStringList& lines)
{
    // Written through a temporary file and a rename, so a failed write leaves the old
    // record whole. Hidden files are those with a leading dot here: the record, whose
    // name has none, keeps its name for the programs that read it.
    const JobErrorReport report{
        [this] { AddError(); },
        [this](const QString& line) { DirectStatusLine(line, Vis::Error); }};
    const QString name = QString::fromUtf16(kBackUpDataName);
    SaveListUtf8In(lines, folder, name, P + name, report);
}

bool TBackUpJobThread::ListFolderReported(const DestFolder& folder, const QString& P,
                                          QList<FolderEntry>& entries, ListDetail detail)
{
    // Only a listing without a fault is kept, so taking one reports nothing; it holds for
    // the folder opened only while that is the folder it was made of.
    FolderStamp kept;
    if (mListings.Take(P, entries, &kept) && SameFolder(folder, kept)) return true;
    QStringList badNames;
    const ListStatus status = ListFolder(folder, entries, &badNames, nullptr, detail);
    if (status == ListStatus::Missing || status == ListStatus::Failed) {
        NoAccessError(P);
        entries.clear();
        return false;
    }
    // Names that are no valid text cannot be copied or recorded: each one is an error.
    for (const QString& bad : std::as_const(badNames))
        NoAccessError(P + bad);
    return true;
}

std::uint8_t TBackUpJobThread::CopyRevision(int i, const QString& P, const DestFolder& folder)
{
    // Names and kinds are all the copy needs: the folder says them without a look at each file.
    QList<FolderEntry> entries;
    if (!ListFolderReported(folder, P, entries, ListDetail::KindsOnly)) return 0;
    const TDataRec& r = Record(i);
    QStringList files;
    for (const FolderEntry& e : std::as_const(entries))
        if (IsCopyable(e) && FitsTheRecord(e.name) &&
            MatchesFileFilter(e.name, r.CopyExt, r.ExttaisyoF))
            files << e.name;
    return CopyRevisionFiles(i, P, folder, files);
}

void TBackUpJobThread::PlanRevision(const TDataRec& r, const QString& P, const DestFolder& source,
                                    const QStringList& files)
{
    // The name the run would give it: today's, or the next free one after it.
    const QString rel = RelativePath(P, r.TagetDir);
    DestFolder parent;
    const DestFolder* root = HeldRoot(r.RevisionPath);
    bool incomplete = false;
    const QString name = root && OpenFolderBelow(*root, rel, parent, false) == 0
                             ? RevisionFolderName(parent, RunDay(), incomplete)
                             : u"BackUp " + RunDay().toString(u"yyyy_MM_dd");
    const QString D = r.RevisionPath + rel + name + u'/';
    for (const QString& n : files) {
        FolderEntry e;
        StatIn(source, n, e);
        PlanItem item(PlanAction::Revision, D + n, QStringLiteral("ﾌｫﾙﾀﾞ内に変更があります"),
                      e.size);
        item.mtimeNs = e.mtimeNs;
        Planned(std::move(item), r.RevisionPath);
    }
}

bool TBackUpJobThread::OpenRevisionFolder(int i, const QString& P, DestFolder& out, QString& D)
{
    const TDataRec& r = Record(i);
    const QString base = r.RevisionPath + RelativePath(P, r.TagetDir);
    DestFolder parent;
    bool incomplete = false;
    const DestFolder* root = HeldRoot(r.RevisionPath);
    if (!root) return false;
    const bool parentOpen = OpenFolderBelow(*root, RelativePath(P, r.TagetDir), parent, true) == 0;
    D = base + (parentOpen ? RevisionFolderName(parent, RunDay(), incomplete)
                           : u"BackUp " + RunDay().toString(u"yyyy_MM_dd"));
    const QString name = D.mid(base.size());
    // Made relative to its parent, the folder could take a path too long for anything that
    // opens it by path later (a restore, the clean-up).
    bool made = false;
    if (parentOpen) TidyCutOffRevisions(parent, name, NowNs());
    if (parentOpen && EncodedLength(D + u'/') < PathLimitBytes() &&
        OpenSubFolder(parent, name, out, true, &made) == 0) {
        if (incomplete) {
            RemoveLeftoverTemps(out, NowNs());
            return true;
        }
        if (made) {
            // Without the marker (a full disk) the copy still goes on, as it always did.
            CreateFileIn(out, QString::fromUtf16(kIncompleteMarker), {});
            PostStatusLine(u"   " + D + u" ﾌｫﾙﾀﾞを作成しました。", Vis::StatusOrFile, false);
            return true;
        }
    }
    AddError();
    PostStatusLine(u"Error:" + D + u" ﾌｫﾙﾀﾞが作成できません(006)", Vis::Error, true);
    return false;
}

std::uint8_t TBackUpJobThread::CopyRevisionFiles(int i, const QString& P, const DestFolder& source,
                                                 const QStringList& files)
{
    const TDataRec& r = Record(i);
    // On a mount folder with nothing mounted the copies would land on the disk beneath and
    // the records would say they are saved: stop the revision copies of this run instead.
    if (!DriveReady(r.RevisionPath)) return 2;
    if (Planning()) {
        PlanRevision(r, P, source, files);
        return 0;
    }
    if (r.AutodelF && r.Thinning.Enabled) KeepFreeSpaceFloor(i);
    DestFolder D;
    QString path;
    if (!OpenRevisionFolder(i, P, D, path)) return mMovedFolders.contains(r.RevisionPath) ? 2 : 1;
    // Revisions kept beside the files follow the target into any drive mounted inside it.
    if (r.RevisionPath != r.TagetDir && !OnConnectedDevice(r.RevisionPath, D)) return 2;

    std::uint8_t s = 0;
    // A twin left out is no failure of the copy: its folder is as complete as it can be
    // there, and a record held back would make a new revision folder on every run.
    CaseTwins twins(CaseFolding().Folds(r.RevisionPath));
    for (const QString& n : files) {
        if (CaseTwinLeftOut(*this, twins, P, n, path + u'/')) continue;
        PostStatusLine(u"   [ﾘﾋﾞｼﾞｮﾝｺﾋﾟｰ] " + n, Vis::File, false);
        int error = 0;
        if (CopyFileWatched(source, n, D, path + u'/' + n, error)) {
            AppendStatusLine(QStringLiteral(" <OK>"), Vis::File);
            mCounters.CopiedCount.fetch_add(1, std::memory_order_relaxed);
            mCounters.RevisionCopiedCount.fetch_add(1, std::memory_order_relaxed);
            if (LastCopyShared())
                mCounters.SharedRevisionCount.fetch_add(1, std::memory_order_relaxed);
        } else if (CopyStopped(error)) {
            AppendStatusLine(QStringLiteral(" <中断>"), Vis::File);
        } else {
            AppendStatusLine(QStringLiteral(" <NG>"), Vis::File);
            AddError();
            s = std::uint8_t(ClassifyCopyError(error));
            if (s == 2) {
                PostStatusLine(
                    QStringLiteral("Error:ｺﾋﾟｰ先の容量がいっぱいか、書込できません(004)"),
                    Vis::Error, true);
                break;
            }
            PostStatusLine(u"Error:" + P + n + u" のﾘﾋﾞｼﾞｮﾝｺﾋﾟｰができません(005)", Vis::Error,
                           true);
        }
        if (StopRequested()) break;
    }
    // What a stop, a kill or a failure cut off is completed by the next copy of the day: a
    // stop may come before the first file is in, and an empty folder beside a "_1" would only
    // mislead whoever looks for a revision.
    if (s == 0 && !StopRequested()) {
        RemoveFileIn(D, QString::fromUtf16(kIncompleteMarker));
        // Filled again whole: what an earlier copy of the day missed is in now.
        RemoveFileIn(D, QString::fromUtf16(kErrorsMarker));
    } else if (s != 0) {
        CreateFileIn(D, QString::fromUtf16(kErrorsMarker), {});
    }
    return s;
}

} // namespace velv
