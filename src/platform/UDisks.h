#pragma once
// The drives of the machine as UDisks2 on the system bus tells them, from the user's own
// session: which file systems are mounted where, the news of one being mounted, and the
// unmount and power-off that make a drive safe to pull. No root and no udev rule: the
// desktop's own automount mounts the drive, we only listen. Without a system bus or without
// the service nothing is heard and nothing fails; Unavailable() says why.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QDBusMessage;

namespace velv {

// One file system UDisks2 knows.
struct TUDisksVolume
{
    QString object;          // the block device's object path
    QString uuid;            // the file system's UUID ("IdUUID")
    QString label;           // its label ("IdLabel"), may be empty
    QStringList mountPoints; // without a trailing "/"
    QString drive;           // the drive's object path; "/" or empty when none
    QString cryptoBacking;   // an unlocked encrypted volume's container; "/" or empty
    bool removable = false;  // on a drive that can be pulled (removable, or on USB)
    bool isMounted() const { return !mountPoints.isEmpty(); }
};

// How the unmount and power off after a run went.
enum class EjectResult {
    Ejected,   // unmounted and switched off: the drive may be pulled
    Unmounted, // unmounted, but the drive could not be switched off (still safe to pull)
    Busy,      // another program uses the drive: it stays mounted
    Failed,    // the unmount was refused for another reason: it stays mounted
};

class TUDisksMonitor : public QObject
{
    Q_OBJECT
public:
    // Connects to the system bus and reads UDisks2's objects once (waits at most a second).
    explicit TUDisksMonitor(QObject* parent = nullptr);
    ~TUDisksMonitor() override;

    // Why drives cannot be watched ("ｼｽﾃﾑﾊﾞｽに接続できません", "UDisks2 が見つかりません");
    // empty when they can.
    QString Unavailable() const { return mUnavailable; }

    QList<TUDisksVolume> Volumes() const { return mVolumes.values(); }
    // The mounted file system whose mount point is `mountPoint` (no trailing "/").
    std::optional<TUDisksVolume> VolumeMountedAt(const QString& mountPoint) const;
    std::optional<TUDisksVolume> VolumeWithUuid(const QString& uuid) const;

    // Unmounts the file system of `volume`, locks its encrypted container where it has one,
    // and powers its drive off; `done` runs on `context`'s thread, never after it is gone.
    // `detail` is the service's message of a refusal.
    void Eject(const TUDisksVolume& volume, QObject* context,
               std::function<void(EjectResult result, const QString& detail)> done);

signals:
    // A file system was mounted (it had no mount point before, or was new).
    void mounted(const velv::TUDisksVolume& volume);

private slots:
    void OnInterfacesAdded(const QDBusMessage& message);
    void OnInterfacesRemoved(const QDBusMessage& message);
    void OnPropertiesChanged(const QDBusMessage& message);

private:
    struct Object;
    void ReadObjects();
    void Apply(const QString& path, const QVariantMap& interfaces);
    TUDisksVolume VolumeOf(const QString& path) const;
    void Rebuild(const QString& path);
    QString DriveOf(const QString& blockPath) const;

    QString mUnavailable;
    // Every object's interfaces and their properties, as last heard.
    QHash<QString, QHash<QString, QVariantMap>> mObjects;
    QHash<QString, TUDisksVolume> mVolumes; // the file systems, by object path
};

} // namespace velv
