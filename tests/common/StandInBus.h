#pragma once
// Private D-Bus daemons and a stand-in for the desktop services on them, so that a test can
// watch what the program asks of the notification server and of logind without touching
// the real session or the machine.
//
//     PrivateBus session(PrivateBus::Kind::Session);
//     if (!session.running()) GTEST_SKIP() << session.error();
//     session.Export();                      // before this process first uses the bus
//     StandIn service(session, StandIn::Notifications);
//     ... the code under test ...
//     ASSERT_TRUE(service.WaitForCall(u"Notify"_s));
//     EXPECT_EQ(service.Calls().first().Field(u"urgency"_s), u"2");
//
// A process reads both bus addresses once, when it first uses either bus (libdbus keeps
// them), and Qt keeps its first connection to each: export every bus the test needs before
// anything in the process touches a bus — for a GUI test, before the first window (the tray
// icon asks the session bus). Each test case runs in a process of its own under ctest; run
// such cases alone with --gtest_filter. Child processes started after Export() inherit the
// addresses. tests/common/TestMain.cpp points both at nowhere for every test that exports none.

#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <string>

namespace velv::test {

// A dbus-daemon of this test's own, stopped with the object. Its configuration offers no
// activatable services but those of the service folder the test names, so a name nobody owns
// stays unowned instead of starting a real desktop service that happens to be installed.
class PrivateBus
{
public:
    enum class Kind { Session, System };
    // `socketPath`: listen there (as a session's "$XDG_RUNTIME_DIR/bus") instead of a folder
    // of its own. `serviceDir`: a folder of D-Bus service files the bus may activate.
    explicit PrivateBus(Kind kind, const QString& socketPath = {}, const QString& serviceDir = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // False when dbus-daemon is missing or did not start; error() says why.
    bool running() const { return !mAddress.isEmpty(); }
    std::string error() const { return mError; }
    QString address() const { return mAddress; }
    // Points DBUS_SESSION_BUS_ADDRESS or DBUS_SYSTEM_BUS_ADDRESS of this process (and so
    // of its children) at this bus.
    void Export() const;
    // Points the variable of `kind` at a socket nobody listens on: "no bus at all".
    static void ExportNowhere(Kind kind);

private:
    Kind mKind;
    QTemporaryDir mFolder;
    QProcess mDaemon;
    QString mAddress;
    std::string mError;
};

// One call the stand-in received: the method ("Notify", "GetCapabilities", "Inhibit", and
// "Released" when a lock's descriptor was closed) and its fields.
//   Notify:   app, replaces, icon, summary, body, actions ("key|text|..."), urgency (the
//             number when sent as a byte, else "<type>:<value>"), desktop-entry, timeout, id
//   Inhibit:  what, who, why, mode, lock (1, 2, ... per stand-in)
//   Released: lock
//   CanPowerOff: (no fields)
//   PowerOff: interactive ("true" or "false")
//   CreateSession: handle_token, session_handle_token, session (the handle it answered)
//   BindShortcuts: session, id, description, preferred_trigger, parent_window, handle_token
//                  (one call per shortcut bound)
//   Unmount:  object, uuid, mount (the mount point it had)
//   PowerOff: object (a UDisks2 drive; logind's PowerOff has "interactive" instead)
struct StandInCall
{
    QString Method;
    QMap<QString, QString> Fields;
    QString Field(const QString& key) const { return Fields.value(key); }
};

// How the logind stand-in answers.
struct LoginAnswers
{
    bool refuseInhibit = false;                  // Inhibit answers AccessDenied
    QString canPowerOff = QStringLiteral("yes"); // CanPowerOff's answer
    bool refusePowerOff = false;                 // PowerOff answers AccessDenied
};

// The stand-in service program on a private bus, stopped with the object.
class StandIn
{
public:
    // Portal: the desktop portal's global shortcuts; PortalRefusingBind: the same, but
    // BindShortcuts is answered with "failed" (response 2).
    // Notifications: the server's notices expire a moment after they are shown;
    // NotificationsKept: they stay until EmitNotificationClosed (or an action) ends them;
    // NotificationsWithMarkup: the server offers "body-markup" among its capabilities.
    enum Service {
        Notifications = 1,
        Login = 2,
        Portal = 4,
        PortalRefusingBind = 8,
        NotificationsKept = 16,
        NotificationsWithMarkup = 32,
        // UDisks2 on the (system) bus: file systems the test adds and mounts. UDisksBusy:
        // Unmount answers DeviceBusy; UDisksRefused: it answers Failed; UDisksRunUmount: it
        // runs `umount` on the mount point (a real loop mount of a trial).
        UDisks = 64,
        UDisksBusy = 128,
        UDisksRefused = 256,
        UDisksRunUmount = 512,
    };
    // `services`: a combination of Service. `refuseInhibit`: Inhibit answers AccessDenied.
    StandIn(const PrivateBus& bus, int services, bool refuseInhibit = false);
    StandIn(const PrivateBus& bus, int services, const LoginAnswers& login);
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    // False when it could not start or own its names; error() says why.
    bool running() const { return mRunning; }
    std::string error() const { return mError; }

    // Every call recorded so far, in order.
    QList<StandInCall> Calls() const;
    // The recorded calls of one method.
    QList<StandInCall> Calls(const QString& method) const;
    // Waits (processing events, polling the record) until `count` calls of `method` are
    // recorded; false after `timeoutMs`.
    bool WaitForCall(const QString& method, int count = 1, int timeoutMs = 5000) const;
    // Has the notification server emit ActionInvoked(id, key).
    bool EmitActionInvoked(uint id, const QString& key) const;
    // Has the notification server emit NotificationClosed(id, 2): the user dismissed it.
    bool EmitNotificationClosed(uint id) const;
    // Has the portal emit GlobalShortcuts.Activated(session, id).
    bool EmitShortcutActivated(const QString& session, const QString& id) const;
    // UDisks2: a file system `id` (its object path's last part) on a USB drive of its own,
    // announced by InterfacesAdded; mounted at `mountPoint` unless that is empty.
    bool AddVolume(const QString& id, const QString& uuid, const QString& label,
                   const QString& mountPoint = {}) const;
    // Its MountPoints change (PropertiesChanged): mounted there, or unmounted ("").
    bool MountVolume(const QString& id, const QString& mountPoint) const;
    // InterfacesRemoved: the drive was pulled.
    bool RemoveVolume(const QString& id) const;

private:
    bool Control(const QString& method, const QList<QVariant>& arguments) const;

    QString mAddress;
    QTemporaryDir mFolder;
    QString mRecord;
    QProcess mProcess;
    bool mRunning = false;
    std::string mError;
};

} // namespace velv::test
