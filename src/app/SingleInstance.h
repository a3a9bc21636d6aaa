#pragma once
// One running instance per user and settings folder. The first start holds a lock file
// and listens on a local socket that only this user can reach; a later start connects,
// hands over its "/t" flag and first argument, and ends.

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
    enum class Outcome { Primary, HandedOver, OtherRunningSilent, HandOverFailed };

    explicit SingleInstance(const QString& settingsDir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance, or hands `firstArgument` to the one that runs.
    Outcome acquire(bool taskMode, const QString& firstArgument);

    static QString serverName(const QString& settingsDir);

    // Sends the hand-over on `socket`, which was asked to connect to the running instance.
    // Reaching nobody ends silently; a connection that takes nothing shows "Error:SB006".
    static Outcome handOver(QLocalSocket& socket, bool taskMode, const QString& firstArgument);

signals:
    void handOverReceived(bool taskMode, const QString& argument);

private:
    void readHandOver(QLocalSocket* socket);

    QString mName;
    QString mLockPath;
    std::unique_ptr<QLockFile> mLock;
    QLocalServer mServer;
};

} // namespace velv
