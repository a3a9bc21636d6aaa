#pragma once
// How a backup thins its revision folders instead of deleting all those older than a keeping
// period: every one for a few days, then one a day, a week, a month and a year, and how much
// room it leaves on the drive. Kept in "Velv_thinning.ini" beside the backup list, whose
// fixed blocks older versions read; a backup without an entry there keeps the old rule.

#include <QList>
#include <QString>

namespace velv {

// A count of days, weeks, months or years below 0 is "for ever".
inline constexpr int kForEver = -1;

struct TThinRule
{
    bool Enabled = false; // false: the keeping period in days (AutodelDay), as before
    int KeepAllDays = 2;
    int Days = 7;
    int Weeks = 4;
    int Months = 24;
    int Years = kForEver;
    // The last copy of a file deleted from the target stays this many days after it went.
    int DeletedDays = 90;
    // Before a revision copy the drive keeps at least this share of its size free, or this
    // many MiB, whichever is smaller; 0 and 0: no floor.
    int FloorPercent = 5;
    int FloorMiB = 2048;

    bool operator==(const TThinRule&) const = default;

    // The free bytes the floor asks for on a drive of `totalBytes`.
    qint64 FloorBytes(qint64 totalBytes) const;
};

// Empty while no settings folder is set.
QString ThinRulesPath();

// The rule of each backup named in `names`: the old rule for one without an entry, or when
// the file cannot be read.
QList<TThinRule> ReadThinRules(const QStringList& names);
// Stores exactly these backups' rules: a backup removed or renamed leaves no entry behind.
bool WriteThinRules(const QStringList& names, const QList<TThinRule>& rules);

} // namespace velv
