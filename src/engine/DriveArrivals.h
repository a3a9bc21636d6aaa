#pragma once
// The USB drive does the asking: when a drive that holds a backup's destination is mounted
// and the backup runs on plug-in, one notice says so, and the run starts 10 seconds later
// unless the notice's "ｷｬﾝｾﾙ" was pressed. After a good run the drive is unmounted and
// switched off where the backup asks for it. Drives that a scheduled or close-time run wanted
// and did not find are named in a notice (once a day) instead of a failed run. Every good
// run notes its drives, so that rotating drives each keep their own last run.

#include "engine/BackUpJobThread.h"
#include "platform/UDisks.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

class QTimer;

namespace velv {

class TDesktopNotifier;

class TDriveArrivals : public QObject
{
    Q_OBJECT
public:
    // What the front end does for a plug-in run.
    struct Host
    {
        // Starts the backup at `index` on its own; false when it cannot now.
        std::function<bool(int index)> StartRun;
        // A job runs (or a dialog is open): the run waits for the next JobEnded.
        std::function<bool()> Busy;
        // The backup list as it stands now.
        std::function<QList<TDataRec>()> Records;
    };
    // `listen`: runs start on plug-in (a scheduled run that ends at once only looks).
    TDriveArrivals(Host host, bool listen, QObject* parent = nullptr);
    ~TDriveArrivals() override;

    TUDisksMonitor* Monitor() const { return mMonitor; }
    // The wait between the notice and the run.
    QTimer* PlugInWaitTimer = nullptr;

    // After every job: notes the drives of its good runs and ends a plug-in run.
    void JobEnded(const QList<TBackUpRunResult>& results);
    // The backups that a run of kind `state` would want a drive for that is not plugged in,
    // by index, each said once a day in a notice. Empty where drives cannot be watched.
    QSet<int> WaitingForDrive(TbackUpState state);
    // The drive currently holding `folder`, if UDisks2 knows it.
    std::optional<TUDisksVolume> VolumeOfFolder(const QString& folder) const;

signals:
    // A plug-in run was announced, cancelled, started; for the window's log pane and tests.
    void runAnnounced(const QString& backUp, const QString& drive);
    void runCancelled(const QString& backUp);
    void ejected(const QString& drive, velv::EjectResult result);

private:
    struct Pending
    {
        QString backUp;
        TUDisksVolume volume;
        QString drive; // shown name
        uint notice = 0;
    };
    void OnMounted(const TUDisksVolume& volume);
    void OnAction(uint id, const QString& key);
    void AnnounceNext();
    void StartPending();
    void EndPluggedRun(const TBackUpRunResult& result);
    void EjectDrive(const Pending& run);
    void NoteDrives(const QList<TBackUpRunResult>& results);
    bool Queued(const QString& backUp) const;
    uint Notify(const QString& summary, bool critical, bool cancelAction = false);

    Host mHost;
    bool mListen;
    TUDisksMonitor* mMonitor = nullptr;
    TDesktopNotifier* mNotifier = nullptr;
    QList<Pending> mQueue;
    std::optional<Pending> mAnnounced; // waiting out its 10 seconds (or a job)
    std::optional<Pending> mRunning;
};

} // namespace velv
