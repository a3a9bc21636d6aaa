/*
 * Exports the org.freedesktop.Application interface on the session bus and calls it from the other
 * side. TApplicationService owns an adaptor that turns incoming Activate, Open and ActivateAction
 * calls into its three signals, ignoring the platform data. Register must be called to export the
 * object and then claim the well-known name; the destructor releases both only if Register
 * succeeded. ActivateApplicationAction sends ActivateAction to whichever process owns the name.
 */
#include "platform/ApplicationService.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

namespace velv {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Application");
// D-Bus activation starts a program and waits for it to own its name: a cold start of the
// window takes a few seconds on a slow machine.
constexpr int kActivationMs = 25000;

class ApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    // Parented to the service, so it is deleted with it; ExportAdaptors publishes it at the
    // service's object path.
    explicit ApplicationAdaptor(TApplicationService* service)
        : QDBusAbstractAdaptor(service), mService(service)
    {}

public slots:
    void Activate(const QVariantMap& /*platformData*/) { emit mService->activated(); }
    void Open(const QStringList& uris, const QVariantMap& /*platformData*/)
    {
        emit mService->openRequested(uris);
    }
    void ActivateAction(const QString& name, const QVariantList& parameter,
                        const QVariantMap& /*platformData*/)
    {
        emit mService->actionActivated(name, parameter);
    }

private:
    TApplicationService* mService;
};

} // namespace

QString ApplicationObjectPath()
{
    // Dots become slashes after a leading slash: "jp.brindle.Velvane" gives "/jp/brindle/Velvane".
    return u'/' + QString::fromUtf16(kApplicationId).replace(u'.', u'/');
}

TApplicationService::TApplicationService(QObject* parent) : QObject(parent)
{
    // No pointer is kept; the QObject parent owns the adaptor.
    new ApplicationAdaptor(this);
}

TApplicationService::~TApplicationService()
{
    // Without a successful Register nothing was exported, so there is nothing to undo.
    if (!mRegistered) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(ApplicationObjectPath());
    bus.unregisterService(QString::fromUtf16(kApplicationId));
}

bool TApplicationService::Register()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // The object is exported before the name is claimed, so a caller that reaches the name finds
    // the interface already there.
    if (!bus.registerObject(ApplicationObjectPath(), this, QDBusConnection::ExportAdaptors))
        return false;
    // A name held elsewhere stays there: the program that holds it is the one reached.
    if (!bus.registerService(QString::fromUtf16(kApplicationId))) {
        // Withdraws the export so that a failed Register leaves nothing on the bus.
        bus.unregisterObject(ApplicationObjectPath());
        return false;
    }
    mRegistered = true;
    return true;
}

bool ActivateApplicationAction(const QString& name, const QVariantList& parameters)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromUtf16(kApplicationId), ApplicationObjectPath(),
                                       kInterface, QStringLiteral("ActivateAction"));
    // The arguments follow the method's signature: the name, the parameters as one variant list
    // and an empty platform-data map.
    call << name << QVariant::fromValue(parameters) << QVariantMap();
    // Blocks for up to 25 seconds; an error reply or a timeout both give false.
    return bus.call(call, QDBus::Block, kActivationMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace velv

#include "ApplicationService.moc"
