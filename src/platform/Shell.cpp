#include "platform/Shell.h"

#include "platform/MessageBox.h"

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

bool OpenWithDefaultApplication(const QString& path)
{
    // Depending on the desktop, xdg-open returns at once or waits for the application it
    // started; its exit status tells a missing association, so wait a moment for it.
    auto* opener = new QProcess;
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->start(QStringLiteral("xdg-open"), {path});
    if (!opener->waitForStarted(3000)) {
        delete opener;
        return false;
    }
    if (opener->waitForFinished(1500)) {
        const bool ok = opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
        delete opener;
        return ok;
    }
    // Still running: the application is up. The process object goes when it ends.
    QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
    return true;
}

bool StartProgram(const QString& program, const QString& argument)
{
    return QProcess::startDetached(program, {argument});
}

bool ShowFolder(const QString& folder)
{
    if (Shower()) return Shower()(folder);
    if (ShowThroughFileManagerService(folder)) return true;
    // Waits for xdg-open's answer: a desktop with no application for folders must be told.
    return OpenWithDefaultApplication(folder);
}

bool ShowFolderReported(const QString& folder)
{
    if (ShowFolder(folder)) return true;
    InfoBox(OpenFailedText(folder));
    return false;
}

QString OpenFailedText(const QString& target)
{
    return target + u'\r' + u"は関連づけされていないか、" + u'\r' +
           u"指定したｱﾌﾟﾘｹｰｼｮﾝで開けませんでした。";
}

} // namespace velv
