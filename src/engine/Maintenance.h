#pragma once
// The part of the maintenance request that needs no window: reading the keeping period,
// which revision folders a clean-up takes, and what it will take before it runs, so the
// user can be shown which folders go, with their dates and sizes.

#include "settings/DataRec.h"

#include <QDate>
#include <QList>
#include <QString>

namespace velv {

// The keeping period as typed: empty is 0; anything but a whole number of days from 0
// upwards is refused (a negative period would keep a folder from the future).
bool ParseKeepingDays(const QString& text, int& days);

// A file time in nanoseconds as whole milliseconds, the resolution at which revision
// folders are compared.
qint64 RoundedMsecs(qint64 nsecs);

// The time a revision folder counts with: its last write, but never later than the end of
// the day its name gives. A later time means something was removed from it since, most
// likely a clean-up of this very folder that was interrupted or failed half-way; that
// folder must not pass for the newest, or the next clean-up would count back from it and
// delete the revisions within the keeping period.
qint64 RevisionFolderMsecs(const QString& name, qint64 nsecs);

// Whether the clean-up takes a revision folder of one folder: it is not later than `days`
// before the newest revision folder there (millisecond times). The newest one always
// stays, also with a period of 0, so no clean-up takes the last copy of a folder.
bool RevisionFolderExpired(qint64 msecs, const QString& name, qint64 newestMsecs,
                           const QString& newestName, int days);

// One revision folder a clean-up would delete.
struct TCleanUpFolder
{
    QString path;     // with a trailing "/"
    qint64 msecs = 0; // the time the clean-up judges it by (RevisionFolderMsecs)
    qint64 bytes = 0; // the files inside it; links count as nothing, never followed
};

// What a clean-up with `p` would delete (all backups' revision folders with dAlldelF), in
// the order of the folders' paths.
struct TCleanUpPlan
{
    int folders = 0;
    qint64 bytes = 0;   // the sum over `list`
    int unreadable = 0; // folders of the walk that could not be listed
    QList<TCleanUpFolder> list;
};
TCleanUpPlan PlanCleanUp(const TDeleteFolderParam& p, const QList<TDataRec>& records);

// One revision folder as a thinning would judge it.
struct TThinPlanFolder
{
    QString path; // with a trailing "/"
    QDate day;
    qint64 bytes = 0; // counted only for those that go
    bool keep = false;
    QString rule; // why it stays ("週: 2026-W49"); empty when it goes
};

// What thinning the revision tree `folder` by `rule` would do now, folder by folder in the
// order of their paths.
struct TThinPlan
{
    int going = 0;
    int staying = 0;
    qint64 bytes = 0; // freed by the folders that go
    int unreadable = 0;
    QList<TThinPlanFolder> list;
};
TThinPlan PlanThinning(const QString& folder, const TThinRule& rule);
// The plan as lines: each folder with its date, what it frees or the rule that keeps it,
// and the totals.
QString ThinPlanText(const TThinPlan& plan);
// One line for the box above that list: how many go from `folder`, and the room they free.
QString ThinPlanSummary(const TThinPlan& plan, const QString& folder);

// True when `folder` lies inside (or is) the revision folder of a backup of `records`.
bool IsBackUpRevisionTree(const QString& folder, const QList<TDataRec>& records);

// "1.5 MB" and the like.
QString SizeText(qint64 bytes);

// The question before the maintenance job deletes.
QString MaintenanceConfirmText(const TCleanUpPlan& plan, const QString& folder, bool allBackUps,
                               const QList<TDataRec>& records);
// The folders that question is about, one line each with its date and size, and the total.
QString MaintenanceFolderList(const TCleanUpPlan& plan);

} // namespace velv
