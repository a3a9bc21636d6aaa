// "Velv_outcome.ini" as the window reads it at start: each backup's last run, and what an
// earlier version kept there of the runs (the mark of a run that never ended, the log an
// unattended run left unseen), taken over by the run journal.
#include "FuzzSupport.h"
#include "settings/BackUpOutcome.h"
#include "settings/RunJournal.h"

#include <QFile>

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::PutInput(QStringLiteral("Velv_outcome.ini"), data, size);
    QFile::remove(RunJournalPath()); // so that each input is taken over as an earlier one
    const TBackUpOutcome o = ReadBackUpOutcome(QStringLiteral("図面"));
    IsOverdue(o, -1, QDateTime::currentDateTime());
    TakeDiedRun();
    TakeUnseenLog();
    ClaimDailyNotice(QStringLiteral("図面"), QStringLiteral("failed"), QDate(2026, 3, 2));
    return 0;
}
