/*
 * Fills a BackUpPlan and reads it back as preview text, a progress weight and room checks. Add is
 * the one way in: it counts every action by kind and keeps each destination's net bytes, its
 * largest copy and each copy's time and size. It lists only the first kPlanItemsKept items.
 * RoomShortages compares each destination's need with FreeBytesOf. NewestThatFit turns the
 * recorded copies into a time cutoff for copying only what fits.
 */
#include "engine/RunPlan.h"

#include "engine/Maintenance.h"
#include "platform/MountTable.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace velv {

void BackUpPlan::Add(PlanItem item, const QString& destinationRoot)
{
    // The enum value indexes counts and bytes, so kPlanActionCount must equal the enum's seven
    // values.
    const auto k = size_t(item.action);
    ++counts[k];
    bytes[k] += item.bytes;
    const bool writes = item.action == PlanAction::New || item.action == PlanAction::Update ||
                        item.action == PlanAction::Revision;
    if (!destinationRoot.isEmpty() && writes) {
        // Net room: a 10 MB update over an 8 MB file adds 2 MB, and a Delete subtracts its bytes,
        // so the total can go negative.
        bytesInto[destinationRoot] += item.bytes - item.replaces;
        qint64& largest = largestInto[destinationRoot];
        largest = std::max(largest, item.bytes);
        writesInto[destinationRoot].append({item.mtimeNs, item.bytes});
    } else if (!destinationRoot.isEmpty() && item.action == PlanAction::Delete) {
        bytesInto[destinationRoot] -= item.bytes;
    }
    // Past the limit, counts and bytes still grow; only the listing stops, and itemsLeftOut counts
    // the rest.
    if (items.size() < kPlanItemsKept)
        items.append(std::move(item));
    else
        ++itemsLeftOut;
}

bool BackUpPlan::IsEmpty() const
{
    // Skip and Conflict counts also make a plan non-empty.
    return std::all_of(counts.begin(), counts.end(), [](int n) { return n == 0; });
}

QString DeletionPassKey(const QString& sourceRoot, const QString& destination)
{
    return sourceRoot + u'\n' + destination;
}

qint64 PlanWork(const BackUpPlan& plan)
{
    qint64 work = 0;
    // Example: three new files of 1 MiB in all plus two deletions weigh 1 MiB + 5 × 128 KiB; Skip
    // and Conflict weigh nothing.
    for (const PlanAction a : {PlanAction::New, PlanAction::Update, PlanAction::Revision})
        work += plan.Bytes(a);
    for (const PlanAction a : {PlanAction::New, PlanAction::Update, PlanAction::Revision,
                               PlanAction::Delete, PlanAction::Rename})
        work += kFileWork * plan.Count(a);
    return work;
}

QString PlanActionName(PlanAction a)
{
    switch (a) {
    case PlanAction::New:
        return QStringLiteral("新規");
    case PlanAction::Update:
        return QStringLiteral("更新");
    case PlanAction::Delete:
        return QStringLiteral("削除");
    case PlanAction::Rename:
        return QStringLiteral("名前変更");
    case PlanAction::Revision:
        return QStringLiteral("ﾘﾋﾞｼﾞｮﾝ");
    case PlanAction::Skip:
        return QStringLiteral("ｽｷｯﾌﾟ");
    case PlanAction::Conflict:
        return QStringLiteral("競合");
    }
    return {};
}

QStringList PlanSummaryLines(const BackUpPlan& plan)
{
    QStringList lines{u"------------" + plan.name + u" のﾌﾟﾚﾋﾞｭｰ------------"};
    for (const QString& d : plan.directions)
        lines << u"  " + d;
    // The loop below then adds no lines, but questions are still listed.
    if (plan.IsEmpty()) lines << QStringLiteral("  変更はありません。");
    for (int k = 0; k < kPlanActionCount; ++k) {
        const auto a = PlanAction(k);
        if (plan.Count(a) == 0) continue;
        QString line =
            u"  " + PlanActionName(a) + u": " + QString::number(plan.Count(a)) + u" ﾌｧｲﾙ";
        if (plan.Bytes(a) > 0) line += u' ' + SizeText(plan.Bytes(a));
        lines << line;
    }
    for (const QString& q : plan.questions)
        lines << u"  ! " + q;
    return lines;
}

QStringList PlanItemLines(const BackUpPlan& plan)
{
    QStringList lines;
    lines.reserve(plan.items.size() + 1);
    for (const PlanItem& item : plan.items) {
        QString line =
            (item.marked ? u"! [" : u"  [") + PlanActionName(item.action) + u"] " + item.path;
        if (!item.reason.isEmpty()) line += u"  (" + item.reason + u')';
        lines << line;
    }
    // Tells how many actions Add counted but did not list.
    if (plan.itemsLeftOut > 0) lines << u"  ほか " + QString::number(plan.itemsLeftOut) + u" 件";
    return lines;
}

QList<RoomShortage> RoomShortages(const BackUpPlan& plan)
{
    QList<RoomShortage> short_;
    for (auto it = plan.bytesInto.cbegin(); it != plan.bytesInto.cend(); ++it) {
        // The largest copy can outweigh the net total: net 2 MB with a 10 MB copy needs 10 MB.
        const qint64 needed = std::max(it.value(), plan.largestInto.value(it.key()));
        if (needed <= 0 || it.key() == plan.roomOfItsOwn) continue;
        const qint64 free = FreeBytesOf(it.key());
        // A negative free size means the room is unknown, and the destination is not judged.
        if (free >= 0 && needed > free) short_.append({it.key(), needed, free});
    }
    // Sorted by folder, because QHash iteration order is arbitrary.
    std::sort(short_.begin(), short_.end(),
              [](const RoomShortage& a, const RoomShortage& b) { return a.folder < b.folder; });
    return short_;
}

qint64 NewestThatFit(const BackUpPlan& plan, const QString& folder, qint64 room)
{
    QList<std::pair<qint64, qint64>> writes = plan.writesInto.value(folder);
    // Newest first: pairs compare by mtime, then size.
    std::sort(writes.begin(), writes.end(), std::greater<>());
    qint64 cutoff = std::numeric_limits<qint64>::max();
    // Stops at the first copy that overflows, even if smaller older ones would fit. Example: room
    // 100 with (t3,40),(t2,50),(t1,30) leaves the cutoff at t2.
    for (const auto& [mtimeNs, bytes] : std::as_const(writes)) {
        room -= bytes;
        if (room < 0) break;
        cutoff = mtimeNs;
    }
    return cutoff;
}

QString RoomShortageText(const RoomShortage& s)
{
    return s.folder + u" の空き容量が足りません。必要: " + SizeText(s.needed) + u" 空き: " +
           SizeText(s.free);
}

QString RoomShortageLine(const RoomShortage& s)
{
    return u"Error:" + RoomShortageText(s);
}

} // namespace velv
