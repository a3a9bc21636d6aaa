#pragma once
// Which revision folders of one folder a thinning keeps: a pure decision over their names,
// dates, states and contents, so the clean-up, the disk floor and the previews all judge
// alike, and a table test can walk any calendar through it.

#include "platform/FileSystem.h"
#include "settings/ThinRule.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace velv {

// Written into a revision folder by the user's "この版を保護する": the folder is never
// thinned or cleaned up, wherever it is moved or copied to.
inline constexpr char16_t kKeepMarker[] = u".velv-keep";
// Left in a revision folder whose copy had errors, after its incomplete marker went: the
// folder may lack files the one before it holds.
inline constexpr char16_t kErrorsMarker[] = u".velv-errors";
// Written into a revision folder as it is made and removed once every file is in.
inline constexpr char16_t kIncompleteMarker[] = u".velv-incomplete";

// One revision folder of a folder, as the thinning judges it.
struct TRevisionInfo
{
    QString name; // "BackUp 2026_12_01_2"
    QDate day;    // the day of its name: the local calendar day its copy ran
    int seq = 0;  // 0, then 1, 2 … for the "_1", "_2" folders of the same day
    bool incomplete = false;
    bool errors = false;
    bool kept = false; // marked "この版を保護する"
    QStringList files; // the files in it (names only)

    bool Good() const { return !incomplete && !errors; }
};

// The day and number of a revision folder's name; false for a name that is none.
bool RevisionNameDay(const QString& name, QDate& day, int& seq);

struct TThinVerdict
{
    bool keep = false;
    // Why it stays ("週: 2026-W49", "保護", "最新の版: a.dwg" …); empty when it goes.
    QString rule;
};

// The verdict for each of `folders` (same order). Every period counts back from the newest
// folder's day, not from today, so a folder that stopped changing keeps its last history and
// a wrong clock thins nothing. A folder stays when
//  - it is marked kept;
//  - its day lies within the last KeepAllDays days;
//  - it is the newest good one (else the newest) of its day, ISO week (Monday to Sunday),
//    month or year within the last Days days, Weeks weeks, Months months or Years years;
//  - it holds the newest copy of a file, unless a later good folder lacks that file and its
//    day is DeletedDays or more before the newest day: the file was deleted that long ago;
//  - the folder after it is incomplete or had errors: this one may hold what that one lacks.
QList<TThinVerdict> ThinRevisions(const QList<TRevisionInfo>& folders, const TThinRule& rule);

// The rule that the disk floor thins by: one folder of each month for ever, and every
// folder that keeps a file's last copy, whatever the backup's own rule.
TThinRule FloorRule(const TThinRule& rule);

// The revision folders `names` of `folder` as the thinning judges them: their days, marks
// and files. One that cannot be read, or whose name gives no day, counts as kept: what
// cannot be judged is not deleted.
QList<TRevisionInfo> ReadRevisions(const DestFolder& folder, const QStringList& names);

// Whether the revision folder `name` of `parent` carries the user's keep mark.
bool IsMarkedKept(const DestFolder& parent, const QString& name);
// Sets or clears that mark; 0 or errno.
int SetKeptMark(const DestFolder& parent, const QString& name, bool kept);

// Sets or clears the keep mark of the revision folder `folder` (a path ending in "/"), which
// lies below `revisionRoot`, opened from there without following a link; 0 or errno.
int MarkRevisionKept(const QString& revisionRoot, const QString& folder, bool kept);
// Whether that folder carries the mark, looked at the same way.
bool RevisionMarkedKept(const QString& revisionRoot, const QString& folder);

// "2026-W49" for any day of that ISO week (the year is the week's, not the day's).
QString IsoWeekText(const QDate& day);

} // namespace velv
