/*
 * Starts a private dbus-daemon from a configuration written into a temporary folder, and a helper
 * program that serves the chosen services on that bus, records each call it receives to a file and
 * emits signals on command. PrivateBus owns the daemon process, and StandIn takes a PrivateBus and
 * passes its address and a record path to the helper. Export only sets an environment variable, so
 * only connections and children made after it use the bus. Calls rereads the record each time, so
 * tests poll it, and Control sends commands over a connection of its own. Both destructors stop
 * their process, terminating it first and killing it if needed.
 */
#include "common/StandInBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <cstdlib>

namespace velv::test {

namespace {

// Bounds both the wait for a starting program's first line and the wait for each control reply.
constexpr int kStartMs = 5000;

// Waits for the first line a starting program prints; empty when it ends or keeps silent.
QByteArray FirstLine(QProcess& process)
{
    QDeadlineTimer deadline(kStartMs);
    QByteArray out;
    // Output is gathered across reads because one line may arrive in pieces.
    while (!out.contains('\n') && !deadline.hasExpired()) {
        // The remaining time is clamped to at least 1 ms, so a nearly spent deadline never passes
        // 0.
        if (!process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) break;
        out += process.readAllStandardOutput();
    }
    // Only a complete line counts: "read" with no newline by the deadline gives empty, as does a
    // process that exits first.
    return out.contains('\n') ? out.left(out.indexOf('\n')).trimmed() : QByteArray();
}

void Stop(QProcess& process)
{
    // A process that is not running is left alone, so stopping twice does nothing more.
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

const char* Variable(PrivateBus::Kind kind)
{
    return kind == PrivateBus::Kind::Session ? "DBUS_SESSION_BUS_ADDRESS"
                                             : "DBUS_SYSTEM_BUS_ADDRESS";
}

// Undoes the record's escapes. \t and \n become tab and newline, any other escaped character
// stands for itself, and a lone trailing backslash is kept. For example, a\tb\\c becomes a, tab,
// b, one backslash, c.
QString Unescaped(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        out += next == u't' ? QChar(u'\t') : next == u'n' ? QChar(u'\n') : next;
    }
    return out;
}

} // namespace

PrivateBus::PrivateBus(Kind kind, const QString& socketPath, const QString& serviceDir)
    : mKind(kind)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // Each failure sets mError and returns with mAddress left empty.
    if (daemon.isEmpty()) {
        mError = "dbus-daemon is not installed (Debian package dbus-daemon)";
        return;
    }
    const QString config = mFolder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!mFolder.isValid() || !file.open(QIODevice::WriteOnly)) {
        mError = "cannot write the bus configuration";
        return;
    }
    // With no socket path, the daemon makes its socket in the temporary folder. A given path makes
    // it listen where a client already looks for a bus.
    const QString listen = socketPath.isEmpty() ? QString(u"unix:dir=" + mFolder.path())
                                                : QString(u"unix:path=" + socketPath);
    // A service folder lets the daemon start programs on demand from the service files in it.
    const QString services = serviceDir.isEmpty()
                                 ? QString()
                                 : QString(u"  <servicedir>" + serviceDir + u"</servicedir>\n");
    // The policy lets any connection own any name, send to any destination and eavesdrop, so
    // neither the helper nor the code under test needs more setup.
    file.write(
        QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
            "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>%1</type>\n"
            "  <listen>%2</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "%3"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n")
            .arg(kind == Kind::Session ? QStringLiteral("session") : QStringLiteral("system"),
                 listen, services)
            .toUtf8());
    file.close();
    // --nofork keeps the daemon a child of mDaemon so Stop can end it, and --print-address=1
    // writes the bus address to stdout as the first line.
    mDaemon.start(daemon, {QStringLiteral("--config-file=") + config,
                           QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
    mAddress = QString::fromUtf8(FirstLine(mDaemon));
    // With no address, the daemon's stderr becomes the error and the process is stopped.
    if (mAddress.isEmpty()) {
        mError = "dbus-daemon did not start: " + mDaemon.readAllStandardError().toStdString();
        Stop(mDaemon);
    }
}

PrivateBus::~PrivateBus()
{
    Stop(mDaemon);
}

void PrivateBus::Export() const
{
    qputenv(Variable(mKind), mAddress.toUtf8());
}

void PrivateBus::ExportNowhere(Kind kind)
{
    qputenv(Variable(kind), "unix:path=/nonexistent/velv-no-bus");
}

StandIn::StandIn(const PrivateBus& bus, int services, bool refuseInhibit)
    : StandIn(bus, services, LoginAnswers{.refuseInhibit = refuseInhibit})
{}

StandIn::StandIn(const PrivateBus& bus, int services, const LoginAnswers& login)
    : mAddress(bus.address()), mRecord(mFolder.filePath(QStringLiteral("calls.txt")))
{
    if (!bus.running()) {
        mError = "no bus: " + bus.error();
        return;
    }
    QStringList arguments{QStringLiteral("--address"), mAddress, QStringLiteral("--record"),
                          mRecord};
    // Several flags share one option, so NotificationsKept adds both --notifications and
    // --keep-notices.
    if (services & (Notifications | NotificationsKept | NotificationsWithMarkup))
        arguments << QStringLiteral("--notifications");
    if (services & NotificationsKept) arguments << QStringLiteral("--keep-notices");
    if (services & NotificationsWithMarkup) arguments << QStringLiteral("--body-markup");
    if (services & Login) arguments << QStringLiteral("--login1");
    if (login.refuseInhibit) arguments << QStringLiteral("--refuse-inhibit");
    // Passed on every start, even when Login is not in `services`.
    arguments << QStringLiteral("--can-power-off") << login.canPowerOff;
    if (login.refusePowerOff) arguments << QStringLiteral("--refuse-power-off");
    if (services & (Portal | PortalRefusingBind)) arguments << QStringLiteral("--portal");
    if (services & PortalRefusingBind) arguments << QStringLiteral("--refuse-bind");
    if (services & (UDisks | UDisksBusy | UDisksRefused | UDisksRunUmount))
        arguments << QStringLiteral("--udisks");
    if (services & UDisksBusy) arguments << QStringLiteral("--unmount-busy");
    if (services & UDisksRefused) arguments << QStringLiteral("--unmount-refused");
    if (services & UDisksRunUmount) arguments << QStringLiteral("--run-umount");
    mProcess.start(QStringLiteral(VELV_STANDIN_BUS), arguments);
    // Only a first line that is exactly "ready" counts as started.
    mRunning = FirstLine(mProcess) == "ready";
    if (!mRunning) {
        mError = "the stand-in did not start: " + mProcess.readAllStandardError().toStdString();
        Stop(mProcess);
    }
}

StandIn::~StandIn()
{
    Stop(mProcess);
}

// Each record line is a method name followed by tab-separated name=value fields. A missing or
// unreadable file gives an empty list, and blank lines are skipped.
QList<StandInCall> StandIn::Calls() const
{
    QFile file(mRecord);
    QList<StandInCall> calls;
    if (!file.open(QIODevice::ReadOnly)) return calls;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        if (raw.isEmpty()) continue;
        const QStringList parts = QString::fromUtf8(raw).split(u'\t');
        StandInCall call{parts.first(), {}};
        for (qsizetype i = 1; i < parts.size(); ++i)
            call.Fields.insert(parts[i].section(u'=', 0, 0), Unescaped(parts[i].section(u'=', 1)));
        calls << call;
    }
    return calls;
}

QList<StandInCall> StandIn::Calls(const QString& method) const
{
    QList<StandInCall> calls = Calls();
    calls.removeIf([&](const StandInCall& c) { return c.Method != method; });
    return calls;
}

// Events are processed between checks, so this thread's connections keep delivering. The result is
// true once at least `count` calls of `method` are recorded, and false at the deadline.
bool StandIn::WaitForCall(const QString& method, int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (Calls(method).size() < count) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

bool StandIn::Control(const QString& method, const QList<QVariant>& arguments) const
{
    // A connection of the test's own: the code under test may hold the default one.
    QDBusConnection control =
        QDBusConnection::connectToBus(mAddress, QStringLiteral("velv-standin-control ") + mAddress);
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("local.StandIn"), QStringLiteral("/StandIn"),
                                       QStringLiteral("local.StandIn"), method);
    call.setArguments(arguments);
    // True only for a method reply. An error reply or no answer within kStartMs gives false.
    return control.call(call, QDBus::Block, kStartMs).type() == QDBusMessage::ReplyMessage;
}

bool StandIn::EmitActionInvoked(uint id, const QString& key) const
{
    return Control(QStringLiteral("EmitActionInvoked"), {id, key});
}

bool StandIn::EmitNotificationClosed(uint id) const
{
    return Control(QStringLiteral("EmitNotificationClosed"), {id, 2u});
}

bool StandIn::EmitShortcutActivated(const QString& session, const QString& id) const
{
    return Control(QStringLiteral("EmitShortcutActivated"), {session, id});
}

bool StandIn::AddVolume(const QString& id, const QString& uuid, const QString& label,
                        const QString& mountPoint) const
{
    return Control(QStringLiteral("AddVolume"), {id, uuid, label, mountPoint});
}

bool StandIn::MountVolume(const QString& id, const QString& mountPoint) const
{
    return Control(QStringLiteral("MountVolume"), {id, mountPoint});
}

bool StandIn::RemoveVolume(const QString& id) const
{
    return Control(QStringLiteral("RemoveVolume"), {id});
}

} // namespace velv::test
