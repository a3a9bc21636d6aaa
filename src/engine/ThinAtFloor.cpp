// The free-space floor of a thinning backup: before a revision copy, a drive with less room
// than the floor loses the oldest revision folders that its floor rule lets go (one of each
// month, every file's last copy and every kept folder stay), so a full disk is not the first
// sign; when nothing more may go, the run says so before it copies.

#include "engine/BackUpJobThread.h"
#include "engine/Maintenance.h"
#include "engine/SelectionRules.h"
#include "engine/Thinning.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace velv {

namespace {

struct FloorCandidate
{
    QString relative; // the folder holding it, below the revision root ("a/b/")
    QString name;
    QDate day;
    int seq = 0;
};

// Every revision folder below `folder` (at `relative`) that the floor rule lets go; renamed
// ones are looked into, never judged.
void CollectCandidates(const DestFolder& folder, const QString& relative, const TThinRule& rule,
                       QList<FloorCandidate>& out, int depth)
{
    // A tree deeper than any a walk makes is none of ours to go through.
    if (depth > 256) return;
    QList<FolderEntry> entries;
    if (ListFolder(folder, entries, nullptr, nullptr, ListDetail::KindsOnly) != ListStatus::Ok)
        return;
    QStringList revisions;
    for (const FolderEntry& e : std::as_const(entries)) {
        if (!e.isDir || e.isLink) continue;
        if (IsRevisionFolderName(e.name) && !IsKeptRevisionFolderName(e.name)) {
            revisions << e.name;
            continue;
        }
        DestFolder sub;
        if (OpenSubFolder(folder, e.name, sub, false) == 0)
            CollectCandidates(sub, relative + e.name + u'/', rule, out, depth + 1);
    }
    const QList<TRevisionInfo> infos = ReadRevisions(folder, revisions);
    const QList<TThinVerdict> verdicts = ThinRevisions(infos, rule);
    for (qsizetype k = 0; k < infos.size(); ++k)
        if (!verdicts[k].keep) out.append({relative, infos[k].name, infos[k].day, infos[k].seq});
}

} // namespace

void TBackUpJobThread::KeepFreeSpaceFloor(int i)
{
    if (mFloorExhausted || StopRequested()) return;
    const TDataRec& r = Record(i);
    const DestFolder* root = HeldRoot(r.RevisionPath);
    qint64 free = 0, total = 0;
    if (!root || !RoomOf(*root, free, total)) return;
    const qint64 floor = r.Thinning.FloorBytes(total);
    if (free >= floor) return;

    PostStatusLine(r.RevisionPath + u" の空き容量 (" + SizeText(free) + u") が下限 (" +
                       SizeText(floor) + u") を下回っています。古いﾘﾋﾞｼﾞｮﾝﾌｫﾙﾀﾞを間引きます...",
                   Vis::Warning, true);
    QList<FloorCandidate> candidates;
    CollectCandidates(*root, {}, FloorRule(r.Thinning), candidates, 0);
    // The oldest first, whichever folder of the tree they belong to.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const FloorCandidate& a, const FloorCandidate& b) {
                         return a.day != b.day ? a.day < b.day : a.seq < b.seq;
                     });
    for (const FloorCandidate& c : std::as_const(candidates)) {
        if (free >= floor || StopRequested()) break;
        DestFolder parent;
        if (OpenFolderBelow(*root, c.relative, parent, false) != 0) continue;
        const QString path = r.RevisionPath + c.relative + c.name + u'/';
        // To the trash the folder would stay on the same drive and free nothing.
        if (DeleteFolderLogged(parent, c.name, path, QStringLiteral("[間引き]"), false))
            mJobLogList.append(u"   [間引き] " + path);
        RoomOf(*root, free, total);
    }
    if (free < floor && !StopRequested()) {
        mFloorExhausted = true;
        PostStatusLine(u"** 空き容量の下限 ** " + r.RevisionPath +
                           u" にはこれ以上間引けるﾘﾋﾞｼﾞｮﾝﾌｫﾙﾀﾞがありません。空き容量 " +
                           SizeText(free) + u" のままｺﾋﾟｰします。",
                       Vis::Warning, true);
    }
}

} // namespace velv
