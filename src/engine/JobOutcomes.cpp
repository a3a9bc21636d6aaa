/*
 * Passes a finished job's per-backup results and its claimed notices on to the outcome store.
 */
#include "engine/JobOutcomes.h"

#include "settings/BackUpOutcome.h"

namespace velv {

void KeepJobOutcomes(const QList<TBackUpRunResult>& results, bool scheduled, const QDateTime& ended)
{
    for (const TBackUpRunResult& r : results)
        RecordRunOutcome(r.Name, r.Outcome, r.Errors, r.FirstError, scheduled, ended);
}

void NoticeTaken(const TRunNotice& notice, const QDate& today)
{
    // A notice without a backup name is never claimed.
    if (!notice.BackUp.isEmpty()) ClaimDailyNotice(notice.BackUp, notice.Kind, today);
}

} // namespace velv
