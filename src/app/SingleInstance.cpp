#include "app/SingleInstance.h"

#include "platform/MessageBox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace velv {

namespace {
constexpr int kConnectMs = 2000;
constexpr int kMaxArgument = 255;
} // namespace

QString SingleInstance::serverName(const QString& settingsDir)
{
    const QByteArray key =
        QCryptographicHash::hash(settingsDir.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("VelvMutex-") + qEnvironmentVariable("USER") + u'-' +
           QString::fromLatin1(key);
}

SingleInstance::SingleInstance(const QString& settingsDir, QObject* parent)
    : QObject(parent), mName(serverName(settingsDir))
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) runtime = QDir::tempPath();
    mLockPath = runtime + u'/' + mName + u".lock";
    mServer.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&mServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = mServer.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this,
                    [this, socket] { readHandOver(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            readHandOver(socket);
        }
    });
}

SingleInstance::~SingleInstance()
{
    mServer.close();
}

SingleInstance::Outcome SingleInstance::acquire(bool taskMode, const QString& firstArgument)
{
    auto lock = std::make_unique<QLockFile>(mLockPath);
    lock->setStaleLockTime(0); // a lock whose process is gone is taken over, however old
    if (!lock->tryLock(0)) {
        QLocalSocket socket;
        socket.connectToServer(mName);
        // A lock that could not even be written (a full or size-limited runtime folder) is
        // no sign of another instance: with nobody answering, this one runs, or nothing
        // would copy and nothing would say why.
        if (lock->error() == QLockFile::LockFailedError || socket.waitForConnected(kConnectMs))
            return handOver(socket, taskMode, firstArgument);
        mServer.listen(mName);
        return Outcome::Primary;
    }
    mLock = std::move(lock);
    // We hold the lock, so a socket left under our name belongs to a dead instance.
    QLocalServer::removeServer(mName);
    mServer.listen(mName);
    return Outcome::Primary;
}

SingleInstance::Outcome SingleInstance::handOver(QLocalSocket& socket, bool taskMode,
                                                 const QString& firstArgument)
{
    if (!socket.waitForConnected(kConnectMs)) return Outcome::OtherRunningSilent;
    const QString line =
        QString::number(taskMode ? 1 : 0) + u'\n' + firstArgument.left(kMaxArgument) + u'\n';
    socket.write(line.toUtf8());
    const bool written = socket.waitForBytesWritten(kConnectMs);
    socket.disconnectFromServer();
    if (written) return Outcome::HandedOver;
    InfoBox(QStringLiteral("Error:SB006"));
    return Outcome::HandOverFailed;
}

void SingleInstance::readHandOver(QLocalSocket* socket)
{
    // One message per connection: the flag line and the argument line.
    const QByteArray buffer = socket->property("velvBuffer").toByteArray() + socket->readAll();
    if (buffer.count('\n') < 2) {
        socket->setProperty("velvBuffer", buffer);
        return;
    }
    socket->setProperty("velvBuffer", QByteArray());
    const QList<QByteArray> parts = buffer.split('\n');
    emit handOverReceived(parts[0].trimmed() == "1", QString::fromUtf8(parts[1]));
}

} // namespace velv
