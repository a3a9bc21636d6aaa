#pragma once
// What a run would do, found by the same decisions as the run itself but with nothing
// written: per backup, the actions with their sizes and reasons, counted by kind, and the
// bytes each destination would take. The preview shows it; a run started from a preview
// checks the destinations' room with it before it copies anything.

#include "engine/JobHost.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <utility>

namespace velv {

enum class PlanAction { New, Update, Delete, Rename, Revision, Skip, Conflict };
constexpr int kPlanActionCount = 7;

struct PlanItem
{
    PlanItem(PlanAction action, QString path, QString reason = {}, qint64 bytes = 0,
             bool marked = false)
        : action(action), path(std::move(path)), reason(std::move(reason)), bytes(bytes),
          marked(marked)
    {}

    PlanAction action = PlanAction::New;
    QString path;   // the file or folder acted on (for a copy, its destination)
    QString reason; // why, or for a rename the new name
    qint64 bytes = 0;
    // For a copy over a file: the size of the file it replaces, room it gives back.
    qint64 replaces = 0;
    // For a copy: its source's last write, nanoseconds since 1970.
    qint64 mtimeNs = 0;
    // Worth the user's second look: a deletion, or a copy over a newer file.
    bool marked = false;
};

// What a deletion pass of the mirror (or of a one-way sync) found when it was planned: the
// run's pass takes it instead of a look of its own, and deletes nothing it does not name.
struct PlannedDeletion
{
    qint64 sourceFiles = 0;
    qint64 destFiles = 0;
    qint64 doomed = 0;
    bool acts = false;
    // Renames by source folder: old name -> new name.
    QHash<QString, QHash<QString, QString>> renames;
    // By source path, a folder's ending in "/".
    QSet<QString> doomedSources;
};

struct BackUpPlan
{
    QString name;
    // Each copy of the backup written out: "ﾌｫﾙﾀﾞ1 → ﾌｫﾙﾀﾞ2".
    QStringList directions;
    std::array<int, kPlanActionCount> counts{};
    std::array<qint64, kPlanActionCount> bytes{};
    // The first kPlanItemsKept actions in the order the run meets them; the counts hold all.
    QList<PlanItem> items;
    qsizetype itemsLeftOut = 0;
    // By the destination folder the user chose: the room its copies take, less what its
    // deletions (made first) and the files they replace give back; and the largest copy,
    // which needs its room whole while it is written beside the file it replaces.
    QHash<QString, qint64> bytesInto;
    QHash<QString, qint64> largestInto;
    // A destination that makes room for what it is given (by thinning its revisions): its
    // room is not judged.
    QString roomOfItsOwn;
    // Each copy into it, as its source's last write and its size.
    QHash<QString, QList<std::pair<qint64, qint64>>> writesInto;
    // The backup's number in the job's list.
    int index = -1;
    // The run would write something no action names: a folder made, a folder's record
    // brought up to date, a leftover temporary file removed.
    bool housekeeping = false;
    // The walks of the revision copy and the mirror were planned to their end without an
    // error, and said these lines: a run with nothing to do would say the same.
    bool walkedClean = false;
    QList<TStatusLine> walkLines;
    // Each deletion pass, by its source root and destination folder (DeletionPassKey).
    QHash<QString, PlannedDeletion> deletions;
    // What the run would stop at and ask first (a deletion of most of a copy).
    QStringList questions;

    void Add(PlanItem item, const QString& destinationRoot = {});
    int Count(PlanAction a) const { return counts[size_t(a)]; }
    qint64 Bytes(PlanAction a) const { return bytes[size_t(a)]; }
    bool IsEmpty() const;
    // A run of this plan would change nothing and say only walkLines.
    bool NothingToDo() const
    {
        return walkedClean && IsEmpty() && !housekeeping && questions.isEmpty();
    }
};

QString DeletionPassKey(const QString& sourceRoot, const QString& destination);

// Past this many actions a plan keeps counting but stops listing: a first copy of a large
// tree would otherwise hold every path twice in memory.
constexpr qsizetype kPlanItemsKept = 20000;

// What a plan's actions weigh, for the job's progress: the bytes written, and for each file
// copied, deleted or renamed as many again as its open, close and times cost on a disk.
constexpr qint64 kFileWork = 128 * 1024;
qint64 PlanWork(const BackUpPlan& plan);

// "新規", "更新", "削除", "名前変更", "ﾘﾋﾞｼﾞｮﾝ", "ｽｷｯﾌﾟ", "競合".
QString PlanActionName(PlanAction a);
// The summary of a plan: its name, its directions, and a line per action kind with any
// count ("  新規: 12 ﾌｧｲﾙ 3.4 MB").
QStringList PlanSummaryLines(const BackUpPlan& plan);
// One line per listed action: "  [削除] /path  (理由)", a marked one with "!" in front.
QStringList PlanItemLines(const BackUpPlan& plan);

// A destination that cannot take what the plan would write into it.
struct RoomShortage
{
    QString folder;
    qint64 needed = 0;
    qint64 free = 0;
};
// The destinations of `plan` whose free space (statvfs) is less than the plan's bytes for
// them; one whose room cannot be told (a share that does not say) is not judged.
QList<RoomShortage> RoomShortages(const BackUpPlan& plan);
// The last write of the oldest file that still fits into `room` when the copies of `plan`
// into `folder` are taken newest first; above every file's when not even the newest fits.
qint64 NewestThatFit(const BackUpPlan& plan, const QString& folder, qint64 room);
// "Error:<folder> の空き容量が足りません。必要: 3.4 GB 空き: 1.2 GB"; the text without "Error:".
QString RoomShortageLine(const RoomShortage& s);
QString RoomShortageText(const RoomShortage& s);

} // namespace velv
