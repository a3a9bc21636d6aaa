#pragma once
// One running instance per user and settings folder. The first start holds a lock file
// and listens on a local socket, both in a folder only this user can enter ($XDG_RUNTIME_DIR,
// else /run/user/<uid>, else a 0700 folder of our own below the user's cache folder, never
// a name in a folder that all users share); the server takes hand-overs
// only from a peer of the same user id. A later start connects, hands over its "/t" flag
// and first argument, and ends. A lock nobody answers for, or one held elsewhere, is
// reported rather than obeyed in silence.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalSocket;

namespace velv {

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // Refused: no private folder could be had, or the lock is held from another machine
    // or cannot be taken; reported.
    enum class Outcome { Primary, HandedOver, OtherRunningSilent, HandOverFailed, Refused };

    explicit SingleInstance(const QString& settingsDir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance, or hands `firstArgument` to the one that runs.
    Outcome acquire(bool taskMode, const QString& firstArgument);

    static QString serverName(const QString& settingsDir);

    // The folder for the lock and the socket, with a trailing "/": $XDG_RUNTIME_DIR, else
    // /run/user/<uid>, when it is a folder of ours closed to others, else "velvane" below
    // the user's cache folder ($XDG_CACHE_HOME, ~/.cache), made 0700 and checked. Empty,
    // with `problem` set, when none can be trusted.
    static QString privateFolder(QString* problem = nullptr);
    // Full path of the socket for `settingsDir`; empty when there is no private folder.
    static QString socketPath(const QString& settingsDir);

    // Sends the hand-over on `socket`, which was asked to connect to the running instance.
    // Reaching nobody ends silently; a connection that takes nothing shows "Error:SB006".
    static Outcome handOver(QLocalSocket& socket, bool taskMode, const QString& firstArgument);

signals:
    void handOverReceived(bool taskMode, const QString& argument);

private:
    void readHandOver(QLocalSocket* socket);
    void acceptConnections();
    Outcome lockHeld(const QLockFile& lock, bool taskMode, const QString& firstArgument);

    QString mName;
    QString mLockPath;
    std::unique_ptr<QLockFile> mLock;
    QLocalServer mServer;
};

} // namespace velv
