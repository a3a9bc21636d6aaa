#pragma once
// "Velv_journal.ini": what the program keeps of its runs, apart from how each backup's run
// ended (the outcome file): the mark of a run in progress, the log of a run nobody watched
// that went wrong, and how long each kind of job last took. Kept beside the backup list; a
// missing or unreadable file only means that nothing is known. Versions before it kept the
// same sections in the outcome file: they are taken over from there the first time the
// journal is used.

#include "settings/BackUpOutcome.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace velv {

// Empty while no settings folder is set.
QString RunJournalPath();

// A run is marked on disk while it goes: one whose process died leaves its mark.
struct TRunMark
{
    QDateTime Started;
    QString Job;
};
bool MarkRunStarted(const QString& job, const QDateTime& when = QDateTime::currentDateTime());
bool MarkRunEnded();
// The mark a run left that never ended, cleared as it is taken.
std::optional<TRunMark> TakeDiedRun();

// A run nobody watched failed or ended with errors: its log is kept aside, named here, until
// the window has shown it.
struct TUnseenLog
{
    QString Path;
    RunOutcome Outcome = RunOutcome::Unknown;
};
bool RememberUnseenLog(const TUnseenLog& log);
// The log remembered; empty when none. Take clears it as it is taken.
TUnseenLog PeekUnseenLog();
TUnseenLog TakeUnseenLog();

// How long the last run of a kind of job took that ran to its end, errors or not: what the
// next run's remaining time is estimated from. `jobKey` names the kind of job and what it
// covers: all backups or the one backup's name. 0 when nothing is known.
qint64 LastJobMs(const QString& jobKey);
bool RememberJobMs(const QString& jobKey, qint64 ms);

} // namespace velv
