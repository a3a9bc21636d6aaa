/*
 * Binds one global shortcut per Bind call through the desktop portal's GlobalShortcuts interface
 * and reports its activations. A bind is two portal requests in turn, CreateSession then
 * BindShortcuts, each answered later by a Request Response signal. A Pending record travels
 * through Call and OnResponse, kept in mPending and found by its request path. Success emits bound
 * with the trigger the portal reports, and a failure at any step emits refused. Activated signals
 * from sessions this object created become activated.
 */
#include "platform/PortalShortcuts.h"

#include "platform/PortalShortcutList.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <algorithm>

namespace velv {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
// A portal that does not answer the question whether it exists within this is taken for none.
constexpr int kProbeMs = 1000;

void RegisterTypes()
{
    // A function-local static runs its initializer once, so the two types are registered on the
    // first call only; qdbus_cast on the shortcut lists needs them.
    static const bool done = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    Q_UNUSED(done);
}

// The portal names a request object after the caller's unique name and the caller's token,
// so the answer can be listened for before the call goes out and cannot be missed.
QString RequestPath(const QDBusConnection& bus, const QString& token)
{
    // A unique name such as ":1.42" becomes "1_42", giving …/request/1_42/velv3 for the token
    // velv3.
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return kPath + QStringLiteral("/request/") + sender + u'/' + token;
}

// An object path as portals send it: typed "o", or as a plain string by some versions.
QString PathOf(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

QString KeyName(int key)
{
    // Letters come out lower case: Qt::Key_K gives "k", and Qt::Key_F5 gives "F5".
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return QString(QChar(u'a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return QString(QChar(u'0' + (key - Qt::Key_0)));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return u'F' + QString::number(key - Qt::Key_F1 + 1);
    static const QList<std::pair<int, QString>> named = {
        {Qt::Key_Space, QStringLiteral("space")},
        {Qt::Key_Home, QStringLiteral("Home")},
        {Qt::Key_End, QStringLiteral("End")},
        {Qt::Key_Left, QStringLiteral("Left")},
        {Qt::Key_Up, QStringLiteral("Up")},
        {Qt::Key_Right, QStringLiteral("Right")},
        {Qt::Key_Down, QStringLiteral("Down")},
        {Qt::Key_PageUp, QStringLiteral("Page_Up")},
        {Qt::Key_PageDown, QStringLiteral("Page_Down")},
        {Qt::Key_Insert, QStringLiteral("Insert")},
        {Qt::Key_Delete, QStringLiteral("Delete")},
        {Qt::Key_Pause, QStringLiteral("Pause")},
    };
    for (const auto& [k, name] : named)
        if (k == key) return name;
    // Any other key has no name, and TriggerOf then answers empty.
    return {};
}

} // namespace

TPortalShortcuts::TPortalShortcuts(QObject* parent) : QObject(parent)
{
    // Registered before any reply is cast to these types.
    RegisterTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Activated is accepted from any sender; OnActivated keeps only those from sessions in
    // mSessions.
    bus.connect(QString(), kPath, kInterface, QStringLiteral("Activated"), this,
                SLOT(OnActivated(QDBusMessage)));
}

bool TPortalShortcuts::Available()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // The portal service is there on nearly every desktop; only the interface's own property
    // says whether this desktop's portal offers global shortcuts.
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    // Blocks for up to kProbeMs. An error reply, such as for an unknown interface, or no reply in
    // time, answers false.
    const QDBusMessage reply = bus.call(get, QDBus::Block, kProbeMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString TPortalShortcuts::TriggerOf(QKeyCombination combination)
{
    const QString key = KeyName(combination.key());
    if (key.isEmpty()) return {};
    QString trigger;
    const struct
    {
        Qt::KeyboardModifier Modifier;
        const char16_t* Name;
    } modifiers[] = {{Qt::ControlModifier, u"CTRL+"},
                     {Qt::AltModifier, u"ALT+"},
                     {Qt::ShiftModifier, u"SHIFT+"},
                     {Qt::MetaModifier, u"LOGO+"}};
    // Modifiers always come in this order, whatever order they were pressed in: Ctrl+Shift+K gives
    // "CTRL+SHIFT+k". Other modifiers, such as the keypad one, are ignored.
    for (const auto& m : modifiers)
        if (combination.keyboardModifiers() & m.Modifier) trigger += QString::fromUtf16(m.Name);
    return trigger + key;
}

void TPortalShortcuts::Bind(const QString& id, const QString& description, const QString& trigger)
{
    Pending pending;
    pending.Id = id;
    pending.Description = description;
    pending.Trigger = trigger;
    // Each request takes a fresh number, so request paths stay unique within the process; the
    // session is named by the same token.
    const QString token = QStringLiteral("velv%1").arg(++mToken);
    const QVariantMap options{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("session_handle_token"), token}};
    Call(pending, QStringLiteral("CreateSession"), {options}, token);
}

void TPortalShortcuts::SendBind(Pending pending)
{
    const QString token = QStringLiteral("velv%1").arg(++mToken);
    const QList<PortalShortcut> shortcuts{
        {pending.Id,
         {{QStringLiteral("description"), pending.Description},
          {QStringLiteral("preferred_trigger"), pending.Trigger}}}};
    // Marks the next Response for this record as the bind result rather than a new session.
    pending.Binding = true;
    // The empty string is the parent window argument.
    Call(pending, QStringLiteral("BindShortcuts"),
         {QVariant::fromValue(QDBusObjectPath(pending.Session)), QVariant::fromValue(shortcuts),
          QString(), QVariantMap{{QStringLiteral("handle_token"), token}}},
         token);
}

void TPortalShortcuts::Call(Pending pending, const QString& method,
                            const QList<QVariant>& arguments, const QString& token)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Fail(pending, QStringLiteral("no session bus"));
        return;
    }
    pending.RequestPath = RequestPath(bus, token);
    // Connected before the call is sent, so a Response arriving ahead of the method's own reply
    // still finds its record.
    bus.connect(QString(), pending.RequestPath, kRequest, QStringLiteral("Response"), this,
                SLOT(OnResponse(QDBusMessage)));
    mPending << pending;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    const QString predicted = pending.RequestPath;
    // The predicted path, not an iterator, identifies the record, since mPending may change before
    // the reply arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, predicted](auto* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        const auto it = std::find_if(mPending.begin(), mPending.end(),
                                     [&](const Pending& p) { return p.RequestPath == predicted; });
        // The Response came first, and OnResponse already removed the record.
        if (it == mPending.end()) return; // answered already
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (reply.isError()) {
            const Pending failed = *it;
            mPending.erase(it);
            bus.disconnect(QString(), predicted, kRequest, QStringLiteral("Response"), this,
                           SLOT(OnResponse(QDBusMessage)));
            Fail(failed, reply.error().message());
            return;
        }
        // Portals older than the token naming choose the path themselves.
        const QString actual = reply.value().path();
        // Otherwise the record moves to the path the portal chose, and listening starts there.
        if (actual == predicted) return;
        it->RequestPath = actual;
        bus.connect(QString(), actual, kRequest, QStringLiteral("Response"), this,
                    SLOT(OnResponse(QDBusMessage)));
    });
}

void TPortalShortcuts::OnResponse(const QDBusMessage& message)
{
    const auto it = std::find_if(mPending.begin(), mPending.end(),
                                 [&](const Pending& p) { return p.RequestPath == message.path(); });
    // A Response on a path that no record holds is ignored.
    if (it == mPending.end()) return;
    const Pending pending = *it;
    mPending.erase(it);
    QDBusConnection::sessionBus().disconnect(QString(), pending.RequestPath, kRequest,
                                             QStringLiteral("Response"), this,
                                             SLOT(OnResponse(QDBusMessage)));
    const QList<QVariant> args = message.arguments();
    // QList::value gives a default for a missing argument, so these reads come before the size
    // check. A missing argument then counts as refused by the portal.
    const uint response = args.value(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(args.value(1));
    if (args.size() < 2 || response != 0) {
        // 1: the user said no in the desktop's dialog; 2: the portal could not do it.
        Fail(pending, response == 1 ? QStringLiteral("declined by the user")
                                    : QStringLiteral("refused by the portal"));
        return;
    }
    // A session answer: its handle is remembered for OnActivated, and the same record goes on to
    // BindShortcuts.
    if (!pending.Binding) {
        Pending next = pending;
        next.Session = PathOf(results.value(QStringLiteral("session_handle")));
        if (next.Session.isEmpty()) {
            Fail(pending, QStringLiteral("no session"));
            return;
        }
        mSessions << next.Session;
        SendBind(next);
        return;
    }
    // The requested trigger stands unless the portal lists this id with a trigger_description.
    QString chosen = pending.Trigger;
    const auto shortcuts =
        qdbus_cast<QList<PortalShortcut>>(results.value(QStringLiteral("shortcuts")));
    for (const PortalShortcut& s : shortcuts)
        if (s.Id == pending.Id)
            chosen = s.Properties.value(QStringLiteral("trigger_description"), chosen).toString();
    emit bound(pending.Id, chosen);
}

// Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
void TPortalShortcuts::OnActivated(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2) return;
    // args[0] is the session handle, and args[1] the shortcut id.
    if (mSessions.contains(PathOf(args[0]))) emit activated(args[1].toString());
}

void TPortalShortcuts::Fail(const Pending& pending, const QString& reason)
{
    // Every failure path, from a missing bus to a refused request, ends here with the record
    // already out of mPending.
    emit refused(pending.Id, reason);
}

} // namespace velv
