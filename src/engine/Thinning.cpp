#include "engine/Thinning.h"

#include "engine/SelectionRules.h"

#include <QHash>
#include <algorithm>
#include <cerrno>
#include <numeric>

namespace velv {

namespace {

// A bucket of the calendar: the day, the ISO week, the month or the year a folder falls in,
// as a number that grows by one from each bucket to the next.
enum class Tier { Day, Week, Month, Year };

qint64 BucketOf(Tier tier, const QDate& day)
{
    switch (tier) {
    case Tier::Day:
        return day.toJulianDay();
    case Tier::Week:
        // The Monday of its week: a week is never cut at a month's or a year's end.
        return day.addDays(1 - day.dayOfWeek()).toJulianDay() / 7;
    case Tier::Month:
        return qint64(day.year()) * 12 + day.month() - 1;
    case Tier::Year:
        return day.year();
    }
    return 0;
}

QString BucketText(Tier tier, const QDate& day)
{
    switch (tier) {
    case Tier::Day:
        return u"日: " + day.toString(u"yyyy-MM-dd");
    case Tier::Week:
        return u"週: " + IsoWeekText(day);
    case Tier::Month:
        return u"月: " + day.toString(u"yyyy-MM");
    case Tier::Year:
        return u"年: " + QString::number(day.year());
    }
    return {};
}

// Marks in `verdicts` the newest good folder (else the newest) of every bucket of `tier`
// among the last `count` buckets up to the newest day's; `order` runs newest first.
void KeepBuckets(const QList<TRevisionInfo>& folders, const QList<qsizetype>& order, Tier tier,
                 int count, const QDate& newestDay, QList<TThinVerdict>& verdicts)
{
    if (count == 0) return;
    const qint64 last = BucketOf(tier, newestDay);
    QHash<qint64, qsizetype> chosen;
    for (const bool goodOnly : {true, false}) {
        for (const qsizetype k : order) {
            const TRevisionInfo& f = folders[k];
            const qint64 bucket = BucketOf(tier, f.day);
            if (count > 0 && last - bucket >= count) continue;
            if (chosen.contains(bucket) || (goodOnly && !f.Good())) continue;
            chosen.insert(bucket, k);
        }
    }
    for (auto it = chosen.cbegin(); it != chosen.cend(); ++it) {
        TThinVerdict& v = verdicts[it.value()];
        if (v.keep) continue;
        v.keep = true;
        v.rule = BucketText(tier, folders[it.value()].day);
    }
}

void Keep(TThinVerdict& v, const QString& rule)
{
    if (v.keep) return;
    v.keep = true;
    v.rule = rule;
}

} // namespace

bool RevisionNameDay(const QString& name, QDate& day, int& seq)
{
    // "BackUp yyyy_MM_dd" and "_n" after it; nothing else is a name of ours to judge.
    if (!name.startsWith(u"BackUp ") || name.size() < 17) return false;
    day = QDate::fromString(name.mid(7, 10), QStringLiteral("yyyy_MM_dd"));
    if (!day.isValid()) return false;
    seq = 0;
    if (name.size() == 17) return true;
    if (name.at(17) != u'_' || name.size() > 27) return false;
    bool ok = false;
    seq = name.mid(18).toInt(&ok);
    return ok && seq > 0 && !name.mid(18).startsWith(u'+');
}

QList<TRevisionInfo> ReadRevisions(const DestFolder& folder, const QStringList& names)
{
    QList<TRevisionInfo> infos;
    infos.reserve(names.size());
    for (const QString& name : names) {
        TRevisionInfo info;
        info.name = name;
        DestFolder revision;
        QList<FolderEntry> entries;
        const bool read = RevisionNameDay(name, info.day, info.seq) &&
                          OpenSubFolder(folder, name, revision, false) == 0 &&
                          ListFolder(revision, entries, nullptr, nullptr, ListDetail::KindsOnly) ==
                              ListStatus::Ok;
        info.kept = !read;
        for (const FolderEntry& e : std::as_const(entries)) {
            if (e.name == QStringView(kKeepMarker))
                info.kept = true;
            else if (e.name == QStringView(kErrorsMarker))
                info.errors = true;
            else if (e.name == QStringView(kIncompleteMarker))
                info.incomplete = true;
            else if (e.isFile)
                info.files << e.name;
        }
        infos.append(info);
    }
    return infos;
}

bool IsMarkedKept(const DestFolder& parent, const QString& name)
{
    DestFolder revision;
    FolderEntry e;
    return OpenSubFolder(parent, name, revision, false) == 0 &&
           StatIn(revision, QString::fromUtf16(kKeepMarker), e) == 0;
}

int SetKeptMark(const DestFolder& parent, const QString& name, bool kept)
{
    DestFolder revision;
    if (const int err = OpenSubFolder(parent, name, revision, false)) return err;
    const QString marker = QString::fromUtf16(kKeepMarker);
    if (kept) {
        FolderEntry e;
        if (StatIn(revision, marker, e) == 0) return 0;
        return CreateFileIn(revision, marker, QByteArrayLiteral("この版を保護する\n"));
    }
    const int err = RemoveFileIn(revision, marker);
    return err == ENOENT ? 0 : err;
}

namespace {

// The parent of the revision folder `folder` below `revisionRoot`, opened from the root
// without following a link, and the folder's name; errno when it is none such.
int OpenRevisionParent(const QString& revisionRoot, const QString& folder, DestFolder& parent,
                       QString& name)
{
    QString root = revisionRoot;
    if (!root.endsWith(u'/')) root += u'/';
    if (!folder.startsWith(root) || !folder.endsWith(u'/') || folder.size() <= root.size())
        return EINVAL;
    const QString relative = folder.mid(root.size(), folder.size() - root.size() - 1);
    const qsizetype slash = relative.lastIndexOf(u'/');
    name = relative.mid(slash + 1);
    if (!IsRevisionFolderName(name)) return EINVAL;
    return OpenFolderBelow(root, relative.left(slash + 1), parent, false);
}

} // namespace

int MarkRevisionKept(const QString& revisionRoot, const QString& folder, bool kept)
{
    DestFolder parent;
    QString name;
    if (const int err = OpenRevisionParent(revisionRoot, folder, parent, name)) return err;
    return SetKeptMark(parent, name, kept);
}

bool RevisionMarkedKept(const QString& revisionRoot, const QString& folder)
{
    DestFolder parent;
    QString name;
    return OpenRevisionParent(revisionRoot, folder, parent, name) == 0 &&
           IsMarkedKept(parent, name);
}

QString IsoWeekText(const QDate& day)
{
    int year = 0;
    const int week = day.weekNumber(&year);
    return QString::number(year) + u"-W" + QString::number(week).rightJustified(2, u'0');
}

TThinRule FloorRule(const TThinRule& rule)
{
    TThinRule floor = rule;
    floor.KeepAllDays = 0;
    floor.Days = 0;
    floor.Weeks = 0;
    floor.Months = kForEver;
    floor.Years = 0;
    return floor;
}

QList<TThinVerdict> ThinRevisions(const QList<TRevisionInfo>& folders, const TThinRule& rule)
{
    QList<TThinVerdict> verdicts(folders.size());
    if (folders.isEmpty()) return verdicts;
    // Oldest first: by day, then by the number of the same day's folders.
    QList<qsizetype> order(folders.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const TRevisionInfo& x = folders[a];
        const TRevisionInfo& y = folders[b];
        return x.day != y.day ? x.day < y.day : x.seq != y.seq ? x.seq < y.seq : x.name < y.name;
    });
    const QDate newestDay = folders[order.last()].day;

    for (qsizetype k = 0; k < folders.size(); ++k)
        if (folders[k].kept) Keep(verdicts[k], QStringLiteral("保護"));
    if (rule.KeepAllDays != 0)
        for (qsizetype k = 0; k < folders.size(); ++k)
            if (rule.KeepAllDays < 0 || folders[k].day.daysTo(newestDay) < rule.KeepAllDays)
                Keep(verdicts[k], u"期間内: " + folders[k].day.toString(u"yyyy-MM-dd"));

    QList<qsizetype> newestFirst(order.crbegin(), order.crend());
    KeepBuckets(folders, newestFirst, Tier::Day, rule.Days, newestDay, verdicts);
    KeepBuckets(folders, newestFirst, Tier::Week, rule.Weeks, newestDay, verdicts);
    KeepBuckets(folders, newestFirst, Tier::Month, rule.Months, newestDay, verdicts);
    KeepBuckets(folders, newestFirst, Tier::Year, rule.Years, newestDay, verdicts);

    // What the rule would let go but a later folder may need.
    Keep(verdicts[order.last()], QStringLiteral("最新の版"));

    // A folder that may hold what the next one lacks.
    for (qsizetype n = 0; n + 1 < order.size(); ++n)
        if (!folders[order[n + 1]].Good())
            Keep(verdicts[order[n]], QStringLiteral("次の版が不完全"));

    // Each file's newest copy; a later good folder without the file dates its deletion.
    QHash<QString, qsizetype> lastHolder; // file → position in `order`
    for (qsizetype n = 0; n < order.size(); ++n)
        for (const QString& file : folders[order[n]].files)
            lastHolder.insert(file, n);
    QStringList files = lastHolder.keys();
    files.sort(); // the same file names a folder each time
    for (const QString& file : std::as_const(files)) {
        const qsizetype holder = lastHolder.value(file);
        QDate deleted;
        for (qsizetype n = holder + 1; n < order.size() && !deleted.isValid(); ++n)
            if (folders[order[n]].Good()) deleted = folders[order[n]].day;
        TThinVerdict& v = verdicts[order[holder]];
        if (!deleted.isValid())
            Keep(v, u"最新の版: " + file);
        else if (rule.DeletedDays < 0 || deleted.daysTo(newestDay) < rule.DeletedDays)
            Keep(v, u"削除されたﾌｧｲﾙ: " + file);
    }

    return verdicts;
}

} // namespace velv
