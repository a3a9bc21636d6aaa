#include "platform/Shell.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <utility>

namespace velv {

namespace {

const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");

bool ShowThroughFileManagerService(const QString& folder)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(kFileManager).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kFileManager, QStringLiteral("/org/freedesktop/FileManager1"), kFileManager,
        QStringLiteral("ShowFolders"));
    call << QStringList{QUrl::fromLocalFile(folder).toString()} << QString();
    return bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage;
}

FolderShower& Shower()
{
    static FolderShower shower;
    return shower;
}

} // namespace

FolderShower SetFolderShower(FolderShower shower)
{
    return std::exchange(Shower(), std::move(shower));
}

bool ShowFolder(const QString& folder)
{
    if (Shower()) return Shower()(folder);
    if (ShowThroughFileManagerService(folder)) return true;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

} // namespace velv
