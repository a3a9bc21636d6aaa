#include "platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace velv {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The installed icon and menu entry (resources/): the desktop groups our notices under them.
const QString kAppName = QStringLiteral("Velvane");
const QString kIconName = QStringLiteral("velvane");
const QString kDesktopEntry = QStringLiteral("jp.brindle.Velvane");
// A notification server that does not answer within this is taken for none.
constexpr int kReplyMs = 1000;

// The markup a notification body may hold knows no more entities than these.
QString MarkupEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

TDesktopNotifier::TDesktopNotifier(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // No sender name in the match: naming the service would ask the bus for its owner here,
    // and the ids this object sent are all that matters.
    bus.connect(QString(), kPath, kService, QStringLiteral("ActionInvoked"), this,
                SLOT(OnActionInvoked(uint, QString)));
}

uint TDesktopNotifier::Notify(const TDesktopNotice& notice)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return 0;
    QStringList actions;
    if (!notice.ActionKey.isEmpty()) actions << notice.ActionKey << notice.ActionText;
    const QVariantMap hints{
        // Servers read the urgency as a byte and may ignore it in any other type.
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(notice.Critical ? 2 : 1))},
        {QStringLiteral("desktop-entry"), kDesktopEntry},
    };
    const Markup markup = BodyMarkup(bus);
    // A service that does not answer its capabilities in time would not take the notice in
    // time either: no second wait.
    if (markup == Markup::NoService) return 0;
    const QString body = markup == Markup::Read ? MarkupEscaped(notice.Body) : notice.Body;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    call << kAppName << uint(0) << kIconName << notice.Summary << body << actions << hints
         << int(-1);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kReplyMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
    const uint id = reply.arguments().constFirst().toUInt();
    if (id != 0) mSent.insert(id);
    return id;
}

TDesktopNotifier::Markup TDesktopNotifier::BodyMarkup(QDBusConnection& bus)
{
    if (mAskedCapabilities) return mBodyMarkup ? Markup::Read : Markup::NotRead;
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(kService, kPath, kService,
                                                QStringLiteral("GetCapabilities")),
                 QDBus::Block, kReplyMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // A service without the method may still read markup: the body is escaped.
        return reply.errorName() == u"org.freedesktop.DBus.Error.UnknownMethod" ? Markup::Read
                                                                                : Markup::NoService;
    }
    mAskedCapabilities = true;
    mBodyMarkup = !reply.arguments().isEmpty() &&
                  reply.arguments().constFirst().toStringList().contains(u"body-markup");
    return mBodyMarkup ? Markup::Read : Markup::NotRead;
}

void TDesktopNotifier::OnActionInvoked(uint id, const QString& key)
{
    if (mSent.contains(id)) emit actionInvoked(id, key);
}

} // namespace velv
