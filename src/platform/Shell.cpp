#include "platform/Shell.h"

#include "platform/MessageBox.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QUrl>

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

} // namespace

bool ShowFolder(const QString& folder)
{
    if (ShowThroughFileManagerService(folder)) return true;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

bool ShellOpen(const QString& target)
{
    if (QProcess::startDetached(QStringLiteral("xdg-open"), {target})) return true;
    InfoBox(target + u"\r" + u"は関連づけされていないか、" + u"\r" +
            u"指定したｱﾌﾟﾘｹｰｼｮﾝで開けませんでした。");
    return false;
}

} // namespace velv
