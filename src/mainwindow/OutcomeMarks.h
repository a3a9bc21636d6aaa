#pragma once
// What the window shows of each backup's last run: the mark over its age icon, the text
// beside it, the tab's tip, and the tray icon's tip and image. A backup's age (the date of
// its last good run) keeps its green, yellow and red; the mark says what went wrong since.

#include "settings/BackUpOutcome.h"
#include "settings/DataRec.h"

#include <QList>
#include <QString>

namespace velv {

// Failed and Errors tell the user to read a log; Overdue that no run happened at all (the
// machine was off, the schedule is gone), so it has a mark of its own.
enum class BackUpMark { None, Overdue, Errors, Failed };

struct TOutcomeSummary
{
    QString Name;
    TBackUpOutcome Last;
    bool Overdue = false;
    BackUpMark Mark = BackUpMark::None;
};

TOutcomeSummary SummaryOf(const TDataRec& rec, const QDateTime& now);

// "" for None, else "failed", "errors", "overdue": the mark's name for VelvIcon.
QString MarkName(BackUpMark mark);
// The age icon ("bit5"), with "+mark" when the backup carries one.
QString AgeIconName(const TDataRec& rec, const TOutcomeSummary& s, int today);
// When the backup last ran well ("yyyy年MM月dd日 hh:mm"); empty when no good run is known.
QString LastSuccessText(const TDataRec& rec, const TOutcomeSummary& s);
// The sub panel's text: the last good run, then what needs the user's eye.
QString OutcomeLabel(const TDataRec& rec, const TOutcomeSummary& s);
// One line on the backup's last run, for the tab and the tray ("" when all is well).
QString OutcomeLine(const TOutcomeSummary& s);
// The worst mark of all the backups.
BackUpMark WorstMark(const QList<TOutcomeSummary>& all);
QString TrayToolTip(const QList<TOutcomeSummary>& all);
// "velvane", or "velvane+mark" while a backup needs attention.
QString TrayIconName(const QList<TOutcomeSummary>& all);

} // namespace velv
