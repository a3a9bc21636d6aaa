// "Velv_outcome.ini" as the window reads it at start: each backup's last run, the mark of a
// run that never ended, and the log an unattended run left unseen.
#include "FuzzSupport.h"
#include "settings/BackUpOutcome.h"

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::PutInput(QStringLiteral("Velv_outcome.ini"), data, size);
    const TBackUpOutcome o = ReadBackUpOutcome(QStringLiteral("図面"));
    IsOverdue(o, -1, QDateTime::currentDateTime());
    TakeDiedRun();
    TakeUnseenLog();
    ClaimDailyNotice(QStringLiteral("図面"), QStringLiteral("failed"), QDate(2026, 3, 2));
    return 0;
}
