// The schedule as the system settings dialog reads it back: the timer unit in the user's
// systemd folder and our marked line of the user's crontab, either of which the user (or
// another program) may have edited.
#include "FuzzSupport.h"
#include "platform/Scheduler.h"

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WorkDir();
    const QString text = QString::fromUtf8(fuzz::Bytes(data, size));
    ScheduleFromTimer(text);
    for (const QString& line : text.split(u'\n'))
        ScheduleFromCron(line);
    return 0;
}
