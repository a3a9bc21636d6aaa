/*
 * Plans the two revision-folder deletions and turns them into text. The clean-up removes revision
 * folders that are a number of days older than the newest in their folder. The thinning keeps
 * those a rule picks. Both walk the chosen tree by opening each folder through its parent's
 * DestFolder, count folders they cannot open or list instead of stopping, and size only what would
 * be deleted. The plans are sorted by path; the text helpers build the confirmation, the folder
 * list and the summaries.
 */
#include "engine/Maintenance.h"

#include "engine/FileOps.h"
#include "engine/SelectionRules.h"
#include "engine/Thinning.h"
#include "platform/FileSystem.h"

#include <QDateTime>
#include <QList>
#include <algorithm>
#include <limits>

namespace velv {

namespace {

// One day in milliseconds, the unit of the clean-up's age window.
constexpr qint64 kMsecsPerDay = 24LL * 60 * 60 * 1000;

// The folder `name` of `parent` (none: the folder the user chose at `path`) as opened
// without following a link, and listed; an unreadable one is counted.
QList<FolderEntry> ListBelow(const DestFolder* parent, const QString& name, const QString& path,
                             DestFolder& folder, int& unreadable)
{
    QList<FolderEntry> entries;
    // With a parent, the folder is opened by name inside it; at the top of a walk, `path` itself
    // is opened.
    const int err = parent ? OpenSubFolder(*parent, name, folder, false)
                           : OpenFolderBelow(path, {}, folder, false);
    // A failed open or listing only raises the count; the walk goes on with whatever was listed.
    if (err != 0 || ListFolder(folder, entries) != ListStatus::Ok) ++unreadable;
    return entries;
}

// Sizes of every file below the folder `name` of `parent`; links are counted as nothing
// and never entered.
qint64 TreeSize(const DestFolder& parent, const QString& name, int& unreadable)
{
    DestFolder folder;
    qint64 bytes = 0;
    // Recurses through the handle just opened for this folder; entries that are neither folder nor
    // file add nothing.
    for (const FolderEntry& e : ListBelow(&parent, name, {}, folder, unreadable)) {
        if (e.isDir)
            bytes += TreeSize(folder, e.name, unreadable);
        else if (e.isFile)
            bytes += e.size;
    }
    return bytes;
}

// The same walk as the clean-up's: revision folders are judged, other folders entered.
void PlanFolder(const DestFolder* parent, const QString& P, int days, TCleanUpPlan& plan)
{
    DestFolder folder;
    // P ends in "/", so section -2 is its last name: "/b/rev/" gives "rev". At the top, with no
    // parent, P itself is opened.
    const QList<FolderEntry> entries =
        ListBelow(parent, P.section(u'/', -2, -2), P, folder, plan.unreadable);
    // Starts below any time so that the first revision folder becomes the newest.
    qint64 newest = std::numeric_limits<qint64>::min();
    QString newestName;
    QList<std::pair<QString, qint64>> revisions;
    for (const FolderEntry& e : std::as_const(entries)) {
        if (!e.isDir) continue;
        // A kept one is the user's: not judged, but looked into like any folder.
        if (!IsRevisionFolderName(e.name) || IsKeptRevisionFolderName(e.name)) {
            PlanFolder(&folder, P + e.name + u'/', days, plan);
            continue;
        }
        // The rounded write time, capped at the end of the day the name gives.
        const qint64 t = RevisionFolderMsecs(e.name, e.mtimeNs);
        if (t > newest) {
            newest = t;
            newestName = e.name;
        }
        revisions.append({e.name, t});
    }
    // A second pass, because expiry is judged against this folder's newest, which is only known
    // after the first. Folders marked kept are spared.
    for (const auto& [name, t] : std::as_const(revisions)) {
        if (!RevisionFolderExpired(t, name, newest, newestName, days) || IsMarkedKept(folder, name))
            continue;
        const QString path = P + name + u'/';
        // Only folders that will be deleted are sized.
        const qint64 bytes = TreeSize(folder, name, plan.unreadable);
        ++plan.folders;
        plan.bytes += bytes;
        plan.list.append({path, t, bytes});
    }
}

// The thinning's walk: revision folders judged by the rule, other folders entered.
void PlanThinFolder(const DestFolder* parent, const QString& P, const TThinRule& rule,
                    TThinPlan& plan, int depth)
{
    // Folders nested deeper than 256 levels are left out of the plan.
    if (depth > 256) return;
    DestFolder folder;
    const QList<FolderEntry> entries =
        ListBelow(parent, P.section(u'/', -2, -2), P, folder, plan.unreadable);
    QStringList revisions;
    for (const FolderEntry& e : std::as_const(entries)) {
        // Unlike the clean-up walk, this one skips entries marked as links.
        if (!e.isDir || e.isLink) continue;
        if (!IsRevisionFolderName(e.name) || IsKeptRevisionFolderName(e.name))
            PlanThinFolder(&folder, P + e.name + u'/', rule, plan, depth + 1);
        else
            revisions << e.name;
    }
    // All revisions of one folder are judged together; verdicts match infos by index.
    const QList<TRevisionInfo> infos = ReadRevisions(folder, revisions);
    const QList<TThinVerdict> verdicts = ThinRevisions(infos, rule);
    for (qsizetype k = 0; k < infos.size(); ++k) {
        TThinPlanFolder f{P + infos[k].name + u'/', infos[k].day, 0, verdicts[k].keep,
                          verdicts[k].rule};
        // Kept folders are counted but not sized, so their bytes stay 0.
        if (f.keep) {
            ++plan.staying;
        } else {
            f.bytes = TreeSize(folder, infos[k].name, plan.unreadable);
            ++plan.going;
            plan.bytes += f.bytes;
        }
        plan.list.append(f);
    }
}

} // namespace

TThinPlan PlanThinning(const QString& folder, const TThinRule& rule)
{
    TThinPlan plan;
    if (!folder.isEmpty()) PlanThinFolder(nullptr, folder, rule, plan, 0);
    std::stable_sort(
        plan.list.begin(), plan.list.end(),
        [](const TThinPlanFolder& a, const TThinPlanFolder& b) { return a.path < b.path; });
    return plan;
}

QString ThinPlanText(const TThinPlan& plan)
{
    QStringList lines;
    for (const TThinPlanFolder& f : plan.list) {
        // Ten spaces, the width of yyyy/MM/dd, stand in for a missing day so the columns stay
        // aligned.
        const QString day = f.day.isValid() ? f.day.toString(QStringLiteral("yyyy/MM/dd"))
                                            : QStringLiteral("          ");
        // The third column holds the rule that keeps a folder, or the size of a deleted one,
        // padded to 20.
        lines << (f.keep ? u"残す  " : u"削除  ") + day + u"  " +
                     (f.keep ? f.rule : SizeText(f.bytes)).leftJustified(20) + u"  " + f.path;
    }
    lines << QStringLiteral("削除: ") + QString::number(plan.going) + u"個のﾌｫﾙﾀﾞ  " +
                 SizeText(plan.bytes) + u"  残す: " + QString::number(plan.staying) + u"個";
    if (plan.unreadable > 0)
        lines << QString::number(plan.unreadable) + u"個のﾌｫﾙﾀﾞは読めないため数えていません。";
    return lines.join(u'\n');
}

QString ThinPlanSummary(const TThinPlan& plan, const QString& folder)
{
    // When nothing is thinned, the summary gives only how many folders stay.
    if (plan.going == 0)
        return folder + u" で間引かれるﾘﾋﾞｼﾞｮﾝﾌｫﾙﾀﾞはありません (" + QString::number(plan.staying) +
               u"個を残します)。";
    return folder + u" から " + QString::number(plan.going) + u"個のﾘﾋﾞｼﾞｮﾝﾌｫﾙﾀﾞ (" +
           SizeText(plan.bytes) + u") が間引かれ、" + QString::number(plan.staying) +
           u"個が残ります。";
}

qint64 RoundedMsecs(qint64 nsecs)
{
    // Rounds half away from zero: 1,500,000 ns gives 2 ms, −1,500,000 ns gives −2 ms, 1,499,999 ns
    // gives 1 ms.
    return nsecs >= 0 ? (nsecs + 500000) / 1000000 : -((-nsecs + 500000) / 1000000);
}

qint64 RevisionFolderMsecs(const QString& name, qint64 nsecs)
{
    const qint64 t = RoundedMsecs(nsecs);
    // Characters 7 to 16 of the name are read as yyyy_MM_dd. A name without that date uses the
    // write time alone.
    const QDate day = QDate::fromString(name.mid(7, 10), QStringLiteral("yyyy_MM_dd"));
    if (!day.isValid()) return t;
    // The earlier of the write time and local midnight after the name's day: a folder named for
    // the 15th is capped at the 16th, 00:00.
    return std::min(t, QDateTime(day.addDays(1), QTime(0, 0)).toMSecsSinceEpoch());
}

bool ParseKeepingDays(const QString& text, int& days)
{
    // Empty text means 0 days. A negative number or text that is not a whole number is refused and
    // leaves `days` as it was.
    if (text.isEmpty()) {
        days = 0;
        return true;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0) return false;
    days = value;
    return true;
}

bool RevisionFolderExpired(qint64 msecs, const QString& name, qint64 newestMsecs,
                           const QString& newestName, int days)
{
    // The newest folder never expires, even with 0 days. With 7 days, a folder exactly 7 days
    // older than the newest expires, because the test is <=.
    return name != newestName && msecs <= newestMsecs - qint64(days) * kMsecsPerDay;
}

TCleanUpPlan PlanCleanUp(const TDeleteFolderParam& p, const QList<TDataRec>& records)
{
    TCleanUpPlan plan;
    // Either the one chosen folder or the revision folder of every backup; an empty path adds
    // nothing to the plan.
    if (!p.dAlldelF) {
        if (!p.dCurrentpath.isEmpty()) PlanFolder(nullptr, p.dCurrentpath, p.dDelTime, plan);
    } else {
        for (const TDataRec& r : records)
            if (!r.RevisionPath.isEmpty()) PlanFolder(nullptr, r.RevisionPath, p.dDelTime, plan);
    }
    // Read by the user: a folder's revisions stand together, in the order of their paths.
    std::stable_sort(
        plan.list.begin(), plan.list.end(),
        [](const TCleanUpFolder& a, const TCleanUpFolder& b) { return a.path < b.path; });
    return plan;
}

bool IsBackUpRevisionTree(const QString& folder, const QList<TDataRec>& records)
{
    // The folder gets its trailing slash before PathPrefixMatch compares it with each backup's
    // revision path. Backups without a revision path are passed over.
    const QString f = WithTrailingBackslash(folder);
    return std::any_of(records.begin(), records.end(), [&](const TDataRec& r) {
        return !r.RevisionPath.isEmpty() && PathPrefixMatch(r.RevisionPath, f, false);
    });
}

QString SizeText(qint64 bytes)
{
    static const char16_t* const kUnits[] = {u"KB", u"MB", u"GB", u"TB"};
    // Below 1024 the size is shown in bytes. Above, it is divided by 1024 until under 1024 or up
    // to TB, with one decimal: 1536 gives "1.5 KB" and 3 × 1024³ gives "3.0 GB".
    if (bytes < 1024) return QString::number(bytes) + u" ﾊﾞｲﾄ";
    double value = double(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', 1) + u' ' + QString::fromUtf16(kUnits[unit]);
}

QString MaintenanceConfirmText(const TCleanUpPlan& plan, const QString& folder, bool allBackUps,
                               const QList<TDataRec>& records)
{
    QString text;
    // The warning is added only for a single chosen folder for which IsBackUpRevisionTree answers
    // false.
    if (!allBackUps && !IsBackUpRevisionTree(folder, records))
        text += folder + u"\r" + u"はどのﾊﾞｯｸｱｯﾌﾟのﾘﾋﾞｼﾞｮﾝﾌｫﾙﾀﾞでもありません。\r\r";
    text += QString::number(plan.folders) + u"個のﾊﾞｯｸｱｯﾌﾟﾌｫﾙﾀﾞ (" + SizeText(plan.bytes) +
            u") を完全に削除します。\r";
    if (plan.unreadable > 0)
        text += QString::number(plan.unreadable) + u"個のﾌｫﾙﾀﾞは読めないため数えていません。\r";
    text += u"よろしいですか？";
    return text;
}

QString MaintenanceFolderList(const TCleanUpPlan& plan)
{
    QStringList lines;
    for (const TCleanUpFolder& f : plan.list) {
        // The clean-up judges a folder by the end of the day its name gives (when it was
        // not written earlier): a folder of the 15th would read "16th 00:00". The list shows
        // the day of its name, with the time only when it was written that day.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(f.msecs);
        // The last name in the path, the revision folder's own name, supplies the day.
        const QString name = f.path.section(u'/', -2, -2);
        const QDate day = QDate::fromString(name.mid(7, 10), QStringLiteral("yyyy_MM_dd"));
        const QString shown =
            !day.isValid() || when.date() == day
                ? when.toString(QStringLiteral("yyyy/MM/dd HH:mm"))
                : day.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("      ");
        lines << shown + u"  " + SizeText(f.bytes).rightJustified(10) + u"  " + f.path;
    }
    lines << QStringLiteral("合計: ") + QString::number(plan.folders) + u"個のﾌｫﾙﾀﾞ  " +
                 SizeText(plan.bytes);
    return lines.join(u'\n');
}

} // namespace velv
