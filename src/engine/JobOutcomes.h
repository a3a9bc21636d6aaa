#pragma once
// The one writer of the outcome file for runs: how each backup of a job ended, kept once the
// job has ended, and the desktop notices counted as sent. The owner of a job (job control,
// which the window and the headless scheduled run share) hands it the job's report; the
// worker writes nothing there itself, so a process killed half-way through a job leaves the
// outcomes as they were, and the mark of the died run tells what happened.

#include "engine/BackUpJobThread.h"
#include "engine/RunNotices.h"

#include <QDate>
#include <QDateTime>
#include <QList>

namespace velv {

// Keeps how each backup of an ended job came out; `scheduled`: a scheduled task ran it.
void KeepJobOutcomes(const QList<TBackUpRunResult>& results, bool scheduled,
                     const QDateTime& ended = QDateTime::currentDateTime());

// Counts `notice` as sent for `today`, once a notification service took it: a notice that
// reached nobody is tried again by the next run.
void NoticeTaken(const TRunNotice& notice, const QDate& today);

} // namespace velv
