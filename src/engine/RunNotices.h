#pragma once
// Who is told what after a run nobody watched: one desktop notice per backup that failed or
// finished with errors (and, when the user asks for it, per backup that succeeded), and one
// per overdue backup; each backup and outcome at most once a day, also across the separate
// processes of scheduled runs (the outcome file keeps what was sent: see JobOutcomes).

#include "engine/BackUpJobThread.h"

#include <QDate>
#include <QList>
#include <QString>

namespace velv {

struct TRunNotice
{
    QString BackUp;
    QString Kind; // the outcome's keyword, or "overdue"
    QString Summary;
    QString Body;
    bool Critical = false;
};

// The notices for the backups of a run that started without the window in view; an
// attended run (`unattended` false) announces nothing, nor does a notice that went out
// today already.
QList<TRunNotice> NoticesAfterRun(const QList<TBackUpRunResult>& results, bool unattended,
                                  bool notifySuccess, const QDate& today);

// The notice for a backup found overdue, or none when one went out today.
QList<TRunNotice> OverdueNotice(const QString& backUp, int days, const QDate& today);

// The action of a notice: opens the window on the log of the run.
inline constexpr char16_t kShowLogAction[] = u"show-log";
inline constexpr char16_t kShowLogText[] = u"ログを見る";

} // namespace velv
