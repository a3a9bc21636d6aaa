/*
 * Runs the plug-in cycle in three stages held in mQueue, mAnnounced and mRunning. A mount signal
 * queues each matching backup. The head of the queue is announced with a cancellable notice and
 * the single-shot wait timer, and StartPending hands it to the host once the wait is over and
 * nothing is busy. JobEnded closes the running one, possibly ejecting its drive, and moves on to
 * the next. The same object also notes the drives of good runs and, for a scheduled or close-time
 * run, names the backups whose drives are absent.
 */
#include "engine/DriveArrivals.h"

#include "engine/DriveRuns.h"
#include "engine/JobKinds.h"
#include "platform/DesktopNotifications.h"
#include "platform/MountTable.h"

#include <QTimer>
#include <algorithm>
#include <utility>

namespace velv {

namespace {

// How often a run that waits for a job or a dialog looks again.
constexpr int kBusyRetryMs = 1000;

int IndexOfBackUp(const QList<TDataRec>& records, const QString& name)
{
    const auto it = std::find_if(records.begin(), records.end(),
                                 [&](const TDataRec& r) { return r.BackUpName == name; });
    // Returns -1 when no record has the name; with duplicate names the first one wins.
    return it == records.end() ? -1 : int(it - records.begin());
}

bool SelectsAny(const TJobKinds& k, const TDataRec& rec)
{
    // True when the job kind and the record both enable at least one of the revision, mirror or
    // two sync copies.
    return (k.revisioncopyF && rec.RevisionCopyF) || (k.MirrorCopyF && rec.MirroringF) ||
           (k.SycCopy1F && rec.subcopy1F) || (k.SycCopy2F && rec.subcopy2F);
}

} // namespace

TDriveArrivals::TDriveArrivals(Host host, bool listen, QObject* parent)
    : QObject(parent), mHost(std::move(host)), mListen(listen)
{
    // Single-shot, so each announcement waits once; StartPending checks isActive to tell a
    // finished wait from one still running.
    PlugInWaitTimer = new QTimer(this);
    PlugInWaitTimer->setObjectName(QStringLiteral("PlugInWaitTimer"));
    PlugInWaitTimer->setSingleShot(true);
    PlugInWaitTimer->setInterval(kDriveRunDelayMs);
    connect(PlugInWaitTimer, &QTimer::timeout, this, &TDriveArrivals::StartPending);
    mMonitor = new TUDisksMonitor(this);
    mNotifier = new TDesktopNotifier(this);
    connect(mMonitor, &TUDisksMonitor::mounted, this, &TDriveArrivals::OnMounted);
    connect(mNotifier, &TDesktopNotifier::actionInvoked, this, &TDriveArrivals::OnAction);
}

TDriveArrivals::~TDriveArrivals() = default;

uint TDriveArrivals::Notify(const QString& summary, bool critical, bool cancelAction)
{
    // The returned id is what OnAction matches against; a notice without the cancel action carries
    // no action key.
    TDesktopNotice notice{summary, {}, critical, {}, {}};
    if (cancelAction) {
        notice.ActionKey = QString::fromUtf16(kCancelDriveRunAction);
        notice.ActionText = QString::fromUtf16(kCancelDriveRunText);
    }
    return mNotifier->Notify(notice);
}

bool TDriveArrivals::Queued(const QString& backUp) const
{
    const auto same = [&](const Pending& p) { return p.backUp == backUp; };
    // A backup counts as queued while waiting, announced or running, so a second mount of any
    // drive it uses does not add it twice.
    return std::any_of(mQueue.begin(), mQueue.end(), same) || (mAnnounced && same(*mAnnounced)) ||
           (mRunning && same(*mRunning));
}

void TDriveArrivals::OnMounted(const TUDisksVolume& volume)
{
    // With listening off, mounts are ignored; a volume without a UUID could match no drive list.
    if (!mListen || volume.uuid.isEmpty()) return;
    const QDateTime now = QDateTime::currentDateTime();
    const QList<TDataRec> records = mHost.Records();
    for (int i = 0; i < records.size(); ++i) {
        const TDataRec& rec = records.at(i);
        const TBackUpDrives drives = ReadBackUpDrives(rec.BackUpName);
        if (drives.Run == DriveRun::Off || Queued(rec.BackUpName)) continue;
        if (!DriveUuidsOf(rec, drives).contains(volume.uuid, Qt::CaseInsensitive)) continue;
        // WhenDue queues only when DriveRunDue agrees; any other setting except Off queues on
        // every matching mount.
        if (drives.Run == DriveRun::WhenDue &&
            !DriveRunDue(drives, volume.uuid, ReadBackUpOutcome(rec.BackUpName), rec.LastBackUp2,
                         now))
            continue;
        // One mount may queue several backups for the same volume; the notice id stays 0 until the
        // backup is announced.
        mQueue.append({rec.BackUpName, volume, DriveName(drives, volume.uuid, volume.label), 0});
    }
    // A new announcement starts only when nothing is announced or running; otherwise the queue
    // waits for OnAction, StartPending or JobEnded to move it on.
    if (!mAnnounced && !mRunning) AnnounceNext();
}

void TDriveArrivals::AnnounceNext()
{
    if (mQueue.isEmpty()) return;
    // The head of the queue becomes the announced run, and its notice id is kept so the cancel
    // action can be matched to it.
    mAnnounced = mQueue.takeFirst();
    mAnnounced->notice =
        Notify(DriveArrivedText(mAnnounced->drive, mAnnounced->backUp), false, true);
    emit runAnnounced(mAnnounced->backUp, mAnnounced->drive);
    PlugInWaitTimer->start();
}

void TDriveArrivals::OnAction(uint id, const QString& key)
{
    // Only the cancel action of the notice for the run now announced counts; a click on an older
    // notice, or after the run has started, does nothing.
    if (key != QStringView(kCancelDriveRunAction) || !mAnnounced || mAnnounced->notice != id)
        return;
    PlugInWaitTimer->stop();
    const QString backUp = mAnnounced->backUp;
    mAnnounced.reset();
    emit runCancelled(backUp);
    // After a cancel, the next queued run is announced at once.
    AnnounceNext();
}

void TDriveArrivals::StartPending()
{
    // Called by the timer, by the busy retry and by JobEnded; it returns when no run is announced
    // (cancelled or already started) or the wait is still running.
    if (!mAnnounced || PlugInWaitTimer->isActive()) return;
    // A job of the user's (or an open dialog) goes first; this run follows.
    if (mHost.Busy && mHost.Busy()) {
        QTimer::singleShot(kBusyRetryMs, this, &TDriveArrivals::StartPending);
        return;
    }
    // The announcement is taken out before the start, so a later call from a pending retry finds
    // nothing to start.
    const Pending run = *std::exchange(mAnnounced, std::nullopt);
    // Looked up again by name, because the backup list may have changed during the wait.
    const int index = IndexOfBackUp(mHost.Records(), run.backUp);
    // The drive went again within the 10 seconds: nothing to copy onto.
    const auto volume = mMonitor->VolumeWithUuid(run.volume.uuid);
    // If the backup is gone, the drive is no longer mounted or the host refuses, the run is
    // dropped without a notice and the next one is announced; on success the fresh volume is kept
    // for a later eject.
    if (index >= 0 && volume && volume->isMounted() && mHost.StartRun(index))
        mRunning = Pending{run.backUp, *volume, run.drive, run.notice};
    else
        AnnounceNext();
}

void TDriveArrivals::JobEnded(const QList<TBackUpRunResult>& results)
{
    // Drives are noted for every job's results, whether or not a plug-in run is among them.
    NoteDrives(results);
    if (mRunning) {
        const Pending run = *mRunning;
        for (const TBackUpRunResult& r : results)
            if (r.Name == run.backUp) EndPluggedRun(r);
        // Cleared even when no result carries the running backup's name.
        mRunning.reset();
    }
    // An announced run whose wait has already ended was held back by Busy, so it starts on the
    // next event-loop turn; while the wait still runs, the timer starts it.
    if (mAnnounced && !PlugInWaitTimer->isActive())
        QTimer::singleShot(0, this, &TDriveArrivals::StartPending);
    else if (!mAnnounced)
        AnnounceNext();
}

void TDriveArrivals::EndPluggedRun(const TBackUpRunResult& result)
{
    // mRunning is still set here; JobEnded clears it afterwards.
    const Pending run = *mRunning;
    // The user who stopped it is at the machine: the drive stays as it is, unannounced.
    if (!ReadBackUpDrives(run.backUp).EjectAfterRun || result.Outcome == RunOutcome::Stopped)
        return;
    // Any outcome other than success or a stop keeps the drive mounted, with a critical notice.
    if (result.Outcome != RunOutcome::Succeeded) {
        Notify(DriveKeptAfterErrorsText(run.drive, run.backUp), true);
        return;
    }
    // Another backup waits for the same drive: it is pulled after the last of them.
    for (const Pending& p : std::as_const(mQueue))
        if (p.volume.uuid == run.volume.uuid) return;
    // Reached only after a good run with EjectAfterRun set and no queued run on the same volume.
    EjectDrive(run);
}

void TDriveArrivals::EjectDrive(const Pending& run)
{
    const QString drive = run.drive;
    // Only the shown name is captured; the reply becomes a notice, critical only on failure, and
    // is then emitted as ejected.
    mMonitor->Eject(run.volume, this, [this, drive](EjectResult result, const QString&) {
        switch (result) {
        case EjectResult::Ejected:
        case EjectResult::Unmounted:
            Notify(DriveRemovableText(drive), false);
            break;
        case EjectResult::Busy:
            Notify(DriveBusyText(drive), false);
            break;
        case EjectResult::Failed:
            Notify(DriveNotEjectedText(drive), true);
            break;
        }
        emit ejected(drive, result);
    });
}

std::optional<TUDisksVolume> TDriveArrivals::VolumeOfFolder(const QString& folder) const
{
    const MountPlace place = MountPlaceOf(folder);
    // A folder that lies under no known mount point gives no volume.
    if (place.isEmpty()) return std::nullopt;
    return mMonitor->VolumeMountedAt(place.mountPoint);
}

void TDriveArrivals::NoteDrives(const QList<TBackUpRunResult>& results)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QList<TDataRec> records = mHost.Records();
    for (const TBackUpRunResult& r : results) {
        // A run with errors still notes its drives; stopped or failed runs do not.
        if (r.Outcome != RunOutcome::Succeeded && r.Outcome != RunOutcome::Errors) continue;
        const int index = IndexOfBackUp(records, r.Name);
        if (index < 0) continue;
        QStringList noted;
        for (const QString& folder : DestinationsOf(records.at(index))) {
            const auto volume = VolumeOfFolder(folder);
            // A drive that holds several destinations is noted once per run; destinations not on a
            // UDisks2 volume with a UUID are skipped.
            if (!volume || volume->uuid.isEmpty() || noted.contains(volume->uuid)) continue;
            noted << volume->uuid;
            NoteDriveSuccess(r.Name, volume->uuid, volume->label, now);
        }
    }
}

QSet<int> TDriveArrivals::WaitingForDrive(TbackUpState state)
{
    QSet<int> waiting;
    // While the monitor reports itself unavailable, no backup is said to be waiting.
    if (!mMonitor->Unavailable().isEmpty()) return waiting;
    const QList<TDataRec> records = mHost.Records();
    for (int i = 0; i < records.size(); ++i) {
        const TDataRec& rec = records.at(i);
        const TBackUpDrives drives = ReadBackUpDrives(rec.BackUpName);
        // Only backups with drive runs on, whose job kinds for this state select at least one of
        // their copies, are checked.
        if (drives.Run == DriveRun::Off || !SelectsAny(JobKindsFor(rec, state), rec)) continue;
        const QStringList uuids = DriveUuidsOf(rec, drives);
        const bool present = std::any_of(uuids.begin(), uuids.end(), [&](const QString& u) {
            const auto v = mMonitor->VolumeWithUuid(u);
            return v && v->isMounted();
        });
        // A backup with no known drive is not waiting, and one with any of its drives mounted runs
        // as usual.
        if (uuids.isEmpty() || present) continue;
        waiting.insert(i);
        // The backup counts as waiting even when today's notice has already been claimed; only the
        // notice is skipped.
        if (!ClaimPlugInNotice(rec.BackUpName, QDate::currentDate())) continue;
        QStringList names;
        for (const QString& u : uuids)
            names << DriveName(drives, u, {});
        Notify(PlugInText(names, rec.BackUpName), false);
    }
    return waiting;
}

} // namespace velv
