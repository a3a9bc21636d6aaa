/*
 * Switches the machine off through logind on the system bus. PowerOffRefusal asks CanPowerOff with
 * a blocking call limited to one second and turns the answer into a message for the user, empty
 * when shutdown is allowed. RequestPowerOff sends PowerOff without waiting and reports the outcome
 * through its callback. Both build their calls with ManagerCall and turn bus errors into text with
 * ReasonOf.
 */
#include "platform/PowerOff.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace velv {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");

constexpr int kQuestionMs = 1000;
// A password dialog may stand between the request and its answer: the user needs time to
// type, and nothing else waits on this answer meanwhile.
constexpr int kRequestMs = 120000;

// The login1 object, called through the interface kService + ".Manager".
QDBusMessage ManagerCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/login1"),
                                          kService + u".Manager", method);
}

QString NoBus()
{
    return QStringLiteral("ｼｽﾃﾑﾊﾞｽに接続できません");
}

// Errors are sorted into three messages: logind absent, logind silent past the timeout, or
// shutdown denied. Anything else falls back to the error's name, or to its message when it has no
// name.
QString ReasonOf(const QDBusError& error)
{
    if (error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::UnknownObject)
        return QStringLiteral("logindが見つかりません");
    if (error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
        error.type() == QDBusError::TimedOut)
        return QStringLiteral("logindが応答しません");
    if (error.type() == QDBusError::AccessDenied ||
        error.name().endsWith(u".InteractiveAuthorizationRequired"))
        return QStringLiteral("ｼｬｯﾄﾀﾞｳﾝが許可されていません");
    return error.name().isEmpty() ? error.message() : error.name();
}

} // namespace

QString PowerOffRefusal()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return NoBus();
    const QDBusMessage reply =
        bus.call(ManagerCall(QStringLiteral("CanPowerOff")), QDBus::Block, kQuestionMs);
    // Any reply that is not a ReplyMessage is an error, so it is wrapped in a QDBusError to be
    // mapped.
    if (reply.type() != QDBusMessage::ReplyMessage) return ReasonOf(QDBusError(reply));
    const QString answer = reply.arguments().value(0).toString();
    // "challenge": logind will ask for a password when the request comes.
    if (answer == u"yes" || answer == u"challenge") return {};
    if (answer == u"no") return QStringLiteral("ｼｬｯﾄﾀﾞｳﾝが許可されていません");
    if (answer == u"na") return QStringLiteral("このｼｽﾃﾑではｼｬｯﾄﾀﾞｳﾝできません");
    // An answer outside the four known ones is passed on with its text appended.
    return QStringLiteral("logindの答えが不明です: ") + answer;
}

void RequestPowerOff(QObject* context, std::function<void(const QString& failure)> done)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        done(NoBus());
        return;
    }
    QDBusMessage call = ManagerCall(QStringLiteral("PowerOff"));
    call << true; // interactive: logind may ask the user for a password
    // The watcher is a child of `context` and the slot is connected with `context` as receiver. If
    // `context` dies first, the watcher dies with it and `done` never runs.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kRequestMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, done = std::move(done)] {
                         // The watcher is still emitting finished here, so it is deleted later
                         // from the event loop.
                         watcher->deleteLater();
                         const QDBusPendingReply<> reply = *watcher;
                         // An empty string means logind accepted the request.
                         done(reply.isError() ? ReasonOf(reply.error()) : QString());
                     });
}

} // namespace velv
