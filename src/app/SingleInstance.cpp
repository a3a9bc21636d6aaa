#include "app/SingleInstance.h"

#include "platform/HandOverMessage.h"
#include "platform/MessageBox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSysInfo>
#include <cerrno>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velv {

namespace {
constexpr int kConnectMs = 2000;

// A folder whose every entry only this user can have made: ours, a real folder (not a
// link to one) and closed to group and others.
bool IsOurPrivateFolder(const QString& folder)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// The user id of the process at the other end of a local socket, -1 when unknown.
long PeerUid(qintptr descriptor)
{
    struct ucred cred
    {
    };
    socklen_t length = sizeof cred;
    if (descriptor < 0 ||
        ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return -1;
    return long(cred.uid);
}

bool PeerIsUs(qintptr descriptor)
{
    return PeerUid(descriptor) == long(::getuid());
}

} // namespace

QString SingleInstance::serverName(const QString& settingsDir)
{
    const QByteArray key =
        QCryptographicHash::hash(settingsDir.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("VelvMutex-") + qEnvironmentVariable("USER") + u'-' +
           QString::fromLatin1(key);
}

QString SingleInstance::privateFolder(QString* problem)
{
    // The session's own folders first: only the user (and the system) can make entries there.
    const QString uid = QString::number(::getuid());
    for (const QString& runtime :
         {qEnvironmentVariable("XDG_RUNTIME_DIR"), QString(u"/run/user/" + uid)}) {
        if (!runtime.isEmpty() && IsOurPrivateFolder(runtime))
            return QDir::cleanPath(runtime) + u'/';
    }
    // Without a session (cron, a login without logind), a folder below the user's cache
    // folder, never a name in a folder all users share: another user could make it first
    // and every start would be refused, or could keep it open and receive the hand-overs.
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) {
        const QString home = QDir::homePath();
        cache = home.isEmpty() || home == u"/" ? QString() : home + u"/.cache";
    }
    if (cache.isEmpty()) {
        if (problem)
            *problem =
                QStringLiteral("ﾕｰｻﾞｰのﾌｫﾙﾀﾞがないため、Velvaneの多重起動を確認できません。");
        return {};
    }
    const QString own = QDir::cleanPath(cache) + u"/velvane";
    QDir().mkpath(QDir::cleanPath(cache));
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (IsOurPrivateFolder(own)) return own + u'/';
    if (problem)
        *problem = own + u"\rは他のﾕｰｻﾞｰのﾌｫﾙﾀﾞか、他のﾕｰｻﾞｰが開けるﾌｫﾙﾀﾞです。"
                         u"Velvaneの多重起動の確認に使えません。";
    return {};
}

QString SingleInstance::socketPath(const QString& settingsDir)
{
    const QString folder = privateFolder();
    return folder.isEmpty() ? QString() : folder + serverName(settingsDir);
}

SingleInstance::SingleInstance(const QString& settingsDir, QObject* parent)
    : QObject(parent), mName(serverName(settingsDir))
{
    mServer.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&mServer, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance()
{
    mServer.close();
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = mServer.nextPendingConnection()) {
        // The folder keeps others out; the check keeps them out should it ever be opened.
        if (!PeerIsUs(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readHandOver(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        readHandOver(socket);
    }
}

SingleInstance::Outcome SingleInstance::acquire(bool taskMode, const QString& firstArgument)
{
    QString problem;
    const QString folder = privateFolder(&problem);
    if (folder.isEmpty()) {
        InfoBox(problem);
        return Outcome::Refused;
    }
    mLockPath = folder + mName + u".lock";
    auto lock = std::make_unique<QLockFile>(mLockPath);
    lock->setStaleLockTime(0); // a lock whose process is gone is taken over, however old
    qint64 stalePid = 0;
    const bool leftOver = lock->getLockInfo(&stalePid, nullptr, nullptr);
    if (!lock->tryLock(0)) return lockHeld(*lock, taskMode, firstArgument);
    // Said, not asked: an instance that was killed or crashed is no reason to stop a start.
    if (leftOver)
        std::fputs((u"Velvane (" + QString::number(stalePid) + u") が残したﾛｯｸを引き継ぎました: " +
                    mLockPath + u'\n')
                       .toLocal8Bit()
                       .constData(),
                   stderr);
    mLock = std::move(lock);
    // We hold the lock, so a socket left under our name belongs to a dead instance.
    const QString path = folder + mName;
    QLocalServer::removeServer(path);
    mServer.listen(path);
    return Outcome::Primary;
}

SingleInstance::Outcome SingleInstance::lockHeld(const QLockFile& lock, bool taskMode,
                                                 const QString& firstArgument)
{
    qint64 pid = 0;
    QString host, app;
    const bool known = lock.getLockInfo(&pid, &host, &app);
    if (lock.error() != QLockFile::LockFailedError || !known) {
        InfoBox(mLockPath + u"\rを作成できないか読めません。Velvaneの多重起動を確認できません。");
        return Outcome::Refused;
    }
    if (!host.isEmpty() && host != QSysInfo::machineHostName()) {
        InfoBox(mLockPath + u"\rは別のｺﾝﾋﾟｭｰﾀ (" + host + u") のVelvane (" + QString::number(pid) +
                u") がﾛｯｸしています。");
        return Outcome::Refused;
    }
    QLocalSocket socket;
    socket.connectToServer(QFileInfo(mLockPath).path() + u'/' + mName);
    const Outcome outcome = handOver(socket, taskMode, firstArgument);
    // A process that holds the lock but takes no hand-over may be a hung instance, or a
    // new process that took over a dead one's number: either way nothing was handed on.
    if (outcome == Outcome::OtherRunningSilent)
        InfoBox(u"実行中のVelvane (" + QString::number(pid) + u") が応答しません。\r" + mLockPath);
    return outcome;
}

SingleInstance::Outcome SingleInstance::handOver(QLocalSocket& socket, bool taskMode,
                                                 const QString& firstArgument)
{
    if (!socket.waitForConnected(kConnectMs)) return Outcome::OtherRunningSilent;
    if (!PeerIsUs(socket.socketDescriptor())) {
        socket.abort();
        InfoBox(QStringLiteral("Error:SB006"));
        return Outcome::HandOverFailed;
    }
    socket.write(HandOverMessage(taskMode, firstArgument));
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
    bool taskMode = false;
    QString argument;
    switch (ReadHandOver(buffer, taskMode, argument)) {
    case HandOverRead::Incomplete:
        socket->setProperty("velvBuffer", buffer);
        return;
    case HandOverRead::Refused:
        // Nothing a second start sends: no more of it is kept.
        socket->setProperty("velvBuffer", QByteArray());
        socket->abort();
        return;
    case HandOverRead::Whole:
        break;
    }
    socket->setProperty("velvBuffer", QByteArray());
    emit handOverReceived(taskMode, argument);
}

} // namespace velv
