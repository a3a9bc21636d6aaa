// A stand-in for the desktop services the program talks to, for tests on a private bus:
// the notification server, logind's manager and the desktop portal's global shortcuts. Every call
// it receives becomes one line of the record file (see tests/common/StandInBus.h for the format);
// it prints "ready" once it owns its names.
//
//   velv_standin_bus --address <bus> --record <file>
//                    [--notifications [--keep-notices] [--body-markup]] [--login1]
//                    [--refuse-inhibit] [--can-power-off <answer>] [--refuse-power-off]
//                    [--portal] [--refuse-bind]
//                    [--udisks [--unmount-busy | --unmount-refused] [--run-umount]]

#include "platform/PortalShortcutList.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

// Well-known names of the services this process can own; each name is claimed only when its option
// is given.
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// Interface and service name of the control object that tests use to drive this process.
const QString kControl = QStringLiteral("local.StandIn");
// Connection name that QDBusConnection::connectToBus requires.
const QString kBusName = QStringLiteral("standin");

// Backslash is escaped first so the backslashes added for tabs and newlines are not doubled.
// Afterwards no field holds a raw tab or newline, and each record stays on one line.
QString Escaped(QString value)
{
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'\t', QStringLiteral("\\t"));
    value.replace(u'\n', QStringLiteral("\\n"));
    return value;
}

class Recorder
{
public:
    explicit Recorder(const QString& path) : mFile(path) {}
    // Appends, so lines already in the file are kept.
    bool Open() { return mFile.open(QIODevice::WriteOnly | QIODevice::Append); }
    // One call: its name, then "key=value" fields, tab-separated.
    void Record(const QString& method, const QList<QPair<QString, QString>>& fields)
    {
        QString line = method;
        for (const auto& [key, value] : fields)
            line += u'\t' + key + u'=' + Escaped(value);
        mFile.write((line + u'\n').toUtf8());
        // Flushes each line so a test reading the file while this process runs sees every call as
        // soon as it was handled.
        mFile.flush();
    }

private:
    QFile mFile;
};

// A hint as the record shows it: a byte as its number, any other type with its type's name,
// so a test sees a hint sent in the wrong type.
QString HintText(const QVariant& hint, bool wantByte)
{
    // An absent hint records as an empty field.
    if (!hint.isValid()) return {};
    // The urgency must arrive as a D-Bus byte; an int would show as "int:2" instead of "2".
    if (wantByte)
        return hint.metaType().id() == QMetaType::UChar
                   ? QString::number(hint.value<uchar>())
                   : QString::fromLatin1(hint.typeName()) + u':' + hint.toString();
    return hint.toString();
}

class Notifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    Notifications(Recorder& recorder, bool bodyMarkup) : mRecorder(recorder), mMarkup(bodyMarkup) {}
    // Each notice expires (NotificationClosed, reason 1) a moment after it was shown, as a
    // server's default timeout ends it; kept notices stay until the test closes them.
    bool keep = false;

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout)
    {
        // Ids count up from 1, one per call. The replaces argument is only recorded, so a
        // replacing notice still gets a new id.
        const uint id = ++mLastId;
        mRecorder.Record(
            QStringLiteral("Notify"),
            {{QStringLiteral("app"), app},
             {QStringLiteral("replaces"), QString::number(replaces)},
             {QStringLiteral("icon"), icon},
             {QStringLiteral("summary"), summary},
             {QStringLiteral("body"), body},
             {QStringLiteral("actions"), actions.join(u'|')},
             {QStringLiteral("urgency"), HintText(hints.value(QStringLiteral("urgency")), true)},
             {QStringLiteral("desktop-entry"),
              HintText(hints.value(QStringLiteral("desktop-entry")), false)},
             {QStringLiteral("timeout"), QString::number(timeout)},
             {QStringLiteral("id"), QString::number(id)}});
        // Unless notices are kept, the close with reason 1 comes 200 ms later through the event
        // loop, well after the reply.
        if (!keep) QTimer::singleShot(200, this, [this, id] { emit NotificationClosed(id, 1); });
        return id;
    }
    QStringList GetCapabilities()
    {
        mRecorder.Record(QStringLiteral("GetCapabilities"), {});
        QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
        // body-markup is offered only with --body-markup, so a test can check both kinds of body.
        if (mMarkup) capabilities << QStringLiteral("body-markup");
        return capabilities;
    }
    // A close the caller asks for sends reason 3 and records nothing.
    void CloseNotification(uint id) { emit NotificationClosed(id, 3); }

signals:
    void ActionInvoked(uint id, const QString& key);
    void NotificationClosed(uint id, uint reason);

private:
    Recorder& mRecorder;
    bool mMarkup;
    uint mLastId = 0;
};

class LoginManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    LoginManager(Recorder& recorder, bool refuse, QString canPowerOff, bool refusePowerOff)
        : mRecorder(recorder), mRefuse(refuse), mCanPowerOff(std::move(canPowerOff)),
          mRefusePowerOff(refusePowerOff)
    {}

public slots:
    // Hands out the write end of a pipe and keeps the read end: its end of file is the
    // lock's release, as with logind's own lock.
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode)
    {
        // Lock numbers count from 1 and are recorded before any refusal, so a refused call still
        // shows up with its number.
        const int lock = ++mLastLock;
        mRecorder.Record(QStringLiteral("Inhibit"),
                         {{QStringLiteral("what"), what},
                          {QStringLiteral("who"), who},
                          {QStringLiteral("why"), why},
                          {QStringLiteral("mode"), mode},
                          {QStringLiteral("lock"), QString::number(lock)}});
        int ends[2];
        // With --refuse-inhibit the pipe is never made. In either failure case the error reply
        // takes the place of the empty return value.
        if (mRefuse || ::pipe2(ends, O_CLOEXEC) != 0) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("refused by the stand-in"));
            return {};
        }
        // Watches the read end, which becomes readable on data and on end of file.
        auto* watch = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
        connect(watch, &QSocketNotifier::activated, this, [this, watch, lock] {
            char buffer[64];
            // Data is only drained. A read of 0 or an error means every write end has closed; this
            // is recorded as the lock's release, then the descriptor is closed and the watcher
            // freed.
            if (::read(int(watch->socket()), buffer, sizeof buffer) > 0) return;
            mRecorder.Record(QStringLiteral("Released"),
                             {{QStringLiteral("lock"), QString::number(lock)}});
            ::close(int(watch->socket()));
            watch->deleteLater();
        });
        QDBusUnixFileDescriptor handedOut(ends[1]); // a copy of its own
        ::close(ends[1]);
        return handedOut;
    }

    QString CanPowerOff()
    {
        mRecorder.Record(QStringLiteral("CanPowerOff"), {});
        // The answer given with --can-power-off, returned as is.
        return mCanPowerOff;
    }

    // Records the request and switches nothing off, of course.
    void PowerOff(bool interactive)
    {
        mRecorder.Record(QStringLiteral("PowerOff"),
                         {{QStringLiteral("interactive"),
                           interactive ? QStringLiteral("true") : QStringLiteral("false")}});
        // The request is recorded even when it is refused.
        if (mRefusePowerOff)
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("refused by the stand-in"));
    }

private:
    Recorder& mRecorder;
    bool mRefuse;
    QString mCanPowerOff;
    bool mRefusePowerOff;
    int mLastLock = 0;
};

// The desktop portal's global shortcuts as a desktop without a dialog answers them: each
// request is answered with its Response signal on the request object the caller's token names.
class Portal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    Portal(Recorder& recorder, QDBusConnection& bus, bool refuseBind)
        : mRecorder(recorder), mBus(bus), mRefuseBind(refuseBind)
    {}
    // Version of the interface, always 1.
    uint version() const { return 1; }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options)
    {
        // The request path comes from handle_token and the session path from session_handle_token;
        // ObjectPath builds both under the caller's name.
        const QString token = options.value(QStringLiteral("handle_token")).toString();
        const QString session = ObjectPath(
            u"session", options.value(QStringLiteral("session_handle_token")).toString());
        mRecorder.Record(QStringLiteral("CreateSession"),
                         {{QStringLiteral("handle_token"), token},
                          {QStringLiteral("session_handle_token"),
                           options.value(QStringLiteral("session_handle_token")).toString()},
                          {QStringLiteral("session"), session}});
        // The reply carries the request path; the session handle arrives only in the Response
        // signal.
        return Respond(token, 0, {{QStringLiteral("session_handle"), session}});
    }
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session,
                                  const QList<PortalShortcut>& shortcuts,
                                  const QString& parentWindow, const QVariantMap& options)
    {
        const QString token = options.value(QStringLiteral("handle_token")).toString();
        QList<PortalShortcut> chosen;
        // One record line per shortcut, all with the same token. A call with no shortcuts records
        // nothing but is still answered.
        for (const PortalShortcut& s : shortcuts) {
            const QString trigger =
                s.Properties.value(QStringLiteral("preferred_trigger")).toString();
            mRecorder.Record(QStringLiteral("BindShortcuts"),
                             {{QStringLiteral("session"), session.path()},
                              {QStringLiteral("id"), s.Id},
                              {QStringLiteral("description"),
                               s.Properties.value(QStringLiteral("description")).toString()},
                              {QStringLiteral("preferred_trigger"), trigger},
                              {QStringLiteral("parent_window"), parentWindow},
                              {QStringLiteral("handle_token"), token}});
            // Each shortcut is granted, with its preferred trigger echoed as the trigger
            // description.
            chosen << PortalShortcut{s.Id, {{QStringLiteral("trigger_description"), trigger}}};
        }
        // Code 2 ends the request without results; code 0 carries the granted shortcuts.
        if (mRefuseBind) return Respond(token, 2, {});
        return Respond(token, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(chosen)}});
    }

signals:
    void Activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                   const QVariantMap& options);

private:
    QString ObjectPath(const char16_t* kind, const QString& token) const
    {
        // The caller's unique name without its leading ':' and with dots as underscores, so
        // ":1.42" becomes "1_42". It reads the message being handled, so it works only during a
        // D-Bus call, which is when every caller here uses it.
        QString sender = message().service().mid(1);
        sender.replace(u'.', u'_');
        return kPortalPath + u'/' + QString::fromUtf16(kind) + u'/' + sender + u'/' + token;
    }
    // The answer follows the method's reply, as a real portal's does after its dialog.
    QDBusObjectPath Respond(const QString& token, uint code, const QVariantMap& results)
    {
        const QString request = ObjectPath(u"request", token);
        // A zero-delay timer defers the signal to the event loop, which runs only after the slot's
        // return value has gone out as the reply. The request path, code and results are captured
        // by value.
        QTimer::singleShot(0, this, [this, request, code, results] {
            QDBusMessage response = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"));
            // The Response signal's arguments: the code, then the results map.
            response << code << results;
            mBus.send(response);
        });
        return QDBusObjectPath(request);
    }

    Recorder& mRecorder;
    // Refers to main's connection, which lives as long as the event loop.
    QDBusConnection& mBus;
    bool mRefuseBind;
};

// UDisks2 as a desktop's drives show it: file systems (a block device object with the Block and
// Filesystem interfaces) on drives (with the Drive interface), announced through the object
// manager and their MountPoints property. The test adds, mounts and removes them through the
// control object; Unmount and PowerOff are recorded, and refused where the test asks for it.
using InterfaceMap = QMap<QString, QVariantMap>;
using ObjectMap = QMap<QDBusObjectPath, InterfaceMap>;

const QString kUDisks = QStringLiteral("org.freedesktop.UDisks2");
const QString kUDisksRoot = QStringLiteral("/org/freedesktop/UDisks2");
const QString kBlockIf = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystemIf = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDriveIf = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString kManagerIf = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kPropertiesIf = QStringLiteral("org.freedesktop.DBus.Properties");

// One file system; an empty mountPoint means it is not mounted.
struct Volume
{
    QString uuid, label, mountPoint;
};

class UDisks : public QDBusVirtualObject
{
public:
    // How Unmount answers: it succeeds, fails as busy, or fails with a general error.
    enum class Unmount { Works, Busy, Refused };
    UDisks(Recorder& recorder, QDBusConnection& bus, Unmount unmount, bool runUmount)
        : mRecorder(recorder), mBus(bus), mUnmount(unmount), mRunUmount(runUmount)
    {}

    // A file system and its drive share one id, under the block_devices and drives paths.
    static QString BlockPath(const QString& id) { return kUDisksRoot + u"/block_devices/" + id; }
    static QString DrivePath(const QString& id) { return kUDisksRoot + u"/drives/" + id; }

    void Add(const QString& id, const Volume& v)
    {
        // Adding an id already present replaces its volume and announces it again. The drive is
        // announced before the block device whose Drive property names it.
        mVolumes.insert(id, v);
        Announce(DrivePath(id), DriveInterfaces(id));
        Announce(BlockPath(id), BlockInterfaces(id));
    }
    void Mount(const QString& id, const QString& mountPoint)
    {
        // Ids that were never added are ignored.
        if (!mVolumes.contains(id)) return;
        mVolumes[id].mountPoint = mountPoint;
        QDBusMessage changed = QDBusMessage::createSignal(BlockPath(id), kPropertiesIf,
                                                          QStringLiteral("PropertiesChanged"));
        // PropertiesChanged arguments: the interface, the changed properties, and an empty list of
        // invalidated ones.
        changed << kFilesystemIf
                << QVariantMap{{QStringLiteral("MountPoints"), MountPoints(mountPoint)}}
                << QStringList();
        mBus.send(changed);
    }
    void Remove(const QString& id)
    {
        // Removing an unknown id sends nothing. Otherwise the block device's interfaces are
        // removed before its drive's.
        if (!mVolumes.remove(id)) return;
        for (const auto& [path, interfaces] :
             {std::pair{BlockPath(id), QStringList{kBlockIf, kFilesystemIf}},
              std::pair{DrivePath(id), QStringList{kDriveIf}}}) {
            QDBusMessage removed = QDBusMessage::createSignal(kUDisksRoot, kManagerIf,
                                                              QStringLiteral("InterfacesRemoved"));
            removed << QVariant::fromValue(QDBusObjectPath(path)) << interfaces;
            mBus.send(removed);
        }
    }

    // No introspection data is given; calls are dispatched by member name alone.
    QString introspect(const QString&) const override { return {}; }

    // Registered with SubPath, this object receives calls to the root and to every path below it.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        QDBusMessage reply;
        // Lists the drive and the block device of every volume.
        if (message.path() == kUDisksRoot && member == u"GetManagedObjects") {
            ObjectMap all;
            for (auto it = mVolumes.cbegin(); it != mVolumes.cend(); ++it) {
                all.insert(QDBusObjectPath(DrivePath(it.key())), DriveInterfaces(it.key()));
                all.insert(QDBusObjectPath(BlockPath(it.key())), BlockInterfaces(it.key()));
            }
            reply = message.createReply(QVariant::fromValue(all));
        } else if (member == u"Unmount") {
            reply = DoUnmount(message);
        } else if (member == u"PowerOff") {
            mRecorder.Record(QStringLiteral("PowerOff"),
                             {{QStringLiteral("object"), message.path()}});
            reply = message.createReply();
        } else if (member == u"GetAll" && message.path() == kUDisksRoot) {
            reply = message.createReply(QVariant::fromValue(QVariantMap{}));
        } else {
            // Returning false leaves the message unhandled here.
            return false;
        }
        connection.send(reply);
        return true;
    }

private:
    QDBusMessage DoUnmount(const QDBusMessage& message)
    {
        // The id is the last path segment, as BlockPath builds it. An unknown id records empty
        // uuid and mount fields; if Unmount works, it ends in a Mount call that is ignored.
        const QString id = message.path().section(u'/', -1);
        const Volume v = mVolumes.value(id);
        mRecorder.Record(QStringLiteral("Unmount"), {{QStringLiteral("object"), message.path()},
                                                     {QStringLiteral("uuid"), v.uuid},
                                                     {QStringLiteral("mount"), v.mountPoint}});
        if (mUnmount == Unmount::Busy)
            return message.createErrorReply(
                QStringLiteral("org.freedesktop.UDisks2.Error.DeviceBusy"),
                QStringLiteral("target is busy"));
        if (mUnmount == Unmount::Refused)
            return message.createErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.Failed"),
                                            QStringLiteral("refused by the stand-in"));
        // With --run-umount the umount program is run on the mount point, and a non-zero exit is
        // answered as busy.
        if (mRunUmount && QProcess::execute(QStringLiteral("umount"), {v.mountPoint}) != 0)
            return message.createErrorReply(
                QStringLiteral("org.freedesktop.UDisks2.Error.DeviceBusy"),
                QStringLiteral("umount failed"));
        // A successful unmount clears the mount point and announces the now empty MountPoints.
        Mount(id, {});
        return message.createReply();
    }

    static QVariant MountPoints(const QString& mountPoint)
    {
        QByteArrayList points;
        // MountPoints is a list of byte arrays, each ending in a nul byte; an unmounted volume
        // gives an empty list.
        if (!mountPoint.isEmpty()) points << QFile::encodeName(mountPoint) + '\0';
        return QVariant::fromValue(points);
    }
    InterfaceMap BlockInterfaces(const QString& id) const
    {
        const Volume v = mVolumes.value(id);
        return {{kBlockIf,
                 {{QStringLiteral("IdUUID"), v.uuid},
                  {QStringLiteral("IdLabel"), v.label},
                  {QStringLiteral("Drive"), QVariant::fromValue(QDBusObjectPath(DrivePath(id)))},
                  {QStringLiteral("CryptoBackingDevice"),
                   QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))}}},
                {kFilesystemIf, {{QStringLiteral("MountPoints"), MountPoints(v.mountPoint)}}}};
    }
    static InterfaceMap DriveInterfaces(const QString&)
    {
        // Every drive is shown as a removable USB drive, whatever its id.
        return {{kDriveIf,
                 {{QStringLiteral("Removable"), true},
                  {QStringLiteral("ConnectionBus"), QStringLiteral("usb")}}}};
    }
    void Announce(const QString& path, const InterfaceMap& interfaces)
    {
        QDBusMessage added =
            QDBusMessage::createSignal(kUDisksRoot, kManagerIf, QStringLiteral("InterfacesAdded"));
        added << QVariant::fromValue(QDBusObjectPath(path)) << QVariant::fromValue(interfaces);
        mBus.send(added);
    }

    Recorder& mRecorder;
    QDBusConnection& mBus;
    Unmount mUnmount;
    bool mRunUmount;
    QMap<QString, Volume> mVolumes;
};

// What a test asks of the stand-in besides the services' own calls.
class Control : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "local.StandIn")
public:
    // A null pointer means the service was not enabled on the command line; the matching calls
    // then do nothing.
    Control(Notifications* notifications, Portal* portal, UDisks* udisks)
        : mNotifications(notifications), mPortal(portal), mUDisks(udisks)
    {}

public slots:
    void EmitActionInvoked(uint id, const QString& key)
    {
        if (mNotifications) emit mNotifications->ActionInvoked(id, key);
    }
    // The user dismissed a notice (reason 2), or it expired (1).
    void EmitNotificationClosed(uint id, uint reason)
    {
        if (mNotifications) emit mNotifications->NotificationClosed(id, reason);
    }
    void EmitShortcutActivated(const QString& session, const QString& id)
    {
        // The activation carries timestamp 0 and no options.
        if (mPortal) emit mPortal->Activated(QDBusObjectPath(session), id, 0, {});
    }
    // A file system on a USB drive of its own appears, mounted at `mountPoint` or not ("").
    void AddVolume(const QString& id, const QString& uuid, const QString& label,
                   const QString& mountPoint)
    {
        if (mUDisks) mUDisks->Add(id, {uuid, label, mountPoint});
    }
    // The desktop mounted it there, or unmounted it ("").
    void MountVolume(const QString& id, const QString& mountPoint)
    {
        if (mUDisks) mUDisks->Mount(id, mountPoint);
    }
    // The drive was pulled.
    void RemoveVolume(const QString& id)
    {
        if (mUDisks) mUDisks->Remove(id);
    }

private:
    Notifications* mNotifications;
    Portal* mPortal;
    UDisks* mUDisks;
};

bool Offer(QDBusConnection& bus, const QString& name, const QString& path, QObject* object)
{
    // The object is registered first, and the name is claimed only if that worked.
    return bus.registerObject(path, object,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                  QDBusConnection::ExportAllProperties) &&
           bus.registerService(name);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    // --address and --record take a value; the value names only label them in the help.
    const QCommandLineOption address(QStringLiteral("address"), QString(), QStringLiteral("bus"));
    const QCommandLineOption record(QStringLiteral("record"), QString(), QStringLiteral("file"));
    const QCommandLineOption notifications(QStringLiteral("notifications"));
    const QCommandLineOption keepNotices(QStringLiteral("keep-notices"));
    const QCommandLineOption bodyMarkup(QStringLiteral("body-markup"));
    const QCommandLineOption login(QStringLiteral("login1"));
    const QCommandLineOption refuse(QStringLiteral("refuse-inhibit"));
    // Without the option, CanPowerOff answers "yes".
    const QCommandLineOption canPowerOff(QStringLiteral("can-power-off"), QString(),
                                         QStringLiteral("answer"), QStringLiteral("yes"));
    const QCommandLineOption refusePowerOff(QStringLiteral("refuse-power-off"));
    const QCommandLineOption portal(QStringLiteral("portal"));
    const QCommandLineOption refuseBind(QStringLiteral("refuse-bind"));
    const QCommandLineOption udisks(QStringLiteral("udisks"));
    const QCommandLineOption unmountBusy(QStringLiteral("unmount-busy"));
    const QCommandLineOption unmountRefused(QStringLiteral("unmount-refused"));
    const QCommandLineOption runUmount(QStringLiteral("run-umount"));
    parser.addOptions({address, record, notifications, keepNotices, bodyMarkup, login, refuse,
                       canPowerOff, refusePowerOff, portal, refuseBind, udisks, unmountBusy,
                       unmountRefused, runUmount});
    // The D-Bus types used in replies and signals are registered before any call can be handled.
    qDBusRegisterMetaType<QByteArrayList>();
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ObjectMap>();
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    parser.process(app);

    Recorder recorder(parser.value(record));
    if (!recorder.Open()) {
        std::fputs("cannot open the record file\n", stderr);
        return 2;
    }
    // A private connection to the given address, so the names are owned on that bus only.
    QDBusConnection bus = QDBusConnection::connectToBus(parser.value(address), kBusName);
    if (!bus.isConnected()) {
        std::fputs("cannot connect to the bus\n", stderr);
        return 2;
    }
    // Every service object is built, even those not offered; Control gets only the enabled ones.
    // keep is set before any call can arrive.
    Notifications notifier(recorder, parser.isSet(bodyMarkup));
    notifier.keep = parser.isSet(keepNotices);
    LoginManager manager(recorder, parser.isSet(refuse), parser.value(canPowerOff),
                         parser.isSet(refusePowerOff));
    Portal shortcuts(recorder, bus, parser.isSet(refuseBind));
    // --unmount-busy wins over --unmount-refused when both are given.
    UDisks disks(recorder, bus,
                 parser.isSet(unmountBusy)      ? UDisks::Unmount::Busy
                 : parser.isSet(unmountRefused) ? UDisks::Unmount::Refused
                                                : UDisks::Unmount::Works,
                 parser.isSet(runUmount));
    Control control(parser.isSet(notifications) ? &notifier : nullptr,
                    parser.isSet(portal) ? &shortcuts : nullptr,
                    parser.isSet(udisks) ? &disks : nullptr);
    // The control object is always offered. Each later name is tried only while everything before
    // it worked.
    bool ok = Offer(bus, kControl, QStringLiteral("/StandIn"), &control);
    if (parser.isSet(notifications))
        ok = ok && Offer(bus, kNotifications, QStringLiteral("/org/freedesktop/Notifications"),
                         &notifier);
    if (parser.isSet(login))
        ok = ok && Offer(bus, kLogin, QStringLiteral("/org/freedesktop/login1"), &manager);
    if (parser.isSet(portal)) ok = ok && Offer(bus, kPortal, kPortalPath, &shortcuts);
    if (parser.isSet(udisks))
        ok = ok && bus.registerVirtualObject(kUDisksRoot, &disks, QDBusConnection::SubPath) &&
             bus.registerService(kUDisks);
    // Any setup failure exits with 2.
    if (!ok) {
        std::fputs("cannot own the service names\n", stderr);
        return 2;
    }
    std::fputs("ready\n", stdout);
    // Printed only after every name is owned, and flushed so a test reading standard output
    // through a pipe sees it at once.
    std::fflush(stdout);
    return app.exec();
}

#include "StandInService.moc"
