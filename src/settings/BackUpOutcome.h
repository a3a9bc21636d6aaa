#pragma once
// "Velv_outcome.ini": how each backup's last run ended, the days after which a backup with no
// good run is overdue, and the desktop notices already sent. "LastBackUp" in the backup list
// only says when a run last succeeded: a run that failed leaves it as it was, so without
// this file a broken backup looks as fresh as a good one. The runs themselves (the mark of a
// run in progress, how long each kind of job took) are kept in the run journal.
// Kept beside the backup list (whose fixed blocks older versions read); a missing or
// unreadable file only means that nothing is known.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace velv {

class IniFile;

enum class RunOutcome {
    Unknown,
    Succeeded,
    Errors,  // ran and copied, but some files failed
    Failed,  // nothing copied and errors, or a folder it needed could not be used
    Stopped, // the user (or a session end) stopped it
};

// What one backup's run came to, from what the job saw of it: `unusable` a folder it needed
// could not be used (or a deletion was refused), `errors` counted, `copied` any file copied,
// `stopped` by the user. Its exit status (ExitStatusOf) follows from it, so what a scheduled
// run's exit says and what the outcome file keeps can never disagree.
RunOutcome DecideOutcome(bool unusable, int errors, bool copied, bool stopped);
// 0 succeeded (or nothing known), 1 errors or stopped, 2 failed.
int ExitStatusOf(RunOutcome outcome);

// Days without a good run after which a backup that a schedule runs is overdue, unless the
// user chose otherwise.
inline constexpr int kDefaultOverdueDays = 7;

struct TBackUpOutcome
{
    RunOutcome Outcome = RunOutcome::Unknown;
    QDateTime Time; // when that run ended
    int Errors = 0;
    QString FirstError; // one line
    QDateTime LastSuccess;
    // A scheduled task has run this backup: it is one that a schedule runs.
    bool Scheduled = false;
    // Below 0: not chosen (kDefaultOverdueDays for a scheduled backup, else off); 0: off.
    int OverdueDays = -1;
    // "yyyy-MM-dd kind" of each notice sent (the newest day's only).
    QStringList Notified;
    bool operator==(const TBackUpOutcome&) const = default;
};

// Empty while no settings folder is set.
QString BackUpOutcomePath();

// The backups are keyed by name, which the program keeps unique.
TBackUpOutcome ReadBackUpOutcome(const QString& name);
bool RecordRunOutcome(const QString& name, RunOutcome outcome, int errors,
                      const QString& firstError, bool scheduled,
                      const QDateTime& when = QDateTime::currentDateTime());
bool SetOverdueDays(const QString& name, int days);
// A backup renamed keeps what is known of it; a deleted one loses it.
bool RenameBackUpOutcome(const QString& from, const QString& to);

// The `sections` an earlier version kept in this file that belong elsewhere now: `take` sees
// the file when any of them is there, and they go from it once `take` answers true.
bool HandOverOutcomeSections(const QStringList& sections,
                             const std::function<bool(const IniFile&)>& take);

// The days in force for `o`; 0 when overdue warnings are off.
int EffectiveOverdueDays(const TBackUpOutcome& o);
// No good run within the days in force. `lastBackUpDay` is the backup's own record of its
// last good run (a day number, below 0 when none), for backups older than this file.
bool IsOverdue(const TBackUpOutcome& o, int lastBackUpDay, const QDateTime& now);

// Remembers that a notice of `kind` went out for `name` on `day`; false when one already had,
// so that a backup is announced at most once a day for each outcome.
bool ClaimDailyNotice(const QString& name, const QString& kind, const QDate& day);
// Whether a notice of `kind` went out for `name` on `day`.
bool NoticeSent(const QString& name, const QString& kind, const QDate& day);

QString OutcomeKeyword(RunOutcome outcome);
// Unknown for a word that is no outcome's keyword.
RunOutcome OutcomeOfKeyword(const QString& keyword);
// "成功", "ｴﾗｰあり", "失敗", "中止"
QString OutcomeText(RunOutcome outcome);

} // namespace velv
