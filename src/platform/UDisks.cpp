/*
 * Keeps a copy of UDisks2's objects from the system bus and works out from it which file systems
 * are mounted, then runs the steps that eject a drive. The constructor subscribes to
 * InterfacesAdded, InterfacesRemoved and PropertiesChanged, then reads every object once with
 * GetManagedObjects. Each signal merges its news into mObjects and calls Rebuild for that object
 * path. Rebuild recomputes the TUDisksVolume in mVolumes and emits mounted when a file system
 * gains its first mount point. Eject chains asynchronous calls, each started from the previous
 * reply: unmount, then lock of an encrypted container, then power-off of the drive.
 */
#include "platform/UDisks.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace velv {

namespace {

// D-Bus names of the service, its root object and the interfaces read or called here; kBusy is the
// error name that turns a refused unmount into EjectResult::Busy.
const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString kEncrypted = QStringLiteral("org.freedesktop.UDisks2.Encrypted");
const QString kBusy = QStringLiteral("org.freedesktop.UDisks2.Error.DeviceBusy");

// Reading the objects at start waits no longer than this; an unmount may flush a while.
constexpr int kQuestionMs = 1000;
// Each asynchronous step of Eject (unmount, lock, power off) may take up to 120000 ms, two
// minutes, before its reply counts as an error.
constexpr int kEjectMs = 120000;

QString NoBus()
{
    return QStringLiteral("ｼｽﾃﾑﾊﾞｽに接続できません");
}

QString NoService()
{
    return QStringLiteral("UDisks2 が見つかりません");
}

// An empty result means the call was answered. ServiceUnknown and NameHasNoOwner mean nothing owns
// the UDisks2 name. Any other error, a timeout after kQuestionMs included, gives the third reason
// text.
QString ReasonOf(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage) return {};
    const QString name = reply.errorName();
    if (name == u"org.freedesktop.DBus.Error.ServiceUnknown" ||
        name == u"org.freedesktop.DBus.Error.NameHasNoOwner")
        return NoService();
    return QStringLiteral("UDisks2 が応答しません");
}

// Values inside a signal arrive as an undemarshalled QDBusArgument, which qdbus_cast turns into
// the property map; otherwise the variant already holds a map.
QVariantMap MapOf(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(value);
    return value.toMap();
}

// "aay": each mount point a byte string with its terminating zero.
QStringList MountPointsOf(const QVariant& value)
{
    QList<QByteArray> raw;
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = value.value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            QByteArray one;
            arg >> one;
            raw << one;
        }
        arg.endArray();
    } else {
        raw = value.value<QList<QByteArray>>();
    }
    QStringList points;
    // Example: the bytes "/media/u/DISK/" plus a zero become "/media/u/DISK". A bare "/" keeps its
    // slash because only longer paths lose one, and an empty entry is dropped.
    for (QByteArray one : std::as_const(raw)) {
        if (one.endsWith('\0')) one.chop(1);
        if (one.size() > 1 && one.endsWith('/')) one.chop(1);
        if (!one.isEmpty()) points << QString::fromUtf8(one);
    }
    return points;
}

QString PathOf(const QVariant& value)
{
    if (value.canConvert<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// UDisks2 gives "/" rather than an empty path when a Drive or CryptoBackingDevice property names
// no object, so both count as none.
bool NoObject(const QString& path)
{
    return path.isEmpty() || path == u"/";
}

// A call to the UDisks2 service with no arguments yet; CallThen appends the options map that each
// step expects.
QDBusMessage Call(const QString& path, const QString& interface, const QString& method)
{
    return QDBusMessage::createMethodCall(kService, path, interface, method);
}

// a{oa{sa{sv}}} of GetManagedObjects, object by object.
QHash<QString, QVariantMap> ManagedObjects(const QVariant& value)
{
    QHash<QString, QVariantMap> objects;
    // A reply that is not a QDBusArgument yields no objects, and ReadObjects then stores nothing.
    if (!value.canConvert<QDBusArgument>()) return objects;
    const QDBusArgument arg = value.value<QDBusArgument>();
    arg.beginMap();
    while (!arg.atEnd()) {
        QDBusObjectPath path;
        QMap<QString, QVariantMap> interfaces;
        arg.beginMapEntry();
        arg >> path >> interfaces;
        arg.endMapEntry();
        QVariantMap all;
        for (auto it = interfaces.cbegin(); it != interfaces.cend(); ++it)
            all.insert(it.key(), it.value());
        objects.insert(path.path(), all);
    }
    arg.endMap();
    return objects;
}

// a{sa{sv}} of InterfacesAdded, as a map of maps.
QVariantMap InterfacesOf(const QVariant& value)
{
    QVariantMap all;
    if (!value.canConvert<QDBusArgument>()) return all;
    const QMap<QString, QVariantMap> interfaces = qdbus_cast<QMap<QString, QVariantMap>>(value);
    for (auto it = interfaces.cbegin(); it != interfaces.cend(); ++it)
        all.insert(it.key(), it.value());
    return all;
}

} // namespace

TUDisksMonitor::TUDisksMonitor(QObject* parent) : QObject(parent)
{
    // Without a system bus there are no subscriptions and no read: mUnavailable holds the reason,
    // and the monitor stays empty for good.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        mUnavailable = NoBus();
        return;
    }
    bus.connect(kService, kRoot, kObjectManager, QStringLiteral("InterfacesAdded"), this,
                SLOT(OnInterfacesAdded(QDBusMessage)));
    bus.connect(kService, kRoot, kObjectManager, QStringLiteral("InterfacesRemoved"), this,
                SLOT(OnInterfacesRemoved(QDBusMessage)));
    // Every object's properties: an empty path matches them all.
    bus.connect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
                SLOT(OnPropertiesChanged(QDBusMessage)));
    // Subscribing before this blocking read lets a change announced while it runs be delivered
    // afterwards and merged on top.
    ReadObjects();
}

TUDisksMonitor::~TUDisksMonitor() = default;

void TUDisksMonitor::ReadObjects()
{
    const QDBusMessage reply = QDBusConnection::systemBus().call(
        Call(kRoot, kObjectManager, QStringLiteral("GetManagedObjects")), QDBus::Block,
        kQuestionMs);
    // A failed or timed-out call leaves mObjects empty and records why, so Unavailable() reports
    // it.
    mUnavailable = ReasonOf(reply);
    if (!mUnavailable.isEmpty() || reply.arguments().isEmpty()) return;
    const QHash<QString, QVariantMap> objects = ManagedObjects(reply.arguments().constFirst());
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
        for (auto i = it.value().cbegin(); i != it.value().cend(); ++i)
            mObjects[it.key()][i.key()] = i.value().toMap();
    // Volumes are built only after every object is stored, because DriveOf and VolumeOf look up
    // the drive object and a crypto container, which may come later in hash order.
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
        Rebuild(it.key());
}

QString TUDisksMonitor::DriveOf(const QString& blockPath) const
{
    const QVariantMap block = mObjects.value(blockPath).value(kBlock);
    const QString drive = PathOf(block.value(QStringLiteral("Drive")));
    if (!NoObject(drive)) return drive;
    // An unlocked encrypted volume sits on its container, which sits on the drive.
    const QString backing = PathOf(block.value(QStringLiteral("CryptoBackingDevice")));
    // Follows an unlocked encrypted volume down to its container and tries the container's Drive.
    // A backing equal to the block itself stops the recursion with no drive.
    return NoObject(backing) || backing == blockPath ? QString() : DriveOf(backing);
}

TUDisksVolume TUDisksMonitor::VolumeOf(const QString& path) const
{
    const auto& interfaces = mObjects.value(path);
    const QVariantMap block = interfaces.value(kBlock);
    TUDisksVolume v;
    v.object = path;
    v.uuid = block.value(QStringLiteral("IdUUID")).toString();
    v.label = block.value(QStringLiteral("IdLabel")).toString();
    v.mountPoints =
        MountPointsOf(interfaces.value(kFilesystem).value(QStringLiteral("MountPoints")));
    v.cryptoBacking = PathOf(block.value(QStringLiteral("CryptoBackingDevice")));
    v.drive = DriveOf(path);
    const QVariantMap drive = mObjects.value(v.drive).value(kDrive);
    // Any one of the three makes the volume removable; for example, a fixed disk on the usb
    // ConnectionBus counts.
    v.removable = drive.value(QStringLiteral("Removable")).toBool() ||
                  drive.value(QStringLiteral("MediaRemovable")).toBool() ||
                  drive.value(QStringLiteral("ConnectionBus")).toString() == u"usb";
    return v;
}

void TUDisksMonitor::Rebuild(const QString& path)
{
    // An object without a Filesystem interface, or one whose interfaces were all removed, has no
    // volume; dropping it emits nothing.
    if (!mObjects.value(path).contains(kFilesystem)) {
        mVolumes.remove(path);
        return;
    }
    // A path absent from mVolumes reads as a default volume with no mount points, so a new object
    // that is already mounted also emits mounted. A later unmount followed by a new mount emits
    // again.
    const bool wasMounted = mVolumes.value(path).isMounted();
    const TUDisksVolume now = VolumeOf(path);
    mVolumes.insert(path, now);
    if (now.isMounted() && !wasMounted) emit mounted(now);
}

void TUDisksMonitor::OnInterfacesAdded(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2) return;
    const QString path = PathOf(args[0]);
    const QVariantMap interfaces = InterfacesOf(args[1]);
    for (auto it = interfaces.cbegin(); it != interfaces.cend(); ++it)
        mObjects[path][it.key()] = MapOf(it.value());
    Rebuild(path);
}

void TUDisksMonitor::OnInterfacesRemoved(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2) return;
    const QString path = PathOf(args[0]);
    for (const QString& interface : args[1].toStringList())
        mObjects[path].remove(interface);
    // An object left with no interfaces is forgotten, so OnPropertiesChanged ignores it from then
    // on.
    if (mObjects.value(path).isEmpty()) mObjects.remove(path);
    Rebuild(path);
}

void TUDisksMonitor::OnPropertiesChanged(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2) return;
    // The object comes from the message header, not from the arguments: the subscription with an
    // empty path hears every sender's object.
    const QString path = message.path();
    const QString interface = args[0].toString();
    // Only what UDisks2 announced as its own objects.
    if (!path.startsWith(kRoot + u'/') || !mObjects.contains(path)) return;
    const QVariantMap changed = MapOf(args[1]);
    // An interface not yet stored for a known object is created here from the changed properties
    // alone.
    QVariantMap& props = mObjects[path][interface];
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        props.insert(it.key(), it.value());
    Rebuild(path);
}

std::optional<TUDisksVolume> TUDisksMonitor::VolumeMountedAt(const QString& mountPoint) const
{
    // The match is exact; MountPointsOf stripped trailing slashes, so "/media/u/DISK/" finds
    // nothing. With several matches, hash order decides.
    for (const TUDisksVolume& v : mVolumes)
        if (v.mountPoints.contains(mountPoint)) return v;
    return std::nullopt;
}

std::optional<TUDisksVolume> TUDisksMonitor::VolumeWithUuid(const QString& uuid) const
{
    // An empty UUID would match every volume without one, so it matches none.
    if (uuid.isEmpty()) return std::nullopt;
    for (const TUDisksVolume& v : mVolumes)
        if (v.uuid.compare(uuid, Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
}

namespace {

using EjectDone = std::function<void(EjectResult, const QString&)>;

// Runs `call` and hands its reply to `next` on `context`'s thread.
void CallThen(QObject* context, QDBusMessage call,
              std::function<void(const QDBusMessage& reply)> next)
{
    // Lock, Unmount and PowerOff each take an a{sv} options argument as their last parameter.
    call << QVariantMap{}; // every step takes its options, none here
    QDBusConnection bus = QDBusConnection::systemBus();
    // The watcher is a child of context, so deleting context deletes the watcher and the
    // connection with it, and `next` never runs.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kEjectMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, next = std::move(next)] {
                         // deleteLater, not delete: the watcher is still emitting finished while
                         // this runs.
                         watcher->deleteLater();
                         next(watcher->reply());
                     });
}

void PowerOffDrive(QObject* context, const QString& drive, const EjectDone& done)
{
    // A volume without a drive object is already unmounted, so the result is Unmounted with no
    // detail.
    if (NoObject(drive)) {
        done(EjectResult::Unmounted, {});
        return;
    }
    CallThen(context, Call(drive, kDrive, QStringLiteral("PowerOff")),
             [done](const QDBusMessage& reply) {
                 // A refused power-off still leaves the file system unmounted, so the result is
                 // Unmounted carrying the service's message, never Failed.
                 const bool off = reply.type() == QDBusMessage::ReplyMessage;
                 done(off ? EjectResult::Ejected : EjectResult::Unmounted,
                      off ? QString() : reply.errorMessage());
             });
}

} // namespace

void TUDisksMonitor::Eject(const TUDisksVolume& volume, QObject* context,
                           std::function<void(EjectResult, const QString&)> done)
{
    // With no bus, `done` runs at once, before Eject returns, and not through the event loop.
    if (!QDBusConnection::systemBus().isConnected()) {
        done(EjectResult::Failed, NoBus());
        return;
    }
    // The drive and backing paths are copied into the lambdas, so the reply handlers do not depend
    // on `volume` outliving this call.
    const QString drive = volume.drive;
    const QString backing = volume.cryptoBacking;
    CallThen(context, Call(volume.object, kFilesystem, QStringLiteral("Unmount")),
             [context, drive, backing, done](const QDBusMessage& reply) {
                 if (reply.type() != QDBusMessage::ReplyMessage) {
                     // Only the DeviceBusy error name counts as Busy; timeouts and every other
                     // refusal are Failed.
                     done(reply.errorName() == kBusy ? EjectResult::Busy : EjectResult::Failed,
                          reply.errorMessage());
                     return;
                 }
                 if (NoObject(backing)) {
                     PowerOffDrive(context, drive, done);
                     return;
                 }
                 // The container is locked first: a drive switched off with its key still
                 // open leaves a stale mapping behind.
                 CallThen(context, Call(backing, kEncrypted, QStringLiteral("Lock")),
                          [context, drive, done](const QDBusMessage&) {
                              // The lock's reply is ignored: the drive is powered off whether or
                              // not the lock succeeded.
                              PowerOffDrive(context, drive, done);
                          });
             });
}

} // namespace velv
